// The list view through its messages and through mouse and key input: the
// four layouts, items and sub items, states, hit tests and rectangles,
// sorting, the insertion mark, scrolling, label editing, custom draw and the
// header of the report view.
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <string>

#include "ControlTest.h"

using namespace ctltest;

namespace {

// One colour throughout, so that a single pixel tells which list an icon came from. The picture is
// twice as wide as an image and gives two of them. The list keeps its own copy of the pixels, so
// the bitmap can go at once; the caller owns the list.
HIMAGELIST SolidImages(int size, QRgb colour)
{
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, 1, 1);
    QImage image(size * 2, size, QImage::Format_ARGB32);
    image.fill(colour);
    HBITMAP bitmap = win32::BitmapFromImage(image);
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    return list;
}

class ListViewTest : public ControlTest {
protected:
    // The view owns its image lists (no LVS_SHAREIMAGELISTS) and destroys them.
    HWND MakeList(DWORD style, int w = 300, int h = 200)
    {
        HWND lv = Make(WC_LISTVIEWW, style, 10, 10, w, h);
        // Small images are blue and large ones green, which shows in a pixel whether a layout
        // takes its icons from the right list.
        HIMAGELIST small = SolidImages(16, qRgb(0, 0, 255)), large = SolidImages(32, qRgb(0, 128, 0));
        SendMessageW(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
        SendMessageW(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large));
        return lv;
    }
    // The columns end at 120, 180 and 260, in a view that is 300 or 320 wide in the tests that use
    // them. The header tests take their mouse positions from these edges.
    static void AddColumns(HWND lv)
    {
        const char16_t* names[] = {u"Name", u"Size", u"Kind"};
        int widths[] = {120, 60, 80};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW col;
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            col.pszText = const_cast<LPWSTR>(names[i]);
            col.cx = widths[i];
            col.fmt = i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            SendMessageW(lv, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&col));
        }
    }
    // The default place is far beyond the item count, which adds at the end. The answer is the
    // index that the item really got, and in a sorted view this can be another one.
    static int Add(HWND lv, const std::u16string& text, LPARAM param = 0, int at = 1 << 20)
    {
        LVITEMW item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = at;
        item.pszText = const_cast<LPWSTR>(text.c_str());
        item.iImage = 0;
        item.lParam = param;
        return static_cast<int>(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    // The parameter of an item is its index at the time of adding and stays the same when items
    // are deleted or sorted.
    static void Fill(HWND lv, int count)
    {
        for (int i = 0; i < count; ++i) Add(lv, u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i)), i);
    }
    // For this message the item index travels in wParam, and the structure names just the column.
    static void SetSub(HWND lv, int index, int sub, const std::u16string& text)
    {
        LVITEMW item;
        item.iSubItem = sub;
        item.pszText = const_cast<LPWSTR>(text.c_str());
        SendMessageW(lv, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
    }
    // The buffer starts as zeros, so a message that writes nothing gives an empty text. Longer
    // texts are cut at 63 characters.
    static std::u16string Text(HWND lv, int index, int sub = 0)
    {
        char16_t buffer[64] = {};
        LVITEMW item;
        item.iSubItem = sub;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessageW(lv, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    static RECT Rect(HWND lv, int index, int code)
    {
        RECT r;
        // The rectangle is also input: its left member says which part of the item is wanted and
        // is then overwritten.
        r.left = code;
        SendMessageW(lv, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Returns just the state bits in the mask; the default asks for the lot.
    static UINT State(HWND lv, int index, UINT mask = ~0u)
    {
        return static_cast<UINT>(SendMessageW(lv, LVM_GETITEMSTATE, index, mask));
    }
    // The mask says which bits may change, and the others stay as they are. FALSE comes back when
    // the parent refuses the change.
    static BOOL SetState(HWND lv, int index, UINT state, UINT mask)
    {
        LVITEMW item;
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(
            SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    // The sub item message also fills in the column; after the plain one iSubItem says nothing
    // about it.
    static LVHITTESTINFO Hit(HWND lv, POINT p, bool sub = false)
    {
        LVHITTESTINFO info;
        info.pt = p;
        SendMessageW(lv, sub ? LVM_SUBITEMHITTEST : LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
        return info;
    }
    static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The place -1 adds the group at the end. The answer is the group's index, or -1 when the view
    // does not take it.
    static int InsertGroup(HWND lv, int id, const std::u16string& header, UINT state = LVGS_NORMAL)
    {
        LVGROUP group;
        group.mask = LVGF_GROUPID | LVGF_HEADER | LVGF_STATE;
        group.iGroupId = id;
        group.pszHeader = const_cast<LPWSTR>(header.c_str());
        group.stateMask = ~0u;
        // Used together with the full state mask above, so a new group gets exactly the given
        // state.
        group.state = state;
        return static_cast<int>(
            SendMessageW(lv, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group)));
    }
    // Takes the identifier of the group and not its index among the groups.
    static void SetGroupOf(HWND lv, int index, int group)
    {
        LVITEMW item;
        item.mask = LVIF_GROUPID;
        item.iItem = index;
        item.iGroupId = group;
        SendMessageW(lv, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // LVGGR_GROUP, LVGGR_HEADER or LVGGR_LABEL; empty when the group is not shown.
    static RECT GroupRect(HWND lv, int id, LONG which)
    {
        RECT r{};
        // Here the wanted part goes in through the top member, unlike Rect, where it is the left
        // one.
        r.top = which;
        if (!SendMessageW(lv, LVM_GETGROUPRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&r))) return RECT{};
        return r;
    }
    static bool Empty(RECT r) { return IsRectEmpty(&r); }
    // Shared edges count as inside, as a band and an item in it may end at the same pixel.
    static bool Inside(const RECT& inner, const RECT& outer)
    {
        return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
               inner.bottom <= outer.bottom;
    }
    // Waits (bounded) until the condition holds, pumping messages and timers.
    static bool WaitFor(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 3000) {
            Pump();
            // The pause lets time pass for timers without keeping the processor busy.
            QThread::msleep(10);
        }
        return done();
    }
};

TEST_F(ListViewTest, FourLayoutsPlaceAndHitTestItems)
{
    // The same four items go through all four layouts, and the table says how they should lie.
    // Report and list go downwards; the two icon views go to the right first.
    struct Case {
        DWORD view;
        bool nextIsBelow; // item 1 lies under item 0 (else to its right)
        bool labelBelowIcon;
    } cases[] = {
        {LVS_REPORT, true, false},
        {LVS_LIST, true, false},
        {LVS_SMALLICON, false, false},
        {LVS_ICON, false, true},
    };
    for (const Case& c : cases) {
        HWND lv = MakeList(c.view);
        // The columns are put in for each view, though they are shown in the report view alone.
        AddColumns(lv);
        Fill(lv, 4);
        RECT b0 = Rect(lv, 0, LVIR_BOUNDS), b1 = Rect(lv, 1, LVIR_BOUNDS);
        RECT icon = Rect(lv, 0, LVIR_ICON), label = Rect(lv, 0, LVIR_LABEL);
        if (c.nextIsBelow) {
            EXPECT_EQ(b1.top, b0.bottom) << c.view;
            EXPECT_EQ(b1.left, b0.left) << c.view;
        } else {
            EXPECT_GE(b1.left, b0.right) << c.view;
            EXPECT_EQ(b1.top, b0.top) << c.view;
        }
        // The large icon view takes the normal image list of 32 pixels, the other three take the
        // small one of 16.
        int iconSize = c.view == LVS_ICON ? 32 : 16;
        EXPECT_EQ(icon.right - icon.left, iconSize) << c.view;
        if (c.labelBelowIcon) {
            EXPECT_GE(label.top, icon.bottom) << c.view;
        } else {
            EXPECT_GE(label.left, icon.right) << c.view;
        }
        if (c.view == LVS_REPORT) {
            // The rows start below the header, so the first one cannot be at 0.
            EXPECT_GT(b0.top, 0); // under the header
            EXPECT_TRUE(IsWindowVisible(reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0))));
        }

        // Three pixels inside the left edge of the label, where the text is, as the rest of a wide
        // label may be empty.
        LVHITTESTINFO onLabel = Hit(lv, POINT{label.left + 3, Middle(label).y});
        EXPECT_EQ(onLabel.iItem, 0) << c.view;
        EXPECT_EQ(onLabel.flags, LVHT_ONITEMLABEL) << c.view;
        LVHITTESTINFO onIcon = Hit(lv, Middle(Rect(lv, 3, LVIR_ICON)));
        EXPECT_EQ(onIcon.iItem, 3) << c.view;
        EXPECT_EQ(onIcon.flags, LVHT_ONITEMICON) << c.view;
        // Near the lower right corner of the 300 by 200 view, past the four items. In the report
        // view the columns end at 260, so this point is beside the rows too.
        LVHITTESTINFO nowhere = Hit(lv, POINT{290, 190});
        EXPECT_EQ(nowhere.iItem, -1) << c.view;
        EXPECT_EQ(nowhere.flags, LVHT_NOWHERE) << c.view;
        // Points outside the view are told apart by side, even at the height of an item.
        EXPECT_EQ(Hit(lv, POINT{-5, Middle(b0).y}).flags, LVHT_TOLEFT) << c.view;
        EXPECT_EQ(Hit(lv, POINT{20, 400}).flags, LVHT_BELOW) << c.view;

        // What the view shows: the image's colour where the icon is.
        QRgb expected = c.view == LVS_ICON ? qRgb(0, 128, 0) : qRgb(0, 0, 255);
        EXPECT_EQ(Pixel(lv, Middle(icon).x, Middle(icon).y), expected & 0xFFFFFF) << c.view;
        // The next view is made at the same place, so the old one has to be gone before the next
        // pixels are read.
        DestroyWindow(lv);
    }
}

TEST_F(ListViewTest, ItemsSubItemsStatesAndNotifications)
{
    HWND lv = MakeList(LVS_REPORT | LVS_SINGLESEL);
    AddColumns(lv);
    Fill(lv, 3);
    SetSub(lv, 1, 1, u"12 KB");
    SetSub(lv, 1, 2, u"Picture");
    EXPECT_EQ(Text(lv, 1), u"Item B");
    EXPECT_EQ(Text(lv, 1, 2), u"Picture");
    // A sub item that was not set reads as an empty text.
    EXPECT_EQ(Text(lv, 2, 2), u"");
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 3);

    // Single selection and a unique focus.
    std::vector<std::pair<UINT, int>> changes;
    bool refuse = false;
    // A nonzero answer to the changing notification vetoes the change, which then must not show in
    // the state.
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        auto& nm = reinterpret_cast<NMLISTVIEW&>(hdr);
        if (hdr.code == LVN_ITEMCHANGING) return refuse;
        if (hdr.code == LVN_ITEMCHANGED) changes.emplace_back(nm.uNewState & LVIS_SELECTED, nm.iItem);
        return 0;
    };
    SetState(lv, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Two rules at once: with LVS_SINGLESEL the new selection clears the old one, and the focus
    // belongs to one item, so item 0 loses both bits.
    SetState(lv, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(State(lv, 0, LVIS_SELECTED | LVIS_FOCUSED), 0u);
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // A start of -1 begins the search before the first item, so that item 0 can be found as well.
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
    refuse = true;
    EXPECT_FALSE(SetState(lv, 1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(State(lv, 1, LVIS_SELECTED), 0u);
    refuse = false;

    // Cut, drop highlight, overlay and state image bits are kept as given.
    UINT bits = LVIS_CUT | LVIS_DROPHILITED | INDEXTOOVERLAYMASK(2) | INDEXTOSTATEIMAGEMASK(3);
    // The mask covers the whole field of each number, so old bits of it are cleared before the new
    // number goes in.
    SetState(lv, 1, bits, LVIS_CUT | LVIS_DROPHILITED | LVIS_OVERLAYMASK | LVIS_STATEIMAGEMASK);
    EXPECT_EQ(State(lv, 1, LVIS_CUT | LVIS_DROPHILITED | LVIS_OVERLAYMASK | LVIS_STATEIMAGEMASK), bits);
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_DROPHILITED), 1);

    // Deleting: one notification per item unless the parent declines them.
    Notifications().clear();
    EXPECT_TRUE(SendMessageW(lv, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(Text(lv, 0), u"Item B");
    // The selected item was at 2 and is at 1 after item 0 went.
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1); // moved with its item
    // A nonzero answer here means that the parent does not want to hear about the single items.
    Current().notify = [](NMHDR& hdr) -> LRESULT { return hdr.code == LVN_DELETEALLITEMS; };
    SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0);
    auto& n = Notifications();
    // This one comes from deleting item 0 above; emptying the list added none.
    EXPECT_EQ(std::count(n.begin(), n.end(), LVN_DELETEITEM), 1);
    EXPECT_EQ(std::count(n.begin(), n.end(), LVN_DELETEALLITEMS), 1);
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 0);

    // The window's going tells every item's going too.
    Fill(lv, 2);
    Current().notify = nullptr;
    // Cleared after the filling, so that the count below holds just what the destruction sends.
    n.clear();
    DestroyWindow(lv);
    EXPECT_EQ(std::count(n.begin(), n.end(), LVN_DELETEITEM), 2);
}

TEST_F(ListViewTest, HiddenLabelsAndBorderSelect)
{
    HWND lv = MakeList(LVS_ICON | LVS_SHOWSELALWAYS);
    // With a mask of 0 the styles are set exactly as given.
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_HIDELABELS | LVS_EX_BORDERSELECT);
    Fill(lv, 3);
    RECT label = Rect(lv, 0, LVIR_LABEL), icon = Rect(lv, 0, LVIR_ICON), next = Rect(lv, 1, LVIR_ICON);
    EXPECT_TRUE(IsRectEmpty(&label));
    // From one picture to the next it is the 32 pixels of the picture plus a gap of 16.
    EXPECT_EQ(next.left - icon.left, 32 + 16); // the cells shrink to the pictures
    SetFocus(lv);
    SetState(lv, 0, LVIS_SELECTED, LVIS_SELECTED);
    // With border selection the picture keeps its own green; a selection drawn over the icon would
    // have changed the colour.
    EXPECT_EQ(Pixel(lv, Middle(icon).x, Middle(icon).y), qRgb(0, 128, 0) & 0xFFFFFF); // not blended
    // Two pixels left of the picture is where the frame runs, in the highlight colour.
    EXPECT_EQ(Pixel(lv, icon.left - 2, Middle(icon).y), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
}

TEST_F(ListViewTest, CallbackTextsAndImagesAreAskedOfTheParent)
{
    HWND lv = MakeList(LVS_LIST);
    // Static, because the parent answers with a pointer to its own text, which has to stay good
    // after the handler has returned.
    static const std::u16string names[] = {u"short", u"a much longer name"};
    int asked = 0;
    // The mask tells which parts are asked for, and just those are filled in. The item's parameter
    // picks the name, so the answer does not depend on the index.
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        if (hdr.code != LVN_GETDISPINFOW) return 0;
        auto& di = reinterpret_cast<NMLVDISPINFOW&>(hdr);
        ++asked;
        if (di.item.mask & LVIF_TEXT)
            di.item.pszText = const_cast<LPWSTR>(names[di.item.lParam].c_str()); // the parent's own text
        if (di.item.mask & LVIF_IMAGE) di.item.iImage = 0;
        return 0;
    };
    for (int i = 0; i < 2; ++i) {
        LVITEMW item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        // These two values stand for "ask the parent" in place of a text and an image.
        item.pszText = LPSTR_TEXTCALLBACKW;
        item.iImage = I_IMAGECALLBACK;
        item.lParam = i;
        SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    EXPECT_EQ(Text(lv, 1), u"a much longer name");
    // The label is as wide as the answered text, and the image the answered one.
    RECT shortLabel = Rect(lv, 0, LVIR_LABEL), longLabel = Rect(lv, 1, LVIR_LABEL);
    // The label has to be measured with the answered text: the second name is much longer, so its
    // label must be more than twice as wide.
    EXPECT_GT(longLabel.right - longLabel.left, 2 * (shortLabel.right - shortLabel.left));
    RECT icon = Rect(lv, 1, LVIR_ICON);
    // Image 0 of the small list is blue, which shows that the answered image was used for drawing.
    EXPECT_EQ(Pixel(lv, Middle(icon).x, Middle(icon).y), qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_GT(asked, 0);
}

// Gets the parameters of two items; a negative result puts a first, so the larger value comes
// first. The difference has to fit an int, which holds for the values 1 to 3 used here.
int CompareParamsDescending(LPARAM a, LPARAM b, LPARAM)
{
    return static_cast<int>(b - a);
}

// The same sum, but LVM_SORTITEMSEX hands over the present indices of the items, so it turns the
// order round.
int CompareIndicesReversed(LPARAM a, LPARAM b, LPARAM)
{
    return static_cast<int>(b - a);
}

TEST_F(ListViewTest, SortingByParameterIndexAndStyle)
{
    HWND lv = MakeList(LVS_REPORT);
    Add(lv, u"b", 2);
    Add(lv, u"a", 1);
    Add(lv, u"c", 3);
    SetState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
    // The parameters are 2, 1 and 3, and falling order gives c, b, a. The selected "a" goes from
    // index 1 to 2.
    EXPECT_TRUE(SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&CompareParamsDescending)));
    EXPECT_EQ(Text(lv, 0), u"c");
    EXPECT_EQ(Text(lv, 2), u"a");
    EXPECT_EQ(State(lv, 2, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED)); // the state moves with the item
    EXPECT_TRUE(SendMessageW(lv, LVM_SORTITEMSEX, 0, reinterpret_cast<LPARAM>(&CompareIndicesReversed)));
    // Turning round c, b, a gives a, b, c.
    EXPECT_EQ(Text(lv, 0), u"a");

    HWND sorted = MakeList(LVS_REPORT | LVS_SORTASCENDING);
    for (const char16_t* s : {u"pear", u"Apple", u"fig"}) Add(sorted, s);
    // The asked place at the end does not count in a sorted view. The comparison ignores case, so
    // Apple comes before fig and pear.
    EXPECT_EQ(Text(sorted, 0), u"Apple");
    EXPECT_EQ(Text(sorted, 2), u"pear");
    LVFINDINFOW find;
    // A prefix is enough and case does not matter, so "FI" finds "fig" at index 1.
    find.flags = LVFI_PARTIAL | LVFI_WRAP;
    find.psz = u"FI";
    EXPECT_EQ(SendMessageW(sorted, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 1);
}

TEST_F(ListViewTest, MouseSelectsChecksAndStartsDrags)
{
    HWND lv = MakeList(LVS_REPORT);
    AddColumns(lv);
    Fill(lv, 5);
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    // Asks for the rectangle anew at each call, so it holds after the check boxes have shifted the
    // labels.
    auto label = [&](int i) { return Middle(Rect(lv, i, LVIR_LABEL)); };
    // Besides selecting, this click sets the mark at item 1 from which the Shift click extends.
    Click(lv, label(1).x, label(1).y);
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(GetFocus(), lv);
    EXPECT_NE(std::find(Notifications().begin(), Notifications().end(), NM_CLICK), Notifications().end());

    // Shift extends from the selection mark; Down moves the focus and the selection.
    SendMessageW(lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(label(3).x, label(3).y));
    // Both halves of this click are sent as messages, because Mouse passes no modifier keys and
    // could not hold Shift.
    SendMessageW(lv, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(label(3).x, label(3).y));
    // Items 1 to 3, both ends included.
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    Key(Qt::Key_Down);
    // A plain arrow key drops the extended selection and leaves the new focus item, 4, as the only
    // one selected.
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 4);

    // The check box toggles between state images 1 and 2 and does not select.
    RECT box = Rect(lv, 0, LVIR_BOUNDS);
    RECT icon = Rect(lv, 0, LVIR_ICON);
    EXPECT_EQ(State(lv, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // The box stands left of the icon, so eight pixels before the icon's edge hits it.
    Click(lv, icon.left - 8, Middle(box).y);
    EXPECT_EQ(State(lv, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    // Item 0 was not selected before, so the click must leave it that way.
    EXPECT_EQ(State(lv, 0, LVIS_SELECTED), 0u);

    // Pressing an item and moving past the drag threshold starts a drag.
    int dragged = -1;
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        if (hdr.code == LVN_BEGINDRAG) dragged = reinterpret_cast<NMLISTVIEW&>(hdr).iItem;
        return 0;
    };
    Mouse(lv, QEvent::MouseButtonPress, label(2).x, label(2).y);
    // Twenty pixels both ways are well past the threshold, so one move is enough to start the
    // drag.
    Mouse(lv, QEvent::MouseMove, label(2).x + 20, label(2).y + 20);
    Mouse(lv, QEvent::MouseButtonRelease, label(2).x + 20, label(2).y + 20);
    // The item under the press is reported, not the one under the pointer after the move.
    EXPECT_EQ(dragged, 2);
}

TEST_F(ListViewTest, ScrollingByPixels)
{
    HWND lv = MakeList(LVS_REPORT, 300, 120);
    AddColumns(lv);
    Fill(lv, 20);
    // Twenty rows do not fit into a view 120 high, so the bar has to be there before anything is
    // scrolled.
    EXPECT_TRUE(GetWindowLongW(lv, GWL_STYLE) & WS_VSCROLL);
    RECT before = Rect(lv, 5, LVIR_BOUNDS);
    EXPECT_TRUE(SendMessageW(lv, LVM_SCROLL, 0, 7));
    RECT after = Rect(lv, 5, LVIR_BOUNDS);
    // The view moves by exactly 7 pixels and does not round to a row.
    EXPECT_EQ(after.top, before.top - 7);
    EXPECT_EQ(GetScrollPos(lv, SB_VERT), 7);
    // From 7 the view can go back by 7 at most. It did move, so the answer is still TRUE.
    EXPECT_TRUE(SendMessageW(lv, LVM_SCROLL, 0, -50)); // back to the top (clamped) ...
    EXPECT_EQ(GetScrollPos(lv, SB_VERT), 0);
    EXPECT_FALSE(SendMessageW(lv, LVM_SCROLL, 0, -1)); // ... where it cannot move on
    EXPECT_TRUE(SendMessageW(lv, LVM_ENSUREVISIBLE, 19, FALSE));
    RECT client;
    GetClientRect(lv, &client);
    RECT last = Rect(lv, 19, LVIR_BOUNDS);
    // The least scrolling that shows the whole last row puts its lower edge on the lower edge of
    // the view.
    EXPECT_EQ(last.bottom, client.bottom);
    // The top index is the first item that shows, even partly.
    int top = static_cast<int>(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0));
    RECT headerRect;
    GetWindowRect(reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0)), &headerRect);
    // The header covers the upper part of the client area, so the rows begin at its height and not
    // at 0.
    int viewTop = headerRect.bottom - headerRect.top;
    // Together the two checks say that the top item crosses or touches the upper edge of the row
    // area: it begins at or above it and ends below it.
    EXPECT_LE(Rect(lv, top, LVIR_BOUNDS).top, viewTop);
    EXPECT_GT(Rect(lv, top, LVIR_BOUNDS).bottom, viewTop);

    // The header follows a horizontal scroll.
    HWND header = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0));
    // The columns now take 120 + 60 + 400 = 580 pixels in a view of 300, which makes sideways
    // scrolling possible.
    SendMessageW(lv, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(400, 0));
    SendMessageW(lv, WM_HSCROLL, SB_LINERIGHT, 0);
    RECT hr;
    GetWindowRect(header, &hr);
    POINT hp{hr.left, hr.top};
    ScreenToClient(lv, &hp);
    // The header is a window of its own and has to be moved by the scroll position, or the titles
    // would no longer stand over their columns.
    EXPECT_EQ(hp.x, -GetScrollPos(lv, SB_HORZ));
    // Without this check the one before would also pass if nothing had scrolled.
    EXPECT_GT(GetScrollPos(lv, SB_HORZ), 0);
}

