// A menu edited on the design surface comes out on the DVD built from the
// same project: a template applied through the menu manager, a navigation
// button dragged by the scripted user, the model built by the DVD output and
// played through libdvdnav, where the button's highlight stands where it was
// dragged to and still leads where it led.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "Latchkit.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "MenuDesigner/DVDMenuBound.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuMgr.h"
#include "MenuDiscProgram.h"
#include "ScriptedUser.h"
#include "testing/DvdNavProbe.h"
#include "vcl/Forms.h"

namespace {

using namespace std::chrono_literals;
using menudesign::TDVDMenuImageEx2;
using testsupport::DvdNavProbe;
using testsupport::DvdPlace;

struct FormDeleter {
    void operator()(vcl::TCustomForm* f) const { delete f; }
};

std::string Describe(const DvdNavProbe::ButtonRect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// A button highlight's action that calls the first title page.
constexpr int kActionTitlePage = 1;

struct HighlightOf {
    int index = -1, action = 0;
};

// The model's button highlight whose element stands at (x, y) of the design page.
HighlightOf HighlightAt(IMenuPage* page, int x, int y)
{
    INT count = 0;
    if (FAILED(page->GetButtonHighlightCount(&count))) return {};
    for (INT i = 0; i < count; ++i) {
        ComPtr<IUnknown> element;
        INT action = 0;
        ComPtr<IMenuVisionElement> vision;
        if (FAILED(page->GetButtonHighlight(i, element.Out(), &action)) || !element ||
            FAILED(element->QueryInterface(IID_IMenuVisionElement, vision.OutVoid())))
            continue;
        INT at = 0, top = 0;
        if (SUCCEEDED(vision->GetPos(1, &at, &top)) && at == x && top == y) return {i, action};
    }
    return {};
}

TEST(MenuEditDvd, AButtonMovedOnTheDesignSurfaceIsWhereTheDiscHighlightsIt)
{
    TwoTitleMenuDisc disc;
    disc.MakeSources();
    ASSERT_FALSE(HasFatalFailure());

    lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(u"ENU");
    std::unique_ptr<vcl::TForm, FormDeleter> form{new vcl::TForm(vcl::Application(), 0)};
    auto* tree = new lx::TLxTreeView(form.get());
    auto* host = new lx::TLxPanel(form.get());
    form->SetBounds(10, 10, 960, 520);
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, 220, 480);
    host->SetParent(form.get());
    host->SetBounds(230, 0, 720, 480);
    menudesign::TMenuEditor* editor = nullptr;
    auto mgr = std::make_unique<menudesign::TMenuMgr>(tree, [&](IMenuMgr* model) {
        auto e = std::make_unique<menudesign::TMenuEditor>(form.get(), host, model);
        editor = e.get();
        return e;
    });
    testsupport::ScriptedUser user{3s};
    form->Show();
    user.WaitIdle();

    ComPtr<IMenuTemplate> tmpl;
    ASSERT_EQ(LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuTemplate, IID_IMenuTemplate, tmpl.OutVoid()), S_OK);
    ASSERT_EQ(tmpl->LoadFromFile(Text(ShortTemplate(disc.media)).Get()), S_OK);
    ASSERT_EQ(mgr->AttachMediaSources(disc.sources.Get()), 0);
    ASSERT_EQ(mgr->CreateFromTemplate(tmpl.Get(), disc.aspect, 1), 0);
    user.WaitIdle();
    ASSERT_EQ(editor->PageKind(), MENU_PAGE_MAIN);

    // The main page's button that leads to the title page, found by its highlight's action.
    menudesign::TDVDMenuPageEx2& page = *editor->GetPage();
    TDVDMenuImageEx2* button = nullptr;
    int highlight = -1;
    for (menudesign::TDiagramItem* item : editor->Items()) {
        auto* b = dynamic_cast<TDVDMenuImageEx2*>(item);
        if (!b || b->Role != TDVDMenuImageEx2::roButton) continue;
        const HighlightOf h = HighlightAt(editor->CurrentPage(), std::lround(b->Left()), std::lround(b->Top()));
        if (h.action == kActionTitlePage) {
            button = b;
            highlight = h.index;
        }
    }
    ASSERT_TRUE(button);

    const auto client = [&](float x, float y) {
        const menudesign::PointF p = page.PageToClient({x, y});
        return POINT{static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
    };
    const float left = button->Left(), top = button->Top();
    const POINT from = client(left + button->Width() / 2, top + button->Height() / 2);
    user.Drag(page, page, from, client(left + button->Width() / 2 - 300, top + button->Height() / 2 + 150), 6);
    ASSERT_LT(button->Left(), left - 200);
    ASSERT_GT(button->Top(), top + 100);
    const int x = std::lround(button->Left()), y = std::lround(button->Top());
    const int w = std::lround(button->Width()), h = std::lround(button->Height());

    // The edited model built into a DVD by the DVD output.
    disc.menu = ComPtr<IMenuMgr>(mgr->Model());
    ScratchProgram program;
    disc.Press();
    ASSERT_FALSE(HasFatalFailure());

    INT standard = 0;
    ASSERT_EQ(disc.options->GetVideoStandard(&standard), S_OK);
    const int videoHeight = standard == 2 ? 576 : 480, designHeight = disc.aspect ? 576 : 768;
    const DvdNavProbe::ButtonRect expected{x * 720 / 1024, y * videoHeight / designHeight, (x + w) * 720 / 1024,
                                           (y + h) * videoHeight / designHeight};
    DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(disc.output.Path()));
    const DvdPlace main = nav.Settle();
    ASSERT_EQ(main.kind, DvdPlace::Menu);
    const std::vector<DvdNavProbe::ButtonRect> rects = nav.MenuButtonRects();
    INT frames = 0;
    ASSERT_EQ(editor->CurrentPage()->GetFrameHighlightCount(&frames), S_OK);
    const int number = frames + highlight + 1;
    ASSERT_LE(number, static_cast<int>(rects.size()));
    const DvdNavProbe::ButtonRect& shown = rects[number - 1];
    SCOPED_TRACE(::testing::Message() << "button " << number << " highlighted at " << Describe(shown) << ", moved to "
                                      << Describe(expected));
    EXPECT_NEAR(shown.left, expected.left, 2);
    EXPECT_NEAR(shown.top, expected.top, 2);
    EXPECT_NEAR(shown.right, expected.right, 2);
    EXPECT_NEAR(shown.bottom, expected.bottom, 2);

    // Still the title page: a frame for each of the two titles, then its buttons.
    const DvdPlace reached = nav.Activate(number);
    ASSERT_EQ(reached.kind, DvdPlace::Menu);
    EXPECT_GT(reached.buttons, main.buttons);
}

} // namespace
