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

struct ColorName {
    TColor color;
    const char16_t* name;
};

const ColorName kColorNames[] = {{clBlack, u"clBlack"}, {clMaroon, u"clMaroon"}, {clGreen, u"clGreen"},
    {clOlive, u"clOlive"}, {clNavy, u"clNavy"}, {clPurple, u"clPurple"}, {clTeal, u"clTeal"}, {clGray, u"clGray"},
    {clSilver, u"clSilver"}, {clRed, u"clRed"}, {clLime, u"clLime"}, {clYellow, u"clYellow"}, {clBlue, u"clBlue"},
    {clFuchsia, u"clFuchsia"}, {clAqua, u"clAqua"}, {clWhite, u"clWhite"}, {clNone, u"clNone"},
    {clDefault, u"clDefault"}, {clScrollBar, u"clScrollBar"}, {clBackground, u"clBackground"},
    {clActiveCaption, u"clActiveCaption"}, {clInactiveCaption, u"clInactiveCaption"}, {clMenu, u"clMenu"},
    {clWindow, u"clWindow"}, {clWindowFrame, u"clWindowFrame"}, {clMenuText, u"clMenuText"},
    {clWindowText, u"clWindowText"}, {clCaptionText, u"clCaptionText"}, {clActiveBorder, u"clActiveBorder"},
    {clInactiveBorder, u"clInactiveBorder"}, {clAppWorkSpace, u"clAppWorkSpace"}, {clHighlight, u"clHighlight"},
    {clHighlightText, u"clHighlightText"}, {clBtnFace, u"clBtnFace"}, {clBtnShadow, u"clBtnShadow"},
    {clGrayText, u"clGrayText"}, {clBtnText, u"clBtnText"}, {clInactiveCaptionText, u"clInactiveCaptionText"},
    {clBtnHighlight, u"clBtnHighlight"}, {cl3DDkShadow, u"cl3DDkShadow"}, {cl3DLight, u"cl3DLight"},
    {clInfoText, u"clInfoText"}, {clInfoBk, u"clInfoBk"}, {clHotLight, u"clHotLight"},
    {clMenuHighlight, u"clMenuHighlight"}, {clMenuBar, u"clMenuBar"}};

} // namespace

