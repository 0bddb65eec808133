// Window behaviours of the skinned forms: snapping and docking to the edges
// of the form's own monitor (wherever it starts), the slid-out strip, the
// taskbar style and the owner the window system is told of, the hint window.
#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>
#include <vector>

#include "../samples/SkinFormSample.h"
#include "LxControls/LxHintWindow.h"
#include "ScriptedUser.h"
#include "base/Path.h"
#include "base/Time.h"
#include "testing/TestSupport.h"
#include "vcl/ExtCtrls.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

// Checks the placement helpers with tables of worked numbers, then drives real forms and hint
// windows. The fixture tests make forms with MakeForm, show them and read the outcome back through
// window calls or through the Qt widget behind the handle. Slides and fades advance while messages
// are processed, so their end is awaited with WaitUntil, while checks made straight after a call
// look at the state before the animation has run. Xy turns a point into a vector because a vector
// can be compared and printed by the test macros, which POINT does not offer by itself.
std::vector<LONG> Xy(POINT p)
{
    return {p.x, p.y};
}

TEST(SnapToEdgesTest, NearEdgesOfTheFormsOwnMonitorTakeTheForm)
{
    const RECT first{0, 0, 1024, 768};
    const RECT second{1024, 0, 2304, 1024}; // a second monitor to the right
    const RECT panelTop{0, 32, 1024, 768};  // a panel along the top of the first
    const SIZE size{200, 100};
    // The reach is 10 pixels, on either side of an edge. A form at x 820 ends at 1020, which is 4
    // short of 1024, and moves to 1024 - 200 = 824; one at y 665 ends at 765 and moves to 768 -
    // 100 = 668. A form at y -4 is already past the top and is brought back to 0.
    const struct {
        POINT pos;
        RECT monitor, work;
        lx::TAutoDockPos expected;
        POINT snapped;
    } cases[] = {
        {{5, 300}, first, first, lx::dpLeft, {0, 300}},
        {{300, -4}, first, first, lx::dpTop, {300, 0}},
        {{820, 300}, first, first, lx::dpRight, {824, 300}},
        {{300, 665}, first, first, lx::dpBottom, {300, 668}},
        {{5, 5}, first, first, lx::dpTop, {0, 0}}, // a corner: the later edge wins
        {{300, 300}, first, first, lx::dpNone, {300, 300}},
        {{1030, 300}, second, second, lx::dpLeft, {1024, 300}}, // the second monitor's own left edge
        {{2100, 300}, second, second, lx::dpRight, {2104, 300}},
        {{300, 3}, first, panelTop, lx::dpNone, {300, 3}}, // the panel's edge is not taken
    };
    for (const auto& c : cases) {
        // SnapToEdges moves the point it is given, so it gets a copy and the case's own position
        // stays for the message.
        POINT pos = c.pos;
        EXPECT_EQ(lx::SnapToEdges(pos, size, c.monitor, c.work, 10), c.expected) << c.pos.x << "," << c.pos.y;
        EXPECT_EQ(Xy(pos), Xy(c.snapped)) << c.pos.x << "," << c.pos.y;
    }
}

TEST(SnapToEdgesTest, ADockedFormSlidesOutToAStripOfItsEdge)
{
    const RECT second{1024, 100, 2304, 1124};
    const SIZE size{200, 100};
    const POINT at{1500, 400};
    // A hidden form leaves 2 pixels on the monitor: at the top 100 - 100 + 2 = 2, at the left 1024
    // - 200 + 2 = 826, at the right 2304 - 2 = 2302, at the bottom 1124 - 2 = 1122. The coordinate
    // along the edge is kept from the given position. The monitor does not start at 0,0, so a
    // formula that forgets its origin fails here.
    const struct {
        lx::TAutoDockPos dock;
        POINT shown, hidden;
    } cases[] = {
        {lx::dpTop, {1500, 100}, {1500, 2}},
        {lx::dpLeft, {1024, 400}, {826, 400}},
        {lx::dpRight, {2104, 400}, {2302, 400}},
        {lx::dpBottom, {1500, 1024}, {1500, 1122}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Xy(lx::DockedPosition(c.dock, false, at, size, second)), Xy(c.shown)) << c.dock;
        EXPECT_EQ(Xy(lx::DockedPosition(c.dock, true, at, size, second)), Xy(c.hidden)) << c.dock;
    }
}

