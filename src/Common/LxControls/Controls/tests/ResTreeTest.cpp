// The resource tree through the scripted user and through its messages: rows,
// groups, hit tests, thumbnails, selection, dragging with drop halves, moving
// up and down, deleting and renaming.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <memory>

#include "ControlsFixture.h"
#include "LxControls/ResTree.h"
#include "LxControls/SkinEngine.h"
#include "vcl/StdCtrls.h"
#include "base/WString.h"

using namespace vcl;
using namespace lx;

namespace {

// Each test gets its own "restree" form with an empty selection. The tests count on its contents:
// three titles holding three, two and one media rows, the third title collapsed. The tree belongs
// to the form, so m_tree is valid only as long as m_form holds it.
class ResTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("restree"));
        m_form->Show();
        m_user.WaitIdle();
        m_tree = &m_user.ControlAs<TResTree>(*m_form, u"Tree");
        // The sample form may come with selected rows; tests that compare the whole selection need
        // it empty.
        m_tree->ClearSelection();
        m_user.WaitIdle();
    }
    // Counts from 0 while the captions count from 1: Title(1) is "Title 2: Mountains".
    TGroup* Title(int i) { return m_tree->ITems()->GetItem(i); }
    // Looks the row up by position on each call. After a move or a delete the same indexes can
    // name another row, so tests that follow one row keep its pointer.
    TResItem* Source(int title, int i) { return Title(title)->Items()->GetItem(i); }
    // A point of a row away from its caption (a click there would start a rename).
    static POINT Thumb(TItem* row, int dy = -1)
    {
        // On a group, 30 pixels in lies past the expand box, which a click at 10 would hit. A
        // negative dy means half the row's height: a media row at left 12, top 40 and 64 high
        // gives the point (20, 72).
        return POINT{row->Left() + (row->IsGroup() ? 30 : 8), row->Top() + (dy < 0 ? row->Height() / 2 : dy)};
    }
    // Five pixels inside the top edge: a drop here places rows before this one.
    static POINT Upper(TItem* row) { return Thumb(row, 5); }
    // Five pixels inside the bottom edge: a drop here places rows after this one.
    static POINT Lower(TItem* row) { return Thumb(row, row->Height() - 5); }
    void Click(TItem* row, Qt::KeyboardModifiers modifiers = {})
    {
        m_user.Click(*m_tree, Thumb(row), Qt::LeftButton, modifiers);
    }
    void DragRow(TItem* from, POINT to)
    {
        m_user.Drag(*m_tree, *m_tree, Thumb(from), to, 6);
        // Lets the messages that follow a drop run, so that indexes and positions read next are
        // settled.
        m_user.WaitIdle();
    }
    std::vector<String> Captions(TResItems* items)
    {
        std::vector<String> out;
        for (int i = 0; i < items->Count(); ++i) out.push_back(items->GetItem(i)->Caption());
        return out;
    }

    // Declared before the form and therefore destroyed after it.
    testsupport::ScriptedUser m_user{std::chrono::seconds(3)};
    lxtest::FormPtr m_form;
    TResTree* m_tree = nullptr;
};

// ---------------------------------------------------------------- rows and layout

TEST_F(ResTreeTest, RowsAreLaidOutInDisplayOrder)
{
    TGroup* first = Title(0);
    TResItem* beach = Source(0, 0);
    EXPECT_EQ(first->Left(), 2);
    EXPECT_EQ(first->Top(), 2);
    EXPECT_EQ(beach->Left(), 12);
    // Rows stack without gaps: each top is the top of the row above plus its height, and a title
    // follows the last row of the group before it.
    EXPECT_EQ(beach->Top(), first->Top() + first->Height());
    EXPECT_EQ(Source(0, 1)->Top(), beach->Top() + beach->Height());
    EXPECT_EQ(Title(1)->Top(), Source(0, 2)->Top() + Source(0, 2)->Height());
    // The left indent of 12 and a right margin of 2 are taken off: a client width of 300 gives
    // rows 286 wide.
    EXPECT_EQ(beach->Width(), m_tree->ClientWidth() - 12 - 2);
    EXPECT_EQ(beach->Group(), first);
    EXPECT_EQ(Title(2)->ParentGroup(), nullptr);
}

TEST_F(ResTreeTest, ItemAtFindsGroupsAndRowsOfExpandedGroupsOnly)
{
    EXPECT_EQ(m_tree->ItemAt(Thumb(Title(0)).x, Thumb(Title(0)).y), Title(0));
    EXPECT_EQ(m_tree->ItemAt(Thumb(Source(0, 1)).x, Thumb(Source(0, 1)).y), Source(0, 1));
    // Title 3 is collapsed: its row is not shown and not found.
    TResItem* cake = Source(2, 0);
    // Ten pixels under the collapsed title, where its first row would stand if the group were
    // open.
    const POINT below = POINT{Title(2)->Left() + 30, Title(2)->Top() + Title(2)->Height() + 10};
    EXPECT_NE(m_tree->ItemAt(below.x, below.y), cake);
    EXPECT_EQ(m_tree->ItemAt(-5, -5), nullptr);
}

