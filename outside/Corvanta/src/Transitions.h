// The transitions the platform renders between two pictures.
#pragma once

#include <span>

namespace corvanta {

struct TransitionEntry {
    int id;
    const char16_t* name;
};

// "None" first, then every transition, in list order.
std::span<const TransitionEntry> TransitionList();

// Weight of the second picture at pixel (x, y) of a width x height frame,
// 0..255, for the transition `id` at `progress` (0..1). "None" cuts at the middle.
int TransitionMask(int id, double progress, int x, int y, int width, int height);

} // namespace corvanta
