// TListView over the list view window: items, sub items and states before
// and after the window exists and across its re-creation, the events made
// from its notifications, sorting, columns and custom draw through the canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

// Report view with two columns for the tests below. The members are initialised before the
// constructor body runs, form ahead of view, because view takes form as its owner. The constructor
// does not show the form, so a test can choose to fill the list before or after the window exists.
// Deleting the form also frees the view it owns.
struct ListForm {
    ListForm()
    {
        form->SetBounds(50, 50, 400, 300);
        view->SetParent(form);
        view->SetBounds(8, 8, 360, 240);
        view->SetViewStyle(vsReport);
        for (const char16_t* caption : {u"Name", u"Size"}) {
            TListColumn* column = view->Columns()->Add();
            column->SetCaption(caption);
            column->SetWidth(120);
        }
    }
    ~ListForm() { delete form; }
    TListItem* Add(const String& caption, const String& size)
    {
        TListItem* item = view->Items()->Add();
        item->SetCaption(caption);
        item->SubItems()->Add(size);
        return item;
    }
    // Asks the window for the text instead of the TListItem, so a test can tell whether a change
    // made on the object has reached the window. The zeroed buffer gives an empty string if
    // nothing is written, and texts are cut at 63 characters plus the terminator.
    String WindowText(int index, int sub)
    {
        char16_t buffer[64] = {};
        LVITEMW item;
        item.iSubItem = sub;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessageW(view->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    TForm* form = new TForm(Application(), 0);
    TListView* view = new TListView(form);
};

TEST(ListViewTest, ItemsAndStatesSurviveTheWindowAndItsRecreation)
{
    ListForm f;
    // Check boxes, items, check mark and selection are set while there is no window; Show() then
    // has to carry them over into the new one.
    f.view->SetCheckboxes(true);
    f.Add(u"b.mpg", u"20");
    TListItem* a = f.Add(u"a.mpg", u"10");
    a->SetChecked(true);
    a->SetSelected(true);
    f.form->Show();
    ASSERT_TRUE(f.view->HandleAllocated());
    EXPECT_EQ(SendMessageW(f.view->Handle(), LVM_GETITEMCOUNT, 0, 0), 2);
    // Item 1 is a.mpg, the second one added, and sub item 1 is its size column.
    EXPECT_EQ(f.WindowText(1, 1), u"10");
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(f.view->Selected(), a);

    a->SubItems()->Put(0, u"11");
    EXPECT_EQ(f.WindowText(1, 1), u"11");
    f.view->SetMultiSelect(true); // makes the window again
    EXPECT_EQ(f.WindowText(1, 0), u"a.mpg");
    EXPECT_EQ(f.WindowText(1, 1), u"11");
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(f.view->Selected(), a);
    EXPECT_EQ(f.view->Columns()->Items(1)->Width(), 120);

    // Sorting by caption puts the window and the item list in the same order.
    f.view->SetSortType(stText);
    // a.mpg was added second and sorts ahead of b.mpg, so it moves from index 1 to 0.
    EXPECT_EQ(f.view->Items()->Item(0), a);
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(f.WindowText(0, 0), u"a.mpg");
    a->SetCaption(u"z.mpg"); // a caption change sorts again
    EXPECT_EQ(a->Index(), 1);
    EXPECT_EQ(f.WindowText(1, 0), u"z.mpg");

    std::vector<TListItem*> deleted;
    // The handler keeps bare pointers. They serve for comparison alone, as the item is gone once
    // Delete() returns.
    f.view->OnDeletion = [&](TObject*, TListItem* item) { deleted.push_back(item); };
    f.view->Items()->Delete(1);
    EXPECT_EQ(deleted, std::vector<TListItem*>{a});
    EXPECT_EQ(f.view->Items()->Count(), 1);
    EXPECT_EQ(SendMessageW(f.view->Handle(), LVM_GETITEMCOUNT, 0, 0), 1);
}

TEST(ListViewTest, EventsComeFromTheWindowsNotifications)
{
    ListForm f;
    f.form->Show();
    TListItem* one = f.Add(u"one", u"1");
    TListItem* two = f.Add(u"two", u"2");
    std::vector<std::pair<TListItem*, bool>> selections;
    bool allow = true;
    f.view->OnSelectItem = [&](TObject*, TListItem* item, bool selected) { selections.emplace_back(item, selected); };
    // Reads the local flag by reference, so the test can switch between allowing and refusing
    // changes without setting a new handler.
    f.view->OnChanging = [&](TObject*, TListItem*, TItemChange, bool& allowChange) { allowChange = allow; };
    one->SetSelected(true);
    two->SetSelected(true); // single selection: one goes
    // The order matters: the old item is reported as deselected before the new one is reported as
    // selected.
    EXPECT_EQ(selections, (std::vector<std::pair<TListItem*, bool>>{{one, true}, {one, false}, {two, true}}));
    allow = false;
    one->SetSelected(true);
    EXPECT_FALSE(one->Selected());

    // Label editing: OnEditing may refuse, OnEdited may change the text.
    allow = true;
    f.view->OnEditing = [](TObject*, TListItem* item, bool& allowEdit) { allowEdit = item->Caption() != u"one"; };
    f.view->OnEdited = [](TObject*, TListItem*, String& s) { s += u"!"; };
    EXPECT_FALSE(one->EditCaption());
    // An assertion that stops the test, because the steps below need the handle of an open label
    // editor.
    ASSERT_TRUE(two->EditCaption());
    HWND editor = reinterpret_cast<HWND>(SendMessageW(f.view->Handle(), LVM_GETEDITCONTROL, 0, 0));
    SetWindowTextW(editor, u"deux");
    // Return ends the edit. The editor holds "deux", OnEdited appends "!", and the result has to
    // arrive in both the item and the window.
    SendMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(two->Caption(), u"deux!");
    EXPECT_EQ(f.WindowText(1, 0), u"deux!");
    EXPECT_FALSE(f.view->IsEditing());

    // A click on a column header.
    TListColumn* clicked = nullptr;
    f.view->OnColumnClick = [&](TObject*, TListColumn* column) { clicked = column; };
    HWND header = reinterpret_cast<HWND>(SendMessageW(f.view->Handle(), LVM_GETHEADER, 0, 0));
    // The header's click notification is built by hand and sent to the list view, which is the
    // header's parent. iItem is the zero-based column, so 1 means "Size".
    NMHEADERW nm;
    nm.hdr.hwndFrom = header;
    nm.hdr.code = HDN_ITEMCLICKW;
    nm.iItem = 1;
    SendMessageW(f.view->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(clicked, f.view->Columns()->Items(1));
}

TEST(ListViewTest, CustomDrawEventsChangeColoursAndSkipItems)
{
    ListForm f;
    f.Add(u"plain", u"1");
    f.Add(u"coloured", u"2");
    f.Add(u"skipped", u"3");
    std::vector<TCustomDrawStage> controlStages;
    f.view->OnAdvancedCustomDraw = [&](TCustomListView*, const RECT&, TCustomDrawStage stage, bool&) {
        controlStages.push_back(stage);
    };
    // Two ways to take part in drawing: changing the brush alone recolours the background while
    // the default drawing goes on, whereas clearing defaultDraw leaves the handler's own fill as
    // the whole picture of the item.
    f.view->OnCustomDrawItem = [](TCustomListView* sender, TListItem* item, TCustomDrawState, bool& defaultDraw) {
        if (item->Caption() == u"coloured") sender->Canvas()->Brush()->SetColor(RGB(0, 200, 0));
        if (item->Caption() == u"skipped") {
            sender->Canvas()->Brush()->SetColor(RGB(255, 0, 0));
            sender->Canvas()->FillRect(item->DisplayRect(drBounds));
            defaultDraw = false;
        }
    };
    f.form->Show();
    f.form->Repaint();
    // Exactly one pair is expected, so Show() and Repaint() together must lead to a single paint.
    EXPECT_EQ(controlStages, (std::vector<TCustomDrawStage>{cdPrePaint, cdPostPaint}));
    // Takes a point in client coordinates. The grabbed image starts at the window's outer corner,
    // so the point goes through screen coordinates and has the window's origin taken off, which
    // accounts for a border. The mask drops alpha and leaves 0xRRGGBB.
    auto pixel = [&](POINT p) {
        QImage shot = win32::GrabWindow(f.view->Handle());
        RECT wr;
        GetWindowRect(f.view->Handle(), &wr);
        POINT s = f.view->ClientToScreen(p);
        return shot.pixel(s.x - wr.left, s.y - wr.top) & 0xFFFFFF;
    };
    RECT coloured = f.view->Items()->Item(1)->DisplayRect(drLabel);
    RECT skipped = f.view->Items()->Item(2)->DisplayRect(drBounds);
    // One pixel inside the label's left edge, to stay clear of the text. RGB(0, 200, 0) reads back
    // as 0x00C800, since 200 is 0xC8.
    EXPECT_EQ(pixel(POINT{coloured.left + 1, (coloured.top + coloured.bottom) / 2}), 0x00C800u);
    // With columns 120 wide, x = 200 lies in the second one, so this also shows that drBounds
    // covers the sub items.
    EXPECT_EQ(pixel(POINT{200, (skipped.top + skipped.bottom) / 2}), 0xFF0000u);
}

} // namespace
