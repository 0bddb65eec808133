// Menus: menu objects and their items, popup menus shown as QMenu (owner-drawn
// items measured and painted by the owner window through WM_MEASUREITEM and
// WM_DRAWITEM), the menu bar of a top-level window and its window menu.
#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "GdiInternal.h"
#include "Internal.h"
#include "base/WString.h"
#include "win32/Automation.h"

// Holds menus as heap objects in a registry keyed by their own address, so a handle counts as a
// menu just as long as the registry has it. The API functions edit a menu's item list; RunPopup
// copies that list into Qt menus through PopupBuilder and hands back the chosen command, while the
// bar functions lay the list out afresh whenever they draw, hit-test or open it. Sent messages and
// popup loops can run code that changes menus or destroys windows, which is why Live and IsWindow
// are asked again at several points after them.
struct HMENU__ {
    struct Item {
        UINT type = MFT_STRING;
        UINT state = 0;
        UINT id = 0;
        // Destroying the holding menu destroys this one too; RemoveMenu detaches it first and
        // leaves it alive.
        HMENU sub = nullptr;
        // The raw caption: '&' marks the mnemonic, and a shortcut text may follow a tab.
        std::u16string text;
        // The owner's own value, handed back in the measure and draw messages and not interpreted
        // here.
        ULONG_PTR data = 0;
    };
    std::vector<Item> items;
    bool popup = false;
    // Borrowed: DestroyMenu does not delete the brush. Null means the default background.
    HBRUSH background = nullptr;
    ULONG_PTR menuData = 0;
};

namespace win32 {
namespace {

std::map<HMENU, std::unique_ptr<HMENU__>>& Menus()
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& menus = *new std::map<HMENU, std::unique_ptr<HMENU__>>{};
    return menus;
}

// The window menus, made on first request, and the windows that show a menu bar.
std::map<HWND, HMENU>& SystemMenus()
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& menus = *new std::map<HWND, HMENU>{};
    return menus;
}

HMENU NewMenu(bool popup)
{
    auto menu = std::make_unique<HMENU__>();
    menu->popup = popup;
    // The handle is read before the move, which leaves `menu` empty.
    HMENU handle = menu.get();
    Menus()[handle] = std::move(menu);
    return handle;
}

// Looks the pointer up without following it, so a handle that has already been destroyed can be
// tested. It has to come before any access through the handle.
bool Live(HMENU menu)
{
    return menu && Menus().count(menu) != 0;
}

// The item by position or by command (searched through the submenus).
HMENU__::Item* Find(HMENU menu, UINT item, bool byPosition, HMENU* holder = nullptr)
{
    if (!Live(menu)) return nullptr;
    // A position counts within this menu alone; submenus are searched just for commands.
    if (byPosition) {
        if (item >= menu->items.size()) return nullptr;
        if (holder) *holder = menu;
        return &menu->items[item];
    }
    for (auto& it : menu->items) {
        // An item with a submenu does not match by its own id, only through what it contains. The
        // search goes depth first in item order, so of duplicate ids the first one met wins. The
        // pointer returned goes into the item vector and is good only until that vector changes.
        if (!it.sub && it.id == item) {
            if (holder) *holder = menu;
            return &it;
        }
        if (it.sub)
            if (auto* found = Find(it.sub, item, false, holder)) return found;
    }
    return nullptr;
}

// Changes just the fields named in the mask, so the same function serves a fresh item and an
// existing one.
void Apply(HMENU__::Item& item, const MENUITEMINFOW& info)
{
    if (info.fMask & (MIIM_FTYPE | MIIM_TYPE)) item.type = info.fType;
    if (info.fMask & MIIM_STATE) item.state = info.fState;
    if (info.fMask & MIIM_ID) item.id = info.wID;
    if (info.fMask & MIIM_SUBMENU) item.sub = info.hSubMenu;
    if (info.fMask & MIIM_DATA) item.data = info.dwItemData;
    // MIIM_TYPE carries a caption only for plain items; with a separator or an owner-drawn item
    // the text stays as it was. A null pointer gives an empty caption.
    if ((info.fMask & MIIM_STRING) || ((info.fMask & MIIM_TYPE) && !(info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW))))
        item.text = info.dwTypeData ? std::u16string(info.dwTypeData) : std::u16string();
}

// Which item an action of a shown popup stands for: a copy, as the owner may
// change or destroy the menu while the popup shows.
struct Shown {
    HMENU menu;
    HMENU__::Item item;
};

