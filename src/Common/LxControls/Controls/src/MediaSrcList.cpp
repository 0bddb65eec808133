// The media thumbnail list and its items.
#include "LxControls/MediaSrcList.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

bool StrictlyInside(const RECT& r, POINT p)
{
    // The outermost pixels do not count: a rectangle from 0 to 10 accepts 1 to 8. An empty one
    // accepts nothing.
    return p.x > r.left && p.x < r.right - 1 && p.y > r.top && p.y < r.bottom - 1;
}

void FillFramed(TCanvas* c, const RECT& r, TColor fill, TColor frame, bool shortBottom)
{
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fill);
    c->FillRect(r);
    c->Brush()->SetColor(frame);
    // With shortBottom the frame closes one pixel higher, leaving the last filled row outside it.
    c->FrameRect(RECT{r.left, r.top, r.right, shortBottom ? r.bottom - 1 : r.bottom});
}

} // namespace

// ---------------------------------------------------------------- TBaseItem

TClass& TBaseItem::Class()
{
    static TClass cls(u"TBaseItem", &TGraphicControl::Class(), [](TComponent* o) { return new TBaseItem(o); });
    return cls;
}

TBaseItem::TBaseItem(TComponent* owner) : TGraphicControl(owner), m_list(dynamic_cast<TMediaSrcList*>(owner))
{
    // An owning list becomes the parent at once, but the item gets a place in m_items only through
    // AddItem.
    if (m_list) SetParent(m_list);
}

TBaseItem::~TBaseItem()
{
    // Any way of deleting an item ends here, so the list drops its pointers to it without the
    // caller's help.
    if (m_list) m_list->ItemGone(this);
}

void TBaseItem::SetSelected(bool value)
{
    // The state bit and the flag change together before the event, so a handler sees the new
    // selection. Setting the same value again just repaints.
    if (value != m_selected) {
        m_state = value ? (m_state | StateSelected) : (m_state & ~StateSelected);
        m_selected = value;
        const TNotifyEvent& event = value ? OnItemSelected : OnItemUnselected;
        if (event) event(this);
    }
    Invalidate();
}

void TBaseItem::Paint()
{
    TCanvas* c = Canvas();
    TColor colour = NormalColor;
    // The later test wins: a selected item keeps its selected colour under the mouse.
    if (m_state & StateHot) colour = HotColor;
    if (m_state & StateSelected) colour = SelectedColor;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colour);
    c->FillRect(ClientRect());
    // The insertion line of a drag lies on item edges: the item under it draws it.
    if (m_list && m_list->Dragging()) {
        // The line is in the list's coordinates and has to be moved into the item's own: a line at
        // 60..62 on an item whose top is 60 is painted at 0..2.
        RECT line = m_list->InsertionLine();
        RECT mine = BoundsRect();
        RECT both;
        if (IntersectRect(&both, &line, &mine)) {
            OffsetRect(&both, -Left(), -Top());
            c->Brush()->SetColor(clRed);
            c->FillRect(both);
        }
    }
}

// Turns the item's mouse messages into MSL_ messages for the list, which does the selecting and
// dragging. Hot state and the enter and leave events are settled here and are not passed on.
void TBaseItem::WndProc(TMessage& message)
{
    TGraphicControl::WndProc(message);
    switch (message.Msg) {
    case CM_MOUSEENTER:
        m_state |= StateHot;
        Invalidate();
        if (OnItemEnter) OnItemEnter(this);
        return;
    case CM_MOUSELEAVE:
        m_state &= ~StateHot;
        Invalidate();
        if (OnItemLeave) OnItemLeave(this);
        return;
    default: break;
    }
    if (!m_list) return;
    // The list may free this item while it handles the message: nothing of
    // the item is used after the message is sent.
    const POINT inList{GET_X_LPARAM(message.LParam) + Left(), GET_Y_LPARAM(message.LParam) + Top()};
    // Moves and left presses are sent with this point, so the drag threshold compares like with
    // like. The other messages keep the item's own coordinates.
    const LPARAM listPoint = MAKELPARAM(inList.x, inList.y);
    UINT forward = 0;
    LPARAM lParam = message.LParam;
    switch (message.Msg) {
    case WM_MOUSEMOVE:
        forward = MSL_MOUSEMOVE;
        lParam = listPoint;
        break;
    case WM_LBUTTONDOWN:
        m_pressed = true;
        forward = MSL_LBUTTONDOWN;
        lParam = listPoint;
        break;
    case WM_LBUTTONUP:
        m_pressed = false;
        m_state &= ~StateDragMark;
        forward = MSL_LBUTTONUP;
        break;
    case WM_LBUTTONDBLCLK: forward = MSL_LBUTTONDBLCLK; break;
    case WM_RBUTTONDOWN: forward = MSL_RBUTTONDOWN; break;
    case WM_RBUTTONUP: forward = MSL_RBUTTONUP; break;
    case CM_MOUSEWHEEL: forward = MSL_MOUSEWHEEL; break;
    default: return;
    }
    // The list's handlers find the item through m_sender, so it must be set before the message
    // goes out.
    m_list->m_sender = this;
    m_list->Perform(forward, message.WParam, lParam);
}

