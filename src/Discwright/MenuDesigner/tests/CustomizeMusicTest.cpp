// The Background Music tab on a shown form, worked by the scripted user, over
// the real menu model's page audio and the real player with music made by
// ffmpeg: a new file's range, the trimming marks and time edits, fades,
// repeat, mute and volume, and what OK writes to the page or to all pages.
#include <chrono>

#include "../src/CustomizeMusic.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "MenuDesigner/MenuAudio.h"
#include "MenuProject.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
using namespace std::chrono_literals;
using customize::TMusicTab;

// The audio binding asks its holder for the current page. Here that is the main page fetched in
// SetUp, so the tab runs without a menu editor.
struct PageHolder : IMenuPageHolder {
    ComPtr<IMenuPage> page;
    IMenuPage* CurrentMenuPage() const override { return page.Get(); }
};

// The tab is tested without the dialog around it: the tab loads from and writes to audio, and
// audio is bound to the main page's real element. The holder is declared before audio, so it
// outlives the binding that points to it.
struct MusicTab : ::testing::Test {
    Project project{{1}};
    ComPtr<IMenuMgr> menu = project.Menu("Ocean/Template.ini");
    PageHolder holder;
    TMenuAudio audio;
    std::string longMusic, shortMusic;
    testsupport::ScriptedUser user{10s};
    std::unique_ptr<vcl::TForm> form;
    std::unique_ptr<TMusicTab> tab;

