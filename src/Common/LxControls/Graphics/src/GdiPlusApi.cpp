/*
 * Helper layer over the flat GDI+ interface: conversions between GDI and GDI+ points, rectangles
 * and colours, and owners for the variable-length structures GDI+ expects. Rectangles change
 * between edges and sizes, and colours between the two byte orders. The palette and encoder
 * parameter classes keep their data in vectors and hand it out in the native layout. Property
 * items are copied into values of their own before being turned into text.
 */
#include "LxControls/GdiPlusApi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/WString.h"

namespace lx {

GpPoint PointToGPPoint(const POINT& p)
{
    return {p.x, p.y};
}
GpPointF PointToGPPointF(const POINT& p)
{
    return {static_cast<REAL>(p.x), static_cast<REAL>(p.y)};
}
GpPoint NewGPPoint(INT x, INT y)
{
    return {x, y};
}
GpPointF NewGPPointF(REAL x, REAL y)
{
    return {x, y};
}
GpRect NewGPRect(INT x, INT y, INT width, INT height)
{
    return {x, y, width, height};
}
GpRectF NewGPRectF(REAL x, REAL y, REAL width, REAL height)
{
    return {x, y, width, height};
}
// RECT holds edges and GpRect holds sizes: {10, 20, 110, 70} becomes {10, 20, 100, 50}.
GpRect RectToGPRect(const RECT& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

GpRectF RectToGPRectF(const RECT& r)
{
    return {static_cast<REAL>(r.left), static_cast<REAL>(r.top), static_cast<REAL>(r.right - r.left),
            static_cast<REAL>(r.bottom - r.top)};
}

RECT GPRectToRect(const GpRect& r)
{
    return {r.X, r.Y, r.X + r.Width, r.Y + r.Height};
}

namespace {
INT RoundEven(REAL v)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<INT>(std::nearbyint(v));
}
} // namespace

// Size is rounded separately from position, so the right edge can differ from the rounded real
// edge: X 0.6 and Width 1.6 give 1 and 2, thus an edge at 3 rather than 2.
GpRect GPRectFToGPRect(const GpRectF& r)
{
    return {RoundEven(r.X), RoundEven(r.Y), RoundEven(r.Width), RoundEven(r.Height)};
}

RECT GPRectFToRect(const GpRectF& r)
{
    return GPRectToRect(GPRectFToGPRect(r));
}

GpPointF GPRectFCenter(const GpRectF& r)
{
    return {r.X + r.Width / 2, r.Y + r.Height / 2};
}

// Moves each side outwards, so the size grows by twice the amount. Negative amounts shrink, and
// the size is not stopped at 0.
GpRectF InflateGPRectF(const GpRectF& r, REAL dx, REAL dy)
{
    return {r.X - dx, r.Y - dy, r.Width + 2 * dx, r.Height + 2 * dy};
}

// out is written even when the result is false and may then have a size of zero or less.
// Rectangles that merely touch do not intersect: X 0, Width 10 against X 10 leaves width 0.
bool IntersectGPRectF(GpRectF& out, const GpRectF& a, const GpRectF& b)
{
    // Both far edges are worked out before out is written, so out may be the same object as a or
    // b.
    const REAL right = std::min(a.X + a.Width, b.X + b.Width);
    const REAL bottom = std::min(a.Y + a.Height, b.Y + b.Height);
    out.X = std::max(a.X, b.X);
    out.Y = std::max(a.Y, b.Y);
    out.Width = right - out.X;
    out.Height = bottom - out.Y;
    constexpr REAL epsilon = 1.192092896e-7f;
    return out.Width > epsilon && out.Height > epsilon;
}

ARGB NewARGB(BYTE alpha, BYTE red, BYTE green, BYTE blue)
{
    // Widened before shifting, as an alpha of 128 or more shifted by 24 would not fit a signed
    // int. NewARGB(255, 1, 2, 3) gives 0xFF010203.
    return ARGB(alpha) << 24 | ARGB(red) << 16 | ARGB(green) << 8 | blue;
}

ARGB NewOpaqueARGB(BYTE red, BYTE green, BYTE blue)
{
    return NewARGB(255, red, green, blue);
}

// The alpha is dropped, so going back through ColorRefToARGB gives an opaque colour.
COLORREF ARGBToColorRef(ARGB c)
{
    return RGB(ARGBRed(c), ARGBGreen(c), ARGBBlue(c));
}

ARGB ColorRefToARGB(COLORREF c)
{
    // COLORREF has red in the low byte: 0x00FF8040 becomes 0xFF4080FF.
    return NewOpaqueARGB(static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16));
}

void TGPColorPalette::SetCount(UINT count)
{
    // Two words, flags and count, come before the entries. Everything is zeroed, including earlier
    // flags and colours.
    m_words.assign(2 + count, 0);
    m_words[1] = count;
}

void TGPColorPalette::FromSize(INT bytes)
{
    // The byte size includes the 8 byte header: 1032 bytes give (1032 - 8) / 4 = 256 entries. A
    // size of 8 or less gives an empty palette.
    SetCount(bytes > 8 ? static_cast<UINT>((bytes - 8) / 4) : 0);
}

