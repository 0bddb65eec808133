/*
 * Turns a 32-bit DIB into a picture that owns a copy of its pixels and a GDI+ bitmap over them.
 * Anything but an uncompressed top-down image gives null.
 */
#include "MenuDesigner/RawPicture.h"

#include <limits>
#include <new>

namespace menudesign {

bool TRawPicture::Acceptable(const BITMAPINFOHEADER* header)
{
    // A negative height means rows from top to bottom. The smallest LONG is refused because it has
    // no positive counterpart.
    if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || header->biBitCount != 32 ||
        header->biCompression != BI_RGB || header->biWidth <= 0 || header->biHeight >= 0 ||
        header->biHeight == std::numeric_limits<LONG>::min())
        return false;
    // Worked out in 64 bits so that it cannot wrap: 720 by 576 gives 4 * 720 * 576 = 1658880
    // bytes.
    const unsigned long long size = 4ull * static_cast<unsigned long long>(header->biWidth) *
                                    static_cast<unsigned long long>(-static_cast<long long>(header->biHeight));
    return size == header->biSizeImage && size <= std::numeric_limits<INT>::max();
}

std::unique_ptr<TRawPicture> TRawPicture::FromDib(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    if (!bits || !Acceptable(header)) return nullptr;
    std::unique_ptr<TRawPicture> picture(new TRawPicture);
    picture->m_width = header->biWidth;
    picture->m_height = -header->biHeight;
    try {
        picture->m_pixels.assign(bits, bits + header->biSizeImage);
        // The bitmap uses this buffer directly, so m_pixels must not be resized while it exists.
        picture->m_bitmap = lx::TGPBitmap::CreateFromScan0(picture->m_width, picture->m_height, picture->m_width * 4,
                                                           PixelFormat32bppARGB, picture->m_pixels.data());
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const lx::GDIPlusException&) {
        return nullptr;
    }
    return picture;
}

} // namespace menudesign