// A QMenu that remembers which action the style is asked about: Qt sets up
// the style option of an item right before it measures or paints it.
class OwnerMenu : public QMenu {
public:
    using QMenu::QMenu;
    const QAction* Current() const { return m_current; }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        // The style option has no link to its QAction, so it is noted here for
        // OwnerDrawStyle::Lookup to read in the style call that follows. The method is const in
        // Qt, hence the mutable field.
        m_current = action;
        QMenu::initStyleOption(option, action);
    }

private:
    mutable const QAction* m_current = nullptr;
};

// Builds one QMenu level from a menu; submenus fill when they are about to show.
class PopupBuilder {
public:
    explicit PopupBuilder(HWND owner) : m_owner(owner) {}

    // Rebuilds one level from scratch. It runs once for the top menu and again each time a submenu
    // is about to show, so the owner gets WM_INITMENUPOPUP first and its changes to the menu are
    // in the list when the items are read.
    void Fill(QMenu* menu, HMENU source, int index, bool system)
    {
        if (m_owner && IsWindow(m_owner))
            SendMessageW(m_owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(source), MAKELPARAM(index, system));
        // clear() deletes actions, so their entries must go first: a later action could get the
        // same address and be taken for the old item.
        for (const QAction* a : menu->actions()) shown.erase(a);
        menu->clear();
        // The owner may have destroyed the menu while handling the message; the popup then stays
        // empty.
        if (!Live(source)) return;
        if (source->background) {
            QPalette pal = menu->palette();
            pal.setBrush(QPalette::Window, BrushFor(nullptr, source->background, Target{}));
            menu->setPalette(pal);
        }
        QActionGroup* radios = nullptr;
        for (size_t i = 0; i < source->items.size(); ++i) {
            const auto& item = source->items[i];
            if (item.type & MFT_SEPARATOR) {
                menu->addSeparator();
                // A separator ends a radio group: of radio items A, B, separator, C, the first two
                // share a group and C gets a new one. Separators get no entry in `shown`, which
                // leaves their drawing to Qt.
                radios = nullptr;
                continue;
            }
            QString text = QString::fromStdU16String(item.text);
            QAction* action = nullptr;
            if (item.sub) {
                auto* sub = new OwnerMenu(text, menu);
                // Qt does not pass a widget's style on to its children, so without this the
                // owner-drawn items of a submenu would be drawn by Qt.
                sub->setStyle(menu->style());
                menu->addMenu(sub);
                // Handle and position are copied for the lambda, because `item` refers into a
                // vector that may have changed when the submenu opens.
                HMENU subMenu = item.sub;
                int at = static_cast<int>(i);
                QObject::connect(sub, &QMenu::aboutToShow, sub,
                                 [this, sub, subMenu, at, system] { Fill(sub, subMenu, at, system); });
                action = sub->menuAction();
            } else {
                action = menu->addAction(text);
                UINT id = item.id;
                QObject::connect(action, &QAction::triggered, [this, id] { chosen = id; });
            }
            action->setEnabled(!(item.state & MFS_GRAYED));
            // Only a checked item is made checkable, so an unchecked one shows no empty box.
            action->setCheckable(item.state & MFS_CHECKED);
            action->setChecked(item.state & MFS_CHECKED);
            if (item.type & MFT_RADIOCHECK) {
                if (!radios) radios = new QActionGroup(menu);
                radios->addAction(action);
            }
            QFont f = menu->font();
            f.setBold(item.state & MFS_DEFAULT);
            action->setFont(f);
            shown[action] = Shown{source, item};
        }
    }

    HWND Owner() const { return m_owner; }
    // Keyed by the address of the action; sizeFromContents and drawControl find their item here.
    std::map<const QAction*, Shown> shown;
    // 0 stands for no choice, so an item whose id is 0 gives the same answer as a dismissed popup.
    UINT chosen = 0;

private:
    HWND m_owner;
};

// The selection comes from Qt at the moment of painting, the rest from the copied item. A grayed
// item reports both grayed and disabled.
UINT ItemState(const QStyleOptionMenuItem& o, const HMENU__::Item& item)
{
    UINT state = 0;
    if (o.state & QStyle::State_Selected) state |= ODS_SELECTED;
    if (item.state & MFS_GRAYED) state |= ODS_GRAYED | ODS_DISABLED;
    if (item.state & MFS_CHECKED) state |= ODS_CHECKED;
    if (item.state & MFS_DEFAULT) state |= ODS_DEFAULT;
    return state;
}

