// The two door leaves of the from picture, opened by `alpha`, shared by the
// double door and the box behind doors.
#pragma once

#include <vector>

#include "Scene.h"

namespace prismfold {

// Eight vertices: two quads (corners top-left, top-right, bottom-right,
// bottom-left), hinged at the left and right edges for directions 0 and 2,
// at the top and bottom edges otherwise.
std::vector<SceneVertex> DoorLeaves(const Scene& s, float alpha);

} // namespace prismfold
