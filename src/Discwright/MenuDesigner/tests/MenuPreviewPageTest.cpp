// The highlights of the page in play: rows, neighbours, the default
// selection, hit areas and the highlight look shown through the model.
#include <gtest/gtest.h>

#include "MenuPreviewFakes.h"

using namespace menudesign;
using namespace previewtest;

namespace {

// "f0", "b1": kind and index of a highlight; "-" for none.
std::string NameOf(const THighlight* h)
{
    if (!h) return "-";
    std::string name(1, h->Kind() == hkFrame ? 'f' : 'b');
    return name.append(std::to_string(h->Index()));
}

struct Place {
    bool button;
    INT x, y;
};

struct NavigationCase {
    const char* what;
    std::vector<Place> places;
    // Per highlight in reading order: "name up down left right".
    std::vector<std::string> expected;
};

com::ComPtr<PageFake> PageWith(const std::vector<Place>& places)
{
    auto page = com::MakeObject<PageFake>("main", MENU_PAGE_MAIN, 0);
    for (const Place& p : places) {
        if (p.button)
            page->AddButton(p.x, p.y);
        else
            page->AddFrame(p.x, p.y);
    }
    return page;
}

std::vector<std::string> Describe(const TPlayingPage& page)
{
    std::vector<std::string> out;
    for (const auto& row : page.Rows())
        for (const auto& h : row)
            out.push_back(NameOf(h.get()) + " " + NameOf(h->Up) + " " + NameOf(h->Down) + " " + NameOf(h->Left) + " " +
                          NameOf(h->Right));
    return out;
}

} // namespace

TEST(MenuPreviewPage, RowsAndNeighboursFollowReadingOrder)
{
    const NavigationCase cases[] = {
        {"a grid of frames with buttons below",
         {{false, 300, 100},
          {false, 100, 100},
          {false, 100, 300},
          {false, 300, 300},
          {true, 500, 600},
          {true, 50, 600}},
         {"f1 - f2 - f0", "f0 - f2 f1 f2", "f2 f1 b1 f0 f3", "f3 f1 b1 f2 b1", "b1 f2 - f3 b0", "b0 f2 - b1 -"}},
        // Down always lands on the leftmost highlight of the next row, and
        // one pixel of difference in the top makes a row of its own.
        {"tops one pixel apart",
         {{false, 100, 100}, {false, 300, 101}, {false, 500, 100}},
         {"f0 - f1 - f2", "f2 - f1 f0 f1", "f1 f0 - f2 -"}},
        {"one highlight", {{true, 10, 10}}, {"b0 - - - -"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = PageWith(c.places);
        TPlayingPage playing(com::ComPtr<IMenuPage>(page.Get()), 0, 768);
        EXPECT_EQ(Describe(playing), c.expected);
    }
}

TEST(MenuPreviewPage, DefaultHighlightIsFrameZeroElseButtonZero)
{
    struct Case {
        const char* what;
        std::vector<Place> places;
        std::string selected;
        std::string navigation; // up down ok left right, or "" for no announcement
    };
    const Case cases[] = {
        // Button 0 comes first in reading order, frame 0 still wins.
        {"frames and buttons", {{true, 10, 10}, {false, 300, 200}, {false, 100, 200}}, "f0", "10110"},
        {"buttons only", {{true, 200, 10}, {true, 10, 10}}, "b0", "00110"},
        {"nothing to select", {}, "-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = PageWith(c.places);
        TPlayingPage playing(com::ComPtr<IMenuPage>(page.Get()), 0, 768);
        std::string announced;
        playing.OnNavigation = [&](bool up, bool down, bool ok, bool left, bool right) {
            announced = std::string() + "01"[up] + "01"[down] + "01"[ok] + "01"[left] + "01"[right];
        };
        playing.SelectDefault();
        EXPECT_EQ(NameOf(playing.Selected()), c.selected);
        EXPECT_EQ(announced, c.navigation);
        if (playing.Selected()) {
            auto* element = static_cast<ElementFake*>(static_cast<IMenuVisionElement*>(playing.Selected()->Element()));
            EXPECT_EQ(element->highlightState, hsSelected);
        }
    }
}

TEST(MenuPreviewPage, MovesSelectOneHighlightAtATime)
{
    auto page = PageWith({{false, 100, 100}, {false, 300, 100}, {true, 100, 400}});
    TPlayingPage playing(com::ComPtr<IMenuPage>(page.Get()), 0, 768);
    playing.SelectDefault();
    playing.MoveLeft(); // the first highlight of the first row has no left
    EXPECT_EQ(NameOf(playing.Selected()), "f0");
    playing.MoveRight();
    playing.MoveRight(); // from the end of a row to the start of the next
    EXPECT_EQ(NameOf(playing.Selected()), "b0");
    playing.MoveRight();
    EXPECT_EQ(NameOf(playing.Selected()), "b0");
    EXPECT_EQ(page->frames[0]->highlightState, hsNormal);
    EXPECT_EQ(page->frames[1]->highlightState, hsNormal);
    EXPECT_EQ(page->buttons[0].first->highlightState, hsSelected);
}

TEST(MenuPreviewPage, ActivatingFiresTheActionEveryTime)
{
    auto page = PageWith({{true, 10, 10}});
    TPlayingPage playing(com::ComPtr<IMenuPage>(page.Get()), 0, 768);
    std::vector<std::pair<int, int>> actions;
    playing.OnAction = [&](int kind, int index) { actions.emplace_back(kind, index); };
    playing.SelectDefault();
    playing.ActivateSelected();
    playing.ActivateSelected();
    EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{hkButton, 0}, {hkButton, 0}}));
    EXPECT_EQ(page->buttons[0].first->highlightState, hsActivated);
}

