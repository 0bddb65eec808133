// Pixelry: the image library. It decodes pictures (JPEG, PNG, BMP, GIF) into
// DIB-shaped pictures and turns or mirrors them.
//
// Use is bracketed by PixelryStartup and PixelryShutdown; the calls nest, and
// pictures are handed out only while at least one start is open. The picture
// call takes no arguments: it decodes the picture file that the calling thread
// named last with PixelrySetPictureFile.
#pragma once

#include <vector>

#include "base/Types.h"

// A picture as a DIB holds it: rows bottom-up, 32 bits per pixel (blue, green,
// red, alpha), each row padded to whole 32-bit words. The caller owns what the
// library hands out and destroys it through the virtual destructor.
class DW_EXPORT PixelryPicture {
public:
    PixelryPicture() = default;
    PixelryPicture(int width, int height);
    PixelryPicture(PixelryPicture&&) = default;
    PixelryPicture& operator=(PixelryPicture&&) = default;
    virtual ~PixelryPicture();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitCount() const { return m_pixels.empty() ? 0 : 32; }
    int GetStride() const { return m_width * 4; }
    bool IsEmpty() const { return m_pixels.empty(); }
    const BYTE* GetBits() const { return m_pixels.data(); }
    BYTE* GetBits() { return m_pixels.data(); }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<BYTE> m_pixels;
};

// Orientation codes of PixelryTransform (the EXIF orientation values): how the
// stored picture is turned to be seen upright.
inline constexpr INT PIXELRY_TRANSFORM_NONE = 1;
inline constexpr INT PIXELRY_TRANSFORM_MIRROR = 2; // left and right swapped
inline constexpr INT PIXELRY_TRANSFORM_ROTATE_180 = 3;
inline constexpr INT PIXELRY_TRANSFORM_FLIP = 4;       // top and bottom swapped
inline constexpr INT PIXELRY_TRANSFORM_TRANSPOSE = 5;  // mirrored over the main diagonal
inline constexpr INT PIXELRY_TRANSFORM_ROTATE_90 = 6;  // a quarter turn clockwise
inline constexpr INT PIXELRY_TRANSFORM_TRANSVERSE = 7; // mirrored over the other diagonal
inline constexpr INT PIXELRY_TRANSFORM_ROTATE_270 = 8; // a quarter turn anticlockwise

extern "C" {

// The start and stop calls; each start is ended by one stop.
DW_EXPORT void PixelryStartup();
DW_EXPORT void PixelryShutdown();

// Names the picture file that this thread's next picture calls decode (a copy
// is kept; null forgets it).
DW_EXPORT void PixelrySetPictureFile(const WCHAR* path);

// The picture call: a new picture decoded from the file this thread named,
// turned as its orientation tag (EXIF) says it is seen; null while the
// library is not started, when no file is named or when the file cannot be
// decoded.
DW_EXPORT PixelryPicture* PixelryLoadPicture();

// The transform call: turns or mirrors the picture in place by an orientation
// code (0 counts as PIXELRY_TRANSFORM_NONE). FALSE for a null or empty
// picture or an unknown code, which leave it as it was.
DW_EXPORT BOOL PixelryTransform(PixelryPicture* picture, INT code);

} // extern "C"
