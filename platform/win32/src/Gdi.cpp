// GDI objects (pens, brushes, fonts, bitmaps, regions), DC state and the
// drawing calls, on QPainter over the window surfaces and bitmap images.
#include <QFontMetrics>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "GdiInternal.h"
#include "base/WString.h"

namespace win32 {
namespace {

// Pictures are decoded and drawn off the GUI thread too (thumbnail threads
// make their own bitmaps and DCs), so the registries are shared between
// threads: every look-up and change holds this lock.
std::mutex& RegistryLock()
{
    // Allocated once and never destroyed, so code running during static destruction can still take
    // the lock. It is not recursive: a function that holds it must not call ObjectOf, IsLiveDc or
    // Register, which take it themselves.
    static auto& lock = *new std::mutex;
    return lock;
}

// Holds the address of each object whose handle currently counts as valid. A handle is checked by
// looking its value up in this set, so an unknown pointer is turned down without being
// dereferenced.
std::set<const void*>& LiveObjects()
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& live = *new std::set<const void*>{};
    return live;
}

// DCs have a set of their own because an HDC is not looked up as a GdiObject. Code that receives a
// handle of unknown kind, such as GetObjectType, has to ask both sets.
std::set<const void*>& LiveDcs()
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& live = *new std::set<const void*>{};
    return live;
}

// Turns a freshly made object into one that DeleteObject reports as deleted but leaves alone. The
// flag is set before Register, so another thread cannot find the object while it still looks
// deletable.
template <typename T>
T* Stock(T* object)
{
    object->stock = true;
    Register(object);
    return object;
}

// Builds the pen without registering it. Until the caller passes it to Register or Stock, ObjectOf
// does not know the handle, and SelectObject and DeleteObject refuse it.
HPEN MakePen(int style, int width, COLORREF c)
{
    auto* p = new HPEN__;
    p->log.lopnStyle = static_cast<UINT>(style);
    p->log.lopnWidth.x = width;
    p->log.lopnColor = c;
    return p;
}

// The meaning of hatch depends on the style: a hatch index for BS_HATCHED, the bitmap handle for
// BS_PATTERN, and 0 for the other brushes made here. Like MakePen, it leaves registration to the
// caller.
HBRUSH MakeBrush(UINT style, COLORREF c, ULONG_PTR hatch)
{
    auto* b = new HBRUSH__;
    b->log = LOGBRUSH{style, c, hatch};
    return b;
}

HFONT MakeFont(const LOGFONTW& lf);

// Makes each stock object on its first request and then returns the same pointer. PenFor and
// BrushFor depend on that identity, as they recognise DC_PEN and DC_BRUSH by comparing addresses.
// An index outside 0 to 19, or one without a case, gives null.
HGDIOBJ StockObject(int index)
{
    static HGDIOBJ objects[20] = {};
    if (index < 0 || index >= 20) return nullptr;
    if (!objects[index]) {
        switch (index) {
        case WHITE_BRUSH: objects[index] = Stock(MakeBrush(BS_SOLID, RGB(255, 255, 255), 0)); break;
        case LTGRAY_BRUSH: objects[index] = Stock(MakeBrush(BS_SOLID, RGB(192, 192, 192), 0)); break;
        case GRAY_BRUSH: objects[index] = Stock(MakeBrush(BS_SOLID, RGB(128, 128, 128), 0)); break;
        case DKGRAY_BRUSH: objects[index] = Stock(MakeBrush(BS_SOLID, RGB(64, 64, 64), 0)); break;
        case BLACK_BRUSH: objects[index] = Stock(MakeBrush(BS_SOLID, 0, 0)); break;
        case NULL_BRUSH: objects[index] = Stock(MakeBrush(BS_NULL, 0, 0)); break;
        case WHITE_PEN: objects[index] = Stock(MakePen(PS_SOLID, 1, RGB(255, 255, 255))); break;
        case BLACK_PEN: objects[index] = Stock(MakePen(PS_SOLID, 1, 0)); break;
        case NULL_PEN: objects[index] = Stock(MakePen(PS_NULL, 0, 0)); break;
        case SYSTEM_FONT:
        // Both indexes share this recipe but fill their own slots, so they yield two distinct
        // handles. The negative height asks for a character size, which MakeFont turns into 11
        // pixels.
        case DEFAULT_GUI_FONT: {
            LOGFONTW lf;
            lf.lfHeight = -11;
            base::WStrCopy(lf.lfFaceName, LF_FACESIZE, u"Tahoma");
            objects[index] = Stock(MakeFont(lf));
            break;
        }
        case DC_BRUSH: objects[index] = Stock(MakeBrush(BS_SOLID, RGB(255, 255, 255), 0)); break;
        case DC_PEN: objects[index] = Stock(MakePen(PS_SOLID, 1, 0)); break;
        default: return nullptr;
        }
    }
    return objects[index];
}

// Translates the LOGFONT into a QFont once, when the object is made, and keeps the original record
// beside it for GetObjectW. The result is not registered yet. An empty face name falls back to
// Tahoma.
HFONT MakeFont(const LOGFONTW& lf)
{
    auto* f = new HFONT__;
    f->log = lf;
    QFont q;
    std::u16string face(base::View(lf.lfFaceName));
    q.setFamily(face.empty() ? QStringLiteral("Tahoma") : QString::fromStdU16String(face));
    q.setStyleHint(QFont::SansSerif);
    int h = lf.lfHeight;
    // A negative height is the character height without internal leading, which corresponds to
    // Qt's pixel size, so only the sign is dropped.
    if (h < 0) {
        q.setPixelSize(-h);
    } else if (h > 0) {
        // A positive height is the height of the whole cell. The font is first set to h pixels and
        // measured, then scaled by h over the measured height. With h = 20 and a measured height
        // of 24, MulDiv(20, 20, 24) rounds 16.67 to a pixel size of 17. Both maxima keep the
        // divisor and the size at 1 or more.
        q.setPixelSize(h);
        QFontMetrics fm(q);
        int cell = std::max(1, fm.height());
        q.setPixelSize(std::max(1, MulDiv(h, h, cell)));
    } else {
        q.setPixelSize(12);
    }
    // A weight of 0 means no preference and leaves Qt's default. Other positive values are held
    // within 100 to 900 before the cast.
    if (lf.lfWeight > 0) q.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
    q.setItalic(lf.lfItalic != 0);
    q.setUnderline(lf.lfUnderline != 0);
    q.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        q.setStyleStrategy(QFont::NoAntialias);
    else if (lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY)
        q.setStyleStrategy(QFont::PreferAntialias);
    f->font = q;
    return f;
}

void InitDc(HDC dc)
{
    dc->st.pen = static_cast<HPEN>(StockObject(BLACK_PEN));
    dc->st.brush = static_cast<HBRUSH>(StockObject(WHITE_BRUSH));
    dc->st.font = static_cast<HFONT>(StockObject(SYSTEM_FONT));
    // The lock is taken only after the stock objects have been fetched, because StockObject may
    // create one and Register it under the same non-recursive mutex. Taking it earlier would
    // deadlock on first use. Registering last also means the DC becomes valid with its pen, brush
    // and font in place.
    std::lock_guard hold(RegistryLock());
    LiveDcs().insert(dc);
}

// Draws one 8 by 8 tile that the brush repeats. Straight lines sit on the last row or column, so
// neighbouring tiles give one line every 8 pixels, and diagonals run from corner to corner and
// join up. For HS_BDIAGONAL, pixel (2, 5) is set because 2 == 7 - 5. An unknown hatch gives a tile
// of plain background.
QImage HatchImage(int hatch, QRgb fore, QRgb back)
{
    QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
    img.fill(back);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            switch (hatch) {
            case HS_HORIZONTAL: on = y == 7; break;
            case HS_VERTICAL: on = x == 7; break;
            case HS_FDIAGONAL: on = x == y; break;
            case HS_BDIAGONAL: on = x == 7 - y; break;
            case HS_CROSS: on = x == 7 || y == 7; break;
            case HS_DIAGCROSS: on = x == y || x == 7 - y; break;
            default: break;
            }
            if (on) img.setPixel(x, y, fore);
        }
    return img;
}