TEST(MenuPreviewPage, RectanglesScaleAndTruncate)
{
    // 16:9 at a 288-pixel panel: half size; right and bottom build on the
    // truncated left and top.
    auto page = com::MakeObject<PageFake>("main", MENU_PAGE_MAIN, 0);
    page->AddFrame(101, 51, 33, 21);
    TPlayingPage playing(com::ComPtr<IMenuPage>(page.Get()), 1, 288);
    const RECT r = playing.Rows().at(0).at(0)->Rect();
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 66);  // trunc(16.5 + 50)
    EXPECT_EQ(r.bottom, 35); // trunc(10.5 + 25)
}

TEST(MenuPreviewPage, HitAreasIncludeTheCompanionOfTheOwnGroupOnly)
{
    // Frame 0's group holds its border; frame 1's group has none, and frame
    // 1 comes first in reading order. The border must not become a second
    // hit area of frame 1.
    auto page = com::MakeObject<PageFake>("main", MENU_PAGE_MAIN, 0);
    ElementFake* f0 = page->AddFrame(400, 100, 100, 80);
    ElementFake* f1 = page->AddFrame(100, 100, 100, 80);
    ElementFake* b0 = page->AddButton(100, 500, 40, 30, 0);
    page->layout = com::MakeObject<LayoutFake>();
    auto border = com::MakeObject<ElementFake>(MENU_ELEMENT_FRAME, 390, 90, 120, 100);
    auto hidden = com::MakeObject<ElementFake>(MENU_ELEMENT_FRAME, 0, 0, 1024, 768, 0);
    auto label = com::MakeObject<ElementFake>(MENU_ELEMENT_TEXT, 150, 500, 200, 30);
    page->layout->frameGroups = {{border, com::ComPtr<ElementFake>(f0)}, {hidden, com::ComPtr<ElementFake>(f1)}};
    page->layout->buttonGroups = {{com::ComPtr<ElementFake>(b0), label}};

    struct Case {
        POINT point;
        std::string hit;
    };
    const Case cases[] = {
        {{395, 95}, "f0"},                   // the border only
        {{509, 189}, "f0"},                  // the border's last pixel
        {{510, 190}, "-"},                   // right and bottom are outside
        {{150, 150}, "f1"}, {{20, 20}, "-"}, // the invisible frame of frame 1's group counts for nothing
        {{300, 510}, "b0"},                  // the button's text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hit + " at " + std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        TPlayingPage playing(com::ComPtr<IMenuPage>(page.Get()), 0, 768);
        playing.HitTest(c.point, false);
        EXPECT_EQ(NameOf(playing.Selected()), c.hit);
    }
}

TEST(MenuPreviewPage, ResetClearsTheLookAndTurnsTheKeysOff)
{
    auto page = PageWith({{false, 100, 100}, {false, 300, 100}});
    TPlayingPage playing(com::ComPtr<IMenuPage>(page.Get()), 0, 768);
    std::string announced;
    playing.OnNavigation = [&](bool up, bool down, bool ok, bool left, bool right) {
        announced = std::string() + "01"[up] + "01"[down] + "01"[ok] + "01"[left] + "01"[right];
    };
    playing.SelectDefault();
    playing.Reset();
    EXPECT_EQ(announced, "00000");
    EXPECT_EQ(page->frames[0]->highlightState, hsNormal);
}

TEST(MenuPreviewPage, RebuildKeepsTheSelection)
{
    auto page = PageWith({{false, 100, 100}, {false, 300, 100}});
    TPlayingPage playing(com::ComPtr<IMenuPage>(page.Get()), 0, 768);
    playing.SelectDefault();
    playing.MoveRight();
    playing.SetScale(0.5);
    playing.Rebuild();
    EXPECT_EQ(NameOf(playing.Selected()), "f1");
    EXPECT_EQ(page->frames[1]->highlightState, hsSelected);
    EXPECT_EQ(playing.Selected()->Rect().left, 150);
    playing.MoveLeft(); // the keys still work after the rebuild
    EXPECT_EQ(NameOf(playing.Selected()), "f0");
}
