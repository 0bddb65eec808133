// Menu items and menus over the window layer's menu objects. A menu's handle
// is built from its items on demand and built again when they change; items
// are found again from WM_COMMAND and owner-draw messages by their command.
#include "vcl/Menus.h"

#include <map>

#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace vcl {

namespace {

// Maps each live item's command to the item. Being a function-local static, the map is built on
// first use, so it exists before the first item registers itself.
std::map<UINT, TMenuItem*>& Commands()
{
    static std::map<UINT, TMenuItem*> commands;
    return commands;
}

// Hands out the next free command in 1..0x7FFF and records the item under it. The range fits the
// low word of WM_COMMAND and leaves 0 unused.
UINT NewCommand(TMenuItem* item)
{
    static UINT next = 0;
    // Counts on and wraps: 0 gives 1, and 0x7FFF % 0x7FFF + 1 gives 1 again. After a wrap, numbers
    // still held by live items are skipped.
    do next = next % 0x7FFF + 1;
    while (Commands().count(next));
    Commands()[next] = item;
    return next;
}

// Gives null for a command that has no live item, so a late message for a deleted item is ignored
// rather than reaching freed memory.
TMenuItem* ItemOf(UINT command)
{
    auto it = Commands().find(command);
    return it == Commands().end() ? nullptr : it->second;
}

// Gives the display name of a virtual key, or an empty string for a key not listed, which
// ShortCutToText takes as "no text".
String KeyName(WORD key)
{
    // The virtual key codes of letters and digits equal their character codes, so the key is its
    // own name.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return String(1, static_cast<char16_t>(key));
    if (key >= VK_F1 && key <= VK_F24) {
        // VK_F1 is 0x70, so key 0x74 gives 0x74 - 0x70 + 1 = 5, "F5".
        std::string n = "F" + std::to_string(key - VK_F1 + 1);
        return String(n.begin(), n.end());
    }
    switch (key) {
    case VK_BACK: return u"BkSp";
    case VK_TAB: return u"Tab";
    case VK_RETURN: return u"Enter";
    case VK_ESCAPE: return u"Esc";
    case VK_SPACE: return u"Space";
    case VK_PRIOR: return u"PgUp";
    case VK_NEXT: return u"PgDn";
    case VK_END: return u"End";
    case VK_HOME: return u"Home";
    case VK_LEFT: return u"Left";
    case VK_UP: return u"Up";
    case VK_RIGHT: return u"Right";
    case VK_DOWN: return u"Down";
    case VK_INSERT: return u"Ins";
    case VK_DELETE: return u"Del";
    default: return String();
    }
}

// The window that owns popup menus: their commands and owner drawing come here.
HWND PopupWindow()
{
    static HWND wnd = AllocateHWnd([](TMessage& m) {
        if (!TMenu::HandleMenuMessage(m)) m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
    });
    return wnd;
}

} // namespace

// Packs a key and its modifiers into one value: the key in the low byte, the sc flags added on
// top. FindShortCut compares these values whole, so the modifiers must match exactly.
TShortCut ShortCut(WORD key, TShiftState shift)
{
    TShortCut s = key & 0xFF;
    if (shift & (1u << ssShift)) s |= scShift;
    if (shift & (1u << ssCtrl)) s |= scCtrl;
    if (shift & (1u << ssAlt)) s |= scAlt;
    return s;
}

// The prefixes have a fixed order, so S with scCtrl and scShift reads "Shift+Ctrl+S". A key
// without a name gives an empty string, with no stray prefix.
String ShortCutToText(TShortCut shortCut)
{
    String name = KeyName(shortCut & 0xFF);
    if (name.empty()) return name;
    String prefix;
    if (shortCut & scShift) prefix += u"Shift+";
    if (shortCut & scCtrl) prefix += u"Ctrl+";
    if (shortCut & scAlt) prefix += u"Alt+";
    return prefix + name;
}

