// The burn settings page, the completion dialog and the shutdown countdown
// as a person works them, through the scripted user, with the real burning
// server on a pseudo-drive; and the space check's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Burn/BurnComplete.h"
#include "Burn/BurnPreSet.h"
#include "BurnTestSupport.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/SysConfigs.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "starburn/OpticalDrive.h"
#include "testing/DvdNavProbe.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"
#include "win32/Surface.h"

namespace {

using namespace burn;
using burntest::PressmarkDouble;
namespace fs = std::filesystem;

std::u16string W(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}
std::string N(const std::u16string& s)
{
    return base::Utf16ToUtf8(s);
}

constexpr std::int64_t GiB = 1073741824LL, MiB500 = 524288000LL;

// ---- The space check ----

TSpace At(std::uint64_t fileSystem, std::int64_t free, std::int64_t need)
{
    TSpace s;
    s.FileSystem = fileSystem;
    s.Free = free;
    s.Need = need;
    return s;
}

TEST(BurnSpaceCheck, EachPlaceNeedsRoomForWhatTheOutputsPutOnIt)
{
    const std::int64_t e = GiB, tempNeed = e + MiB500;
    struct Case {
        const char* what;
        std::uint64_t temp, folder, iso; // file systems
        std::int64_t free;               // on every one
        bool dvdFolder, image;
        bool tempOk, folderOk, isoOk;
    };
    const Case cases[] = {
        // One file system, both outputs: more than 2E + 500 MiB.
        {"one drive, both, just enough", 1, 1, 1, 2 * e + MiB500 + 1, true, true, true, true, true},
        {"one drive, both, one byte short", 1, 1, 1, 2 * e + MiB500, true, true, false, false, false},
        // Temporary and DVD folder apart: the temporary one needs twice its own need.
        {"apart, folder only, enough", 1, 2, 2, 2 * tempNeed + 1, true, false, true, true, true},
        {"apart, folder only, short", 1, 2, 2, 2 * tempNeed, true, false, false, true, true},
        // Three file systems: a second surcharge of 2 GiB, since twice the need is already above 2 GiB.
        {"three drives, both, enough", 1, 2, 3, 2 * tempNeed + 2 * GiB + 1, true, true, true, true, true},
        {"three drives, both, short", 1, 2, 3, 2 * tempNeed + 2 * GiB, true, true, false, true, true},
        // An image alone: the DVD folder is built in the temporary folder.
        {"image apart, enough", 1, 1, 2, tempNeed + e + 1, false, true, true, true, true},
        {"image beside temp, short", 1, 1, 1, tempNeed + e, false, true, false, true, false},
        // Burning only.
        {"burn only, short", 1, 1, 1, tempNeed + e, false, false, false, true, true},
        {"burn only, enough", 1, 1, 1, tempNeed + e + 1, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        TSpaceCheck check{At(c.temp, c.free, tempNeed), At(c.folder, c.free, e), At(c.iso, c.free, e)};
        const bool all = CheckSpaces(check, c.dvdFolder, c.image);
        EXPECT_EQ(c.tempOk, check.Temp.Enough) << c.what;
        EXPECT_EQ(c.folderOk, check.Folder.Enough) << c.what;
        EXPECT_EQ(c.isoOk, check.ISO.Enough) << c.what;
        EXPECT_EQ(c.tempOk && c.folderOk && c.isoOk, all) << c.what;
    }
}

TEST(BurnSpaceCheck, ThePlaceIsAskedOnItsFileSystemEvenBeforeItExists)
{
    testsupport::TempFolder temp;
    const TSpace existing = SpaceAt(W(temp.Path()), 1);
    const TSpace missing = SpaceAt(W(temp.File("not/yet/made.iso")), 1);
    EXPECT_GT(existing.Free, 0);
    EXPECT_EQ(existing.Free / (1 << 20), missing.Free / (1 << 20));
    EXPECT_EQ(existing.FileSystem, missing.FileSystem);
}

// ---- The page ----

class ProjectDouble : public IBurnProject {
public:
    int sources = 1;
    int newProjects = 0, saves = 0;
    String label = u"Holiday";
    int SourceCount() override { return sources; }
    IUnknown* Sources() override { return nullptr; }
    IUnknown* Menus() override { return nullptr; }
    IUnknown* Option() override { return nullptr; }
    int VideoStandard() override { return 2; }
    int PlayMode() override { return 0; }
    int Aspect() override { return 1; }
    String VolumeLabel() override { return label; }
    void SetVolumeLabel(const String& text) override { label = text; }
    void NewProject() override { ++newProjects; }
    void SaveProject() override { ++saves; }
};

class RecordingPowerOff : public TPowerOff {
public:
    bool accept = false;
    int calls = 0;
    bool PowerOff() override { return ++calls, accept; }
};

class BurnPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        lx::ProgramConfig.Init(W(temp.File("Discwright.ini")), u"");
        lx::ProgramConfig.WriteString(u"Output", u"TempPath", W(temp.File("work")));
        ConvMgr = &converter;
        BurnDevice = &devices;
    }
    void TearDown() override
    {
        page.reset();
        devices.Clear();
        devices.CurrentEngine.Reset();
        ReleaseBurnServer();
        ConvMgr = nullptr;
        BurnDevice = nullptr;
        unsetenv(starburn::kPseudoDriveSetting);
    }

