// The progress window over real work: an import of media made by ffmpeg
// (pictures told from videos by decoding them), the item limit, and a project
// load that lists its lost sources.
#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <mutex>

#include "LxControls/SkinEngine.h"
#include "ScriptedUser.h"
#include "Shell/ProcessForm.h"
#include "base/WString.h"
#include "vcl/StdCtrls.h"

namespace fs = std::filesystem;

namespace {

// The media is made once for the whole suite, while the skin is loaded again before each test.
// Dialogs are answered by m_user, which a test must arm before the call that opens the modal
// window, because that call returns after the window has closed.
class ProcessFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test programs running side by side out of each other's folder.
        m_folder = fs::temp_directory_path() / ("process-form-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        const std::string f = m_folder.string();
        // The commands are chained with &&, so one failing ffmpeg makes the whole result non-zero
        // and leaves m_ready false. The second clip is a bare MPEG-2 video stream, not a program
        // stream like the first.
        const std::string make =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 '" + f +
            "/clip.mpg' && "
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v mpeg2video -f mpeg2video '" +
            f +
            "/clip.m2v' && "
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 '" +
            f +
            "/photo.png' && "
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 '" +
            f +
            "/photo2.jpg' && "
            "ffmpeg -v error -y -f lavfi -i sine=duration=0.3 '" +
            f + "/tune.wav'";
        m_ready = std::system(make.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        // The overload taking an error code does not throw, so a failed clean-up cannot fail the
        // suite.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (!m_ready) GTEST_SKIP() << "ffmpeg could not make the media";
        lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
        lx::SkinEngine()->LoadSkinFile(u"Controls.xml");
    }
    static std::u16string File(const char* name) { return base::Utf8ToUtf16((m_folder / name).string()); }

    // The next modal form of this name gets the action; the progress window,
    // modal beneath it, is passed over.
    void AnswerModalNamed(const std::u16string& name, std::function<void(vcl::TCustomForm&)> action)
    {
        // Name and action are captured by value, since the handler runs after this call has
        // returned and may be passed on to a later timer.
        m_user.AnswerNextModal([this, name, action](vcl::TCustomForm& form) {
            if (form.Name() == name)
                action(form);
            else // asked again a little later, from whichever loop runs then
                QTimer::singleShot(50, [this, name, action] { AnswerModalNamed(name, action); });
        });
    }

    static inline fs::path m_folder;
    static inline bool m_ready = false;
    testsupport::ScriptedUser m_user{std::chrono::seconds(20)};
};

TEST_F(ProcessFormTest, ImportTellsPicturesFromVideosByDecodingThem)
{
    // The extension alone would call this clip a picture; the expected false for it below shows
    // that the decoded content decides.
    EXPECT_TRUE(shell::HasPictureExtension(File("clip.m2v")));
    const std::vector<std::u16string> files = {File("clip.mpg"), File("photo.png"), File("clip.m2v"),
                                               File("photo2.jpg"), File("tune.wav")};
    // The lock allows the callback to arrive on another thread; the list is read without it once
    // the import has returned.
    std::mutex m;
    std::vector<std::pair<std::u16string, bool>> seen;
    const shell::TImportResult r = shell::ShowImportProgress(nullptr, files,
                                                             [&](const std::u16string& f, bool picture) {
                                                                 std::lock_guard lock(m);
                                                                 seen.push_back({f, picture});
                                                             });
    // A fatal check, because the loop below indexes seen by the positions of files.
    ASSERT_EQ(seen.size(), files.size());
    const bool expected[] = {false, true, false, true, false};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(seen[i].first, files[i]);
        EXPECT_EQ(seen[i].second, expected[i]) << base::Utf16ToUtf8(files[i]);
    }
    EXPECT_EQ(r.Files, 5);
    // Three items come from clip.mpg, clip.m2v and tune.wav, and the slideshow is the fourth.
    EXPECT_EQ(r.Items, 4); // the two pictures make one slideshow
    EXPECT_FALSE(r.OverLimit);
    EXPECT_EQ(shell::OpenProgressForm(), nullptr);
}

TEST_F(ProcessFormTest, ImportStopsAtTheItemLimitWithANotice)
{
    // The 120 tunes and one slideshow would make 121 items. The pictures end up at positions 3 and
    // 5 with a tune between them, so they need not be neighbours to share a slideshow.
    std::vector<std::u16string> files(120, File("tune.wav"));
    files.insert(files.begin() + 3, File("photo.png")); // pictures do not add up
    files.insert(files.begin() + 5, File("photo2.jpg"));
    bool noticed = false;
    AnswerModalNamed(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
        noticed = true;
        m_user.Click(m_user.Control(box, u"btnOk"));
    });
    int handed = 0;
    const shell::TImportResult r = shell::ShowImportProgress(nullptr, files,
                                                             [&](const std::u16string&, bool) { ++handed; });
    EXPECT_TRUE(r.OverLimit);
    EXPECT_EQ(r.Items, shell::kImportItemLimit);
    // One more file than items: the slideshow is one item but took two files.
    EXPECT_EQ(handed, shell::kImportItemLimit + 1);
    EXPECT_TRUE(noticed);
}

TEST_F(ProcessFormTest, ProjectLoadListsLostSourcesAfterwards)
{
    std::vector<std::u16string> listed;
    // The lines are copied before the click on btnClose, while the form is still open.
    AnswerModalNamed(u"FrmErrorInfo", [&](vcl::TCustomForm& form) {
        auto& memo = m_user.ControlAs<vcl::TMemo>(form, u"lbErrorInfo");
        for (int i = 0; i < memo.Lines()->Count(); ++i) listed.push_back(memo.Lines()->Strings(i));
        m_user.Click(m_user.Control(form, u"btnClose"));
    });
    const bool loaded = shell::ShowLoadProjectProgress(
        File("holiday.vdw"), [](const std::u16string& path, std::vector<std::u16string>& lost) {
            // Sources are reported lost although the load succeeds, so the list must appear for a
            // true result as well. No test creates holiday.vdw; the callback just checks that a
            // path arrives.
            lost = {u"/media/a.mpg", u"/media/b.mpg"};
            return path.size() > 0;
        });
    EXPECT_TRUE(loaded);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], u"1. /media/a.mpg");
    EXPECT_EQ(listed[1], u"2. /media/b.mpg");
}

TEST_F(ProcessFormTest, DiscLoadWithoutBurnersClosesAtOnce)
{
    // With no jobs at all the call must still return.
    shell::ShowDiscLoadProgress(nullptr, {});
    int ran = 0;
    // Both jobs must have run by the time the call returns, as the count is read straight
    // afterwards.
    shell::ShowDiscLoadProgress(nullptr, {[&] { ++ran; }, [&] { ++ran; }});
    EXPECT_EQ(ran, 2);
}

} // namespace
