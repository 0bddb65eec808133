// The four steps of the main window with a project of real media, as a person
// goes through them: the project made on the source page (two videos and a
// slideshow of three pictures) with a menu template, saved, a new project,
// the saved one opened from the main menu; then each step button shows its
// page filling the window's page area, every control inside its parent, every
// label's text fitting it, and the project on it. At the window's smallest size and at a larger one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "App/MenuStep.h"
#include "App/Startup.h"
#include "Burn/BurnPreSet.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "MenuDesigner/MenuPreviewForm.h"
#include "ProgramEnvironment.h"
#include "StepsProject.h"
#include "base/WString.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using apptest::ProgramEnvironment;
using apptest::ProgramSession;

// The preview's transport bar starts left of its page on purpose, so that the
// left edge of its skin is never seen.
bool ReachesOutByDesign(vcl::TControl& control)
{
    return control.Name() == u"pnlbottom";
}

// The visible controls below `parent` that reach out of their parent's client
// area, as "name (parent)".
void CollectControlsOutside(vcl::TWinControl& parent, std::vector<std::string>& out)
{
    const RECT area = parent.ClientRect();
    for (int i = 0; i < parent.ControlCount(); ++i) {
        vcl::TControl* control = parent.Controls(i);
        if (!control->Visible()) continue;
        if (!ReachesOutByDesign(*control) &&
            (control->Left() < area.left || control->Top() < area.top ||
             control->Left() + control->Width() > area.right || control->Top() + control->Height() > area.bottom))
            out.push_back(base::Utf16ToUtf8(control->Name()) + " (" + base::Utf16ToUtf8(parent.Name()) + ")");
        if (auto* inner = dynamic_cast<vcl::TWinControl*>(control)) CollectControlsOutside(*inner, out);
    }
}

std::vector<std::string> ControlsOutside(vcl::TWinControl& parent)
{
    std::vector<std::string> out;
    CollectControlsOutside(parent, out);
    return out;
}

// The visible one-line labels below `parent` whose text is wider than they
// are, as "name: text".
void CollectClippedLabels(vcl::TWinControl& parent, vcl::TCanvas& screen, std::vector<std::string>& out)
{
    for (int i = 0; i < parent.ControlCount(); ++i) {
        vcl::TControl* control = parent.Controls(i);
        if (!control->Visible()) continue;
        if (auto* label = dynamic_cast<lx::TLxLabel*>(control); label && !label->WordWrap()) {
            screen.SetFont(label->Font());
            const std::u16string text = label->Caption();
            if (screen.TextWidth(text) > label->Width())
                out.push_back(base::Utf16ToUtf8(label->Name()) + ": " + base::Utf16ToUtf8(text));
        }
        if (auto* inner = dynamic_cast<vcl::TWinControl*>(control)) CollectClippedLabels(*inner, screen, out);
    }
}

std::vector<std::string> ClippedLabels(vcl::TWinControl& parent)
{
    std::vector<std::string> out;
    vcl::TCanvas screen;
    HDC dc = GetDC(nullptr);
    screen.SetHandle(dc);
    CollectClippedLabels(parent, screen, out);
    screen.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    return out;
}

struct WindowSize {
    int width, height;
};

class ProgramSteps : public ::testing::TestWithParam<WindowSize> {
protected:
    void SetUp() override
    {
        const fs::path media = m_env.Root() / "media";
        fs::create_directories(media);
        ASSERT_TRUE(apptest::MakeStepsMedia(media, m_media));
        app::RegisterStepPages();
        m_session = std::make_unique<ProgramSession>(m_user, 3600);
        m_session->m_window->SetBounds(0, 0, GetParam().width, GetParam().height);
        m_session->Show();
    }
    void TearDown() override
    {
        m_session.reset();
        for (int i = 0; i < app::kStepCount; ++i) app::TDVDFrmMain::SetStepPage(static_cast<app::TStep>(i), {});
    }

