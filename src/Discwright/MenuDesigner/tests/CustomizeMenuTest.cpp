// The customize-menu dialog end to end: the real menu model, media sources,
// menu editor and composer under a template applied to ffmpeg clips; the
// scripted user works the dialog's three tabs, and the composer's picture of
// each page shows what OK wrote (background picture, video portion and
// frame, a frame's thumbnail); the music reaches the page or every page.
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>

#include "Layerloom.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTimeSpinEdit.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/LxTreeView.h"
#include "MenuDesigner/CustomizeMenu.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuEditing.h"
#include "MenuProject.h"
#include "Project/MediaPlayer.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
using namespace std::chrono_literals;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The composer's picture of a page in the play state, as the disc gets it.
struct Composed {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // The index is row by row: at width 720, At(4, 4) reads entry 4 * 720 + 4 = 2884. There is no
    // range check, so x and y must lie inside the picture and pixels must be filled, which Compose
    // does once the job has delivered its bits.
    Rgb At(int x, int y) const
    {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped.
        // 0x0000FF00 therefore reads as {0, 255, 0}, which equals kGreen.
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
};

// An element that does not offer ILayerloomItem is left out of the picture without an error.
void AddElement(IComposerJob* job, IUnknown* element)
{
    if (auto item = As<ILayerloomItem>(element, IID_ILayerloomItem)) job->AddComposerItem(item.Get());
}

// Each call builds a new job from the page's current layout, so a call after the dialog has closed
// shows what was written. The free elements are added first, then the members of each frame group.
Composed Compose(IMenuPage* page)
{
    ComPtr<IComposerJob> job;
    // The checks here are EXPECT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. The test on job and layout below takes over the
    // early exit.
    EXPECT_EQ(LkLoadComObjByPath(u"Layerloom.dll", CLSID_ComposerJobObj, IID_IComposerJob, job.OutVoid()), S_OK);
    ComPtr<IMenuLayout> layout;
    EXPECT_EQ(page->GetLayout(layout.Out()), S_OK);
    Composed out{720, 480, {}};
    if (!job || !layout) return out;
    job->SetRGBImageInfo(out.width, out.height);
    INT n = 0;
    layout->GetFreeElementCount(&n);
    for (INT i = 0; i < n; ++i) {
        ComPtr<IUnknown> e;
        layout->GetFreeElement(i, e.Out());
        AddElement(job.Get(), e.Get());
    }
    layout->GetFrameGroupCount(&n);
    for (INT g = 0; g < n; ++g) {
        INT size = 0;
        layout->GetFrameGroupSize(g, &size);
        for (INT i = 0; i < size; ++i) {
            ComPtr<IUnknown> e;
            layout->GetFrameGroupElement(g, i, e.Out());
            AddElement(job.Get(), e.Get());
        }
    }
    // The pixels are copied out because the job is released when this function returns. At 720 x
    // 480 that is 345600 pixels of 4 bytes each.
    BYTE* bits = nullptr;
    EXPECT_EQ(job->GetRGBImageData(MST_PLAY, 0, &bits), S_OK);
    if (bits) {
        out.pixels.resize(static_cast<size_t>(out.width) * out.height);
        std::memcpy(out.pixels.data(), bits, out.pixels.size() * 4);
    }
    return out;
}

// Each channel may be off by up to 59, which leaves room for what scaling and video encoding do to
// a flat colour. Pure blue and the navy of the second clip (0, 0, 128) still differ by 127 and do
// not match.
bool Near(Rgb c, Rgb want)
{
    return std::abs(c.r - want.r) < 60 && std::abs(c.g - want.g) < 60 && std::abs(c.b - want.b) < 60;
}

// gtest messages print a sampled colour through this when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// These match the colours given to ffmpeg in SetUp. The green picture is made with "lime", since
// ffmpeg's "green" is the darker (0, 128, 0).
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// A kind of -1 means that no background element was found. Start and end are in milliseconds, and
// the two are equal when a single frame of a video was chosen.
struct Background {
    INT kind = -1;
    std::u16string file;
    LONGLONG start = 0, end = 0;
};

// The background is the first free element at level 0; the search ends there. What it returns is
// the stored source and portion, which the composed picture alone could not tell.
Background BackgroundOf(IMenuPage* page)
{
    ComPtr<IMenuLayout> layout;
    page->GetLayout(layout.Out());
    INT n = 0;
    layout->GetFreeElementCount(&n);
    for (INT i = 0; i < n; ++i) {
        ComPtr<IUnknown> e;
        layout->GetFreeElement(i, e.Out());
        auto vision = As<IMenuVisionElement>(e.Get(), IID_IMenuVisionElement);
        INT level = -1;
        // Elements without a level, and those on a level other than 0, belong to the page's
        // content and are passed over.
        if (!vision || vision->GetLevel(&level) < 0 || level != 0) continue;
        auto image = As<IMenuImageElement>(e.Get(), IID_IMenuImageElement);
        Background b;
        base::Bstr file;
        INT value = 0;
        image->GetSource(MST_PLAY, &b.kind, file.Out());
        b.file = file.Str();
        image->GetPortion(MST_PLAY, &b.start, &b.end, &value);
        return b;
    }
    return {};
}

// A page without an audio attachment gives the default record, so two results can be compared
// whole with ==.
TMenuAudioData AudioOf(IMenuPage* page)
{
    ComPtr<IUnknown> found;
    TMenuAudioData data;
    if (page->FindAttachElement(MENU_ATTACH_AUDIO, found.Out()) < 0) return data;
    ReadAudio(As<IMenuAudio>(found.Get(), IID_IMenuAudio).Get(), data);
    return data;
}

struct CustomizeMenu : ::testing::Test {
    struct FormDeleter {
        void operator()(vcl::TCustomForm* f) const { delete f; }
    };
    // The two entries make two titles, on which the page count, the loop in AllPages and the Next
    // and Previous checks rest.
    Project project{{2, 2}};
    std::unique_ptr<vcl::TForm, FormDeleter> form{new vcl::TForm(vcl::Application(), 0)};
    lx::TLxTreeView* tree = new lx::TLxTreeView(form.get());
    lx::TLxPanel* host = new lx::TLxPanel(form.get());
    // A plain pointer to the editor that the factory in SetUp hands over to the manager. It must
    // not be used after TearDown has reset the manager.
    TMenuEditor* editor = nullptr;
    std::unique_ptr<TMenuMgr> mgr;
    testsupport::ScriptedUser user{10s};
    std::string red, green, blueVideo, otherVideo, music;