TEST_F(ListViewTest, LabelEditingThroughMessagesAndTheMouse)
{
    HWND lv = MakeList(LVS_REPORT | LVS_EDITLABELS | LVS_SINGLESEL);
    AddColumns(lv);
    Fill(lv, 3);
    bool allowBegin = true, accept = true;
    std::vector<std::u16string> ended;
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        auto& di = reinterpret_cast<NMLVDISPINFOW&>(hdr);
        // A nonzero answer prevents the edit, hence the negation.
        if (hdr.code == LVN_BEGINLABELEDITW) return !allowBegin;
        if (hdr.code == LVN_ENDLABELEDITW) {
            // A null text says that the edit was cancelled; the parent gets the notification in
            // that case too.
            ended.push_back(di.item.pszText ? std::u16string(di.item.pszText) : u"<cancelled>");
            // For the end of an edit it is the other way round: nonzero takes the new text.
            return accept;
        }
        return 0;
    };
    HWND editor = reinterpret_cast<HWND>(SendMessageW(lv, LVM_EDITLABELW, 1, 0));
    ASSERT_TRUE(editor);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETEDITCONTROL, 0, 0)), editor);
    // The editor has the focus and its old text is selected, so one key replaces the whole label.
    Key(Qt::Key_Z, QStringLiteral("Z"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(lv, 1), u"Z");
    accept = false;
    SendMessageW(lv, LVM_EDITLABELW, 1, 0);
    Key(Qt::Key_Q, QStringLiteral("Q"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(lv, 1), u"Z"); // the parent turned it down
    allowBegin = false;
    EXPECT_EQ(SendMessageW(lv, LVM_EDITLABELW, 2, 0), 0);
    // The refused text is in the list, since the parent was asked about it. The edit that was not
    // allowed to begin left no entry.
    EXPECT_EQ(ended, (std::vector<std::u16string>{u"Z", u"Q"}));

    // A click on the label of the selected item edits it after the double-click time.
    allowBegin = true;
    accept = true;
    POINT p = Middle(Rect(lv, 0, LVIR_LABEL));
    // Close to the left edge, so that the point is on the text and not in the empty part of the
    // column.
    p.x = Rect(lv, 0, LVIR_LABEL).left + 5;
    Click(lv, p.x, p.y);
    // The first click just selects the item. An item has to be selected already for a click to
    // start an edit.
    EXPECT_EQ(SendMessageW(lv, LVM_GETEDITCONTROL, 0, 0), 0);
    Click(lv, p.x, p.y);
    // The view waits to see whether a double click follows, so the editor appears from a timer,
    // and the test has to keep pumping until then.
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(lv, LVM_GETEDITCONTROL, 0, 0) != 0; }));
    Key(Qt::Key_Escape);
    EXPECT_EQ(ended.back(), u"<cancelled>");
    // The cancelled edit leaves the label alone, although the parent would have accepted a text.
    EXPECT_EQ(Text(lv, 0), u"Item A");
    EXPECT_EQ(GetFocus(), lv);
}

