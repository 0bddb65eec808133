// The header: a row of sections (column captions) that the user clicks,
// resizes by dragging a divider and reorders by dragging a section. Its
// parent is told everything with HDN_ notifications and may refuse or change
// what the user does (the width written back into a track notification
// stands). Sections are kept by index; the order array says where each shows.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Engine.h"
#include "base/WString.h"

namespace comctl {
namespace {

constexpr int kTextMargin = 5;
// How far from a divider the resize cursor still grabs it.
constexpr int kDividerGrip = 4;

// What a section shows, without its place in the row, which only the order array knows. An image
// of -1 means none, and a width of 0 leaves the section in the row unseen.
struct Section {
    std::u16string text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = -1;
};

// State of one header window. Handle dispatches messages to the item, geometry and mouse methods;
// these change the fields and invalidate, and Paint draws from the fields alone.
class Header {
public:
    Header(HWND wnd, const CREATESTRUCTW&) : m_wnd(wnd) {}
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    // Read from the window at each use, so a style changed later takes effect without being passed
    // on to the engine.
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(m_wnd, GWL_STYLE)); }

    // Items
    int Insert(int index, const HDITEMW& item);
    bool Delete(int index);
    bool GetItem(int index, HDITEMW& item) const;
    bool SetItem(int index, const HDITEMW& item);
    void Apply(Section& s, const HDITEMW& item);
    bool SetOrder(const int* order, int count);
    // The reverse of OrderOf: from a place in the row to a section index, or -1 when the place is
    // out of range.
    int IndexAtOrder(int order) const
    {
        return order >= 0 && order < Count() ? m_order[static_cast<size_t>(order)] : -1;
    }
    int OrderOf(int index) const;

    // Geometry
    RECT ItemRect(int index) const;
    void HitTest(HDHITTESTINFO& info) const;
    int Layout(HDLAYOUT& layout) const;
    int Height() const;

    // Notifications
    LRESULT Notify(UINT code, int index, HDITEMW* item = nullptr, int button = 0);

    // Mouse
    void ButtonDown(POINT p, bool dbl);
    void MouseMove(POINT p);
    void ButtonUp(POINT p);
    void EndMode();
    int DropOrder(int x) const;
    void SetHot(int index);

    // Painting
    void Paint(HDC dc);
    void PaintSection(HDC dc, int index, RECT r, bool pressed);
    void PaintSortMark(HDC dc, const RECT& r, bool up);

    // Press is a button held on a section, Track a divider being moved, Drag a section being
    // moved. A Drag always starts out as a Press.
    enum class Mode { None, Press, Track, Drag };

    HWND m_wnd;
    std::vector<Section> m_items;
    // Section indices from left to right. It is always a permutation of 0..Count()-1, so inserting
    // or deleting a section has to renumber it too.
    std::vector<int> m_order;
    // Null until WM_SETFONT; drawing and measuring then use DefaultFont. The font and the image
    // list stay the property of whoever set them: nothing here deletes them.
    HFONT m_font = nullptr;
    HIMAGELIST m_images = nullptr;
    Mode m_mode = Mode::None;
    int m_active = -1; // the pressed, tracked or dragged section
    // Where the button went down, in client coordinates. Track measures the width change from it,
    // Press the drag threshold, and Drag the spot at which the section was grabbed.
    POINT m_pressAt{};
    // Width at the start of a track, as the parent left it in the HDN_BEGINTRACK record.
    int m_startWidth = 0;
    int m_dragX = 0;
    // Section under the pointer, or -1. It is kept up to date without HDS_HOTTRACK too, but shows
    // only with that style.
    int m_hot = -1;
    bool m_redraw = true;
};

// ---- Items ----

void Header::Apply(Section& s, const HDITEMW& item)
{
    // A negative width becomes 0, so the running sums of the geometry code never step backwards.
    if (item.mask & HDI_WIDTH) s.width = std::max(0, item.cxy);
    if ((item.mask & HDI_TEXT) && item.pszText) s.text = std::u16string(base::View(item.pszText));
    if (item.mask & HDI_FORMAT) s.fmt = item.fmt;
    if (item.mask & HDI_LPARAM) s.lParam = item.lParam;
    if (item.mask & HDI_IMAGE) s.image = item.iImage;
}

