// What the list view paints itself and how it answers a drag: the header
// drawn from the skin item "Header" through a replaced header procedure,
// column lines, the progress column, the flat border, transparency,
// work-area frames, drag cursors, automatic scrolling and the insertion mark.
#include <algorithm>
#include <cwctype>

#include "LxControls/LxCommon.h"
#include "LxControls/LxListView.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace lx {

namespace {

constexpr LPCWSTR kHeaderProp = u"LxListViewHeader";
constexpr int kCaretDepth = 8;
constexpr int kMarkGap = 5;

// The leading digits of a text ("45%" gives 45); false when it starts otherwise.
bool LeadingNumber(const String& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    size_t start = i;
    long long v = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 1000000000)
        v = v * 10 + (text[i++] - u'0');
    if (i == start)
        return false;
    value = static_cast<int>(v);
    return true;
}

HCURSOR LoadProgramCursor(const char* name)
{
    String path = base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), name));
    return LoadCursorFromFileW(path.c_str());
}

} // namespace

// ---- Cursors ----

const TLxListViewCursors& ListViewCursors()
{
    static const TLxListViewCursors cursors = [] {
        auto enter = [](const char* file) {
            HCURSOR cursor = LoadProgramCursor(file);
            return cursor ? RegisterCursor(cursor) : crDrag;
        };
        TLxListViewCursors c;
        c.DragMulti = enter("DragMultiIcon.cur");
        c.ScrollUp = enter("AutoScrollUp.cur");
        c.ScrollDown = enter("AutoScrollDown.cur");
        c.ScrollLeft = enter("AutoScrollLeft.cur");
        c.ScrollRight = enter("AutoScrollRight.cur");
        return c;
    }();
    return cursors;
}

// ---- Simple looks ----

void TLxCustomListView::SetBorderColor(TColor value)
{
    if (value == borderColor_)
        return;
    borderColor_ = value;
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TLxCustomListView::SetColLines(bool value)
{
    if (value != colLines_) {
        colLines_ = value;
        Invalidate();
    }
}

void TLxCustomListView::SetRowLines(bool value)
{
    if (value != rowLines_) {
        rowLines_ = value;
        Invalidate();
    }
}

void TLxCustomListView::SetLinesColor(TColor value)
{
    if (value != linesColor_) {
        linesColor_ = value;
        Invalidate();
    }
}

void TLxCustomListView::SetLinesWidth(int value)
{
    if (value != linesWidth_) {
        linesWidth_ = value;
        Invalidate();
    }
}

void TLxCustomListView::SetProgLabelCenter(bool value)
{
    if (value != progLabelCenter_) {
        progLabelCenter_ = value;
        Invalidate();
    }
}

void TLxCustomListView::SetOwnerDrawHeader(bool value)
{
    if (value != ownerDrawHeader_) {
        ownerDrawHeader_ = value;
        InvalidateHeader();
    }
}

// The header is laid out again by sizing the window one pixel taller and back.
void TLxCustomListView::SetHeaderHeight(int value)
{
    if (value == headerHeight_)
        return;
    headerHeight_ = value;
    if (!HandleAllocated() || !Showing())
        return;
    RECT r;
    GetWindowRect(Handle(), &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(Handle(), nullptr, 0, 0, w, h + 1, flags);
    SetWindowPos(Handle(), nullptr, 0, 0, w, h, flags | SWP_FRAMECHANGED);
    Invalidate();
}

// ---- Header ----

void TLxCustomListView::RefreshHeaderSkin()
{
    headerItem_ = SkinEngine()->GetItem(headerSkinName_);
    InvalidateHeader();
}

void TLxCustomListView::InvalidateHeader()
{
    if (header_)
        InvalidateRect(header_, nullptr, TRUE);
}

void TLxCustomListView::SetHotColumn(int index)
{
    if (index != hotColumn_) {
        hotColumn_ = index;
        InvalidateHeader();
    }
}

void TLxCustomListView::SetPressedColumn(int index)
{
    if (index != pressedColumn_) {
        pressedColumn_ = index;
        InvalidateHeader();
    }
}

void TLxCustomListView::HookHeader(HWND header)
{
    if (!header || header == header_)
        return;
    header_ = header;
    SetPropW(header, kHeaderProp, reinterpret_cast<HANDLE>(this));
    headerPrevious_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HeaderProc)));
    SendMessageW(Handle(), WM_SIZE, 0, 0);
}

