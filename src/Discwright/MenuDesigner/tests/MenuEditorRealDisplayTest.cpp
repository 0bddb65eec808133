// The menu editor on a real X display, with the floating font bar the menu
// step gives it: a person clicks a label of the "Ocean" template, types a
// new text into it and confirms it. The clicks and keys go through the X
// server and its window manager, which decide where the keyboard goes.
#include <chrono>

#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "MenuDesigner/FontBar.h"
#include "MenuEditing.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
using namespace std::chrono_literals;

struct MenuEditorOnScreen : ::testing::Test {
    struct FormDeleter {
        void operator()(vcl::TCustomForm* f) const { delete f; }
    };
    std::unique_ptr<vcl::TForm, FormDeleter> form{new vcl::TForm(vcl::Application(), 0)};
    lx::TLxTreeView* tree = new lx::TLxTreeView(form.get());
    lx::TLxPanel* host = new lx::TLxPanel(form.get());
    TMenuEditor* editor = nullptr;
    std::unique_ptr<TMenuMgr> mgr;
    testsupport::ScriptedUser user{10s};
    DWORD now = 100000;

    void SetUp() override
    {
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        form->SetName(u"MenuEditorForm");
        form->SetBounds(10, 10, 960, 520);
        tree->SetParent(form.get());
        tree->SetBounds(0, 0, 220, 480);
        host->SetParent(form.get());
        host->SetBounds(230, 0, 720, 480);
        mgr = std::make_unique<TMenuMgr>(tree, [this](IMenuMgr* model) {
            auto e = std::make_unique<TMenuEditor>(form.get(), host, model);
            editor = e.get();
            editor->Clock = [this] { return now; };
            editor->HostControl = form.get();
            editor->SetFontBar(&MenuFontBar());
            return e;
        });
        form->Show();
        user.WaitIdle();
    }
    void TearDown() override
    {
        CloseFontBar();
        user.WaitIdle();
        mgr.reset();
    }

    TDVDMenuPageEx2& Page() const { return *editor->GetPage(); }
    TDVDMenuLabelEx2* LabelOf(const std::u16string& text) const
    {
        for (auto* label : ItemsOf<TDVDMenuLabelEx2>(*editor))
            if (label->GetText() == text) return label;
        return nullptr;
    }
    POINT TextCentre(TDiagramItem* item) const
    {
        const PointF p = Page().PageToClient(item->GetBoundsRect().Centre());
        return {std::lround(p.x), std::lround(p.y)};
    }
    std::u16string ElementText(TDVDMenuLabelEx2* label) const
    {
        auto text = As<IMenuTextElement>(label->GetElement(), IID_IMenuTextElement);
        base::Bstr t;
        EXPECT_EQ(text->GetText(t.Out()), S_OK);
        return t.Str();
    }
};

// A click on the label's border band selects it and brings up the font bar,
// which leaves the keyboard with the page: Return opens the label's text,
// which the edit box shows whole (the label's own text hidden under it) and
// grows with as a person types; Return gives the label the new text. A click
// into the text opens it too, and Escape leaves it as it was.
TEST_F(MenuEditorOnScreen, ALabelIsClickedTypedIntoAndConfirmed)
{
    Project project({1});
    ApplyOcean(*mgr, project.sources.Get());
    ASSERT_FALSE(HasFatalFailure());
    user.WaitIdle();
    TDVDMenuLabelEx2* play = LabelOf(u"Play");
    ASSERT_TRUE(play);

    // The bar comes only a while after the page was built, and once the
    // manager has hidden the tools after the build.
    now += 5000;
    user.WaitUntil([&] { return !mgr->Timer()->Enabled(); }, "the page has settled");
    const PointF border = Page().PageToClient({play->Left() + 3, play->GetBoundsRect().Centre().y});
    user.Click(Page(), POINT{std::lround(border.x), std::lround(border.y)});
    EXPECT_TRUE(play->HasState(isSelected));
    EXPECT_FALSE(Page().IsEditing());
    user.WaitUntil([] { return FrmFontSet() && FrmFontSet()->Showing(); }, "the font bar shows");
    user.WaitIdle();
    EXPECT_EQ(GetActiveWindow(), form->Handle());

    user.Key(Qt::Key_Return);
    ASSERT_TRUE(Page().IsEditing());
    EXPECT_EQ(Page().EditBox()->Text(), u"Play");
    // The template's light text is typed on a dark box.
    EXPECT_EQ(Page().EditBox()->Color(), vcl::clBlack);
    const int narrow = Page().EditBox()->Width();
    Page().EditBox()->SelectAll();
    user.Type(u"Watch the whole film now");
    EXPECT_EQ(Page().EditBox()->Text(), u"Watch the whole film now");
    EXPECT_GT(Page().EditBox()->Width(), narrow);
    EXPECT_EQ(play->GetText(), u"Play");
    user.Key(Qt::Key_Return);
    EXPECT_FALSE(Page().IsEditing());
    EXPECT_EQ(play->GetText(), u"Watch the whole film now");
    EXPECT_EQ(ElementText(play), u"Watch the whole film now");

    user.Click(Page(), TextCentre(play));
    ASSERT_TRUE(Page().IsEditing());
    user.Key(Qt::Key_End);
    user.Type(u"!");
    EXPECT_EQ(Page().EditBox()->Text(), u"Watch the whole film now!");
    user.Key(Qt::Key_Escape);
    EXPECT_FALSE(Page().IsEditing());
    EXPECT_EQ(play->GetText(), u"Watch the whole film now");
}

} // namespace
