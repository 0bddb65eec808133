// Colours, GDI object wrappers, the canvas and pictures.
#include "vcl/Graphics.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "base/WString.h"
#include "comctl/CommCtrl.h"
#include "vcl/TypInfo.h"
#include "win32/Surface.h"

namespace vcl {
namespace {

// Turns colour values into text and back, wraps GDI fonts, pens and brushes, draws through a
// canvas, and loads, converts and saves pictures and image lists. A font, pen or brush makes its
// GDI handle on demand and drops it when a property that shapes it changes, then tells its owner
// through OnChange. The canvas listens to those events, forgets what it had selected, and selects
// the tools again in RequiredState before it draws. Bitmaps own an HBITMAP and lend it to a memory
// DC for their canvas, which has to be released before the bitmap is replaced or deleted. Pictures
// hold their own copy of a graphic, chosen by class or by file extension.
struct ColorName {
    TColor color;
    const char16_t* name;
};

// Both directions of the text conversion scan this table from the top, so if two entries shared a
// value, ColorToString would give the earlier name.
const ColorName kColorNames[] = {{clBlack, u"clBlack"},
                                 {clMaroon, u"clMaroon"},
                                 {clGreen, u"clGreen"},
                                 {clOlive, u"clOlive"},
                                 {clNavy, u"clNavy"},
                                 {clPurple, u"clPurple"},
                                 {clTeal, u"clTeal"},
                                 {clGray, u"clGray"},
                                 {clSilver, u"clSilver"},
                                 {clRed, u"clRed"},
                                 {clLime, u"clLime"},
                                 {clYellow, u"clYellow"},
                                 {clBlue, u"clBlue"},
                                 {clFuchsia, u"clFuchsia"},
                                 {clAqua, u"clAqua"},
                                 {clWhite, u"clWhite"},
                                 {clNone, u"clNone"},
                                 {clDefault, u"clDefault"},
                                 {clScrollBar, u"clScrollBar"},
                                 {clBackground, u"clBackground"},
                                 {clActiveCaption, u"clActiveCaption"},
                                 {clInactiveCaption, u"clInactiveCaption"},
                                 {clMenu, u"clMenu"},
                                 {clWindow, u"clWindow"},
                                 {clWindowFrame, u"clWindowFrame"},
                                 {clMenuText, u"clMenuText"},
                                 {clWindowText, u"clWindowText"},
                                 {clCaptionText, u"clCaptionText"},
                                 {clActiveBorder, u"clActiveBorder"},
                                 {clInactiveBorder, u"clInactiveBorder"},
                                 {clAppWorkSpace, u"clAppWorkSpace"},
                                 {clHighlight, u"clHighlight"},
                                 {clHighlightText, u"clHighlightText"},
                                 {clBtnFace, u"clBtnFace"},
                                 {clBtnShadow, u"clBtnShadow"},
                                 {clGrayText, u"clGrayText"},
                                 {clBtnText, u"clBtnText"},
                                 {clInactiveCaptionText, u"clInactiveCaptionText"},
                                 {clBtnHighlight, u"clBtnHighlight"},
                                 {cl3DDkShadow, u"cl3DDkShadow"},
                                 {cl3DLight, u"cl3DLight"},
                                 {clInfoText, u"clInfoText"},
                                 {clInfoBk, u"clInfoBk"},
                                 {clHotLight, u"clHotLight"},
                                 {clMenuHighlight, u"clMenuHighlight"},
                                 {clMenuBar, u"clMenuBar"}};

} // namespace

const EnumInfo FontStyleInfo{u"TFontStyle", {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"}};
// These names run in the same sequence as the GDI styles in TPen::Handle, an array indexed by the
// enum value. A new style has to be added at the same position in both.
const EnumInfo PenStyleInfo{
    u"TPenStyle", {u"psSolid", u"psDash", u"psDot", u"psDashDot", u"psDashDotDot", u"psClear", u"psInsideFrame"}};
// Same sequence as the raster operation array in TCanvas::RequiredState, which is indexed by the
// pen mode.
const EnumInfo PenModeInfo{u"TPenMode",
                           {u"pmBlack", u"pmWhite", u"pmNop", u"pmNot", u"pmCopy", u"pmNotCopy", u"pmXor"}};
const EnumInfo BrushStyleInfo{u"TBrushStyle",
                              {u"bsSolid", u"bsClear", u"bsHorizontal", u"bsVertical", u"bsFDiagonal", u"bsBDiagonal",
                               u"bsCross", u"bsDiagCross"}};

// A negative value, one with the top bit set, is a system colour whose low byte is the GetSysColor
// index: $80000005 looks up index 5. Other values are plain colours, and the mask clears their top
// byte.
COLORREF ColorToRGB(TColor color)
{
    if (color < 0) return GetSysColor(static_cast<int>(static_cast<DWORD>(color) & 0xFF));
    return static_cast<COLORREF>(color) & 0x00FFFFFF;
}

String ColorToString(TColor color)
{
    for (const ColorName& c : kColorNames)
        if (c.color == color) return c.name;
    char buffer[16];
    // One dollar sign, eight hex digits and the terminator take 10 of the 16 characters.
    // StringToColor reads this form back to the same value.
    std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(color));
    return base::Utf8ToUtf16(buffer);
}

// Accepts a name from the table in any letter case, a hex number after $ or 0x, or a decimal
// number, with surrounding blanks trimmed. Anything else raises EConvertError.
TColor StringToColor(const String& s)
{
    String t = base::Trim(s);
    for (const ColorName& c : kColorNames)
        if (base::WEqualsNoCase(c.name, t)) return c.color;
    std::string n = base::Utf16ToUtf8(t);
    int radix = 10;
    size_t skip = 0;
    if (!n.empty() && n[0] == '$') {
        radix = 16;
        // The prefix is skipped here because strtoll does not know the dollar sign. A bare 0x is
        // too short for the hex branch, so it is read as decimal, stops at the x and is refused
        // below.
        skip = 1;
    } else if (n.size() > 2 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X')) {
        radix = 16;
        skip = 2;
    }
    char* end = nullptr;
    long long v = std::strtoll(n.c_str() + skip, &end, radix);
    // The size test catches an empty string and a lone $, where strtoll would stop at the
    // terminator and look successful. The end test refuses trailing characters, as in 12ab.
    if (n.size() <= skip || *end != 0) throw EConvertError(u"'" + t + u"' is not a valid colour");
    // Going through 32 unsigned bits lets system colours wrap to negative: $80000005 parses as
    // 2147483653 and becomes -2147483643, which ColorToRGB then treats as a system colour.
    return static_cast<TColor>(static_cast<LONG>(static_cast<DWORD>(v)));
}

// ---- TGraphicsObject, TFont, TPen, TBrush ----
TClass& TGraphicsObject::Class()
{
    static TClass cls(u"TGraphicsObject", &TPersistent::Class());
    return cls;
}

// The overrides in TFont, TPen and TBrush drop their GDI handle first and then come here to
// notify. Setters whose property is not part of the handle call this version directly and keep the
// handle.
void TGraphicsObject::Changed()
{
    if (OnChange) OnChange(this);
}

TClass& TFont::Class()
{
    // The lambda runs once, on the first call, so the properties are published a single time and
    // later calls return the same object. Class identity can therefore be compared by address, as
    // FormatOfClass does.
    static TClass cls = [] {
        TClass c(u"TFont", &TGraphicsObject::Class());
        Publisher<TFont>(c)
            .Color(u"Color", &TFont::Color, &TFont::SetColor)
            .Integer(u"Height", &TFont::Height, &TFont::SetHeight)
            .Str(u"Name", &TFont::Name, &TFont::SetName)
            .Integer(u"Size", &TFont::Size, &TFont::SetSize)
            .Set(u"Style", FontStyleInfo, &TFont::Style, &TFont::SetStyle)
            .Integer(u"Charset", &TFont::Charset, &TFont::SetCharset);
        return c;
    }();
    return cls;
}

TFont::TFont() = default;
TFont::~TFont()
{
    if (m_handle) DeleteObject(m_handle);
}

// Dropping the handle is enough to apply a change, since Handle builds a new one from the current
// fields when next asked. An HFONT fetched earlier must not be kept across a property change.
void TFont::Changed()
{
    if (m_handle) {
        DeleteObject(m_handle);
        m_handle = nullptr;
    }
    TGraphicsObject::Changed();
}

// The font object keeps ownership of the returned handle and deletes it on the next change or on
// destruction, so callers must not delete it.
HFONT TFont::Handle()
{
    if (!m_handle) {
        LOGFONTW lf;
        lf.lfHeight = m_height;
        // Style is a bit set in which the enum value is the bit position, hence the shifts.
        // SetHandle packs the same bits in the other direction.
        lf.lfWeight = (m_style & (1u << fsBold)) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (m_style & (1u << fsItalic)) ? 1 : 0;
        lf.lfUnderline = (m_style & (1u << fsUnderline)) ? 1 : 0;
        lf.lfStrikeOut = (m_style & (1u << fsStrikeOut)) ? 1 : 0;
        lf.lfCharSet = static_cast<BYTE>(m_charset);
        base::WStrCopy(lf.lfFaceName, LF_FACESIZE, m_name);
        m_handle = CreateFontIndirectW(&lf);
    }
    return m_handle;
}

// Copies the description of the given font and does not adopt the handle, which stays with the
// caller. If GetObjectW cannot describe it, the font is left as it was and no change is reported.
void TFont::SetHandle(HFONT font)
{
    LOGFONTW lf;
    if (!GetObjectW(font, sizeof lf, &lf)) return;
    m_name = base::View(lf.lfFaceName);
    m_height = lf.lfHeight;
    // Weight is reduced to bold or not: a font of weight 600 comes back as FW_NORMAL when Handle
    // rebuilds it.
    m_style = (lf.lfWeight >= FW_BOLD ? 1u << fsBold : 0) | (lf.lfItalic ? 1u << fsItalic : 0) |
              (lf.lfUnderline ? 1u << fsUnderline : 0) | (lf.lfStrikeOut ? 1u << fsStrikeOut : 0);
    m_charset = lf.lfCharSet;
    Changed();
}

void TFont::SetName(const String& name)
{
    // An empty name is ignored, so the font keeps the face it had.
    if (name != m_name && !name.empty()) {
        m_name = name;
        Changed();
    }
}

void TFont::SetHeight(int height)
{
    if (height != m_height) {
        m_height = height;
        Changed();
    }
}

// Points are derived from the stored height and are not kept. At 96 pixels per inch, SetSize(8)
// stores -11 (10.67 rounded), and reading it back gives 8.25, rounded to 8. A positive height
// therefore reads as a negative size.
int TFont::Size() const
{
    return -MulDiv(m_height, 72, PixelsPerInch);
}
void TFont::SetSize(int size)
{
    SetHeight(-MulDiv(size, PixelsPerInch, 72));
}

void TFont::SetColor(TColor color)
{
    if (color != m_color) {
        m_color = color;
        // Colour is not part of a LOGFONT, so the handle survives. RequiredState sets the text
        // colour on each call that needs the font, which is how the new colour reaches the DC.
        TGraphicsObject::Changed();
    }
}

void TFont::SetStyle(TFontStyles style)
{
    if (style != m_style) {
        m_style = style;
        Changed();
    }
}

void TFont::SetCharset(int charset)
{
    if (charset != m_charset) {
        m_charset = charset;
        Changed();
    }
}

void TFont::Assign(TPersistent* source)
{
    auto* f = dynamic_cast<TFont*>(source);
    if (!f) {
        TPersistent::Assign(source);
        return;
    }
    m_name = f->m_name;
    // The height is rescaled so that the point size carries over between resolutions: -12 at 96
    // pixels per inch becomes -18 on a font at 144. The target keeps its own PixelsPerInch.
    m_height = MulDiv(f->m_height, PixelsPerInch, f->PixelsPerInch);
    m_color = f->m_color;
    m_style = f->m_style;
    m_charset = f->m_charset;
    Changed();
}

TClass& TPen::Class()
{
    static TClass cls = [] {
        TClass c(u"TPen", &TGraphicsObject::Class());
        Publisher<TPen>(c)
            .Color(u"Color", &TPen::Color, &TPen::SetColor)
            .Enum(u"Mode", PenModeInfo, &TPen::Mode, &TPen::SetMode)
            .Enum(u"Style", PenStyleInfo, &TPen::Style, &TPen::SetStyle)
            .Integer(u"Width", &TPen::Width, &TPen::SetWidth);
        return c;
    }();
    return cls;
}

TPen::~TPen()
{
    if (m_handle) DeleteObject(m_handle);
}

void TPen::Changed()
{
    if (m_handle) {
        DeleteObject(m_handle);
        m_handle = nullptr;
    }
    TGraphicsObject::Changed();
}

HPEN TPen::Handle()
{
    if (!m_handle) {
        // Indexed by TPenStyle, so the order must follow the enum. psClear maps to PS_NULL, a pen
        // that draws nothing.
        static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
        m_handle = CreatePen(styles[m_style], m_width, ColorToRGB(m_color));
    }
    return m_handle;
}

void TPen::SetColor(TColor c)
{
    if (c != m_color) {
        m_color = c;
        Changed();
    }
}
void TPen::SetWidth(int w)
{
    // Negative widths are ignored without an error.
    if (w != m_width && w >= 0) {
        m_width = w;
        Changed();
    }
}
void TPen::SetStyle(TPenStyle s)
{
    if (s != m_style) {
        m_style = s;
        Changed();
    }
}
void TPen::SetMode(TPenMode m)
{
    if (m != m_mode) {
        m_mode = m;
        // The mode is a DC setting and not part of the pen, so the handle stays. The notification
        // still matters: it makes the canvas forget its selected pen, and the next RequiredState
        // then applies the new mode along with the selection.
        TGraphicsObject::Changed();
    }
}
void TPen::Assign(TPersistent* source)
{
    auto* p = dynamic_cast<TPen*>(source);
    if (!p) {
        TPersistent::Assign(source);
        return;
    }
    m_color = p->m_color;
    m_width = p->m_width;
    m_style = p->m_style;
    m_mode = p->m_mode;
    Changed();
}

TClass& TBrush::Class()
{
    static TClass cls = [] {
        TClass c(u"TBrush", &TGraphicsObject::Class());
        Publisher<TBrush>(c)
            .Color(u"Color", &TBrush::Color, &TBrush::SetColor)
            .Enum(u"Style", BrushStyleInfo, &TBrush::Style, &TBrush::SetStyle);
        return c;
    }();
    return cls;
}

TBrush::~TBrush()
{
    if (m_handle) DeleteObject(m_handle);
}

void TBrush::Changed()
{
    if (m_handle) {
        DeleteObject(m_handle);
        m_handle = nullptr;
    }
    TGraphicsObject::Changed();
}

// A non-empty bitmap wins over style and colour. Without one, bsClear gives a null brush, bsSolid
// a solid one, and the remaining styles a hatch.
HBRUSH TBrush::Handle()
{
    if (!m_handle) {
        if (m_bitmap && !m_bitmap->Empty()) {
            m_handle = CreatePatternBrush(m_bitmap->Handle());
        } else if (m_style == bsClear) {
            LOGBRUSH lb{BS_NULL, 0, 0};
            m_handle = CreateBrushIndirect(&lb);
        } else if (m_style == bsSolid) {
            m_handle = CreateSolidBrush(ColorToRGB(m_color));
        } else {
            // The hatch styles follow bsHorizontal in the order of the HS_ constants, so the
            // difference is the GDI hatch number: bsHorizontal gives 0 and bsVertical gives 1.
            m_handle = CreateHatchBrush(static_cast<int>(m_style) - bsHorizontal, ColorToRGB(m_color));
        }
    }
    return m_handle;
}

void TBrush::SetColor(TColor c)
{
    // Setting a colour on a clear brush makes it solid, even when the colour is the one already
    // stored. To end up with a clear brush of a given colour, set the colour first and the style
    // after it.
    if (c != m_color || m_style == bsClear) {
        m_color = c;
        if (m_style == bsClear) m_style = bsSolid;
        Changed();
    }
}
void TBrush::SetStyle(TBrushStyle s)
{
    if (s != m_style) {
        m_style = s;
        Changed();
    }
}
// Notifies even when the same bitmap is passed again, because its pixels may have changed and the
// pattern brush has to be rebuilt from them.
void TBrush::SetBitmap(TBitmap* bitmap)
{
    m_bitmap = bitmap;
    Changed();
}
void TBrush::Assign(TPersistent* source)
{
    auto* b = dynamic_cast<TBrush*>(source);
    if (!b) {
        TPersistent::Assign(source);
        return;
    }
    m_color = b->m_color;
    m_style = b->m_style;
    // The pointer is copied and not the picture, so both brushes then refer to the same bitmap.
    m_bitmap = b->m_bitmap;
    Changed();
}

// ---- TCanvas ----
TClass& TCanvas::Class()
{
    static TClass cls(u"TCanvas", &TPersistent::Class());
    return cls;
}

TCanvas::TCanvas()
    : m_font(std::make_unique<TFont>()), m_pen(std::make_unique<TPen>()), m_brush(std::make_unique<TBrush>())
{
    InitializeCriticalSection(&m_lock);
    // The three tools share one handler, and ObjectChanged tells them apart by comparing the
    // sender's address.
    auto changed = [this](TObject* o) { ObjectChanged(o); };
    m_font->OnChange = changed;
    m_pen->OnChange = changed;
    m_brush->OnChange = changed;
}

TCanvas::~TCanvas()
{
    // Puts the DC's original objects back while the canvas's own pen, brush and font still exist.
    // Those members are destroyed after this body and delete their handles.
    SetHandle(nullptr);
    DeleteCriticalSection(&m_lock);
}

void TCanvas::ObjectChanged(TObject* o)
{
    // The changed object's GDI handle is remade; what the DC holds is put back first.
    if (!m_dc) return;
    if (o == m_pen.get() && m_oldPen) {
        SelectObject(m_dc, m_oldPen);
        m_oldPen = nullptr;
        // Must be cleared together with the old pen. GDI may hand out the same handle value again,
        // and RequiredState would then take the new pen for the one already selected.
        m_selectedPen = nullptr;
    } else if (o == m_brush.get() && m_oldBrush) {
        SelectObject(m_dc, m_oldBrush);
        m_oldBrush = nullptr;
        m_selectedBrush = nullptr;
    } else if (o == m_font.get() && m_oldFont) {
        SelectObject(m_dc, m_oldFont);
        m_oldFont = nullptr;
        m_selectedFont = nullptr;
    }
}

// Creates the DC on first use through CreateHandle, which a derived canvas overrides to supply one
// through SetHandle. The result can still be null, and RequiredState turns that into an exception.
HDC TCanvas::Handle()
{
    if (!m_dc) CreateHandle();
    return m_dc;
}

// Returns the DC to the objects it held before the canvas selected its own. The next drawing call
// selects the canvas tools afresh, so this also suits code that has altered the DC's selection
// directly.
void TCanvas::Refresh()
{
    if (!m_dc) return;
    if (m_oldPen) SelectObject(m_dc, m_oldPen);
    if (m_oldBrush) SelectObject(m_dc, m_oldBrush);
    if (m_oldFont) SelectObject(m_dc, m_oldFont);
    m_oldPen = m_oldBrush = m_oldFont = nullptr;
    m_selectedPen = nullptr;
    m_selectedBrush = nullptr;
    m_selectedFont = nullptr;
}

void TCanvas::SetHandle(HDC dc)
{
    if (dc == m_dc) return;
    // Has to run while m_dc is still the former DC, because the saved objects belong to that one.
    Refresh();
    m_dc = dc;
}

// Each drawing method calls this first, naming the tools it uses. Passing three false values just
// makes sure that a DC exists, which is enough for MoveTo or pixel access.
void TCanvas::RequiredState(bool pen, bool brush, bool font)
{
    HDC dc = Handle();
    if (!dc) throw EInvalidOperation(u"Canvas does not allow drawing");
    if (pen && m_selectedPen != m_pen->Handle()) {
        HGDIOBJ old = SelectObject(dc, m_pen->Handle());
        // Only the first object displaced is remembered, as that is the DC's own. Later selections
        // would displace a canvas pen, which must not be restored at the end.
        if (!m_oldPen) m_oldPen = old;
        m_selectedPen = m_pen->Handle();
        static const int modes[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, 4 /* R2_NOTCOPYPEN */, R2_XORPEN};
        SetROP2(dc, modes[m_pen->Mode()]);
    }
    if (brush && m_selectedBrush != m_brush->Handle()) {
        HGDIOBJ old = SelectObject(dc, m_brush->Handle());
        if (!m_oldBrush) m_oldBrush = old;
        m_selectedBrush = m_brush->Handle();
    }
    if (brush) {
        // Applied on each call that needs the brush and not just on a new selection. The brush
        // colour fills the gaps behind text, hatches and dashed lines, and a clear brush leaves
        // those gaps untouched.
        SetBkColor(dc, ColorToRGB(m_brush->Color()));
        SetBkMode(dc, m_brush->Style() == bsClear ? TRANSPARENT : OPAQUE);
    }
    if (font) {
        if (m_selectedFont != m_font->Handle()) {
            HGDIOBJ old = SelectObject(dc, m_font->Handle());
            if (!m_oldFont) m_oldFont = old;
            m_selectedFont = m_font->Handle();
        }
        SetTextColor(dc, ColorToRGB(m_font->Color()));
    }
}

void TCanvas::MoveTo(int x, int y)
{
    RequiredState(false, false, false);
    MoveToEx(m_dc, x, y, nullptr);
}
void TCanvas::LineTo(int x, int y)
{
    RequiredState(true, true, false);
    ::LineTo(m_dc, x, y);
}
POINT TCanvas::PenPos()
{
    POINT p{};
    RequiredState(false, false, false);
    GetCurrentPositionEx(m_dc, &p);
    return p;
}
void TCanvas::Rectangle(int l, int t, int r, int b)
{
    RequiredState(true, true, false);
    ::Rectangle(m_dc, l, t, r, b);
}
void TCanvas::RoundRect(int l, int t, int r, int b, int w, int h)
{
    RequiredState(true, true, false);
    ::RoundRect(m_dc, l, t, r, b, w, h);
}
void TCanvas::Ellipse(int l, int t, int r, int b)
{
    RequiredState(true, true, false);
    ::Ellipse(m_dc, l, t, r, b);
}
void TCanvas::Polygon(const std::vector<POINT>& points)
{
    RequiredState(true, true, false);
    ::Polygon(m_dc, points.data(), static_cast<int>(points.size()));
}
void TCanvas::Polyline(const std::vector<POINT>& points)
{
    RequiredState(true, true, false);
    ::Polyline(m_dc, points.data(), static_cast<int>(points.size()));
}
void TCanvas::FillRect(const RECT& r)
{
    RequiredState(false, true, false);
    ::FillRect(m_dc, &r, m_brush->Handle());
}
void TCanvas::FrameRect(const RECT& r)
{
    RequiredState(false, true, false);
    ::FrameRect(m_dc, &r, m_brush->Handle());
}
void TCanvas::DrawFocusRect(const RECT& r)
{
    RequiredState(false, true, false);
    ::DrawFocusRect(m_dc, &r);
}
void TCanvas::TextOut(int x, int y, const String& text)
{
    RequiredState(false, true, true);
    ::TextOutW(m_dc, x, y, text.c_str(), static_cast<int>(text.size()));
}
void TCanvas::TextRect(const RECT& r, int x, int y, const String& text)
{
    RequiredState(false, true, true);
    // The text is clipped to the rectangle. Unless the brush is clear, the whole rectangle is
    // first filled with the background colour that RequiredState took from the brush.
    ExtTextOutW(m_dc, x, y, ETO_CLIPPED | (m_brush->Style() != bsClear ? ETO_OPAQUE : 0), &r, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
}
SIZE TCanvas::TextExtent(const String& text)
{
    RequiredState(false, false, true);
    SIZE s{};
    GetTextExtentPoint32W(m_dc, text.c_str(), static_cast<int>(text.size()), &s);
    return s;
}
int TCanvas::TextWidth(const String& text)
{
    return TextExtent(text).cx;
}
int TCanvas::TextHeight(const String& text)
{
    return TextExtent(text).cy;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic && !graphic->Empty()) graphic->Draw(this, RECT{x, y, x + graphic->Width(), y + graphic->Height()});
}

void TCanvas::StretchDraw(const RECT& r, TGraphic* graphic)
{
    if (graphic && !graphic->Empty()) graphic->Draw(this, r);
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* source, const RECT& src)
{
    // The brush is needed because some raster operations in CopyMode combine the source with the
    // selected brush. The source canvas needs no tools, just a DC.
    RequiredState(false, true, false);
    source->RequiredState(false, false, false);
    StretchBlt(m_dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source->m_dc, src.left,
               src.top, src.right - src.left, src.bottom - src.top, CopyMode);
}

TColor TCanvas::Pixel(int x, int y)
{
    RequiredState(false, false, false);
    return static_cast<TColor>(GetPixel(m_dc, x, y));
}

void TCanvas::SetPixel(int x, int y, TColor c)
{
    RequiredState(false, false, false);
    ::SetPixel(m_dc, x, y, ColorToRGB(c));
}

RECT TCanvas::ClipRect()
{
    RECT r{};
    RequiredState(false, false, false);
    GetClipBox(m_dc, &r);
    return r;
}

// The count is changed while the section is held, after entering here and before leaving in
// Unlock, so it needs no protection of its own. Each Lock or successful TryLock needs one Unlock.
void TCanvas::Lock()
{
    EnterCriticalSection(&m_lock);
    ++m_lockCount;
}
void TCanvas::Unlock()
{
    --m_lockCount;
    LeaveCriticalSection(&m_lock);
}
bool TCanvas::TryLock()
{
    if (!TryEnterCriticalSection(&m_lock)) return false;
    ++m_lockCount;
    return true;
}

// ---- Pictures ----
TClass& TGraphic::Class()
{
    static TClass cls(u"TGraphic", &TPersistent::Class());
    return cls;
}

void TGraphic::LoadFromFile(const String& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(&f);
}

void TGraphic::SaveToFile(const String& fileName)
{
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

namespace {
// Consumes the stream from its current position to the end, so nothing stored after the picture
// can be read afterwards.
QImage ReadImage(TStream* stream, const char* format)
{
    QByteArray bytes(static_cast<qsizetype>(stream->Size() - stream->Position()), '\0');
    stream->ReadBuffer(bytes.data(), bytes.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The content picks the decoder and the format argument does not: PNG data in a file named
    // .jpg still loads.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) throw EStreamError(u"Unsupported or damaged picture");
    return image;
}

// Encodes into memory first, so a failed encoding raises before anything reaches the stream.
void WriteImage(TStream* stream, const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) throw EStreamError(u"Cannot write the picture");
    stream->WriteBuffer(bytes.constData(), bytes.size());
}

// Stretches the image over the rectangle with its per-pixel alpha. AlphaBlend expects colours
// already multiplied by alpha, so callers pass the premultiplied format.
void DrawImage(TCanvas* canvas, const RECT& rect, const QImage& image)
{
    TBitmap temp;
    temp.SetImage(image);
    BLENDFUNCTION bf;
    bf.AlphaFormat = AC_SRC_ALPHA;
    AlphaBlend(canvas->Handle(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               temp.Canvas()->Handle(), 0, 0, image.width(), image.height(), bf);
}
} // namespace

TClass& TBitmap::Class()
{
    static TClass cls(u"TBitmap", &TGraphic::Class());
    return cls;
}

TBitmap::TBitmap() = default;

TBitmap::~TBitmap()
{
    FreeCanvasDc();
    if (m_bitmap) DeleteObject(m_bitmap);
}

// The order matters. The canvas first takes its tools out of the DC, then the DC gets its former
// bitmap back, which frees m_bitmap for deletion, and then the DC goes. The canvas object stays,
// and makes a new DC when next used.
void TBitmap::FreeCanvasDc()
{
    if (m_canvas) m_canvas->SetHandle(nullptr);
    if (m_dc) {
        SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
        m_dc = nullptr;
    }
}

int TBitmap::Width() const
{
    QImage* img = win32::BitmapImage(m_bitmap);
    return img ? img->width() : 0;
}

int TBitmap::Height() const
{
    QImage* img = win32::BitmapImage(m_bitmap);
    return img ? img->height() : 0;
}

// Keeps the old pixels at the top left and fills new area with opaque white. Going from 10x10 to
// 20x5 keeps the upper five rows and adds ten white columns. A zero or negative side gives a null
// image, which leaves the bitmap empty.
void TBitmap::SetSize(int w, int h)
{
    if (w == Width() && h == Height()) return;
    QImage next(std::max(0, w), std::max(0, h), QImage::Format_ARGB32_Premultiplied);
    if (!next.isNull()) {
        next.fill(0xFFFFFFFF);
        if (QImage* old = win32::BitmapImage(m_bitmap)) {
            QPainter p(&next);
            // Source mode copies alpha as it is. The default mode would blend translucent pixels
            // with the white fill.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, *old);
        }
    }
    SetImage(next);
}

HBITMAP TBitmap::Handle()
{
    return m_bitmap;
}

// Takes ownership of the handle and deletes the previous one, unless both are the same. The DC is
// released first, because a bitmap still selected into a DC cannot be deleted.
void TBitmap::SetHandle(HBITMAP bitmap)
{
    FreeCanvasDc();
    if (m_bitmap && m_bitmap != bitmap) DeleteObject(m_bitmap);
    m_bitmap = bitmap;
    if (OnChange) OnChange(this);
}

// Hands ownership to the caller, who must delete the handle. The bitmap is then empty, and
// OnChange is not raised.
HBITMAP TBitmap::ReleaseHandle()
{
    FreeCanvasDc();
    return std::exchange(m_bitmap, nullptr);
}

namespace {
class BitmapCanvas : public TCanvas {
public:
    explicit BitmapCanvas(std::function<HDC()> make) : m_make(std::move(make)) {}

protected:
    void CreateHandle() override { SetHandle(m_make()); }

private:
    std::function<HDC()> m_make;
};
} // namespace

TCanvas* TBitmap::Canvas()
{
    // The canvas is made once and then kept, so the returned pointer stays valid when the bitmap's
    // contents are replaced. It belongs to the bitmap and must not be used after it.
    if (!m_canvas)
        m_canvas = std::make_unique<BitmapCanvas>([this]() -> HDC {
            // An empty bitmap becomes one white pixel so that there is something to select.
            // SetSize releases any DC, so it has to come before the DC is created.
            if (!m_bitmap) SetSize(1, 1);
            if (!m_dc) {
                m_dc = CreateCompatibleDC(nullptr);
                m_oldBitmap = SelectObject(m_dc, m_bitmap);
            }
            return m_dc;
        });
    return m_canvas.get();
}

void* TBitmap::ScanLine(int row)
{
    QImage* img = win32::BitmapImage(m_bitmap);
    if (!img || row < 0 || row >= img->height()) throw EInvalidOperation(u"Scan line index out of range");
    return img->scanLine(row);
}

// Returns an implicitly shared QImage: the copy is cheap, and writing to it detaches it and leaves
// the bitmap unchanged.
QImage TBitmap::Image()
{
    QImage* img = win32::BitmapImage(m_bitmap);
    return img ? *img : QImage();
}

void TBitmap::SetImage(const QImage& image)
{
    SetHandle(image.isNull() ? nullptr : win32::BitmapFromImage(image));
}

void TBitmap::Draw(TCanvas* canvas, const RECT& rect)
{
    // Asking for the source DC first also gives an empty bitmap its single pixel, so the corner
    // lookup below has something to read.
    HDC src = Canvas()->Handle();
    HDC dest = canvas->Handle();
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (Transparent) {
        TColor key = TransparentColor;
        if (key == clDefault) {
            // With clDefault the bottom left pixel names the transparent colour. QRgb and COLORREF
            // keep red and blue at opposite ends, so the channels are repacked: red 0xFFFF0000
            // becomes 0x000000FF.
            QRgb corner = Image().pixel(0, Height() - 1);
            key = static_cast<TColor>(RGB(qRed(corner), qGreen(corner), qBlue(corner)));
        }
        TransparentBlt(dest, rect.left, rect.top, w, h, src, 0, 0, Width(), Height(), ColorToRGB(key));
    } else {
        StretchBlt(dest, rect.left, rect.top, w, h, src, 0, 0, Width(), Height(), canvas->CopyMode);
    }
}

void TBitmap::LoadFromStream(TStream* stream)
{
    SetImage(ReadImage(stream, "bmp"));
}
void TBitmap::SaveToStream(TStream* stream)
{
    WriteImage(stream, Image(), "bmp");
}

void TBitmap::Assign(TPersistent* source)
{
    if (!source) {
        SetHandle(nullptr);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        SetImage(b->Image());
        Transparent = b->Transparent;
        TransparentColor = b->TransparentColor;
        return;
    }
    if (auto* r = dynamic_cast<TRasterImage*>(source)) {
        SetImage(r->Image().convertToFormat(QImage::Format_ARGB32_Premultiplied));
        return;
    }
    TPersistent::Assign(source);
}

TClass& TRasterImage::Class()
{
    static TClass cls(u"TRasterImage", &TGraphic::Class());
    return cls;
}

void TRasterImage::Draw(TCanvas* canvas, const RECT& rect)
{
    DrawImage(canvas, rect, m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TRasterImage::LoadFromStream(TStream* stream)
{
    // Replaces just the pixels. m_format stays as it was and decides how a later save is encoded.
    m_image = ReadImage(stream, base::Utf16ToUtf8(m_format).c_str());
}
void TRasterImage::SaveToStream(TStream* stream)
{
    WriteImage(stream, m_image, base::Utf16ToUtf8(m_format).c_str());
}

void TRasterImage::Assign(TPersistent* source)
{
    if (auto* r = dynamic_cast<TRasterImage*>(source)) {
        m_image = r->m_image;
        m_format = r->m_format;
    } else if (auto* b = dynamic_cast<TBitmap*>(source)) {
        // A bitmap brings no file format, so the existing m_format is kept.
        m_image = b->Image();
    } else {
        TPersistent::Assign(source);
    }
}

TClass& TPicture::Class()
{
    static TClass cls(u"TPicture", &TPersistent::Class());
    return cls;
}

namespace {
struct FileFormat {
    String extension; // lower case
    String description;
    const TClass* cls;
    TPicture::TGraphicFactory make;
};

// Built on first use, so a registration made during static initialisation finds the list already
// constructed.
std::vector<FileFormat>& FileFormats()
{
    static std::vector<FileFormat> formats;
    return formats;
}

// Matches the exact class, so a class derived from a registered one is not found. The pointer
// leads into the vector and is good until a format is added or removed.
const FileFormat* FormatOfClass(const TClass& cls)
{
    for (const FileFormat& f : FileFormats())
        if (f.cls == &cls) return &f;
    return nullptr;
}
} // namespace

// The extension is given without its dot, since LoadFromFile compares it with the text after the
// last dot. The class is kept by address and must outlive the registration.
void TPicture::RegisterFileFormat(const String& extension, const String& description, const TClass& cls,
                                  TGraphicFactory make)
{
    FileFormats().push_back({base::ToLower(extension), description, &cls, std::move(make)});
}

void TPicture::UnregisterGraphicClass(const TClass& cls)
{
    auto& formats = FileFormats();
    formats.erase(std::remove_if(formats.begin(), formats.end(), [&](const FileFormat& f) { return f.cls == &cls; }),
                  formats.end());
}

// Stores a copy, so the caller keeps its own graphic. A registered class is rebuilt through its
// factory, a bitmap stays a bitmap, and the rest goes into a TRasterImage. The copy is finished
// before the old graphic is released, so passing the picture's current graphic works.
void TPicture::SetGraphic(TGraphic* graphic)
{
    const FileFormat* registered = graphic ? FormatOfClass(graphic->ClassType()) : nullptr;
    if (!graphic) {
        m_graphic.reset();
    } else if (registered) {
        std::unique_ptr<TGraphic> g = registered->make();
        g->Assign(graphic);
        m_graphic = std::move(g);
    } else if (dynamic_cast<TBitmap*>(graphic)) {
        auto b = std::make_unique<TBitmap>();
        b->Assign(graphic);
        m_graphic = std::move(b);
    } else {
        auto r = std::make_unique<TRasterImage>();
        r->Assign(graphic);
        m_graphic = std::move(r);
    }
    if (OnChange) OnChange(this);
}

// Converts the picture in place: any other graphic is replaced by a bitmap holding its pixels, and
// pointers to the former graphic become invalid. An empty picture gets an empty bitmap. OnChange
// is not raised.
TBitmap* TPicture::Bitmap()
{
    if (!dynamic_cast<TBitmap*>(m_graphic.get())) {
        auto b = std::make_unique<TBitmap>();
        if (m_graphic) b->Assign(m_graphic.get());
        m_graphic = std::move(b);
    }
    return static_cast<TBitmap*>(m_graphic.get());
}

void TPicture::LoadFromFile(const String& fileName)
{
    size_t dot = fileName.rfind(u'.');
    String ext = dot == String::npos ? String() : base::ToLower(fileName.substr(dot + 1));
    std::unique_ptr<TGraphic> g;
    auto& formats = FileFormats();
    // Registered formats are searched before the built-in ones, so a registration can take over an
    // extension such as png. The earliest registration of an extension wins.
    auto found = std::find_if(formats.begin(), formats.end(), [&](const FileFormat& f) { return f.extension == ext; });
    if (found != formats.end())
        g = found->make();
    else if (ext == u"bmp")
        g = std::make_unique<TBitmap>();
    else if (ext == u"png" || ext == u"jpg" || ext == u"jpeg" || ext == u"gif" || ext == u"ico" || ext == u"cur")
        g = std::make_unique<TRasterImage>(ext == u"jpg" ? String(u"jpeg") : ext == u"cur" ? String(u"ico") : ext);
    else
        throw EInvalidOperation(u"Unknown picture file extension (." + ext + u")");
    // Loading goes into the new object first. If it throws, the picture keeps its previous graphic
    // and no change is reported.
    g->LoadFromFile(fileName);
    m_graphic = std::move(g);
    if (OnChange) OnChange(this);
}

void TPicture::SaveToFile(const String& fileName)
{
    // The graphic's own type or format sets the encoding, not the extension of the name. With no
    // graphic, no file is created.
    if (m_graphic) m_graphic->SaveToFile(fileName);
}

void TPicture::Assign(TPersistent* source)
{
    if (auto* p = dynamic_cast<TPicture*>(source))
        SetGraphic(p->Graphic());
    else if (auto* g = dynamic_cast<TGraphic*>(source))
        SetGraphic(g);
    else if (!source)
        SetGraphic(nullptr);
    else
        TPersistent::Assign(source);
}

TClass& TImageList::Class()
{
    static TClass cls = [] {
        TClass c(u"TImageList", &TComponent::Class(), [](TComponent* owner) { return new TImageList(owner); });
        return c;
    }();
    return cls;
}

TImageList::TImageList(TComponent* owner)
    : TComponent(owner), m_handle(ImageList_Create(m_width, m_height, ILC_COLOR32, 4, 4))
{
}

void TImageList::ListDeleter::operator()(HIMAGELIST list) const
{
    ImageList_Destroy(list);
}

void TImageList::Changed()
{
    if (OnChange) OnChange(this);
}

// Replaces the list with an empty one, so the images are lost even if the size stays the same.
// Sides below 1 are raised to 1.
void TImageList::SetSize(int width, int height)
{
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    m_handle.reset(ImageList_Create(m_width, m_height, ILC_COLOR32, 4, 4));
    Changed();
}

int TImageList::Count() const
{
    return ImageList_GetImageCount(m_handle.get());
}

// The list keeps the alpha of what it is given: callers make it opaque or masked first.
int TImageList::AddImage(const QImage& image)
{
    HBITMAP bitmap = win32::BitmapFromImage(image);
    int first = ImageList_Add(m_handle.get(), bitmap, nullptr);
    // The list keeps its own copy of the pixels, so the temporary handle is deleted here.
    DeleteObject(bitmap);
    Changed();
    return first;
}

// With a mask, pixels that are not black in it become fully transparent, and the others keep the
// alpha they had. Without one, the image is made opaque. A null image gives -1.
int TImageList::Add(TBitmap* image, TBitmap* mask)
{
    if (!image) return -1;
    QImage img = image->Image().convertToFormat(QImage::Format_ARGB32);
    if (mask) {
        QImage m = mask->Image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (m.rect().contains(x, y) && (m.pixel(x, y) & 0x00FFFFFF)) img.setPixel(x, y, 0);
    } else {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, img.pixel(x, y) | 0xFF000000);
    }
    return AddImage(img);
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    if (!image) return -1;
    QImage img = image->Image().convertToFormat(QImage::Format_ARGB32);
    COLORREF key = ColorToRGB(maskColor);
    // Alpha is cleared from the key because the comparison below clears it from the pixel too.
    // Pure red, COLORREF 0x000000FF, gives the key 0x00FF0000.
    QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0x00FFFFFF;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, (img.pixel(x, y) & 0x00FFFFFF) == keyRgb ? 0 : (img.pixel(x, y) | 0xFF000000));
    return AddImage(img);
}

void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count()) throw EListError(u"Image list index out of bounds");
    ImageList_Remove(m_handle.get(), index);
    Changed();
}

void TImageList::Clear()
{
    // Index -1 tells ImageList_Remove to remove all images.
    ImageList_Remove(m_handle.get(), -1);
    Changed();
}

// One image as the list draws it on nothing.
QImage TImageList::Image(int index) const
{
    QImage clear(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so pixels the list does not paint keep zero alpha in the result.
    clear.fill(0);
    TBitmap cell;
    cell.SetImage(clear);
    ImageList_Draw(m_handle.get(), index, cell.Canvas()->Handle(), 0, 0, ILD_NORMAL);
    return cell.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// An index out of range or a null bitmap is ignored here, and Draw also returns quietly, while
// Delete raises EListError.
void TImageList::GetBitmap(int index, TBitmap* bitmap)
{
    if (index >= 0 && index < Count() && bitmap) bitmap->SetImage(Image(index));
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
    if (index < 0 || index >= Count()) return;
    if (enabled) {
        ImageList_Draw(m_handle.get(), index, canvas->Handle(), x, y, ILD_NORMAL);
        return;
    }
    const QImage orig = Image(index);
    // The grey format has no alpha channel, so after this step the image is opaque and its shape
    // survives only in orig.
    QImage img = orig.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = 0; xx < img.width(); ++xx) {
            QRgb g = img.pixel(xx, yy);
            // Takes alpha back from the original and multiplies the grey by it, as DrawImage
            // needs: grey 200 with alpha 128 is stored as 100.
            img.setPixel(xx, yy, qPremultiply(qRgba(qRed(g), qGreen(g), qBlue(g), qAlpha(orig.pixel(xx, yy)))));
        }
    DrawImage(canvas, RECT{x, y, x + m_width, y + m_height}, img);
}

} // namespace vcl