    // The burning server with one pseudo-drive; false when this machine has a real drive.
    bool LoadWithPseudoDrive()
    {
        disc = temp.File("disc.iso");
        setenv(starburn::kPseudoDriveSetting, ("stdio:" + disc).c_str(), 1);
        if (starburn::ListDriveAddresses().size() != 1) return false;
        return LoadBurnServer();
    }

    vcl::TCustomForm& ShowPage()
    {
        page.reset(AsForm(CreateBurnPreSet(nullptr, project)));
        SetPowerOffMaker(BurnPreSetOf(page.get()), [this] { return std::make_unique<PowerOffRef>(powerOff); });
        ShowBurnPreSet(BurnPreSetOf(page.get()));
        page->Show();
        user.WaitIdle();
        return *page;
    }

    template <typename T>
    T& Get(const char16_t* name)
    {
        return user.ControlAs<T>(*page, name);
    }

    // Clicks the button at the right end of a button edit.
    void ClickEditButton(vcl::TControl& edit) { user.Click(edit, POINT{edit.Width() - 12, edit.Height() / 2 - 2}); }

    struct PowerOffRef : TPowerOff {
        explicit PowerOffRef(TPowerOff& real) : real(real) {}
        bool PowerOff() override { return real.PowerOff(); }
        TPowerOff& real;
    };

    testsupport::TempFolder temp;
    std::string disc;
    testsupport::ScriptedUser user{std::chrono::seconds(60)};
    com::ComPtr<PressmarkDouble> server = com::MakeObject<PressmarkDouble>();
    TConverterMgr converter{com::ComPtr<IPressmark>(server.Get())};
    TBurnDevice devices;
    ProjectDouble project;
    RecordingPowerOff powerOff;
    std::unique_ptr<vcl::TCustomForm> page;
};

