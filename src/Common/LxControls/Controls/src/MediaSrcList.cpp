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
    return p.x > r.left && p.x < r.right - 1 && p.y > r.top && p.y < r.bottom - 1;
}

void FillFramed(TCanvas* c, const RECT& r, TColor fill, TColor frame, bool shortBottom)
{
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fill);
    c->FillRect(r);
    c->Brush()->SetColor(frame);
    c->FrameRect(RECT{r.left, r.top, r.right, shortBottom ? r.bottom - 1 : r.bottom});
}

} // namespace

// ---------------------------------------------------------------- TBaseItem

TClass& TBaseItem::Class()
{
    static TClass cls(u"TBaseItem", &TGraphicControl::Class(), [](TComponent* o) { return new TBaseItem(o); });
    return cls;
}

TBaseItem::TBaseItem(TComponent* owner) : TGraphicControl(owner), list_(dynamic_cast<TMediaSrcList*>(owner))
{
    if (list_)
        SetParent(list_);
}

TBaseItem::~TBaseItem()
{
    if (list_)
        list_->ItemGone(this);
}

void TBaseItem::SetSelected(bool value)
{
    if (value != selected_) {
        state_ = value ? (state_ | StateSelected) : (state_ & ~StateSelected);
        selected_ = value;
        const TNotifyEvent& event = value ? OnItemSelected : OnItemUnselected;
        if (event)
            event(this);
    }
    Invalidate();
}

void TBaseItem::Paint()
{
    TCanvas* c = Canvas();
    TColor colour = NormalColor;
    if (state_ & StateHot)
        colour = HotColor;
    if (state_ & StateSelected)
        colour = SelectedColor;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colour);
    c->FillRect(ClientRect());
    // The insertion line of a drag lies on item edges: the item under it draws it.
    if (list_ && list_->Dragging()) {
        RECT line = list_->InsertionLine();
        RECT mine = BoundsRect();
        RECT both;
        if (IntersectRect(&both, &line, &mine)) {
            OffsetRect(&both, -Left(), -Top());
            c->Brush()->SetColor(clRed);
            c->FillRect(both);
        }
    }
}

void TBaseItem::WndProc(TMessage& message)
{
    TGraphicControl::WndProc(message);
    switch (message.Msg) {
    case CM_MOUSEENTER:
        state_ |= StateHot;
        Invalidate();
        if (OnItemEnter)
            OnItemEnter(this);
        return;
    case CM_MOUSELEAVE:
        state_ &= ~StateHot;
        Invalidate();
        if (OnItemLeave)
            OnItemLeave(this);
        return;
    default:
        break;
    }
    if (!list_)
        return;
    // The list may free this item while it handles the message: nothing of
    // the item is used after the message is sent.
    const POINT inList{GET_X_LPARAM(message.LParam) + Left(), GET_Y_LPARAM(message.LParam) + Top()};
    const LPARAM listPoint = MAKELPARAM(inList.x, inList.y);
    UINT forward = 0;
    LPARAM lParam = message.LParam;
    switch (message.Msg) {
    case WM_MOUSEMOVE: forward = MSL_MOUSEMOVE; lParam = listPoint; break;
    case WM_LBUTTONDOWN:
        pressed_ = true;
        forward = MSL_LBUTTONDOWN;
        lParam = listPoint;
        break;
    case WM_LBUTTONUP:
        pressed_ = false;
        state_ &= ~StateDragMark;
        forward = MSL_LBUTTONUP;
        break;
    case WM_LBUTTONDBLCLK: forward = MSL_LBUTTONDBLCLK; break;
    case WM_RBUTTONDOWN: forward = MSL_RBUTTONDOWN; break;
    case WM_RBUTTONUP: forward = MSL_RBUTTONUP; break;
    case CM_MOUSEWHEEL: forward = MSL_MOUSEWHEEL; break;
    default: return;
    }
    list_->sender_ = this;
    list_->Perform(forward, message.WParam, lParam);
}

// ---------------------------------------------------------------- TMediaSrc

