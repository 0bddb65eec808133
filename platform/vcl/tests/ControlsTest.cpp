/*
 * Runs real windows of the vcl library through layout, painting, input, focus, modal loops,
 * scrolling, hints and window recreation. Small control classes with a plain fill colour let a
 * test read pixels back from the window surface, and a form with its own frame checks the
 * non-client messages. Input is mostly sent straight to a window handle; posted messages and
 * timers take effect when the message queue is run. Forms are owned by the one Application object
 * that the tests share, so each test frees its forms and puts back the application settings it
 * changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Thread.h"
#include "vcl/TypInfo.h"
#include "base/Time.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

// Coordinates count from the window's outer top-left corner, frame included, so a client point
// needs the frame's offset added. The mask drops the alpha byte and leaves 0xRRGGBB.
QRgb SurfacePixel(TWinControl* c, int x, int y)
{
    return win32::WindowSurface(c->Handle())->pixel(x, y) & 0x00FFFFFF;
}

// A form with a frame of its own, as the program's forms have: a caption band
// of CaptionHeight below a Border-pixel top edge, Border pixels elsewhere.
class TFrameForm : public TForm {
public:
    static TClass& Class()
    {
        static TClass cls = [] {
            // The class record needs a factory with an owner alone, so the lambda supplies the
            // form constructor's second argument.
            TClass c(u"TFrameForm", &TForm::Class(), [](TComponent* owner) { return new TFrameForm(owner, 0); });
            // Ties each message to a member function. DispatchInherited, given this same class,
            // continues with the handling of the classes above it.
            OnMessage(c, WM_NCCALCSIZE, &TFrameForm::WMNCCalcSize);
            OnMessage(c, WM_NCHITTEST, &TFrameForm::WMNCHitTest);
            OnMessage(c, WM_NCPAINT, &TFrameForm::WMNCPaint);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    using TForm::TForm;
    int CaptionHeight = 24;
    int Border = 4;

private:
    // Replaces the client area with the window rectangle less the border on each side and the
    // caption at the top. A 300 by 200 window with a border of 4 and a caption of 24 keeps 300 - 8
    // = 292 by 200 - 4 - 24 - 4 = 168.
    void WMNCCalcSize(TMessage& m)
    {
        // Copied before the inherited call, which writes its own client area over the same
        // rectangle. WParam tells which structure LParam points to.
        RECT w = m.WParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                          : *reinterpret_cast<RECT*>(m.LParam);
        DispatchInherited(Class(), m);
        if (!m.WParam) {
            auto* r = reinterpret_cast<RECT*>(m.LParam);
            *r = RECT{w.left + Border, w.top + Border + CaptionHeight, w.right - Border, w.bottom - Border};
            m.Result = 0;
            return;
        }
        auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
        p->rgrc[0] = RECT{w.left + Border, w.top + Border + CaptionHeight, w.right - Border, w.bottom - Border};
        // Goes with the WVR_VALIDRECTS result, under which the system reads this second rectangle
        // as the destination for the old client pixels it keeps.
        p->rgrc[1] = p->rgrc[0];
        m.Result = WVR_VALIDRECTS;
    }
    // Starts from the inherited answer and overrides it for the frame. Later checks win: a point
    // in the caption's rows but within the left border is first HTCAPTION and then HTLEFT. Points
    // that match no check, such as those in the client area, keep the inherited result.
    void WMNCHitTest(TMessage& m)
    {
        DispatchInherited(Class(), m);
        RECT wr;
        GetWindowRect(Handle(), &wr);
        // The message carries screen coordinates; the frame is described from the window's own
        // corner. The macros keep the sign, which matters on a monitor left of or above the
        // primary one.
        POINT p{GET_X_LPARAM(m.LParam) - wr.left, GET_Y_LPARAM(m.LParam) - wr.top};
        if (m.Result == HTNOWHERE) return;
        if (p.y >= Border && p.y < Border + CaptionHeight) m.Result = HTCAPTION;
        int w = wr.right - wr.left, h = wr.bottom - wr.top;
        if (p.x < Border && p.y < Border)
            m.Result = HTTOPLEFT;
        else if (p.x >= w - Border && p.y >= h - Border)
            m.Result = HTBOTTOMRIGHT;
        else if (p.x < Border)
            m.Result = HTLEFT;
        else if (p.x >= w - Border)
            m.Result = HTRIGHT;
    }
    void WMNCPaint(TMessage& m)
    {
        // This device context covers the whole window with its origin at the outer corner, unlike
        // one for the client area.
        HDC dc = GetWindowDC(Handle());
        RECT wr;
        GetWindowRect(Handle(), &wr);
        RECT cr = ClientRect();
        // Cuts the client area out of the clip region, since the fill below covers the full window
        // and would wipe what the controls painted. For the 300 by 200 window the hole runs from
        // (4, 28) to (296, 196).
        ExcludeClipRect(dc, Border, Border + CaptionHeight, Border + cr.right, Border + CaptionHeight + cr.bottom);
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 160));
        RECT all{0, 0, wr.right - wr.left, wr.bottom - wr.top};
        FillRect(dc, &all, b);
        // The brush was passed to FillRect and never selected into the device context, so it can
        // be deleted at once.
        DeleteObject(b);
        ReleaseDC(Handle(), dc);
        m.Result = 0;
    }
};

// A control without a window of its own: its parent's window receives its mouse messages and shows
// its pixels. The public counter and colour are there for the tests to read and set.
class TTestShape : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    TColor Fill = clRed;
    int clicks = 0;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(Fill);
        Canvas()->FillRect(ClientRect());
    }
    void Click() override
    {
        ++clicks;
        TGraphicControl::Click();
    }
};

// The windowed counterpart, with a handle of its own. It is made a tab stop so that the keyboard
// can move the focus to it.
class TTestBox : public TCustomControl {
public:
    explicit TTestBox(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    TColor Fill = clLime;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(Fill);
        Canvas()->FillRect(ClientRect());
    }
};

// Runs the queue twice, so that messages which arise while the first pass is being handled get a
// pass as well.
void Settle()
{
    Application()->ProcessMessages();
    Application()->ProcessMessages();
}

TEST(FormTest, CustomFrameClientAreaHitTestsAndPaint)
{
    auto* form = new TFrameForm(Application(), 0);
    form->SetBorderStyle(bsSizeable);
    form->SetBounds(100, 100, 300, 200);
    auto* shape = new TTestShape(form);
    shape->SetBounds(10, 10, 20, 20);
    shape->SetParent(form);
    form->Show();
    Settle();
    RECT cr = form->ClientRect();
    // The frame takes 4 pixels left and right, and 4 + 24 + 4 in height.
    EXPECT_EQ(cr.right, 292);
    EXPECT_EQ(cr.bottom, 168);
    // 100 for the window's top, then 4 for the border and 24 for the caption.
    EXPECT_EQ(form->ClientOrigin().y, 128);
    HWND h = form->Handle();
    // These points are on the screen, with the window at (100, 100): (150, 110) is (50, 10) inside
    // it and falls in the caption's rows 4 to 27, while (399, 299) is the last pixel of the bottom
    // right corner.
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(150, 110)), HTCAPTION);
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(101, 101)), HTTOPLEFT);
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(101, 200)), HTLEFT);
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(200, 200)), HTCLIENT);
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(399, 299)), HTBOTTOMRIGHT);
    EXPECT_EQ(SurfacePixel(form, 2, 2), 0x0000A0u);            // frame: RGB(0, 0, 160)
    // Client point (15, 15) lies inside the shape; the frame's 4 and 28 turn it into a window
    // point.
    EXPECT_EQ(SurfacePixel(form, 4 + 15, 28 + 15), 0xFF0000u); // the shape, in the client area
    EXPECT_EQ(SurfacePixel(form, 4 + 50, 28 + 50), 0xF0F0F0u); // clBtnFace background

    // A thicker caption moves the client area down when the frame is recalculated.
    form->CaptionHeight = 40;
    // Changing the field moves nothing by itself. SWP_FRAMECHANGED makes the system send
    // WM_NCCALCSIZE although position and size stay as they are; the new top is 100 + 4 + 40 =
    // 144.
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    EXPECT_EQ(form->ClientOrigin().y, 144);
    delete form;
}

TEST(FormTest, WindowProcHookAndComponentMessages)
{
    auto* form = new TForm(Application(), 0);
    auto* box = new TTestBox(form);
    box->SetParent(form);
    std::vector<UINT> seen;
    // WindowProc is a replaceable function object. The original is kept so that the hook can pass
    // on what it does not handle, and so that it can be put back.
    TWndMethod previous = box->WindowProc;
    box->WindowProc = [&](TMessage& m) {
        // Records the component messages without consuming them; they still go on to the original
        // procedure.
        if (m.Msg >= CM_BASE && m.Msg < CM_BASE + 100) seen.push_back(m.Msg);
        if (m.Msg == WM_USER + 1) {
            m.Result = 99;
            return;
        }
        previous(m);
    };
    // Perform goes through the hook as well, and returning early there keeps the control from
    // seeing the message.
    EXPECT_EQ(box->Perform(WM_USER + 1, 0, 0), 99);
    box->SetEnabled(false);
    box->SetCaption(u"Box");
    box->SetColor(clRed);
    box->Font()->SetSize(14);
    box->SetVisible(false);
    // One message for each setter call, in the order of the calls. A setter that notified twice or
    // not at all would break the comparison.
    EXPECT_EQ(seen, (std::vector<UINT>{CM_ENABLEDCHANGED, CM_TEXTCHANGED, CM_COLORCHANGED, CM_FONTCHANGED,
                                       CM_VISIBLECHANGED}));
    EXPECT_EQ(box->Caption(), u"Box");

    // Parent colour and font flow down to children that follow their parent.
    auto* child = new TTestBox(form);
    child->SetParentColor(true);
    child->SetParent(form);
    form->SetColor(clYellow);
    EXPECT_EQ(child->Color(), clYellow);
    form->Font()->SetName(u"Courier");
    EXPECT_EQ(child->Font()->Name(), u"Courier");
    // Setting a size on its own font ended the box's link to the parent's font, whereas child,
    // whose font was never touched, took Courier.
    EXPECT_FALSE(box->ParentFont());
    // The hook refers to local variables, so it is taken off before the form's destruction sends
    // further messages.
    box->WindowProc = previous;
    delete form;
}

TEST(FormTest, AlignAndAnchorsFollowTheParent)
{
    auto* form = new TForm(Application(), 0);
    // Without a frame the client area equals the bounds, which keeps the figures below simple.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 200, 100);
    auto* top = new TTestBox(form);
    top->SetHeight(20);
    top->SetAlign(alTop);
    top->SetParent(form);
    auto* client = new TTestBox(form);
    client->SetAlign(alClient);
    client->SetParent(form);
    auto* corner = new TTestShape(form);
    corner->SetParent(form);
    corner->SetBounds(150, 80, 10, 10);
    // Anchors are a set of bits indexed by side. Right and bottom without left and top keep the
    // distance to those two edges, so the control moves instead of stretching.
    corner->SetAnchors((1u << akRight) | (1u << akBottom));
    form->Show();
    EXPECT_EQ(top->Width(), 200);
    EXPECT_EQ(client->Top(), 20);
    // alClient takes what the top control leaves: 100 - 20 = 80, and later 150 - 20 = 130.
    EXPECT_EQ(client->Height(), 80);
    form->SetBounds(0, 0, 300, 150);
    EXPECT_EQ(top->Width(), 300);
    EXPECT_EQ(client->Width(), 300);
    EXPECT_EQ(client->Height(), 130);
    // The parent grew by 100 and 50, so the corner went from (150, 80) to (250, 130) with its
    // width unchanged.
    EXPECT_EQ(corner->Left(), 250);
    EXPECT_EQ(corner->Top(), 130);
    EXPECT_EQ(corner->Width(), 10);
    delete form;
}

TEST(FormTest, ModalLoopReturnsModalResult)
{
    auto* form = new TForm(Application(), 0);
    auto* timer = new TTimer(form);
    timer->SetInterval(20);
    int ticks = 0;
    timer->SetOnTimer([&](TObject*) {
        // Setting a modal result is what ends the loop. The timer fires only while messages are
        // run, so reaching the second tick also shows that the loop serves them.
        if (++ticks == 2) form->SetModalResult(mrOk);
    });
    bool closed = false;
    form->OnClose = [&](TObject*, TCloseAction& action) {
        closed = true;
        // Hides the form but keeps the object, which is shown modally again below.
        action = caHide;
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(IsWindowVisible(form->Handle()));

    // A close query that refuses keeps the loop running until it agrees.
    int asked = 0;
    // Refuses the first query and agrees to the second. The timer goes on setting the result, and
    // that brings about the second query after the refusal.
    form->OnCloseQuery = [&](TObject*, bool& can) { can = ++asked > 1; };
    ticks = 0;
    timer->SetOnTimer([&](TObject*) { form->SetModalResult(mrCancel); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(asked, 2);
    // A form that is already visible cannot be shown modally.
    EXPECT_THROW(
        {
            form->Show();
            form->ShowModal();
        },
        EInvalidOperation);
    delete form;
}

// A centred form larger than the screen's work area starts at its top-left
// corner, its caption on the screen; one that fits is centred.
TEST(FormTest, ACentredFormStaysInsideTheWorkArea)
{
    const RECT work = Screen()->WorkAreaRect();
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    // Half of the space left over goes before the form: in a work area 1000 wide starting at 0, a
    // form of 500 starts at 250.
    const int centredX = work.left + (workWidth - workWidth / 2) / 2;
    const int centredY = work.top + (workHeight - workHeight / 2) / 2;
    const struct {
        int width, height;
        POINT expected;
    } cases[] = {
        {workWidth + 200, workHeight + 100, {work.left, work.top}},
        {workWidth / 2, workHeight + 100, {centredX, work.top}},
        {workWidth / 2, workHeight / 2, {centredX, centredY}},
    };
    for (const auto& c : cases) {
        // Owned by the unique_ptr, so each form is destroyed before the next size is tried.
        auto form = std::make_unique<TForm>(Application(), 0);
        form->SetPosition(poScreenCenter);
        form->SetBounds(0, 0, c.width, c.height);
        form->Show();
        Application()->ProcessMessages();
        EXPECT_EQ(form->Left(), c.expected.x) << c.width << "x" << c.height;
        EXPECT_EQ(form->Top(), c.expected.y) << c.width << "x" << c.height;
    }
}

// A dialog taller than the screen is cut to the work area and scrolls: the
// keyboard's focus on a button below the fold brings it into view.
TEST(FormTest, AFormTallerThanTheWorkAreaScrollsToTheFocusedControl)
{
    const RECT work = Screen()->WorkAreaRect();
    const int workHeight = work.bottom - work.top;
    auto form = std::make_unique<TForm>(Application(), 0);
    form->SetPosition(poScreenCenter);
    form->SetBounds(0, 0, 300, workHeight + 200);
    // Read before the form is shown and cut down, so it is the height that the controls are laid
    // out for.
    const int laidOut = form->ClientHeight();
    auto* top = new TTestBox(form.get());
    top->SetBounds(10, 10, 80, 25);
    top->SetParent(form.get());
    auto* ok = new TTestBox(form.get());
    // Its lower edge lies 10 pixels above the laid-out bottom, at least 190 below the visible part
    // once the form has lost 200 or more.
    ok->SetBounds(10, laidOut - 35, 80, 25);
    ok->SetParent(form.get());
    form->Show();
    Settle();
    EXPECT_LE(form->Height(), workHeight);
    EXPECT_GE(form->Top(), work.top);
    // The range keeps the full laid-out height; without it the cut-off part could not be scrolled
    // to.
    EXPECT_EQ(form->VertScrollBar()->Range(), laidOut);
    // Converts the control's screen rectangle into the form's client coordinates, as two points,
    // and compares top and bottom only. The control must be a windowed one, because the cast
    // relies on it having a handle.
    auto inView = [&](TControl& c) {
        RECT r;
        GetWindowRect(static_cast<TWinControl&>(c).Handle(), &r);
        MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
        const RECT client = form->ClientRect();
        return r.top >= client.top && r.bottom <= client.bottom;
    };
    top->SetFocus();
    Settle();
    EXPECT_TRUE(inView(*top));
    EXPECT_FALSE(inView(*ok));
    ok->SetFocus();
    Settle();
    EXPECT_TRUE(inView(*ok));
    // Scrolling far enough to show the lower button pushes the upper one, which ends at 35, out of
    // view.
    EXPECT_FALSE(inView(*top));
    top->SetFocus();
    Settle();
    EXPECT_TRUE(inView(*top));
}

// A mouse user reaches the end of a cut form too: the wheel over a focused
// control that does not scroll scrolls the form, and no hidden scroll bar
// takes room from the client area the form was laid out for.
TEST(FormTest, TheWheelScrollsAFormCutToTheWorkArea)
{
    const RECT work = Screen()->WorkAreaRect();
    const int workHeight = work.bottom - work.top;
    auto form = std::make_unique<TForm>(Application(), 0);
    form->SetPosition(poScreenCenter);
    form->SetBounds(0, 0, 300, workHeight + 200);
    const int laidOutWidth = form->ClientWidth(), laidOutHeight = form->ClientHeight();
    auto* box = new TTestBox(form.get());
    box->SetBounds(10, 10, 80, 25);
    box->SetParent(form.get());
    form->Show();
    box->SetFocus();
    Settle();
    // Had a visible scroll bar been added, the client area would be narrower than the one measured
    // before showing.
    EXPECT_EQ(form->ClientWidth(), laidOutWidth);
    // The high word of WParam holds the distance, 120 for each notch, negative towards the user.
    // The cast to WORD keeps the bit pattern of a negative number: two notches down are -240,
    // stored as 0xFF10. Posting sends the message through the queue, which Settle then runs.
    const auto wheel = [&](int notches) {
        PostMessageW(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(notches * 120)), 0);
        Settle();
    };
    TControlScrollBar& bar = *form->VertScrollBar();
    wheel(-2); // towards the user: down the form
    EXPECT_GT(bar.Position(), 0);
    // The end position is the laid-out height less the visible height. The limit of 100 turns
    // keeps a form that does not scroll from hanging the run; the check after the loop then fails.
    for (int i = 0; i < 100 && bar.Position() < laidOutHeight - form->ClientHeight(); ++i) wheel(-1);
    EXPECT_EQ(bar.Position(), laidOutHeight - form->ClientHeight()); // the bottom is reached
    wheel(1);
    EXPECT_LT(bar.Position(), laidOutHeight - form->ClientHeight());
    for (int i = 0; i < 100 && bar.Position() > 0; ++i) wheel(1);
    EXPECT_EQ(bar.Position(), 0);
    // Scrolling moves the controls, and going back to position 0 must return the box to exactly
    // where it was laid out.
    EXPECT_EQ(box->Top(), 10);
}

TEST(FormTest, ActivationSettlesWithSeveralFormsAndAModalOne)
{
    auto* first = new TForm(Application(), 0);
    first->SetBounds(20, 20, 240, 160);
    auto* second = new TForm(Application(), 0);
    second->SetBounds(300, 20, 240, 160);
    first->Show();
    second->Show();
    // Returns at all: the window system's late reports of what it activated
    // are taken without asking it again.
    Application()->ProcessMessages();
    // The form shown last is the active one.
    EXPECT_EQ(GetActiveWindow(), second->Handle());

    auto* dialog = new TForm(Application(), 0);
    dialog->SetBounds(100, 100, 200, 120);
    auto* timer = new TTimer(dialog);
    timer->SetInterval(20);
    HWND activeInLoop = nullptr;
    // The active window has to be read while the modal loop is running, so the timer records it
    // before ending the loop.
    timer->SetOnTimer([&](TObject*) {
        activeInLoop = GetActiveWindow();
        dialog->SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(activeInLoop, dialog->Handle());
    Application()->ProcessMessages();
    // Closing the dialog hands the activation back to the form that had it before.
    EXPECT_EQ(GetActiveWindow(), second->Handle());
    delete dialog;
    delete second;
    delete first;
}

TEST(FormTest, AFormWithAParentIsAChildWindow)
{
    auto* host = new TForm(Application(), 0);
    host->SetBounds(20, 20, 400, 300);
    // Here host is both owner and parent: ownership decides who frees the page, the parent decides
    // whose window holds it.
    auto* page = new TForm(host, 0);
    page->SetBorderStyle(bsNone);
    page->SetParent(host);
    page->SetBounds(10, 10, 200, 150);
    auto* alone = new TForm(Application(), 0);
    host->Show();
    page->Show();
    Application()->ProcessMessages();
    const LONG style = GetWindowLongW(page->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_FALSE(style & WS_POPUP);
    EXPECT_EQ(GetParent(page->Handle()), host->Handle());
    EXPECT_EQ(GetAncestor(page->Handle(), GA_ROOT), host->Handle());
    // Child windows do not become the active window, so although page was shown last, its
    // top-level host is active.
    EXPECT_EQ(GetActiveWindow(), host->Handle());
    // A form without a parent stays a top-level pop-up.
    alone->HandleNeeded();
    EXPECT_TRUE(GetWindowLongW(alone->Handle(), GWL_STYLE) & WS_POPUP);
    EXPECT_EQ(GetAncestor(alone->Handle(), GA_ROOT), alone->Handle());
    delete alone;
    // Frees the page as well, which is why only the host is deleted.
    delete host;
}

TEST(FormTest, GraphicControlsGetMouseAndEnterLeave)
{
    auto* form = new TForm(Application(), 0);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 100, 100);
    auto* shape = new TTestShape(form);
    shape->SetBounds(10, 10, 30, 30);
    shape->SetParent(form);
    int enters = 0, leaves = 0;
    shape->OnMouseEnter = [&](TObject*) { ++enters; };
    shape->OnMouseLeave = [&](TObject*) { ++leaves; };
    form->Show();
    HWND h = form->Handle();
    // The shape has no handle, so messages go to the form in the form's client coordinates, and
    // the form passes them to the control under the point.
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
    EXPECT_EQ(GetCapture(), h); // the shape captures the mouse through its parent
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(GetCapture(), nullptr);
    // Press and release were at different points, but both inside the shape, which spans 10 to 39.
    EXPECT_EQ(shape->clicks, 1);
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(80, 80)); // released outside: no click
    EXPECT_EQ(shape->clicks, 1);
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(80, 80));
    // Over the whole sequence of two presses and two moves the shape was entered once and left
    // once.
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
    delete form;
}

// A press that hands the capture to another window (a combo box opening its
// list) leaves no control holding the mouse once that window lets it go:
// windowless controls beside it get their clicks again.
TEST(FormTest, ACaptureTakenAwayFromAControlLeavesNoneHoldingTheMouse)
{
    auto* form = new TForm(Application(), 0);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 100, 100);
    auto* list = new TForm(Application(), 0);
    list->SetBorderStyle(bsNone);
    list->SetBounds(0, 120, 50, 50);
    auto* opener = new TTestBox(form);
    opener->SetBounds(50, 10, 30, 30);
    opener->SetParent(form);
    // Stands in for the combo box: the capture moves to the other window while the control is
    // still handling the press.
    opener->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { SetCapture(list->Handle()); };
    auto* shape = new TTestShape(form);
    shape->SetBounds(10, 10, 30, 30);
    shape->SetParent(form);
    form->Show();
    list->Show();
    // Sent to the opener's own window, so (5, 5) counts from its corner and not from the form's.
    SendMessageW(opener->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), list->Handle());
    // The press would normally make the opener hold the mouse; losing the capture to another
    // window has to undo that record too.
    EXPECT_FALSE(opener->MouseCapture());
    ReleaseCapture();
    // If the form still took some control for the holder of the mouse, this click would go there
    // instead of to the shape.
    SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
    SendMessageW(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(15, 15));
    EXPECT_EQ(shape->clicks, 1);
    delete list;
    delete form;
}

TEST(FormTest, TabMovesFocusThroughDialogKey)
{
    auto* form = new TForm(Application(), 0);
    auto* a = new TTestBox(form);
    auto* b = new TTestBox(form);
    a->SetParent(form);
    b->SetParent(form);
    b->SetBounds(0, 50, 20, 20);
    form->Show();
    a->SetFocus();
    EXPECT_TRUE(a->Focused());
    EXPECT_EQ(form->ActiveControl(), a);
    int exits = 0;
    a->OnExit = [&](TObject*) { ++exits; };
    // Sent directly to the control's window and not through the application's loop, so the
    // control's own key handling has to pass Tab on as a dialog key.
    SendMessageW(a->Handle(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(b->Focused());
    EXPECT_EQ(form->ActiveControl(), b);
    // The handler is attached after a got the focus, so the one exit belongs to the Tab.
    EXPECT_EQ(exits, 1);
    WORD seenKey = 0;
    // Setting the key to 0 marks it as used up, and the focus then stays where it is.
    b->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        seenKey = key;
        key = 0;
    };
    SendMessageW(b->Handle(), WM_KEYDOWN, VK_TAB, 0); // swallowed by the handler
    EXPECT_EQ(seenKey, VK_TAB);
    EXPECT_TRUE(b->Focused());
    delete form;
}

// A control deleted on its own (not by its parent's destruction) while it has
// the focus: the form forgets it without calling its exit handlers, and the
// parent's tab order no longer counts it.
TEST(FormTest, AFocusedControlDeletedOnItsOwnLeavesTheFormAndTheTabOrder)
{
    auto* form = new TForm(Application(), 0);
    auto* a = new TTestBox(form);
    auto* b = new TTestBox(form);
    a->SetParent(form);
    b->SetParent(form);
    b->SetBounds(0, 50, 20, 20);
    form->Show();
    a->SetFocus();
    ASSERT_EQ(form->ActiveControl(), a);
    int exits = 0;
    a->OnExit = [&](TObject*) { ++exits; };
    delete a;
    EXPECT_EQ(form->ActiveControl(), nullptr);
    EXPECT_EQ(exits, 0);
    // With a gone, b moves up to the first place.
    EXPECT_EQ(b->TabOrder(), 0);
    // Deactivating and activating the form again, and Tab, touch no freed control.
    SendMessageW(form->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageW(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    b->SetFocus();
    EXPECT_EQ(form->ActiveControl(), b);
    // b is the only tab stop left, so Tab comes back round to it.
    SendMessageW(b->Handle(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(b->Focused());
    delete form;
}

TEST(FormTest, KeyPreviewLetsTheFormSeeKeysFirst)
{
    auto* form = new TForm(Application(), 0);
    auto* box = new TTestBox(form);
    box->SetParent(form);
    form->Show();
    std::vector<std::string> seen;
    // Captured by reference so that the test can choose the key later. At 0 it matches none of the
    // keys sent, and the form lets them all through.
    WORD formEats = 0;
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        seen.push_back("form down");
        if (key == formEats) key = 0;
    };
    form->OnKeyUp = [&](TObject*, WORD&, TShiftState) { seen.push_back("form up"); };
    form->OnKeyPress = [&](TObject*, WCHAR&) { seen.push_back("form press"); };
    box->OnKeyDown = [&](TObject*, WORD&, TShiftState) { seen.push_back("box down"); };
    box->OnKeyUp = [&](TObject*, WORD&, TShiftState) { seen.push_back("box up"); };
    box->OnKeyPress = [&](TObject*, WCHAR& key) {
        seen.push_back("box press");
        key = 0;
    };

    // A sent message bypasses the loop that translates keys into characters, so no WM_CHAR follows
    // from it; the character below is sent on its own.
    SendMessageW(box->Handle(), WM_KEYDOWN, 'A', 0); // no preview: only the control hears it
    EXPECT_EQ(seen, (std::vector<std::string>{"box down"}));

    form->KeyPreview = true;
    seen.clear();
    SendMessageW(box->Handle(), WM_KEYDOWN, 'A', 0);
    SendMessageW(box->Handle(), WM_KEYUP, 'A', 0);
    SendMessageW(box->Handle(), WM_CHAR, 'a', 0);
    // With the preview on, the form comes before the box for key down, key up and character alike.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"form down", "box down", "form up", "box up", "form press", "box press"}));

    formEats = 'B'; // a key the form consumes never reaches the control
    seen.clear();
    SendMessageW(box->Handle(), WM_KEYDOWN, 'B', 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"form down"}));
    delete form;
}

// Starts suspended: the base constructor runs before value and ranOn are initialised, and a thread
// running at once could touch them too early.
class CountingThread : public TThread {
public:
    CountingThread() : TThread(true) {}
    int value = 0;
    DWORD ranOn = 0;

protected:
    void Execute() override
    {
        // Synchronize waits until the GUI thread has run the function, so the three steps happen
        // one after another. Queue only leaves its function behind and goes on, so the thread may
        // end before the 100 is added.
        for (int i = 0; i < 3; ++i)
            Synchronize([this] {
                ++value;
                ranOn = GetCurrentThreadId();
            });
        Queue([this] { value += 100; });
        ReturnValue = 5;
    }
};

TEST(ThreadTest, SynchronizeRunsOnTheGuiThread)
{
    CountingThread t;
    t.Start();
    // The GUI thread waits here while the worker waits for the GUI thread, so WaitFor must itself
    // run the synchronised calls; otherwise neither would go on.
    EXPECT_EQ(t.WaitFor(), 5u);
    // The queued addition may or may not have run by now, making the value 103 or 3; the remainder
    // is 3 in both cases.
    EXPECT_EQ(t.value % 100, 3);
    EXPECT_EQ(t.ranOn, GetCurrentThreadId());
    // Gives the queued function its turn on this thread. The thread object must still exist,
    // because that function refers to it.
    Application()->ProcessMessages();
    TThread::CheckSynchronize();
    EXPECT_EQ(t.value, 103);
}

TEST(ApplicationTest, HooksSeeApplicationMessagesFirst)
{
    int seen = 0;
    // Returning true marks the message as handled and sends Result back to the sender; false lets
    // it go on to the application. The returned number is what removes the hook again.
    int id = Application()->HookMainWindow([&](TMessage& m) {
        if (m.Msg != WM_USER + 7) return false;
        ++seen;
        m.Result = 3;
        return true;
    });
    EXPECT_EQ(SendMessageW(Application()->Handle(), WM_USER + 7, 0, 0), 3);
    Application()->UnhookMainWindow(id);
    // With the hook gone the message gets the default answer, and seen stays at 1.
    EXPECT_EQ(SendMessageW(Application()->Handle(), WM_USER + 7, 0, 0), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(FindWindowW(u"TApplication", nullptr), Application()->Handle());

    bool caught = false;
    Application()->OnException = [&](TObject*, const std::exception& e) { caught = std::string(e.what()) == "boom"; };
    try {
        throw EInvalidOperation(u"boom");
    } catch (...) {
        // No exception is passed along, so the call has to be made inside the catch block, where
        // the exception is still the current one.
        Application()->HandleException(nullptr);
    }
    // The application outlives this test, while the handler refers to a local variable.
    Application()->OnException = nullptr;
    EXPECT_TRUE(caught);
    // A cursor number that nobody registered falls back to the default cursor.
    EXPECT_EQ(Screen()->Cursors(12345), Screen()->Cursors(crDefault));
}

} // namespace

namespace {

TEST(FormTest, RecreatedWindowTakesNewCreateParams)
{
    auto* form = new TForm(Application(), 0);
    form->SetBorderStyle(bsSizeable);
    form->Show();
    HWND first = form->Handle();
    EXPECT_TRUE(GetWindowLongW(first, GWL_STYLE) & static_cast<LONG>(WS_THICKFRAME));
    auto* child = new TTestBox(form);
    child->SetParent(form);
    form->SetBorderStyle(bsDialog); // recreates the window
    HWND second = form->Handle();
    // The old handle is dead after the change, so code that keeps a window handle has to ask for
    // it again.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(GetWindowLongW(second, GWL_STYLE) & static_cast<LONG>(WS_THICKFRAME));
    EXPECT_TRUE(GetWindowLongW(second, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_DLGMODALFRAME));
    // The child control survives the change and hangs under the new window.
    EXPECT_EQ(GetParent(child->Handle()), second);
    EXPECT_TRUE(IsWindowVisible(second));
    WCHAR name[32];
    // The window class carries the name of the form's class, so windows can be looked up by it.
    GetClassNameW(second, name, 32);
    EXPECT_EQ(String(name), u"TForm");
    delete form;
    EXPECT_FALSE(IsWindow(second));
}

// Runs the application's messages until its hint window shows (or a second passes).
void WaitForHint()
{
    for (int i = 0; i < 200 && !(Application()->HintWindow() && Application()->HintWindow()->HandleAllocated()); ++i) {
        Application()->ProcessMessages();
        Sleep(5);
    }
}

TEST(ApplicationTest, HintShowsAfterThePauseAndGoesOnClick)
{
    auto* form = new TForm(Application(), 0);
    form->SetBorderStyle(bsNone);
    form->SetBounds(10, 10, 100, 100);
    auto* shape = new TTestShape(form);
    shape->SetBounds(0, 0, 50, 50);
    shape->SetHint(u"Burn the disc");
    shape->SetShowHint(true);
    shape->SetParent(form);
    form->Show();
    // Shortened so that the hint comes quickly; 500 is set again at the end, since the setting is
    // shared by the whole application.
    Application()->HintPause = 10;
    SendMessageW(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    WaitForHint();
    ASSERT_TRUE(Application()->HintWindow());
    ASSERT_TRUE(Application()->HintWindow()->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(Application()->HintWindow()->Handle()));
    EXPECT_EQ(Application()->HintWindow()->Caption(), u"Burn the disc");
    // Posted, not sent, so that it passes through the application's message loop.
    PostMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Application()->ProcessMessages();
    // Hiding a hint destroys its window but keeps the object.
    EXPECT_FALSE(Application()->HintWindow()->HandleAllocated());
    // Ends the press, so that the form is not freed in the middle of a click.
    SendMessageW(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Application()->HintPause = 500;
    delete form;
}

// Adds nothing but a class record of its own, which is enough to tell which class a hint window
// was made from.
class TTallHintWindow : public THintWindow {
public:
    static TClass& Class()
    {
        static TClass cls(u"TTallHintWindow", &THintWindow::Class(),
                          [](TComponent* owner) { return new TTallHintWindow(owner); });
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    using THintWindow::THintWindow;
};

TEST(ApplicationTest, TheHintWindowIsMadeOfTheClassSetForIt)
{
    const TClass& saved = HintWindowClass();
    // Only a class derived from THintWindow is accepted, and a refused one leaves the setting as
    // it was.
    EXPECT_THROW(SetHintWindowClass(TForm::Class()), EInvalidOperation);
    EXPECT_EQ(&HintWindowClass(), &saved);
    auto* form = new TForm(Application(), 0);
    form->SetBorderStyle(bsNone);
    form->SetBounds(10, 10, 100, 100);
    TTestShape* shapes[2];
    // Two neighbours, at 0 to 49 and 50 to 99 across, so that moving from x 5 to x 55 enters
    // another control and calls for a new hint.
    for (int i = 0; i < 2; ++i) {
        shapes[i] = new TTestShape(form);
        shapes[i]->SetBounds(i * 50, 0, 50, 50);
        shapes[i]->SetHint(u"Burn the disc");
        shapes[i]->SetShowHint(true);
        shapes[i]->SetParent(form);
    }
    form->Show();
    Application()->HintPause = 10;
    // A hint window made before the class changed gives way to one of the new class.
    SendMessageW(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    WaitForHint();
    ASSERT_TRUE(Application()->HintWindow());
    SetHintWindowClass(TTallHintWindow::Class());
    SendMessageW(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(55, 5));
    WaitForHint();
    ASSERT_TRUE(Application()->HintWindow());
    // Records are compared by address, which works because each class has a single static one.
    EXPECT_EQ(&Application()->HintWindow()->ClassType(), &TTallHintWindow::Class());
    EXPECT_TRUE(IsWindowVisible(Application()->HintWindow()->Handle()));
    // The class setting is global, so later tests would otherwise get this window; cancelling the
    // hint also removes the window already made.
    SetHintWindowClass(saved);
    Application()->CancelHint();
    Application()->HintPause = 500;
    delete form;
}

} // namespace

namespace {

TEST(FormTest, DoubleBufferedControlPaintsThroughItsBuffer)
{
    auto* form = new TForm(Application(), 0);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 60, 60);
    auto* box = new TTestBox(form);
    box->SetBounds(10, 10, 30, 30);
    box->SetDoubleBuffered(true);
    box->SetParent(form);
    auto* inside = new TTestShape(form);
    inside->Fill = clBlue;
    inside->SetBounds(40, 40, 10, 10);
    inside->SetParent(form);
    form->Show();
    Application()->ProcessMessages();
    EXPECT_EQ(SurfacePixel(form, 20, 20), 0x00FF00u); // the box's Paint, copied from its buffer
    EXPECT_EQ(SurfacePixel(form, 45, 45), 0x0000FFu); // a graphic control of the form
    EXPECT_EQ(SurfacePixel(form, 5, 5), 0xF0F0F0u);
    box->Fill = clRed;
    // Changing the colour field does not redraw anything. Repaint paints at once, so the pixel can
    // be read without running the queue.
    box->Repaint();
    EXPECT_EQ(SurfacePixel(form, 20, 20), 0xFF0000u);
    delete form;
}

} // namespace

namespace {

TEST(FormTest, ClientSizeOfAFormBeforeItIsShown)
{
    auto* form = new TForm(Application(), 0);
    form->SetBorderStyle(bsSingle);
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    // Each setter has to allow for the frame in its own direction and leave the other alone: the
    // width still holds after the height is set.
    EXPECT_EQ(form->ClientWidth(), 200);
    EXPECT_EQ(form->ClientHeight(), 100);
    // The client size excludes the border, so the outer width is larger.
    EXPECT_GT(form->Width(), 200);
    // Asking for the handle gives a window that exists but is not shown.
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    delete form;
}

} // namespace