// ---------------------------------------------------------------- TMediaSrc

TClass& TMediaSrc::Class()
{
    static TClass cls(u"TMediaSrc", &TBaseItem::Class(), [](TComponent* o) { return new TMediaSrc(o); });
    return cls;
}

void TMediaSrc::Paint()
{
    TBaseItem::Paint();
}

// ---------------------------------------------------------------- TMediaSrcList

TClass& TMediaSrcList::Class()
{
    static TClass cls = [] {
        TClass c(u"TMediaSrcList", &TScrollingWinControl::Class(), [](TComponent* o) { return new TMediaSrcList(o); });
        Publisher<TMediaSrcList>(c)
            .Boolean(u"CanDrag", &TMediaSrcList::CanDrag, &TMediaSrcList::SetCanDrag)
            .Integer(u"ItemHeight", &TMediaSrcList::ItemHeight, &TMediaSrcList::SetItemHeight)
            .Method(u"OnLButtonDown", &TMediaSrcList::OnLButtonDown)
            .Method(u"OnLButtonUp", &TMediaSrcList::OnLButtonUp)
            .Method(u"OnLDBClick", &TMediaSrcList::OnLDBClick)
            .Method(u"OnRButtonDown", &TMediaSrcList::OnRButtonDown)
            .Method(u"OnRButtonUp", &TMediaSrcList::OnRButtonUp)
            .Method(u"OnMMove", &TMediaSrcList::OnMMove);
        // Items send the MSL_ messages through Perform; the WM_ ones further down come from
        // Windows.
        OnMessage(c, MSL_LBUTTONDOWN, &TMediaSrcList::MslLButtonDown);
        OnMessage(c, MSL_LBUTTONUP, &TMediaSrcList::MslLButtonUp);
        OnMessage(c, MSL_RBUTTONDOWN, &TMediaSrcList::MslRButtonDown);
        OnMessage(c, MSL_RBUTTONUP, &TMediaSrcList::MslRButtonUp);
        OnMessage(c, MSL_MOUSEMOVE, &TMediaSrcList::MslMouseMove);
        OnMessage(c, MSL_LBUTTONDBLCLK, &TMediaSrcList::MslDblClick);
        OnMessage(c, MSL_MOUSEWHEEL, &TMediaSrcList::MslMouseWheel);
        OnMessage(c, WM_MOUSEWHEEL, &TMediaSrcList::WMMouseWheel);
        OnMessage(c, WM_DROPFILES, &TMediaSrcList::WMDropFiles);
        OnMessage(c, WM_TIMER, &TMediaSrcList::WMTimer);
        return c;
    }();
    return cls;
}

TMediaSrcList::TMediaSrcList(TComponent* owner)
    : TScrollingWinControl(owner), m_canvas(std::make_unique<TCanvas>()),
      m_scrollBar(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
    ControlStyle &= ~csCaptureMouse;
    SetParentColor(false);
    SetDoubleBuffered(true);
    HorzScrollBar()->Visible = false;
    SetBounds(20, 20, 225, 300);
    m_timer = new TTimer(this);
    m_timer->SetEnabled(false);
    // Interval of the auto-scroll steps while a drag rests near the top or bottom edge.
    m_timer->SetInterval(200);
    m_timer->OnTimer = [this](TObject* sender) { AutoScrollTick(sender); };
    RebuildStrips();
}

