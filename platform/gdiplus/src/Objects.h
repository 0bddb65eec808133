// The objects behind the flat API's opaque handles.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <memory>

#include "gdiplus/GdiPlusFlat.h"

struct GpImage {
    virtual ~GpImage() = default;
    // Rows top-down as the caller sees them. When the caller's stride is
    // negative the image views the same memory bottom-up and `flipped` is set.
    QImage image;
    bool flipped = false;
    PixelFormat format = PixelFormat32bppARGB;
    int width = 0;
    int height = 0;
    bool locked = false;
    BitmapData lockData{};
    QImage lockBuffer;       // conversion buffer while locked in another format
    GpRect lockRect{};
    UINT lockFlags = 0;
};

struct GpBitmap : GpImage {};

struct GpMatrix {
    QTransform t;
};

struct GpPath {
    QPainterPath path;
};

struct GpRegion {
    bool infinite = true;
    QPainterPath path;       // meaningful when not infinite
};

struct GpBrush {
    virtual ~GpBrush() = default;
    QBrush brush;
};
struct GpSolidFill : GpBrush {};
struct GpLineGradient : GpBrush {};

struct GpPen {
    QPen pen;
};

struct GpImageAttributes {};

struct GpGraphics {
    GpImage* target = nullptr;
    std::unique_ptr<QPainter> painter;
    QTransform world;        // GDI+ world transform
    bool smooth = true;      // bilinear image filtering
    bool antialias = false;
};

namespace gdip {

bool Started();
// Maps GDI+ device coordinates (pixel centres at integers) to the storage of
// `image`: the half-pixel shift and, for bottom-up memory, the flip.
QTransform DeviceFromGdi(const GpImage& image);
// The same for shapes (clips, fills): GDI+ covers a pixel whose centre lies on
// a shape's left or top edge, Qt does not, so shapes move a hair less. The
// hair is 1/32 of a pixel: Qt's rasteriser keeps path edges in steps of 1/64,
// where a smaller one rounds away and the edge pixels are lost again.
QTransform ShapeDeviceFromGdi(const GpImage& image);
// Without the shift: pixel (i, j) spans [i, i+1) x [j, j+1), for draws that
// land exactly on whole pixels.
QTransform PixelDeviceFromGdi(const GpImage& image);
// The reverse for a source image: storage coordinates to GDI+ image coordinates.
QTransform GdiFromStorage(const GpImage& image);

QRgb ToQRgb(ARGB c);

} // namespace gdip