TEST_F(ResTreeTest, EndUpdateEndsEveryBeginUpdate)
{
    m_tree->BeginUpdate();
    m_tree->BeginUpdate();
    EXPECT_TRUE(m_tree->Locked());
    // The lock is a flag and not a counter: one EndUpdate releases both calls, so an inner update
    // block also ends the outer one.
    m_tree->EndUpdate();
    EXPECT_FALSE(m_tree->Locked());
}

TEST_F(ResTreeTest, LongCaptionIsShortenedAndShortOneKept)
{
    EXPECT_EQ(Source(0, 0)->DisplayCaption(), Source(0, 0)->Caption());
    const String shown = Source(0, 1)->DisplayCaption();
    // Guards the substr below: size() is unsigned, and subtracting 3 from a shorter length would
    // wrap around.
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    // The three dots count too, so this says that at least one character was cut: 20 kept of 30
    // gives 23, which is below 33.
    EXPECT_LT(shown.size(), Source(0, 1)->Caption().size() + 3);
}

TEST_F(ResTreeTest, ThumbnailFitsItsBox)
{
    // Box 80 x 60: 16:9 by width, wider pictures 9/16 of the box width high,
    // taller ones cut to the box height; centred vertically.
    struct Case {
        int w, h, drawn;
    };
    // By proportion 160 x 90 gives 80 * 90 / 160 = 45. 400 x 100 would give only 20 but is raised
    // to 80 * 9 / 16 = 45. 160 x 120 gives 60, and 120 x 160 would give 106 but is cut to 60.
    const Case cases[] = {{160, 90, 45}, {400, 100, 45}, {160, 120, 60}, {120, 160, 60}};
    const QString folder = QDir::temp().filePath(QStringLiteral("dw-restree-test"));
    QDir().mkpath(folder);
    TResItem* row = Source(0, 0);
    for (const Case& c : cases) {
        // Each size has its own file name, so that every case sets a path different from the row's
        // present one.
        const QString path = folder + QStringLiteral("/fit%1x%2.png").arg(c.w).arg(c.h);
        QImage image(c.w, c.h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path));
        row->SetImageFile(String(reinterpret_cast<const char16_t*>(path.utf16()), static_cast<size_t>(path.size())));
        m_tree->Repaint();
        m_user.WaitIdle();
        const RECT box = row->ThumbRect();
        const RECT pic = row->PictureRect();
        EXPECT_EQ(pic.bottom - pic.top, c.drawn) << c.w << "x" << c.h;
        EXPECT_EQ(pic.right - pic.left, box.right - box.left);
        // The added 1 rounds the upper gap up: a picture 45 high leaves 15 pixels, 8 above and 7
        // below. One 60 high starts at the top of the box.
        EXPECT_EQ(pic.top, box.top + (60 - c.drawn + 1) / 2) << c.w << "x" << c.h;
    }
}

TEST_F(ResTreeTest, MissingThumbnailLeavesThePictureEmpty)
{
    TResItem* row = Source(0, 0);
    TResItem* fresh = Title(0)->Items()->Add();
    fresh->SetImageFile(u"/nonexistent/picture.png");
    EXPECT_TRUE(fresh->Picture()->Empty());
    // The row with a real file is the counter-check: Empty() does not simply answer true for every
    // row.
    EXPECT_FALSE(row->Picture()->Empty());
    // Deleting a row also takes it out of its group, so the form does not free it again.
    delete fresh;
}

TEST_F(ResTreeTest, RelayoutMessageNeverFreesTheRowItCarries)
{
    TResItem* row = Source(0, 0);
    const String caption = row->Caption();
    // The message carries a row pointer as its parameter. The handler may lay the tree out again
    // but does not own that pointer; posting it means it is handled during WaitIdle.
    PostMessageW(m_tree->Handle(), RTM_RELAYOUT, reinterpret_cast<WPARAM>(row), 0);
    m_user.WaitIdle();
    ASSERT_EQ(Title(0)->Items()->Count(), 3);
    EXPECT_EQ(Source(0, 0), row);
    EXPECT_EQ(row->Caption(), caption);
}

TEST_F(ResTreeTest, FreedRowLeavesSelectionFocusAndHotRow)
{
    TResItem* row = Source(0, 0);
    // Moving onto the row makes it the hot one, and the click selects and focuses it. The tree
    // then refers to the row in three places before it is freed.
    m_user.MoveTo(*m_tree, Thumb(row));
    Click(row);
    ASSERT_EQ(m_tree->FocusedItem(), row);
    ASSERT_EQ(m_tree->HotItem(), row);
    delete row;
    // Checked before any message is handled: the three references must be gone when delete
    // returns, as a later paint or mouse move would otherwise use a freed row.
    EXPECT_TRUE(m_tree->Selection().empty());
    EXPECT_EQ(m_tree->FocusedItem(), nullptr);
    EXPECT_EQ(m_tree->HotItem(), nullptr);
    m_user.WaitIdle();
    EXPECT_EQ(Title(0)->Items()->Count(), 2);
    // The title below has moved up into the gap and is found at its new place.
    EXPECT_EQ(m_tree->ItemAt(Thumb(Title(1)).x, Thumb(Title(1)).y), Title(1));
}

