// The slide transitions as the transition manager of the program folder lists them.
#include <gtest/gtest.h>

#include <string>

#include "Crossway.h"
#include "base/WString.h"

namespace {

// Starts the manager, searches its types for the one named Slide, then spot-checks the names and
// flags of six transitions by ID and counts the listed IDs that fall in the plug-in's range.
TEST(GlidepaneListed, ManagerListsAllSlideTransitionsWithNamesAndFlags)
{
    ASSERT_EQ(InitCrossway(nullptr), 1);
    // -1 means not found, and the assertion after the loop stops the test before it could be used
    // as a type index.
    int slideType = -1;
    for (int t = 0; t < GetTransitionTypeCount(); ++t) {
        WCHAR name[64] = {};
        GetTransitionTypeName(t, name, 64);
        if (base::View(name) == u"Slide") slideType = t;
    }
    ASSERT_NE(slideType, -1);
    EXPECT_EQ(GetTransitionTypeBaseID(slideType), 300);

    struct Expected {
        int id;
        const char16_t* name;
        int rotate, tile;
    };
    const Expected some[] = {{300, u"Slide", 1, 1},         {312, u"Push", 1, 0},   {319, u"Roll Rect In", 0, 1},
                             {320, u"Roll Rect Out", 0, 1}, {333, u"Canvas", 0, 0}, {337, u"Barn Door", 1, 1}};
    for (const auto& e : some) {
        WCHAR name[64] = {};
        GetTransitionNameByID(e.id, name, 64);
        EXPECT_EQ(base::View(name), e.name) << e.id;
        // Expected flags are 0 or 1, so an output left unwritten stays -1 and fails.
        int rotate = -1, tile = -1;
        GetTransitionParameterByID(e.id, &rotate, &tile);
        EXPECT_EQ(rotate, e.rotate) << e.id;
        EXPECT_EQ(tile, e.tile) << e.id;
    }
    int listed = 0;
    for (int i = 0; i < GetTransitionCount(); ++i) {
        const int id = GetTransitionID(i);
        // Both ends count: 337 - 300 + 1 = 38.
        if (id >= 300 && id <= 337) ++listed;
    }
    EXPECT_EQ(listed, 38);
    DeInitCrossway();
}

} // namespace
