/*
 * Owner-draws menus in a flat style and puts that style on the menus of a form. TXpAllMenu holds
 * two TXpMenu objects, one for the main menu and one for popups, and hands them the menus it finds
 * among the form's components. SetMenu turns on owner drawing and walks the item tree, giving each
 * item handlers that call back into the TXpMenu, so the colours are read at paint time. The strip
 * behind the main menu's items is painted by Windows from a brush that PaintMenuBar creates and
 * TXpAllMenu keeps.
 */
#include "LxControls/XpMenu.h"

#include "ControlDraw.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

// Red, green and blue are all 183, so the byte order of TColor makes no difference here.
constexpr TColor kDisabledText = 0xB7B7B7;

// Leaves the canvas brush solid and in this colour; nothing is restored for the caller.
void Fill(TCanvas* canvas, const RECT& rect, TColor colour)
{
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(colour);
    canvas->FillRect(rect);
}

} // namespace

// ---------------------------------------------------------------- TXpMenu

TXpMenu::TXpMenu(TComponent* owner) : TComponent(owner) {}

// Detaching here withdraws the free notification, so the menu does not later notify a destroyed
// object.
TXpMenu::~TXpMenu()
{
    SetMenu(nullptr);
}

// The old menu must be released before m_menu is overwritten, and null simply detaches. Hook
// covers the items that exist at this moment; an item added later has no handler from here until
// SetMenu runs again.
void TXpMenu::SetMenu(TMenu* menu)
{
    if (m_menu) m_menu->RemoveFreeNotification(this);
    m_menu = menu;
    if (!m_menu) return;
    m_menu->FreeNotification(this);
    m_menu->SetOwnerDraw(true);
    const bool bar = dynamic_cast<TMainMenu*>(m_menu) != nullptr;
    TMenuItem* root = m_menu->Items();
    for (int i = 0; i < root->Count(); ++i) Hook(root->Items(i), bar);
}

// The bar flag holds for top-level items alone: the recursion passes false, so everything below a
// main menu's bar is drawn as a drop-down row. Bar items get no measure handler, which leaves
// their width without the icon column.
void TXpMenu::Hook(TMenuItem* item, bool bar)
{
    if (bar) {
        item->OnDrawItem = [this](TObject* s, TCanvas* c, RECT r, bool sel) {
            DrawBarItem(static_cast<TMenuItem*>(s), c, r, sel);
        };
        item->OnMeasureItem = nullptr;
    } else {
        item->OnDrawItem = [this](TObject* s, TCanvas* c, RECT r, bool sel) {
            DrawItem(static_cast<TMenuItem*>(s), c, r, sel);
        };
        item->OnMeasureItem = [this](TObject*, TCanvas* c, int& width, int&) { MeasureItem(c, width); };
    }
    for (int i = 0; i < item->Count(); ++i) Hook(item->Items(i), false);
}

// A menu freed first clears m_menu, so neither the destructor nor a later SetMenu touches a dead
// object.
void TXpMenu::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == m_menu) m_menu = nullptr;
}

void TXpMenu::MeasureItem(TCanvas*, int& width)
{
    // Adds to the width already passed in: room for the icon column plus 20 pixels. With a
    // Tabwidth of 24, a width of 80 becomes 124.
    width += Tabwidth + 20;
}

// The selected look: a frame in the side-line colour around the selection colour.
void TXpMenu::FillFrame(TCanvas* canvas, const RECT& rect)
{
    Fill(canvas, rect, SideLineColor);
    RECT inner = rect;
    // Shrinking by one pixel on all sides leaves the first fill visible as the frame: a 100 by 20
    // row gets a 98 by 18 centre.
    InflateRect(&inner, -1, -1);
    Fill(canvas, inner, SelectedColor);
}

// Paints back to front: background, caption and shortcut, radio mark, then image, so the later
// parts land on top of the fills. A disabled item never takes the selected look, even with the
// highlight on it.
void TXpMenu::DrawItem(TMenuItem* item, TCanvas* canvas, RECT r, bool selected)
{
    const bool lit = item->Enabled() && selected;
    if (lit) {
        FillFrame(canvas, r);
    } else {
        Fill(canvas, r, Tabcolor);
        Fill(canvas, RECT{r.left + Tabwidth, r.top, r.right, r.bottom}, BKcolor);
    }
    TFont* font = canvas->Font();
    font->SetColor(item->Enabled() ? FontColor : kDisabledText);
    const TFontStyles bold = 1u << fsBold;
    // Bold is cleared explicitly when not wanted, because the canvas font may still carry it from
    // a row drawn earlier.
    font->SetStyle(lit && ShowBold ? font->Style() | bold : font->Style() & ~bold);
    RECT text{r.left + Tabwidth + 5, r.top + 2, r.right, r.bottom};
    CanvasDrawText(canvas, item->Caption(), text, DT_LEFT | DT_SINGLELINE);
    // A shortcut of zero means none. The trailing spaces keep the right-aligned text off the row's
    // edge.
    if (item->ShortCut())
        CanvasDrawText(canvas, ShortCutToText(item->ShortCut()) + u"   ", text, DT_RIGHT | DT_SINGLELINE);
    if (item->RadioItem() && item->Checked()) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(clGray);
        // Working in sixths of the row height puts the mark in the middle third: a 24 pixel row
        // gives d = 4 and a square from 8 to 16.
        const int d = (r.bottom - r.top) / 6;
        canvas->RoundRect(r.left + 2 * d, r.top + 2 * d, r.left + 4 * d, r.top + 4 * d, 2, 2);
    }
    TMenu* menu = item->GetParentMenu();
    TImageList* images = menu ? menu->Images() : nullptr;
    // An index of -1 stands for no image, and one past the end of the list is skipped.
    if (images && item->ImageIndex() != -1 && item->ImageIndex() < images->Count())
        images->Draw(canvas, r.left + 2, r.top + 1, item->ImageIndex(), item->Enabled());
}