TEST_F(ResTreeTest, FreeingAnExpandedGroupWithSubgroupsRelaysOut)
{
    TGroup* first = Title(0);
    TGroup* sub = first->Groups()->Add();
    sub->SetCaption(u"Chapter");
    sub->SetExpanded(true);
    sub->Items()->Add()->SetCaption(u"Inside");
    m_user.WaitIdle();
    ASSERT_TRUE(first->Expanded());
    // The selected row is freed only indirectly, through its parent group, and must leave the
    // selection all the same.
    sub->SetSelected(true);
    delete first;
    m_user.WaitIdle();
    EXPECT_EQ(m_tree->ITems()->Count(), 2);
    EXPECT_TRUE(m_tree->Selection().empty());
    // Title(0) is now the former second title, moved up to the top margin.
    EXPECT_EQ(Title(0)->Top(), 2);
    EXPECT_EQ(m_tree->ItemAt(Thumb(Title(0)).x, Thumb(Title(0)).y), Title(0));
}

TEST_F(ResTreeTest, ExpandBoxTogglesTheGroup)
{
    TGroup* third = Title(2);
    ASSERT_FALSE(third->Expanded());
    // The title may lie below the visible part. The clicks need it on screen, which the ASSERT on
    // its bottom edge makes certain.
    m_tree->MakeVisible(third);
    m_user.WaitIdle();
    ASSERT_LE(third->Top() + third->Height(), m_tree->ClientHeight());
    // Ten pixels in from the corner hits the expand box; Thumb() goes 30 pixels in to miss it.
    m_user.MoveTo(*m_tree, POINT{third->Left() + 10, third->Top() + 10});
    m_user.Click(*m_tree, POINT{third->Left() + 10, third->Top() + 10});
    m_user.WaitIdle();
    EXPECT_TRUE(third->Expanded());
    TResItem* cake = Source(2, 0);
    EXPECT_EQ(cake->Top(), third->Top() + third->Height());
    // Far enough from the first click not to make a double click of the two.
    const POINT again{third->Left() + 10, third->Top() + third->Height() - 5};
    m_user.MoveTo(*m_tree, again);
    m_user.Click(*m_tree, again);
    m_user.WaitIdle();
    EXPECT_FALSE(third->Expanded());
}

TEST_F(ResTreeTest, FunctionButtonsReportOnce)
{
    std::vector<std::pair<TFun, TObject*>> reports;
    int itemClicks = 0;
    m_tree->OnClickFunBtn = [&](TFun fun, TObject* row) { reports.emplace_back(fun, row); };
    m_tree->OnClickItem = [&](TObject*) { ++itemClicks; };
    TResItem* row = Source(0, 0);
    const RECT button = row->ButtonRect();
    // ButtonRect is relative to its row, so the row's position is added to get a point in the
    // tree.
    const POINT onButton{row->Left() + (button.left + button.right) / 2, row->Top() + (button.top + button.bottom) / 2};
    m_user.MoveTo(*m_tree, onButton);
    m_user.Click(*m_tree, onButton);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, fuEdit);
    EXPECT_EQ(reports[0].second, row);
    // A click on a button goes to OnClickFunBtn alone and does not count as a click on the row.
    EXPECT_EQ(itemClicks, 0);

    TGroup* title = Title(0);
    const RECT import = title->ButtonRect();
    const POINT onImport{title->Left() + (import.left + import.right) / 2,
                         title->Top() + (import.top + import.bottom) / 2};
    m_user.MoveTo(*m_tree, onImport);
    m_user.Click(*m_tree, onImport);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].first, fuImport);
    EXPECT_EQ(reports[1].second, title);

    Click(row);
    EXPECT_EQ(itemClicks, 1);
}

TEST_F(ResTreeTest, FilledTreeShowsThumbnailsAndSelection)
{
    Source(0, 1)->SetSelected(true);
    m_user.WaitIdle();
    const QImage shown = m_user.Pixels(*m_tree);
    TResItem* row = Source(0, 0);
    const RECT pic = row->PictureRect();
    // The sky of the first thumbnail is blue; the selected row takes the
    // skin's selected state, a pale blue where the plain row is white.
    const QColor sky = shown.pixelColor(row->Left() + pic.left + 2 + 1, row->Top() + pic.top + 2 + 1);
    EXPECT_GT(sky.blue(), sky.red());
    TResItem* selected = Source(0, 1);
    // Both colours are taken at the same place in their rows, 8 pixels from the right and the top,
    // so that only the selected state can make them differ.
    const QColor plain = shown.pixelColor(row->Left() + row->Width() - 8 + 1, row->Top() + 8 + 1);
    const QColor fill = shown.pixelColor(selected->Left() + selected->Width() - 8 + 1, selected->Top() + 8 + 1);
    EXPECT_EQ(plain, QColor(Qt::white));
    EXPECT_NE(fill, plain);
    EXPECT_GT(fill.blue(), fill.red());
}

