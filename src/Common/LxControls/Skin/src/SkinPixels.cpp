/*
 * Copies rectangles of bitmaps and rewrites their pixels in place, as 32-bit values read through
 * scan lines. Rectangles are cut to the bitmap first, so the loops stay inside it and an outside
 * rectangle becomes an empty one. The grey copy builds on the plain copy and then works only on
 * its own bitmap, leaving the source as it was.
 */
#include "SkinPixels.h"

#include <algorithm>

#include "LxControls/KvLogFile.h"
#include "base/Format.h"
#include "base/WString.h"

namespace lx {

using namespace vcl;

namespace {

// rect cut to the bitmap; empty when nothing is left.
RECT CutToBitmap(TBitmap* bitmap, const RECT& rect)
{
    // A rect of {-2, 0, 5, 5} on a 4 by 4 bitmap becomes {0, 0, 4, 4}.
    RECT r{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, bitmap->Width()),
        std::min<LONG>(rect.bottom, bitmap->Height())};
    if (r.right <= r.left || r.bottom <= r.top)
        return RECT{};
    return r;
}

DWORD* Row(TBitmap* bitmap, int y) { return static_cast<DWORD*>(bitmap->ScanLine(y)); }

// The weights add up to 256, so white stays 255, and the 128 rounds to nearest: pure red gives (77
// * 255 + 128) / 256 = 77. The top byte passes through.
DWORD GreyPixel(DWORD p)
{
    const DWORD r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    const DWORD grey = (77 * r + 150 * g + 29 * b + 128) / 256;
    return (p & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
}

} // namespace

void SetRectAlphaOpaque(TBitmap* bitmap, const RECT& rect)
{
    if (!bitmap || bitmap->PixelFormat != pf32bit)
        return;
    const RECT r = CutToBitmap(bitmap, rect);
    for (int y = r.top; y < r.bottom; ++y) {
        DWORD* row = Row(bitmap, y);
        for (int x = r.left; x < r.right; ++x)
            row[x] |= 0xFF000000u;
    }
}

void CopyBitmapRectInto(TBitmap* target, TBitmap* source, const RECT& rect)
{
    // target must be another bitmap than source, since it is resized before the source rows are
    // read. An empty cut leaves target 0 by 0.
    const RECT r = CutToBitmap(source, rect);
    const int w = r.right - r.left, h = r.bottom - r.top;
    target->PixelFormat = source->PixelFormat;
    target->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        std::copy_n(Row(source, r.top + y) + r.left, w, Row(target, y));
}

std::unique_ptr<TBitmap> MakeGreyCopy(TBitmap* source, const RECT& rect, bool keepAlpha)
{
    auto grey = std::make_unique<TBitmap>();
    CopyBitmapRectInto(grey.get(), source, rect);
    const int w = grey->Width(), h = grey->Height();
    // An empty copy has no bottom row to take the key from.
    if (w == 0 || h == 0)
        return grey;
    grey->PixelFormat = keepAlpha ? pf32bit : pf24bit;
    const DWORD key = Row(grey.get(), h - 1)[0] & 0x00FFFFFFu;
    for (int y = 0; y < h; ++y) {
        DWORD* row = Row(grey.get(), y);
        for (int x = 0; x < w; ++x) {
            if (keepAlpha) {
                row[x] = GreyPixel(row[x]);
            } else {
                // The alpha is made opaque for key pixels too, so the comparison below masks it
                // off.
                row[x] |= 0xFF000000u;
                if ((row[x] & 0x00FFFFFFu) != key)
                    row[x] = GreyPixel(row[x]);
            }
        }
    }
    return grey;
}

void ReportSkinPictureError(const std::u16string& name, const std::exception& error)
{
    WriteLogLine(base::WFormat(u"Skin picture \"%s\" cannot be drawn: %S", name.c_str(), error.what()));
}

} // namespace lx