// Only the two modes that depend on the destination need a Qt raster operation. R2_BLACK and
// R2_WHITE are handled in PenFor by replacing the colour, and R2_NOP by the null checks below; the
// remaining modes draw as a plain copy.
QPainter::CompositionMode ModeFor(int rop2)
{
    switch (rop2) {
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// R2_NOP counts as having no pen, so callers skip the stroke altogether. The brush test below
// treats it the same way.
bool PenIsNull(HDC dc)
{
    return !dc->st.pen || dc->st.pen->log.lopnStyle == PS_NULL || dc->st.rop2 == R2_NOP;
}
bool BrushIsNull(HDC dc)
{
    return !dc->st.brush || dc->st.brush->log.lbStyle == BS_NULL || dc->st.rop2 == R2_NOP;
}
// A width of 0 is GDI's thinnest pen and counts as one pixel, as does a missing pen.
int PenWidth(HDC dc)
{
    return dc->st.pen ? std::max<int>(1, dc->st.pen->log.lopnWidth.x) : 1;
}
// Picks out the strokes that are one pixel wide and unbroken. These are plotted by CosmeticLine or
// filled as strips, so the exact pixels are decided in this code and not by QPainter's line rules.
bool CosmeticSolid(HDC dc)
{
    return dc->st.pen && PenWidth(dc) == 1 &&
           (dc->st.pen->log.lopnStyle == PS_SOLID || dc->st.pen->log.lopnStyle == PS_INSIDEFRAME);
}

// Cosmetic line from a to b, the end point left out, as GDI draws it.
void CosmeticLine(QPainter& p, QPoint a, QPoint b)
{
    QVector<QPoint> pts;
    int dx = std::abs(b.x() - a.x()), sx = a.x() < b.x() ? 1 : -1;
    int dy = -std::abs(b.y() - a.y()), sy = a.y() < b.y() ? 1 : -1;
    // Bresenham's algorithm, with dy kept negative so one error term serves both axes. From (0, 0)
    // to (3, 1), err starts at 3 - 1 = 2 and the loop collects (0, 0), (1, 0) and (2, 1), then
    // stops on reaching (3, 1) without adding it.
    int err = dx + dy;
    QPoint c = a;
    while (c != b) {
        pts.push_back(c);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            c.rx() += sx;
        }
        if (e2 <= dx) {
            err += dx;
            c.ry() += sy;
        }
    }
    // When both ends are the same point the loop does not run and nothing is drawn, which follows
    // from leaving out the end point.
    if (!pts.isEmpty()) p.drawPoints(pts.data(), static_cast<int>(pts.size()));
}

// Draws a frame that belongs to the rectangle r. Solid one-pixel pens and PS_INSIDEFRAME pens are
// filled as four strips lying wholly inside r; other pens go through QPainter, whose wide strokes
// are centred on the edge.
void StrokeFrame(QPainter& p, HDC dc, const Target& t, QRect r)
{
    if (PenIsNull(dc) || r.isEmpty()) return;
    if (CosmeticSolid(dc) || dc->st.pen->log.lopnStyle == PS_INSIDEFRAME) {
        // The strip width is capped by the size of the rectangle, so a thick pen on a small
        // rectangle fills it and does not spill over. A width of 10 on a 6 by 4 rectangle becomes
        // 4.
        int w = std::min({PenWidth(dc), r.width(), r.height()});
        QBrush b(PenFor(dc, t).color());
        p.fillRect(QRect(r.left(), r.top(), r.width(), w), b);
        p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), b);
        p.fillRect(QRect(r.left(), r.top(), w, r.height()), b);
        p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), b);
        return;
    }
    p.setPen(PenFor(dc, t));
    p.setBrush(Qt::NoBrush);
    // QPainter::drawRect strokes its right and bottom lines one pixel beyond the rectangle's own
    // size. A 10 pixel wide r is therefore passed as 9, which puts the vertical lines on columns 0
    // and 9.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

// Common path of the drawing calls that use QPainter: resolve the DC to an image, clip and offset,
// prepare the painter, then run the callback. The callback works in logical coordinates, as the
// painter is already translated. It does not run at all, and the result is false, when the DC has
// no usable target.
bool WithPainter(HDC dc, const std::function<void(QPainter&, const Target&)>& draw)
{
    Target t;
    if (!Resolve(dc, t)) return FALSE;
    QPainter p(t.image);
    SetupPainter(p, dc, t);
    draw(p, t);
    return TRUE;
}

} // namespace

void Register(GdiObject* object)
{
    std::lock_guard hold(RegistryLock());
    LiveObjects().insert(object);
}

// Returns the object only while it is registered, and null for a null or deleted handle. The lock
// covers just the look-up, so the caller must see to it that no other thread deletes the object
// while the pointer is in use.
GdiObject* ObjectOf(HGDIOBJ handle)
{
    std::lock_guard hold(RegistryLock());
    if (!handle || !LiveObjects().count(handle)) return nullptr;
    return static_cast<GdiObject*>(handle);
}

HBITMAP__* BitmapOf(HGDIOBJ handle)
{
    GdiObject* o = ObjectOf(handle);
    return o && o->type == OBJ_BITMAP ? static_cast<HBITMAP__*>(o) : nullptr;
}

bool IsLiveDc(HDC dc)
{
    std::lock_guard hold(RegistryLock());
    return dc && LiveDcs().count(dc);
}

// Creates and registers a DC with default stock objects selected. A memory DC also gets a 1 by 1
// monochrome bitmap, so that it has something to draw on before the program selects its own. The
// DC owns that bitmap, and FreeDc must release it.
HDC NewDc(HDC__::Kind kind, HWND wnd)
{
    auto* dc = new HDC__;
    dc->kind = kind;
    dc->wnd = wnd;
    InitDc(dc);
    if (kind == HDC__::Kind::Memory) {
        dc->ownBitmap = std::make_unique<HBITMAP__>();
        dc->ownBitmap->image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        dc->ownBitmap->image.fill(0xFF000000);
        // This flag matters beyond the single pixel: CreateCompatibleBitmap copies it, so a bitmap
        // made from a fresh memory DC is monochrome, as in GDI.
        dc->ownBitmap->mono = true;
        // Selecting the bitmap a new DC came with back is how a program takes
        // its own bitmap out to delete it: the handle has to be live for that.
        dc->ownBitmap->stock = true;
        dc->ownBitmap->selectedIn = dc;
        Register(dc->ownBitmap.get());
        dc->bitmap = dc->ownBitmap.get();
    }
    return dc;
}

// Takes the DC apart in dependency order: first the program's bitmap is released, then the handles
// leave the registries, then the memory goes. A handle that is not live is ignored, so a repeated
// call does nothing.
void FreeDc(HDC dc)
{
    if (!IsLiveDc(dc)) return;
    // Clears the mark on the program's bitmap, which DeleteObject would otherwise go on refusing
    // to delete. The bitmap is looked up in the registry before it is written to.
    if (dc->bitmap && dc->bitmap != dc->ownBitmap.get() && BitmapOf(dc->bitmap)) dc->bitmap->selectedIn = nullptr;
    {
        std::lock_guard hold(RegistryLock());
        // The DC's own bitmap dies with the DC, so its address has to leave the set first;
        // otherwise the handle would still pass ObjectOf after the memory was freed.
        if (dc->ownBitmap) LiveObjects().erase(dc->ownBitmap.get());
        LiveDcs().erase(dc);
    }
    delete dc;
}

namespace {
// The screen as the program's windows make it up: every visible top-level
// surface at its place, the lowest first, within its shape.
void ComposeScreen(QImage& image)
{
    QSize size(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // The image is kept between calls and replaced only when the screen size has changed. It is
    // filled with opaque black each time, so areas without a window come out black.
    if (image.size() != size) image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    QPainter p(&image);
    const auto& tops = TopLevels();
    // The list starts with the topmost window, so walking it backwards paints the lowest first and
    // lets higher windows cover it.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        HWND t = *it;
        if (!(t->style & WS_VISIBLE) || t->minimized) continue;
        p.save();
        QPoint at(t->rect.left, t->rect.top);
        // The window's shape is relative to its own corner and has to be moved to the window's
        // place on the screen. The surrounding save and restore keep this clip and the opacity
        // from reaching the next window.
        if (t->region) p.setClipRegion(t->region->translated(at));
        // Alpha runs from 0 to 255 and Qt expects 0 to 1; an alpha of 51 gives an opacity of 0.2.
        p.setOpacity(t->alpha / 255.0);
        p.drawImage(at, t->surface);
        p.restore();
    }
}
} // namespace