// The tree shows when it has the keyboard: a frame inside its focused row,
// gone when the focus leaves.
TEST_F(ResTreeTest, TheFocusedTreeFramesItsFocusedRow)
{
    // Gives the focus somewhere else to go inside the same form, which owns the control and frees
    // it.
    auto* other = new TEdit(m_form.get());
    other->SetBounds(0, 0, 40, 20);
    other->SetParent(m_form.get());
    TResItem* row = Source(0, 1);
    // The picture holds the tree's border too: the band around the row's top
    // edge, in window coordinates.
    const auto topEdge = [&] {
        const QImage shown = m_user.Pixels(*m_tree);
        RECT window;
        GetWindowRect(m_tree->Handle(), &window);
        // The client area's origin minus the window's corner is the thickness of the border. With
        // the window at 100 and the client area at 101, the row's position is shifted by 1.
        POINT origin{0, 0};
        ClientToScreen(m_tree->Handle(), &origin);
        const RECT r = row->RowRect();
        return shown.copy(origin.x - window.left + r.left, origin.y - window.top + r.top, r.right - r.left, 4);
    };
    Click(row);
    ASSERT_TRUE(m_tree->Focused());
    ASSERT_EQ(m_tree->FocusedItem(), row);
    const QImage focused = topEdge();
    other->SetFocus();
    m_user.WaitIdle();
    ASSERT_FALSE(m_tree->Focused());
    const QImage left = topEdge();
    // The row stays the tree's focused item, so only the loss of the keyboard can have changed the
    // band.
    EXPECT_NE(focused, left);
    m_tree->SetFocus();
    m_user.WaitIdle();
    // Exact equality also shows that losing and regaining the focus leaves no other trace in the
    // band.
    EXPECT_EQ(topEdge(), focused);
}

// ---------------------------------------------------------------- selection

TEST_F(ResTreeTest, ClickCtrlAndShiftSelect)
{
    std::vector<TItem*> reported;
    m_tree->OnSelected = [&](TItem* row) { reported.push_back(row); };
    Click(Source(0, 0));
    EXPECT_EQ(m_tree->Selection(), std::vector<TItem*>{Source(0, 0)});
    Click(Source(0, 2), Qt::ControlModifier);
    EXPECT_EQ(m_tree->Selection().size(), 2u);
    // A second click with Ctrl takes the row out again and leaves the others selected.
    Click(Source(0, 0), Qt::ControlModifier);
    EXPECT_EQ(m_tree->Selection(), std::vector<TItem*>{Source(0, 2)});
    EXPECT_FALSE(Source(0, 0)->Selected());
    // Shift from the anchor across a group row takes the media rows between.
    Click(Source(0, 1));
    // The plain click before set the anchor. The range runs over the second title's row, which is
    // left out because it is not a media row.
    Click(Source(1, 0), Qt::ShiftModifier);
    std::vector<TItem*> expected{Source(0, 1), Source(0, 2), Source(1, 0)};
    // Compared as a whole, so the order counts too: here it is the order on screen.
    EXPECT_EQ(m_tree->Selection(), expected);
    EXPECT_FALSE(Title(1)->Selected());
    EXPECT_EQ(m_tree->FocusedItem(), Source(1, 0));
    EXPECT_EQ(reported.back(), Source(1, 0));
}

// From the keyboard: Down and Up choose the next and the previous shown row
// alone, and Return reports the focused row as a double click does.
TEST_F(ResTreeTest, ArrowsChooseTheRowBesideAndReturnIsADoubleClick)
{
    std::vector<TObject*> opened;
    m_tree->OnDblClick = [&](TObject* row) { opened.push_back(row); };
    std::vector<TItem*> reported;
    m_tree->OnSelected = [&](TItem* row) { reported.push_back(row); };
    Click(Source(0, 0));
    Click(Source(0, 2), Qt::ControlModifier);
    // Moves from the focused row, the last one clicked, and replaces both selected rows: from the
    // third row to the second.
    m_user.Key(Qt::Key_Up);
    EXPECT_EQ(m_tree->Selection(), std::vector<TItem*>{Source(0, 1)});
    m_user.Key(Qt::Key_Down);
    // The first Down reaches the third media row, the second one the title below it, because the
    // arrows stop at groups as well.
    m_user.Key(Qt::Key_Down);
    EXPECT_EQ(m_tree->Selection(), std::vector<TItem*>{Title(1)}); // the next title's row
    EXPECT_EQ(m_tree->FocusedItem(), Title(1));
    EXPECT_EQ(reported.back(), Title(1));
    m_user.Key(Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<TObject*>{Title(1)});
}

TEST_F(ResTreeTest, PressOnMultipleSelectionKeepsItUntilRelease)
{
    Click(Source(0, 0));
    Click(Source(0, 1), Qt::ControlModifier);
    // Pressing on one of several selected rows must not drop the others yet, or a drag could not
    // take them along. Releasing without a drag then leaves only the clicked row.
    Click(Source(0, 1));
    EXPECT_EQ(m_tree->Selection(), std::vector<TItem*>{Source(0, 1)});
}