TEST_F(ListViewTest, CustomDrawStagesColoursAndSkippedItems)
{
    HWND lv = MakeList(LVS_REPORT);
    AddColumns(lv);
    Fill(lv, 3);
    SetSub(lv, 0, 1, u"1");
    std::vector<std::pair<DWORD, int>> stages;
    // Item 0 takes the default, item 1 changes a colour and asks for its sub items, and item 2 is
    // painted by the handler alone. The first answer asks for the item stages and for the one
    // after painting.
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        if (hdr.code != NM_CUSTOMDRAW) return 0;
        auto& cd = reinterpret_cast<NMLVCUSTOMDRAW&>(hdr);
        stages.emplace_back(cd.nmcd.dwDrawStage, static_cast<int>(cd.nmcd.dwItemSpec));
        switch (cd.nmcd.dwDrawStage) {
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPREPAINT:
            if (cd.nmcd.dwItemSpec == 1) {
                cd.clrTextBk = RGB(0, 200, 0);
                return CDRF_NOTIFYSUBITEMDRAW;
            }
            if (cd.nmcd.dwItemSpec == 2) {
                HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
                FillRect(cd.nmcd.hdc, &cd.nmcd.rc, red);
                DeleteObject(red);
                return CDRF_SKIPDEFAULT;
            }
            return CDRF_DODEFAULT;
        default: return CDRF_DODEFAULT;
        }
    };
    InvalidateRect(lv, nullptr, TRUE);
    // Paints at once, so the stages are complete when the checks below look at them.
    UpdateWindow(lv);
    auto has = [&](DWORD stage, int item) {
        return std::find(stages.begin(), stages.end(), std::make_pair(stage, item)) != stages.end();
    };
    // The control's own two stages enclose those of the items.
    EXPECT_EQ(stages.front().first, CDDS_PREPAINT);
    EXPECT_EQ(stages.back().first, CDDS_POSTPAINT);
    EXPECT_TRUE(has(CDDS_ITEMPREPAINT, 0));
    EXPECT_TRUE(has(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1));
    EXPECT_FALSE(has(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0));
    // One for each of the three columns, the first column included. The count is taken before
    // Pixel is called, as Pixel updates the window and could add the stages of another painting.
    EXPECT_EQ(std::count_if(stages.begin(), stages.end(),
                            [](auto& s) { return s.first == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && s.second == 1; }),
              3);

    RECT label1 = Rect(lv, 1, LVIR_LABEL), row2 = Rect(lv, 2, LVIR_BOUNDS);
    // One pixel into the label is before the text and shows the plain background.
    EXPECT_EQ(Pixel(lv, label1.left + 1, Middle(label1).y), qRgb(0, 200, 0) & 0xFFFFFF); // the parent's background
    // x = 250 lies in the last column, which ends at 260, so the row was skipped over its whole
    // width and not just in the label.
    EXPECT_EQ(Pixel(lv, 250, Middle(row2).y), qRgb(255, 0, 0) & 0xFFFFFF);               // the parent drew it alone
}