    // The order matters: the clips must exist before a test picks them, and the form is shown and
    // idle before the template is applied through the manager, whose editor is built on that form.
    void SetUp() override
    {
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        red = project.folder.File("red.png");
        green = project.folder.File("green.png");
        blueVideo = project.folder.File("blue.mp4");
        otherVideo = project.folder.File("other.mp4");
        music = project.folder.File("music.wav");
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=red:size=64x48", "-frames:v", "1", red}));
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=lime:size=64x48", "-frames:v", "1", green}));
        // Both clips last 40 s, longer than the thirty seconds a portion may have, so the limit
        // shows in the time edits.
        ASSERT_TRUE(testsupport::Ffmpeg(
            {"-f", "lavfi", "-i", "color=blue:size=160x120:rate=5:duration=40", "-pix_fmt", "yuv420p", blueVideo}));
        ASSERT_TRUE(testsupport::Ffmpeg(
            {"-f", "lavfi", "-i", "color=navy:size=160x120:rate=5:duration=40", "-pix_fmt", "yuv420p", otherVideo}));
        // At 20 s the music is shorter than thirty seconds, so its stored end is expected at the
        // full length, 20000 ms.
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=20", "-ar", "8000", music}));
        // Both choices outlive a dialog. Without this reset, a box ticked in one test would be
        // ticked in the next, and the click meant to set it would clear it.
        CustomizeBackgroundApplyAll() = false;
        CustomizeMusicApplyAll() = false;

        form->SetBounds(10, 10, 960, 520);
        tree->SetParent(form.get());
        tree->SetBounds(0, 0, 220, 480);
        host->SetParent(form.get());
        host->SetBounds(230, 0, 720, 480);
        // The editor's address is kept before the unique_ptr passes to the manager, because the
        // tests need to ask the editor for its current page and focused frame.
        mgr = std::make_unique<TMenuMgr>(tree, [this](IMenuMgr* model) {
            auto e = std::make_unique<TMenuEditor>(form.get(), host, model);
            editor = e.get();
            return e;
        });
        form->Show();
        user.WaitIdle();
        ApplyOcean(*mgr, project.sources.Get());
        user.WaitIdle();
    }
    // The manager goes first, while the form, the tree and the host panel it was built on still
    // exist.
    void TearDown() override { mgr.reset(); }