TEST_F(ResTreeTest, KeyASelectsEveryRowOfTheFocusedKind)
{
    Click(Source(0, 0));
    // The focused row's kind decides what is selected. For a media row that makes 3 + 2 + 1 = 6
    // rows.
    m_user.Key(Qt::Key_A);
    // Media rows of every group, collapsed ones included.
    EXPECT_EQ(m_tree->Selection().size(), 6u);
    EXPECT_TRUE(Source(2, 0)->Selected());
    EXPECT_FALSE(Title(0)->Selected());
    Click(Title(1));
    // With a title focused the same key replaces the media rows by the three titles.
    m_user.Key(Qt::Key_A);
    EXPECT_EQ(m_tree->Selection().size(), 3u);
    EXPECT_TRUE(Title(0)->Selected());
    EXPECT_FALSE(Source(0, 0)->Selected());
}

TEST_F(ResTreeTest, GroupSelectUnDropsTheOtherKind)
{
    m_tree->SetGroupSelectUn(true);
    Click(Source(0, 0));
    // Without this option a Ctrl click would add to the selection. With it, a row of the other
    // kind pushes out the media row and stands alone.
    Click(Title(1), Qt::ControlModifier);
    EXPECT_EQ(m_tree->Selection(), std::vector<TItem*>{Title(1)});
    EXPECT_FALSE(Source(0, 0)->Selected());
}

// ---------------------------------------------------------------- dragging

TEST_F(ResTreeTest, DropOnUpperHalfOfTheRowBelowMovesNothing)
{
    int finished = 0, asked = 0;
    m_tree->OnDragFinish = [&](TObject*) { ++finished; };
    m_tree->OnResDragDrop = [&](TItem*, TItem*, int, int, bool&) { ++asked; };
    const std::vector<String> before = Captions(Title(0)->Items());
    Click(Source(0, 0));
    // The upper half of the second row means "before it", which is where the first row already
    // stands.
    DragRow(Source(0, 0), Upper(Source(0, 1)));
    EXPECT_EQ(Captions(Title(0)->Items()), before);
    // The handler is asked even for a drop that changes nothing, but OnDragFinish is kept for
    // drops that moved something.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(m_tree->IsDragging());
}

TEST_F(ResTreeTest, DropMarkHalvesPlaceTheRowBeforeOrAfter)
{
    int finished = 0;
    m_tree->OnDragFinish = [&](TObject*) { ++finished; };
    TResItem* beach = Source(0, 0);
    TResItem* sunset = Source(0, 2);
    Click(beach);
    DragRow(beach, Lower(sunset));
    // Beach leaves index 0 and the two others move up, so "after the last row" ends at index 2 and
    // not 3.
    EXPECT_EQ(Title(0)->Items()->GetItem(2), beach);
    EXPECT_EQ(finished, 1);
    m_user.WaitIdle();
    // Back to the top: before the first row.
    TResItem* first = Source(0, 0);
    // The first row is looked up after the move above; it is no longer the one being dragged.
    DragRow(beach, Upper(first));
    EXPECT_EQ(Title(0)->Items()->GetItem(0), beach);
    EXPECT_EQ(finished, 2);
}

TEST_F(ResTreeTest, DropMarkFollowsTheMouseDuringADrag)
{
    TResItem* beach = Source(0, 0);
    TResItem* lake = Source(1, 1);
    Click(beach);
    m_user.Drag(*m_tree, *m_tree, Thumb(beach), Upper(lake), 6);
    // Read when the drag is already over: the half stays recorded on the last target row.
    EXPECT_TRUE(lake->DropHalfUpper());
}

TEST_F(ResTreeTest, DropIntoAnotherGroupMovesTheRowThere)
{
    std::vector<std::pair<TItem*, TItem*>> asked;
    // Leaves accept as it was passed in, and the drop goes through: a drop is accepted unless the
    // handler refuses it.
    m_tree->OnResDragDrop = [&](TItem* row, TItem* target, int, int, bool& accept) { asked.emplace_back(row, target); };
    TResItem* sunset = Source(0, 2);
    TResItem* lake = Source(1, 1);
    Click(sunset);
    DragRow(sunset, Upper(lake));
    EXPECT_EQ(sunset->Group(), Title(1));
    // Before Lake means index 1, between Glacier walk and Lake.
    EXPECT_EQ(Title(1)->Items()->GetItem(1), sunset);
    EXPECT_EQ(Title(0)->Items()->Count(), 2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, sunset);
    EXPECT_EQ(asked[0].second, lake);
}

TEST_F(ResTreeTest, RefusedDropMovesNothing)
{
    // Clearing accept is enough to stop the move; the row keeps both its group and its index.
    m_tree->OnResDragDrop = [](TItem*, TItem*, int, int, bool& accept) { accept = false; };
    TResItem* beach = Source(0, 0);
    Click(beach);
    DragRow(beach, Lower(Source(1, 0)));
    EXPECT_EQ(beach->Group(), Title(0));
    EXPECT_EQ(beach->Index(), 0);
}

TEST_F(ResTreeTest, SelectedRowsKeepTheirOrderWhenDroppedAfterARow)
{
    TResItem* glacier = Source(1, 0);
    TResItem* lake = Source(1, 1);
    TResItem* beach = Source(0, 0);
    Click(glacier);
    Click(lake, Qt::ControlModifier);
    // The drag starts on Lake but carries every selected row. They must land after Beach as a
    // block in their old order; putting each directly after Beach in turn would reverse them.
    DragRow(lake, Lower(beach));
    const std::vector<String> expected{u"Beach at noon.mp4", u"Glacier walk.mp4", u"Lake.mp4",
                                       u"Sailing boats in the harbour of the old town.mov", u"Sunset.jpg"};
    EXPECT_EQ(Captions(Title(0)->Items()), expected);
}

