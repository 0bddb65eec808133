#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"
#include "Project/ProjectFeedback.h"
#include "Project/TitleImport.h"
#include "Project/WellspringMgr.h"
#include "base/WString.h"

namespace {

using namespace project;

std::string Write(const testsupport::TempFolder& folder, const char* name, const std::string& bytes)
{
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(TitleImport, OnlyPicturesOfTheSafeListCountAsPictures)
{
    testsupport::TempFolder folder;
    const std::string postScript = "%!PS-Adobe-3.0\n/Times findfont 12 scalefont setfont\n";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>";
    struct Case {
        std::string path;
        bool picture;
    };
    const Case cases[] = {
        {fixtures::Jpeg(), true},
        {fixtures::Png(), true},
        {fixtures::CopyInto(folder, fixtures::Png(), "png-named.JPG"), true},
        {Write(folder, "page.jpg", postScript), false},
        {Write(folder, "page.eps", postScript), false},
        {Write(folder, "drawing.png", svg), false},
        {Write(folder, "drawing.svg", svg), false},
        {fixtures::CopyInto(folder, fixtures::Jpeg(), "photo.eps"), false},
        {fixtures::CopyInto(folder, fixtures::Jpeg(), "photo.mp4"), false},
        {fixtures::Video1s(), false},
        {folder.File("gone.jpg"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafePictureFile(fixtures::Wide(c.path)), c.picture) << c.path;
}

TEST(TitleImport, NewNumbersSkipTheCaptionsInUse)
{
    EXPECT_EQ(NextFreeNumber(0, {u"Title1", u"TITLE2"}, u"Title"), 3);
    EXPECT_EQ(NextFreeNumber(0, {u"Title2"}, u"Title"), 1);
    EXPECT_EQ(NextFreeNumber(5, {u"Title1", u"Title2"}, u"Title"), 6);
    EXPECT_EQ(NextFreeNumber(0, {u"Slideshow 1", u"Slideshow 2"}, u"Slideshow "), 3);
}

class TitleImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WellspringMgr = &manager;
        ASSERT_TRUE(manager.SetTempPath(fixtures::Wide(folder.File("Thumbnail"))));
        SetProjectFeedback(nullptr);
    }
    void TearDown() override { WellspringMgr = nullptr; }

    TWellspring manager;
    testsupport::TempFolder folder;
};

TEST_F(TitleImportTest, VideosBecomeFilesAndThePicturesOfAnImportOneSlideshow)
{
    TTitleSetEntry title(&manager);
    ASSERT_TRUE(title.InitInterface());
    ASSERT_TRUE(manager.AddTitleInMediaMgr(title.MediaSrc.Get()));
    // The second title of the project, while a later one was made last.
    title.TitleNumber = 2;
    manager.TitleCounter = 5;
    int slideshows = 0;
    TTitleImport import(title, [&] { return ++slideshows; });

    const std::vector<std::string> hostile = {fixtures::TextAsVideo(folder), fixtures::ConcatListAsVideo(folder),
                                              Write(folder, "page.jpg", "%!PS-Adobe-3.0\nshowpage\n"),
                                              folder.File("deleted.mp4")};
    const std::vector<std::string> files = {fixtures::Video1s(), fixtures::Jpeg(), hostile[0],
                                            fixtures::Png(),     hostile[1],       fixtures::Video1s(),
                                            hostile[2],          fixtures::Jpeg(), hostile[3]};
    std::vector<std::unique_ptr<TMediaSrcEntry>> rows;
    for (const std::string& file : files) {
        if (auto entry = import.AddFile(fixtures::Wide(file))) rows.push_back(std::move(entry));
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->MediaKind, TMediaKind::File);
    EXPECT_EQ(rows[1]->MediaKind, TMediaKind::Slideshow);
    EXPECT_EQ(rows[2]->MediaKind, TMediaKind::File);
    EXPECT_EQ(import.FillingSlideshow(), rows[1].get());
    EXPECT_EQ(rows[1]->PhotoResources.Count(), 3);
    EXPECT_DOUBLE_EQ(rows[1]->SlideshowLength, 15.0);
    EXPECT_EQ(slideshows, 1);
    for (const auto& row : rows) EXPECT_EQ(row->GetTitleSetIndex(), 2);

    std::vector<String> failed;
    for (const std::string& file : hostile) failed.push_back(fixtures::Wide(file));
    EXPECT_EQ(title.FailedFiles, failed);

    for (const auto& row : rows) title.PendingSources.push_back(row.get());
    EXPECT_TRUE(title.AddInTitleSet().empty());
    EXPECT_EQ(title.Members().size(), 3u);
    EXPECT_TRUE(title.FailedFiles.empty());
}

} // namespace
