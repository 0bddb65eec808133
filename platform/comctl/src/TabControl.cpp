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

constexpr int kRaise = 2;        // the selected tab stands out by this much on three sides
constexpr int kMargin = 2;       // before the first tab along the strip
constexpr int kFrameInset = 4;   // frame line and gap between the page frame and the display area
constexpr int kImageGap = 3;     // between a tab's image and its text

struct Tab {
    std::u16string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
    int length = 0;   // along the strip, before rows are justified
    int row = 0;      // 0: the row of the first tabs
    int u1 = 0, u2 = 0;
};

enum class Side { Top, Bottom, Left, Right };

class TabControl {
public:
    TabControl(HWND wnd, const CREATESTRUCTW& cs);
    ~TabControl();
    TabControl(const TabControl&) = delete;
    TabControl& operator=(const TabControl&) = delete;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(wnd_, GWL_STYLE)); }
    Side Position() const;
    bool Vertical() const { return Position() == Side::Left || Position() == Side::Right; }
    bool MultiLine() const { return (Style() & TCS_MULTILINE) || Vertical(); }
    int Count() const { return static_cast<int>(tabs_.size()); }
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
    int Length() const;        // the client along the strip
    int StripDepth() const { return kRaise + rows_ * rowHeight_; }
    SIZE TextSize(const std::u16string& text) const;
    SIZE ImageSize() const;
    void Layout();
    void LayOutRows(int length);
    void LayOutScrolled(int length);
    int VisibleRow(int row) const;
    RECT Map(int u1, int v1, int u2, int v2) const;
    RECT ItemRect(int index) const;
    RECT ArrowRect(int which) const;   // 0: forward (the last square), 1: back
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

    HWND wnd_;
    std::vector<Tab> tabs_;
    HIMAGELIST images_ = nullptr;
    HFONT font_ = nullptr;
    HFONT sideFont_ = nullptr;   // the font turned for side tabs
    SIZE fixed_{0, 0};           // TCM_SETITEMSIZE
    SIZE padding_{6, 3};
    int minWidth_ = -1;
    int rowHeight_ = 0;
    int rows_ = 1;
    int first_ = 0;              // the first tab shown in one scrolled row
    bool arrows_ = false;
    int cursel_ = -1;
    int focus_ = -1;
    int hot_ = -1;
    bool focused_ = false;
    bool redraw_ = true;
};

TabControl::TabControl(HWND wnd, const CREATESTRUCTW&) : wnd_(wnd)
{
    MakeSideFont();
    Layout();
}

TabControl::~TabControl()
{
    DeleteObject(sideFont_);
}

// Side tabs draw their text turned: rising on the left, falling on the right.
void TabControl::MakeSideFont()
{
    if (sideFont_)
        DeleteObject(sideFont_);
    LOGFONTW lf;
    GetObjectW(font_ ? font_ : DefaultFont(), sizeof(lf), &lf);
    lf.lfEscapement = lf.lfOrientation = Position() == Side::Right ? 2700 : 900;
    sideFont_ = CreateFontIndirectW(&lf);
}

Side TabControl::Position() const
{
    DWORD style = Style();
    if (style & TCS_VERTICAL)
        return (style & TCS_RIGHT) ? Side::Right : Side::Left;
    return (style & TCS_BOTTOM) ? Side::Bottom : Side::Top;
}

LRESULT TabControl::Notify(UINT code, NMHDR* header)
{
    NMHDR plain;
    NMHDR* h = header ? header : &plain;
    h->hwndFrom = wnd_;
    h->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(wnd_));
    h->code = code;
    HWND parent = GetParent(wnd_);
    return parent ? SendMessageW(parent, WM_NOTIFY, h->idFrom, reinterpret_cast<LPARAM>(h)) : 0;
}

// ---- Items ----

int TabControl::Insert(int index, const TCITEMW& item)
{
    if (index < 0)
        return -1;
    index = std::min(index, Count());
    Tab tab;
    tabs_.insert(tabs_.begin() + index, tab);
    Set(index, item);
    // The first tab of a control is selected, as with the system control.
    if (Count() == 1)
        cursel_ = focus_ = 0;
    else if (cursel_ >= index)
        ++cursel_;
    if (focus_ >= index)
        ++focus_;
    if (hot_ >= index)
        ++hot_;
    Changed();
    return index;
}

