// The transitions the platform renders between two pictures: the list and
// the pictures of the transition manager (Crossway), loaded from this
// library's folder on first use and kept for the life of the process.
#pragma once

#include <span>

#include "YuvFrame.h"

namespace corvanta {

// The id of "None", a cut at the middle of the transition.
inline constexpr int kNoTransition = -1;

struct TransitionEntry {
    int id;
    const char16_t* name;
};

// "None" once and first, then every transition of the manager in its order.
// Just "None" when the manager cannot be loaded.
std::span<const TransitionEntry> TransitionList();

// Mixes two frames of one size into `out`: the transition `id` from `from` to
// `to` at `progress` (0..1). A transition the manager cannot compute cuts.
void MixTransition(const YuvFrame& from, const YuvFrame& to, int id, double progress, YuvFrame& out);

} // namespace corvanta
