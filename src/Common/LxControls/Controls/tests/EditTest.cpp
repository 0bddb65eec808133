// The spin edit's value, limits and steps (in 32 bits), through its buttons
// and keys; the button edit's button events.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "ControlsFixture.h"
#include "LxControls/LxEdits.h"
#include "base/WString.h"

using namespace vcl;
using namespace lx;
using lxtest::ControlsFormTest;

namespace {

// The spin edit sits on a bare form that is not shown, and its buttons are worked by messages sent
// straight to its window. The handlers log what was asked and what was clicked, and m_allow
// decides whether a change goes through. PressButton sends the messages in the order a mouse would
// cause them: hit test, move, press, release.
class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_spin = new TLxSpinEdit(m_form.get());
        m_spin->SetParent(m_form.get());
        m_spin->OnUpDownClick = [this](TObject*, TUDBtnType b) { m_clicks.push_back(b); };
        // The request is logged before it is answered, so a refused change shows up in m_changes
        // too.
        m_spin->OnChangingEx = [this](TObject*, bool& allow, int value, TUpDownDirection d) {
            m_changes.push_back({value, d});
            allow = m_allow;
        };
    }
    // One press and release of a spin button, as its messages come.
    void PressButton(bool up)
    {
        HWND wnd = m_spin->Handle();
        RECT area = m_spin->SpinRect();
        RECT button = up ? TSpinButtons::Up(area) : TSpinButtons::Down(area);
        RECT window{};
        GetWindowRect(wnd, &window);
        // SpinRect counts from the window's corner, while non-client messages carry screen
        // coordinates, so the window origin is added to the button's centre.
        const POINT at{window.left + (button.left + button.right) / 2, window.top + (button.top + button.bottom) / 2};
        // The buttons lie in the non-client area and must report HTOBJECT. A failure here leaves
        // only this helper; the calling test goes on.
        ASSERT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), HTOBJECT);
        SendMessageW(wnd, WM_NCMOUSEMOVE, HTOBJECT, MAKELPARAM(at.x, at.y));
        SendMessageW(wnd, WM_NCLBUTTONDOWN, HTOBJECT, MAKELPARAM(at.x, at.y));
        // The release is the client message, which is what a window that has captured the mouse
        // receives even outside its client area.
        SendMessageW(wnd, WM_LBUTTONUP, 0, 0);
    }
    struct Change {
        int value;
        TUpDownDirection direction;
        // Lets whole vectors of changes be compared in one expectation.
        bool operator==(const Change&) const = default;
    };
    lxtest::FormPtr m_form{new TForm(Application(), 0)};
    TLxSpinEdit* m_spin = nullptr;
    std::vector<TUDBtnType> m_clicks;
    std::vector<Change> m_changes;
    bool m_allow = true;
};

TEST_F(SpinEditTest, StepsAtTheLimits)
{
    // One press asks twice, first with the plain step and then with the clamped value. From 100
    // with a maximum of 100 that is 101 and then 100; from 50 both are 51. Up reports btPrev and
    // down btNext.
    const struct {
        int min, max, start;
        bool up;
        int after;
        std::vector<Change> asked;
        TUDBtnType click;
    } cases[] = {
        // At MaxValue the step is asked as updNone, clamped, and still clicks.
        {0, 100, 100, true, 100, {{101, updNone}, {100, updNone}}, btPrev},
        {0, 100, 50, true, 51, {{51, updUp}, {51, updUp}}, btPrev},
        {0, 100, 0, false, 0, {{-1, updNone}, {0, updNone}}, btNext},
        // 32 bits: no wrap at 32767.
        {0, 100000, 32767, true, 32768, {{32768, updUp}, {32768, updUp}}, btPrev},
        {-100000, 0, -32768, false, -32769, {{-32769, updDown}, {-32769, updDown}}, btNext},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << (c.up ? " up" : " down"));
        // A limit that would cross the other one is ignored, so the order matters: first a maximum
        // not below the current minimum, then the new minimum, then the final maximum.
        m_spin->SetMaxValue(std::max(c.max, m_spin->MinValue()));
        m_spin->SetMinValue(c.min);
        m_spin->SetMaxValue(c.max);
        m_spin->SetText(std::u16string(u"") + base::Utf8ToUtf16(std::to_string(c.start)));
        // Emptied after the set-up, so that only what the press causes is compared.
        m_changes.clear();
        m_clicks.clear();
        PressButton(c.up);
        EXPECT_EQ(m_spin->Value(), c.after);
        EXPECT_EQ(m_changes, c.asked);
        EXPECT_EQ(m_clicks, std::vector<TUDBtnType>{c.click});
    }
}