// Sends WM_DRAWITEM for an item into an image of the item's size.
QImage DrawOwnerItem(HWND owner, HMENU menu, const HMENU__::Item& item, QSize size, UINT state, COLORREF back)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Filled first, so that whatever the owner leaves unpainted shows the menu's background.
    image.fill(ToQColor(back));
    HBITMAP bitmap = BitmapFromImage(image);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = item.id;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    // For a menu item this field carries the menu handle, not a window.
    dis.hwndItem = reinterpret_cast<HWND>(menu);
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, size.width(), size.height()};
    dis.itemData = item.data;
    SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    // The bitmap leaves the DC before either is deleted, and the image is taken from it before
    // DeleteObject frees it.
    SelectObject(dc, old);
    DeleteDC(dc);
    QImage result = *BitmapImage(bitmap);
    DeleteObject(bitmap);
    return result;
}

// The struct goes in with the proposed size, so an owner that does not answer the message gets
// that size back.
QSize MeasureOwnerItem(HWND owner, const HMENU__::Item& item, QSize initial)
{
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_MENU;
    mis.itemID = item.id;
    mis.itemWidth = static_cast<UINT>(initial.width());
    mis.itemHeight = static_cast<UINT>(initial.height());
    mis.itemData = item.data;
    SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    return QSize(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
}

// Owner-drawn items are measured and painted by the owner window; the others
// are Qt's.
class OwnerDrawStyle : public QProxyStyle {
public:
    explicit OwnerDrawStyle(PopupBuilder& builder) : m_builder(builder) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type != CT_MenuItem) return base;
        const auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const Shown* s = o ? Lookup(widget, *o) : nullptr;
        if (!s || !(s->item.type & MFT_OWNERDRAW)) return base;
        // Qt's content width and its finished item height are the proposal; the owner may replace
        // both.
        return MeasureOwnerItem(m_builder.Owner(), s->item, QSize(size.width(), base.height()));
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const Shown* s = element == CE_MenuItem && o ? Lookup(widget, *o) : nullptr;
        if (!s || !(s->item.type & MFT_OWNERDRAW)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // Fill may have put the menu's own brush into this palette, so the colour follows a
        // background set by SetMenuInfo.
        COLORREF back = FromQRgb(o->palette.color(QPalette::Window).rgb());
        painter->drawImage(o->rect.topLeft(), DrawOwnerItem(m_builder.Owner(), s->menu, s->item, o->rect.size(),
                                                            ItemState(*o, s->item), back));
    }

private:
    // Depends on OwnerMenu having noted the action just before this style call. For another kind
    // of widget, or an action without an entry, it answers null and Qt does the work.
    const Shown* Lookup(const QWidget* widget, const QStyleOptionMenuItem&) const
    {
        const auto* menu = dynamic_cast<const OwnerMenu*>(widget);
        if (!menu) return nullptr;
        auto it = m_builder.shown.find(menu->Current());
        return it == m_builder.shown.end() ? nullptr : &it->second;
    }

    PopupBuilder& m_builder;
};

// How a menu opened from the menu bar by the keyboard was left without a
// choice: for the neighbouring bar item (Left, Right) or back to the bar (Esc).
struct BarExit {
    // -1 for the item to the left, 1 for the right, 0 for no move.
    int move = 0;
    bool escaped = false;
};

// Left and Right in a menu of the bar move to the neighbouring menu, as
// Escape moves back to the bar; a submenu keeps Left and Right its own.
class BarPopupKeys : public QObject {
public:
    BarPopupKeys(QMenu& popup, BarExit& exit) : m_popup(popup), m_exit(exit) { popup.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != &m_popup || e->type() != QEvent::KeyPress) return false;
        int key = static_cast<QKeyEvent*>(e)->key();
        QAction* active = m_popup.activeAction();
        // Right on an enabled item with a submenu is not taken, so Qt opens that submenu; on other
        // items it leaves for the next bar item.
        if (key == Qt::Key_Left || (key == Qt::Key_Right && !(active && active->menu() && active->isEnabled())))
            m_exit.move = key == Qt::Key_Left ? -1 : 1;
        else if (key == Qt::Key_Escape)
            m_exit.escaped = true;
        else
            return false;
        // Closing ends exec() in RunPopup, which then returns 0, and OpenBarItem reads from the
        // BarExit what to do next.
        m_popup.close();
        return true;
    }