TEST_F(BurnPage, AFolderAnImageAndOneDiscAreMadeAndTheCompletionDialogShowsThem)
{
    if (burntest::TinyDvdFolder().empty()) GTEST_SKIP() << "ffmpeg or dvdauthor failed";
    if (!LoadWithPseudoDrive()) GTEST_SKIP() << "this machine has an optical drive";
    server->looks = {{DVDOS_BUILDDVD, 5000, u""}, {DVDOS_COMPLETE, 10000, u""}};
    server->madeFrom = burntest::TinyDvdFolder();
    vcl::TCustomForm& form = ShowPage();

    // A new project with a burner: the disc is chosen, on the pseudo-drive.
    auto& drive = Get<lx::TLxComboBox>(u"cbDrive");
    ASSERT_EQ(1, drive.Items()->Count());
    EXPECT_NE(String::npos, drive.Items()->Strings(0).find(W(disc)));
    EXPECT_TRUE(Get<lx::TLxCheckBox>(u"cbxtoDisc").Checked());
    EXPECT_FALSE(user.StateOf(Get<lx::TLxButtonEdit>(u"beISOFile")).enabled);
    EXPECT_EQ(u"16:9", user.Text(user.Control(form, u"lbrateHint")));

    // The DVD folder in a folder of our choice, the image under a name of ours.
    user.Click(Get<lx::TLxCheckBox>(u"cbxDVDFile"));
    user.Click(Get<lx::TLxCheckBox>(u"cbxISOFile"));
    const std::string outputs = temp.File("outputs");
    fs::create_directories(outputs);
    user.AnswerNextPrompt(u"BrowseFolder", win32::PromptAnswer{IDOK, {{u"Folder", W(outputs)}}});
    ClickEditButton(Get<lx::TLxButtonEdit>(u"beDVDFile"));
    const String dvdFolder = user.Text(Get<lx::TLxButtonEdit>(u"beDVDFile"));
    EXPECT_EQ(0u, dvdFolder.find(W(outputs + "/"))) << N(dvdFolder);
    const std::string iso = temp.File("images/summer.iso");
    user.AnswerNextPrompt(u"SaveFile", win32::PromptAnswer{IDOK, {{u"FileName", W(iso)}}});
    ClickEditButton(Get<lx::TLxButtonEdit>(u"beISOFile"));
    EXPECT_EQ(W(iso), user.Text(Get<lx::TLxButtonEdit>(u"beISOFile")));

    // The label takes letters, digits and blanks only.
    auto& label = Get<lx::TLxEdit>(u"EdtVolLabel");
    user.Click(label);
    user.Key(Qt::Key_End);
    for (size_t i = user.Text(label).size(); i > 0; --i) user.Key(Qt::Key_Backspace);
    user.Type(u"Summer-2026!");
    EXPECT_EQ(u"Summer2026", user.Text(label));
    EXPECT_EQ(1, Get<lx::TLxSpinEdit>(u"speCount").Value());

    // The shutdown box ticked in the burn dialog: the completion dialog comes
    // first, then the countdown (whose power-off here only counts).
    String isoShown, folderShown;
    bool folderRowShown = false;
    std::vector<std::string> order;
    user.AnswerModal(u"FrmBurn", [&](vcl::TCustomForm& dialog) { user.Click(user.Control(dialog, u"cbxShutDown")); });
    user.AnswerModal(u"FrmBurnComplete", [&](vcl::TCustomForm& done) {
        order.push_back("complete");
        isoShown = user.Text(user.Control(done, u"edtISO"));
        folderShown = user.Text(user.Control(done, u"edtDVDFolder"));
        folderRowShown = user.StateOf(user.Control(done, u"edtDVDFolder")).visible;
        user.Click(user.Control(done, u"btnClose"));
    });
    user.AnswerModal(u"FrmCloseComputer", [&](vcl::TCustomForm& countdown) {
        order.push_back("countdown");
        user.Click(user.Control(countdown, u"LxButton1")); // Cancel
    });
    user.Click(user.Control(form, u"btnStart"));
    user.WaitIdle();

    const TBurnParam& param = LastBurnParam(BurnPreSetOf(page.get()));
    EXPECT_EQ(unsigned(bfBurn | bfIso | bfDvdFolder), param.Flags);
    EXPECT_EQ(u"Summer2026", param.VolumeLabel);
    EXPECT_EQ(u"Summer2026", project.label);
    // The dialog shows the folders the page stored: the image's and the one
    // that holds the time-stamped DVD folder.
    EXPECT_EQ(W(temp.File("images")), isoShown);
    EXPECT_TRUE(folderRowShown);
    EXPECT_EQ(W(outputs), folderShown);
    EXPECT_EQ((std::vector<std::string>{"complete", "countdown"}), order);
    EXPECT_EQ(0, powerOff.calls);

    // The three results play: one title with two chapters each.
    for (const std::string& path : {N(param.DVDFolder), iso, disc}) {
        testsupport::DvdNavProbe probe;
        ASSERT_TRUE(probe.Open(path)) << path;
        EXPECT_EQ(1, probe.TitleCount()) << path;
        EXPECT_EQ(2, probe.ChapterCount(1)) << path;
    }
    // The choices are kept for the next start.
    EXPECT_EQ(W(temp.File("images")), lx::ProgramConfig.ReadString(u"Output", u"ISOPath", u""));
    EXPECT_EQ(W(disc), lx::ProgramConfig.ReadString(u"Output", u"Devcie", u"").substr(W("stdio:").size()));
    EXPECT_FALSE(lx::ProgramConfig.ReadBool(u"Output", u"NewPrj", true));
}