    // Runs the dialog modally over the shown page; `work` drives it inside.
    bool RunDialog(int startTab, const std::function<void(vcl::TCustomForm&)>& work)
    {
        bool ok = false;
        // The answer is set up before ShowModal, which does not return until the dialog closes.
        // For the same reason work has to end by closing the dialog, with OK, Cancel or Escape.
        // Capturing by reference is fine, as the modal run ends inside this function.
        user.AnswerNextModal([&](vcl::TCustomForm& dialog) {
            user.WaitIdle();
            work(dialog);
        });
        std::unique_ptr<vcl::TCustomForm> dialog(CreateCustomizeMenu(form.get(), mgr.get(), startTab));
        // The result is true for OK alone; a dialog closed by Cancel or Escape gives false, which
        // tests can check for.
        ok = dialog->ShowModal() == vcl::mrOk;
        user.WaitIdle();
        return ok;
    }
    // Picks a file as a user would, through the button inside the edit, so the dialog's own
    // handling of a new file runs. Setting the text directly would not exercise the file prompt.
    void ClickButtonOf(vcl::TCustomForm& dialog, const char16_t* edit, const std::string& file)
    {
        auto& e = user.ControlAs<lx::TLxButtonEdit>(dialog, edit);
        // This comes before the click because the click opens the prompt, and the answer must be
        // waiting by then.
        user.AnswerNextPrompt(u"OpenFile", {IDOK, {{u"FileName", base::Utf8ToUtf16(file)}}});
        const RECT button = e.ButtonRect();
        // The click lands 4 pixels inside the button's left edge once the border is taken off.
        // With a button at 180 and a border of 2, x is 180 - 2 + 4 = 182.
        user.Click(e, POINT{button.left - e.BorderX() + 4, 8});
        user.WaitIdle();
    }
    void Click(vcl::TCustomForm& dialog, const char16_t* name) { user.Click(user.Control(dialog, name)); }

