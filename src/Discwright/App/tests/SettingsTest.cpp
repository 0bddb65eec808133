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

// Each row asks both functions about the same index, so a country's name and its standard cannot
// drift apart. Indexes outside the named rows (-1, 84, 87, 88) must give an empty name and count
// as not NTSC.
TEST(CountryList, NtscOnlyForItsCountries)
{
    // Neighbouring rows with different answers, 82 Venezuela (NTSC) and 83 Yemen (not), would
    // catch a list shifted by one entry.
    const struct {
        int index;
        const char16_t* name;
        bool ntsc;
    } cases[] = {{78, u"USA", true},
                 {26, u"Germany", false},
                 {42, u"Japan", true},
                 {0, u"Algeria", false},
                 {82, u"Venezuela", true},
                 {83, u"Yemen", false},
                 {14, u"China (Taiwan)", true},
                 {-1, u"", false},
                 {84, u"", false},
                 {87, u"", false},
                 {88, u"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(app::IsNtscCountry(c.index), c.ntsc) << c.index;
        EXPECT_EQ(app::CountryName(c.index), c.name) << c.index;
    }
}

// The minutes are held to 1 to 30, and text that is not wholly a number counts as 1: "5x" gives 1,
// not 5. Spaces around a number are ignored, and a number too large for an int still gives the
// upper limit, 30, not the fallback.
TEST(SettingsRules, AutoSaveMinutesAndUpdatePeriods)
{
    const struct {
        const char16_t* text;
        int minutes;
    } minutes[] = {{u"45", 30}, {u"x", 1},   {u"0", 1}, {u"-3", 1},
                   {u"12", 12}, {u" 7 ", 7}, {u"", 1},  {u"99999999999999", 30},
                   {u"5x", 1},  {u"-", 1}};
    for (const auto& c : minutes) EXPECT_EQ(app::AutoSaveMinutesOf(c.text), c.minutes) << base::Utf16ToUtf8(c.text);
    // The choices are 1, 7 and 30 days at index 0, 1 and 2, and 0 days at index 3. A period that
    // matches none of them, such as 3 or -7, falls back to index 0.
    const std::pair<int, int> periods[] = {{1, 0}, {7, 1}, {30, 2}, {0, 3}, {3, 0}, {-7, 0}};
    for (const auto& [days, index] : periods) EXPECT_EQ(app::UpdatePeriodIndex(days), index) << days;
}

// Works on a real main window with the project commands attached. WithSettings goes through the
// options button and the modal loop, ShowSettingsForm builds the form directly; in both cases the
// form belongs to m_window's project.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::RunStartupHook();
        // An hour between auto-saves, set before the commands are attached, keeps the auto-save
        // out of the tests.
        lx::ProgramConfig.WriteInteger(u"Option", u"AutoSaveSeconds", 3600);
        m_window = vcl::New<app::TDVDFrmMain>(vcl::Application());
        m_commands = app::AttachProjectCommands(m_window);
        // Counts how often settings are applied: OK must raise it by one, Cancel must leave it
        // alone.
        m_window->OnSettingsApplied = [this] { ++m_applied; };
        m_window->Show();
        m_user.WaitIdle();
    }
    // Runs before the fixture's members are destroyed, so the window goes while m_user and m_env
    // still exist.
    void TearDown() override { delete m_window; }

    // Opens the dialog with the options button and works it inside its modal loop.
    void WithSettings(const std::function<void(vcl::TCustomForm&)>& work)
    {
        // Without this flag a dialog that never opened would skip every check inside work and the
        // test would pass.
        bool ran = false;
        // Prepared before the click, because the dialog's modal loop is what runs it. The work
        // passed in has to end by closing the dialog, with a button or a key.
        m_user.AnswerNextModal([&](vcl::TCustomForm& form) {
            ran = true;
            work(form);
        });
        m_user.Click(m_user.Control(*m_window, u"btnOptions"));
        m_user.WaitIdle();
        // A failed ASSERT leaves only this helper; the calling test goes on after it.
        ASSERT_TRUE(ran) << "the settings dialog opened";
    }
    // The dialog shown without its modal loop, for steps that open a modal
    // form of their own (the country list, a message box).
    std::unique_ptr<app::TFrmSettings> ShowSettingsForm()
    {
        // The window is the owner, but the caller's unique_ptr deletes the form at the end of the
        // test body, before TearDown deletes the window.
        std::unique_ptr<app::TFrmSettings> form(vcl::New<app::TFrmSettings>(m_window, &m_window->Project()));
        form->Show();
        m_user.WaitIdle();
        return form;
    }
    // The button at the edit's right end, beside its text.
    void ClickFolderButton(lx::TLxButtonEdit& edit)
    {
        // The client width leaves out the button, so the point lies past it: with a client width
        // of 200 and a button of 20, x is 210.
        m_user.Click(edit, POINT{edit.ClientWidth() + edit.ButtonWidth() / 2, edit.ClientHeight() / 2});
        m_user.WaitIdle();
    }
    template <typename T>
    T& Get(vcl::TCustomForm& form, const char16_t* name)
    {
        return m_user.ControlAs<T>(form, name);
    }
    void ShowPage(vcl::TCustomForm& form, int index)
    {
        // Page 1 holds the TV standard, play mode and country controls; it has to be the active
        // page before they are clicked.
        Get<lx::TLxPageControl>(form, u"pcSettings").SetActivePageIndex(index);
        m_user.WaitIdle();
    }
    // Picks a country in the list the Helper button opens; -1: closes the
    // list with its caption's close button.
    void PickCountry(vcl::TCustomForm& settings, int index)
    {
        m_user.AnswerNextModal([&, index](vcl::TCustomForm& list) {
            if (index < 0) {
                SendMessageW(list.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
                return;
            }
            auto& countries = Get<lx::TLxListBox>(list, u"LbCounty");
            // The click gives the list the focus but may select any row. Home then goes to row 0,
            // and index presses of Down reach the wanted row: 26 presses for Germany.
            m_user.Click(countries);
            m_user.Key(Qt::Key_Home);
            for (int i = 0; i < index; ++i) m_user.Key(Qt::Key_Down);
            ASSERT_EQ(countries.ItemIndex(), index);
            m_user.Click(m_user.Control(list, u"btnOK"));
        });
        m_user.Click(m_user.Control(settings, u"btnHelper"));
        m_user.WaitIdle();
    }

    apptest::ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{10s};
    app::TDVDFrmMain* m_window = nullptr;
    app::TProjectCommands* m_commands = nullptr;
    int m_applied = 0;
};