// Answers the index really used: an index past the end appends, a negative one goes to the front.
// No notification is sent.
int Header::Insert(int index, const HDITEMW& item)
{
    index = std::clamp(index, 0, Count());
    Section s;
    Apply(s, item);
    m_items.insert(m_items.begin() + index, std::move(s));
    // Sections at or after the new index move up by one, so their order entries must follow before
    // the new index is added. Inserting at 1 into order {2, 0, 1} first gives {3, 0, 2}, then,
    // with no HDI_ORDER, {3, 1, 0, 2}.
    for (int& i : m_order)
        if (i >= index) ++i;
    // m_items has already grown while m_order has not, so Count() - 1 is the end of m_order and
    // the largest valid insert position. Without HDI_ORDER the index doubles as the place.
    int order = (item.mask & HDI_ORDER) ? std::clamp(item.iOrder, 0, Count() - 1) : std::min(index, Count() - 1);
    m_order.insert(m_order.begin() + order, index);
    InvalidateRect(m_wnd, nullptr, TRUE);
    return index;
}

bool Header::Delete(int index)
{
    if (!Valid(index)) return false;
    m_items.erase(m_items.begin() + index);
    // The entry is removed before the others are renumbered; otherwise the old index could be
    // mistaken for a neighbour's new one. Deleting 1 from {3, 1, 0, 2} leaves {3, 0, 2},
    // renumbered to {2, 0, 1}.
    m_order.erase(std::find(m_order.begin(), m_order.end(), index));
    for (int& i : m_order)
        if (i > index) --i;
    // A press, track or drag cannot outlive its section, so the capture is given up as well.
    if (m_active == index) EndMode();
    // The indices have shifted; the next mouse move finds the hot section anew.
    m_hot = -1;
    InvalidateRect(m_wnd, nullptr, TRUE);
    return true;
}