    // The order is fixed: main page, title pages, then chapter pages title by title. Tests rely on
    // it, taking index 0 as the main page and index 1 as some other page.
    std::vector<ComPtr<IMenuPage>> AllPages()
    {
        std::vector<ComPtr<IMenuPage>> pages;
        IMenuMgr* model = mgr->Model();
        INT exists = 0;
        ComPtr<IMenuPage> main;
        if (model->GetMainPage(&exists, main.Out()) >= 0 && exists) pages.push_back(main);
        INT titles = 0;
        model->GetTitlePageCount(&titles);
        for (INT t = 0; t < titles; ++t) {
            ComPtr<IMenuPage> p;
            model->GetTitlePage(t, p.Out());
            pages.push_back(p);
        }
        // The bound is the number of titles in the fixture's project and has to change along with
        // it.
        for (INT title = 0; title < 2; ++title) {
            INT count = 0;
            model->GetChapterPageCount(title, &count);
            for (INT c = 0; c < count; ++c) {
                ComPtr<IMenuPage> p;
                model->GetChapterPage(title, c, p.Out());
                pages.push_back(p);
            }
        }
        return pages;
    }
};

// Two rounds with different colours: red goes to the main page alone, then green goes to all four.
// The second round starts from what the first one stored, so they cannot be swapped or split.
TEST_F(CustomizeMenu, BackgroundPictureToOnePageThenToAll)
{
    mgr->EnterMainPage();
    user.WaitIdle();
    IMenuPage* main = editor->CurrentPage();
    ASSERT_TRUE(main);
    const auto pages = AllPages();
    ASSERT_EQ(pages.size(), 4u); // main, the title page and the chapter pages of both titles

    ASSERT_TRUE(RunDialog(cstBackground, [&](vcl::TCustomForm& dialog) {
        Click(dialog, u"Background_RBImage");
        ClickButtonOf(dialog, u"Background_BEImagePath", red);
        EXPECT_TRUE(user.ControlAs<lx::TLxRadioButton>(dialog, u"Background_RBImage").Checked());
        Click(dialog, u"btnOk");
    }));
    // A pixel close to the corner is sampled to judge the background, which has to reach the
    // page's edge.
    EXPECT_TRUE(Near(Compose(main).At(4, 4), kRed)) << Compose(main).At(4, 4);
    // The loop starts at 1 because index 0 is the main page, which was just given the red picture.
    for (size_t i = 1; i < pages.size(); ++i) EXPECT_FALSE(Near(Compose(pages[i].Get()).At(4, 4), kRed)) << i;
    EXPECT_TRUE(editor->PageChanged);

    ASSERT_TRUE(RunDialog(cstBackground, [&](vcl::TCustomForm& dialog) {
        // The page's picture is what the tab opens with.
        EXPECT_EQ(user.Text(user.Control(dialog, u"Background_BEImagePath")), base::Utf8ToUtf16(red));
        ClickButtonOf(dialog, u"Background_BEImagePath", green);
        // SetUp cleared the remembered choice and the first round left the box alone, so this one
        // click ticks it.
        Click(dialog, u"cbApplyToAll");
        Click(dialog, u"btnOk");
    }));
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(Near(Compose(pages[i].Get()).At(4, 4), kGreen)) << i << " " << Compose(pages[i].Get()).At(4, 4);
    // The choice is remembered for the next opening.
    EXPECT_TRUE(CustomizeBackgroundApplyAll());
}

// Three openings in a row, each starting from what the one before stored: a new video with a
// trimmed portion, the same video left as it is, and another video reduced to a single frame.
TEST_F(CustomizeMenu, BackgroundVideoPortionAndFrame)
{
    mgr->EnterMainPage();
    user.WaitIdle();
    IMenuPage* main = editor->CurrentPage();
    ASSERT_TRUE(RunDialog(cstBackground, [&](vcl::TCustomForm& dialog) {
        ClickButtonOf(dialog, u"Background_BEVideoPath", blueVideo);
        auto& start = user.ControlAs<lx::TLxTimeSpinEdit>(dialog, u"Background_MEStartTime");
        auto& end = user.ControlAs<lx::TLxTimeSpinEdit>(dialog, u"Background_MEEndTime");
        // A new video gets its first thirty seconds.
        EXPECT_EQ(start.Text(), u"00:00:00");
        EXPECT_EQ(end.Text(), u"00:00:30");
        EXPECT_TRUE(user.StateOf(start).enabled);
        // A start of 5 s leaves a portion of 25 s, which is within the limit, so the end stays
        // where it is.
        start.SetTotalSec(5);
        EXPECT_EQ(end.Text(), u"00:00:30");
        // From 5 s to 40 s would be 35 s. The end is cut back to 5 + 30 = 35 s and the start keeps
        // its value.
        end.SetTotalSec(40);
        EXPECT_EQ(end.Text(), u"00:00:35"); // at most thirty seconds
        Click(dialog, u"btnOk");
    }));
    Background stored = BackgroundOf(main);
    // Kind 1 is what a background video is stored with. The times are the edits' seconds times
    // 1000: 5 s to 35 s becomes 5000 to 35000.
    EXPECT_EQ(stored.kind, 1);
    EXPECT_EQ(stored.file, base::Utf8ToUtf16(blueVideo));
    EXPECT_EQ(stored.start, 5000);
    EXPECT_EQ(stored.end, 35000);
    EXPECT_TRUE(Near(Compose(main).At(4, 4), kBlue)) << Compose(main).At(4, 4);

    // The page's own video reopens with its portion, which cannot be changed
    // here; a single frame of another choice is stored as (position, position).
    ASSERT_TRUE(RunDialog(cstBackground, [&](vcl::TCustomForm& dialog) {
        EXPECT_EQ(user.ControlAs<lx::TLxTimeSpinEdit>(dialog, u"Background_MEStartTime").Text(), u"00:00:05");
        EXPECT_FALSE(user.StateOf(user.Control(dialog, u"Background_MEStartTime")).enabled);
        EXPECT_FALSE(user.StateOf(user.Control(dialog, u"Background_CBUseFrame")).enabled);
        // OK without a change must write the same portion back, not reset it to the first thirty
        // seconds of a new video.
        Click(dialog, u"btnOk");
    }));
    stored = BackgroundOf(main);
    EXPECT_EQ(stored.start, 5000);
    EXPECT_EQ(stored.end, 35000);

    ASSERT_TRUE(RunDialog(cstBackground, [&](vcl::TCustomForm& dialog) {
        ClickButtonOf(dialog, u"Background_BEVideoPath", otherVideo);
        auto& bar = user.ControlAs<lx::TLxVideoTrackBar>(dialog, u"Background_vbMenu");
        Click(dialog, u"Background_CBUseFrame");
        // A single frame has no range, so the time edits are disabled as soon as the box is
        // ticked.
        EXPECT_FALSE(user.StateOf(user.Control(dialog, u"Background_MEStartTime")).enabled);
        // The bar counts shares of the clip's length, with 10000 for the whole: 5000 / 10000 * 40
        // s = 20 s.
        bar.SetPosition(5000); // 20 s
        Click(dialog, u"btnOk");
    }));
    stored = BackgroundOf(main);
    EXPECT_EQ(stored.file, base::Utf8ToUtf16(otherVideo));
    EXPECT_EQ(stored.start, stored.end);
    // Half a second either way is allowed, because the clip has 5 frames per second and so a frame
    // every 200 ms.
    EXPECT_NEAR(double(stored.start), 20000, 500);
}

// The title page's audio is read before the first dialog, so the test can show that a write to the
// main page leaves the other one alone.
TEST_F(CustomizeMenu, MusicToThePageAndToAllPages)
{
    mgr->EnterMainPage();
    user.WaitIdle();
    IMenuPage* main = editor->CurrentPage();
    const auto pages = AllPages();
    const TMenuAudioData before = AudioOf(pages[1].Get());
    ASSERT_TRUE(RunDialog(cstMusic, [&](vcl::TCustomForm& dialog) {
        auto& musicBox = user.ControlAs<lx::TLxCheckBox>(dialog, u"Music_cbBGMusic");
        // A click toggles the box, and the template's music may already have it ticked, so it is
        // clicked only when it is off. The fade box below is treated the same way.
        if (!musicBox.Checked()) Click(dialog, u"Music_cbBGMusic");
        ClickButtonOf(dialog, u"beBGMusic", music);
        if (!user.ControlAs<lx::TLxCheckBox>(dialog, u"cbFadeIn").Checked()) Click(dialog, u"cbFadeIn");
        // Moving the start to 4 s leaves 16 s of the 20 s file, so the end stays at 20000.
        user.ControlAs<lx::TLxTimeSpinEdit>(dialog, u"Music_MEStartTime").SetTotalSec(4);
        Click(dialog, u"btnOk");
    }));
    TMenuAudioData stored = AudioOf(main);
    EXPECT_EQ(stored.File, base::Utf8ToUtf16(music));
    EXPECT_EQ(stored.Start, 4000);
    EXPECT_EQ(stored.End, 20000);
    // The tab offers a tick box for the fade, not a length; a ticked box is stored as 3000 ms.
    EXPECT_EQ(stored.FadeIn, 3000);
    EXPECT_EQ(AudioOf(pages[1].Get()), before);

    ASSERT_TRUE(RunDialog(cstMusic, [&](vcl::TCustomForm& dialog) {
        EXPECT_EQ(user.Text(user.Control(dialog, u"beBGMusic")), base::Utf8ToUtf16(music));
        // The second dialog changes nothing but this box, so the file and start found on all pages
        // must come from what it loaded from the main page.
        Click(dialog, u"cbMusicApplyAll");
        Click(dialog, u"btnOk");
    }));
    for (size_t i = 0; i < pages.size(); ++i) {
        const TMenuAudioData data = AudioOf(pages[i].Get());
        EXPECT_EQ(data.File, base::Utf8ToUtf16(music)) << i;
        EXPECT_EQ(data.Start, 4000) << i;
    }
}

// Cancel and Escape both close the dialog without writing anything.
TEST_F(CustomizeMenu, CancelOrEscapeWritesNothing)
{
    // Both ways out run through the same steps below. Escape goes to the scripted user as a key
    // and needs no control, so its lambda leaves the dialog unnamed.
    const std::pair<const char*, std::function<void(vcl::TCustomForm&)>> closings[] = {
        {"Cancel", [&](vcl::TCustomForm& dialog) { Click(dialog, u"btnCancel"); }},
        {"Escape", [&](vcl::TCustomForm&) { user.Key(Qt::Key_Escape); }},
    };
    for (const auto& [how, close] : closings) {
        mgr->EnterMainPage();
        user.WaitIdle();
        IMenuPage* main = editor->CurrentPage();
        const Background before = BackgroundOf(main);
        EXPECT_FALSE(RunDialog(cstBackground, [&](vcl::TCustomForm& dialog) {
            Click(dialog, u"Background_RBImage");
            // A different picture is chosen first; otherwise closing would have nothing to discard
            // and the check would pass for any dialog.
            ClickButtonOf(dialog, u"Background_BEImagePath", red);
            close(dialog);
        })) << how;
        EXPECT_EQ(BackgroundOf(main).file, before.file) << how;
    }
}

// The frame is given a picture of its own and then set back. Both the stored flag and the composed
// page are checked, since either could be right while the other is stale.
TEST_F(CustomizeMenu, FrameThumbnailPictureThenTheTitlesOwnVideo)
{
    mgr->EnterTitlePage();
    user.WaitIdle();
    IMenuPage* titles = editor->CurrentPage();
    ASSERT_TRUE(titles);
    TDVDMenuFrameEx2* frame = editor->GetFocusedFrame();
    ASSERT_TRUE(frame);
    auto element = As<IMenuVisionElement>(frame->FrameElement(), IID_IMenuVisionElement);
    INT x = 0, y = 0, w = 0, h = 0;
    // The position is asked for in the play state, the state Compose draws, so the sampled point
    // falls on the frame in that picture.
    ASSERT_EQ(element->GetPos(MST_PLAY, &x, &y), S_OK);
    ASSERT_EQ(element->GetSize(&w, &h), S_OK);
    // The middle of the frame is sampled, away from its border. A frame at x 100 that is 80 wide
    // gives 100 + 80 / 2 = 140.
    const int cx = x + w / 2, cy = y + h / 2;

    ASSERT_TRUE(RunDialog(cstThumbnail, [&](vcl::TCustomForm& dialog) {
        EXPECT_TRUE(user.StateOf(user.Control(dialog, u"Thumbnail_MPV1")).showing);
        // The title's own clip (3 s) is what the tab shows first.
        EXPECT_NEAR(CustomizeMenuPlayer(&dialog, ctiThumbnail)->GetDuration(), 3.0, 0.3);
        // An empty path stands for the title's own video; the path of the clip itself is not
        // shown.
        EXPECT_EQ(user.Text(user.Control(dialog, u"beThumbVideo")), u"");
        Click(dialog, u"rbThumbUseImage");
        ClickButtonOf(dialog, u"beThumbImage", green);
        Click(dialog, u"btnOk");
    }));
    // The frame is fetched again after each dialog, so the checks do not depend on a pointer taken
    // before OK wrote to the page.
    frame = editor->GetFocusedFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->HasCustomThumbnail());
    EXPECT_TRUE(Near(Compose(titles).At(cx, cy), kGreen)) << Compose(titles).At(cx, cy);

