/*
 * Draws images, shapes and lines on a bitmap through a QPainter that stays open for the life of
 * the GpGraphics. The settings in g->s are the source of truth for coordinates: a call that
 * changes the world, page, pixel offset or container writes them there, and ApplyWorld then
 * rebuilds the painter's transform. Fills and strokes rely on that transform, so code that
 * replaces it for a while must end with ApplyWorld. Clips live in the painter, with a count in
 * g->s.clipPaths, and saved states and containers share one stack that keeps painter and settings
 * in step.
 */
#include <algorithm>
#include <cmath>

#include "BandedDraw.h"
#include "Objects.h"
#include "ScaledDraw.h"

using gdip::ApplyWorld;
using gdip::Started;

namespace gdip {

// Fixed at 96 pixels to the inch, so 72 points and 300 document units both come to 96 pixels. The
// 0 marks a unit that cannot serve as a page unit, which GdipSetPageUnit relies on to refuse it.
double PixelsPerUnit(GpUnit unit)
{
    switch (unit) {
    case UnitDisplay:
    case UnitPixel: return 1;
    case UnitPoint: return 96.0 / 72;
    case UnitInch: return 96;
    case UnitDocument: return 96.0 / 300;
    case UnitMillimeter: return 96.0 / 25.4;
    default: return 0;
    }
}

namespace {
// World to device without the pixel offset, which containers do not compound.
QTransform UnshiftedDeviceFromWorld(const GpGraphics& g)
{
    // A point goes through the world transform, then the page scale, then the enclosing
    // containers. With inches and a page scale of 0.5, `page` is 48, so x = 2 after the world
    // transform becomes 96 before `outer` acts.
    const double page = g.s.pageScale * PixelsPerUnit(g.s.pageUnit);
    return g.s.world * QTransform::fromScale(page, page) * g.s.outer;
}
} // namespace

QTransform DeviceFromWorld(const GpGraphics& g)
{
    const bool half = g.s.pixelOffset == PixelOffsetModeHalf || g.s.pixelOffset == PixelOffsetModeHighQuality;
    // The shift comes after the page scale and the containers, so it is half a device pixel
    // whatever their scale.
    return UnshiftedDeviceFromWorld(g) * QTransform::fromTranslate(half ? -0.5 : 0, half ? -0.5 : 0);
}

// Replaces the painter's whole transform with one worked out from the settings, so calling it
// again does no harm. It needs both target and painter to be set.
void ApplyWorld(GpGraphics* g)
{
    g->painter->setTransform(DeviceFromWorld(*g) * ShapeDeviceFromGdi(*g->target));
}

} // namespace gdip