TMediaSrcList::~TMediaSrcList()
{
    m_timer->SetEnabled(false);
    if (HandleAllocated()) KillTimer(Handle(), BlinkTimerId);
    // Emptying m_items first makes ItemGone return early for each item, so the list is not laid
    // out again for every deletion.
    const std::vector<TBaseItem*> items = std::move(m_items);
    for (TBaseItem* item : items) delete item;
    m_scrollBar.reset();
    m_canvas->SetHandle(nullptr);
    // Owned items that were never added still call ItemGone when they die, so they have to go
    // while the list's members exist.
    DestroyComponents();
}

void TMediaSrcList::CreateParams(TCreateParams& params)
{
    TScrollingWinControl::CreateParams(params);
    if (m_borderStyle == 1) params.Style |= WS_BORDER;
}

void TMediaSrcList::Resize()
{
    TScrollingWinControl::Resize();
    // While dragging, items may stand apart to show strips or a gap; laying them out here would
    // close them up.
    if (!m_dragging) PlaceItems();
}

void TMediaSrcList::CreateWnd()
{
    TScrollingWinControl::CreateWnd();
    m_scrollBar->AttachControl(this, true);
}

void TMediaSrcList::SetBorderStyle(int style)
{
    if (style == m_borderStyle) return;
    m_borderStyle = style;
    // The border is a creation style, so a new window is needed for CreateParams to apply it.
    if (HandleAllocated()) RecreateWnd();
}

void TMediaSrcList::SetItemHeight(int height)
{
    // Heights of zero or less are refused, as the items would lie on top of one another.
    if (height == m_itemHeight || height <= 0) return;
    m_itemHeight = height;
    VertScrollBar()->SetRange(GetCount() * m_itemHeight);
    PlaceItems();
}

int TMediaSrcList::Itemwidth()
{
    // The client area already leaves out the vertical bar once it shows.
    return ClientWidth();
}

// ---- Items ----

void TMediaSrcList::Renumber()
{
    // m_index repeats the place in m_items and must be renewed after each reordering or removal,
    // because range selection and drop targets rely on it.
    for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->m_index = static_cast<int>(i);
}

// Computes where the drop strips stand when a drag spreads the items: strip i lies before item i,
// and one more follows the last, so an empty list still has one. With 60-pixel items and a strip
// height of, say, 10, the tops are 0, 70 and 140, less the scroll position.
void TMediaSrcList::RebuildStrips()
{
    m_strips.resize(m_items.size() + 1);
    const int top = -VertScrollBar()->Position();
    for (size_t i = 0; i < m_strips.size(); ++i) {
        const int y = top + static_cast<int>(i) * (m_itemHeight + StripHeight);
        m_strips[i] = RECT{0, y, StripWidth, y + StripHeight};
    }
}

// Puts the items edge to edge in list order, which also closes any strips or gap. Places are
// relative to the scroll position: item 3 at height 60, scrolled by 50, stands at 130. It reads
// the vector and not m_index, so it may run before Renumber.
void TMediaSrcList::PlaceItems()
{
    const int position = VertScrollBar()->Position();
    const int width = Itemwidth();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->SetBounds(0, static_cast<int>(i) * m_itemHeight - position, width, m_itemHeight);
    m_gapOpened = false;
    RebuildStrips();
}

void TMediaSrcList::AddItem(TBaseItem* item)
{
    if (!item) return;
    if (item->Parent() != this) item->SetParent(this);
    // Set here as well as in the constructor, since an item may have been created with another
    // owner.
    item->m_list = this;
    m_items.push_back(item);
    item->m_index = GetCount() - 1;
    VertScrollBar()->SetRange(VertScrollBar()->Range() + m_itemHeight);
    // When the content first outgrows the client area, the vertical bar takes some of its width,
    // so the items already placed are narrowed once. Later ones get the reduced width directly.
    if (!m_narrowed && VertScrollBar()->Range() > ClientHeight()) {
        m_narrowed = true;
        for (TBaseItem* each : m_items) each->SetWidth(Itemwidth());
    }
    item->SetBounds(0, item->m_index * m_itemHeight - VertScrollBar()->Position(), Itemwidth(), m_itemHeight);
    RebuildStrips();
}

void TMediaSrcList::ItemGone(TBaseItem* item)
{
    // These pointers outlive single messages; clearing them keeps the mouse handlers from using a
    // deleted item.
    for (TBaseItem** held : {&m_anchor, &m_hovered, &m_sender, &m_pressedItem})
        if (*held == item) *held = nullptr;
    auto it = std::find(m_items.begin(), m_items.end(), item);
    // Reached for items never added and during the list's own destruction; the scroll range must
    // not shrink for them.
    if (it == m_items.end()) return;
    m_items.erase(it);
    VertScrollBar()->SetRange(VertScrollBar()->Range() - m_itemHeight);
    PlaceItems();
    Renumber();
}

