/*
 * Builds small DVD folders with ffmpeg and dvdauthor, and reads folders, images and pseudo-discs
 * back for comparison. Each folder is made on first use, kept for the life of the process and
 * shared, so callers must copy one before changing it; an empty path means a tool failed. The
 * layout check takes the wanted sectors from a folder's IFO data and compares them with both file
 * systems of an image, reading ISO 9660 directly and UDF through libdvdread. The other readers
 * also accept a folder or an image and signal failure by an empty or negative result instead of
 * throwing.
 */
#include "DvdFixture.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>
#include <dvdread/ifo_read.h>

#include "testing/DvdNavProbe.h"
#include "testing/TestSupport.h"

namespace fixture {

namespace {

// One second of test picture and tone as a DVD program stream.
bool MakeClip(const std::string& path, bool pal = false)
{
    // Rate, frame height and target have to belong to the same TV standard, so the pal flag
    // switches all three together.
    const std::string rate = pal ? "25" : "30000/1001";
    const std::string size = pal ? "352x288" : "352x240";
    return testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + rate, "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000", "-t", "1", "-target",
                                pal ? "pal-dvd" : "ntsc-dvd", "-s", size, "-b:v", "800k", "-aspect", "4:3", path});
}

} // namespace

const std::string& TinyDvdFolder()
{
    // Static, and set up before the path below, so the files outlive each caller. The lambda runs
    // only once; if it fails, the empty result is kept and not tried again.
    static testsupport::TempFolder temp;
    static const std::string folder = [] {
        std::string mpg = temp.File("title.mpg");
        std::string out = temp.File("dvd");
        bool ok = MakeClip(mpg);
        // dvdauthor takes the TV standard from this variable. It stays set, so each builder sets
        // it anew before running the tool.
        setenv("VIDEO_FORMAT", "NTSC", 1);
        // Chapters at 0 and 0.5 seconds give the one title its two chapters.
        ok = ok && testsupport::Run({"dvdauthor", "-o", out, "-t", "-c", "0,0.5", mpg});
        // The second run writes the disc's top-level files from the title sets already in the
        // folder, so it has to come after the first.
        ok = ok && testsupport::Run({"dvdauthor", "-o", out, "-T"});
        return ok ? out : std::string();
    }();
    return folder;
}

