/*
 * Covers the import of files into a title: which files count as pictures, how free numbers are
 * found, and how a mixed list becomes entries. TTitleImport takes one path at a time and returns
 * an entry only when a new row is needed; later pictures join the slideshow already being filled,
 * and refused files are noted on the title. AddInTitleSet then moves the new entries into the
 * title set and reports the noted files through the project feedback.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"
#include "Project/ProjectFeedback.h"
#include "Project/TitleImport.h"
#include "Project/WellspringMgr.h"
#include "base/WString.h"
#include "testing/HeifFixture.h"

namespace {

using namespace project;

// The stream is a temporary, so the file is flushed and closed before its path is returned and can
// be read at once.
std::string Write(const testsupport::TempFolder& folder, const char* name, const std::string& bytes)
{
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string Heic(const testsupport::TempFolder& folder, const char* name = "IMG_0001.HEIC")
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(testsupport::WriteHeic(path, 160, 120));
    return path;
}

// Keeps every error list with its key and in the order shown, so a test can compare the whole
// sequence of reports.
struct RecordedLists : IProjectFeedback {
    void RunProjectLoad(const String&, const std::function<void()>& load) override { load(); }
    void ShowErrorList(const String& key, const std::vector<String>& items) override { lists.emplace_back(key, items); }
    void ShowNotice(const String&, const String&) override {}
    std::vector<std::pair<String, std::vector<String>>> lists;
};

// Both the content and the extension have to fit. PNG bytes named .JPG pass, as the two need not
// agree on the format, but PostScript or SVG behind a picture's name fails, and so does a real
// JPEG or HEIC named .eps or .mp4. A missing file is no picture.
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
        {Heic(folder), true},
        {fixtures::CopyInto(folder, Heic(folder), "IMG_0002.heif"), true},
        {fixtures::CopyInto(folder, Heic(folder), "IMG_0003.mp4"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafePictureFile(fixtures::Wide(c.path)), c.picture) << c.path;
}

// The search starts one above the given counter and goes up past captions in use, ignoring case.
// From 0, "Title1" and "TITLE2" lead to 3; "Title2" alone leaves 1 free; from 5 the answer is 6,
// even though 3 is unused.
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
    // With the counter at 5 and the title's own number at 2, the entries' title set index shows
    // which of the two the import uses: it must be 2.
    manager.TitleCounter = 5;
    int slideshows = 0;
    // The callback supplies a slideshow's number and is called only when a slideshow is made, so
    // its count also proves that one was enough.
    TTitleImport import(title, [&] { return ++slideshows; });

    const std::vector<std::string> hostile = {fixtures::TextAsVideo(folder), fixtures::ConcatListAsVideo(folder),
                                              Write(folder, "page.jpg", "%!PS-Adobe-3.0\nshowpage\n"),
                                              folder.File("deleted.mp4")};
    const std::vector<std::string> files = {fixtures::Video1s(), fixtures::Jpeg(), hostile[0],
                                            fixtures::Png(),     hostile[1],       fixtures::Video1s(),
                                            hostile[2],          fixtures::Jpeg(), hostile[3]};
    std::vector<std::unique_ptr<TMediaSrcEntry>> rows;
    for (const std::string& file : files) {
        // An empty result means either a refused file or a picture that joined the slideshow being
        // filled. Of the nine files, four are refused and two of the three pictures join, which
        // leaves three rows: video, slideshow, video.
        if (auto entry = import.AddFile(fixtures::Wide(file))) rows.push_back(std::move(entry));
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->MediaKind, TMediaKind::File);
    EXPECT_EQ(rows[1]->MediaKind, TMediaKind::Slideshow);
    EXPECT_EQ(rows[2]->MediaKind, TMediaKind::File);
    EXPECT_EQ(import.FillingSlideshow(), rows[1].get());
    // The three pictures were separated by videos and refused files, yet all land in the one show:
    // three times five seconds is 15.
    EXPECT_EQ(rows[1]->PhotoResources.Count(), 3);
    EXPECT_DOUBLE_EQ(rows[1]->SlideshowLength, 15.0);
    EXPECT_EQ(slideshows, 1);
    for (const auto& row : rows) EXPECT_EQ(row->GetTitleSetIndex(), 2);

    // Refused files are listed in the order they were met, and they stay on the title until
    // AddInTitleSet has reported them.
    std::vector<String> failed;
    for (const std::string& file : hostile) failed.push_back(fixtures::Wide(file));
    EXPECT_EQ(title.FailedFiles, failed);

    for (const auto& row : rows) title.PendingSources.push_back(row.get());
    EXPECT_TRUE(title.AddInTitleSet().empty());
    EXPECT_EQ(title.Members().size(), 3u);
    EXPECT_TRUE(title.FailedFiles.empty());
}

TEST_F(TitleImportTest, HeicPhotosAreDecodedAndSongsAreListedWithWhereMusicGoes)
{
    TTitleSetEntry title(&manager);
    ASSERT_TRUE(title.InitInterface());
    ASSERT_TRUE(manager.AddTitleInMediaMgr(title.MediaSrc.Get()));
    RecordedLists feedback;
    SetProjectFeedback(&feedback);
    const std::string heic = Heic(folder);
    // The length is given because the bytes contain zeros, at which a plain string would end. The
    // literal is split after \x18, since the f of "ftyp" would otherwise be read as another hex
    // digit. The result is a 24-byte HEIC header with no picture behind it.
    const std::string broken = Write(folder, "broken.heic",
                                     std::string("\0\0\0\x18"
                                                 "ftypheic\0\0\0\0mif1heic",
                                                 24));
    struct Case {
        std::vector<std::string> files;
        size_t photos; // of the one slideshow made, 0 for none
        std::vector<std::string> soundOnly;
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {{heic}, 1, {}, {}},
        {{fixtures::Jpeg(), heic, fixtures::Png()}, 3, {}, {}},
        {{fixtures::Tone1s()}, 0, {fixtures::Tone1s()}, {}},
        {{fixtures::Tone1s(), heic, broken}, 1, {fixtures::Tone1s()}, {broken}},
    };
    for (const Case& c : cases) {
        // A new import for each case starts without a slideshow to fill, so pictures of one case
        // never join the show of the case before. The title itself is shared by all cases.
        TTitleImport import(title, [] { return 1; });
        std::vector<std::unique_ptr<TMediaSrcEntry>> rows;
        for (const std::string& file : c.files)
            if (auto entry = import.AddFile(fixtures::Wide(file))) rows.push_back(std::move(entry));
        ASSERT_EQ(rows.size(), c.photos ? 1u : 0u) << c.files.size();
        if (c.photos) {
            EXPECT_EQ(rows[0]->MediaKind, TMediaKind::Slideshow);
            EXPECT_EQ(rows[0]->PhotoResources.Count(), static_cast<int>(c.photos));
        }
        feedback.lists.clear();
        for (const auto& row : rows) title.PendingSources.push_back(row.get());
        // Called even when no row was made: a song alone adds nothing to the title set but must
        // still be reported.
        title.AddInTitleSet();
        std::vector<std::pair<String, std::vector<String>>> expected;
        auto wide = [](const std::vector<std::string>& files) {
            std::vector<String> out;
            for (const std::string& file : files) out.push_back(fixtures::Wide(file));
            return out;
        };
        // Files that failed to decode are reported before sound-only files, each kind in a list of
        // its own, and a kind without files shows no list.
        if (!c.failed.empty()) expected.emplace_back(u"INF_DecodeFailed", wide(c.failed));
        if (!c.soundOnly.empty()) expected.emplace_back(u"INF_SoundOnlyFiles", wide(c.soundOnly));
        EXPECT_EQ(feedback.lists, expected) << c.files.size();
    }
    SetProjectFeedback(nullptr);
}

} // namespace
