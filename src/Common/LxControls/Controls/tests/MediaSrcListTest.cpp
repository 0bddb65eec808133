// The media thumbnail list through the scripted user and through its items'
// messages: adding, deleting, the move-selected rules, selection with Ctrl
// and Shift, and the three drag styles with their drop targets and merge.
#include <gtest/gtest.h>

#include <filesystem>

#include "ControlsFixture.h"
#include "LxControls/MediaSrcList.h"
#include "base/Path.h"
#include "base/WString.h"

using namespace vcl;
using namespace lx;

namespace {

// Runs three thumbnail lists of a sample form, Strips, Gap and Line, each holding six clips 64
// pixels high. SetUp builds the form anew for each test and clears the selection; tests then click
// through m_user or send mouse messages straight to an item. A drag by messages goes through
// PressAndMove and then Release, and the state between the two calls is where the drop target, the
// markers and the cursor can be checked. Order and SelectedIndexes turn a list into plain values,
// so a whole result is compared at once.
class MediaSrcListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("mediasrclist"));
        m_form->Show();
        m_user.WaitIdle();
        for (const char16_t* name : {u"Strips", u"Gap", u"Line"}) Get(name).GetItem(1)->SetSelected(false);
    }
    TMediaSrcList& Get(const String& name) { return m_user.ControlAs<TMediaSrcList>(*m_form, name); }
    // Captions identify the clips, since an item's index changes with each move.
    std::vector<String> Order(TMediaSrcList& list)
    {
        std::vector<String> out;
        for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetItem(i)->Caption());
        return out;
    }
    std::vector<int> SelectedIndexes(TMediaSrcList& list)
    {
        std::vector<int> out;
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetItem(i)->Selected()) out.push_back(i);
        return out;
    }
    // Clears the whole selection first, so the result is exactly the given indexes. It sets the
    // items directly, without a mouse press.
    void Select(TMediaSrcList& list, std::initializer_list<int> indexes)
    {
        for (int i = 0; i < list.GetCount(); ++i) list.GetItem(i)->SetSelected(false);
        for (int i : indexes) list.GetItem(i)->SetSelected(true);
    }
    void ClickItem(TMediaSrcList& list, int index, Qt::KeyboardModifiers modifiers = {})
    {
        m_user.Click(*list.GetItem(index), std::nullopt, Qt::LeftButton, modifiers);
    }
    // Presses on an item and drags to a point of the list, through the item's messages.
    static void PressAndMove(TMediaSrcList& list, int index, POINT to)
    {
        TBaseItem* item = list.GetItem(index);
        item->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        // A first move of 30 pixels from the press lets the drag begin before the pointer goes to
        // its goal.
        item->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 40));
        // Mouse messages carry coordinates relative to the item, so its position is taken off the
        // list point. It is read at this moment because an open drag can shift the items: with
        // marker strips showing, the first one stands at 10, not 0.
        item->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x - item->Left(), to.y - item->Top()));
    }
    // Takes the pressed item itself, not an index, because that item receives the whole drag. The
    // key state is 0, as the button is already up.
    static void Release(TBaseItem* pressed, POINT at)
    {
        pressed->Perform(WM_LBUTTONUP, 0, MAKELPARAM(at.x - pressed->Left(), at.y - pressed->Top()));
    }

    testsupport::ScriptedUser m_user{std::chrono::seconds(3)};
    // Declared after m_user and so destroyed before it: the form goes while the scripted user
    // still exists.
    lxtest::FormPtr m_form;
};

const std::vector<String> kOrder{u"Clip 1", u"Clip 2", u"Clip 3", u"Clip 4", u"Clip 5", u"Clip 6"};

// ---------------------------------------------------------------- items

TEST_F(MediaSrcListTest, AddItemPlacesItAndGrowsTheRange)
{
    TMediaSrcList& list = Get(u"Line");
    EXPECT_EQ(list.VertScrollBar()->Range(), 6 * 64);
    for (int i = 0; i < list.GetCount(); ++i) {
        EXPECT_EQ(list.GetItem(i)->ItemIndex(), i);
        EXPECT_EQ(list.GetItem(i)->Top(), i * 64);
        EXPECT_EQ(list.GetItem(i)->Width(), list.Itemwidth());
    }
    // The list is the item's owner, so the test doesn't free it.
    auto* item = new TMediaSrc(&list);
    list.AddItem(item);
    // A null item is ignored: the count goes to 7, not 8.
    list.AddItem(nullptr);
    EXPECT_EQ(list.GetCount(), 7);
    EXPECT_EQ(item->ItemIndex(), 6);
    EXPECT_EQ(item->Top(), 6 * 64);
    EXPECT_EQ(list.VertScrollBar()->Range(), 7 * 64);
}

