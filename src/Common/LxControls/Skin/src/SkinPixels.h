// Pixel helpers of the skin: opaque alpha for a rectangle, copies of a
// rectangle, grey copies for disabled looks, picture files read into
// bitmaps, and the one-time report of a picture that cannot be opened.
#pragma once

#include <exception>
#include <memory>

#include "vcl/Graphics.h"

namespace lx {

// Sets the alpha byte of every pixel of rect (cut to the bitmap) to 255.
void SetRectAlphaOpaque(vcl::TBitmap* bitmap, const RECT& rect);
// target becomes a copy of rect of source, with source's pixel format.
void CopyBitmapRectInto(vcl::TBitmap* target, vcl::TBitmap* source, const RECT& rect);
// A grey copy of rect of source, grey = (77 R + 150 G + 29 B + 128) / 256.
// keepAlpha: a pf32bit copy with its alpha kept, every pixel grey; else a
// pf24bit copy in which the pixels of the bottom-left pixel's colour (the
// colour key) stay as they are.
std::unique_ptr<vcl::TBitmap> MakeGreyCopy(vcl::TBitmap* source, const RECT& rect, bool keepAlpha);
// Writes one log line about a picture that could not be opened.
void ReportSkinPictureError(const std::u16string& name, const std::exception& error);

} // namespace lx