namespace {

constexpr std::uint64_t kSector = 2048;

// Each byte goes through unsigned char first; a plain char of 0x80 or more could be sign-extended
// and spoil the higher bits. The bytes 10 01 00 00 give 0x110, or 272. The caller makes sure that
// four bytes are there.
std::uint32_t Le32(const std::string& bytes, size_t at)
{
    auto b = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// name -> (extent, size) of the entries of one ISO 9660 directory, names without ";1".
std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> IsoDirectory(const std::string& image,
                                                                            std::uint32_t extent, std::uint32_t size)
{
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> entries;
    // The 0ull widens the sum to 64 bits, so a large extent can't wrap round and slip past the
    // check. A directory outside the image gives an empty map.
    if ((extent + 0ull) * kSector + size > image.size()) return entries;
    std::string dir = image.substr(extent * kSector, size);
    for (size_t at = 0; at < dir.size();) {
        auto length = static_cast<unsigned char>(dir[at]);
        // A zero length marks the unused rest of a sector. At offset 2000 the scan moves on to
        // (2000 / 2048 + 1) * 2048 = 2048.
        if (length == 0) { // records never cross a sector end
            at = (at / kSector + 1) * kSector;
            continue;
        }
        // A record has 33 fixed bytes and a name of at least one, so anything under 34 is damaged.
        // Stopping here also keeps the reads below inside the record.
        if (at + length > dir.size() || length < 34) break;
        std::string name = dir.substr(at + 33, static_cast<unsigned char>(dir[at + 32]));
        if (size_t semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
        // ISO 9660 stores these numbers twice, little-endian first, so reading at 2 and 10 picks
        // the little-endian copies.
        entries[name] = {Le32(dir, at + 2), Le32(dir, at + 10)};
        at += length;
    }
    return entries;
}

// Sector of each VIDEO_TS file relative to VIDEO_TS.IFO, from the IFO data
// as libdvdread reads it from the folder.
std::map<std::string, std::uint64_t> IfoSectors(const std::string& folder)
{
    std::map<std::string, std::uint64_t> out;
    dvd_reader_t* dvd = DVDOpen(folder.c_str());
    if (!dvd) return out;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        const vmgi_mat_t* m = vmg->vmgi_mat;
        out["VIDEO_TS.IFO"] = 0;
        // A set without menus may give a menu VOB sector and have no menu VOB.
        auto present = [&](const std::string& name) { return bool(std::ifstream(folder + "/VIDEO_TS/" + name)); };
        if (m->vmgm_vobs && present("VIDEO_TS.VOB")) out["VIDEO_TS.VOB"] = m->vmgm_vobs;
        // The backup is as long as the IFO and ends the video manager. If the manager's last
        // sector is 11 and the IFO's is 5, the IFO fills 0 to 5 and the backup starts at 11 - 5 =
        // 6.
        out["VIDEO_TS.BUP"] = m->vmg_last_sector - m->vmgi_last_sector;
        // Keyed by title set, so several titles in one set, which share a start sector, lead to
        // one entry.
        std::map<int, std::uint64_t> starts;
        for (int t = 0; t < vmg->tt_srpt->nr_of_srpts; ++t) {
            starts[vmg->tt_srpt->title[t].title_set_nr] = vmg->tt_srpt->title[t].title_set_sector;
        }
        for (auto [set, start] : starts) {
            ifo_handle_t* vts = ifoOpen(dvd, set);
            if (!vts) continue;
            const vtsi_mat_t* v = vts->vtsi_mat;
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "VTS_%02d_", set);
            out[prefix + std::string("0.IFO")] = start;
            if (v->vtsm_vobs && present(prefix + std::string("0.VOB")))
                out[prefix + std::string("0.VOB")] = start + v->vtsm_vobs;
            out[prefix + std::string("0.BUP")] = start + v->vts_last_sector - v->vtsi_last_sector;
            // The title VOB parts lie directly behind one another, and the IFO gives only the
            // start of the first. The rest follow from the file sizes.
            std::uint64_t sector = start + v->vtstt_vobs;
            for (int part = 1; part <= 9; ++part) {
                std::string name = prefix + std::to_string(part) + ".VOB";
                // Opened at its end, so that tellg gives the size.
                std::ifstream vob(folder + "/VIDEO_TS/" + name, std::ios::binary | std::ios::ate);
                if (!vob) break;
                out[name] = sector;
                // Rounds up to whole sectors: 4097 bytes take 3.
                sector += (static_cast<std::uint64_t>(vob.tellg()) + kSector - 1) / kSector;
            }
            ifoClose(vts);
        }
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return out;
}

} // namespace

// Two title sets: the first has a menu and two titles, the second one title and no menu. This
// covers a menu VOB and a set without one in the same folder.
const std::string& MenuDvdFolder()
{
    static testsupport::TempFolder temp;
    static const std::string folder = [] {
        bool ok = true;
        for (const char* name : {"menu", "t1", "t2", "t3"}) ok = ok && MakeClip(temp.File(std::string(name) + ".mpg"));
        std::string out = temp.File("dvd");
        std::string xml = temp.File("dvd.xml");
        auto vob = [&](const char* name) { return "<vob file=\"" + temp.File(std::string(name) + ".mpg") + "\"/>"; };
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when dvdauthor reads it.
        std::ofstream(xml) << "<dvdauthor dest=\"" << out << "\">"
                           << "<vmgm/>"
                           << "<titleset><menus><pgc>" << vob("menu") << "</pgc></menus><titles>"
                           << "<pgc>" << vob("t1") << "</pgc><pgc>" << vob("t2") << "</pgc></titles></titleset>"
                           << "<titleset><titles><pgc>" << vob("t3") << "</pgc></titles></titleset>"
                           << "</dvdauthor>";
        setenv("VIDEO_FORMAT", "NTSC", 1);
        ok = ok && testsupport::Run({"dvdauthor", "-x", xml});
        return ok ? out : std::string();
    }();
    return folder;
}

// Keeps one folder for each pair of title count and standard. The returned reference stays valid
// when others are added, because a map does not move its elements.
const std::string& NoMenuDvdFolder(int titles, bool pal)
{
    static testsupport::TempFolder temp;
    static std::map<std::pair<int, bool>, std::string> folders;
    // The empty entry goes in first and is filled only on success, so a failed build is remembered
    // and not repeated.
    auto [it, added] = folders.emplace(std::make_pair(titles, pal), std::string());
    if (!added) return it->second;
    const std::string name = std::to_string(titles) + (pal ? "-pal" : "-ntsc");
    const std::string clip = temp.File(name + ".mpg");
    const std::string out = temp.File(name);
    const std::string xml = temp.File(name + ".xml");
    bool ok = MakeClip(clip, pal);
    {
        // Each title but the last goes on through a command-only menu of the
        // video manager; the last ends the disc.
        std::ofstream doc(xml);
        doc << "<dvdauthor dest=\"" << out << "\" jumppad=\"yes\"><vmgm><fpc>g0=1; jump title 1;</fpc>";
        if (titles > 1) {
            doc << "<menus>";
            // Menu number t - 1 jumps to title t. With two titles, title 1 calls menu 1, menu 1
            // jumps to title 2, and title 2 exits. The menus contain commands but no video.
            for (int t = 2; t <= titles; ++t)
                doc << "<pgc" << (t == 2 ? " entry=\"title\"" : "") << "><pre>jump title " << t << ";</pre></pgc>";
            doc << "</menus>";
        }
        doc << "</vmgm>";
        for (int t = 1; t <= titles; ++t) {
            doc << "<titleset><titles><pgc><vob file=\"" << clip << "\"/><post>"
                << (t < titles ? "call vmgm menu " + std::to_string(t) + ";" : std::string("exit;"))
                << "</post></pgc></titles></titleset>";
        }
        doc << "</dvdauthor>";
    }
    setenv("VIDEO_FORMAT", pal ? "PAL" : "NTSC", 1);
    ok = ok && testsupport::Run({"dvdauthor", "-x", xml});
    if (ok) it->second = out;
    return it->second;
}

// Returns one line per difference, so an empty list means that the layout matches. Problems that
// prevent the comparison are returned as a line too and can't pass for a match.
std::vector<std::string> IfoLayoutMismatches(const std::string& folder, const std::string& image)
{
    std::vector<std::string> out;
    std::map<std::string, std::uint64_t> wanted = IfoSectors(folder);
    if (wanted.empty()) return {"the IFO data of " + folder + " cannot be read"};
    std::string bytes = ReadAll(image);
    // The primary volume descriptor is sector 16, so an image needs at least 17 sectors before it
    // can be read.
    if (bytes.size() < 17 * kSector) return {image + " is no image"};
    // The root directory's record starts at byte 156 of the descriptor, with its extent at +2 and
    // its size at +10.
    auto root = IsoDirectory(bytes, Le32(bytes, 16 * kSector + 156 + 2), Le32(bytes, 16 * kSector + 156 + 10));
    auto videoTs = root.find("VIDEO_TS");
    if (videoTs == root.end()) return {"no VIDEO_TS folder on the ISO 9660 side"};
    auto iso = IsoDirectory(bytes, videoTs->second.first, videoTs->second.second);
    dvd_reader_t* dvd = DVDOpen(image.c_str());
    if (!dvd) return {"libdvdread cannot open " + image};
    auto isoStart = [&](const std::string& name) -> std::int64_t {
        auto it = iso.find(name);
        return it == iso.end() ? -1 : it->second.first;
    };
    // IFO sectors are relative to VIDEO_TS.IFO, so its place in the image is the base. With a base
    // of 300, a file at +6 has to start at sector 306.
    std::int64_t base = isoStart("VIDEO_TS.IFO");
    for (auto& [name, relative] : wanted) {
        std::string content = ReadAll(folder + "/VIDEO_TS/" + name);
        std::int64_t expected = base + static_cast<std::int64_t>(relative);
        std::int64_t isoSector = isoStart(name);
        std::uint32_t udfSize = 0;
        std::int64_t udfSector = UDFFindFile(dvd, ("/VIDEO_TS/" + name).c_str(), &udfSize);
        if (isoSector != expected) {
            out.push_back(name + ": ISO 9660 extent at +" + std::to_string(isoSector - base) + ", IFO data says +" +
                          std::to_string(relative));
        }
        // Both file systems describe the same data, so the UDF entry has to name the same sector
        // as the ISO 9660 one.
        if (udfSector != expected) {
            out.push_back(name + ": UDF extent at +" + std::to_string(udfSector - base) + ", IFO data says +" +
                          std::to_string(relative));
        }
        // A name missing from the directory is added here with size 0. Its sector was looked up
        // before that, so the missing file is still reported above.
        if (udfSize != content.size() || iso[name].second != content.size()) {
            out.push_back(name + ": the recorded size differs from the file's");
        } else if (expected < 0 || static_cast<std::uint64_t>(expected) * kSector + content.size() > bytes.size() ||
                   bytes.compare(static_cast<size_t>(expected) * kSector, content.size(), content) != 0) {
            out.push_back(name + ": the image holds other bytes at the IFO's sector");
        }
    }
    DVDClose(dvd);
    return out;
}

// One entry per title, in disc order, holding its number of chapters. The path may be a folder or
// an image.
std::vector<int> TitleChapters(const std::string& path)
{
    std::vector<int> out;
    dvd_reader_t* dvd = DVDOpen(path.c_str());
    if (!dvd) return out;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        for (int i = 0; i < vmg->tt_srpt->nr_of_srpts; ++i) out.push_back(vmg->tt_srpt->title[i].nr_of_ptts);
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return out;
}

// -1 tells a disc that can't be opened from one without titles.
int NavTitleCount(const std::string& path)
{
    testsupport::DvdNavProbe nav;
    return nav.Open(path) ? nav.TitleCount() : -1;
}

// Reads the title VOBs of title set 1 as one run of bytes, without its menu VOB.
std::string TitleVobBytes(const std::string& path)
{
    std::string bytes;
    dvd_reader_t* dvd = DVDOpen(path.c_str());
    if (!dvd) return bytes;
    dvd_stat_t st;
    if (DVDFileStat(dvd, 1, DVD_READ_TITLE_VOBS, &st) == 0) {
        if (dvd_file_t* f = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS)) {
            size_t blocks = static_cast<size_t>(st.size / 2048);
            bytes.resize(blocks * 2048);
            // A short read clears the result, so a partly read title can't be taken for a complete
            // one.
            if (DVDReadBlocks(f, 0, blocks, reinterpret_cast<unsigned char*>(bytes.data())) !=
                static_cast<ssize_t>(blocks)) {
                bytes.clear();
            }
            DVDCloseFile(f);
        }
    }
    DVDClose(dvd);
    return bytes;
}

// A file that can't be opened gives an empty string, so callers can't tell a missing file from an
// empty one.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace fixture
