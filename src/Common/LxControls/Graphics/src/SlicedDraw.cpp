// Nine-slice drawing and colour-key regions.
#include "LxControls/SlicedDraw.h"

#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "GdiScope.h"
#include "LxControls/AlphaBlend.h"

namespace lx {
namespace {

int Round(double v)
{
    return static_cast<int>(std::nearbyint(v));
} // ties to even

// ---- Regions ----

bool HasRegionPixels(vcl::TBitmap* bitmap)
{
    return bitmap && bitmap->Width() > 0 && bitmap->Height() > 0 &&
           (bitmap->PixelFormat == vcl::pf24bit || bitmap->PixelFormat == vcl::pf32bit);
}

// The transparent runs of each row of rect: f(x1, y, x2) for columns x1..x2.
// Pixels outside the bitmap count as opaque.
template <typename F>
void ForTransparentRuns(vcl::TBitmap* bitmap, const RECT& rect, vcl::TColor colour, F f)
{
    // With a 32-bit bitmap and clNone, fully transparent pixels are taken; otherwise the colour is
    // compared and the alpha byte ignored.
    const bool byAlpha = bitmap->PixelFormat == vcl::pf32bit && colour == vcl::clNone;
    const COLORREF key = vcl::ColorToRGB(colour);
    // A COLORREF has red in its low byte and the pixels have blue there, so the channels are
    // swapped: 0x000080FF becomes 0xFF8000.
    const DWORD keyRgb = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    auto transparent = [&](DWORD p) { return byAlpha ? (p >> 24) == 0 : (p & 0x00FFFFFF) == keyRgb; };
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    for (int y = 0; y < h; ++y) {
        int row = rect.top + y;
        if (row < 0 || row >= bitmap->Height()) continue;
        const auto* line = static_cast<const DWORD*>(bitmap->ScanLine(row));
        int x = 0;
        while (x < w) {
            int col = rect.left + x;
            if (col < 0 || col >= bitmap->Width() || !transparent(line[col])) {
                ++x;
                continue;
            }
            int start = x;
            while (x + 1 < w && rect.left + x + 1 < bitmap->Width() && transparent(line[rect.left + x + 1])) ++x;
            // Both columns are inclusive and, like the row, count from the corner of rect. With
            // rect.left 10, transparent columns 12 to 14 are reported as 2 and 4.
            f(start, y, x);
            ++x;
        }
    }
}

// One axis of the nine-slice rule: source and target first margin, middle
// and last margin, and the scale of each part.
struct SliceAxis {
    int sFirst, sMiddle, sLast, tFirst, tMiddle, tLast;
    double firstScale, middleScale, lastScale;

    SliceAxis(int sf, int sm, int sl, int tf, int tm, int tl)
        : sFirst(sf), sMiddle(sm), sLast(sl), tFirst(tf), tMiddle(tm), tLast(tl), firstScale(Scale(tf, sf)),
          middleScale(Scale(tm, sm)), lastScale(Scale(tl, sl))
    {
    }
    // A part without source pixels gets scale 1, which avoids a division by zero.
    static double Scale(int target, int source) { return source == 0 ? 1.0 : static_cast<double>(target) / source; }

