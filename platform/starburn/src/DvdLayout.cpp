/*
 * Works out at which disc sector the files of a DVD-Video folder must lie, by reading the sector
 * fields in their IFO headers. PlaceVideoTsFiles runs a Placer, which reads the VIDEO_TS.IFO
 * header, takes the start sector of each title set from its title search table, and then places
 * set after set. Placing a file stores an absolute sector in the caller's vector, at the file's
 * own index. After that, sets and files are checked for overlap. The first failure stops the run,
 * leaves a text in the error string if there is one, and may leave some sectors already filled in.
 */
#include "DvdLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <tuple>
#include <unistd.h>

namespace starburn::dvd {
namespace {

constexpr std::uint64_t kSector = 2048;
constexpr int kMaxTitleSets = 99; // VTS_01 .. VTS_99
constexpr int kMaxTitleVobs = 9;  // VTS_nn_1.VOB .. VTS_nn_9.VOB
// Must reach past the highest field read from the header, the four bytes at 0xD8, which end at
// 0xDC.
constexpr size_t kHeaderBytes = 0x100;
// Offsets in the VMGI_MAT and VTSI_MAT headers (big-endian fields).
constexpr size_t kLastSectorOfSet = 0x0C;
constexpr size_t kLastSectorOfIfo = 0x1C;
constexpr size_t kTitleSetCount = 0x3E; // VMG only
constexpr size_t kMenuVobsSector = 0xC0;
constexpr size_t kTitleVobsSector = 0xC4; // VTS; in the VMG the title search table's sector
constexpr size_t kTitleSearchTable = 0xC4;
constexpr size_t kMenuCellTable = 0xD8; // VMGM_C_ADT / VTSM_C_ADT
// Of an entry's 12 bytes, byte 6 is read as the title set number and bytes 8 to 11 as the set's
// start sector.
constexpr size_t kTitleEntryBytes = 12;
constexpr std::uint64_t kCellTableHead = 8;
constexpr std::uint64_t kCellEntryBytes = 12;

// Rounds up, so a partly filled sector counts whole: 2048 bytes take 1 sector, 2049 take 2 and 0
// take none.
std::uint64_t SectorsOf(std::uint64_t bytes)
{
    return (bytes + kSector - 1) / kSector;
}
std::uint32_t Be32(const std::uint8_t* p)
{
    // The top byte is widened first because a plain int shifted by 24 could run into the sign bit.
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Returns false so that callers can report and leave in one statement. A null error pointer just
// drops the text.
bool Fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

// `end` is exclusive and must be greater than `first`: 10 and 12 give "sectors 10-11". With both
// at 0 the subtraction would wrap, hence the std::max in callers whose range may be empty.
std::string Range(std::uint64_t first, std::uint64_t end)
{
    return "sectors " + std::to_string(first) + "-" + std::to_string(end - 1);
}

// "VTS_nn_0": the IFO, menu VOB and backup of title set nn are this plus an extension.
std::string TitleSetPrefix(int set)
{
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_0", set);
    return name;
}

// The sector fields of one IFO header, relative to the set's first sector.
struct SetHeader {
    std::uint32_t last = 0;      // last sector of the set (the backup IFO ends there)
    std::uint32_t ifoLast = 0;   // last sector of the IFO
    std::uint32_t menuVobs = 0;  // 0: no menu VOB
    std::uint32_t titleVobs = 0; // VTS only
    std::uint32_t menuCells = 0; // sector of the menu cell address table; 0: none
    // First sector of the backup, relative to the set. The backup is as long as the IFO, ifoLast +
    // 1 sectors, and ends at `last`: with last 99 and ifoLast 9 it covers 90 to 99. ReadHeader
    // makes sure the unsigned subtraction cannot wrap.
    std::uint64_t Backup() const { return last - ifoLast; }
};

// Holds references to the caller's vectors, so it must not outlive them. Methods returning bool
// report through m_error before they return false.
class Placer {
public:
    Placer(const std::vector<VideoTsFile>& files, std::vector<std::optional<std::uint64_t>>& sectors,
           std::string* error)
        : m_files(files), m_sectors(sectors), m_error(error)
    {
        // One slot per input file, empty until placed. A file that no IFO leads to stays empty
        // even when the run succeeds.
        m_sectors.assign(files.size(), std::nullopt);
    }

    bool Run();

private:
    // Exact, case-sensitive match. If a name occurs twice the first entry wins, so the second
    // never gets a sector.
    const VideoTsFile* Find(const std::string& name, size_t* index = nullptr) const
    {
        for (size_t i = 0; i < m_files.size(); ++i) {
            if (m_files[i].name != name) continue;
            if (index) *index = i;
            return &m_files[i];
        }
        return nullptr;
    }
    bool Read(const VideoTsFile& f, std::uint64_t offset, size_t size, std::vector<std::uint8_t>& out);
    bool ReadHeader(const std::string& name, const char* magic, std::vector<std::uint8_t>& header, SetHeader& set);
    // Puts `name` at `sector`; it must fit within [floor, limit).
    bool Place(const std::string& name, std::uint64_t sector, std::uint64_t floor, std::uint64_t limit, bool required);
    bool PlaceSet(const std::string& prefix, std::uint64_t start, const SetHeader& set, bool titleSet);
    bool PlaceMenuVob(const std::string& prefix, std::uint64_t start, const SetHeader& set);
    bool MenuCellsListed(const std::string& ifoName, const SetHeader& set, bool& listed);
    bool ReadTitleSetStarts(const std::vector<std::uint8_t>& vmg, std::map<int, std::uint64_t>& starts);
    bool CheckNoOverlap();

    const std::vector<VideoTsFile>& m_files;
    std::vector<std::optional<std::uint64_t>>& m_sectors;
    std::string* m_error;
    // Whole extents claimed by the sets, gaps included, with an exclusive end. PlaceSet adds them
    // and CheckNoOverlap compares them.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> m_sets; // first, end, name
};

bool Placer::Read(const VideoTsFile& f, std::uint64_t offset, size_t size, std::vector<std::uint8_t>& out)
{
    // Compares by subtraction, since offset + size could overflow when the offset comes from a bad
    // header field.
    if (offset > f.size || size > f.size - offset) return Fail(m_error, f.name + ": its IFO data is cut short");
    int fd = ::open(f.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(m_error, "cannot open " + f.source);
    out.resize(size);
    size_t done = 0;
    // pread may return fewer bytes than asked for, so the loop continues from `done`. An
    // interrupted call is retried; an error or end of file leaves `done` short, which the final
    // return reports.
    while (done < size) {
        ssize_t got = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return done == size ? true : Fail(m_error, "cannot read " + f.source);
}

bool Placer::ReadHeader(const std::string& name, const char* magic, std::vector<std::uint8_t>& header, SetHeader& set)
{
    const VideoTsFile* f = Find(name);
    if (!f) return Fail(m_error, name + " is missing");
    if (!Read(*f, 0, kHeaderBytes, header)) return false;
    if (std::memcmp(header.data(), magic, std::strlen(magic)) != 0) return Fail(m_error, name + " is not an IFO file");
    set.last = Be32(&header[kLastSectorOfSet]);
    set.ifoLast = Be32(&header[kLastSectorOfIfo]);
    set.menuVobs = Be32(&header[kMenuVobsSector]);
    set.titleVobs = Be32(&header[kTitleVobsSector]);
    set.menuCells = Be32(&header[kMenuCellTable]);
    // The first test must come before Backup(), which would wrap if ifoLast exceeded last. The
    // second keeps the backup's first sector behind the IFO's last: last 19 with ifoLast 9 passes
    // (10 > 9), last 18 does not.
    if (set.ifoLast >= set.last || set.Backup() <= set.ifoLast) {
        return Fail(m_error, name + ": its IFO data leaves no room for the backup IFO (last sector " +
                                 std::to_string(set.last) + ", IFO's last sector " + std::to_string(set.ifoLast) + ")");
    }
    return true;
}

bool Placer::Place(const std::string& name, std::uint64_t sector, std::uint64_t floor, std::uint64_t limit,
                   bool required)
{
    size_t index = 0;
    const VideoTsFile* f = Find(name, &index);
    // A missing optional file is a success, and its slot stays empty.
    if (!f) return required ? Fail(m_error, name + " is missing") : true;
    std::uint64_t end = sector + SectorsOf(f->size);
    if (sector < floor || end > limit) {
        return Fail(m_error, name + " needs " + Range(sector, std::max(end, sector + 1)) +
                                 " but its IFO data gives it only " + Range(floor, std::max(limit, floor + 1)));
    }
    m_sectors[index] = sector;
    return true;
}

// An IFO, its menu VOB, its title VOBs (title sets), its backup: each at the
// sector the IFO header gives, relative to the set's first sector.
bool Placer::PlaceSet(const std::string& prefix, std::uint64_t start, const SetHeader& set, bool titleSet)
{
    // With start 1000, ifoLast 9 and last 99, the IFO has sectors 1000 to 1009, VOBs may use 1010
    // to 1089, the backup begins at 1090 and `end` is 1100.
    std::uint64_t vobFloor = start + set.ifoLast + 1;
    std::uint64_t backup = start + set.Backup();
    std::uint64_t end = start + set.last + 1;
    m_sets.emplace_back(start, end, prefix);
    if (!Place(prefix + ".IFO", start, start, vobFloor, true)) return false;
    if (!PlaceMenuVob(prefix, start, set)) return false;
    if (titleSet) {
        // The title VOBs are one run of sectors cut into files: each but the last must end on a sector.
        std::string setName = prefix.substr(0, 7);
        std::uint64_t sector = start + set.titleVobs;
        for (int part = 1; part <= kMaxTitleVobs; ++part) {
            // The prefix without its final 0 plus the part number: "VTS_01_0" gives
            // "VTS_01_1.VOB".
            std::string name = setName + std::to_string(part) + ".VOB";
            const VideoTsFile* f = Find(name);
            // Part 1 goes on to Place even when missing, so that it is reported there. That also
            // means `f` is not null once Place has succeeded.
            if (!f && part > 1) break;
            if (!Place(name, sector, vobFloor, backup, true)) return false;
            if (f->size % kSector && Find(setName + std::to_string(part + 1) + ".VOB")) {
                return Fail(m_error, name + " does not end on a sector, so the VOBs after it cannot follow it");
            }
            // The header gives only the first part's sector; later parts follow directly. A part
            // of 4096 bytes at sector 1010 puts the next at 1012.
            sector += SectorsOf(f->size);
        }
    }
    return Place(prefix + ".BUP", backup, backup, end, false);
}

// Authoring tools give a set without menus a menu VOB sector all the same
// (with an empty menu cell table), and write no menu VOB: only a menu VOB
// that the cell table needs must be there. Its sectors then stay zero.
bool Placer::PlaceMenuVob(const std::string& prefix, std::uint64_t start, const SetHeader& set)
{
    if (!set.menuVobs) return true;
    const std::string name = prefix + ".VOB";
    bool required = true;
    // The cell table is consulted only when the file is absent. A menu VOB that exists is placed
    // even if the table lists no cells.
    if (!Find(name) && !MenuCellsListed(prefix + ".IFO", set, required)) return false;
    return Place(name, start + set.menuVobs, start + set.ifoLast + 1, start + set.Backup(), required);
}

// Returns false only if the table cannot be read; the answer itself is in `listed`. Find cannot
// return null here, because ReadHeader has already read this IFO. An end byte of 7 means a bare
// head (7 + 1 < 20), while 19 means one full cell entry.
bool Placer::MenuCellsListed(const std::string& ifoName, const SetHeader& set, bool& listed)
{
    listed = false;
    if (!set.menuCells) return true;
    std::vector<std::uint8_t> head;
    if (!Read(*Find(ifoName), std::uint64_t(set.menuCells) * kSector, kCellTableHead, head)) return false;
    // The table's last byte, relative to its start, closes its list of cells.
    listed = std::uint64_t(Be32(&head[4])) + 1 >= kCellTableHead + kCellEntryBytes;
    return true;
}

// Title set n starts where the VMG's title search table says its titles are.
bool Placer::ReadTitleSetStarts(const std::vector<std::uint8_t>& vmg, std::map<int, std::uint64_t>& starts)
{
    const VideoTsFile& ifo = *Find("VIDEO_TS.IFO");
    int sets = Be16(&vmg[kTitleSetCount]);
    if (sets > kMaxTitleSets) return Fail(m_error, "VIDEO_TS.IFO lists " + std::to_string(sets) + " title sets");
    std::uint64_t table = std::uint64_t(Be32(&vmg[kTitleSearchTable])) * kSector;
    std::vector<std::uint8_t> head, entries;
    // The table opens with 8 bytes, of which the first two hold the number of titles; the entries
    // follow.
    if (!Read(ifo, table, 8, head)) return false;
    int titles = Be16(head.data());
    if (!Read(ifo, table + 8, titles * kTitleEntryBytes, entries)) return false;
    for (int t = 0; t < titles; ++t) {
        const std::uint8_t* e = &entries[t * kTitleEntryBytes];
        int set = e[6];
        std::uint64_t sector = Be32(e + 8);
        if (set < 1 || set > sets) {
            return Fail(m_error, "VIDEO_TS.IFO: title " + std::to_string(t + 1) + " names title set " +
                                     std::to_string(set) + " of " + std::to_string(sets));
        }
        // emplace keeps an existing value, so several titles may share a set as long as they agree
        // on its start sector.
        auto [it, added] = starts.emplace(set, sector);
        if (!added && it->second != sector) {
            return Fail(m_error, "VIDEO_TS.IFO gives title set " + std::to_string(set) + " two start sectors (" +
                                     std::to_string(it->second) + " and " + std::to_string(sector) + ")");
        }
    }
    // A set that no title names would have no known position, so the counted sets must all have
    // turned up.
    for (int set = 1; set <= sets; ++set) {
        if (!starts.count(set)) {
            return Fail(m_error, "VIDEO_TS.IFO gives title set " + std::to_string(set) + " no start sector");
        }
    }
    return true;
}

bool Placer::CheckNoOverlap()
{
    auto check = [this](std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> items) {
        std::sort(items.begin(), items.end());
        // After sorting by first sector, comparing neighbours is enough: if any two ranges
        // overlap, some neighbouring pair does too. Ends are exclusive, so a range ending at 1010
        // may be followed by one starting there.
        for (size_t i = 1; i < items.size(); ++i) {
            auto& [aFirst, aEnd, aName] = items[i - 1];
            auto& [bFirst, bEnd, bName] = items[i];
            if (aEnd > bFirst) {
                return Fail(m_error, aName + " (" + Range(aFirst, aEnd) + ") and " + bName + " (" +
                                         Range(bFirst, std::max(bEnd, bFirst + 1)) + ") overlap");
            }
        }
        return true;
    };
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> files;
    for (size_t i = 0; i < m_files.size(); ++i) {
        // Unplaced files have no position to compare, and empty ones occupy no sectors.
        if (m_sectors[i] && m_files[i].size) {
            files.emplace_back(*m_sectors[i], *m_sectors[i] + SectorsOf(m_files[i].size), m_files[i].name);
        }
    }
    // The file check is still needed when the sets are apart, since a menu VOB is only bounded by
    // the backup and could run into the title VOBs.
    return check(m_sets) && check(std::move(files));
}

bool Placer::Run()
{
    std::vector<std::uint8_t> vmg;
    SetHeader vmgSet;
    if (!ReadHeader("VIDEO_TS.IFO", "DVDVIDEO-VMG", vmg, vmgSet)) return false;
    std::map<int, std::uint64_t> starts;
    if (!ReadTitleSetStarts(vmg, starts)) return false;
    // The VMG set starts at sector 0, and the title sets' start sectors count from there as well.
    if (!PlaceSet("VIDEO_TS", 0, vmgSet, false)) return false;
    for (auto [set, start] : starts) {
        std::vector<std::uint8_t> header;
        SetHeader vts;
        std::string prefix = TitleSetPrefix(set);
        if (!ReadHeader(prefix + ".IFO", "DVDVIDEO-VTS", header, vts)) return false;
        if (!PlaceSet(prefix, start, vts, true)) return false;
    }
    return CheckNoOverlap();
}

} // namespace

bool PlaceVideoTsFiles(const std::vector<VideoTsFile>& files, std::vector<std::optional<std::uint64_t>>& sectors,
                       std::string* error)
{
    return Placer(files, sectors, error).Run();
}

} // namespace starburn::dvd