TClass& TMediaSrc::Class()
{
    static TClass cls(u"TMediaSrc", &TBaseItem::Class(), [](TComponent* o) { return new TMediaSrc(o); });
    return cls;
}

void TMediaSrc::Paint() { TBaseItem::Paint(); }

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
    : TScrollingWinControl(owner), canvas_(std::make_unique<TCanvas>()),
      scrollBar_(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
    ControlStyle &= ~csCaptureMouse;
    SetParentColor(false);
    SetDoubleBuffered(true);
    HorzScrollBar()->Visible = false;
    SetBounds(20, 20, 225, 300);
    timer_ = new TTimer(this);
    timer_->SetEnabled(false);
    timer_->SetInterval(200);
    timer_->OnTimer = [this](TObject* sender) { AutoScrollTick(sender); };
    RebuildStrips();
}

TMediaSrcList::~TMediaSrcList()
{
    timer_->SetEnabled(false);
    if (HandleAllocated())
        KillTimer(Handle(), BlinkTimerId);
    const std::vector<TBaseItem*> items = std::move(items_);
    for (TBaseItem* item : items)
        delete item;
    scrollBar_.reset();
    canvas_->SetHandle(nullptr);
    DestroyComponents();
}

void TMediaSrcList::CreateParams(TCreateParams& params)
{
    TScrollingWinControl::CreateParams(params);
    if (borderStyle_ == 1)
        params.Style |= WS_BORDER;
}

void TMediaSrcList::Resize()
{
    TScrollingWinControl::Resize();
    if (!dragging_)
        PlaceItems();
}

void TMediaSrcList::CreateWnd()
{
    TScrollingWinControl::CreateWnd();
    scrollBar_->AttachControl(this, true);
}

void TMediaSrcList::SetBorderStyle(int style)
{
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    if (HandleAllocated())
        RecreateWnd();
}

void TMediaSrcList::SetItemHeight(int height)
{
    if (height == itemHeight_ || height <= 0)
        return;
    itemHeight_ = height;
    VertScrollBar()->SetRange(GetCount() * itemHeight_);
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
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->index_ = static_cast<int>(i);
}

void TMediaSrcList::RebuildStrips()
{
    strips_.resize(items_.size() + 1);
    const int top = -VertScrollBar()->Position();
    for (size_t i = 0; i < strips_.size(); ++i) {
        const int y = top + static_cast<int>(i) * (itemHeight_ + StripHeight);
        strips_[i] = RECT{0, y, StripWidth, y + StripHeight};
    }
}

void TMediaSrcList::PlaceItems()
{
    const int position = VertScrollBar()->Position();
    const int width = Itemwidth();
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->SetBounds(0, static_cast<int>(i) * itemHeight_ - position, width, itemHeight_);
    gapOpened_ = false;
    RebuildStrips();
}

void TMediaSrcList::AddItem(TBaseItem* item)
{
    if (!item)
        return;
    if (item->Parent() != this)
        item->SetParent(this);
    item->list_ = this;
    items_.push_back(item);
    item->index_ = GetCount() - 1;
    VertScrollBar()->SetRange(VertScrollBar()->Range() + itemHeight_);
    if (!narrowed_ && VertScrollBar()->Range() > ClientHeight()) {
        narrowed_ = true;
        for (TBaseItem* each : items_)
            each->SetWidth(Itemwidth());
    }
    item->SetBounds(0, item->index_ * itemHeight_ - VertScrollBar()->Position(), Itemwidth(), itemHeight_);
    RebuildStrips();
}

void TMediaSrcList::ItemGone(TBaseItem* item)
{
    for (TBaseItem** held : {&anchor_, &hovered_, &sender_, &pressedItem_})
        if (*held == item)
            *held = nullptr;
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return;
    items_.erase(it);
    VertScrollBar()->SetRange(VertScrollBar()->Range() - itemHeight_);
    PlaceItems();
    Renumber();
}

