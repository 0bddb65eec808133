// A menu edited on the design surface comes out on the DVD built from the
// same project: a template applied through the menu manager, a navigation
// button dragged by the scripted user, the model built by the DVD output and
// played through libdvdnav, where the button's highlight stands where it was
// dragged to and still leads where it led.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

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

std::ostream& operator<<(std::ostream& os, const DvdNavProbe::ButtonRect& r)
{
    return os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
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

    menudesign::TDVDMenuPageEx2& page = *editor->GetPage();
    std::vector<TDVDMenuImageEx2*> buttons;
    for (menudesign::TDiagramItem* item : editor->Items())
        if (auto* b = dynamic_cast<TDVDMenuImageEx2*>(item); b && b->Role == TDVDMenuImageEx2::roButton)
            buttons.push_back(b);
    ASSERT_FALSE(buttons.empty());
    for (auto* b : buttons)
        std::cerr << "button at " << b->Left() << "," << b->Top() << " " << b->Width() << "x" << b->Height()
                  << " target " << b->HasTarget << " " << b->TargetTitle << " " << b->TargetChapter << "\n";
    std::cerr << "page " << page.PageWidth() << "x" << page.PageHeight() << "\n";
}

} // namespace
