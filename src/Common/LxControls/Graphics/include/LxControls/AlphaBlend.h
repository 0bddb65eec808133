// Pixel arithmetic for per-pixel and constant alpha over 32-bit ARGB pixels
// (the words 0xAARRGGBB of a 32-bit DIB: bytes blue, green, red, alpha), an
// AlphaBlend replacement that works on the DIB sections selected into two
// DCs, and a rectangle blend between two 32-bit class-library bitmaps.
//
// One pixel contract for every operation: each of the four bytes v of a
// pixel, alpha included, is mixed as
//     (F x w + B x (256 - w) + 128) >> 8
// (F the foreground byte, B the background byte, w the weight 0..255), which
// is the packed-word arithmetic ((F - B) x w + B x 256 + 128) >> 8. There is no
// variant that drops the alpha byte: the master-alpha blends mix it like the
// colour bytes. w = 255 is not an exact copy of F (0 over 255 gives 1); the
// operations that promise a copy say so.
#pragma once

#include "win32/WinGdi.h"

namespace vcl {
class TBitmap;
}

namespace lx {

// F and B mixed by w by the contract above.
DWORD MixPixel(DWORD f, DWORD b, BYTE w);
inline void MixPixelInPlace(DWORD f, DWORD& b, BYTE w)
{
    b = MixPixel(f, b, w);
}
// F and B mixed by F's alpha.
DWORD BlendPixel(DWORD f, DWORD b);
// Alpha 0 leaves B, alpha 255 copies F, any other alpha mixes by it.
void BlendPixelInPlace(DWORD f, DWORD& b);
// w = (alpha(F) x (master + 1)) >> 8; w = 0 gives B, else F and B mixed by w.
DWORD BlendPixelMaster(DWORD f, DWORD b, BYTE master);
inline void BlendPixelMasterInPlace(DWORD f, DWORD& b, BYTE master)
{
    b = BlendPixelMaster(f, b, master);
}

// BlendPixelInPlace / BlendPixelMasterInPlace over count pixel pairs; nothing for count <= 0.
void BlendRow(const DWORD* src, DWORD* dst, int count);
void BlendRowMaster(const DWORD* src, DWORD* dst, int count, BYTE master);
// Constant alpha, per byte: t = (256 d + alpha (s - d)) >> 8 (no rounding
// term), then t - 128 + bias with signed byte saturation, plus 128. With bias 0
// the result is t.
void BlendRowConstant(const DWORD* src, DWORD* dst, int count, BYTE alpha, signed char bias = 0);

// The pixels of the 32-bit bitmap selected into dc, its width and its
// height (negative: rows top-down, as every bitmap here is); null with width
// and height 0 when the DC holds no such bitmap (a window DC, a monochrome one).
void* GetDCDibBits(HDC dc, int& width, int& height);

// Packs a BLENDFUNCTION as the blend routines take it: BlendOp in bits 0-7,
// BlendFlags 8-15, SourceConstantAlpha 16-23, AlphaFormat 24-31.
inline constexpr DWORD PackBlend(BYTE op, BYTE flags, BYTE constantAlpha, BYTE format)
{
    return op | (flags << 8) | (static_cast<DWORD>(constantAlpha) << 16) | (static_cast<DWORD>(format) << 24);
}
// Source over, constant alpha 255, per-pixel alpha.
inline constexpr DWORD kBlendPerPixelAlpha = PackBlend(AC_SRC_OVER, 0, 255, AC_SRC_ALPHA);

// The AlphaBlend replacement: AlphaFormat 0 blends with the constant alpha,
// AlphaFormat 1 with per-pixel alpha (times the constant alpha unless it is
// 255); any other format draws nothing and succeeds. Different sizes, or a DC
// without a DIB section, go through AlphaBlendStretched.
BOOL AlphaBlendDC(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC src, int srcX, int srcY,
                  int srcWidth, int srcHeight, DWORD blend);
// Copies the destination and the stretched source into temporary 32-bit
// bitmaps, blends there and copies the result back.
BOOL AlphaBlendStretched(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC src, int srcX, int srcY,
                         int srcWidth, int srcHeight, DWORD blend);
// Blends width x height pixels of src (from srcX, srcY) onto dest (at destX,
// destY) with per-pixel alpha times the master alpha; false, and nothing
// done, unless both bitmaps are pf32bit. The rectangle is cut to both bitmaps.
bool BlendBitmapRect(vcl::TBitmap* dest, vcl::TBitmap* src, int destX, int destY, int srcX, int srcY, int width,
                     int height, BYTE alpha);

} // namespace lx
