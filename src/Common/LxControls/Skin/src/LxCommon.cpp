/*
 * Layout, painting, coordinate, cursor and file size helpers for the skinned controls. They work
 * on what the caller passes in and keep no state of their own; the screen object's resolution and
 * cursor table are the shared data they use. The painting helpers draw into a device context the
 * caller supplies, and where they move its origin, clip it or select objects into it, they put
 * that back before returning. The button layout builds on two small functions that place pieces
 * across and along one axis.
 */
#include "LxControls/LxCommon.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/Format.h"
#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace lx {

using namespace vcl;

namespace {

enum class Align { Start, End, Centre };

// A value that is neither start nor end counts as centred, so unknown alignments need no check.
Align AlignOf(int value, int start, int end)
{
    return value == start ? Align::Start : (value == end ? Align::End : Align::Centre);
}

// Where one piece of `size` lies across an axis of `extent`.
int Across(Align align, int extent, int size, int margin, int offset)
{
    // The margin counts just at the two ends. Centring ignores it: a piece of 20 in an extent of
    // 100 lands at 40 plus the offset.
    switch (align) {
    case Align::Start: return margin + offset;
    case Align::End: return extent - size - margin + offset;
    default: return (extent - size) / 2 + offset;
    }
}

// Two pieces one after the other along an axis of `extent`, `spacing` apart.
void Along(Align align, int extent, int firstSize, int secondSize, int margin, int spacing, int offset, int& first,
           int& second)
{
    switch (align) {
    case Align::Start: first = margin + offset; break;
    // For extent 100, sizes 16 and 40, margin 4 and spacing 4, the first piece starts at 100 - 40
    // - 16 - 4 - 4 = 36.
    case Align::End: first = extent - secondSize - firstSize - margin - spacing + offset; break;
    default: first = (extent - secondSize - firstSize - spacing) / 2 + offset; break;
    }
    // At the end the second piece is measured from the far edge: 100 - 40 - 4 = 56 in the example
    // above, which equals 36 + 16 + 4. Otherwise it follows the first piece.
    second = align == Align::End ? extent - secondSize - margin + offset : first + firstSize + spacing;
}

} // namespace

void CalcButtonLayout(int layout, int alignment, int verticalAlignment, int width, int height, int glyphWidth,
                      int glyphHeight, int textWidth, int textHeight, int pressedOffset, int margin, int spacing,
                      int& glyphLeft, int& glyphTop, int& textLeft, int& textTop)
{
    // An unknown layout leaves all four output positions as the caller set them.
    if (layout < blGlyphLeft || layout > blGlyphBottom) return;
    // Added to every position, so glyph and text move together when the button is pressed.
    const int c = pressedOffset;
    const Align h = AlignOf(alignment, taLeftJustify, taRightJustify);
    const Align v = AlignOf(verticalAlignment, taAlignTop, taAlignBottom);
    if (layout == blGlyphLeft || layout == blGlyphRight) {
        textTop = Across(v, height, textHeight, margin, c);
        glyphTop = Across(v, height, glyphHeight, margin, c);
        // Along takes the pieces in reading order, so the layouts with the glyph last pass text
        // and glyph, sizes and results alike, the other way round.
        if (layout == blGlyphLeft)
            Along(h, width, glyphWidth, textWidth, margin, spacing, c, glyphLeft, textLeft);
        else
            Along(h, width, textWidth, glyphWidth, margin, spacing, c, textLeft, glyphLeft);
        return;
    }
    textLeft = Across(h, width, textWidth, margin, c);
    glyphLeft = Across(h, width, glyphWidth, margin, c);
    if (layout == blGlyphTop)
        Along(v, height, glyphHeight, textHeight, margin, spacing, c, glyphTop, textTop);
    else
        Along(v, height, textHeight, glyphHeight, margin, spacing, c, textTop, glyphTop);
}

