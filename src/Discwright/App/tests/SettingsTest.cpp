// The settings dialog and the country list: their rules, and the dialog as a
// person uses it from the main window's options button with the real
// project servers behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "App/MainForm.h"
#include "App/ProjectCommands.h"
#include "App/Settings.h"
#include "App/Startup.h"
#include "LxControls/SysConfigs.h"
#include "ProgramEnvironment.h"
#include "Project/LedgerlyMgr.h"
#include "ScriptedUser.h"
#include "Shell/CommonFun.h"
#include "base/WString.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(CountryList, NtscOnlyForItsCountries)
{
    const struct {
        int index;
        const char16_t* name;
        bool ntsc;
    } cases[] = {{78, u"USA", true}, {26, u"Germany", false}, {42, u"Japan", true}, {0, u"Algeria", false},
        {82, u"Venezuela", true}, {83, u"Yemen", false}, {14, u"China (Taiwan)", true}, {-1, u"", false},
        {84, u"", false}, {87, u"", false}, {88, u"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(app::IsNtscCountry(c.index), c.ntsc) << c.index;
        EXPECT_EQ(app::CountryName(c.index), c.name) << c.index;
    }
}

TEST(SettingsRules, AutoSaveMinutesAndUpdatePeriods)
{
    const struct {
        const char16_t* text;
        int minutes;
    } minutes[] = {{u"45", 30}, {u"x", 1}, {u"0", 1}, {u"-3", 1}, {u"12", 12}, {u" 7 ", 7}, {u"", 1},
        {u"99999999999999", 30}, {u"5x", 1}, {u"-", 1}};
    for (const auto& c : minutes)
        EXPECT_EQ(app::AutoSaveMinutesOf(c.text), c.minutes) << base::Utf16ToUtf8(c.text);
    const std::pair<int, int> periods[] = {{1, 0}, {7, 1}, {30, 2}, {0, 3}, {3, 0}, {-7, 0}};
    for (const auto& [days, index] : periods)
        EXPECT_EQ(app::UpdatePeriodIndex(days), index) << days;
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::RunStartupHook();
        lx::ProgramConfig.WriteInteger(u"Option", u"AutoSaveSeconds", 3600);
        window_ = vcl::New<app::TDVDFrmMain>(vcl::Application());
        commands_ = app::AttachProjectCommands(window_);
        window_->OnSettingsApplied = [this] { ++applied_; };
        window_->Show();
        user_.WaitIdle();
    }
    void TearDown() override { delete window_; }

    // Opens the dialog with the options button and works it inside its modal loop.
    void WithSettings(const std::function<void(vcl::TCustomForm&)>& work)
    {
        bool ran = false;
        user_.AnswerNextModal([&](vcl::TCustomForm& form) {
            ran = true;
            work(form);
        });
        user_.Click(user_.Control(*window_, u"btnOptions"));
        user_.WaitIdle();
        ASSERT_TRUE(ran) << "the settings dialog opened";
    }
    // The dialog shown without its modal loop, for steps that open a modal
    // form of their own (the country list, a message box).
    std::unique_ptr<app::TFrmSettings> ShowSettingsForm()
    {
        std::unique_ptr<app::TFrmSettings> form(vcl::New<app::TFrmSettings>(window_, &window_->Project()));
        form->Show();
        user_.WaitIdle();
        return form;
    }
    // The button at the edit's right end, beside its text.
    void ClickFolderButton(lx::TLxButtonEdit& edit)
    {
        user_.Click(edit, POINT{edit.ClientWidth() + edit.ButtonWidth() / 2, edit.ClientHeight() / 2});
        user_.WaitIdle();
    }
    template <typename T>
    T& Get(vcl::TCustomForm& form, const char16_t* name)
    {
        return user_.ControlAs<T>(form, name);
    }
    void ShowPage(vcl::TCustomForm& form, int index)
    {
        Get<lx::TLxPageControl>(form, u"pcSettings").SetActivePageIndex(index);
        user_.WaitIdle();
    }
    // Picks a country in the list the Helper button opens; -1: closes the
    // list with its caption's close button.
    void PickCountry(vcl::TCustomForm& settings, int index)
    {
        user_.AnswerNextModal([&, index](vcl::TCustomForm& list) {
            if (index < 0) {
                SendMessageW(list.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
                return;
            }
            auto& countries = Get<lx::TLxListBox>(list, u"LbCounty");
            user_.Click(countries);
            user_.Key(Qt::Key_Home);
            for (int i = 0; i < index; ++i)
                user_.Key(Qt::Key_Down);
            ASSERT_EQ(countries.ItemIndex(), index);
            user_.Click(user_.Control(list, u"btnOK"));
        });
        user_.Click(user_.Control(settings, u"btnHelper"));
        user_.WaitIdle();
    }

    apptest::ProgramEnvironment env_;
    testsupport::ScriptedUser user_{10s};
    app::TDVDFrmMain* window_ = nullptr;
    app::TProjectCommands* commands_ = nullptr;
    int applied_ = 0;
};

TEST_F(SettingsDialogTest, OkWritesTheChoicesAndAppliesThemToTheProject)
{
    lx::ProgramConfig.WriteInteger(u"System", u"UpdatePeriod", 3);
    lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoStandard", 1);
    project::TProjectOption& options = project::LedgerlyMgr->Options();
    ASSERT_EQ(options.GetVideoStandard(), 1);
    EXPECT_FALSE(commands_->IsProjectModified());

    WithSettings([&](vcl::TCustomForm& form) {
        // What the settings and the project hold.
        EXPECT_EQ(Get<lx::TLxComboBox>(form, u"cbxUpgradeDuration").ItemIndex(), 0);   // 3 days: the first
        EXPECT_TRUE(Get<lx::TLxCheckBox>(form, u"cbUpgrade").Checked());
        EXPECT_EQ(user_.Text(user_.Control(form, u"beOutputTemp")), shell::GetTempWorkFolder());
        EXPECT_NE(user_.Text(user_.Control(form, u"lblSpace")).find(u" M"), std::u16string::npos);

        // The auto-save spin: 45 becomes 30, 0 becomes 1.
        auto& spin = Get<lx::TLxSpinEdit>(form, u"speAutoSave");
        user_.Click(spin);
        spin.SelectAll();
        user_.Type(u"45");
        EXPECT_EQ(user_.Text(spin), u"30");
        spin.SelectAll();
        user_.Type(u"0");
        EXPECT_EQ(user_.Text(spin), u"1");

        user_.Click(user_.Control(form, u"cbUpgrade"));
        Get<lx::TLxButtonEdit>(form, u"beOutputTemp").SetText(u"");
        ShowPage(form, 1);
        EXPECT_TRUE(Get<lx::TLxRadioButton>(form, u"rbNTSC").Checked());
        user_.Click(user_.Control(form, u"rbPAL"));
        user_.Click(user_.Control(form, u"btnPlayTitle"));
        user_.Click(user_.Control(form, u"btnOk"));
    });

    EXPECT_EQ(applied_, 1);
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"Output", u"DVDVideoStandard", 0), 2);
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"Output", u"DVDPlayMode", -1), 2);
    EXPECT_EQ(lx::ProgramConfig.ReadString(u"Output", u"TempPath", u""), shell::GetTempWorkFolder());
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"Option", u"AutoSaveTime", 0), 1);
    EXPECT_FALSE(lx::ProgramConfig.ReadBool(u"Option", u"AutoUpgrade", true));
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"System", u"UpdatePeriod", -1), 1);
    EXPECT_TRUE(fs::is_directory(base::Utf16ToUtf8(shell::GetTempWorkFolder())));
    // The project follows at once, as a change worth saving that can be undone.
    EXPECT_EQ(options.GetVideoStandard(), 2);
    EXPECT_EQ(options.GetPlayMode(), 2);
    EXPECT_TRUE(commands_->IsProjectModified());
    user_.Key(Qt::Key_Z, Qt::ControlModifier);
    user_.WaitIdle();
    EXPECT_EQ(options.GetVideoStandard(), 1);
}

