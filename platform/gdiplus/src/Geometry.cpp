/*
 * Implements the flat GDI+ calls for matrices, paths, regions, brushes and pens on top of Qt value
 * types. A create call checks Started() before its arguments and hands the caller a heap object,
 * which the matching delete call frees. Matrix edits replace the whole transform, and Op decides
 * on which side a new operation goes. Region arithmetic ends in Combine, which works on finite
 * paths, so a region's infinite flag must be read before its path. Brushes and pens take their Qt
 * form as soon as they are set up.
 */
#include <cmath>

#include "Objects.h"

using gdip::Started;

namespace {

// Qt maps points as row vectors, so the left factor acts first. With a current scale of 2 and a
// new shift of 10, x = 1 goes to (1 + 10) * 2 = 22 when prepended and to 1 * 2 + 10 = 12 when
// appended.
QTransform Op(GpMatrixOrder order, const QTransform& current, const QTransform& op)
{
    return order == MatrixOrderPrepend ? op * current : current * op;
}

// Large enough to stand for "everything" in clip arithmetic.
QPainterPath Everything()
{
    QPainterPath p;
    // The square runs from -1e7 to 1e7 on both axes; what lies beyond it is outside any region
    // built from it.
    p.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
    return p;
}

// Computes "region mode shape" and stores the result as a finite path. An infinite region enters
// as the big square, whatever its path holds, so excluding a rectangle from it leaves that square
// with a hole. A mode not listed keeps the current area.
GpStatus Combine(GpRegion* region, const QPainterPath& shape, CombineMode mode)
{
    QPainterPath current = region->infinite ? Everything() : region->path;
    switch (mode) {
    case CombineModeReplace: current = shape; break;
    case CombineModeIntersect: current = current.intersected(shape); break;
    case CombineModeUnion: current = current.united(shape); break;
    case CombineModeExclude: current = current.subtracted(shape); break;
    // Both operands read the old value before the assignment. In one dimension, 0..10 with 5..15
    // gives 0..15 less 5..10, which leaves 0..5 and 10..15.
    case CombineModeXor: current = current.united(shape).subtracted(current.intersected(shape)); break;
    // The mirror image of Exclude: what is left is the part of the shape outside the region.
    case CombineModeComplement: current = shape.subtracted(current); break;
    }
    region->infinite = false;
    region->path = current;
    return Ok;
}

} // namespace

extern "C" {

GpStatus GdipCreateMatrix(GpMatrix** matrix)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!matrix) return InvalidParameter;
    *matrix = new GpMatrix;
    return Ok;
}

GpStatus GdipCreateMatrix2(FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22, FLOAT dx, FLOAT dy, GpMatrix** matrix)
{
    GpStatus s = GdipCreateMatrix(matrix);
    // Only touched on success, because a failed create leaves *matrix unwritten.
    if (s == Ok) (*matrix)->t = QTransform(m11, m12, m21, m22, dx, dy);
    return s;
}

GpStatus GdipCloneMatrix(GpMatrix* matrix, GpMatrix** clone)
{
    if (!matrix || !clone) return InvalidParameter;
    *clone = new GpMatrix(*matrix);
    return Ok;
}

GpStatus GdipDeleteMatrix(GpMatrix* matrix)
{
    if (!matrix) return InvalidParameter;
    delete matrix;
    return Ok;
}

GpStatus GdipSetMatrixElements(GpMatrix* m, FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22, FLOAT dx, FLOAT dy)
{
    if (!m) return InvalidParameter;
    m->t = QTransform(m11, m12, m21, m22, dx, dy);
    return Ok;
}

// Writes six values, in the order GdipSetMatrixElements takes them, so `e` needs room for six.
// Qt's doubles are narrowed to FLOAT on the way out.
GpStatus GdipGetMatrixElements(const GpMatrix* m, FLOAT* e)
{
    if (!m || !e) return InvalidParameter;
    const QTransform& t = m->t;
    e[0] = static_cast<FLOAT>(t.m11());
    e[1] = static_cast<FLOAT>(t.m12());
    e[2] = static_cast<FLOAT>(t.m21());
    e[3] = static_cast<FLOAT>(t.m22());
    e[4] = static_cast<FLOAT>(t.dx());
    e[5] = static_cast<FLOAT>(t.dy());
    return Ok;
}