TEST_F(ListViewTest, InsertMarkAndItsHitTest)
{
    HWND lv = MakeList(LVS_REPORT);
    AddColumns(lv);
    Fill(lv, 4);
    RECT b2 = Rect(lv, 2, LVIR_BOUNDS);
    LVINSERTMARK mark;
    // Two pixels above the lower edge of item 2. The half of the item in which the point lies
    // decides between before and after.
    POINT lower{20, b2.bottom - 2};
    ASSERT_TRUE(
        SendMessageW(lv, LVM_INSERTMARKHITTEST, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&mark)));
    EXPECT_EQ(mark.iItem, 2);
    EXPECT_EQ(mark.dwFlags, LVIM_AFTER);
    POINT upper{20, b2.top + 2};
    SendMessageW(lv, LVM_INSERTMARKHITTEST, reinterpret_cast<WPARAM>(&upper), reinterpret_cast<LPARAM>(&mark));
    // No flag means before the item.
    EXPECT_EQ(mark.dwFlags, 0u);

    mark.iItem = 2;
    mark.dwFlags = LVIM_AFTER;
    SendMessageW(lv, LVM_SETINSERTMARKCOLOR, 0, RGB(255, 0, 0));
    EXPECT_TRUE(SendMessageW(lv, LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark)));
    RECT r;
    // Answers 1 when there is a mark and 0 when there is none.
    EXPECT_EQ(SendMessageW(lv, LVM_GETINSERTMARKRECT, 0, reinterpret_cast<LPARAM>(&r)), 1);
    // The mark lies across the line between two rows: it starts one pixel above the lower edge of
    // item 2, and the pixel on that edge, checked next, is part of it.
    EXPECT_EQ(r.top, b2.bottom - 1);
    EXPECT_EQ(Pixel(lv, 30, b2.bottom), qRgb(255, 0, 0) & 0xFFFFFF);
    // An item of -1 takes the mark away.
    mark.iItem = -1;
    SendMessageW(lv, LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark));
    EXPECT_EQ(SendMessageW(lv, LVM_GETINSERTMARKRECT, 0, reinterpret_cast<LPARAM>(&r)), 0);
}

