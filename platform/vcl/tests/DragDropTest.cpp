// The drag manager through messages: the press on the source, the moves and
// the release that the capture window gets, as the window layer sends them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vcl/DragDrop.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace {

// A windowed control that only fills itself with its colour, enough to serve as a drag source or
// target with a handle to send messages to.
class TBox : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(Color());
        RECT r = ClientRect();
        Canvas()->FillRect(r);
    }
};

// What the fixture's handlers recorded. Counters run on through a whole test, so a test with
// several drags compares running totals.
struct Seen {
    std::vector<TDragState> states;
    TObject* overSource = nullptr;
    int drops = 0;
    POINT dropAt;
    TObject* dropSource = nullptr;
    int ends = 0;
    // Starts as a made-up non-null pointer, so that a null seen later proves OnEndDrag ran and
    // reported no target. It is only compared, never dereferenced.
    TObject* endTarget = reinterpret_cast<TObject*>(1);
    int clicks = 0;
    int starts = 0;
};

class DragDropTest : public ::testing::Test {
protected:
    // Lays out the source at 10 to 50 in both directions and the target at 150 to 230 across and
    // 10 to 90 down. The rest of the form stays bare, which the tests use as a place that takes no
    // drops.
    void SetUp() override
    {
        form = new TForm(Application(), 0);
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
        source = Box(10, 10, 40, 40, clRed);
        target = Box(150, 10, 80, 80, clBlue);
        source->OnClick = [this](TObject*) { ++seen.clicks; };
        source->OnStartDrag = [this](TObject*, TDragObject*&) { ++seen.starts; };
        source->OnEndDrag = [this](TObject*, TObject* t, int, int) {
            ++seen.ends;
            seen.endTarget = t;
        };
        // Reads acceptDrops at each call, so a test can switch between accepting and refusing from
        // one drag to the next.
        target->OnDragOver = [this](TObject*, TObject* src, int, int, TDragState state, bool& accept) {
            seen.states.push_back(state);
            seen.overSource = src;
            accept = acceptDrops;
        };
        target->OnDragDrop = [this](TObject*, TObject* src, int x, int y) {
            ++seen.drops;
            seen.dropSource = src;
            seen.dropAt = POINT{x, y};
        };
        form->Show();
    }
    // Deleting the form also deletes the boxes it owns. The capture is released so that a test
    // that stopped in the middle of a drag does not pass it on to the next one.
    void TearDown() override
    {
        delete form;
        ReleaseCapture();
    }
    TBox* Box(int x, int y, int w, int h, TColor colour)
    {
        auto* b = new TBox(form);
        b->SetBounds(x, y, w, h);
        b->SetColor(colour);
        b->SetParent(form);
        return b;
    }
    // A left press on the source at a client point, the pointer there.
    void Press(int x, int y)
    {
        // The pointer is placed in screen coordinates while the message carries client
        // coordinates; both have to name the same point.
        POINT s = source->ClientToScreen(POINT{x, y});
        SetCursorPos(s.x, s.y);
        SendMessageW(source->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }
    // The mouse message the window holding the capture gets for a point of `over`.
    static void Mouse(UINT message, TControl* over, int x, int y)
    {
        HWND capture = GetCapture();
        // A failed assertion returns from this helper only, so the calling test still goes on.
        ASSERT_TRUE(capture);
        POINT p = over->ClientToScreen(POINT{x, y});
        SetCursorPos(p.x, p.y);
        // The message goes to the capture window, so its point must be relative to that window and
        // not to `over`.
        ScreenToClient(capture, &p);
        // The left button counts as held only during moves; on a release it is already up.
        SendMessageW(capture, message, message == WM_MOUSEMOVE ? MK_LBUTTON : 0, MAKELPARAM(p.x, p.y));
    }
    TForm* form = nullptr;
    TBox* source = nullptr;
    TBox* target = nullptr;
    bool acceptDrops = true;
    Seen seen;
};

TEST_F(DragDropTest, AutomaticDragStartsPastTheThresholdAndDropsOnTheTargetThatAccepts)
{
    source->SetDragMode(dmAutomatic);
    Press(10, 10);
    // The press alone takes the capture, so later moves arrive here even outside the source, but
    // no drag has begun yet.
    EXPECT_NE(GetCapture(), nullptr);
    // A move of exactly DragThreshold() pixels, from x 10 to 10 + threshold, must still not start
    // the drag; it has to go beyond.
    Mouse(WM_MOUSEMOVE, source, 10 + DragThreshold(), 10); // not past it yet
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(seen.starts, 0);

    // This one move both starts the drag and enters the target, so exactly one state is recorded,
    // and it is dsDragEnter.
    Mouse(WM_MOUSEMOVE, target, 20, 20);
    EXPECT_TRUE(source->Dragging());
    EXPECT_EQ(seen.starts, 1);
    ASSERT_EQ(seen.states, std::vector<TDragState>{dsDragEnter});
    EXPECT_EQ(seen.overSource, source); // a control dragged as itself stands for its drag
    EXPECT_EQ(GetCursor(), Screen()->Cursors(crDrag));

    // At y 150 the point lies below both boxes, which end at 50 and 90, so only the form is under
    // it.
    Mouse(WM_MOUSEMOVE, form, 120, 150); // the form takes no drops
    EXPECT_EQ(seen.states.back(), dsDragLeave);
    EXPECT_EQ(GetCursor(), Screen()->Cursors(crNoDrop));
    Mouse(WM_MOUSEMOVE, target, 30, 40);
    // The move before this one enters the target again; only a second move inside it reports
    // dsDragMove.
    Mouse(WM_MOUSEMOVE, target, 31, 41);
    EXPECT_EQ(seen.states.back(), dsDragMove);

    Mouse(WM_LBUTTONUP, target, 31, 41);
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(seen.drops, 1);
    EXPECT_EQ(seen.dropSource, source);
    // The drop point is in the target's client coordinates, although the release was sent in those
    // of the capture window.
    EXPECT_EQ(seen.dropAt.x, 31);
    EXPECT_EQ(seen.dropAt.y, 41);
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(seen.endTarget, target);
    EXPECT_EQ(seen.clicks, 0); // a drag is no click
}

TEST_F(DragDropTest, PressAndReleaseWithoutMovingStayAClick)
{
    source->SetDragMode(dmAutomatic);
    int ups = 0;
    source->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    Press(10, 10);
    // One pixel each way stays within the threshold, so the release must reach the source as an
    // ordinary mouse up and click.
    Mouse(WM_MOUSEMOVE, source, 11, 11);
    Mouse(WM_LBUTTONUP, source, 11, 11);
    EXPECT_EQ(seen.clicks, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(seen.starts, 0);
    EXPECT_EQ(seen.ends, 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragDropTest, RefusedDropsEscapeAndTheRightButtonEndWithoutATarget)
{
    acceptDrops = false;
    source->BeginDrag(true); // manual, at once
    EXPECT_TRUE(source->Dragging());
    // No press came first, so this works only because BeginDrag itself took the capture that Mouse
    // looks up.
    Mouse(WM_MOUSEMOVE, target, 5, 5);
    EXPECT_EQ(GetCursor(), Screen()->Cursors(crNoDrop));
    Mouse(WM_LBUTTONUP, target, 5, 5);
    EXPECT_EQ(seen.drops, 0);
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(seen.endTarget, nullptr);
    // A refused release still tells the target that the drag has left it, so it can undo any
    // highlight.
    EXPECT_EQ(seen.states.back(), dsDragLeave);

    // The target would now accept, so the missing drops below come from the cancelling and not
    // from a refusal.
    acceptDrops = true;
    target->SetFocus();
    source->BeginDrag(true);
    Mouse(WM_MOUSEMOVE, target, 5, 5);
    // The key goes to the focused target instead of the capture window, and must still end the
    // drag.
    SendMessageW(target->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(seen.drops, 0);
    EXPECT_EQ(seen.endTarget, nullptr);

    source->BeginDrag(true);
    Mouse(WM_MOUSEMOVE, target, 5, 5);
    Mouse(WM_RBUTTONDOWN, target, 5, 5);
    EXPECT_FALSE(source->Dragging());
    // One end for each of the three drags: refused, escaped and cancelled with the right button.
    EXPECT_EQ(seen.ends, 3);
    EXPECT_EQ(seen.drops, 0);
}

// A drag object of the program's own, with a cursor and an image of its own.
class TPictureDrag : public TDragObject {
public:
    // The image list is borrowed: the form owns it in the test, and this class does not delete it.
    explicit TPictureDrag(TDragImageList* images) : m_images(images) {}
    TCursor GetDragCursor(bool accepted, int, int) override { return accepted ? crHandPoint : crNo; }
    TDragImageList* GetDragImages() override { return m_images; }
    // Keeps how the drag ended, so the test can look at it after the release.
    void Finished(TObject* target, int, int, bool accepted) override
    {
        finishedOn = target;
        this->accepted = accepted;
    }
    TObject* finishedOn = nullptr;
    bool accepted = false;

private:
    TDragImageList* m_images;
};

TEST_F(DragDropTest, OnStartDragGivesTheDragObjectAndItsImageFollowsThePointer)
{
    auto* images = new TDragImageList(form);
    images->SetSize(16, 16);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(0xFFFF0000u);
    images->AddImage(red);
    // Takes image 0 with its hot spot at 8, 8, the middle of the 16 by 16 square.
    images->SetDragImage(0, 8, 8);
    // The drag object lives on the stack, so the drag has to be over before the test returns; the
    // release further down sees to that.
    TPictureDrag picture(images);
    // Replaces the fixture's handler, so seen.starts does not count this drag.
    source->OnStartDrag = [&](TObject*, TDragObject*& object) { object = &picture; };
    source->BeginDrag(true);
    Mouse(WM_MOUSEMOVE, target, 40, 40);
    // With an object of its own, the target's handler receives that object as the source and not
    // the control being dragged.
    EXPECT_EQ(seen.overSource, &picture);
    EXPECT_EQ(GetCursor(), Screen()->Cursors(crHandPoint));
    ASSERT_TRUE(images->Dragging());
    RECT r;
    GetWindowRect(images->DragWindow(), &r);
    POINT p = target->ClientToScreen(POINT{40, 40});
    // The window's corner sits 8 pixels left of and above the pointer, which puts the hot spot
    // right on it.
    EXPECT_EQ(r.left, p.x - 8);
    EXPECT_EQ(r.top, p.y - 8);
    EXPECT_TRUE(IsWindowVisible(images->DragWindow()));
    // The image lets the pointer through to the target under it.
    EXPECT_EQ(FindDragTarget(p, false), target);

    picture.HideDragImage();
    // Hiding does not end the drag: the image window still exists and can be shown again.
    EXPECT_FALSE(IsWindowVisible(images->DragWindow()));
    picture.ShowDragImage();
    EXPECT_TRUE(IsWindowVisible(images->DragWindow()));

    Mouse(WM_LBUTTONUP, target, 40, 40);
    EXPECT_FALSE(images->Dragging());
    EXPECT_EQ(picture.finishedOn, target);
    EXPECT_TRUE(picture.accepted);
    EXPECT_TRUE(picture.Dropped);
    EXPECT_EQ(seen.dropSource, &picture);
}

TEST_F(DragDropTest, ControlsThatGoAwayMidDragEndItQuietly)
{
    source->BeginDrag(true);
    Mouse(WM_MOUSEMOVE, target, 5, 5);
    // The target is the control the drag last entered, so the manager has to forget it here or the
    // next move would reach a deleted object.
    delete target;
    target = nullptr;
    // This point lay inside the target, which covered 150 to 230 by 10 to 90; with the target gone
    // it belongs to the form.
    Mouse(WM_MOUSEMOVE, form, 200, 50);
    Mouse(WM_LBUTTONUP, form, 200, 50);
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(seen.endTarget, nullptr);

    source->BeginDrag(true);
    Mouse(WM_MOUSEMOVE, form, 200, 50);
    // Deleting the source must end the drag at once, with no release sent: both the capture and
    // the drag object are gone right after.
    delete source;
    source = nullptr;
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(DragObject(), nullptr);
}

TEST(ScreenCursorTest, TheDragCursorIsItsOwnAndAReplacedCursorIsNoLongerShown)
{
    HCURSOR drag = Screen()->Cursors(crDrag);
    ASSERT_TRUE(drag);
    EXPECT_NE(drag, Screen()->Cursors(crArrow));
    EXPECT_EQ(Screen()->Cursors(crDrag), drag); // made once
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(drag, &info));
    EXPECT_EQ(info.xHotspot, 1u);
    // GetIconInfo hands out new copies of both bitmaps, which the caller has to delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    // A program cursor loaded again into the same place (as a list does on
    // every mouse move) replaces the one shown.
    auto copyOf = [&] { return CopyIcon(drag); };
    Screen()->SetCursors(7, copyOf());
    ::SetCursor(Screen()->Cursors(7));
    // A copy has a handle of its own, so the check below can tell the new cursor from the one it
    // replaces.
    HCURSOR second = copyOf();
    Screen()->SetCursors(7, second);
    // SetCursor was not called again, so SetCursors itself has to switch the pointer when the
    // replaced cursor is the one on screen.
    EXPECT_EQ(GetCursor(), second);
    // A null empties the place, and looking it up then falls back to the arrow.
    Screen()->SetCursors(7, nullptr);
    EXPECT_EQ(Screen()->Cursors(7), Screen()->Cursors(crArrow));
    EXPECT_EQ(GetCursor(), Screen()->Cursors(crArrow)); // never no pointer at all
}

} // namespace
