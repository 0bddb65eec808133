// The header through its messages and through the mouse: sections, order,
// hit tests, layout, divider tracking (with the parent clamping), clicks and
// drag reordering.
#include <string>

#include "ControlTest.h"

using namespace ctltest;

namespace {

class HeaderTest : public ControlTest {
protected:
    // The sections end at 80, 140 and 240 in a header 300 wide, which leaves 60 pixels without a
    // section. The positions in the tests below are worked out from these edges.
    HWND MakeHeader(DWORD style = HDS_BUTTONS)
    {
        HWND h = Make(WC_HEADERW, style, 0, 0, 300, 24);
        int widths[] = {80, 60, 100};
        const char16_t* texts[] = {u"Name", u"Size", u"Date"};
        for (int i = 0; i < 3; ++i) {
            HDITEMW item;
            item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
            item.cxy = widths[i];
            item.pszText = const_cast<LPWSTR>(texts[i]);
            item.fmt = HDF_STRING | (i == 1 ? HDF_RIGHT : HDF_LEFT);
            // Inserting returns the index of the new section, which equals i because the sections
            // are added in turn at the end.
            EXPECT_EQ(SendMessageW(h, HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item)), i);
        }
        return h;
    }
    static int Width(HWND h, int index)
    {
        HDITEMW item;
        item.mask = HDI_WIDTH;
        SendMessageW(h, HDM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
        return item.cxy;
    }
    // Asks for the count first to size the array. Element k is the index of the section shown at
    // place k, not the place of section k.
    static std::vector<int> Order(HWND h)
    {
        std::vector<int> order(static_cast<size_t>(SendMessageW(h, HDM_GETITEMCOUNT, 0, 0)));
        SendMessageW(h, HDM_GETORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
        return order;
    }
    // Two moves, to the middle and to the end, so that a drag has a step in between: from 80 to
    // 200 it passes 140. The row y = 10 lies inside the header's 24 pixels.
    void Drag(HWND h, int x0, int x1)
    {
        Mouse(h, QEvent::MouseButtonPress, x0, 10);
        Mouse(h, QEvent::MouseMove, (x0 + x1) / 2, 10);
        Mouse(h, QEvent::MouseMove, x1, 10);
        Mouse(h, QEvent::MouseButtonRelease, x1, 10);
    }
};

TEST_F(HeaderTest, SectionsOrderRectanglesAndHitTests)
{
    HWND h = MakeHeader();
    EXPECT_EQ(SendMessageW(h, HDM_GETITEMCOUNT, 0, 0), 3);
    char16_t buffer[16];
    HDITEMW item;
    item.mask = HDI_TEXT | HDI_FORMAT | HDI_ORDER;
    item.pszText = buffer;
    // The capacity in characters, with room for the terminating zero.
    item.cchTextMax = 16;
    ASSERT_TRUE(SendMessageW(h, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(buffer), u"Size");
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
    EXPECT_EQ(item.iOrder, 1);

    // Shows Date at 0 to 100, Name at 100 to 180 and Size at 180 to 240; the rectangle and the hit
    // tests below use these positions.
    int order[] = {2, 0, 1};
    EXPECT_TRUE(SendMessageW(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    EXPECT_EQ(Order(h), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(SendMessageW(h, HDM_ORDERTOINDEX, 0, 0), 2);
    // Index 0 comes twice and 2 is missing, so this is no order at all. It must be refused as a
    // whole: the rectangle checked next still follows the order set before.
    int bad[] = {0, 0, 1};
    EXPECT_FALSE(SendMessageW(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
    RECT r;
    ASSERT_TRUE(SendMessageW(h, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r.left, 100); // after "Date"
    EXPECT_EQ(r.right, 180);

    // The sections end at 240 and the header at 300. A divider belongs to the section on its left
    // and can be caught on both sides of the edge: 103 still hits the edge of Date at 100, and 178
    // already hits the edge of Name at 180.
    struct Case {
        POINT pt;
        UINT flags;
        int item;
    } cases[] = {
        {{50, 5}, HHT_ONHEADER, 2},   // Date shows first now
        {{100, 5}, HHT_ONDIVIDER, 2}, // its right edge
        {{103, 5}, HHT_ONDIVIDER, 2}, {{120, 5}, HHT_ONHEADER, 0},
        {{178, 5}, HHT_ONDIVIDER, 0}, {{280, 5}, HHT_NOWHERE, -1}, // right of the last section
        {{50, -3}, HHT_ABOVE, -1},    {{350, 5}, HHT_TORIGHT, -1},
    };
    for (const Case& c : cases) {
        HDHITTESTINFO hit;
        hit.pt = c.pt;
        EXPECT_EQ(SendMessageW(h, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(hit.flags, c.flags) << c.pt.x << "," << c.pt.y;
    }

    // Deleting keeps the order of the others, by their new indices.
    EXPECT_TRUE(SendMessageW(h, HDM_DELETEITEM, 0, 0));
    // Taking index 0 out of {2, 0, 1} leaves {2, 1}, and the indices above 0 drop by one.
    EXPECT_EQ(Order(h), (std::vector<int>{1, 0}));
}

TEST_F(HeaderTest, LayoutGivesTheHeightAndTheAreaBelow)
{
    for (DWORD style : {DWORD(HDS_BUTTONS), DWORD(HDS_BUTTONS | HDS_HIDDEN)}) {
        HWND h = MakeHeader(style);
        // In and out: the caller passes the whole area, and the header cuts its own strip off the
        // top. The header's place comes back through pwpos.
        RECT area{0, 0, 300, 200};
        WINDOWPOS pos;
        HDLAYOUT layout;
        layout.prc = &area;
        layout.pwpos = &pos;
        ASSERT_TRUE(SendMessageW(h, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
        // A hidden header answers with height 0, so the area keeps its full height and the caller
        // needs no special case.
        if (style & HDS_HIDDEN) {
            EXPECT_EQ(pos.cy, 0);
        } else {
            EXPECT_GT(pos.cy, 12);
        }
        EXPECT_EQ(area.top, pos.cy);
        EXPECT_EQ(pos.cx, 300);
    }
}

TEST_F(HeaderTest, TrackingTheDividerTakesTheParentsClamp)
{
    HWND h = MakeHeader(HDS_BUTTONS | HDS_FULLDRAG);
    std::vector<int> tracked;
    bool refuse = false;
    // The notification header is the first member of the larger structure, which makes the casts
    // work. A nonzero answer to the begin code stops the tracking before it starts.
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        auto& nm = reinterpret_cast<NMHEADERW&>(hdr);
        if (hdr.code == HDN_BEGINTRACKW) return refuse;
        if (hdr.code == HDN_TRACKW) tracked.push_back(nm.pitem->cxy);
        // The width is still open at this point: what the handler leaves in pitem becomes the
        // section's width, so a drag to 200 ends at 120.
        if (hdr.code == HDN_ENDTRACKW) nm.pitem->cxy = std::min(nm.pitem->cxy, 120); // the parent's maximum
        return 0;
    };
    // Section 0 starts at 0, so the pointer's x is also its width: the two moves report 140 and
    // 200.
    Drag(h, 80, 200);
    EXPECT_EQ(Width(h, 0), 120);
    EXPECT_EQ(tracked, (std::vector<int>{140, 200}));
    auto& n = Notifications();
    ASSERT_FALSE(n.empty());
    // The first recorded code is the start of the tracking, so inserting the three sections told
    // the parent nothing.
    EXPECT_EQ(n.front(), HDN_BEGINTRACKW);
    EXPECT_EQ(std::count(n.begin(), n.end(), HDN_ENDTRACKW), 1);
    EXPECT_EQ(n.back(), HDN_ITEMCHANGEDW);

    // A parent that refuses the start keeps the width; narrowing below zero stops at zero.
    refuse = true;
    // The divider now stands at 120, so the press does hit it, and it is the parent's answer that
    // keeps the width.
    Drag(h, 120, 60);
    EXPECT_EQ(Width(h, 0), 120);
    refuse = false;
    // Size starts at 120, so a pointer at 20 would mean a width of -100. The parent's maximum does
    // not raise it again: the smaller of 0 and 120 is 0.
    Drag(h, 180, 20); // the divider of "Size" (120 + 60)
    EXPECT_EQ(Width(h, 1), 0);
}

TEST_F(HeaderTest, ClickAndDragReorder)
{
    HWND h = MakeHeader(HDS_BUTTONS | HDS_DRAGDROP);
    int clicked = -1;
    std::vector<int> orderAtCaptureEnd;
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        if (hdr.code == HDN_ITEMCLICKW) clicked = reinterpret_cast<NMHEADERW&>(hdr).iItem;
        return 0;
    };
    // x = 100 lies in Size, which spans 80 to 140 and is away from both dividers. Without a move
    // between press and release this counts as a click even in a header that allows dragging.
    Click(h, 100, 10);
    EXPECT_EQ(clicked, 1);

    // Date spans 140 to 240 with its middle at 190. The drop at 230 is past that, so Name goes
    // behind Date and not in front of it.
    Drag(h, 40, 230); // "Name" past the middle of "Date"
    EXPECT_EQ(Order(h), (std::vector<int>{1, 2, 0}));
    auto& n = Notifications();
    EXPECT_NE(std::find(n.begin(), n.end(), HDN_BEGINDRAG), n.end());
    EXPECT_NE(std::find(n.begin(), n.end(), HDN_ENDDRAG), n.end());
    // The press took the mouse capture for the drag, and it must be given back when the drag ends.
    EXPECT_EQ(GetCapture(), nullptr);

    // A parent that refuses the drop keeps the order.
    Current().notify = [](NMHDR& hdr) -> LRESULT { return hdr.code == HDN_ENDDRAG; };
    // The sections now stand as Size 0 to 60, Date 60 to 160 and Name 160 to 240. The press takes
    // Size and drops it behind the last one, which would give {2, 0, 1} if the parent agreed.
    Drag(h, 20, 280);
    EXPECT_EQ(Order(h), (std::vector<int>{1, 2, 0}));
}

} // namespace