TEST_F(ResTreeTest, GroupDroppedOnItsOwnSubgroupStaysPut)
{
    TGroup* first = Title(0);
    TGroup* sub = first->Groups()->Add();
    sub->SetCaption(u"Chapter");
    m_user.WaitIdle();
    Click(first);
    // Moving a group into its own subgroup would make it its own ancestor and cut both off from
    // the tree, so the drop must be ignored.
    DragRow(first, Lower(sub));
    EXPECT_EQ(first->Collection(), m_tree->ITems());
    EXPECT_EQ(sub->ParentGroup(), first);
}

// ---------------------------------------------------------------- moving up and down

TEST_F(ResTreeTest, MovingDownFollowsTheGroupRules)
{
    struct Report {
        TItem* row;
        int oldIndex, newIndex;
        TGroup *oldGroup, *newGroup;
    };
    std::vector<Report> reports;
    m_tree->OnItemMovePosChanged = [&](TItem* row, int o, int n, TGroup* og, TGroup* ng) {
        reports.push_back({row, o, n, og, ng});
    };
    // The last row of the last group stays and nothing is reported.
    TResItem* cake = Source(2, 0);
    cake->SetSelected(true);
    // There is no next group to go to, and a row that did not move must not be reported.
    m_tree->MoveSelectionDown();
    EXPECT_EQ(cake->Group(), Title(2));
    EXPECT_TRUE(reports.empty());
    // Without this the next move would still include the cake row.
    m_tree->ClearSelection();
    // The last row of another group goes to the top of the next one, which opens.
    Title(1)->SetExpanded(false);
    TResItem* sunset = Source(0, 2);
    sunset->SetSelected(true);
    // Leaves index 2 of the first group and enters the second one at index 0. The report holds the
    // place before and the place after.
    m_tree->MoveSelectionDown();
    EXPECT_EQ(sunset->Group(), Title(1));
    EXPECT_EQ(sunset->Index(), 0);
    EXPECT_TRUE(Title(1)->Expanded());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].oldIndex, 2);
    EXPECT_EQ(reports[0].newIndex, 0);
    EXPECT_EQ(reports[0].oldGroup, Title(0));
    EXPECT_EQ(reports[0].newGroup, Title(1));
}

TEST_F(ResTreeTest, RowBesideASelectedNeighbourStays)
{
    int reports = 0;
    m_tree->OnItemMovePosChanged = [&](TItem*, int, int, TGroup*, TGroup*) { ++reports; };
    TResItem* beach = Source(0, 0);
    TResItem* sailing = Source(0, 1);
    beach->SetSelected(true);
    sailing->SetSelected(true);
    // A block at the top of the first group cannot go up.
    EXPECT_FALSE(m_tree->CanMoveUp());
    EXPECT_TRUE(m_tree->CanMoveDown());
    // Beach cannot go up, and Sailing must not pass it, or the selected rows would swap places at
    // the edge.
    m_tree->MoveSelectionUp();
    EXPECT_EQ(reports, 0);
    // Both rows go down by one and Sunset comes to index 0. Moving Beach first would only swap it
    // with Sailing, so the lower row has to make room before it.
    m_tree->MoveSelectionDown();
    EXPECT_EQ(sailing->Index(), 2);
    EXPECT_EQ(beach->Index(), 1);
    EXPECT_EQ(reports, 2);
}

TEST_F(ResTreeTest, CanMoveAnswersForEmptySelectionAndBlocks)
{
    // With nothing selected both answers are true: they tell that no selected row is blocked, not
    // that there is something to move.
    EXPECT_TRUE(m_tree->CanMoveUp());
    EXPECT_TRUE(m_tree->CanMoveDown());
    Title(2)->SetSelected(true);
    EXPECT_FALSE(m_tree->CanMoveDown());
    EXPECT_TRUE(m_tree->CanMoveUp());
    // Groups move among themselves just as rows do: the third title changes places with the second
    // and takes its rows along.
    m_tree->MoveSelectionUp();
    EXPECT_EQ(Title(1)->Caption(), u"Title 3: Birthday");
    m_tree->ClearSelection();
    Title(0)->SetSelected(true);
    EXPECT_FALSE(m_tree->CanMoveUp());
}

// ---------------------------------------------------------------- deleting

TEST_F(ResTreeTest, DeletingAsksEachRow)
{
    std::vector<TItem*> asked;
    m_tree->OnItemDeleting = [&](TItem* row, bool& allow) {
        asked.push_back(row);
        // Refuses groups and allows media rows, so one call meets both answers.
        allow = !row->IsGroup();
    };
    TGroup* first = Title(0);
    TResItem* lake = Source(1, 1);
    first->SetSelected(true);
    lake->SetSelected(true);
    m_tree->DeleteSelected();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(m_tree->ITems()->Count(), 3);
    EXPECT_EQ(first->Items()->Count(), 3);
    EXPECT_EQ(Title(1)->Items()->Count(), 1);
    // The refused group keeps its rows and stays selected, while the deleted row has left the
    // selection.
    EXPECT_EQ(m_tree->Selection(), std::vector<TItem*>{first});
}

