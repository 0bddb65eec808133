// How skin states draw themselves: shadows, shapes and pictures (nine-slice,
// centred or tiled, with colour-key or alpha transparency, grey when
// disabled), window regions from pictures, and progress bars.
#include <algorithm>

#include "LxControls/SkinObjects.h"
#include "LxControls/BitmapConvert.h"
#include "base/Format.h"

namespace lx {

using namespace vcl;

namespace {

// Pen styles in the skin's keyword order; userstyle and alternate have no
// drawing of their own here and draw solid.
constexpr int kPenStyles[] = {PS_SOLID, PS_DASH,        PS_DOT,   PS_DASHDOT, PS_DASHDOTDOT,
                              PS_NULL,  PS_INSIDEFRAME, PS_SOLID, PS_SOLID};
// Indexed by Style - bsHorizontal in MakeBrush, so the order must follow the brush styles from
// bsHorizontal to bsDiagCross.
constexpr int kHatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};

// Selects a GDI object for the life of the scope and deletes it afterwards.
class SelectedObject {
public:
    // Pass owned as false for stock objects, which are not this code's to delete.
    SelectedObject(HDC dc, HGDIOBJ object, bool owned) : m_dc(dc), m_object(object), m_owned(owned)
    {
        m_old = SelectObject(dc, object);
    }
    ~SelectedObject()
    {
        // The old object goes back first, because GDI will not delete an object that is still
        // selected into a DC.
        SelectObject(m_dc, m_old);
        if (m_owned) DeleteObject(m_object);
    }
    // A copy would restore the DC and delete the object a second time.
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_object;
    HGDIOBJ m_old = nullptr;
    bool m_owned;
};

// Returns null when the state has no pen; DrawShape then selects the stock null pen. A shadow pass
// keeps the pen's style and width and swaps just the colour, and clNone comes out as black.
HPEN MakePen(const TSkinPen& pen, bool shadowPass, TColor shadowColour)
{
    if (!pen.IsSet()) return nullptr;
    const TColor colour = shadowPass ? shadowColour : pen.Color;
    // A style beyond the end of the table draws solid instead of reading past it.
    const int style = pen.Style < std::size(kPenStyles) ? kPenStyles[pen.Style] : PS_SOLID;
    return CreatePen(style, pen.Width, colour == clNone ? RGB(0, 0, 0) : ColorToRGB(colour));
}

// Returns null when no brush is set. For bsClear the result is a stock brush, so the caller must
// not delete it; DrawShape tests the style for that reason.
HBRUSH MakeBrush(const TSkinBrush& brush, bool shadowPass, TColor shadowColour)
{
    if (!brush.IsSet()) return nullptr;
    const COLORREF colour = ColorToRGB(shadowPass ? shadowColour : brush.Color);
    if (brush.Style == bsClear) return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
    if (brush.Style >= bsHorizontal && brush.Style <= bsDiagCross)
        return CreateHatchBrush(kHatches[brush.Style - bsHorizontal], colour);
    return CreateSolidBrush(colour);
}

// Half of n, rounded to the nearest integer with halves to even.
int HalfToEven(int n)
{
    // 5 gives q = 2, which is even, so 2; 7 gives q = 3, which is odd, so 4; -7 gives q = -3 and
    // so -4.
    const int q = n / 2;
    if (n % 2 == 0) return q;
    return (q % 2 == 0) ? q : q + (n > 0 ? 1 : -1);
}

} // namespace

// The target is built from the state's own width and height, so centring and the size check have
// nothing to do and are passed as false.
bool TSkinItemState::DrawAt(TCanvas* canvas, int x, int y, int frame, BYTE piece, const RECT* clip)
{
    const RECT rect{x, y, x + GetWidth(), y + GetHeight()};
    return Draw(canvas, rect, frame, piece, clip, false, false);
}

bool TSkinItemState::Draw(TCanvas* canvas, const RECT& rect, int frame, BYTE piece, const RECT* clip, bool center,
                          bool skipIfLarger)
{
    return canvas && DrawToDC(canvas->Handle(), rect, frame, piece, clip, center, skipIfLarger);
}

