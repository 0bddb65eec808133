// The arrow keys on the DVD move between a menu's highlights by the same
// reading-order rule as the menu preview; libdvdnav reads them back.
#include <gtest/gtest.h>

#include "Pressmark.h"
#include "ProjectDoubles.h"
#include "ScratchProgram.h"
#include "base/WString.h"
#include "testing/BuildWait.h"
#include "testing/DvdNavProbe.h"
#include "testing/MenuModelDouble.h"
#include "testing/TestSupport.h"

namespace {

using testsupport::DvdNavProbe;
using testsupport::DvdPlace;
using testsupport::LinkDouble;
using testsupport::MenuMgrDouble;
using testsupport::MenuPageDouble;
using testsupport::OptionDouble;
using testsupport::SourceDouble;
using testsupport::WellspringDouble;

using Arrow = DvdNavProbe::Arrow;

// A main page whose two frames and three buttons are given out of reading
// order: a frame row at the top (right one first), then a button row (right
// one first) and one button alone below it.
TEST(PressmarkNeighbours, ArrowKeysFollowTheReadingOrder)
{
    testsupport::ScratchProgram program;
    ASSERT_TRUE(program.Ready());
    testsupport::TempFolder temp, output;
    auto sources = com::MakeObject<WellspringDouble>();
    auto menus = com::MakeObject<MenuMgrDouble>();
    auto options = com::MakeObject<OptionDouble>();
    // A frame per title.
    auto film = com::MakeObject<SourceDouble>(MST_FILE, u"clip", 1000);
    auto second = com::MakeObject<SourceDouble>(MST_FILE, u"clip", 1000);
    sources->all.push_back(film);
    sources->all.push_back(second);
    auto main = com::MakeObject<MenuPageDouble>(MENU_PAGE_MAIN, 0, 0, 1000, 0);
    main->range[0] = 0;
    main->AddFrame(600, 100, 200, 150, LinkDouble{nullptr, film.Get(), -1});
    main->AddFrame(100, 100, 200, 150, LinkDouble{nullptr, second.Get(), -1});
    main->AddButton(600, 400, 200, 60, LinkDouble{nullptr, film.Get(), -1});
    main->AddButton(100, 400, 200, 60, LinkDouble{nullptr, film.Get(), -1});
    main->AddButton(100, 600, 200, 60, LinkDouble{nullptr, film.Get(), -1});
    menus->mainPage = main;

    auto pressmark = program.MakePressmark();
    ASSERT_TRUE(pressmark);
    ASSERT_EQ(pressmark->Initialize(static_cast<IWellspring*>(sources.Get()), static_cast<IMenuMgr*>(menus.Get()),
                                    static_cast<IProjectOption*>(options.Get())),
              S_OK);
    ASSERT_EQ(pressmark->Start(base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")).Get(),
                               base::Bstr(base::Utf8ToUtf16(output.Path())).Get()),
              S_OK);
    ASSERT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE) << program.TakeLog();
    pressmark->Stop();

    DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(output.Path()));
    const DvdPlace menu = nav.Settle();
    ASSERT_EQ(menu.kind, DvdPlace::Menu);
    ASSERT_EQ(menu.buttons, 5);
    // Disc buttons 1-5 are the frames, then the buttons, as given. Reading
    // order: 2 1 / 4 3 / 5. Up and down land on the row's first (left)
    // highlight; a key without a neighbour stays.
    const DvdNavProbe::ButtonLinks expected[] = {
        // up, down, left, right
        {1, 4, 2, 4}, // frame, top right
        {2, 4, 2, 1}, // frame, top left
        {2, 5, 4, 5}, // button, middle right
        {2, 5, 1, 3}, // button, middle left
        {4, 5, 3, 5}, // button, bottom
    };
    const std::vector<DvdNavProbe::ButtonLinks> links = nav.MenuButtonLinks();
    ASSERT_EQ(links.size(), 5u);
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE("button " + std::to_string(i + 1));
        EXPECT_EQ(links[i].up, expected[i].up);
        EXPECT_EQ(links[i].down, expected[i].down);
        EXPECT_EQ(links[i].left, expected[i].left);
        EXPECT_EQ(links[i].right, expected[i].right);
    }
    // A player moves by them.
    ASSERT_EQ(nav.CurrentButton(), 1);
    ASSERT_TRUE(nav.Press(Arrow::Down));
    EXPECT_EQ(nav.CurrentButton(), 4);
    ASSERT_TRUE(nav.Press(Arrow::Right));
    EXPECT_EQ(nav.CurrentButton(), 3);
}

} // namespace