TEST_F(ListViewTest, ReportHeaderClicksResizesAndReorders)
{
    HWND lv = MakeList(LVS_REPORT);
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HEADERDRAGDROP, LVS_EX_HEADERDRAGDROP);
    AddColumns(lv);
    Fill(lv, 2);
    SetSub(lv, 0, 2, u"Kind");
    HWND header = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0));
    int column = -1;
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        if (hdr.code == LVN_COLUMNCLICK) column = reinterpret_cast<NMLISTVIEW&>(hdr).iSubItem;
        return 0;
    };
    // x = 150 is in the second column, which spans 120 to 180, and away from both dividers.
    Click(header, 150, 8);
    EXPECT_EQ(column, 1);

    // Dragging the first divider widens the first column; the sub items follow.
    RECT kindBefore{LVIR_BOUNDS, 2};
    SendMessageW(lv, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&kindBefore));
    Mouse(header, QEvent::MouseButtonPress, 120, 8);
    Mouse(header, QEvent::MouseMove, 140, 8);
    Mouse(header, QEvent::MouseButtonRelease, 150, 8);
    // The release at 150 counts as well as the move to 140, and the first column starts at 0, so
    // its width is 150.
    EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 0, 0), 150);
    RECT kindAfter{LVIR_BOUNDS, 2};
    SendMessageW(lv, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&kindAfter));
    // The third column moves by the growth of the first: 150 - 120 = 30.
    EXPECT_EQ(kindAfter.left, kindBefore.left + 30);

    // Dragging "Kind" to the front reorders the columns.
    Mouse(header, QEvent::MouseButtonPress, 250, 8);
    // After the resizing Kind spans 210 to 290, so the press at 250 has taken it. The pointer then
    // passes over both other columns.
    Mouse(header, QEvent::MouseMove, 100, 8);
    Mouse(header, QEvent::MouseMove, 5, 8);
    Mouse(header, QEvent::MouseButtonRelease, 5, 8);
    int order[3] = {};
    ASSERT_TRUE(SendMessageW(lv, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    // The array goes by place: the first one shown is column 2.
    EXPECT_EQ(order[0], 2);
    RECT kindFirst{LVIR_BOUNDS, 2};
    SendMessageW(lv, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&kindFirst));
    EXPECT_EQ(kindFirst.left, 0);
    // The point is at the left end of the row, where the third column now shows. The hit test has
    // to answer with the column's index and not with its place.
    LVHITTESTINFO hit = Hit(lv, POINT{10, Middle(Rect(lv, 0, LVIR_BOUNDS)).y}, true);
    EXPECT_EQ(hit.iItem, 0);
    EXPECT_EQ(hit.iSubItem, 2);
}

} // namespace