// Works out where drawing on a DC lands: the image, the DC's origin in it, the clip in image
// coordinates, and the offset from logical to image coordinates. It fails for a dead DC, a memory
// DC without an image, or a window that no longer exists. The target points into the bitmap or
// surface, so it should be used at once and not kept.
bool Resolve(HDC dc, Target& t)
{
    if (!IsLiveDc(dc)) return false;
    // A screen DC is recomposed on each call, so it shows the windows as they are now, and
    // whatever was drawn into its image before is overwritten.
    if (dc->screen) ComposeScreen(dc->ownBitmap->image);
    if (dc->kind == HDC__::Kind::Memory) {
        HBITMAP__* b = dc->bitmap;
        if (!b || b->image.isNull()) return false;
        t.image = &b->image;
        t.origin = QPoint();
        t.clip = QRegion(b->image.rect());
        t.mono = b->mono;
    } else {
        if (!IsLive(dc->wnd)) return false;
        // A child window has no image of its own in this path. It draws on the surface of its
        // top-level window, and origin and clip confine it to its own part.
        HWND top = TopLevelOf(dc->wnd);
        t.image = &top->surface;
        bool client = dc->kind == HDC__::Kind::Client;
        t.origin = (client ? ClientRectInTop(dc->wnd) : WindowRectInTop(dc->wnd)).topLeft();
        t.clip = VisibleRegion(dc->wnd, client) & QRegion(top->surface.rect());
    }
    // Both clips are stored relative to the DC's origin, in device units. They are therefore moved
    // by origin and not by offset, and changing the window or viewport origin later does not shift
    // them.
    if (dc->system) t.clip &= dc->system->translated(t.origin);
    if (dc->st.clip) t.clip &= dc->st.clip->translated(t.origin);
    // Adding offset to a logical point gives the image pixel. With origin (10, 20), viewport
    // origin (5, 0) and window origin (0, 8), offset is (15, 12), so logical (0, 0) lands on pixel
    // (15, 12).
    t.offset = t.origin + QPoint(dc->st.viewportOrg.x - dc->st.windowOrg.x, dc->st.viewportOrg.y - dc->st.windowOrg.y);
    return true;
}

void SetupPainter(QPainter& p, HDC dc, const Target& t)
{
    // The clip is in image coordinates, and QPainter reads a clip region through the transform in
    // force at that moment. It has to be set before translate, or it would be shifted by the
    // offset a second time.
    p.setClipRegion(t.clip);
    p.translate(t.offset);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(ModeFor(dc->st.rop2));
}

QRgb RgbFor(const Target& t, COLORREF c)
{
    if (t.mono) {
        // On a monochrome target each colour becomes black or white by weighted brightness. The
        // weights add up to 100, so the sum runs to 25500 and 12750 is the middle. Pure red gives
        // 255 * 30 = 7650 and turns black; pure green gives 15045 and turns white.
        int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
        return lum >= 12750 ? 0xFFFFFFFF : 0xFF000000;
    }
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

QColor ColorFor(const Target& t, COLORREF c)
{
    return QColor::fromRgb(RgbFor(t, c));
}
QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
COLORREF FromQRgb(QRgb rgb)
{
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Builds the Qt pen from the selected pen and the DC state. The DC_PEN stock object takes its
// colour from the DC, and R2_BLACK and R2_WHITE override whichever colour was found. The colour
// then goes through ColorFor, so it suits a monochrome target too.
QPen PenFor(HDC dc, const Target& t)
{
    HPEN pen = dc->st.pen;
    if (!pen || pen->log.lopnStyle == PS_NULL) return QPen(Qt::NoPen);
    COLORREF c = pen == StockObject(DC_PEN) ? dc->st.dcPen : pen->log.lopnColor;
    if (dc->st.rop2 == R2_BLACK)
        c = 0;
    else if (dc->st.rop2 == R2_WHITE)
        c = RGB(255, 255, 255);
    QPen q(ColorFor(t, c));
    int w = pen->log.lopnWidth.x;
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the transform. Wider pens get round
    // caps, which LineTo replaces with flat ones.
    q.setWidth(w <= 1 ? 0 : w);
    q.setCapStyle(w <= 1 ? Qt::SquareCap : Qt::RoundCap);
    switch (pen->log.lopnStyle) {
    case PS_DASH: q.setStyle(Qt::DashLine); break;
    case PS_DOT: q.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: q.setStyle(Qt::DashDotDotLine); break;
    default: break;
    }
    return q;
}

// Turns a brush handle into a Qt brush for this target. The handle is dereferenced without a
// registry check, so callers pass either the DC's selected brush or one they have checked.
// DC_BRUSH is compared first because its colour lives in the DC and not in the object.
QBrush BrushFor(HDC dc, HBRUSH brush, const Target& t)
{
    if (!brush || brush->log.lbStyle == BS_NULL) return QBrush(Qt::NoBrush);
    if (brush == StockObject(DC_BRUSH)) return QBrush(ColorFor(t, dc->st.dcBrush));
    if (brush->log.lbStyle == BS_PATTERN && !brush->pattern.isNull()) {
        QBrush b(brush->pattern);
        // Shifts the tile so that its corner falls on the brush origin. Without this, tiles would
        // start at the painter's origin whatever SetBrushOrgEx had set.
        b.setTransform(QTransform::fromTranslate(dc->st.brushOrg.x, dc->st.brushOrg.y));
        return b;
    }
    if (brush->log.lbStyle == BS_HATCHED) {
        // With an opaque background the gaps between hatch lines get the background colour;
        // otherwise they get alpha 0 and what is already there shows through. RgbFor returns
        // opaque colours, so the lines themselves cover fully.
        QRgb back = dc->st.bkMode == OPAQUE ? RgbFor(t, dc->st.bk) : 0;
        QBrush b(HatchImage(static_cast<int>(brush->log.lbHatch), RgbFor(t, brush->log.lbColor), back));
        b.setTransform(QTransform::fromTranslate(dc->st.brushOrg.x, dc->st.brushOrg.y));
        return b;
    }
    return QBrush(ColorFor(t, brush->log.lbColor));
}

QFont DcFont(HDC dc)
{
    return dc->st.font ? dc->st.font->font : static_cast<HFONT>(StockObject(SYSTEM_FONT))->font;
}

// Returns a copy of the region, or an empty one when the handle is not a live region. A caller
// that must tell those two apart should use RgnOf.
QRegion RegionOf(HRGN region)
{
    GdiObject* o = ObjectOf(region);
    return o && o->type == OBJ_REGION ? static_cast<HRGN__*>(o)->region : QRegion();
}

void SetRegionOf(HRGN region, const QRegion& value)
{
    GdiObject* o = ObjectOf(region);
    if (o && o->type == OBJ_REGION) static_cast<HRGN__*>(o)->region = value;
}

// Checks the handle, unlike DcFont, and falls back to the system font, so text code gets a usable
// font even from a null or deleted handle.
QFont FontOf(HFONT font)
{
    GdiObject* o = ObjectOf(font);
    return o && o->type == OBJ_FONT ? static_cast<HFONT__*>(o)->font
                                    : static_cast<HFONT>(StockObject(SYSTEM_FONT))->font;
}

// The pointer leads into the bitmap object itself: writing through it changes the bitmap, and it
// ends with the bitmap's deletion.
QImage* BitmapImage(HBITMAP bitmap)
{
    HBITMAP__* b = BitmapOf(bitmap);
    return b ? &b->image : nullptr;
}

HBITMAP BitmapFromImage(const QImage& image)
{
    auto* b = new HBITMAP__;
    // Bitmaps are kept in this one 32-bit format because SetPixel, GetPixel, ForPixels and the DIB
    // functions read image rows directly as 4-byte pixels. The caller owns the new handle and
    // frees it with DeleteObject.
    b->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Register(b);
    return b;
}

} // namespace win32

using namespace win32;

// ---- Objects ----
HGDIOBJ GetStockObject(int index)
{
    return StockObject(index);
}

HPEN CreatePen(int style, int width, COLORREF c)
{
    HPEN p = MakePen(style, width, c);
    Register(p);
    return p;
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF c)
{
    HBRUSH b = MakeBrush(BS_SOLID, c, 0);
    Register(b);
    return b;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF c)
{
    HBRUSH b = MakeBrush(BS_HATCHED, c, static_cast<ULONG_PTR>(hatch));
    Register(b);
    return b;
}

HBRUSH CreatePatternBrush(HBITMAP pattern)
{
    HBITMAP__* bm = BitmapOf(pattern);
    if (!bm) return nullptr;
    HBRUSH b = MakeBrush(BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(pattern));
    // The brush keeps its own converted copy, so the bitmap may be changed or deleted afterwards.
    // RGB32 carries no transparency, so each pixel of the tile paints opaquely.
    b->pattern = bm->image.convertToFormat(QImage::Format_RGB32);
    Register(b);
    return b;
}

// lbHatch is read according to the style: as a hatch index for BS_HATCHED and as a bitmap handle
// for BS_PATTERN. A pattern whose bitmap is not live gives null; styles without a case become
// solid brushes of lbColor.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb) return nullptr;
    switch (lb->lbStyle) {
    case BS_NULL: {
        HBRUSH b = MakeBrush(BS_NULL, 0, 0);
        Register(b);
        return b;
    }
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: return CreateSolidBrush(lb->lbColor);
    }
}