TEST_F(SettingsDialogTest, OkWritesTheChoicesAndAppliesThemToTheProject)
{
    // Three days is none of the offered periods, so the dialog shows index 0, and OK then writes
    // that choice back as 1 day.
    lx::ProgramConfig.WriteInteger(u"System", u"UpdatePeriod", 3);
    lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoStandard", 1);
    project::TProjectOption& options = project::LedgerlyMgr->Options();
    ASSERT_EQ(options.GetVideoStandard(), 1);
    EXPECT_FALSE(m_commands->IsProjectModified());

    WithSettings([&](vcl::TCustomForm& form) {
        // What the settings and the project hold.
        EXPECT_EQ(Get<lx::TLxComboBox>(form, u"cbxUpgradeDuration").ItemIndex(), 0); // 3 days: the first
        EXPECT_TRUE(Get<lx::TLxCheckBox>(form, u"cbUpgrade").Checked());
        EXPECT_EQ(m_user.Text(m_user.Control(form, u"beOutputTemp")), shell::GetTempWorkFolder());
        EXPECT_NE(m_user.Text(m_user.Control(form, u"lblSpace")).find(u" M"), std::u16string::npos);

        // The auto-save spin: 45 becomes 30, 0 becomes 1.
        auto& spin = Get<lx::TLxSpinEdit>(form, u"speAutoSave");
        // The click puts the focus in the field, and SelectAll makes the typed digits replace the
        // old text. The limits act while typing, not only on OK.
        m_user.Click(spin);
        spin.SelectAll();
        m_user.Type(u"45");
        EXPECT_EQ(m_user.Text(spin), u"30");
        spin.SelectAll();
        m_user.Type(u"0");
        EXPECT_EQ(m_user.Text(spin), u"1");

        m_user.Click(m_user.Control(form, u"cbUpgrade"));
        // An emptied folder is not stored as empty: OK writes the default work folder and makes
        // sure that it exists.
        Get<lx::TLxButtonEdit>(form, u"beOutputTemp").SetText(u"");
        ShowPage(form, 1);
        EXPECT_TRUE(Get<lx::TLxRadioButton>(form, u"rbNTSC").Checked());
        m_user.Click(m_user.Control(form, u"rbPAL"));
        m_user.Click(m_user.Control(form, u"btnPlayTitle"));
        m_user.Click(m_user.Control(form, u"btnOk"));
    });

    EXPECT_EQ(m_applied, 1);
    // The fallback values passed to these reads differ from the expected ones, so a key that was
    // never written fails the check.
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"Output", u"DVDVideoStandard", 0), 2);
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"Output", u"DVDPlayMode", -1), 2);
    EXPECT_EQ(lx::ProgramConfig.ReadString(u"Output", u"TempPath", u""), shell::GetTempWorkFolder());
    // The 1 comes from the 0 typed last into the spin edit.
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"Option", u"AutoSaveTime", 0), 1);
    EXPECT_FALSE(lx::ProgramConfig.ReadBool(u"Option", u"AutoUpgrade", true));
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"System", u"UpdatePeriod", -1), 1);
    EXPECT_TRUE(fs::is_directory(base::Utf16ToUtf8(shell::GetTempWorkFolder())));
    // The project follows at once, as a change worth saving that can be undone.
    EXPECT_EQ(options.GetVideoStandard(), 2);
    EXPECT_EQ(options.GetPlayMode(), 2);
    EXPECT_TRUE(m_commands->IsProjectModified());
    // One undo must bring back the standard from before the dialog, 1 (NTSC).
    m_user.Key(Qt::Key_Z, Qt::ControlModifier);
    m_user.WaitIdle();
    EXPECT_EQ(options.GetVideoStandard(), 1);
}

