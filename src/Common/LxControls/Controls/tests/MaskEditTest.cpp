// The mask engine's formatting, reading and validation as tables; the masked
// edit's keys, paste and validation; the time spin edit's steps, limits and
// typed digits.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <utility>
#include <vector>

#include "ControlsFixture.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxTimeSpinEdit.h"

using namespace vcl;
using namespace lx;
using lxtest::ControlsFormTest;

namespace {

// Checks text entry through an edit mask on three levels. The table tests build a TLxEditMask on
// its own, without a window, and ask it for single answers. The tests on ControlsFormTest drive
// the StartMask control with the scripted user's clicks and keys, then compare its text, caret and
// errors. TimeSpinTest adds a handler that collects the seconds before and after each time change
// in m_reports, and its tests clear that list before an action whose reports they check.
TEST(EditMaskTest, FormatsAndReadsValues)
{
    // Two fields follow the mask itself: 1 keeps the literals in the value and 0 drops them, and
    // the last character stands for a blank in the edit text. With 1, unfilled positions read back
    // as spaces; with 0, 12:__:__ reads back as just 12. A leading ! fills from the right, so 123
    // becomes _1:23.
    const struct {
        const char16_t* mask;
        const char16_t* value;
        const char16_t* editText;
        const char16_t* readBack;
    } cases[] = {
        {u"00:00:00;1; ", u"12:34:56", u"12:34:56", u"12:34:56"},
        {u"00:00:00;1; ", u"", u"  :  :  ", u"  :  :  "},
        {u"00:00:00;1;_", u"1:2", u"1_:2_:__", u"1 :2 :  "},
        {u"00:00:00;0;_", u"123456", u"12:34:56", u"123456"},
        {u"00:00:00;0;_", u"12", u"12:__:__", u"12"},
        {u"!99:99:99;1;0", u"1:2:3", u"01:02:03", u" 1: 2: 3"},
        {u"!00:00;0;_", u"123", u"_1:23", u"123"},
        {u">LL-<ll;0;_", u"ABcd", u"AB-cd", u"ABcd"},
        {u"\\(000\\);0;_", u"12", u"(12_)", u"12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testsupport::ScriptedUser::Narrow(c.mask) + " <- " + testsupport::ScriptedUser::Narrow(c.value));
        const TLxEditMask mask(c.mask);
        EXPECT_EQ(mask.FormatValue(c.value, mask.Blank()), c.editText);
        // Reads the expected edit text, not FormatValue's result, so each direction is checked by
        // itself. Where 0 is the blank character, a 0 in the text reads back as a space.
        EXPECT_EQ(mask.Value(c.editText), c.readBack);
    }
}

TEST(EditMaskTest, PositionsAcceptTheirCharacters)
{
    // The signs > and < set the case and take no position, so position 3 is the a, 4 the C and 6
    // the colon. That is why x at 3 is taken as X and Q at 4 as q. A taken value of 0 in the table
    // means the character is refused.
    const TLxEditMask mask(u"#0L>a<Cc:;1;_");
    const struct {
        int position;
        char16_t typed;
        char16_t taken;
    } cases[] = {
        {0, u'+', u'+'}, {0, u' ', u' '},
        {0, u'x', 0},    {1, u'7', u'7'},
        {1, u'a', 0},    {2, u'\u00e9', u'\u00e9'},
        {2, u'5', 0},    {3, u'\u00df', u'\u00df'}, // any letter of any script (upper case has none)
        {3, u'x', u'X'}, {3, u'\u0663', u'\u0663'},
        {3, u'-', 0},    {4, u'Q', u'q'},
        {4, u'%', u'%'}, {6, u':', u':'},
        {6, u'5', 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask.Accept(c.position, c.typed), c.taken) << c.position << " " << int(c.typed);
}

TEST(EditMaskTest, ValidationFindsTheFirstUnfilledRequiredPosition)
{
    // L and 0 must be filled, while C and 9 may stay empty. A space counts as unfilled although
    // the blank is _, so a space followed by a fails LC at position 0 but passes CL.
    const struct {
        const char16_t* mask;
        const char16_t* editText;
        int failing; // -1: valid
    } cases[] = {
        {u"00;1;_", u"1_", 1},  {u"00;1;_", u"12", -1}, {u"99;1;_", u"__", -1},
        {u"CL;1;_", u" a", -1}, {u"LC;1;_", u" a", 0},  {u"A0;1;_", u"a ", 1},
    };
    for (const auto& c : cases) {
        int position = -1;
        const bool valid = TLxEditMask(c.mask).Validate(c.editText, position);
        EXPECT_EQ(valid, c.failing < 0);
        if (!valid) {
            EXPECT_EQ(position, c.failing);
        }
    }
}

TEST_F(ControlsFormTest, MaskedEditKeysLiteralsAndBeeps)
{
    auto& start = Get<TLxMaskEdit>(u"StartMask");
    start.SetText(u"");
    EXPECT_EQ(start.EditText(), u"__:__:__");
    // The click gives the edit the focus; SetCursor then fixes the caret, wherever the click put
    // it.
    m_user.Click(start, POINT{3, 10});
    start.SetCursor(0);
    m_user.Type(u"1");
    EXPECT_EQ(start.CaretPos(), 1);
    // ':' typed before a ':' jumps onto it; 'x' there beeps.
    m_user.Type(u":");
    EXPECT_EQ(start.CaretPos(), 2);
    // The beeps are counted as a difference from this reading, so earlier beeps don't matter.
    const int beeps = MaskBeepCount();
    start.SetCursor(1);
    m_user.Type(u"x");
    EXPECT_EQ(MaskBeepCount(), beeps + 1);
    // The refused x left the caret at 1, so the four digits fill positions 1, 3, 4 and 6 and pass
    // over the colons at 2 and 5.
    m_user.Type(u"2345");
    EXPECT_EQ(start.EditText(), u"12:34:5_");
    EXPECT_EQ(start.Text(), u"12:34:5 ");
    // Backspace blanks the position before the cursor, literals stay.
    start.SetCursor(3);
    m_user.Key(Qt::Key_Backspace);
    EXPECT_EQ(start.EditText(), u"1_:34:5_");
    EXPECT_EQ(start.CaretPos(), 1);
    m_user.Key(Qt::Key_Right);
    EXPECT_EQ(start.CaretPos(), 3); // over the literal
    m_user.Key(Qt::Key_Left);
    EXPECT_EQ(start.CaretPos(), 1);
}

TEST_F(ControlsFormTest, MaskedEditEnterErrorAndEscape)
{
    auto& start = Get<TLxMaskEdit>(u"StartMask");
    std::vector<String> errors;
    auto previous = Application()->OnException;
    // Collects the messages of EDBEditError alone; the dynamic_cast filters out other exceptions.
    Application()->OnException = [&](TObject*, const std::exception& e) {
        if (auto* error = dynamic_cast<const EDBEditError*>(&e)) errors.push_back(error->Message());
    };
    m_user.Click(start, POINT{3, 10});
    const String entered = start.EditText();
    start.SetCursor(3);
    // Delete blanks position 3 in place without shifting the rest, which leaves a required digit
    // missing for Enter to find.
    m_user.Key(Qt::Key_Delete);
    EXPECT_EQ(start.EditText(), u"00:_1:30");
    // Enter validates the text. The failure arrives through OnException, the caret goes to the
    // unfilled position 3 and the focus stays, so that Escape can still bring back the text from
    // before the edit.
    m_user.Key(Qt::Key_Return);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"Invalid input value.  Use escape key to abandon changes");
    EXPECT_EQ(start.CaretPos(), 3);
    EXPECT_TRUE(start.Focused());
    m_user.Key(Qt::Key_Escape);
    EXPECT_EQ(start.EditText(), entered);
    Application()->OnException = previous;
}

TEST_F(ControlsFormTest, MaskedEditPasteInsertsLiterals)
{
    auto& start = Get<TLxMaskEdit>(u"StartMask");
    start.SetText(u"");
    m_user.Click(start, POINT{3, 10});
    start.SetCursor(0);
    QGuiApplication::clipboard()->setText(QStringLiteral("123456"));
    m_user.Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(start.EditText(), u"12:34:56");
    start.SetText(u"");
    start.SetCursor(0);
    // The refused a uses up position 1, so the 3 lands past the colon at position 3. If it were
    // skipped instead, the text would be 13:__:__.
    QGuiApplication::clipboard()->setText(QStringLiteral("1a3"));
    m_user.Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(start.EditText(), u"1_:3_:__"); // a refused character becomes a blank
}

// ---------------------------------------------------------------- time spin edit

class TimeSpinTest : public ControlsFormTest {
protected:
    void SetUp() override
    {
        ControlsFormTest::SetUp();
        m_time = &Get<TLxTimeSpinEdit>(u"DurationSpin");
        m_time->OnTimeChanged = [this](TObject*, int from, int to) { m_reports.push_back({from, to}); };
    }
    // Clicks the centre of the up or down half of the spin area. The border widths are subtracted
    // because SpinRect counts from the control's outer edge and Click takes a point inside the
    // border.
    void PressButton(bool up)
    {
        const RECT area = m_time->SpinRect();
        const RECT b = up ? TSpinButtons::Up(area) : TSpinButtons::Down(area);
        m_user.Click(*m_time,
                     POINT{(b.left + b.right) / 2 - m_time->BorderX(), (b.top + b.bottom) / 2 - m_time->BorderY()});
    }
    TLxTimeSpinEdit* m_time = nullptr;
    std::vector<std::pair<int, int>> m_reports;
};

TEST_F(TimeSpinTest, StepsInTheSectionUnderTheCaret)
{
    m_time->SetTotalSec(3570);
    m_reports.clear();
    m_user.Click(*m_time, POINT{4, 10}); // the first click selects the default section: seconds
    EXPECT_EQ(m_time->SectionAtCaret(), TLxCustomTimeSpinEdit::ssSec);
    m_user.Click(*m_time, POINT{4, 10}); // later clicks select the clicked one
    EXPECT_EQ(m_time->SectionAtCaret(), TLxCustomTimeSpinEdit::ssHour);
    // A step in the hours adds 3600 seconds: 3570, shown as 00:59:30, becomes 7170, and the whole
    // step makes one report.
    PressButton(true);
    EXPECT_EQ(m_time->EditText(), u"01:59:30");
    EXPECT_EQ(m_reports, (std::vector<std::pair<int, int>>{{3570, 7170}}));
    EXPECT_EQ(m_time->LastSec(), 7170);
}

TEST_F(TimeSpinTest, LimitsAndTheirSetters)
{
    // The highest limit is 359999 seconds, or 99:59:59, and the minimum stays at least one below
    // the maximum: 3600 for both gives 3600 and 3599. Negative values leave a new control's limits
    // of 359999 and 0.
    const struct {
        int maxSet, minSet, maxAfter, minAfter;
    } cases[] = {
        {500000, 400000, 359999, 359998},
        {-5, -1, 359999, 0},
        {3600, 3600, 3600, 3599},
        {18000, 1, 18000, 1},
    };
    for (const auto& c : cases) {
        // A new control for each row, so that no row starts from the limits of the one before.
        TLxTimeSpinEdit edit(nullptr);
        edit.SetMaxSec(c.maxSet);
        edit.SetMinSec(c.minSet);
        EXPECT_EQ(edit.MaxSec(), c.maxAfter);
        EXPECT_EQ(edit.MinSec(), c.minAfter);
        // Stored whenever different from what a new control starts with.
        EXPECT_EQ(edit.MaxSecStored(), c.maxAfter != 359999);
        EXPECT_EQ(edit.MinSecStored(), c.minAfter != 0);
    }
    m_time->SetMaxSec(3600);
    m_time->SetTotalSec(3599);
    m_user.Click(*m_time, POINT{4, 10});
    m_time->SetCursor(3); // the minutes
    m_reports.clear();
    // One minute more than 3599 would be 3659, above the limit of 3600. The step is refused as a
    // whole, not cut to the limit, and nothing is reported.
    PressButton(true);
    EXPECT_EQ(m_time->EditText(), u"00:59:59");
    EXPECT_TRUE(m_reports.empty());
    // Unlike a button step, a total set in code is cut to the limit: 4000 becomes 3600.
    m_time->SetTotalSec(4000);
    EXPECT_EQ(m_time->EditText(), u"01:00:00");
    // A negative total does not become zero; the control still holds 3600.
    m_time->SetTotalSec(-1);
    EXPECT_EQ(m_time->TotalSec(), 3600);
}

TEST_F(TimeSpinTest, TypedDigitsAreNormalised)
{
    m_time->SetTotalSec(900);
    m_user.Click(*m_time, POINT{4, 10});
    m_time->SetCursor(3);
    m_reports.clear();
    // The 9 replaces the 1 of 00:15:00, giving 95 minutes. That is 5700 seconds, shown again as
    // 01:35:00.
    m_user.Type(u"9");
    EXPECT_EQ(m_time->EditText(), u"01:35:00");
    // One typed digit reports twice, the second time from 5700 to 5700, so a handler can't take a
    // report as proof that the time changed.
    EXPECT_EQ(m_reports, (std::vector<std::pair<int, int>>{{900, 5700}, {5700, 5700}}));
    // Letters never reach the edit; Enter shows no error.
    int errors = 0;
    auto previous = Application()->OnException;
    Application()->OnException = [&](TObject*, const std::exception&) { ++errors; };
    m_user.Type(u"a");
    m_user.Key(Qt::Key_Return);
    // Put back before the checks, because the lambda refers to the local counter and the
    // Application object outlives this test.
    Application()->OnException = previous;
    EXPECT_EQ(m_time->EditText(), u"01:35:00");
    EXPECT_EQ(errors, 0);
}

TEST_F(TimeSpinTest, AfterLeavingTheFirstPressStepsTheDefaultSection)
{
    m_time->SetTotalSec(60);
    m_user.Click(*m_time, POINT{4, 10});
    m_user.Click(*m_time, POINT{4, 10}); // the hours
    m_user.Click(Get<TWinControl>(u"TitleEdit"));
    // The hours were selected before the focus left. The result of 59 shows that this press steps
    // the seconds again, as an hour's step down from 60 would fall below zero.
    PressButton(false);
    EXPECT_EQ(m_time->TotalSec(), 59);
    EXPECT_EQ(m_time->SectionAtCaret(), TLxCustomTimeSpinEdit::ssSec);
}

} // namespace
