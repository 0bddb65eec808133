// Conversions between the class library's bitmaps, GDI bitmaps and GDI+
// pictures for the skin engine and the skinned controls, and the picture
// loaders of the skin reader.
//
// A class-library bitmap keeps 32-bit pixels (bytes B, G, R, A) whatever its
// PixelFormat says; pf24bit bitmaps simply leave the fourth byte alone. Row
// copies therefore copy four bytes a pixel in every format.
#pragma once

#include <memory>
#include <type_traits>

#include "LxControls/GPGraphics.h"
#include "vcl/Graphics.h"

namespace lx {

// Stretch-draws any graphic into a rectangle of a device context.
void StretchDrawOnDC(vcl::TGraphic* graphic, HDC dc, const RECT& rect);

// Alpha bytes of every pixel, or of the pixels in rect; nothing unless pf32bit.
void SetBitmapAlpha(vcl::TBitmap* bitmap, BYTE alpha);
void SetBitmapRectAlpha(vcl::TBitmap* bitmap, const RECT& rect, BYTE alpha);
// Moves count 32-bit pixels (overlap allowed); returns count.
int MovePixels(const void* source, void* target, int count);
// Rows of rect in source to target rows targetY.. from column targetX; both
// pf32bit (else nothing). The rectangle is clipped to both bitmaps.
void CopyBitmapRectTo(vcl::TBitmap* source, vcl::TBitmap* target, const RECT& rect, int targetX, int targetY);
// All pixels when size and pixel format (pf24bit or pf32bit) are equal, else nothing.
void CopyBitmapPixels(vcl::TBitmap* target, vcl::TBitmap* source);
// Target becomes rect's size in the source's format with its pixels; false
// (target unchanged) for pfDevice or pfCustom sources.
bool CopyBitmapRect(vcl::TBitmap* source, const RECT& rect, vcl::TBitmap* target);

// A 32-bit GDI bitmap as a new 32bppARGB GDI+ bitmap, the fourth byte of each
// pixel its alpha. The DIB's rows are read bottom-up (positive height, as
// GetDIBits reports them) or top-down (negative height), each the right way.
// False for any other depth; a GDI+ failure raises.
bool HBitmapToGPBitmap(HBITMAP hbitmap, std::unique_ptr<TGPBitmap>& bitmap);

// Null unless pf32bit: a pf1bit bitmap, white where alpha is 0, black elsewhere.
std::unique_ptr<vcl::TBitmap> CreateAlphaMaskBitmap(vcl::TBitmap* bitmap);

struct TIconDestroyer {
    void operator()(HICON icon) const;
};
using TIconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, TIconDestroyer>;
// Icons from a bitmap: the mask from its alpha, or from its transparent
// colour; null when the system refuses.
TIconHandle BitmapToAlphaIcon(vcl::TBitmap* bitmap);
TIconHandle BitmapToIcon(vcl::TBitmap* bitmap);

// In place: every pixel whose colour is not the transparent one (every pixel
// for clNone) gets R = G = B = (77 R + 150 G + 29 B + 128) >> 8; alpha stays.
// Formats other than pf24bit and pf32bit become pf24bit first.
void MakeBitmapGray(vcl::TBitmap* bitmap, vcl::TColor transparentColour);
// A new grey copy of rect: mode 2 a pf32bit copy (pixels copied only from a
// pf32bit source, else all zero) greyed whole; other modes a pf24bit copy
// greyed except its own transparent colour (its bottom-left pixel's). Null
// for a null bitmap.
std::unique_ptr<vcl::TBitmap> CreateGrayBitmap(vcl::TBitmap* bitmap, const RECT& rect, int mode);
// A GDI+ picture through a grey colour matrix; any other graphic stretched as it is.
void DrawGraphicGrayscale(vcl::TCanvas* canvas, vcl::TGraphic* graphic, const RECT& rect);

// A resizable GDI+ graphic of the file; null on any error.
std::unique_ptr<TGPGraphic> LoadGPGraphicFile(const vcl::String& fileName);
// Any format GDI+ reads. A picture with more than one frame dimension stays a
// GDI+ graphic; any other becomes a bitmap, pf32bit when it has alpha, else
// pf24bit. Null on error.
std::unique_ptr<vcl::TGraphic> LoadImageFileAsGraphic(const vcl::String& fileName);
// A .bmp file as a pf24bit bitmap; file and format errors raise.
std::unique_ptr<vcl::TBitmap> LoadBitmapFile(const vcl::String& fileName);

} // namespace lx