private:
    QMenu& m_popup;
    BarExit& m_exit;
};

// `barExit`: the menu belongs to the menu bar and was opened by the
// keyboard: its first item is chosen, and how it was left is told.
UINT RunPopup(HMENU menu, POINT at, HWND owner, bool system, BarExit* barExit = nullptr)
{
    EnsureApplication();
    // The popup refers to the style and the style to the builder. Locals are destroyed in reverse
    // order, so this order of declaration keeps each one alive as long as it is used.
    PopupBuilder builder(owner);
    OwnerDrawStyle style(builder);
    OwnerMenu popup;
    popup.setStyle(&style);
    builder.Fill(&popup, menu, 0, system);
    if (owner && IsWindow(owner)) SendMessageW(owner, WM_ENTERMENULOOP, system ? FALSE : TRUE, 0);
    std::optional<BarPopupKeys> keys;
    if (barExit) {
        keys.emplace(popup, *barExit);
        // The first enabled item is made active, so that Enter and the arrows work at once.
        for (QAction* a : popup.actions())
            if (!a->isSeparator() && a->isEnabled()) {
                popup.setActiveAction(a);
                break;
            }
    }
    popup.exec(QPoint(at.x, at.y));
    // The popup ran its own event loop, in which the owner may have been destroyed.
    if (owner && IsWindow(owner)) SendMessageW(owner, WM_EXITMENULOOP, FALSE, 0);
    return builder.chosen;
}

// ---- The menu bar ----
constexpr int kBarPadding = 7;

struct BarItem {
    RECT rect; // window coordinates
    size_t index;
};