    // Default: the title's own video, stored as no file with the custom flag off.
    ASSERT_TRUE(RunDialog(cstThumbnail, [&](vcl::TCustomForm& dialog) {
        EXPECT_TRUE(user.ControlAs<lx::TLxRadioButton>(dialog, u"rbThumbUseImage").Checked());
        Click(dialog, u"Thumbnail_btnDefault");
        EXPECT_TRUE(user.ControlAs<lx::TLxRadioButton>(dialog, u"rbThumbUseVideo").Checked());
        EXPECT_EQ(user.Text(user.Control(dialog, u"beThumbVideo")), u"");
        Click(dialog, u"btnOk");
    }));
    frame = editor->GetFocusedFrame();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->HasCustomThumbnail());
    auto link = frame->LinkElement();
    ASSERT_TRUE(link);
    // Starting from -1 means the 0 checked below must have been set by the call.
    INT custom = -1;
    ComPtr<IUnknown> image;
    ASSERT_EQ(link->GetCustomThumb(&custom, image.Out()), S_OK);
    EXPECT_EQ(custom, 0);
    // The title's clip (testsrc2) shows again: neither the green picture nor
    // the program folder's path.
    EXPECT_FALSE(Near(Compose(titles).At(cx, cy), kGreen));
    EXPECT_EQ(frame->GetThumbFile().find(base::Utf8ToUtf16(testsupport::ProgramFolder())), std::u16string::npos);
}