namespace {

QTransform Op(GpMatrixOrder order, const QTransform& current, const QTransform& op)
{
    // Prepend: the new operation acts on a point before the existing ones.
    return order == MatrixOrderPrepend ? op * current : current * op;
}

Qt::ClipOperation ClipOp(CombineMode mode, bool* supported)
{
    *supported = true;
    // Only these two modes map straight onto a Qt operation. For the others NoClip is just a
    // filler, so the caller must look at `supported` before using the result; SetClipShape deals
    // with union before it gets here.
    switch (mode) {
    case CombineModeReplace: return Qt::ReplaceClip;
    case CombineModeIntersect: return Qt::IntersectClip;
    default: *supported = false; return Qt::NoClip;
    }
}

// The clip of the enclosing containers bounds every clip set inside them.
void LimitToOuterClip(GpGraphics* g)
{
    if (!g->s.outerClip) return;
    ++g->s.clipPaths;
    // outerClip was recorded in device coordinates, so it has to be applied under the identity
    // transform. ApplyWorld then brings the world transform back.
    g->painter->resetTransform();
    g->painter->setClipPath(*g->s.outerClip, Qt::IntersectClip);
    ApplyWorld(g);
}

// The current clip in painter device coordinates; none when unclipped.
std::optional<QPainterPath> DeviceClip(GpGraphics* g)
{
    // No value means that everything is visible, whereas an empty path would mean that nothing is.
    if (!g->painter->hasClipping()) return std::nullopt;
    // Qt returns the clip in logical coordinates; mapping it through the current transform gives a
    // path that stays valid when the transform changes.
    return g->painter->clipPath() * g->painter->transform();
}

GpStatus SetClipShape(GpGraphics* g, const QPainterPath& shape, CombineMode mode)
{
    // Qt has no uniting clip operation, so the old clip and the new shape are joined in device
    // coordinates and set as a replacement.
    if (mode == CombineModeUnion) {
        std::optional<QPainterPath> current = DeviceClip(g);
        if (!current) return Ok; // already everything
        ApplyWorld(g);
        // The shape comes in world coordinates and must be mapped before the transform is reset,
        // or it would be united with the old clip in another coordinate system.
        QPainterPath device = g->painter->transform().map(shape);
        g->painter->resetTransform();
        g->painter->setClipPath(current->united(device), Qt::ReplaceClip);
        ApplyWorld(g);
        g->s.clipPaths = 1;
        // The united clip may reach outside the enclosing container, so it is cut back to the
        // container's clip.
        LimitToOuterClip(g);
        return Ok;
    }
    bool ok = true;
    Qt::ClipOperation op = ClipOp(mode, &ok);
    if (!ok) return NotImplemented;
    ApplyWorld(g);
    g->painter->setClipPath(shape, op);
    // A replacement also discards the container's clip, which therefore has to be applied again.
    // An intersection can only shrink the clip, so it needs no such step.
    if (op == Qt::ReplaceClip) {
        g->s.clipPaths = 1;
        LimitToOuterClip(g);
    } else {
        ++g->s.clipPaths;
    }
    return Ok;
}

// Saves the painter's state and the settings as a pair, so the stack depth always equals the
// number of painter saves made here. The settings themselves stay as they are, and the caller may
// change them afterwards.
GpStatus Push(GpGraphics* g, UINT* id)
{
    if (!g || !id) return InvalidParameter;
    g->painter->save();
    *id = g->nextId++;
    g->saved.push_back({*id, g->s});
    return Ok;
}

// Returns to the state saved under `id` and drops everything saved after it. With ids 1, 2 and 3
// on the stack, Pop of 2 restores the painter twice and leaves only 1. An id that is not on the
// stack, such as one already popped, changes nothing and still gives Ok.
GpStatus Pop(GpGraphics* g, UINT id)
{
    if (!g) return InvalidParameter;
    auto it = std::find_if(g->saved.begin(), g->saved.end(), [id](const GpGraphics::Saved& e) { return e.id == id; });
    if (it == g->saved.end()) return Ok;
    // Copied out before the erase below, which destroys the entry.
    g->s = it->settings;
    for (auto n = g->saved.end() - it; n > 0; --n) g->painter->restore();
    g->saved.erase(it, g->saved.end());
    ApplyWorld(g);
    return Ok;
}

bool IsWhole(double v)
{
    // The tolerance absorbs rounding from multiplied transforms: 2.9999999 counts as whole, 3.001
    // does not.
    return std::fabs(v - std::round(v)) < 1e-6;
}

bool IsWholePixelShift(const QTransform& t)
{
    // Types up to TxTranslate have no scale, rotation or shear, so source and destination pixels
    // match one to one.
    return t.type() <= QTransform::TxTranslate && IsWhole(t.dx()) && IsWhole(t.dy());
}

bool IsWholePixelRect(const QRectF& r)
{
    return IsWhole(r.x()) && IsWhole(r.y()) && IsWhole(r.width()) && IsWhole(r.height());
}

// The bitmap colour key of `attributes`, else the default one.
std::optional<GpImageAttributes::Key> ImageKey(const GpImageAttributes* attributes)
{
    if (!attributes) return std::nullopt;
    if (attributes->keys[ColorAdjustTypeBitmap]) return attributes->keys[ColorAdjustTypeBitmap];
    return attributes->keys[ColorAdjustTypeDefault];
}

// The bitmap colour matrix of `attributes`, else the default one.
const ColorMatrix* ImageMatrix(const GpImageAttributes* attributes)
{
    if (!attributes) return nullptr;
    // The pointer leads into `attributes`, so it holds only as long as they live and this matrix
    // is not set again.
    if (attributes->matrices[ColorAdjustTypeBitmap]) return &*attributes->matrices[ColorAdjustTypeBitmap];
    if (attributes->matrices[ColorAdjustTypeDefault]) return &*attributes->matrices[ColorAdjustTypeDefault];
    return nullptr;
}

// A copy of `source` (same size and row order) with every colour (r, g, b, a)
// on a 0..1 scale taken as a row vector through the matrix.
QImage ThroughMatrix(const QImage& source, const ColorMatrix& m)
{
    // Format_ARGB32 keeps colour and alpha independent, as the matrix needs. The result may still
    // share its pixels with `source`; the non-const scanLine below gives it its own copy before
    // the first write.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    auto channel = [&m](const double in[4], int column) {
        // The fifth row is an offset added whatever the colour. With 0.5 in the first row and 0.25
        // in the fifth, a full red of 255 gives 0.5 + 0.25 = 0.75, stored as 191. Results outside
        // 0..1 are clamped.
        double v = m.m[4][column];
        for (int i = 0; i < 4; ++i) v += in[i] * m.m[i][column];
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // All four inputs are read before the pixel is overwritten, so each output channel is
            // worked out from the old colour.
            const double in[4] = {qRed(row[x]) / 255.0, qGreen(row[x]) / 255.0, qBlue(row[x]) / 255.0,
                                  qAlpha(row[x]) / 255.0};
            row[x] = qRgba(channel(in, 0), channel(in, 1), channel(in, 2), channel(in, 3));
        }
    }
    return out;
}