// Places the items side by side from the band's left edge. No item is skipped, so entry n of the
// result is item n of the menu, which OpenBarItem relies on. With a text 30 wide, the padding of 7
// on both sides gives 44, and an item starting at 4 puts the next one at 48.
std::vector<BarItem> LayoutBar(HWND wnd, const RECT& band)
{
    std::vector<BarItem> items;
    HMENU menu = wnd->menu;
    if (!Live(menu)) return items;
    QFontMetrics fm(FontOf(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    int x = band.left;
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const auto& item = menu->items[i];
        QString text = StripPrefix(QString::fromStdU16String(item.text), 0).text;
        int width = fm.horizontalAdvance(text) + 2 * kBarPadding;
        if (item.type & MFT_OWNERDRAW)
            width = MeasureOwnerItem(wnd, item, QSize(width, band.bottom - band.top)).width();
        items.push_back(BarItem{RECT{x, band.top, x + width, band.bottom}, i});
        x += width;
    }
    return items;
}

// The screen point of the bar item a person reads as `caption`, for
// program-driving tools.
bool LocateBarItem(HWND top, const std::u16string& caption, POINT& screen)
{
    if (!IsWindow(top) || !IsWindowVisible(top) || !Live(top->menu)) return false;
    RECT wr;
    GetWindowRect(top, &wr);
    for (const BarItem& b : LayoutBar(top, MenuBarRect(top))) {
        // The shortcut after the tab is cut off and the mnemonic marker removed, so the comparison
        // sees only the caption as read.
        QString text = QString::fromStdU16String(top->menu->items[b.index].text).section(u'\t', 0, 0);
        if (base::WEqualsNoCase(StripPrefix(text, 0).text.toStdU16String(), caption)) {
            // The centre of the item, moved from window to screen coordinates: with the window at
            // 100 and an item from 48 to 92, x is 100 + 70 = 170.
            screen = POINT{wr.left + (b.rect.left + b.rect.right) / 2, wr.top + (b.rect.top + b.rect.bottom) / 2};
            return true;
        }
    }
    return false;
}

// Installed as the layer loads, so that it is there before any tool looks.
const bool g_barLocatorInstalled = (SetMenuBarLocator(LocateBarItem), true);

// ---- Keyboard use of the menu bar ----
// One menu bar at a time takes the keyboard: its hot item is highlighted,
// arrows, Enter and mnemonics are its own until Esc, Alt, F10, a click or an
// opened menu end it.
struct BarKeys {
    // Null while no bar has the keyboard; `hot` has a meaning only when this is set.
    HWND top = nullptr;
    size_t hot = 0;
};
BarKeys g_barKeys;

// The state is replaced before either redraw is asked for, since DrawMenuBarBand reads it. The
// previous window is redrawn only if it differs, to lose its highlight.
void SetBarKeys(HWND top, size_t hot)
{
    HWND before = g_barKeys.top;
    g_barKeys = BarKeys{top, hot};
    if (before && before != top && IsWindow(before)) DrawMenuBar(before);
    if (top) DrawMenuBar(top);
}

// The bar item whose '&' marker names this character (case-insensitive).
std::optional<size_t> MnemonicItem(HMENU menu, QChar ch)
{
    for (size_t i = 0; i < menu->items.size(); ++i) {
        QString caption = QString::fromStdU16String(menu->items[i].text).section(u'\t', 0, 0);
        TextLine line = StripPrefix(caption, 0);
        // A negative position means the caption has no marker. If two items share a letter, the
        // first is taken.
        if (line.underline >= 0 && line.text[line.underline].toCaseFolded() == ch.toCaseFolded()) return i;
    }
    return std::nullopt;
}

// Opens the bar item's menu below it, or chooses a plain item. From the
// keyboard, Left and Right go on to the neighbouring menus and Esc goes back
// to the bar.
void OpenBarItem(HWND wnd, size_t index, bool keyboard)
{
    // The bar gives up the keyboard before a menu opens, since the popup handles its own keys.
    SetBarKeys(nullptr, 0);
    SendMessageW(wnd, WM_INITMENU, reinterpret_cast<WPARAM>(wnd->menu), 0);
    for (;;) {
        // Checked on every pass: the messages and the last popup may have destroyed the window or
        // shortened the menu.
        if (!IsWindow(wnd) || !Live(wnd->menu) || index >= wnd->menu->items.size()) return;
        // A copy, because the item list may change while the popup runs.
        const auto item = wnd->menu->items[index];
        if (item.state & MFS_GRAYED) return;
        if (!item.sub) {
            PostMessageW(wnd, WM_COMMAND, item.id, 0);
            return;
        }
        RECT wr;
        GetWindowRect(wnd, &wr);
        std::vector<BarItem> bar = LayoutBar(wnd, MenuBarRect(wnd));
        const RECT& r = bar[index].rect;
        BarExit exit;
        if (UINT id = RunPopup(item.sub, POINT{wr.left + r.left, wr.top + r.bottom}, wnd, false,
                               keyboard ? &exit : nullptr)) {
            PostMessageW(wnd, WM_COMMAND, id, 0);
            return;
        }
        // Escape returns to the bar with the same item hot.
        if (exit.escaped) SetBarKeys(wnd, index);
        // A mouse opening passes no BarExit, so `move` stays 0 and the loop ends after one popup.
        if (!exit.move || !IsWindow(wnd)) return;
        // Adding size - 1 steps left without going below zero. Of 3 items, Left from 0 gives (0 +
        // 2) % 3 = 2 and Right from 2 gives 0.
        index = (index + (exit.move > 0 ? 1 : bar.size() - 1)) % bar.size();
    }
}

} // namespace

void KeyMenu(HWND top, LPARAM lParam)
{
    if (!Live(top->menu) || top->menu->items.empty()) return;
    size_t count = top->menu->items.size();
    if (HIWORD(lParam)) {
        // The high word counts from 1: 1 opens item 0. A number past the end opens the last item.
        OpenBarItem(top, std::min<size_t>(HIWORD(lParam) - 1u, count - 1), true);
    } else if (WCHAR ch = LOWORD(lParam)) {
        if (std::optional<size_t> index = MnemonicItem(top->menu, QChar(ch))) OpenBarItem(top, *index, true);
    } else {
        // With neither a number nor a character this is a toggle: the same window's bar gives the
        // keyboard up, another one takes it at its first item.
        SetBarKeys(g_barKeys.top == top ? nullptr : top, 0);
    }
}

void EndMenuBarKeys()
{
    if (g_barKeys.top) SetBarKeys(nullptr, 0);
}

