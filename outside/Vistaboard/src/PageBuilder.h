// Makes the values of a page from a template's page record.
#pragma once

#include <string>
#include <vector>

#include "MenuPage.h"

namespace vistaboard {

// What one frame of a page shows.
struct FrameSlot {
    INT title = -1;
    INT chapter = -1;
    std::u16string label;
};

struct PagePlan {
    INT type = MENU_PAGE_MAIN;
    INT index = 0;
    INT range[4] = {-1, -1, -1, -1};
    INT aspect = 0; // 0 4:3, 1 16:9
    std::vector<FrameSlot> frameSlots;
};

PageState BuildPage(const TemplateData& data, const PageSpec& spec, const PagePlan& plan);

// A design rectangle of the template on the page's canvas.
Rect PlaceRect(const Rect& design, INT aspect);

} // namespace vistaboard
