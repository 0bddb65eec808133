/*
 * Cuts a draw into bands of rows and shares them out between the calling thread and helpers.
 * DrawInBands first settles whether helpers may join; if not, it draws the bands in turn with the
 * caller's painter. Otherwise it copies that painter's state, and each thread takes band numbers
 * from one atomic counter until they run out. A helper draws through a HelperPainter over the same
 * pixels, and DrawBand draws the band in either case.
 */
#include "BandedDraw.h"

#include <QPaintDevice>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "BandThreads.h"
#include "ScaledDraw.h"

namespace gdip {
namespace {

void DrawBand(QPainter& painter, const QRect& rows, const QTransform& transform, const BandDraw& draw)
{
    painter.save();
    // setClipRect goes through the painter's transform, so that is reset while the rows are set as
    // clip and put back for the draw.
    painter.resetTransform();
    painter.setClipRect(rows, Qt::IntersectClip);
    painter.setTransform(transform);
    draw(painter);
    painter.restore();
}

// What a helper's painter copies from the calling thread's, taken before the
// helpers start, while the calling thread's painter is not changing.
struct PainterState {
    // The image's pixels where the painter writes them: where they were when
    // it began (constBits never detaches).
    uchar* pixels;
    int width, height;
    qsizetype bytesPerLine;
    QImage::Format format;
    qreal pixelRatio;
    QPainter::RenderHints hints;
    QPainter::CompositionMode mode;
    qreal opacity;
    QPointF brushOrigin;
    QPen pen;
    QBrush brush;
    std::optional<QRect> clip; // none when unclipped

    PainterState(const QPainter& p, const QImage& image)
        : pixels(const_cast<uchar*>(image.constBits())), width(image.width()), height(image.height()),
          bytesPerLine(image.bytesPerLine()), format(image.format()), pixelRatio(image.devicePixelRatio()),
          hints(p.renderHints()), mode(p.compositionMode()), opacity(p.opacity()), brushOrigin(p.brushOrigin()),
          pen(p.pen()), brush(p.brush())
    {
    }
};

// A helper thread's painter on the same pixels as the calling thread's.
class HelperPainter {
public:
    explicit HelperPainter(const PainterState& state)
        : m_image(state.pixels, state.width, state.height, state.bytesPerLine, state.format)
    {
        m_image.setDevicePixelRatio(state.pixelRatio);
        m_painter.begin(&m_image);
        // A new painter can start with hints already on; clearing them first leaves exactly the
        // copied ones.
        m_painter.setRenderHints(m_painter.renderHints(), false);
        m_painter.setRenderHints(state.hints, true);
        m_painter.setCompositionMode(state.mode);
        m_painter.setOpacity(state.opacity);
        m_painter.setBrushOrigin(state.brushOrigin);
        m_painter.setPen(state.pen);
        m_painter.setBrush(state.brush);
        if (state.clip) m_painter.setClipRect(*state.clip);
    }
    QPainter& Painter() { return m_painter; }

private:
    QImage m_image; // before the painter, which ends before it goes
    QPainter m_painter;
};

bool SharesMemory(const QImage& a, const QImage& b)
{
    const uchar* aStart = a.constBits();
    const uchar* bStart = b.constBits();
    // Two address ranges overlap when each starts before the other ends.
    return aStart < bStart + b.sizeInBytes() && bStart < aStart + a.sizeInBytes();
}

} // namespace

int BandHelpersFor(const QRect& bounds)
{
    return BandThreads::Shared().HelpersFor(static_cast<long long>(bounds.width()) * bounds.height(),
                                            (bounds.height() + kBandRows - 1) / kBandRows);
}

void DrawInBands(QPainter& painter, const QRect& bounds, const QImage* source, const BandDraw& draw, int helpers)
{
    const QTransform transform = painter.transform();
    // Rounds up: 50 rows give (50 + 23) / 24 = 3 bands, and rowsOf cuts the last one to the 2 rows
    // left.
    const int count = (bounds.height() + kBandRows - 1) / kBandRows;
    auto rowsOf = [&bounds](int band) {
        const int top = bounds.top() + band * kBandRows;
        return QRect(bounds.left(), top, bounds.width(), std::min(kBandRows, bounds.bottom() + 1 - top));
    };
    QPaintDevice* device = painter.device();
    const QImage* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    // The calling thread draws too, so 3 bands occupy at most 2 helpers and a single band none.
    helpers = std::min(helpers, count - 1);
    const bool threaded = helpers > 0 && image && !(source && SharesMemory(*source, *image));
    const std::optional<QRect> clip =
        threaded && painter.hasClipping() ? ClipPixels(painter, image->rect()) : std::optional<QRect>();
    if (!threaded || (painter.hasClipping() && !clip)) {
        for (int band = 0; band < count; ++band) DrawBand(painter, rowsOf(band), transform, draw);
        return;
    }
    PainterState state(painter, *image);
    state.clip = clip;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> next{0};
    BandThreads::Shared().Run(helpers, [&] {
        std::optional<HelperPainter> own;
        // fetch_add gives each band to one thread only. Relaxed order is enough, as the number
        // guards no other data: `state` was filled before Run published the work under its mutex.
        for (int band; (band = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            if (std::this_thread::get_id() == caller) {
                DrawBand(painter, rowsOf(band), transform, draw);
                continue;
            }
            // Made at the helper's first band and kept for its later ones, so a helper that comes
            // too late for a band builds no painter.
            if (!own) own.emplace(state);
            DrawBand(own->Painter(), rowsOf(band), transform, draw);
        }
    });
}

} // namespace gdip