    // Maps a source coordinate to the target, each part with its own scale. The last part is
    // measured back from the far end, so the outer edge lands exactly on the target size. With
    // parts 10, 20, 10 going to 10, 80, 10, the coordinate 20 maps to 50, 35 to 95 and 40 to 100.
    int Map(int c) const
    {
        if (c < sFirst) return Round(c * firstScale);
        if (c < sFirst + sMiddle) return Round((c - sFirst) * middleScale) + tFirst;
        return tFirst + tMiddle + tLast - Round((sFirst + sMiddle + sLast - c) * lastScale);
    }
};

// A target narrower than its margins: margins shrink by the share they
// exceed it, the source middle takes up what the target lost, and one pixel
// goes back to the first margins when the target has room beside the source
// margins. Nothing happens when the target margins are 0 (no share to take).
void ShrinkMargins(int& sFirst, int& sMiddle, int& sLast, int& tFirst, int& tMiddle, int& tLast, int targetSize)
{
    // A negative target middle is the sign that the margins do not fit, which is why callers must
    // pass it without clamping it to 0.
    if (tMiddle >= 0 || tFirst + tLast <= 0) return;
    // Margins of 10 and 10 in a target of 9 give a middle of -11 and a share of 0.55. Each margin
    // loses 5.5, rounded to 6, and becomes 4.
    double k = -static_cast<double>(tMiddle) / (tFirst + tLast);
    sFirst -= Round(sFirst * k);
    sLast -= Round(sLast * k);
    tFirst -= Round(tFirst * k);
    tLast -= Round(tLast * k);
    sMiddle += -tMiddle;
    tMiddle = 0;
    // In the same example 9 - 4 - 4 leaves 1, so the first margins grow to 5 and the target is
    // filled again: 5 + 4 = 9. A source of 40 is still covered as well, by 5 + 31 + 4.
    if (targetSize - sFirst - sLast > 0) {
        ++sFirst;
        ++tFirst;
    }
}

// ---- Nine-slice drawing ----

struct Slices {
    int W, H;
    TSliceMargins s, d;
    int sMW, sMH;
};

using PieceBlit = BOOL (*)(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, COLORREF key);

// Ignores the key; the parameter is there so that the function fits PieceBlit.
BOOL OpaquePiece(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, COLORREF)
{
    return StretchBlt(dest, x, y, w, h, src, sx, sy, sw, sh, SRCCOPY);
}
BOOL AlphaPiece(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, COLORREF)
{
    return AlphaBlendDC(dest, x, y, w, h, src, sx, sy, sw, sh, kBlendPerPixelAlpha);
}

bool In(BYTE piece, std::initializer_list<int> selectors)
{
    return std::find(selectors.begin(), selectors.end(), piece) != selectors.end();
}

// Draws the parts that piece selects: 0 stands for all nine, 1 for all but the middle and 2 for
// the middle alone; 3 to 5 are the columns and 6 to 8 the rows. Coordinates start at 0 on both
// sides, so the caller must have moved the origins to the corners of the two rectangles.
BOOL DrawPieces(HDC dest, HDC src, const Slices& g, BYTE piece, COLORREF key, PieceBlit blit)
{
    const int W = g.W, H = g.H;
    const auto& d = g.d;
    const auto& s = g.s;
    // The area the piece occupies in the target. A side column or an outer row keeps its place at
    // the edge; the others use the whole target.
    RECT R{0, 0, W, H};
    switch (piece) {
    case kPieceLeftColumn: R = {0, 0, d.Left, H}; break;
    case kPieceRightColumn: R = {W - d.Right, 0, W, H}; break;
    case kPieceTopRow: R = {0, 0, W, d.Top}; break;
    case kPieceBottomRow: R = {0, H - d.Bottom, W, H}; break;
    default: break;
    }
    const bool topLeft = In(piece, {0, 1, 3, 6}), topRight = In(piece, {0, 1, 5, 6});
    const bool bottomLeft = In(piece, {0, 1, 3, 8}), bottomRight = In(piece, {0, 1, 5, 8});
    // A margin takes up room only when the piece includes it, and otherwise the middle grows into
    // its place. In a target of 100 by 50 with margins of 10, the middle is 80 by 30 for piece 0
    // but 100 by 50 for piece 2.
    int fL = (topLeft || bottomLeft || piece == kPieceMiddleRow) ? d.Left : 0;
    int fR = (topRight || bottomRight || piece == kPieceMiddleRow) ? d.Right : 0;
    int fT = (topLeft || topRight || piece == kPieceMiddleColumn) ? d.Top : 0;
    int fB = (bottomLeft || bottomRight || piece == kPieceMiddleColumn) ? d.Bottom : 0;
    const int MW = std::max(0, W - fL - fR), MH = std::max(0, H - fT - fB);
    // Where the right and bottom margins begin in the source, counted from the source middle and
    // not from the target.
    const int sRightX = s.Left + g.sMW, sBottomY = s.Top + g.sMH;

    // Stays TRUE when none of the wanted parts has pixels to draw.
    BOOL result = TRUE;
    auto draw = [&](bool wanted, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
        // A piece without pixels on either side has nothing to draw.
        if (wanted && w > 0 && h > 0 && sw > 0 && sh > 0) result = blit(dest, x, y, w, h, src, sx, sy, sw, sh, key);
    };
    draw(topLeft, R.left, R.top, d.Left, d.Top, 0, 0, s.Left, s.Top);
    // The top can be a plain 0 because R.top is 0 for each piece that has this corner.
    draw(topRight, R.right - d.Right, 0, d.Right, d.Top, sRightX, 0, s.Right, s.Top);
    draw(bottomLeft, R.left, R.bottom - d.Bottom, d.Left, d.Bottom, 0, sBottomY, s.Left, s.Bottom);
    draw(bottomRight, R.right - d.Right, R.bottom - d.Bottom, d.Right, d.Bottom, sRightX, sBottomY, s.Right, s.Bottom);
    draw(In(piece, {0, 2, 4, 7}), fL + R.left, fT + R.top, MW, MH, s.Left, s.Top, g.sMW, g.sMH);
    draw(In(piece, {0, 1, 4, 6}), fL + R.left, R.top, MW, d.Top, s.Left, 0, g.sMW, s.Top);
    draw(In(piece, {0, 1, 3, 7}), R.left, fT + R.top, d.Left, MH, 0, s.Top, s.Left, g.sMH);
    draw(In(piece, {0, 1, 5, 7}), R.right - d.Right, fT + R.top, d.Right, MH, sRightX, s.Top, s.Right, g.sMH);
    draw(In(piece, {0, 1, 4, 8}), fL + R.left, R.bottom - d.Bottom, MW, d.Bottom, s.Left, sBottomY, g.sMW, s.Bottom);
    return result;
}

// Per-pixel alpha pieces are blended in an off-screen copy of the destination.
BOOL DrawPiecesBuffered(HDC dest, HDC src, const Slices& g, BYTE piece)
{
    // The buffer owns the new bitmap and frees it on each way out, also when ok() fails.
    gdi::BitmapDc buffer(src, gdi::NewDib32(g.W, g.H));
    if (!buffer.ok()) return FALSE;
    SetStretchBltMode(buffer.get(), COLORONCOLOR);
    // The background must be in the buffer before the pieces are blended over it. The finished
    // picture then reaches the destination in a single copy, which obeys its clip region.
    BitBlt(buffer.get(), 0, 0, g.W, g.H, dest, 0, 0, SRCCOPY);
    DrawPieces(buffer.get(), src, g, piece, 0, AlphaPiece);
    return BitBlt(dest, 0, 0, g.W, g.H, buffer.get(), 0, 0, SRCCOPY);
}

BOOL DrawUnsliced(HDC dest, const RECT& d, HDC src, const RECT& s, BYTE mode, COLORREF key)
{
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    switch (mode) {
    case kSliceOpaque: return StretchBlt(dest, d.left, d.top, dw, dh, src, s.left, s.top, sw, sh, SRCCOPY);
    case kSliceColourKey: return TransparentStretchBlt(dest, d.left, d.top, dw, dh, src, s.left, s.top, sw, sh, key);
    case kSliceAlpha: {
        // Blended at the source's resolution.
        if (sw <= 0 || sh <= 0) return FALSE;
        gdi::BitmapDc buffer(src, gdi::NewDib32(sw, sh));
        if (!buffer.ok()) return FALSE;
        SetStretchBltMode(buffer.get(), COLORONCOLOR);
        // The background is scaled to the source size, blended there one to one and scaled back.
        // The chain stops at the first failure, so the destination is written only after the blend
        // has succeeded.
        return StretchBlt(buffer.get(), 0, 0, sw, sh, dest, d.left, d.top, dw, dh, SRCCOPY) &&
               AlphaBlendDC(buffer.get(), 0, 0, sw, sh, src, s.left, s.top, sw, sh, kBlendPerPixelAlpha) &&
               StretchBlt(dest, d.left, d.top, dw, dh, buffer.get(), 0, 0, sw, sh, SRCCOPY);
    }
    default: return FALSE;
    }
}

// Keeps a DC's clip region and window origin as they were at construction.
class DcRestore {
public:
    explicit DcRestore(HDC dc) : m_dc(dc), m_clip(CreateRectRgn(0, 0, 0, 0))
    {
        // GetClipRgn returns 1 only when the DC has a clip region. Without one, the destructor
        // selects null, which removes any clipping added since.
        m_hadClip = GetClipRgn(dc, m_clip.get()) == 1;
        GetWindowOrgEx(dc, &m_origin);
    }
    ~DcRestore()
    {
        SetWindowOrgEx(m_dc, m_origin.x, m_origin.y, nullptr);
        // The DC keeps a copy of the region selected, so m_clip can be deleted right after this.
        SelectClipRgn(m_dc, m_hadClip ? m_clip.get() : nullptr);
    }
    DcRestore(const DcRestore&) = delete;
    DcRestore& operator=(const DcRestore&) = delete;

private:
    struct RegionDeleter {
        void operator()(HRGN__* r) const { DeleteObject(r); }
    };
    HDC m_dc;
    std::unique_ptr<HRGN__, RegionDeleter> m_clip;
    bool m_hadClip = false;
    POINT m_origin;
};

class OriginRestore {
public:
    explicit OriginRestore(HDC dc) : m_dc(dc) { GetWindowOrgEx(dc, &m_origin); }
    ~OriginRestore() { SetWindowOrgEx(m_dc, m_origin.x, m_origin.y, nullptr); }
    OriginRestore(const OriginRestore&) = delete;
    OriginRestore& operator=(const OriginRestore&) = delete;

private:
    HDC m_dc;
    POINT m_origin;
};

} // namespace

// Starts with the whole rectangle and cuts out the transparent runs, so parts of rect outside the
// bitmap stay in the region. Returns null for a bitmap that is missing, empty or neither 24 nor 32
// bits; otherwise the caller owns the region.
HRGN CreateBitmapRegion(vcl::TBitmap* bitmap, const RECT& rect, vcl::TColor colour)
{
    if (!HasRegionPixels(bitmap)) return nullptr;
    HRGN region = CreateRectRgn(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    HRGN run = CreateRectRgn(0, 0, 0, 0);
    ForTransparentRuns(bitmap, rect, colour, [&](int x1, int y, int x2) {
        // Runs include their last column while region rectangles exclude right and bottom, hence
        // the + 1: columns 2 to 4 of row 7 become 2, 7, 5, 8. The one scratch region is reused for
        // all runs.
        SetRectRgn(run, x1, y, x2 + 1, y + 1);
        CombineRgn(region, region, run, RGN_DIFF);
    });
    DeleteObject(run);
    return region;
}

// Builds the same shape as CreateBitmapRegion, but as a list of rectangles. The block comes from
// calloc, so the caller releases it with free.
RGNDATA* CreateBitmapRegionData(vcl::TBitmap* bitmap, const RECT& rect, vcl::TColor colour)
{
    if (!HasRegionPixels(bitmap)) return nullptr;
    QRegion region(0, 0, std::max(0, static_cast<int>(rect.right - rect.left)),
                   std::max(0, static_cast<int>(rect.bottom - rect.top)));
    ForTransparentRuns(bitmap, rect, colour, [&](int x1, int y, int x2) { region -= QRegion(x1, y, x2 - x1 + 1, 1); });
    // A fully transparent rectangle gives null, so a caller cannot tell it from an unsuitable
    // bitmap.
    if (region.isEmpty()) return nullptr;
    const auto count = static_cast<DWORD>(region.rectCount());
    size_t size = sizeof(RGNDATAHEADER) + sizeof(RECT) * count;
    auto* data = static_cast<RGNDATA*>(std::calloc(1, size));
    if (!data) return nullptr;
    data->rdh = RGNDATAHEADER{};
    data->rdh.nCount = count;
    data->rdh.nRgnSize = static_cast<DWORD>(sizeof(RECT) * count);
    QRect b = region.boundingRect();
    // QRect's right and bottom name the last pixel inside, while a RECT excludes them, so 1 is
    // added here and for each rectangle below.
    data->rdh.rcBound = RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    RECT* out = data->Buffer;
    for (const QRect& r : region) *out++ = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return data;
}

DWORD GetRegionDataSize(const RGNDATA* data)
{
    if (!data || data->rdh.iType != RDH_RECTANGLES) return 0;
    return static_cast<DWORD>(sizeof(RGNDATAHEADER) + sizeof(RECT) * data->rdh.nCount);
}

// Joins the rectangles into one new region, owned by the caller. Null data gives null, while data
// with no rectangles gives an empty region.
HRGN CreateRegionFromData(const RGNDATA* data)
{
    if (!data) return nullptr;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    HRGN part = CreateRectRgn(0, 0, 0, 0);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        const RECT& r = data->Buffer[i];
        SetRectRgn(part, r.left, r.top, r.right, r.bottom);
        CombineRgn(region, region, part, RGN_OR);
    }
    DeleteObject(part);
    return region;
}

// Stretches the rectangles in place by the nine-slice rule, so a region made for the source bitmap
// fits the picture at its target size. Coordinates count from the corner of the source rectangle.
bool StretchRegionData(RGNDATA* data, const RECT& sourceRect, const TSliceMargins& sm, const TSliceMargins& tm,
                       int targetWidth, int targetHeight)
{
    if (!data) return false;
    // Local copies, because ShrinkMargins changes its arguments and the caller's margins must stay
    // as they are.
    int sL = sm.Left, sR = sm.Right, sT = sm.Top, sB = sm.Bottom;
    int tL = tm.Left, tR = tm.Right, tT = tm.Top, tB = tm.Bottom;
    int sMW = std::max(0, static_cast<int>(sourceRect.right - sourceRect.left) - sL - sR);
    int sMH = std::max(0, static_cast<int>(sourceRect.bottom - sourceRect.top) - sT - sB);
    // Not clamped, unlike the source middle: a negative value is what makes ShrinkMargins act.
    int tMW = targetWidth - tL - tR;
    int tMH = targetHeight - tT - tB;
    ShrinkMargins(sL, sMW, sR, tL, tMW, tR, targetWidth);
    ShrinkMargins(sT, sMH, sB, tT, tMH, tB, targetHeight);
    SliceAxis x(sL, sMW, sR, tL, tMW, tR);
    SliceAxis y(sT, sMH, sB, tT, tMH, tB);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        RECT& r = data->Buffer[i];
        // Both edges go through the same mapping, so rectangles that touched before still touch.
        // One that shrinks to nothing stays in the list with no width or height.
        r = RECT{x.Map(r.left), y.Map(r.top), x.Map(r.right), y.Map(r.bottom)};
    }
    return true;
}

