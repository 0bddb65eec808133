// A picture handed over by the menu model as a device-independent bitmap
// header and its pixel rows (ILayerloomItem::GetOutputImage), copied into a
// buffer of our own with a GDI+ bitmap over it.
#pragma once

#include <memory>
#include <vector>

#include "LxControls/GdiPlusObjects.h"
#include "win32/WinGdi.h"

namespace menudesign {

class TRawPicture {
public:
    // Null when the header does not describe what the model hands out — 32
    // bits a pixel, rows top-down (a negative height), uncompressed, with an
    // image size of exactly width x height x 4 bytes — or when the copy fails.
    static std::unique_ptr<TRawPicture> FromDib(const BITMAPINFOHEADER* header, const BYTE* bits);
    // Whether a header is one FromDib takes.
    static bool Acceptable(const BITMAPINFOHEADER* header);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    lx::TGPBitmap* Bitmap() const { return m_bitmap.get(); }

private:
    TRawPicture() = default;
    int m_width = 0, m_height = 0;
    std::vector<BYTE> m_pixels;
    std::unique_ptr<lx::TGPBitmap> m_bitmap;
};

} // namespace menudesign