// A copy of `source` (same size and row order) with the keyed colours transparent.
QImage WithoutKeyed(const QImage& source, GpImageAttributes::Key key)
{
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    // Both bounds are inclusive, so equal keys match a single value. A pixel goes only if red,
    // green and blue all lie within their own ranges; the alpha of the keys and of the pixel plays
    // no part.
    auto within = [](int v, ARGB low, ARGB high, int shift) {
        return v >= int((low >> shift) & 0xFF) && v <= int((high >> shift) & 0xFF);
    };
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (within(qRed(row[x]), key.low, key.high, 16) && within(qGreen(row[x]), key.low, key.high, 8) &&
                within(qBlue(row[x]), key.low, key.high, 0))
                row[x] = 0;
    }
    return out;
}

// Large draws go band by band (see BandedDraw.h). Antialiased fills give many
// spans per row along their edges and are left whole. The bands of a draw of
// `picture` may go to the band threads; fills stay on the calling thread,
// since Qt builds a cache inside the path being filled when it first fills
// it, which two threads must not do at once.
void DrawInBands(GpGraphics* g, const QRect& deviceBounds, const QImage* picture, const gdip::BandDraw& draw)
{
    // Only the part on the target counts, so a huge shape that is mostly outside the bitmap does
    // not by itself lead to banding.
    const QRect bounds = deviceBounds & g->target->image.rect();
    if (bounds.isEmpty()) return;
    if (bounds.height() <= gdip::kBandRows || g->painter->testRenderHint(QPainter::Antialiasing)) {
        draw(*g->painter);
        return;
    }
    // The count is 0 for fills and also once more than one clip path has been applied. Code that
    // changes the painter's clip must therefore keep clipPaths in step, as SetClipShape,
    // LimitToOuterClip and GdipResetClip do.
    const int helpers = picture && g->s.clipPaths <= 1 ? gdip::BandHelpersFor(bounds) : 0;
    gdip::DrawInBands(*g->painter, bounds, picture, draw, helpers);
}

// The pixels a draw of `area` under `transform` can touch, in the target's
// storage; one pixel wider all round for the edge rules of smooth sampling.
QRect DeviceBounds(const QTransform& transform, const QRectF& area)
{
    // Rounded outwards before it is widened: an area mapped to 2.3..7.6 becomes 2..8 and then
    // 1..9.
    return transform.mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1);
}