LRESULT TLxCustomListView::HeaderProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* view = reinterpret_cast<TLxCustomListView*>(GetPropW(wnd, kHeaderProp));
    if (!view || !view->headerPrevious_)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    try {
        view->HeaderWndProc(m);
    } catch (...) {
        Application()->HandleException(view);
    }
    return m.Result;
}

void TLxCustomListView::HeaderWndProc(TMessage& m)
{
    HWND header = header_;
    auto previous = [&] { m.Result = CallWindowProcW(headerPrevious_, header, m.Msg, m.WParam, m.LParam); };
    switch (m.Msg) {
    case WM_PAINT:
        if (showColumnHeaders_ && ownerDrawHeader_) {
            if (m.WParam) {
                PaintHeader(reinterpret_cast<HDC>(m.WParam));
            } else {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(header, &ps);
                PaintHeader(dc);
                EndPaint(header, &ps);
            }
            m.Result = 0;
            return;
        }
        break;
    case WM_ERASEBKGND:
        if (ownerDrawHeader_ && headerItem_) {
            m.Result = 1;
            return;
        }
        break;
    case WM_SETCURSOR:
        if (!allowColumnResize_) {
            HDHITTESTINFO hit;
            GetCursorPos(&hit.pt);
            ::ScreenToClient(header, &hit.pt);
            SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
                m.Result = TRUE;
                return;
            }
        }
        break;
    case WM_NCDESTROY:
        previous();
        RemovePropW(header, kHeaderProp);
        header_ = nullptr;
        return;
    case WM_MOUSEMOVE: {
        if (hotColumn_ < 0) {
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE | TME_HOVER;
            track.hwndTrack = header;
            track.dwHoverTime = HOVER_DEFAULT;
            TrackMouseEvent(&track);
        }
        HDHITTESTINFO hit;
        hit.pt = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        SetHotColumn((hit.flags & HHT_ONHEADER) ? ColumnAtHeaderPoint(hit.pt.x) : -1);
        break;
    }
    case WM_LBUTTONDOWN: {
        HDHITTESTINFO hit;
        hit.pt = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        SetPressedColumn((hit.flags & HHT_ONHEADER) ? ColumnAtHeaderPoint(hit.pt.x) : -1);
        InvalidateHeader();
        break;
    }
    case WM_LBUTTONUP:
        SetPressedColumn(-1);
        InvalidateHeader();
        break;
    case WM_CAPTURECHANGED:
        if (columnDragged_) {
            columnDragged_ = false;
            ColumnsReordered();
        }
        break;
    case WM_MOUSELEAVE:
        SetHotColumn(-1);
        break;
    case HDM_LAYOUT:
        previous();
        HeaderLayout(m);
        return;
    default:
        break;
    }
    previous();
}

// The wanted height: HeaderHeight, else the skin's part-0 height; the list
// area below moves by the difference.
void TLxCustomListView::HeaderLayout(TMessage& m)
{
    auto* layout = reinterpret_cast<HDLAYOUT*>(m.LParam);
    if (!showColumnHeaders_ || !layout || !layout->pwpos || !layout->prc)
        return;
    int wanted = -1;
    if (headerHeight_ >= 0)
        wanted = headerHeight_;
    else if (ownerDrawHeader_ && headerItem_ && headerItem_->GetPartByIndex(0))
        wanted = headerItem_->GetPartByIndex(0)->GetHeight();
    if (wanted < 0 || wanted == layout->pwpos->cy)
        return;
    layout->prc->top += wanted - layout->pwpos->cy;
    layout->pwpos->cy = wanted;
    InvalidateHeader();
}

