// Colours, fonts, pens, brushes, the canvas over a DC, and pictures: bitmaps
// (32-bit with pixel access) and the formats Qt reads (PNG, JPEG, BMP, GIF, ICO).
#pragma once

#include <QImage>

#include "vcl/Classes.h"
#include "win32/Windows.h"

struct IMAGELIST;
using HIMAGELIST = IMAGELIST*;

namespace vcl {

// A colour: 0x00BBGGRR, or a system colour 0xFF0000nn (COLOR_ index nn).
using TColor = LONG;
inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
    clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0,
    clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00, clWhite = 0xFFFFFF, clNone = 0x1FFFFFFF, clDefault = 0x20000000;
inline constexpr TColor SysColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<DWORD>(index)); }
inline constexpr TColor clScrollBar = SysColor(COLOR_SCROLLBAR), clBackground = SysColor(COLOR_BACKGROUND),
    clActiveCaption = SysColor(COLOR_ACTIVECAPTION), clInactiveCaption = SysColor(COLOR_INACTIVECAPTION),
    clMenu = SysColor(COLOR_MENU), clWindow = SysColor(COLOR_WINDOW), clWindowFrame = SysColor(COLOR_WINDOWFRAME),
    clMenuText = SysColor(COLOR_MENUTEXT), clWindowText = SysColor(COLOR_WINDOWTEXT),
    clCaptionText = SysColor(COLOR_CAPTIONTEXT), clActiveBorder = SysColor(COLOR_ACTIVEBORDER),
    clInactiveBorder = SysColor(COLOR_INACTIVEBORDER), clAppWorkSpace = SysColor(COLOR_APPWORKSPACE),
    clHighlight = SysColor(COLOR_HIGHLIGHT), clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT),
    clBtnFace = SysColor(COLOR_BTNFACE), clBtnShadow = SysColor(COLOR_BTNSHADOW), clGrayText = SysColor(COLOR_GRAYTEXT),
    clBtnText = SysColor(COLOR_BTNTEXT), clInactiveCaptionText = SysColor(COLOR_INACTIVECAPTIONTEXT),
    clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT), cl3DDkShadow = SysColor(COLOR_3DDKSHADOW),
    cl3DLight = SysColor(COLOR_3DLIGHT), clInfoText = SysColor(COLOR_INFOTEXT), clInfoBk = SysColor(COLOR_INFOBK),
    clHotLight = SysColor(COLOR_HOTLIGHT), clMenuHighlight = SysColor(COLOR_MENUHILIGHT), clMenuBar = SysColor(COLOR_MENUBAR);

COLORREF ColorToRGB(TColor color);
String ColorToString(TColor color);     // "clRed", "clBtnFace" or "$00BBGGRR"
TColor StringToColor(const String& s);  // throws EConvertError

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = unsigned;   // bit (1 << TFontStyle)
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

extern const EnumInfo FontStyleInfo;
extern const EnumInfo PenStyleInfo;
extern const EnumInfo PenModeInfo;
extern const EnumInfo BrushStyleInfo;

// Fonts, pens and brushes own a GDI object made on demand and tell OnChange.
class TGraphicsObject : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

class TFont : public TGraphicsObject {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    TFont();
    ~TFont() override;
    HFONT Handle();
    void SetHandle(HFONT font);   // takes the font's description
    String Name() const { return name_; }
    void SetName(const String& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    int Size() const;             // points at PixelsPerInch
    void SetSize(int size);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    int Charset() const { return charset_; }
    void SetCharset(int charset);
    int PixelsPerInch = 96;
    void Assign(TPersistent* source) override;

private:
    void Changed() override;
    String name_ = u"Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontStyles style_ = 0;
    int charset_ = DEFAULT_CHARSET;
    HFONT handle_ = nullptr;
};

class TPen : public TGraphicsObject {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    ~TPen() override;
    HPEN Handle();
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    int Width() const { return width_; }
    void SetWidth(int w);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle s);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode m);
    void Assign(TPersistent* source) override;

private:
    void Changed() override;
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
    HPEN handle_ = nullptr;
};

class TBitmap;

class TBrush : public TGraphicsObject {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    ~TBrush() override;
    HBRUSH Handle();
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle s);
    TBitmap* Bitmap() const { return bitmap_; }
    void SetBitmap(TBitmap* bitmap);   // not owned
    void Assign(TPersistent* source) override;

private:
    void Changed() override;
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
    TBitmap* bitmap_ = nullptr;
    HBRUSH handle_ = nullptr;
};

class TGraphic;

// Drawing on a DC with the canvas's pen, brush and font selected on demand.
class TCanvas : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    TCanvas();
    ~TCanvas() override;
    HDC Handle();
    void SetHandle(HDC dc);   // the canvas draws on dc until the handle changes (not owned)
    bool HandleAllocated() const { return dc_ != nullptr; }
    TFont* Font() const { return font_.get(); }
    TPen* Pen() const { return pen_.get(); }
    TBrush* Brush() const { return brush_.get(); }
    void SetFont(TFont* f) { font_->Assign(f); }

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    POINT PenPos();
    void Rectangle(int l, int t, int r, int b);
    void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void RoundRect(int l, int t, int r, int b, int w, int h);
    void Ellipse(int l, int t, int r, int b);
    void Polygon(const std::vector<POINT>& points);
    void Polyline(const std::vector<POINT>& points);
    void FillRect(const RECT& r);
    void FrameRect(const RECT& r);
    void DrawFocusRect(const RECT& r);
    void TextOut(int x, int y, const String& text);
    void TextRect(const RECT& r, int x, int y, const String& text);
    int TextWidth(const String& text);
    int TextHeight(const String& text);
    SIZE TextExtent(const String& text);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const RECT& r, TGraphic* graphic);
    void CopyRect(const RECT& dest, TCanvas* source, const RECT& src);
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor c);
    RECT ClipRect();
    DWORD CopyMode = SRCCOPY;

    // Several threads may draw on one canvas: Lock serialises them.
    void Lock();
    void Unlock();
    bool TryLock();
    int LockCount() const { return lockCount_; }
    // Deselects the canvas's objects from the DC (before the DC goes away).
    void Refresh();
    TNotifyEvent OnChange;

