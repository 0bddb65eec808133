/*
 * Turns a tree of Node objects into a disc image in three steps that Finish runs in order:
 * AssignIsoNames gives the short names, Layout fixes the sector of each structure and file, and
 * Render writes the metadata into memory. Layout also builds a list of segments that covers the
 * image from first to last byte without gaps. Read walks that list forward, taking bytes from
 * memory, from a source file or from zero fill. Layout's size sums and the Render methods' writing
 * must agree, since rendering puts bytes where Layout reserved room.
 */
#include "starburn/DiscImage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "DvdLayout.h"
#include "ImageWriters.h"
#include "base/WString.h"

namespace starburn {

using namespace image;

namespace {

// Sectors of the fixed head: system area, volume descriptors, UDF volume
// descriptor sequences, integrity sequence, anchor at 256.
constexpr std::uint32_t kPvdSector = 16;
// The main sequence takes sectors 32 to 47 and the reserve 48 to 63, so the integrity sequence at
// 64 follows directly.
constexpr std::uint32_t kMainVdsSector = 32;
constexpr std::uint32_t kReserveVdsSector = 48;
constexpr std::uint32_t kVdsLength = 16;
constexpr std::uint32_t kLvidSector = 64;
constexpr std::uint32_t kAnchorSector = 256;
constexpr std::uint32_t kPartitionStart = 257;
// One UDF extent holds at most 2^30 - 1 bytes; keep extents block-aligned.
constexpr std::uint64_t kMaxUdfExtent = (1u << 30) - kSectorSize;

// Rounds up: 0 bytes need 0 sectors, 2048 need 1 and 2049 need 2.
std::uint32_t SectorsFor(std::uint64_t bytes)
{
    return static_cast<std::uint32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

bool IsDChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// ISO 9660 a-characters: printable ASCII, others become "_".
std::string ToAChars(std::string_view s)
{
    std::string out;
    for (char c : s) out += (c >= 0x20 && c < 0x7F) ? c : '_';
    return out;
}

// Works on bytes, so a character that takes two bytes in UTF-8 becomes two underscores. "my-file"
// gives "MY_FILE".
std::string ToDChars(std::string_view s, size_t maxLength)
{
    std::string out;
    for (char c : s) {
        if (out.size() == maxLength) break;
        char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        out += IsDChar(u) ? u : '_';
    }
    return out;
}

// A file or folder of the image. A node owns its children, while `parent` is a plain back pointer;
// because children are held by unique_ptr, sorting them does not move the nodes and the pointers
// kept elsewhere stay valid.
struct Node {
    std::u16string name; // UDF name
    std::string isoName; // ISO 9660 identifier (files with ";1")
    bool isDir = false;
    std::string source;
    std::uint64_t size = 0;
    std::time_t mtime = 0;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Layout fills the fields from here on. Sectors count from the start of the image and blocks
    // from kPartitionStart, so block 5 is sector 262; SectorAt and BlockAt take the matching kind.
    std::uint32_t isoDirSector = 0;
    std::uint32_t isoDirBytes = 0;
    std::uint32_t feBlock = 0;      // partition-relative
    std::uint32_t dirDataBlock = 0; // partition-relative
    std::uint32_t dirDataBytes = 0;
    std::uint32_t dataSector = 0; // absolute
    // Counts from 1, the root's number, and is what a child's path table record uses to name its
    // parent.
    std::uint16_t pathNumber = 0;
    std::uint64_t uniqueId = 0;

    // Compares without regard to case, so two names that differ in case alone clash within a
    // folder.
    Node* Child(std::u16string_view n)
    {
        for (auto& c : children) {
            if (base::WEqualsNoCase(c->name, n)) return c.get();
        }
        return nullptr;
    }
    // Returns the folder already there, which is how several trees merge, or null when a file
    // holds the name. A new folder takes this node's time until the caller sets another.
    Node* AddDir(std::u16string n)
    {
        if (Node* existing = Child(n)) return existing->isDir ? existing : nullptr;
        auto d = std::make_unique<Node>();
        d->name = std::move(n);
        d->isDir = true;
        d->parent = this;
        d->mtime = mtime;
        children.push_back(std::move(d));
        return children.back().get();
    }
};

// A byte range of the image with one source: `memory` if set, else `file` if set, else zeros.
// Segments are in ascending order and each starts where the one before it ends.
struct Segment {
    std::uint64_t start;
    std::uint64_t length;
    const std::vector<std::uint8_t>* memory = nullptr; // or
    const Node* file = nullptr;                        // or zero fill
};

} // namespace

struct DiscImage::Impl {
    Node root;
    std::u16string label;
    std::string publisher, preparer;
    // 0 means that Finish takes the current time.
    std::time_t fixedTime = 0;
    bool addAudioTs = true;
    bool finished = false;
    std::time_t created = 0;
    // Includes the closing anchor, so the last sector is totalSectors - 1.
    std::uint32_t totalSectors = 0;
    std::uint32_t dataStart = 0;
    std::uint32_t pathTableBytes = 0;
    std::uint32_t lPathSector = 0;
    std::uint32_t mPathSector = 0;
    std::uint64_t nextUniqueId = 16;

