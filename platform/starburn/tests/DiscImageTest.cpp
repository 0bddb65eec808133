/*
 * Checks DiscImage by writing images to files and reading them back with independent readers:
 * isoinfo for the ISO 9660 side and libdvdread for the UDF side. The fixture builds a VIDEO_TS
 * folder of random bytes with hand-made IFO headers, steered by an IfoSpec. Tests of good folders
 * compare sectors with IfoSpec::Expected and bytes with the fixture's contents map; tests of bad
 * ones change the spec and look for a telling error. The isoinfo program and a Unix shell have to
 * be present.
 */
#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "starburn/DiscImage.h"
#include "testing/TestSupport.h"

namespace {

// The seed fixes the bytes, so a failure can be repeated, and different seeds make files that were
// swapped or shifted show up. The bytes are returned for later comparison.
std::string WriteRandomFile(const std::string& path, size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 rng(seed);
    for (auto& c : bytes) c = static_cast<char>(rng());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the function returns.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A file that cannot be opened gives an empty string, which then fails the caller's comparison.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drains the image from its current position, trusting SizeInBytes for the length. It stops at the
// first failed read and leaves the part written so far.
bool WriteImage(starburn::DiscImage& image, const std::string& path, std::string* error)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<char> buffer(65536);
    for (std::uint64_t left = image.SizeInBytes(); left > 0;) {
        // The last piece may be shorter: 102400 bytes are read as 65536 and then 36864.
        size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (!image.Read(buffer.data(), n, error)) return false;
        out.write(buffer.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    return true;
}

// isoinfo's listing: path -> (extent, size) of each file.
std::map<std::string, std::pair<long, long>> IsoListing(const std::string& image)
{
    std::string out;
    // ASSERT_TRUE returns without a value and so works only in void functions. Here a failed run
    // is recorded and the parsing goes on.
    EXPECT_TRUE(testsupport::Run({"isoinfo", "-l", "-i", image}, &out));
    std::map<std::string, std::pair<long, long>> files;
    std::istringstream lines(out);
    std::string line, dir;
    while (std::getline(lines, line)) {
        if (line.rfind("Directory listing of ", 0) == 0) {
            // The heading's fixed part is 21 characters long. What remains ends in a slash, as in
            // "/VIDEO_TS/", so a file name can be appended directly.
            dir = line.substr(21);
            continue;
        }
        // The leading dash picks plain files, as directory lines start with a d. The groups catch
        // the size, the first number in the brackets, which is the extent, and the name. Being
        // static, the expression is compiled once.
        static const std::regex entry(R"(^-\S+\s+\d+\s+\d+\s+\d+\s+(\d+)\s.*\[\s*(\d+)\s+\d+\]\s+(\S+))");
        std::smatch m;
        if (!std::regex_search(line, m, entry)) continue;
        long size = std::stol(m[1]);
        long extent = std::stol(m[2]);
        std::string name = m[3];
        // Names keep the ISO version suffix, so keys look like "/VIDEO_TS/VIDEO_TS.IFO;1".
        files[dir + name] = {extent, size};
    }
    return files;
}

// Overwrites four bytes with v, highest byte first, as IFO fields are stored: 120 becomes 00 00 00
// 78. The string must already reach past at + 3.
void PutBe32(std::string& bytes, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// The sector fields of a VIDEO_TS folder's IFO headers, relative to
// VIDEO_TS.IFO, and its file sizes. The defaults leave gaps the image must
// keep: the backup IFO well after the IFO, the title set after the video
// manager's room, the title VOBs after a gap behind the menu VOB.
struct IfoSpec {
    // Last sectors are inclusive and count from 0: the manager fills sectors 0 to 31, and its IFO
    // sectors 0 to 2.
    std::uint32_t vmgLast = 31, vmgIfoLast = 2;
    // Only vtsStart counts from VIDEO_TS.IFO; the others count from the title set's own start, so
    // the menu VOB lies at 32 + 6 = 38.
    std::uint32_t vtsStart = 32, vtsLast = 120, vtsIfoLast = 5, vtsMenu = 6, vtsTitles = 10;
    // The title set that the only entry of the title search table points to. Just one set exists,
    // so 2 makes a dangling title.
    int titleSetOfTitle = 1;
    // The title set's menu cell address table: its sector in the IFO (0: none)
    // and how many cells it lists.
    std::uint32_t vtsMenuCellTable = 3, vtsMenuCells = 1;
    // The IFO sizes match the fields above: 3 sectors for a last sector of 2, and 6 for 5. Files
    // of 3000 bytes end inside their second sector. VTS_01_1.VOB has to fill whole sectors because
    // the next part follows it directly.
    std::map<std::string, size_t> sizes{
        {"VIDEO_TS.IFO", 3 * 2048},   {"VIDEO_TS.BUP", 3 * 2048}, {"VTS_01_0.IFO", 6 * 2048}, {"VTS_01_0.VOB", 3000},
        {"VTS_01_1.VOB", 100 * 2048}, {"VTS_01_2.VOB", 3000},     {"VTS_01_0.BUP", 6 * 2048}};
    // Where each file must land, for the defaults.
    static std::map<std::string, long> Expected()
    {
        // A backup ends on the last sector of its area: 31 - 2 = 29 for the manager and 32 + 120 -
        // 5 = 147 for the title set. The title VOBs start at 32 + 10 = 42, and the second part
        // follows 100 sectors later at 142.
        return {{"VIDEO_TS.IFO", 0},  {"VIDEO_TS.BUP", 29},  {"VTS_01_0.IFO", 32}, {"VTS_01_0.VOB", 38},
                {"VTS_01_1.VOB", 42}, {"VTS_01_2.VOB", 142}, {"VTS_01_0.BUP", 147}};
    }
};

class DiscImageTest : public ::testing::Test {
protected:
    // Gives each test the default folder; tests that need another one call WriteFolder again.
    void SetUp() override { WriteFolder(IfoSpec{}); }

    // Random contents with IFO headers over them (the backups carry the same headers).
    void WriteFolder(const IfoSpec& spec)
    {
        videoTs = temp.File("VIDEO_TS");
        // The old folder is removed first, because a spec may leave out files that an earlier call
        // wrote.
        ASSERT_EQ(0, system(("rm -rf " + videoTs + " && mkdir -p " + videoTs).c_str()));
        contents.clear();
        unsigned seed = 1;
        for (auto& [name, size] : spec.sizes) {
            std::string bytes = WriteRandomFile(videoTs + "/" + name, size, seed++);
            // VOBs stay purely random. A file under three sectors, as in the test that cuts the
            // IFO to 100 bytes, gets no header, since the writes below would run past its end.
            if (name.find(".VOB") == std::string::npos && size >= 3 * 2048) {
                bool vmg = name.rfind("VIDEO_TS", 0) == 0;
                bytes.replace(0, 12, vmg ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS");
                PutBe32(bytes, 0x0C, vmg ? spec.vmgLast : spec.vtsLast);
                PutBe32(bytes, 0x1C, vmg ? spec.vmgIfoLast : spec.vtsIfoLast);
                // The manager gets no menu VOB, and its next field points to sector 1, where the
                // title search table is put below.
                PutBe32(bytes, 0xC0, vmg ? 0 : spec.vtsMenu);
                PutBe32(bytes, 0xC4, vmg ? 1 : spec.vtsTitles);
                PutBe32(bytes, 0xD8, vmg ? 0 : spec.vtsMenuCellTable);
                const size_t table = spec.vtsMenuCellTable * 2048;
                // A table sector outside the file is left in the header but not written, which is
                // how a test points beyond the IFO. Sector 0 stands for no table.
                if (!vmg && table && table + 8 <= bytes.size()) {
                    // Header: VOB count, reserved, last byte of the table; then 12 bytes a cell.
                    bytes.replace(table, 4, 4, '\0');
                    // The header takes 8 bytes, so its last byte is 7. One cell makes that 19, and
                    // an empty table stays at 7.
                    PutBe32(bytes, table + 4, 7 + 12 * spec.vtsMenuCells);
                }
                if (vmg) {
                    bytes[0x3E] = 0;
                    bytes[0x3F] = 1; // one title set
                    // Title search table in sector 1: one title in the title set.
                    bytes[2048] = 0;
                    bytes[2049] = 1;
                    // The first entry starts after the table's 8-byte header. Its byte 6 is the
                    // title set's number, and the four bytes from 8 on are that set's start
                    // sector.
                    bytes[2048 + 8 + 6] = static_cast<char>(spec.titleSetOfTitle);
                    PutBe32(bytes, 2048 + 8 + 8, spec.vtsStart);
                }
                std::ofstream(videoTs + "/" + name, std::ios::binary).write(bytes.data(), bytes.size());
            }
            // Stored after the headers were put in, so the map holds exactly what is on disk.
            contents[name] = bytes;
        }
    }

    testsupport::TempFolder temp;
    std::string videoTs;
    std::map<std::string, std::string> contents;
};

TEST_F(DiscImageTest, DvdVideoFilesLieAtTheirIfoSectorsOnBothFileSystems)
{
    // An extra file that no IFO mentions. It is lower case on disk but listed in upper case in the
    // image, and it is not in Expected, so the loop below passes it by.
    contents["NOTES.TXT"] = WriteRandomFile(videoTs + "/notes.txt", 10, 99);
    std::string error;
    starburn::DiscImage::Identity id;
    id.volumeLabel = u"My Disc";
    auto image = starburn::DiscImage::FromVideoTs(videoTs, id, &error);
    ASSERT_TRUE(image) << error;
    std::string iso = temp.File("out.iso");
    std::uint64_t announced = image->SizeInBytes();
    ASSERT_TRUE(WriteImage(*image, iso, &error)) << error;
    std::string bytes = ReadAll(iso);
    EXPECT_EQ(announced, static_cast<std::uint64_t>(bytes.size()));
    EXPECT_EQ(0u, announced % 2048);

    // ISO 9660 and UDF give each file the sector its IFO data asks for, and
    // the file's bytes are there; the sectors between stay zero.
    auto files = IsoListing(iso);
    // Seven files from the spec and NOTES.TXT.
    ASSERT_EQ(8u, files.size());
    // Expected counts from VIDEO_TS.IFO, so its extent is the base that turns those numbers into
    // sectors of the image.
    long base = files["/VIDEO_TS/VIDEO_TS.IFO;1"].first;
    dvd_reader_t* dvd = DVDOpen(iso.c_str());
    ASSERT_NE(nullptr, dvd);
    // One flag for each sector of the image, set for those that hold file data.
    std::string used(bytes.size() / 2048, 0);
    for (auto [name, relative] : IfoSpec::Expected()) {
        auto [extent, size] = files["/VIDEO_TS/" + name + ";1"];
        EXPECT_EQ(base + relative, extent) << name;
        EXPECT_EQ(static_cast<long>(contents[name].size()), size) << name;
        uint32_t udfSize = 0;
        EXPECT_EQ(base + relative, static_cast<long>(UDFFindFile(dvd, ("/VIDEO_TS/" + name).c_str(), &udfSize)))
            << name;
        EXPECT_EQ(contents[name].size(), udfSize) << name;
        EXPECT_EQ(contents[name], bytes.substr(static_cast<size_t>(extent) * 2048, contents[name].size())) << name;
        // Rounds up to whole sectors: (3000 + 2047) / 2048 gives 2.
        used.replace(static_cast<size_t>(extent), (contents[name].size() + 2047) / 2048,
                     (contents[name].size() + 2047) / 2048, 1);
    }
    // The title set's backup is the last placed file: it starts at 147 and takes 6 sectors, so
    // this is the first sector behind it.
    long lastPlaced = base + 147 + 6;
    // Walks the gaps the sector fields leave, such as 3 to 28 between the manager's IFO and its
    // backup.
    for (long sector = base; sector < lastPlaced; ++sector) {
        if (!used[static_cast<size_t>(sector)]) {
            EXPECT_EQ(std::string(2048, '\0'), bytes.substr(static_cast<size_t>(sector) * 2048, 2048)) << sector;
        }
    }
    // A file the IFO data does not place follows the placed ones.
    EXPECT_GE(files["/VIDEO_TS/NOTES.TXT;1"].first, lastPlaced);

    std::string dirs;
    ASSERT_TRUE(testsupport::Run({"isoinfo", "-f", "-i", iso}, &dirs));
    // The identity leaves addAudioTs at its default, and the folder is expected all the same.
    EXPECT_NE(std::string::npos, dirs.find("/AUDIO_TS"));
    std::string pvd;
    ASSERT_TRUE(testsupport::Run({"isoinfo", "-d", "-i", iso}, &pvd));
    // The ISO label allows neither lower case nor spaces, so "My Disc" appears as MY_DISC.
    EXPECT_NE(std::string::npos, pvd.find("Volume id: MY_DISC"));

    // The title VOBs read as one run, as players read them.
    dvd_stat_t st;
    ASSERT_EQ(0, DVDFileStat(dvd, 1, DVD_READ_TITLE_VOBS, &st));
    EXPECT_EQ(2, st.nr_parts);
    dvd_file_t* vobs = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS);
    ASSERT_NE(nullptr, vobs);
    // 100 sectors of the first part and 2 of the second.
    std::vector<unsigned char> blocks(102 * 2048);
    EXPECT_EQ(102, DVDReadBlocks(vobs, 0, 102, blocks.data()));
    std::string joined = contents["VTS_01_1.VOB"] + contents["VTS_01_2.VOB"];
    // Compares 204800 + 3000 bytes and leaves out the remaining 1096 of the last sector, which
    // belong to no file.
    EXPECT_EQ(0, memcmp(blocks.data(), joined.data(), joined.size()));
    DVDCloseFile(vobs);
    DVDClose(dvd);
}

TEST_F(DiscImageTest, RefusesIfoDataThatCannotBeHonoured)
{
    // One bad folder: a single change to the default spec and a piece of text the error has to
    // contain.
    struct Case {
        const char* what;
        std::function<void(IfoSpec&)> change;
        const char* named; // the error names this
    };
    // The numbers sit just over a limit. Five menu sectors from 38 reach 42, where the titles
    // start; six sectors from 142 reach the backup at 147; and a manager ending at sector 4 puts
    // its backup at 4 - 2 = 2, still inside the IFO.
    const Case cases[] = {
        {"IFO larger than its room", [](IfoSpec& s) { s.sizes["VTS_01_0.IFO"] = 7 * 2048; }, "VTS_01_0.IFO"},
        {"title set inside the video manager", [](IfoSpec& s) { s.vtsStart = 20; }, "overlap"},
        {"title VOBs missing",
         [](IfoSpec& s) {
             s.sizes.erase("VTS_01_1.VOB");
             s.sizes.erase("VTS_01_2.VOB");
         },
         "VTS_01_1.VOB is missing"},
        {"menu VOB running into the title VOBs", [](IfoSpec& s) { s.sizes["VTS_01_0.VOB"] = 5 * 2048; }, "overlap"},
        {"title VOBs running into the backup", [](IfoSpec& s) { s.sizes["VTS_01_2.VOB"] = 6 * 2048; }, "VTS_01_2.VOB"},
        {"a VOB cut off inside a sector before the next", [](IfoSpec& s) { s.sizes["VTS_01_1.VOB"] = 100 * 2048 - 1; },
         "does not end on a sector"},
        {"a title in a title set that is not there", [](IfoSpec& s) { s.titleSetOfTitle = 2; }, "title set 2"},
        {"no room for the backup", [](IfoSpec& s) { s.vmgLast = 4; }, "VIDEO_TS.IFO"},
        {"title set IFO missing", [](IfoSpec& s) { s.sizes.erase("VTS_01_0.IFO"); }, "VTS_01_0.IFO is missing"},
        {"menu VOB missing while the menu cell table lists cells", [](IfoSpec& s) { s.sizes.erase("VTS_01_0.VOB"); },
         "VTS_01_0.VOB is missing"},
        {"menu VOB missing and the menu cell table beyond the IFO",
         [](IfoSpec& s) {
             s.sizes.erase("VTS_01_0.VOB");
             // Sector 9 lies outside the six-sector IFO. The menu VOB is removed as well, because
             // it is its absence that makes the table matter.
             s.vtsMenuCellTable = 9;
         },
         "VTS_01_0.IFO: its IFO data is cut short"},
        {"video manager IFO cut short", [](IfoSpec& s) { s.sizes["VIDEO_TS.IFO"] = 100; }, "VIDEO_TS.IFO"},
    };
    for (const Case& c : cases) {
        // A fresh spec for each case, so that changes do not add up.
        IfoSpec spec;
        c.change(spec);
        WriteFolder(spec);
        std::string error;
        EXPECT_FALSE(starburn::DiscImage::FromVideoTs(videoTs, {}, &error)) << c.what;
        // The text is checked too, as a folder refused for some other reason would otherwise pass.
        EXPECT_NE(std::string::npos, error.find(c.named)) << c.what << ": " << error;
    }
}

// A set without menus still gives a menu VOB sector, with no cell in its
// menu cell table (or no table): the menu VOB may be absent, its sectors stay
// zero, and everything else lies where the IFO data says.
TEST_F(DiscImageTest, AMenuVobThatNoMenuCellNeedsMayBeAbsent)
{
    // Sector 3 with no cells gives a table of only a header, while 0 gives no table at all. Both
    // have to be accepted.
    for (std::uint32_t table : {3u, 0u}) {
        SCOPED_TRACE(table ? "empty menu cell table" : "no menu cell table");
        IfoSpec spec;
        spec.sizes.erase("VTS_01_0.VOB");
        spec.vtsMenuCellTable = table;
        spec.vtsMenuCells = 0;
        WriteFolder(spec);
        std::string error;
        auto image = starburn::DiscImage::FromVideoTs(videoTs, {}, &error);
        ASSERT_TRUE(image) << error;
        std::string iso = temp.File("no-menu.iso");
        ASSERT_TRUE(WriteImage(*image, iso, &error)) << error;
        std::string bytes = ReadAll(iso);
        auto files = IsoListing(iso);
        long base = files["/VIDEO_TS/VIDEO_TS.IFO;1"].first;
        for (auto [name, relative] : IfoSpec::Expected()) {
            if (name == "VTS_01_0.VOB") continue;
            EXPECT_EQ(base + relative, files["/VIDEO_TS/" + name + ";1"].first) << name;
        }
        // count() looks without adding, whereas indexing the map would create the entry.
        EXPECT_EQ(0u, files.count("/VIDEO_TS/VTS_01_0.VOB;1"));
        // The menu VOB's room, between the title set's IFO and its title VOBs.
        EXPECT_EQ(std::string(4 * 2048, '\0'), bytes.substr(static_cast<size_t>(base + 38) * 2048, 4 * 2048));
    }
}

// Tries a folder that does not exist and then one that exists but has no VIDEO_TS.IFO directly in
// it. Each has to give its own message.
TEST_F(DiscImageTest, RefusesWhatIsNotADvdVideoFolder)
{
    std::string error;
    EXPECT_FALSE(starburn::DiscImage::FromVideoTs(temp.File("missing"), {}, &error));
    EXPECT_NE(std::string::npos, error.find("no such folder"));
    EXPECT_FALSE(starburn::DiscImage::FromVideoTs(temp.Path(), {}, &error));
    EXPECT_NE(std::string::npos, error.find("VIDEO_TS.IFO"));
}

TEST_F(DiscImageTest, TreeKeepsLongNamesInUdfAndShortOnesInIso)
{
    std::string tree = temp.File("tree");
    ASSERT_EQ(0, system(("mkdir -p '" + tree + "/Some Folder/deeper'").c_str()));
    std::string a = WriteRandomFile(tree + "/Some Folder/Long File Name.text", 5000, 7);
    std::string b = WriteRandomFile(tree + "/Some Folder/Long File Name.other", 10, 8);
    // An empty file has no data to place but still has to be listed.
    WriteRandomFile(tree + "/Some Folder/deeper/empty", 0, 9);
    starburn::DiscImage image;
    std::string error;
    ASSERT_TRUE(image.AddTree(tree, &error)) << error;
    // Files are added first, and Finish comes before the size is asked for or anything is read.
    ASSERT_TRUE(image.Finish(&error)) << error;
    std::string iso = temp.File("tree.iso");
    ASSERT_TRUE(WriteImage(image, iso, &error)) << error;

    auto files = IsoListing(iso);
    ASSERT_EQ(3u, files.size());
    // Both names shorten to LONG_FIL: the second is told apart with a suffix.
    EXPECT_EQ(1u, files.count("/SOME_FOL/LONG_FIL.TEX;1") + files.count("/SOME_FOL/LONG_F~1.TEX;1"));
    // A name without an extension keeps its dot in the ISO listing.
    EXPECT_EQ(1u, files.count("/SOME_FOL/DEEPER/EMPTY.;1"));

    dvd_reader_t* dvd = DVDOpen(iso.c_str());
    ASSERT_NE(nullptr, dvd);
    uint32_t size = 0;
    uint32_t lb = UDFFindFile(dvd, "/Some Folder/Long File Name.text", &size);
    EXPECT_EQ(5000u, size);
    EXPECT_EQ(a, ReadAll(iso).substr(static_cast<size_t>(lb) * 2048, 5000));
    // UDFFindFile returns 0 for a name it does not find.
    EXPECT_NE(0u, UDFFindFile(dvd, "/Some Folder/Long File Name.other", &size));
    EXPECT_EQ(10u, size);
    DVDClose(dvd);
}

// The layout is fixed when the image is made, but the file contents are read later. A source that
// has become too short must stop the reading with an error that names it.
TEST_F(DiscImageTest, ReadFailsWhenASourceShrinksAfterLayout)
{
    std::string error;
    auto image = starburn::DiscImage::FromVideoTs(videoTs, {}, &error);
    ASSERT_TRUE(image) << error;
    // Cuts the file from 100 sectors to 10 bytes after its place was set.
    WriteRandomFile(videoTs + "/VTS_01_1.VOB", 10, 11);
    EXPECT_FALSE(WriteImage(*image, temp.File("short.iso"), &error));
    EXPECT_NE(std::string::npos, error.find("VTS_01_1.VOB"));
}

} // namespace