TEST_F(ResTreeTest, DeletingAGroupWithSelectedRowsFreesEachOnce)
{
    TGroup* first = Title(0);
    first->SetSelected(true);
    Source(0, 0)->SetSelected(true);
    Source(0, 2)->SetSelected(true);
    int asked = 0;
    m_tree->OnItemDeleting = [&](TItem*, bool&) { ++asked; };
    m_tree->DeleteSelected();
    // Only the group is asked about. Its selected rows go with it, and deleting them separately
    // would free them twice.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_tree->ITems()->Count(), 2);
    EXPECT_TRUE(m_tree->Selection().empty());
    // Handles whatever the deletion left in the queue; none of it may reach a freed row.
    m_user.WaitIdle();
}

// ---------------------------------------------------------------- renaming

TEST_F(ResTreeTest, RenameCommitsTrimmedTextOnEnter)
{
    std::vector<std::pair<String, String>> renames;
    m_tree->OnItemReName = [&](TItem*, const String& now, const String& old) { renames.emplace_back(now, old); };
    TResItem* lake = Source(1, 1);
    Click(lake);
    m_user.Key(Qt::Key_F2);
    ASSERT_TRUE(m_tree->IsEditing());
    EXPECT_EQ(m_tree->Editor()->Text(), u"Lake.mp4");
    // The caption is selected when the editor opens, so typing replaces it. Spaces at both ends
    // are cut on commit and those between the words stay.
    m_user.Type(u"  Lake at dawn ");
    m_user.Key(Qt::Key_Return);
    EXPECT_FALSE(m_tree->IsEditing());
    EXPECT_EQ(lake->Caption(), u"Lake at dawn");
    ASSERT_EQ(renames.size(), 1u);
    // The handler gets the new caption first and the old one second.
    EXPECT_EQ(renames[0].first, u"Lake at dawn");
    EXPECT_EQ(renames[0].second, u"Lake.mp4");
}

TEST_F(ResTreeTest, EscapeLeavesTheCaption)
{
    int renames = 0;
    m_tree->OnItemReName = [&](TItem*, const String&, const String&) { ++renames; };
    TGroup* title = Title(1);
    Click(title);
    m_tree->BeginEdit();
    m_user.WaitIdle();
    m_user.Type(u"Alps");
    // Escape throws the typed text away and is not reported as a rename.
    m_user.Key(Qt::Key_Escape);
    EXPECT_FALSE(m_tree->IsEditing());
    EXPECT_EQ(title->Caption(), u"Title 2: Mountains");
    EXPECT_EQ(renames, 0);
}

TEST_F(ResTreeTest, ClickOnTheCaptionStartsARename)
{
    TResItem* beach = Source(0, 0);
    // The first click is beside the caption and only selects the row; the click on the caption of
    // the row now focused opens the editor.
    Click(beach);
    const RECT caption = beach->CaptionRect();
    const POINT onName{beach->Left() + caption.left + 5, beach->Top() + caption.top + 3};
    m_user.MoveTo(*m_tree, onName);
    m_user.Click(*m_tree, onName);
    EXPECT_TRUE(m_tree->IsEditing());
    // Nothing was typed, so ending the edit leaves the caption as it was.
    m_tree->EndEdit();
    EXPECT_FALSE(m_tree->IsEditing());
    EXPECT_EQ(beach->Caption(), u"Beach at noon.mp4");
}

TEST_F(ResTreeTest, RenameEditorGrowsWithTheTextWithinTheCaption)
{
    TResItem* beach = Source(0, 0);
    Click(beach);
    m_tree->BeginEdit();
    m_user.WaitIdle();
    const int start = m_tree->Editor()->Width();
    // The editor starts with the caption selected: typing replaces it.
    m_user.Type(u"A long walk along the water at low tide in the evening ");
    const RECT caption = beach->CaptionRect();
    EXPECT_GT(m_tree->Editor()->Width(), start);
    // The editor stops growing 20 pixels short of the caption's width: a caption 200 wide allows
    // at most 180, and longer text scrolls inside it.
    EXPECT_LE(m_tree->Editor()->Width(), caption.right - caption.left - 20);
    // A wheel turn ends the rename and keeps what was typed.
    m_tree->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_FALSE(m_tree->IsEditing());
    EXPECT_EQ(beach->Caption(), u"A long walk along the water at low tide in the evening");
}

// ---------------------------------------------------------------- scrolling, double click, file drop

TEST_F(ResTreeTest, WheelScrollsByFifty)
{
    // Opening the last group makes the content higher than the view. With less than 50 pixels to
    // scroll the position below could not reach 50.
    Title(2)->SetExpanded(true);
    m_user.WaitIdle();
    const int firstTop = Title(0)->Top();
    // One notch down is -120 in the high word; the cast to WORD keeps its sign bits. The rows'
    // tops are measured in the visible area, so a title at 2 goes to -48.
    m_tree->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    m_user.WaitIdle();
    EXPECT_EQ(m_tree->VertScrollBar()->Position(), 50);
    EXPECT_EQ(Title(0)->Top(), firstTop - 50);
    m_tree->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    m_user.WaitIdle();
    EXPECT_EQ(m_tree->VertScrollBar()->Position(), 0);
}