GpStatus GdipTranslateMatrix(GpMatrix* m, FLOAT dx, FLOAT dy, GpMatrixOrder order)
{
    if (!m) return InvalidParameter;
    m->t = Op(order, m->t, QTransform::fromTranslate(dx, dy));
    return Ok;
}

GpStatus GdipRotateMatrix(GpMatrix* m, FLOAT angle, GpMatrixOrder order)
{
    if (!m) return InvalidParameter;
    // Built from sine and cosine so that 90 and 180 degrees are exact.
    double rad = static_cast<double>(angle) * M_PI / 180.0;
    double c = std::cos(rad), s = std::sin(rad);
    // In floating point the cosine of 90 degrees is about 6e-17, not 0. For multiples of 90,
    // negative ones included, rounding gives exactly 0, 1 or -1, so 90 degrees takes (1, 0) to
    // exactly (0, 1).
    if (std::fmod(std::fabs(static_cast<double>(angle)), 90.0) == 0.0) {
        c = std::round(c);
        s = std::round(s);
    }
    m->t = Op(order, m->t, QTransform(c, s, -s, c, 0, 0));
    return Ok;
}

GpStatus GdipScaleMatrix(GpMatrix* m, FLOAT sx, FLOAT sy, GpMatrixOrder order)
{
    if (!m) return InvalidParameter;
    m->t = Op(order, m->t, QTransform::fromScale(sx, sy));
    return Ok;
}

GpStatus GdipMultiplyMatrix(GpMatrix* m, GpMatrix* other, GpMatrixOrder order)
{
    if (!m || !other) return InvalidParameter;
    // Op returns a new value before the assignment, so `other` may be the same matrix as `m`.
    m->t = Op(order, m->t, other->t);
    return Ok;
}

GpStatus GdipInvertMatrix(GpMatrix* m)
{
    if (!m) return InvalidParameter;
    bool invertible = false;
    // Inverted into a local, so that a singular matrix, such as a scale by (0, 1), is reported and
    // left as it was.
    QTransform inv = m->t.inverted(&invertible);
    if (!invertible) return InvalidParameter;
    m->t = inv;
    return Ok;
}

GpStatus GdipTransformMatrixPoints(GpMatrix* m, GpPointF* points, INT count)
{
    if (!m || !points || count <= 0) return InvalidParameter;
    for (INT i = 0; i < count; ++i) {
        QPointF p = m->t.map(QPointF(points[i].X, points[i].Y));
        points[i] = {static_cast<FLOAT>(p.x()), static_cast<FLOAT>(p.y())};
    }
    return Ok;
}

GpStatus GdipTransformMatrixPointsI(GpMatrix* m, GpPoint* points, INT count)
{
    if (!m || !points || count <= 0) return InvalidParameter;
    for (INT i = 0; i < count; ++i) {
        QPointF p = m->t.map(QPointF(points[i].X, points[i].Y));
        // Rounded only after mapping, with halves going away from zero: 2.5 becomes 3 and -2.5
        // becomes -3.
        points[i] = {static_cast<INT>(std::lround(p.x())), static_cast<INT>(std::lround(p.y()))};
    }
    return Ok;
}

GpStatus GdipCreatePath(GpFillMode mode, GpPath** path)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!path) return InvalidParameter;
    *path = new GpPath;
    (*path)->path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return Ok;
}

GpStatus GdipDeletePath(GpPath* path)
{
    if (!path) return InvalidParameter;
    delete path;
    return Ok;
}

GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* points, INT count)
{
    if (!path || !points || count < 3) return InvalidParameter;
    QPolygonF poly;
    for (INT i = 0; i < count; ++i) poly << QPointF(points[i].X, points[i].Y);
    // The first point is repeated to make the outline end where it began. Closing the subpath then
    // makes the next figure start afresh instead of continuing this one.
    poly << poly.front();
    path->path.addPolygon(poly);
    path->path.closeSubpath();
    return Ok;
}

GpStatus GdipAddPathRectangle(GpPath* path, FLOAT x, FLOAT y, FLOAT width, FLOAT height)
{
    if (!path) return InvalidParameter;
    path->path.addRect(QRectF(x, y, width, height));
    return Ok;
}