// Runs the bar's keyboard mode while it is on. True means the key is used up, including keys that
// do nothing here, so they do not reach the window behind the bar.
bool MenuBarTakesKey(HWND top, WPARAM vk, bool down, const QString& text)
{
    if (!g_barKeys.top) return false;
    // A key for another window, or a menu that has gone or become empty, ends the mode and lets
    // the key pass.
    if (g_barKeys.top != top || !IsWindow(top) || !Live(top->menu) || top->menu->items.empty()) {
        EndMenuBarKeys();
        return false;
    }
    if (!down) {
        // Alt or F10 let go ends the mode they did not start.
        if (vk == VK_MENU || vk == VK_F10) EndMenuBarKeys();
        return true;
    }
    size_t count = top->menu->items.size(), hot = g_barKeys.hot;
    // Opening waits for the key to be over, as a menu runs its own loop.
    auto open = [top](size_t index) { PostMessageW(top, WM_SYSCOMMAND, SC_KEYMENU, MAKELPARAM(0, index + 1)); };
    switch (vk) {
    // `hot` is unsigned, so count is added before 1 is taken off: with 4 items, Left from 0 gives
    // 3.
    case VK_LEFT: SetBarKeys(top, (hot + count - 1) % count); break;
    case VK_RIGHT: SetBarKeys(top, (hot + 1) % count); break;
    case VK_RETURN:
    case VK_DOWN:
    case VK_UP: open(hot); break;
    case VK_ESCAPE: EndMenuBarKeys(); break;
    case VK_MENU:
    // The press is only swallowed; the mode ends when the key is let go.
    case VK_F10: break;
    default:
        if (!text.isEmpty() && text[0].isPrint())
            if (std::optional<size_t> index = MnemonicItem(top->menu, text[0])) open(*index);
        break;
    }
    return true;
}

int MenuBarHeight(HWND wnd)
{
    return Live(wnd->menu) ? GetSystemMetrics(SM_CYMENU) : 0;
}

