// What the manager's other parts (the preview player) need of the manager
// that lives between InitCrossway and the last DeInitCrossway.
#pragma once

#include <cstdint>

#include "TransitionPlugin.h"

namespace crossway {

// Tells one manager from the next: a manager ended and a new one made later
// never share a number. 0 stands for none.
using ManagerSerial = std::uint64_t;

// The number of the manager that lives now, 0 when none does.
ManagerSerial CurrentManager();

// CalcTransitionEffect, only while the manager numbered `manager` still lives;
// otherwise 0 with the manager's log line, so that a caller holding on to an
// ended manager computes nothing.
int CalcTransitionEffectOf(ManagerSerial manager, TransitionFrameSet* frames, const TransitionParam* param,
                           unsigned pos, unsigned total);

} // namespace crossway
