// Value functions over the GDI+ flat API: points and rectangles (GDI+'s
// X, Y, Width, Height beside the class library's Left, Top, Right, Bottom),
// ARGB colours, palettes, the encoder list, encoder parameter lists, property
// items and scan-line addressing. Records keep this platform's natural
// layout (pointers are 64-bit), so sizes differ from the 32-bit ones.
#pragma once

#include <string>
#include <vector>

#include "gdiplus/GdiPlusFlat.h"
#include "win32/WinDef.h"

namespace lx {

GpPoint PointToGPPoint(const POINT& p);
GpPointF PointToGPPointF(const POINT& p);
GpPoint NewGPPoint(INT x, INT y);
GpPointF NewGPPointF(REAL x, REAL y);
GpRect NewGPRect(INT x, INT y, INT width, INT height);
GpRectF NewGPRectF(REAL x, REAL y, REAL width, REAL height);
GpRect RectToGPRect(const RECT& r);
GpRectF RectToGPRectF(const RECT& r);
RECT GPRectToRect(const GpRect& r);
// Each value rounded to the nearest integer, halves to even.
GpRect GPRectFToGPRect(const GpRectF& r);
// X, Y, Width and Height rounded (halves to even), then Right = Left + Width, Bottom = Top + Height.
RECT GPRectFToRect(const GpRectF& r);
GpPointF GPRectFCenter(const GpRectF& r);
GpRectF InflateGPRectF(const GpRectF& r, REAL dx, REAL dy);
// Writes the intersection; false when its width or height is not above 1.192092896e-7.
bool IntersectGPRectF(GpRectF& out, const GpRectF& a, const GpRectF& b);

ARGB NewARGB(BYTE alpha, BYTE red, BYTE green, BYTE blue);
ARGB NewOpaqueARGB(BYTE red, BYTE green, BYTE blue);
inline BYTE ARGBAlpha(ARGB c)
{
    return static_cast<BYTE>(c >> 24);
}
inline BYTE ARGBRed(ARGB c)
{
    return static_cast<BYTE>(c >> 16);
}
inline BYTE ARGBGreen(ARGB c)
{
    return static_cast<BYTE>(c >> 8);
}
inline BYTE ARGBBlue(ARGB c)
{
    return static_cast<BYTE>(c);
}
COLORREF ARGBToColorRef(ARGB c);
ARGB ColorRefToARGB(COLORREF c);
inline ARGB ColorToARGBValue(ARGB c)
{
    return c;
}
inline INT PixelFormatValue(PixelFormat f)
{
    return f;
}
inline PixelFormat PixelFormatFromValue(INT v)
{
    return v;
}

// A ColorPalette record in a byte buffer: Flags, Count, then Count entries.
class TGPColorPalette {
public:
    void SetCount(UINT count); // SetPaletteCount
    void FromSize(INT bytes);  // PaletteFromSize: (bytes - 8) / 4 entries
    ColorPalette* Data();      // PaletteData
    const ColorPalette* Data() const;
    UINT Count() const { return Data() ? Data()->Count : 0; }

private:
    std::vector<UINT> m_words; // 32-bit cells keep the record aligned
};

using TImageCodecInfoDynArray = std::vector<ImageCodecInfo>;
// The installed encoders; empty when either call fails.
TImageCodecInfoDynArray GetImageEncoders();
// The first encoder of the format; a zero-filled record when there is none.
ImageCodecInfo GetEncoderByFormat(const GUID& format);

// A list of encoder parameters whose value cells the list owns.
class TGPEncoderParameters {
public:
    TGPEncoderParameters() = default;
    TGPEncoderParameters(const TGPEncoderParameters&) = delete;
    TGPEncoderParameters& operator=(const TGPEncoderParameters&) = delete;
    ~TGPEncoderParameters() { Clear(); }
    void SetCount(size_t count); // SetEncoderParameterCount: new entries zero-filled
    void Resize(size_t count);   // ResizeEncoderParameters: kept entries not cleared
    size_t Count() const { return m_items.size(); }
    // Takes over the record's value cell; an index outside the list is ignored (the cell is freed).
    void Set(size_t index, EncoderParameter parameter);
    const EncoderParameter& operator[](size_t index) const { return m_items[index]; }
    void FreeValue(size_t index); // FreeEncoderParameterValue
    void Clear();                 // ClearEncoderParameters
    // EncoderParametersToNative: Count, then the records, in one block.
    std::vector<BYTE> ToNative() const;

private:
    std::vector<EncoderParameter> m_items;
};

// One value of type Long, in a new cell that the list taking the record frees.
EncoderParameter MakeLongEncoderParameter(const GUID& guid, LONG value);

struct TGPPropertyItem {
    PROPID Id = 0;
    ULONG Length = 0;
    WORD Type = 0;
    std::vector<BYTE> Value;
};
TGPPropertyItem CopyPropertyItem(const PropertyItem& native);
// The first value in decimal for byte (unsigned), short and long (signed);
// the text for ASCII; empty for other types.
std::u16string PropertyItemValueToText(const TGPPropertyItem& item);

// Row r of locked bitmap data, for either row order (Scan0 is row 0, the
// stride steps to the next row, downwards in memory when negative).
BYTE* GetScanLineAddress(const BitmapData& data, int row);

} // namespace lx
