// The objects behind the flat API's opaque handles.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

#include "gdiplus/GdiPlusFlat.h"

struct GpImage {
    virtual ~GpImage() = default;
    // Rows top-down as the caller sees them. When the caller's stride is
    // negative the image views the same memory bottom-up and `flipped` is set.
    // The active frame of a multi-frame image.
    QImage image;
    bool flipped = false;
    PixelFormat format = PixelFormat32bppARGB;
    int width = 0;
    int height = 0;
    GUID rawFormat = ImageFormatMemoryBMP;
    UINT flags = ImageFlagsNone;
    REAL dpiX = 96;
    REAL dpiY = 96;
    // Every frame of an animated picture (empty for one frame), all of the image's size.
    GUID frameDimension = FrameDimensionPage;
    std::vector<QImage> frames;
    struct Property {
        PROPID id;
        WORD type;
        std::vector<BYTE> value;
    };
    std::vector<Property> properties;
    bool locked = false;
    BitmapData lockData{};
    QImage lockBuffer; // conversion buffer while locked in another format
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
    QPainterPath path; // meaningful when not infinite
};

struct GpBrush {
    virtual ~GpBrush() = default;
    QBrush brush;
};
struct GpSolidFill : GpBrush {};
struct GpHatch : GpBrush {};
struct GpLineGradient : GpBrush {};

struct GpPen {
    QPen pen;
    GpDashStyle dash = DashStyleSolid;
};

struct GpImageAttributes {
    struct Key {
        ARGB low, high;
    };
    std::optional<Key> keys[ColorAdjustTypeText + 1]; // by ColorAdjustType
    std::optional<ColorMatrix> matrices[ColorAdjustTypeText + 1];
};

// What GdipSaveGraphics and containers keep besides the clip, which the
// painter's own save stack keeps.
struct GraphicsSettings {
    QTransform world; // GDI+ world transform
    GpUnit pageUnit = UnitDisplay;
    FLOAT pageScale = 1;
    QTransform outer;                      // page and world of the enclosing containers
    std::optional<QPainterPath> outerClip; // their clip, in painter device coordinates
    // Paths the painter's clip is the intersection of, the outer clip's
    // included: telling whether several make a rectangle costs Qt more than
    // a large draw gains from band threads.
    int clipPaths = 0;
    InterpolationMode interpolation = InterpolationModeBilinear;
    SmoothingMode smoothing = SmoothingModeNone;
    PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;
};

// A graphics made on a device context draws on a copy of the context's clip
// box (`box`, logical coordinates) held by a memory context.
struct DcLink {
    HDC dc = nullptr;
    RECT box{};
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    std::unique_ptr<GpBitmap> surface;
    ~DcLink();
    void ReadBack(); // context to copy
    void WriteOut(); // copy to context
};

// The memory context GdipGetDC handed out for an image graphics.
struct ImageDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
};

struct GpGraphics {
    std::unique_ptr<DcLink> link;
    std::optional<ImageDc> imageDc;
    GpImage* target = nullptr;
    std::unique_ptr<QPainter> painter;
    GraphicsSettings s;
    struct Saved {
        UINT id;
        GraphicsSettings settings;
    };
    std::vector<Saved> saved; // one painter save() each
    UINT nextId = 1;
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
// The storage format of a GDI+ pixel format; Format_Invalid for one not kept here.
QImage::Format QtFormat(PixelFormat f);
int BytesPerPixel(PixelFormat f);
GpBitmap* NewBitmap(QImage image, PixelFormat format, bool flipped);
// The active frame with rows top-down, whatever the memory order.
QImage Upright(const GpImage& image);

// Pixels per unit at the 96 dots per inch every surface here has; 0 for
// UnitWorld, which is no physical unit.
double PixelsPerUnit(GpUnit unit);
// World coordinates to GDI+ device coordinates: world, page, enclosing
// containers and pixel offset.
QTransform DeviceFromWorld(const GpGraphics& g);
// Sets the painter up for shapes given in world coordinates.
void ApplyWorld(GpGraphics* g);

} // namespace gdip