void TXpMenu::DrawBarItem(TMenuItem* item, TCanvas* canvas, RECT r, bool selected)
{
    if (item->Enabled() && selected)
        FillFrame(canvas, r);
    else
        Fill(canvas, r, BackGroundColor);
    canvas->Font()->SetColor(item->Enabled() ? FontColor : kDisabledText);
    RECT text{r.left + 5, r.top + 2, r.right, r.bottom};
    CanvasDrawText(canvas, item->Caption(), text, DT_LEFT | DT_SINGLELINE);
}

// ---------------------------------------------------------------- TXpAllMenu

TClass& TXpAllMenu::Class()
{
    // Built on the first call and shared afterwards, so callers get the same class object. The
    // lambda lets it be created from an owner alone, and the names given to Publisher are the keys
    // its properties are known by.
    static TClass cls = [] {
        using T = TXpAllMenu;
        TClass c(u"TXpAllMenu", &TComponent::Class(), [](TComponent* o) { return new T(o); });
        Publisher<T>(c)
            .Color(u"SelectedColor", &T::SelectedColor, &T::SetSelectedColor)
            .Color(u"BKcolor", &T::BKcolor, &T::SetBKcolor)
            .Color(u"Tabcolor", &T::Tabcolor, &T::SetTabcolor)
            .Integer(u"Tabwidth", &T::Tabwidth, &T::SetTabwidth)
            .Color(u"SideLineColor", &T::SideLineColor, &T::SetSideLineColor)
            .Color(u"CheckBoxColor", &T::CheckBoxColor, &T::SetCheckBoxColor)
            .Boolean(u"ShowBold", &T::ShowBold, &T::SetShowBold)
            .Color(u"FontColor", &T::FontColor, &T::SetFontColor)
            .Color(u"BackGroundColor", &T::BackGroundColor, &T::SetBackGroundColor)
            .Boolean(u"Active", &T::Active, &T::SetActive);
        return c;
    }();
    return cls;
}

TXpAllMenu::TXpAllMenu(TComponent* owner) : TComponent(owner), m_main(new TXpMenu(this)), m_popup(new TXpMenu(this)) {}

TXpAllMenu::~TXpAllMenu() = default;

// Goes to m_main alone because drop-down and popup rows do not use this colour. With no main menu
// attached the value is just stored, and PaintMenuBar picks it up when one arrives.
void TXpAllMenu::SetBackGroundColor(TColor colour)
{
    m_main->BackGroundColor = colour;
    if (auto* bar = dynamic_cast<TMainMenu*>(m_main->Menu())) PaintMenuBar(bar);
}

void TXpAllMenu::PaintMenuBar(TMainMenu* menu)
{
    // The menu refers to this brush without copying it, so it is held in a member and outlives the
    // call.
    m_brush.reset(CreateSolidBrush(ColorToRGB(m_main->BackGroundColor)));
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = m_brush.get();
    SetMenuInfo(menu->Handle(), &info);
    // Changing the menu info does not redraw a visible bar. The handle check avoids creating a
    // window just to repaint it.
    if (auto* form = dynamic_cast<TCustomForm*>(menu->Owner()); form && form->HandleAllocated())
        DrawMenuBar(form->Handle());
}

void TXpAllMenu::ActiveFormChanged(TCustomForm* form)
{
    if (!m_active || !form) return;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        if (auto* bar = dynamic_cast<TMainMenu*>(c)) {
            m_main->SetMenu(bar);
            PaintMenuBar(bar);
        } else if (auto* popup = dynamic_cast<TPopupMenu*>(c)) {
            m_popup->SetMenu(popup);
        }
    }
}

// Unlike ActiveFormChanged, this leaves the form's main menu alone.
void TXpAllMenu::ApplyToForm(TCustomForm* form)
{
    if (!m_active || !form) return;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* popup = dynamic_cast<TPopupMenu*>(form->Components(i))) m_popup->SetMenu(popup);
}

} // namespace lx