// Keeps one brush per system colour, made on the first request. They are stock objects, so a
// program that deletes one gets TRUE and the shared brush survives for FillRect and the control
// drawing below.
HBRUSH GetSysColorBrush(int index)
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& brushes = *new std::map<int, HBRUSH>{};
    auto it = brushes.find(index);
    if (it != brushes.end()) return it->second;
    HBRUSH b = Stock(MakeBrush(BS_SOLID, GetSysColor(index), 0));
    brushes[index] = b;
    return b;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf)
{
    if (!lf) return nullptr;
    HFONT f = MakeFont(*lf);
    Register(f);
    return f;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitch,
                  LPCWSTR face)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
    base::WStrCopy(lf.lfFaceName, LF_FACESIZE, base::View(face));
    return CreateFontIndirectW(&lf);
}

// An unknown handle fails. A stock object reports success but stays, and that includes the bitmap
// a memory DC owns, which FreeDc releases. A bitmap still selected into a DC is refused until
// another takes its place; pens, brushes and fonts have no such guard, so they must be deselected
// first.
BOOL DeleteObject(HGDIOBJ handle)
{
    GdiObject* o = ObjectOf(handle);
    if (!o) return FALSE;
    if (o->stock) return TRUE;
    if (o->type == OBJ_BITMAP && static_cast<HBITMAP__*>(o)->selectedIn) return FALSE;
    {
        std::lock_guard hold(RegistryLock());
        // The handle leaves the registry before the memory is freed, so no look-up can return an
        // object that is being destroyed.
        LiveObjects().erase(handle);
    }
    delete o;
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle)
{
    if (IsLiveDc(static_cast<HDC>(handle)))
        return static_cast<HDC>(handle)->kind == HDC__::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
    GdiObject* o = ObjectOf(handle);
    return o ? static_cast<DWORD>(o->type) : 0;
}

// Puts the object into the DC and returns the one it replaces, which callers keep to put back
// later. The DC does not take ownership. A dead DC or an unknown handle changes nothing and
// returns null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle)
{
    GdiObject* o = ObjectOf(handle);
    if (!IsLiveDc(dc) || !o) return nullptr;
    switch (o->type) {
    case OBJ_PEN: return std::exchange(dc->st.pen, static_cast<HPEN>(o));
    case OBJ_BRUSH: return std::exchange(dc->st.brush, static_cast<HBRUSH>(o));
    case OBJ_FONT: return std::exchange(dc->st.font, static_cast<HFONT>(o));
    case OBJ_BITMAP: {
        auto* b = static_cast<HBITMAP__*>(o);
        // Bitmaps go into memory DCs only, and into one at a time. A screen DC keeps the bitmap it
        // owns, because Resolve composes the screen into that one.
        if (dc->kind != HDC__::Kind::Memory || dc->screen || (b->selectedIn && b->selectedIn != dc)) return nullptr;
        HBITMAP old = dc->bitmap;
        // The old bitmap is released before the new one is marked. If both are the same bitmap,
        // this order leaves it marked as selected; the reverse would clear the mark. The DC's own
        // bitmap stays tied to the DC.
        if (old && old != dc->ownBitmap.get()) old->selectedIn = nullptr;
        dc->bitmap = b;
        b->selectedIn = dc;
        return old;
    }
    // For a region the result is not a handle but the clip's complexity code. SelectClipRgn copies
    // the region, so the caller may delete it right away.
    case OBJ_REGION: return reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(SelectClipRgn(dc, static_cast<HRGN>(o))));
    default: return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    if (!IsLiveDc(dc)) return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
    }
}

int GetObjectW(HGDIOBJ handle, int size, void* buffer)
{
    GdiObject* o = ObjectOf(handle);
    if (!o) return 0;
    // Without a buffer, put returns the size needed. With one it copies as much as fits and
    // returns that count, so a small buffer receives a truncated record.
    auto put = [&](const auto& value) {
        int n = static_cast<int>(sizeof(value));
        if (!buffer) return n;
        n = std::min(n, size);
        std::memcpy(buffer, &value, static_cast<size_t>(n));
        return n;
    };
    switch (o->type) {
    case OBJ_PEN: return put(static_cast<HPEN__*>(o)->log);
    case OBJ_BRUSH: return put(static_cast<HBRUSH__*>(o)->log);
    case OBJ_FONT: return put(static_cast<HFONT__*>(o)->log);
    case OBJ_BITMAP: {
        auto* b = static_cast<HBITMAP__*>(o);
        BITMAP bm;
        bm.bmWidth = b->image.width();
        bm.bmHeight = b->image.height();
        bm.bmBitsPixel = b->mono ? 1 : 32;
        // Monochrome rows are reported at one bit per pixel, padded to 16 bits: a width of 17
        // needs two words, so 4 bytes. The image itself holds 32 bits per pixel, which is why
        // bmBits is null for such bitmaps.
        bm.bmWidthBytes = b->mono ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
        bm.bmBits = b->mono ? nullptr : b->image.bits();
        return put(bm);
    }
    default: return 0;
    }
}

