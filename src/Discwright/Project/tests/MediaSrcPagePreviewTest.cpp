// The source page's preview, editors and property dialog as a person uses
// them, on the real servers and the platform's player with media made by
// ffmpeg: the property dialog's figures against ffprobe's, the preview
// played, stopped and switched, the editors opened through the page's hooks,
// and a slideshow whose pictures are gone taken out of its title.
#include <sys/stat.h>

#include <ctime>

#include "LxControls/LxLanguage.h"
#include "MediaSrcPageFixture.h"
#include "Project/SourceProperty.h"
#include "base/Format.h"
#include "testing/StreamProbe.h"

namespace {

using namespace project;
using namespace pagetest;
using fixtures::Wide;

TEST(SourcePropertyTexts, FiguresAreFormattedAsTheDialogShowsThem)
{
    EXPECT_EQ(FileSizeText(1572864), u"1.5M");
    // Sizes past 4 GiB are not cut to their low 32 bits.
    EXPECT_EQ(FileSizeText(5ull * 1024 * 1024 * 1024), u"5120.0M");
    std::tm t{};
    t.tm_year = 2011 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    EXPECT_EQ(CreatedTimeText(timegm(&t)), u"2011/7/3/  9:5");
    EXPECT_EQ(KbpsText(128000), u"128.0Kbps");
    EXPECT_EQ(KbpsText(0), u"0.0Kbps");
}

class MediaSrcPagePreviewTest : public MediaSrcPageTest {
protected:
    void SetUp() override
    {
        // The dialog's lines start with the English texts of the program folder.
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        MediaSrcPageTest::SetUp();
        Page().ResetPlayer();
        ImportWithDialog(Title(0), {fixtures::MonoVideo1s(), fixtures::Jpeg(), fixtures::Png()});
        ASSERT_EQ(Title(0)->GetItemCount(), 2);
        ASSERT_EQ(Title(0)->CountSlideshows(), 1);
    }

    // The dialog's three texts, read while it is open, closed with its button.
    TPropertyTexts PropertiesOf(lx::TItem* row)
    {
        TPropertyTexts shown;
        m_user.AnswerNextModal([&](vcl::TCustomForm& dialog) {
            shown.File = m_user.Text(m_user.Control(dialog, u"lblFilepro"));
            shown.Video = m_user.Text(m_user.Control(dialog, u"lblvideopro"));
            shown.Audio = m_user.Text(m_user.Control(dialog, u"lblAudiopro"));
            m_user.Click(m_user.Control(dialog, u"btnOk"));
        });
        m_user.ChoosePopup(List(), {u"Property"}, On(row));
        m_user.WaitIdle();
        return shown;
    }