// Draws the outline and fill once, either in the state's own colours or, in a shadow pass, wholly
// in shadowColour. hEdge and vEdge widen the closed shapes by a pixel to the right and bottom,
// because GDI leaves those edges out; with a null pen the shape would otherwise end a pixel short
// of rect.
void TSkinItemState::DrawShape(HDC dc, const RECT& rect, bool shadowPass, TColor shadowColour, bool hEdge, bool vEdge)
{
    HPEN pen = MakePen(Pen, shadowPass, shadowColour);
    HBRUSH brush = MakeBrush(Brush, shadowPass, shadowColour);
    // The scopes put back the DC's old pen and brush and delete the created ones on return. Stock
    // objects are passed as not owned.
    SelectedObject penScope(dc, pen ? pen : GetStockObject(NULL_PEN), pen != nullptr);
    SelectedObject brushScope(dc, brush ? brush : GetStockObject(NULL_BRUSH), brush && Brush.Style != bsClear);
    RECT outer = rect;
    if (hEdge) ++outer.right;
    if (vEdge) ++outer.bottom;
    // A picture state casts its shadow as a box; without this mapping no case below would match
    // and nothing would be drawn.
    const BYTE type = DrawType == sdtImage ? static_cast<BYTE>(sdtBox) : DrawType;
    switch (type) {
    case sdtBox:
        // With four sides a single Rectangle call both outlines and fills. Otherwise the fill and
        // each wanted side are drawn separately, and these stay inside rect without the widened
        // edges.
        if (Frames.AllSides()) {
            Rectangle(dc, outer.left, outer.top, outer.right, outer.bottom);
            break;
        }
        if (brush && Brush.Style != bsClear) FillRect(dc, &rect, brush);
        if (Frames.Left) {
            // LineTo leaves out its end point, so the line aims one pixel past the corner. With
            // top 0 and bottom 10 it runs from y = 9 towards -1 and paints rows 9 to 0.
            MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
            LineTo(dc, rect.left, rect.top - 1);
        }
        if (Frames.Top) {
            MoveToEx(dc, rect.left, rect.top, nullptr);
            LineTo(dc, rect.right, rect.top);
        }
        if (Frames.Right) {
            MoveToEx(dc, rect.right - 1, rect.top, nullptr);
            LineTo(dc, rect.right - 1, rect.bottom);
        }
        if (Frames.Bottom) {
            MoveToEx(dc, rect.right - 1, rect.bottom - 1, nullptr);
            LineTo(dc, rect.left - 1, rect.bottom - 1);
        }
        break;
    case sdtRoundRect:
        // The corner size comes from the member Rect, not the parameter rect: a Rect 8 wide and 6
        // high gives corner ellipses of 8 by 6.
        RoundRect(dc, outer.left, outer.top, outer.right, outer.bottom, Rect.right - Rect.left, Rect.bottom - Rect.top);
        break;
    case sdtEllipse: Ellipse(dc, outer.left, outer.top, outer.right, outer.bottom); break;
    case sdtHLine:
        MoveToEx(dc, rect.left, rect.top, nullptr);
        LineTo(dc, rect.right, rect.top);
        break;
    case sdtVLine:
        MoveToEx(dc, rect.left, rect.top, nullptr);
        LineTo(dc, rect.left, rect.bottom);
        break;
    }
}

// Draws the state's shape moved by dx, dy in one colour. The clip region travels with it, so a
// clip set for the unmoved shape does not cut the shadow off, and it must be moved back before the
// next pass.
void TSkinItemState::DrawShadowPass(HDC dc, const RECT& rect, int dx, int dy, TColor colour, bool& hEdge, bool& vEdge)
{
    RECT moved = rect;
    OffsetRect(&moved, dx, dy);
    OffsetClipRgn(dc, dx, dy);
    // These results outlive the call: DrawToDC hands the flags of the last shadow pass to the
    // shape itself. An offset of 2 to the right turns the extra right column off, while 0 or -1
    // leaves it on.
    hEdge = dx < 1;
    vEdge = dy < 1;
    DrawShape(dc, moved, true, colour, hEdge, vEdge);
    OffsetClipRgn(dc, -dx, -dy);
}