GpStatus GdipAddPathEllipse(GpPath* path, FLOAT x, FLOAT y, FLOAT width, FLOAT height)
{
    if (!path) return InvalidParameter;
    path->path.addEllipse(QRectF(x, y, width, height));
    return Ok;
}

GpStatus GdipCreateRegion(GpRegion** region)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!region) return InvalidParameter;
    *region = new GpRegion;
    return Ok;
}

GpStatus GdipDeleteRegion(GpRegion* region)
{
    if (!region) return InvalidParameter;
    delete region;
    return Ok;
}

GpStatus GdipSetInfinite(GpRegion* region)
{
    if (!region) return InvalidParameter;
    // An infinite region and an empty one hold the same empty path; the flag alone tells them
    // apart.
    region->infinite = true;
    region->path = QPainterPath();
    return Ok;
}

GpStatus GdipSetEmpty(GpRegion* region)
{
    if (!region) return InvalidParameter;
    region->infinite = false;
    region->path = QPainterPath();
    return Ok;
}

GpStatus GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, CombineMode mode)
{
    if (!region || !rect) return InvalidParameter;
    GpRectF r{static_cast<FLOAT>(rect->X), static_cast<FLOAT>(rect->Y), static_cast<FLOAT>(rect->Width),
              static_cast<FLOAT>(rect->Height)};
    return GdipCombineRegionRect(region, &r, mode);
}

GpStatus GdipCombineRegionRect(GpRegion* region, const GpRectF* rect, CombineMode mode)
{
    if (!region || !rect) return InvalidParameter;
    QPainterPath p;
    // A rectangle without area becomes an empty path rather than an error: intersecting with it
    // empties the region, and a union with it adds nothing.
    if (rect->Width > 0 && rect->Height > 0) p.addRect(QRectF(rect->X, rect->Y, rect->Width, rect->Height));
    return Combine(region, p, mode);
}

GpStatus GdipCombineRegionPath(GpRegion* region, GpPath* path, CombineMode mode)
{
    if (!region || !path) return InvalidParameter;
    return Combine(region, path->path, mode);
}

GpStatus GdipIsVisibleRegionPointI(GpRegion* region, INT x, INT y, GpGraphics*, BOOL* visible)
{
    if (!region || !visible) return InvalidParameter;
    *visible = region->infinite || region->path.contains(QPointF(x, y));
    return Ok;
}

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!brush) return InvalidParameter;
    *brush = new GpSolidFill;
    (*brush)->brush = QBrush(QColor::fromRgba(gdip::ToQRgb(color)));
    return Ok;
}

GpStatus GdipCreateLineBrush(const GpPointF* p1, const GpPointF* p2, ARGB c1, ARGB c2, WrapMode wrap,
                             GpLineGradient** brush)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!p1 || !p2 || !brush) return InvalidParameter;
    QLinearGradient g(QPointF(p1->X, p1->Y), QPointF(p2->X, p2->Y));
    g.setColorAt(0, QColor::fromRgba(gdip::ToQRgb(c1)));
    g.setColorAt(1, QColor::fromRgba(gdip::ToQRgb(c2)));
    // The spread decides the colour outside the two points. At 1.25 times the way from p1 to p2,
    // reflecting shows the colour of 0.75, padding that of 1 and repeating that of 0.25. Wrap
    // modes not named here repeat.
    g.setSpread(wrap == WrapModeTileFlipX || wrap == WrapModeTileFlipXY ? QGradient::ReflectSpread
                : wrap == WrapModeClamp                                 ? QGradient::PadSpread
                                                                        : QGradient::RepeatSpread);
    *brush = new GpLineGradient;
    (*brush)->brush = QBrush(g);
    return Ok;
}

namespace {
// One 8 x 8 tile of a hatch: whether pixel (x, y) takes the foreground.
bool HatchPixel(HatchStyle style, int x, int y)
{
    // With y counted downwards, x == y runs from the upper left to the lower right, and x == 7 - y
    // from (7, 0) to (0, 7). The default case draws both; GdipCreateHatchBrush checks the range,
    // so it stands for the diagonal cross.
    switch (style) {
    case HatchStyleHorizontal: return y == 0;
    case HatchStyleVertical: return x == 0;
    case HatchStyleForwardDiagonal: return x == y;
    case HatchStyleBackwardDiagonal: return x == 7 - y;
    case HatchStyleCross: return x == 0 || y == 0;
    default: return x == y || x == 7 - y;
    }
}
} // namespace