TEST_F(BurnPage, AProjectWithoutSourcesIsNotBurned)
{
    project.sources = 0;
    ShowPage(); // without burners the image is chosen
    String told;
    user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
        told = user.Text(user.Control(box, u"lblInfo"));
        user.Click(user.Control(box, u"btnOk"));
    });
    user.Click(user.Control(*page, u"btnStart"));
    user.WaitIdle();
    EXPECT_EQ(lx::Translate(u"FrmBurn_NoVideo"), told);
    EXPECT_FALSE(server->started);
}

TEST_F(BurnPage, WithoutBurnersTheImageIsChosenAndTheDiscCannotBe)
{
    ASSERT_TRUE(LoadBurnServer());
    // No pseudo-drive: on a machine without optical drives there is no burner.
    if (!starburn::ListDriveAddresses().empty()) GTEST_SKIP() << "this machine has an optical drive";
    ShowPage();
    auto& drive = Get<lx::TLxComboBox>(u"cbDrive");
    ASSERT_EQ(1, drive.Items()->Count());
    EXPECT_EQ(lx::Translate(u"FrmBurn_NoBurner"), drive.Items()->Strings(0));
    EXPECT_FALSE(Get<lx::TLxCheckBox>(u"cbxtoDisc").Checked());
    EXPECT_FALSE(user.StateOf(Get<lx::TLxCheckBox>(u"cbxtoDisc")).enabled);
    EXPECT_TRUE(Get<lx::TLxCheckBox>(u"cbxISOFile").Checked());
    EXPECT_TRUE(user.StateOf(user.Control(*page, u"btnStart")).enabled);
}

// From the keyboard: Tab onto a help button shows its help as the pointer
// does, and leaving it hides the help; Alt with the Burn button's access
// letter starts the burn.
TEST_F(BurnPage, TheKeyboardReachesTheHelpAndTheBurnButton)
{
    project.sources = 0;
    ShowPage();
    auto helpShown = [&] {
        for (int i = 0; i < page->ComponentCount(); ++i)
            if (auto* hint = dynamic_cast<vcl::THintWindow*>(page->Components(i)))
                return hint->HandleAllocated() && IsWindowVisible(hint->Handle()) != FALSE;
        return false;
    };
    user.Click(Get<lx::TLxEdit>(u"EdtVolLabel"));
    EXPECT_FALSE(helpShown());
    user.Key(Qt::Key_Tab);
    EXPECT_TRUE(user.StateOf(user.Control(*page, u"btnDiscLabelHelp")).focused);
    EXPECT_TRUE(helpShown());
    user.Key(Qt::Key_Tab);
    EXPECT_FALSE(helpShown());

    String told;
    user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
        told = user.Text(user.Control(box, u"lblInfo"));
        user.Click(user.Control(box, u"btnOk"));
    });
    user.Key(Qt::Key_B, Qt::AltModifier);
    user.WaitIdle();
    EXPECT_EQ(lx::Translate(u"FrmBurn_NoVideo"), told);
}