BOOL TransparentStretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                           int srcHeight, COLORREF key)
{
    // Rejects empty sizes before the call. Negative target sizes pass, negative source sizes do
    // not.
    if (width == 0 || height == 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
    return TransparentBlt(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, key);
}

BOOL DrawSliced(HDC dest, const RECT& destRect, HDC src, const RECT& sourceRect, const TSliceMargins& sourceMargins,
                const TSliceMargins& destMargins, BYTE mode, COLORREF key, BYTE piece, const RECT* clipRect)
{
    Slices g{destRect.right - destRect.left, destRect.bottom - destRect.top, sourceMargins, destMargins, 0, 0};
    if (g.W <= 0 || g.H <= 0 || mode > kSliceAlpha) return FALSE;
    // In this mode lines that do not fit are dropped rather than combined with their neighbours,
    // so shrinking makes no mixed colours.
    SetStretchBltMode(dest, COLORONCOLOR);
    // Constructed before the clip and the origin are changed, so each return below puts both back.
    DcRestore keepDest(dest);
    // Applied before the origin moves, so clipRect is in the same coordinates as destRect.
    if (clipRect) IntersectClipRect(dest, clipRect->left, clipRect->top, clipRect->right, clipRect->bottom);
    const auto& s = sourceMargins;
    // Without source margins there is nothing to slice, and the target margins are not looked at.
    // A single piece still takes the sliced path.
    if (piece == kPieceAll && s.Left == 0 && s.Top == 0 && s.Right == 0 && s.Bottom == 0)
        return DrawUnsliced(dest, destRect, src, sourceRect, mode, key);

    g.sMW = std::max(0, static_cast<int>(sourceRect.right - sourceRect.left) - s.Left - s.Right);
    g.sMH = std::max(0, static_cast<int>(sourceRect.bottom - sourceRect.top) - s.Top - s.Bottom);
    int dMW = g.W - g.d.Left - g.d.Right;
    int dMH = g.H - g.d.Top - g.d.Bottom;
    // Width is shared out only for pieces that span left to right, and height in the next line
    // only for those that span top to bottom. A left column thus keeps its margin width in a
    // narrow target, but its corners shrink in a low one.
    if (In(piece, {0, 1, 6, 7, 8})) ShrinkMargins(g.s.Left, g.sMW, g.s.Right, g.d.Left, dMW, g.d.Right, g.W);
    if (In(piece, {0, 1, 3, 4, 5})) ShrinkMargins(g.s.Top, g.sMH, g.s.Bottom, g.d.Top, dMH, g.d.Bottom, g.H);

    OriginRestore keepSrc(src);
    // Moves logical 0, 0 to the corner of each rectangle, as DrawPieces expects: with a left edge
    // of 30, the origin goes down by 30 and x 0 falls on 30.
    OffsetWindowOrgEx(src, -sourceRect.left, -sourceRect.top, nullptr);
    OffsetWindowOrgEx(dest, -destRect.left, -destRect.top, nullptr);
    switch (mode) {
    case kSliceOpaque: return DrawPieces(dest, src, g, piece, key, OpaquePiece);
    case kSliceColourKey: return DrawPieces(dest, src, g, piece, key, TransparentStretchBlt);
    // Only the alpha mode is left here, since larger values were refused at the top.
    default: return DrawPiecesBuffered(dest, src, g, piece);
    }
}

BOOL DrawSlicedBitmap(HDC dest, const RECT& destRect, HBITMAP bitmap, const RECT& sourceRect,
                      const TSliceMargins& sourceMargins, const TSliceMargins& destMargins, BYTE mode, COLORREF key,
                      BYTE piece, const RECT* clipRect)
{
    gdi::MemoryDc dc(dest);
    // Declared after the DC, so the bitmap is deselected before the DC is deleted. The bitmap
    // stays the caller's and must not be selected into another DC, as GDI allows only one at a
    // time.
    gdi::Selection selected(dc.get(), bitmap);
    if (!dc || !selected) return FALSE;
    return DrawSliced(dest, destRect, dc.get(), sourceRect, sourceMargins, destMargins, mode, key, piece, clipRect);
}

} // namespace lx
