// Between GDI+ and the GDI stand-in: graphics on device contexts, contexts
// on graphics, bitmaps and regions both ways. Only the GDI calls of the
// stand-in's public header are used.
#include <QRegion>

#include <cmath>
#include <memory>

#include "Objects.h"
#include "win32/Surface.h"
#include "win32/WinGdi.h"

using gdip::Started;

DcLink::~DcLink()
{
    if (memory) {
        SelectObject(memory, oldBitmap);
        DeleteDC(memory);
    }
    // The surface was made over the bitmap's bits, so it goes first. The bitmap was already
    // deselected above, since GDI does not delete one that is selected into a context.
    surface.reset();
    if (bitmap) DeleteObject(bitmap);
}

void DcLink::ReadBack()
{
    // The box's corner in the context is pixel 0,0 in memory; WriteOut makes the same copy the
    // other way.
    BitBlt(memory, 0, 0, box.right - box.left, box.bottom - box.top, dc, box.left, box.top, SRCCOPY);
}

void DcLink::WriteOut()
{
    BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, memory, 0, 0, SRCCOPY);
}

namespace {

// A memory context with a 32-bit bitmap of the given pixels selected.
ImageDc MemoryDcOf(const QImage& pixels)
{
    ImageDc m;
    m.bitmap = win32::BitmapFromImage(pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    m.dc = CreateCompatibleDC(nullptr);
    // The bitmap selected before is kept, because FreeMemoryDc has to put it back before it can
    // delete this one.
    m.oldBitmap = SelectObject(m.dc, m.bitmap);
    return m;
}

void FreeMemoryDc(const ImageDc& m)
{
    SelectObject(m.dc, m.oldBitmap);
    DeleteDC(m.dc);
    DeleteObject(m.bitmap);
}

// Makes a surface as large as the context's clip box, backed by a DIB section that both GDI and
// QImage can write, and fills it with what the context shows now. On an early null return the
// DcLink destructor frees whatever was already made.
std::unique_ptr<DcLink> LinkTo(HDC dc)
{
    auto link = std::make_unique<DcLink>();
    link->dc = dc;
    if (GetClipBox(dc, &link->box) == ERROR) return nullptr;
    // An empty clip still gets a surface (drawing on it shows nowhere).
    if (link->box.right <= link->box.left || link->box.bottom <= link->box.top) {
        // A box of 5,5,5,5 becomes 5,5,6,6, as a DIB section needs at least one pixel each way.
        link->box.right = link->box.left + 1;
        link->box.bottom = link->box.top + 1;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = link->box.right - link->box.left;
    // A negative height asks for rows from the top down, the order QImage expects; `bh` below
    // turns it positive again.
    info.bmiHeader.biHeight = -(link->box.bottom - link->box.top);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    link->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!link->bitmap || !bits) return nullptr;
    link->memory = CreateCompatibleDC(nullptr);
    link->oldBitmap = SelectObject(link->memory, link->bitmap);
    const int bw = info.bmiHeader.biWidth, bh = -info.bmiHeader.biHeight;
    // Rows of 32-bit pixels need no padding, so the stride is exactly bw * 4.
    link->surface.reset(
        gdip::NewBitmap(QImage(static_cast<uchar*>(bits), bw, bh, bw * 4, QImage::Format_ARGB32_Premultiplied),
                        PixelFormat32bppPARGB, false));
    link->ReadBack();
    return link;
}

// Row runs of set pixels of a mask as one region.
QRegion RegionOfMask(const QImage& mask, QPoint origin)
{
    QRegion r;
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width();) {
            if (qRed(row[x]) < 128) {
                ++x;
                continue;
            }
            // With origin x 10, a row of 0, 255, 255, 0 starts a run at x = 1 and stops at end =
            // 3, which adds a rectangle at 11, two pixels wide.
            int end = x;
            while (end < mask.width() && qRed(row[end]) >= 128) ++end;
            r += QRect(origin.x() + x, origin.y() + y, end - x, 1);
            x = end;
        }
    }
    return r;
}

} // namespace

extern "C" {

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!dc || !graphics) return InvalidParameter;
    *graphics = nullptr;
    std::unique_ptr<DcLink> link = LinkTo(dc);
    if (!link) return OutOfMemory;
    // The graphics draws on the link's surface, not on the context itself. If this fails, the link
    // is freed on return; otherwise the graphics takes it over.
    GpStatus s = GdipGetImageGraphicsContext(link->surface.get(), graphics);
    if (s != Ok) return s;
    (*graphics)->s.outer = QTransform::fromTranslate(-link->box.left, -link->box.top);
    (*graphics)->link = std::move(link);
    // `outer` moves context coordinates onto the surface: with a clip box starting at 100,50, the
    // point 100,50 lands on pixel 0,0. It is set only after the graphics was made, so the world is
    // applied here.
    gdip::ApplyWorld(*graphics);
    return Ok;
}

// Lends out a context until GdipReleaseDC; `imageDc` marks the loan, and a second call in the
// meantime gets ObjectBusy. A linked graphics first writes its surface out and lends the original
// context, while one on a bitmap lends a memory context holding an upright copy.
GpStatus GdipGetDC(GpGraphics* graphics, HDC* dc)
{
    if (!graphics || !dc) return InvalidParameter;
    if (graphics->imageDc) return ObjectBusy;
    if (graphics->link) {
        graphics->link->WriteOut();
        *dc = graphics->link->dc;
        // Only `dc` is filled in, as the context belongs to the caller: the release of a linked
        // graphics frees nothing.
        graphics->imageDc = ImageDc{graphics->link->dc};
        return Ok;
    }
    if (graphics->target->locked) return WrongState;
    graphics->imageDc = MemoryDcOf(gdip::Upright(*graphics->target));
    *dc = graphics->imageDc->dc;
    return Ok;
}