// The step to the next title saves the frame being left, even though the dialog is cancelled
// afterwards. With two titles, one step leads from the first to the last, so both ends of the
// button states are seen.
TEST_F(CustomizeMenu, NextWritesTheFrameLeftAndStopsAtTheLastTitle)
{
    mgr->EnterTitlePage();
    user.WaitIdle();
    // The rest of the test assumes that the page opens with the first title's frame focused.
    ASSERT_EQ(editor->GetFocusedFrame()->LinkTitle, 0);
    EXPECT_FALSE(RunDialog(cstThumbnail, [&](vcl::TCustomForm& dialog) {
        EXPECT_FALSE(user.StateOf(user.Control(dialog, u"Thumbnail_btnPrev")).enabled);
        EXPECT_TRUE(user.StateOf(user.Control(dialog, u"Thumbnail_btnNext")).enabled);
        Click(dialog, u"rbThumbUseImage");
        ClickButtonOf(dialog, u"beThumbImage", green);
        Click(dialog, u"Thumbnail_btnNext");
        user.WaitIdle();
        // The second title's frame, showing its own video again.
        EXPECT_TRUE(user.ControlAs<lx::TLxRadioButton>(dialog, u"rbThumbUseVideo").Checked());
        EXPECT_TRUE(user.StateOf(user.Control(dialog, u"Thumbnail_btnPrev")).enabled);
        EXPECT_FALSE(user.StateOf(user.Control(dialog, u"Thumbnail_btnNext")).enabled);
        Click(dialog, u"btnCancel");
    }));
    // Cancel does not take back what the step wrote.
    EXPECT_TRUE(editor->FindFrameOfTitle(0)->HasCustomThumbnail());
    // The second title's frame was shown but not changed, so the picture chosen for the first must
    // not have followed the step.
    EXPECT_FALSE(editor->FindFrameOfTitle(1)->HasCustomThumbnail());
}

// The dialog is asked for the thumbnail tab on a chapter page without a focused frame. It must
// hide that tab and open on the background tab instead.
TEST_F(CustomizeMenu, ThumbnailTabOnlyWithAFocusedFrameOrPicture)
{
    // The title page, where a frame has the focus, is entered first, so the test also shows that
    // this focus does not carry over to the chapter page.
    mgr->EnterTitlePage();
    user.WaitIdle();
    mgr->EnterChapterPage();
    user.WaitIdle();
    ASSERT_EQ(editor->PageKind(), 3);
    // The result is not checked, because the dialog is closed with Cancel and the interest lies in
    // what it shows while open.
    RunDialog(cstThumbnail, [&](vcl::TCustomForm& dialog) {
        auto& pages = user.ControlAs<vcl::TPageControl>(dialog, u"pcCustomizeMenu");
        EXPECT_FALSE(user.ControlAs<vcl::TTabSheet>(dialog, u"tsFrameContent").TabVisible());
        EXPECT_EQ(pages.ActivePageIndex(), ctiBackground);
        Click(dialog, u"btnCancel");
    });
}

} // namespace