    void SetUp() override
    {
        longMusic = project.folder.File("long.wav");
        shortMusic = project.folder.File("short.wav");
        // One file is longer than the thirty seconds a range may have and the other, at 12 s, is
        // shorter, so both ways of choosing the first range can be tested.
        ASSERT_TRUE(testsupport::Ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=40", "-ar", "8000", "-ac", "1", longMusic}));
        ASSERT_TRUE(testsupport::Ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=220:duration=12", "-ar", "8000", "-ac", "1", shortMusic}));
        INT exists = 0;
        ASSERT_EQ(menu->GetMainPage(&exists, holder.page.Out()), S_OK);
        ComPtr<IUnknown> element;
        // The page must already have an audio attachment; the binding works on that element and
        // the fixture does not create one.
        ASSERT_EQ(holder.page->FindAttachElement(MENU_ATTACH_AUDIO, element.Out()), S_OK);
        auto bound = menutest::As<IMenuAudio>(element.Get(), IID_IMenuAudio);
        ASSERT_TRUE(bound);
        audio.SetEditor(&holder);
        audio.Bind(bound.Get());
        // Music the template names but that is not there: the tab starts
        // from its own defaults.
        TMenuAudioData missing;
        missing.File = base::Utf8ToUtf16(project.folder.File("missing.wav"));
        // Volume 60 and repeat on differ from the tab's defaults, so a test can tell whether the
        // tab took them over. It is expected to show volume 85 and repeat off instead.
        missing.Volume = 60;
        missing.Repeat = 1;
        ASSERT_TRUE(audio.Apply(&missing));
        // This is static and outlives the tab, so a box ticked in one test would otherwise still
        // be ticked in the next.
        TMusicTab::RememberApplyAll = false;

        form = std::make_unique<vcl::TForm>(nullptr, 0);
        form->SetName(u"MusicForm");
        form->SetBounds(0, 0, 640, 400);
        auto* sheet = new lx::TLxPanel(form.get());
        sheet->SetParent(form.get());
        sheet->SetBounds(0, 0, 630, 360);
        auto* host = new lx::TLxPanel(form.get());
        host->SetParent(form.get());
        host->SetBounds(0, 0, 8, 8);
        host->SetVisible(false);
        tab = std::make_unique<TMusicTab>(form.get(), sheet, host);
        form->Show();
        user.WaitIdle();
    }
    // The tab goes before the form because it works on panels that the form owns.
    void TearDown() override
    {
        tab.reset();
        form.reset();
    }

    vcl::TControl& Get(const char16_t* name) { return user.Control(*form, name); }
    template <typename T>
    T& Ctl(const char16_t* name)
    {
        return user.ControlAs<T>(*form, name);
    }

    // A test that needs other stored music must apply it before this call, since Load is where the
    // tab takes its values from the binding.
    void Open()
    {
        tab->Load(&audio);
        user.WaitIdle();
    }
    void ChooseMusic(const std::string& file)
    {
        auto& edit = Ctl<lx::TLxButtonEdit>(u"beBGMusic");
        // The answer has to be waiting before the click, because the click opens the file prompt.
        user.AnswerNextPrompt(u"OpenFile", {IDOK, {{u"FileName", base::Utf8ToUtf16(file)}}});
        const RECT button = edit.ButtonRect();
        user.Click(edit, POINT{button.left - edit.BorderX() + 4, 8});
        user.WaitIdle();
    }
    // Reads back through the binding, not from the tab's controls, so it shows what has really
    // been written to the page.
    TMenuAudioData Model()
    {
        TMenuAudioData now;
        EXPECT_TRUE(audio.ReadCurrent(now));
        return now;
    }
    lx::TLxVideoTrackBar& Bar() { return Ctl<lx::TLxVideoTrackBar>(u"Music_vbMenu"); }
    std::u16string EditText(const char16_t* name) { return Ctl<lx::TLxTimeSpinEdit>(name).Text(); }
};

// The stored file does not exist, so the tab opens with the music box off and its controls
// disabled. One click on the box must enable all of them.
TEST_F(MusicTab, ControlsFollowTheMusicBox)
{
    Open();
    EXPECT_FALSE(user.StateOf(Get(u"beBGMusic")).enabled);
    EXPECT_FALSE(user.StateOf(Get(u"Music_vbVolume")).enabled);
    user.Click(Get(u"Music_cbBGMusic"));
    for (const char16_t* name : {u"beBGMusic", u"cbFadeIn", u"cbFadeOut", u"cbAutoRepeat", u"Music_vbMenu",
                                 u"Music_MEStartTime", u"Music_MEEndTime", u"Music_vbVolume", u"Music_btnStop"})
        EXPECT_TRUE(user.StateOf(Get(name)).enabled) << user.Narrow(name);
    EXPECT_EQ(Ctl<lx::TLxVolumeTrackBar>(u"Music_vbVolume").Position(), 85);
}

// The same tab takes two files in turn, first the long one and then the short one, so the second
// range must be worked out afresh and not kept from the first.
TEST_F(MusicTab, ANewFileGetsThirtySecondsEndsPausedAndIsWrittenOnOk)
{
    Open();
    user.Click(Get(u"Music_cbBGMusic"));
    ChooseMusic(longMusic);
    EXPECT_EQ(Ctl<lx::TLxButtonEdit>(u"beBGMusic").Text(), base::Utf8ToUtf16(longMusic));
    EXPECT_EQ(Bar().CutStartPos(), 0);
    EXPECT_EQ(Bar().CutEndPos(), 7500); // 30 s of 40
    EXPECT_EQ(EditText(u"Music_MEStartTime"), u"00:00:00");
    EXPECT_EQ(EditText(u"Music_MEEndTime"), u"00:00:30");
    // The new file is loaded but does not start sounding; the Play button stays in view.
    EXPECT_TRUE(tab->Player()->IsPaused());
    EXPECT_TRUE(user.StateOf(Get(u"Music_btnPlay")).visible);

    user.Click(Get(u"cbFadeOut"));
    // One click turns repeat on, which shows that the tab did not take over the repeat flag stored
    // with the missing file.
    user.Click(Get(u"cbAutoRepeat"));
    // With the box for all pages off, the tab writes through the binding itself, so an empty
    // callback is enough.
    ASSERT_TRUE(tab->Write({}));
    const TMenuAudioData stored = Model();
    EXPECT_EQ(stored.Enabled, 1);
    EXPECT_EQ(stored.File, base::Utf8ToUtf16(longMusic));
    EXPECT_EQ(stored.Start, 0);
    EXPECT_EQ(stored.End, 30000);
    EXPECT_EQ(stored.FadeIn, 0);
    EXPECT_EQ(stored.FadeOut, 3000);
    EXPECT_EQ(stored.Repeat, 1);
    EXPECT_EQ(stored.Volume, 85);

    // A file shorter than thirty seconds gets its whole length.
    ChooseMusic(shortMusic);
    EXPECT_EQ(Bar().CutEndPos(), trim::kBarMax);
    EXPECT_EQ(EditText(u"Music_MEEndTime"), u"00:00:12");
}

TEST_F(MusicTab, TimeEditsAndMarksKeepOneToThirtySeconds)
{
    Open();
    user.Click(Get(u"Music_cbBGMusic"));
    ChooseMusic(longMusic);
    // An end typed before the start moves it one second after the start.
    auto& start = Ctl<lx::TLxTimeSpinEdit>(u"Music_MEStartTime");
    auto& end = Ctl<lx::TLxTimeSpinEdit>(u"Music_MEEndTime");
    // On the bar the whole length counts 10000, so 10 s of 40 is 2500. The end stays at 30 s, as
    // 20 s is within the limit.
    start.SetTotalSec(10);
    EXPECT_EQ(EditText(u"Music_MEStartTime"), u"00:00:10");
    EXPECT_EQ(Bar().CutStartPos(), 2500);
    // 5 s lies before the start at 10 s, so the end becomes 11 s, which is 11 / 40 * 10000 = 2750
    // on the bar.
    end.SetTotalSec(5);
    EXPECT_EQ(EditText(u"Music_MEEndTime"), u"00:00:11");
    EXPECT_EQ(Bar().CutEndPos(), 2750);
    // Dragging the end mark far out pulls the start along to 30 s before it.
    Bar().SetCutEndPos(trim::kBarMax);
    // The end is now at 40 s, and thirty seconds before it is 10 s, just where the start already
    // stands. The range is exactly at the limit and the start mark keeps its 2500.
    EXPECT_EQ(Bar().CutStartPos(), 2500);
    EXPECT_EQ(EditText(u"Music_MEStartTime"), u"00:00:10");
    EXPECT_EQ(EditText(u"Music_MEEndTime"), u"00:00:40");
    EXPECT_EQ(Bar().Position(), trim::kBarMax);
    ASSERT_TRUE(tab->Write({}));
    EXPECT_EQ(Model().Start, 10000);
    EXPECT_EQ(Model().End, 40000);
}

// Deleting, cutting or pasting could leave the edit with something that is not a time, so these
// keys must change neither the text nor the mark.
TEST_F(MusicTab, StartTimeChangesOnlyDigitByDigit)
{
    Open();
    user.Click(Get(u"Music_cbBGMusic"));
    ChooseMusic(longMusic);
    auto& start = Ctl<lx::TLxTimeSpinEdit>(u"Music_MEStartTime");
    start.SetTotalSec(12);
    // The click gives the edit the focus, without which the keys would go elsewhere and the test
    // would prove nothing.
    user.Click(start, POINT{20, 8});
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Space, Qt::Key_X, Qt::Key_V})
        user.Key(key, key == Qt::Key_X || key == Qt::Key_V ? Qt::ControlModifier : Qt::NoModifier);
    user.WaitIdle();
    EXPECT_EQ(EditText(u"Music_MEStartTime"), u"00:00:12");
    // 12 s of 40 is 3000 on the bar.
    EXPECT_EQ(Bar().CutStartPos(), 3000);
}