RECT CalcFitRect(const RECT& rect, int width, int height, bool stretch, bool proportional, bool center)
{
    const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    int w = width, h = height;
    // Without stretch, proportional shrinks a picture that is too large but never enlarges one
    // that fits. With neither flag the size stays as given, even if it is larger than the
    // rectangle.
    if (stretch || (proportional && (w > rw || h > rh))) {
        // A zero or negative size has no usable ratio, so it takes the whole rectangle instead.
        if (proportional && w > 0 && h > 0) {
            const double r = static_cast<double>(w) / h;
            if (w > h) {
                h = static_cast<int>(std::trunc(rw / r));
                w = rw;
                // The longer side is fitted first and corrected if the other overflows. For
                // 200x100 in 100x30 the ratio is 2: width 100 gives height 50, which is over 30,
                // so the result is 60x30.
                if (h > rh) {
                    w = static_cast<int>(std::trunc(r * rh));
                    h = rh;
                }
            } else {
                w = static_cast<int>(std::trunc(r * rh));
                h = rh;
                if (w > rw) {
                    h = static_cast<int>(std::trunc(rw / r));
                    w = rw;
                }
            }
        } else {
            w = rw;
            h = rh;
        }
    }
    RECT result{0, 0, w, h};
    // When the picture is larger than the rectangle the difference is negative, so a centred
    // picture sticks out on both sides.
    const int dx = center ? rect.left + (rw - w) / 2 : rect.left;
    const int dy = center ? rect.top + (rh - h) / 2 : rect.top;
    OffsetRect(&result, dx, dy);
    return result;
}

int ScaleForDPI(int value)
{
    // The class library makes its screen object on first use, with the resolution the display reports.
    return MulDiv(value, Screen()->PixelsPerInch, 96);
}

void DrawParentBackground(TControl* control, HDC dc)
{
    if (!control || !control->Parent()) return;
    TWinControl* parent = control->Parent();
    const int saved = SaveDC(dc);
    POINT old{};
    GetWindowOrgEx(dc, &old);
    // Moves the origin so that the parent, painting in its own coordinates, puts the area behind
    // the control at the control's own origin. A control at (30, 20) sees the parent's point (30,
    // 20) as its (0, 0).
    SetWindowOrgEx(dc, old.x + control->Left(), old.y + control->Top(), nullptr);
    const RECT bounds = control->BoundsRect();
    // The parent paints its whole area; the clip, given in the parent's coordinates, confines that
    // to what lies behind the control.
    IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
    parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
    RestoreDC(dc, saved);
}

