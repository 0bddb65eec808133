// The custom-frame form on a real display with a window manager: a drag on
// the caption moves the window and a drag on an edge sizes it, as the screen
// shows, not only as the commands the frame starts.
#include <gtest/gtest.h>

#include <string>

#include "LxControls/FormBase.h"
#include "RealDisplay.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "SkinFrameFixture.h"

using namespace vcl;
using testsupport::RealDisplay;

namespace {


std::string Describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

class FormBaseScreenTest : public skintest::SkinFrameFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RealDisplay::Current());
        SkinFrameFixture::SetUp();
    }
    // Waits (with the scripted user's patience) until the window is where it is expected.
    void ExpectWindowAt(const RECT& expected, const std::string& what)
    {
        RECT now{};
        try {
            user.WaitUntil(
                [&] {
                    now = WindowRect();
                    return EqualRect(&now, &expected);
                },
                what);
        } catch (const std::exception&) {
        }
        EXPECT_TRUE(EqualRect(&now, &expected))
            << what << ": the window is at " << Describe(now) << ", not " << Describe(expected);
    }

};

// Each drag is told in window coordinates of the window as it is before that drag.
TEST_F(FormBaseScreenTest, TheCaptionMovesTheWindowAndTheEdgesSizeIt)
{
    RECT r = WindowRect();
    user.Drag(*form, *form, FromWindow(100, 12), FromWindow(160, 40), 8);
    ExpectWindowAt(RECT{r.left + 60, r.top + 28, r.right + 60, r.bottom + 28}, "moved by the caption");

    r = WindowRect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    user.Drag(*form, *form, FromWindow(w - 2, h - 2), FromWindow(w + 38, h + 28), 8);
    ExpectWindowAt(RECT{r.left, r.top, r.right + 40, r.bottom + 30}, "sized by the bottom-right corner");

    r = WindowRect();
    user.Drag(*form, *form, FromWindow(1, 100), FromWindow(-29, 100), 8);
    ExpectWindowAt(RECT{r.left - 30, r.top, r.right, r.bottom}, "sized by the left edge");
    // The form follows what the window manager did.
    const RECT now = WindowRect();
    EXPECT_EQ(form->Width(), now.right - now.left);
    EXPECT_EQ(form->Left(), now.left);
}

} // namespace