bool Header::GetItem(int index, HDITEMW& item) const
{
    if (!Valid(index)) return false;
    const Section& s = m_items[static_cast<size_t>(index)];
    if (item.mask & HDI_WIDTH) item.cxy = s.width;
    if ((item.mask & HDI_TEXT) && item.pszText && item.cchTextMax > 0) {
        // One place is kept for the terminator: with cchTextMax 5 the text "Modified" is copied as
        // "Modi" plus the zero.
        size_t n = std::min(s.text.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::copy_n(s.text.begin(), n, item.pszText);
        item.pszText[n] = 0;
    }
    if (item.mask & HDI_FORMAT) item.fmt = s.fmt;
    if (item.mask & HDI_LPARAM) item.lParam = s.lParam;
    if (item.mask & HDI_IMAGE) item.iImage = s.image;
    if (item.mask & HDI_ORDER) item.iOrder = OrderOf(index);
    return true;
}

// A change the parent may refuse (HDN_ITEMCHANGING answering TRUE) or amend
// in the record it is shown.
bool Header::SetItem(int index, const HDITEMW& item)
{
    if (!Valid(index)) return false;
    // The parent works on a copy, so its amendments are applied without touching the caller's
    // const record.
    HDITEMW change = item;
    if (Notify(HDN_ITEMCHANGINGW, index, &change)) return false;
    Apply(m_items[static_cast<size_t>(index)], change);
    if (change.mask & HDI_ORDER) {
        m_order.erase(std::find(m_order.begin(), m_order.end(), index));
        // After the erase m_order holds Count() - 1 entries, so clamping to that number allows
        // every place up to the very end.
        m_order.insert(m_order.begin() + std::clamp(change.iOrder, 0, Count() - 1), index);
    }
    Notify(HDN_ITEMCHANGEDW, index, &change);
    InvalidateRect(m_wnd, nullptr, TRUE);
    return true;
}

// Replaces the whole order or nothing. The array is copied and checked first, so a rejected one
// leaves the row as it was.
bool Header::SetOrder(const int* order, int count)
{
    if (!order || count != Count()) return false;
    std::vector<int> next(order, order + count);
    std::vector<int> sorted = next;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, a permutation reads 0, 1, 2 and so on. {0, 0, 2} fails at position 1, which catches
    // duplicates and out-of-range values alike.
    for (int i = 0; i < count; ++i)
        if (sorted[static_cast<size_t>(i)] != i) return false; // not a permutation of the indices
    m_order = std::move(next);
    InvalidateRect(m_wnd, nullptr, TRUE);
    return true;
}

int Header::OrderOf(int index) const
{
    auto it = std::find(m_order.begin(), m_order.end(), index);
    return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

// ---- Geometry ----

int Header::Height() const
{
    // A hidden header has height 0, which Layout turns into a hidden window that takes no room
    // from the area.
    return (Style() & HDS_HIDDEN) ? 0 : FontLineHeight(m_font) + 8;
}

// Adds up the widths in display order until index turns up, so the cost grows with its place. An
// unknown index yields an empty rectangle.
RECT Header::ItemRect(int index) const
{
    RECT client;
    GetClientRect(m_wnd, &client);
    int x = 0;
    for (int i : m_order) {
        int w = m_items[static_cast<size_t>(i)].width;
        if (i == index) return RECT{x, 0, x + w, client.bottom};
        x += w;
    }
    return RECT{};
}

// A point within the grip of a divider is on it (the section to its left);
// a divider of a zero-width section that lies over another divider is "open".
void Header::HitTest(HDHITTESTINFO& info) const
{
    RECT client;
    GetClientRect(m_wnd, &client);
    POINT p = info.pt;
    info.iItem = -1;
    info.flags = 0;
    if (p.y < 0) info.flags |= HHT_ABOVE;
    if (p.y >= client.bottom) info.flags |= HHT_BELOW;
    if (p.x < 0) info.flags |= HHT_TOLEFT;
    if (p.x >= client.right) info.flags |= HHT_TORIGHT;
    // Points outside the client area keep iItem -1 and may carry two flags, such as above and to
    // the left.
    if (info.flags) return;
    int x = 0;
    for (size_t k = 0; k < m_order.size(); ++k) {
        int i = m_order[k];
        int right = x + m_items[static_cast<size_t>(i)].width;
        // The divider is tested before the section body and sections are scanned from the left, so
        // the grip reaches into both neighbours. With a first section 100 wide, x from 96 to 104
        // is on its divider.
        if (std::abs(p.x - right) <= kDividerGrip) {
            // The last section of several that end here (zero widths) is the one to widen.
            size_t last = k;
            while (last + 1 < m_order.size() && m_items[static_cast<size_t>(m_order[last + 1])].width == 0 &&
                   p.x >= right)
                ++last;
            // With widths 50 and 0, x 52 picks the zero-width section as "open", so it can be
            // pulled out again; x 48 picks the 50 wide one, because the search for zero widths
            // needs p.x at or right of the divider.
            info.iItem = m_order[last];
            info.flags = last == k ? HHT_ONDIVIDER : HHT_ONDIVOPEN;
            return;
        }
        if (p.x >= x && p.x < right) {
            info.iItem = i;
            info.flags = HHT_ONHEADER;
            return;
        }
        x = right;
    }
    info.flags = HHT_NOWHERE;
}

// Only fills in the records and moves no window; the caller applies pos. With a height of 24, an
// area starting at 0 starts at 24 afterwards, leaving the rest to the caller.
int Header::Layout(HDLAYOUT& layout) const
{
    if (!layout.prc || !layout.pwpos) return FALSE;
    RECT& area = *layout.prc;
    int height = Height();
    WINDOWPOS& pos = *layout.pwpos;
    pos.hwnd = m_wnd;
    pos.hwndInsertAfter = nullptr;
    pos.x = area.left;
    pos.y = area.top;
    pos.cx = area.right - area.left;
    pos.cy = height;
    pos.flags = SWP_NOZORDER | SWP_NOACTIVATE | (height == 0 ? SWP_HIDEWINDOW : SWP_SHOWWINDOW);
    area.top += height;
    return TRUE;
}

// ---- Notifications ----

LRESULT Header::Notify(UINT code, int index, HDITEMW* item, int button)
{
    // item is passed on by pointer, so changes the parent makes to the record reach the method
    // that called Notify. That is how widths and orders get amended.
    NMHEADERW nm;
    nm.iItem = index;
    nm.iButton = button;
    nm.pitem = item;
    return SendNotify(m_wnd, nm.hdr, code);
}

// ---- Mouse ----

void Header::SetHot(int index)
{
    if (index == m_hot) return;
    // Leave tracking ends once WM_MOUSELEAVE has been sent, so it is requested again whenever the
    // pointer comes onto a section from none. The leave message sets m_hot back to -1.
    if (m_hot < 0) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_wnd;
        TrackMouseEvent(&track);
    }
    m_hot = index;
    if (Style() & HDS_HOTTRACK) InvalidateRect(m_wnd, nullptr, TRUE);
}

// Decides which mode a press starts. The early returns leave the mode at None and take no capture,
// so the matching button-up is ignored.
void Header::ButtonDown(POINT p, bool dbl)
{
    HDHITTESTINFO hit;
    hit.pt = p;
    HitTest(hit);
    if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
        if (dbl) {
            Notify(HDN_DIVIDERDBLCLICKW, hit.iItem);
            return;
        }
        HDITEMW item;
        item.mask = HDI_WIDTH;
        item.cxy = m_items[static_cast<size_t>(hit.iItem)].width;
        if (Notify(HDN_BEGINTRACKW, hit.iItem, &item)) return; // the parent keeps the width as it is
        m_mode = Mode::Track;
        m_active = hit.iItem;
        // Read after the notification, so a width the parent wrote into the record becomes the
        // base of the track.
        m_startWidth = item.cxy;
    } else if (hit.flags & HHT_ONHEADER) {
        if (dbl) {
            Notify(HDN_ITEMDBLCLICKW, hit.iItem);
            return;
        }
        // With neither style a section does not react to being pressed, and no HDN_ITEMCLICK
        // follows.
        if (!(Style() & (HDS_BUTTONS | HDS_DRAGDROP))) return;
        m_mode = Mode::Press;
        m_active = hit.iItem;
        InvalidateRect(m_wnd, nullptr, TRUE);
    } else {
        return;
    }
    m_pressAt = p;
    // With the capture, moves and the button-up still arrive when the pointer leaves the window.
    SetCapture(m_wnd);
}

