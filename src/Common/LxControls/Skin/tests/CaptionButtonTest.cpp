// The caption buttons and the system menu of a skinned form, worked the way
// a person does: buttons placed and shown from the skin and the border
// icons, hot and pressed looks, clicks that minimize, maximize, restore and
// close, the system menu from the icon and from Alt+Space.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CaptionButtonFixture.h"
#include "LxControls/LxHintWindow.h"
#include "base/WString.h"

using namespace vcl;

namespace {

using CaptionButtonTest = skintest::CaptionButtonFixture;
using skintest::ShortHintPause;
using skintest::ShownHint;

TEST_F(CaptionButtonTest, ButtonsSitWhereTheirPartsSayAndAnswerHitTests)
{
    // The parts are laid out in the whole window with its corner at 0, 0, the same coordinates the
    // buttons' bounds use, so the rectangles compare directly.
    const RECT window{0, 0, form->Width(), form->Height()};
    const struct {
        lx::TCaptionButton* button;
        int part;
        LRESULT hit;
    } cases[] = {
        {form->SysMenuIcon(), 2, HTSYSMENU},
        {form->MinButton(), 4, HTMINBUTTON},
        {form->MaxButton(), 5, HTMAXBUTTON},
        {form->CloseButton(), 6, HTCLOSE},
    };
    for (const auto& c : cases) {
        const RECT expected = form->Item()->FindPart(c.part)->Position.CalcRect(window);
        const RECT& r = c.button->BoundsRect();
        EXPECT_TRUE(EqualRect(&r, &expected)) << "part " << c.part;
        EXPECT_TRUE(c.button->Visible()) << "part " << c.part;
        // The hit test goes through the form's WM_NCHITTEST with screen coordinates, so it checks
        // the form's answer and not just the button's bounds.
        EXPECT_EQ(HitAt(Centre(c.button)), c.hit) << "part " << c.part;
    }
    EXPECT_FALSE(form->RestoreButton()->Visible()); // a normal form shows maximize instead
    EXPECT_FALSE(form->CustomButton()->Visible());
}

// One form goes through all the states, and each wait makes sure that the state the next click
// depends on has been reached.
TEST_F(CaptionButtonTest, ClicksMaximizeRestoreMinimizeAndClose)
{
    ClickButton(form->MaxButton());
    user.WaitUntil([&] { return form->WindowState() == wsMaximized; }, "the form maximized");
    EXPECT_FALSE(form->MaxButton()->Visible());
    ASSERT_TRUE(form->RestoreButton()->Visible());
    // The restore button at its own part's place in the maximized window.
    const RECT expected = form->Item()->FindPart(3)->Position.CalcRect(RECT{0, 0, form->Width(), form->Height()});
    EXPECT_TRUE(EqualRect(&form->RestoreButton()->BoundsRect(), &expected));

    ClickButton(form->RestoreButton());
    user.WaitUntil([&] { return form->WindowState() == wsNormal; }, "the form restored");
    EXPECT_TRUE(form->MaxButton()->Visible());

    ClickButton(form->MinButton());
    user.WaitUntil([&] { return IsIconic(form->Handle()) != FALSE; }, "the form minimized");
    // A minimized form has no caption button to click, so the window is restored directly. The
    // close button can be clicked once the custom frame is back.
    ShowWindow(form->Handle(), SW_RESTORE);
    user.WaitUntil([&] { return form->IsCustomFrame(); }, "the custom frame back");

    ClickButton(form->CloseButton());
    user.WaitUntil([&] { return !form->Showing(); }, "the form closed");
}

// A click travels as WM_SYSCOMMAND, where the form may stop it.
class TCommandRecorder {
public:
    // Puts itself in front of the form's window procedure and passes each message on after
    // recording it, so the commands still take effect. The handler holds a pointer to this object,
    // so the recorder must go before the form does; as a local of the test it is destroyed before
    // TearDown deletes the form.
    explicit TCommandRecorder(TControl* form) : m_form(form), m_old(form->WindowProc)
    {
        form->WindowProc = [this](TMessage& m) {
            // Windows uses the low four bits of the command for itself, for instance for the edge
            // being sized: 0xF008 masked with 0xFFF0 is 0xF000, SC_SIZE. Without the mask the
            // comparisons with the plain constants could fail.
            if (m.Msg == WM_SYSCOMMAND) commands.push_back(m.WParam & 0xFFF0);
            m_old(m);
        };
    }
    ~TCommandRecorder() { m_form->WindowProc = m_old; }
    std::vector<WPARAM> commands;

private:
    TControl* m_form;
    TWndMethod m_old;
};

// Moving and sizing are the window manager's once started; the frame starts
// the right one from where the person pressed.
TEST_F(CaptionButtonTest, TheCaptionMovesTheFormAndItsEdgesSizeIt)
{
    TCommandRecorder recorder(form);
    const int w = form->Width(), h = form->Height();
    // Three drags: from the caption 12 pixels down, from the bottom right corner and from the
    // middle of the left edge. The first must move the form and the others size it; with the edge
    // masked off, both sizings read as the same command.
    user.Drag(*form, *form, FromWindow(POINT{w / 2, 12}), FromWindow(POINT{w / 2 + 60, 50}));
    user.Drag(*form, *form, FromWindow(POINT{w - 1, h - 1}), FromWindow(POINT{w + 40, h + 30}));
    user.Drag(*form, *form, FromWindow(POINT{0, h / 2}), FromWindow(POINT{-30, h / 2}));
    EXPECT_EQ(recorder.commands, (std::vector<WPARAM>{SC_MOVE, SC_SIZE, SC_SIZE}));
}

TEST_F(CaptionButtonTest, APressReleasedOffTheButtonRunsNothing)
{
    TCommandRecorder recorder(form);
    const POINT close = Centre(form->CloseButton());
    // The press lands on the close button and the release 150 pixels to its left at the same
    // height. The button must come up again without sending a command.
    user.Drag(*form, *form, FromWindow(close), FromWindow(POINT{close.x - 150, close.y}));
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_FALSE(form->CloseButton()->Down());
    EXPECT_TRUE(form->Showing());
}

TEST_F(CaptionButtonTest, DisabledButtonsDoNothing)
{
    form->CloseButton()->SetEnabled(false);
    form->SysMenuIcon()->SetEnabled(false);
    // A disabled close button still claims its place with a hit code of its own, so a press there
    // neither closes the form nor drags it as the caption would.
    EXPECT_EQ(HitAt(Centre(form->CloseButton())), lx::HTOBJECT);
    EXPECT_EQ(HitAt(Centre(form->SysMenuIcon())), HTCAPTION); // the icon acts as caption
    TCommandRecorder recorder(form);
    ClickButton(form->CloseButton());
    // Gives a command still on its way time to arrive before the list is checked to be empty.
    user.WaitIdle();
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_TRUE(form->Showing());
}

TEST_F(CaptionButtonTest, TheButtonUnderTheMouseShowsItsHotLook)
{
    lx::TCaptionButton* close = form->CloseButton();
    const POINT probe{close->BoundsRect().left + 2, close->BoundsRect().top + 2};
    const COLORREF normal = FramePixel(probe);
    // From somewhere else: a pointer resting on the button already moves nowhere.
    user.MoveTo(*form, FromWindow(POINT{form->Width() / 2, 100}));
    user.MoveTo(*form, FromWindow(Centre(close)));
    // The button's state is awaited first and its drawing after that, because the colour changes
    // only as the fade runs.
    user.WaitUntil([&] { return close->Hot(); }, "the close button hot");
    // The close button turns red under the mouse, once its fade has run.
    user.WaitUntil([&] { return FramePixel(probe) != normal; }, "the hot look drawn");
    user.MoveTo(*form, FromWindow(POINT{form->Width() / 2, 100}));
    user.WaitUntil([&] { return !close->Hot(); }, "the close button no longer hot");
}

TEST_F(CaptionButtonTest, HotAndPressedLooksShowTheSkinsColours)
{
    ExpectTheSkinsLooks();
}

TEST_F(CaptionButtonTest, TheSystemMenuOpensFromTheIconAndFromAltSpace)
{
    user.ChooseInMenuOpenedBy([&] { ClickButton(form->SysMenuIcon()); }, {u"Maximize"});
    // Restore is greyed out in a normal form, so the form must be maximized before the second menu
    // is opened to choose it.
    user.WaitUntil([&] { return form->WindowState() == wsMaximized; }, "the form maximized");
    user.ChooseInMenuOpenedBy([&] { user.Key(Qt::Key_Space, Qt::AltModifier); }, {u"Restore"});
    user.WaitUntil([&] { return form->WindowState() == wsNormal; }, "the form restored");
}

// The items follow the window state and the buttons.
TEST_F(CaptionButtonTest, TheSystemMenuEnablesWhatTheFormCanDo)
{
    // FALSE asks for the window's own menu; TRUE would reset it to the system's default.
    HMENU menu = GetSystemMenu(form->Handle(), FALSE);
    auto states = [&] {
        // The form sets the item states when a menu is about to open. Sending that message brings
        // them up to date without showing the menu; without it the states read below could be old
        // ones.
        SendMessageW(form->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        std::map<UINT, std::pair<bool, bool>> enabledAndDefault;
        for (UINT command : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
            MENUITEMINFOW info;
            info.fMask = MIIM_STATE;
            GetMenuItemInfoW(menu, command, FALSE, &info);
            // The first value says that the item can be chosen, the second that it is the menu's
            // default item.
            enabledAndDefault[command] = {!(info.fState & MFS_GRAYED), (info.fState & MFS_DEFAULT) != 0};
        }
        return enabledAndDefault;
    };
    using S = std::map<UINT, std::pair<bool, bool>>;
    // In a normal form only Restore is greyed, and Maximize is the default.
    EXPECT_EQ(states(), (S{{SC_RESTORE, {false, false}},
                           {SC_MOVE, {true, false}},
                           {SC_SIZE, {true, false}},
                           {SC_MINIMIZE, {true, false}},
                           {SC_MAXIMIZE, {true, true}}}));
    ShowWindow(form->Handle(), SW_SHOWMAXIMIZED);
    user.WaitIdle();
    // Maximizing swaps the roles: Restore becomes the default, and Move, Size and Maximize are
    // greyed. Minimize stays available in both states.
    EXPECT_EQ(states(), (S{{SC_RESTORE, {true, true}},
                           {SC_MOVE, {false, false}},
                           {SC_SIZE, {false, false}},
                           {SC_MINIMIZE, {true, false}},
                           {SC_MAXIMIZE, {false, false}}}));
}

TEST_F(CaptionButtonTest, TheBorderIconsAndStyleChooseTheButtons)
{
    const TBorderIcons all = (1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize);
    // The dialog style drops minimize and maximize even with all icons set. Either of these two
    // icons brings both buttons, so the third case shows maximize without its icon. With no icons
    // at all the system menu icon and the close button go as well.
    const struct {
        TBorderIcons icons;
        TFormBorderStyle style;
        bool icon, min, max, close;
    } cases[] = {
        {all, bsSizeable, true, true, true, true},
        {all, bsDialog, true, false, false, true},
        {(1u << biSystemMenu) | (1u << biMinimize), bsSingle, true, true, true, true},
        {0, bsSizeable, false, false, false, false},
    };
    for (const auto& c : cases) {
        form->SetBorderIcons(c.icons);
        form->SetBorderStyle(c.style);
        form->LoadSkinItem(u"CommonForm", false); // the skin applied again
        user.WaitIdle();
        EXPECT_EQ((std::vector<bool>{form->SysMenuIcon()->Visible(), form->MinButton()->Visible(),
                                     form->MaxButton()->Visible(), form->CloseButton()->Visible()}),
                  (std::vector<bool>{c.icon, c.min, c.max, c.close}))
            << "style " << c.style << " icons " << c.icons;
    }
}

TEST_F(CaptionButtonTest, BorderIconsChangedAfterTheSkinChooseTheButtons)
{
    const TBorderIcons all = (1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize);
    // The skin is not loaded again here: changing the icons must be enough to update the buttons.
    form->SetBorderIcons(1u << biSystemMenu);
    user.WaitIdle();
    EXPECT_FALSE(form->MinButton()->Visible());
    EXPECT_FALSE(form->MaxButton()->Visible());
    EXPECT_TRUE(form->CloseButton()->Visible());
    form->SetBorderIcons(all);
    user.WaitIdle();
    EXPECT_TRUE(form->MinButton()->Visible());
    EXPECT_TRUE(form->MaxButton()->Visible());
    // Changed while the form has no window: taken when it gets one.
    auto* other = samples::MakeCompiledSkinForm();
    // The form has not been shown yet, so the choice has to be kept until its window is made.
    other->SetBorderIcons(1u << biSystemMenu);
    other->Show();
    user.WaitIdle();
    EXPECT_FALSE(other->MinButton()->Visible());
    EXPECT_TRUE(other->CloseButton()->Visible());
    delete other;
}

TEST_F(CaptionButtonTest, ADoubleClickOnTheCaptionMaximizesOnlyWithAnEnabledMaximizeButton)
{
    form->SetBorderIcons((1u << biSystemMenu) | (1u << biMinimize));
    form->LoadSkinItem(u"CommonForm", false);
    user.WaitIdle();
    // The minimize icon alone keeps the maximize button in view but disabled, so this checks that
    // the double click goes by the button being enabled and not by its being visible.
    ASSERT_TRUE(form->MaxButton()->Visible());
    EXPECT_FALSE(form->MaxButton()->Enabled());
    user.DoubleClick(*form, FromWindow(POINT{form->Width() / 2, 12}));
    // Waiting for idle lets a wrong maximize happen before the state is checked.
    user.WaitIdle();
    EXPECT_EQ(form->WindowState(), wsNormal);
    form->SetBorderIcons((1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize));
    form->LoadSkinItem(u"CommonForm", false);
    // The same double click at the same place now works, which shows that the first one did reach
    // the caption.
    user.DoubleClick(*form, FromWindow(POINT{form->Width() / 2, 12}));
    user.WaitUntil([&] { return form->WindowState() == wsMaximized; }, "the form maximized");
}

TEST_F(CaptionButtonTest, AHoveredCaptionButtonShowsItsHintWhileThePointerStaysOnIt)
{
    form->MinButton()->SetHint(u"Minimize");
    form->CloseButton()->SetHint(u"Close the window");
    // Cuts the pause before a hint to 20. At the end of the test it cancels the hint and puts the
    // pause back, while the form is still alive.
    ShortHintPause pause;
    user.MoveTo(*form, FromWindow(Centre(form->MinButton())));
    user.WaitUntil([] { return ShownHint() == u"Minimize"; }, "the minimize button's hint");
    // The hint must come in the program's own hint window and not in the plain one.
    EXPECT_NE(dynamic_cast<lx::TLxHintWindow*>(Application()->HintWindow()), nullptr);
    // Moving on the button keeps the hint; the next button shows its own.
    user.MoveTo(*form, FromWindow(POINT{Centre(form->MinButton()).x + 1, Centre(form->MinButton()).y}));
    EXPECT_EQ(ShownHint(), u"Minimize");
    user.MoveTo(*form, FromWindow(Centre(form->CloseButton())));
    user.WaitUntil([] { return ShownHint() == u"Close the window"; }, "the close button's hint");
    // The maximize button has no hint, nor has the caption between the buttons.
    user.MoveTo(*form, FromWindow(Centre(form->MaxButton())));
    user.WaitUntil([] { return ShownHint().empty(); }, "no hint over the maximize button");
    user.MoveTo(*form, FromWindow(POINT{form->Width() / 2, 12}));
    // The pointer is on the bare caption now; idle is awaited so that a hint wrongly started there
    // has a chance to show.
    user.WaitIdle();
    EXPECT_EQ(ShownHint(), u"");
}

// The form asks its buttons for the hint at the cursor; the cursor rectangle
// it gives back is the button's, in client coordinates.
TEST_F(CaptionButtonTest, TheFormsHintAtAButtonIsTheButtons)
{
    // The custom button is hidden in this form. It gets a hint all the same, so that an answer
    // from it would be noticed.
    form->CustomButton()->SetHint(u"Hidden");
    form->CloseButton()->SetHint(u"Close the window");
    form->SetHint(u"The form");
    // Where the client area starts within the window. Taking it off turns a window point into a
    // client point, and points on the caption get a negative y: with an origin of {4, 30}, {100,
    // 12} becomes {96, -18}.
    const POINT origin = form->ClientToWindow(POINT{0, 0});
    const auto at = [&](POINT window) {
        THintInfo info;
        info.HintControl = form;
        info.CursorPos = POINT{window.x - origin.x, window.y - origin.y};
        // The request starts with the form's own hint, so where no button answers, that text is
        // what comes back.
        info.HintStr = form->Hint();
        const LRESULT result = form->Perform(CM_HINTSHOW, reinterpret_cast<WPARAM>(&info),
                                             reinterpret_cast<LPARAM>(&info.HintStr));
        // A result of 0 means that the hint may be shown; this holds with and without a button at
        // the point.
        EXPECT_EQ(result, 0);
        return info;
    };
    const THintInfo close = at(Centre(form->CloseButton()));
    EXPECT_EQ(close.HintStr, u"Close the window");
    EXPECT_EQ(close.HintWindowClass, &lx::TLxHintWindow::Class());
    RECT expected = form->CloseButton()->BoundsRect();
    // The bounds are in window coordinates, so they are shifted by the same origin before the
    // comparison.
    OffsetRect(&expected, -origin.x, -origin.y);
    EXPECT_TRUE(EqualRect(&close.CursorRect, &expected));
    // A hidden button answers for nothing, wherever it would be.
    ASSERT_FALSE(form->CustomButton()->Visible());
    EXPECT_EQ(at(Centre(form->CustomButton())).HintStr, u"The form");
    EXPECT_EQ(at(POINT{form->Width() / 2, 12}).HintStr, u"The form");
}

// Which messages end a shown hint: the program's hint window lets the
// pointer roam over a frame (the caption buttons' hints), but not its clicks.
TEST(HintWindowTest, MessagesThatEndAHint)
{
    THintWindow plain(Application());
    lx::TLxHintWindow program(Application());
    // The two windows differ in three rows: a move over the frame ends only the plain hint, while
    // the two button releases over the frame end only the program's. A move inside the client area
    // ends neither.
    const struct {
        UINT message;
        bool plainEnds, programEnds;
    } cases[] = {
        {WM_KEYDOWN, true, true},
        {WM_CHAR, true, true},
        {WM_LBUTTONDOWN, true, true},
        {WM_MOUSEWHEEL, true, true},
        {WM_COMMAND, true, true},
        {WM_MOUSEMOVE, false, false},
        {WM_PAINT, false, false},
        {WM_NCMOUSEMOVE, true, false},
        {WM_NCLBUTTONDOWN, true, true},
        {WM_NCRBUTTONUP, false, true},
        {0xAC /* WM_NCXBUTTONUP */, false, true},
    };
    for (const auto& c : cases) {
        // All other fields are zero, so the message number alone decides the answer. The number is
        // printed in hex on a failure, to be found among the WM_ constants.
        MSG msg{};
        msg.message = c.message;
        EXPECT_EQ(plain.IsHintMsg(msg), c.plainEnds) << std::hex << c.message;
        EXPECT_EQ(program.IsHintMsg(msg), c.programEnds) << std::hex << c.message;
    }
}

} // namespace