const EnumInfo FontStyleInfo{u"TFontStyle", {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"}};
const EnumInfo PenStyleInfo{u"TPenStyle", {u"psSolid", u"psDash", u"psDot", u"psDashDot", u"psDashDotDot", u"psClear", u"psInsideFrame"}};
const EnumInfo PenModeInfo{u"TPenMode", {u"pmBlack", u"pmWhite", u"pmNop", u"pmNot", u"pmCopy", u"pmNotCopy", u"pmXor"}};
const EnumInfo BrushStyleInfo{u"TBrushStyle", {u"bsSolid", u"bsClear", u"bsHorizontal", u"bsVertical", u"bsFDiagonal", u"bsBDiagonal", u"bsCross", u"bsDiagCross"}};

COLORREF ColorToRGB(TColor color)
{
    if (color < 0)
        return GetSysColor(static_cast<int>(static_cast<DWORD>(color) & 0xFF));
    return static_cast<COLORREF>(color) & 0x00FFFFFF;
}

String ColorToString(TColor color)
{
    for (const ColorName& c : kColorNames)
        if (c.color == color)
            return c.name;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(color));
    return base::Utf8ToUtf16(buffer);
}

TColor StringToColor(const String& s)
{
    String t = base::Trim(s);
    for (const ColorName& c : kColorNames)
        if (base::WEqualsNoCase(c.name, t))
            return c.color;
    std::string n = base::Utf16ToUtf8(t);
    int radix = 10;
    size_t skip = 0;
    if (!n.empty() && n[0] == '$') {
        radix = 16;
        skip = 1;
    } else if (n.size() > 2 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X')) {
        radix = 16;
        skip = 2;
    }
    char* end = nullptr;
    long long v = std::strtoll(n.c_str() + skip, &end, radix);
    if (n.size() <= skip || *end != 0)
        throw EConvertError(u"'" + t + u"' is not a valid colour");
    return static_cast<TColor>(static_cast<LONG>(static_cast<DWORD>(v)));
}

// ---- TGraphicsObject, TFont, TPen, TBrush ----
TClass& TGraphicsObject::Class()
{
    static TClass cls(u"TGraphicsObject", &TPersistent::Class());
    return cls;
}

void TGraphicsObject::Changed()
{
    if (OnChange)
        OnChange(this);
}

TClass& TFont::Class()
{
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
    if (handle_)
        DeleteObject(handle_);
}

void TFont::Changed()
{
    if (handle_) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
    TGraphicsObject::Changed();
}

HFONT TFont::Handle()
{
    if (!handle_) {
        LOGFONTW lf;
        lf.lfHeight = height_;
        lf.lfWeight = (style_ & (1u << fsBold)) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (style_ & (1u << fsItalic)) ? 1 : 0;
        lf.lfUnderline = (style_ & (1u << fsUnderline)) ? 1 : 0;
        lf.lfStrikeOut = (style_ & (1u << fsStrikeOut)) ? 1 : 0;
        lf.lfCharSet = static_cast<BYTE>(charset_);
        base::WStrCopy(lf.lfFaceName, LF_FACESIZE, name_);
        handle_ = CreateFontIndirectW(&lf);
    }
    return handle_;
}

void TFont::SetHandle(HFONT font)
{
    LOGFONTW lf;
    if (!GetObjectW(font, sizeof lf, &lf))
        return;
    name_ = base::View(lf.lfFaceName);
    height_ = lf.lfHeight;
    style_ = (lf.lfWeight >= FW_BOLD ? 1u << fsBold : 0) | (lf.lfItalic ? 1u << fsItalic : 0) |
             (lf.lfUnderline ? 1u << fsUnderline : 0) | (lf.lfStrikeOut ? 1u << fsStrikeOut : 0);
    charset_ = lf.lfCharSet;
    Changed();
}

void TFont::SetName(const String& name)
{
    if (name != name_ && !name.empty()) {
        name_ = name;
        Changed();
    }
}

void TFont::SetHeight(int height)
{
    if (height != height_) {
        height_ = height;
        Changed();
    }
}

int TFont::Size() const { return -MulDiv(height_, 72, PixelsPerInch); }
void TFont::SetSize(int size) { SetHeight(-MulDiv(size, PixelsPerInch, 72)); }

void TFont::SetColor(TColor color)
{
    if (color != color_) {
        color_ = color;
        TGraphicsObject::Changed();
    }
}

void TFont::SetStyle(TFontStyles style)
{
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void TFont::SetCharset(int charset)
{
    if (charset != charset_) {
        charset_ = charset;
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
    name_ = f->name_;
    height_ = MulDiv(f->height_, PixelsPerInch, f->PixelsPerInch);
    color_ = f->color_;
    style_ = f->style_;
    charset_ = f->charset_;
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
    if (handle_)
        DeleteObject(handle_);
}

void TPen::Changed()
{
    if (handle_) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
    TGraphicsObject::Changed();
}

HPEN TPen::Handle()
{
    if (!handle_) {
        static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
        handle_ = CreatePen(styles[style_], width_, ColorToRGB(color_));
    }
    return handle_;
}

void TPen::SetColor(TColor c)
{
    if (c != color_) {
        color_ = c;
        Changed();
    }
}
void TPen::SetWidth(int w)
{
    if (w != width_ && w >= 0) {
        width_ = w;
        Changed();
    }
}
void TPen::SetStyle(TPenStyle s)
{
    if (s != style_) {
        style_ = s;
        Changed();
    }
}
void TPen::SetMode(TPenMode m)
{
    if (m != mode_) {
        mode_ = m;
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
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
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
    if (handle_)
        DeleteObject(handle_);
}

void TBrush::Changed()
{
    if (handle_) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
    TGraphicsObject::Changed();
}

HBRUSH TBrush::Handle()
{
    if (!handle_) {
        if (bitmap_ && !bitmap_->Empty()) {
            handle_ = CreatePatternBrush(bitmap_->Handle());
        } else if (style_ == bsClear) {
            LOGBRUSH lb{BS_NULL, 0, 0};
            handle_ = CreateBrushIndirect(&lb);
        } else if (style_ == bsSolid) {
            handle_ = CreateSolidBrush(ColorToRGB(color_));
        } else {
            handle_ = CreateHatchBrush(static_cast<int>(style_) - bsHorizontal, ColorToRGB(color_));
        }
    }
    return handle_;
}

void TBrush::SetColor(TColor c)
{
    if (c != color_ || style_ == bsClear) {
        color_ = c;
        if (style_ == bsClear)
            style_ = bsSolid;
        Changed();
    }
}
void TBrush::SetStyle(TBrushStyle s)
{
    if (s != style_) {
        style_ = s;
        Changed();
    }
}
void TBrush::SetBitmap(TBitmap* bitmap)
{
    bitmap_ = bitmap;
    Changed();
}
void TBrush::Assign(TPersistent* source)
{
    auto* b = dynamic_cast<TBrush*>(source);
    if (!b) {
        TPersistent::Assign(source);
        return;
    }
    color_ = b->color_;
    style_ = b->style_;
    bitmap_ = b->bitmap_;
    Changed();
}

// ---- TCanvas ----
TClass& TCanvas::Class()
{
    static TClass cls(u"TCanvas", &TPersistent::Class());
    return cls;
}

TCanvas::TCanvas() : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>())
{
    InitializeCriticalSection(&lock_);
    auto changed = [this](TObject* o) { ObjectChanged(o); };
    font_->OnChange = changed;
    pen_->OnChange = changed;
    brush_->OnChange = changed;
}

TCanvas::~TCanvas()
{
    SetHandle(nullptr);
    DeleteCriticalSection(&lock_);
}

void TCanvas::ObjectChanged(TObject* o)
{
    // The changed object's GDI handle is remade; what the DC holds is put back first.
    if (!dc_)
        return;
    if (o == pen_.get() && oldPen_) {
        SelectObject(dc_, oldPen_);
        oldPen_ = nullptr;
        selectedPen_ = nullptr;
    } else if (o == brush_.get() && oldBrush_) {
        SelectObject(dc_, oldBrush_);
        oldBrush_ = nullptr;
        selectedBrush_ = nullptr;
    } else if (o == font_.get() && oldFont_) {
        SelectObject(dc_, oldFont_);
        oldFont_ = nullptr;
        selectedFont_ = nullptr;
    }
}

HDC TCanvas::Handle()
{
    if (!dc_)
        CreateHandle();
    return dc_;
}

void TCanvas::Refresh()
{
    if (!dc_)
        return;
    if (oldPen_)
        SelectObject(dc_, oldPen_);
    if (oldBrush_)
        SelectObject(dc_, oldBrush_);
    if (oldFont_)
        SelectObject(dc_, oldFont_);
    oldPen_ = oldBrush_ = oldFont_ = nullptr;
    selectedPen_ = nullptr;
    selectedBrush_ = nullptr;
    selectedFont_ = nullptr;
}

void TCanvas::SetHandle(HDC dc)
{
    if (dc == dc_)
        return;
    Refresh();
    dc_ = dc;
}

void TCanvas::RequiredState(bool pen, bool brush, bool font)
{
    HDC dc = Handle();
    if (!dc)
        throw EInvalidOperation(u"Canvas does not allow drawing");
    if (pen && selectedPen_ != pen_->Handle()) {
        HGDIOBJ old = SelectObject(dc, pen_->Handle());
        if (!oldPen_)
            oldPen_ = old;
        selectedPen_ = pen_->Handle();
        static const int modes[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, 4 /* R2_NOTCOPYPEN */, R2_XORPEN};
        SetROP2(dc, modes[pen_->Mode()]);
    }
    if (brush && selectedBrush_ != brush_->Handle()) {
        HGDIOBJ old = SelectObject(dc, brush_->Handle());
        if (!oldBrush_)
            oldBrush_ = old;
        selectedBrush_ = brush_->Handle();
    }
    if (brush) {
        SetBkColor(dc, ColorToRGB(brush_->Color()));
        SetBkMode(dc, brush_->Style() == bsClear ? TRANSPARENT : OPAQUE);
    }
    if (font) {
        if (selectedFont_ != font_->Handle()) {
            HGDIOBJ old = SelectObject(dc, font_->Handle());
            if (!oldFont_)
                oldFont_ = old;
            selectedFont_ = font_->Handle();
        }
        SetTextColor(dc, ColorToRGB(font_->Color()));
    }
}

void TCanvas::MoveTo(int x, int y)
{
    RequiredState(false, false, false);
    MoveToEx(dc_, x, y, nullptr);
}
void TCanvas::LineTo(int x, int y)
{
    RequiredState(true, true, false);
    ::LineTo(dc_, x, y);
}
POINT TCanvas::PenPos()
{
    POINT p{};
    RequiredState(false, false, false);
    GetCurrentPositionEx(dc_, &p);
    return p;
}
void TCanvas::Rectangle(int l, int t, int r, int b)
{
    RequiredState(true, true, false);
    ::Rectangle(dc_, l, t, r, b);
}
void TCanvas::RoundRect(int l, int t, int r, int b, int w, int h)
{
    RequiredState(true, true, false);
    ::RoundRect(dc_, l, t, r, b, w, h);
}
void TCanvas::Ellipse(int l, int t, int r, int b)
{
    RequiredState(true, true, false);
    ::Ellipse(dc_, l, t, r, b);
}
void TCanvas::Polygon(const std::vector<POINT>& points)
{
    RequiredState(true, true, false);
    ::Polygon(dc_, points.data(), static_cast<int>(points.size()));
}
void TCanvas::Polyline(const std::vector<POINT>& points)
{
    RequiredState(true, true, false);
    ::Polyline(dc_, points.data(), static_cast<int>(points.size()));
}
void TCanvas::FillRect(const RECT& r)
{
    RequiredState(false, true, false);
    ::FillRect(dc_, &r, brush_->Handle());
}
void TCanvas::FrameRect(const RECT& r)
{
    RequiredState(false, true, false);
    ::FrameRect(dc_, &r, brush_->Handle());
}
void TCanvas::DrawFocusRect(const RECT& r)
{
    RequiredState(false, true, false);
    ::DrawFocusRect(dc_, &r);
}
void TCanvas::TextOut(int x, int y, const String& text)
{
    RequiredState(false, true, true);
    ::TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
}
void TCanvas::TextRect(const RECT& r, int x, int y, const String& text)
{
    RequiredState(false, true, true);
    ExtTextOutW(dc_, x, y, ETO_CLIPPED | (brush_->Style() != bsClear ? ETO_OPAQUE : 0), &r, text.c_str(),
        static_cast<UINT>(text.size()), nullptr);
}
SIZE TCanvas::TextExtent(const String& text)
{
    RequiredState(false, false, true);
    SIZE s{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &s);
    return s;
}
int TCanvas::TextWidth(const String& text) { return TextExtent(text).cx; }
int TCanvas::TextHeight(const String& text) { return TextExtent(text).cy; }

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic && !graphic->Empty())
        graphic->Draw(this, RECT{x, y, x + graphic->Width(), y + graphic->Height()});
}

void TCanvas::StretchDraw(const RECT& r, TGraphic* graphic)
{
    if (graphic && !graphic->Empty())
        graphic->Draw(this, r);
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* source, const RECT& src)
{
    RequiredState(false, true, false);
    source->RequiredState(false, false, false);
    StretchBlt(dc_, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source->dc_, src.left, src.top,
        src.right - src.left, src.bottom - src.top, CopyMode);
}

TColor TCanvas::Pixel(int x, int y)
{
    RequiredState(false, false, false);
    return static_cast<TColor>(GetPixel(dc_, x, y));
}

void TCanvas::SetPixel(int x, int y, TColor c)
{
    RequiredState(false, false, false);
    ::SetPixel(dc_, x, y, ColorToRGB(c));
}

RECT TCanvas::ClipRect()
{
    RECT r{};
    RequiredState(false, false, false);
    GetClipBox(dc_, &r);
    return r;
}

void TCanvas::Lock()
{
    EnterCriticalSection(&lock_);
    ++lockCount_;
}
void TCanvas::Unlock()
{
    --lockCount_;
    LeaveCriticalSection(&lock_);
}
bool TCanvas::TryLock()
{
    if (!TryEnterCriticalSection(&lock_))
        return false;
    ++lockCount_;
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
QImage ReadImage(TStream* stream, const char* format)
{
    QByteArray bytes(static_cast<qsizetype>(stream->Size() - stream->Position()), '\0');
    stream->ReadBuffer(bytes.data(), bytes.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        throw EStreamError(u"Unsupported or damaged picture");
    return image;
}

void WriteImage(TStream* stream, const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        throw EStreamError(u"Cannot write the picture");
    stream->WriteBuffer(bytes.constData(), bytes.size());
}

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
    if (bitmap_)
        DeleteObject(bitmap_);
}

void TBitmap::FreeCanvasDc()
{
    if (canvas_)
        canvas_->SetHandle(nullptr);
    if (dc_) {
        SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
        dc_ = nullptr;
    }
}

int TBitmap::Width() const
{
    QImage* img = win32::BitmapImage(bitmap_);
    return img ? img->width() : 0;
}

int TBitmap::Height() const
{
    QImage* img = win32::BitmapImage(bitmap_);
    return img ? img->height() : 0;
}

void TBitmap::SetSize(int w, int h)
{
    if (w == Width() && h == Height())
        return;
    QImage next(std::max(0, w), std::max(0, h), QImage::Format_ARGB32_Premultiplied);
    if (!next.isNull()) {
        next.fill(0xFFFFFFFF);
        if (QImage* old = win32::BitmapImage(bitmap_)) {
            QPainter p(&next);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, *old);
        }
    }
    SetImage(next);
}

HBITMAP TBitmap::Handle() { return bitmap_; }

void TBitmap::SetHandle(HBITMAP bitmap)
{
    FreeCanvasDc();
    if (bitmap_ && bitmap_ != bitmap)
        DeleteObject(bitmap_);
    bitmap_ = bitmap;
    if (OnChange)
        OnChange(this);
}

HBITMAP TBitmap::ReleaseHandle()
{
    FreeCanvasDc();
    return std::exchange(bitmap_, nullptr);
}

namespace {
class BitmapCanvas : public TCanvas {
public:
    explicit BitmapCanvas(std::function<HDC()> make) : make_(std::move(make)) {}

protected:
    void CreateHandle() override { SetHandle(make_()); }

private:
    std::function<HDC()> make_;
};
} // namespace

TCanvas* TBitmap::Canvas()
{
    if (!canvas_)
        canvas_ = std::make_unique<BitmapCanvas>([this]() -> HDC {
            if (!bitmap_)
                SetSize(1, 1);
            if (!dc_) {
                dc_ = CreateCompatibleDC(nullptr);
                oldBitmap_ = SelectObject(dc_, bitmap_);
            }
            return dc_;
        });
    return canvas_.get();
}

void* TBitmap::ScanLine(int row)
{
    QImage* img = win32::BitmapImage(bitmap_);
    if (!img || row < 0 || row >= img->height())
        throw EInvalidOperation(u"Scan line index out of range");
    return img->scanLine(row);
}

QImage TBitmap::Image()
{
    QImage* img = win32::BitmapImage(bitmap_);
    return img ? *img : QImage();
}

void TBitmap::SetImage(const QImage& image)
{
    SetHandle(image.isNull() ? nullptr : win32::BitmapFromImage(image));
}

void TBitmap::Draw(TCanvas* canvas, const RECT& rect)
{
    HDC src = Canvas()->Handle();
    HDC dest = canvas->Handle();
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (Transparent) {
        TColor key = TransparentColor;
        if (key == clDefault) {
            QRgb corner = Image().pixel(0, Height() - 1);
            key = static_cast<TColor>(RGB(qRed(corner), qGreen(corner), qBlue(corner)));
        }
        TransparentBlt(dest, rect.left, rect.top, w, h, src, 0, 0, Width(), Height(), ColorToRGB(key));
    } else {
        StretchBlt(dest, rect.left, rect.top, w, h, src, 0, 0, Width(), Height(), canvas->CopyMode);
    }
}

void TBitmap::LoadFromStream(TStream* stream) { SetImage(ReadImage(stream, "bmp")); }
void TBitmap::SaveToStream(TStream* stream) { WriteImage(stream, Image(), "bmp"); }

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
    DrawImage(canvas, rect, image_.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TRasterImage::LoadFromStream(TStream* stream) { image_ = ReadImage(stream, base::Utf16ToUtf8(format_).c_str()); }
void TRasterImage::SaveToStream(TStream* stream) { WriteImage(stream, image_, base::Utf16ToUtf8(format_).c_str()); }

void TRasterImage::Assign(TPersistent* source)
{
    if (auto* r = dynamic_cast<TRasterImage*>(source)) {
        image_ = r->image_;
        format_ = r->format_;
    } else if (auto* b = dynamic_cast<TBitmap*>(source)) {
        image_ = b->Image();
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
    String extension;   // lower case
    String description;
    const TClass* cls;
    TPicture::TGraphicFactory make;
};

std::vector<FileFormat>& FileFormats()
{
    static std::vector<FileFormat> formats;
    return formats;
}

const FileFormat* FormatOfClass(const TClass& cls)
{
    for (const FileFormat& f : FileFormats())
        if (f.cls == &cls) return &f;
    return nullptr;
}
} // namespace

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

void TPicture::SetGraphic(TGraphic* graphic)
{
    const FileFormat* registered = graphic ? FormatOfClass(graphic->ClassType()) : nullptr;
    if (!graphic) {
        graphic_.reset();
    } else if (registered) {
        std::unique_ptr<TGraphic> g = registered->make();
        g->Assign(graphic);
        graphic_ = std::move(g);
    } else if (dynamic_cast<TBitmap*>(graphic)) {
        auto b = std::make_unique<TBitmap>();
        b->Assign(graphic);
        graphic_ = std::move(b);
    } else {
        auto r = std::make_unique<TRasterImage>();
        r->Assign(graphic);
        graphic_ = std::move(r);
    }
    if (OnChange)
        OnChange(this);
}

TBitmap* TPicture::Bitmap()
{
    if (!dynamic_cast<TBitmap*>(graphic_.get())) {
        auto b = std::make_unique<TBitmap>();
        if (graphic_)
            b->Assign(graphic_.get());
        graphic_ = std::move(b);
    }
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const String& fileName)
{
    size_t dot = fileName.rfind(u'.');
    String ext = dot == String::npos ? String() : base::ToLower(fileName.substr(dot + 1));
    std::unique_ptr<TGraphic> g;
    auto& formats = FileFormats();
    auto found = std::find_if(formats.begin(), formats.end(), [&](const FileFormat& f) { return f.extension == ext; });
    if (found != formats.end())
        g = found->make();
    else if (ext == u"bmp")
        g = std::make_unique<TBitmap>();
    else if (ext == u"png" || ext == u"jpg" || ext == u"jpeg" || ext == u"gif" || ext == u"ico" || ext == u"cur")
        g = std::make_unique<TRasterImage>(ext == u"jpg" ? String(u"jpeg") : ext == u"cur" ? String(u"ico") : ext);
    else
        throw EInvalidOperation(u"Unknown picture file extension (." + ext + u")");
    g->LoadFromFile(fileName);
    graphic_ = std::move(g);
    if (OnChange)
        OnChange(this);
}

void TPicture::SaveToFile(const String& fileName)
{
    if (graphic_)
        graphic_->SaveToFile(fileName);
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

TImageList::TImageList(TComponent* owner) : TComponent(owner), handle_(ImageList_Create(width_, height_, ILC_COLOR32, 4, 4))
{
}

void TImageList::ListDeleter::operator()(HIMAGELIST list) const
{
    ImageList_Destroy(list);
}

void TImageList::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TImageList::SetSize(int width, int height)
{
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    handle_.reset(ImageList_Create(width_, height_, ILC_COLOR32, 4, 4));
    Changed();
}

int TImageList::Count() const
{
    return ImageList_GetImageCount(handle_.get());
}

// The list keeps the alpha of what it is given: callers make it opaque or masked first.
int TImageList::AddImage(const QImage& image)
{
    HBITMAP bitmap = win32::BitmapFromImage(image);
    int first = ImageList_Add(handle_.get(), bitmap, nullptr);
    DeleteObject(bitmap);
    Changed();
    return first;
}

int TImageList::Add(TBitmap* image, TBitmap* mask)
{
    if (!image)
        return -1;
    QImage img = image->Image().convertToFormat(QImage::Format_ARGB32);
    if (mask) {
        QImage m = mask->Image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (m.rect().contains(x, y) && (m.pixel(x, y) & 0x00FFFFFF))
                    img.setPixel(x, y, 0);
    } else {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, img.pixel(x, y) | 0xFF000000);
    }
    return AddImage(img);
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    if (!image)
        return -1;
    QImage img = image->Image().convertToFormat(QImage::Format_ARGB32);
    COLORREF key = ColorToRGB(maskColor);
    QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0x00FFFFFF;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, (img.pixel(x, y) & 0x00FFFFFF) == keyRgb ? 0 : (img.pixel(x, y) | 0xFF000000));
    return AddImage(img);
}

void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(u"Image list index out of bounds");
    ImageList_Remove(handle_.get(), index);
    Changed();
}