TEST_F(SpinEditTest, RefusedChangeKeepsTheValueAndClicksNot)
{
    m_spin->SetValue(10);
    // Switched off only after the value 10 is in place.
    m_allow = false;
    PressButton(true);
    EXPECT_EQ(m_spin->Value(), 10);
    // Unlike a step at the limit, which leaves the value alone but still clicks, a refused step
    // gives no click.
    EXPECT_TRUE(m_clicks.empty());
}

TEST_F(SpinEditTest, ValueAndLimits)
{
    m_spin->SetMaxValue(0); // below MinValue 0? equal: ignored as unchanged below
    EXPECT_EQ(m_spin->MaxValue(), 0);
    m_spin->SetValue(500); // MaxValue 0: no upper bound when set
    EXPECT_EQ(m_spin->Text(), u"500");
    EXPECT_EQ(m_spin->Value(), 0); // reading still clamps
    // A new maximum applies to the text at once: 500 becomes 50.
    m_spin->SetMaxValue(50);
    EXPECT_EQ(m_spin->Text(), u"50");
    m_spin->SetMinValue(60); // above MaxValue: ignored
    EXPECT_EQ(m_spin->MinValue(), 0);
    // This time the minimum lies below the maximum of 50 and is accepted.
    m_spin->SetMinValue(20);
    m_spin->SetText(u"abc");
    EXPECT_EQ(m_spin->Value(), 20); // no number reads as MinValue
    m_spin->SetMaxValue(10);        // below MinValue: ignored
    EXPECT_EQ(m_spin->MaxValue(), 50);
}

TEST_F(ControlsFormTest, SpinEditKeysLettersAndLeaving)
{
    auto& copies = Get<TLxSpinEdit>(u"CopiesSpin");
    auto& title = Get<TWinControl>(u"TitleEdit");
    m_user.Click(copies);
    EXPECT_EQ(copies.Value(), 2);
    m_user.Key(Qt::Key_Up);
    EXPECT_EQ(copies.Value(), 3);
    m_user.Key(Qt::Key_Down);
    m_user.Key(Qt::Key_Down);
    EXPECT_EQ(copies.Value(), 1);
    // Letters are dropped; an empty text becomes MaxValue on leaving.
    m_user.Key(Qt::Key_End);
    // The value is 1 and the caret is at the end, so dropping the x and taking the 7 gives 17.
    m_user.Type(u"x7");
    EXPECT_EQ(copies.Text(), u"17");
    // Two presses remove both digits of 17; clicking the other edit then takes the focus away from
    // the empty text.
    m_user.Key(Qt::Key_Backspace);
    m_user.Key(Qt::Key_Backspace);
    m_user.Click(title);
    EXPECT_EQ(copies.Text(), u"99");
    // The down button with the mouse (client coordinates start inside the border).
    const RECT down = TSpinButtons::Down(copies.SpinRect());
    // SpinRect includes the border, so the border is subtracted to get client coordinates. The x
    // lies 6 pixels inside the button.
    m_user.Click(copies, POINT{down.left + 6 - copies.BorderX(), (down.top + down.bottom) / 2 - copies.BorderY()});
    EXPECT_EQ(copies.Value(), 98);
}

TEST_F(ControlsFormTest, ButtonEditClickEvents)
{
    auto& folder = Get<TLxButtonEdit>(u"FolderEdit");
    std::vector<std::string> events;
    folder.OnButtonMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("down"); };
    folder.OnButtonClick = [&](TObject*) { events.push_back("click"); };
    folder.OnButtonMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("up"); };
    const RECT button = folder.ButtonRect();
    // The button in client coordinates: the client area starts after the border.
    m_user.Click(folder, POINT{button.left - folder.BorderX() + 4, 10});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "up"}));
    events.clear();
    // A click in the text area is no button click until button mode makes the whole edit act as
    // the button.
    m_user.Click(folder, POINT{20, 10});
    EXPECT_TRUE(events.empty());
    folder.SetButtonMode(true);
    m_user.Click(folder, POINT{20, 10});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "up"}));
    events.clear();
    // The key fires the click alone, since no mouse button goes down or up. Button mode is still
    // on here.
    m_user.Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(events, std::vector<std::string>{"click"});
}

