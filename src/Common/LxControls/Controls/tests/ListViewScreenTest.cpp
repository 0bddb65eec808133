// The list view's groups on a real display: what the screen shows of the
// headers and of the items under them, and a group folded by a click.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "LxControls/LxListView.h"
#include "RealDisplay.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "comctl/CommCtrl.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;
using testsupport::RealDisplay;
using testsupport::ScriptedUser;

namespace {

using namespace std::chrono_literals;

// Compares what the list view reports about its groups with what a real display shows. Rectangles
// come from the view in client coordinates, are moved to screen coordinates and grabbed, and the
// pixels that differ from the background are counted to tell drawn text from an empty area. The
// tests need a display, and setup fails without one. One walks through the groups of two views,
// the other folds and unfolds a group with the mouse.
struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

// LVM_GETGROUPRECT reads from the top field which part is wanted and then fills in the whole
// rectangle. If the message leaves it untouched, left and right are both 0 and the result counts
// as empty.
RECT GroupRect(TLxCustomListView& view, int id, LONG which)
{
    RECT r{};
    r.top = which;
    SendMessageW(view.Handle(), LVM_GETGROUPRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&r));
    return r;
}

// Shared edges count as inside.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

class ListViewScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // display without asking again.
        ASSERT_TRUE(RealDisplay::Current());
        m_form.reset(testsupport::MakeSampleForm("listviewgroups"));
        m_form->Show();
        m_user.CheckWindows();
    }
    // What the screen shows in a client rectangle of the view.
    static QImage OnScreen(TLxCustomListView& view, RECT r)
    {
        POINT origin{0, 0};
        ClientToScreen(view.Handle(), &origin);
        OffsetRect(&r, origin.x, origin.y);
        return RealDisplay::Current()->Grab(r).convertToFormat(QImage::Format_RGB32);
    }
    // Pixels of the screen rectangle that are not the view's background.
    static int Drawn(TLxCustomListView& view, const RECT& r)
    {
        QImage image = OnScreen(view, r);
        // The bottom right pixel serves as background only if the view reports CLR_NONE. The
        // rectangle must not be empty, or there is no such pixel.
        QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        COLORREF bk = static_cast<COLORREF>(SendMessageW(view.Handle(), LVM_GETBKCOLOR, 0, 0));
        // A COLORREF holds red in its lowest byte and a QRgb holds blue there, so the colour is
        // taken apart and rebuilt: 0x0000FF becomes 0xFF0000.
        if (bk != CLR_NONE) background = qRgb(GetRValue(bk), GetGValue(bk), GetBValue(bk));
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) drawn += (image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
        return drawn;
    }

    ScriptedUser m_user{10s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
};

// Each view shows every group's header text and, under it, its own items.
TEST_F(ListViewScreenTest, HeadersAreDrawnAndItemsLieUnderTheirGroup)
{
    for (const char16_t* name : {u"Report", u"Icons"}) {
        auto& view = m_user.ControlAs<TLxCustomListView>(*m_form, name);
        SCOPED_TRACE(ScriptedUser::Narrow(name));
        RECT previous{};
        for (int g = 0; g < view.Groups()->Count(); ++g) {
            int id = view.Groups()->Items(g)->GroupID();
            RECT band = GroupRect(view, id, LVGGR_GROUP), header = GroupRect(view, id, LVGGR_HEADER);
            RECT label = GroupRect(view, id, LVGGR_LABEL);
            // Stops before an empty rectangle gets grabbed and measured.
            ASSERT_FALSE(IsRectEmpty(&band)) << "group " << g;
            // Groups must follow each other downwards without overlap; the first is compared with
            // 0.
            EXPECT_GE(band.top, previous.bottom) << "group " << g;
            EXPECT_GT(Drawn(view, label), 10) << "the header text of group " << g;
            previous = band;
            for (int i = 0; i < view.Items()->Count(); ++i) {
                TLxListItem* item = view.Items()->Item(i);
                // Only the group's own items are checked against its band, so an item drawn under
                // a wrong header fails.
                if (item->GroupID() != id) continue;
                RECT bounds = item->DisplayRect(drBounds);
                EXPECT_TRUE(Inside(bounds, band)) << "item " << i;
                EXPECT_GE(bounds.top, header.bottom) << "item " << i;
                EXPECT_GT(Drawn(view, item->DisplayRect(drLabel)), 10) << "the caption of item " << i;
            }
        }
    }
}

// A click on a header's button folds the group: its items leave the screen
// and the next group's header moves up into their place.
TEST_F(ListViewScreenTest, AClickOnTheButtonFoldsAGroup)
{
    auto& view = m_user.ControlAs<TLxCustomListView>(*m_form, u"Report");
    TLxListGroup* videos = view.Groups()->Items(0);
    TLxListGroup* pictures = view.Groups()->Items(1);
    RECT header = GroupRect(view, videos->GroupID(), LVGGR_HEADER);
    RECT picturesBefore = GroupRect(view, pictures->GroupID(), LVGGR_HEADER);
    // Taken before the fold, because a folded item no longer has a rectangle of any width.
    RECT firstItem = view.Items()->Item(0)->DisplayRect(drLabel);
    // The button sits at the right end of the header, so the click goes 12 pixels in from that
    // edge at half height.
    m_user.Click(view, POINT{header.right - 12, (header.top + header.bottom) / 2});
    // The state is a set with one bit for each value, so the value is shifted into a mask first.
    EXPECT_TRUE(videos->State() & (1u << lgsCollapsed));
    RECT picturesAfter = GroupRect(view, pictures->GroupID(), LVGGR_HEADER);
    EXPECT_LT(picturesAfter.top, picturesBefore.top);
    EXPECT_GT(Drawn(view, GroupRect(view, pictures->GroupID(), LVGGR_LABEL)), 10);
    EXPECT_EQ(view.Items()->Item(0)->DisplayRect(drBounds).right, view.Items()->Item(0)->DisplayRect(drBounds).left);
    // IntersectRect returns zero when the two do not overlap. It overwrites firstItem, which is
    // not needed after this.
    EXPECT_TRUE(IntersectRect(&firstItem, &firstItem, &picturesAfter)) << "the next header took the items' place";
    // Folding moves only what lies below, so the header rectangle from the start still holds. The
    // double click lands on the left part of the header, away from the button.
    m_user.DoubleClick(view, POINT{header.left + 30, (header.top + header.bottom) / 2});
    EXPECT_FALSE(videos->State() & (1u << lgsCollapsed));
    EXPECT_GT(Drawn(view, view.Items()->Item(0)->DisplayRect(drLabel)), 10);
}

} // namespace
