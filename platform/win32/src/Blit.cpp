// Block transfers with the raster operations GDI defines: every ternary
// operation of pattern, source and destination is evaluated bit by bit, so all
// 256 codes work; masks, stretching, alpha blending and colour keys on top.
#include "GdiInternal.h"

namespace win32 {
namespace {

// Ternary raster operation: bit (P << 2 | S << 1 | D) of the code's operation byte.
quint32 Rop3(BYTE op, quint32 p, quint32 s, quint32 d)
{
    quint32 r = 0;
    // Each set bit of op names one combination of P, S and D that gives 1. 0xCC has bits 2, 3, 6
    // and 7 set, the four with S = 1, so r comes out as s; 0x5A gives p ^ d. Alpha bits are
    // combined too, so callers must put them right afterwards.
    for (int i = 0; i < 8; ++i)
        if (op & (1 << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

BYTE OpByte(DWORD rop)
{
    return static_cast<BYTE>((rop >> 16) & 0xFF);
}
bool UsesSource(BYTE op)
{
    // Sets the result bits for S = 1 against those for S = 0; the source matters if they differ.
    // 0xCC gives 0x33 against 0, while 0x5A gives 0x12 both times.
    return ((op >> 2) & 0x33) != (op & 0x33);
}
bool UsesPattern(BYTE op)
{
    // The same test on the two P halves: 0xF0 gives 0x0F against 0, 0xCC gives 0x0C twice.
    return ((op >> 4) & 0x0F) != (op & 0x0F);
}

struct Source {
    QImage image;  // already stretched to the destination size
    QPoint origin; // image position of the destination rectangle's top-left
    bool mono = false;
    COLORREF bk = 0;
};

// A source pixel as the destination sees it (colour/monochrome conversions).
quint32 SourcePixel(const Source& src, const Target& dst, HDC dest, int x, int y)
{
    QPoint p(src.origin.x() + x, src.origin.y() + y);
    // Positions beyond the source read as opaque black.
    if (!src.image.rect().contains(p)) return 0xFF000000;
    QRgb v = reinterpret_cast<const QRgb*>(src.image.constScanLine(p.y()))[p.x()];
    // Monochrome to colour: white takes the destination's background colour, black its text
    // colour.
    if (src.mono && !dst.mono) return (v & 0x00FFFFFF) ? RgbFor(dst, dest->st.bk) : RgbFor(dst, dest->st.text);
    // Colour to monochrome: pixels in the source DC's background colour turn white, the rest
    // black.
    if (!src.mono && dst.mono)
        return ((v & 0x00FFFFFF) == (RgbFor(dst, src.bk) & 0x00FFFFFF)) ? 0xFFFFFFFF : 0xFF000000;
    return v;
}

quint32 PatternPixel(HDC dc, const Target& t, const QImage& pattern, int ix, int iy)
{
    if (pattern.isNull()) {
        HBRUSH b = dc->st.brush;
        if (!b || b->log.lbStyle == BS_NULL) return 0xFF000000;
        return RgbFor(t, b->log.lbColor);
    }
    // The tile is anchored to the brush origin in image coordinates, not to the job, so
    // neighbouring fills join up. The second modulo serves pixels left of or above the origin: for
    // -3 and a width of 8, -3 + 8 = 5.
    int px = ((ix - dc->st.brushOrg.x) % pattern.width() + pattern.width()) % pattern.width();
    int py = ((iy - dc->st.brushOrg.y) % pattern.height() + pattern.height()) % pattern.height();
    return reinterpret_cast<const QRgb*>(pattern.constScanLine(py))[px] | 0xFF000000;
}

QImage PatternOf(HDC dc, const Target& t)
{
    HBRUSH b = dc->st.brush;
    if (!b || b->log.lbStyle == BS_SOLID || b->log.lbStyle == BS_NULL) return QImage();
    QBrush q = BrushFor(dc, b, t);
    return q.textureImage().isNull() ? QImage() : q.textureImage().convertToFormat(QImage::Format_RGB32);
}

bool LoadSource(HDC src, int sx, int sy, int sw, int sh, int dw, int dh, bool smooth, Source& out)
{
    Target st;
    if (!Resolve(src, st)) return false;
    QPoint at = QPoint(sx, sy) + st.offset;
    out.mono = st.mono;
    out.bk = src->st.bk;
    if (sw == dw && sh == dh) {
        // QImage shares its pixels until one side writes. If source and destination are the same
        // image, the first scanLine() in Run detaches the destination, so an overlapping move
        // still reads the old pixels.
        out.image = *st.image;
        out.origin = at;
        return true;
    }
    QRect area(at, QSize(std::abs(sw), std::abs(sh)));
    // A negative size reaches back from the start: with at.x() 20 and sw -10, columns 10 to 19 are
    // taken.
    if (sw < 0) area.moveLeft(at.x() + sw);
    if (sh < 0) area.moveTop(at.y() + sh);
    QImage part = st.image->copy(area);
    // Two negative sizes cancel out; only opposite signs flip the picture.
    bool mirrorX = (sw < 0) != (dw < 0);
    bool mirrorY = (sh < 0) != (dh < 0);
    if (mirrorX || mirrorY) part = part.mirrored(mirrorX, mirrorY);
    out.image = part.scaled(std::abs(dw), std::abs(dh), Qt::IgnoreAspectRatio,
                            smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    out.origin = QPoint();
    return true;
}

// Destination rectangle (logical, normalised) and the pixels it covers.
struct Job {
    HDC dest;
    Target dst;
    QRect rect; // image coordinates
    QPoint logicalTopLeft;
};

bool StartJob(HDC dest, int x, int y, int w, int h, Job& job)
{
    if (!Resolve(dest, job.dst)) return false;
    QRect logical(QPoint(std::min(x, x + w), std::min(y, y + h)), QSize(std::abs(w), std::abs(h)));
    job.dest = dest;
    job.rect = logical.translated(job.dst.offset);
    job.logicalTopLeft = logical.topLeft();
    return true;
}

// Runs op(dstPixel&, localX, localY) over the visible pixels of the job.
template <typename F>
void Run(Job& job, F op)
{
    QRegion area = job.dst.clip & QRegion(job.rect);
    bool opaqueDest = job.dst.image->format() == QImage::Format_RGB32;
    for (const QRect& r : area)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(job.dst.image->scanLine(y));
            for (int x = r.left(); x <= r.right(); ++x) {
                // Local positions count from the unclipped rectangle, so clipping does not shift
                // the source against the destination. The image position goes along too, for the
                // brush pattern.
                op(line[x], x - job.rect.left(), y - job.rect.top(), x, y);
                // RGB32 expects an alpha byte of 0xFF, whatever the operation left there.
                if (opaqueDest || job.dst.mono) line[x] |= 0xFF000000;
            }
        }
}

bool Transfer(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop, HBITMAP mask,
              int mx, int my, DWORD backRop)
{
    Job job;
    if (!StartJob(dest, x, y, w, h, job)) return false;
    BYTE fore = OpByte(rop);
    BYTE back = OpByte(backRop);
    // PatBlt passes no source DC, so one is looked up only if either operation reads it.
    bool needSource = UsesSource(fore) || UsesSource(back);
    Source source;
    if (needSource && !LoadSource(src, sx, sy, sw, sh, w, h, dest->st.stretchMode == HALFTONE, source)) return false;
    QImage pattern = (UsesPattern(fore) || UsesPattern(back)) ? PatternOf(dest, job.dst) : QImage();
    HBITMAP__* maskBitmap = BitmapOf(mask);
    // Keep the source's alpha for a plain copy between 32-bit images.
    bool plainCopy = fore == 0xCC && back == 0xCC && !source.mono && !job.dst.mono;
    Run(job, [&](QRgb& d, int lx, int ly, int ix, int iy) {
        BYTE op = fore;
        if (maskBitmap) {
            QPoint mp(mx + lx, my + ly);
            // Pixels beyond the mask count as unset and get the background operation.
            bool bit = maskBitmap->image.rect().contains(mp) &&
                       (reinterpret_cast<const QRgb*>(maskBitmap->image.constScanLine(mp.y()))[mp.x()] & 0x00FFFFFF);
            op = bit ? fore : back;
        }
        quint32 s = needSource ? SourcePixel(source, job.dst, dest, lx, ly) : 0;
        quint32 p = UsesPattern(op) ? PatternPixel(dest, job.dst, pattern, ix, iy) : 0;
        quint32 r = Rop3(op, p, s, d);
        // An inverting operation such as 0x55 turns alpha 0xFF into 0, so the result is made
        // opaque, except for a plain copy and for 0xAA, which keeps the destination.
        d = (plainCopy || op == 0xAA) ? r : (r | 0xFF000000);
    });
    return true;
}

} // namespace
} // namespace win32

using namespace win32;

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop)
{
    return Transfer(dest, x, y, w, h, src, sx, sy, w, h, rop, nullptr, 0, 0, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop)
{
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return FALSE;
    return Transfer(dest, x, y, w, h, src, sx, sy, sw, sh, rop, nullptr, 0, 0, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop)
{
    return Transfer(dc, x, y, w, h, nullptr, 0, 0, w, h, rop, nullptr, 0, 0, rop);
}

BOOL MaskBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask, int mx, int my, DWORD rop4)
{
    // The top byte of rop4 is the background operation, moved down to where OpByte looks:
    // 0xAACC0020 copies the source where the mask is set (0xCC) and keeps the destination
    // elsewhere (0xAA).
    DWORD fore = rop4 & 0x00FFFFFF;
    DWORD back = (rop4 >> 8) & 0x00FF0000;
    if (!mask) back = fore;
    return Transfer(dest, x, y, w, h, src, sx, sy, w, h, fore, mask, mx, my, back);
}

BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend)
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    Job job;
    Source source;
    if (!StartJob(dest, x, y, w, h, job) || !LoadSource(src, sx, sy, sw, sh, w, h, true, source)) return FALSE;
    const int ca = blend.SourceConstantAlpha;
    const bool perPixel = blend.AlphaFormat & AC_SRC_ALPHA;
    // a * b / 255, rounded; a factor of 255 leaves the other one unchanged.
    auto mul = [](int a, int b) { return (a * b + 127) / 255; };
    Run(job, [&](QRgb& d, int lx, int ly, int, int) {
        QRgb s = SourcePixel(source, job.dst, dest, lx, ly);
        int sr = qRed(s), sg = qGreen(s), sb = qBlue(s), sa = perPixel ? qAlpha(s) : 255;
        // Per-pixel sources must hold premultiplied colours: they are scaled by the constant alpha
        // here, not by their own.
        if (perPixel) {
            sr = mul(sr, ca);
            sg = mul(sg, ca);
            sb = mul(sb, ca);
            sa = mul(sa, ca);
        } else {
            sr = mul(sr, ca);
            sg = mul(sg, ca);
            sb = mul(sb, ca);
            sa = ca;
        }
        int keep = 255 - sa;
        // Source over destination: with a constant alpha of 128, red 200 over red 100 gives 100 +
        // 50 = 150, keep being 127. The cap stops colours that are not premultiplied from
        // overflowing a byte.
        d = qRgba(std::min(255, sr + mul(qRed(d), keep)), std::min(255, sg + mul(qGreen(d), keep)),
                  std::min(255, sb + mul(qBlue(d), keep)), std::min(255, sa + mul(qAlpha(d), keep)));
    });
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT key)
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    Job job;
    Source source;
    // Scaled without smoothing, which would mix the key colour into its neighbours and leave a
    // fringe that no longer matches the key.
    if (!StartJob(dest, x, y, w, h, job) || !LoadSource(src, sx, sy, sw, sh, w, h, false, source)) return FALSE;
    // COLORREF has red in its low byte, QRgb has blue there, so the key is rebuilt before
    // comparing.
    QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0x00FFFFFF;
    Run(job, [&](QRgb& d, int lx, int ly, int, int) {
        QRgb s = SourcePixel(source, job.dst, dest, lx, ly);
        if ((s & 0x00FFFFFF) != keyRgb) d = s | 0xFF000000;
    });
    return TRUE;
}

BOOL GdiFlush()
{
    // The transfers above write their pixels before they return, so they leave nothing queued.
    return TRUE;
}
