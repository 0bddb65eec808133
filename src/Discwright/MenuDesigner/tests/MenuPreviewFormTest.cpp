// The preview page as a person uses it, over the real servers of the program
// folder: the frame engine composing the menu pages, the menu model, the
// media sources and the editing platform's player.
#include <gtest/gtest.h>

#include <memory>

#include "LxControls/LxLanguage.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/SkinEngine.h"
#include "MenuDesigner/MenuPreviewForm.h"
#include "MenuPreviewSample.h"
#include "ScriptedUser.h"
#include "base/Path.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"

namespace menudesign {
namespace {

using testsupport::ScriptedUser;

class MenuPreviewFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Skin/Default"));
        for (const char16_t* file : {u"MainFrm.xml", u"Controls.xml", u"MenuPreview.xml"})
            lx::SkinEngine()->LoadSkinFile(file);
    }

    void TearDown() override { m_form.reset(); }

    // `owner` a window: the preview is a page placed inside it, as in the main window.
    TFrmMenuPreview& Open(bool noMenu = false, vcl::TComponent* owner = vcl::Application())
    {
        m_project = std::make_unique<sample::TMenuPreviewProject>(m_folder.Path(), std::vector<int>{3, 2});
        EXPECT_TRUE(m_project->Ready());
        m_form.reset(new TFrmMenuPreview(owner, noMenu, 0, ppmMenuThenAll, m_project->Sources(), m_project->Menus()));
        m_form->SetBounds(0, 0, 800, 600);
        m_form->Show();
        return *m_form;
    }

    // The play phase of a menu page loops with a highlight on.
    void WaitForMenu(TFrmMenuPreview& form)
    {
        m_user.WaitUntil(
            [&] {
                TMPagePreviewMgr* mgr = form.PreviewMgr();
                return mgr->Control().ItemType() == pitMenu && mgr->Control().Phase() == MST_PLAY && mgr->Page() &&
                       mgr->Page()->Selected();
            },
            "the menu page's play phase with a highlight");
    }

    testsupport::TempFolder m_folder;
    ScriptedUser m_user{std::chrono::seconds(20)};
    std::unique_ptr<sample::TMenuPreviewProject> m_project;
    std::unique_ptr<vcl::TForm> m_window; // goes after the preview placed in it
    std::unique_ptr<TFrmMenuPreview> m_form;
};

TEST_F(MenuPreviewFormTest, ArrowKeysMoveTheHighlightAndOkStartsTheTitle)
{
    TFrmMenuPreview& form = Open();
    ASSERT_TRUE(form.Engine().Available());
    WaitForMenu(form);
    TMPagePreviewMgr& mgr = *form.PreviewMgr();
    TPlayingPage& page = *mgr.Page();
    THighlight* first = page.Selected();
    auto& down = m_user.Control(form, u"btnDown");
    ASSERT_TRUE(down.Enabled());
    EXPECT_FALSE(m_user.Control(form, u"vtbProgress").Enabled()) << "no progress while a menu plays";

    m_user.Click(down);
    THighlight* second = page.Selected();
    ASSERT_NE(second, first);
    EXPECT_EQ(second, first->Down);
    EXPECT_EQ(second->State(), hsSelected);
    EXPECT_EQ(first->State(), hsNormal);
    m_user.Click(m_user.Control(form, u"btnUP"));
    EXPECT_EQ(page.Selected(), first);

    // OK on the first button plays the first title once the exit has run.
    com::ComPtr<IMenuPage> menu(page.Page());
    m_user.Click(m_user.Control(form, u"btnOK"));
    m_user.WaitUntil([&] { return mgr.Control().ItemType() == pitTitle; }, "the title to start");
    com::ComPtr<IMediaSrc> title;
    ASSERT_EQ(m_project->Sources()->GetMediaSrc(0, title.Out()), S_OK);
    com::ComPtr<IUnknown> playing(mgr.Control().CurrentItem()), expected;
    title->QueryInterface(IID_IUnknown, expected.OutVoid());
    com::ComPtr<IUnknown> playingIdentity;
    playing->QueryInterface(IID_IUnknown, playingIdentity.OutVoid());
    EXPECT_EQ(playingIdentity.Get(), expected.Get());
    m_user.WaitUntil([&] { return m_user.Control(form, u"vtbProgress").Enabled(); }, "the progress bar of the title");
    EXPECT_FALSE(m_user.Control(form, u"btnOK").Enabled()) << "the remote keys rest while a title plays";
}