GpStatus GdipReleaseDC(GpGraphics* graphics, HDC dc)
{
    if (!graphics || !graphics->imageDc || graphics->imageDc->dc != dc) return InvalidParameter;
    if (graphics->link) {
        // GDI may have drawn on the context during the loan, so the surface takes its pixels over
        // before drawing goes on.
        graphics->link->ReadBack();
    } else {
        // The context's pixels back into the bitmap, in its row order, through
        // the graphics' own painter (which holds the bitmap's memory).
        GpImage* target = graphics->target;
        QImage drawn = *win32::BitmapImage(graphics->imageDc->bitmap);
        if (target->flipped) drawn = drawn.mirrored(false, true);
        QPainter& p = *graphics->painter;
        // The graphics' own transform and clip would shift or cut the picture on its way back, so
        // both are off for this one draw and restored for later ones.
        p.save();
        p.resetTransform();
        p.setClipping(false);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, drawn);
        p.restore();
        FreeMemoryDc(*graphics->imageDc);
    }
    graphics->imageDc.reset();
    return Ok;
}

GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbitmap, HGDIOBJ, GpBitmap** bitmap)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!bitmap) return InvalidParameter;
    *bitmap = nullptr;
    QImage* pixels = win32::BitmapImage(hbitmap);
    if (!pixels || pixels->isNull()) return InvalidParameter;
    *bitmap = gdip::NewBitmap(pixels->convertToFormat(QImage::Format_RGB32), PixelFormat32bppRGB, false);
    return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbitmap, ARGB background)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!bitmap || !hbitmap) return InvalidParameter;
    if (bitmap->locked) return WrongState;
    QImage out(bitmap->width, bitmap->height, QImage::Format_ARGB32_Premultiplied);
    // The background is forced opaque: 0x00FF0000 becomes 0xFFFF0000, which then shows through
    // wherever the bitmap is transparent.
    out.fill(QColor::fromRgba(gdip::ToQRgb(background | 0xFF000000u)));
    {
        // The block ends the painter before `out` is passed on.
        QPainter p(&out);
        p.drawImage(0, 0, gdip::Upright(*bitmap));
    }
    *hbitmap = win32::BitmapFromImage(out);
    return *hbitmap ? Ok : OutOfMemory;
}

GpStatus GdipCreateRegionHrgn(HRGN hrgn, GpRegion** region)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!hrgn || !region) return InvalidParameter;
    *region = nullptr;
    RECT box{};
    const int kind = GetRgnBox(hrgn, &box);
    if (kind == ERROR) return InvalidParameter;
    auto r = std::make_unique<GpRegion>();
    r->infinite = false;
    // An empty region skips the painting and ends as a finite region with an empty path.
    if (kind != NULLREGION) {
        // The region painted white on black over its box, read back as row runs.
        ImageDc m = MemoryDcOf(QImage(box.right - box.left, box.bottom - box.top, QImage::Format_RGB32));
        PatBlt(m.dc, 0, 0, box.right - box.left, box.bottom - box.top, BLACKNESS);
        // CombineRgn needs an existing region to write to, hence the empty rectangle. The copy is
        // what gets moved, so the caller's region stays where it is.
        HRGN moved = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(moved, hrgn, nullptr, RGN_COPY);
        // Brings the box's corner to pixel 0,0 of the mask; RegionOfMask adds the corner back as
        // its origin.
        OffsetRgn(moved, -box.left, -box.top);
        FillRgn(m.dc, moved, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DeleteObject(moved);
        r->path.addRegion(RegionOfMask(*win32::BitmapImage(m.bitmap), QPoint(box.left, box.top)));
        r->path = r->path.simplified();
        FreeMemoryDc(m);
    }
    *region = r.release();
    return Ok;
}

GpStatus GdipGetRegionHRgn(GpRegion* region, GpGraphics*, HRGN* hrgn)
{
    if (!region || !hrgn) return InvalidParameter;
    *hrgn = nullptr;
    // An infinite region is reported as a null handle with Ok, unlike an empty one, which gets a
    // real region with nothing in it.
    if (region->infinite) return Ok;
    // The pixels whose centres lie inside, as the region is filled.
    const QRect box = region->path.boundingRect().toAlignedRect();
    QRegion inside;
    if (!box.isEmpty()) {
        QImage mask(box.size(), QImage::Format_RGB32);
        mask.fill(Qt::black);
        QPainter p(&mask);
        p.translate(-box.topLeft());
        p.fillPath(region->path, Qt::white);
        p.end();
        inside = RegionOfMask(mask, box.topLeft());
    }
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    for (const QRect& r : inside) {
        // QRect's right and bottom are the last pixels inside, while GDI takes the edges after
        // them: columns 3 to 5 are passed as 3 and 6.
        HRGN piece = CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        CombineRgn(out, out, piece, RGN_OR);
        DeleteObject(piece);
    }
    *hrgn = out;
    return Ok;
}

} // extern "C"
