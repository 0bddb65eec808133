// Owners for the GDI objects the drawing helpers make for one call: each
// frees its handle (and deselects what it selected) when it goes out of scope.
#pragma once

#include <utility>

#include "win32/WinGdi.h"

namespace lx::gdi {

class MemoryDc {
public:
    explicit MemoryDc(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDc()
    {
        if (dc_)
            DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HDC dc_;
};

class Bitmap {
public:
    explicit Bitmap(HBITMAP bitmap) : bitmap_(bitmap) {}
    ~Bitmap()
    {
        if (bitmap_)
            DeleteObject(bitmap_);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    HBITMAP get() const { return bitmap_; }
    explicit operator bool() const { return bitmap_ != nullptr; }

private:
    HBITMAP bitmap_;
};

// Selects an object into a DC and selects the previous one back.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~Selection()
    {
        if (old_)
            SelectObject(dc_, old_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    explicit operator bool() const { return old_ != nullptr; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A bitmap selected into a memory DC of its own.
struct BitmapDc {
    BitmapDc(HDC compatibleWith, HBITMAP bitmap)
        : dc(compatibleWith), owned(bitmap), selection(dc.get(), bitmap) {}
    HDC get() const { return dc.get(); }
    bool ok() const { return dc && owned && static_cast<bool>(selection); }
    MemoryDc dc;
    Bitmap owned;
    Selection selection;
};

// A 32-bit top-down DIB section of the given size.
inline HBITMAP NewDib32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

} // namespace lx::gdi
