// How a text element of a menu page is laid out and drawn: its lines centred
// in the element's box and broken at the box's width, the block centred from
// top to bottom. The menu renderer draws a page's texts with it and the menu
// designer shows its labels with it, so that the page designed is the page
// the preview plays and the disc holds.
#pragma once

#include <memory>
#include <string_view>

#include "gdiplus/GdiPlusFlat.h"

namespace vistaboard {

struct MenuTextFont {
    std::u16string_view face;
    float pixels = 1; // em height in page pixels
    INT style = 0;    // FontStyleBold, FontStyleItalic, FontStyleUnderline, FontStyleStrikeout
};

struct MenuTextSize {
    float width = 0, height = 0;
};

namespace menutext_detail {

struct FontDeleter {
    void operator()(GpFont* f) const { GdipDeleteFont(f); }
};
struct FamilyDeleter {
    void operator()(GpFontFamily* f) const { GdipDeleteFontFamily(f); }
};
struct FormatDeleter {
    void operator()(GpStringFormat* f) const { GdipDeleteStringFormat(f); }
};
struct BrushDeleter {
    void operator()(GpSolidFill* b) const { GdipDeleteBrush(reinterpret_cast<GpBrush*>(b)); }
};

// A face that is not installed falls back to the sans-serif family, as Qt's
// own font matching would.
inline std::unique_ptr<GpFont, FontDeleter> MakeFont(const MenuTextFont& font)
{
    const std::u16string face(font.face);
    GpFontFamily* family = nullptr;
    if (face.empty() || GdipCreateFontFamilyFromName(face.c_str(), nullptr, &family) != Ok)
        GdipGetGenericFontFamilySansSerif(&family);
    std::unique_ptr<GpFontFamily, FamilyDeleter> owned(family);
    GpFont* made = nullptr;
    if (family) GdipCreateFont(family, font.pixels > 0 ? font.pixels : 1, font.style, UnitPixel, &made);
    return std::unique_ptr<GpFont, FontDeleter>(made);
}

inline std::unique_ptr<GpStringFormat, FormatDeleter> MakeFormat()
{
    GpStringFormat* format = nullptr;
    GdipCreateStringFormat(0, 0, &format);
    if (format) {
        GdipSetStringFormatAlign(format, StringAlignmentCenter);
        GdipSetStringFormatLineAlign(format, StringAlignmentCenter);
    }
    return std::unique_ptr<GpStringFormat, FormatDeleter>(format);
}

} // namespace menutext_detail

// The room the text takes with its lines broken at maxWidth (no break at 0),
// in page pixels. False when the graphics cannot measure.
inline bool MeasureMenuText(GpGraphics* graphics, std::u16string_view text, const MenuTextFont& font, float maxWidth,
                            MenuTextSize* size)
{
    auto gpFont = menutext_detail::MakeFont(font);
    auto format = menutext_detail::MakeFormat();
    if (!gpFont || !format || !size) return false;
    const GpRectF layout{0, 0, maxWidth > 0 ? maxWidth : 0, 0};
    GpRectF box{};
    const std::u16string s(text);
    if (GdipMeasureString(graphics, s.c_str(), static_cast<INT>(s.size()), gpFont.get(), &layout, format.get(), &box,
                          nullptr, nullptr) != Ok)
        return false;
    *size = {box.Width, box.Height};
    return true;
}

inline GpStatus DrawMenuText(GpGraphics* graphics, std::u16string_view text, const MenuTextFont& font,
                             const GpRectF& box, ARGB colour)
{
    auto gpFont = menutext_detail::MakeFont(font);
    auto format = menutext_detail::MakeFormat();
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(colour, &brush);
    std::unique_ptr<GpSolidFill, menutext_detail::BrushDeleter> ink(brush);
    if (!gpFont || !format || !ink) return GenericError;
    GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
    const std::u16string s(text);
    return GdipDrawString(graphics, s.c_str(), static_cast<INT>(s.size()), gpFont.get(), &box, format.get(),
                          reinterpret_cast<GpBrush*>(ink.get()));
}

} // namespace vistaboard
