#include <cmath>

#include "Objects.h"

using gdip::Started;

namespace {

// The painter transform for geometry given in GDI+ world coordinates.
void ApplyWorld(GpGraphics* g)
{
    g->painter->setTransform(g->world * gdip::ShapeDeviceFromGdi(*g->target));
}

QTransform Op(GpMatrixOrder order, const QTransform& current, const QTransform& op)
{
    // Prepend: the new operation acts on a point before the existing ones.
    return order == MatrixOrderPrepend ? op * current : current * op;
}

Qt::ClipOperation ClipOp(CombineMode mode, bool* supported)
{
    *supported = true;
    switch (mode) {
    case CombineModeReplace: return Qt::ReplaceClip;
    case CombineModeIntersect: return Qt::IntersectClip;
    default: *supported = false; return Qt::NoClip;
    }
}

GpStatus SetClipShape(GpGraphics* g, const QPainterPath& shape, CombineMode mode)
{
    if (mode == CombineModeUnion) {
        if (!g->painter->hasClipping()) return Ok;   // already everything
        ApplyWorld(g);
        QPainterPath device = g->painter->transform().map(shape);
        QPainterPath current = g->painter->clipPath() * g->painter->transform();
        g->painter->resetTransform();
        g->painter->setClipPath(current.united(device), Qt::ReplaceClip);
        ApplyWorld(g);
        return Ok;
    }
    bool ok = true;
    Qt::ClipOperation op = ClipOp(mode, &ok);
    if (!ok) return NotImplemented;
    ApplyWorld(g);
    g->painter->setClipPath(shape, op);
    return Ok;
}

bool IsWhole(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

bool IsWholePixelShift(const QTransform& t)
{
    return t.type() <= QTransform::TxTranslate && IsWhole(t.dx()) && IsWhole(t.dy());
}

bool IsWholePixelRect(const QRectF& r)
{
    return IsWhole(r.x()) && IsWhole(r.y()) && IsWhole(r.width()) && IsWhole(r.height());
}

// Draws the source rectangle of `image` so that its upper-left, upper-right
// and lower-left corners land on the three points (GDI+ world coordinates).
GpStatus DrawParallelogram(GpGraphics* g, GpImage* image, QPointF p0, QPointF p1, QPointF p2, QRectF src)
{
    if (!g || !image) return InvalidParameter;
    if (image->locked || g->target->locked) return WrongState;
    if (src.width() <= 0 || src.height() <= 0) return Ok;
    // GDI+ image coordinates to world: the source corners onto the points.
    const double sx = (p1.x() - p0.x()) / src.width(), sy = (p1.y() - p0.y()) / src.width();
    const double tx = (p2.x() - p0.x()) / src.height(), ty = (p2.y() - p0.y()) / src.height();
    QTransform placement(sx, sy, tx, ty, 0, 0);
    QPointF origin = placement.map(src.topLeft());
    placement = QTransform(sx, sy, tx, ty, p0.x() - origin.x(), p0.y() - origin.y());

    const QTransform toWorld = placement * g->world;
    if (IsWholePixelShift(toWorld) && IsWholePixelRect(src)) {
        // Whole pixels onto whole pixels: copied exactly, covering exactly
        // the destination pixels, whatever the row order of either bitmap.
        QTransform storageToDevice = gdip::PixelDeviceFromGdi(*image).inverted() * toWorld *
                                     gdip::PixelDeviceFromGdi(*g->target);
        QRectF storageSrc = gdip::PixelDeviceFromGdi(*image).mapRect(src);
        g->painter->setTransform(storageToDevice);
        g->painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        g->painter->drawImage(storageSrc, image->image, storageSrc);
    } else {
        QTransform storageToDevice = gdip::GdiFromStorage(*image) * toWorld * gdip::DeviceFromGdi(*g->target);
        QRectF storageSrc = gdip::DeviceFromGdi(*image).mapRect(src);
        g->painter->setTransform(storageToDevice);
        g->painter->setRenderHint(QPainter::SmoothPixmapTransform, g->smooth);
        g->painter->drawImage(storageSrc, image->image, storageSrc);
    }
    ApplyWorld(g);
    return Ok;
}

} // namespace

extern "C" {

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!image || !graphics) return InvalidParameter;
    *graphics = nullptr;
    if (image->locked) return WrongState;
    auto g = std::make_unique<GpGraphics>();
    g->target = image;
    g->painter = std::make_unique<QPainter>();
    if (!g->painter->begin(&image->image)) return GenericError;
    g->painter->setRenderHint(QPainter::Antialiasing, false);
    g->painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    ApplyWorld(g.get());
    *graphics = g.release();
    return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics)
{
    if (!graphics) return InvalidParameter;
    if (graphics->painter) graphics->painter->end();
    delete graphics;
    return Ok;
}

