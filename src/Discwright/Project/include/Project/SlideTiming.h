// Slide timing of the slideshow editor: the texts of its two duration edits,
// laying the slides out one after the other, giving every slide the same
// durations, finding the slide a transition clip belongs to, choosing
// random transitions, and trimming a slideshow's chapters to its length.
#pragma once

#include <random>
#include <vector>

#include "LxControls/LxBase.h"
#include "Wellspring.h"

namespace project {

using lx::String;
class TClipItem;

// Longest and shortest durations a duration edit takes, in seconds.
inline constexpr double MaxSlideSeconds = 32.0;
inline constexpr double MinSlideSeconds = 0.1;

// A typed duration made well-formed: "." gets its zeros ("0.", ".0"),
// leading zeros go, a value above 32 becomes "32" ("32.0" with a point), one
// below 0.1 becomes "1" ("0.1" with a point), and any other text with a point
// keeps one decimal.
String NormaliseDurationText(const String& text);
// On key release: a fraction snaps upward to a multiple of 0.5 (2.3 -> 2.5,
// 2.7 -> 3); a text without a fraction, or ending in the point, stays.
String SnapDurationText(const String& text);
// The up and down buttons: the value plus `step`, not below 0.5, always with
// a point ("2.5", "3.0").
String StepDurationText(const String& text, double step);
// Typing into a duration edit: digits, one "." and Backspace only.
bool DurationKeyAccepted(const String& text, char16_t key);
// Backspace with the caret just after the point takes the point and the
// decimals; `caret` is the character index the caret stands before.
bool DurationBackspace(String& text, size_t caret);

// The place and length of one slide on the picture track, in seconds.
struct TSlideSpan {
    double Position;
    double Duration;
};
// Track times come back rounded to the track's time scale; closer than this
// counts as the same moment.
inline constexpr double SlideTimeTolerance = 0.01;
// The slide a transition clip starting at `start` with `length` belongs to:
// the first slide it starts inside of, or whose end it ends on, or the last
// slide when it starts at or after that one. -1 when none.
int TransitionOwner(const std::vector<TSlideSpan>& slides, double start, double length);

// The slides one after the other from 0 in list order, each transition again
// at the end of its slide.
void LayOutSlides(const std::vector<TClipItem*>& slides);
// Every slide `photoSeconds` long from 0 in list order, every existing
// transition `transitionSeconds` (at most its slide's length).
void ApplyDurations(const std::vector<TClipItem*>& slides, double photoSeconds, double transitionSeconds);
double TotalDuration(const std::vector<TClipItem*>& slides);

// Deletes every chapter of the source that starts at or after `durationMs`
// (a chapter past its title's end must never reach the disc); answers how
// many went. Where the source refuses to delete a chapter past its length,
// its chapters are made again from the kept ones, with their labels.
int RemoveChaptersPastEnd(IMediaSrc* source, LONGLONG durationMs);

// Picks random transitions; seeded once, so picks made in one go differ.
class TTransitionPicker {
public:
    TTransitionPicker();
    // Uniform in 0 .. count - 1; -1 when count < 1.
    int Pick(int count);

private:
    std::mt19937 m_engine;
};

} // namespace project