// Answers a place from 0 to Count(), counted with the dragged section still in the row. For widths
// 100, 60 and 80, x 120 gives 1, as it lies left of the middle at 130, and x 140 gives 2.
int Header::DropOrder(int x) const
{
    // The dragged section goes before the first section whose middle lies right of the point.
    int left = 0;
    for (size_t k = 0; k < m_order.size(); ++k) {
        int w = m_items[static_cast<size_t>(m_order[k])].width;
        if (x < left + w / 2) return static_cast<int>(k);
        left += w;
    }
    return Count();
}

void Header::MouseMove(POINT p)
{
    if (m_mode == Mode::None) {
        HDHITTESTINFO hit;
        hit.pt = p;
        HitTest(hit);
        SetHot((hit.flags & HHT_ONHEADER) ? hit.iItem : -1);
        return;
    }
    if (m_mode == Mode::Track) {
        HDITEMW item;
        item.mask = HDI_WIDTH;
        // Computed from the start width and the whole distance, not from the last width, so
        // rounding or clamping never adds up. From width 80 pressed at 100, x 130 gives 110 and x
        // 10 gives 0.
        item.cxy = std::max(0, m_startWidth + static_cast<int>(p.x - m_pressAt.x));
        if (Notify(HDN_TRACKW, m_active, &item)) {
            EndMode();
            return;
        }
        // With full drag each step goes through SetItem, with its own changing and changed
        // notifications, and is painted at once. Otherwise the section keeps its width until
        // ButtonUp.
        if (Style() & HDS_FULLDRAG) {
            SetItem(m_active, item);
            UpdateWindow(m_wnd);
        }
        return;
    }
    // Small movements within the system's drag distance still count as a click.
    if (m_mode == Mode::Press && (Style() & HDS_DRAGDROP) &&
        (std::abs(p.x - m_pressAt.x) > GetSystemMetrics(SM_CXDRAG) ||
         std::abs(p.y - m_pressAt.y) > GetSystemMetrics(SM_CYDRAG))) {
        if (Notify(HDN_BEGINDRAG, m_active)) return; // refused: stays a press
        m_mode = Mode::Drag;
    }
    // Not an else branch: the move that turns a press into a drag also sets m_dragX, so the first
    // paint of the drag has a position.
    if (m_mode == Mode::Drag) {
        m_dragX = p.x;
        InvalidateRect(m_wnd, nullptr, TRUE);
    }
}