void TMediaSrcList::DeleteItem(TBaseItem* item)
{
    // The pointer is only compared until it is found in the list, so null or a foreign pointer is
    // ignored. The item's destructor takes it out of m_items.
    if (std::find(m_items.begin(), m_items.end(), item) != m_items.end()) delete item;
}

void TMediaSrcList::DeleteSelected()
{
    // Each deletion erases from m_items through ItemGone, which would upset a loop running over
    // that vector, so the items are collected first.
    std::vector<TBaseItem*> selected;
    std::copy_if(m_items.begin(), m_items.end(), std::back_inserter(selected),
                 [](TBaseItem* i) { return i->Selected(); });
    for (TBaseItem* item : selected) delete item;
}

TBaseItem* TMediaSrcList::GetItem(int index) const
{
    // An empty list or a negative index gives null, so "no item" can be passed in freely; an index
    // past the end of a filled list throws.
    if (m_items.empty() || index < 0) return nullptr;
    if (index >= GetCount()) throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
    return m_items[static_cast<size_t>(index)];
}

TBaseItem* TMediaSrcList::ItemAtCursor()
{
    POINT p{};
    GetCursorPos(&p);
    return dynamic_cast<TBaseItem*>(ControlAtPos(ScreenToClient(p), true));
}

TBaseItem* TMediaSrcList::ItemAtPoint(POINT p)
{
    for (TBaseItem* item : m_items) {
        RECT r = item->BoundsRect();
        if (PtInRect(&r, p)) return item;
    }
    return nullptr;
}

void TMediaSrcList::SelectAll()
{
    for (TBaseItem* item : m_items) item->SetSelected(true);
    // Lets a later plain click reduce the selection to one item when the button is released.
    m_keepMultiple = true;
}

bool TMediaSrcList::AllSelected() const
{
    // True for an empty list as well.
    return std::all_of(m_items.begin(), m_items.end(), [](TBaseItem* item) { return item->Selected(); });
}

bool TMediaSrcList::IsFirstSelected() const
{
    // With fewer than two items there is nothing to move past, so the answer is false.
    return m_items.size() >= 2 && m_items.front()->Selected();
}

bool TMediaSrcList::IsLastSelected() const
{
    return m_items.size() >= 2 && m_items.back()->Selected();
}

// Moves each selected item one place up and keeps blocks together. In [a, B, C, d] with B and C
// selected, B swaps with a, then C swaps with a, giving [B, C, a, d]. Going forwards, a moved item
// lands behind the loop and is not met twice.
void TMediaSrcList::MoveSelectedUp()
{
    int lastPlace = -1; // where the previous selected item ended
    for (int i = 0; i < GetCount(); ++i) {
        if (!m_items[static_cast<size_t>(i)]->Selected()) continue;
        // An item at the top, or right behind a selected one that could not move, stays; swapping
        // would reverse the order of the selected items.
        if (i == 0 || i - 1 == lastPlace) {
            lastPlace = i;
            continue;
        }
        std::swap(m_items[static_cast<size_t>(i)], m_items[static_cast<size_t>(i - 1)]);
        lastPlace = i - 1;
    }
    Renumber();
    PlaceItems();
}

void TMediaSrcList::MoveSelectedDown()
{
    const int count = GetCount();
    int lastPlace = count;
    // Runs backwards for the same reason that MoveSelectedUp runs forwards: [A, B, c] with A and B
    // selected becomes [A, c, B], then [c, A, B].
    for (int i = count - 1; i >= 0; --i) {
        if (!m_items[static_cast<size_t>(i)]->Selected()) continue;
        if (i == count - 1 || i + 1 == lastPlace) {
            lastPlace = i;
            continue;
        }
        std::swap(m_items[static_cast<size_t>(i)], m_items[static_cast<size_t>(i + 1)]);
        lastPlace = i + 1;
    }
    Renumber();
    PlaceItems();
    Invalidate();
}