void TLxCustomListView::PaintHeader(HDC dc)
{
    RECT client;
    GetClientRect(header_, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<int>(1, client.right), std::max<int>(1, client.bottom));
    HGDIOBJ old = SelectObject(memory, bitmap);
    headerCanvas_->SetHandle(memory);
    SendMessageW(header_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
    int count = static_cast<int>(SendMessageW(header_, HDM_GETITEMCOUNT, 0, 0));
    if (count == 0)
        DrawHeaderSection(headerCanvas_.get(), nullptr, RECT{0, client.top, 0, client.bottom}, client, true, true, false, false);
    for (int i = 0; i < count && i < columns_->Count(); ++i) {
        int index = static_cast<int>(SendMessageW(header_, HDM_ORDERTOINDEX, static_cast<WPARAM>(i), 0));
        RECT r{};
        SendMessageW(header_, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        DrawHeaderSection(headerCanvas_.get(), columns_->Items(i), r, client, index == 0, index == count - 1,
            hotColumn_ == i, pressedColumn_ == i);
    }
    headerCanvas_->SetHandle(nullptr);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void TLxCustomListView::DrawHeaderSection(TCanvas* canvas, TLxListColumn* column, const RECT& rect, const RECT& client,
    bool first, bool last, bool hot, bool pressed)
{
    auto face = [&](TSkinItemState* state, const RECT& r) {
        if (state) {
            state->Font.ApplyToFont(canvas->Font());
            state->Draw(canvas, r);
        } else {
            canvas->Brush()->SetColor(clBtnFace);
            canvas->FillRect(r);
            RECT edge = r;
            DrawEdge(canvas->Handle(), &edge, EDGE_RAISED, BF_RECT);
        }
    };
    canvas->SetFont(Font());
    if (column) {
        face(headerItem_ ? headerItem_->SelectPartState(0, true, hot, pressed) : nullptr, rect);
        canvas->Brush()->SetStyle(bsClear);
        SetBkMode(canvas->Handle(), TRANSPARENT);
        RECT text = rect;
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
        if (column->Alignment() == taRightJustify) {
            text.right -= 5;
            format |= DT_RIGHT;
        } else if (column->Alignment() == taCenter) {
            format |= DT_CENTER;
        } else {
            text.left += 5;
        }
        String caption = column->Caption();
        DrawTextW(canvas->Handle(), caption.c_str(), static_cast<int>(caption.size()), &text, format);
        canvas->Brush()->SetStyle(bsSolid);
    }
    if (last && rect.right < client.right) {
        canvas->SetFont(Font());
        face(headerItem_ ? headerItem_->GetPartState(0, 0) : nullptr, RECT{rect.right, client.top, client.right, client.bottom});
    }
    TSkinItemState* divider = headerItem_ ? headerItem_->GetPartState(1, 0) : nullptr;
    if (divider && column) {
        int w = divider->GetWidth();
        if (!first)
            divider->Draw(canvas, RECT{rect.left - w, rect.top, rect.left, rect.bottom});
        if (last)
            divider->Draw(canvas, RECT{rect.right - w, rect.top, rect.right, rect.bottom});
    }
}

void TLxCustomListView::HeaderNotify(TMessage& m)
{
    auto& nm = *reinterpret_cast<NMHEADERW*>(m.LParam);
    TLxListColumn* column = nm.iItem >= 0 && nm.iItem < columns_->Count() ? columns_->Items(nm.iItem) : nullptr;
    switch (nm.hdr.code) {
    case HDN_BEGINTRACKW:
        EndEdit(false);
        if (!allowColumnResize_) {
            m.Result = TRUE;
            return;
        }
        break;
    case HDN_DIVIDERDBLCLICKW:
        if (!allowColumnResize_)
            return;
        TWinControl::WndProc(m);
        if (column)
            column->width_ = static_cast<int>(SendMessageW(Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nm.iItem), 0));
        if (IsCustomDrawn(dtControl, cdPrePaint))
            Invalidate();
        return;
    case HDN_TRACKW:
        EndEdit(false);
        break;
    case HDN_ENDTRACKW:
        if (column && nm.pitem && (nm.pitem->mask & HDI_WIDTH)) {
            int w = nm.pitem->cxy;
            if (w <= column->MinWidth())
                w = column->MinWidth();
            else if (column->MaxWidth() > 0 && w >= column->MaxWidth())
                w = column->MaxWidth();
            nm.pitem->cxy = w;
            column->width_ = w;
        }
        break;
    case HDN_ITEMCLICKW:
        EndEdit(false);
        if (column) {
            columns_->ClearOtherSortMarks(column);
            column->SetSortMark(column->SortMark() == smsAsc ? smsDesc : smsAsc);
        }
        break;
    case HDN_ITEMCHANGEDW:
        EndEdit(false);
        if (column && nm.pitem && (nm.pitem->mask & HDI_WIDTH) && viewStyle_ == vsReport && (colLines_ || rowLines_)
            && !DoubleBuffered() && !sysDoubleBuffered_) {
            RECT r{};
            SendMessageW(header_, HDM_GETITEMRECT, static_cast<WPARAM>(nm.iItem), reinterpret_cast<LPARAM>(&r));
            int scroll = GetScrollPos(Handle(), SB_HORZ);
            RECT strip{r.left - scroll, 0, r.left - scroll + nm.pitem->cxy, ClientHeight()};
            InvalidateRect(Handle(), &strip, TRUE);
        }
        break;
    case HDN_ENDDRAG:
        columnDragged_ = true;
        break;
    case NM_RCLICK: {
        POINT p;
        GetCursorPos(&p);
        p = ScreenToClient(p);
        p.x += GetScrollPos(Handle(), SB_HORZ);
        HDHITTESTINFO hit;
        hit.pt = p;
        SendMessageW(header_, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem >= 0 && hit.iItem < columns_->Count())
            ColRightClick(columns_->Items(hit.iItem), p);
        break;
    }
    default:
        break;
    }
    TWinControl::WndProc(m);
}

// ---- Column lines, progress column, work areas ----

void TLxCustomListView::DrawColumnLines(bool prePaint)
{
    if (viewStyle_ != vsReport || !colLines_ || !header_ || !HandleAllocated())
        return;
    if (prePaint && linesWidth_ >= 2)
        return;
    HDC dc = prePaint ? canvas_->Handle() : GetDC(Handle());
    TCanvas own;
    TCanvas* canvas = prePaint ? canvas_.get() : &own;
    if (!prePaint)
        own.SetHandle(dc);
    canvas->Pen()->SetWidth(prePaint ? 1 : std::max(1, linesWidth_));
    canvas->Pen()->SetColor(prePaint || linesWidth_ == 0 ? Color() : linesColor_);
    int scroll = GetScrollPos(Handle(), SB_HORZ);
    int bottom = ClientHeight();
    int count = static_cast<int>(SendMessageW(header_, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        int index = static_cast<int>(SendMessageW(header_, HDM_ORDERTOINDEX, static_cast<WPARAM>(i), 0));
        RECT r{};
        SendMessageW(header_, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        int x = r.right - scroll - (prePaint ? 2 : 1);
        canvas->MoveTo(x, 0);
        canvas->LineTo(x, bottom);
    }
    SetBkMode(dc, TRANSPARENT);
    if (!prePaint) {
        own.SetHandle(nullptr);
        ReleaseDC(Handle(), dc);
    }
}

bool TLxCustomListView::DrawProgressCell(NMLVCUSTOMDRAW& cd, TLxListItem* item)
{
    if (viewStyle_ != vsReport || progressColumn_ <= 0 || cd.iSubItem != progressColumn_ || !item
        || item->SubItems()->Count() < progressColumn_)
        return false;
    int value = 0;
    if (!LeadingNumber(item->SubItems()->Get(progressColumn_ - 1), value))
        return false;
    RECT r{LVIR_BOUNDS, cd.iSubItem, 0, 0};
    r.top = cd.iSubItem;
    r.left = LVIR_BOUNDS;
    SendMessageW(Handle(), LVM_GETSUBITEMRECT, cd.nmcd.dwItemSpec, reinterpret_cast<LPARAM>(&r));
    int saved = SaveDC(cd.nmcd.hdc);
    SetBkMode(cd.nmcd.hdc, TRANSPARENT);
    DrawSkinProgressBar(canvas_.get(), r, nullptr, value, 0, 100, progLabelCenter_);
    canvas_->Brush()->SetColor(Color());
    canvas_->SetFont(Font());
    RestoreDC(cd.nmcd.hdc, saved);
    return true;
}

void TLxCustomListView::DrawWorkAreas()
{
    if (!ShowWorkAreas() || (viewStyle_ != vsIcon && viewStyle_ != vsSmallIcon) || workAreas_->Count() == 0)
        return;
    HDC dc = GetDC(Handle());
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Brush()->SetStyle(bsClear);
    POINT origin{};
    SendMessageW(Handle(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
    for (int i = 0; i < workAreas_->Count(); ++i) {
        TLxWorkArea* area = workAreas_->Items(i);
        RECT r = area->Rect;
        OffsetRect(&r, -origin.x, -origin.y);
        canvas.Pen()->SetStyle(psDot);
        canvas.Pen()->SetColor(area->Color);
        canvas.Rectangle(r);
        if (!area->DisplayName().empty()) {
            canvas.Pen()->SetStyle(psSolid);
            canvas.Font()->SetColor(area->Color);
            canvas.TextOut(r.left, r.bottom, area->DisplayName());
        }
    }
    canvas.SetHandle(nullptr);
    ReleaseDC(Handle(), dc);
}

// ---- Border, printing, transparency ----

void TLxCustomListView::PaintNonClientBorder(TMessage& m)
{
    if (borderStyle_ == bsSingle)
        DrawWindowBorder(Handle(), reinterpret_cast<HRGN>(m.WParam), clNone, borderColor_, false);
}

void TLxCustomListView::PrintWindow(TMessage& m)
{
    bool buffered = DoubleBuffered();
    if (headerItem_)
        SetDoubleBuffered(false);
    TWinControl::WndProc(m);
    SetDoubleBuffered(buffered);
    if ((m.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle()))
        return;
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    if (headerItem_ && ownerDrawHeader_ && header_ && showColumnHeaders_) {
        POINT old;
        SetWindowOrgEx(dc, -1, -1, &old);
        PaintHeader(dc);
        SetWindowOrgEx(dc, old.x, old.y, nullptr);
    }
    if (borderStyle_ == bsSingle && (m.LParam & PRF_NONCLIENT))
        DrawBorderFrame(dc, RECT{0, 0, Width(), Height()}, clNone, borderColor_, false);
}

void TLxCustomListView::EraseBackground(TMessage& m)
{
    DrawParentBackground(this, reinterpret_cast<HDC>(m.WParam));
    m.Result = 1;
}

// ---- Dragging ----

TDragImageList* TLxCustomListView::GetDragImages()
{
    return SelCount() == 1 ? dragImages_.get() : nullptr;
}

void TLxCustomListView::DoStartDrag(TDragObject*& dragObject)
{
    SetDragCursor(SelCount() < 2 ? crDrag : ListViewCursors().DragMulti);
    savedDragCursor_ = DragCursor();
    TWinControl::DoStartDrag(dragObject);
    dropTarget_ = nullptr;
}

void TLxCustomListView::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    TWinControl::DragOver(source, x, y, state, accept);
    UpdateAutoScroll(x, y, state == dsDragLeave);
    if (state == dsDragLeave)
        SetDragCursor(savedDragCursor_);
}

// Near the edge that the arrangement scrolls along, the cursor shows the
// direction and the timer scrolls by the distance into the zone.
void TLxCustomListView::UpdateAutoScroll(int x, int y, bool leaving)
{
    SetDragCursor(savedDragCursor_);
    const TLxListViewCursors& cursors = ListViewCursors();
    LONG style = HandleAllocated() ? GetWindowLongW(Handle(), GWL_STYLE) : 0;
    int width = ClientWidth(), height = ClientHeight();
    bool inZone = false;
    if (iconOptions_->Arrangement() == iaTop && (style & WS_VSCROLL)) {
        if (y < AutoScrollZone) {
            SetDragCursor(cursors.ScrollUp);
            scrollStep_ = POINT{0, y - AutoScrollZone};
            inZone = true;
        } else if (y < height && height - y < AutoScrollZone) {
            SetDragCursor(cursors.ScrollDown);
            scrollStep_ = POINT{0, y - height + AutoScrollZone};
            inZone = true;
        }
    } else if (iconOptions_->Arrangement() == iaLeft && (style & WS_HSCROLL)) {
        if (x < AutoScrollZone) {
            SetDragCursor(cursors.ScrollLeft);
            scrollStep_ = POINT{x - AutoScrollZone, 0};
            inZone = true;
        } else if (x < width && width - x < AutoScrollZone) {
            SetDragCursor(cursors.ScrollRight);
            scrollStep_ = POINT{x - width + AutoScrollZone, 0};
            inZone = true;
        }
    }
    if (TDragObject* drag = DragObject())
        inZone ? drag->HideDragImage() : drag->ShowDragImage();
    bool scrolling = inZone && !leaving;
    if (scrolling == autoScrolling_)
        return;
    autoScrolling_ = scrolling;
    if (scrolling)
        SetTimer(Handle(), AutoScrollTimerId, AutoScrollInterval, nullptr);
    else
        KillTimer(Handle(), AutoScrollTimerId);
}

void TLxCustomListView::StopAutoScroll()
{
    autoScrolling_ = false;
    if (HandleAllocated())
        KillTimer(Handle(), AutoScrollTimerId);
}

void TLxCustomListView::AutoScrollTick()
{
    if (!SendMessageW(Handle(), LVM_SCROLL, static_cast<WPARAM>(scrollStep_.x), scrollStep_.y))
        StopAutoScroll();
}

void TLxCustomListView::DoEndDrag(TObject* target, int x, int y)
{
    TWinControl::DoEndDrag(target, x, y);
    dragImages_->EndDrag();
    SetDropTarget(nullptr);
    StopAutoScroll();
}

// The drop highlight follows the item under the pointer while a drag runs.
void TLxCustomListView::DragHighlight(TMessage& m)
{
    auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
    if (!rec)
        return;
    TDragObject* drag = rec->Source;
    switch (static_cast<TDragMessage>(m.WParam)) {
    case dmDragEnter:
        if (drag)
            drag->HideDragImage();
        dropTarget_ = DropTarget();
        if (TLxListItem* old = GetNextItem(nullptr, sdAll, 1u << isDropHilited))
            old->SetDropTarget(false);
        UpdateWindow(Handle());
        if (drag)
            drag->ShowDragImage();
        break;
    case dmDragMove: {
        POINT p = ScreenToClient(rec->Pos);
        TLxListItem* item = GetItemAt(p.x, p.y);
        TLxListItem* hilited = GetNextItem(nullptr, sdAll, 1u << isDropHilited);
        if (!item || (item == hilited && item != dropTarget_))
            break;
        dropTarget_ = nullptr;
        if (drag)
            drag->HideDragImage();
        if (hilited)
            hilited->SetDropTarget(false);
        UpdateWindow(Handle());
        item->SetDropTarget(m.Result != 0);
        UpdateWindow(Handle());
        if (drag)
            drag->ShowDragImage();
        break;
    }
    case dmDragLeave:
        dropTarget_ = nullptr;
        break;
    default:
        break;
    }
}

// ---- Insertion mark ----

int TLxCustomListView::GetInsertPosition(int x, int y, bool& after) const
{
    if (!HandleAllocated())
        return -1;
    auto* self = const_cast<TLxCustomListView*>(this);
    int result = -1;
    if (!groupView_) {
        POINT p{x, y};
        LVINSERTMARK mark;
        SendMessageW(self->Handle(), LVM_INSERTMARKHITTEST, reinterpret_cast<WPARAM>(&p), reinterpret_cast<LPARAM>(&mark));
        result = mark.iItem;
        after = (mark.dwFlags & LVIM_AFTER) != 0;
    } else {
        TLxListItem* hit = GetItemAt(x, y);
        TLxListItem* nearest = FindItemAt(POINT{x, y}, sdAll);
        int hitIndex = hit ? hit->GetIndex() : -1;
        if (!nearest) {
            result = hitIndex;
        } else {
            result = hitIndex;
            if (!hit || nearest->GetIndex() < hitIndex) {
                result = nearest->GetIndex();
                after = true;
            }
        }
    }
    return result >= items_->Count() ? -1 : result;
}

void TLxCustomListView::CreateInsertCaret()
{
    TLxListItem* first = items_->Item(0);
    if (!first || caretExists_)
        return;
    RECT bounds = first->DisplayRect(drSelectBounds);
    int w = std::max<int>(kCaretDepth, bounds.right - bounds.left), h = std::max<int>(kCaretDepth, bounds.bottom - bounds.top);
    bool left = iconOptions_->Arrangement() == iaLeft;
    int bw = left ? w : kCaretDepth, bh = left ? kCaretDepth : h;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, bw, bh);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, bw, bh};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HBRUSH cyan = CreateSolidBrush(RGB(0, 255, 255));
    auto fill = [&](int l, int t, int r, int b) {
        RECT piece{l, t, r, b};
        FillRect(dc, &piece, cyan);
    };
    for (int i = 0; i < 3; ++i) {
        if (left) {
            fill(i, i, i + 1, kCaretDepth - i);
            fill(w - i - 1, i, w - i, kCaretDepth - i);
        } else {
            fill(i, i, kCaretDepth - i, i + 1);
            fill(i, h - i - 1, kCaretDepth - i, h - i);
        }
    }
    if (left)
        fill(3, 3, w - 3, 5);
    else
        fill(3, 3, 5, h - 3);
    DeleteObject(cyan);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    CreateCaret(Handle(), bitmap, bw, bh);
    DeleteObject(bitmap);
    caretExists_ = true;
    // The program's own blink time only; it goes back when the mark goes.
    savedBlinkTime_ = GetCaretBlinkTime();
    blinkTimeSaved_ = true;
    if (savedBlinkTime_ != INFINITE)
        SetCaretBlinkTime(500);
}

void TLxCustomListView::RemoveInsertCaret()
{
    if (!caretExists_)
        return;
    caretIndex_ = -1;
    if (HandleAllocated())
        HideCaret(Handle());
    DestroyCaret();
    caretExists_ = false;
    if (blinkTimeSaved_) {
        SetCaretBlinkTime(savedBlinkTime_);
        blinkTimeSaved_ = false;
    }
    if (HandleAllocated())
        Invalidate();
}

void TLxCustomListView::ShowInsertMark(int index, bool after, bool dragImages)
{
    if (!HandleAllocated())
        return;
    if (!emulateInsertMark_) {
        LVINSERTMARK mark;
        mark.iItem = index;
        mark.dwFlags = after ? LVIM_AFTER : 0;
        SendMessageW(Handle(), LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark));
        caretIndex_ = index;
        return;
    }
    TLxListItem* item = items_->Item(index);
    if (index == -1 || !item) {
        RemoveInsertCaret();
        return;
    }
    CreateInsertCaret();
    RECT b = item->DisplayRect(drBounds);
    POINT at;
    if (iconOptions_->Arrangement() == iaLeft) {
        if (!after)
            at = b.top < kMarkGap ? POINT{b.left, b.top} : POINT{b.left, b.top - kMarkGap};
        else
            at = b.bottom + kMarkGap > ClientHeight() ? POINT{b.left, b.bottom} : POINT{b.left, b.bottom + kMarkGap};
    } else {
        if (!after)
            at = b.left < kMarkGap ? POINT{b.left, b.top} : POINT{b.left - kMarkGap, b.top};
        else
            at = b.right + kMarkGap > ClientWidth() ? POINT{b.right, b.top} : POINT{b.right + kMarkGap, b.top};
    }
    bool changed = index != caretIndex_;
    TDragObject* drag = dragImages ? DragObject() : nullptr;
    if (changed) {
        HideCaret(Handle());
        if (drag)
            drag->HideDragImage();
    }
    SetCaretPos(at.x, at.y);
    ShowCaret(Handle());
    if (changed && drag) {
        Invalidate();
        drag->ShowDragImage();
    }
    caretIndex_ = index;
}

} // namespace lx