    app::TDVDFrmMain& Window() { return *m_session->m_window; }
    // The step's page after its button was clicked: the current one, shown,
    // filling the page area down to the window's frame, no control outside
    // its parent.
    vcl::TCustomForm& Visit(const char16_t* button, app::TStep step)
    {
        m_user.Click(m_user.Control(Window(), button));
        m_user.WaitIdle();
        return Current(step);
    }
    vcl::TCustomForm& Current(app::TStep step)
    {
        EXPECT_EQ(step, Window().CurrentStep());
        vcl::TCustomForm* page = Window().StepPage(step);
        if (!page) throw testsupport::ScriptError("step " + std::to_string(step) + " has no page");
        EXPECT_TRUE(page->Showing()) << step;
        EXPECT_LE(Window().ClientHeight() - (page->Top() + page->Height()), kFrameBand) << step;
        EXPECT_EQ(std::vector<std::string>{}, ControlsOutside(Window())) << step;
        EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(Window())) << step;
        return *page;
    }

    // The template of this name applied by a double click in the list.
    void DoubleClickTemplate(const std::u16string& name)
    {
        app::TFrmMenuStep& step = *Window().MenuStep();
        int index = -1;
        for (int i = 0; i < step.Templates()->GetCount() && index < 0; ++i)
            if (step.Templates()->GetTemplateName(i) == name) index = i;
        ASSERT_GE(index, 0) << "no template " << base::Utf16ToUtf8(name);
        ASSERT_TRUE(m_user.StateOf(*step.pvTemplates).showing) << "entering the step shows the templates";
        vcl::TListBox& list = *step.pvTemplates;
        list.SetTopIndex(index);
        m_user.WaitIdle();
        const RECT r = list.ItemRect(index);
        m_user.DoubleClick(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        m_user.WaitIdle();
    }

    // What the window keeps free below a page: its frame.
    static constexpr int kFrameBand = 10;
    ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{60s};
    std::unique_ptr<ProgramSession> m_session;
    apptest::StepsMedia m_media;
};

TEST_P(ProgramSteps, AnOpenedProjectShowsOnEachStep)
{
    // The project, made on the source page with a template applied and saved.
    ASSERT_TRUE(apptest::ImportStepsMedia(Window(), m_media));
    m_user.WaitIdle();
    Visit(u"btnMenu", app::stMenu);
    DoubleClickTemplate(apptest::kStepsTemplate);
    const fs::path saved = m_env.Root() / "home" / "Steps.vdw";
    m_session->AnswerFile(u"SaveFile", saved);
    m_session->ChooseMain({u"Save Project As..."});
    ASSERT_TRUE(fs::exists(saved));
    m_session->ChooseMain({u"New Project"});
    ASSERT_FALSE(Window().Project().HasTitleWithSource());
    m_session->AnswerFile(u"OpenFile", saved);
    m_session->ChooseMain({u"Open Project..."});
    ASSERT_EQ(base::Utf8ToUtf16(saved.string()), m_session->ProjectPath());

    // The sources, where an opened project starts: the two videos and the
    // slideshow, each its own title.
    vcl::TCustomForm& sources = Current(app::stSource);
    project::TFrmMediaSrc& list = *Window().Project().SourcePage();
    EXPECT_EQ(&sources, static_cast<vcl::TCustomForm*>(&list));
    ASSERT_EQ(3, list.TitleCount());
    const std::vector<std::u16string> rows{u"clip1", u"clip2", u"Slideshow 1"};
    for (int t = 0; t < 3; ++t) {
        ASSERT_EQ(1, list.Title(t)->GetItemCount()) << t;
        EXPECT_EQ(rows[t], list.Title(t)->Row(0)->Caption()) << t;
    }

    // The menu: the template the project was saved with.
    app::TFrmMenuStep& menus = dynamic_cast<app::TFrmMenuStep&>(Visit(u"btnMenu", app::stMenu));
    menudesign::TMenuTemplatesMgr& templates = *menus.Templates();
    ASSERT_GE(templates.SelectedIndex(), 0);
    EXPECT_EQ(std::u16string(apptest::kStepsTemplate), templates.GetTemplateName(templates.SelectedIndex()));

    // The preview: the disc's first menu playing.
    vcl::TCustomForm& preview = Visit(u"btnPreview", app::stPreview);
    EXPECT_EQ(menudesign::FrmMenuPreview(), &preview);
    vcl::TControl& pause = m_user.Control(preview, u"sbtnPause");
    m_user.WaitUntil([&] { return m_user.StateOf(pause).showing; }, "the preview to play");

    // The burn page: the project's standard and picture aspect.
    vcl::TCustomForm& burn = Visit(u"btnBurn", app::stBurn);
    ASSERT_NE(nullptr, burn::BurnPreSetOf(&burn));
    EXPECT_EQ(lx::Translate(u"DVDVST_NTSC"), m_user.Text(m_user.Control(burn, u"lbTVStardardHint")));
    EXPECT_EQ(menus.Aspect() == 0 ? u"4:3" : u"16:9", m_user.Text(m_user.Control(burn, u"lbrateHint")));

    // And back to the sources by their button.
    EXPECT_EQ(&sources, &Visit(u"btnSource", app::stSource));
}

// The window's smallest size, and a common laptop screen.
INSTANTIATE_TEST_SUITE_P(Sizes, ProgramSteps,
                         ::testing::Values(WindowSize{app::TDVDFrmMain::kMinWidth, app::TDVDFrmMain::kMinHeight},
                                           WindowSize{1280, 800}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