TEST_F(SettingsDialogTest, TheCountryListPicksTheStandard)
{
    std::unique_ptr<app::TFrmSettings> form = ShowSettingsForm();
    ShowPage(*form, 1);
    auto& ntsc = Get<lx::TLxRadioButton>(*form, u"rbNTSC");
    auto& pal = Get<lx::TLxRadioButton>(*form, u"rbPAL");
    EXPECT_TRUE(ntsc.Checked());
    PickCountry(*form, 26);   // Germany
    EXPECT_TRUE(pal.Checked());
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"DiscwrightSetting", u"SelectCountryId", 0), 26);
    PickCountry(*form, 78);   // USA
    EXPECT_TRUE(ntsc.Checked());
    user_.Click(pal);
    PickCountry(*form, -1);   // closed: nothing changes
    EXPECT_TRUE(pal.Checked());
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"DiscwrightSetting", u"SelectCountryId", 0), 78);
}

TEST_F(SettingsDialogTest, CancelWritesNothing)
{
    WithSettings([&](vcl::TCustomForm& form) {
        user_.Click(user_.Control(form, u"cbUpgrade"));
        ShowPage(form, 1);
        user_.Click(user_.Control(form, u"rbPAL"));
        user_.Click(user_.Control(form, u"btnCancel"));
    });
    EXPECT_EQ(applied_, 0);
    EXPECT_FALSE(lx::ProgramConfig.ValueExists(u"Option", u"AutoUpgrade"));
    EXPECT_EQ(project::LedgerlyMgr->Options().GetVideoStandard(), 1);
    EXPECT_FALSE(commands_->IsProjectModified());
}

