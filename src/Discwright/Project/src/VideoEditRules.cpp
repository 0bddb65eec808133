/*
 * Pure lookup and clamping rules for video editing controls: orientation buttons, list indexes,
 * cut points and watermark placement. Nothing here keeps state, so calls can come in any order.
 * The index and value functions work in pairs and replace unknown input with a default instead of
 * reporting an error.
 */
#include "Project/VideoEditRules.h"

#include <algorithm>

#include "Corvanta.h"

namespace project {

namespace {

// Columns: clockwise, counter-clockwise, horizontal mirror, vertical mirror.
struct TOrientationRow {
    TOrientation From;
    TOrientation To[4];
};

// Each cell is the state whose picture is the current one turned or
// mirrored as its button says.
constexpr TOrientationRow kOrientations[] = {
    {{0, 0}, {{0, 270}, {0, 90}, {1, 0}, {2, 0}}},   {{0, 90}, {{0, 0}, {3, 0}, {2, 270}, {1, 270}}},
    {{0, 270}, {{3, 0}, {0, 0}, {2, 90}, {1, 90}}},  {{1, 0}, {{1, 90}, {1, 270}, {0, 0}, {3, 0}}},
    {{1, 90}, {{2, 0}, {1, 0}, {3, 270}, {0, 270}}}, {{1, 270}, {{1, 0}, {2, 0}, {3, 90}, {3, 270}}},
    {{2, 0}, {{2, 90}, {2, 270}, {3, 0}, {0, 0}}},   {{2, 90}, {{1, 0}, {2, 0}, {0, 270}, {0, 90}}},
    {{2, 270}, {{2, 0}, {1, 0}, {3, 270}, {3, 90}}}, {{3, 0}, {{0, 90}, {0, 270}, {2, 0}, {1, 0}}},
    {{3, 90}, {{3, 0}, {0, 0}, {2, 90}, {2, 270}}},  {{3, 270}, {{0, 0}, {3, 0}, {2, 270}, {1, 270}}},
};

} // namespace

// Pressing clockwise from {0, 0} gives {0, 270}, then {3, 0}, {0, 90} and {0, 0} again. A state
// without a row yields nullopt. The button is used unchecked as a column, so it must be 0 to 3 in
// column order.
std::optional<TOrientation> NextOrientation(TOrientation state, TOrientationButton button)
{
    for (const TOrientationRow& row : kOrientations)
        if (row.From == state) return row.To[static_cast<int>(button)];
    return std::nullopt;
}

int ZoomValueOfIndex(int index)
{
    return index >= 0 && index <= 5 ? index : ZOOM_FIT;
}

int ZoomIndexOfValue(int value)
{
    return value >= 1 && value <= 5 ? value : 0;
}

namespace {
// The position in this array is the list index, so reordering it changes what each index selects.
constexpr int kEffects[] = {EFFECT_NONE, EFFECT_GRAY, EFFECT_SEPIA, EFFECT_NEGATIVE, EFFECT_EMBOSS};
}

int EffectValueOfIndex(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kEffects)) ? kEffects[index] : EFFECT_NONE;
}

int EffectIndexOfValue(int value)
{
    // Entry 0 is skipped because EFFECT_NONE and unknown values both end at 0.
    for (int i = 1; i < static_cast<int>(std::size(kEffects)); ++i)
        if (kEffects[i] == value) return i;
    return 0;
}

int InterlacingValueOfIndex(int index)
{
    return index >= 1 && index <= 4 ? index : INTERLACE_NONE;
}

int InterlacingIndexOfValue(int value)
{
    return value >= 1 && value <= 4 ? value : 0;
}

double KeptCutStart(double start, double end)
{
    return std::min(start, end - kMinCutGap);
}

double KeptCutEnd(double start, double end, double max)
{
    // The limit is applied last, so it wins over the gap.
    return std::min(std::max(end, start + kMinCutGap), max);
}

double CutOfSeconds(double seconds, double duration, double max)
{
    // 30 seconds of 120 on a scale of 1000 gives 250; SecondsOfCut turns 250 back into 30.
    return duration > 0 ? seconds / duration * max : 0;
}

double SecondsOfCut(double cut, double duration, double max)
{
    return max > 0 ? duration * cut / max : 0;
}

TFractionRect WatermarkFractions(int x, int y, int w, int h, int width, int height)
{
    if (width == 0 || height == 0) return {};
    TFractionRect r;
    r.Left = static_cast<float>(std::min(static_cast<double>(x) / width, 1.0));
    r.Top = static_cast<float>(std::min(static_cast<double>(y) / height, 1.0));
    // Builds on the clamped left edge: x 600 and w 200 in width 640 give 0.9375 and 1.0.
    r.Right = static_cast<float>(std::min(r.Left + static_cast<double>(w) / width, 1.0));
    r.Bottom = static_cast<float>(std::min(r.Top + static_cast<double>(h) / height, 1.0));
    return r;
}

} // namespace project