// ---- Bitmaps ----
HBITMAP CreateCompatibleBitmap(HDC dc, int w, int h)
{
    auto* b = new HBITMAP__;
    // A width or height below 1 is raised to 1, so the call still returns a bitmap that can be
    // drawn on.
    b->image = QImage(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    b->image.fill(0xFF000000);
    // The new bitmap takes its depth from the one selected in a memory DC. A window or screen DC,
    // or a dead handle, gives a 32-bit bitmap.
    b->mono = IsLiveDc(dc) && dc->kind == HDC__::Kind::Memory && !dc->screen && dc->bitmap && dc->bitmap->mono;
    Register(b);
    return b;
}

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits)
{
    if (w <= 0 || h <= 0) return nullptr;
    auto* b = new HBITMAP__;
    b->image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    // Monochrome bitmaps start as opaque black, the others as fully transparent, until pixels are
    // supplied or drawn.
    b->image.fill(bpp == 1 ? 0xFF000000 : 0);
    b->mono = bpp == 1;
    if (bits) {
        const auto* src = static_cast<const BYTE*>(bits);
        if (bpp == 1) {
            // Source rows are packed bits padded to 16 bits, with the leftmost pixel in the
            // highest bit. Pixel 10 of a row is in byte 1 under the mask 0x80 >> 2 = 0x20. Set
            // bits become white and clear bits keep the black fill.
            int stride = ((w + 15) / 16) * 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (src[y * stride + x / 8] & (0x80 >> (x % 8))) b->image.setPixel(x, y, 0xFFFFFFFF);
        } else if (bpp == 32) {
            // 32-bit source rows follow each other without padding, w * 4 bytes each. They are
            // copied row by row, as the image's rows are reached through scanLine.
            for (int y = 0; y < h; ++y)
                std::memcpy(b->image.scanLine(y), src + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
        }
    }
    Register(b);
    return b;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD)
{
    if (!info || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0) return nullptr;
    if (info->bmiHeader.biBitCount != 32 && info->bmiHeader.biBitCount != 24) return nullptr;
    auto* b = new HBITMAP__;
    b->image = QImage(info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight), QImage::Format_ARGB32_Premultiplied);
    b->image.fill(0);
    // Hands the program a direct pointer to the image's pixels, so its writes appear in the bitmap
    // without another call. It holds only as long as the image keeps its buffer: assigning a new
    // image, or writing to it while another QImage shares the data, would make Qt use a different
    // buffer.
    if (bits) *bits = b->image.bits();
    Register(b);
    return b;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT)
{
    HBITMAP__* b = BitmapOf(bitmap);
    if (!b || !info) return 0;
    int w = b->image.width();
    int h = b->image.height();
    // Without a buffer this is a query: the header receives the size and a depth of 32, and no
    // pixels are copied.
    if (!bits) {
        info->bmiHeader.biWidth = w;
        info->bmiHeader.biHeight = h;
        info->bmiHeader.biBitCount = 32;
        info->bmiHeader.biSizeImage = static_cast<DWORD>(w * h * 4);
        return h;
    }
    bool topDown = info->bmiHeader.biHeight < 0;
    int copied = 0;
    for (UINT i = 0; i < lines && static_cast<int>(start + i) < h; ++i, ++copied) {
        int row = static_cast<int>(start + i);
        int srcY = topDown ? row : h - 1 - row;
        std::memcpy(static_cast<BYTE*>(bits) + static_cast<size_t>(i) * w * 4, b->image.constScanLine(srcY),
                    static_cast<size_t>(w) * 4);
    }
    return copied;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT)
{
    HBITMAP__* b = BitmapOf(bitmap);
    if (!b || !info || !bits || info->bmiHeader.biBitCount != 32) return 0;
    // The narrower of image and source decides how much of a row is copied, while the source still
    // advances by its own full width. A source 100 wide on a 60 wide image copies 240 bytes per
    // row and steps 400.
    int w = std::min<int>(b->image.width(), info->bmiHeader.biWidth);
    int h = b->image.height();
    bool topDown = info->bmiHeader.biHeight < 0;
    int copied = 0;
    for (UINT i = 0; i < lines && static_cast<int>(start + i) < h; ++i, ++copied) {
        int row = static_cast<int>(start + i);
        int dstY = topDown ? row : h - 1 - row;
        std::memcpy(b->image.scanLine(dstY),
                    static_cast<const BYTE*>(bits) + static_cast<size_t>(i) * info->bmiHeader.biWidth * 4,
                    static_cast<size_t>(w) * 4);
    }
    return copied;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size)
{
    HBITMAP__* b = BitmapOf(bitmap);
    if (!b || !size) return FALSE;
    *size = SIZE{b->image.width(), b->image.height()};
    return TRUE;
}

// ---- DCs ----
HDC CreateCompatibleDC(HDC)
{
    return NewDc(HDC__::Kind::Memory, nullptr);
}
BOOL DeleteDC(HDC dc)
{
    if (!IsLiveDc(dc)) return FALSE;
    // The window has to be read before FreeDc, which deletes the DC. The flush afterwards brings
    // what was drawn through this DC to the screen.
    HWND wnd = dc->kind != HDC__::Kind::Memory ? dc->wnd : nullptr;
    FreeDc(dc);
    if (IsLive(wnd)) FlushToScreen(wnd);
    return TRUE;
}

// Saves a copy of the attributes and returns the new depth, counted from 1, which RestoreDC
// accepts as a level. The selected bitmap lies outside this state, so saving and restoring do not
// affect it.
int SaveDC(HDC dc)
{
    if (!IsLiveDc(dc)) return 0;
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int saved)
{
    if (!IsLiveDc(dc) || dc->saved.empty()) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // A negative number counts back from the latest save and a positive one names a level. With
    // three saves, -1 gives index 2 and level 2 gives index 1. The restored entry and all later
    // ones are then dropped, so each level can be restored once.
    int index = saved < 0 ? n + saved : saved - 1;
    if (index < 0 || index >= n) return FALSE;
    dc->st = dc->saved[static_cast<size_t>(index)];
    dc->saved.resize(static_cast<size_t>(index));
    return TRUE;
}

// ---- Attributes ----
namespace {
// Shared body of the attribute setters: stores the value and returns the previous one, or returns
// the caller's failure value if the DC is not live. The value itself is not checked.
template <typename T>
T Swap(HDC dc, T DcState::*field, T value, T fail)
{
    return IsLiveDc(dc) ? std::exchange(dc->st.*field, value) : fail;
}
template <typename T>
T Read(HDC dc, T DcState::*field, T fail)
{
    return IsLiveDc(dc) ? dc->st.*field : fail;
}
} // namespace

COLORREF SetTextColor(HDC dc, COLORREF c)
{
    return Swap(dc, &DcState::text, c, CLR_INVALID);
}
COLORREF GetTextColor(HDC dc)
{
    return Read(dc, &DcState::text, CLR_INVALID);
}
COLORREF SetBkColor(HDC dc, COLORREF c)
{
    return Swap(dc, &DcState::bk, c, CLR_INVALID);
}
COLORREF GetBkColor(HDC dc)
{
    return Read(dc, &DcState::bk, CLR_INVALID);
}
int SetBkMode(HDC dc, int mode)
{
    return Swap(dc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC dc)
{
    return Read(dc, &DcState::bkMode, 0);
}
int SetROP2(HDC dc, int mode)
{
    return Swap(dc, &DcState::rop2, mode, 0);
}
int GetROP2(HDC dc)
{
    return Read(dc, &DcState::rop2, 0);
}
UINT SetTextAlign(HDC dc, UINT align)
{
    return Swap(dc, &DcState::textAlign, align, 0xFFFFFFFFu);
}
UINT GetTextAlign(HDC dc)
{
    return Read(dc, &DcState::textAlign, 0xFFFFFFFFu);
}

COLORREF SetDCBrushColor(HDC dc, COLORREF c)
{
    return Swap(dc, &DcState::dcBrush, c, CLR_INVALID);
}
COLORREF SetDCPenColor(HDC dc, COLORREF c)
{
    return Swap(dc, &DcState::dcPen, c, CLR_INVALID);
}
int SetStretchBltMode(HDC dc, int mode)
{
    return Swap(dc, &DcState::stretchMode, mode, 0);
}
int SetPolyFillMode(HDC dc, int mode)
{
    return Swap(dc, &DcState::polyFill, mode, 0);
}

namespace {
BOOL SetPoint(HDC dc, POINT DcState::*field, int x, int y, POINT* old)
{
    if (!IsLiveDc(dc)) return FALSE;
    if (old) *old = dc->st.*field;
    dc->st.*field = POINT{x, y};
    return TRUE;
}
} // namespace

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old)
{
    return SetPoint(dc, &DcState::brushOrg, x, y, old);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old)
{
    return SetPoint(dc, &DcState::windowOrg, x, y, old);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old)
{
    return SetPoint(dc, &DcState::viewportOrg, x, y, old);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old)
{
    // The liveness test has to come first, because the arguments of SetPoint already read the DC's
    // state.
    return IsLiveDc(dc) &&
           SetPoint(dc, &DcState::viewportOrg, dc->st.viewportOrg.x + dx, dc->st.viewportOrg.y + dy, old);
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old)
{
    return IsLiveDc(dc) && SetPoint(dc, &DcState::windowOrg, dc->st.windowOrg.x + dx, dc->st.windowOrg.y + dy, old);
}
BOOL GetWindowOrgEx(HDC dc, POINT* p)
{
    if (!IsLiveDc(dc) || !p) return FALSE;
    *p = dc->st.windowOrg;
    return TRUE;
}
BOOL GetViewportOrgEx(HDC dc, POINT* p)
{
    if (!IsLiveDc(dc) || !p) return FALSE;
    *p = dc->st.viewportOrg;
    return TRUE;
}
// Converts in place by adding the viewport origin and subtracting the window origin. The result is
// relative to the DC's own origin, not to the shared surface; only Resolve adds the window's
// position. DPtoLP is the exact reverse.
BOOL LPtoDP(HDC dc, POINT* pts, int n)
{
    if (!IsLiveDc(dc)) return FALSE;
    for (int i = 0; i < n; ++i) {
        pts[i].x += dc->st.viewportOrg.x - dc->st.windowOrg.x;
        pts[i].y += dc->st.viewportOrg.y - dc->st.windowOrg.y;
    }
    return TRUE;
}
BOOL DPtoLP(HDC dc, POINT* pts, int n)
{
    if (!IsLiveDc(dc)) return FALSE;
    for (int i = 0; i < n; ++i) {
        pts[i].x -= dc->st.viewportOrg.x - dc->st.windowOrg.x;
        pts[i].y -= dc->st.viewportOrg.y - dc->st.windowOrg.y;
    }
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    // Depth follows the selected bitmap, so a memory DC with a monochrome bitmap reports 1. The
    // other answers do not depend on the DC, and an unknown index gives 0.
    case BITSPIXEL: return (IsLiveDc(dc) && dc->bitmap && dc->bitmap->mono) ? 1 : 32;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    default: return 0;
    }
}