TEST(KeepInWorkAreaTest, AWindowIsPulledBackInsideTheWorkArea)
{
    const RECT work{100, 30, 1124, 798}; // a monitor right of another, a panel on top
    const SIZE size{200, 100};
    // The furthest position for this size is 1124 - 200 = 924 across and 798 - 100 = 698 down; the
    // nearest is the area's own corner, 100,30.
    const struct {
        POINT pos, kept;
    } cases[] = {
        {{300, 300}, {300, 300}}, {{1000, 300}, {924, 300}}, // past the right edge
        {{50, 300}, {100, 300}},                             // left of the left edge
        {{300, 750}, {300, 698}},                            // past the bottom
        {{300, 0}, {300, 30}},                               // under the panel
        {{2000, -50}, {924, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Xy(lx::KeepInWorkArea(c.pos, size, work)), Xy(c.kept)) << c.pos.x << "," << c.pos.y;
    // Wider than the work area: its left edge stays reachable.
    EXPECT_EQ(Xy(lx::KeepInWorkArea(POINT{300, 300}, SIZE{1500, 100}, work)), Xy(POINT{100, 300}));
}

TEST(CentredOverTest, ADialogIsCentredOverItsReferenceInsideTheWorkArea)
{
    const RECT first{0, 0, 1024, 768};
    const RECT second{1024, 30, 2304, 1024}; // right of the first, a panel on top
    // The first reference has its middle at 300,250; less half of 200 by 100 that gives 200,200.
    // In the third case the middle is 60,35 and the result would be -90,-65, so both coordinates
    // are raised to 0. In the fifth, centring gives 1000,-60, which is raised to the second
    // monitor's 1024,30.
    const struct {
        RECT reference;
        SIZE size;
        RECT work;
        POINT at;
    } cases[] = {
        {{100, 100, 500, 400}, {200, 100}, first, {200, 200}},
        {{0, 0, 301, 201}, {100, 100}, first, {100, 50}},        // odd halves are truncated
        {{10, 10, 110, 60}, {300, 200}, first, {0, 0}},          // would start left of and above the screen
        {{100, 100, 500, 400}, {1200, 900}, first, {0, 0}},      // larger than the work area: its origin
        {{1100, 40, 1300, 140}, {400, 300}, second, {1024, 30}}, // the second monitor's own edges
        {{1500, 400, 1700, 600}, {2000, 1200}, second, {1024, 30}},
        {{1500, 400, 1700, 600}, {100, 50}, second, {1550, 475}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Xy(lx::CentredOver(c.reference, c.size, c.work)), Xy(c.at))
            << c.reference.left << "," << c.reference.top << " " << c.size.cx << "x" << c.size.cy;
}

// Owns the forms made by MakeForm until TearDown, and points the program folder at a temporary one
// while a test runs.
class WindowBehaviourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder is a setting of the whole process, so the old value is kept and put
        // back for the tests that follow.
        m_savedProgramFolder = base::ProgramFolder();
        base::SetProgramFolder(m_program.Path());
    }
    void TearDown() override
    {
        // A test that deletes a form itself must first take it out of m_forms, or it would be
        // deleted a second time here.
        for (TCustomForm* form : m_forms) delete form;
        base::SetProgramFolder(m_savedProgramFolder);
        // Lets whatever the deletions left pending finish before the next test begins.
        user.WaitIdle();
    }
    samples::TCompiledSkinForm* MakeForm(int left)
    {
        samples::TCompiledSkinForm* form = samples::MakeCompiledSkinForm();
        m_forms.push_back(form);
        // The forms are 300 wide, so lefts of 20 and 340 put two side by side with a gap of 20
        // between them.
        form->SetBounds(left, 60, 300, 200);
        return form;
    }

    testsupport::ScriptedUser user;
    testsupport::TempFolder m_program;
    std::string m_savedProgramFolder;
    std::vector<TCustomForm*> m_forms;
};

TEST_F(WindowBehaviourTest, TaskIconIsTheAppWindowStyle)
{
    auto* form = MakeForm(20);
    form->SetTaskIcon(true);
    form->Show();
    user.WaitIdle();
    EXPECT_TRUE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    form->SetTaskIcon(false);
    // Read without waiting: the style has to be gone by the time SetTaskIcon returns, while the
    // form is still showing.
    EXPECT_FALSE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    // This call concerns the application's own window, not the form: it gains the tool window
    // style and must not keep the taskbar one.
    lx::SetAppWindowToolStyle();
    const LONG app = GetWindowLongW(Application()->Handle(), GWL_EXSTYLE);
    EXPECT_TRUE(app & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(app & WS_EX_APPWINDOW);
}

TEST_F(WindowBehaviourTest, AnOwnedFormIsTheTransientOfItsOwnerUnlessItHasATaskbarEntry)
{
    auto* owner = MakeForm(20);
    auto* owned = MakeForm(340);
    owner->Show();
    // The owner is set on the window handle, so the handle has to exist before the form is shown.
    owned->HandleNeeded();
    // For a top-level window this index sets the owner, not a parent in the sense of a child
    // window.
    SetWindowLongPtrW(owned->Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner->Handle()));
    owned->Show();
    user.WaitIdle();
    // The native QWindow of a widget can be null until the widget has been created as a window, so
    // it is fetched after both forms are shown.
    QWindow* ownerWindow = win32::WindowWidget(owner->Handle())->windowHandle();
    QWindow* window = win32::WindowWidget(owned->Handle())->windowHandle();
    ASSERT_NE(ownerWindow, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->transientParent(), ownerWindow);
    // Window systems tend to leave transient windows out of the taskbar, so the link is dropped as
    // long as the form has an entry of its own. The owner set above is still known and comes back
    // as transient parent afterwards.
    owned->SetTaskIcon(true);
    EXPECT_EQ(window->transientParent(), nullptr);
    owned->SetTaskIcon(false);
    EXPECT_EQ(window->transientParent(), ownerWindow);
}

TEST_F(WindowBehaviourTest, AHintIsPlacedTallerAndKeptOnItsScreen)
{
    lx::TLxHintWindow hint(nullptr);
    MONITORINFO monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT desktop = monitor.rcMonitor;
    hint.ActivateHint(RECT{desktop.right - 100, desktop.top + 40, desktop.right + 200, desktop.top + 80},
                      u"A hint that would leave the screen at its right edge");
    RECT r{};
    GetWindowRect(hint.Handle(), &r);
    // The requested rectangle reaches 200 pixels past the right edge. The window is moved left and
    // not cut, so it keeps its width of 300; its height is the requested 40 plus 4.
    EXPECT_EQ(r.right, desktop.right);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.top, desktop.top + 40);
    EXPECT_EQ(r.bottom - r.top, 44);
    EXPECT_TRUE(IsWindowVisible(hint.Handle()));
    EXPECT_NE(hint.LastActivation(), 0u);
    // A text change afterwards fits the window to the text.
    hint.SetCaption(u"Short");
    // With so large a width limit the short text is not wrapped, and the rectangle is the text's
    // natural size.
    const RECT fit = hint.CalcHintRect(0x7FFF, u"Short");
    EXPECT_EQ(hint.Width(), fit.right - fit.left);
    EXPECT_EQ(hint.Height(), fit.bottom - fit.top);
}

