/*
 * Converts between media time and bar units from 0 to kBarMax, and keeps a cut between about one
 * and thirty seconds long. The drag functions work in bar units and the time functions in
 * milliseconds; in both, the mark the user moved decides how the other one or the limit is
 * applied. A length that is zero, negative or not finite counts as unknown.
 */
#include "MenuDesigner/CustomizeTrim.h"

#include <algorithm>
#include <cmath>

namespace menudesign::trim {

namespace {

bool HasLength(double length)
{
    return length > 0 && std::isfinite(length);
}

int ClampBar(int value)
{
    return std::clamp(value, 0, kBarMax);
}

// Bar units of `seconds` for media of `length` seconds, at least one unit.
int UnitsOf(double seconds, double length)
{
    if (!HasLength(length)) return kBarMax;
    // For 60 seconds of media, 30 seconds give half of kBarMax; for 10 seconds they are capped at
    // all of it.
    const double units = std::trunc(seconds * kBarMax / length);
    return static_cast<int>(std::clamp(units, 1.0, static_cast<double>(kBarMax)));
}

} // namespace

int SecondUnits(double length)
{
    return UnitsOf(1, length);
}

int ThirtySecondUnits(double length)
{
    return std::max(UnitsOf(30, length), SecondUnits(length));
}

LONGLONG BarToMs(int value, double length)
{
    if (!HasLength(length)) return 0;
    return std::llround(length * 1000.0 / kBarMax * value);
}

int MsToBar(LONGLONG ms, double length)
{
    if (!HasLength(length) || ms <= 0) return 0;
    // Rounds down where BarToMs rounds to nearest, so a round trip can lose a unit.
    const double units = std::trunc(static_cast<double>(ms) / (length * 1000.0) * kBarMax);
    return static_cast<int>(std::min(units, static_cast<double>(kBarMax)));
}

TCut DragStart(int start, int end, double length)
{
    const int second = SecondUnits(length), thirty = ThirtySecondUnits(length);
    int s = ClampBar(start);
    // With a second of 10 units and thirty of 300, start 500 and end 505 give 500 to 510. At the
    // bar's end the start is pushed back instead.
    int e = std::min(s + thirty, end);
    e = std::min(std::max(s + second, e), kBarMax);
    s = std::max(std::min(s, e - second), 0);
    return {s, e, s};
}

TCut DragEnd(int start, int end, double length)
{
    const int second = SecondUnits(length), thirty = ThirtySecondUnits(length);
    int e = ClampBar(end);
    // Mirrors DragStart: an end dragged to 0 gives a cut from 0 to one second.
    int s = std::min(start, e - second);
    s = std::max(std::max(s, e - thirty), 0);
    e = std::min(std::max(s + second, e), kBarMax);
    return {s, e, e};
}

LONGLONG StartTimeChanged(LONGLONG start, LONGLONG end)
{
    if (start >= end) return std::max<LONGLONG>(end - kSecondMs, 0);
    if (end - start > kPortionMs) return end - kPortionMs;
    return start;
}

LONGLONG EndTimeChanged(LONGLONG start, LONGLONG end, double length)
{
    if (start >= end) {
        const LONGLONG whole = HasLength(length) ? static_cast<LONGLONG>(std::trunc(length * 1000.0)) : 0;
        return std::min(start + kSecondMs, whole);
    }
    if (end - start > kPortionMs) return start + kPortionMs;
    return end;
}

TLoadedPortion LoadPortion(LONGLONG start, LONGLONG end, double length)
{
    TLoadedPortion loaded;
    if (start == end) {
        loaded.SingleFrame = true;
        // The cut only offers a first range here; the position marks the frame.
        loaded.Cut.End = std::min(ThirtySecondUnits(length), kBarMax);
        loaded.Cut.Position = MsToBar(start, length);
        return loaded;
    }
    loaded.Cut.Start = MsToBar(start, length);
    loaded.Cut.End = MsToBar(end, length);
    loaded.Cut.Position = loaded.Cut.Start;
    return loaded;
}

} // namespace menudesign::trim
