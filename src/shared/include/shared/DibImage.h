// A device-independent bitmap: information header with its colour table and
// a separate pixel buffer, rows bottom-up and padded to whole 32-bit words.
#pragma once

#include <memory>

#include "base/Types.h"
#include "shared/BitmapInfo.h"

class DibImage {
public:
    DibImage();
    DibImage(const DibImage& other);
    DibImage& operator=(const DibImage&) = delete;
    // From a 40-byte header and its colour table in memory; `bits` null means
    // the pixels follow the colour table. A header that does not describe a
    // picture this class can hold (see IsAcceptableHeader) leaves it empty, so
    // no size in it can make the copy run past the new buffers.
    DibImage(const BitmapInfoHeader* header, const void* bits);
    virtual ~DibImage();

    // A zeroed picture; true and nothing changed when the size and bit count
    // are the current ones. False (and empty) when it cannot be had.
    virtual bool Create(int width, int height, int bitCount);
    void Clear();
    void CopyFrom(const DibImage& other);

    bool IsEmpty() const { return !m_pixels; }
    int GetWidth() const;
    int GetHeight() const;
    int GetBitCount() const;
    int GetImageSize() const;
    int GetStride() const;
    BitmapInfoHeader* GetHeader() const { return reinterpret_cast<BitmapInfoHeader*>(m_header.get()); }
    BYTE* GetBits() const { return m_pixels.get(); }
    // Header plus colour table; null asks for this picture's header.
    int GetHeaderSize(const BitmapInfoHeader* header = nullptr) const;

    // Writes a .bmp file (the path is UTF-16; the file name handed to the
    // system is UTF-8).
    bool Save(const WCHAR* path) const;
    // Reads a .bmp file of 1, 4, 8, 16, 24 or 32 bits without compression.
    // Every size in the file is checked against the file's real length; a
    // file that does not fit is refused and leaves the picture empty.
    bool Load(const WCHAR* path);

    // True when the header describes an uncompressed bottom-up picture whose
    // colour table and image-size field fit what its size and bit count allow.
    static bool IsAcceptableHeader(const BitmapInfoHeader& header);

private:
    bool LoadBytes(const BYTE* data, size_t size);

    mutable LONG m_stride = 0;
    std::unique_ptr<BYTE[]> m_pixels;
    std::unique_ptr<BYTE[]> m_header;
};