protected:
    virtual void CreateHandle() {}
    void RequiredState(bool pen, bool brush, bool font);

private:
    void ObjectChanged(TObject*);
    HDC dc_ = nullptr;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr, oldFont_ = nullptr;
    HPEN selectedPen_ = nullptr;
    HBRUSH selectedBrush_ = nullptr;
    HFONT selectedFont_ = nullptr;
    CRITICAL_SECTION lock_;
    int lockCount_ = 0;
};

// Pictures.
class TGraphic : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    virtual void Draw(TCanvas* canvas, const RECT& rect) = 0;
    virtual void LoadFromFile(const String& fileName);
    virtual void SaveToFile(const String& fileName);
    virtual void LoadFromStream(TStream* stream) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    bool Transparent = false;
    TNotifyEvent OnChange;
};

// A bitmap keeps 32-bit pixels whatever its format says; the other formats
// name what a picture held.
enum TPixelFormat { pfDevice, pf1bit, pf24bit, pf32bit, pf4bit, pf8bit, pf15bit, pf16bit, pfCustom };

class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

class TBitmapCanvas;

// A bitmap with its own memory DC; 32-bit pixels, rows top-down.
class TBitmap : public TGraphic {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    TBitmap();
    ~TBitmap() override;
    int Width() const override;
    int Height() const override;
    void SetWidth(int w) { SetSize(w, Height()); }
    void SetHeight(int h) { SetSize(Width(), h); }
    void SetSize(int w, int h);
    TPixelFormat PixelFormat = pf32bit;
    TCanvas* Canvas();
    HBITMAP Handle();
    void SetHandle(HBITMAP bitmap);   // takes ownership
    HBITMAP ReleaseHandle();          // hands the bitmap over; the TBitmap is empty afterwards
    // One row of 0xAARRGGBB pixels (B, G, R, A bytes).
    void* ScanLine(int row);
    TColor TransparentColor = clDefault;
    void Draw(TCanvas* canvas, const RECT& rect) override;
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    void Assign(TPersistent* source) override;
    // Qt side: the pixels as an image, and taking an image's pixels.
    QImage Image();
    void SetImage(const QImage& image);

private:
    void FreeCanvasDc();
    HBITMAP bitmap_ = nullptr;
    std::unique_ptr<TCanvas> canvas_;
    HDC dc_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

// Any picture format Qt reads, kept as an image (PNG, JPEG, GIF, ICO, ...).
class TRasterImage : public TGraphic {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TRasterImage(String format = u"png") : format_(std::move(format)) {}
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    void Draw(TCanvas* canvas, const RECT& rect) override;
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    void Assign(TPersistent* source) override;
    const QImage& Image() const { return image_; }
    void SetImage(const QImage& image) { image_ = image; }

private:
    String format_;
    QImage image_;
};

class TPicture : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    // Graphic classes by file extension (without the dot, any case); they come
    // before the built-in formats. `make` gives a new empty graphic of `cls`.
    using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
    static void RegisterFileFormat(const String& extension, const String& description, const TClass& cls,
                                   TGraphicFactory make);
    static void UnregisterGraphicClass(const TClass& cls);
    TGraphic* Graphic() const { return graphic_.get(); }
    // Copies it; a registered class's graphic into a new one of its class.
    void SetGraphic(TGraphic* graphic);
    TBitmap* Bitmap();                    // the picture as a bitmap (made when it is something else)
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // By extension: a registered class, else .bmp gives a TBitmap and the other
    // formats a TRasterImage; throws for unknown or unreadable files.
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);
    void Assign(TPersistent* source) override;
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

// Images of one size kept side by side in one bitmap, drawn by index. The
// images live in a standard-controls image list, which controls that draw
// images themselves (tab controls) are given as Handle.
class TImageList : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TImageList(TComponent* owner);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int width, int height);   // clears the list
    int Count() const;
    // The bitmap is cut into Width-wide images; with a mask, mask pixels that are white are transparent.
    int Add(TBitmap* image, TBitmap* mask);
    int AddMasked(TBitmap* image, TColor maskColor);
    int AddImage(const QImage& image);
    void Delete(int index);
    void Clear();
    void GetBitmap(int index, TBitmap* bitmap);
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    HIMAGELIST Handle() const { return handle_.get(); }
    TNotifyEvent OnChange;

private:
    struct ListDeleter {
        void operator()(HIMAGELIST list) const;
    };
    QImage Image(int index) const;
    void Changed();
    int width_ = 16, height_ = 16;
    std::unique_ptr<IMAGELIST, ListDeleter> handle_;
};

} // namespace vcl
