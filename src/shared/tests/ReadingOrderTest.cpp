/*
 * Runs a table of highlight corners through the row grouping and the neighbour links and compares
 * both with hand-written answers. Rows and links hold indexes into the corners as given, not
 * positions on the page, and -1 means no neighbour.
 */
#include <gtest/gtest.h>

#include "shared/ReadingOrder.h"

namespace {

using shared::HighlightCorner;
using shared::HighlightLinks;

bool operator==(const HighlightLinks& a, const HighlightLinks& b)
{
    return a.up == b.up && a.down == b.down && a.left == b.left && a.right == b.right;
}

TEST(ReadingOrder, RowsAndNeighbours)
{
    const struct {
        const char* what;
        std::vector<HighlightCorner> corners;
        // In the column given bottom first, {{1}, {0}} says that corner 1, at height 100, stands
        // above corner 0, at height 300.
        std::vector<std::vector<int>> rows;
        std::vector<HighlightLinks> links; // up, down, left, right
    } cases[] = {
        {"nothing", {}, {}, {}},
        {"one", {{10, 10}}, {{0}}, {{-1, -1, -1, -1}}},
        {"a column given bottom first", {{50, 300}, {50, 100}}, {{1}, {0}}, {{1, -1, 1, -1}, {-1, 0, -1, 0}}},
        // Up and down land on the leftmost highlight of the next row,
        // whatever the horizontal place; right runs on into the next row.
        {"two rows of two, given right to left",
         {{400, 100}, {100, 100}, {400, 300}, {100, 300}},
         {{1, 0}, {3, 2}},
         {{-1, 3, 1, 3}, {-1, 3, -1, 0}, {1, -1, 3, -1}, {1, -1, 0, 2}}},
        {"tops one pixel apart are two rows", {{100, 100}, {300, 101}}, {{0}, {1}}, {{-1, 1, -1, 1}, {0, -1, 0, -1}}},
        {"equal corners keep the order given", {{100, 100}, {100, 100}}, {{0, 1}}, {{-1, -1, -1, 1}, {-1, -1, 0, -1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shared::ReadingOrderRows(c.corners), c.rows) << c.what;
        const std::vector<HighlightLinks> links = shared::ReadingOrderLinks(c.corners);
        // A wrong size must stop the test here, since the loop indexes both lists.
        ASSERT_EQ(links.size(), c.links.size()) << c.what;
        for (size_t i = 0; i < links.size(); ++i) EXPECT_TRUE(links[i] == c.links[i]) << c.what << ", highlight " << i;
    }
}

} // namespace
