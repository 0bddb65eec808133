// Alpha blending with the packed-word arithmetic of the header: two bytes of
// a pixel are weighed by one 32-bit multiplication (a lane never exceeds
// 255 x 256 + 128, so the lanes cannot carry into each other).
#include "LxControls/AlphaBlend.h"

#include <algorithm>

#include "GdiScope.h"
#include "vcl/Graphics.h"

namespace lx {
namespace {

constexpr DWORD kLanes = 0x00FF00FF;
// Half of 256 in each lane, so that dropping the low eight bits rounds to nearest instead of down.
constexpr DWORD kRound = 0x00800080;

// Weighs all four bytes alike, alpha included, by w of 256 for f and the rest for b; w must lie in
// 0..256. With f 200, b 100 and w 64 a byte becomes (12800 + 19200 + 128) >> 8 = 125. Colours are
// multiplied here, so f must not be premultiplied.
DWORD Mix(DWORD f, DWORD b, DWORD w)
{
    DWORD keep = 256 - w;
    DWORD rb = ((f & kLanes) * w + (b & kLanes) * keep + kRound) >> 8;
    // Alpha and green are shifted down before the multiplication, so the whole part of each
    // product lands back in its own byte and needs only the mask.
    DWORD ag = ((f >> 8) & kLanes) * w + ((b >> 8) & kLanes) * keep + kRound;
    return (rb & kLanes) | (ag & ~kLanes);
}

DWORD Alpha(DWORD pixel)
{
    return pixel >> 24;
}

DWORD MasterWeight(DWORD f, BYTE master)
{
    // The + 1 makes master 255 leave the alpha unchanged and master 0 give weight 0; alpha 128
    // with master 127 gives 128 * 128 >> 8 = 64.
    return (Alpha(f) * (master + 1u)) >> 8;
}

// A 32-bit bitmap's pixels addressed by logical coordinates of the DC it is selected into.
struct DibView {
    DWORD* bits = nullptr;
    int width = 0;
    int height = 0; // rows
    bool topDown = true;
    POINT toDevice; // logical + toDevice = bitmap column/row

    bool Open(HDC dc)
    {
        int h = 0;
        bits = static_cast<DWORD*>(GetDCDibBits(dc, width, h));
        if (!bits) return false;
        height = h < 0 ? -h : h;
        topDown = h < 0;
        POINT p{0, 0};
        // Only the shift of the logical origin is kept, so the DC must map one logical unit to one
        // pixel.
        LPtoDP(dc, &p, 1);
        toDevice = p;
        return true;
    }
    DWORD* Row(int deviceRow) const
    {
        int r = topDown ? deviceRow : height - 1 - deviceRow;
        return bits + static_cast<size_t>(r) * static_cast<size_t>(width);
    }
};

// Cuts a span [a, a + n) of one picture and [b, b + n) of the other to [0, limitA) and [0, limitB).
void CutSpan(int& a, int limitA, int& b, int limitB, int& n)
{
    // Both starts move by the same amount, which keeps the two pictures aligned. With a = -3, b =
    // 1, n = 10 and limits 20 and 5, the skip is 3, giving a = 0, b = 4 and n = 1.
    int skip = std::max({0, -a, -b});
    a += skip;
    b += skip;
    n -= skip;
    // May end at zero or below when nothing overlaps; the callers' loops then do not run.
    n = std::min({n, limitA - a, limitB - b});
}

} // namespace

DWORD MixPixel(DWORD f, DWORD b, BYTE w)
{
    return Mix(f, b, w);
}

DWORD BlendPixel(DWORD f, DWORD b)
{
    return Mix(f, b, Alpha(f));
}

void BlendPixelInPlace(DWORD f, DWORD& b)
{
    DWORD a = Alpha(f);
    // Weight 255 of 256 would still let a trace of b through (255 over 0 gives 254), so opaque
    // pixels are copied.
    if (a == 255)
        b = f;
    else if (a != 0)
        b = Mix(f, b, a);
}

DWORD BlendPixelMaster(DWORD f, DWORD b, BYTE master)
{
    DWORD w = MasterWeight(f, master);
    return w == 0 ? b : Mix(f, b, w);
}

void BlendRow(const DWORD* src, DWORD* dst, int count)
{
    for (int i = 0; i < count; ++i) BlendPixelInPlace(src[i], dst[i]);
}

void BlendRowMaster(const DWORD* src, DWORD* dst, int count, BYTE master)
{
    for (int i = 0; i < count; ++i) BlendPixelMasterInPlace(src[i], dst[i], master);
}

// Blends with one weight for the whole row; the source's own alpha is not used as a weight but is
// mixed like a colour. Results are rounded down, unlike in Mix.
void BlendRowConstant(const DWORD* src, DWORD* dst, int count, BYTE alpha, signed char bias)
{
    const DWORD keep = 256u - alpha;
    for (int i = 0; i < count; ++i) {
        DWORD s = src[i];
        DWORD d = dst[i];
        DWORD rb = (((s & kLanes) * alpha + (d & kLanes) * keep) >> 8) & kLanes;
        DWORD ag = (((s >> 8) & kLanes) * alpha + ((d >> 8) & kLanes) * keep) & ~kLanes;
        DWORD t = rb | ag;
        if (bias != 0) {
            DWORD biased = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // The same as clamping the byte plus bias to 0..255: 250 with bias 10 becomes 132,
                // is cut to 127 and ends as 255. The alpha byte is shifted too.
                int v = std::clamp(static_cast<int>((t >> shift) & 0xFF) - 128 + bias, -128, 127) + 128;
                biased |= static_cast<DWORD>(v) << shift;
            }
            t = biased;
        }
        dst[i] = t;
    }
}

