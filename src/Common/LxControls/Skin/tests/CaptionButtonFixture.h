// The skinned sample form with its caption buttons, for the tests that work
// them offscreen and those that read what a real display shows of them: how
// a look is read (the window's surface or the screen) and how a button is
// held down (the button's state or the pointer's) is all that differs.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "../samples/SkinFormSample.h"
#include "ScriptedUser.h"
#include "base/Path.h"
#include "testing/TestSupport.h"

namespace skintest {

// The skin sheet's pixel, straight alpha, mixed over what lies under it.
inline COLORREF Over(QRgb skin, COLORREF under)
{
    const int a = qAlpha(skin);
    auto mix = [a](int f, int b) { return (f * a + b * (255 - a) + 127) / 255; };
    return RGB(mix(qRed(skin), GetRValue(under)), mix(qGreen(skin), GetGValue(under)),
               mix(qBlue(skin), GetBValue(under)));
}

inline bool Near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= 3 && std::abs(GetGValue(a) - GetGValue(b)) <= 3 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 3;
}

inline std::string Text(COLORREF c)
{
    return "(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c)) + ")";
}

// The pause before a hint shows, shortened for a test and put back after it.
struct ShortHintPause {
    int saved = vcl::Application()->HintPause;
    ShortHintPause() { vcl::Application()->HintPause = 20; }
    ~ShortHintPause()
    {
        vcl::Application()->CancelHint();
        vcl::Application()->HintPause = saved;
    }
};

inline vcl::String ShownHint()
{
    vcl::THintWindow* hint = vcl::Application()->HintWindow();
    return hint && hint->HandleAllocated() && IsWindowVisible(hint->Handle()) ? hint->Caption() : vcl::String();
}

class CaptionButtonFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedProgramFolder = base::ProgramFolder();
        base::SetProgramFolder(m_program.Path()); // the compiled form
        form = samples::MakeCompiledSkinForm();
        // The checks read the frame once a hover's fade has ended.
        user.WaitOutAnimation([this] {
            if (!form) return true;
            for (lx::TCaptionButton* b : {form->MinButton(), form->MaxButton(), form->RestoreButton(),
                                          form->CloseButton(), form->CustomButton()})
                if (b->Fading()) return false;
            return true;
        });
        form->Show();
        user.WaitIdle();
        ASSERT_TRUE(form->IsCustomFrame());
    }
    void TearDown() override
    {
        delete form;
        form = nullptr;
        base::SetProgramFolder(m_savedProgramFolder);
        user.WaitIdle();
    }

    RECT WindowRect()
    {
        RECT r;
        GetWindowRect(form->Handle(), &r);
        return r;
    }
    // A window point as the scripted user's client coordinates of the form.
    POINT FromWindow(POINT p)
    {
        const RECT r = WindowRect();
        const POINT origin = form->ClientOrigin();
        return POINT{r.left + p.x - origin.x, r.top + p.y - origin.y};
    }
    static POINT Centre(const lx::TCaptionButton* b)
    {
        const RECT& r = b->BoundsRect();
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    LRESULT HitAt(POINT window)
    {
        const RECT r = WindowRect();
        return SendMessageW(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + window.x, r.top + window.y));
    }
    void ClickButton(lx::TCaptionButton* b) { user.Click(*form, FromWindow(Centre(b))); }
    // What the form shows at a point of its window.
    virtual COLORREF FramePixel(POINT p)
    {
        user.WaitIdle();
        HDC dc = GetWindowDC(form->Handle());
        const COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(form->Handle(), dc);
        return c;
    }
    // Holds the button down, or lets it go, with the pointer on it.
    virtual void HoldDown(lx::TCaptionButton* button, bool down) { button->SetDown(down); }

    // Waits out the fade; a look that never comes is reported with the colour seen.
    void ExpectLook(POINT probe, COLORREF expected, const std::string& look)
    {
        COLORREF seen = 0;
        try {
            user.WaitUntil([&] { return Near(seen = FramePixel(probe), expected); }, "the " + look + " look");
        } catch (const testsupport::ScriptError&) {
            ADD_FAILURE() << "the " << look << " look: expected " << Text(expected) << ", seen " << Text(seen);
        }
    }

    // The hover and pressed looks of every caption button are the skin
    // sheet's translucent pixels laid once over the caption.
    void ExpectTheSkinsLooks()
    {
        const QImage sheet(QStringLiteral(DW_SKIN_FOLDER "/CaptionButtons.png"));
        ASSERT_FALSE(sheet.isNull());
        auto check = [&](lx::TCaptionButton* button, int partId) {
            SCOPED_TRACE("part " + std::to_string(partId));
            const lx::TSkinItemPart* part = form->Item()->FindPart(partId);
            // A corner of the cell, off the glyph: clear in the normal look.
            const POINT probe{button->BoundsRect().left + 1, button->BoundsRect().top + 1};
            auto skinPixel = [&](int state) {
                const RECT& cell = part->GetState(state)->Rect;
                return sheet.pixel(cell.left + 1, cell.top + 1);
            };
            ASSERT_EQ(qAlpha(skinPixel(0)), 0);
            user.MoveTo(*form, FromWindow(POINT{form->Width() / 2, 100}));
            // The clear corner shows the caption band under the button.
            const COLORREF under = FramePixel(probe);

            user.MoveTo(*form, FromWindow(Centre(button)));
            ExpectLook(probe, Over(skinPixel(1), under), "hot");
            HoldDown(button, true);
            ExpectLook(probe, Over(skinPixel(2), under), "pressed");
            HoldDown(button, false);
            user.MoveTo(*form, FromWindow(POINT{form->Width() / 2, 100}));
            ExpectLook(probe, under, "normal");
            ASSERT_FALSE(HasFailure());
        };
        check(form->MinButton(), 4);
        check(form->MaxButton(), 5);
        check(form->CloseButton(), 6);
        ClickButton(form->MaxButton());
        user.WaitUntil([&] { return form->WindowState() == vcl::wsMaximized; }, "the form maximized");
        check(form->RestoreButton(), 3);
    }

    testsupport::ScriptedUser user;
    testsupport::TempFolder m_program;
    std::string m_savedProgramFolder;
    samples::TCompiledSkinForm* form = nullptr;
};

} // namespace skintest