// Paints from back to front: second shadow, first shadow, then the state. Shapes report true once
// drawn, while pictures report what DrawPicture returns. The frame, piece and clip arguments
// matter to pictures alone, as DrawShape never receives them.
bool TSkinItemState::DrawToDC(HDC dc, const RECT& rect, int frame, BYTE piece, const RECT* clip, bool center,
                              bool skipIfLarger)
{
    if (!dc) return false;
    bool hEdge = true, vEdge = true;
    if (Shadow.IsActive()) {
        // A double shadow whose second offset is 0, 0 would lie exactly under the state, so that
        // pass is left out.
        if (Shadow.Style == ssDouble && (Shadow.X2 != 0 || Shadow.Y2 != 0))
            DrawShadowPass(dc, rect, Shadow.X2, Shadow.Y2, Shadow.Color2, hEdge, vEdge);
        DrawShadowPass(dc, rect, Shadow.X, Shadow.Y, Shadow.Color, hEdge, vEdge);
    }
    if (DrawType >= sdtBox && DrawType <= sdtVLine) {
        DrawShape(dc, rect, false, clNone, hEdge, vEdge);
        return true;
    }
    return DrawPicture(dc, rect, frame, piece, clip, center, skipIfLarger);
}

// Picks the source pixels and transparency mode first, then lays the picture out by fill mode:
// centred, tiled, stretched between repeated middles, or as one sliced picture. Returns false when
// there is nothing to draw or when a slice fails.
bool TSkinItemState::DrawPicture(HDC dc, const RECT& rect, int frame, BYTE piece, const RECT* clip, bool center,
                                 bool skipIfLarger)
{
    TBitmap* picture = SafeImage();
    const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
    // A rectangle with just one collapsed side passes this test; the tiling branch, which divides
    // by both sides, checks again.
    if (!picture || (w <= 0 && h <= 0)) return false;
    // Opaque on the part overrides its transparency mode.
    const BYTE mode = Part->Opaque ? static_cast<BYTE>(kSliceOpaque) : Part->TransparentMode;
    const COLORREF key = ColorToRGB(Part->TransparentColor);
    const TSliceMargins source = Margins.ToSlice(), dest = DestMargins.ToSlice();
    const BYTE fill = Part->FillMode;
    const bool tiled = fill == sfmTile || fill == sfmHCenterTile || fill == sfmVCenterTile;
    // Tiled modes take the whole Rect and ignore the frame number, so they do not animate.
    RECT sourceRect = tiled ? Rect : Animation.FrameRect(frame, Rect);
    // Declared outside the branch because picture points into it until the drawing is done.
    std::unique_ptr<TBitmap> grey;
    if (Grey) {
        grey = CreateGrayBitmap(picture, sourceRect, mode);
        picture = grey.get();
        // The grey copy has its own origin, so the source rectangle becomes the whole copy.
        sourceRect = RECT{0, 0, picture->Width(), picture->Height()};
    }
    // The picture's own DC: a bitmap is selected into one DC at a time, and a
    // bitmap that was drawn through its canvas already sits in that one.
    HDC bits = picture->Canvas()->Handle();
    // Source, margins, mode and clip are the same for every slice of this call; just the target
    // and the piece vary.
    auto sliced = [&](const RECT& target, BYTE which) {
        return DrawSliced(dc, target, bits, sourceRect, source, dest, mode, key, which, clip) != FALSE;
    };
    const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;

    if (center || fill == sfmCenter) {
        RECT target = rect;
        if (rw >= w && rh >= h) {
            // Spare space is split with HalfToEven: 11 spare pixels move the picture by 6 and 9
            // move it by 4.
            target.left += HalfToEven(rw - w);
            target.top += HalfToEven(rh - h);
            target.right = target.left + w;
            target.bottom = target.top + h;
        } else if (skipIfLarger) {
            // Nothing of the picture is drawn, though DrawToDC may already have painted the
            // shadow.
            return false;
        } else {
            // A picture too big for the target is fitted into it, less a pixel on each side.
            InflateRect(&target, -1, -1);
        }
        return sliced(target, piece);
    }
    if (fill == sfmTile) {
        // A state without width or height has nothing to repeat.
        if (w <= 0 || h <= 0) return false;
        bool ok = true;
        // The loop runs one step beyond the whole cells so that a remainder is covered. With rh =
        // 100 and h = 40, rows 0, 1 and 2 reach 120; the cells are not cut to rect here.
        for (int r = 0; r <= rh / h; ++r)
            for (int c = 0; c <= rw / w; ++c) {
                const RECT cell{rect.left + c * w, rect.top + r * h, rect.left + (c + 1) * w, rect.top + (r + 1) * h};
                // The slice is drawn before ok is tested, so one failed cell does not stop the
                // rest.
                ok = sliced(cell, piece) && ok;
            }
        return ok;
    }
    if (fill == sfmHCenterTile || fill == sfmVCenterTile) {
        const bool horizontal = fill == sfmHCenterTile;
        // The middle is measured in the picture with the source margins, while the span below is
        // measured in the target with the destination margins.
        const int middle = horizontal ? w - source.Left - source.Right : h - source.Top - source.Bottom;
        bool ok = sliced(rect, horizontal ? kPieceLeftColumn : kPieceTopRow);
        // Without a middle there is nothing to repeat between the ends.
        if (middle > 0) {
            const int span = horizontal ? rw - dest.Left - dest.Right : rh - dest.Top - dest.Bottom;
            // With middle 20, rw 100 and destination margins of 5, the span is 90 and 90 / 20 = 4,
            // so five cells run from 5 to 105.
            for (int i = 0; i <= span / middle; ++i) {
                const RECT cell = horizontal ? RECT{rect.left + dest.Left + i * middle, rect.top,
                                                    rect.left + dest.Left + (i + 1) * middle, rect.bottom}
                                             : RECT{rect.left, rect.top + dest.Top + i * middle, rect.right,
                                                    rect.top + dest.Top + (i + 1) * middle};
                ok = sliced(cell, horizontal ? kPieceMiddleColumn : kPieceMiddleRow) && ok;
            }
        }
        // The far end is drawn last because the repeated middle can run into it.
        return sliced(rect, horizontal ? kPieceRightColumn : kPieceBottomRow) && ok;
    }
    return sliced(rect, piece);
}