void PrintChildControls(TWinControl* form, TMessage& message)
{
    if (!form) return;
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    const LPARAM flags = message.LParam;
    for (int i = 0; i < form->ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(form->Controls(i));
        // Controls without a window of their own fail the cast and are skipped. Hidden children
        // are left out just when the caller asks for the visibility check.
        if (!child || ((flags & PRF_CHECKVISIBLE) && !child->Visible())) continue;
        const int saved = SaveDC(dc);
        const bool buffered = child->DoubleBuffered();
        // Switched off so that the child paints straight into this device context, and set back
        // once it has printed.
        child->SetDoubleBuffered(false);
        POINT old{};
        GetWindowOrgEx(dc, &old);
        // The opposite shift to DrawParentBackground: the child's (0, 0) must land at its place in
        // the form, so its position is subtracted.
        SetWindowOrgEx(dc, old.x - child->Left(), old.y - child->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
        child->Perform(WM_PRINT, reinterpret_cast<WPARAM>(dc), flags | PRF_NONCLIENT | PRF_ERASEBKGND);
        child->SetDoubleBuffered(buffered);
        RestoreDC(dc, saved);
    }
}

BOOL CopyScreenRect(HDC dc, const RECT& rect)
{
    // A null window gives the device context of the whole screen, so rect is in screen
    // coordinates. The copy starts at (0, 0) of the target.
    HDC screen = GetDC(nullptr);
    if (!screen) return FALSE;
    const BOOL ok = BitBlt(dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, screen, rect.left, rect.top,
                           SRCCOPY);
    ReleaseDC(nullptr, screen);
    return ok;
}

BOOL RedrawWindowFrame(HWND window, const RECT& outerRect, const RECT& innerRect, UINT flags)
{
    HRGN outer = CreateRectRgnIndirect(&outerRect);
    HRGN inner = CreateRectRgnIndirect(&innerRect);
    // Leaves the ring between the two rectangles, so the inside is not repainted. Both regions
    // stay ours and are deleted after the call.
    CombineRgn(outer, outer, inner, RGN_DIFF);
    const BOOL ok = RedrawWindow(window, nullptr, outer, flags);
    DeleteObject(inner);
    DeleteObject(outer);
    return ok;
}

namespace {

void FrameInColour(HDC dc, const RECT& rect, TColor colour)
{
    HBRUSH brush = CreateSolidBrush(ColorToRGB(colour));
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

} // namespace

void DrawBorderFrame(HDC dc, const RECT& rect, TColor innerColour, TColor outerColour, bool innerLine)
{
    if (outerColour != clNone) FrameInColour(dc, rect, outerColour);
    // The outer line is already drawn here. An inner colour of clWindowFrame counts as no inner
    // line, just as clNone does.
    if (innerColour == clNone || innerColour == clWindowFrame) return;
    RECT inner = rect;
    InflateRect(&inner, -1, -1);
    FrameInColour(dc, inner, innerColour);
    if (!innerLine) return;
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(innerColour));
    HGDIOBJ old = SelectObject(dc, pen);
    // A further line just inside the inner frame, along the left and top. For a rect of 0, 0, 100,
    // 20 the inner one is 1, 1, 99, 19, and the pen goes from (2, 17) up to (2, 2) and right to x
    // 98, whose pixel LineTo leaves out.
    MoveToEx(dc, inner.left + 1, inner.bottom - 2, nullptr);
    LineTo(dc, inner.left + 1, inner.top + 1);
    LineTo(dc, inner.right - 1, inner.top + 1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

HDC GetNCPaintDC(HWND window, HRGN region)
{
    // WM_NCPAINT passes 1 instead of a region handle when the whole frame needs painting. That
    // value and null both take the plain window device context.
    if (reinterpret_cast<UINT_PTR>(region) > 1)
        return GetDCEx(window, region, DCX_WINDOW | DCX_CACHE | DCX_INTERSECTRGN | DCX_USESTYLE | DCX_KEEPCLIPRGN);
    return GetWindowDC(window);
}

void DrawWindowBorder(HWND window, HRGN updateRegion, TColor innerColour, TColor outerColour, bool innerLine)
{
    if (innerColour == clNone && outerColour == clNone) return;
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return;
    // The frame is drawn in window coordinates, so the rectangle moves to (0, 0) and keeps its
    // size.
    OffsetRect(&rect, -rect.left, -rect.top);
    HDC dc = GetNCPaintDC(window, updateRegion);
    if (!dc) return;
    DrawBorderFrame(dc, rect, innerColour, outerColour, innerLine);
    ReleaseDC(window, dc);
}

void DrawFocusRectOnDC(HDC dc, const RECT& rect)
{
    const int saved = SaveDC(dc);
    // DrawFocusRect combines its pattern with the pixels below by XOR and depends on these
    // colours. Fixing them gives the same pattern each time, so a second call with the same
    // rectangle erases the first.
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    DrawFocusRect(dc, &rect);
    RestoreDC(dc, saved);
}

void DrawFocusRectOnCanvas(TCanvas* canvas, const RECT& rect)
{
    if (canvas) DrawFocusRectOnDC(canvas->Handle(), rect);
}

void DrawThemedCheckBox(TControl*, HDC dc, const RECT& rect, bool enabled, bool, bool, bool checked, bool transparent)
{
    UINT state = DFCS_BUTTONCHECK;
    if (transparent) state |= DFCS_TRANSPARENT;
    if (!enabled)
        state |= DFCS_INACTIVE;
    else if (checked)
        state |= DFCS_CHECKED;
    RECT r = rect;
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
}

void DrawThemedButton(TControl*, HDC dc, const RECT& rect, bool, bool, bool pressed, bool, bool, bool)
{
    RECT r = rect;
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
}

void DrawDesignFrame(TControl* control, TCanvas* canvas)
{
    if (!control || !canvas || !(control->ComponentState() & csDesigning)) return;
    canvas->Pen()->SetStyle(psDash);
    canvas->Pen()->SetColor(clBlack);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(0, 0, control->Width(), control->Height());
}

namespace {
// The bits of a WM_QUERYUISTATE answer. A set bit means hidden, hence the tests for zero below.
constexpr LRESULT kUiHideFocus = 1, kUiHideAccel = 2;
} // namespace

LRESULT QueryUIState(HWND window)
{
    return SendMessageW(window, WM_QUERYUISTATE, 0, 0);
}
bool IsFocusRectVisible(HWND window)
{
    return (QueryUIState(window) & kUiHideFocus) == 0;
}
bool IsAccelVisible(HWND window)
{
    return (QueryUIState(window) & kUiHideAccel) == 0;
}

bool GetKeyboardCues()
{
    BOOL cues = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    return cues != FALSE;
}

bool ClientToWindowRect(HWND window, RECT& rect)
{
    RECT windowRect{};
    if (!GetWindowRect(window, &windowRect)) return false;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // The shift is the width of the frame at the left and top. With the window at (100, 100) and
    // its client area starting at (108, 130), the rectangle moves by 8 and 30.
    OffsetRect(&rect, origin.x - windowRect.left, origin.y - windowRect.top);
    return true;
}

void ScreenToWindowPoint(HWND window, POINT& point)
{
    RECT r{};
    if (!GetWindowRect(window, &r)) return;
    point.x -= r.left;
    point.y -= r.top;
}

void WindowToScreenPoint(HWND window, POINT& point)
{
    RECT r{};
    if (!GetWindowRect(window, &r)) return;
    point.x += r.left;
    point.y += r.top;
}

void GetIconSize(HICON icon, int& width, int& height)
{
    width = height = 0;
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return;
    BITMAP bm{};
    // An icon without a colour bitmap reports 0 by 0, the size set above.
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bm), &bm)) {
        width = bm.bmWidth;
        height = bm.bmHeight;
    }
    // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted whatever was
    // read from them.
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
}

