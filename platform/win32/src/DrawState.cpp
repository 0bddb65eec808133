// DrawState: text, a bitmap, an icon or a caller's drawing, shown normally or
// in one of the looks of an unavailable item (embossed, one colour,
// dithered). The content is first drawn into an image of its own; its shape
// (what is not background) then gives the looks.
#include "GdiInternal.h"

namespace win32 {
namespace {

struct Content {
    QImage image; // premultiplied; transparent where nothing was drawn
    QImage shape; // Alpha8: 255 where the content has something
};

QString TextOf(LPARAM data, WPARAM length)
{
    auto* text = reinterpret_cast<LPCWSTR>(data);
    if (!text) return QString();
    return length ? QString::fromUtf16(text, static_cast<qsizetype>(length)) : QString::fromUtf16(text);
}

SIZE NaturalSize(HDC dc, UINT type, LPARAM data, WPARAM length)
{
    switch (type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
        QString text = TextOf(data, length);
        if (type == DST_PREFIXTEXT) text = StripPrefix(text, 0).text;
        SIZE s{};
        GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.utf16()), static_cast<int>(text.size()), &s);
        return s;
    }
    case DST_ICON: {
        QImage i = IconImage(reinterpret_cast<HICON>(data));
        return SIZE{i.width(), i.height()};
    }
    case DST_BITMAP: {
        HBITMAP__* b = BitmapOf(reinterpret_cast<HBITMAP>(data));
        return b ? SIZE{b->image.width(), b->image.height()} : SIZE{};
    }
    default: return SIZE{};
    }
}

// Bitmaps and a caller's drawing are opaque: what differs from the white
// background is the shape, as when Windows makes them monochrome.
QImage ShapeOf(const QImage& image, bool byAlpha)
{
    QImage shape(image.size(), QImage::Format_Alpha8);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = shape.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = (byAlpha ? qAlpha(in[x]) != 0 : (in[x] & 0x00FFFFFF) != 0x00FFFFFF) ? 255 : 0;
    }
    return shape;
}

bool Render(HDC dc, DRAWSTATEPROC proc, UINT type, UINT flags, LPARAM data, WPARAM length, int cx, int cy, Content& out)
{
    bool opaque = proc || type == DST_COMPLEX || type == DST_BITMAP;
    QImage canvas(cx, cy, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(opaque ? Qt::white : Qt::transparent);
    HBITMAP bitmap = BitmapFromImage(canvas);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    HGDIOBJ oldFont = SelectObject(mem, dc->st.font ? dc->st.font : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(mem, dc->st.text);
    SetBkMode(mem, TRANSPARENT);
    bool drawn = true;
    if (proc) {
        drawn = proc(mem, data, length, cx, cy);
    } else if (type == DST_TEXT || type == DST_PREFIXTEXT) {
        QString text = TextOf(data, length);
        RECT r{0, 0, cx, cy};
        UINT format = DT_SINGLELINE | DT_NOCLIP | ((flags & DSS_RIGHT) ? DT_RIGHT : DT_LEFT) |
                      (type == DST_TEXT ? DT_NOPREFIX : 0) | ((flags & DSS_HIDEPREFIX) ? DT_HIDEPREFIX : 0);
        DrawTextW(mem, reinterpret_cast<LPCWSTR>(text.utf16()), static_cast<int>(text.size()), &r, format);
    } else if (type == DST_ICON) {
        drawn = DrawIconEx(mem, 0, 0, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
    } else if (type == DST_BITMAP) {
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, reinterpret_cast<HBITMAP>(data));
        drawn = old && BitBlt(mem, 0, 0, cx, cy, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
        DeleteDC(src);
    } else {
        drawn = false;
    }
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
    if (drawn) {
        out.image = BitmapOf(bitmap)->image;
        out.shape = ShapeOf(out.image, !opaque);
    }
    DeleteObject(bitmap);
    return drawn;
}

// The shape filled with one colour.
QImage Filled(const QImage& shape, QColor colour)
{
    QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QRgb c = colour.rgba();
    for (int y = 0; y < shape.height(); ++y) {
        const uchar* in = shape.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < shape.width(); ++x)
            if (in[x]) line[x] = c;
    }
    return out;
}

// The content only where a checkerboard allows: half its pixels let the background through.
QImage Dithered(const Content& c)
{
    QImage out = c.image;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* in = c.shape.constScanLine(y);
        for (int x = 0; x < out.width(); ++x)
            if (!in[x] || (x + y) % 2) line[x] = 0;
    }
    return out;
}

QColor BrushColour(HDC dc, HBRUSH brush)
{
    if (HBRUSH__* b = dynamic_cast<HBRUSH__*>(ObjectOf(brush)); b && b->log.lbStyle != BS_NULL)
        return ToQColor(b->log.lbColor);
    return ToQColor(dc->st.text);
}

} // namespace

} // namespace win32

using namespace win32;

BOOL DrawStateW(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM length, int x, int y, int cx, int cy,
                UINT flags)
{
    if (!IsLiveDc(dc)) return FALSE;
    UINT type = flags & 0x000F;
    if (cx <= 0 || cy <= 0) {
        SIZE natural = NaturalSize(dc, type, data, length);
        cx = cx > 0 ? cx : natural.cx;
        cy = cy > 0 ? cy : natural.cy;
    }
    if (cx <= 0 || cy <= 0 || (type == DST_COMPLEX && !proc)) return FALSE;
    if (proc && !(flags & (DSS_DISABLED | DSS_MONO | DSS_UNION))) {
        // Shown as it is, the caller's drawing goes straight to the DC.
        POINT old;
        OffsetViewportOrgEx(dc, x, y, &old);
        BOOL done = proc(dc, data, length, cx, cy);
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
        return done;
    }
    Content content;
    if (!Render(dc, proc, type, flags, data, length, cx, cy, content)) return FALSE;
    Target t;
    if (!Resolve(dc, t)) return FALSE;
    QPainter p(t.image);
    SetupPainter(p, dc, t);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (flags & DSS_DISABLED) {
        // Embossed: a light copy one pixel down and right under a shadowed one.
        p.drawImage(QPoint(x + 1, y + 1), Filled(content.shape, ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT))));
        p.drawImage(QPoint(x, y), Filled(content.shape, ToQColor(GetSysColor(COLOR_BTNSHADOW))));
    } else if (flags & DSS_MONO) {
        p.drawImage(QPoint(x, y), Filled(content.shape, BrushColour(dc, brush)));
    } else if (flags & DSS_UNION) {
        p.drawImage(QPoint(x, y), Dithered(content));
    } else {
        p.drawImage(QPoint(x, y), content.image);
    }
    return TRUE;
}