// Group view shows every group as a band: its header, then its own items in
// the view's arrangement; items of no group and groups without items do not
// show. Without group view the same items follow their indices.
TEST_F(ListViewTest, GroupViewLaysItemsOutUnderTheirHeaders)
{
    for (DWORD view : {LVS_REPORT, LVS_SMALLICON, LVS_ICON}) {
        HWND lv = MakeList(view, 320, 400);
        AddColumns(lv);
        Fill(lv, 7);
        EXPECT_EQ(InsertGroup(lv, 10, u"Pictures"), 0);
        EXPECT_EQ(InsertGroup(lv, 20, u"Videos"), 1);
        EXPECT_EQ(InsertGroup(lv, 30, u"Empty"), 2);
        // The identifier 20 is taken, so the group is refused and the later messages for 20 still
        // mean "Videos".
        EXPECT_EQ(InsertGroup(lv, 20, u"Twice"), -1) << "an identifier is a group's own";
        for (int i = 0; i < 6; ++i) SetGroupOf(lv, i, i % 2 == 0 ? 10 : 20); // item 6 in none
        // Kept from before the grouping, to compare with the place after group view is switched
        // off.
        RECT ungrouped = Rect(lv, 1, LVIR_BOUNDS);
        // The answer 1 says that the mode changed; switching it off below answers the same.
        EXPECT_EQ(SendMessageW(lv, LVM_ENABLEGROUPVIEW, TRUE, 0), 1);
        EXPECT_TRUE(SendMessageW(lv, LVM_ISGROUPVIEWENABLED, 0, 0));

        RECT pictures = GroupRect(lv, 10, LVGGR_GROUP), videos = GroupRect(lv, 20, LVGGR_GROUP);
        RECT picturesHeader = GroupRect(lv, 10, LVGGR_HEADER);
        ASSERT_FALSE(IsRectEmpty(&pictures)) << view;
        // The bands follow each other in the order in which the groups were added.
        EXPECT_GE(videos.top, pictures.bottom) << view;
        // The group "Empty" has no items, so there is no band to give a rectangle for.
        EXPECT_TRUE(Empty(GroupRect(lv, 30, LVGGR_GROUP))) << view;
        // Even items belong to Pictures and odd ones to Videos. Each must lie in its own band,
        // start below its header, and be found by a hit test at the place where it is shown.
        for (int i = 0; i < 6; ++i) {
            RECT bounds = Rect(lv, i, LVIR_BOUNDS), header = GroupRect(lv, i % 2 == 0 ? 10 : 20, LVGGR_HEADER);
            EXPECT_TRUE(Inside(bounds, i % 2 == 0 ? pictures : videos)) << view << " item " << i;
            EXPECT_GE(bounds.top, header.bottom) << view << " item " << i;
            EXPECT_EQ(Hit(lv, Middle(Rect(lv, i, LVIR_ICON))).iItem, i) << view << " item " << i;
        }
        // Item 6 was given no group and so has no place while group view is on.
        EXPECT_TRUE(Empty(Rect(lv, 6, LVIR_BOUNDS))) << view;
        // The header shows its text: something other than the background in its label.
        RECT label = GroupRect(lv, 10, LVGGR_LABEL);
        EXPECT_TRUE(Inside(label, picturesHeader)) << view;
        EXPECT_GT(label.right - label.left, 20) << view;
        QRgb background = Rgb(static_cast<COLORREF>(SendMessageW(lv, LVM_GETBKCOLOR, 0, 0)));
        // Looks through the label until the first pixel that is not background. Both loops stop
        // there, which matters because each look at a pixel updates the window first.
        bool drawn = false;
        for (int x = label.left; x < label.right && !drawn; ++x)
            for (int y = label.top; y < label.bottom && !drawn; ++y) drawn = Pixel(lv, x, y) != background;
        EXPECT_TRUE(drawn) << view;

        char16_t buffer[32] = {};
        LVGROUP info;
        info.mask = LVGF_HEADER | LVGF_ITEMS;
        info.pszHeader = buffer;
        info.cchHeader = 32;
        // The group is named by its identifier, and the same identifier comes back on success.
        EXPECT_EQ(SendMessageW(lv, LVM_GETGROUPINFO, 20, reinterpret_cast<LPARAM>(&info)), 20);
        EXPECT_EQ(std::u16string(buffer), u"Videos");
        // The items 1, 3 and 5.
        EXPECT_EQ(info.cItems, 3u);

        EXPECT_EQ(SendMessageW(lv, LVM_ENABLEGROUPVIEW, FALSE, 0), 1);
        RECT back = Rect(lv, 1, LVIR_BOUNDS);
        // The groups are still there, but the layout has to be the one from before.
        EXPECT_TRUE(EqualRect(&back, &ungrouped)) << view;
        DestroyWindow(lv);
    }
}

