// The tab control: a strip of tabs on one side of a page frame (top, bottom,
// left or right), in one row with scroll arrows when the tabs do not fit, or
// in several rows (multi-line; side tabs are always multi-line) where the row
// of the selected tab lies next to the page. Tabs carry text, an image from
// the control's image list, a value and a highlighted state; the parent hears
// of changes through WM_NOTIFY (TCN_SELCHANGING may refuse one) and may draw
// the tabs itself (TCS_OWNERDRAWFIXED, WM_DRAWITEM).
//
// The layout is worked out along the strip (u) and across it (v, from the
// outer edge towards the page) and mapped to the side the tabs are on.
#include <algorithm>
#include <numeric>
#include <vector>

#include "Engine.h"
#include "base/WString.h"

namespace comctl {
namespace {

// ArrowRect, MaxFirst and ScrollIntoView also subtract this from the row height to get the size of
// an arrow square, so changing it moves the arrows as well as the selected tab.
constexpr int kRaise = 2;      // the selected tab stands out by this much on three sides
constexpr int kMargin = 2;     // before the first tab along the strip
constexpr int kFrameInset = 4; // frame line and gap between the page frame and the display area
constexpr int kImageGap = 3;   // between a tab's image and its text

// What the parent set for a tab, followed by what Layout works out from it. The second half is
// stale after any change to text, image, font, padding or style until Layout has run again.
struct Tab {
    std::u16string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
    int length = 0; // along the strip, before rows are justified
    int row = 0;    // 0: the row of the first tabs
    // Start and end along the strip in client coordinates, end excluded. In a scrolled row the
    // tabs before m_first lie before the margin, so these can be negative.
    int u1 = 0, u2 = 0;
};

// The order of the values matters: PaintTab uses them as an index into its table of edges.
enum class Side { Top, Bottom, Left, Right };

class TabControl {
public:
    TabControl(HWND wnd, const CREATESTRUCTW& cs);
    ~TabControl();
    TabControl(const TabControl&) = delete;
    TabControl& operator=(const TabControl&) = delete;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    // Read from the window at each call and not kept, so Position and MultiLine follow a style
    // change at once. The layout and the side font do not, which is why WM_STYLECHANGED rebuilds
    // both.
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(m_wnd, GWL_STYLE)); }
    Side Position() const;
    bool Vertical() const { return Position() == Side::Left || Position() == Side::Right; }
    bool MultiLine() const { return (Style() & TCS_MULTILINE) || Vertical(); }
    int Count() const { return static_cast<int>(m_tabs.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    LRESULT Notify(UINT code, NMHDR* header = nullptr);
    void MakeSideFont();

    // Items
    int Insert(int index, const TCITEMW& item);
    bool Delete(int index);
    void DeleteAll();
    bool Set(int index, const TCITEMW& item);
    bool Get(int index, TCITEMW& item) const;
    void RemoveImage(int image);

    // Layout
    RECT Client() const;
    int Length() const; // the client along the strip
    int StripDepth() const { return kRaise + m_rows * m_rowHeight; }
    SIZE TextSize(const std::u16string& text) const;
    SIZE ImageSize() const;
    void Layout();
    void LayOutRows(int length);
    void LayOutScrolled(int length);
    int VisibleRow(int row) const;
    RECT Map(int u1, int v1, int u2, int v2) const;
    RECT ItemRect(int index) const;
    RECT ArrowRect(int which) const; // 0: forward (the last square), 1: back
    RECT DisplayRect(RECT r, bool larger) const;
    int HitTest(POINT p, UINT* flags) const;
    int MaxFirst() const;

    // Selection and input
    bool Select(int index, bool notify);
    void ScrollIntoView(int index);
    void Scroll(int first);
    void MouseDown(POINT p);
    void KeyDown(WPARAM key);
    void SetHot(int index);

    // Painting
    void Changed();
    void Paint(HDC dc);
    void PaintFrame(HDC dc) const;
    void PaintTab(HDC dc, int index) const;
    void PaintContent(HDC dc, int index, const RECT& r, bool selected) const;
    void PaintArrows(HDC dc) const;

    HWND m_wnd;
    // Indices into this vector are the tab numbers the parent uses. Insert and Delete therefore
    // have to move m_cursel and m_hot along with the tabs.
    std::vector<Tab> m_tabs;
    // Borrowed from the parent: the destructor does not destroy it, and TCM_SETIMAGELIST hands the
    // previous list back to the caller.
    HIMAGELIST m_images = nullptr;
    // Borrowed as well, as given by WM_SETFONT. Null stands for DefaultFont wherever a font is
    // selected into a DC.
    HFONT m_font = nullptr;
    HFONT m_sideFont = nullptr; // the font turned for side tabs
    // The width runs along the strip and the height across it, for side tabs too. A zero in either
    // makes Layout work that measure out from the content.
    SIZE m_fixed{0, 0};         // TCM_SETITEMSIZE
    SIZE m_padding{6, 3};
    // A negative value makes Layout use the image width plus padding as the minimum.
    int m_minWidth = -1;
    int m_rowHeight = 0;
    int m_rows = 1;
    int m_first = 0; // the first tab shown in one scrolled row
    // Set by the layout; MaxFirst, HitTest, ScrollIntoView and Paint all depend on it, so it has
    // to be settled before m_first is limited.
    bool m_arrows = false;
    int m_cursel = -1;
    int m_focus = -1;
    int m_hot = -1;
    bool m_focused = false;
    // While false, changes are still laid out but nothing is invalidated. Switching it back on
    // invalidates the whole control.
    bool m_redraw = true;
};

TabControl::TabControl(HWND wnd, const CREATESTRUCTW&) : m_wnd(wnd)
{
    MakeSideFont();
    Layout();
}

TabControl::~TabControl()
{
    DeleteObject(m_sideFont);
}

// Side tabs draw their text turned: rising on the left, falling on the right.
void TabControl::MakeSideFont()
{
    // The control owns this font, unlike m_font, so the old one goes before its replacement is
    // made.
    if (m_sideFont) DeleteObject(m_sideFont);
    LOGFONTW lf;
    GetObjectW(m_font ? m_font : DefaultFont(), sizeof(lf), &lf);
    // Escapement counts tenths of a degree anticlockwise: 900 turns the text upwards, 2700
    // downwards. A control with tabs on top or bottom gets a font turned by 900 too, but
    // PaintContent does not select it there.
    lf.lfEscapement = lf.lfOrientation = Position() == Side::Right ? 2700 : 900;
    m_sideFont = CreateFontIndirectW(&lf);
}

Side TabControl::Position() const
{
    DWORD style = Style();
    // TCS_RIGHT and TCS_BOTTOM are the same bit, so TCS_VERTICAL has to be looked at first to know
    // which of the two is meant.
    if (style & TCS_VERTICAL) return (style & TCS_RIGHT) ? Side::Right : Side::Left;
    return (style & TCS_BOTTOM) ? Side::Bottom : Side::Top;
}

// Callers with a longer structure pass its header, and the parent then receives a pointer to the
// whole of it. Without a parent the answer is 0, which Select takes as leave to change the
// selection.
LRESULT TabControl::Notify(UINT code, NMHDR* header)
{
    NMHDR plain;
    NMHDR* h = header ? header : &plain;
    h->hwndFrom = m_wnd;
    h->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(m_wnd));
    h->code = code;
    HWND parent = GetParent(m_wnd);
    return parent ? SendMessageW(parent, WM_NOTIFY, h->idFrom, reinterpret_cast<LPARAM>(h)) : 0;
}

// ---- Items ----

int TabControl::Insert(int index, const TCITEMW& item)
{
    if (index < 0) return -1;
    // A position past the end appends: with 3 tabs, index 9 becomes 3. The index returned is the
    // one really used.
    index = std::min(index, Count());
    Tab tab;
    // A blank tab goes in first so that Set can fill it by index. Set already lays out once, while
    // m_cursel still has its old value; the Changed at the end repeats this with the indices
    // moved.
    m_tabs.insert(m_tabs.begin() + index, tab);
    Set(index, item);
    // The first tab of a control is selected, as with the system control.
    if (Count() == 1)
        m_cursel = m_focus = 0;
    else if (m_cursel >= index)
        ++m_cursel;
    if (m_focus >= index) ++m_focus;
    if (m_hot >= index) ++m_hot;
    Changed();
    return index;
}

bool TabControl::Delete(int index)
{
    if (!Valid(index)) return false;
    m_tabs.erase(m_tabs.begin() + index);
    // As the system control does: deleting the selected tab leaves none selected.
    auto shift = [index](int& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(m_cursel);
    shift(m_focus);
    shift(m_hot);
    m_first = std::min(m_first, std::max(0, Count() - 1));
    Changed();
    return true;
}

void TabControl::DeleteAll()
{
    m_tabs.clear();
    m_cursel = m_focus = m_hot = -1;
    m_first = 0;
    Changed();
}

bool TabControl::Set(int index, const TCITEMW& item)
{
    if (!Valid(index)) return false;
    Tab& tab = m_tabs[index];
    // Fields outside the mask keep their values, so a tab inserted without TCIF_IMAGE stays at
    // image -1. A null text with TCIF_TEXT set empties the tab's text.
    if (item.mask & TCIF_TEXT) tab.text = item.pszText ? std::u16string(base::View(item.pszText)) : std::u16string();
    if (item.mask & TCIF_IMAGE) tab.image = item.iImage;
    if (item.mask & TCIF_PARAM) tab.param = item.lParam;
    // The state mask picks the bits to replace: with just TCIS_HIGHLIGHTED in it, the other state
    // bits survive whatever dwState holds.
    if (item.mask & TCIF_STATE) tab.state = (tab.state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
    Changed();
    return true;
}

bool TabControl::Get(int index, TCITEMW& item) const
{
    if (!Valid(index)) return false;
    const Tab& tab = m_tabs[index];
    if ((item.mask & TCIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        // One place is kept for the terminator: a buffer of 10 takes at most 9 characters of a
        // longer text. The earlier test for cchTextMax > 0 keeps this subtraction from going below
        // zero.
        size_t n = std::min(tab.text.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::copy_n(tab.text.begin(), n, item.pszText);
        item.pszText[n] = 0;
    }
    if (item.mask & TCIF_IMAGE) item.iImage = tab.image;
    if (item.mask & TCIF_PARAM) item.lParam = tab.param;
    if (item.mask & TCIF_STATE) item.dwState = tab.state & item.dwStateMask;
    return true;
}

// The image leaves the list: tabs showing it show none, later ones move down.
void TabControl::RemoveImage(int image)
{
    // If the list refuses the removal, the tabs keep their image numbers, so the two stay in step.
    if (!m_images || !ImageList_Remove(m_images, image)) return;
    for (Tab& tab : m_tabs) {
        if (tab.image == image)
            tab.image = -1;
        else if (tab.image > image)
            --tab.image;
    }
    Changed();
}

// ---- Layout ----

RECT TabControl::Client() const
{
    RECT r;
    GetClientRect(m_wnd, &r);
    return r;
}

int TabControl::Length() const
{
    RECT c = Client();
    return Vertical() ? Height(c) : Width(c);
}

// Measures with the upright font even for side tabs, so cx is the extent along the reading
// direction on all four sides and cy the extent across it.
SIZE TabControl::TextSize(const std::u16string& text) const
{
    HDC dc = GetDC(m_wnd);
    HGDIOBJ old = SelectObject(dc, m_font ? m_font : DefaultFont());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(m_wnd, dc);
    return size;
}

SIZE TabControl::ImageSize() const
{
    SIZE size{0, 0};
    if (m_images) ImageList_GetIconSize(m_images, reinterpret_cast<int*>(&size.cx), reinterpret_cast<int*>(&size.cy));
    return size;
}

// Works out row height and tab lengths, then places the tabs in rows or in one scrolled row. It
// reads the client size, font, image list and style anew each time, so it may be repeated freely;
// it does not repaint.
void TabControl::Layout()
{
    SIZE image = ImageSize();
    int textHeight = FontLineHeight(m_font);
    // With a text height of 16, no images and the default padding of 3, a row is 16 + 6 = 22 high.
    // The arrows are sized from this too.
    m_rowHeight = m_fixed.cy > 0 ? m_fixed.cy : std::max(textHeight, static_cast<int>(image.cy)) + 2 * m_padding.cy;
    int minimum = m_minWidth >= 0 ? m_minWidth : image.cx + 2 * m_padding.cx;
    for (Tab& tab : m_tabs) {
        bool hasImage = m_images && tab.image >= 0 && tab.image < ImageList_GetImageCount(m_images);
        // The gap counts only between an image and a text. Text of 40 with an image of 16 gives 16
        // + 3 + 40 = 59, and with the default padding of 6 on both ends a length of 71.
        int content = TextSize(tab.text).cx + (hasImage ? image.cx + (tab.text.empty() ? 0 : kImageGap) : 0);
        tab.length = m_fixed.cx > 0 ? m_fixed.cx : std::max(minimum, content + 2 * m_padding.cx);
    }
    int length = Length() - 2 * kMargin;
    if (MultiLine())
        LayOutRows(length);
    else
        LayOutScrolled(length);
}

// Tabs fill rows in order; every row but a ragged one is stretched to the
// full length when there is more than one row.
void TabControl::LayOutRows(int length)
{
    m_arrows = false;
    m_first = 0;
    int row = 0, u = kMargin;
    std::vector<std::vector<int>> rows(1);
    for (int i = 0; i < Count(); ++i) {
        // The first test keeps a tab longer than the strip from opening a new row when its row is
        // still empty. For a length of 100, tabs of 40, 40 and 40 end at 42 and 82; the third
        // would end at 122, past 102, and starts row 1.
        if (u > kMargin && u + m_tabs[i].length > kMargin + length) {
            ++row;
            u = kMargin;
            rows.emplace_back();
        }
        m_tabs[i].row = row;
        m_tabs[i].u1 = u;
        u += m_tabs[i].length;
        m_tabs[i].u2 = u;
        rows.back().push_back(i);
    }
    m_rows = static_cast<int>(rows.size());
    // The single row is left unstretched. Leaving here also covers a control without tabs, whose
    // one row is empty and has no last element to read below.
    if (m_rows < 2 || (Style() & TCS_RAGGEDRIGHT)) return;
    for (const auto& r : rows) {
        // Has to be read before the loop below overwrites u2. A single tab longer than the strip
        // would give a negative rest, hence the limit to 0.
        int used = m_tabs[r.back()].u2 - kMargin;
        int spare = std::max(0, length - used);
        int n = static_cast<int>(r.size());
        u = kMargin;
        for (int k = 0; k < n; ++k) {
            Tab& tab = m_tabs[r[k]];
            // Sharing by differences of rounded-down multiples loses no pixel: a spare 20 over 3
            // tabs gives 6, 7 and 7, so the last tab ends exactly at the full length.
            int extra = spare * (k + 1) / n - spare * k / n;
            tab.u1 = u;
            u += tab.length + extra;
            tab.u2 = u;
        }
    }
}

// One row from the first shown tab; arrows take the end of the strip when
// the tabs do not fit.
void TabControl::LayOutScrolled(int length)
{
    m_rows = 1;
    int total = std::accumulate(m_tabs.begin(), m_tabs.end(), 0, [](int sum, const Tab& t) { return sum + t.length; });
    // Must be set before MaxFirst is called below, which answers 0 as long as there are no arrows.
    m_arrows = total > length;
    if (!m_arrows) m_first = 0;
    m_first = std::clamp(m_first, 0, MaxFirst());
    int u = kMargin;
    // Tabs scrolled away are placed backwards from the margin, so positions run on without a break
    // and ScrollIntoView can take differences between any two tabs. With lengths 50, 60 and 70 and
    // m_first 1, they lie at -48 to 2, 2 to 62 and 62 to 132.
    for (int i = m_first - 1; i >= 0; --i) {
        m_tabs[i].u2 = u;
        u -= m_tabs[i].length;
        m_tabs[i].u1 = u;
        m_tabs[i].row = 0;
    }
    u = kMargin;
    for (int i = m_first; i < Count(); ++i) {
        m_tabs[i].row = 0;
        m_tabs[i].u1 = u;
        u += m_tabs[i].length;
        m_tabs[i].u2 = u;
    }
}

// The first tab that can lead the row with every later tab still in view.
int TabControl::MaxFirst() const
{
    if (!m_arrows) return 0;
    // What is left between the margins once both arrow squares are taken off. For a strip of 204
    // and rows of 22 this is 204 - 4 - 40 = 160.
    int room = Length() - 2 * kMargin - 2 * (m_rowHeight - kRaise), used = 0;
    for (int i = Count() - 1; i >= 0; --i) {
        used += m_tabs[i].length;
        // Tab i no longer fits, so the one after it leads. With five tabs of 60 and room for 160,
        // the sum reaches 180 at tab 2 and the answer is 3. If even the last tab is too long, the
        // limit to Count() - 1 still lets it lead.
        if (used > room) return std::min(Count() - 1, i + 1);
    }
    return 0;
}

// Rows shown from the page outwards: the selected tab's row next to the page.
int TabControl::VisibleRow(int row) const
{
    int selRow = Valid(m_cursel) ? m_tabs[m_cursel].row : 0;
    // The rows are rotated, not swapped, and adding m_rows keeps the left side of % from going
    // negative. With 3 rows and the selection in row 1, rows 1, 2 and 0 become 0, 1 and 2. With
    // nothing selected, row 0 lies next to the page.
    return (row - selRow + m_rows) % m_rows;
}

// Turns strip coordinates into a client rectangle. At the bottom and on the right v counts back
// from the far edge, so v2 gives the smaller coordinate and the rectangle stays the right way
// round: in a client 300 high, v from 2 to 24 becomes 276 to 298 at the bottom.
RECT TabControl::Map(int u1, int v1, int u2, int v2) const
{
    RECT c = Client();
    switch (Position()) {
    case Side::Top: return RECT{u1, v1, u2, v2};
    case Side::Bottom: return RECT{u1, c.bottom - v2, u2, c.bottom - v1};
    case Side::Left: return RECT{v1, u1, v2, u2};
    case Side::Right: return RECT{c.right - v2, u1, c.right - v1, u2};
    }
    return RECT{};
}

// The rectangle before the selected tab is raised; PaintTab adds that itself. The index is not
// checked here, so callers must pass a valid one.
RECT TabControl::ItemRect(int index) const
{
    const Tab& tab = m_tabs[index];
    // Rows are counted from the page but v from the outer edge, so the order is reversed. With 3
    // rows of 22, visible row 0 starts at 2 + 2 * 22 = 46 and ends at 68, which is StripDepth.
    int v1 = kRaise + (m_rows - 1 - VisibleRow(tab.row)) * m_rowHeight;
    return Map(tab.u1, v1, tab.u2, v1 + m_rowHeight);
}

RECT TabControl::ArrowRect(int which) const
{
    int size = m_rowHeight - kRaise;
    // The squares fill the strip right to its end, without the margin. In a strip of 204 with rows
    // of 22, the forward arrow covers 184 to 204 and the back arrow 164 to 184.
    int end = Length() - which * size;
    return Map(end - size, kRaise, end, kRaise + size);
}

// The display area inside a window rectangle (larger: the window rectangle
// around a display area).
RECT TabControl::DisplayRect(RECT r, bool larger) const
{
    // Uses the row count of the last layout, not one worked out for r, so the two directions undo
    // each other as long as the number of rows stays the same.
    int strip = StripDepth();
    int sign = larger ? -1 : 1;
    // One row of 22 makes a strip of 24, so the page side moves in by 28 and the others by 4: with
    // tabs on top, 0, 0, 200, 150 becomes 4, 28, 196, 146.
    int near = sign * (strip + kFrameInset), far = sign * kFrameInset;
    switch (Position()) {
    case Side::Top: return RECT{r.left + far, r.top + near, r.right - far, r.bottom - far};
    case Side::Bottom: return RECT{r.left + far, r.top + far, r.right - far, r.bottom - near};
    case Side::Left: return RECT{r.left + near, r.top + far, r.right - far, r.bottom - far};
    case Side::Right: return RECT{r.left + far, r.top + far, r.right - near, r.bottom - far};
    }
    return r;
}

int TabControl::HitTest(POINT p, UINT* flags) const
{
    if (flags) *flags = TCHT_NOWHERE;
    // The arrows come first because tabs that do not fit run on underneath them; a point there
    // must not count as a hit on such a hidden tab.
    for (int k = 0; k < 2 && m_arrows; ++k) {
        RECT a = ArrowRect(k);
        if (PtInRect(&a, p)) return -1;
    }
    SIZE image = ImageSize();
    for (int i = 0; i < Count(); ++i) {
        RECT r = ItemRect(i);
        // PtInRect leaves out the right and bottom edges, so a point on the border shared by two
        // tabs belongs to the later one.
        if (!PtInRect(&r, p)) continue;
        if (flags) {
            bool hasImage = m_images && m_tabs[i].image >= 0;
            int along = Vertical() ? p.y - r.top : p.x - r.left;
            *flags = hasImage && along >= m_padding.cx && along < m_padding.cx + image.cx ? TCHT_ONITEMICON
                                                                                          : TCHT_ONITEMLABEL;
        }
        return i;
    }
    return -1;
}

// ---- Selection and input ----

bool TabControl::Select(int index, bool notify)
{
    // Choosing the selected tab again counts as no change and sends nothing. The result is then
    // false as well, which TCM_SETCURSEL has to tell apart from a bad index.
    if (!Valid(index) || index == m_cursel) return false;
    // The parent may refuse (answer TRUE), or destroy the control while it decides.
    if (notify && (Notify(TCN_SELCHANGING) || !IsWindow(m_wnd))) return false;
    m_cursel = index;
    m_focus = index;
    // Works on the positions of the last layout, so it comes before Changed, which then lays the
    // strip out from the new m_first. The parent hears of the change after that and finds the new
    // state when it asks.
    ScrollIntoView(index);
    Changed();
    if (notify) Notify(TCN_SELCHANGE);
    return true;
}

void TabControl::ScrollIntoView(int index)
{
    if (!m_arrows || !Valid(index)) return;
    // A position, not a length as in MaxFirst, so the leading margin is not taken off: an end at
    // this point is the same limit.
    const int room = Length() - kMargin - 2 * (m_rowHeight - kRaise);
    const int start = m_tabs[m_first].u1;
    // The lambda tells where the wanted tab would end if another tab led the row. With lengths 50,
    // 60 and 70 and tab 0 leading, tab 2 ends at 182; with tab 1 leading it would end at 182 - 50
    // = 132. The limit to MaxFirst avoids empty room after the last tab.
    m_first = std::min(
        FirstShowing(m_first, index, room, [&](int first) { return m_tabs[index].u2 - (m_tabs[first].u1 - start); }),
        MaxFirst());
}

void TabControl::Scroll(int first)
{
    if (MoveFirst(m_first, first, MaxFirst())) Changed();
}

void TabControl::MouseDown(POINT p)
{
    for (int k = 0; k < 2 && m_arrows; ++k) {
        RECT a = ArrowRect(k);
        if (PtInRect(&a, p)) {
            // The arrows act as the system control's up-down buddy does: they
            // send the control a scroll message, which a subclass may watch.
            int target = std::clamp(m_first + (k == 0 ? 1 : -1), 0, MaxFirst());
            // The message comes back through the window procedure to Handle, which calls Scroll;
            // m_first is not touched here.
            SendMessageW(m_wnd, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, target), 0);
            return;
        }
    }
    int index = HitTest(p, nullptr);
    if (index < 0) return;
    DWORD style = Style();
    // Without TCS_FOCUSONBUTTONDOWN, a click on another tab just selects it and a click on the tab
    // already selected takes the focus. SetFocus sends its messages before it returns, so the
    // parent gets NM_SETFOCUS ahead of TCN_SELCHANGING.
    if (!(style & TCS_FOCUSNEVER) && ((style & TCS_FOCUSONBUTTONDOWN) || index == m_cursel) && GetFocus() != m_wnd)
        SetFocus(m_wnd);
    Select(index, true);
}

void TabControl::KeyDown(WPARAM key)
{
    NMTCKEYDOWN kd;
    kd.wVKey = static_cast<WORD>(key);
    // Sent for every key, including those ignored below, and also when there are no tabs.
    Notify(TCN_KEYDOWN, &kd.hdr);
    if (!IsWindow(m_wnd) || Count() == 0) return;
    int from = Valid(m_cursel) ? m_cursel : 0;
    int step = 0;
    switch (key) {
    case VK_LEFT:
    case VK_UP: step = -1; break;
    case VK_RIGHT:
    case VK_DOWN: step = 1; break;
    case VK_HOME: Select(0, true); return;
    case VK_END: Select(Count() - 1, true); return;
    default: return;
    }
    // With nothing selected the step starts from tab 0, so Right goes to tab 1 and Left to tab 0.
    // At either end the limit yields the selected tab again, which Select ignores without
    // notifying the parent.
    Select(std::clamp(from + step, 0, Count() - 1), true);
}

void TabControl::SetHot(int index)
{
    // Mouse moves arrive in great numbers; this keeps those within one tab from laying out and
    // repainting the control.
    if (index == m_hot) return;
    m_hot = index;
    if (Style() & TCS_HOTTRACK) Changed();
}

// ---- Painting ----

void TabControl::Changed()
{
    // Runs even while redrawing is off, because TCM_GETITEMRECT, TCM_HITTEST and TCM_GETROWCOUNT
    // answer from the layout and must be right at any time.
    Layout();
    if (m_redraw) InvalidateRect(m_wnd, nullptr, TRUE);
}

void TabControl::PaintFrame(HDC dc) const
{
    RECT c = Client();
    RECT frame = DisplayRect(c, false);
    // Growing the display area by the inset takes back the gap on all sides: the frame then starts
    // where the strip ends and reaches the client edge on the other three sides.
    InflateRect(&frame, kFrameInset, kFrameInset);
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
}

void TabControl::PaintContent(HDC dc, int index, const RECT& r, bool selected) const
{
    const Tab& tab = m_tabs[index];
    SIZE image = ImageSize();
    bool hasImage = m_images && tab.image >= 0 && tab.image < ImageList_GetImageCount(m_images);
    // Without an image its size drops out of the sums below, which then centre the text alone.
    if (!hasImage) image = SIZE{0, 0};
    SIZE text = TextSize(tab.text);
    int gap = hasImage && !tab.text.empty() ? kImageGap : 0;
    bool highlighted = tab.state & TCIS_HIGHLIGHTED;
    // The order decides: a highlighted tab keeps its highlight colour in a disabled control, and a
    // disabled one shows no hot colour.
    COLORREF color = highlighted                                    ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                     : !IsWindowEnabled(m_wnd)                      ? GetSysColor(COLOR_GRAYTEXT)
                     : (index == m_hot && (Style() & TCS_HOTTRACK)) ? GetSysColor(COLOR_HOTLIGHT)
                                                                    : GetSysColor(COLOR_BTNTEXT);
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    int shift = selected ? 0 : 1; // unselected tabs sit a little away from the outer edge
    if (!Vertical()) {
        // Image, gap and text are centred as one block. In a width of 80, an image of 16, a gap of
        // 3 and text of 40 leave 21, so the image starts at 10 and the text at 29.
        int x = r.left + (Width(r) - text.cx - image.cx - gap) / 2;
        int top = r.top + (Position() == Side::Top ? shift : -shift);
        if (hasImage) ImageList_Draw(m_images, tab.image, dc, x, top + (Height(r) - image.cy) / 2, ILD_TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, m_font ? m_font : DefaultFont());
        RECT tr{x + image.cx + gap, top, r.right, top + Height(r)};
        DrawTextW(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        SelectObject(dc, old);
        return;
    }
    // Side tabs: text rising on the left, falling on the right, image first
    // along the reading direction.
    HGDIOBJ old = SelectObject(dc, m_sideFont);
    int c = (Height(r) - text.cx - image.cy - gap) / 2;
    if (Position() == Side::Left) {
        int left = r.left + shift;
        if (hasImage)
            ImageList_Draw(m_images, tab.image, dc, left + (Width(r) - image.cx) / 2, r.bottom - c - image.cy,
                           ILD_TRANSPARENT);
        // TextOut takes the corner where the text's own top and start meet. For rising text that
        // is the bottom left, so y is the lower end and the text runs up from it.
        TextOutW(dc, left + (Width(r) - text.cy) / 2, r.bottom - c - image.cy - gap, tab.text.c_str(),
                 static_cast<int>(tab.text.size()));
    } else {
        int left = r.left - shift;
        if (hasImage)
            ImageList_Draw(m_images, tab.image, dc, left + (Width(r) - image.cx) / 2, r.top + c, ILD_TRANSPARENT);
        // For falling text the top faces right, so x is the right edge of the glyphs; hence the
        // text height is added here and subtracted on the left.
        TextOutW(dc, left + (Width(r) + text.cy) / 2, r.top + c + image.cy + gap, tab.text.c_str(),
                 static_cast<int>(tab.text.size()));
    }
    SelectObject(dc, old);
}

void TabControl::PaintTab(HDC dc, int index) const
{
    bool selected = index == m_cursel;
    RECT r = ItemRect(index);
    if (selected) {
        // Raised on three sides and reaching over the frame line on the page side.
        RECT c = Client();
        switch (Position()) {
        case Side::Top: r = RECT{r.left - kRaise, r.top - kRaise, r.right + kRaise, r.bottom + 1}; break;
        case Side::Bottom: r = RECT{r.left - kRaise, r.top - 1, r.right + kRaise, r.bottom + kRaise}; break;
        case Side::Left: r = RECT{r.left - kRaise, r.top - kRaise, r.right + 1, r.bottom + kRaise}; break;
        case Side::Right: r = RECT{r.left - 1, r.top - kRaise, r.right + kRaise, r.bottom + kRaise}; break;
        }
        // The first tab of a full strip or the outermost row could otherwise reach beyond the
        // client area.
        IntersectRect(&r, &r, &c);
    }
    if (Style() & TCS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_TAB;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(m_wnd));
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = selected ? ODS_SELECTED : 0;
        dis.hwndItem = m_wnd;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = static_cast<ULONG_PTR>(m_tabs[index].param);
        // The parent may change font, colours or clipping while drawing; restoring the DC keeps
        // that from affecting the tabs painted next. Background, edge and focus rectangle are left
        // to the parent too.
        int saved = SaveDC(dc);
        SendMessageW(GetParent(m_wnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    bool highlighted = m_tabs[index].state & TCIS_HIGHLIGHTED;
    FillRect(dc, &r, GetSysColorBrush(highlighted ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    // The edges to draw, in the order of Side: the one towards the page is left out, so the tab
    // opens onto it.
    static constexpr UINT kOpenSide[] = {BF_LEFT | BF_TOP | BF_RIGHT, BF_LEFT | BF_BOTTOM | BF_RIGHT,
                                         BF_LEFT | BF_TOP | BF_BOTTOM, BF_TOP | BF_RIGHT | BF_BOTTOM};
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, kOpenSide[static_cast<int>(Position())]);
    RECT content = r;
    // Keeps the content inside the raised edge, which is two pixels thick.
    InflateRect(&content, -2, -2);
    PaintContent(dc, index, content, selected);
    if (selected && m_focused) {
        RECT f = r;
        // Leaves 4 pixels along the strip and 3 across it, so the two values change places for
        // side tabs.
        InflateRect(&f, Vertical() ? -3 : -4, Vertical() ? -4 : -3);
        DrawFocusRect(dc, &f);
    }
}

void TabControl::PaintArrows(HDC dc) const
{
    int max = MaxFirst();
    UINT back = Vertical() ? DFCS_SCROLLUP : DFCS_SCROLLLEFT, forward = Vertical() ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
    RECT a = ArrowRect(1);
    DrawFrameControl(dc, &a, DFC_SCROLL, back | (m_first == 0 ? DFCS_INACTIVE : 0));
    RECT b = ArrowRect(0);
    DrawFrameControl(dc, &b, DFC_SCROLL, forward | (m_first >= max ? DFCS_INACTIVE : 0));
}

void TabControl::Paint(HDC dc)
{
    RECT c = Client();
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn answers 1 only if the DC has a clip region, and copies it into clip. It is put
    // back at the end, as the DC may be a caller's own in WM_PRINTCLIENT.
    bool hadClip = GetClipRgn(dc, clip) == 1;
    PaintFrame(dc);
    // The tab strip ends where the arrows begin.
    if (m_arrows) {
        RECT a = ArrowRect(1);
        RECT strip = Vertical() ? RECT{c.left, c.top, c.right, a.top} : RECT{c.left, c.top, a.left, c.bottom};
        IntersectClipRect(dc, strip.left, strip.top, strip.right, strip.bottom);
    }
    // Far rows first, the selected tab last, so that it overlaps its neighbours.
    std::vector<int> order(static_cast<size_t>(Count()));
    std::iota(order.begin(), order.end(), 0);
    // A higher visible row is farther from the page. The stable sort keeps the tabs of one row in
    // index order.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return VisibleRow(m_tabs[a].row) > VisibleRow(m_tabs[b].row); });
    for (int i : order)
        if (i != m_cursel) PaintTab(dc, i);
    if (Valid(m_cursel)) PaintTab(dc, m_cursel);
    // The old clipping must be back before the arrows are painted, since the narrowed one excludes
    // them. SelectClipRgn works with a copy, so the region can be deleted right after.
    SelectClipRgn(dc, hadClip ? clip : nullptr);
    DeleteObject(clip);
    if (m_arrows) PaintArrows(dc);
}

LRESULT TabControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // A new size can change the number of rows or bring the arrows in or out, so the whole strip
    // is laid out again.
    case WM_SIZE: Changed(); break;
    case WM_ERASEBKGND: {
        RECT c = Client();
        FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_STYLECHANGED:
        // The tabs may have moved to another side, and the turned font depends on which one.
        MakeSideFont();
        Changed();
        break;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        MakeSideFont();
        // The low word says whether to redraw. The new font changes the sizes in either case, so
        // the layout is done regardless.
        if (LOWORD(lParam))
            Changed();
        else
            Layout();
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_SETREDRAW:
        m_redraw = wParam != 0;
        if (m_redraw) Changed();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_wnd, &ps);
        Paint(dc);
        EndPaint(m_wnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ENABLE: InvalidateRect(m_wnd, nullptr, TRUE); return 0;
    // Lets the arrow keys reach KeyDown in a dialog, which would otherwise use them to move
    // between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        m_focused = msg == WM_SETFOCUS;
        if (m_focused && !Valid(m_focus)) m_focus = m_cursel;
        InvalidateRect(m_wnd, nullptr, TRUE);
        Notify(m_focused ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    // In a window class with CS_DBLCLKS the second of two quick presses arrives as a double click;
    // treating it as a press lets fast clicks on an arrow scroll each time.
    case WM_LBUTTONDBLCLK: MouseDown(MAKEPOINT(lParam)); return 0;
    case WM_LBUTTONUP:
        if (HitTest(MAKEPOINT(lParam), nullptr) >= 0) Notify(NM_CLICK);
        return 0;
    // Breaks instead of returning, so that DefWindowProc can turn the release into WM_CONTEXTMENU.
    case WM_RBUTTONUP: Notify(NM_RCLICK); break;
    case WM_MOUSEMOVE: {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_wnd;
        TrackMouseEvent(&track);
        SetHot(HitTest(MAKEPOINT(lParam), nullptr));
        return 0;
    }
    case WM_MOUSELEAVE: SetHot(-1); return 0;
    case WM_KEYDOWN: KeyDown(wParam); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (LOWORD(wParam) == SB_THUMBPOSITION)
            Scroll(static_cast<SHORT>(HIWORD(wParam)));
        else if (LOWORD(wParam) == SB_LINEUP || LOWORD(wParam) == SB_LINEDOWN)
            Scroll(m_first + (LOWORD(wParam) == SB_LINEDOWN ? 1 : -1));
        return 0;

    case TCM_GETITEMCOUNT: return Count();
    case TCM_INSERTITEMW:
        return lParam ? Insert(static_cast<int>(wParam), *reinterpret_cast<const TCITEMW*>(lParam)) : -1;
    case TCM_SETITEMW: return lParam && Set(static_cast<int>(wParam), *reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_GETITEMW: return lParam && Get(static_cast<int>(wParam), *reinterpret_cast<TCITEMW*>(lParam));
    case TCM_DELETEITEM: return Delete(static_cast<int>(wParam));
    case TCM_DELETEALLITEMS: DeleteAll(); return TRUE;
    case TCM_GETCURSEL: return m_cursel;
    case TCM_SETCURSEL: {
        int old = m_cursel;
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (index == -1 && m_cursel != -1) { // selects no tab
            m_cursel = -1;
            Changed();
        }
        // Select also fails for the tab already selected, which is no error. With 3 tabs and tab 1
        // selected, index 1 answers 1 and index 7 answers -1. No notification is sent on this
        // path, unlike TCM_SETCURFOCUS.
        if (index != -1 && !Select(index, false) && index != m_cursel) return -1;
        return old;
    }
    case TCM_GETCURFOCUS: return m_focus;
    case TCM_SETCURFOCUS: Select(static_cast<int>(wParam), true); return 0;
    case TCM_GETITEMRECT:
        if (!Valid(static_cast<int>(wParam)) || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(static_cast<int>(wParam));
        return TRUE;
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        return info ? HitTest(info->pt, &info->flags) : -1;
    }
    case TCM_ADJUSTRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = DisplayRect(*reinterpret_cast<RECT*>(lParam), wParam != 0);
        return 0;
    case TCM_GETROWCOUNT: return m_rows;
    case TCM_SETITEMSIZE: {
        // Taken before the change, because Changed overwrites both values. The width is that of
        // the first tab, or 0 without tabs.
        SIZE old{Count() ? m_tabs[0].length : 0, m_rowHeight};
        m_fixed = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Changed();
        return MAKELONG(old.cx, old.cy);
    }
    case TCM_SETPADDING:
        m_padding = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Changed();
        return 0;
    case TCM_SETMINTABWIDTH: {
        int old = m_minWidth;
        m_minWidth = static_cast<int>(lParam);
        Changed();
        return old;
    }
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(m_images);
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = m_images;
        m_images = reinterpret_cast<HIMAGELIST>(lParam);
        Changed();
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_REMOVEIMAGE: RemoveImage(static_cast<int>(wParam)); return 0;
    case TCM_HIGHLIGHTITEM: {
        int index = static_cast<int>(wParam);
        if (!Valid(index)) return FALSE;
        DWORD state = m_tabs[index].state;
        m_tabs[index].state = LOWORD(lParam) ? (state | TCIS_HIGHLIGHTED) : (state & ~TCIS_HIGHLIGHTED);
        // Repeating the same highlight request costs no repaint, yet still answers TRUE.
        if (state != m_tabs[index].state) Changed();
        return TRUE;
    }
    case TCM_DESELECTALL:
        for (Tab& tab : m_tabs) tab.state &= ~TCIS_BUTTONPRESSED;
        Changed();
        return 0;
    default: break;
    }
    return DefWindowProcW(m_wnd, msg, wParam, lParam);
}

} // namespace

LRESULT TabControlProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return EngineProc<TabControl>(wnd, msg, wParam, lParam);
}

} // namespace comctl