int FindFreeCursorIndex()
{
    TScreen* screen = Screen();
    HCURSOR standard = screen->Cursors(crDefault);
    // An index counts as free when it yields the same handle as crDefault. Negative indexes are
    // searched first, then positive ones, and 1 is the answer if none is free.
    for (int i = -3; i >= -32768; --i)
        if (screen->Cursors(i) == standard) return i;
    for (int i = 1; i <= 32767; ++i)
        if (screen->Cursors(i) == standard) return i;
    return 1;
}

int RegisterCursor(HCURSOR cursor)
{
    const int index = FindFreeCursorIndex();
    Screen()->SetCursors(index, cursor);
    return index;
}

void SetChildControlsEnabled(TWinControl* container, bool enabled, const std::vector<TControl*>& excluded)
{
    if (!container) return;
    for (int i = 0; i < container->ControlCount(); ++i) {
        TControl* child = container->Controls(i);
        // An excluded control keeps its state together with everything inside it, because the
        // recursion below is skipped too.
        if (std::find(excluded.begin(), excluded.end(), child) != excluded.end()) continue;
        child->SetEnabled(enabled);
        // A disabled edit or combo box takes the colour of its direct container, and an enabled
        // one goes back to the window colour.
        if (dynamic_cast<TCustomEdit*>(child) || dynamic_cast<TCustomComboBox*>(child))
            child->SetColor(enabled ? clWindow : container->Color());
        if (auto* windowed = dynamic_cast<TWinControl*>(child)) SetChildControlsEnabled(windowed, enabled, excluded);
    }
}

String TrimTrailingZeros(const String& text)
{
    size_t keep = text.size(); // one past the last character that is neither '0' nor a space
    bool seenKept = false;
    for (size_t i = text.size(); i-- > 0;) {
        const char16_t ch = text[i];
        // Nothing is cut until a '.' turns up, so "100" stays whole. "1.50" keeps up to the 5 and
        // gives "1.5"; "2.00" has nothing to keep after the dot and gives "2".
        if (ch == u'.') return text.substr(0, seenKept ? keep : i);
        if (!seenKept && ch != u'0' && ch != u' ') {
            keep = i + 1;
            seenKept = true;
        }
    }
    return text;
}

String FormatFileSize(int decimals, uint64_t bytes)
{
    if (bytes == 0) return u"0";
    if (bytes < 1024) return base::WFormat(u"%I64uB", static_cast<unsigned long long>(bytes));
    static const struct {
        uint64_t limit;
        double unit;
        const char16_t* suffix;
    } kUnits[] = {
        {1ull << 20, 1024.0, u"KB"},
        {1ull << 30, 1024.0 * 1024, u"MB"},
        {1ull << 40, 1024.0 * 1024 * 1024, u"GB"},
        {~0ull, 1024.0 * 1024 * 1024 * 1024, u"TB"},
    };
    for (const auto& u : kUnits) {
        // The last row also takes the largest 64-bit value, so every size finds a unit. With one
        // decimal, 1536 is 1536 / 1024 = "1.5KB" and 2048 becomes "2KB" after trimming.
        if (bytes < u.limit || u.limit == ~0ull) {
            // Always a '.', whatever the process locale says: TrimTrailingZeros looks for it.
            char digits[64];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(bytes) / u.unit,
                                           std::chars_format::fixed, std::max(decimals, 0));
            return TrimTrailingZeros(base::Utf8ToUtf16(std::string_view(digits, end.ptr - digits))) + u.suffix;
        }
    }
    return String();
}

String FileSizeToStr(uint64_t bytes)
{
    return FormatFileSize(1, bytes);
}

} // namespace lx