// The pointer goes stale at the next SetCount or FromSize, as both refill the vector.
ColorPalette* TGPColorPalette::Data()
{
    return m_words.empty() ? nullptr : reinterpret_cast<ColorPalette*>(m_words.data());
}

const ColorPalette* TGPColorPalette::Data() const
{
    return m_words.empty() ? nullptr : reinterpret_cast<const ColorPalette*>(m_words.data());
}

TImageCodecInfoDynArray GetImageEncoders()
{
    UINT count = 0, size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Ok) return {};
    TImageCodecInfoDynArray list(count);
    if (GdipGetImageEncoders(count, size, list.data()) != Ok) return {};
    return list;
}

ImageCodecInfo GetEncoderByFormat(const GUID& format)
{
    for (const ImageCodecInfo& info : GetImageEncoders())
        if (info.FormatID == format) return info;
    // An unknown format gives a zeroed record and no error, so callers have to check for it.
    return ImageCodecInfo{};
}

void TGPEncoderParameters::SetCount(size_t count)
{
    Clear();
    m_items.assign(count, EncoderParameter{});
}

// Keeps the entries that remain, unlike SetCount. Values of dropped entries are freed first
// because the list holds plain pointers.
void TGPEncoderParameters::Resize(size_t count)
{
    for (size_t i = count; i < m_items.size(); ++i) FreeValue(i);
    m_items.resize(count, EncoderParameter{});
}

// Takes over the parameter's value in either case: an index out of range frees it at once, so the
// caller must not use or free it afterwards.
void TGPEncoderParameters::Set(size_t index, EncoderParameter parameter)
{
    if (index >= m_items.size()) {
        delete[] static_cast<BYTE*>(parameter.Value);
        return;
    }
    FreeValue(index);
    m_items[index] = parameter;
}

void TGPEncoderParameters::FreeValue(size_t index)
{
    if (index >= m_items.size()) return;
    delete[] static_cast<BYTE*>(m_items[index].Value);
    // Set to null so that freeing the same entry again does nothing.
    m_items[index].Value = nullptr;
}

void TGPEncoderParameters::Clear()
{
    for (size_t i = 0; i < m_items.size(); ++i) FreeValue(i);
    m_items.clear();
}

// Builds the native block of a count followed by the entries. The entries still point at values
// owned by this object, so the block is usable only while those stay unchanged.
std::vector<BYTE> TGPEncoderParameters::ToNative() const
{
    // The native structure declares one entry, so there is room for at least one even when the
    // count is 0.
    std::vector<BYTE> block(offsetof(EncoderParameters, Parameter) +
                            sizeof(EncoderParameter) * std::max<size_t>(1, m_items.size()));
    const UINT count = static_cast<UINT>(m_items.size());
    std::memcpy(block.data(), &count, sizeof count);
    if (!m_items.empty())
        std::memcpy(block.data() + offsetof(EncoderParameters, Parameter), m_items.data(),
                    sizeof(EncoderParameter) * m_items.size());
    return block;
}

// The caller owns the returned value until it is passed to TGPEncoderParameters::Set.
EncoderParameter MakeLongEncoderParameter(const GUID& guid, LONG value)
{
    // A byte array, as every cell of the list is freed.
    auto* cell = new BYTE[sizeof(LONG)];
    std::memcpy(cell, &value, sizeof value);
    return {guid, 1, EncoderParameterValueTypeLong, cell};
}

// Copies the value bytes, so the result no longer depends on the buffer of the native item. A null
// or zero length value becomes an empty one.
TGPPropertyItem CopyPropertyItem(const PropertyItem& native)
{
    TGPPropertyItem item{native.id, native.length, native.type, {}};
    if (native.value && native.length) {
        const BYTE* bytes = static_cast<const BYTE*>(native.value);
        item.Value.assign(bytes, bytes + native.length);
    }
    return item;
}

// Numbers give the first value only, even if the item holds several. Values too short for their
// type and types not listed give an empty text.
std::u16string PropertyItemValueToText(const TGPPropertyItem& item)
{
    auto decimal = [](long long v) { return base::Utf8ToUtf16(std::to_string(v)); };
    switch (item.Type) {
    case PropertyTagTypeByte: return item.Value.empty() ? std::u16string() : decimal(item.Value[0]);
    case PropertyTagTypeShort: {
        if (item.Value.size() < 2) return {};
        int16_t v;
        std::memcpy(&v, item.Value.data(), sizeof v);
        return decimal(v);
    }
    case PropertyTagTypeLong: {
        if (item.Value.size() < 4) return {};
        int32_t v;
        std::memcpy(&v, item.Value.data(), sizeof v);
        return decimal(v);
    }
    case PropertyTagTypeASCII: {
        std::string text(item.Value.begin(), item.Value.end());
        // The stored length may count the ending zero: the three bytes A, B, 0 become a text of
        // two characters.
        text.resize(std::strlen(text.c_str()));
        return base::Utf8ToUtf16(text);
    }
    default: return {};
    }
}

// With stride -400, row 2 starts 800 bytes before Scan0. The stride is widened before multiplying
// so that large images do not overflow an int.
BYTE* GetScanLineAddress(const BitmapData& data, int row)
{
    // Scan0 is row 0 whichever way the rows run in memory; a negative stride
    // only says that the next row lies below it.
    return static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(data.Stride) * row;
}

} // namespace lx