// Gives a region the caller owns, or null when there is no usable picture. The region data is
// worked out once at the picture's own size and kept in RegionData_; other sizes are stretched
// from it.
HRGN TSkinItemState::CreateRegion(int width, int height)
{
    const RECT rect = GetRect();
    if (IsRectEmpty(&rect)) return nullptr;
    if (!RegionData_) {
        TBitmap* picture = SafeImage();
        if (!picture) return nullptr;
        // With alpha transparency no key colour applies, so clNone is passed.
        const TColor key = Part->TransparentMode == stmAlpha ? clNone : Part->TransparentColor;
        RegionData_.reset(CreateBitmapRegionData(picture, rect, key));
        if (!RegionData_) return nullptr;
    }
    if (width == rect.right - rect.left && height == rect.bottom - rect.top)
        return CreateRegionFromData(RegionData_.get());
    const DWORD size = GetRegionDataSize(RegionData_.get());
    // Stretching changes the data in place, so it works on a copy; otherwise the next call would
    // start from an already stretched outline.
    std::unique_ptr<RGNDATA, RegionDataDeleter> copy(static_cast<RGNDATA*>(std::malloc(size)));
    if (!copy) return nullptr;
    std::memcpy(copy.get(), RegionData_.get(), size);
    StretchRegionData(copy.get(), rect, Margins.ToSlice(), DestMargins.ToSlice(), width, height);
    return CreateRegionFromData(copy.get());
}

// ---------------------------------------------------------------- progress bars

namespace {

// Leaves the DC's text colour and background mode changed, so the caller wraps it in SaveDC and
// RestoreDC.
void DrawCentredText(HDC dc, const RECT& rect, const String& text, COLORREF colour)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT r = rect;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// (position - min) x span / (max - min), rounded, with a 64-bit product; whole when max = min.
int ScaledProgress(int position, int min, int max, int span)
{
    if (max == min) return span;
    const long long num = static_cast<long long>(position - min) * span;
    // Widened before the subtraction, so distant limits cannot overflow an int.
    const long long den = static_cast<long long>(max) - min;
    // Doubling both sides allows rounding without fractions: 2 of 3 over 100 gives (400 + 3) / 6 =
    // 67, and 1 of 3 gives 203 / 6 = 33. Halves go away from zero.
    return static_cast<int>((2 * num + (num >= 0 ? den : -den)) / (2 * den));
}

// Uses the font of the state given, so the same text can look different over the bar and over the
// track. The clear brush keeps the picture visible behind the letters.
void DrawStateText(TCanvas* canvas, const RECT& rect, TSkinItemState* state, const String& text)
{
    state->Font.ApplyToFont(canvas->Font());
    canvas->Brush()->SetStyle(bsClear);
    const SIZE size = canvas->TextExtent(text);
    canvas->TextOut(rect.left + (rect.right - rect.left - size.cx) / 2,
                    rect.top + (rect.bottom - rect.top - size.cy) / 2, text);
}

} // namespace