// ---- Regions ----
namespace {
HRGN NewRegion(const QRegion& r)
{
    auto* g = new HRGN__;
    g->region = r;
    Register(g);
    return g;
}
HRGN__* RgnOf(HRGN h)
{
    GdiObject* o = ObjectOf(h);
    return o && o->type == OBJ_REGION ? static_cast<HRGN__*>(o) : nullptr;
}
int Complexity(const QRegion& r)
{
    return r.isEmpty() ? NULLREGION : r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// Converts GDI edges, where right and bottom lie outside, into a QRect, whose right and bottom are
// its last pixels. Corners may come in any order: (10, 5, 2, 9) becomes columns 2 to 9 and rows 5
// to 8. Equal edges give an empty QRect.
QRect Norm(int l, int t, int r, int b)
{
    return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1));
}
} // namespace

HRGN CreateRectRgn(int l, int t, int r, int b)
{
    return NewRegion(QRegion(Norm(l, t, r, b)));
}
HRGN CreateRectRgnIndirect(const RECT* r)
{
    return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh)
{
    QRect box = Norm(l, t, r - 1, b - 1);
    QPainterPath path;
    // ew and eh are the full width and height of the corner ellipse, while Qt takes radii, hence
    // the halves.
    path.addRoundedRect(QRectF(box.x(), box.y(), box.width(), box.height()), ew / 2.0, eh / 2.0);
    return NewRegion(QRegion(path.toFillPolygon().toPolygon()));
}
HRGN CreateEllipticRgn(int l, int t, int r, int b)
{
    QRect box = Norm(l, t, r - 1, b - 1);
    return NewRegion(QRegion(box, QRegion::Ellipse));
}
HRGN CreatePolygonRgn(const POINT* pts, int n, int mode)
{
    QPolygon poly;
    for (int i = 0; i < n; ++i) poly << QPoint(pts[i].x, pts[i].y);
    return NewRegion(QRegion(poly, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}
// The destination may also be one of the sources, since the result is worked out before it is
// assigned. RGN_COPY ignores b, which may then be null. On an error the destination keeps its old
// region.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    HRGN__* d = RgnOf(dest);
    HRGN__* ra = RgnOf(a);
    HRGN__* rb = RgnOf(b);
    if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
    switch (mode) {
    case RGN_AND: d->region = ra->region & rb->region; break;
    case RGN_OR: d->region = ra->region | rb->region; break;
    case RGN_XOR: d->region = ra->region ^ rb->region; break;
    case RGN_DIFF: d->region = ra->region - rb->region; break;
    case RGN_COPY: d->region = ra->region; break;
    default: return ERROR;
    }
    return Complexity(d->region);
}
int OffsetRgn(HRGN h, int dx, int dy)
{
    HRGN__* g = RgnOf(h);
    if (!g) return ERROR;
    g->region.translate(dx, dy);
    return Complexity(g->region);
}
BOOL SetRectRgn(HRGN h, int l, int t, int r, int b)
{
    HRGN__* g = RgnOf(h);
    if (!g) return FALSE;
    g->region = QRegion(Norm(l, t, r, b));
    return TRUE;
}
int GetRgnBox(HRGN h, RECT* r)
{
    HRGN__* g = RgnOf(h);
    if (!g || !r) return ERROR;
    QRect b = g->region.boundingRect();
    *r = g->region.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return Complexity(g->region);
}
BOOL PtInRegion(HRGN h, int x, int y)
{
    HRGN__* g = RgnOf(h);
    return g && g->region.contains(QPoint(x, y));
}
BOOL RectInRegion(HRGN h, const RECT* r)
{
    HRGN__* g = RgnOf(h);
    return g && r && g->region.intersects(Norm(r->left, r->top, r->right, r->bottom));
}
BOOL EqualRgn(HRGN a, HRGN b)
{
    HRGN__* ra = RgnOf(a);
    HRGN__* rb = RgnOf(b);
    return ra && rb && ra->region == rb->region;
}

BOOL FillRgn(HDC dc, HRGN h, HBRUSH brush)
{
    HRGN__* g = RgnOf(h);
    if (!g) return FALSE;
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        for (const QRect& r : g->region) p.fillRect(r, BrushFor(dc, brush, t));
    });
}

BOOL FrameRgn(HDC dc, HRGN h, HBRUSH brush, int w, int hgt)
{
    HRGN__* g = RgnOf(h);
    if (!g) return FALSE;
    // Keeps the points that are still inside after moving by w left and right and by hgt up and
    // down; the rest is the frame. For a 10 by 10 square with w = 2 and hgt = 1, the inner part is
    // columns 2 to 7 and rows 1 to 8.
    QRegion inner = g->region & g->region.translated(w, 0) & g->region.translated(-w, 0) &
                    g->region.translated(0, hgt) & g->region.translated(0, -hgt);
    QRegion frame = g->region - inner;
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        for (const QRect& r : frame) p.fillRect(r, BrushFor(dc, brush, t));
    });
}

int SelectClipRgn(HDC dc, HRGN h)
{
    return ExtSelectClipRgn(dc, h, RGN_COPY);
}

// Combines a region, in device units relative to the DC's origin, with the program's clip. The DC
// stores the result by value, so the caller keeps ownership of the handle.
int ExtSelectClipRgn(HDC dc, HRGN h, int mode)
{
    if (!IsLiveDc(dc)) return ERROR;
    HRGN__* g = RgnOf(h);
    if (!g) {
        // Without a valid region, RGN_COPY removes the clip altogether, which differs from an
        // empty clip that hides everything. The other modes need a region and fail.
        if (mode != RGN_COPY) return ERROR;
        dc->st.clip.reset();
        return SIMPLEREGION;
    }
    // With no clip set everything is visible, so a very large rectangle stands for it. That gives
    // RGN_DIFF something to cut from, and its coordinates leave room in an int for later
    // translation.
    QRegion current = dc->st.clip ? *dc->st.clip : QRegion(-0x4000000, -0x4000000, 0x8000000, 0x8000000);
    switch (mode) {
    case RGN_AND: dc->st.clip = current & g->region; break;
    case RGN_OR: dc->st.clip = current | g->region; break;
    case RGN_XOR: dc->st.clip = current ^ g->region; break;
    case RGN_DIFF: dc->st.clip = current - g->region; break;
    default: dc->st.clip = g->region; break;
    }
    return Complexity(*dc->st.clip);
}

namespace {
// Clip functions take logical coordinates, but the clip is stored in device units, so the origins
// are applied when the rectangle is added. Later origin changes leave the clip where it is.
QRect LogicalToDevice(HDC dc, int l, int t, int r, int b)
{
    int dx = dc->st.viewportOrg.x - dc->st.windowOrg.x;
    int dy = dc->st.viewportOrg.y - dc->st.windowOrg.y;
    return Norm(l + dx, t + dy, r + dx, b + dy);
}
} // namespace

int ExcludeClipRect(HDC dc, int l, int t, int r, int b)
{
    if (!IsLiveDc(dc)) return ERROR;
    // A temporary region carries the rectangle through ExtSelectClipRgn. It can be deleted
    // straight after, because the clip holds a copy.
    HRGN g = CreateRectRgn(0, 0, 0, 0);
    SetRegionOf(g, QRegion(LogicalToDevice(dc, l, t, r, b)));
    int result = ExtSelectClipRgn(dc, g, RGN_DIFF);
    DeleteObject(g);
    return result;
}

int IntersectClipRect(HDC dc, int l, int t, int r, int b)
{
    if (!IsLiveDc(dc)) return ERROR;
    HRGN g = CreateRectRgn(0, 0, 0, 0);
    SetRegionOf(g, QRegion(LogicalToDevice(dc, l, t, r, b)));
    int result = ExtSelectClipRgn(dc, g, RGN_AND);
    DeleteObject(g);
    return result;
}