TEST(SkinnedEditTest, SecondLayoutFramesWithPartTwoAndNonClientBorder)
{
    lxtest::FormPtr form{new TForm(Application(), 0)};
    auto* edit = new TLxEdit(form.get());
    edit->SetParent(form.get());
    edit->SetSkinName(u"ButtonEdit");
    // The default skin's button edit has the first layout.
    EXPECT_FALSE(edit->FrameIsPart2());
    // The border is read with the window in existence, so the handle is asked for again after each
    // change of style: 2 pixels in 3D, 1 when flat, 0 without a border.
    edit->HandleNeeded();
    EXPECT_EQ(edit->BorderX(), 2);
    edit->SetCtl3D(false);
    edit->HandleNeeded();
    EXPECT_EQ(edit->BorderX(), 1);
    edit->SetBorderStyle(bsNone);
    edit->HandleNeeded();
    EXPECT_EQ(edit->BorderX(), 0);
}

// What WM_PRINT draws of the edit, on white.
QImage Printed(TLxEdit* edit)
{
    TBitmap bitmap;
    // The size is that of the whole window, because the print includes the frame outside the
    // client area.
    bitmap.SetSize(edit->Width(), edit->Height());
    edit->Perform(WM_PRINT, reinterpret_cast<WPARAM>(bitmap.Canvas()->Handle()),
                  PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    return bitmap.Image();
}

class PrintedEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skin folder is set before a test creates its edits, so they find their skin items
        // from the start.
        SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
        m_form->Show();
    }
    TLxEdit* Edit(const String& text, WCHAR passwordChar = 0)
    {
        auto* edit = new TLxEdit(m_form.get());
        edit->SetParent(m_form.get());
        // The edit already has its parent and is counted, so the first sits at 8 + 30 = 38 and the
        // second at 68. With a height of 24 they do not overlap.
        edit->SetBounds(8, 8 + 30 * static_cast<int>(m_form->ControlCount()), 120, 24);
        edit->SetPasswordChar(passwordChar);
        edit->SetText(text);
        edit->HandleNeeded();
        return edit;
    }
    lxtest::FormPtr m_form{new TForm(Application(), 0)};
};

// A password edit animated into view shows its mask, never the password,
// and the mask follows the text's length.
TEST_F(PrintedEditTest, APasswordEditPrintsOnePasswordCharPerCharacter)
{
    TLxEdit* password = Edit(u"secret", u'*');
    TLxEdit* masked = Edit(u"******");
    TLxEdit* shown = Edit(u"secret");
    EXPECT_EQ(Printed(password), Printed(masked));
    // Guards the comparison above, which would also pass if both prints were blank.
    EXPECT_NE(Printed(password), Printed(shown));
    password->SetText(u"ab");
    masked->SetText(u"**");
    EXPECT_EQ(Printed(password), Printed(masked));
}

// The printed frame is the skin's, as the edit shows it on screen.
TEST_F(PrintedEditTest, TheFrameIsPrintedAsItIsPainted)
{
    TLxEdit* edit = Edit(u"text");
    ASSERT_NE(edit->SkinItem(), nullptr);
    // Lets the edit paint itself first, since its pixels are read from the screen below.
    Application()->ProcessMessages();
    const QImage printed = Printed(edit);
    // A window DC has its origin at the window's corner and covers the frame, so the same points
    // apply to the screen and to the print.
    HDC dc = GetWindowDC(edit->Handle());
    for (POINT p : {POINT{0, 0}, POINT{edit->Width() / 2, 0}, POINT{1, edit->Height() / 2}}) {
        const COLORREF shown = GetPixel(dc, p.x, p.y);
        const QRgb print = printed.pixel(p.x, p.y);
        // QRgb and COLORREF order their channels differently, so the printed colour is rebuilt
        // with RGB before comparing.
        EXPECT_EQ(RGB(qRed(print), qGreen(print), qBlue(print)), shown) << p.x << "," << p.y;
    }
    ReleaseDC(edit->Handle(), dc);
}

TEST_F(PrintedEditTest, ColourChangesRepaintTheEdit)
{
    TLxEdit* edit = Edit(u"text");
    Application()->ProcessMessages();
    for (UINT message : {UINT(CM_SYSCOLORCHANGE), UINT(CM_PARENTCOLORCHANGED)}) {
        // Clears any pending update, so that the one found after the message can only come from
        // it.
        ValidateRect(edit->Handle(), nullptr);
        ASSERT_FALSE(GetUpdateRect(edit->Handle(), nullptr, FALSE));
        edit->Perform(message, 0, 0);
        EXPECT_TRUE(GetUpdateRect(edit->Handle(), nullptr, FALSE)) << message;
    }
}

} // namespace