// Inside a window that previews keys too, the arrows and Enter work the
// remote as its buttons do; the window never sees the keys the remote took.
TEST_F(MenuPreviewFormTest, TheKeyboardWorksTheRemoteInsideAWindow)
{
    m_window.reset(new vcl::TForm(vcl::Application(), 0));
    m_window->SetBounds(0, 0, 820, 640);
    m_window->KeyPreview = true;
    int windowKeys = 0;
    m_window->OnKeyDown = [&](vcl::TObject*, WORD&, vcl::TShiftState) { ++windowKeys; };
    m_window->Show();
    TFrmMenuPreview& form = Open(false, m_window.get());
    ASSERT_TRUE(form.Engine().Available());
    WaitForMenu(form);
    TMPagePreviewMgr& mgr = *form.PreviewMgr();
    TPlayingPage& page = *mgr.Page();
    THighlight* first = page.Selected();
    // The page has the keyboard from the start, and keeps it when the key
    // pressed comes to rest.
    m_user.Key(Qt::Key_Down);
    m_user.WaitIdle();
    ASSERT_EQ(page.Selected(), first->Down);
    m_user.Key(Qt::Key_Up);
    m_user.WaitIdle();
    EXPECT_EQ(page.Selected(), first);
    m_user.Key(Qt::Key_Return);
    m_user.WaitUntil([&] { return mgr.Control().ItemType() == pitTitle; }, "the title to start");
    EXPECT_EQ(windowKeys, 0);
}

TEST_F(MenuPreviewFormTest, TheTimesAndTheirSlashStandSideBySideAndReadZeroWhileAMenuPlays)
{
    TFrmMenuPreview& form = Open();
    WaitForMenu(form);
    const char16_t* names[] = {u"lblPlayedLength", u"lblSlash", u"lblMoiveLength"};
    for (size_t i = 0; i + 1 < std::size(names); ++i) {
        vcl::TControl& left = m_user.Control(form, names[i]);
        vcl::TControl& right = m_user.Control(form, names[i + 1]);
        EXPECT_LE(left.Left() + left.Width(), right.Left())
            << ScriptedUser::Narrow(names[i]) << " reaches under " << ScriptedUser::Narrow(names[i + 1]);
        EXPECT_EQ(left.Top(), right.Top());
    }
    // A menu page has no length of its own to show: it loops until the viewer picks.
    EXPECT_EQ(m_user.Control(form, u"lblPlayedLength").Caption(), u"00:00:00");
    EXPECT_EQ(m_user.Control(form, u"lblMoiveLength").Caption(), u"00:00:00");
}

TEST_F(MenuPreviewFormTest, VolumeCarriesOverAndNoMenuDisablesTheMenuButtons)
{
    TFrmMenuPreview::ResetLastVolume();
    TFrmMenuPreview& first = Open();
    auto& volume = m_user.ControlAs<lx::TLxVolumeTrackBar>(first, u"vtbVol");
    EXPECT_EQ(volume.Position(), kDefaultPreviewVolume);
    EXPECT_EQ(volume.Hint(), u"Volume: 20%");
    EXPECT_TRUE(m_user.Control(first, u"sbtnMainMenu").Enabled());
    volume.SetPosition(55);
    m_form.reset();

    TFrmMenuPreview& second = Open(true);
    EXPECT_EQ(m_user.ControlAs<lx::TLxVolumeTrackBar>(second, u"vtbVol").Position(), 55);
    EXPECT_FALSE(m_user.Control(second, u"sbtnMainMenu").Enabled());
    EXPECT_FALSE(m_user.Control(second, u"sbtnTopMain").Enabled());
    EXPECT_TRUE(m_user.Control(second, u"sbtnNoMute").Visible()) << "a new preview starts with the sound on";
}

} // namespace
} // namespace menudesign
