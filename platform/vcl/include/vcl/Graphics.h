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
                        clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                        clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                        clNone = 0x1FFFFFFF, clDefault = 0x20000000;
inline constexpr TColor SysColor(int index)
{
    return static_cast<TColor>(0xFF000000u | static_cast<DWORD>(index));
}
inline constexpr TColor clScrollBar = SysColor(COLOR_SCROLLBAR), clBackground = SysColor(COLOR_BACKGROUND),
                        clActiveCaption = SysColor(COLOR_ACTIVECAPTION),
                        clInactiveCaption = SysColor(COLOR_INACTIVECAPTION), clMenu = SysColor(COLOR_MENU),
                        clWindow = SysColor(COLOR_WINDOW), clWindowFrame = SysColor(COLOR_WINDOWFRAME),
                        clMenuText = SysColor(COLOR_MENUTEXT), clWindowText = SysColor(COLOR_WINDOWTEXT),
                        clCaptionText = SysColor(COLOR_CAPTIONTEXT), clActiveBorder = SysColor(COLOR_ACTIVEBORDER),
                        clInactiveBorder = SysColor(COLOR_INACTIVEBORDER),
                        clAppWorkSpace = SysColor(COLOR_APPWORKSPACE), clHighlight = SysColor(COLOR_HIGHLIGHT),
                        clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT), clBtnFace = SysColor(COLOR_BTNFACE),
                        clBtnShadow = SysColor(COLOR_BTNSHADOW), clGrayText = SysColor(COLOR_GRAYTEXT),
                        clBtnText = SysColor(COLOR_BTNTEXT),
                        clInactiveCaptionText = SysColor(COLOR_INACTIVECAPTIONTEXT),
                        clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT), cl3DDkShadow = SysColor(COLOR_3DDKSHADOW),
                        cl3DLight = SysColor(COLOR_3DLIGHT), clInfoText = SysColor(COLOR_INFOTEXT),
                        clInfoBk = SysColor(COLOR_INFOBK), clHotLight = SysColor(COLOR_HOTLIGHT),
                        clMenuHighlight = SysColor(COLOR_MENUHILIGHT), clMenuBar = SysColor(COLOR_MENUBAR);

COLORREF ColorToRGB(TColor color);
String ColorToString(TColor color);    // "clRed", "clBtnFace" or "$00BBGGRR"
TColor StringToColor(const String& s); // throws EConvertError

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = unsigned; // bit (1 << TFontStyle)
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
    void SetHandle(HFONT font); // takes the font's description
    String Name() const { return m_name; }
    void SetName(const String& name);
    int Height() const { return m_height; }
    void SetHeight(int height);
    int Size() const; // points at PixelsPerInch
    void SetSize(int size);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);
    int Charset() const { return m_charset; }
    void SetCharset(int charset);
    int PixelsPerInch = 96;
    void Assign(TPersistent* source) override;

private:
    void Changed() override;
    String m_name = u"Tahoma";
    int m_height = -11;
    TColor m_color = clWindowText;
    TFontStyles m_style = 0;
    int m_charset = DEFAULT_CHARSET;
    HFONT m_handle = nullptr;
};

class TPen : public TGraphicsObject {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    ~TPen() override;
    HPEN Handle();
    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    int Width() const { return m_width; }
    void SetWidth(int w);
    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle s);
    TPenMode Mode() const { return m_mode; }
    void SetMode(TPenMode m);
    void Assign(TPersistent* source) override;

private:
    void Changed() override;
    TColor m_color = clBlack;
    int m_width = 1;
    TPenStyle m_style = psSolid;
    TPenMode m_mode = pmCopy;
    HPEN m_handle = nullptr;
};

class TBitmap;

class TBrush : public TGraphicsObject {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    ~TBrush() override;
    HBRUSH Handle();
    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle s);
    TBitmap* Bitmap() const { return m_bitmap; }
    void SetBitmap(TBitmap* bitmap); // not owned
    void Assign(TPersistent* source) override;

