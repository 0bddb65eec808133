// The trimming rules that the customize-menu dialog's three position bars
// share. A bar runs 0 .. kBarMax; value v stands for v / kBarMax of the
// media's length. A portion (the cut range) lasts between one second and
// thirty seconds; the rules keep it so whichever mark or time edit moves.
#pragma once

#include "win32/Windows.h"

namespace menudesign::trim {

inline constexpr int kBarMax = 10000;
inline constexpr LONGLONG kSecondMs = 1000;
inline constexpr LONGLONG kPortionMs = 30000;

// Bar units of one and of thirty seconds for media of `length` seconds.
// A bar unit of media longer than kBarMax seconds is longer than a second:
// the step is then one unit, so that a portion never shrinks to nothing.
// Without a length the whole bar is one step.
int SecondUnits(double length);
int ThirtySecondUnits(double length);

// Milliseconds of a bar value (rounded) and the bar value of milliseconds
// (truncated, kept inside the bar); 0 without a length.
LONGLONG BarToMs(int value, double length);
int MsToBar(LONGLONG ms, double length);

struct TCut {
    int Start = 0;
    int End = 0;
    int Position = 0;
    bool operator==(const TCut&) const = default;
};

// The start mark (DragStart) or the end mark (DragEnd) was dragged to the
// given cut: the other mark follows to keep 1 .. 30 s, and the position is
// the moved mark.
TCut DragStart(int start, int end, double length);
TCut DragEnd(int start, int end, double length);

// The start time edit changed (start, end in ms): the start to show.
LONGLONG StartTimeChanged(LONGLONG start, LONGLONG end);
// The end time edit changed: the end to show, never past the media's end.
LONGLONG EndTimeChanged(LONGLONG start, LONGLONG end, double length);

// A stored portion (ms) on a bar: a single frame (start = end) shows the
// first thirty seconds with the position at the frame; otherwise the range
// start .. end with the position at its start.
struct TLoadedPortion {
    TCut Cut;
    bool SingleFrame = false;
};
TLoadedPortion LoadPortion(LONGLONG start, LONGLONG end, double length);

} // namespace menudesign::trim