TEST_F(MediaSrcListTest, ItemsNarrowWhenTheScrollBarAppears)
{
    auto* list = new TMediaSrcList(m_form.get());
    list->SetParent(m_form.get());
    list->SetBounds(10, 10, 225, 300);
    m_user.WaitIdle();
    // Measured while the list is still empty and so has no scroll bar to take up width.
    const int fullWidth = list->ClientWidth();
    for (int i = 0; i < 3; ++i) list->AddItem(new TMediaSrc(list));
    EXPECT_EQ(list->GetItem(0)->Width(), fullWidth);
    list->AddItem(new TMediaSrc(list));
    m_user.WaitIdle();
    EXPECT_LT(list->Itemwidth(), fullWidth);
    // The three earlier items must narrow as well, not just the fourth, whose arrival changed the
    // width.
    for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetItem(i)->Width(), list->Itemwidth());
}

TEST_F(MediaSrcListTest, GetItemAnswersNullOrFails)
{
    auto* empty = new TMediaSrcList(m_form.get());
    // An empty list answers null even for index 0, and a filled one answers null for -1. An index
    // past the end of a filled list throws instead, so callers can't rely on null as the sign of a
    // bad index.
    EXPECT_EQ(empty->GetItem(0), nullptr);
    TMediaSrcList& list = Get(u"Gap");
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_THROW(list.GetItem(6), EListError);
    EXPECT_TRUE(empty->AllSelected());
    empty->AddItem(new TMediaSrc(empty));
    empty->GetItem(0)->SetSelected(true);
    // A sole selected item counts as neither first nor last selected, yet as all selected. An
    // empty list counts as all selected too.
    EXPECT_FALSE(empty->IsFirstSelected());
    EXPECT_FALSE(empty->IsLastSelected());
    EXPECT_TRUE(empty->AllSelected());
}

TEST_F(MediaSrcListTest, DeletingRenumbersAndShrinksTheRange)
{
    TMediaSrcList& list = Get(u"Strips");
    list.DeleteItem(list.GetItem(1));
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetItem(1)->Caption(), u"Clip 3");
    EXPECT_EQ(list.GetItem(1)->ItemIndex(), 1);
    EXPECT_EQ(list.GetItem(1)->Top(), 64);
    EXPECT_EQ(list.VertScrollBar()->Range(), 5 * 64);
    // After the first deletion, indexes 0 and 3 are Clip 1 and Clip 5, which leaves clips 3, 4 and
    // 6.
    Select(list, {0, 3});
    list.DeleteSelected();
    const std::vector<String> rest{u"Clip 3", u"Clip 4", u"Clip 6"};
    EXPECT_EQ(Order(list), rest);
    EXPECT_EQ(list.GetItem(2)->ItemIndex(), 2);
    EXPECT_EQ(list.VertScrollBar()->Range(), 3 * 64);
    // There is a strip before each item and one after the last, so three items have four strips.
    EXPECT_EQ(list.MarkerStrips().size(), 4u);
}

TEST_F(MediaSrcListTest, ItemFreedByItsOwnerLeavesTheList)
{
    TMediaSrcList& list = Get(u"Line");
    TBaseItem* second = list.GetItem(1);
    // This click makes the item the anchor for Shift ranges, which is what the deletion must
    // clear.
    ClickItem(list, 1);
    // Deletes the item directly, not through DeleteItem; the list must still notice, renumber the
    // rest and close the space.
    delete second;
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetItem(1)->Caption(), u"Clip 3");
    EXPECT_EQ(list.GetItem(1)->ItemIndex(), 1);
    EXPECT_EQ(list.GetItem(1)->Top(), 64);
    EXPECT_EQ(list.VertScrollBar()->Range(), 5 * 64);
    // The list keeps no pointer to it: a Shift click ranges from a new anchor.
    ClickItem(list, 3, Qt::ShiftModifier);
    // With its anchor gone, the Shift click selects just the clicked item.
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{3}));
}