TEST_F(BurnPage, TheDiscLabelAndSettingFramesAreOfOneColourToTheirCorners)
{
    lx::SkinEngine()->SetSkinPath(W(testsupport::ProgramFolder() + "/Skin/Default"));
    for (const char16_t* file : {u"MainFrm.xml", u"Controls.xml"}) lx::SkinEngine()->LoadSkinFile(file);
    ASSERT_TRUE(LoadBurnServer());
    ShowPage();

    // The edit's frame: its corners are the colour of the middle of its top line.
    const QImage edit = win32::GrabWindow(Get<lx::TLxEdit>(u"EdtVolLabel").Handle());
    ASSERT_FALSE(edit.isNull());
    const int right = edit.width() - 1, bottom = edit.height() - 1;
    const QRgb line = edit.pixel(edit.width() / 2, 0);
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        EXPECT_EQ(edit.pixel(corner), line) << "corner " << corner.x() << "," << corner.y();

    // The group box's top line runs in one colour out to its right end (the
    // caption sits on its left part).
    const QImage group = win32::GrabWindow(user.ControlAs<vcl::TWinControl>(*page, u"LxGroupBox1").Handle());
    ASSERT_FALSE(group.isNull());
    const int probe = group.width() - 40;
    int top = 0;
    while (top < group.height() / 2 && group.pixel(probe, top) == group.pixel(probe, 0)) ++top;
    ASSERT_LT(top, group.height() / 2) << "no top line";
    for (int x = probe; x < group.width(); ++x) EXPECT_EQ(group.pixel(x, top), group.pixel(probe, top)) << "x " << x;
}

TEST_F(BurnPage, CopiesOutsideOneToTenOrWithALeadingZeroGoBackToTheValue)
{
    if (!LoadWithPseudoDrive()) GTEST_SKIP() << "this machine has an optical drive";
    ShowPage();
    auto& copies = Get<lx::TLxSpinEdit>(u"speCount");
    ASSERT_EQ(u"1", user.Text(copies));
    user.Click(copies);
    user.Key(Qt::Key_End);
    user.Type(u"0");
    EXPECT_EQ(u"10", user.Text(copies));
    user.Key(Qt::Key_End);
    user.Key(Qt::Key_Backspace);
    user.Type(u"1");
    EXPECT_EQ(u"1", user.Text(copies).substr(0, 1));
    EXPECT_NE(u"11", user.Text(copies));
    user.Key(Qt::Key_Home);
    user.Type(u"0");
    EXPECT_NE(u'0', user.Text(copies).front());
    EXPECT_GE(copies.Value(), 1);
    EXPECT_LE(copies.Value(), 10);
}

// ---- The dialogs after the burn ----

TEST_F(BurnPage, TheCompletionDialogShowsOnlyWhatWasMadeAndSavesTheProject)
{
    std::unique_ptr<vcl::TCustomForm> form(CreateBurnCompleteForm(nullptr, true, false, project));
    bool isoRow = false, folderRow = true;
    user.AnswerNextModal([&](vcl::TCustomForm& f) {
        isoRow = user.StateOf(user.Control(f, u"btnOpenISO")).visible;
        folderRow = user.StateOf(user.Control(f, u"btnOpenFolder")).visible;
        user.Click(user.Control(f, u"btnSaveProj"));
    });
    EXPECT_EQ(vcl::mrOk, form->ShowModal());
    EXPECT_TRUE(isoRow);
    EXPECT_FALSE(folderRow);
    EXPECT_EQ(1, project.saves);
    EXPECT_EQ(0, project.newProjects);
}

TEST_F(BurnPage, TheCompletionDialogShowsTheStoredPathsFromTheirStartWithTheWholePathAsHint)
{
    const String iso = u"/home/ann/Documents/Discwright/Summer holidays 2026/Images for the family";
    const String folder = u"/home/ann/Videos/DVD";
    lx::ProgramConfig.WriteString(u"Output", u"ISOPath", iso);
    lx::ProgramConfig.WriteString(u"Output", u"DVDFolderPath", folder);
    std::unique_ptr<vcl::TCustomForm> form(CreateBurnCompleteForm(nullptr, true, true, project));
    String isoText, folderText, isoHint, folderHint;
    user.AnswerNextModal([&](vcl::TCustomForm& f) {
        auto& isoEdit = user.Control(f, u"edtISO");
        isoText = user.Text(isoEdit);
        isoHint = isoEdit.Hint();
        folderText = user.Text(user.Control(f, u"edtDVDFolder"));
        folderHint = user.Control(f, u"edtDVDFolder").Hint();
        user.Click(user.Control(f, u"btnClose"));
    });
    form->ShowModal();
    // The long one keeps its start and its end, its middle cut.
    EXPECT_EQ(0u, isoText.find(u"/home/ann/Documents")) << N(isoText);
    EXPECT_NE(String::npos, isoText.find(u"...")) << N(isoText);
    EXPECT_EQ(u'y', isoText.back()) << N(isoText);
    EXPECT_LT(isoText.size(), iso.size());
    EXPECT_EQ(iso, isoHint);
    // The short one whole.
    EXPECT_EQ(folder, folderText);
    EXPECT_EQ(folder, folderHint);
}