TEST_F(SettingsDialogTest, TheCountryListPicksTheStandard)
{
    std::unique_ptr<app::TFrmSettings> form = ShowSettingsForm();
    ShowPage(*form, 1);
    auto& ntsc = Get<lx::TLxRadioButton>(*form, u"rbNTSC");
    auto& pal = Get<lx::TLxRadioButton>(*form, u"rbPAL");
    EXPECT_TRUE(ntsc.Checked());
    PickCountry(*form, 26); // Germany
    EXPECT_TRUE(pal.Checked());
    // The country is stored as soon as its list is confirmed; the settings form itself has not
    // been applied here.
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"DiscwrightSetting", u"SelectCountryId", 0), 26);
    PickCountry(*form, 78); // USA
    EXPECT_TRUE(ntsc.Checked());
    // PAL now contradicts the stored country, USA. If closing the list applied that country again,
    // NTSC would come back and the next check would fail.
    m_user.Click(pal);
    PickCountry(*form, -1); // closed: nothing changes
    EXPECT_TRUE(pal.Checked());
    EXPECT_EQ(lx::ProgramConfig.ReadInteger(u"DiscwrightSetting", u"SelectCountryId", 0), 78);
}

TEST_F(SettingsDialogTest, CancelWritesNothing)
{
    WithSettings([&](vcl::TCustomForm& form) {
        m_user.Click(m_user.Control(form, u"cbUpgrade"));
        ShowPage(form, 1);
        m_user.Click(m_user.Control(form, u"rbPAL"));
        m_user.Click(m_user.Control(form, u"btnCancel"));
    });
    EXPECT_EQ(m_applied, 0);
    // Checks that the key is absent, since reading it with a default could not tell an unwritten
    // value from a written one.
    EXPECT_FALSE(lx::ProgramConfig.ValueExists(u"Option", u"AutoUpgrade"));
    EXPECT_EQ(project::LedgerlyMgr->Options().GetVideoStandard(), 1);
    EXPECT_FALSE(m_commands->IsProjectModified());
}