TEST_F(MusicTab, StoredMusicOpensWithItsValuesAndMutedLook)
{
    TMenuAudioData data;
    data.Enabled = 1;
    data.File = base::Utf8ToUtf16(longMusic);
    data.Start = 5000;
    data.End = 15000;
    data.FadeIn = 3000;
    data.Repeat = 1;
    data.Volume = 0;
    // The record is applied before Open, so the tab loads a file that exists and keeps its stored
    // range instead of giving it the first thirty seconds.
    ASSERT_TRUE(audio.Apply(&data));
    Open();
    EXPECT_TRUE(Ctl<lx::TLxCheckBox>(u"Music_cbBGMusic").Checked());
    EXPECT_TRUE(Ctl<lx::TLxCheckBox>(u"cbFadeIn").Checked());
    EXPECT_FALSE(Ctl<lx::TLxCheckBox>(u"cbFadeOut").Checked());
    EXPECT_TRUE(Ctl<lx::TLxCheckBox>(u"cbAutoRepeat").Checked());
    // 5 s and 15 s of 40 are 1250 and 3750 on the bar, and the play position starts at the range's
    // start.
    EXPECT_EQ(Bar().CutStartPos(), 1250);
    EXPECT_EQ(Bar().CutEndPos(), 3750);
    EXPECT_EQ(Bar().Position(), 1250);
    EXPECT_TRUE(user.StateOf(Get(u"sbtnMute")).visible);
    EXPECT_FALSE(user.StateOf(Get(u"sbtnNoMute")).visible);
    // The volume written back is the bar's (0), not a muted flag.
    ASSERT_TRUE(tab->Write({}));
    EXPECT_EQ(Model().Volume, 0);
    EXPECT_EQ(Model().Start, 5000);
    EXPECT_EQ(Model().End, 15000);
}

