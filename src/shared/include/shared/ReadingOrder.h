// How the arrow keys of a DVD remote move between the highlights of a menu
// page, shared by the menu preview and the DVD output so that both navigate
// alike. Highlights are placed in rows by their top edge (exactly equal tops
// share a row), rows from the top down and each row from left to right,
// equal keys keeping the order given. Up and down land on the first
// highlight of the row above or below; left and right step through all
// highlights in that reading order, across rows.
#pragma once

#include <algorithm>
#include <vector>

namespace shared {

struct HighlightCorner {
    long left = 0;
    long top = 0;
};

// -1: no neighbour in that direction.
struct HighlightLinks {
    int up = -1;
    int down = -1;
    int left = -1;
    int right = -1;
};

// The highlights' indexes (into `corners`) row by row in reading order.
inline std::vector<std::vector<int>> ReadingOrderRows(const std::vector<HighlightCorner>& corners)
{
    std::vector<std::vector<int>> rows;
    for (int i = 0; i < static_cast<int>(corners.size()); ++i) {
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const std::vector<int>& r) { return corners[r.front()].top == corners[i].top; });
        if (row == rows.end())
            rows.push_back({i});
        else
            row->push_back(i);
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const std::vector<int>& a, const std::vector<int>& b) {
        return corners[a.front()].top < corners[b.front()].top;
    });
    for (auto& row : rows)
        std::stable_sort(row.begin(), row.end(), [&](int a, int b) { return corners[a].left < corners[b].left; });
    return rows;
}

// The neighbours of each highlight, by its index into `corners`.
inline std::vector<HighlightLinks> ReadingOrderLinks(const std::vector<HighlightCorner>& corners)
{
    std::vector<HighlightLinks> links(corners.size());
    const std::vector<std::vector<int>> rows = ReadingOrderRows(corners);
    int previous = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int up = r > 0 ? rows[r - 1].front() : -1;
        const int down = r + 1 < rows.size() ? rows[r + 1].front() : -1;
        for (int i : rows[r]) {
            links[i].up = up;
            links[i].down = down;
            links[i].left = previous;
            if (previous >= 0) links[previous].right = i;
            previous = i;
        }
    }
    return links;
}

} // namespace shared
