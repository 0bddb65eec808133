// The program's windows on a real display after a person has worked them
// with the real keyboard: what the controls hold is what was typed, and the
// scripted user's checks see every window repaint to what it showed.
#include <gtest/gtest.h>

#include <memory>

#include "App/Settings.h"
#include "App/Startup.h"
#include "Burn/BurnPreSet.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxTimeSpinEdit.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"

using namespace vcl;

namespace {

class TNoProject final : public burn::IBurnProject {
public:
    int SourceCount() override { return 0; }
    IUnknown* Sources() override { return nullptr; }
    IUnknown* Menus() override { return nullptr; }
    IUnknown* Option() override { return nullptr; }
    int VideoStandard() override { return -1; }
    int PlayMode() override { return -1; }
    int Aspect() override { return -1; }
    lx::String VolumeLabel() override { return {}; }
    void SetVolumeLabel(const lx::String&) override {}
    void NewProject() override {}
    void SaveProject() override {}
};

class Paint : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_environment = new apptest::ProgramEnvironment();
        app::SetUpSettings();
        app::LoadSkins();
    }
    static void TearDownTestSuite()
    {
        delete s_environment;
        s_environment = nullptr;
    }

    // The page's pixels once the shown form is turned to it with a click on its tab.
    QImage PageAfterClick(TCustomForm& form, const char16_t* pages, int index)
    {
        auto& control = m_user.ControlAs<TPageControl>(form, pages);
        const RECT tab = control.TabRect(index);
        m_user.Click(control, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
        m_user.WaitIdle();
        EXPECT_EQ(control.ActivePageIndex(), index);
        return m_user.Pixels(*control.ActivePage());
    }

    // The page's pixels in a form that shows it from the start.
    QImage PageShownFirst(TCustomForm& form, const char16_t* pages, int index)
    {
        auto& control = m_user.ControlAs<TPageControl>(form, pages);
        control.SetActivePageIndex(index);
        form.Show();
        m_user.WaitIdle();
        return m_user.Pixels(*control.ActivePage());
    }

    testsupport::ScriptedUser m_user;
    static apptest::ProgramEnvironment* s_environment;
};

apptest::ProgramEnvironment* Paint::s_environment = nullptr;

// The pixels that differ between two pictures (all of them when the sizes differ).
int Differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++count;
    return count;
}

// A repaint cannot tell a ghost from what the page draws, so the page turned
// to is held against the same page in a dialog opened on it.
TEST_F(Paint, ASettingsPageTurnedToShowsNothingOfThePageBefore)
{
    QImage fresh;
    {
        std::unique_ptr<TCustomForm> form(New<app::TFrmSettings>(nullptr, nullptr));
        fresh = PageShownFirst(*form, u"pcSettings", 1);
    }
    std::unique_ptr<TCustomForm> form(New<app::TFrmSettings>(nullptr, nullptr));
    form->Show();
    m_user.WaitIdle();
    const QImage turned = PageAfterClick(*form, u"pcSettings", 1);
    EXPECT_EQ(Differing(turned, fresh), 0);
}

// Ctrl+A selects the whole text and what is typed then replaces it.
TEST_F(Paint, TheDiscLabelIsReplacedByWhatIsTypedAfterSelectingAll)
{
    TNoProject project;
    std::unique_ptr<TCustomForm> form(burn::AsForm(burn::CreateBurnPreSet(nullptr, project)));
    form->Show();
    m_user.WaitIdle();
    auto& label = m_user.ControlAs<TCustomEdit>(*form, u"EdtVolLabel");
    m_user.Click(label);
    m_user.Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(label.SelLength(), static_cast<int>(label.Text().size()));
    m_user.Type(u"Holiday");
    EXPECT_EQ(label.Text(), u"Holiday");
}

// A time typed whole over the selected time, separators and all, is the time
// shown; the selection is drawn once, on a cleared field.
TEST_F(Paint, ATimeTypedOverTheWholeTimeEditIsTheTimeShown)
{
    std::unique_ptr<TForm> form(New<TForm>(nullptr));
    form->SetBounds(100, 100, 240, 100);
    auto* edit = New<lx::TLxTimeSpinEdit>(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(20, 20, 100, 24);
    edit->SetMaxSec(60);
    form->Show();
    m_user.WaitIdle();
    m_user.Click(*edit);
    m_user.Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->SelLength(), 8);
    m_user.Type(u"00:00:03");
    EXPECT_EQ(edit->Text(), u"00:00:03");
    EXPECT_EQ(edit->TotalSec(), 3);
}

} // namespace