    std::vector<std::uint8_t> head; // sectors 0 .. data start
    std::vector<std::uint8_t> tail; // the closing anchor
    std::vector<Segment> segments;
    std::uint64_t position = 0;
    // Moves forward only, in step with `position`; there is no way to seek back.
    size_t segmentIndex = 0;
    // `fd` belongs to `openFile`, and the two change together so that ReadFile can tell whether
    // the right file is open.
    int fd = -1;
    const Node* openFile = nullptr;

    std::vector<Node*> dirs;      // breadth-first, path table order
    std::vector<Node*> dataFiles; // in data-area order
    // VIDEO_TS files with their sectors relative to VIDEO_TS.IFO, as the IFO data places them.
    std::vector<std::pair<Node*, std::uint64_t>> videoTsPlaces;

    ~Impl() { CloseFile(); }
    void CloseFile()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
        openFile = nullptr;
    }

    bool ScanInto(Node* dir, const std::string& folder, std::string* error, int depth);
    bool AssignIsoNames(Node* dir, std::string* error);
    bool PlaceVideoTs(Node* videoTs, std::string* error);
    bool Layout(std::string* error);
    void Render();
    void RenderIsoDir(const Node* dir);
    void RenderUdfDir(const Node* dir);
    void RenderFileEntry(const Node* node);
    void RenderVolumeDescriptors();
    bool ReadFile(const Segment& s, std::uint64_t offset, std::uint8_t* out, size_t size, std::string* error);
    // Valid only for sectors below dataStart, the part held in `head`. The widening to size_t
    // comes before the multiplication so that the offset is not cut to 32 bits.
    std::uint8_t* SectorAt(std::uint32_t sector) { return head.data() + static_cast<size_t>(sector) * kSectorSize; }
    std::uint8_t* BlockAt(std::uint32_t block) { return SectorAt(kPartitionStart + block); }
};

namespace {

// Returns false so that callers can report and leave in one statement; `error` may be null.
bool Fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

} // namespace

// Adds the entries of `folder` below `dir`, recursing into sub-folders. A failure part way leaves
// the nodes added so far in the tree.
bool DiscImage::Impl::ScanInto(Node* dir, const std::string& folder, std::string* error, int depth)
{
    // The starting folder has depth 0, so a folder 65 levels below it is refused; this bounds the
    // recursion.
    if (depth > 64) return Fail(error, "folder tree too deep: " + folder);
    std::vector<std::string> names;
    if (!ListFolder(folder, names)) return Fail(error, "cannot read folder " + folder);
    for (const auto& n : names) {
        std::string path = folder + "/" + n;
        struct stat st {};
        // stat follows symbolic links, so a link is stored as the contents of its target. Entries
        // that are neither folders nor regular files are skipped without an error.
        if (::stat(path.c_str(), &st) != 0) return Fail(error, "cannot read " + path);
        std::u16string uname = base::Utf8ToUtf16(n);
        if (S_ISDIR(st.st_mode)) {
            Node* sub = dir->AddDir(uname);
            if (!sub) return Fail(error, "a file and a folder share the name " + n);
            sub->mtime = st.st_mtime;
            if (!ScanInto(sub, path, error, depth + 1)) return false;
        } else if (S_ISREG(st.st_mode)) {
            if (dir->Child(uname)) return Fail(error, "two entries share the name " + n);
            auto f = std::make_unique<Node>();
            f->name = uname;
            f->source = path;
            f->size = static_cast<std::uint64_t>(st.st_size);
            f->mtime = st.st_mtime;
            f->parent = dir;
            // The ISO 9660 directory record has a 32-bit length, so 4294967295 bytes is the
            // largest size accepted.
            if (f->size > 0xFFFFFFFFull) return Fail(error, "file too large for ISO 9660: " + path);
            dir->children.push_back(std::move(f));
        }
    }
    return true;
}

// Gives each entry an identifier of at most eight characters plus, for files, an extension of at
// most three, unique within its folder.
bool DiscImage::Impl::AssignIsoNames(Node* dir, std::string* error)
{
    std::vector<std::string> used;
    for (auto& c : dir->children) {
        std::string utf8 = base::Utf16ToUtf8(c->name);
        // The UDF identifier's length is stored in one byte by RenderUdfDir, so 255 is the limit.
        if (FileIdentifierBytes(c->name) > 255) return Fail(error, "name too long: " + utf8);
        std::string stem = utf8, ext;
        if (!c->isDir) {
            // The last dot splits the name: "a.b.txt" becomes "A_B.TXT;1". A file without a dot
            // still gets one, as in "README.;1", and a folder name is never split.
            size_t dot = utf8.rfind('.');
            if (dot != std::string::npos) {
                stem = utf8.substr(0, dot);
                ext = ToDChars(utf8.substr(dot + 1), 3);
            }
        }
        stem = ToDChars(stem, 8);
        // A name such as ".profile" has nothing before its dot and becomes "_.PRO;1".
        if (stem.empty()) stem = "_";
        auto make = [&](const std::string& s) { return c->isDir ? s : s + "." + ext + ";1"; };
        std::string candidate = make(stem);
        // On a clash the stem is shortened to make room for a number. "longname2.txt" after
        // "longname1.txt" gives "LONGNA~1.TXT;1"; from ~10 on, five characters of the stem remain.
        for (int n = 1; std::find(used.begin(), used.end(), candidate) != used.end(); ++n) {
            std::string suffix = "~" + std::to_string(n);
            candidate = make(stem.substr(0, std::min(stem.size(), 8 - suffix.size())) + suffix);
        }
        used.push_back(candidate);
        c->isoName = candidate;
        if (c->isDir && !AssignIsoNames(c.get(), error)) return false;
    }
    // ISO 9660 lists a directory's entries sorted by identifier.
    std::sort(dir->children.begin(), dir->children.end(),
              [](const auto& a, const auto& b) { return a->isoName < b->isoName; });
    return true;
}

// `files`, `described` and `sectors` run in parallel, so index i means the same file in the three
// lists. The caller empties videoTsPlaces first, since entries are appended.
bool DiscImage::Impl::PlaceVideoTs(Node* videoTs, std::string* error)
{
    std::vector<Node*> files;
    std::vector<dvd::VideoTsFile> described;
    for (auto& c : videoTs->children) {
        if (c->isDir) continue;
        files.push_back(c.get());
        // Upper-cased because a tree added through AddTree keeps the names as they are on disk.
        described.push_back({base::Utf16ToUtf8(base::ToUpper(c->name)), c->source, c->size});
    }
    std::vector<std::optional<std::uint64_t>> sectors;
    if (!dvd::PlaceVideoTsFiles(described, sectors, error)) return false;
    for (size_t i = 0; i < files.size(); ++i) {
        // A file without a sector is left out here, and Layout puts it after the placed ones.
        if (sectors[i]) videoTsPlaces.emplace_back(files[i], *sectors[i]);
    }
    std::sort(videoTsPlaces.begin(), videoTsPlaces.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    return true;
}

// Assigns positions and sizes without writing content. Identifiers must be final by now, because
// their lengths decide the size of the path tables and directories.
bool DiscImage::Impl::Layout(std::string* error)
{
    // Directories breadth-first: the path table's order.
    dirs.clear();
    std::deque<Node*> queue{&root};
    while (!queue.empty()) {
        Node* d = queue.front();
        queue.pop_front();
        // Taken before the push, so the root gets 1 and a folder's number is always higher than
        // its parent's.
        d->pathNumber = static_cast<std::uint16_t>(dirs.size() + 1);
        dirs.push_back(d);
        for (auto& c : d->children) {
            if (c->isDir) queue.push_back(c.get());
        }
    }

    // Data order: a DVD-Video's files first, each where its IFO data puts it,
    // then everything else.
    videoTsPlaces.clear();
    Node* videoTs = root.Child(u"VIDEO_TS");
    if (videoTs && videoTs->isDir && videoTs->Child(u"VIDEO_TS.IFO") && !PlaceVideoTs(videoTs, error)) return false;
    dataFiles.clear();
    for (auto& place : videoTsPlaces) dataFiles.push_back(place.first);
    // The first placedCount entries of dataFiles match videoTsPlaces index by index; the placement
    // loop below relies on this.
    size_t placedCount = dataFiles.size();
    for (Node* d : dirs) {
        for (auto& c : d->children) {
            // Searching just the placed part is enough to keep those files from being listed
            // twice.
            if (!c->isDir && std::find(dataFiles.begin(), dataFiles.begin() + placedCount, c.get()) ==
                                 dataFiles.begin() + placedCount) {
                dataFiles.push_back(c.get());
            }
        }
    }

    pathTableBytes = 0;
    // The root's identifier is a single zero byte, hence the length of 1.
    for (Node* d : dirs) pathTableBytes += PathTableRecordSize(d == &root ? 1 : d->isoName.size());

    // Metadata follows the file set descriptor and its terminator.
    std::uint32_t sector = kPartitionStart + 2;
    std::uint32_t pathSectors = SectorsFor(pathTableBytes);
    lPathSector = sector;
    sector += pathSectors;
    mPathSector = sector;
    sector += pathSectors;
    nextUniqueId = 16;
    // A folder takes its ISO directory, one sector for its file entry, then its UDF directory
    // data. With one-sector path tables at 259 and 260, the root's directory is at 261; if that is
    // one sector long, the file entry is at 262 (block 5) and the data at 263 (block 6).
    for (Node* d : dirs) {
        // The first two sizes are the records for the folder itself and its parent, which have
        // one-byte identifiers.
        std::vector<std::uint32_t> sizes{DirRecordSize(1), DirRecordSize(1)};
        // Starts with the nameless parent entry that RenderUdfDir writes first.
        std::uint32_t fids = FidSize(0);
        for (auto& c : d->children) {
            sizes.push_back(DirRecordSize(c->isoName.size()));
            fids += FidSize(FileIdentifierBytes(c->name));
        }
        d->isoDirBytes = PackedRecordBytes(sizes);
        d->isoDirSector = sector;
        // Relies on isoDirBytes being whole sectors, since the division drops a remainder.
        sector += d->isoDirBytes / kSectorSize;
        d->feBlock = sector++ - kPartitionStart;
        d->dirDataBlock = sector - kPartitionStart;
        d->dirDataBytes = fids;
        sector += SectorsFor(fids);
        d->uniqueId = d == &root ? 0 : nextUniqueId++;
    }
    for (Node* f : dataFiles) {
        // An empty file gets a file entry too, though it takes no data sectors.
        f->feBlock = sector++ - kPartitionStart;
        f->uniqueId = nextUniqueId++;
    }
    dataStart = sector;
    // Sectors the IFO data leaves between the placed files stay zero.
    std::uint64_t next = dataStart;
    for (size_t i = 0; i < dataFiles.size(); ++i) {
        Node* f = dataFiles[i];
        // With dataStart 300 and placed files of 5 sectors at 0 and 2 sectors at 8, the files
        // start at 300 and 308, sectors 305 to 307 stay zero, and the next unplaced file goes to
        // 310.
        std::uint64_t at = i < placedCount ? dataStart + videoTsPlaces[i].second : next;
        // Summed in 64 bits and tested before the narrowing below, so a large image fails instead
        // of wrapping round.
        if (at + SectorsFor(f->size) + 1 >= 0x7FFFFFFFu) return Fail(error, "image too large");
        f->dataSector = static_cast<std::uint32_t>(at);
        next = std::max(next, at + SectorsFor(f->size));
    }
    totalSectors = static_cast<std::uint32_t>(next + 1); // the closing anchor

    // Zero-filled because the Render methods leave out many fields that are meant to be zero.
    head.assign(static_cast<size_t>(dataStart) * kSectorSize, 0);
    tail.assign(kSectorSize, 0);

    segments.clear();
    // The segment refers to the vector, so what Render writes into `head` later is what Read
    // returns. The length is fixed here, so `head` must not change size afterwards.
    segments.push_back({0, head.size(), &head, nullptr});
    std::uint64_t pos = head.size();
    for (Node* f : dataFiles) {
        std::uint64_t start = static_cast<std::uint64_t>(f->dataSector) * kSectorSize;
        if (start > pos) segments.push_back({pos, start - pos, nullptr, nullptr});
        pos = std::max(pos, start);
        // A file is followed by zeros up to the sector's end: 3000 bytes of file, then 1096 of
        // fill. An empty file adds no segment.
        if (f->size) segments.push_back({pos, f->size, nullptr, f});
        std::uint64_t padded = static_cast<std::uint64_t>(SectorsFor(f->size)) * kSectorSize;
        if (padded > f->size) segments.push_back({pos + f->size, padded - f->size, nullptr, nullptr});
        pos += padded;
    }
    segments.push_back({pos, kSectorSize, &tail, nullptr});
    return true;
}

void DiscImage::Impl::RenderIsoDir(const Node* d)
{
    std::uint8_t* base = SectorAt(d->isoDirSector);
    std::uint32_t offset = 0;
    // A record may not cross a sector boundary: with 2000 bytes used, a 60-byte record moves to
    // offset 2048. Layout reserved the room through PackedRecordBytes, so both must pack in the
    // same way and the same order.
    auto put = [&](std::uint32_t extent, std::uint32_t length, std::time_t t, bool dir, std::string_view id) {
        std::uint32_t size = DirRecordSize(id.size());
        if (offset % kSectorSize + size > kSectorSize) offset = (offset / kSectorSize + 1) * kSectorSize;
        offset += IsoDirRecord(base + offset, extent, length, t, dir, id);
    };
    // The root has no parent and names itself in the second record.
    const Node* parent = d->parent ? d->parent : d;
    // The explicit length is needed because a string_view made from "\0" alone would be empty.
    put(d->isoDirSector, d->isoDirBytes, d->mtime, true, std::string_view("\0", 1));
    put(parent->isoDirSector, parent->isoDirBytes, parent->mtime, true, std::string_view("\1", 1));
    // The children are already sorted by identifier. An empty file is recorded with extent 0, as
    // it has no data sectors.
    for (const auto& c : d->children) {
        if (c->isDir)
            put(c->isoDirSector, c->isoDirBytes, c->mtime, true, c->isoName);
        else
            put(c->size ? c->dataSector : 0, static_cast<std::uint32_t>(c->size), c->mtime, false, c->isoName);
    }
}

// Writes the one-sector UDF description of a file or folder: its attributes, then the list of
// extents that hold its data.
void DiscImage::Impl::RenderFileEntry(const Node* n)
{
    std::uint8_t* fe = BlockAt(n->feBlock);
    // ICB tag: strategy 4, one entry, file type 4 (directory) or 5 (file), short allocation descriptors.
    Le16(fe + 16 + 4, 4);
    Le16(fe + 16 + 8, 1);
    fe[16 + 11] = n->isDir ? 4 : 5;
    Le16(fe + 16 + 18, 0);
    Le32(fe + 36, 0xFFFFFFFFu); // uid
    Le32(fe + 40, 0xFFFFFFFFu); // gid
    // Read (and search, for folders) for owner, group and others.
    std::uint32_t perm = n->isDir ? 0x05 : 0x04;
    // The same bits are repeated for the three classes at shifts of 0, 5 and 10, giving 0x14A5 for
    // a folder and 0x1084 for a file.
    Le32(fe + 44, perm | perm << 5 | perm << 10);
    std::uint16_t links = 1;
    // Each sub-folder adds a link because its parent entry points back here. A root with VIDEO_TS
    // and AUDIO_TS as its sole folders has 3.
    for (const auto& c : n->children) links = static_cast<std::uint16_t>(links + (c->isDir ? 1 : 0));
    Le16(fe + 48, links);
    std::uint64_t length = n->isDir ? n->dirDataBytes : n->size;
    Le64(fe + 56, length);
    Le64(fe + 64, SectorsFor(length));
    UdfTimestamp(fe + 72, n->mtime);
    UdfTimestamp(fe + 84, n->mtime);
    UdfTimestamp(fe + 96, n->mtime);
    Le32(fe + 108, 1); // checkpoint
    UdfRegid(fe + 128, "*Discwright", RegidSuffix::Implementation);
    Le64(fe + 160, n->uniqueId);
    Le32(fe + 168, 0);
    std::uint32_t start = n->isDir ? kPartitionStart + n->dirDataBlock : n->dataSector;
    std::uint32_t adBytes = 0;
    // Splits the data into extents of at most 1073739776 bytes, or 524287 blocks. A file of 3 GiB
    // takes three full extents and one of 6144 bytes, so adBytes ends at 32; an empty file gets no
    // extent.
    for (std::uint64_t done = 0; done < length; done += kMaxUdfExtent) {
        std::uint64_t piece = std::min<std::uint64_t>(kMaxUdfExtent, length - done);
        std::uint8_t* ad = fe + 176 + adBytes;
        Le32(ad, static_cast<std::uint32_t>(piece));
        Le32(ad + 4, start - kPartitionStart + static_cast<std::uint32_t>(done / kSectorSize));
        adBytes += 8;
    }
    Le32(fe + 172, adBytes);
    // Comes last because a UDF tag carries a CRC of the descriptor's contents; a field changed
    // afterwards would make it wrong.
    FinishTag(fe, 261, n->feBlock, 176 + adBytes);
}

void DiscImage::Impl::RenderUdfDir(const Node* d)
{
    std::uint8_t* data = BlockAt(d->dirDataBlock);
    std::uint32_t offset = 0;
    // Unlike ISO records, these entries are packed end to end and may cross a block boundary.
    // Their total must equal the dirDataBytes that Layout summed with the same FidSize.
    auto put = [&](std::uint8_t characteristics, std::u16string_view name, std::uint32_t feBlock) {
        std::uint8_t* fid = data + offset;
        size_t idBytes = name.empty() ? 0 : FileIdentifierBytes(name);
        std::uint32_t size = FidSize(idBytes);
        Le16(fid + 16, 1);
        fid[18] = characteristics;
        fid[19] = static_cast<std::uint8_t>(idBytes);
        UdfLongAd(fid + 20, kSectorSize, feBlock);
        Le16(fid + 36, 0);
        if (idBytes) UdfFileIdentifier(fid + 38, name);
        // The tag names the block in which the entry starts, so one at offset 2100 is tagged
        // dirDataBlock + 1.
        FinishTag(fid, 257, d->dirDataBlock + offset / kSectorSize, size);
        offset += size;
    };
    const Node* parent = d->parent ? d->parent : d;
    // 0x0A combines the directory bit 0x02 with the parent bit 0x08. At the root this entry points
    // to the root itself.
    put(0x0A, u"", parent->feBlock); // parent entry
    for (const auto& c : d->children) put(c->isDir ? 0x02 : 0x00, c->name, c->feBlock);
}

// Fills the fixed sectors, both path tables, the file set and the closing anchor. It needs
// Layout's results: the total size, the table sectors and the root's position.
void DiscImage::Impl::RenderVolumeDescriptors()
{
    std::u16string upper = base::ToUpper(label);
    std::string isoLabel = ToDChars(base::Utf16ToAnsi(upper), 32);
    // The partition runs from sector 257 up to the closing anchor, which it leaves out: 311
    // sectors in total give a length of 53.
    std::uint32_t partitionLength = totalSectors - 1 - kPartitionStart;

    // ISO 9660 primary volume descriptor and set terminator.
    std::uint8_t* pvd = SectorAt(kPvdSector);
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    PadText(pvd + 8, "", 32);
    PadText(pvd + 40, isoLabel, 32);
    // ISO 9660 stores such numbers twice, least significant byte first and then most significant
    // first. The path table positions below have one field for each order instead.
    Both32(pvd + 80, totalSectors);
    Both16(pvd + 120, 1);
    Both16(pvd + 124, 1);
    Both16(pvd + 128, static_cast<std::uint16_t>(kSectorSize));
    Both32(pvd + 132, pathTableBytes);
    Le32(pvd + 140, lPathSector);
    Be32(pvd + 148, mPathSector);
    IsoDirRecord(pvd + 156, root.isoDirSector, root.isoDirBytes, root.mtime, true, std::string_view("\0", 1));
    PadText(pvd + 190, "", 128);
    PadText(pvd + 318, ToAChars(publisher), 128);
    PadText(pvd + 446, ToAChars(preparer), 128);
    PadText(pvd + 574, "DISCWRIGHT", 128);
    for (size_t off : {702u, 739u, 776u}) PadText(pvd + off, "", 37);
    IsoDate17(pvd + 813, created);
    IsoDate17(pvd + 830, created);
    // An ISO date is left unspecified with sixteen '0' digits and a zero byte, not with sixteen
    // zero bytes.
    std::memset(pvd + 847, '0', 16);
    pvd[863] = 0;
    IsoDate17(pvd + 864, created);
    pvd[881] = 1;
    std::uint8_t* vdst = SectorAt(kPvdSector + 1);
    vdst[0] = 255;
    std::memcpy(vdst + 1, "CD001", 5);
    vdst[6] = 1;

    // UDF volume recognition sequence.
    for (auto [sector, id] : {std::pair{18u, "BEA01"}, std::pair{19u, "NSR02"}, std::pair{20u, "TEA01"}}) {
        std::uint8_t* s = SectorAt(sector);
        std::memcpy(s + 1, id, 5);
        s[6] = 1;
    }

    // Path tables.
    std::uint32_t lOff = 0, mOff = 0;
    // The order of `dirs` matters: a record's place in the table is its number, and children refer
    // to their parent by it.
    for (const Node* d : dirs) {
        std::string_view id = d == &root ? std::string_view("\0", 1) : std::string_view(d->isoName);
        std::uint16_t parent = d->parent ? d->parent->pathNumber : 1;
        lOff += IsoPathRecord(SectorAt(lPathSector) + lOff, false, d->isoDirSector, parent, id);
        mOff += IsoPathRecord(SectorAt(mPathSector) + mOff, true, d->isoDirSector, parent, id);
    }

    // UDF main and reserve volume descriptor sequences.
    char setId[64];
    // Eight hex digits of the creation time make the volume set name differ between images with
    // the same label; 1600000000 gives 5F5E1000.
    std::snprintf(setId, sizeof setId, "%08X", static_cast<unsigned>(created));
    std::u16string volumeSet = base::Utf8ToUtf16(setId) + label;
    // Both passes write the same content, one descriptor per sector, at 32 to 37 and 48 to 53. The
    // tags differ because each holds its own sector number, so the reserve cannot be a plain copy
    // of the main sequence.
    for (std::uint32_t seqStart : {kMainVdsSector, kReserveVdsSector}) {
        std::uint32_t s = seqStart;
        std::uint8_t* p = SectorAt(s); // primary volume descriptor
        // Offset 16 holds the descriptor's number within the sequence, from 0 here to 4 for the
        // unallocated space descriptor.
        Le32(p + 16, 0);
        UdfDString(p + 24, 32, label);
        Le16(p + 56, 1);
        Le16(p + 58, 1);
        Le16(p + 60, 2);
        Le16(p + 62, 2);
        Le32(p + 64, 1);
        Le32(p + 68, 1);
        UdfDString(p + 72, 128, volumeSet);
        UdfCharspec(p + 200);
        UdfCharspec(p + 264);
        UdfRegid(p + 344, "*Discwright", RegidSuffix::Implementation);
        UdfTimestamp(p + 376, created);
        UdfRegid(p + 388, "*Discwright", RegidSuffix::Implementation);
        FinishTag(p, 1, s, 512);

        p = SectorAt(++s); // implementation use volume descriptor
        Le32(p + 16, 1);
        UdfRegid(p + 20, "*UDF LV Info", RegidSuffix::Udf);
        UdfCharspec(p + 52);
        UdfDString(p + 116, 128, label);
        UdfRegid(p + 352, "*Discwright", RegidSuffix::Implementation);
        FinishTag(p, 4, s, 512);

        p = SectorAt(++s); // partition descriptor
        Le32(p + 16, 2);
        Le16(p + 20, 1);
        Le16(p + 22, 0);
        UdfRegid(p + 24, "+NSR02", RegidSuffix::None);
        Le32(p + 184, 1); // read-only
        Le32(p + 188, kPartitionStart);
        Le32(p + 192, partitionLength);
        UdfRegid(p + 196, "*Discwright", RegidSuffix::Implementation);
        FinishTag(p, 5, s, 512);

        p = SectorAt(++s); // logical volume descriptor
        Le32(p + 16, 3);
        UdfCharspec(p + 20);
        UdfDString(p + 84, 128, label);
        Le32(p + 212, kSectorSize);
        UdfRegid(p + 216, "*OSTA UDF Compliant", RegidSuffix::Domain);
        // Block 0 of the partition, where the file set descriptor is written at the end of this
        // method.
        UdfLongAd(p + 248, kSectorSize, 0); // file set descriptor
        Le32(p + 264, 6);
        Le32(p + 268, 1);
        UdfRegid(p + 272, "*Discwright", RegidSuffix::Implementation);
        // Two sectors, for the integrity descriptor at 64 and its terminator at 65.
        Le32(p + 432, 2 * kSectorSize);
        Le32(p + 436, kLvidSector);
        p[440] = 1; // type 1 partition map
        p[441] = 6;
        Le16(p + 442, 1);
        Le16(p + 444, 0);
        // 446 is the fixed 440 bytes plus the single 6-byte partition map; another map would
        // change this, the table length at 264 and the count at 268.
        FinishTag(p, 6, s, 446);

        p = SectorAt(++s); // unallocated space descriptor
        Le32(p + 16, 4);
        FinishTag(p, 7, s, 24);

        p = SectorAt(++s); // terminating descriptor
        FinishTag(p, 8, s, 512);
    }

    // Logical volume integrity: closed.
    std::uint8_t* lvid = SectorAt(kLvidSector);
    UdfTimestamp(lvid + 16, created);
    Le32(lvid + 28, 1);
    // The first id not given to a file or folder, as Layout left it.
    Le64(lvid + 40, nextUniqueId);
    Le32(lvid + 72, 1);
    Le32(lvid + 76, 46);
    Le32(lvid + 80, 0);
    Le32(lvid + 84, partitionLength);
    UdfRegid(lvid + 88, "*Discwright", RegidSuffix::Implementation);
    Le32(lvid + 120, static_cast<std::uint32_t>(dataFiles.size()));
    Le32(lvid + 124, static_cast<std::uint32_t>(dirs.size()));
    Le16(lvid + 128, 0x0102);
    Le16(lvid + 130, 0x0102);
    Le16(lvid + 132, 0x0102);
    // 134 is the fixed 88 bytes plus the 46 bytes of implementation use announced at offset 76.
    FinishTag(lvid, 9, kLvidSector, 134);
    FinishTag(SectorAt(kLvidSector + 1), 8, kLvidSector + 1, 512);

    // Anchors at 256 and in the last sector.
    auto anchor = [&](std::uint8_t* p, std::uint32_t location) {
        Le32(p + 16, kVdsLength * kSectorSize);
        Le32(p + 20, kMainVdsSector);
        Le32(p + 24, kVdsLength * kSectorSize);
        Le32(p + 28, kReserveVdsSector);
        FinishTag(p, 2, location, 512);
    };
    anchor(SectorAt(kAnchorSector), kAnchorSector);
    // The last sector lies behind the file data, outside `head`, so this anchor has a buffer of
    // its own.
    anchor(tail.data(), totalSectors - 1);

    // File set descriptor and its terminator, at blocks 0 and 1.
    std::uint8_t* fsd = BlockAt(0);
    UdfTimestamp(fsd + 16, created);
    Le16(fsd + 28, 3);
    Le16(fsd + 30, 3);
    Le32(fsd + 32, 1);
    Le32(fsd + 36, 1);
    UdfCharspec(fsd + 48);
    UdfDString(fsd + 112, 128, label);
    UdfCharspec(fsd + 240);
    UdfDString(fsd + 304, 32, label);
    UdfLongAd(fsd + 400, kSectorSize, root.feBlock);
    UdfRegid(fsd + 416, "*OSTA UDF Compliant", RegidSuffix::Domain);
    FinishTag(fsd, 256, 0, 512);
    FinishTag(BlockAt(1), 8, 1, 512);
}

// Needs a finished Layout. The calls write to separate sectors, so their order among themselves
// does not matter.
void DiscImage::Impl::Render()
{
    RenderVolumeDescriptors();
    for (const Node* d : dirs) {
        RenderIsoDir(d);
        RenderFileEntry(d);
        RenderUdfDir(d);
    }
    for (const Node* f : dataFiles) RenderFileEntry(f);
}

// Reads `size` bytes at `offset` within the file. The file stays open between calls, so a large
// one read in many pieces is opened once.
bool DiscImage::Impl::ReadFile(const Segment& s, std::uint64_t offset, std::uint8_t* out, size_t size,
                               std::string* error)
{
    if (openFile != s.file) {
        CloseFile();
        fd = ::open(s.file->source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail(error, "cannot open " + s.file->source);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        openFile = s.file;
    }
    while (size > 0) {
        ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        // An interrupted read is simply tried again, and a short one goes round the loop for the
        // rest. A result of 0 means the file ended before the size that Layout recorded, which is
        // an error because later sectors are already fixed.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Fail(error, "file shrank or cannot be read: " + s.file->source);
        out += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<size_t>(got);
    }
    return true;
}

DiscImage::DiscImage() : m_impl(std::make_unique<Impl>())
{
    m_impl->root.isDir = true;
    m_impl->root.mtime = std::time(nullptr);
}

DiscImage::~DiscImage() = default;

// Builds the tree, checks it and calls Finish, so the image returned is ready to be read. Failures
// give null, with the reason in `error`.
std::unique_ptr<DiscImage> DiscImage::FromVideoTs(const std::string& videoTsFolder, const Identity& identity,
                                                  std::string* error)
{
    auto image = std::make_unique<DiscImage>();
    Impl& m = *image->m_impl;
    m.label = identity.volumeLabel;
    m.publisher = identity.publisher;
    m.preparer = identity.preparer;
    m.fixedTime = identity.created;
    m.addAudioTs = identity.addAudioTs;
    struct stat st {};
    if (::stat(videoTsFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Fail(error, "no such folder: " + videoTsFolder);
        return nullptr;
    }
    Node* videoTs = m.root.AddDir(u"VIDEO_TS");
    videoTs->mtime = st.st_mtime;
    // Scanned into a temporary root so that sub-folders can be dropped and names changed before
    // anything joins the image.
    Node scanned;
    scanned.isDir = true;
    if (!m.ScanInto(&scanned, videoTsFolder, error, 0)) return nullptr;
    // Players look the files up by their upper-case names; sub-folders have no place here.
    for (auto& c : scanned.children) {
        if (c->isDir) continue;
        c->name = base::ToUpper(c->name);
        // The parent must be reset, since `scanned` is destroyed when this method returns.
        c->parent = videoTs;
        videoTs->children.push_back(std::move(c));
    }
    if (!videoTs->Child(u"VIDEO_TS.IFO")) {
        Fail(error, "not a DVD-Video folder (no VIDEO_TS.IFO): " + videoTsFolder);
        return nullptr;
    }
    if (!image->Finish(error)) return nullptr;
    return image;
}

// May be called several times before Finish: folders of the same name merge, while files of the
// same name are an error.
bool DiscImage::AddTree(const std::string& folder, std::string* error)
{
    if (m_impl->finished) return Fail(error, "image already laid out");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(error, "no such folder: " + folder);
    return m_impl->ScanInto(&m_impl->root, folder, error, 0);
}

// The label is used while rendering, so a change after Finish no longer reaches the image.
void DiscImage::SetVolumeLabel(const std::u16string& label)
{
    m_impl->label = label;
}

// Once it has succeeded, further calls return true and change nothing. After a failure `finished`
// stays false and Read refuses to run.
bool DiscImage::Finish(std::string* error)
{
    Impl& m = *m_impl;
    if (m.finished) return true;
    Node* videoTs = m.root.Child(u"VIDEO_TS");
    // Added before the names are assigned, so the new folder gets an identifier and a place in the
    // layout like the others.
    if (m.addAudioTs && videoTs && videoTs->isDir && !m.root.Child(u"AUDIO_TS")) m.root.AddDir(u"AUDIO_TS");
    if (!m.AssignIsoNames(&m.root, error)) return false;
    // Fixed once, so the volume descriptors carry the same creation time.
    m.created = m.fixedTime ? m.fixedTime : std::time(nullptr);
    if (!m.Layout(error)) return false;
    m.Render();
    m.finished = true;
    return true;
}

std::uint64_t DiscImage::SizeInBytes() const
{
    return static_cast<std::uint64_t>(m_impl->totalSectors) * kSectorSize;
}
std::uint32_t DiscImage::SizeInSectors() const
{
    return m_impl->totalSectors;
}
std::uint64_t DiscImage::Position() const
{
    return m_impl->position;
}

bool DiscImage::Read(void* buffer, std::size_t size, std::string* error)
{
    Impl& m = *m_impl;
    if (!m.finished) return Fail(error, "image not laid out");
    // Checked before anything is copied, so a request that reaches past the end is refused whole
    // and the position stays put.
    if (m.position + size > SizeInBytes()) return Fail(error, "read past the end of the image");
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Each round copies from a single segment. Reading 4096 bytes from the start of a 3000-byte
    // file takes one round from the file and a second of 1096 zeros. If a later round fails, the
    // position has already moved past the earlier ones.
    while (size > 0) {
        while (m.position >= m.segments[m.segmentIndex].start + m.segments[m.segmentIndex].length) ++m.segmentIndex;
        const Segment& s = m.segments[m.segmentIndex];
        std::uint64_t offset = m.position - s.start;
        size_t n = static_cast<size_t>(std::min<std::uint64_t>(size, s.length - offset));
        if (s.memory) {
            std::memcpy(out, s.memory->data() + offset, n);
        } else if (s.file) {
            if (!m.ReadFile(s, offset, out, n, error)) return false;
            // Closes the file as soon as its last byte is read, since the forward-only reader does
            // not come back to it.
            if (offset + n == s.length) m.CloseFile();
        } else {
            std::memset(out, 0, n);
        }
        out += n;
        size -= n;
        m.position += n;
    }
    return true;
}

} // namespace starburn