TEST_F(ResTreeTest, DragBelowTheTreeScrollsUntilTheDrop)
{
    Title(2)->SetExpanded(true);
    m_user.WaitIdle();
    TResItem* beach = Source(0, 0);
    const POINT from = Thumb(beach);
    // The messages are sent one by one because the scripted user's Drag ends with the release, and
    // this test looks at the tree in the middle of a drag.
    m_tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    // Forty pixels is far enough to count as a drag and not as a click.
    m_tree->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x, from.y + 40));
    ASSERT_TRUE(m_tree->IsDragging());
    // Below the client area the tree scrolls by a timer and needs no further mouse moves, which is
    // why the test can simply wait for the position to change.
    m_tree->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x, m_tree->ClientHeight() + 20));
    EXPECT_TRUE(m_tree->AutoScrollTimer()->Enabled());
    m_user.WaitUntil([&] { return m_tree->VertScrollBar()->Position() > 0; }, "the tree scrolls down");
    m_tree->Perform(WM_LBUTTONUP, 0, MAKELPARAM(from.x, m_tree->ClientHeight() + 20));
    EXPECT_FALSE(m_tree->IsDragging());
    // The timer must stop with the drag, or the tree would go on scrolling without a button held.
    EXPECT_FALSE(m_tree->AutoScrollTimer()->Enabled());
}

TEST_F(ResTreeTest, DoubleClickReportsTheRowButNotItsEditButton)
{
    std::vector<TObject*> reported;
    m_tree->OnDblClick = [&](TObject* sender) { reported.push_back(sender); };
    TResItem* beach = Source(0, 0);
    // Each function is one bit, shifted by its value, so a row can show several buttons at once.
    beach->SetFunctions((1u << fuEdit) | (1u << fuDelete));
    m_user.MoveTo(*m_tree, Thumb(beach));
    m_user.DoubleClick(*m_tree, Thumb(beach));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], beach);
    const RECT button = beach->ButtonRect();
    const POINT onButton{beach->Left() + (button.left + button.right) / 2,
                         beach->Top() + (button.top + button.bottom) / 2};
    m_user.MoveTo(*m_tree, onButton);
    m_user.DoubleClick(*m_tree, onButton);
    // Still one report: a double click on the button belongs to the button and must not open the
    // row.
    EXPECT_EQ(reported.size(), 1u);
    m_user.DoubleClick(*m_tree, Thumb(Title(1)));
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], Title(1));
}

// A skinned function button whose skin state gives a font is a plain face
// that takes the button's caption in that font's colour (white here).
TEST_F(ResTreeTest, SkinnedButtonFaceWithAFontShowsTheCaption)
{
    SkinEngine()->LoadSkinFile(u"MainFrm.xml");
    const auto white = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qRed(image.pixel(x, y)) > 220 && qGreen(image.pixel(x, y)) > 220 &&
                         qBlue(image.pixel(x, y)) > 220;
        return count;
    };
    // The face alone: the inside of the state's picture, margins left out.
    const QImage face = QImage(QStringLiteral(DW_SKIN_FOLDER "/Button.png")).copy(4, 28, 24, 16);
    ASSERT_FALSE(face.isNull());
    // The bare face holds no white pixel, so white found in the painted button can only come from
    // the caption.
    ASSERT_EQ(white(face), 0);
    TGroup* title = Title(0);
    title->SetButtonSkinName(u"BtnBurn");
    m_tree->Invalidate();
    m_user.WaitIdle();
    const RECT b = title->ButtonRect();
    // Four pixels are cut from every side, to keep the button's edge out of the count.
    const QImage shown = m_user.Pixels(*m_tree).copy(title->Left() + b.left + 4, title->Top() + b.top + 4,
                                                     b.right - b.left - 8, b.bottom - b.top - 8);
    EXPECT_GT(white(shown), 10);
}

TEST_F(ResTreeTest, DroppedFilesAreReportedWithTheirPoint)
{
    std::vector<String> files;
    POINT where{};
    m_tree->OnDropFiles = [&](TMessage& m, POINT p) {
        auto drop = reinterpret_cast<HDROP>(m.WParam);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            WCHAR name[1024];
            DragQueryFileW(drop, i, name, 1024);
            // The name is copied into a String of its own, as the buffer is gone after this turn
            // of the loop.
            files.emplace_back(name);
        }
        where = p;
    };
    const std::string path = QDir::temp().filePath(QStringLiteral("dropped clip.mp4")).toStdString();
    // The file is never created: the tree only passes names on. The space in the name shows that a
    // path arrives whole.
    m_user.DropFiles(*m_tree, {path}, POINT{40, 60});
    m_user.WaitIdle();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(base::Utf16ToUtf8(files[0]), path);
    EXPECT_EQ(where.x, 40);
    EXPECT_EQ(where.y, 60);
}

} // namespace