// An end of 2 s keeps the wait short, because the music really plays through the range in this
// test.
TEST_F(MusicTab, ListeningRepeatsFromTheRangeStart)
{
    Open();
    user.Click(Get(u"Music_cbBGMusic"));
    ChooseMusic(shortMusic);
    auto& end = Ctl<lx::TLxTimeSpinEdit>(u"Music_MEEndTime");
    end.SetTotalSec(2);
    user.Click(Get(u"cbAutoRepeat"));
    user.Click(Get(u"Music_btnPlay"));
    EXPECT_TRUE(user.StateOf(Get(u"Music_btnPause")).visible);
    // Past the range end the music starts over at the range start and goes on.
    bool sawEnd = false;
    user.WaitUntil(
        [&] {
            // Having been near the end is remembered, because the position is also low right after
            // Play. Without it the wait would succeed before anything had repeated. 200 on the bar
            // is about a quarter of a second of the 12 s file.
            if (Bar().Position() >= Bar().CutEndPos() - 200) sawEnd = true;
            return sawEnd && Bar().Position() < Bar().CutEndPos() / 2 && tab->Player()->IsPlaying();
        },
        "listening starts over");
    user.Click(Get(u"Music_btnStop"));
    EXPECT_TRUE(tab->Player()->IsStopped());
    EXPECT_TRUE(user.StateOf(Get(u"Music_btnPlay")).visible);
}

// Muting silences the player but keeps the chosen level: the volume goes 40, 0 and back to 40.
// Each state is written as heard, so a muted tab stores 0.
TEST_F(MusicTab, MuteAndVolume)
{
    Open();
    user.Click(Get(u"Music_cbBGMusic"));
    ChooseMusic(longMusic);
    auto& volume = Ctl<lx::TLxVolumeTrackBar>(u"Music_vbVolume");
    volume.SetPosition(40);
    EXPECT_EQ(tab->Player()->GetVolume(), 40);
    // The language text is never a format: only its one number placeholder is filled.
    EXPECT_EQ(volume.Hint(), u"Volume: 40%");
    // The button shown while sound is on is the one that mutes; sbtnMute then takes its place and
    // brings the sound back.
    user.Click(Get(u"sbtnNoMute"));
    EXPECT_EQ(tab->Player()->GetVolume(), 0);
    EXPECT_TRUE(user.StateOf(Get(u"sbtnMute")).visible);
    ASSERT_TRUE(tab->Write({}));
    EXPECT_EQ(Model().Volume, 0);
    user.Click(Get(u"sbtnMute"));
    EXPECT_EQ(tab->Player()->GetVolume(), 40);
    ASSERT_TRUE(tab->Write({}));
    EXPECT_EQ(Model().Volume, 40);
}

TEST_F(MusicTab, ApplyToAllIsRememberedAndGoesThroughTheEditor)
{
    Open();
    user.Click(Get(u"Music_cbBGMusic"));
    ChooseMusic(shortMusic);
    user.Click(Get(u"cbMusicApplyAll"));
    EXPECT_TRUE(TMusicTab::RememberApplyAll);
    TMenuAudioData toAll;
    // With the box ticked, the tab hands the finished record to the callback and leaves the
    // writing to it. This callback just keeps a copy, so the page must still name the missing file
    // afterwards.
    ASSERT_TRUE(tab->Write([&](const TMenuAudioData& data) {
        toAll = data;
        return true;
    }));
    EXPECT_EQ(toAll.File, base::Utf8ToUtf16(shortMusic));
    EXPECT_EQ(toAll.End, 12000);
    // The page itself was not written by the tab.
    EXPECT_NE(Model().File, toAll.File);
}

} // namespace