void DrawMenuBarBand(HWND wnd, HDC dc, const RECT& band)
{
    HMENU menu = wnd->menu;
    if (!Live(menu)) return;
    FillRect(dc, &band, menu->background ? menu->background : GetSysColorBrush(COLOR_MENU));
    // Must be the font LayoutBar measures with, or the captions would not fit their rectangles.
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (const BarItem& b : LayoutBar(wnd, band)) {
        const auto& item = menu->items[b.index];
        bool hot = g_barKeys.top == wnd && g_barKeys.hot == b.index;
        if (item.type & MFT_OWNERDRAW) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_MENU;
            dis.itemID = item.id;
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ((item.state & MFS_GRAYED) ? ODS_GRAYED | ODS_DISABLED : 0) | (hot ? ODS_SELECTED : 0);
            dis.hwndItem = reinterpret_cast<HWND>(menu);
            dis.hDC = dc;
            // Unlike in a popup, the owner draws straight into the window's DC, so the rectangle
            // is in window coordinates and does not start at 0, 0.
            dis.rcItem = b.rect;
            dis.itemData = item.data;
            SendMessageW(wnd, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        RECT r = b.rect;
        if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        // Gray wins over the highlight colour, so a disabled item still looks disabled when it is
        // hot.
        SetTextColor(dc, GetSysColor((item.state & MFS_GRAYED) ? COLOR_GRAYTEXT
                                     : hot                     ? COLOR_HIGHLIGHTTEXT
                                                               : COLOR_MENUTEXT));
        DrawTextW(dc, item.text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, oldFont);
}

// A click on the bar opens the item's popup under it, or chooses a plain item.
void ClickMenuBar(HWND wnd, POINT screen)
{
    RECT band = MenuBarRect(wnd);
    RECT wr;
    GetWindowRect(wnd, &wr);
    // The layout is in window coordinates, so the screen point is moved there before the test. A
    // click beyond the last item hits nothing.
    POINT p{screen.x - wr.left, screen.y - wr.top};
    for (const BarItem& b : LayoutBar(wnd, band)) {
        if (PtInRect(&b.rect, p)) {
            OpenBarItem(wnd, b.index, false);
            return;
        }
    }
}

void ShowSystemMenu(HWND wnd, POINT screen)
{
    HMENU menu = GetSystemMenu(wnd, FALSE);
    // The states are worked out at each showing, since the window may have been maximized,
    // minimized or restyled since the last one.
    EnableMenuItem(menu, SC_RESTORE, (wnd->maximized || wnd->minimized) ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(menu, SC_MAXIMIZE, (wnd->style & WS_MAXIMIZEBOX) && !wnd->maximized ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(menu, SC_MINIMIZE, (wnd->style & WS_MINIMIZEBOX) && !wnd->minimized ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(menu, SC_SIZE, (wnd->style & WS_THICKFRAME) && !wnd->maximized ? MF_ENABLED : MF_GRAYED);
    if (UINT id = RunPopup(menu, screen, wnd, true))
        PostMessageW(wnd, WM_SYSCOMMAND, id, MAKELPARAM(screen.x, screen.y));
}

namespace {

void ForgetSystemMenu(HWND wnd)
{
    auto it = SystemMenus().find(wnd);
    if (it != SystemMenus().end()) {
        // DestroyMenu changes only the registry of menus, so the iterator into this map is still
        // good for the erase.
        DestroyMenu(it->second);
        SystemMenus().erase(it);
    }
}

} // namespace

// The window is going: its window menu and its menu bar go with it.
void ForgetMenusOf(HWND wnd)
{
    if (Live(wnd->menu)) DestroyMenu(wnd->menu);
    wnd->menu = nullptr;
    ForgetSystemMenu(wnd);
}

} // namespace win32

using namespace win32;

HMENU CreateMenu()
{
    return NewMenu(false);
}
HMENU CreatePopupMenu()
{
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU menu)
{
    if (!win32::Live(menu)) return FALSE;
    // The submenus are collected first, as erasing the menu frees its item list. Erasing before
    // going down also means that a menu reached again is no longer live, so the recursion ends.
    std::vector<HMENU> subs;
    for (const auto& item : menu->items)
        if (item.sub) subs.push_back(item.sub);
    Menus().erase(menu);
    for (HMENU sub : subs) DestroyMenu(sub);
    return TRUE;
}

BOOL IsMenu(HMENU menu)
{
    return win32::Live(menu);
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCWSTR text)
{
    if (!win32::Live(menu)) return FALSE;
    HMENU__::Item item;
    // One flag word carries both type and state; each field takes just its own bits.
    item.type = flags & (MFT_SEPARATOR | MFT_OWNERDRAW);
    item.state = flags & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT);
    if (flags & MF_POPUP)
        item.sub = reinterpret_cast<HMENU>(idOrSubMenu);
    else
        item.id = static_cast<UINT>(idOrSubMenu);
    // For an owner-drawn item the text argument is a value for the owner, so it is stored as it is
    // and not read as a string.
    if (flags & MF_OWNERDRAW)
        item.data = reinterpret_cast<ULONG_PTR>(text);
    else if (text && !(flags & MF_SEPARATOR))
        item.text = text;
    menu->items.push_back(std::move(item));
    return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info)
{
    if (!win32::Live(menu) || !info) return FALSE;
    size_t at = menu->items.size();
    if (byPosition) {
        // A position past the end appends: 10 in a menu of 3 items becomes 3.
        at = std::min<size_t>(item, menu->items.size());
    } else {
        // Unlike Find, this looks at this menu alone and also matches items that hold a submenu.
        // Without a match the new item goes to the end.
        for (size_t i = 0; i < menu->items.size(); ++i)
            if (menu->items[i].id == item) {
                at = i;
                break;
            }
    }
    HMENU__::Item fresh;
    Apply(fresh, *info);
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info)
{
    auto* found = Find(menu, item, byPosition);
    if (!found || !info) return FALSE;
    // A replaced submenu is not destroyed; it stays alive under its own handle.
    Apply(*found, *info);
    return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info)
{
    auto* found = Find(menu, item, byPosition);
    if (!found || !info) return FALSE;
    // These fields are filled whatever the mask says; only the text depends on it.
    info->fType = found->type;
    info->fState = found->state;
    info->wID = found->id;
    info->hSubMenu = found->sub;
    info->dwItemData = found->data;
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (info->dwTypeData && info->cch > 0) {
            // One place is kept for the terminator: a caption of 5 with cch 4 gives 3 characters
            // and a zero.
            size_t n = std::min<size_t>(found->text.size(), info->cch - 1);
            std::copy_n(found->text.data(), n, info->dwTypeData);
            info->dwTypeData[n] = 0;
        }
        // The full length is reported even when the text was cut or no buffer was given, so a
        // caller can ask for the size first and then fetch the text.
        info->cch = static_cast<UINT>(found->text.size());
    }
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    return win32::Live(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    // A negative position becomes a very large unsigned one, which Find turns down as out of
    // range.
    auto* item = Find(menu, static_cast<UINT>(position), true);
    if (!item) return static_cast<UINT>(-1);
    return item->sub ? static_cast<UINT>(-1) : item->id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    auto* item = Find(menu, static_cast<UINT>(position), true);
    return item ? item->sub : nullptr;
}

namespace {

BOOL Take(HMENU menu, UINT item, UINT flags, bool destroy)
{
    HMENU holder = nullptr;
    auto* found = Find(menu, item, flags & MF_BYPOSITION, &holder);
    if (!found) return FALSE;
    // Read before the erase, after which `found` no longer points at this item.
    HMENU sub = found->sub;
    // With a command id the item may lie in a nested submenu, so it is erased from the menu that
    // holds it, at the index its address gives.
    holder->items.erase(holder->items.begin() + (found - holder->items.data()));
    if (destroy && sub) DestroyMenu(sub);
    return TRUE;
}

} // namespace

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags)
{
    return Take(menu, item, flags, false);
}
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags)
{
    return Take(menu, item, flags, true);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    auto* found = Find(menu, item, flags & MF_BYPOSITION);
    if (!found) return static_cast<DWORD>(-1);
    DWORD old = found->state & MFS_CHECKED;
    found->state = (found->state & ~MFS_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    auto* found = Find(menu, item, flags & MF_BYPOSITION);
    if (!found) return -1;
    BOOL old = static_cast<BOOL>(found->state & MFS_GRAYED);
    // Disabled and grayed are kept as one state: either flag sets it, and neither clears it.
    found->state = (found->state & ~MFS_GRAYED) | (flags & (MF_GRAYED | MF_DISABLED) ? MFS_GRAYED : 0);
    return old;
}

BOOL SetMenuInfo(HMENU menu, const MENUINFO* info)
{
    if (!win32::Live(menu) || !info) return FALSE;
    // A std::function, because a lambda cannot call itself by name. The mask is applied again at
    // each level, so its submenu bit carries the change all the way down.
    std::function<void(HMENU)> apply = [&](HMENU m) {
        if (info->fMask & MIM_BACKGROUND) m->background = info->hbrBack;
        if (info->fMask & MIM_MENUDATA) m->menuData = info->dwMenuData;
        if (info->fMask & MIM_APPLYTOSUBMENUS)
            for (const auto& item : m->items)
                if (win32::Live(item.sub)) apply(item.sub);
    };
    apply(menu);
    return TRUE;
}

BOOL GetMenuInfo(HMENU menu, MENUINFO* info)
{
    if (!win32::Live(menu) || !info) return FALSE;
    info->hbrBack = menu->background;
    info->dwMenuData = menu->menuData;
    return TRUE;
}

BOOL SetMenu(HWND wnd, HMENU menu)
{
    if (!IsWindow(wnd) || wnd->parent || (menu && !win32::Live(menu))) return FALSE;
    // The former menu is not destroyed and is the caller's again; the one set here goes with the
    // window in ForgetMenusOf.
    wnd->menu = menu;
    // Nothing moves; SWP_FRAMECHANGED has the frame worked out again, as the bar's height comes or
    // goes.
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetMenu(HWND wnd)
{
    return IsWindow(wnd) && win32::Live(wnd->menu) ? wnd->menu : nullptr;
}

BOOL DrawMenuBar(HWND wnd)
{
    if (!IsWindow(wnd)) return FALSE;
    RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return TRUE;
}

HMENU GetSystemMenu(HWND wnd, BOOL revert)
{
    if (!IsWindow(wnd)) return nullptr;
    if (revert) {
        // Reverting only discards the menu; the next call without `revert` builds the standard
        // one.
        ForgetSystemMenu(wnd);
        return nullptr;
    }
    // A window menu the caller has destroyed fails the Live test and is built anew.
    if (auto it = SystemMenus().find(wnd); it != SystemMenus().end() && win32::Live(it->second)) return it->second;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
    AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_DEFAULT, SC_CLOSE, u"&Close\tAlt+F4");
    SystemMenus()[wnd] = menu;
    return menu;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    if (!win32::Live(menu)) return FALSE;
    UINT id = RunPopup(menu, POINT{x, y}, owner, false);
    // With TPM_RETURNCMD the choice is the return value and no message is posted.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    if (id && !(flags & TPM_NONOTIFY) && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, id, 0);
    // Tells whether something was chosen, so a popup closed without a choice gives FALSE.
    return id != 0;
}
