// Pictures drawn for the sample forms, so that they need no files of their own.
#pragma once

#include <QImage>

namespace lxsample {

// A landscape: sky, sun, hills and a lake; `hue` (0..359) turns the colours of
// the hills and the lake, `sun` (0..1) moves the sun from left to right.
QImage Landscape(int width, int height, int hue = 120, double sun = 0.7);

} // namespace lxsample