TEST_F(MediaSrcListTest, MoveSelectedKeepsBlocksAtTheEnds)
{
    struct Case {
        bool down;
        std::initializer_list<int> selected;
        std::vector<int> order; // clip numbers afterwards
    };
    // Selected items at the end they move towards stay put, and so does a block resting against
    // it. Moving up with 0, 1 and 3 selected moves only Clip 4, past Clip 3. Moving down with 0, 2
    // and 5 leaves Clip 6 and moves clips 3 and 1 one place each.
    const Case cases[] = {
        {false, {0, 1}, {1, 2, 3, 4, 5, 6}},   {false, {0, 1, 3}, {1, 2, 4, 3, 5, 6}},
        {false, {2, 4}, {1, 3, 2, 5, 4, 6}},   {true, {4, 5}, {1, 2, 3, 4, 5, 6}},
        {true, {0, 2, 5}, {2, 1, 4, 3, 5, 6}},
    };
    for (const Case& c : cases) {
        // Each case needs the original order, so the form is rebuilt, and the old one is gone
        // before the new one is made.
        m_form.reset();
        m_form.reset(testsupport::MakeSampleForm("mediasrclist"));
        m_form->Show();
        TMediaSrcList& list = Get(u"Gap");
        // Also clears what the rebuilt form selects by itself, which SetUp does only for the first
        // form.
        Select(list, c.selected);
        if (c.down)
            list.MoveSelectedDown();
        else
            list.MoveSelectedUp();
        std::vector<String> expected;
        for (int n : c.order) expected.push_back(u"Clip " + base::IntToWStr(n));
        EXPECT_EQ(Order(list), expected) << (c.down ? "down" : "up");
        for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetItem(i)->ItemIndex(), i);
    }
}

TEST_F(MediaSrcListTest, FirstAndLastSelected)
{
    TMediaSrcList& list = Get(u"Line");
    Select(list, {0});
    EXPECT_TRUE(list.IsFirstSelected());
    EXPECT_FALSE(list.IsLastSelected());
    EXPECT_FALSE(list.AllSelected());
    list.SelectAll();
    EXPECT_TRUE(list.AllSelected());
    EXPECT_TRUE(list.IsLastSelected());
}

// ---------------------------------------------------------------- selection

TEST_F(MediaSrcListTest, ClickCtrlAndShiftSelect)
{
    TMediaSrcList& list = Get(u"Line");
    ClickItem(list, 2);
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{2}));
    ClickItem(list, 4, Qt::ControlModifier);
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{2, 4}));
    // Ctrl on a selected item unselects it on release.
    ClickItem(list, 2, Qt::ControlModifier);
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{4}));
    // The Ctrl press made item 2 the anchor of the Shift ranges.
    ClickItem(list, 1, Qt::ShiftModifier);
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{1, 2}));
    // The Shift click on 1 didn't move the anchor. The range still starts at 2, and it replaces
    // the earlier range, so item 1 drops out.
    ClickItem(list, 4, Qt::ShiftModifier);
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{2, 3, 4}));
}

TEST_F(MediaSrcListTest, PressOnMultipleSelectionKeepsItUntilRelease)
{
    TMediaSrcList& list = Get(u"Strips");
    ClickItem(list, 1);
    ClickItem(list, 3, Qt::ControlModifier);
    TBaseItem* item = list.GetItem(3);
    m_user.MoveTo(*item);
    item->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    // Selected before the press: a plain press keeps the others for a drag.
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{1, 3}));
    // No move came between press and release, so this was a click and not a drag, and the
    // selection shrinks to the clicked item.
    item->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{3}));
}

TEST_F(MediaSrcListTest, RightReleaseSelectsAnUnselectedItemAlone)
{
    TMediaSrcList& list = Get(u"Strips");
    Select(list, {0, 1});
    int rightUps = 0;
    // The handler sits on the list, though the click lands on one of its items.
    list.OnRButtonUp = [&](TObject*, TMouseButton button, TShiftState, int, int) {
        EXPECT_EQ(button, mbRight);
        ++rightUps;
    };
    m_user.Click(*list.GetItem(4), std::nullopt, Qt::RightButton);
    EXPECT_EQ(SelectedIndexes(list), (std::vector<int>{4}));
    EXPECT_EQ(rightUps, 1);
}

// ---------------------------------------------------------------- dragging