TEST_F(WindowBehaviourTest, AControlsHintShowsInTheProgramsHintWindow)
{
    auto* form = MakeForm(40);
    auto& edit = user.Control(*form, u"edtVolume");
    edit.SetHint(u"The name the disc shows in a player");
    edit.SetShowHint(true);
    form->Show();
    user.WaitIdle();
    // The pause belongs to the application object, so it is shortened to keep the wait brief and
    // put back once the hint is up.
    const int savedPause = Application()->HintPause;
    Application()->HintPause = 20;
    user.MoveTo(edit);
    // The hint window object may be there before it has a window handle, so both are awaited.
    user.WaitUntil([] { return Application()->HintWindow() && Application()->HintWindow()->HandleAllocated(); },
                   "the hint to show");
    Application()->HintPause = savedPause;
    THintWindow* hint = Application()->HintWindow();
    // The program's hint window has to be the control library's own class, not the plain
    // THintWindow.
    EXPECT_NE(dynamic_cast<lx::TLxHintWindow*>(hint), nullptr);
    EXPECT_EQ(hint->Caption(), u"The name the disc shows in a player");
    EXPECT_TRUE(IsWindowVisible(hint->Handle()));
    // Ends the hint while the control it belongs to still exists; TearDown deletes the form next.
    Application()->CancelHint();
}

