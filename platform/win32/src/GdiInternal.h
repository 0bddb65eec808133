// GDI objects and device contexts behind their handles.
#pragma once

#include <QPainter>

#include "Internal.h"

namespace win32 {

struct GdiObject {
    explicit GdiObject(int t) : type(t) {}
    virtual ~GdiObject() = default;
    int type;
    bool stock = false;
};

GdiObject* ObjectOf(HGDIOBJ handle); // null for a handle that is not live
void Register(GdiObject* object);

} // namespace win32

struct HPEN__ : win32::GdiObject {
    HPEN__() : GdiObject(OBJ_PEN) {}
    LOGPEN log;
};

struct HBRUSH__ : win32::GdiObject {
    HBRUSH__() : GdiObject(OBJ_BRUSH) {}
    LOGBRUSH log;
    QImage pattern; // BS_PATTERN
};

struct HFONT__ : win32::GdiObject {
    HFONT__() : GdiObject(OBJ_FONT) {}
    LOGFONTW log;
    QFont font;
};

struct HBITMAP__ : win32::GdiObject {
    HBITMAP__() : GdiObject(OBJ_BITMAP) {}
    QImage image; // Format_ARGB32_Premultiplied, raw 0xAARRGGBB words
    bool mono = false;
    HDC selectedIn = nullptr;
};

struct HRGN__ : win32::GdiObject {
    HRGN__() : GdiObject(OBJ_REGION) {}
    QRegion region;
};

namespace win32 {

struct DcState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF text = 0;
    COLORREF bk = RGB(255, 255, 255);
    COLORREF dcBrush = RGB(255, 255, 255);
    COLORREF dcPen = 0;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = 0;
    int polyFill = ALTERNATE;
    int stretchMode = COLORONCOLOR;
    POINT windowOrg, viewportOrg, brushOrg, pos;
    std::optional<QRegion> clip; // device coordinates
};

} // namespace win32

struct HDC__ {
    enum class Kind { Window, Client, Memory };
    Kind kind = Kind::Memory;
    HWND wnd = nullptr;
    HBITMAP bitmap = nullptr;
    std::unique_ptr<HBITMAP__> ownBitmap; // the 1x1 monochrome bitmap of a new memory DC
    bool fromGetDC = false;
    bool screen = false; // GetDC(null): reads what the top-level windows show
    win32::DcState st;
    std::vector<win32::DcState> saved;
    std::optional<QRegion> system; // device coordinates: paint region or GetDCEx region
};

namespace win32 {

// Where a DC draws: the image, the image position of device (0, 0), the clip
// in image coordinates, and the offset from logical to image coordinates.
struct Target {
    QImage* image = nullptr;
    QPoint origin;
    QRegion clip;
    QPoint offset;
    bool mono = false;
};

bool IsLiveDc(HDC dc);
bool Resolve(HDC dc, Target& t);
// A painter set up for logical coordinates with the DC's clip and raster mode.
void SetupPainter(QPainter& p, HDC dc, const Target& t);
QColor ColorFor(const Target& t, COLORREF c);
QRgb RgbFor(const Target& t, COLORREF c);
QPen PenFor(HDC dc, const Target& t);
QBrush BrushFor(HDC dc, HBRUSH brush, const Target& t);
HBITMAP__* BitmapOf(HGDIOBJ handle);
QFont DcFont(HDC dc);
HDC NewDc(HDC__::Kind kind, HWND wnd);
void FreeDc(HDC dc);

// A caption as it shows: '&' prefixes removed ("&&" stands for '&'), and
// which character is underlined (-1 for none, or with DT_HIDEPREFIX).
struct TextLine {
    QString text;
    int underline = -1;
};
TextLine StripPrefix(const QString& s, UINT format);

} // namespace win32