void* GetDCDibBits(HDC dc, int& width, int& height)
{
    width = 0;
    height = 0;
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    BITMAP bm;
    // bmBits is null for a bitmap that is not a DIB section, which has no pixels to address
    // directly.
    if (!bitmap || GetObjectW(bitmap, sizeof(bm), &bm) != static_cast<int>(sizeof(bm)) || !bm.bmBits ||
        bm.bmBitsPixel != 32)
        return nullptr;
    width = bm.bmWidth;
    // Every bitmap of the window layer keeps its rows top-down.
    height = -bm.bmHeight;
    return bm.bmBits;
}

BOOL AlphaBlendDC(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC src, int srcX, int srcY,
                  int srcWidth, int srcHeight, DWORD blend)
{
    if (srcWidth <= 0 || srcHeight <= 0) return FALSE;
    // The stretched version calls back here with two bitmaps of equal size, which then take the
    // direct path below.
    if (destWidth != srcWidth || destHeight != srcHeight)
        return AlphaBlendStretched(dest, destX, destY, destWidth, destHeight, src, srcX, srcY, srcWidth, srcHeight,
                                   blend);
    // The packed BLENDFUNCTION: constant alpha in bits 16 to 23, alpha format in the top byte.
    // 0x01800000 means per-pixel alpha with constant 128.
    const BYTE constant = static_cast<BYTE>((blend >> 16) & 0xFF);
    const BYTE format = static_cast<BYTE>(blend >> 24);
    if (format > AC_SRC_ALPHA) return TRUE;
    DibView d, s;
    if (!d.Open(dest) || !s.Open(src))
        return AlphaBlendStretched(dest, destX, destY, destWidth, destHeight, src, srcX, srcY, srcWidth, srcHeight,
                                   blend);
    // Direct memory access: the rectangle is cut to both bitmaps.
    int dx = destX + d.toDevice.x, sx = srcX + s.toDevice.x, w = srcWidth;
    int dy = destY + d.toDevice.y, sy = srcY + s.toDevice.y, h = srcHeight;
    CutSpan(dx, d.width, sx, s.width, w);
    CutSpan(dy, d.height, sy, s.height, h);
    for (int i = 0; i < h; ++i) {
        const DWORD* from = s.Row(sy + i) + sx;
        DWORD* to = d.Row(dy + i) + dx;
        if (format == 0)
            BlendRowConstant(from, to, w, constant, 0);
        else if (constant == 255)
            BlendRow(from, to, w);
        else
            BlendRowMaster(from, to, w, constant);
    }
    return TRUE;
}

BOOL AlphaBlendStretched(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC src, int srcX, int srcY,
                         int srcWidth, int srcHeight, DWORD blend)
{
    if (destWidth <= 0 || destHeight <= 0) return FALSE;
    // Both bitmaps must offer 32-bit pixels to GetDCDibBits, or this function and AlphaBlendDC
    // would call each other without end.
    gdi::BitmapDc back(dest, gdi::NewDib32(destWidth, destHeight));
    gdi::BitmapDc front(dest, gdi::NewDib32(destWidth, destHeight));
    if (!back.ok() || !front.ok()) return FALSE;
    // Drops or repeats whole pixels instead of averaging neighbours. The mode belongs to the DC
    // that is stretched into, hence front.
    SetStretchBltMode(front.get(), COLORONCOLOR);
    // The destination is copied first because the blend needs its pixels as background. It is
    // written only by the last step, so an earlier failure leaves it untouched.
    return BitBlt(back.get(), 0, 0, destWidth, destHeight, dest, destX, destY, SRCCOPY) &&
           StretchBlt(front.get(), 0, 0, destWidth, destHeight, src, srcX, srcY, srcWidth, srcHeight, SRCCOPY) &&
           AlphaBlendDC(back.get(), 0, 0, destWidth, destHeight, front.get(), 0, 0, destWidth, destHeight, blend) &&
           BitBlt(dest, destX, destY, destWidth, destHeight, back.get(), 0, 0, SRCCOPY);
}

bool BlendBitmapRect(vcl::TBitmap* dest, vcl::TBitmap* src, int destX, int destY, int srcX, int srcY, int width,
                     int height, BYTE alpha)
{
    if (!dest || !src || dest->PixelFormat != vcl::pf32bit || src->PixelFormat != vcl::pf32bit) return false;
    // Parts outside either bitmap are cut off, and a rectangle with no overlap still returns true.
    CutSpan(destX, dest->Width(), srcX, src->Width(), width);
    CutSpan(destY, dest->Height(), srcY, src->Height(), height);
    for (int i = 0; i < height; ++i)
        BlendRowMaster(static_cast<const DWORD*>(src->ScanLine(srcY + i)) + srcX,
                       static_cast<DWORD*>(dest->ScanLine(destY + i)) + destX, width, alpha);
    return true;
}

} // namespace lx