TEST_F(WindowBehaviourTest, AMessageBoxOpenedByAFormComesUpCentredOverIt)
{
    auto* form = MakeForm(20);
    form->SetBounds(20, 40, 520, 400); // well left of and above the screen's middle
    form->Show();
    SetActiveWindow(form->Handle());
    user.WaitIdle();
    // Without this the last check, that the form is active again, would prove nothing about the
    // message box.
    ASSERT_EQ(GetActiveWindow(), form->Handle());
    RECT formRect;
    GetWindowRect(form->Handle(), &formRect);
    HWND box = nullptr;
    RECT boxRect{};
    String className;
    HWND owner = nullptr;
    // The box shows itself; it is looked at and answered from inside its loop.
    user.AnswerNextBox([&](HWND shown) {
        // The window is gone once MessageBoxW returns, so all that is checked about it is copied
        // out here.
        box = shown;
        GetWindowRect(box, &boxRect);
        WCHAR name[16]{};
        GetClassNameW(box, name, 16);
        className = name;
        owner = GetWindow(box, GW_OWNER);
        // With MB_OKCANCEL the first button, OK, is the default, hence IDOK below.
        user.Key(Qt::Key_Return); // the default button
    });
    // Does not return until the box is answered, so the answer has to be registered beforehand.
    const int result = MessageBoxW(form->Handle(), u"Write the disc now?", u"Burn", MB_OKCANCEL);
    EXPECT_EQ(result, IDOK);
    // This is the window class Windows gives its standard dialogs.
    EXPECT_EQ(className, u"#32770");
    EXPECT_EQ(owner, form->Handle());
    EXPECT_FALSE(IsWindow(box));
    const auto middle = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    // Halving odd sizes drops half a pixel, so the middles may differ by one.
    EXPECT_NEAR(middle(boxRect).x, middle(formRect).x, 1);
    EXPECT_NEAR(middle(boxRect).y, middle(formRect).y, 1);
    EXPECT_EQ(GetActiveWindow(), form->Handle());
}

