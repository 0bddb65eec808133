// The sample form "menupage": an editing menu page in design mode at a
// fitted scale with a rendered 720 x 576 background, a picture frame showing
// a picture, a picture element and two text labels, for the element tests
// and for scripts/screenshot.
#pragma once

#include <vector>

#include "MenuDesigner/DVDMenuPageEx.h"
#include "vcl/Forms.h"

namespace menudesign::sample {

class TSampleMenuPage : public TDVDMenuPageEx {
public:
    using TDVDMenuPageEx::TDVDMenuPageEx;

protected:
    void PaintForeground(lx::TGPGraphics*) override {}
};

// A 32-bit top-down picture as the menu model hands it out: a header and
// rows of 0xAARRGGBB words, filled by `pixel(x, y)`.
struct SamplePicture {
    BITMAPINFOHEADER header;
    std::vector<DWORD> pixels;
    const BYTE* Bits() const { return reinterpret_cast<const BYTE*>(pixels.data()); }
};
SamplePicture MakeSamplePicture(int width, int height, ARGB (*pixel)(int x, int y, int width, int height));
// A vertical gradient from deep blue to black, and a checked picture.
ARGB GradientPixel(int x, int y, int width, int height);
ARGB CheckedPixel(int x, int y, int width, int height);

// The form's page ("MenuPage") holds in order: the frame "Frame" (80, 120,
// 240 x 180), the picture "Picture" (440, 140, 160 x 120), the label
// "Title" at (80, 40) and the label "Caption" at (440, 320).
vcl::TCustomForm* MakeMenuPageForm();

} // namespace menudesign::sample