// Without both states it paints a plain framed bar in blue and white; with them it draws the bar's
// picture left of a split and the track's right of it.
void DrawProgressBarStates(TCanvas* canvas, const RECT& rect, TSkinItemState* track, TSkinItemState* bar, int position,
                           int min, int max, bool showText)
{
    if (!canvas) return;
    // With max above min this keeps the percentage from going negative, which the unsigned format
    // could not show.
    position = std::max(position, min);
    const String text = showText
                            ? base::WFormat(u"%u%%", static_cast<unsigned>(ScaledProgress(position, min, max, 100)))
                            : String();
    HDC dc = canvas->Handle();
    const int width = rect.right - rect.left;
    if (!track || !bar) {
        const int inner = width - 2;
        const int filled = ScaledProgress(position, min, max, inner);
        HBRUSH frame = CreateSolidBrush(ColorToRGB(clWindowFrame));
        FrameRect(dc, &rect, frame);
        DeleteObject(frame);
        // With width 102 at 30%, inner is 100 and filled 30; the area ends at left + 32 and
        // shrinks to 30 columns inside the frame.
        RECT done{rect.left, rect.top, rect.left + filled + 2, rect.bottom};
        InflateRect(&done, -1, -1);
        RECT rest{rect.left + filled + 2, rect.top, rect.right, rect.bottom};
        InflateRect(&rest, -1, -1);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &done, blue);
        FillRect(dc, &rest, white);
        DeleteObject(blue);
        DeleteObject(white);
        if (showText) {
            // The text is drawn twice at the same place, each time clipped to one area, so a
            // letter crossing the edge changes colour there.
            const std::pair<RECT, COLORREF> halves[] = {{done, RGB(255, 255, 255)}, {rest, RGB(0, 0, 0)}};
            for (const auto& [area, colour] : halves) {
                const int saved = SaveDC(dc);
                IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
                DrawCentredText(dc, rect, text, colour);
                RestoreDC(dc, saved);
            }
        }
        return;
    }
    // Nothing is drawn in a rectangle narrower than either state's own picture.
    if (width < track->GetWidth() || width < bar->GetWidth()) return;
    const int spaceLeft = track->Spaces.Left;
    // With Max = Min the bar covers only the track's left spacing.
    const int filled = max == min ? 0 : ScaledProgress(position, min, max, width - spaceLeft - bar->Spaces.Right);
    // With width 200, a left space of 4 and a right space of 6, the span is 190; half way gives 95
    // and a split at left + 99.
    const int split = rect.left + spaceLeft + filled;
    const int saved = SaveDC(dc);
    const std::pair<TSkinItemState*, RECT> halves[] = {
        {bar, RECT{rect.left, rect.top, split, rect.bottom}},
        {track, RECT{split, rect.top, rect.right, rect.bottom}},
    };
    // Both states are laid out over the full rectangle and merely clipped, so neither picture is
    // stretched anew as the position moves.
    for (const auto& [state, area] : halves) {
        const int inner = SaveDC(dc);
        IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        state->DrawToDC(dc, rect);
        if (showText) DrawStateText(canvas, rect, state, text);
        RestoreDC(dc, inner);
    }
    RestoreDC(dc, saved);
}

void DrawSkinProgressBar(TCanvas* canvas, const RECT& rect, TSkinItemPart* part, int position, int min, int max,
                         bool showText)
{
    // State 0 is the track and state 1 the bar. Without a part both stay null, which selects the
    // plain bar.
    TSkinItemState* track = part ? part->GetState(0) : nullptr;
    TSkinItemState* bar = part ? part->GetState(1) : nullptr;
    DrawProgressBarStates(canvas, rect, track, bar, position, min, max, showText);
}

} // namespace lx