// A collapsible group folds by the button at its header's right end and
// unfolds by a double click on its header; the bands below move up.
TEST_F(ListViewTest, CollapsibleGroupFoldsAndUnfolds)
{
    HWND lv = MakeList(LVS_REPORT, 320, 300);
    AddColumns(lv);
    Fill(lv, 4);
    // Just the first group can be folded; the second serves to see the bands move and to check the
    // refusal at the end.
    InsertGroup(lv, 1, u"First", LVGS_COLLAPSIBLE);
    InsertGroup(lv, 2, u"Second");
    for (int i = 0; i < 4; ++i) SetGroupOf(lv, i, i < 2 ? 1 : 2);
    SendMessageW(lv, LVM_ENABLEGROUPVIEW, TRUE, 0);
    RECT header = GroupRect(lv, 1, LVGGR_HEADER);
    RECT second = GroupRect(lv, 2, LVGGR_GROUP);
    // Remembered before the folding, as the item has no rectangle while its group is folded.
    POINT onItem = Middle(Rect(lv, 0, LVIR_LABEL));

    // Twelve pixels before the right end is on the button.
    Click(lv, header.right - 12, Middle(header).y);
    EXPECT_EQ(SendMessageW(lv, LVM_GETGROUPSTATE, 1, LVGS_COLLAPSED), static_cast<LRESULT>(LVGS_COLLAPSED));
    EXPECT_TRUE(Empty(Rect(lv, 0, LVIR_BOUNDS)));
    // The second group has moved up and one of its items may lie here now, so the check asks for
    // "not item 0" and not for "nothing".
    EXPECT_NE(Hit(lv, onItem).iItem, 0);
    EXPECT_LT(GroupRect(lv, 2, LVGGR_GROUP).top, second.top);

    // The header of the folded group keeps its place, so the rectangle read before still fits.
    // Forty pixels from the left is away from the button.
    SendMessageW(lv, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(header.left + 40, Middle(header).y));
    EXPECT_EQ(SendMessageW(lv, LVM_GETGROUPSTATE, 1, LVGS_COLLAPSED), 0);
    EXPECT_EQ(Hit(lv, onItem).iItem, 0);
    // Back at exactly the old place, so folding and unfolding leave no shift behind.
    EXPECT_EQ(GroupRect(lv, 2, LVGGR_GROUP).top, second.top);

    // A group that is not collapsible does not fold.
    RECT fixed = GroupRect(lv, 2, LVGGR_HEADER);
    // The same spot where the first group has its button, in a group without one.
    SendMessageW(lv, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(fixed.right - 12, Middle(fixed).y));
    EXPECT_EQ(SendMessageW(lv, LVM_GETGROUPSTATE, 2, LVGS_COLLAPSED), 0);
    DestroyWindow(lv);
}

