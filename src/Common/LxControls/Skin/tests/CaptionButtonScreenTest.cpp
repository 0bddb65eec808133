// The caption buttons as a real display shows them: the pointer and its
// button go through the X server and the looks are read from the screen, so
// a fade whose end never reaches the screen is seen; the scripted user checks
// after every step that a repaint would show the same.
#include <gtest/gtest.h>

#include "CaptionButtonFixture.h"
#include "RealDisplay.h"
#include "base/WString.h"

using namespace vcl;
using testsupport::RealDisplay;

namespace {

class CaptionButtonScreenTest : public skintest::CaptionButtonFixture {
protected:
    COLORREF FramePixel(POINT p) override
    {
        user.WaitIdle();
        const RECT window = WindowRect();
        const QImage screen = RealDisplay::Current()->Grab(
            RECT{window.left + p.x, window.top + p.y, window.left + p.x + 1, window.top + p.y + 1});
        const QRgb c = screen.isNull() ? 0 : screen.pixel(0, 0);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    // The pointer's button: a press on the caption button, and a release
    // on the caption beside it (which runs nothing).
    void HoldDown(lx::TCaptionButton* button, bool down) override
    {
        if (!down) user.MoveTo(*form, FromWindow(POINT{form->Width() / 2, Centre(button).y}));
        RealDisplay::Current()->Button(1, down);
        RealDisplay::Current()->SyncInput();
        user.WaitUntil([&] { return button->Down() == down; }, down ? "the button held" : "the button let go");
        user.CheckWindows();
    }
};

TEST_F(CaptionButtonScreenTest, HotAndPressedLooksOnScreenShowTheSkinsColours)
{
    ExpectTheSkinsLooks();
    EXPECT_TRUE(form->Showing());
}

// The hint of a caption button shows in a window as wide as its words, and
// the screen under the pointer settles to what a repaint draws.
TEST_F(CaptionButtonScreenTest, AHoveredCaptionButtonShowsItsHintSizedToItsText)
{
    form->CloseButton()->SetHint(u"Close the window");
    skintest::ShortHintPause pause;
    // The hint must still be up when the checks read the screen, however loaded the machine.
    struct HidePause {
        int saved = Application()->HintHidePause;
        HidePause() { Application()->HintHidePause = 600000; }
        ~HidePause() { Application()->HintHidePause = saved; }
    } hidePause;
    user.MoveTo(*form, FromWindow(POINT{form->Width() / 2, 100}));
    user.MoveTo(*form, FromWindow(Centre(form->CloseButton())));
    user.WaitUntil([] { return skintest::ShownHint() == u"Close the window"; }, "the close button's hint");
    EXPECT_LT(Application()->HintWindow()->Width(), 200);
    user.CheckWindows();
}

} // namespace