void TImageList::Clear()
{
    ImageList_Remove(handle_.get(), -1);
    Changed();
}

// One image as the list draws it on nothing.
QImage TImageList::Image(int index) const
{
    QImage clear(width_, height_, QImage::Format_ARGB32_Premultiplied);
    clear.fill(0);
    TBitmap cell;
    cell.SetImage(clear);
    ImageList_Draw(handle_.get(), index, cell.Canvas()->Handle(), 0, 0, ILD_NORMAL);
    return cell.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TImageList::GetBitmap(int index, TBitmap* bitmap)
{
    if (index >= 0 && index < Count() && bitmap)
        bitmap->SetImage(Image(index));
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
    if (index < 0 || index >= Count())
        return;
    if (enabled) {
        ImageList_Draw(handle_.get(), index, canvas->Handle(), x, y, ILD_NORMAL);
        return;
    }
    const QImage orig = Image(index);
    QImage img = orig.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = 0; xx < img.width(); ++xx) {
            QRgb g = img.pixel(xx, yy);
            img.setPixel(xx, yy, qPremultiply(qRgba(qRed(g), qGreen(g), qBlue(g), qAlpha(orig.pixel(xx, yy)))));
        }
    DrawImage(canvas, RECT{x, y, x + width_, y + height_}, img);
}

} // namespace vcl