// Each work area is a grid of its own: items are arranged inside the area
// they belong to, and one moved into another area is arranged there.
TEST_F(ListViewTest, WorkAreasArrangeTheirOwnItems)
{
    HWND lv = MakeList(LVS_ICON, 400, 300);
    Fill(lv, 5);
    // Between the two areas lies a gap from 160 to 200, so an item's edges show clearly to which
    // one it belongs.
    RECT areas[] = {{0, 0, 160, 300}, {200, 0, 400, 300}};
    SendMessageW(lv, LVM_SETWORKAREAS, 2, reinterpret_cast<LPARAM>(areas));
    UINT count = 0;
    SendMessageW(lv, LVM_GETNUMBEROFWORKAREAS, 0, reinterpret_cast<LPARAM>(&count));
    EXPECT_EQ(count, 2u);
    RECT back[2] = {};
    SendMessageW(lv, LVM_GETWORKAREAS, 2, reinterpret_cast<LPARAM>(back));
    EXPECT_TRUE(EqualRect(&back[1], &areas[1]));
    // The items were there before the areas, and all of them go to the first one.
    for (int i = 0; i < 5; ++i) EXPECT_LE(Rect(lv, i, LVIR_BOUNDS).right, 160) << i;
    EXPECT_GT(Rect(lv, 2, LVIR_BOUNDS).top, Rect(lv, 0, LVIR_BOUNDS).top) << "the first area is two cells wide";

    // The point 260, 100 lies in the second area. That alone changes the item's area; its exact
    // place is settled by the arranging that follows.
    SendMessageW(lv, LVM_SETITEMPOSITION, 4, MAKELPARAM(260, 100));
    SendMessageW(lv, LVM_ARRANGE, LVA_DEFAULT, 0);
    RECT moved = Rect(lv, 4, LVIR_BOUNDS);
    EXPECT_GE(moved.left, 200);
    // Item 2 is in the second row of its area. Item 4 lies higher, so it went to the first row of
    // its own area and did not stay at the height it was put down at.
    EXPECT_LT(moved.top, Rect(lv, 2, LVIR_BOUNDS).top) << "arranged at the top of its new area";
    // The items that were not moved stay within the first area.
    for (int i = 0; i < 4; ++i) EXPECT_LE(Rect(lv, i, LVIR_BOUNDS).right, 160) << i;

    // A count of 0 takes the areas away, and the view arranges the items again without a further
    // message.
    SendMessageW(lv, LVM_SETWORKAREAS, 0, 0);
    EXPECT_GT(Rect(lv, 1, LVIR_BOUNDS).left, Rect(lv, 0, LVIR_BOUNDS).left);
    EXPECT_EQ(Rect(lv, 2, LVIR_BOUNDS).top, Rect(lv, 0, LVIR_BOUNDS).top) << "one grid across the view again";
    DestroyWindow(lv);
}
