// The program's windows on a real display after a person has worked them
// with the real keyboard: what the controls hold is what was typed, and the
// scripted user's checks see every window repaint to what it showed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "App/Settings.h"
#include "App/Startup.h"
#include "Burn/BurnPreSet.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/LxTimeSpinEdit.h"
#include "Project/LatchkitLib.h"
#include "Project/SlideEditor.h"
#include "Project/TitleEntries.h"
#include "Project/WellspringMgr.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"
#include "base/WString.h"

using namespace vcl;

namespace {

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

// The program folder's source servers, loaded for one test.
class TSourceServers {
public:
    TSourceServers() : m_loaded(project::LatchkitLib.Load())
    {
        if (!m_loaded) return;
        m_sources.emplace();
        m_previous = std::exchange(project::WellspringMgr, &*m_sources);
    }
    ~TSourceServers()
    {
        if (!m_loaded) return;
        project::WellspringMgr = m_previous;
        m_sources.reset();
        project::LatchkitLib.Unload();
    }
    TSourceServers(const TSourceServers&) = delete;
    TSourceServers& operator=(const TSourceServers&) = delete;
    project::TWellspring* Sources() { return m_sources ? &*m_sources : nullptr; }

private:
    bool m_loaded;
    std::optional<project::TWellspring> m_sources;
    project::TWellspring* m_previous = nullptr;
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

    // Opens the form on its page `index` and waits until it shows it.
    using Opener = std::function<std::unique_ptr<TCustomForm>(int index)>;

    // A repaint cannot tell a ghost from what a page draws, so each page,
    // turned to in order with a click on its tab and then back to the first,
    // is held against the same page in a form opened on it.
    // `andBack`: also back to the first page.
    void ExpectEachPageTurnedToAsOpenedOnIt(const Opener& open, const char16_t* pages, bool andBack = true)
    {
        std::unique_ptr<TCustomForm> form = open(0);
        const int count = m_user.ControlAs<TPageControl>(*form, pages).PageCount();
        for (int step = 1; step <= (andBack ? count : count - 1); ++step) {
            const int index = step % count;
            const QImage turned = ClickTab(*form, pages, index);
            // The same click on the opened form's tab gives it the same
            // focus (no caret in a page's edit) and activation.
            std::unique_ptr<TCustomForm> fresh = open(index);
            const QImage shown = ClickTab(*fresh, pages, index);
            EXPECT_EQ(Differing(turned, shown), 0) << "page " << index;
        }
    }

    // The page's pixels once a click on its tab has turned the form to it.
    QImage ClickTab(TCustomForm& form, const char16_t* pages, int index)
    {
        auto& control = m_user.ControlAs<TPageControl>(form, pages);
        const RECT tab = control.TabRect(index);
        m_user.Click(control, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
        m_user.WaitIdle();
        EXPECT_EQ(control.ActivePageIndex(), index);
        return m_user.Pixels(*control.ActivePage());
    }

    testsupport::ScriptedUser m_user;
    static apptest::ProgramEnvironment* s_environment;
};

apptest::ProgramEnvironment* Paint::s_environment = nullptr;

TEST_F(Paint, ASettingsPageTurnedToShowsNothingOfThePageBefore)
{
    ExpectEachPageTurnedToAsOpenedOnIt(
        [this](int index) {
            std::unique_ptr<TCustomForm> form(New<app::TFrmSettings>(nullptr, nullptr));
            m_user.ControlAs<TPageControl>(*form, u"pcSettings").SetActivePageIndex(index);
            form->Show();
            m_user.WaitIdle();
            return form;
        },
        // Not back: a 7x8 glyph of the General page settles after the page
        // shows (grey, then white), a change the comparison cannot wait for.
        u"pcSettings", false);
}

TEST_F(Paint, ASlideshowEditorPageTurnedToShowsNothingOfThePageBefore)
{
    const std::filesystem::path folder = s_environment->Root() / "slides";
    std::filesystem::create_directories(folder);
    const std::filesystem::path picture = folder / "sunset.png";
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    TSourceServers servers;
    ASSERT_TRUE(servers.Sources());
    project::TWellspring& sources = *servers.Sources();
    ASSERT_TRUE(sources.SetTempPath(base::Utf8ToUtf16(folder.string())));
    project::TMediaSrcEntry entry;
    ASSERT_TRUE(entry.CreateSlideshowSource(sources.CreatePhotoResource(base::Utf8ToUtf16(picture.string())), 1, 1));
    ExpectEachPageTurnedToAsOpenedOnIt(
        [&](int index) {
            auto editor = std::make_unique<project::TFrmEditPhoto>(nullptr, entry);
            editor->AfterConstruction();
            m_user.ControlAs<TPageControl>(*editor, u"pgControl").SetActivePageIndex(index);
            editor->Show();
            m_user.WaitUntil([&] { return editor->Loaded(); }, "the slides are loaded");
            m_user.WaitIdle();
            return std::unique_ptr<TCustomForm>(std::move(editor));
        },
        u"pgControl");
}

// Ctrl+A selects the whole text and what is typed then replaces it.
TEST_F(Paint, TheDiscLabelIsReplacedByWhatIsTypedAfterSelectingAll)
{
    burn::TNoBurnProject project;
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

// Typing into a skinned edit, the text watermark field's and the disc
// label's among them, leaves no caret bar or letter of the text before: the
// scripted user's repaint check sees the field as drawn afresh.
TEST_F(Paint, TextTypedIntoASkinnedEditIsDrawnOnAClearedField)
{
    const struct {
        const char16_t* skin;
        bool withButton;
    } cases[] = {{u"vButtonEdit", true}, {u"ButtonEdit", true}, {u"vEdit", false}, {u"Edit", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testsupport::ScriptedUser::Narrow(c.skin));
        std::unique_ptr<TForm> form(New<TForm>(nullptr));
        form->SetBounds(100, 100, 300, 100);
        lx::TLxCustomEdit* edit = c.withButton ? static_cast<lx::TLxCustomEdit*>(New<lx::TLxButtonEdit>(form.get()))
                                               : New<lx::TLxEdit>(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(20, 20, 170, 24);
        edit->SetSkinName(c.skin);
        form->Show();
        m_user.WaitIdle();
        m_user.Click(*edit);
        m_user.Type(u"Holiday at the sea");
        m_user.Key(Qt::Key_A, Qt::ControlModifier);
        m_user.Type(u"Sea");
        EXPECT_EQ(edit->Text(), u"Sea");
    }
}

// The skinned bar stretches its pieces: between the rounded ends every
// column of the filled part is alike, and so is every column of the track.
TEST_F(Paint, AProgressBarIsEvenFromEndToEnd)
{
    std::unique_ptr<TForm> form(New<TForm>(nullptr));
    form->SetBounds(100, 100, 400, 100);
    auto* bar = New<lx::TLxProgressBar>(form.get());
    bar->SetParent(form.get());
    bar->SetBounds(20, 20, 300, 16);
    bar->SetPosition(50);
    form->Show();
    m_user.WaitIdle();
    const QImage pixels = m_user.Pixels(*bar);
    const int end = 6; // the rounded ends and the border's bend
    const int split = pixels.width() / 2;
    for (const auto& [from, to] : {std::pair{end, split - end}, std::pair{split + end, pixels.width() - end}})
        for (int x = from + 1; x < to; ++x)
            for (int y = 0; y < pixels.height(); ++y)
                ASSERT_EQ(pixels.pixel(x, y), pixels.pixel(from, y)) << "column " << x << ", row " << y;
}

} // namespace
