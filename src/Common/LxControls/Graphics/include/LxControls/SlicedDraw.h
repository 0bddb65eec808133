// Nine-slice drawing of skin pictures (four corners at the margins, edges and
// centre stretched, never tiled) with three transparency modes, and window
// regions from the opaque pixels of a picture, rescaled by the same rule.
#pragma once

#include "base/Types.h"
#include "vcl/Graphics.h"
#include "win32/WinGdi.h"

namespace lx {

// Left, top, right and bottom margins of a skin picture or of its target.
struct TSliceMargins {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Transparency of the drawn picture.
enum : BYTE { kSliceOpaque = 0, kSliceColourKey = 1, kSliceAlpha = 2 };

// Piece selectors: all nine, the border without the centre, the centre
// only, the left / middle / right column, the top / middle / bottom row.
enum : BYTE {
    kPieceAll = 0,
    kPieceBorder = 1,
    kPieceCentre = 2,
    kPieceLeftColumn = 3,
    kPieceMiddleColumn = 4,
    kPieceRightColumn = 5,
    kPieceTopRow = 6,
    kPieceMiddleRow = 7,
    kPieceBottomRow = 8
};

// Region data in the system's RGNDATA layout: a 32-byte header followed by
// nCount rectangles. The window layer offers no GetRegionData or
// ExtCreateRegion, so the layout and its conversions live here.
inline constexpr DWORD RDH_RECTANGLES = 1;
struct RGNDATAHEADER {
    DWORD dwSize = sizeof(RGNDATAHEADER);
    DWORD iType = RDH_RECTANGLES;
    DWORD nCount = 0;
    DWORD nRgnSize = 0;
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    RECT Buffer[1];
};
static_assert(sizeof(RGNDATAHEADER) == 32 && sizeof(RECT) == 16);

// The region of the non-transparent pixels of rect of a bitmap, relative to
// rect's top-left; null for a null or empty bitmap, or one that is neither
// pf24bit nor pf32bit. A pf32bit bitmap with clNone: alpha 0 is transparent;
// otherwise pixels whose red, green and blue equal ColorToRGB(colour).
HRGN CreateBitmapRegion(vcl::TBitmap* bitmap, const RECT& rect, vcl::TColor colour);
// The same region as region data in memory the caller frees with std::free;
// null when there is no region or it has no rectangle.
RGNDATA* CreateBitmapRegionData(vcl::TBitmap* bitmap, const RECT& rect, vcl::TColor colour);
// Header size + 16 x rectangles for rectangle data; 0 otherwise and for null.
DWORD GetRegionDataSize(const RGNDATA* data);
// A region made of the rectangles of region data; null for null data.
HRGN CreateRegionFromData(const RGNDATA* data);
// Rescales every rectangle in place from the size of sourceRect to the
// target size by the nine-slice rule; the header is left as it was.
bool StretchRegionData(RGNDATA* data, const RECT& sourceRect, const TSliceMargins& sourceMargins,
                       const TSliceMargins& targetMargins, int targetWidth, int targetHeight);

// Stretch blit that leaves the destination where the source has the key colour.
BOOL TransparentStretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                           int srcHeight, COLORREF key);

// Draws sourceRect of src into destRect of dest by the nine-slice rule.
// clipRect (destination coordinates, may be null) limits the drawing for
// this call only: the caller's clip is as it was afterwards. Pieces with no
// pixels are left out. Returns whether the last piece drawn succeeded (true
// when none had pixels); false for an empty destination or an unknown mode.
BOOL DrawSliced(HDC dest, const RECT& destRect, HDC src, const RECT& sourceRect, const TSliceMargins& sourceMargins,
                const TSliceMargins& destMargins, BYTE mode, COLORREF key, BYTE piece, const RECT* clipRect);
// DrawSliced from a GDI bitmap, selected for the call into a memory DC.
BOOL DrawSlicedBitmap(HDC dest, const RECT& destRect, HBITMAP bitmap, const RECT& sourceRect,
                      const TSliceMargins& sourceMargins, const TSliceMargins& destMargins, BYTE mode, COLORREF key,
                      BYTE piece, const RECT* clipRect);

} // namespace lx
