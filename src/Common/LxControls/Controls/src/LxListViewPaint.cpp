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

// Subclasses the header window so that its messages reach HeaderWndProc first, which answers some
// itself and passes the rest to the previous procedure. Until HookHeader has stored m_header,
// header invalidation and column lines do nothing. HeaderNotify records what the user does to the
// columns, and a finished column drag is only flagged there and acted on in HeaderWndProc when the
// capture changes. During a drag, DragOver keeps m_scrollStep current, AutoScrollTick scrolls by
// it on a timer, and DoEndDrag clears the highlight and the timer. The insertion mark is either
// the control's own or a bitmap caret, with m_caretIndex holding the marked item in both cases.
constexpr LPCWSTR kHeaderProp = u"LxListViewHeader";
// Thickness in pixels of the caret bitmap, and also the least length it may have along the item.
constexpr int kCaretDepth = 8;
// Pixels between an item's edge and the insertion caret, dropped where the gap would push the
// caret out of the client area.
constexpr int kMarkGap = 5;

// The leading digits of a text ("45%" gives 45); false when it starts otherwise.
bool LeadingNumber(const String& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    size_t start = i;
    long long v = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 1000000000) v = v * 10 + (text[i++] - u'0');
    // No digit was consumed, so value stays untouched; " 45%" gets here with start at 1 and i at 3
    // and goes on to return 45.
    if (i == start) return false;
    value = static_cast<int>(v);
    return true;
}

// The cursor files are looked up next to the program; a file that cannot be loaded gives a null
// handle, which the caller has to handle.
HCURSOR LoadProgramCursor(const char* name)
{
    String path = base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), name));
    return LoadCursorFromFileW(path.c_str());
}

} // namespace

// ---- Cursors ----

const TLxListViewCursors& ListViewCursors()
{
    // Loaded and registered once, on the first call, and then shared by every list view, so the
    // cursor numbers stay the same for the life of the program.
    static const TLxListViewCursors cursors = [] {
        auto enter = [](const char* file) {
            HCURSOR cursor = LoadProgramCursor(file);
            // A missing file falls back to the standard drag cursor, so each member holds a usable
            // cursor number.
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
    if (value == m_borderColor) return;
    m_borderColor = value;
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TLxCustomListView::SetColLines(bool value)
{
    if (value != m_colLines) {
        m_colLines = value;
        Invalidate();
    }
}

void TLxCustomListView::SetRowLines(bool value)
{
    if (value != m_rowLines) {
        m_rowLines = value;
        Invalidate();
    }
}

void TLxCustomListView::SetLinesColor(TColor value)
{
    if (value != m_linesColor) {
        m_linesColor = value;
        Invalidate();
    }
}

void TLxCustomListView::SetLinesWidth(int value)
{
    if (value != m_linesWidth) {
        m_linesWidth = value;
        Invalidate();
    }
}

void TLxCustomListView::SetProgLabelCenter(bool value)
{
    if (value != m_progLabelCenter) {
        m_progLabelCenter = value;
        Invalidate();
    }
}

void TLxCustomListView::SetOwnerDrawHeader(bool value)
{
    if (value != m_ownerDrawHeader) {
        m_ownerDrawHeader = value;
        InvalidateHeader();
    }
}

// The header is laid out again by sizing the window one pixel taller and back.
void TLxCustomListView::SetHeaderHeight(int value)
{
    if (value == m_headerHeight) return;
    m_headerHeight = value;
    // Without a visible window the value is only stored; HeaderLayout reads it at the next layout.
    if (!HandleAllocated() || !Showing()) return;
    RECT r;
    GetWindowRect(Handle(), &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    // Setting the size the window already has would cause no new layout, hence the detour over h +
    // 1. The second call restores the height.
    SetWindowPos(Handle(), nullptr, 0, 0, w, h + 1, flags);
    SetWindowPos(Handle(), nullptr, 0, 0, w, h, flags | SWP_FRAMECHANGED);
    Invalidate();
}

// ---- Header ----

void TLxCustomListView::RefreshHeaderSkin()
{
    // The item is kept as a plain pointer and may be null, so the drawing and layout code tests it
    // before use; call this again when the skin or the skin name changes.
    m_headerItem = SkinEngine()->GetItem(m_headerSkinName);
    InvalidateHeader();
}

void TLxCustomListView::InvalidateHeader()
{
    // The header is a window of its own, so repainting the list does not repaint it.
    if (m_header) InvalidateRect(m_header, nullptr, TRUE);
}

void TLxCustomListView::SetHotColumn(int index)
{
    if (index != m_hotColumn) {
        m_hotColumn = index;
        InvalidateHeader();
    }
}

void TLxCustomListView::SetPressedColumn(int index)
{
    if (index != m_pressedColumn) {
        m_pressedColumn = index;
        InvalidateHeader();
    }
}

void TLxCustomListView::HookHeader(HWND header)
{
    // Hooking the same window twice would store HeaderProc as its own previous procedure, and
    // every forwarded message would then recurse without end.
    if (!header || header == m_header) return;
    m_header = header;
    // The property must be set before the procedure is replaced, because HeaderProc finds its view
    // through it.
    SetPropW(header, kHeaderProp, reinterpret_cast<HANDLE>(this));
    m_headerPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HeaderProc)));
    // Makes the list lay itself out again, so that the header's layout request now passes through
    // HeaderLayout.
    SendMessageW(Handle(), WM_SIZE, 0, 0);
}

LRESULT TLxCustomListView::HeaderProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* view = reinterpret_cast<TLxCustomListView*>(GetPropW(wnd, kHeaderProp));
    // Without a view or a previous procedure there is nothing to forward to, so the message gets
    // the system's default handling.
    if (!view || !view->m_headerPrevious) return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    try {
        view->HeaderWndProc(m);
    } catch (...) {
        // An exception must not leave a window procedure and unwind through system code, so it
        // ends here and is reported by the application.
        Application()->HandleException(view);
    }
    return m.Result;
}

