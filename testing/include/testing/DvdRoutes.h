// Routes through a disc's menus as a table: each route is played from the
// disc's start on a player of its own, and every step says what the viewer
// does and where that must lead.
#pragma once

#include <string>
#include <vector>

#include "testing/DvdNavProbe.h"

namespace testsupport {

struct RouteStep {
    enum Press {
        Start,       // insert the disc and let it settle
        Button,      // activate button `arg` of the menu on show
        ChapterMenu, // the player's menu key in a title
        PlayOn,      // press nothing until title `arg` is left
    };
    static constexpr int Any = -1; // the field is not checked

    Press press = Start;
    int arg = 0;
    DvdPlace::Kind kind = DvdPlace::None; // always checked
    int title = Any;
    int part = Any;
    int buttons = Any;
    int vmgm = Any; // 1: the video manager's menu, 0: a title set's
};
using DvdRoute = std::vector<RouteStep>;

// Plays every route on the DVD-Video folder and reports each place that
// differs from its step through GoogleTest; a route stops at the first step
// that leads to the wrong kind of place.
void CheckRoutes(const std::string& folder, const std::vector<DvdRoute>& routes);

} // namespace testsupport
