// The rules of the video edit dialog that do not need a window: how the
// orientation buttons move the processor's mirror and angle, how the combo
// items map to the processor's values, where the trim markers may go and
// how a watermark rectangle becomes fractions of the picture.
#pragma once

#include <optional>

namespace project {

// ---- orientation ----
// The picture is turned counter-clockwise by Angle and then mirrored
// (Mirror as the processor's MIRROR_* values). Half a turn is kept as angle
// 0 with both mirrors.
struct TOrientation {
    int Mirror = 0;
    int Angle = 0;
    bool operator==(const TOrientation&) const = default;
};

enum class TOrientationButton { Clockwise, CounterClockwise, HorizontalMirror, VerticalMirror };

// The state that shows the current picture turned or mirrored as the
// button says; nothing for an angle the buttons do not produce.
std::optional<TOrientation> NextOrientation(TOrientation state, TOrientationButton button);

// ---- combos: item index <-> processor value ----
int ZoomValueOfIndex(int index);
int ZoomIndexOfValue(int value);
int EffectValueOfIndex(int index);
int EffectIndexOfValue(int value);
int InterlacingValueOfIndex(int index);
int InterlacingIndexOfValue(int value);

// ---- trim markers, in units of the position bar (1/100 s) ----
inline constexpr double kMinCutGap = 100;

// Where a released marker stays: at least kMinCutGap from the other one and
// never past `max`. `start` and `end` are the bar's markers after the drag.
double KeptCutStart(double start, double end);
double KeptCutEnd(double start, double end, double max);

// The marker position of a time of the source: `seconds` of `duration`
// seconds on a bar of `max` units.
double CutOfSeconds(double seconds, double duration, double max);
double SecondsOfCut(double cut, double duration, double max);

// ---- watermark ----
struct TFractionRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// (x, y, w, h) in pixels of a W x H picture as fractions, each at most 1;
// all 0 for a picture of no size.
TFractionRect WatermarkFractions(int x, int y, int w, int h, int width, int height);

} // namespace project