void TMediaSrcList::DeleteItem(TBaseItem* item)
{
    if (std::find(items_.begin(), items_.end(), item) != items_.end())
        delete item;
}

void TMediaSrcList::DeleteSelected()
{
    std::vector<TBaseItem*> selected;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(selected), [](TBaseItem* i) { return i->Selected(); });
    for (TBaseItem* item : selected)
        delete item;
}

TBaseItem* TMediaSrcList::GetItem(int index) const
{
    if (items_.empty() || index < 0)
        return nullptr;
    if (index >= GetCount())
        throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
    return items_[static_cast<size_t>(index)];
}

TBaseItem* TMediaSrcList::ItemAtCursor()
{
    POINT p{};
    GetCursorPos(&p);
    return dynamic_cast<TBaseItem*>(ControlAtPos(ScreenToClient(p), true));
}

TBaseItem* TMediaSrcList::ItemAtPoint(POINT p)
{
    for (TBaseItem* item : items_) {
        RECT r = item->BoundsRect();
        if (PtInRect(&r, p))
            return item;
    }
    return nullptr;
}

void TMediaSrcList::SelectAll()
{
    for (TBaseItem* item : items_)
        item->SetSelected(true);
    keepMultiple_ = true;
}

bool TMediaSrcList::AllSelected() const
{
    return std::all_of(items_.begin(), items_.end(), [](TBaseItem* item) { return item->Selected(); });
}

bool TMediaSrcList::IsFirstSelected() const { return items_.size() >= 2 && items_.front()->Selected(); }

bool TMediaSrcList::IsLastSelected() const { return items_.size() >= 2 && items_.back()->Selected(); }

void TMediaSrcList::MoveSelectedUp()
{
    int lastPlace = -1;   // where the previous selected item ended
    for (int i = 0; i < GetCount(); ++i) {
        if (!items_[static_cast<size_t>(i)]->Selected())
            continue;
        if (i == 0 || i - 1 == lastPlace) {
            lastPlace = i;
            continue;
        }
        std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(i - 1)]);
        lastPlace = i - 1;
    }
    Renumber();
    PlaceItems();
}

void TMediaSrcList::MoveSelectedDown()
{
    const int count = GetCount();
    int lastPlace = count;
    for (int i = count - 1; i >= 0; --i) {
        if (!items_[static_cast<size_t>(i)]->Selected())
            continue;
        if (i == count - 1 || i + 1 == lastPlace) {
            lastPlace = i;
            continue;
        }
        std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(i + 1)]);
        lastPlace = i + 1;
    }
    Renumber();
    PlaceItems();
    Invalidate();
}

void TMediaSrcList::EnsureSelectedVisible(bool movedDown)
{
    if (items_.empty())
        return;
    auto it = std::find_if(items_.begin(), items_.end(), [](TBaseItem* item) { return item->Selected(); });
    TBaseItem* item = it != items_.end() ? *it : items_.front();
    if (movedDown && item->Top() + item->Height() > ClientHeight())
        ScrollContent(itemHeight_);
    else if (!movedDown && item->Top() < 0)
        ScrollContent(-itemHeight_);
}

void TMediaSrcList::MoveSelectionTo(int target)
{
    const int oldCount = GetCount();
    TBaseItem* atTarget = target >= 0 && target < oldCount ? items_[static_cast<size_t>(target)] : nullptr;
    std::vector<TBaseItem*> moving, rest;
    for (TBaseItem* item : items_)
        (item->Selected() ? moving : rest).push_back(item);
    size_t at = rest.size();
    if (target != oldCount && !rest.empty() && atTarget) {
        if (!atTarget->Selected())
            at = static_cast<size_t>(std::find(rest.begin(), rest.end(), atTarget) - rest.begin());
        else
            at = std::min(static_cast<size_t>(target), rest.size());
    }
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), moving.begin(), moving.end());
    items_ = std::move(rest);
    Renumber();
    PlaceItems();
}

// ---- Scrolling ----