TEST_F(WindowBehaviourTest, AFormMovedNearTheTopDocksAndSlidesOutAndIn)
{
    auto* form = MakeForm(200);
    form->SetAutoDock(true);
    form->Show();
    user.WaitIdle();
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTONEAREST), &info));
    // An edge held by a panel is not docked to, so there is nothing to test on such a screen.
    if (info.rcWork.top != info.rcMonitor.top) GTEST_SKIP() << "a panel holds the top edge";
    // Moving the form to 6 pixels below the edge is enough: the move itself snaps it to the top
    // and records the dock position.
    form->SetBounds(200, info.rcMonitor.top + 6, form->Width(), form->Height());
    EXPECT_EQ(form->Top(), info.rcMonitor.top);
    EXPECT_EQ(form->DockPos(), lx::dpTop);
    // Counting starts after the snap, so what is counted are the slides alone.
    int afterDock = 0;
    form->OnAfterDock = [&](TObject*) { ++afterDock; };
    form->DockSlide(true);
    EXPECT_TRUE(form->Docking());
    user.WaitUntil([&] { return !form->Docking(); }, "the slide out to end");
    EXPECT_TRUE(form->DockHidden());
    // A strip of 2 pixels stays visible: with the monitor's top at 0 and a height of 200 the
    // form's top is at -198.
    EXPECT_EQ(form->Top(), info.rcMonitor.top + 2 - form->Height());
    form->DockSlide(false);
    user.WaitUntil([&] { return !form->Docking(); }, "the slide in to end");
    EXPECT_FALSE(form->DockHidden());
    EXPECT_EQ(form->Top(), info.rcMonitor.top);
    // One call for each finished slide, out and in.
    EXPECT_EQ(afterDock, 2);
}

TEST_F(WindowBehaviourTest, ABorderlessFormFadesInWhenShownAndOutWhenHidden)
{
    auto* form = MakeForm(40);
    form->SetBorderStyle(bsNone);
    form->Show();
    QWidget* widget = win32::WindowWidget(form->Handle());
    ASSERT_NE(widget, nullptr);
    // No messages have been waited for since Show, so the fade has begun but cannot have ended.
    EXPECT_LT(widget->windowOpacity(), 1.0);
    user.WaitUntil([&] { return widget->windowOpacity() == 1.0; }, "the fade in to end");
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    form->Hide();
    // Hidden at once for the program; on screen until the fade ends.
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_TRUE(widget->isVisible());
    user.WaitUntil([&] { return !widget->isVisible(); }, "the fade out to end");
    // The fade out leaves the opacity at full once the widget is hidden.
    EXPECT_EQ(widget->windowOpacity(), 1.0);
    // Shown again while fading out: back at once.
    form->Show();
    user.WaitUntil([&] { return widget->windowOpacity() == 1.0; }, "the second fade in to end");
    // No messages are processed between the two calls, so the fade out is cut off by Show before
    // it can finish.
    form->Hide();
    form->Show();
    EXPECT_TRUE(widget->isVisible());
    user.WaitUntil([&] { return widget->windowOpacity() == 1.0; }, "the fade in after the cut-off fade out");
    // If the end of the cut-off fade out still came through, it would hide the widget; after the
    // full fade in it is still visible.
    EXPECT_TRUE(widget->isVisible());
}

TEST_F(WindowBehaviourTest, AFormDestroyedWhileItSlidesOrFadesEndsItsAnimation)
{
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
    if (info.rcWork.top != info.rcMonitor.top) GTEST_SKIP() << "a panel holds the top edge";
    int afterDock = 0;
    // The first round deletes the whole form in the middle of its animations, the second keeps the
    // form and replaces its window.
    for (bool destroyHandleOnly : {false, true}) {
        auto* form = MakeForm(200);
        form->SetBorderStyle(bsNone);
        form->SetAutoDock(true);
        form->Show();
        form->SetBounds(200, info.rcMonitor.top + 4, form->Width(), form->Height());
        ASSERT_EQ(form->DockPos(), lx::dpTop);
        form->OnAfterDock = [&](TObject*) { ++afterDock; };
        form->DockSlide(true);
        ASSERT_TRUE(form->Docking());
        form->Hide(); // a fade out on top of the slide
        if (destroyHandleOnly) {
            // The form stays; a later slide works again.
            form->Show();
            form->DockSlide(false);
            // Gives up the window handle, and the slide with it; HandleNeeded then makes a new
            // one, on which no slide may be running.
            form->RecreateWnd();
            form->HandleNeeded();
            EXPECT_FALSE(form->Docking());
        } else {
            // The form was the last one added, so this takes it out of the list and TearDown does
            // not delete it again.
            m_forms.pop_back();
            delete form;
        }
        // Processes messages for at least 30 * 10 = 300 milliseconds, so that a timer left over
        // from a destroyed window would get its chance to fire.
        for (int i = 0; i < 30; ++i) {
            Application()->ProcessMessages();
            Sleep(10);
        }
        user.WaitIdle();
    }
    // No slide reached its end in either round, so the handler must not have been called.
    EXPECT_EQ(afterDock, 0);
}