TEST_F(SettingsDialogTest, TheFolderButtonAddsTempToAnExistingFolderOnly)
{
    const fs::path video = env_.Root() / "Video";
    fs::create_directories(video);
    std::unique_ptr<app::TFrmSettings> form = ShowSettingsForm();
    auto& folder = Get<lx::TLxButtonEdit>(*form, u"beOutputTemp");
    // A folder that does not exist is reported and the browser opens again.
    user_.AnswerNextPrompt(u"BrowseFolder", {IDOK, {{u"Folder", base::Utf8ToUtf16((env_.Root() / "None").string())}}});
    user_.AnswerNextModal([&](vcl::TCustomForm& box) { user_.Click(user_.Control(box, u"btnOk")); });
    user_.AnswerNextPrompt(u"BrowseFolder", {IDOK, {{u"Folder", base::Utf8ToUtf16(video.string())}}});
    ClickFolderButton(folder);
    EXPECT_EQ(user_.Text(folder), base::Utf8ToUtf16(video.string() + "/Temp/"));
    // Cancelled: the folder stays.
    user_.AnswerNextPrompt(u"BrowseFolder", {IDCANCEL, {}});
    ClickFolderButton(folder);
    EXPECT_EQ(user_.Text(folder), base::Utf8ToUtf16(video.string() + "/Temp/"));
    form->Apply();
    EXPECT_EQ(user_.PromptsSeen().size(), 3u);   // the three folder browsers
    EXPECT_TRUE(fs::is_directory(video / "Temp"));
}

TEST_F(SettingsDialogTest, TheHelpMarkShowsTheTvFormatHintWhileThePointerIsOverIt)
{
    std::unique_ptr<app::TFrmSettings> form = ShowSettingsForm();
    ShowPage(*form, 1);
    auto& mark = user_.Control(*form, u"pnlHelp");
    vcl::THintWindow* hint = nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* h = dynamic_cast<vcl::THintWindow*>(form->Components(i)))
            hint = h;
    ASSERT_NE(hint, nullptr);
    user_.MoveTo(user_.Control(*form, u"rbNTSC"));
    user_.MoveTo(mark);
    user_.WaitUntil([&] { return IsWindowVisible(hint->Handle()) != 0; }, "the hint shows");
    RECT r{};
    GetWindowRect(hint->Handle(), &r);
    // Beside the mark's bottom-right corner, kept on the screen.
    const POINT corner = mark.ClientToScreen(POINT{mark.Width(), mark.Height()});
    MONITORINFO monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(corner, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT desktop = monitor.rcMonitor;
    EXPECT_EQ(r.left, std::min<LONG>(corner.x + 3, desktop.right - 512));
    EXPECT_EQ(r.top, std::min<LONG>(corner.y + 3, desktop.bottom - (r.bottom - r.top)));
    EXPECT_EQ(r.right - r.left, 512);
    user_.MoveTo(user_.Control(*form, u"rbNTSC"));
    user_.WaitUntil([&] { return IsWindowVisible(hint->Handle()) == 0; }, "the hint hides");
}

} // namespace