GpStatus GdipGraphicsClear(GpGraphics* g, ARGB color)
{
    if (!g) return InvalidParameter;
    g->painter->save();
    g->painter->resetTransform();
    g->painter->setCompositionMode(QPainter::CompositionMode_Source);
    g->painter->fillRect(QRect(0, 0, g->target->width, g->target->height), QColor::fromRgba(gdip::ToQRgb(color)));
    g->painter->restore();
    return Ok;
}

GpStatus GdipSetInterpolationMode(GpGraphics* g, InterpolationMode mode)
{
    if (!g) return InvalidParameter;
    g->smooth = mode != InterpolationModeNearestNeighbor;
    return Ok;
}

GpStatus GdipSetSmoothingMode(GpGraphics* g, SmoothingMode mode)
{
    if (!g) return InvalidParameter;
    g->antialias = mode == SmoothingModeAntiAlias || mode == SmoothingModeHighQuality;
    g->painter->setRenderHint(QPainter::Antialiasing, g->antialias);
    return Ok;
}

GpStatus GdipSetWorldTransform(GpGraphics* g, GpMatrix* m)
{
    if (!g || !m) return InvalidParameter;
    g->world = m->t;
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipGetWorldTransform(GpGraphics* g, GpMatrix* m)
{
    if (!g || !m) return InvalidParameter;
    m->t = g->world;
    return Ok;
}

GpStatus GdipResetWorldTransform(GpGraphics* g)
{
    if (!g) return InvalidParameter;
    g->world.reset();
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipTranslateWorldTransform(GpGraphics* g, FLOAT dx, FLOAT dy, GpMatrixOrder order)
{
    if (!g) return InvalidParameter;
    g->world = Op(order, g->world, QTransform::fromTranslate(dx, dy));
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipRotateWorldTransform(GpGraphics* g, FLOAT angle, GpMatrixOrder order)
{
    if (!g) return InvalidParameter;
    g->world = Op(order, g->world, QTransform().rotate(angle));
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipScaleWorldTransform(GpGraphics* g, FLOAT sx, FLOAT sy, GpMatrixOrder order)
{
    if (!g) return InvalidParameter;
    g->world = Op(order, g->world, QTransform::fromScale(sx, sy));
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipSetClipRect(GpGraphics* g, FLOAT x, FLOAT y, FLOAT width, FLOAT height, CombineMode mode)
{
    if (!g) return InvalidParameter;
    QPainterPath p;
    p.addRect(QRectF(x, y, width, height));
    return SetClipShape(g, p, mode);
}

GpStatus GdipSetClipRectI(GpGraphics* g, INT x, INT y, INT width, INT height, CombineMode mode)
{
    return GdipSetClipRect(g, static_cast<FLOAT>(x), static_cast<FLOAT>(y), static_cast<FLOAT>(width),
                           static_cast<FLOAT>(height), mode);
}

GpStatus GdipSetClipPath(GpGraphics* g, GpPath* path, CombineMode mode)
{
    if (!g || !path) return InvalidParameter;
    return SetClipShape(g, path->path, mode);
}

GpStatus GdipSetClipRegion(GpGraphics* g, GpRegion* region, CombineMode mode)
{
    if (!g || !region) return InvalidParameter;
    if (region->infinite) {
        if (mode == CombineModeReplace || mode == CombineModeUnion) return GdipResetClip(g);
        if (mode == CombineModeIntersect) return Ok;
    }
    return SetClipShape(g, region->path, mode);
}

GpStatus GdipResetClip(GpGraphics* g)
{
    if (!g) return InvalidParameter;
    g->painter->setClipping(false);
    return Ok;
}

GpStatus GdipDrawImagePointsRect(GpGraphics* g, GpImage* image, const GpPointF* points, INT count, FLOAT srcx,
                                 FLOAT srcy, FLOAT srcwidth, FLOAT srcheight, GpUnit unit, const GpImageAttributes*,
                                 void*, void*)
{
    if (!points || (count != 3 && count != 4) || unit != UnitPixel) return InvalidParameter;
    return DrawParallelogram(g, image, {points[0].X, points[0].Y}, {points[1].X, points[1].Y},
                             {points[2].X, points[2].Y}, QRectF(srcx, srcy, srcwidth, srcheight));
}

GpStatus GdipDrawImageRectRect(GpGraphics* g, GpImage* image, FLOAT dstx, FLOAT dsty, FLOAT dstwidth, FLOAT dstheight,
                               FLOAT srcx, FLOAT srcy, FLOAT srcwidth, FLOAT srcheight, GpUnit unit,
                               const GpImageAttributes*, void*, void*)
{
    if (unit != UnitPixel) return InvalidParameter;
    return DrawParallelogram(g, image, {dstx, dsty}, {dstx + dstwidth, dsty}, {dstx, dsty + dstheight},
                             QRectF(srcx, srcy, srcwidth, srcheight));
}

GpStatus GdipDrawImagePointRect(GpGraphics* g, GpImage* image, FLOAT x, FLOAT y, FLOAT srcx, FLOAT srcy,
                                FLOAT srcwidth, FLOAT srcheight, GpUnit unit)
{
    return GdipDrawImageRectRect(g, image, x, y, srcwidth, srcheight, srcx, srcy, srcwidth, srcheight, unit, nullptr,
                                 nullptr, nullptr);
}

GpStatus GdipDrawImagePointRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth,
                                 INT srcheight, GpUnit unit)
{
    return GdipDrawImagePointRect(g, image, static_cast<FLOAT>(x), static_cast<FLOAT>(y), static_cast<FLOAT>(srcx),
                                  static_cast<FLOAT>(srcy), static_cast<FLOAT>(srcwidth),
                                  static_cast<FLOAT>(srcheight), unit);
}

GpStatus GdipDrawImageRect(GpGraphics* g, GpImage* image, FLOAT x, FLOAT y, FLOAT width, FLOAT height)
{
    if (!image) return InvalidParameter;
    return GdipDrawImageRectRect(g, image, x, y, width, height, 0, 0, static_cast<FLOAT>(image->width),
                                 static_cast<FLOAT>(image->height), UnitPixel, nullptr, nullptr, nullptr);
}

GpStatus GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT width, INT height)
{
    return GdipDrawImageRect(g, image, static_cast<FLOAT>(x), static_cast<FLOAT>(y), static_cast<FLOAT>(width),
                             static_cast<FLOAT>(height));
}

GpStatus GdipDrawImage(GpGraphics* g, GpImage* image, FLOAT x, FLOAT y)
{
    if (!image) return InvalidParameter;
    return GdipDrawImageRect(g, image, x, y, static_cast<FLOAT>(image->width), static_cast<FLOAT>(image->height));
}

GpStatus GdipDrawImageI(GpGraphics* g, GpImage* image, INT x, INT y)
{
    return GdipDrawImage(g, image, static_cast<FLOAT>(x), static_cast<FLOAT>(y));
}

GpStatus GdipFillRectangle(GpGraphics* g, GpBrush* brush, FLOAT x, FLOAT y, FLOAT width, FLOAT height)
{
    if (!g || !brush) return InvalidParameter;
    QPainterPath p;
    p.addRect(QRectF(x, y, width, height));
    g->painter->fillPath(p, brush->brush);
    return Ok;
}

GpStatus GdipFillPath(GpGraphics* g, GpBrush* brush, GpPath* path)
{
    if (!g || !brush || !path) return InvalidParameter;
    g->painter->fillPath(path->path, brush->brush);
    return Ok;
}

GpStatus GdipDrawLine(GpGraphics* g, GpPen* pen, FLOAT x1, FLOAT y1, FLOAT x2, FLOAT y2)
{
    if (!g || !pen) return InvalidParameter;
    g->painter->setPen(pen->pen);
    g->painter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    return Ok;
}

GpStatus GdipDrawPath(GpGraphics* g, GpPen* pen, GpPath* path)
{
    if (!g || !pen || !path) return InvalidParameter;
    g->painter->strokePath(path->path, pen->pen);
    return Ok;
}

} // extern "C"