TEST_F(MediaSrcListTest, EachDragStyleDropsTheSelectionBeforeTheTarget)
{
    struct Case {
        const char16_t* list;
        int y; // in the list: strip 3 for the strips, the upper half of clip 4 otherwise
    };
    // Strip 3 covers 222 to 231, as each strip and item together take 74 pixels, so y is 227. In
    // the other two lists Clip 4 covers 192 to 255, and y is 200, above its middle at 224.
    for (const Case& c : {Case{u"Strips", 3 * (64 + 10) + 5}, Case{u"Gap", 3 * 64 + 8}, Case{u"Line", 3 * 64 + 8}}) {
        TMediaSrcList& list = Get(c.list);
        std::vector<std::pair<TBaseItem*, bool>> asked;
        list.OnDropQuery = [&](TMediaSrcList*, TBaseItem* item, bool& accept, bool atEnd) {
            asked.emplace_back(item, atEnd);
            accept = true;
        };
        TBaseItem* target = list.GetItem(3);
        ClickItem(list, 0);
        m_user.Drag(*list.GetItem(0), list, std::nullopt, POINT{60, c.y}, 6);
        m_user.WaitIdle();
        // Clip 1 leaves the front and lands before Clip 4, at index 2, since the clips it passed
        // moved up one place.
        const std::vector<String> expected{u"Clip 2", u"Clip 3", u"Clip 1", u"Clip 4", u"Clip 5", u"Clip 6"};
        EXPECT_EQ(Order(list), expected) << base::Utf16ToUtf8(c.list);
        // The list asks once for the whole drag, at the drop, and not for each item passed.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, target);
        EXPECT_FALSE(asked[0].second);
        // After the drop, the drag state and the room made for markers must be gone, which puts
        // the items back on the plain 64 pixel grid.
        EXPECT_FALSE(list.Dragging());
        EXPECT_EQ(list.DropTarget(), -1);
        EXPECT_EQ(list.GetItem(2)->Top(), 2 * 64);
        EXPECT_EQ(list.VertScrollBar()->Range(), 6 * 64);
    }
}

TEST_F(MediaSrcListTest, WithoutADropQueryNothingMoves)
{
    TMediaSrcList& list = Get(u"Line");
    ClickItem(list, 0);
    // The point lies in the upper half of Clip 5, a valid target; the move fails only because no
    // handler sets accept.
    m_user.Drag(*list.GetItem(0), list, std::nullopt, POINT{60, 4 * 64 + 8}, 6);
    EXPECT_EQ(Order(list), kOrder);
}

TEST_F(MediaSrcListTest, DragEndingOutsideTheListMovesNothing)
{
    TMediaSrcList& list = Get(u"Gap");
    int asked = 0;
    list.OnDropQuery = [&](TMediaSrcList*, TBaseItem*, bool& accept, bool) {
        ++asked;
        accept = true;
    };
    ClickItem(list, 0);
    TBaseItem* first = list.GetItem(0);
    PressAndMove(list, 0, POINT{60, 2 * 64 + 8});
    ASSERT_TRUE(list.Dragging());
    // An x of 400 lies beyond the list's right edge. The drag goes on there, but the cursor shows
    // that a drop is refused.
    first->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 100));
    EXPECT_EQ(Screen()->Cursor(), crNo);
    Release(first, POINT{400, 100});
    // The drop query isn't even asked, so a handler that accepts everything can't cause a move.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Order(list), kOrder);
    EXPECT_EQ(Screen()->Cursor(), crDefault);
}

TEST_F(MediaSrcListTest, InsertionLineFollowsTheHalves)
{
    TMediaSrcList& list = Get(u"Line");
    ClickItem(list, 0);
    // Clip 3 covers 128 to 191 with its middle at 160. At 178 the target is the place after it,
    // index 3, and at 138 the place before it, index 2.
    PressAndMove(list, 0, POINT{60, 2 * 64 + 50});
    ASSERT_TRUE(list.Dragging());
    EXPECT_EQ(list.DropTarget(), 3);
    EXPECT_EQ(list.InsertionLine().top, 3 * 64);
    EXPECT_EQ(list.InsertionLine().bottom - list.InsertionLine().top, 2);
    list.GetItem(0)->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 2 * 64 + 10));
    EXPECT_EQ(list.DropTarget(), 2);
    EXPECT_EQ(list.InsertionLine().top, 2 * 64);
    // Below the middle of the last item: after it, the line on its bottom edge.
    list.GetItem(0)->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 5 * 64 + 50));
    // A target equal to the item count means after the last item. As no item has that index, the
    // query gets the last item and sets its end flag.
    EXPECT_EQ(list.DropTarget(), 6);
    EXPECT_EQ(list.InsertionLine().bottom, 6 * 64);
    bool atEnd = false;
    list.OnDropQuery = [&](TMediaSrcList*, TBaseItem* item, bool& accept, bool end) {
        atEnd = end;
        EXPECT_EQ(item, list.GetItem(5));
        accept = true;
    };
    Release(list.GetItem(0), POINT{60, 5 * 64 + 50});
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(Order(list).back(), u"Clip 1");
}