// ---- TMenuItem ----
TClass& TMenuItem::Class()
{
    static TClass cls = [] {
        TClass c(u"TMenuItem", &TComponent::Class(), [](TComponent* owner) { return new TMenuItem(owner); });
        Publisher<TMenuItem>(c)
            .Str(u"Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
            .Boolean(u"Checked", &TMenuItem::Checked, &TMenuItem::SetChecked)
            .Boolean(u"RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem)
            .Boolean(u"Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled)
            .Boolean(u"Visible", &TMenuItem::Visible, &TMenuItem::SetVisible)
            .Boolean(u"Default", &TMenuItem::Default, &TMenuItem::SetDefault)
            .Integer(u"ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex)
            .Integer(u"ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut)
            .Method(u"OnClick", &TMenuItem::OnClick)
            .Method(u"OnDrawItem", &TMenuItem::OnDrawItem)
            .Method(u"OnMeasureItem", &TMenuItem::OnMeasureItem);
        return c;
    }();
    return cls;
}

// The command is taken at construction and kept until destruction, so it stays the same however
// often the menu handle is rebuilt.
TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), m_command(NewCommand(this)) {}

TMenuItem::~TMenuItem()
{
    // Children go first, while this item is still whole, because each child's destructor calls
    // back into Remove here.
    Clear();
    if (m_parent) m_parent->Remove(this);
    Commands().erase(m_command);
}

// Any change of an item builds its menu again.
void TMenuItem::Changed()
{
    if (TMenu* menu = GetParentMenu()) menu->MenuChanged();
}

// Shared body of the plain setters: an equal value returns early, which spares rebuilding the
// menu. The member pointer is formed inside the setters, so this free function needs no access of
// its own.
template <class V>
static void Store(TMenuItem* item, V& field, V value, void (TMenuItem::*changed)())
{
    if (field == value) return;
    field = value;
    (item->*changed)();
}

void TMenuItem::SetCaption(const String& caption)
{
    Store(this, m_caption, caption, &TMenuItem::Changed);
}
void TMenuItem::SetRadioItem(bool on)
{
    Store(this, m_radioItem, on, &TMenuItem::Changed);
}
void TMenuItem::SetEnabled(bool on)
{
    Store(this, m_enabled, on, &TMenuItem::Changed);
}
void TMenuItem::SetVisible(bool on)
{
    Store(this, m_visible, on, &TMenuItem::Changed);
}
void TMenuItem::SetDefault(bool on)
{
    Store(this, m_default, on, &TMenuItem::Changed);
}
void TMenuItem::SetImageIndex(int index)
{
    Store(this, m_imageIndex, index, &TMenuItem::Changed);
}
void TMenuItem::SetShortCut(TShortCut s)
{
    Store(this, m_shortCut, s, &TMenuItem::Changed);
}

// Checking a radio item unchecks its checked siblings, as one group.
void TMenuItem::SetChecked(bool on)
{
    // Siblings' fields are written directly instead of through SetChecked, so the whole switch
    // causes a single Changed at the end. The group is every radio item under the same parent.
    if (on && m_radioItem && m_parent)
        for (TMenuItem* sibling : m_parent->m_items)
            if (sibling != this && sibling->m_radioItem) sibling->m_checked = false;
    m_checked = on;
    Changed();
}

// Position among the parent's items, or -1 for an item without a parent.
int TMenuItem::MenuIndex() const
{
    if (!m_parent) return -1;
    auto it = std::find(m_parent->m_items.begin(), m_parent->m_items.end(), this);
    return static_cast<int>(it - m_parent->m_items.begin());
}

// Throws for a null item as well as for one that already has a parent; Remove it there first. An
// index out of range is clamped: with 3 items, -1 inserts at 0 and 9 inserts at 3.
void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item || item->m_parent) throw EInvalidOperation(u"Menu item already has a parent");
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, item);
    item->m_parent = this;
    Changed();
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

// Only detaches: the item is not deleted and may be inserted elsewhere. An item that is not a
// direct child is ignored.
void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end()) return;
    // Changed runs after the item has left the list, so a rebuild started by it no longer includes
    // the item.
    m_items.erase(it);
    item->m_parent = nullptr;
    Changed();
}

// The destructor takes the item out of m_items through Remove, so nothing is erased here.
void TMenuItem::Delete(int index)
{
    delete Items(index);
}