int OffsetClipRgn(HDC dc, int dx, int dy)
{
    if (!IsLiveDc(dc)) return ERROR;
    if (dc->st.clip) dc->st.clip->translate(dx, dy);
    return dc->st.clip ? Complexity(*dc->st.clip) : SIMPLEREGION;
}

int GetClipBox(HDC dc, RECT* r)
{
    Target t;
    if (!Resolve(dc, t) || !r) return ERROR;
    // The clip is in image coordinates and covers the window's visible part as well as the
    // program's clip. Subtracting the offset gives the caller logical coordinates.
    QRect b = t.clip.boundingRect().translated(-t.offset);
    *r = t.clip.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return Complexity(t.clip);
}

// Reports the program's own clip only, without the window's visible area. The result is 1 when a
// region was copied into h, 0 when no clip is set and h is untouched, and -1 on a bad handle.
int GetClipRgn(HDC dc, HRGN h)
{
    if (!IsLiveDc(dc) || !RgnOf(h)) return -1;
    if (!dc->st.clip) return 0;
    SetRegionOf(h, *dc->st.clip);
    return 1;
}

BOOL PtVisible(HDC dc, int x, int y)
{
    Target t;
    return Resolve(dc, t) && t.clip.contains(QPoint(x, y) + t.offset);
}

BOOL RectVisible(HDC dc, const RECT* r)
{
    Target t;
    return r && Resolve(dc, t) && t.clip.intersects(Norm(r->left, r->top, r->right, r->bottom).translated(t.offset));
}

// ---- Drawing ----
BOOL MoveToEx(HDC dc, int x, int y, POINT* old)
{
    return SetPoint(dc, &DcState::pos, x, y, old);
}
BOOL GetCurrentPositionEx(HDC dc, POINT* p)
{
    if (!IsLiveDc(dc) || !p) return FALSE;
    *p = dc->st.pos;
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    if (!IsLiveDc(dc)) return FALSE;
    POINT from = dc->st.pos;
    // The position moves before anything is drawn, so it advances even with a null pen or when the
    // target cannot be resolved. The old position was saved above as the start of the line.
    dc->st.pos = POINT{x, y};
    if (PenIsNull(dc)) return TRUE;
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        if (CosmeticSolid(dc)) {
            p.setPen(PenFor(dc, t));
            CosmeticLine(p, QPoint(from.x, from.y), QPoint(x, y));
        } else {
            QPen pen = PenFor(dc, t);
            // PenFor gives wide pens round caps, which would reach past both ends of the line; a
            // flat cap ends the stroke at its end points.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(QPoint(from.x, from.y), QPoint(x, y));
        }
    });
}

// Draws the segments through LineTo, which moves the current position, so the position is saved
// and put back. With a solid one-pixel pen each segment leaves out its end point, so a shared
// corner is drawn once, which matters in XOR mode, and the last point stays unpainted.
BOOL Polyline(HDC dc, const POINT* pts, int n)
{
    if (!IsLiveDc(dc) || n < 2) return FALSE;
    POINT saved = dc->st.pos;
    dc->st.pos = pts[0];
    for (int i = 1; i < n; ++i) LineTo(dc, pts[i].x, pts[i].y);
    dc->st.pos = saved;
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* pts, int n)
{
    if (n < 2) return FALSE;
    QPolygon poly;
    for (int i = 0; i < n; ++i) poly << QPoint(pts[i].x, pts[i].y);
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        // The interior is filled without a pen first and the outline is drawn over it, so a solid
        // one-pixel outline can use CosmeticLine and not QPainter's stroke.
        p.setPen(Qt::NoPen);
        p.setBrush(BrushIsNull(dc) ? QBrush(Qt::NoBrush) : BrushFor(dc, dc->st.brush, t));
        p.drawPolygon(poly, dc->st.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        if (!PenIsNull(dc)) {
            p.setPen(PenFor(dc, t));
            if (CosmeticSolid(dc)) {
                // The remainder joins the last point back to the first: with 3 points the edges
                // are 0-1, 1-2 and 2-0. Each edge omits its end, which the next edge supplies.
                for (int i = 0; i < n; ++i) CosmeticLine(p, poly[i], poly[(i + 1) % n]);
            } else {
                p.setBrush(Qt::NoBrush);
                p.drawPolygon(poly);
            }
        }
    });
}

BOOL Rectangle(HDC dc, int l, int t0, int r, int b)
{
    QRect rect = Norm(l, t0, r, b);
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        if (!BrushIsNull(dc)) p.fillRect(rect, BrushFor(dc, dc->st.brush, t));
        StrokeFrame(p, dc, t, rect);
    });
}

BOOL RoundRect(HDC dc, int l, int t0, int r, int b, int w, int h)
{
    QRect rect = Norm(l, t0, r, b);
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        p.setPen(PenIsNull(dc) ? QPen(Qt::NoPen) : PenFor(dc, t));
        p.setBrush(BrushIsNull(dc) ? QBrush(Qt::NoBrush) : BrushFor(dc, dc->st.brush, t));
        // One pixel is taken off because QPainter's outline would otherwise reach one pixel beyond
        // the right and bottom edges. The corner sizes are diameters, so they are halved to radii.
        // Ellipse makes the same adjustment.
        p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), w / 2.0, h / 2.0);
    });
}

BOOL Ellipse(HDC dc, int l, int t0, int r, int b)
{
    QRect rect = Norm(l, t0, r, b);
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        p.setPen(PenIsNull(dc) ? QPen(Qt::NoPen) : PenFor(dc, t));
        p.setBrush(BrushIsNull(dc) ? QBrush(Qt::NoBrush) : BrushFor(dc, dc->st.brush, t));
        p.drawEllipse(rect.adjusted(0, 0, -1, -1));
    });
}

int FillRect(HDC dc, const RECT* r, HBRUSH brush)
{
    if (!r) return FALSE;
    // Small handle values are not pointers but a system colour index plus 1. COLOR_WINDOW is 5, so
    // a brush value of 6 selects it. This must come before ObjectOf, which would reject such a
    // value.
    if (reinterpret_cast<ULONG_PTR>(brush) > 0 && reinterpret_cast<ULONG_PTR>(brush) <= COLOR_MENUBAR + 1)
        brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(brush)) - 1);
    if (!ObjectOf(brush) || IsRectEmpty(r)) return FALSE;
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        // SetupPainter applied the DC's drawing mode, but FillRect paints its brush as it is,
        // whatever SetROP2 has set. FrameRect does the same.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillRect(Norm(r->left, r->top, r->right, r->bottom), BrushFor(dc, brush, t));
    });
}

int FrameRect(HDC dc, const RECT* r, HBRUSH brush)
{
    if (!r || !ObjectOf(brush) || IsRectEmpty(r)) return FALSE;
    QRect q = Norm(r->left, r->top, r->right, r->bottom);
    return WithPainter(dc, [&](QPainter& p, const Target& t) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QBrush b = BrushFor(dc, brush, t);
        p.fillRect(QRect(q.left(), q.top(), q.width(), 1), b);
        p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), b);
        p.fillRect(QRect(q.left(), q.top(), 1, q.height()), b);
        p.fillRect(QRect(q.right(), q.top(), 1, q.height()), b);
    });
}

namespace {
// Calls f(x, y) in image coordinates for every visible pixel of the logical rectangle.
template <typename F>
bool ForPixels(HDC dc, const QRect& logical, F f)
{
    Target t;
    if (!Resolve(dc, t)) return false;
    // The logical rectangle is moved into image coordinates and cut to the clip, which lies within
    // the image, so the row access below stays in bounds.
    QRegion area = t.clip & QRegion(logical.translated(t.offset));
    for (const QRect& r : area)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(t.image->scanLine(y));
            // The callback gets the pixel by reference, so it can change it in place, together
            // with the logical position, as the offset is subtracted again. QPainter is bypassed,
            // so the DC's drawing mode has no effect.
            for (int x = r.left(); x <= r.right(); ++x) f(line[x], x - t.offset.x(), y - t.offset.y());
        }
    return true;
}
} // namespace

BOOL InvertRect(HDC dc, const RECT* r)
{
    if (!r) return FALSE;
    // Flips the three colour channels and leaves alpha as it was. Doing it twice restores the
    // original pixels.
    return ForPixels(dc, Norm(r->left, r->top, r->right, r->bottom), [](QRgb& px, int, int) { px ^= 0x00FFFFFF; });
}