// A case that ends in break is still forwarded to the previous procedure at the bottom; one that
// returns has answered the message completely or has already forwarded it.
void TLxCustomListView::HeaderWndProc(TMessage& m)
{
    HWND header = m_header;
    auto previous = [&] { m.Result = CallWindowProcW(m_headerPrevious, header, m.Msg, m.WParam, m.LParam); };
    switch (m.Msg) {
    case WM_PAINT:
        if (m_showColumnHeaders && m_ownerDrawHeader) {
            // A device context in WParam means the caller wants the header drawn there. Otherwise
            // BeginPaint and EndPaint are needed, since they validate the region and without them
            // WM_PAINT would keep coming.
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
        // With a skin the background is reported as erased without drawing, which avoids flicker.
        // Without one the previous procedure still fills it, also for the bitmap that PaintHeader
        // passes in.
        if (m_ownerDrawHeader && m_headerItem) {
            m.Result = 1;
            return;
        }
        break;
    case WM_SETCURSOR:
        if (!m_allowColumnResize) {
            HDHITTESTINFO hit;
            GetCursorPos(&hit.pt);
            ::ScreenToClient(header, &hit.pt);
            SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            // Over a divider the message is answered here, so the header does not show its resize
            // cursor while resizing is off. HHT_ONDIVOPEN covers the divider of a zero-width
            // column.
            if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
                m.Result = TRUE;
                return;
            }
        }
        break;
    case WM_NCDESTROY:
        // The previous procedure must see its last message before the link to the view is cut.
        // Clearing m_header afterwards lets HookHeader accept a newly created header.
        previous();
        RemovePropW(header, kHeaderProp);
        m_header = nullptr;
        return;
    case WM_MOUSEMOVE: {
        if (m_hotColumn < 0) {
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE | TME_HOVER;
            track.hwndTrack = header;
            track.dwHoverTime = HOVER_DEFAULT;
            TrackMouseEvent(&track);
        }
        HDHITTESTINFO hit;
        hit.pt = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        // A divider or the empty area counts as no column, so the hot mark goes away there.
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
        if (m_columnDragged) {
            // The flag is cleared before the call, so another capture change during
            // ColumnsReordered does not report the same drag twice.
            m_columnDragged = false;
            ColumnsReordered();
        }
        break;
    case WM_MOUSELEAVE: SetHotColumn(-1); break;
    case HDM_LAYOUT:
        // The control fills in its own position and rectangle first, and HeaderLayout then
        // corrects them; returning here keeps the message from being forwarded a second time.
        previous();
        HeaderLayout(m);
        return;
    default: break;
    }
    previous();
}

// The wanted height: HeaderHeight, else the skin's part-0 height; the list
// area below moves by the difference.
void TLxCustomListView::HeaderLayout(TMessage& m)
{
    auto* layout = reinterpret_cast<HDLAYOUT*>(m.LParam);
    if (!m_showColumnHeaders || !layout || !layout->pwpos || !layout->prc) return;
    int wanted = -1;
    // Zero is a valid height; only a negative value leaves the choice to the skin, and without a
    // skin part the control's own height stays.
    if (m_headerHeight >= 0)
        wanted = m_headerHeight;
    else if (m_ownerDrawHeader && m_headerItem && m_headerItem->GetPartByIndex(0))
        wanted = m_headerItem->GetPartByIndex(0)->GetHeight();
    if (wanted < 0 || wanted == layout->pwpos->cy) return;
    // With a control height of 24 and a wanted height of 30, the list area starts 6 pixels lower
    // and the header becomes 30 high; a smaller wanted height moves it up.
    layout->prc->top += wanted - layout->pwpos->cy;
    layout->pwpos->cy = wanted;
    InvalidateHeader();
}

// Draws the whole header into a memory bitmap and copies it over in one step, so no half-drawn
// state is visible. It relies on m_header being set and works for WM_PAINT as well as for
// printing.
void TLxCustomListView::PaintHeader(HDC dc)
{
    RECT client;
    GetClientRect(m_header, &client);
    HDC memory = CreateCompatibleDC(dc);
    // A bitmap needs at least one pixel each way, even when the header is collapsed to nothing.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<int>(1, client.right), std::max<int>(1, client.bottom));
    HGDIOBJ old = SelectObject(memory, bitmap);
    m_headerCanvas->SetHandle(memory);
    SendMessageW(m_header, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
    int count = static_cast<int>(SendMessageW(m_header, HDM_GETITEMCOUNT, 0, 0));
    // With no columns, an empty rectangle at the left edge marked as last makes DrawHeaderSection
    // fill the full width as trailing space.
    if (count == 0)
        DrawHeaderSection(m_headerCanvas.get(), nullptr, RECT{0, client.top, 0, client.bottom}, client, true, true,
                          false, false);
    // The header and m_columns may briefly differ in number, so the loop stops at the smaller
    // count.
    for (int i = 0; i < count && i < m_columns->Count(); ++i) {
        int index = static_cast<int>(SendMessageW(m_header, HDM_ORDERTOINDEX, static_cast<WPARAM>(i), 0));
        RECT r{};
        SendMessageW(m_header, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        DrawHeaderSection(m_headerCanvas.get(), m_columns->Items(i), r, client, index == 0, index == count - 1,
                          m_hotColumn == i, m_pressedColumn == i);
    }
    // The canvas has to let go of the memory context before that is deleted, and the bitmap must
    // be deselected before DeleteObject can free it.
    m_headerCanvas->SetHandle(nullptr);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// Draws one section in layers: face, caption, trailing space, dividers. A null column means there
// is no section, so only the trailing space can be drawn.
void TLxCustomListView::DrawHeaderSection(TCanvas* canvas, TLxListColumn* column, const RECT& rect, const RECT& client,
                                          bool first, bool last, bool hot, bool pressed)
{
    // A skin state brings its own font settings and picture; without one a raised button face is
    // drawn. The font may be changed here, which is why the list's font is set again before each
    // use.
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
        face(m_headerItem ? m_headerItem->SelectPartState(0, true, hot, pressed) : nullptr, rect);
        canvas->Brush()->SetStyle(bsClear);
        SetBkMode(canvas->Handle(), TRANSPARENT);
        RECT text = rect;
        // DT_NOPREFIX shows an ampersand in a caption as it is instead of underlining the next
        // letter.
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
        if (column->Alignment() == taRightJustify) {
            // Five pixels keep the text off the edge: in a section from 100 to 200, right-aligned
            // text ends at 195 and left-aligned text starts at 105.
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
        face(m_headerItem ? m_headerItem->GetPartState(0, 0) : nullptr,
             RECT{rect.right, client.top, client.right, client.bottom});
    }
    TSkinItemState* divider = m_headerItem ? m_headerItem->GetPartState(1, 0) : nullptr;
    if (divider && column) {
        int w = divider->GetWidth();
        // The left divider is drawn over the end of the neighbouring section: with left at 100 and
        // a width of 2 it covers 98 to 100. The neighbour therefore has to be painted first, and
        // the last section adds a divider inside its own right edge.
        if (!first) divider->Draw(canvas, RECT{rect.left - w, rect.top, rect.left, rect.bottom});
        if (last) divider->Draw(canvas, RECT{rect.right - w, rect.top, rect.right, rect.bottom});
    }
}

// Handles the header's notifications before the inherited code sees them. Returning early keeps a
// notification from the inherited handling; a break passes it on, including any change made to its
// data.
void TLxCustomListView::HeaderNotify(TMessage& m)
{
    auto& nm = *reinterpret_cast<NMHEADERW*>(m.LParam);
    TLxListColumn* column = nm.iItem >= 0 && nm.iItem < m_columns->Count() ? m_columns->Items(nm.iItem) : nullptr;
    switch (nm.hdr.code) {
    case HDN_BEGINTRACKW:
        EndEdit(false);
        if (!m_allowColumnResize) {
            // A result of TRUE tells the header not to start tracking the divider.
            m.Result = TRUE;
            return;
        }
        break;
    case HDN_DIVIDERDBLCLICKW:
        if (!m_allowColumnResize) return;
        // The inherited handling lets the list fit the column to its content first, so the width
        // read back below is the new one.
        TWinControl::WndProc(m);
        if (column)
            column->m_width = static_cast<int>(
                SendMessageW(Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nm.iItem), 0));
        if (IsCustomDrawn(dtControl, cdPrePaint)) Invalidate();
        return;
    case HDN_TRACKW: EndEdit(false); break;
    case HDN_ENDTRACKW:
        if (column && nm.pitem && (nm.pitem->mask & HDI_WIDTH)) {
            int w = nm.pitem->cxy;
            // The limited width is written back to the notification as well as the column, so
            // header and column agree. With limits of 50 and 200, a drag to 260 gives 200; a
            // maximum of 0 means no upper limit.
            if (w <= column->MinWidth())
                w = column->MinWidth();
            else if (column->MaxWidth() > 0 && w >= column->MaxWidth())
                w = column->MaxWidth();
            nm.pitem->cxy = w;
            column->m_width = w;
        }
        break;
    case HDN_ITEMCLICKW:
        EndEdit(false);
        if (column) {
            m_columns->ClearOtherSortMarks(column);
            // A column without a mark, or one marked descending, becomes ascending, and an
            // ascending one becomes descending; only the clicked column keeps a mark.
            column->SetSortMark(column->SortMark() == smsAsc ? smsDesc : smsAsc);
        }
        break;
    case HDN_ITEMCHANGEDW:
        EndEdit(false);
        // Needed only when the list draws its own lines without double buffering; the resized
        // column is then repainted over its full height.
        if (column && nm.pitem && (nm.pitem->mask & HDI_WIDTH) && m_viewStyle == vsReport &&
            (m_colLines || m_rowLines) && !DoubleBuffered() && !m_sysDoubleBuffered) {
            RECT r{};
            SendMessageW(m_header, HDM_GETITEMRECT, static_cast<WPARAM>(nm.iItem), reinterpret_cast<LPARAM>(&r));
            int scroll = GetScrollPos(Handle(), SB_HORZ);
            // Header coordinates do not include the scroll offset: a section at 300 with width 80
            // and a scroll of 100 occupies 200 to 280 in the list.
            RECT strip{r.left - scroll, 0, r.left - scroll + nm.pitem->cxy, ClientHeight()};
            InvalidateRect(Handle(), &strip, TRUE);
        }
        break;
    // This notification arrives before the header has taken over the new order, so the drag is
    // only noted here; HeaderWndProc reports it on WM_CAPTURECHANGED.
    case HDN_ENDDRAG: m_columnDragged = true; break;
    case NM_RCLICK: {
        POINT p;
        GetCursorPos(&p);
        p = ScreenToClient(p);
        // Turns a list position into a header position: x of 40 with the list scrolled by 100 hits
        // the header at 140. ColRightClick receives the shifted point too.
        p.x += GetScrollPos(Handle(), SB_HORZ);
        HDHITTESTINFO hit;
        hit.pt = p;
        SendMessageW(m_header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem >= 0 && hit.iItem < m_columns->Count()) ColRightClick(m_columns->Items(hit.iItem), p);
        break;
    }
    default: break;
    }
    TWinControl::WndProc(m);
}

// ---- Column lines, progress column, work areas ----

void TLxCustomListView::DrawColumnLines(bool prePaint)
{
    if (m_viewStyle != vsReport || !m_colLines || !m_header || !HandleAllocated()) return;
    if (prePaint && m_linesWidth >= 2) return;
    HDC dc = prePaint ? m_canvas->Handle() : GetDC(Handle());
    TCanvas own;
    TCanvas* canvas = prePaint ? m_canvas.get() : &own;
    if (!prePaint) own.SetHandle(dc);
    canvas->Pen()->SetWidth(prePaint ? 1 : std::max(1, m_linesWidth));
    // A line width of 0 still draws one-pixel lines, but in the list's color instead of the line
    // color.
    canvas->Pen()->SetColor(prePaint || m_linesWidth == 0 ? Color() : m_linesColor);
    int scroll = GetScrollPos(Handle(), SB_HORZ);
    int bottom = ClientHeight();
    int count = static_cast<int>(SendMessageW(m_header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        int index = static_cast<int>(SendMessageW(m_header, HDM_ORDERTOINDEX, static_cast<WPARAM>(i), 0));
        RECT r{};
        SendMessageW(m_header, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        // With a right edge of 200 and a scroll of 50, the real line stands at 149 and the one
        // drawn beforehand at 148.
        int x = r.right - scroll - (prePaint ? 2 : 1);
        canvas->MoveTo(x, 0);
        canvas->LineTo(x, bottom);
    }
    SetBkMode(dc, TRANSPARENT);
    if (!prePaint) {
        // The canvas must give up the handle before it is released, or its destructor would still
        // hold a context that is no longer valid.
        own.SetHandle(nullptr);
        ReleaseDC(Handle(), dc);
    }
}

// Returns true only when the bar was drawn; on false the caller still has to have the cell drawn
// in the usual way.
bool TLxCustomListView::DrawProgressCell(NMLVCUSTOMDRAW& cd, TLxListItem* item)
{
    // Column 0 is the item's caption and cannot show progress. Column n reads subitem n - 1, so
    // column 3 needs at least three subitems and uses number 2.
    if (m_viewStyle != vsReport || m_progressColumn <= 0 || cd.iSubItem != m_progressColumn || !item ||
        item->SubItems()->Count() < m_progressColumn)
        return false;
    int value = 0;
    if (!LeadingNumber(item->SubItems()->Get(m_progressColumn - 1), value)) return false;
    RECT r{LVIR_BOUNDS, cd.iSubItem, 0, 0};
    // The message takes its input from the rectangle itself: the subitem number in top and the
    // wanted part in left. Both are overwritten with the result.
    r.top = cd.iSubItem;
    r.left = LVIR_BOUNDS;
    SendMessageW(Handle(), LVM_GETSUBITEMRECT, cd.nmcd.dwItemSpec, reinterpret_cast<LPARAM>(&r));
    int saved = SaveDC(cd.nmcd.hdc);
    SetBkMode(cd.nmcd.hdc, TRANSPARENT);
    DrawSkinProgressBar(m_canvas.get(), r, nullptr, value, 0, 100, m_progLabelCenter);
    m_canvas->Brush()->SetColor(Color());
    m_canvas->SetFont(Font());
    RestoreDC(cd.nmcd.hdc, saved);
    return true;
}

void TLxCustomListView::DrawWorkAreas()
{
    if (!ShowWorkAreas() || (m_viewStyle != vsIcon && m_viewStyle != vsSmallIcon) || m_workAreas->Count() == 0) return;
    HDC dc = GetDC(Handle());
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Brush()->SetStyle(bsClear);
    POINT origin{};
    SendMessageW(Handle(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
    for (int i = 0; i < m_workAreas->Count(); ++i) {
        TLxWorkArea* area = m_workAreas->Items(i);
        RECT r = area->Rect();
        // Work areas are kept in view coordinates: with the view's origin at 30, an area starting
        // at 100 is drawn at 70.
        OffsetRect(&r, -origin.x, -origin.y);
        // Set again for each area, because drawing a name switches the pen to solid.
        canvas.Pen()->SetStyle(psDot);
        canvas.Pen()->SetColor(area->Color());
        canvas.Rectangle(r);
        if (!area->DisplayName().empty()) {
            canvas.Pen()->SetStyle(psSolid);
            canvas.Font()->SetColor(area->Color());
            canvas.TextOut(r.left, r.bottom, area->DisplayName());
        }
    }
    canvas.SetHandle(nullptr);
    ReleaseDC(Handle(), dc);
}

// ---- Border, printing, transparency ----

void TLxCustomListView::PaintNonClientBorder(TMessage& m)
{
    if (m_borderStyle == bsSingle)
        DrawWindowBorder(Handle(), reinterpret_cast<HRGN>(m.WParam), clNone, m_borderColor, false);
}

void TLxCustomListView::PrintWindow(TMessage& m)
{
    bool buffered = DoubleBuffered();
    // A skinned list is printed unbuffered, and the saved setting is put back right after the
    // inherited printing.
    if (m_headerItem) SetDoubleBuffered(false);
    TWinControl::WndProc(m);
    SetDoubleBuffered(buffered);
    if ((m.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle())) return;
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    if (m_headerItem && m_ownerDrawHeader && m_header && m_showColumnHeaders) {
        POINT old;
        // An origin of -1, -1 moves the header one pixel right and down. The old origin is
        // restored before the border, which is drawn from 0, 0.
        SetWindowOrgEx(dc, -1, -1, &old);
        PaintHeader(dc);
        SetWindowOrgEx(dc, old.x, old.y, nullptr);
    }
    if (m_borderStyle == bsSingle && (m.LParam & PRF_NONCLIENT))
        DrawBorderFrame(dc, RECT{0, 0, Width(), Height()}, clNone, m_borderColor, false);
}

void TLxCustomListView::EraseBackground(TMessage& m)
{
    DrawParentBackground(this, reinterpret_cast<HDC>(m.WParam));
    // Tells Windows that the background is done, so it is not filled again over the parent's
    // picture.
    m.Result = 1;
}

// ---- Dragging ----

TDragImageList* TLxCustomListView::GetDragImages()
{
    // A drag image exists only for a single selected item; with several, DoStartDrag shows the
    // multi-item cursor instead.
    return SelCount() == 1 ? m_dragImages.get() : nullptr;
}

void TLxCustomListView::DoStartDrag(TDragObject*& dragObject)
{
    SetDragCursor(SelCount() < 2 ? crDrag : ListViewCursors().DragMulti);
    // Kept because UpdateAutoScroll replaces the cursor near the edges and has to return to this
    // one afterwards.
    m_savedDragCursor = DragCursor();
    TWinControl::DoStartDrag(dragObject);
    m_dropTarget = nullptr;
}

void TLxCustomListView::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    TWinControl::DragOver(source, x, y, state, accept);
    UpdateAutoScroll(x, y, state == dsDragLeave);
    // UpdateAutoScroll may just have chosen a scroll cursor even though the pointer is leaving, so
    // the normal one is set last.
    if (state == dsDragLeave) SetDragCursor(m_savedDragCursor);
}

// Near the edge that the arrangement scrolls along, the cursor shows the
// direction and the timer scrolls by the distance into the zone.
void TLxCustomListView::UpdateAutoScroll(int x, int y, bool leaving)
{
    SetDragCursor(m_savedDragCursor);
    const TLxListViewCursors& cursors = ListViewCursors();
    LONG style = HandleAllocated() ? GetWindowLongW(Handle(), GWL_STYLE) : 0;
    int width = ClientWidth(), height = ClientHeight();
    bool inZone = false;
    // Icons arranged from the top scroll vertically and those arranged from the left horizontally;
    // without the matching scroll bar there is nothing to scroll and no zone.
    if (m_iconOptions->Arrangement() == iaTop && (style & WS_VSCROLL)) {
        if (y < AutoScrollZone) {
            SetDragCursor(cursors.ScrollUp);
            // The step grows with the depth into the zone and its sign gives the direction. If the
            // zone were 20 pixels, y of 5 would give -15, and y of 290 in a height of 300 would
            // give 10.
            m_scrollStep = POINT{0, y - AutoScrollZone};
            inZone = true;
        } else if (y < height && height - y < AutoScrollZone) {
            SetDragCursor(cursors.ScrollDown);
            m_scrollStep = POINT{0, y - height + AutoScrollZone};
            inZone = true;
        }
    } else if (m_iconOptions->Arrangement() == iaLeft && (style & WS_HSCROLL)) {
        if (x < AutoScrollZone) {
            SetDragCursor(cursors.ScrollLeft);
            m_scrollStep = POINT{x - AutoScrollZone, 0};
            inZone = true;
        } else if (x < width && width - x < AutoScrollZone) {
            SetDragCursor(cursors.ScrollRight);
            m_scrollStep = POINT{x - width + AutoScrollZone, 0};
            inZone = true;
        }
    }
    if (TDragObject* drag = DragObject()) inZone ? drag->HideDragImage() : drag->ShowDragImage();
    bool scrolling = inZone && !leaving;
    // The timer is touched only when scrolling starts or stops. Moves within the zone just change
    // m_scrollStep, which the next tick picks up, so frequent moves do not keep restarting the
    // interval.
    if (scrolling == m_autoScrolling) return;
    m_autoScrolling = scrolling;
    if (scrolling)
        SetTimer(Handle(), AutoScrollTimerId, AutoScrollInterval, nullptr);
    else
        KillTimer(Handle(), AutoScrollTimerId);
}

void TLxCustomListView::StopAutoScroll()
{
    m_autoScrolling = false;
    if (HandleAllocated()) KillTimer(Handle(), AutoScrollTimerId);
}

void TLxCustomListView::AutoScrollTick()
{
    // When the control refuses to scroll, the timer ends. Since m_autoScrolling is then false, the
    // next DragOver inside the zone can start it again.
    if (!SendMessageW(Handle(), LVM_SCROLL, static_cast<WPARAM>(m_scrollStep.x), m_scrollStep.y)) StopAutoScroll();
}

void TLxCustomListView::DoEndDrag(TObject* target, int x, int y)
{
    TWinControl::DoEndDrag(target, x, y);
    m_dragImages->EndDrag();
    SetDropTarget(nullptr);
    StopAutoScroll();
}

// The drop highlight follows the item under the pointer while a drag runs.
void TLxCustomListView::DragHighlight(TMessage& m)
{
    auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
    if (!rec) return;
    TDragObject* drag = rec->Source;
    switch (static_cast<TDragMessage>(m.WParam)) {
    case dmDragEnter:
        // The drag image is hidden while items are repainted and UpdateWindow forces that painting
        // at once; otherwise the image would leave traces or be painted over.
        if (drag) drag->HideDragImage();
        m_dropTarget = DropTarget();
        if (TLxListItem* old = GetNextItem(nullptr, sdAll, 1u << isDropHilited)) old->SetDropTarget(false);
        UpdateWindow(Handle());
        if (drag) drag->ShowDragImage();
        break;
    case dmDragMove: {
        POINT p = ScreenToClient(rec->Pos);
        TLxListItem* item = GetItemAt(p.x, p.y);
        TLxListItem* hilited = GetNextItem(nullptr, sdAll, 1u << isDropHilited);
        // Nothing changes over empty space or while the pointer stays on the highlighted item. The
        // exception is the item remembered on entering, which is handled once more so that its
        // highlight is set properly.
        if (!item || (item == hilited && item != m_dropTarget)) break;
        m_dropTarget = nullptr;
        if (drag) drag->HideDragImage();
        if (hilited) hilited->SetDropTarget(false);
        UpdateWindow(Handle());
        // The message must already have been dispatched, because its result says whether the drop
        // is accepted and so whether the item is highlighted.
        item->SetDropTarget(m.Result != 0);
        UpdateWindow(Handle());
        if (drag) drag->ShowDragImage();
        break;
    }
    case dmDragLeave: m_dropTarget = nullptr; break;
    default: break;
    }
}

// ---- Insertion mark ----

int TLxCustomListView::GetInsertPosition(int x, int y, bool& after) const
{
    if (!HandleAllocated()) return -1;
    auto* self = const_cast<TLxCustomListView*>(this);
    int result = -1;
    if (!m_groupView) {
        POINT p{x, y};
        LVINSERTMARK mark;
        SendMessageW(self->Handle(), LVM_INSERTMARKHITTEST, reinterpret_cast<WPARAM>(&p),
                     reinterpret_cast<LPARAM>(&mark));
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
            // In group view the position is worked out from two items: with item 4 hit and item 3
            // nearest, the result is 3 with after set, the gap between them. Outside any item, the
            // nearest one is used the same way.
            if (!hit || nearest->GetIndex() < hitIndex) {
                result = nearest->GetIndex();
                after = true;
            }
        }
    }
    return result >= m_items->Count() ? -1 : result;
}

// Builds the insertion mark as a caret bitmap, a bar with an arrowhead at each end. It is sized
// from the first item and kept until RemoveInsertCaret, so later calls return at once.
void TLxCustomListView::CreateInsertCaret()
{
    TLxListItem* first = m_items->Item(0);
    if (!first || m_caretExists) return;
    RECT bounds = first->DisplayRect(drSelectBounds);
    int w = std::max<int>(kCaretDepth, bounds.right - bounds.left),
        h = std::max<int>(kCaretDepth, bounds.bottom - bounds.top);
    bool left = m_iconOptions->Arrangement() == iaLeft;
    // Arrangement from the left gives a horizontal bar as wide as an item; otherwise the bar is
    // vertical and as high as an item.
    int bw = left ? w : kCaretDepth, bh = left ? kCaretDepth : h;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, bw, bh);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, bw, bh};
    // A caret bitmap is combined with the screen by exclusive or: black leaves the pixels alone,
    // and cyan turns white into red.
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HBRUSH cyan = CreateSolidBrush(RGB(0, 255, 255));
    auto fill = [&](int l, int t, int r, int b) {
        RECT piece{l, t, r, b};
        FillRect(dc, &piece, cyan);
    };
    // Three one-pixel steps of 8, 6 and 4 pixels narrow each end towards the bar, which then fills
    // the two middle pixels from 3 to 5.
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
    m_caretExists = true;
    // The program's own blink time only; it goes back when the mark goes.
    m_savedBlinkTime = GetCaretBlinkTime();
    m_blinkTimeSaved = true;
    if (m_savedBlinkTime != INFINITE) SetCaretBlinkTime(500);
}

void TLxCustomListView::RemoveInsertCaret()
{
    if (!m_caretExists) return;
    // With no remembered index, the next ShowInsertMark counts as a change of item.
    m_caretIndex = -1;
    if (HandleAllocated()) HideCaret(Handle());
    DestroyCaret();
    m_caretExists = false;
    if (m_blinkTimeSaved) {
        SetCaretBlinkTime(m_savedBlinkTime);
        m_blinkTimeSaved = false;
    }
    if (HandleAllocated()) Invalidate();
}

void TLxCustomListView::ShowInsertMark(int index, bool after, bool dragImages)
{
    if (!HandleAllocated()) return;
    // The control draws its own mark here, and an index of -1 removes it; everything below serves
    // only the caret version.
    if (!m_emulateInsertMark) {
        LVINSERTMARK mark;
        mark.iItem = index;
        mark.dwFlags = after ? LVIM_AFTER : 0;
        SendMessageW(Handle(), LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark));
        m_caretIndex = index;
        return;
    }
    TLxListItem* item = m_items->Item(index);
    if (index == -1 || !item) {
        RemoveInsertCaret();
        return;
    }
    CreateInsertCaret();
    RECT b = item->DisplayRect(drBounds);
    POINT at;
    if (m_iconOptions->Arrangement() == iaLeft) {
        // The gap is left out where it would not fit: a top of 100 puts the caret at 95, while a
        // top of 3 leaves it at 3.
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
    bool changed = index != m_caretIndex;
    TDragObject* drag = dragImages ? DragObject() : nullptr;
    if (changed) {
        HideCaret(Handle());
        if (drag) drag->HideDragImage();
    }
    // Moved even when the index is the same, since after may have switched the mark to the item's
    // other side.
    SetCaretPos(at.x, at.y);
    ShowCaret(Handle());
    if (changed && drag) {
        Invalidate();
        drag->ShowDragImage();
    }
    m_caretIndex = index;
}

} // namespace lx
