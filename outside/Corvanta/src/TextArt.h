// Pictures with alpha made from text (through Qt) and from picture files:
// the layers of the text-art object, and what the watermark and caption
// renderers draw over frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Internal.h"

namespace corvanta {

// Straight-alpha BGRA rows, top-down, 4 x width bytes each.
struct Layer {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    int ascent = 0; // text layers: pixels from the top to the first base line
};
using LayerPtr = std::shared_ptr<const Layer>;

// Everything a text layer is drawn from (see IKvTextSettings).
struct TextStyle {
    std::u16string text;
    std::u16string face;
    INT colour = 0xFFFFFF;
    double pixelSize = 16.0;
    INT style = 0;
    INT alignment = 0;
    INT shadowDx = 0, shadowDy = 0, shadowColour = 0, shadowOpacity = 0, shadowBlur = 0;
    INT outlineWidth = 0, outlineColour = 0;
    INT opacity = 0;
    INT marginX = 0, marginY = 0;

    bool operator==(const TextStyle&) const = default;
};

// Pixels of a font size in points at 96 pixels per inch.
inline double PointsToPixels(double points)
{
    return points * 96.0 / 72.0;
}

// Longest texts and face names the text layers take.
inline constexpr size_t kMaxLayerText = 1024;
inline constexpr size_t kMaxFaceName = 128;

// The text drawn just large enough, margins added. Null for an empty text and
// when the process has no QGuiApplication (Qt's fonts need it).
LayerPtr DrawTextLayer(const TextStyle& style);
// Whether text can be drawn in this process.
bool CanDrawText();

// A picture file at its own size; null when it cannot be read.
LayerPtr LoadPictureLayer(const std::string& pathUtf8);

// The layer stretched to width x height (at least 1 x 1).
Layer ScaleLayer(const Layer& layer, int width, int height);

// The text-art object's class entry.
HRESULT CreateTextArt(IUnknown* outer, REFIID iid, void** ppv);

} // namespace corvanta
