/*
 * Walks a disc along scripted routes and compares the place reached at each step with the one
 * expected. CheckRoutes lets Take make the move and Check judge it; the trace texts number routes
 * and steps from 1.
 */
#include "testing/DvdRoutes.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

DvdPlace Take(DvdNavProbe& nav, const RouteStep& step)
{
    switch (step.press) {
    case RouteStep::Start: return nav.Settle();
    case RouteStep::Button: return nav.Activate(step.arg);
    case RouteStep::ChapterMenu: return nav.CallChapterMenu();
    case RouteStep::PlayOn: return nav.Settle(step.arg);
    }
    return {};
}

void ExpectField(const char* name, int expected, int actual)
{
    // Any leaves a field open, so a step states just what matters to it.
    if (expected != RouteStep::Any) {
        EXPECT_EQ(actual, expected) << name;
    }
}

// False when the place is of another kind than the step expects: the rest of
// the route would only report that again.
bool Check(const RouteStep& step, const DvdPlace& place)
{
    EXPECT_EQ(place.kind, step.kind) << "kind of place";
    if (place.kind != step.kind) return false;
    ExpectField("title", step.title, place.title);
    ExpectField("part", step.part, place.part);
    ExpectField("buttons", step.buttons, place.buttons);
    // Turned into 0 or 1 so that the expectation can also be Any.
    ExpectField("vmgm", step.vmgm, place.vmgm ? 1 : 0);
    return true;
}

} // namespace

void CheckRoutes(const std::string& folder, const std::vector<DvdRoute>& routes)
{
    for (std::size_t r = 0; r < routes.size(); ++r) {
        SCOPED_TRACE("route " + std::to_string(r + 1));
        // A new probe per route starts the disc afresh, so no route depends on the one before.
        DvdNavProbe nav;
        ASSERT_TRUE(nav.Open(folder)) << folder;
        for (std::size_t s = 0; s < routes[r].size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s + 1));
            if (!Check(routes[r][s], Take(nav, routes[r][s]))) break;
        }
    }
}

} // namespace testsupport
