// The device-independent bitmap headers as they stand in .bmp files and in
// memory: the Windows BITMAPFILEHEADER, BITMAPINFOHEADER and RGBQUAD layouts
// with their field names. They carry names of their own so that code that
// also sees the GDI stand-in's declarations compiles; a GDI header pointer
// converts with reinterpret_cast (same 40-byte layout).
#pragma once

#include "base/Types.h"

struct BitmapInfoHeader {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct RgbQuad {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// Sizes of the file header (14 bytes, written field by field) and of the
// information header.
inline constexpr size_t BITMAP_FILE_HEADER_SIZE = 14;
inline constexpr size_t BITMAP_INFO_HEADER_SIZE = 40;
inline constexpr WORD BITMAP_FILE_TYPE = 0x4D42; // "BM"
inline constexpr DWORD BITMAP_UNCOMPRESSED = 0;  // BI_RGB