void Header::ButtonUp(POINT p)
{
    // The mode is cleared before the parent hears anything. Should its handler take the capture,
    // or when ReleaseCapture below reports the change, WM_CAPTURECHANGED finds no mode to cancel.
    Mode mode = m_mode;
    int index = m_active;
    m_mode = Mode::None;
    m_active = -1;
    if (mode == Mode::Track) {
        HDITEMW item;
        item.mask = HDI_WIDTH;
        item.cxy = std::max(0, m_startWidth + static_cast<int>(p.x - m_pressAt.x));
        // The parent may clamp the width in the record; what it leaves there stands.
        if (!Notify(HDN_ENDTRACKW, index, &item)) SetItem(index, item);
    } else if (mode == Mode::Drag) {
        int from = OrderOf(index);
        int to = DropOrder(p.x);
        // DropOrder counts the dragged section too. With widths 100, 60 and 80, dropping the first
        // at x 140 gives 2, which becomes 1 once its old place is gone: between the other two.
        if (to > from) --to; // the section leaves its old place first
        HDITEMW item;
        item.mask = HDI_ORDER;
        item.iOrder = std::clamp(to, 0, Count() - 1);
        // HDN_ENDDRAG is sent even when the place stays the same. The parent may refuse it or
        // write another iOrder, which is why the value is clamped again below.
        if (!Notify(HDN_ENDDRAG, index, &item) && item.iOrder != from) {
            m_order.erase(m_order.begin() + from);
            m_order.insert(m_order.begin() + std::clamp(item.iOrder, 0, Count() - 1), index);
        }
    } else if (mode == Mode::Press) {
        // Releasing outside the pressed section cancels the click.
        RECT r = ItemRect(index);
        if (PtInRect(&r, p)) Notify(HDN_ITEMCLICKW, index);
    }
    InvalidateRect(m_wnd, nullptr, TRUE);
    // The order is final before the capture ends: a parent reads it then.
    if (GetCapture() == m_wnd) ReleaseCapture();
}

// Abandons whatever the mouse was doing without telling the parent. The mode is reset before
// ReleaseCapture so that the resulting WM_CAPTURECHANGED does nothing more.
void Header::EndMode()
{
    bool had = m_mode != Mode::None;
    m_mode = Mode::None;
    m_active = -1;
    if (had) {
        InvalidateRect(m_wnd, nullptr, TRUE);
        if (GetCapture() == m_wnd) ReleaseCapture();
    }
}

// ---- Painting ----

