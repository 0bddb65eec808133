// Large draws cut into bands of rows.
//
// Qt's raster engine hands every fill of 96 spans or more to the global
// thread pool, in pieces of 64 spans, and waits until all are done. On a busy
// machine waking the pool's threads costs several times the fill itself, so a
// large draw is cut into bands of rows, each drawn with its own clip: an image
// drawn within a rectangle (or no clip) gives one span per row, within a clip
// path a few, and a band of kBandRows rows stays well below the engine's
// threshold. Starting a band restarts the rasteriser's edge walk there, so an
// edge pixel of a turned draw may fall on the other side of its rounding than
// in one whole draw; a band's pixels depend only on the band, the clip and the
// transform, so the bands may be drawn in any order and on any thread.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include <functional>

namespace gdip {

constexpr int kBandRows = 24;

// Draws one piece of a large draw with `painter`, whose clip and transform
// are set for the piece.
using BandDraw = std::function<void(QPainter&)>;

// How many helper threads a draw over `bounds` is worth; 0 keeps it on the
// calling thread.
int BandHelpersFor(const QRect& bounds);

// Draws `draw` over `bounds` (device pixels of the painter's image, within
// it) band by band, each band clipped to its rows on top of the painter's
// clip, with the calling thread and up to `helpers` of the process's band
// threads drawing bands at once; with helpers, `draw` must be safe to call
// on several threads at once. A helper draws with a painter of its own on
// the same pixels, set up as `painter` is; draws whose state it cannot copy
// exactly (a clip that is not a rectangle of whole pixels, a device that is
// no image) and draws that read the pixels they write (`source` sharing
// memory with the image) stay on the calling thread. The painter's state is
// as before when this returns.
void DrawInBands(QPainter& painter, const QRect& bounds, const QImage* source, const BandDraw& draw, int helpers);

} // namespace gdip