bool TabControl::Delete(int index)
{
    if (!Valid(index))
        return false;
    tabs_.erase(tabs_.begin() + index);
    // As the system control does: deleting the selected tab leaves none selected.
    auto shift = [index](int& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(cursel_);
    shift(focus_);
    shift(hot_);
    first_ = std::min(first_, std::max(0, Count() - 1));
    Changed();
    return true;
}

void TabControl::DeleteAll()
{
    tabs_.clear();
    cursel_ = focus_ = hot_ = -1;
    first_ = 0;
    Changed();
}

bool TabControl::Set(int index, const TCITEMW& item)
{
    if (!Valid(index))
        return false;
    Tab& tab = tabs_[index];
    if (item.mask & TCIF_TEXT)
        tab.text = item.pszText ? std::u16string(base::View(item.pszText)) : std::u16string();
    if (item.mask & TCIF_IMAGE)
        tab.image = item.iImage;
    if (item.mask & TCIF_PARAM)
        tab.param = item.lParam;
    if (item.mask & TCIF_STATE)
        tab.state = (tab.state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
    Changed();
    return true;
}

bool TabControl::Get(int index, TCITEMW& item) const
{
    if (!Valid(index))
        return false;
    const Tab& tab = tabs_[index];
    if ((item.mask & TCIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        size_t n = std::min(tab.text.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::copy_n(tab.text.begin(), n, item.pszText);
        item.pszText[n] = 0;
    }
    if (item.mask & TCIF_IMAGE)
        item.iImage = tab.image;
    if (item.mask & TCIF_PARAM)
        item.lParam = tab.param;
    if (item.mask & TCIF_STATE)
        item.dwState = tab.state & item.dwStateMask;
    return true;
}

// The image leaves the list: tabs showing it show none, later ones move down.
void TabControl::RemoveImage(int image)
{
    if (!images_ || !ImageList_Remove(images_, image))
        return;
    for (Tab& tab : tabs_) {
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
    GetClientRect(wnd_, &r);
    return r;
}

int TabControl::Length() const
{
    RECT c = Client();
    return Vertical() ? Height(c) : Width(c);
}

SIZE TabControl::TextSize(const std::u16string& text) const
{
    HDC dc = GetDC(wnd_);
    HGDIOBJ old = SelectObject(dc, font_ ? font_ : DefaultFont());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(wnd_, dc);
    return size;
}

SIZE TabControl::ImageSize() const
{
    SIZE size{0, 0};
    if (images_)
        ImageList_GetIconSize(images_, reinterpret_cast<int*>(&size.cx), reinterpret_cast<int*>(&size.cy));
    return size;
}

void TabControl::Layout()
{
    SIZE image = ImageSize();
    int textHeight = FontLineHeight(font_);
    rowHeight_ = fixed_.cy > 0 ? fixed_.cy : std::max(textHeight, static_cast<int>(image.cy)) + 2 * padding_.cy;
    int minimum = minWidth_ >= 0 ? minWidth_ : image.cx + 2 * padding_.cx;
    for (Tab& tab : tabs_) {
        bool hasImage = images_ && tab.image >= 0 && tab.image < ImageList_GetImageCount(images_);
        int content = TextSize(tab.text).cx + (hasImage ? image.cx + (tab.text.empty() ? 0 : kImageGap) : 0);
        tab.length = fixed_.cx > 0 ? fixed_.cx : std::max(minimum, content + 2 * padding_.cx);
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
    arrows_ = false;
    first_ = 0;
    int row = 0, u = kMargin;
    std::vector<std::vector<int>> rows(1);
    for (int i = 0; i < Count(); ++i) {
        if (u > kMargin && u + tabs_[i].length > kMargin + length) {
            ++row;
            u = kMargin;
            rows.emplace_back();
        }
        tabs_[i].row = row;
        tabs_[i].u1 = u;
        u += tabs_[i].length;
        tabs_[i].u2 = u;
        rows.back().push_back(i);
    }
    rows_ = static_cast<int>(rows.size());
    if (rows_ < 2 || (Style() & TCS_RAGGEDRIGHT))
        return;
    for (const auto& r : rows) {
        int used = tabs_[r.back()].u2 - kMargin;
        int spare = std::max(0, length - used);
        int n = static_cast<int>(r.size());
        u = kMargin;
        for (int k = 0; k < n; ++k) {
            Tab& tab = tabs_[r[k]];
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
    rows_ = 1;
    int total = std::accumulate(tabs_.begin(), tabs_.end(), 0, [](int sum, const Tab& t) { return sum + t.length; });
    arrows_ = total > length;
    if (!arrows_)
        first_ = 0;
    first_ = std::clamp(first_, 0, MaxFirst());
    int u = kMargin;
    for (int i = first_ - 1; i >= 0; --i) {
        tabs_[i].u2 = u;
        u -= tabs_[i].length;
        tabs_[i].u1 = u;
        tabs_[i].row = 0;
    }
    u = kMargin;
    for (int i = first_; i < Count(); ++i) {
        tabs_[i].row = 0;
        tabs_[i].u1 = u;
        u += tabs_[i].length;
        tabs_[i].u2 = u;
    }
}

// The first tab that can lead the row with every later tab still in view.
int TabControl::MaxFirst() const
{
    if (!arrows_)
        return 0;
    int room = Length() - 2 * kMargin - 2 * (rowHeight_ - kRaise), used = 0;
    for (int i = Count() - 1; i >= 0; --i) {
        used += tabs_[i].length;
        if (used > room)
            return std::min(Count() - 1, i + 1);
    }
    return 0;
}

// Rows shown from the page outwards: the selected tab's row next to the page.
int TabControl::VisibleRow(int row) const
{
    int selRow = Valid(cursel_) ? tabs_[cursel_].row : 0;
    return (row - selRow + rows_) % rows_;
}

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

RECT TabControl::ItemRect(int index) const
{
    const Tab& tab = tabs_[index];
    int v1 = kRaise + (rows_ - 1 - VisibleRow(tab.row)) * rowHeight_;
    return Map(tab.u1, v1, tab.u2, v1 + rowHeight_);
}

RECT TabControl::ArrowRect(int which) const
{
    int size = rowHeight_ - kRaise;
    int end = Length() - which * size;
    return Map(end - size, kRaise, end, kRaise + size);
}

// The display area inside a window rectangle (larger: the window rectangle
// around a display area).
RECT TabControl::DisplayRect(RECT r, bool larger) const
{
    int strip = StripDepth();
    int sign = larger ? -1 : 1;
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
    if (flags)
        *flags = TCHT_NOWHERE;
    for (int k = 0; k < 2 && arrows_; ++k) {
        RECT a = ArrowRect(k);
        if (PtInRect(&a, p))
            return -1;
    }
    SIZE image = ImageSize();
    for (int i = 0; i < Count(); ++i) {
        RECT r = ItemRect(i);
        if (!PtInRect(&r, p))
            continue;
        if (flags) {
            bool hasImage = images_ && tabs_[i].image >= 0;
            int along = Vertical() ? p.y - r.top : p.x - r.left;
            *flags = hasImage && along >= padding_.cx && along < padding_.cx + image.cx ? TCHT_ONITEMICON : TCHT_ONITEMLABEL;
        }
        return i;
    }
    return -1;
}

// ---- Selection and input ----

bool TabControl::Select(int index, bool notify)
{
    if (!Valid(index) || index == cursel_)
        return false;
    // The parent may refuse (answer TRUE), or destroy the control while it decides.
    if (notify && (Notify(TCN_SELCHANGING) || !IsWindow(wnd_)))
        return false;
    cursel_ = index;
    focus_ = index;
    ScrollIntoView(index);
    Changed();
    if (notify)
        Notify(TCN_SELCHANGE);
    return true;
}

void TabControl::ScrollIntoView(int index)
{
    if (!arrows_ || !Valid(index))
        return;
    if (index < first_) {
        first_ = index;
        return;
    }
    int room = Length() - kMargin - 2 * (rowHeight_ - kRaise);
    int first = first_;
    while (first < index && tabs_[index].u2 - (tabs_[first].u1 - tabs_[first_].u1) > room)
        ++first;
    first_ = std::min(first, MaxFirst());
}

void TabControl::Scroll(int first)
{
    first = std::clamp(first, 0, MaxFirst());
    if (first == first_)
        return;
    first_ = first;
    Changed();
}

void TabControl::MouseDown(POINT p)
{
    for (int k = 0; k < 2 && arrows_; ++k) {
        RECT a = ArrowRect(k);
        if (PtInRect(&a, p)) {
            // The arrows act as the system control's up-down buddy does: they
            // send the control a scroll message, which a subclass may watch.
            int target = std::clamp(first_ + (k == 0 ? 1 : -1), 0, MaxFirst());
            SendMessageW(wnd_, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, target), 0);
            return;
        }
    }
    int index = HitTest(p, nullptr);
    if (index < 0)
        return;
    DWORD style = Style();
    if (!(style & TCS_FOCUSNEVER) && ((style & TCS_FOCUSONBUTTONDOWN) || index == cursel_) && GetFocus() != wnd_)
        SetFocus(wnd_);
    Select(index, true);
}

void TabControl::KeyDown(WPARAM key)
{
    NMTCKEYDOWN kd;
    kd.wVKey = static_cast<WORD>(key);
    Notify(TCN_KEYDOWN, &kd.hdr);
    if (!IsWindow(wnd_) || Count() == 0)
        return;
    int from = Valid(cursel_) ? cursel_ : 0;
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
    Select(std::clamp(from + step, 0, Count() - 1), true);
}

void TabControl::SetHot(int index)
{
    if (index == hot_)
        return;
    hot_ = index;
    if (Style() & TCS_HOTTRACK)
        Changed();
}

// ---- Painting ----

void TabControl::Changed()
{
    Layout();
    if (redraw_)
        InvalidateRect(wnd_, nullptr, TRUE);
}

void TabControl::PaintFrame(HDC dc) const
{
    RECT c = Client();
    RECT frame = DisplayRect(c, false);
    InflateRect(&frame, kFrameInset, kFrameInset);
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
}

void TabControl::PaintContent(HDC dc, int index, const RECT& r, bool selected) const
{
    const Tab& tab = tabs_[index];
    SIZE image = ImageSize();
    bool hasImage = images_ && tab.image >= 0 && tab.image < ImageList_GetImageCount(images_);
    if (!hasImage)
        image = SIZE{0, 0};
    SIZE text = TextSize(tab.text);
    int gap = hasImage && !tab.text.empty() ? kImageGap : 0;
    bool highlighted = tab.state & TCIS_HIGHLIGHTED;
    COLORREF color = highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT)
        : !IsWindowEnabled(wnd_) ? GetSysColor(COLOR_GRAYTEXT)
        : (index == hot_ && (Style() & TCS_HOTTRACK)) ? GetSysColor(COLOR_HOTLIGHT) : GetSysColor(COLOR_BTNTEXT);
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    int shift = selected ? 0 : 1;   // unselected tabs sit a little away from the outer edge
    if (!Vertical()) {
        int x = r.left + (Width(r) - text.cx - image.cx - gap) / 2;
        int top = r.top + (Position() == Side::Top ? shift : -shift);
        if (hasImage)
            ImageList_Draw(images_, tab.image, dc, x, top + (Height(r) - image.cy) / 2, ILD_TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, font_ ? font_ : DefaultFont());
        RECT tr{x + image.cx + gap, top, r.right, top + Height(r)};
        DrawTextW(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        SelectObject(dc, old);
        return;
    }
    // Side tabs: text rising on the left, falling on the right, image first
    // along the reading direction.
    HGDIOBJ old = SelectObject(dc, sideFont_);
    int c = (Height(r) - text.cx - image.cy - gap) / 2;
    if (Position() == Side::Left) {
        int left = r.left + shift;
        if (hasImage)
            ImageList_Draw(images_, tab.image, dc, left + (Width(r) - image.cx) / 2, r.bottom - c - image.cy, ILD_TRANSPARENT);
        TextOutW(dc, left + (Width(r) - text.cy) / 2, r.bottom - c - image.cy - gap, tab.text.c_str(),
            static_cast<int>(tab.text.size()));
    } else {
        int left = r.left - shift;
        if (hasImage)
            ImageList_Draw(images_, tab.image, dc, left + (Width(r) - image.cx) / 2, r.top + c, ILD_TRANSPARENT);
        TextOutW(dc, left + (Width(r) + text.cy) / 2, r.top + c + image.cy + gap, tab.text.c_str(),
            static_cast<int>(tab.text.size()));
    }
    SelectObject(dc, old);
}

void TabControl::PaintTab(HDC dc, int index) const
{
    bool selected = index == cursel_;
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
        IntersectRect(&r, &r, &c);
    }
    if (Style() & TCS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_TAB;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd_));
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = selected ? ODS_SELECTED : 0;
        dis.hwndItem = wnd_;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = static_cast<ULONG_PTR>(tabs_[index].param);
        int saved = SaveDC(dc);
        SendMessageW(GetParent(wnd_), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    bool highlighted = tabs_[index].state & TCIS_HIGHLIGHTED;
    FillRect(dc, &r, GetSysColorBrush(highlighted ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    static constexpr UINT kOpenSide[] = {BF_LEFT | BF_TOP | BF_RIGHT, BF_LEFT | BF_BOTTOM | BF_RIGHT,
        BF_LEFT | BF_TOP | BF_BOTTOM, BF_TOP | BF_RIGHT | BF_BOTTOM};
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, kOpenSide[static_cast<int>(Position())]);
    RECT content = r;
    InflateRect(&content, -2, -2);
    PaintContent(dc, index, content, selected);
    if (selected && focused_) {
        RECT f = r;
        InflateRect(&f, Vertical() ? -3 : -4, Vertical() ? -4 : -3);
        DrawFocusRect(dc, &f);
    }
}

void TabControl::PaintArrows(HDC dc) const
{
    int max = MaxFirst();
    UINT back = Vertical() ? DFCS_SCROLLUP : DFCS_SCROLLLEFT, forward = Vertical() ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
    RECT a = ArrowRect(1);
    DrawFrameControl(dc, &a, DFC_SCROLL, back | (first_ == 0 ? DFCS_INACTIVE : 0));
    RECT b = ArrowRect(0);
    DrawFrameControl(dc, &b, DFC_SCROLL, forward | (first_ >= max ? DFCS_INACTIVE : 0));
}

void TabControl::Paint(HDC dc)
{
    RECT c = Client();
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    bool hadClip = GetClipRgn(dc, clip) == 1;
    PaintFrame(dc);
    // The tab strip ends where the arrows begin.
    if (arrows_) {
        RECT a = ArrowRect(1);
        RECT strip = Vertical() ? RECT{c.left, c.top, c.right, a.top} : RECT{c.left, c.top, a.left, c.bottom};
        IntersectClipRect(dc, strip.left, strip.top, strip.right, strip.bottom);
    }
    // Far rows first, the selected tab last, so that it overlaps its neighbours.
    std::vector<int> order(static_cast<size_t>(Count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [this](int a, int b) { return VisibleRow(tabs_[a].row) > VisibleRow(tabs_[b].row); });
    for (int i : order)
        if (i != cursel_)
            PaintTab(dc, i);
    if (Valid(cursel_))
        PaintTab(dc, cursel_);
    SelectClipRgn(dc, hadClip ? clip : nullptr);
    DeleteObject(clip);
    if (arrows_)
        PaintArrows(dc);
}

LRESULT TabControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        Changed();
        break;
    case WM_ERASEBKGND: {
        RECT c = Client();
        FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_STYLECHANGED:
        MakeSideFont();
        Changed();
        break;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        MakeSideFont();
        if (LOWORD(lParam))
            Changed();
        else
            Layout();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_SETREDRAW:
        redraw_ = wParam != 0;
        if (redraw_)
            Changed();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd_, &ps);
        Paint(dc);
        EndPaint(wnd_, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ENABLE:
        InvalidateRect(wnd_, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        focused_ = msg == WM_SETFOCUS;
        if (focused_ && !Valid(focus_))
            focus_ = cursel_;
        InvalidateRect(wnd_, nullptr, TRUE);
        Notify(focused_ ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        MouseDown(MAKEPOINT(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (HitTest(MAKEPOINT(lParam), nullptr) >= 0)
            Notify(NM_CLICK);
        return 0;
    case WM_RBUTTONUP:
        Notify(NM_RCLICK);
        break;
    case WM_MOUSEMOVE: {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = wnd_;
        TrackMouseEvent(&track);
        SetHot(HitTest(MAKEPOINT(lParam), nullptr));
        return 0;
    }
    case WM_MOUSELEAVE:
        SetHot(-1);
        return 0;
    case WM_KEYDOWN:
        KeyDown(wParam);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (LOWORD(wParam) == SB_THUMBPOSITION)
            Scroll(static_cast<SHORT>(HIWORD(wParam)));
        else if (LOWORD(wParam) == SB_LINEUP || LOWORD(wParam) == SB_LINEDOWN)
            Scroll(first_ + (LOWORD(wParam) == SB_LINEDOWN ? 1 : -1));
        return 0;

    case TCM_GETITEMCOUNT:
        return Count();
    case TCM_INSERTITEMW:
        return lParam ? Insert(static_cast<int>(wParam), *reinterpret_cast<const TCITEMW*>(lParam)) : -1;
    case TCM_SETITEMW:
        return lParam && Set(static_cast<int>(wParam), *reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_GETITEMW:
        return lParam && Get(static_cast<int>(wParam), *reinterpret_cast<TCITEMW*>(lParam));
    case TCM_DELETEITEM:
        return Delete(static_cast<int>(wParam));
    case TCM_DELETEALLITEMS:
        DeleteAll();
        return TRUE;
    case TCM_GETCURSEL:
        return cursel_;
    case TCM_SETCURSEL: {
        int old = cursel_;
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (index == -1 && cursel_ != -1) {   // selects no tab
            cursel_ = -1;
            Changed();
        }
        if (index != -1 && !Select(index, false) && index != cursel_)
            return -1;
        return old;
    }
    case TCM_GETCURFOCUS:
        return focus_;
    case TCM_SETCURFOCUS:
        Select(static_cast<int>(wParam), true);
        return 0;
    case TCM_GETITEMRECT:
        if (!Valid(static_cast<int>(wParam)) || !lParam)
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(static_cast<int>(wParam));
        return TRUE;
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        return info ? HitTest(info->pt, &info->flags) : -1;
    }
    case TCM_ADJUSTRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = DisplayRect(*reinterpret_cast<RECT*>(lParam), wParam != 0);
        return 0;
    case TCM_GETROWCOUNT:
        return rows_;
    case TCM_SETITEMSIZE: {
        SIZE old{Count() ? tabs_[0].length : 0, rowHeight_};
        fixed_ = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Changed();
        return MAKELONG(old.cx, old.cy);
    }
    case TCM_SETPADDING:
        padding_ = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Changed();
        return 0;
    case TCM_SETMINTABWIDTH: {
        int old = minWidth_;
        minWidth_ = static_cast<int>(lParam);
        Changed();
        return old;
    }
    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(images_);
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = images_;
        images_ = reinterpret_cast<HIMAGELIST>(lParam);
        Changed();
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_REMOVEIMAGE:
        RemoveImage(static_cast<int>(wParam));
        return 0;
    case TCM_HIGHLIGHTITEM: {
        int index = static_cast<int>(wParam);
        if (!Valid(index))
            return FALSE;
        DWORD state = tabs_[index].state;
        tabs_[index].state = LOWORD(lParam) ? (state | TCIS_HIGHLIGHTED) : (state & ~TCIS_HIGHLIGHTED);
        if (state != tabs_[index].state)
            Changed();
        return TRUE;
    }
    case TCM_DESELECTALL:
        for (Tab& tab : tabs_)
            tab.state &= ~TCIS_BUTTONPRESSED;
        Changed();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(wnd_, msg, wParam, lParam);
}

} // namespace

LRESULT TabControlProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return EngineProc<TabControl>(wnd, msg, wParam, lParam);
}

} // namespace comctl