// Each delete shrinks m_items through the child's destructor and Remove, which is what ends the
// loop. Going from the back avoids shifting the remaining items.
void TMenuItem::Clear()
{
    while (!m_items.empty()) delete m_items.back();
}

// Only the topmost item carries the menu pointer, set by TMenu's constructor on its root item, so
// the walk goes all the way up at any depth.
TMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* root = this;
    while (root->m_parent) root = root->m_parent;
    return root->m_menu;
}

void TMenuItem::Click()
{
    if (OnClick) OnClick(this);
}

// Adds this item and, recursively, its children to a native menu. An invisible item is left out
// together with its whole submenu.
void TMenuItem::AppendTo(HMENU menu, bool ownerDraw)
{
    if (!m_visible) return;
    String text = m_caption;
    // In a menu string, the tab moves what follows into the shortcut column.
    if (m_shortCut) text += u"\t" + ShortCutToText(m_shortCut);
    MENUITEMINFOW info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_DATA | MIIM_STRING;
    info.fType = IsLine() ? MFT_SEPARATOR
                          : (ownerDraw ? MFT_OWNERDRAW : MFT_STRING) | (m_radioItem ? MFT_RADIOCHECK : 0);
    info.fState = (m_checked ? MFS_CHECKED : 0) | (m_enabled ? 0 : MFS_GRAYED) | (m_default ? MFS_DEFAULT : 0);
    info.wID = m_command;
    // The command travels as item data rather than a pointer, so the owner-draw messages look the
    // item up through ItemOf and get null once it is gone.
    info.dwItemData = m_command;
    info.dwTypeData = text.data();
    if (!m_items.empty()) {
        // Once attached, the submenu belongs to its parent menu, so DestroyMenu on the top handle
        // in DropHandle frees it too.
        HMENU sub = CreatePopupMenu();
        for (TMenuItem* child : m_items) child->AppendTo(sub, ownerDraw);
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = sub;
    }
    // Inserting by position at the current item count appends, which keeps the order of m_items.
    InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
}

// Computes the default size of an owner-drawn item; its margins must agree with those in DrawItem.
void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height)
{
    if (IsLine()) {
        width = 10;
        height = 8;
        return;
    }
    TImageList* images = GetParentMenu() ? GetParentMenu()->Images() : nullptr;
    int imageWidth = images ? images->Width() : 16;
    // Without images the image column is 16 wide, so a caption 50 wide gives 16 + 12 + 50 + 8 =
    // 86. A shortcut text 40 wide adds 64, making 150.
    width = imageWidth + 12 + canvas->TextWidth(m_caption) + 8;
    if (m_shortCut) width += canvas->TextWidth(ShortCutToText(m_shortCut)) + 24;
    // The taller of text plus 6 and image plus 4 wins: text 15 high and images 16 high give
    // max(21, 20) = 21.
    height = std::max(canvas->TextExtent(u"Wg").cy + 6, images ? images->Height() + 4 : 0);
}

