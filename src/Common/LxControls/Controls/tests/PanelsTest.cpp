// The panel's skin lookup and transparency, dragging onto a panel, the
// group box's frame, caption and client area, the list box's and the memo's
// borders and skinned scroll bars.
#include <gtest/gtest.h>

#include "LxControls/LxMemo.h"
#include "LxControls/LxPanels.h"
#include "ControlsFixture.h"

using namespace vcl;
using namespace lx;
using lxtest::PanelsFormTest;

namespace {

// Colours as the surface holds them: red, green, blue without alpha.
QRgb Rgb(TColor colour)
{
    // ColorToRGB turns a system colour into a real one first. A COLORREF keeps red in its lowest
    // byte and a QRgb keeps blue there, so the bytes are swapped: clRed, 0x0000FF, becomes
    // 0xFF0000.
    const COLORREF c = ColorToRGB(colour);
    return (static_cast<QRgb>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
QRgb Rgb(int r, int g, int b)
{
    return Rgb(static_cast<TColor>(RGB(r, g, b)));
}

TEST_F(PanelsFormTest, ThePanelTakesItsLookFromTheSkinPart)
{
    // The form is the owner and frees the panel, so the test must not delete it.
    auto* panel = new TLxPanel(m_form.get());
    panel->SetParent(m_form.get());
    // The default part has alpha edges: transparent, and so double buffered.
    EXPECT_TRUE(panel->Transparent());
    EXPECT_TRUE(panel->DoubleBuffered());
    // Reading the name back drops an index of zero, so "Panel4(0)" gives "Panel4", while
    // "Panel(7)" keeps its suffix even though no part is found for it.
    const struct {
        const char16_t* skin;
        bool transparentBefore;
        bool part, transparent;
        const char16_t* name;
    } steps[] = {
        {u"Panel2", true, true, false, u"Panel2"},         {u"Panel4(0)", true, true, false, u"Panel4"},
        {u"NoSuchItem", true, false, true, u"NoSuchItem"}, // no part: Transparent stays as it was
        {u"Panel(7)", false, false, false, u"Panel(7)"},   {u"Panel", false, true, true, u"Panel"},
    };
    // The steps share one panel, so each name must differ from the one before it: setting the name
    // the panel already has would leave Transparent alone and the step would prove nothing.
    for (const auto& s : steps) {
        SCOPED_TRACE(testsupport::ScriptedUser::Narrow(s.skin));
        // Must come before SetSkinName. The two names without a part start from opposite values,
        // true and false, which shows that the value is kept and not merely reset to a default.
        panel->SetTransparent(s.transparentBefore);
        panel->SetSkinName(s.skin);
        EXPECT_EQ(panel->SkinPart() != nullptr, s.part);
        EXPECT_EQ(panel->Transparent(), s.transparent);
        EXPECT_EQ(panel->SkinName(), s.name);
    }
}

TEST_F(PanelsFormTest, SettingThePanelsCurrentSkinNameChangesNothing)
{
    auto& card = Get<TLxPanel>(u"CardPanel");
    ASSERT_TRUE(card.Transparent());
    // Looking up "Panel" again would turn Transparent back on, so a value that stays false shows
    // that the setter returned early.
    card.SetTransparent(false);
    for (const char16_t* same : {u"Panel", u"Panel(0)"}) {
        card.SetSkinName(same);
        EXPECT_FALSE(card.Transparent());
    }
    EXPECT_EQ(card.SkinName(), u"Panel");
}

TEST_F(PanelsFormTest, PanelsPaintTheirPartOverTheParent)
{
    auto& card = Get<TLxPanel>(u"CardPanel");
    auto& host = Get<TLxPanel>(u"PlayerPanel");
    // The card is white inside its frame; its rounded corner shows the form.
    EXPECT_EQ(m_user.Pixel(card, card.Width() - 20, card.Height() - 6), Rgb(255, 255, 255));
    EXPECT_EQ(m_user.Pixel(card, 0, 0), Rgb(m_form->Color()));
    // The video host is the skin's dark colour.
    EXPECT_LT(qGray(m_user.Pixel(host, host.Width() / 2, host.Height() / 2)), 60);
}

TEST_F(PanelsFormTest, APanelTakesDropsThroughItsDragEvents)
{
    auto& card = Get<TLxPanel>(u"CardPanel");
    auto& host = Get<TLxPanel>(u"PlayerPanel");
    // With dmAutomatic the mouse press itself begins the drag; no handler has to call BeginDrag.
    host.SetDragMode(dmAutomatic);
    TObject* dropped = nullptr;
    // A control without this handler refuses the drop, and OnDragDrop would then not run.
    card.OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
    card.OnDragDrop = [&](TObject*, TObject* source, int, int) { dropped = source; };
    m_user.Drag(host, card, POINT{30, 30}, POINT{220, 40});
    EXPECT_EQ(dropped, &host);
}

TEST_F(PanelsFormTest, TheGroupBoxFrameStartsAtHalfTheCaptionHeight)
{
    auto& group = Get<TLxGroupBox>(u"SettingGroup");
    const int x = group.Width() - 30; // right of the caption
    // Walks down one column and gives the first row that is not the form's colour. If the column
    // holds no frame the result is -1, which fails each of the checks below.
    auto frameTop = [&] {
        for (int y = 0; y < group.Height(); ++y)
            if (m_user.Pixel(group, x, y) != Rgb(m_form->Color())) return y;
        return -1;
    };
    const int withCaption = frameTop();
    EXPECT_GT(withCaption, 3);
    group.SetCaption(u"");
    // Painted at once, so that the next scan sees the frame for the empty caption.
    group.Repaint();
    EXPECT_EQ(frameTop(), 0); // no caption: half of an empty caption height
    // Without a skin part the classic frame sits half a text line down.
    group.SetSkinName(u"NoSuchItem");
    group.Repaint();
    // The caption is still empty here, so the distance comes from the classic frame's own text
    // line.
    EXPECT_GT(frameTop(), 3);
}

TEST_F(PanelsFormTest, TheGroupBoxClientAreaLeavesCaptionAndBorder)
{
    auto& group = Get<TLxGroupBox>(u"SettingGroup");
    auto* inner = new TLxPanel(m_form.get());
    inner->SetParent(&group);
    // Filling the client area makes the panel's bounds show exactly what the group box reserves
    // for its caption and border.
    inner->SetAlign(alClient);
    // The client rectangle itself is not reduced by the border. With a right edge of 200 the inner
    // panel is 196 wide with Ctl3D and 198 without.
    const RECT client = group.ClientRect();
    EXPECT_EQ(inner->Left(), 2); // Ctl3D: two pixels
    EXPECT_GT(inner->Top(), 2);
    EXPECT_EQ(inner->Width(), client.right - 4);
    // The aligned child must follow at once: its bounds are read without waiting for messages.
    group.SetCtl3D(false);
    EXPECT_EQ(inner->Left(), 1);
    EXPECT_EQ(inner->Width(), client.right - 2);
}

TEST_F(PanelsFormTest, TheGroupBoxAcceleratorFocusesItsFirstControl)
{
    auto& group = Get<TLxGroupBox>(u"SettingGroup");
    group.SetCaption(u"&Setting");
    // Focus starts outside the group, so that finding it on the combo box proves the accelerator
    // moved it.
    Get<TLxListBox>(u"TemplateList").SetFocus();
    // The lower-case letter matches "&Setting". A result of 1 means the key was taken, 0 that it
    // was left for other controls.
    EXPECT_EQ(group.Perform(CM_DIALOGCHAR, u's', 0), 1);
    m_user.WaitIdle();
    EXPECT_TRUE(m_user.StateOf(Get<TWinControl>(u"BurnerCombo")).focused);
    EXPECT_EQ(group.Perform(CM_DIALOGCHAR, u'x', 0), 0);
}

TEST_F(PanelsFormTest, TheListBoxBorderAndScrollBars)
{
    auto& list = Get<TLxListBox>(u"TemplateList");
    // The border colour is used only without Ctl3D, so the pixel checks below depend on this.
    ASSERT_FALSE(list.Ctl3D());
    EXPECT_EQ(list.ScrollBar()->Handle(), list.Handle());
    EXPECT_EQ(m_user.Pixel(list, 0, list.Height() / 2), Rgb(list.BorderColor()));
    list.SetBorderColor(clRed);
    EXPECT_EQ(m_user.Pixel(list, 0, list.Height() / 2), Rgb(255, 0, 0));
    EXPECT_TRUE(GetWindowLongW(list.Handle(), GWL_STYLE) & WS_BORDER);
    // With Ctl3D the system's edge stays.
    list.SetCtl3D(true);
    EXPECT_TRUE(GetWindowLongW(list.Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_NE(m_user.Pixel(list, 0, list.Height() / 2), Rgb(255, 0, 0));
    EXPECT_EQ(list.ScrollBar()->Handle(), list.Handle()); // attached to the new window
}

TEST_F(PanelsFormTest, TheListBoxDrawsOwnerDrawnItemsAndReportsDoubleClicks)
{
    auto& list = Get<TLxListBox>(u"TemplateList");
    std::vector<int> drawn;
    list.OnDrawItem = [&](TWinControl*, int index, const RECT&, TOwnerDrawState) { drawn.push_back(index); };
    list.SetStyle(lbOwnerDrawFixed);
    list.SetTopIndex(0);
    list.Repaint();
    m_user.WaitIdle();
    // Stops here when nothing was drawn, as front() of an empty vector is undefined.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), 0);
    int doubleClicks = 0;
    list.OnDblClick = [&](TObject*) { ++doubleClicks; };
    const RECT item = list.ItemRect(1);
    m_user.Click(list, POINT{30, item.top + 4});
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(doubleClicks, 0);
    // Sent directly, so the result does not hang on the system's double click time. SendMessageW
    // returns after the handler ran, and the count can be read at once.
    SendMessageW(list.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, item.top + 4));
    EXPECT_EQ(doubleClicks, 1);
}

TEST_F(PanelsFormTest, AFlatMemoKeepsItsBorderUnderTheText)
{
    auto& memo = Get<TLxMemo>(u"ErrorMemo");
    memo.SetBorderColor(clRed);
    const RECT client = memo.ClientRect();
    // Samples the top left corner and the middles of the left, right and top sides.
    auto border = [&] {
        // Window coordinates: the client area starts at the window's corner (no edge).
        return std::vector<QRgb>{m_user.Pixel(memo, 0, 0), m_user.Pixel(memo, 0, client.bottom / 2),
                                 m_user.Pixel(memo, client.right - 1, client.bottom / 2),
                                 m_user.Pixel(memo, client.right / 2, 0)};
    };
    const std::vector<QRgb> red(4, Rgb(255, 0, 0));
    EXPECT_EQ(border(), red);
    memo.SetFocus();
    m_user.WaitIdle();
    // The caret goes to the start of the first line, so that the typed text is painted right
    // beside the top and left borders.
    m_user.Key(Qt::Key_Home, Qt::ControlModifier);
    m_user.Type(u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    EXPECT_EQ(border(), red);
    EXPECT_EQ(memo.ScrollBar()->Handle(), memo.Handle());
}

TEST(LxMemo, ClearingWithoutAWindowKeepsTheLines)
{
    TLxMemo memo(nullptr);
    memo.Lines()->Add(u"kept");
    // With neither owner nor parent the memo has no window. Clear does nothing in that state and
    // must not create one either, so the line added before survives.
    memo.Clear();
    EXPECT_FALSE(memo.HandleAllocated());
    EXPECT_EQ(memo.Lines()->Count(), 1);
}

} // namespace