    bool Playing() { return Page().Player && Page().Player->IsPlaying(); }
    bool Showing(const std::u16string& control) { return m_user.StateOf(m_user.Control(Page(), control)).visible; }
    bool Enabled(const std::u16string& control) { return m_user.StateOf(m_user.Control(Page(), control)).enabled; }
};

bool Has(const String& text, const String& line)
{
    return text.find(line) != String::npos;
}

TEST_F(MediaSrcPagePreviewTest, PropertyDialogShowsTheFiguresFfprobeReads)
{
    // The file's sound is 44.1 kHz mono AAC: its own figures, not those of
    // the 48 kHz stereo it is decoded to.
    const std::string path = fixtures::MonoVideo1s();
    auto probe = testsupport::ProbeStreams(path);
    ASSERT_EQ(probe["audio.sample_rate"], "44100");
    ASSERT_EQ(probe["audio.channels"], "1");
    const TPropertyTexts file = PropertiesOf(Row(0, 0));
    SCOPED_TRACE(Narrow(file.File + u"\n" + file.Video + u"\n" + file.Audio));
    EXPECT_TRUE(Has(file.File, u"Location: " + Wide(path)));
    EXPECT_TRUE(Has(file.File, u"Size: " + FileSizeText(std::filesystem::file_size(path))));
    EXPECT_TRUE(Has(file.File, u"Type: QuickTime / MOV"));
    EXPECT_TRUE(Has(file.Video, u"Video type: avc1"));
    EXPECT_TRUE(Has(file.Video, u"Resolution: " + Wide(probe["video.width"] + "*" + probe["video.height"])));
    EXPECT_TRUE(Has(file.Video, u"Frame rate: 25.00Fps"));
    EXPECT_TRUE(Has(file.Video, u"Bit rate: " + KbpsText(std::stoll(probe["video.bit_rate"]))));
    EXPECT_TRUE(Has(file.Audio, u"Audio type: mp4a"));
    EXPECT_TRUE(Has(file.Audio, u"Sample rate: " + Wide(probe["audio.sample_rate"])));
    EXPECT_TRUE(Has(file.Audio, u"Channels: " + Wide(probe["audio.channels"])));
    EXPECT_TRUE(Has(file.Audio, u"Bit rate: " + Wide(probe["audio.bit_rate"]) + u"\r\n"));

    const TPropertyTexts slideshow = PropertiesOf(Row(0, 1));
    SCOPED_TRACE(Narrow(slideshow.File + u"\n" + slideshow.Video));
    EXPECT_TRUE(Has(slideshow.File, u"Slideshow: " + Row(0, 1)->Caption()));
    EXPECT_TRUE(Has(slideshow.File, u"Pictures: 2"));

    const TPropertyTexts title = PropertiesOf(Title(0));
    EXPECT_EQ(title.File, u"Sources: 2\r\nDuration: " + Title(0)->Entry.TimeText() + u"\r\nVideos: 1\r\nSlideshows: 1");
}

TEST_F(MediaSrcPagePreviewTest, PreviewPlaysStopsAndSwitchesRows)
{
    Select(Row(0, 0));
    EXPECT_TRUE(Showing(u"imgArtWark"));
    EXPECT_TRUE(Enabled(u"btnPlay"));
    EXPECT_FALSE(Enabled(u"BtnStop"));

    Click(u"btnPlay");
    m_user.WaitUntil([&] { return Playing(); }, "the preview to play");
    EXPECT_EQ(Page().PlayingItem, Row(0, 0));
    EXPECT_TRUE(Showing(u"pnlView"));
    EXPECT_FALSE(Showing(u"imgArtWark"));
    EXPECT_TRUE(Showing(u"btnPause"));
    // The one-second clip plays to its end and the artwork comes back.
    m_user.WaitUntil([&] { return !Page().PlayingItem; }, "the clip to end");
    EXPECT_TRUE(Showing(u"imgArtWark"));
    EXPECT_TRUE(Showing(u"btnPlay"));

    Click(u"btnPlay");
    m_user.WaitUntil([&] { return Playing(); }, "the preview to play again");
    Click(u"BtnStop");
    m_user.WaitIdle();
    EXPECT_TRUE(Page().Player->IsStopped());
    EXPECT_EQ(Page().PlayingItem, nullptr);
    EXPECT_FALSE(Enabled(u"BtnStop"));

    // Next plays the slideshow; it is the last row, so Next goes off.
    Click(u"btnPlay");
    m_user.WaitUntil([&] { return Playing(); }, "the preview to play");
    Click(u"btnNext");
    m_user.WaitUntil([&] { return Page().PlayingItem == Row(0, 1) && Playing(); }, "the slideshow to play");
    EXPECT_TRUE(Page().PlayingSlideshow);
    EXPECT_FALSE(Enabled(u"btnNext"));
    EXPECT_TRUE(Enabled(u"BtnPre"));
    Click(u"BtnPre");
    m_user.WaitUntil([&] { return Page().PlayingItem == Row(0, 0) && Playing(); }, "the video to play");
    EXPECT_FALSE(Page().PlayingSlideshow);
    Click(u"BtnStop");
    m_user.WaitIdle();

    // A double click on a row plays it.
    m_user.DoubleClick(List(), On(Row(0, 1)));
    m_user.WaitUntil([&] { return Page().PlayingItem == Row(0, 1) && Playing(); }, "the double-clicked row to play");
    Click(u"BtnStop");
    m_user.WaitIdle();
}

TEST_F(MediaSrcPagePreviewTest, EditOpensTheEditorOfTheRowsKindThroughThePagesHooks)
{
    std::vector<std::pair<std::string, TMediaScrItem*>> opened;
    Page().Editors.EditVideo = [&](TFrmMediaSrc& page, TMediaScrItem& row) {
        opened.emplace_back("video", &row);
        // The thumbnail the edit outdates is gone while the editor is open.
        EXPECT_FALSE(std::filesystem::exists(Narrow(row.Entry().ThumbnailPath)));
        page.SetCurrentItemTimeText(u"00:00:07");
        page.MarkContentEdited();
        return true;
    };
    Page().Editors.EditSlideshow = [&](TFrmMediaSrc&, TMediaScrItem& row) {
        opened.emplace_back("slideshow", &row);
        return false;
    };
    m_project->sources.ContentEdited = false;
    m_user.ChoosePopup(List(), {u"Edit"}, On(Row(0, 0)));
    m_user.WaitIdle();
    m_user.ChoosePopup(List(), {u"Edit"}, On(Row(0, 1)));
    m_user.WaitIdle();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_pair(std::string("video"), Row(0, 0)));
    EXPECT_EQ(opened[1], std::make_pair(std::string("slideshow"), Row(0, 1)));
    EXPECT_EQ(Row(0, 0)->TimeText(), u"00:00:07");
    EXPECT_TRUE(m_project->sources.ContentEdited);
    // After the edit the thumbnail is made again and shown.
    EXPECT_TRUE(std::filesystem::exists(Narrow(Row(0, 0)->Entry().ThumbnailPath)));
}

TEST_F(MediaSrcPagePreviewTest, ASlideshowWhosePicturesAreGoneLeavesItsTitleSet)
{
    const std::string first = fixtures::CopyInto(m_folder, fixtures::Jpeg(), "gone1.jpg");
    const std::string second = fixtures::CopyInto(m_folder, fixtures::Png(), "gone2.png");
    ImportWithDialog(Title(0), {first, second});
    ASSERT_EQ(Title(0)->GetItemCount(), 3);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    bool editorOpened = false;
    Page().Editors.EditSlideshow = [&](TFrmMediaSrc&, TMediaScrItem&) { return editorOpened = true; };
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) { m_user.Click(m_user.Control(box, u"btnOk")); });
    m_user.ChoosePopup(List(), {u"Edit"}, On(Row(0, 2)));
    m_user.WaitIdle();
    EXPECT_FALSE(editorOpened);
    EXPECT_EQ(Title(0)->GetItemCount(), 2);
    EXPECT_EQ(Title(0)->Entry.Members().size(), 2u);
    EXPECT_EQ(m_project->List(), m_project->Held());
}

// The cursors of a drag over the list are the program folder's files:
// dragging a video onto another title shows the insert cursor.
TEST_F(MediaSrcPagePreviewTest, DragCursorsAreTheProgramFoldersFiles)
{
    Click(u"btnAddVideos");
    ASSERT_EQ(Page().TitleCount(), 2);
    Select(Row(0, 0));
    m_user.Drag(List(), List(), On(Row(0, 0)), On(Title(1)));
    m_user.WaitIdle();
    EXPECT_EQ(Title(1)->GetItemCount(), 1);
    EXPECT_NE(vcl::Screen()->Cursors(3), vcl::Screen()->Cursors(vcl::crDefault));
}

} // namespace
