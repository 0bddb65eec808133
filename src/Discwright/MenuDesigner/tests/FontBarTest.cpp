// The font bar over the menu editor on the real menu model, media sources
// and composer, shown where the editor shows it over a selected label (the
// editor's own showing is tested on the menu step); the scripted user
// changes the label's family, size, colour and styles on it, restores the
// default and gives the font to every label; the model's text elements and
// the composer's picture of the page follow.
#include <chrono>
#include <stdexcept>

#include "LxControls/LxButtons.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "MenuEditing.h"
#include "MenuComposed.h"
#include "MenuDesigner/FontBar.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
using namespace std::chrono_literals;

LOGFONTW ElementFont(TDVDMenuLabelEx2* label)
{
    LOGFONTW lf{};
    auto text = As<IMenuTextElement>(label->GetElement(), IID_IMenuTextElement);
    EXPECT_TRUE(text);
    if (text) EXPECT_EQ(text->GetFont(&lf), S_OK);
    return lf;
}

// The point size of the element's font (its LOGFONT height is in pixels).
int ElementSize(TDVDMenuLabelEx2* label)
{
    vcl::TFont font;
    font.SetHeight(-std::abs(ElementFont(label).lfHeight));
    return font.Size();
}

DWORD ElementColour(TDVDMenuLabelEx2* label)
{
    DWORD rgb = 0;
    auto text = As<IMenuTextElement>(label->GetElement(), IID_IMenuTextElement);
    if (text) EXPECT_EQ(text->GetColor(&rgb), S_OK);
    return rgb;
}