// Draws the source rectangle of `image` so that its upper-left, upper-right
// and lower-left corners land on the three points (GDI+ world coordinates).
GpStatus DrawParallelogram(GpGraphics* g, GpImage* image, QPointF p0, QPointF p1, QPointF p2, QRectF src,
                           const GpImageAttributes* attributes)
{
    if (!g || !image) return InvalidParameter;
    if (image->locked || g->target->locked) return WrongState;
    // Nothing to draw is not an error. The return also keeps zero out of the divisions below.
    if (src.width() <= 0 || src.height() <= 0) return Ok;
    const std::optional<GpImageAttributes::Key> key = ImageKey(attributes);
    // The key is applied before the matrix, so it is compared with the image's own colours, not
    // with adjusted ones. Both steps work on copies and leave the image unchanged.
    QImage pixels = key ? WithoutKeyed(image->image, *key) : image->image;
    if (const ColorMatrix* matrix = ImageMatrix(attributes)) pixels = ThroughMatrix(pixels, *matrix);
    // GDI+ image coordinates to world: the source corners onto the points.
    const double sx = (p1.x() - p0.x()) / src.width(), sy = (p1.y() - p0.y()) / src.width();
    // One source pixel to the right moves by (sx, sy) and one down by (tx, ty). Take a source at
    // (10, 0) of 20 x 20 and the points (100, 50), (140, 50) and (100, 90): both scales are 2, the
    // source corner maps to (20, 0), and the translation becomes (80, 50), which puts that corner
    // on (100, 50).
    const double tx = (p2.x() - p0.x()) / src.height(), ty = (p2.y() - p0.y()) / src.height();
    QTransform placement(sx, sy, tx, ty, 0, 0);
    QPointF origin = placement.map(src.topLeft());
    placement = QTransform(sx, sy, tx, ty, p0.x() - origin.x(), p0.y() - origin.y());

    // Images are placed by area: the pixel offset mode moves source and
    // destination pixels alike, so it leaves an image where it is.
    const QTransform toDevice = placement * gdip::UnshiftedDeviceFromWorld(*g);
    // Tested on the transform without the pixel offset and without either bitmap's row order, so
    // neither of them can rule out the exact copy.
    if (IsWholePixelShift(toDevice) && IsWholePixelRect(src)) {
        // Whole pixels onto whole pixels: copied exactly, covering exactly
        // the destination pixels, whatever the row order of either bitmap.
        QTransform storageToDevice = gdip::PixelDeviceFromGdi(*image).inverted() * toDevice *
                                     gdip::PixelDeviceFromGdi(*g->target);
        QRectF storageSrc = gdip::PixelDeviceFromGdi(*image).mapRect(src);
        // From here on the painter takes storage coordinates of the source image, not world
        // coordinates, until ApplyWorld at the end.
        g->painter->setTransform(storageToDevice);
        // Both branches set this hint for themselves, so neither depends on what the previous draw
        // left behind.
        g->painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        DrawInBands(g, DeviceBounds(storageToDevice, storageSrc), &pixels,
                    [&](QPainter& p) { p.drawImage(storageSrc, pixels, storageSrc); });
    } else {
        // Qt leaves out pixels whose centres lie on the edge where the image
        // starts, GDI+ covers them: a hair towards that edge brings them in.
        auto hair = [](double scale) { return scale > 0 ? -1.0 / 32 : scale < 0 ? 1.0 / 32 : 0.0; };
        // The shift has a clear direction only when the image's axes stay on the device's axes. A
        // scale of 2 moves the image by -1/32 pixel on that axis, a mirrored one by +1/32; rotated
        // or sheared images are not shifted.
        const bool axisAligned = toDevice.m12() == 0 && toDevice.m21() == 0;
        const QTransform edge = axisAligned ? QTransform::fromTranslate(hair(toDevice.m11()), hair(toDevice.m22()))
                                            : QTransform();
        // Read from left to right: stored source pixel, GDI+ image position, device position, the
        // small shift, stored target pixel. The shift comes before the target's own mapping, so
        // its direction is that of GDI+ device coordinates.
        QTransform storageToDevice = gdip::GdiFromStorage(*image) * toDevice * edge * gdip::DeviceFromGdi(*g->target);
        QRectF storageSrc = gdip::DeviceFromGdi(*image).mapRect(src);
        g->painter->setTransform(storageToDevice);
        g->painter->setRenderHint(QPainter::SmoothPixmapTransform,
                                  g->s.interpolation != InterpolationModeNearestNeighbor);
        // When this returns true the image has been dealt with; otherwise the general path below
        // draws it.
        if (!gdip::DrawScaledSmooth(*g->painter, storageSrc, pixels))
            DrawInBands(g, DeviceBounds(storageToDevice, storageSrc), &pixels,
                        [&](QPainter& p) { p.drawImage(storageSrc, pixels, storageSrc); });
    }
    // Fills, strokes and clips that follow expect the world transform again.
    ApplyWorld(g);
    return Ok;
}

} // namespace