void TMediaSrcList::ScrollContent(int delta)
{
    VertScrollBar()->SetPosition(VertScrollBar()->Position() + delta);
    RebuildStrips();
    Invalidate();
}

void TMediaSrcList::WMMouseWheel(TMessage& m)
{
    const int delta = static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)));
    ScrollContent(delta < 0 ? 50 : -50);
    m.Result = 1;
}

void TMediaSrcList::MslMouseWheel(TMessage& m) { WMMouseWheel(m); }

void TMediaSrcList::WndProc(TMessage& message)
{
    if (message.Msg == WM_LBUTTONDOWN && CanFocus())
        SetFocus();
    TScrollingWinControl::WndProc(message);
    if (message.Msg == WM_VSCROLL)
        RebuildStrips();
}

void TMediaSrcList::WMDropFiles(TMessage& m)
{
    if (Parent())
        Parent()->WindowProc(m);
}

// ---- Selection ----

void TMediaSrcList::FireMouse(const TMouseEvent& event, TMouseButton button, const TMessage& m)
{
    if (event)
        event(this, button, KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
}

void TMediaSrcList::SelectOnly(TBaseItem* keep)
{
    for (TBaseItem* item : items_)
        if (item != keep)
            item->SetSelected(false);
}

void TMediaSrcList::MslLButtonDown(TMessage& m)
{
    const TShiftState shift = KeysToShiftState(m.WParam);
    const bool withShift = shift & (1u << ssShift);
    const bool ctrl = shift & (1u << ssCtrl);
    TBaseItem* pressed = sender_;
    pressedItem_ = pressed;
    if (pressed) {
        const bool anySelected = std::any_of(items_.begin(), items_.end(), [](TBaseItem* i) { return i->Selected(); });
        if (!anySelected || !withShift)
            anchor_ = pressed;
        if (withShift && anchor_) {
            const int a = std::min(anchor_->ItemIndex(), pressed->ItemIndex());
            const int b = std::max(anchor_->ItemIndex(), pressed->ItemIndex());
            for (TBaseItem* item : items_)
                item->SetSelected(item->ItemIndex() >= a && item->ItemIndex() <= b);
            keepMultiple_ = true;
        }
        if (ctrl || withShift) {
            keepMultiple_ = true;
        } else if (!pressed->Selected()) {
            SelectOnly(pressed);
            keepMultiple_ = false;
        }
        wasSelected_ = pressed->Selected();
        pressed->SetSelected(true);
        leftDown_ = true;
        pressPoint_ = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    }
    if (CanFocus())
        SetFocus();
    FireMouse(OnLButtonDown, mbLeft, m);
}

void TMediaSrcList::MslLButtonUp(TMessage& m)
{
    timer_->SetEnabled(false);
    leftDown_ = false;
    const TShiftState shift = KeysToShiftState(m.WParam);
    if (dragging_) {
        EndDrag();
    } else if (!(shift & ((1u << ssShift) | (1u << ssCtrl)))) {
        if (keepMultiple_) {
            auto hot = std::find_if(items_.begin(), items_.end(), [](TBaseItem* i) { return i->IsHot(); });
            SelectOnly(hot != items_.end() ? *hot : pressedItem_);
            keepMultiple_ = false;
        }
    } else if ((shift & (1u << ssCtrl)) && wasSelected_ && pressedItem_) {
        pressedItem_->SetSelected(false);
    }
    FireMouse(OnLButtonUp, mbLeft, m);
}

void TMediaSrcList::MslRButtonDown(TMessage& m) { FireMouse(OnRButtonDown, mbRight, m); }

void TMediaSrcList::MslRButtonUp(TMessage& m)
{
    timer_->SetEnabled(false);
    if (TBaseItem* item = sender_; item && !item->Selected()) {
        SelectOnly(item);
        item->SetSelected(true);
        keepMultiple_ = false;
    }
    FireMouse(OnRButtonUp, mbRight, m);
}

void TMediaSrcList::MslDblClick(TMessage& m) { FireMouse(OnLDBClick, mbLeft, m); }

// ---- Dragging ----

void TMediaSrcList::SetDragCursor(int index, const char* fileName)
{
    auto [entry, first] = cursorFiles_.try_emplace(index, false);
    if (first) {
        const std::string path = base::ProgramFolder() + "/" + fileName;
        if (HCURSOR cursor = LoadCursorFromFileW(base::Utf8ToUtf16(path).c_str())) {
            Screen()->SetCursors(index, cursor);
            entry->second = true;
        }
    }
    // Without the file the standard drag cursor shows.
    currentCursor_ = entry->second ? index : crDrag;
    Screen()->SetCursor(currentCursor_);
}

void TMediaSrcList::MslMouseMove(TMessage& m)
{
    const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    try {
        SetCursor(crDefault);
        Screen()->SetCursor(crDefault);
        if (leftDown_ && canDrag_ && !dragging_ &&
            (std::abs(p.x - pressPoint_.x) > DragThreshold || std::abs(p.y - pressPoint_.y) > DragThreshold))
            StartDrag();
        if (dragging_)
            DragOver(p);
        else
            timer_->SetEnabled(false);
    } catch (const std::exception&) {
        // A failure while dragging leaves the drag as it was.
    }
    FireMouse(OnMMove, mbLeft, m);
}

void TMediaSrcList::StartDrag()
{
    dragging_ = true;
    outside_ = false;
    for (TBaseItem* item : items_)
        item->state_ |= TBaseItem::StateDragMark;
    SetDragCursor(1, "CrDrag.cur");
    savedRange_ = VertScrollBar()->Range();
    if (dropMode_ == dmMarkerStrips) {
        RebuildStrips();
        for (size_t i = 0; i < items_.size(); ++i)
            items_[i]->SetTop(strips_[i].bottom);
        VertScrollBar()->SetRange(savedRange_ + StripHeight * static_cast<int>(strips_.size()));
    } else if (dropMode_ == dmOpeningGap) {
        SetTimer(Handle(), BlinkTimerId, 350, nullptr);
        gapMarker_ = RECT{0, 0, StripWidth, StripHeight};
        VertScrollBar()->SetRange(savedRange_ + StripHeight);
    }
    Invalidate();
}

void TMediaSrcList::StartAutoScroll(POINT p)
{
    const int height = ClientHeight();
    scrollDirection_ = p.y < itemHeight_ ? -1 : p.y > height - itemHeight_ ? 1 : 0;
    timer_->SetEnabled(scrollDirection_ != 0);
}

void TMediaSrcList::DragOver(POINT p)
{
    TBaseItem* over = ItemAtPoint(p);
    insideMerge_ = false;
    if (over) {
        RECT zone = over->BoundsRect();
        zone.top += 30;
        zone.bottom -= 30;
        insideMerge_ = StrictlyInside(zone, p);
    }
    const bool inside = StrictlyInside(ClientRect(), p);
    outside_ = !inside;
    ShowDropMark(p);
    if (inside)
        SetDragCursor(allowMerge_ && insideMerge_ ? 2 : 1, allowMerge_ && insideMerge_ ? "CrMeger.cur" : "CrDrag.cur");
    else {
        Screen()->SetCursor(crNo);
        currentCursor_ = crNo;
    }
    StartAutoScroll(p);
}

void TMediaSrcList::ShowDropMark(POINT p)
{
    const int previous = dropTarget_;
    TBaseItem* over = ItemAtPoint(p);
    if (dropMode_ == dmMarkerStrips) {
        dropTarget_ = -1;
        for (size_t i = 0; i < strips_.size(); ++i)
            if (StrictlyInside(strips_[i], p))
                dropTarget_ = static_cast<int>(i);
        if (dropTarget_ != previous)
            Invalidate();
        return;
    }
    if (over != hovered_) {
        hovered_ = over;
        Invalidate();
    }
    if (!hovered_)
        return;
    // The gap is measured from where the items stand without it.
    if (dropMode_ == dmOpeningGap)
        PlaceItems();
    const int index = hovered_->ItemIndex();
    const RECT r = hovered_->BoundsRect();
    const int half = static_cast<int>(std::lround(hovered_->Height() / 2.0));
    const bool upper = p.y - r.top < half;
    if (dropMode_ == dmOpeningGap) {
        const int first = upper ? index : index + 1;
        for (size_t i = static_cast<size_t>(first); i < items_.size(); ++i)
            items_[i]->SetTop(items_[i]->Top() + StripHeight);
        gapMarker_ = upper ? RECT{0, r.top, StripWidth, r.top + StripHeight}
                           : RECT{0, r.bottom, StripWidth, r.bottom + StripHeight};
        gapOpened_ = true;
        dropTarget_ = first;
        Invalidate();
        return;
    }
    // The insertion line.
    if (upper) {
        insertionLine_ = RECT{0, r.top, r.right, r.top + 2};
        dropTarget_ = index;
    } else if (index + 1 < GetCount()) {
        const int top = items_[static_cast<size_t>(index + 1)]->Top();
        insertionLine_ = RECT{0, top, r.right, top + 2};
        dropTarget_ = index + 1;
    } else {
        insertionLine_ = RECT{0, r.bottom - 2, r.right, r.bottom};
        dropTarget_ = index + 1;
    }
    if (allowMerge_ && insideMerge_) {
        insertionLine_ = RECT{};
        Invalidate();
    } else if (dropTarget_ != previous) {
        Invalidate();
    }
}

void TMediaSrcList::EndDrag()
{
    dragging_ = false;
    VertScrollBar()->SetRange(savedRange_);
    for (TBaseItem* item : items_)
        item->state_ &= ~TBaseItem::StateDragMark;
    Screen()->SetCursor(crDefault);
    const bool dropped = currentCursor_ != crNo;
    currentCursor_ = crDefault;
    // Ended outside the list (the "no" cursor showing), a drag drops nothing.
    if (dropped && !items_.empty()) {
        const bool merge = allowMerge_ && insideMerge_;
        if (dropTarget_ >= 0 && !merge && allowDrop_) {
            const bool atEnd = dropTarget_ >= GetCount();
            TBaseItem* item = atEnd ? items_.back() : items_[static_cast<size_t>(dropTarget_)];
            bool accept = false;
            if (OnDropQuery)
                OnDropQuery(this, item, accept, atEnd);
            if (accept)
                MoveSelectionTo(std::min(dropTarget_, GetCount()));
        } else if (merge && allowDrop_ && OnMerge) {
            OnMerge(this, hovered_ ? hovered_ : ItemAtCursor());
        }
    }
    if (dropMode_ == dmOpeningGap && HandleAllocated())
        KillTimer(Handle(), BlinkTimerId);
    PlaceItems();
    hovered_ = nullptr;
    insertionLine_ = RECT{};
    insideMerge_ = false;
    dropTarget_ = -1;
    Invalidate();
}

void TMediaSrcList::AutoScrollTick(TObject*)
{
    ScrollContent(50 * scrollDirection_);
}

void TMediaSrcList::WMTimer(TMessage& m)
{
    if (m.WParam != BlinkTimerId) {
        DefaultHandler(m);
        return;
    }
    blinkOn_ = !blinkOn_;
    InvalidateRect(Handle(), &gapMarker_, FALSE);
}

// ---- Painting ----

void TMediaSrcList::PaintWindow(HDC dc)
{
    canvas_->Lock();
    canvas_->SetHandle(dc);
    TCanvas* c = canvas_.get();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    if (dragging_) {
        if (dropMode_ == dmMarkerStrips) {
            for (size_t i = 0; i < strips_.size(); ++i)
                FillFramed(c, strips_[i], static_cast<int>(i) == dropTarget_ ? clHighlight : clWhite, clGreen, true);
        } else if (dropMode_ == dmOpeningGap && gapOpened_) {
            FillFramed(c, gapMarker_, blinkOn_ ? clRed : clWhite, clGreen, false);
        }
    }
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
}

} // namespace lx
