#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>

#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "starburn/DiscImage.h"
#include "testing/TestSupport.h"

namespace {

std::string WriteRandomFile(const std::string& path, size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 rng(seed);
    for (auto& c : bytes) c = static_cast<char>(rng());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteImage(starburn::DiscImage& image, const std::string& path, std::string* error)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<char> buffer(65536);
    for (std::uint64_t left = image.SizeInBytes(); left > 0;) {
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
    EXPECT_TRUE(testsupport::Run({"isoinfo", "-l", "-i", image}, &out));
    std::map<std::string, std::pair<long, long>> files;
    std::istringstream lines(out);
    std::string line, dir;
    while (std::getline(lines, line)) {
        if (line.rfind("Directory listing of ", 0) == 0) {
            dir = line.substr(21);
            continue;
        }
        static const std::regex entry(R"(^-\S+\s+\d+\s+\d+\s+\d+\s+(\d+)\s.*\[\s*(\d+)\s+\d+\]\s+(\S+))");
        std::smatch m;
        if (!std::regex_search(line, m, entry)) continue;
        long size = std::stol(m[1]);
        long extent = std::stol(m[2]);
        std::string name = m[3];
        files[dir + name] = {extent, size};
    }
    return files;
}

class DiscImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        videoTs = temp.File("VIDEO_TS");
        ASSERT_EQ(0, system(("mkdir -p " + videoTs).c_str()));
        // Odd sizes so that padding and sector ends are exercised.
        contents["VIDEO_TS.IFO"] = WriteRandomFile(videoTs + "/VIDEO_TS.IFO", 6144, 1);
        contents["VIDEO_TS.BUP"] = WriteRandomFile(videoTs + "/VIDEO_TS.BUP", 6144, 2);
        contents["VTS_01_0.IFO"] = WriteRandomFile(videoTs + "/VTS_01_0.IFO", 12288, 3);
        contents["VTS_01_1.VOB"] = WriteRandomFile(videoTs + "/VTS_01_1.VOB", 100 * 2048, 4);
        contents["VTS_01_2.VOB"] = WriteRandomFile(videoTs + "/VTS_01_2.VOB", 3000, 5);
        contents["VTS_01_0.BUP"] = WriteRandomFile(videoTs + "/VTS_01_0.BUP", 12288, 6);
    }
    testsupport::TempFolder temp;
    std::string videoTs;
    std::map<std::string, std::string> contents;
};

TEST_F(DiscImageTest, DvdVideoImageHasBothFileSystemsOverOneContiguousLayout)
{
    std::string error;
    starburn::DiscImage::Identity id;
    id.volumeLabel = u"My Disc";
    auto image = starburn::DiscImage::FromVideoTs(videoTs, id, &error);
    ASSERT_TRUE(image) << error;
    std::string iso = temp.File("out.iso");
    std::uint64_t announced = image->SizeInBytes();
    ASSERT_TRUE(WriteImage(*image, iso, &error)) << error;
    EXPECT_EQ(announced, static_cast<std::uint64_t>(ReadAll(iso).size()));
    EXPECT_EQ(0u, announced % 2048);

    // ISO 9660: upper-case 8.3 names with their sizes, AUDIO_TS present, the
    // VIDEO_TS files back to back in player order.
    auto files = IsoListing(iso);
    ASSERT_EQ(6u, files.size());
    const char* order[] = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_01_0.BUP"};
    long expected = files["/VIDEO_TS/VIDEO_TS.IFO;1"].first;
    for (const char* name : order) {
        auto [extent, size] = files[std::string("/VIDEO_TS/") + name + ";1"];
        EXPECT_EQ(expected, extent) << name;
        EXPECT_EQ(static_cast<long>(contents[name].size()), size) << name;
        expected = extent + (size + 2047) / 2048;
    }
    std::string dirs;
    ASSERT_TRUE(testsupport::Run({"isoinfo", "-f", "-i", iso}, &dirs));
    EXPECT_NE(std::string::npos, dirs.find("/AUDIO_TS"));
    std::string pvd;
    ASSERT_TRUE(testsupport::Run({"isoinfo", "-d", "-i", iso}, &pvd));
    EXPECT_NE(std::string::npos, pvd.find("Volume id: MY_DISC"));

    // UDF, as players read it: same extents, same bytes.
    dvd_reader_t* dvd = DVDOpen(iso.c_str());
    ASSERT_NE(nullptr, dvd);
    for (const char* name : order) {
        uint32_t size = 0;
        uint32_t lb = UDFFindFile(dvd, (std::string("/VIDEO_TS/") + name).c_str(), &size);
        EXPECT_EQ(files[std::string("/VIDEO_TS/") + name + ";1"].first, static_cast<long>(lb)) << name;
        EXPECT_EQ(contents[name].size(), size) << name;
    }
    dvd_stat_t st;
    ASSERT_EQ(0, DVDFileStat(dvd, 1, DVD_READ_TITLE_VOBS, &st));
    EXPECT_EQ(2, st.nr_parts);
    dvd_file_t* vobs = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS);
    ASSERT_NE(nullptr, vobs);
    std::vector<unsigned char> blocks(102 * 2048);
    EXPECT_EQ(102, DVDReadBlocks(vobs, 0, 102, blocks.data()));
    std::string joined = contents["VTS_01_1.VOB"] + contents["VTS_01_2.VOB"];
    EXPECT_EQ(0, memcmp(blocks.data(), joined.data(), joined.size()));
    DVDCloseFile(vobs);
    DVDClose(dvd);
}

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
    WriteRandomFile(tree + "/Some Folder/deeper/empty", 0, 9);
    starburn::DiscImage image;
    std::string error;
    ASSERT_TRUE(image.AddTree(tree, &error)) << error;
    ASSERT_TRUE(image.Finish(&error)) << error;
    std::string iso = temp.File("tree.iso");
    ASSERT_TRUE(WriteImage(image, iso, &error)) << error;

    auto files = IsoListing(iso);
    ASSERT_EQ(3u, files.size());
    // Both names shorten to LONG_FIL: the second is told apart with a suffix.
    EXPECT_EQ(1u, files.count("/SOME_FOL/LONG_FIL.TEX;1") + files.count("/SOME_FOL/LONG_F~1.TEX;1"));
    EXPECT_EQ(1u, files.count("/SOME_FOL/DEEPER/EMPTY.;1"));

    dvd_reader_t* dvd = DVDOpen(iso.c_str());
    ASSERT_NE(nullptr, dvd);
    uint32_t size = 0;
    uint32_t lb = UDFFindFile(dvd, "/Some Folder/Long File Name.text", &size);
    EXPECT_EQ(5000u, size);
    EXPECT_EQ(a, ReadAll(iso).substr(static_cast<size_t>(lb) * 2048, 5000));
    EXPECT_NE(0u, UDFFindFile(dvd, "/Some Folder/Long File Name.other", &size));
    EXPECT_EQ(10u, size);
    DVDClose(dvd);
}

TEST_F(DiscImageTest, ReadFailsWhenASourceShrinksAfterLayout)
{
    std::string error;
    auto image = starburn::DiscImage::FromVideoTs(videoTs, {}, &error);
    ASSERT_TRUE(image) << error;
    WriteRandomFile(videoTs + "/VTS_01_1.VOB", 10, 11);
    EXPECT_FALSE(WriteImage(*image, temp.File("short.iso"), &error));
    EXPECT_NE(std::string::npos, error.find("VTS_01_1.VOB"));
}

} // namespace
