#include "Transitions.h"

#include <algorithm>

namespace corvanta {

namespace {

enum : int { kNone = 0, kFade, kWipeLeft, kWipeRight, kWipeUp, kWipeDown };

constexpr TransitionEntry kTransitions[] = {
    {kNone, u"None"},
    {kFade, u"Fade"},
    {kWipeLeft, u"Wipe Left"},
    {kWipeRight, u"Wipe Right"},
    {kWipeUp, u"Wipe Up"},
    {kWipeDown, u"Wipe Down"},
};

int Edge(bool revealed) { return revealed ? 255 : 0; }

} // namespace

std::span<const TransitionEntry> TransitionList() { return kTransitions; }

int TransitionMask(int id, double progress, int x, int y, int width, int height)
{
    progress = std::clamp(progress, 0.0, 1.0);
    switch (id) {
    case kFade: return int(progress * 255.0 + 0.5);
    case kWipeLeft: return Edge(x >= width - progress * width);
    case kWipeRight: return Edge(x < progress * width);
    case kWipeUp: return Edge(y >= height - progress * height);
    case kWipeDown: return Edge(y < progress * height);
    default: return Edge(progress >= 0.5);
    }
}

} // namespace corvanta