void Header::PaintSortMark(HDC dc, const RECT& r, bool up)
{
    int cx = r.right - 10, cy = (r.top + r.bottom) / 2;
    // y grows downwards: for up, tip is -3, which puts the base at cy + 3 and the point at cy - 3.
    int tip = up ? -3 : 3;
    POINT tri[3] = {{cx - 4, cy - tip}, {cx + 4, cy - tip}, {cx, cy + tip}};
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
    // Without a pen Polygon only fills, so the mark gets no outline.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, tri, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

// Draws into any rectangle it is given, which lets Paint use it both for a section in its place
// and for the copy that follows the pointer.
void Header::PaintSection(HDC dc, int index, RECT r, bool pressed)
{
    const Section& s = m_items[static_cast<size_t>(index)];
    bool hot = index == m_hot && (Style() & HDS_HOTTRACK);
    FillRect(dc, &r, GetSysColorBrush(hot ? COLOR_3DLIGHT : COLOR_BTNFACE));
    RECT edge = r;
    DrawEdge(dc, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT text = r;
    text.left += kTextMargin;
    text.right -= kTextMargin;
    // Shifting the contents by a pixel makes the section look pushed in.
    if (pressed) OffsetRect(&text, 1, 1);
    if ((s.fmt & HDF_IMAGE) && m_images && s.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_images, &cx, &cy);
        ImageList_Draw(m_images, s.image, dc, text.left, (r.top + r.bottom - cy) / 2, ILD_NORMAL);
        text.left += cx + 4;
    }
    if (s.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
        PaintSortMark(dc, r, s.fmt & HDF_SORTUP);
        // The mark covers the strip from 14 to 6 pixels left of the edge. The text, already 5 in
        // from the edge, now ends 19 before it and cannot run into the mark.
        text.right -= 14;
    }
    // The justification is a small code rather than separate bits, so it is masked out and
    // compared.
    UINT align = (s.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                 : (s.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                           : DT_LEFT;
    SetTextColor(dc, GetSysColor(IsWindowEnabled(m_wnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, s.text.c_str(), static_cast<int>(s.text.size()), &text,
              align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// Draws the whole client area in layers: background, sections in display order, the empty rest,
// and last the dragged section, which must lie on top.
void Header::Paint(HDC dc)
{
    RECT client;
    GetClientRect(m_wnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, m_font ? m_font : DefaultFont());
    SetBkMode(dc, TRANSPARENT);
    int x = 0;
    for (int i : m_order) {
        int w = m_items[static_cast<size_t>(i)].width;
        bool pressed = m_mode == Mode::Press && i == m_active;
        // Zero-width sections are skipped, as even an empty one would get an edge drawn.
        if (w > 0) PaintSection(dc, i, RECT{x, 0, x + w, client.bottom}, pressed);
        x += w;
    }
    // The rest of the row stays an empty raised band, as the system draws it.
    if (x < client.right) {
        RECT rest{x, 0, client.right, client.bottom};
        DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT);
    }
    if (m_mode == Mode::Drag && Valid(m_active)) {
        // The dragged section follows the pointer; a bar marks where it would land.
        int w = m_items[static_cast<size_t>(m_active)].width;
        // Keeps the grabbed spot under the pointer: a section starting at 100, pressed at 120, is
        // drawn from 180 when the pointer is at 200. The order does not change during the drag, so
        // ItemRect still gives the old place.
        int left = m_dragX - static_cast<int>(m_pressAt.x - ItemRect(m_active).left);
        PaintSection(dc, m_active, RECT{left, 0, left + w, client.bottom}, true);
        // The bar stands at the left edge of the place DropOrder names, the same calculation
        // ButtonUp uses. At the far left it is cut to one pixel.
        int to = DropOrder(m_dragX), barX = 0;
        for (int k = 0; k < to; ++k) barX += m_items[static_cast<size_t>(m_order[static_cast<size_t>(k)])].width;
        RECT bar{std::max(0, barX - 1), 0, barX + 1, client.bottom};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SelectObject(dc, oldFont);
}

LRESULT Header::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(m_wnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_SETREDRAW:
        // While redraw is off, WM_PAINT still validates the window but draws nothing, so turning
        // it on again has to invalidate everything.
        m_redraw = wParam != 0;
        if (m_redraw) InvalidateRect(m_wnd, nullptr, TRUE);
        return 0;
    // Paint fills the whole client area itself; erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_wnd, &ps);
        if (m_redraw) Paint(dc);
        EndPaint(m_wnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_SETCURSOR: {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(m_wnd, &p);
        HDHITTESTINFO hit;
        hit.pt = p;
        HitTest(hit);
        // While tracking, the resize cursor stays even when the pointer has left the divider.
        // Elsewhere the default procedure sets the class cursor.
        if (m_mode == Mode::Track || (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: ButtonDown(MAKEPOINT(lParam), msg == WM_LBUTTONDBLCLK); return 0;
    case WM_MOUSEMOVE: MouseMove(MAKEPOINT(lParam)); return 0;
    case WM_LBUTTONUP:
        // A button-up without a mode belongs to a press that ButtonDown did not take up, or to one
        // already cancelled.
        if (m_mode != Mode::None) ButtonUp(MAKEPOINT(lParam));
        return 0;
    case WM_RBUTTONUP: {
        NMHDR hdr;
        SendNotify(m_wnd, hdr, NM_RCLICK);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture: the mode is dropped without a notification, and widths
        // already applied by full drag stay.
        if (reinterpret_cast<HWND>(lParam) != m_wnd && m_mode != Mode::None) {
            m_mode = Mode::None;
            m_active = -1;
            InvalidateRect(m_wnd, nullptr, TRUE);
        }
        return 0;
    case WM_MOUSELEAVE: SetHot(-1); return 0;

    case HDM_GETITEMCOUNT: return Count();
    case HDM_INSERTITEMW:
        return lParam ? Insert(static_cast<int>(wParam), *reinterpret_cast<const HDITEMW*>(lParam)) : -1;
    case HDM_DELETEITEM: return Delete(static_cast<int>(wParam));
    case HDM_GETITEMW: return lParam && GetItem(static_cast<int>(wParam), *reinterpret_cast<HDITEMW*>(lParam));
    case HDM_SETITEMW: return lParam && SetItem(static_cast<int>(wParam), *reinterpret_cast<const HDITEMW*>(lParam));
    case HDM_LAYOUT: return lParam ? Layout(*reinterpret_cast<HDLAYOUT*>(lParam)) : FALSE;
    case HDM_HITTEST: {
        if (!lParam) return -1;
        auto& hit = *reinterpret_cast<HDHITTESTINFO*>(lParam);
        HitTest(hit);
        return hit.iItem;
    }
    case HDM_GETITEMRECT:
        // Checked here because ItemRect answers an unknown index with an empty rectangle, which
        // the caller could not tell from a real result.
        if (!lParam || !Valid(static_cast<int>(wParam))) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(static_cast<int>(wParam));
        return TRUE;
    case HDM_ORDERTOINDEX: return IndexAtOrder(static_cast<int>(wParam));
    case HDM_GETORDERARRAY: {
        // wParam is the room in the caller's array. Count() integers are written, so a smaller
        // array is refused rather than partly filled.
        if (!lParam || static_cast<int>(wParam) < Count()) return FALSE;
        std::copy(m_order.begin(), m_order.end(), reinterpret_cast<int*>(lParam));
        return TRUE;
    }
    case HDM_SETORDERARRAY: return SetOrder(reinterpret_cast<const int*>(lParam), static_cast<int>(wParam));
    case HDM_SETIMAGELIST: {
        // The previous list is handed back, not destroyed, so the caller can dispose of it.
        HIMAGELIST old = m_images;
        m_images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(m_wnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(m_images);
    default: break;
    }
    return DefWindowProcW(m_wnd, msg, wParam, lParam);
}

} // namespace

LRESULT HeaderProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // EngineProc creates the Header on WM_NCCREATE and destroys it on WM_NCDESTROY, so Handle runs
    // only while the object exists.
    return EngineProc<Header>(wnd, msg, wParam, lParam);
}

} // namespace comctl
