#include <gtest/gtest.h>

#include "testing/MenuModelDouble.h"
#include "MenuRecords.h"

namespace {

using namespace pressmark;
using testsupport::LinkDouble;
using testsupport::MenuPageDouble;

com::ComPtr<MenuPageDouble> Page(int type, int index, int first = -1, int last = -1, int third = -1)
{
    auto page = com::MakeObject<MenuPageDouble>(type, index, 1000, 2000, 500);
    page->range[0] = first;
    page->range[1] = last;
    page->range[2] = third;
    return page;
}

std::unique_ptr<MenuRecord> Record(MenuPageDouble* page, int phase, const char16_t* path = u"x.mpg")
{
    auto record = std::make_unique<MenuRecord>();
    EXPECT_EQ(record->BindPage(page, path, phase), S_OK);
    return record;
}

// Titles as the disc numbers them: the test's sources stand for titles by
// their address.
struct FakeTitles {
    std::vector<IMediaSrc*> order;
    TitleIndexFn Fn()
    {
        return [this](IMediaSrc* s) {
            for (size_t i = 0; i < order.size(); ++i)
                if (order[i] == s) return static_cast<int>(i);
            return -1;
        };
    }
};

TEST(MenuRecords, PlacementFollowsPageKindAndLink)
{
    MenuRecords records;
    auto main = Page(MENU_PAGE_MAIN, 0);
    auto title = Page(MENU_PAGE_TITLE, 0, 2, 5);
    auto chapter = Page(MENU_PAGE_CHAPTER, 0, 3, -1, 0);
    auto chapter1 = Page(MENU_PAGE_CHAPTER, 1, 3, -1, 4);
    auto otherTitle = Page(MENU_PAGE_TITLE, 1, 6, 9);
    IMediaSrc* a = reinterpret_cast<IMediaSrc*>(0x1000);
    IMediaSrc* b = reinterpret_cast<IMediaSrc*>(0x2000);
    FakeTitles titles{{a, b}};

    ASSERT_EQ(records.Place(Record(main.Get(), PHASE_PLAY)), S_OK);
    ASSERT_EQ(records.Place(Record(chapter.Get(), PHASE_ENTER)), S_OK);
    EXPECT_EQ(records.Vmgm().size(), 1u);
    EXPECT_EQ(records.Chapter(3)->size(), 1u);

    // A title page showing titles 2..5, frame 1 toward a chapter page: the
    // exit lands in the chapter list of title 3.
    ASSERT_EQ(records.PlaceExit(Record(title.Get(), PHASE_EXIT), false, 1, chapter.Get(), nullptr, -1, titles.Fn()),
              S_OK);
    EXPECT_EQ(records.Chapter(3)->size(), 2u);
    EXPECT_EQ(records.Chapter(3)->back()->linkKind, LINK_FRAME_PAGE);
    // Toward another title page: dropped, no list grows.
    ASSERT_EQ(records.PlaceExit(Record(title.Get(), PHASE_EXIT), false, 0, otherTitle.Get(), nullptr, -1, titles.Fn()),
              S_OK);
    EXPECT_EQ(records.Vmgm().size(), 1u);
    EXPECT_EQ(records.Chapter(2)->size(), 0u);
    // Main page button to a source: the title comes from the disc's order.
    ASSERT_EQ(records.PlaceExit(Record(main.Get(), PHASE_EXIT), true, 0, nullptr, b, -1, titles.Fn()), S_OK);
    EXPECT_EQ(records.Vmgm().back()->targetTitle, 1);
    EXPECT_EQ(records.Vmgm().back()->linkKind, LINK_BUTTON_TITLE);
    // ... with a chapter: the chapter list of that title.
    ASSERT_EQ(records.PlaceExit(Record(main.Get(), PHASE_EXIT), true, 1, nullptr, a, 2, titles.Fn()), S_OK);
    EXPECT_EQ(records.Chapter(0)->back()->linkKind, LINK_BUTTON_CHAPTER);
    // A title page frame toward a source: the title's root list.
    ASSERT_EQ(records.PlaceExit(Record(title.Get(), PHASE_EXIT), false, 0, nullptr, a, -1, titles.Fn()), S_OK);
    EXPECT_EQ(records.Root(0)->size(), 1u);
    // A source that is no title of the disc drops the record.
    IMediaSrc* stray = reinterpret_cast<IMediaSrc*>(0x3000);
    ASSERT_EQ(records.PlaceExit(Record(main.Get(), PHASE_EXIT), true, 2, nullptr, stray, -1, titles.Fn()), S_OK);
    EXPECT_EQ(records.Vmgm().size(), 2u);
    (void)chapter1;
}

TEST(MenuRecords, SlotsOutsideTheDiscLimitAreRefused)
{
    MenuRecords records;
    EXPECT_EQ(records.Root(-1), nullptr);
    EXPECT_EQ(records.Chapter(kMaxTitles), nullptr);
    EXPECT_NE(records.Chapter(kMaxTitles - 1), nullptr);
    auto chapter = Page(MENU_PAGE_CHAPTER, 0, 120, -1, 0);
    EXPECT_EQ(records.Place(Record(chapter.Get(), PHASE_PLAY)), E_INVALIDARG);
    // A title page frame toward a chapter page beyond the slots is dropped.
    auto title = Page(MENU_PAGE_TITLE, 0, 97, 100);
    FakeTitles none;
    EXPECT_EQ(records.PlaceExit(Record(title.Get(), PHASE_EXIT), false, 3, chapter.Get(), nullptr, -1, none.Fn()),
              S_OK);
    MenuRecord frameOwner;
    frameOwner.BindPage(title.Get(), u"t.mpg", PHASE_PLAY);
    FrameTargetInfo info;
    EXPECT_EQ(records.FrameTarget(frameOwner, 5, &info), E_FAIL);
}

TEST(MenuRecords, JumpStubsAndFirstMenu)
{
    MenuRecords records;
    auto title0 = Page(MENU_PAGE_TITLE, 0, 0, 3);
    auto title1 = Page(MENU_PAGE_TITLE, 1, 4, 7);
    auto main = Page(MENU_PAGE_MAIN, 0);
    records.Place(Record(title1.Get(), PHASE_PLAY));
    records.Place(Record(title0.Get(), PHASE_PLAY));
    EXPECT_EQ(records.FirstMenuIndex(), 1);
    records.Place(Record(main.Get(), PHASE_ENTER));
    records.Place(Record(main.Get(), PHASE_PLAY));
    EXPECT_EQ(records.FirstMenuIndex(), 3);
    records.MoveFirstMenuToFront();
    EXPECT_EQ(records.Vmgm()[0]->pageType, MENU_PAGE_TITLE); // the first play record of kind 1 or 2
    EXPECT_EQ(records.Vmgm()[0]->pageIndex, 0);

    // One stub chains the titles but the last.
    ASSERT_EQ(records.FillVTSJump(1, 4), S_OK);
    ASSERT_EQ(records.Vmgm().size(), 5u);
    EXPECT_EQ(records.JumpStubIndex(0), 4);
    EXPECT_EQ(records.JumpStubIndex(2), 4);
    EXPECT_EQ(records.JumpStubIndex(3), -1);
    EXPECT_EQ(records.Vmgm()[4]->jumpFrom, 0);
    EXPECT_EQ(records.Vmgm()[4]->jumpTo, 2);
    // A full disc's chain takes two menus of the video manager, not 98.
    MenuRecords full;
    ASSERT_EQ(full.FillVTSJump(0, kMaxTitles), S_OK);
    ASSERT_EQ(full.Vmgm().size(), 2u);
    EXPECT_EQ(full.JumpStubIndex(kTitlesPerJumpStub - 1), 0);
    EXPECT_EQ(full.JumpStubIndex(kTitlesPerJumpStub), 1);
    EXPECT_EQ(full.JumpStubIndex(kMaxTitles - 2), 1);
    EXPECT_EQ(full.JumpStubIndex(kMaxTitles - 1), -1);
    MenuRecords none;
    none.FillVTSJump(2, 4);
    EXPECT_TRUE(none.Vmgm().empty());

    EXPECT_EQ(records.MenuOfTitle(5), records.Vmgm()[0]->pageIndex == 1 ? 0 : 1);
    EXPECT_EQ(records.MenuOfTitle(50), -1);
}

TEST(MenuRecords, ButtonActionsFindTheirPages)
{
    MenuRecords records;
    auto main = Page(MENU_PAGE_MAIN, 0);
    auto title0 = Page(MENU_PAGE_TITLE, 0, 0, 1);
    auto title1 = Page(MENU_PAGE_TITLE, 1, 2, 3);
    records.Place(Record(main.Get(), PHASE_PLAY));
    records.Place(Record(title0.Get(), PHASE_PLAY));
    records.Place(Record(title1.Get(), PHASE_PLAY));
    main->AddButton(0, 0, 10, 10, {}, 1);   // first title page
    title1->AddButton(0, 0, 10, 10, {}, 6); // previous page
    title1->AddButton(0, 0, 10, 10, {}, 3); // parent: the main page
    title0->AddButton(0, 0, 10, 10, {}, 7); // next page
    title1->AddButton(0, 0, 10, 10, {}, 7); // next page after the last: none

    EXPECT_EQ(records.ButtonTarget(*records.Vmgm()[0], 0).index, 1);
    EXPECT_EQ(records.ButtonTarget(*records.Vmgm()[2], 0).index, 1);
    EXPECT_EQ(records.ButtonTarget(*records.Vmgm()[2], 1).index, 0);
    EXPECT_EQ(records.ButtonTarget(*records.Vmgm()[1], 0).index, 2);
    EXPECT_EQ(records.ButtonTarget(*records.Vmgm()[2], 2).index, -1); // title 1 is played

    // Chapter pages: next after the last chapter page of a title fails.
    auto chapter0 = Page(MENU_PAGE_CHAPTER, 0, 1, -1, 0);
    auto chapter1 = Page(MENU_PAGE_CHAPTER, 1, 1, -1, 4);
    records.Place(Record(chapter0.Get(), PHASE_PLAY));
    records.Place(Record(chapter1.Get(), PHASE_ENTER));
    records.Place(Record(chapter1.Get(), PHASE_PLAY));
    chapter0->AddButton(0, 0, 10, 10, {}, 7);
    chapter1->AddButton(0, 0, 10, 10, {}, 7);
    chapter1->AddButton(0, 0, 10, 10, {}, 3);
    ButtonTargetInfo target;
    ASSERT_EQ(records.PttButtonTarget(1, *(*records.Chapter(1))[0], 0, &target), S_OK);
    EXPECT_TRUE(target.inChapterList);
    EXPECT_EQ(target.index, 1); // the enter menu of the next page
    EXPECT_EQ(records.PttButtonTarget(1, *(*records.Chapter(1))[2], 0, &target), E_FAIL);
    ASSERT_EQ(records.PttButtonTarget(1, *(*records.Chapter(1))[2], 1, &target), S_OK);
    EXPECT_FALSE(target.inChapterList);
    EXPECT_EQ(target.index, 1); // the title page that lists title 1

    int index = 0, chapter = 0;
    chapter1->AddFrame(0, 0, 10, 10, {});
    ASSERT_EQ(records.PttFrameTarget(1, *(*records.Chapter(1))[2], 0, &index, &chapter), S_OK);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(chapter, 4);
}

TEST(MenuRecords, FrameTargetsPreferRootThenChapterMenus)
{
    MenuRecords records;
    auto title = Page(MENU_PAGE_TITLE, 0, 0, 2);
    auto chapter = Page(MENU_PAGE_CHAPTER, 0, 1, -1, 0);
    IMediaSrc* a = reinterpret_cast<IMediaSrc*>(0x1000);
    FakeTitles titles{{a}};
    records.Place(Record(title.Get(), PHASE_PLAY));
    records.Place(Record(chapter.Get(), PHASE_PLAY));
    records.PlaceExit(Record(title.Get(), PHASE_EXIT), false, 0, nullptr, a, -1, titles.Fn());
    const MenuRecord& play = *records.Vmgm()[0];
    FrameTargetInfo info;
    ASSERT_EQ(records.FrameTarget(play, 0, &info), S_OK);
    EXPECT_EQ(info.title, 0);
    EXPECT_EQ(info.root, 0);
    EXPECT_EQ(info.chapter, -1);
    ASSERT_EQ(records.FrameTarget(play, 1, &info), S_OK);
    EXPECT_EQ(info.root, -1);
    EXPECT_EQ(info.chapter, 0); // the first chapter page of title 1
    ASSERT_EQ(records.FrameTarget(play, 2, &info), S_OK);
    EXPECT_EQ(info.root, -1);
    EXPECT_EQ(info.chapter, -1);
}

} // namespace