struct FontBarTest : ::testing::Test {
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
        SetFontBarClock([this] { return now; });
        form->SetBounds(10, 10, 960, 520);
        tree->SetParent(form.get());
        tree->SetBounds(0, 0, 220, 480);
        host->SetParent(form.get());
        host->SetBounds(230, 0, 720, 480);
        mgr = std::make_unique<TMenuMgr>(tree, [this](IMenuMgr* model) {
            auto e = std::make_unique<TMenuEditor>(form.get(), host, model);
            editor = e.get();
            editor->Clock = [this] { return now; };
            // Not given the bar: its own timed showing would race the tests' showings.
            editor->HostControl = form.get();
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
        SetFontBarClock(nullptr);
    }

    void Apply(Project& project)
    {
        ApplyOcean(*mgr, project.sources.Get());
        user.WaitIdle();
    }
    TDVDMenuPageEx2& Page() const { return *editor->GetPage(); }
    std::vector<TDVDMenuLabelEx2*> Labels() const
    {
        std::vector<TDVDMenuLabelEx2*> out;
        for (TDiagramItem* item : editor->Items())
            if (auto* label = dynamic_cast<TDVDMenuLabelEx2*>(item)) out.push_back(label);
        return out;
    }
    void StepCombo(vcl::TWinControl& combo, Qt::Key key)
    {
        combo.SetFocus();
        user.WaitIdle();
        user.Key(key);
        user.WaitIdle();
    }
    // The bar straight where the editor would show it.
    TfrmFontSet& ShowBarAt(TDVDMenuLabelEx2* label)
    {
        MenuFontBar().ShowFor(label, POINT{400, 300}, form.get());
        user.WaitIdle();
        if (!FrmFontSet()) throw std::runtime_error("the font bar did not show");
        return *FrmFontSet();
    }
    Composed ComposeShown() const
    {
        return ComposePage(editor->CurrentPage(), std::lround(Page().PageWidth()), std::lround(Page().PageHeight()));
    }
    RECT LabelRect(TDVDMenuLabelEx2* label) const
    {
        return {std::lround(label->Left()), std::lround(label->Top()), std::lround(label->Left() + label->Width()),
                std::lround(label->Top() + label->Height())};
    }
};

TEST_F(FontBarTest, TheBarChangesALabelsSizeColourAndStylesAndTheComposerShowsIt)
{
    Project project({1});
    Apply(project);
    TDVDMenuLabelEx2* label = Labels().at(0);
    TfrmFontSet& bar = ShowBarAt(label);
    EXPECT_EQ(bar.Element(), label);
    EXPECT_EQ(bar.cbxSize->Text(), base::Utf8ToUtf16(std::to_string(std::lround(label->FontSizeEx()))));
    EXPECT_EQ(bar.cbxName->Text(), label->Font()->Name());
    const Composed before = ComposeShown();

    // A bigger size from the list.
    const int sizeBefore = label->Font()->Size();
    StepCombo(*bar.cbxSize, Qt::Key_Down);
    const int size = FontBarSizes().at(bar.cbxSize->ItemIndex());
    EXPECT_GT(size, sizeBefore);
    EXPECT_EQ(label->Font()->Size(), size);
    EXPECT_EQ(ElementSize(label), size);

    // Another colour.
    StepCombo(*bar.ccbColor, Qt::Key_Down);
    const vcl::TColor colour = bar.ccbColor->Selected();
    ASSERT_NE(colour, lx::kNoColorSelected);
    EXPECT_EQ(ElementColour(label), static_cast<DWORD>(colour & 0xFFFFFF));
    EXPECT_EQ(label->Font()->Color(), colour);

    // Bold toggled twice: the other button of the pair shows each time.
    const bool bold = ElementFont(label).lfWeight >= FW_BOLD;
    ASSERT_EQ(bar.sbtnBlod->Visible(), bold);
    ASSERT_NE(bar.sbtnNoBlod->Visible(), bold);
    for (bool on : {!bold, bold}) {
        user.Click(on ? *bar.sbtnNoBlod : *bar.sbtnBlod);
        user.WaitIdle();
        EXPECT_EQ(bar.sbtnBlod->Visible(), on);
        EXPECT_NE(bar.sbtnNoBlod->Visible(), on);
        EXPECT_EQ(ElementFont(label).lfWeight >= FW_BOLD, on);
    }
    ASSERT_TRUE(bar.sbtnNoStatic->Visible());
    user.Click(*bar.sbtnNoStatic);
    user.WaitIdle();
    EXPECT_TRUE(ElementFont(label).lfItalic);

    // The disc's picture of the page changed where the label is, and only there.
    const Composed after = ComposeShown();
    const RECT r = LabelRect(label);
    EXPECT_GT(ChangedPixels(before, after, r.left, r.top, r.right, r.bottom), 20);
    EXPECT_EQ(ChangedPixels(before, after, 0, 0, after.width, 20), 0);
}

TEST_F(FontBarTest, ASizeTheListLacksIsKeptWhenAnotherChoiceIsApplied)
{
    Project project({1});
    Apply(project);
    TDVDMenuLabelEx2* label = Labels().at(0);
    vcl::TFont odd;
    odd.Assign(label->Font());
    odd.SetSize(11);
    label->ApplyFont(&odd);
    TfrmFontSet& bar = ShowBarAt(label);
    EXPECT_EQ(bar.cbxSize->ItemIndex(), -1);

    StepCombo(*bar.cbxName, Qt::Key_Down);
    const std::u16string name = bar.cbxName->Items()->Strings(bar.cbxName->ItemIndex());
    EXPECT_EQ(std::u16string(ElementFont(label).lfFaceName), name);
    EXPECT_EQ(label->Font()->Size(), 11);
    EXPECT_EQ(ElementSize(label), 11);
}

TEST_F(FontBarTest, ApplyToAllGivesEveryLabelTheFontAndDefaultRestoresTheElements)
{
    Project project({1, 1, 1});
    Apply(project);
    const auto labels = Labels();
    ASSERT_GE(labels.size(), 2u);
    TfrmFontSet& bar = ShowBarAt(labels.at(0));
    StepCombo(*bar.cbxName, Qt::Key_Down);
    const std::u16string name = bar.cbxName->Items()->Strings(bar.cbxName->ItemIndex());
    user.Click(*bar.btnApplyAll);
    user.WaitIdle();
    for (auto* each : Labels()) {
        EXPECT_EQ(each->Font()->Name(), name);
        EXPECT_EQ(std::u16string(ElementFont(each).lfFaceName), name);
    }

    // Default takes the element's font back into the bar and shows it.
    bar.WorkingFont()->SetName(u"something else");
    user.Click(*bar.btnDefault);
    user.WaitIdle();
    EXPECT_EQ(bar.WorkingFont()->Name(), name);
    EXPECT_EQ(bar.cbxName->Text(), name);
}

// The name box holds the label's family name whole, the colour box its
// swatch and the name of the custom entry that a template's own colour
// shows; the boxes and the buttons stay apart and inside the bar.
TEST_F(FontBarTest, TheNameAndColourBoxesShowTheirWholeText)
{
    Project project({1});
    Apply(project);
    TfrmFontSet& bar = ShowBarAt(Labels().at(0));
    auto textWidth = [](vcl::TControl& control, const vcl::String& text) {
        vcl::TBitmap scratch;
        scratch.SetSize(1, 1);
        scratch.Canvas()->Font()->Assign(control.Font());
        return scratch.Canvas()->TextWidth(text);
    };
    constexpr int kDropButton = 20;
    EXPECT_EQ(bar.cbxName->Text(), u"DejaVu Sans");
    EXPECT_GE(bar.cbxName->Width(), textWidth(*bar.cbxName, bar.cbxName->Text()) + kDropButton);
    ASSERT_EQ(bar.ccbColor->ItemIndex(), 0);
    const vcl::String custom = bar.ccbColor->Items()->Get(0);
    EXPECT_GE(bar.ccbColor->Width(), bar.ccbColor->Height() + 5 + textWidth(*bar.ccbColor, custom) + kDropButton);
    auto right = [](vcl::TControl* c) { return c->Left() + c->Width(); };
    EXPECT_LT(right(bar.cbxName), bar.cbxSize->Left());
    EXPECT_LT(right(bar.cbxSize), bar.ccbColor->Left());
    EXPECT_LE(right(bar.ccbColor), bar.ClientWidth());
    EXPECT_LT(right(bar.btnDefault), bar.btnApplyAll->Left());
    EXPECT_LE(right(bar.btnApplyAll), bar.ClientWidth());
}

TEST_F(FontBarTest, OneShowingASecondAndEscapeFreesTheBar)
{
    Project project({1});
    Apply(project);
    TDVDMenuLabelEx2* label = Labels().at(0);
    ShowFontBarAt(300, 400, label);
    ShowFontBarAt(500, 500, label);
    user.WaitIdle();
    TfrmFontSet* bar = FrmFontSet();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Left(), 300);
    EXPECT_EQ(bar->Top() + bar->Height(), 400);
    EXPECT_GE(bar->ClientWidth(), 226); // wider where the names need it
    EXPECT_EQ(bar->ClientHeight(), 77);
    // Dragged from anywhere but its controls, the icon buttons included.
    auto hit = [&](vcl::TControl& control, int x, int y) {
        const POINT p = control.ClientToScreen(POINT{x, y});
        return SendMessageW(bar->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    };
    EXPECT_EQ(hit(*bar, 2, 2), HTCAPTION);
    vcl::TControl& icon = bar->sbtnBlod->Visible() ? static_cast<vcl::TControl&>(*bar->sbtnBlod) : *bar->sbtnNoBlod;
    EXPECT_EQ(hit(icon, 5, 5), HTCLIENT);

    now += 1000;
    ShowFontBarAt(400, 500, label);
    EXPECT_EQ(FrmFontSet(), bar);
    EXPECT_EQ(bar->Left(), 400);

    ShowFontBarAt(0, 0, nullptr);
    EXPECT_EQ(bar->Left(), 400);

    // Near the screen's right edge the bar stays whole on the screen.
    now += 1000;
    const RECT work = vcl::Screen()->WorkAreaRect();
    ShowFontBarAt(work.right - 20, 500, label);
    EXPECT_EQ(bar->Left() + bar->Width(), work.right);

    bar->SetFocus();
    user.WaitIdle();
    user.Key(Qt::Key_Escape);
    user.WaitIdle();
    EXPECT_EQ(FrmFontSet(), nullptr);
    now += 1000;
    ShowFontBarAt(320, 420, label);
    ASSERT_TRUE(FrmFontSet());
    EXPECT_EQ(FrmFontSet()->Element(), label);
}

TEST_F(FontBarTest, ALabelThatLeavesThePageLeavesTheBarWithoutIt)
{
    Project project({1});
    Apply(project);
    TDVDMenuLabelEx2* label = Labels().at(0);
    ShowFontBarAt(300, 400, label);
    ASSERT_TRUE(FrmFontSet());
    mgr->EnterTitlePage(); // the page is built again: its labels are freed
    user.WaitIdle();
    if (TfrmFontSet* bar = FrmFontSet()) {
        EXPECT_EQ(bar->Element(), nullptr);
        bar->ApplyFont();
        bar->ApplyToAll();
    }
}

} // namespace