private:
    void Changed() override;
    TColor m_color = clWhite;
    TBrushStyle m_style = bsSolid;
    TBitmap* m_bitmap = nullptr;
    HBRUSH m_handle = nullptr;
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
    void SetHandle(HDC dc); // the canvas draws on dc until the handle changes (not owned)
    bool HandleAllocated() const { return m_dc != nullptr; }
    TFont* Font() const { return m_font.get(); }
    TPen* Pen() const { return m_pen.get(); }
    TBrush* Brush() const { return m_brush.get(); }
    void SetFont(TFont* f) { m_font->Assign(f); }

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
    int LockCount() const { return m_lockCount; }
    // Deselects the canvas's objects from the DC (before the DC goes away).
    void Refresh();
    TNotifyEvent OnChange;

protected:
    virtual void CreateHandle() {}
    void RequiredState(bool pen, bool brush, bool font);

private:
    void ObjectChanged(TObject*);
    HDC m_dc = nullptr;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TPen> m_pen;
    std::unique_ptr<TBrush> m_brush;
    HGDIOBJ m_oldPen = nullptr, m_oldBrush = nullptr, m_oldFont = nullptr;
    HPEN m_selectedPen = nullptr;
    HBRUSH m_selectedBrush = nullptr;
    HFONT m_selectedFont = nullptr;
    CRITICAL_SECTION m_lock;
    int m_lockCount = 0;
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
    void SetHandle(HBITMAP bitmap); // takes ownership
    HBITMAP ReleaseHandle();        // hands the bitmap over; the TBitmap is empty afterwards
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
    HBITMAP m_bitmap = nullptr;
    std::unique_ptr<TCanvas> m_canvas;
    HDC m_dc = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
};

// Any picture format Qt reads, kept as an image (PNG, JPEG, GIF, ICO, ...).
class TRasterImage : public TGraphic {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TRasterImage(String format = u"png") : m_format(std::move(format)) {}
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    void Draw(TCanvas* canvas, const RECT& rect) override;
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    void Assign(TPersistent* source) override;
    const QImage& Image() const { return m_image; }
    void SetImage(const QImage& image) { m_image = image; }

private:
    String m_format;
    QImage m_image;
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
    TGraphic* Graphic() const { return m_graphic.get(); }
    // Copies it; a registered class's graphic into a new one of its class.
    void SetGraphic(TGraphic* graphic);
    TBitmap* Bitmap(); // the picture as a bitmap (made when it is something else)
    int Width() const { return m_graphic ? m_graphic->Width() : 0; }
    int Height() const { return m_graphic ? m_graphic->Height() : 0; }
    // By extension: a registered class, else .bmp gives a TBitmap and the other
    // formats a TRasterImage; throws for unknown or unreadable files.
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);
    void Assign(TPersistent* source) override;
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TGraphic> m_graphic;
};

// Images of one size kept side by side in one bitmap, drawn by index. The
// images live in a standard-controls image list, which controls that draw
// images themselves (tab controls) are given as Handle.
class TImageList : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TImageList(TComponent* owner);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetSize(int width, int height); // clears the list
    int Count() const;
    // The bitmap is cut into Width-wide images; with a mask, mask pixels that are white are transparent.
    int Add(TBitmap* image, TBitmap* mask);
    int AddMasked(TBitmap* image, TColor maskColor);
    int AddImage(const QImage& image);
    void Delete(int index);
    void Clear();
    void GetBitmap(int index, TBitmap* bitmap);
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    HIMAGELIST Handle() const { return m_handle.get(); }
    TNotifyEvent OnChange;

private:
    struct ListDeleter {
        void operator()(HIMAGELIST list) const;
    };
    QImage Image(int index) const;
    void Changed();
    int m_width = 16, m_height = 16;
    std::unique_ptr<IMAGELIST, ListDeleter> m_handle;
};

} // namespace vcl