// Scrolls by one item height at most, enough to follow a single move up or down. It looks at the
// first selected item, or at the first item if none is selected.
void TMediaSrcList::EnsureSelectedVisible(bool movedDown)
{
    if (m_items.empty()) return;
    auto it = std::find_if(m_items.begin(), m_items.end(), [](TBaseItem* item) { return item->Selected(); });
    TBaseItem* item = it != m_items.end() ? *it : m_items.front();
    if (movedDown && item->Top() + item->Height() > ClientHeight())
        ScrollContent(m_itemHeight);
    else if (!movedDown && item->Top() < 0)
        ScrollContent(-m_itemHeight);
}

// Takes the selected items out and puts them back as one block before the item at target, an index
// into the list as it was. With C and D selected in [a, b, C, D, e], target 1 gives [a, C, D, b,
// e]; a target equal to the count appends them.
void TMediaSrcList::MoveSelectionTo(int target)
{
    const int oldCount = GetCount();
    TBaseItem* atTarget = target >= 0 && target < oldCount ? m_items[static_cast<size_t>(target)] : nullptr;
    std::vector<TBaseItem*> moving, rest;
    // Both groups keep their relative order.
    for (TBaseItem* item : m_items) (item->Selected() ? moving : rest).push_back(item);
    size_t at = rest.size();
    if (target != oldCount && !rest.empty() && atTarget) {
        if (!atTarget->Selected())
            at = static_cast<size_t>(std::find(rest.begin(), rest.end(), atTarget) - rest.begin());
        else
            at = std::min(static_cast<size_t>(target), rest.size());
    }
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), moving.begin(), moving.end());
    m_items = std::move(rest);
    Renumber();
    PlaceItems();
}

// ---- Scrolling ----

void TMediaSrcList::ScrollContent(int delta)
{
    VertScrollBar()->SetPosition(VertScrollBar()->Position() + delta);
    // The strips are stored in client coordinates and have to follow each scroll.
    RebuildStrips();
    Invalidate();
}

void TMediaSrcList::WMMouseWheel(TMessage& m)
{
    // The delta is a signed high word; without the cast to SHORT a turn of -120 would read as
    // 65416 and scroll the wrong way.
    const int delta = static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)));
    ScrollContent(delta < 0 ? 50 : -50);
    m.Result = 1;
}

void TMediaSrcList::MslMouseWheel(TMessage& m)
{
    WMMouseWheel(m);
}

void TMediaSrcList::WndProc(TMessage& message)
{
    if (message.Msg == WM_LBUTTONDOWN && CanFocus()) SetFocus();
    TScrollingWinControl::WndProc(message);
    // The base class has to scroll first, because the strips are computed from the new position.
    if (message.Msg == WM_VSCROLL) RebuildStrips();
}

void TMediaSrcList::WMDropFiles(TMessage& m)
{
    // Dropped files are not handled by the list; the message goes to the parent unchanged.
    if (Parent()) Parent()->WindowProc(m);
}

// ---- Selection ----