BOOL DrawFocusRect(HDC dc, const RECT* r)
{
    if (!r || IsRectEmpty(r)) return FALSE;
    QRect q = Norm(r->left, r->top, r->right, r->bottom);
    return ForPixels(dc, q, [&](QRgb& px, int x, int y) {
        bool edge = x == q.left() || x == q.right() || y == q.top() || y == q.bottom();
        // Inverts every other edge pixel, chosen by whether x + y is even, which gives a dotted
        // line. The choice depends on position alone, so drawing the same rectangle again removes
        // it.
        if (edge && ((x + y) & 1) == 0) px ^= 0x00FFFFFF;
    });
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF c)
{
    Target t;
    if (!Resolve(dc, t)) return CLR_INVALID;
    QPoint p = QPoint(x, y) + t.offset;
    if (!t.clip.contains(p)) return CLR_INVALID;
    QRgb v = RgbFor(t, c);
    reinterpret_cast<QRgb*>(t.image->scanLine(p.y()))[p.x()] = v;
    // Returns the colour actually stored, which on a monochrome target is black or white and may
    // differ from the one asked for. A point outside the clip is not written and gives
    // CLR_INVALID.
    return FromQRgb(v);
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    Target t;
    if (!Resolve(dc, t)) return CLR_INVALID;
    QPoint p = QPoint(x, y) + t.offset;
    // Reading is limited by the image bounds and not by the clip, so pixels hidden by a clip
    // region can still be read.
    if (!t.image->rect().contains(p)) return CLR_INVALID;
    return FromQRgb(reinterpret_cast<const QRgb*>(t.image->constScanLine(p.y()))[p.x()]);
}

namespace {
// Draws one ring of a 3D border, one pixel wide, on the sides named in flags. Bottom and right
// come last, so their colour wins in the top right and bottom left corners.
void Edge(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight, UINT flags)
{
    HBRUSH tl = CreateSolidBrush(topLeft);
    HBRUSH br = CreateSolidBrush(bottomRight);
    RECT s;
    if (flags & BF_TOP) {
        s = RECT{r.left, r.top, r.right, r.top + 1};
        FillRect(dc, &s, tl);
    }
    if (flags & BF_LEFT) {
        s = RECT{r.left, r.top, r.left + 1, r.bottom};
        FillRect(dc, &s, tl);
    }
    if (flags & BF_BOTTOM) {
        s = RECT{r.left, r.bottom - 1, r.right, r.bottom};
        FillRect(dc, &s, br);
    }
    if (flags & BF_RIGHT) {
        s = RECT{r.right - 1, r.top, r.right, r.bottom};
        FillRect(dc, &s, br);
    }
    DeleteObject(tl);
    DeleteObject(br);
}
} // namespace

// Draws up to two nested rings, the outer first. After each ring the rectangle shrinks by one
// pixel on all four sides, including sides not drawn. With BF_ADJUST the caller gets what is left:
// EDGE_RAISED on (0, 0, 20, 10) leaves (2, 2, 18, 8).
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags)
{
    if (!rect) return FALSE;
    RECT r = *rect;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (edge & BDR_RAISEDOUTER)
            Edge(dc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW), flags);
        else
            Edge(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT), flags);
        InflateRect(&r, -1, -1);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (edge & BDR_RAISEDINNER)
            Edge(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), flags);
        else
            Edge(dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT), flags);
        InflateRect(&r, -1, -1);
    }
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

// Check boxes and radio buttons are drawn completely and return early. Other types get a button
// face and an edge, and scroll types add an arrow or a size grip on top. The low five bits of
// state name the kind within a type, and the higher flags modify it.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state)
{
    if (!rect) return FALSE;
    RECT r = *rect;
    bool pushed = state & (DFCS_PUSHED | DFCS_CHECKED);
    COLORREF fg = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    if (type == DFC_BUTTON && (state & 0x1F) == DFCS_BUTTONCHECK) {
        // The box is 13 pixels square, or smaller if the rectangle is, and sits at the left,
        // centred vertically. In a rectangle 21 high it starts (21 - 13) / 2 = 4 pixels down.
        int s = std::min<int>({13, r.right - r.left, r.bottom - r.top});
        RECT box{r.left, r.top + (r.bottom - r.top - s) / 2, r.left + s, r.top + (r.bottom - r.top - s) / 2 + s};
        FillRect(dc, &box, GetSysColorBrush((state & DFCS_INACTIVE) ? COLOR_BTNFACE : COLOR_WINDOW));
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
        if (state & DFCS_CHECKED) {
            HPEN pen = CreatePen(PS_SOLID, 1, fg);
            HGDIOBJ old = SelectObject(dc, pen);
            // Draws the same tick three times, each one pixel lower, for a stroke three pixels
            // high. LineTo leaves out its end point, so the tick covers columns 3 to 9 of the box.
            for (int i = 0; i < 3; ++i) {
                MoveToEx(dc, box.left + 3, box.top + 5 + i, nullptr);
                LineTo(dc, box.left + 5, box.top + 7 + i);
                LineTo(dc, box.left + 10, box.top + 2 + i);
            }
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        return TRUE;
    }
    if (type == DFC_BUTTON && (state & 0x1F) == DFCS_BUTTONRADIO) {
        HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ ob = SelectObject(dc, b);
        HGDIOBJ op = SelectObject(dc, pen);
        Ellipse(dc, r.left, r.top, r.left + 13, r.top + 13);
        if (state & DFCS_CHECKED) {
            HBRUSH dot = CreateSolidBrush(fg);
            SelectObject(dc, dot);
            Ellipse(dc, r.left + 4, r.top + 4, r.left + 9, r.top + 9);
            // The dot brush must leave the DC before it is deleted, since DeleteObject would free
            // a selected brush and leave the DC with a dangling pointer. The original brush and
            // pen are put back below for the same reason.
            SelectObject(dc, b);
            DeleteObject(dot);
        }
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
        DeleteObject(pen);
        return TRUE;
    }
    if (!(state & DFCS_TRANSPARENT)) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // BF_ADJUST is not passed, so r stays the full rectangle and the arrow or grip below is placed
    // relative to the whole control.
    if (!(state & DFCS_FLAT)) DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if (type == DFC_SCROLL) {
        UINT kind = state & 0x1F;
        if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ old = SelectObject(dc, pen);
            // Draws three diagonals in the bottom right corner, 3, 7 and 11 pixels out from it.
            for (int i = 3; i < 12; i += 4) {
                MoveToEx(dc, r.right - 1, r.bottom - 1 - i, nullptr);
                LineTo(dc, r.right - 1 - i, r.bottom - 1);
            }
            SelectObject(dc, old);
            DeleteObject(pen);
            return TRUE;
        }
        // A pressed button shifts its arrow one pixel right and down, which together with the
        // sunken edge gives the impression of being pushed in.
        int cx = (r.left + r.right) / 2 + (pushed ? 1 : 0);
        int cy = (r.top + r.bottom) / 2 + (pushed ? 1 : 0);
        // The arrow scales with the shorter side but does not go below 2. On a 16 by 16 button s
        // is 4, so the up arrow has its tip 3 pixels above the centre and its base 2 below,
        // reaching 4 to each side.
        int s = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
        POINT tri[3];
        switch (kind) {
        case DFCS_SCROLLUP:
            tri[0] = {cx, cy - s / 2 - 1};
            tri[1] = {cx - s, cy + s / 2};
            tri[2] = {cx + s, cy + s / 2};
            break;
        case DFCS_SCROLLDOWN:
            tri[0] = {cx, cy + s / 2 + 1};
            tri[1] = {cx - s, cy - s / 2};
            tri[2] = {cx + s, cy - s / 2};
            break;
        case DFCS_SCROLLLEFT:
            tri[0] = {cx - s / 2 - 1, cy};
            tri[1] = {cx + s / 2, cy - s};
            tri[2] = {cx + s / 2, cy + s};
            break;
        default:
            tri[0] = {cx + s / 2 + 1, cy};
            tri[1] = {cx - s / 2, cy - s};
            tri[2] = {cx - s / 2, cy + s};
            break;
        }
        HBRUSH b = CreateSolidBrush(fg);
        HGDIOBJ ob = SelectObject(dc, b);
        // With the null pen Polygon only fills, so no outline in the previously selected pen's
        // colour surrounds the arrow.
        HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, tri, 3);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
    }
    return TRUE;
}