TEST_F(WindowBehaviourTest, AShortHintFadesInALongOneShowsAtOnce)
{
    lx::TLxHintWindow hint(nullptr);
    hint.ActivateHint(RECT{100, 100, 200, 120}, u"Burn");
    QWidget* widget = win32::WindowWidget(hint.Handle());
    ASSERT_NE(widget, nullptr);
    // Four characters count as short, so the hint is still partly transparent right after it is
    // activated.
    EXPECT_LT(widget->windowOpacity(), 1.0);
    user.WaitUntil([&] { return widget->windowOpacity() == 1.0; }, "the hint's fade to end");
    EXPECT_TRUE(IsWindowVisible(hint.Handle()));
    // The same window is used again, now with 120 characters, and is opaque without any waiting.
    hint.ActivateHint(RECT{100, 100, 400, 160}, String(120, u'x'));
    EXPECT_EQ(widget->windowOpacity(), 1.0);
    EXPECT_TRUE(IsWindowVisible(hint.Handle()));
}

TEST_F(WindowBehaviourTest, AModalFormDisablesOnlyItsOwner)
{
    auto* owner = MakeForm(20);
    auto* other = MakeForm(340);
    auto* dialog = MakeForm(180);
    owner->Show();
    other->Show();
    // The dialog takes the active form as its owner, so this one has to be active before
    // ShowModal.
    SetActiveWindow(owner->Handle());
    user.WaitIdle();
    ASSERT_EQ(GetActiveWindow(), owner->Handle());
    // The dialog owns the timer and frees it when it is deleted.
    auto* timer = new TTimer(dialog);
    timer->SetInterval(30);
    // The starting values are the opposite of what is expected, so the checks fail if the timer
    // never runs.
    bool ownerEnabled = true, otherEnabled = false;
    HWND active = nullptr;
    bool keptInside = false;
    // ShowModal does not return until the dialog closes, so the state during the modal loop is
    // recorded from a timer inside it.
    timer->SetOnTimer([&](TObject*) {
        // Switched off first, so that the body runs once.
        timer->SetEnabled(false);
        // Joined with "or", so that false means both the window and the form's own property are
        // disabled.
        ownerEnabled = IsWindowEnabled(owner->Handle()) || owner->Enabled();
        otherEnabled = IsWindowEnabled(other->Handle());
        active = GetActiveWindow();
        // Tries to move the modal dialog off the screen; it has to end up at coordinates that are
        // not negative.
        dialog->SetBounds(-500, -500, dialog->Width(), dialog->Height());
        keptInside = dialog->Left() >= 0 && dialog->Top() >= 0;
        // Setting a result ends the modal loop, and ShowModal returns this value.
        dialog->SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(otherEnabled);
    EXPECT_EQ(active, dialog->Handle());
    EXPECT_TRUE(keptInside);
    // Closing the dialog must enable the owner again, both its window and its property.
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    EXPECT_TRUE(owner->Enabled());
    EXPECT_TRUE(IsWindowEnabled(other->Handle()));
}

TEST_F(WindowBehaviourTest, AFormFollowsItsWindowBeingEnabled)
{
    auto* form = MakeForm(20);
    form->Show();
    // Goes to the window directly, past the form's own property, so the form has to learn of the
    // change from its window.
    EnableWindow(form->Handle(), FALSE);
    EXPECT_FALSE(form->Enabled());
    EnableWindow(form->Handle(), TRUE);
    EXPECT_TRUE(form->Enabled());
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
}

} // namespace
