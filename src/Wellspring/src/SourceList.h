// Reordering of an ordered list of sources, shared by the manager's list and
// a title set's members.
#pragma once

#include <functional>
#include <vector>

#include "Wellspring.h"
#include "com/ComPtr.h"

namespace wellspring {

using SourceList = std::vector<com::ComPtr<IMediaSrc>>;

// Position of the pointer in the list, or -1.
int IndexOf(const SourceList& list, IMediaSrc* source);

// Moves the given sources as one block, in the given order, before the
// destination (after it with nBeforeAfter = 1). One scan goes forward over the
// list for all of them, so they are found only when given in list order.
void MoveSources(SourceList& list, IMediaSrc** sources, int count, IMediaSrc* destination, int beforeAfter);

// Moves each given source one place to the front (step -1) or the back
// (step 1), keeping selected neighbours together; each single move goes
// through `move` (a MoveSources of one source).
using MoveOne = std::function<void(IMediaSrc* source, IMediaSrc* destination, int beforeAfter)>;
void StepMoveSources(const SourceList& list, IMediaSrc** sources, int count, int step, const MoveOne& move);

} // namespace wellspring