void TMediaSrcList::FireMouse(const TMouseEvent& event, TMouseButton button, const TMessage& m)
{
    // The coordinates are passed on as they came: relative to the list for left presses and moves,
    // relative to the item for the other forwarded messages.
    if (event) event(this, button, KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
}

// Clears the others but does not select keep itself, so callers do that where needed. Null clears
// the whole selection.
void TMediaSrcList::SelectOnly(TBaseItem* keep)
{
    for (TBaseItem* item : m_items)
        if (item != keep) item->SetSelected(false);
}

void TMediaSrcList::MslLButtonDown(TMessage& m)
{
    const TShiftState shift = KeysToShiftState(m.WParam);
    const bool withShift = shift & (1u << ssShift);
    const bool ctrl = shift & (1u << ssCtrl);
    TBaseItem* pressed = m_sender;
    m_pressedItem = pressed;
    if (pressed) {
        const bool anySelected = std::any_of(m_items.begin(), m_items.end(),
                                             [](TBaseItem* i) { return i->Selected(); });
        // The anchor is the fixed end of a Shift range. A press without Shift moves it, and so
        // does a Shift press when nothing is selected yet.
        if (!anySelected || !withShift) m_anchor = pressed;
        if (withShift && m_anchor) {
            // Works in both directions: anchor 5 and a press on 2 select 2 to 5, and items outside
            // the range lose their selection.
            const int a = std::min(m_anchor->ItemIndex(), pressed->ItemIndex());
            const int b = std::max(m_anchor->ItemIndex(), pressed->ItemIndex());
            for (TBaseItem* item : m_items) item->SetSelected(item->ItemIndex() >= a && item->ItemIndex() <= b);
            m_keepMultiple = true;
        }
        if (ctrl || withShift) {
            // A plain press on an item that is already selected takes neither branch, so the group
            // survives for a drag. The release reduces it to one item if no drag took place.
            m_keepMultiple = true;
        } else if (!pressed->Selected()) {
            SelectOnly(pressed);
            m_keepMultiple = false;
        }
        // Read before the item is selected below; the release needs it to know whether a Ctrl
        // click should unselect.
        m_wasSelected = pressed->Selected();
        pressed->SetSelected(true);
        m_leftDown = true;
        m_pressPoint = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    }
    if (CanFocus()) SetFocus();
    FireMouse(OnLButtonDown, mbLeft, m);
}

void TMediaSrcList::MslLButtonUp(TMessage& m)
{
    m_timer->SetEnabled(false);
    m_leftDown = false;
    const TShiftState shift = KeysToShiftState(m.WParam);
    if (m_dragging) {
        // After a drag the selection is left as it was, so the items that were moved stay
        // selected.
        EndDrag();
    } else if (!(shift & ((1u << ssShift) | (1u << ssCtrl)))) {
        if (m_keepMultiple) {
            // The item under the mouse is kept, or the pressed one if none is hot.
            auto hot = std::find_if(m_items.begin(), m_items.end(), [](TBaseItem* i) { return i->IsHot(); });
            SelectOnly(hot != m_items.end() ? *hot : m_pressedItem);
            m_keepMultiple = false;
        }
    } else if ((shift & (1u << ssCtrl)) && m_wasSelected && m_pressedItem) {
        // Unselecting waits for the release, so that a drag begun with Ctrl held still carries the
        // pressed item.
        m_pressedItem->SetSelected(false);
    }
    FireMouse(OnLButtonUp, mbLeft, m);
}

void TMediaSrcList::MslRButtonDown(TMessage& m)
{
    FireMouse(OnRButtonDown, mbRight, m);
}

void TMediaSrcList::MslRButtonUp(TMessage& m)
{
    m_timer->SetEnabled(false);
    // A right click on an unselected item selects it alone before the event, while one inside a
    // selection leaves the group whole, so a handler can act on what is selected.
    if (TBaseItem* item = m_sender; item && !item->Selected()) {
        SelectOnly(item);
        item->SetSelected(true);
        m_keepMultiple = false;
    }
    FireMouse(OnRButtonUp, mbRight, m);
}

void TMediaSrcList::MslDblClick(TMessage& m)
{
    FireMouse(OnLDBClick, mbLeft, m);
}

// ---- Dragging ----

void TMediaSrcList::SetDragCursor(int index, const char* fileName)
{
    // Each cursor file is tried once per index. A failed load is remembered as false, so a missing
    // file does not cost a disk access on every mouse move.
    auto [entry, first] = m_cursorFiles.try_emplace(index, false);
    if (first) {
        const std::string path = base::ProgramFolder() + "/" + fileName;
        if (HCURSOR cursor = LoadCursorFromFileW(base::Utf8ToUtf16(path).c_str())) {
            Screen()->SetCursors(index, cursor);
            entry->second = true;
        }
    }
    // Without the file the standard drag cursor shows.
    m_currentCursor = entry->second ? index : crDrag;
    Screen()->SetCursor(m_currentCursor);
}

void TMediaSrcList::MslMouseMove(TMessage& m)
{
    const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    try {
        // Reset first; during a drag, DragOver then sets the cursor that fits the position.
        SetCursor(crDefault);
        Screen()->SetCursor(crDefault);
        // A drag starts when the pointer has moved beyond the threshold on either axis, so a
        // slightly shaky click is still a click.
        if (m_leftDown && m_canDrag && !m_dragging &&
            (std::abs(p.x - m_pressPoint.x) > DragThreshold || std::abs(p.y - m_pressPoint.y) > DragThreshold))
            StartDrag();
        if (m_dragging)
            DragOver(p);
        else
            m_timer->SetEnabled(false);
    } catch (const std::exception&) {
        // A failure while dragging leaves the drag as it was.
    }
    FireMouse(OnMMove, mbLeft, m);
}

void TMediaSrcList::StartDrag()
{
    // Set before the scroll range changes, so that a Resize it may cause does not lay the items
    // out again.
    m_dragging = true;
    m_outside = false;
    for (TBaseItem* item : m_items) item->m_state |= TBaseItem::StateDragMark;
    SetDragCursor(1, "CrDrag.cur");
    // The strips or the gap lengthen the content for the time of the drag; EndDrag puts this range
    // back.
    m_savedRange = VertScrollBar()->Range();
    if (m_dropMode == dmMarkerStrips) {
        RebuildStrips();
        // Each item moves below its own strip, and the range grows by one strip height for every
        // strip, including the last.
        for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->SetTop(m_strips[i].bottom);
        VertScrollBar()->SetRange(m_savedRange + StripHeight * static_cast<int>(m_strips.size()));
    } else if (m_dropMode == dmOpeningGap) {
        SetTimer(Handle(), BlinkTimerId, 350, nullptr);
        m_gapMarker = RECT{0, 0, StripWidth, StripHeight};
        VertScrollBar()->SetRange(m_savedRange + StripHeight);
    }
    Invalidate();
}

void TMediaSrcList::StartAutoScroll(POINT p)
{
    const int height = ClientHeight();
    // The scroll zones are one item height deep. With a height of 300 and 60-pixel items, y below
    // 60 scrolls up and y above 240 scrolls down; points beyond the edges count too. In between,
    // the timer stops.
    m_scrollDirection = p.y < m_itemHeight ? -1 : p.y > height - m_itemHeight ? 1 : 0;
    m_timer->SetEnabled(m_scrollDirection != 0);
}

void TMediaSrcList::DragOver(POINT p)
{
    TBaseItem* over = ItemAtPoint(p);
    m_insideMerge = false;
    if (over) {
        RECT zone = over->BoundsRect();
        // Only the middle of an item counts for merging, so its edges stay free for insertion. An
        // 80-pixel item accepts offsets 31 to 48; one of 60 or less has no merge zone at all.
        zone.top += 30;
        zone.bottom -= 30;
        m_insideMerge = StrictlyInside(zone, p);
    }
    const bool inside = StrictlyInside(ClientRect(), p);
    m_outside = !inside;
    // Depends on m_insideMerge, so the zone test has to come first.
    ShowDropMark(p);
    if (inside)
        SetDragCursor(m_allowMerge && m_insideMerge ? 2 : 1,
                      m_allowMerge && m_insideMerge ? "CrMeger.cur" : "CrDrag.cur");
    else {
        Screen()->SetCursor(crNo);
        // EndDrag reads this value to decide whether the drag was dropped outside.
        m_currentCursor = crNo;
    }
    StartAutoScroll(p);
}

void TMediaSrcList::ShowDropMark(POINT p)
{
    const int previous = m_dropTarget;
    TBaseItem* over = ItemAtPoint(p);
    if (m_dropMode == dmMarkerStrips) {
        // A strip's number equals the insertion index; -1 means that the pointer is on no strip
        // and nothing would move.
        m_dropTarget = -1;
        for (size_t i = 0; i < m_strips.size(); ++i)
            if (StrictlyInside(m_strips[i], p)) m_dropTarget = static_cast<int>(i);
        if (m_dropTarget != previous) Invalidate();
        return;
    }
    if (over != m_hovered) {
        m_hovered = over;
        Invalidate();
    }
    // Over no item, the last mark and target stay. This keeps an opened gap in place while the
    // pointer is inside the gap itself.
    if (!m_hovered) return;
    // The gap is measured from where the items stand without it.
    if (m_dropMode == dmOpeningGap) PlaceItems();
    const int index = m_hovered->ItemIndex();
    const RECT r = m_hovered->BoundsRect();
    // Halves round away from zero, so a height of 75 counts its first 38 rows as the upper half.
    const int half = static_cast<int>(std::lround(m_hovered->Height() / 2.0));
    const bool upper = p.y - r.top < half;
    if (m_dropMode == dmOpeningGap) {
        // Everything from the insertion index on makes room by one strip height. The rectangle r
        // was taken before that shift, so the marker fills the space just opened.
        const int first = upper ? index : index + 1;
        for (size_t i = static_cast<size_t>(first); i < m_items.size(); ++i)
            m_items[i]->SetTop(m_items[i]->Top() + StripHeight);
        m_gapMarker = upper ? RECT{0, r.top, StripWidth, r.top + StripHeight}
                            : RECT{0, r.bottom, StripWidth, r.bottom + StripHeight};
        m_gapOpened = true;
        m_dropTarget = first;
        Invalidate();
        return;
    }
    // The insertion line.
    if (upper) {
        m_insertionLine = RECT{0, r.top, r.right, r.top + 2};
        m_dropTarget = index;
    } else if (index + 1 < GetCount()) {
        // The lower half of one item and the upper half of the next mean the same insertion index,
        // and both draw the line at the top of the next item.
        const int top = m_items[static_cast<size_t>(index + 1)]->Top();
        m_insertionLine = RECT{0, top, r.right, top + 2};
        m_dropTarget = index + 1;
    } else {
        // Below the last item there is none to paint the line, so it is drawn inside that item's
        // bottom edge.
        m_insertionLine = RECT{0, r.bottom - 2, r.right, r.bottom};
        m_dropTarget = index + 1;
    }
    if (m_allowMerge && m_insideMerge) {
        // An empty line shows that the drop will merge and not insert.
        m_insertionLine = RECT{};
        Invalidate();
    } else if (m_dropTarget != previous) {
        Invalidate();
    }
}

void TMediaSrcList::EndDrag()
{
    m_dragging = false;
    VertScrollBar()->SetRange(m_savedRange);
    for (TBaseItem* item : m_items) item->m_state &= ~TBaseItem::StateDragMark;
    Screen()->SetCursor(crDefault);
    // The cursor records whether the pointer was inside, so it is read before it is reset.
    const bool dropped = m_currentCursor != crNo;
    m_currentCursor = crDefault;
    // Ended outside the list (the "no" cursor showing), a drag drops nothing.
    if (dropped && !m_items.empty()) {
        const bool merge = m_allowMerge && m_insideMerge;
        if (m_dropTarget >= 0 && !merge && m_allowDrop) {
            // Behind the last item no item stands at the target, so the query gets the last one
            // with atEnd set to tell the two cases apart.
            const bool atEnd = m_dropTarget >= GetCount();
            TBaseItem* item = atEnd ? m_items.back() : m_items[static_cast<size_t>(m_dropTarget)];
            // Refusal is the default: without an OnDropQuery handler that accepts, the order does
            // not change.
            bool accept = false;
            if (OnDropQuery) OnDropQuery(this, item, accept, atEnd);
            if (accept) MoveSelectionTo(std::min(m_dropTarget, GetCount()));
        } else if (merge && m_allowDrop && OnMerge) {
            OnMerge(this, m_hovered ? m_hovered : ItemAtCursor());
        }
    }
    if (m_dropMode == dmOpeningGap && HandleAllocated()) KillTimer(Handle(), BlinkTimerId);
    // Closes the strips or the gap even when nothing was dropped. The drag state is cleared after
    // it so that the next drag starts without an old target.
    PlaceItems();
    m_hovered = nullptr;
    m_insertionLine = RECT{};
    m_insideMerge = false;
    m_dropTarget = -1;
    Invalidate();
}

void TMediaSrcList::AutoScrollTick(TObject*)
{
    // At the 200 ms interval this comes to about 250 pixels a second.
    ScrollContent(50 * m_scrollDirection);
}

void TMediaSrcList::WMTimer(TMessage& m)
{
    // Timers other than the blink timer are left to the default handling.
    if (m.WParam != BlinkTimerId) {
        DefaultHandler(m);
        return;
    }
    m_blinkOn = !m_blinkOn;
    // Repaints just the marker, without erasing it first, to avoid flicker.
    InvalidateRect(Handle(), &m_gapMarker, FALSE);
}

// ---- Painting ----

void TMediaSrcList::PaintWindow(HDC dc)
{
    m_canvas->Lock();
    // The canvas borrows the device context for this call and must let go of it before returning,
    // as the context belongs to the caller.
    m_canvas->SetHandle(dc);
    TCanvas* c = m_canvas.get();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    if (m_dragging) {
        if (m_dropMode == dmMarkerStrips) {
            for (size_t i = 0; i < m_strips.size(); ++i)
                FillFramed(c, m_strips[i], static_cast<int>(i) == m_dropTarget ? clHighlight : clWhite, clGreen, true);
        } else if (m_dropMode == dmOpeningGap && m_gapOpened) {
            FillFramed(c, m_gapMarker, m_blinkOn ? clRed : clWhite, clGreen, false);
        }
    }
    m_canvas->SetHandle(nullptr);
    m_canvas->Unlock();
}

} // namespace lx