// Enter in a field is the OK button, Escape the Cancel button.
TEST_F(SettingsDialogTest, EnterInAFieldIsOkAndEscapeIsCancel)
{
    // Escape has to come first, because m_applied is not reset between the cases: it stays 0 after
    // Escape and becomes 1 after Enter.
    const struct {
        Qt::Key key;
        int applied;
    } cases[] = {{Qt::Key_Escape, 0}, {Qt::Key_Return, 1}};
    for (const auto& c : cases) {
        WithSettings([&](vcl::TCustomForm& form) {
            m_user.Click(m_user.Control(form, u"speAutoSave"));
            m_user.Key(c.key);
        });
        EXPECT_EQ(m_applied, c.applied) << c.key;
    }
}

TEST_F(SettingsDialogTest, TheFolderButtonAddsTempToAnExistingFolderOnly)
{
    const fs::path video = m_env.Root() / "Video";
    fs::create_directories(video);
    std::unique_ptr<app::TFrmSettings> form = ShowSettingsForm();
    auto& folder = Get<lx::TLxButtonEdit>(*form, u"beOutputTemp");
    // A folder that does not exist is reported and the browser opens again.
    m_user.AnswerNextPrompt(u"BrowseFolder",
                            {IDOK, {{u"Folder", base::Utf8ToUtf16((m_env.Root() / "None").string())}}});
    // Closes the message about the missing folder, which comes between the first and the second
    // browser.
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) { m_user.Click(m_user.Control(box, u"btnOk")); });
    m_user.AnswerNextPrompt(u"BrowseFolder", {IDOK, {{u"Folder", base::Utf8ToUtf16(video.string())}}});
    ClickFolderButton(folder);
    EXPECT_EQ(m_user.Text(folder), base::Utf8ToUtf16(video.string() + "/Temp/"));
    // Cancelled: the folder stays.
    m_user.AnswerNextPrompt(u"BrowseFolder", {IDCANCEL, {}});
    ClickFolderButton(folder);
    EXPECT_EQ(m_user.Text(folder), base::Utf8ToUtf16(video.string() + "/Temp/"));
    // Applied directly in place of the OK button, as the form runs without its modal loop. The
    // Temp folder must exist afterwards.
    form->Apply();
    // Two browsers come from the first click, the missing folder and then the valid one, and the
    // third from the cancelled click.
    EXPECT_EQ(m_user.PromptsSeen().size(), 3u); // the three folder browsers
    EXPECT_TRUE(fs::is_directory(video / "Temp"));
}

TEST_F(SettingsDialogTest, TheHelpMarkShowsTheTvFormatHintWhileThePointerIsOverIt)
{
    std::unique_ptr<app::TFrmSettings> form = ShowSettingsForm();
    ShowPage(*form, 1);
    auto& mark = m_user.Control(*form, u"pnlHelp");
    vcl::THintWindow* hint = nullptr;
    // The hint window is looked up by type among the form's components.
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* h = dynamic_cast<vcl::THintWindow*>(form->Components(i))) hint = h;
    ASSERT_NE(hint, nullptr);
    // Starts outside the mark, so that the next move really enters it.
    m_user.MoveTo(m_user.Control(*form, u"rbNTSC"));
    m_user.MoveTo(mark);
    m_user.WaitUntil([&] { return IsWindowVisible(hint->Handle()) != 0; }, "the hint shows");
    RECT r{};
    GetWindowRect(hint->Handle(), &r);
    // Beside the mark's bottom-right corner, kept on the screen.
    const POINT corner = mark.ClientToScreen(POINT{mark.Width(), mark.Height()});
    MONITORINFO monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(corner, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT desktop = monitor.rcMonitor;
    // The hint is 512 wide and is pushed left where it would pass the screen's edge. On a screen
    // ending at 1920, a corner at 800 gives 803, while one at 1500 gives 1408 instead of 1503.
    EXPECT_EQ(r.left, std::min<LONG>(corner.x + 3, desktop.right - 512));
    // The same rule downwards, with the height taken from the shown window.
    EXPECT_EQ(r.top, std::min<LONG>(corner.y + 3, desktop.bottom - (r.bottom - r.top)));
    EXPECT_EQ(r.right - r.left, 512);
    m_user.MoveTo(m_user.Control(*form, u"rbNTSC"));
    m_user.WaitUntil([&] { return IsWindowVisible(hint->Handle()) == 0; }, "the hint hides");
}

} // namespace