namespace {

enum class Shape { Rectangle, Ellipse };

QPainterPath ShapePath(Shape shape, const QRectF& box)
{
    QPainterPath p;
    if (shape == Shape::Rectangle)
        p.addRect(box);
    else
        p.addEllipse(box);
    return p;
}

void FillInBands(GpGraphics* g, const QPainterPath& path, const QBrush& brush)
{
    // The box around the control points encloses the curves as well, so the bounds may be too
    // large but not too small. The null picture keeps the fill on the calling thread.
    DrawInBands(g, DeviceBounds(g->painter->transform(), path.controlPointRect()), nullptr,
                [&](QPainter& p) { p.fillPath(path, brush); });
}

GpStatus FillShape(GpGraphics* g, GpBrush* brush, Shape shape, const QRectF& box)
{
    if (!g || !brush) return InvalidParameter;
    FillInBands(g, ShapePath(shape, box), brush->brush);
    return Ok;
}

GpStatus StrokeShape(GpGraphics* g, GpPen* pen, Shape shape, const QRectF& box)
{
    if (!g || !pen) return InvalidParameter;
    // Strokes go to the painter whole, not in bands. The pen is passed along, so the painter's own
    // pen stays as it was.
    g->painter->strokePath(ShapePath(shape, box), pen->pen);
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
    // Owned here until every step has worked, so the early return frees it and the caller is left
    // with null.
    auto g = std::make_unique<GpGraphics>();
    // The painter works directly on this image's pixels, so the image must outlive the graphics.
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
    if (graphics->painter) {
        // States left saved are dropped with the graphics.
        for (size_t n = graphics->saved.size(); n > 0; --n) graphics->painter->restore();
        graphics->painter->end();
    }
    // Painting has ended by now, and a DC still held is given back before the link writes out, so
    // both are done with the image at that point.
    if (graphics->imageDc) GdipReleaseDC(graphics, graphics->imageDc->dc);
    if (graphics->link) graphics->link->WriteOut();
    delete graphics;
    return Ok;
}

GpStatus GdipGraphicsClear(GpGraphics* g, ARGB color)
{
    if (!g) return InvalidParameter;
    g->painter->save();
    g->painter->resetTransform();
    // Source mode overwrites the pixels, alpha included; with normal blending, clearing to a
    // transparent colour would change nothing. The transform is reset to reach the whole bitmap,
    // but the current clip still applies. The save and restore around it undo both changes.
    g->painter->setCompositionMode(QPainter::CompositionMode_Source);
    g->painter->fillRect(QRect(0, 0, g->target->width, g->target->height), QColor::fromRgba(gdip::ToQRgb(color)));
    g->painter->restore();
    return Ok;
}

GpStatus GdipSetInterpolationMode(GpGraphics* g, InterpolationMode mode)
{
    if (!g) return InvalidParameter;
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return InvalidParameter;
    // Only recorded here; DrawParallelogram turns it into a render hint for each draw.
    g->s.interpolation = mode;
    return Ok;
}

GpStatus GdipGetInterpolationMode(GpGraphics* g, InterpolationMode* mode)
{
    if (!g || !mode) return InvalidParameter;
    *mode = g->s.interpolation;
    return Ok;
}

GpStatus GdipSetSmoothingMode(GpGraphics* g, SmoothingMode mode)
{
    if (!g) return InvalidParameter;
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return InvalidParameter;
    g->s.smoothing = mode;
    // The hint also affects how fills are carried out, since DrawInBands does not split
    // antialiased draws.
    g->painter->setRenderHint(QPainter::Antialiasing,
                              mode == SmoothingModeAntiAlias || mode == SmoothingModeHighQuality);
    return Ok;
}

GpStatus GdipGetSmoothingMode(GpGraphics* g, SmoothingMode* mode)
{
    if (!g || !mode) return InvalidParameter;
    *mode = g->s.smoothing;
    return Ok;
}

GpStatus GdipSetPixelOffsetMode(GpGraphics* g, PixelOffsetMode mode)
{
    if (!g || mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf) return InvalidParameter;
    g->s.pixelOffset = mode;
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipGetPixelOffsetMode(GpGraphics* g, PixelOffsetMode* mode)
{
    if (!g || !mode) return InvalidParameter;
    *mode = g->s.pixelOffset;
    return Ok;
}

GpStatus GdipSetTextRenderingHint(GpGraphics* g, TextRenderingHint hint)
{
    if (!g || hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return InvalidParameter;
    g->s.textHint = hint;
    return Ok;
}

GpStatus GdipGetTextRenderingHint(GpGraphics* g, TextRenderingHint* hint)
{
    if (!g || !hint) return InvalidParameter;
    *hint = g->s.textHint;
    return Ok;
}

GpStatus GdipSetPageUnit(GpGraphics* g, GpUnit unit)
{
    if (!g || gdip::PixelsPerUnit(unit) == 0) return InvalidParameter;
    g->s.pageUnit = unit;
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipGetPageUnit(GpGraphics* g, GpUnit* unit)
{
    if (!g || !unit) return InvalidParameter;
    *unit = g->s.pageUnit;
    return Ok;
}

GpStatus GdipSetPageScale(GpGraphics* g, FLOAT scale)
{
    // The negated comparison refuses NaN along with zero and negative scales; a zero scale would
    // collapse the drawing to a point and could not be inverted.
    if (!g || !(scale > 0) || !std::isfinite(scale)) return InvalidParameter;
    g->s.pageScale = scale;
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipGetPageScale(GpGraphics* g, FLOAT* scale)
{
    if (!g || !scale) return InvalidParameter;
    *scale = g->s.pageScale;
    return Ok;
}

// States and containers share one stack and one series of ids, so restoring a state saved before a
// container was begun closes that container too.
GpStatus GdipSaveGraphics(GpGraphics* g, GraphicsState* state)
{
    return Push(g, state);
}

GpStatus GdipRestoreGraphics(GpGraphics* g, GraphicsState state)
{
    return Pop(g, state);
}

GpStatus GdipBeginContainer2(GpGraphics* g, GraphicsContainer* container)
{
    GpStatus status = Push(g, container);
    if (status != Ok) return status;
    // Folds the current world, page and outer transforms into one, so it must run before they are
    // reset below. If the world scale was 2 and the container then shifts by 5, x = 1 lands on (1
    // + 5) * 2 = 12. The pixel offset is left out because DeviceFromWorld adds it once at the end.
    g->s.outer = gdip::UnshiftedDeviceFromWorld(*g);
    // Recorded in device coordinates, so later transforms inside the container do not move it. It
    // has no value when nothing was clipped.
    g->s.outerClip = DeviceClip(g);
    g->s.world.reset();
    g->s.pageUnit = UnitDisplay;
    g->s.pageScale = 1;
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipEndContainer(GpGraphics* g, GraphicsContainer container)
{
    return Pop(g, container);
}

GpStatus GdipSetWorldTransform(GpGraphics* g, GpMatrix* m)
{
    if (!g || !m) return InvalidParameter;
    g->s.world = m->t;
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipGetWorldTransform(GpGraphics* g, GpMatrix* m)
{
    if (!g || !m) return InvalidParameter;
    // Gives the world part alone; the page scale and enclosing containers are not included.
    m->t = g->s.world;
    return Ok;
}

GpStatus GdipResetWorldTransform(GpGraphics* g)
{
    if (!g) return InvalidParameter;
    g->s.world.reset();
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipTranslateWorldTransform(GpGraphics* g, FLOAT dx, FLOAT dy, GpMatrixOrder order)
{
    if (!g) return InvalidParameter;
    g->s.world = Op(order, g->s.world, QTransform::fromTranslate(dx, dy));
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipRotateWorldTransform(GpGraphics* g, FLOAT angle, GpMatrixOrder order)
{
    if (!g) return InvalidParameter;
    g->s.world = Op(order, g->s.world, QTransform().rotate(angle));
    ApplyWorld(g);
    return Ok;
}

GpStatus GdipScaleWorldTransform(GpGraphics* g, FLOAT sx, FLOAT sy, GpMatrixOrder order)
{
    if (!g) return InvalidParameter;
    g->s.world = Op(order, g->s.world, QTransform::fromScale(sx, sy));
    ApplyWorld(g);
    return Ok;
}

// The rectangle is in world coordinates at the time of the call. Once set, the clip stays where it
// is on the device, even if the world transform changes.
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
    // An infinite region may hold an empty path, which would clip everything away, so the flag is
    // handled first. Replacing or uniting with everything removes the clip, down to that of the
    // container, and intersecting with everything leaves it alone.
    if (region->infinite) {
        if (mode == CombineModeReplace || mode == CombineModeUnion) return GdipResetClip(g);
        if (mode == CombineModeIntersect) return Ok;
    }
    return SetClipShape(g, region->path, mode);
}

GpStatus GdipResetClip(GpGraphics* g)
{
    if (!g) return InvalidParameter;
    // With clipping off, Qt takes the next path as the whole clip even for an intersection, so
    // LimitToOuterClip brings back the container's clip and nothing of the old one.
    g->painter->setClipping(false);
    g->s.clipPaths = 0;
    LimitToOuterClip(g);
    return Ok;
}

GpStatus GdipCreateImageAttributes(GpImageAttributes** attributes)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!attributes) return InvalidParameter;
    *attributes = new GpImageAttributes;
    return Ok;
}

GpStatus GdipDisposeImageAttributes(GpImageAttributes* attributes)
{
    if (!attributes) return InvalidParameter;
    delete attributes;
    return Ok;
}

GpStatus GdipSetImageAttributesColorKeys(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable, ARGB low,
                                         ARGB high)
{
    // `type` is used as an array index just below, so the range check has to come first.
    if (!attributes || type < ColorAdjustTypeDefault || type > ColorAdjustTypeText) return InvalidParameter;
    // Disabling empties the slot, after which ImageKey falls back from the bitmap entry to the
    // default one.
    attributes->keys[type] = enable ? std::optional(GpImageAttributes::Key{low, high}) : std::nullopt;
    return Ok;
}

GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                           const ColorMatrix* matrix, const ColorMatrix*, ColorMatrixFlags flags)
{
    if (!attributes || type < ColorAdjustTypeDefault || type > ColorAdjustTypeText) return InvalidParameter;
    // The matrix is needed only when enabling, so null is fine when disabling. The second matrix
    // is ignored, and only the default flag is accepted along with an enabled matrix.
    if (enable && (!matrix || flags != ColorMatrixFlagsDefault)) return InvalidParameter;
    // Stores a copy, so the caller need not keep its matrix.
    attributes->matrices[type] = enable ? std::optional(*matrix) : std::nullopt;
    return Ok;
}

GpStatus GdipDrawImagePointsRect(GpGraphics* g, GpImage* image, const GpPointF* points, INT count, FLOAT srcx,
                                 FLOAT srcy, FLOAT srcwidth, FLOAT srcheight, GpUnit unit,
                                 const GpImageAttributes* attributes, void*, void*)
{
    // A fourth point is accepted but not used, since three corners already fix the parallelogram.
    if (!points || (count != 3 && count != 4) || unit != UnitPixel) return InvalidParameter;
    return DrawParallelogram(g, image, {points[0].X, points[0].Y}, {points[1].X, points[1].Y},
                             {points[2].X, points[2].Y}, QRectF(srcx, srcy, srcwidth, srcheight), attributes);
}

GpStatus GdipDrawImageRectRect(GpGraphics* g, GpImage* image, FLOAT dstx, FLOAT dsty, FLOAT dstwidth, FLOAT dstheight,
                               FLOAT srcx, FLOAT srcy, FLOAT srcwidth, FLOAT srcheight, GpUnit unit,
                               const GpImageAttributes* attributes, void*, void*)
{
    if (unit != UnitPixel) return InvalidParameter;
    // A negative size mirrors the image: with dstx 100 and dstwidth -50, the upper-right corner
    // lands at x = 50, which makes the horizontal scale negative.
    return DrawParallelogram(g, image, {dstx, dsty}, {dstx + dstwidth, dsty}, {dstx, dsty + dstheight},
                             QRectF(srcx, srcy, srcwidth, srcheight), attributes);
}

GpStatus GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dstx, INT dsty, INT dstwidth, INT dstheight,
                                INT srcx, INT srcy, INT srcwidth, INT srcheight, GpUnit unit,
                                const GpImageAttributes* attributes, void* callback, void* callbackData)
{
    return GdipDrawImageRectRect(g, image, FLOAT(dstx), FLOAT(dsty), FLOAT(dstwidth), FLOAT(dstheight), FLOAT(srcx),
                                 FLOAT(srcy), FLOAT(srcwidth), FLOAT(srcheight), unit, attributes, callback,
                                 callbackData);
}

GpStatus GdipDrawImagePointRect(GpGraphics* g, GpImage* image, FLOAT x, FLOAT y, FLOAT srcx, FLOAT srcy, FLOAT srcwidth,
                                FLOAT srcheight, GpUnit unit)
{
    // The destination takes the source's size in world units, so the world transform and page
    // scale still enlarge or shrink the result.
    return GdipDrawImageRectRect(g, image, x, y, srcwidth, srcheight, srcx, srcy, srcwidth, srcheight, unit, nullptr,
                                 nullptr, nullptr);
}

GpStatus GdipDrawImagePointRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth,
                                 INT srcheight, GpUnit unit)
{
    return GdipDrawImagePointRect(g, image, static_cast<FLOAT>(x), static_cast<FLOAT>(y), static_cast<FLOAT>(srcx),
                                  static_cast<FLOAT>(srcy), static_cast<FLOAT>(srcwidth), static_cast<FLOAT>(srcheight),
                                  unit);
}

GpStatus GdipDrawImageRect(GpGraphics* g, GpImage* image, FLOAT x, FLOAT y, FLOAT width, FLOAT height)
{
    // Checked here because the image's size is read before DrawParallelogram gets to test the
    // pointer.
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
    return FillShape(g, brush, Shape::Rectangle, QRectF(x, y, width, height));
}

GpStatus GdipFillRectangleI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT width, INT height)
{
    return FillShape(g, brush, Shape::Rectangle, QRectF(x, y, width, height));
}

GpStatus GdipFillEllipse(GpGraphics* g, GpBrush* brush, FLOAT x, FLOAT y, FLOAT width, FLOAT height)
{
    return FillShape(g, brush, Shape::Ellipse, QRectF(x, y, width, height));
}

GpStatus GdipDrawRectangle(GpGraphics* g, GpPen* pen, FLOAT x, FLOAT y, FLOAT width, FLOAT height)
{
    return StrokeShape(g, pen, Shape::Rectangle, QRectF(x, y, width, height));
}

GpStatus GdipDrawRectangleI(GpGraphics* g, GpPen* pen, INT x, INT y, INT width, INT height)
{
    return StrokeShape(g, pen, Shape::Rectangle, QRectF(x, y, width, height));
}

GpStatus GdipDrawEllipse(GpGraphics* g, GpPen* pen, FLOAT x, FLOAT y, FLOAT width, FLOAT height)
{
    return StrokeShape(g, pen, Shape::Ellipse, QRectF(x, y, width, height));
}

GpStatus GdipFillPath(GpGraphics* g, GpBrush* brush, GpPath* path)
{
    if (!g || !brush || !path) return InvalidParameter;
    // The path's own fill rule, set when it was created, decides whether overlapping parts are
    // filled.
    FillInBands(g, path->path, brush->brush);
    return Ok;
}

GpStatus GdipDrawLine(GpGraphics* g, GpPen* pen, FLOAT x1, FLOAT y1, FLOAT x2, FLOAT y2)
{
    if (!g || !pen) return InvalidParameter;
    // drawLine uses the painter's current pen, so it is set for each line. It stays set
    // afterwards, which the other strokes do not notice because they pass their own.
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