TEST_F(BurnPage, TheCompletionDialogClosesTheGapOfHiddenRows)
{
    struct Shape {
        int height = 0, rowTop = 0, choicesTop = 0;
    };
    const auto shapeOf = [&](bool iso, bool folder) {
        std::unique_ptr<vcl::TCustomForm> form(CreateBurnCompleteForm(nullptr, iso, folder, project));
        Shape shape;
        user.AnswerNextModal([&](vcl::TCustomForm& f) {
            shape.height = f.ClientHeight();
            shape.rowTop = (folder ? user.Control(f, u"edtDVDFolder") : user.Control(f, u"edtISO")).Top();
            shape.choicesTop = user.Control(f, u"btnNewProj").Top();
            user.Click(user.Control(f, u"btnClose"));
        });
        form->ShowModal();
        return shape;
    };
    const Shape both = shapeOf(true, true), folderOnly = shapeOf(false, true), none = shapeOf(false, false);
    // The one row left moves up into the first row's place.
    EXPECT_EQ(shapeOf(true, false).rowTop, folderOnly.rowTop);
    // Each hidden row takes its height off the dialog; the choices keep
    // their distance from the last thing above them.
    EXPECT_EQ(both.height - folderOnly.height, folderOnly.height - none.height);
    EXPECT_GT(both.height, folderOnly.height);
    EXPECT_EQ(both.choicesTop - folderOnly.choicesTop, folderOnly.height - none.height);
    EXPECT_EQ(both.height - both.choicesTop, none.height - none.choicesTop);
    EXPECT_LT(none.choicesTop, folderOnly.rowTop + 20);
}