void TMenuItem::DrawItem(TCanvas* canvas, RECT rect, bool selected)
{
    TImageList* images = GetParentMenu() ? GetParentMenu()->Images() : nullptr;
    // A disabled item is not highlighted even when selected.
    bool lit = selected && m_enabled;
    canvas->Brush()->SetColor(lit ? clHighlight : clMenu);
    canvas->FillRect(rect);
    if (IsLine()) {
        int y = (rect.top + rect.bottom) / 2;
        canvas->Pen()->SetColor(clBtnShadow);
        canvas->MoveTo(rect.left + 2, y);
        canvas->LineTo(rect.right - 2, y);
        return;
    }
    int imageWidth = images ? images->Width() : 16;
    int middle = (rect.top + rect.bottom) / 2;
    // A valid image takes the place of the check mark. An index outside the list falls through to
    // the mark.
    if (images && m_imageIndex >= 0 && m_imageIndex < images->Count()) {
        images->Draw(canvas, rect.left + 2, middle - images->Height() / 2, m_imageIndex, m_enabled);
    } else if (m_checked) {
        canvas->Brush()->SetColor(lit ? clHighlightText : clMenuText);
        // Centres a 7 pixel mark in the image column: with rect.left 0 and width 16, x is 10 and
        // the mark spans 7 to 14, right edge excluded.
        int x = rect.left + 2 + imageWidth / 2;
        if (m_radioItem)
            canvas->Ellipse(x - 3, middle - 3, x + 4, middle + 4);
        else
            canvas->FillRect(RECT{x - 3, middle - 3, x + 4, middle + 4});
    }
    // A clear brush keeps the text from painting over the background filled above.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(!m_enabled ? clGrayText : lit ? clHighlightText : clMenuText);
    // Caption and shortcut share this rectangle, one aligned left and the other right; the 12 and
    // 8 match the margins in MeasureItem.
    RECT text{rect.left + imageWidth + 12, rect.top, rect.right - 8, rect.bottom};
    DrawTextW(canvas->Handle(), m_caption.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (m_shortCut) {
        String keys = ShortCutToText(m_shortCut);
        DrawTextW(canvas->Handle(), keys.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
}

// ---- TMenu ----
TClass& TMenu::Class()
{
    static TClass cls = [] {
        TClass c(u"TMenu", &TComponent::Class());
        Publisher<TMenu>(c)
            .Object(u"Images", &TMenu::Images, &TMenu::SetImages)
            .Boolean(u"OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw);
        return c;
    }();
    return cls;
}

// The root item is never shown itself; its children are the top level of the menu. It gets no
// owner component because the unique_ptr owns it.
TMenu::TMenu(TComponent* owner) : TComponent(owner), m_items(std::make_unique<TMenuItem>(nullptr))
{
    m_items->m_menu = this;
}

TMenu::~TMenu()
{
    // Cutting the link first means that the Changed calls from the dying items find no menu and do
    // not call back into this one.
    m_items->m_menu = nullptr;
    m_items.reset();
    DropHandle();
}

// Builds the native menu on demand and keeps it until DropHandle. The handle can change after any
// item change, so fetch it afresh instead of storing it.
HMENU TMenu::Handle()
{
    // A window destroys its attached menu along with itself, so a stored handle may be dead;
    // IsMenu detects that and a new one is built.
    if (m_handle && IsMenu(m_handle)) return m_handle;
    m_handle = IsPopup() ? CreatePopupMenu() : CreateMenu();
    for (TMenuItem* item : m_items->m_items) item->AppendTo(m_handle, IsOwnerDraw());
    return m_handle;
}

void TMenu::DropHandle()
{
    if (m_handle && IsMenu(m_handle)) DestroyMenu(m_handle);
    m_handle = nullptr;
}

// Only drops the handle; the next call to Handle builds it from the current items. TMainMenu
// extends this to refresh its window at once.
void TMenu::MenuChanged()
{
    DropHandle();
}

void TMenu::SetImages(TImageList* images)
{
    m_images = images;
    MenuChanged();
}

void TMenu::SetOwnerDraw(bool on)
{
    m_ownerDraw = on;
    // Owner drawing is fixed in each native item by AppendTo, so the handle has to be built again.
    MenuChanged();
}

// Commands are shared by all menus, so the item found must also belong to this one.
TMenuItem* TMenu::FindItem(UINT command) const
{
    TMenuItem* item = ItemOf(command);
    return item && item->GetParentMenu() == this ? item : nullptr;
}

namespace {

// Depth-first search in which the first match wins. A hidden or disabled item shuts off its whole
// subtree, and an item with children never matches itself, though its children may.
TMenuItem* FindShortCut(TMenuItem* parent, TShortCut shortCut)
{
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible() || !item->Enabled()) continue;
        if (item->Count() == 0 && item->ShortCut() == shortCut) return item;
        if (TMenuItem* found = FindShortCut(item, shortCut)) return found;
    }
    return nullptr;
}

} // namespace

bool TMenu::IsShortCut(WORD key, TShiftState shift)
{
    TShortCut shortCut = ShortCut(key, shift);
    // Items without a shortcut hold 0, so a zero key must not be searched for or it would match
    // the first of them.
    TMenuItem* item = (key & 0xFF) ? FindShortCut(m_items.get(), shortCut) : nullptr;
    if (item) item->Click();
    return item != nullptr;
}

// Serves the items of every menu, whichever window got the message. Returns false, leaving the
// message to the caller, when it is not a menu message or its item no longer exists.
bool TMenu::HandleMenuMessage(TMessage& m)
{
    switch (m.Msg) {
    case WM_COMMAND:
        // A nonzero LParam means a control sent the command, and a nonzero high word means an
        // accelerator or a notification; menu choices have both zero.
        if (m.LParam != 0 || HIWORD(m.WParam) != 0) return false;
        if (TMenuItem* item = ItemOf(LOWORD(m.WParam))) {
            item->Click();
            m.Result = 0;
            return true;
        }
        return false;
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
        TMenuItem* item = mis && mis->CtlType == ODT_MENU ? ItemOf(static_cast<UINT>(mis->itemData)) : nullptr;
        if (!item) return false;
        // WM_MEASUREITEM brings no device context, so a temporary memory one is made for measuring
        // text.
        HDC dc = CreateCompatibleDC(nullptr);
        TCanvas canvas;
        canvas.SetHandle(dc);
        int width = static_cast<int>(mis->itemWidth), height = static_cast<int>(mis->itemHeight);
        item->MeasureItem(&canvas, width, height);
        // The handler runs after the default measurement, so it receives those sizes and may
        // adjust them.
        if (item->OnMeasureItem) item->OnMeasureItem(item, &canvas, width, height);
        // The canvas lets go of the context before it is deleted.
        canvas.SetHandle(nullptr);
        DeleteDC(dc);
        mis->itemWidth = static_cast<UINT>(width);
        mis->itemHeight = static_cast<UINT>(height);
        m.Result = TRUE;
        return true;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        TMenuItem* item = dis && dis->CtlType == ODT_MENU ? ItemOf(static_cast<UINT>(dis->itemData)) : nullptr;
        if (!item) return false;
        TCanvas canvas;
        canvas.SetHandle(dis->hDC);
        bool selected = dis->itemState & ODS_SELECTED;
        // A handler replaces the default drawing completely, background included.
        if (item->OnDrawItem)
            item->OnDrawItem(item, &canvas, dis->rcItem, selected);
        else
            item->DrawItem(&canvas, dis->rcItem, selected);
        canvas.SetHandle(nullptr);
        m.Result = TRUE;
        return true;
    }
    default: return false;
    }
}

// ---- TMainMenu, TPopupMenu ----
TClass& TMainMenu::Class()
{
    static TClass cls(u"TMainMenu", &TMenu::Class(), [](TComponent* owner) { return new TMainMenu(owner); });
    return cls;
}

// Remembers the window so that later item changes reach it. With a null or destroyed window the
// menu is only detached from further updates.
void TMainMenu::SetWindow(HWND wnd)
{
    m_window = wnd;
    if (IsWindow(wnd)) ::SetMenu(wnd, Handle());
}

void TMainMenu::MenuChanged()
{
    // The old handle must go first, or Handle would return it unchanged. DrawMenuBar is then
    // needed because a changed bar is not repainted by itself.
    TMenu::MenuChanged();
    if (IsWindow(m_window)) {
        ::SetMenu(m_window, Handle());
        DrawMenuBar(m_window);
    }
}

TClass& TPopupMenu::Class()
{
    static TClass cls = [] {
        TClass c(u"TPopupMenu", &TMenu::Class(), [](TComponent* owner) { return new TPopupMenu(owner); });
        Publisher<TPopupMenu>(c).Method(u"OnPopup", &TPopupMenu::OnPopup);
        return c;
    }();
    return cls;
}

void TPopupMenu::Popup(int x, int y)
{
    // Runs before Handle, so items changed by the handler already appear in the menu about to
    // open.
    if (OnPopup) OnPopup(this);
    HWND owner = PopupWindow();
    TrackPopupMenu(Handle(), TPM_LEFTALIGN, x, y, 0, owner, nullptr);
    // The choice was posted to the popup window: run it now, as the caller
    // expects the item's OnClick to have run when Popup returns.
    MSG msg;
    while (PeekMessageW(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageW(&msg);
}

} // namespace vcl