GpStatus GdipCreateHatchBrush(HatchStyle style, ARGB foreground, ARGB background, GpHatch** brush)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!brush || style < HatchStyleHorizontal || style > HatchStyleDiagonalCross) return InvalidParameter;
    // A QImage made from a size starts with undefined pixels, so the loops must write all 64 of
    // them.
    QImage tile(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, gdip::ToQRgb(HatchPixel(style, x, y) ? foreground : background));
    *brush = new GpHatch;
    (*brush)->brush = QBrush(tile);
    return Ok;
}

GpStatus GdipCloneBrush(GpBrush* brush, GpBrush** clone)
{
    // Another class derived from GpBrush needs its own branch here, or the last one would copy
    // just its GpBrush part.
    if (!brush || !clone) return InvalidParameter;
    // The copy keeps the brush's kind, so that casts back to it stay valid.
    if (auto* solid = dynamic_cast<GpSolidFill*>(brush))
        *clone = new GpSolidFill(*solid);
    else if (auto* line = dynamic_cast<GpLineGradient*>(brush))
        *clone = new GpLineGradient(*line);
    else if (auto* hatch = dynamic_cast<GpHatch*>(brush))
        *clone = new GpHatch(*hatch);
    else
        *clone = new GpBrush(*brush);
    return Ok;
}

GpStatus GdipDeleteBrush(GpBrush* brush)
{
    if (!brush) return InvalidParameter;
    delete brush;
    return Ok;
}

GpStatus GdipCreatePen1(ARGB color, FLOAT width, GpUnit, GpPen** pen)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!pen) return InvalidParameter;
    *pen = new GpPen;
    (*pen)->pen = QPen(QColor::fromRgba(gdip::ToQRgb(color)), width);
    return Ok;
}

GpStatus GdipDeletePen(GpPen* pen)
{
    if (!pen) return InvalidParameter;
    delete pen;
    return Ok;
}

GpStatus GdipSetPenWidth(GpPen* pen, FLOAT width)
{
    // Written as a negated comparison so that NaN is refused too; `width < 0` would let it
    // through. Zero is allowed.
    if (!pen || !(width >= 0)) return InvalidParameter;
    pen->pen.setWidthF(width);
    return Ok;
}

GpStatus GdipGetPenWidth(GpPen* pen, FLOAT* width)
{
    if (!pen || !width) return InvalidParameter;
    *width = static_cast<FLOAT>(pen->pen.widthF());
    return Ok;
}

GpStatus GdipSetPenDashStyle(GpPen* pen, GpDashStyle style)
{
    if (!pen) return InvalidParameter;
    // Entries alternate between dash and gap, in multiples of the pen width: with a width of 4,
    // DashStyleDash draws 12 and skips 4.
    QList<qreal> pattern;
    switch (style) {
    case DashStyleSolid: break;
    case DashStyleDash: pattern = {3, 1}; break;
    case DashStyleDot: pattern = {1, 1}; break;
    case DashStyleDashDot: pattern = {3, 1, 1, 1}; break;
    case DashStyleDashDotDot: pattern = {3, 1, 1, 1, 1, 1}; break;
    default: return InvalidParameter; // a custom style comes with its own dash array
    }
    // Kept beside the Qt pen because setDashPattern turns Qt's own style into a custom one, from
    // which GdipGetPenDashStyle could not tell the styles apart. It is set after the switch, so a
    // refused style changes nothing.
    pen->dash = style;
    if (pattern.isEmpty()) {
        pen->pen.setStyle(Qt::SolidLine);
        // Undoes the flat cap that an earlier dashed style may have left on this pen.
        pen->pen.setCapStyle(Qt::SquareCap);
    } else {
        // Qt's square ends would stretch each dash by a pen width and close the gaps.
        pen->pen.setDashPattern(pattern);
        pen->pen.setCapStyle(Qt::FlatCap);
    }
    return Ok;
}

GpStatus GdipGetPenDashStyle(GpPen* pen, GpDashStyle* style)
{
    if (!pen || !style) return InvalidParameter;
    *style = pen->dash;
    return Ok;
}

} // extern "C"