// The desktop's opener as PATH finds it: a fake one that writes down what it
// was asked to open and ends with a given code, or none at all.
class BurnCompleteOpener : public BurnPage {
protected:
    void SetUp() override
    {
        BurnPage::SetUp();
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        BurnPage::TearDown();
    }
    void FakeOpener(int exitCode, const std::string& asked)
    {
        const std::string bin = temp.File("bin");
        fs::create_directories(bin);
        {
            std::ofstream script(bin + "/xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << asked << ".part' && mv '" << asked << ".part' '"
                   << asked << "'\nexit " << exitCode << "\n";
        }
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    std::string oldPath;
};

TEST_F(BurnCompleteOpener, OpenHandsTheFolderToTheDesktopsOpenerAndSaysWhenNoneCouldOpenIt)
{
    const std::string images = temp.File("my images"), folders = temp.File("DVD folders");
    fs::create_directories(images);
    fs::create_directories(folders);
    std::ofstream(images + "/disc.iso") << "image";
    const struct {
        const char* what;
        std::optional<int> opener; // its exit code; none: no opener on PATH
        const char16_t* button;
        const char16_t* key;
        std::string stored, opened;
        bool told;
    } cases[] = {
        {"a folder on the image row", 0, u"btnOpenISO", u"ISOPath", images, images, false},
        {"a file shows its folder", 0, u"btnOpenFolder", u"DVDFolderPath", images + "/disc.iso", images, false},
        {"the opener finds no program", 3, u"btnOpenFolder", u"DVDFolderPath", folders, folders, true},
        {"no opener at all", std::nullopt, u"btnOpenISO", u"ISOPath", images, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string asked = temp.File("asked.txt");
        fs::remove(asked);
        if (c.opener)
            FakeOpener(*c.opener, asked);
        else
            setenv("PATH", "", 1);
        lx::ProgramConfig.WriteString(u"Output", c.key, W(c.stored));
        std::unique_ptr<vcl::TCustomForm> form(CreateBurnCompleteForm(nullptr, true, true, project));
        String told;
        // The box may come while the dialog waits for the person, after the opener has ended.
        user.AnswerNextModal([&](vcl::TCustomForm& f) {
            if (c.told)
                user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
                    told = user.Text(user.Control(box, u"lblInfo"));
                    user.Click(user.Control(box, u"btnOk"));
                    f.SetModalResult(vcl::mrCancel);
                });
            user.Click(user.Control(f, c.button));
            if (c.opener) user.WaitUntil([&] { return fs::exists(asked); }, "the opener to run");
            if (!c.told) user.Click(user.Control(f, u"btnClose"));
        });
        form->ShowModal();
        std::string line;
        std::getline(std::ifstream(asked), line);
        EXPECT_EQ(c.opened, line);
        // Every language names the package that brings the opener.
        EXPECT_EQ(c.told, told.find(u"xdg-utils") != String::npos) << N(told);
        setenv("PATH", oldPath.c_str(), 1);
        // The window goes with the messages it left behind, not at the program's exit.
        form.reset();
        user.WaitIdle();
    }
}

TEST_F(BurnPage, MinimisingTheCompletionDialogMinimisesTheMainWindowInstead)
{
    std::unique_ptr<vcl::TForm> main(new vcl::TForm(vcl::Application(), 0));
    main->SetBounds(40, 40, 640, 480);
    vcl::Application()->SetMainForm(main.get());
    main->Show();
    user.WaitIdle();
    std::unique_ptr<vcl::TCustomForm> form(CreateBurnCompleteForm(main.get(), false, true, project));
    bool mainMinimised = false, dialogMinimised = true;
    user.AnswerNextModal([&](vcl::TCustomForm& f) {
        // The window's minimise command, as its caption button and the
        // window manager give it.
        SendMessageW(f.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        user.WaitUntil([&] { return IsIconic(main->Handle()) != FALSE; }, "the main window minimised");
        mainMinimised = true;
        dialogMinimised = IsIconic(f.Handle()) != FALSE;
        ShowWindow(main->Handle(), SW_RESTORE);
        user.WaitIdle();
        user.Click(user.Control(f, u"btnClose"));
    });
    EXPECT_EQ(vcl::mrCancel, form->ShowModal());
    EXPECT_TRUE(mainMinimised);
    EXPECT_FALSE(dialogMinimised);
}

TEST_F(BurnPage, EscapeClosesTheDialogsAfterTheBurnWithCancel)
{
    const struct {
        const char* name;
        std::function<vcl::TCustomForm*()> make;
        const char16_t* focus; // the control clicked first, if any
    } dialogs[] = {
        {"completion", [&] { return CreateBurnCompleteForm(nullptr, true, false, project); }, u"edtISO"},
        {"countdown", [&] { return CreateShutdownForm(nullptr, powerOff); }, nullptr},
    };
    for (const auto& d : dialogs) {
        std::unique_ptr<vcl::TCustomForm> form(d.make());
        user.AnswerNextModal([&](vcl::TCustomForm& f) {
            if (d.focus) user.Click(user.Control(f, d.focus));
            user.Key(Qt::Key_Escape);
        });
        EXPECT_EQ(vcl::mrCancel, form->ShowModal()) << d.name;
    }
    EXPECT_EQ(0, project.saves);
    EXPECT_EQ(0, project.newProjects);
    EXPECT_EQ(0, powerOff.calls);
}

TEST_F(BurnPage, ARefusedPowerOffLeavesTheCountdownAtZeroUntilCancel)
{
    std::unique_ptr<vcl::TCustomForm> form(CreateShutdownForm(nullptr, powerOff));
    String seconds;
    user.AnswerNextModal([&](vcl::TCustomForm& f) {
        EXPECT_EQ(u"60", user.Text(user.Control(f, u"LxLabel1")));
        user.Click(user.Control(f, u"LxButton2")); // Shut Down
        seconds = user.Text(user.Control(f, u"LxLabel1"));
        EXPECT_TRUE(f.Showing());
        user.Click(user.Control(f, u"LxButton1")); // Cancel
    });
    EXPECT_EQ(vcl::mrCancel, form->ShowModal());
    EXPECT_EQ(1, powerOff.calls);
    EXPECT_EQ(u"0", seconds);
}

} // namespace
