// Owners for the GDI objects the drawing helpers make for one call: each
// frees its handle (and deselects what it selected) when it goes out of scope.
#pragma once

#include <utility>

#include "win32/WinGdi.h"

namespace lx::gdi {

class MemoryDc {
public:
    explicit MemoryDc(HDC compatibleWith) : m_dc(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDc()
    {
        if (m_dc) DeleteDC(m_dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HDC m_dc;
};

class Bitmap {
public:
    explicit Bitmap(HBITMAP bitmap) : m_bitmap(bitmap) {}
    ~Bitmap()
    {
        if (m_bitmap) DeleteObject(m_bitmap);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    HBITMAP get() const { return m_bitmap; }
    explicit operator bool() const { return m_bitmap != nullptr; }

private:
    HBITMAP m_bitmap;
};

// Selects an object into a DC and selects the previous one back.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
    ~Selection()
    {
        if (m_old) SelectObject(m_dc, m_old);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    explicit operator bool() const { return m_old != nullptr; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// A bitmap selected into a memory DC of its own.
struct BitmapDc {
    BitmapDc(HDC compatibleWith, HBITMAP bitmap) : dc(compatibleWith), owned(bitmap), selection(dc.get(), bitmap) {}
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