TEST_F(MediaSrcListTest, MarkerStripsAndGapOpenDuringTheDrag)
{
    TMediaSrcList& strips = Get(u"Strips");
    ClickItem(strips, 0);
    // Strip 2 covers 148 to 157, so y 152 falls inside it.
    PressAndMove(strips, 0, POINT{60, 2 * (64 + 10) + 4});
    ASSERT_TRUE(strips.Dragging());
    EXPECT_EQ(strips.DropTarget(), 2);
    // The items stand on the strips' bottoms and the range holds the strips.
    EXPECT_EQ(strips.GetItem(1)->Top(), 64 + 10 + 10);
    // Six items and seven strips give 384 + 70 = 454.
    EXPECT_EQ(strips.VertScrollBar()->Range(), 6 * 64 + 7 * 10);
    // No drop query is set, so the release moves nothing and only has to take the strips away
    // again.
    Release(strips.GetItem(0), POINT{60, 2 * (64 + 10) + 4});
    EXPECT_EQ(strips.GetItem(1)->Top(), 64);

    TMediaSrcList& gap = Get(u"Gap");
    ClickItem(gap, 0);
    PressAndMove(gap, 0, POINT{60, 2 * 64 + 50});
    EXPECT_EQ(gap.DropTarget(), 3);
    EXPECT_EQ(gap.GapMarker().top, 3 * 64);
    // Only the items from the target on make room: Clip 4 goes from 192 to 202, while Clip 3 stays
    // at 128.
    EXPECT_EQ(gap.GetItem(3)->Top(), 3 * 64 + 10);
    EXPECT_EQ(gap.GetItem(2)->Top(), 2 * 64);
    Release(gap.GetItem(0), POINT{60, 2 * 64 + 50});
    EXPECT_EQ(gap.GetItem(3)->Top(), 3 * 64);
}

TEST_F(MediaSrcListTest, DropInsideAnItemMergesWhenAllowed)
{
    TMediaSrcList& list = Get(u"Line");
    list.SetAllowMerge(true);
    std::vector<TBaseItem*> merged;
    int asked = 0;
    list.OnMerge = [&](TMediaSrcList*, TBaseItem* item) { merged.push_back(item); };
    list.OnDropQuery = [&](TMediaSrcList*, TBaseItem*, bool& accept, bool) {
        ++asked;
        accept = true;
    };
    ClickItem(list, 0);
    // 224 is the exact middle of Clip 4. With merging allowed, this spot means dropping into the
    // item, so no insertion line shows.
    PressAndMove(list, 0, POINT{60, 3 * 64 + 32});
    EXPECT_TRUE(list.InsideMergeZone());
    EXPECT_EQ(list.InsertionLine().bottom, 0);
    Release(list.GetItem(0), POINT{60, 3 * 64 + 32});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], list.GetItem(3));
    // A merge takes the place of the move: the drop query isn't asked and the order stays. What
    // merging means is left to the OnMerge handler.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Order(list), kOrder);
}

TEST_F(MediaSrcListTest, DragCursorComesFromItsFileOrFallsBack)
{
    TMediaSrcList& list = Get(u"Line");
    ClickItem(list, 0);
    PressAndMove(list, 0, POINT{60, 2 * 64 + 10});
    // The program folder may or may not hold the cursor file, so the expected cursor follows what
    // is on the disk.
    const bool hasFile = std::filesystem::exists(base::ProgramFolder() + "/CrDrag.cur");
    EXPECT_EQ(Screen()->Cursor(), hasFile ? 1 : crDrag);
    // Ends the drag, so that the shared Screen object doesn't keep the drag cursor for later
    // tests.
    Release(list.GetItem(0), POINT{60, 2 * 64 + 10});
}

} // namespace
