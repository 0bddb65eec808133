// The skinned combo box: type-ahead in the list and edit styles, the
// drop-down size, owner draw, re-creation and the skinned field; the colour
// combo: population by style, Selected, "Custom..." through the colour
// dialog, and Style in form files.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "LxControls/LxButtons.h"
#include "LxControls/LxComboBox.h"
#include "ControlsFixture.h"
#include "vcl/TypInfo.h"

using namespace vcl;
using namespace lx;
using lxtest::PanelsFormTest;

namespace {

class ComboBoxTest : public PanelsFormTest {
protected:
    TLxComboBox& Burner() { return Get<TLxComboBox>(u"BurnerCombo"); }
    TLxComboBox& Title() { return Get<TLxComboBox>(u"TitleCombo"); }
    TLxColorCombox& Colour() { return Get<TLxColorCombox>(u"ColourCombo"); }
    // Focuses the combo (its edit part for the edit styles) and types.
    void TypeInto(TLxCustomComboBox& combo, const std::u16string& text)
    {
        if (!combo.HasFocus()) {
            combo.SetFocus();
            m_user.WaitIdle();
        }
        m_user.Type(text);
    }
    std::pair<int, int> EditSelection(TLxCustomComboBox& combo)
    {
        DWORD start = 0, end = 0;
        SendMessageW(combo.EditHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {static_cast<int>(start), static_cast<int>(end)};
    }
    static int ListHeight(TLxCustomComboBox& combo)
    {
        RECT r{};
        GetWindowRect(combo.ListHandle(), &r);
        return r.bottom - r.top;
    }
};

TEST_F(ComboBoxTest, ListStyleTypeAheadCollectsQuickKeysAndRestartsAfterThePause)
{
    TLxComboBox& combo = Burner(); // Burn, Build, Bake
    int selects = 0;
    combo.OnSelect = [&](TObject*) { ++selects; };
    combo.SetItemIndex(2);
    const struct {
        const char16_t* typed;
        bool pauseFirst;
        int index;
        const char16_t* filter;
    } steps[] = {
        {u"bu", false, 0, u"bu"}, // b and u quickly: Burn, the first item starting with "bu"
        {u"i", false, 1, u"bui"}, // still within the delay: Build
        {u"b", true, 0, u"b"},    // after the pause "b" alone: Burn again
        {u"x", false, 0, u"b"},   // nothing starts with "bx": the selection and filter stay
    };
    combo.SetAutoCompleteDelay(150);
    for (const auto& s : steps) {
        SCOPED_TRACE(testsupport::ScriptedUser::Narrow(s.typed));
        if (s.pauseFirst) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TypeInto(combo, s.typed);
        EXPECT_EQ(combo.ItemIndex(), s.index);
        EXPECT_EQ(combo.Filter(), s.filter);
    }
    EXPECT_EQ(selects, 3);
    EXPECT_EQ(combo.Text(), u"Burn");
}

TEST_F(ComboBoxTest, EditStyleTypeAheadCompletesWithTheRestSelectedAndBackspaceRemovesIt)
{
    TLxComboBox& combo = Title(); // Burn, Build, Holiday 2026, Summer, Wedding
    int changes = 0;
    combo.OnChange = [&](TObject*) { ++changes; };
    combo.SetText(u"");
    // The typed text stays as typed; the rest of the item follows, selected.
    const struct {
        const char16_t* typed;
        const char16_t* text;
        int index;
        std::pair<int, int> selection;
    } steps[] = {
        {u"b", u"burn", 0, {1, 4}},
        {u"u", u"burn", 0, {2, 4}},
        {u"i", u"build", 1, {3, 5}},
        {u"z", u"buiz", 1, {4, 4}}, // no item: the edit takes the key as it is
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testsupport::ScriptedUser::Narrow(s.typed));
        TypeInto(combo, s.typed);
        EXPECT_EQ(combo.Text(), s.text);
        EXPECT_EQ(combo.ItemIndex(), s.index);
        EXPECT_EQ(EditSelection(combo), s.selection);
    }
    m_user.Key(Qt::Key_Backspace); // no selection: one character before the caret goes
    EXPECT_EQ(combo.Text(), u"bui");
    TypeInto(combo, u"l");
    EXPECT_EQ(combo.Text(), u"build");
    changes = 0;
    m_user.Key(Qt::Key_Backspace); // the selected rest goes
    EXPECT_EQ(combo.Text(), u"buil");
    EXPECT_EQ(EditSelection(combo), std::make_pair(4, 4));
    EXPECT_EQ(changes, 1);
}

TEST_F(ComboBoxTest, AutoDropDownOpensAndAutoCloseUpClosesOnAWholeItem)
{
    TLxComboBox& combo = Burner();
    combo.SetAutoDropDown(true);
    combo.SetAutoCloseUp(true);
    TypeInto(combo, u"ba");
    EXPECT_TRUE(combo.DroppedDown());
    EXPECT_EQ(combo.ItemIndex(), 2);
    TypeInto(combo, u"ke"); // "bake" is a whole item (found without regard to case)
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.Text(), u"Bake");
}

TEST_F(ComboBoxTest, TheDroppedListFitsTheItemsUpToDropDownCount)
{
    TLxComboBox& combo = Burner();
    const int itemHeight = combo.GetItemHeight();
    const struct {
        int items, dropDownCount, shown;
    } cases[] = {{3, 8, 3}, {0, 8, 1}, {12, 8, 8}, {12, 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, count " << c.dropDownCount);
        combo.Items()->Clear();
        for (int i = 0; i < c.items; ++i)
            combo.Items()->Add(u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
        combo.SetDropDownCount(c.dropDownCount);
        combo.SetDroppedDown(true);
        m_user.WaitIdle();
        EXPECT_EQ(ListHeight(combo), c.shown * itemHeight + 2);
        combo.SetDroppedDown(false);
    }
}

TEST_F(ComboBoxTest, RecreatingTheWindowKeepsItemsIndexAndTypeAhead)
{
    TLxComboBox& combo = Title();
    combo.SetItemIndex(3);
    combo.SetText(u"Summer holiday");
    combo.SetSorted(true); // a new window
    EXPECT_EQ(combo.Items()->Count(), 5);
    EXPECT_EQ(combo.ItemIndex(), 3);
    EXPECT_EQ(combo.Text(), u"Summer holiday");
    ASSERT_NE(combo.EditHandle(), nullptr);
    combo.SetText(u"");
    TypeInto(combo, u"W");
    EXPECT_EQ(combo.Text(), u"Wedding");
}

TEST_F(ComboBoxTest, OwnerDrawDrawsTheFieldAndTheItemsThroughOnDrawItem)
{
    auto& drive = Get<TLxComboBox>(u"DriveCombo");
    std::vector<std::pair<int, bool>> drawn; // index, drawn in the closed field
    drive.OnDrawItem = [&](TWinControl*, int index, const RECT&, TOwnerDrawState state) {
        drawn.push_back({index, (state & odComboBoxEdit) != 0});
    };
    drive.SetItemIndex(1);
    drive.Repaint();
    m_user.WaitIdle();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), std::make_pair(1, true));
    drawn.clear();
    drive.SetDroppedDown(true);
    m_user.WaitIdle();
    std::vector<int> listed;
    for (auto [index, field] : drawn)
        if (!field) listed.push_back(index);
    EXPECT_EQ(listed, (std::vector<int>{0, 1, 2}));
    drive.SetDroppedDown(false);
}

TEST_F(ComboBoxTest, TheSkinPaintsFieldAndButtonAndShowsBehindAColourlessEdit)
{
    TLxComboBox& combo = Title();
    ASSERT_NE(combo.SkinItem(), nullptr);
    ASSERT_NE(combo.ListHandle(), nullptr);
    EXPECT_EQ(combo.ListScrollBar()->Handle(), combo.ListHandle());
    const RECT button = combo.ButtonRect();
    // The chevron is drawn in the button: some pixel there is dark.
    QImage shown = m_user.Pixels(combo);
    int dark = 0;
    for (int y = button.top; y < button.bottom; ++y)
        for (int x = button.left; x < button.right; ++x)
            if (qGray(shown.pixel(x, y)) < 160) ++dark;
    EXPECT_GT(dark, 3);
    // The edit part's own background is the colour; without one it is the skin's field.
    const int x = button.left - 6, y = combo.Height() / 2;
    combo.SetColor(clRed);
    combo.Repaint();
    EXPECT_EQ(m_user.Pixel(combo, x, y) & 0xFFFFFF, 0xFF0000u);
    combo.SetColor(clNone);
    combo.Repaint();
    EXPECT_EQ(m_user.Pixel(combo, x, y), m_user.Pixel(Burner(), x, y));
}

TEST_F(ComboBoxTest, TheButtonTurnsHotUnderThePointer)
{
    TLxComboBox& combo = Burner();
    const RECT button = combo.ButtonRect();
    m_user.MoveTo(combo, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    EXPECT_TRUE(combo.ButtonHot());
    m_user.MoveTo(combo, POINT{10, 5});
    EXPECT_FALSE(combo.ButtonHot());
}

// ---- colour combo ----

TColorBoxStyle Styles(std::initializer_list<TColorBoxStyles> s)
{
    return ColorBoxStyle(s);
}

TEST_F(ComboBoxTest, ColourListsFollowTheStyle)
{
    TLxColorCombox& colour = Colour();
    colour.SetStyle(Styles({cbStandardColors}));
    colour.OnGetColors = [](TLxCustomColorCombBox*, TStrings* items) {
        items->AddObject(u"Brand", reinterpret_cast<TObject*>(static_cast<intptr_t>(0x00123456)));
    };
    const struct {
        TColorBoxStyle style;
        int count;
        const char16_t* first;
        bool enabled;
        const char16_t* contains;
    } cases[] = {
        // As the program's forms set it: Custom..., 16 + 4 colours, the system
        // colours with Default but without None, then what OnGetColors adds.
        {Styles({cbStandardColors, cbExtendedColors, cbSystemColors, cbIncludeDefault, cbCustomColor, cbCustomColors}),
         1 + 16 + 4 + 31 + 1, u"Custom...", true, u"clDefault"},
        {Styles({cbStandardColors}), 16, u"clBlack", true, u"clWhite"},
        {Styles({cbExtendedColors, cbPrettyNames}), 4, u"Money Green", true, u"Medium Gray"},
        {Styles({cbSystemColors}), 30, u"clActiveBorder", true, u"clWindowText"},
        {Styles({cbSystemColors, cbIncludeNone, cbIncludeDefault, cbPrettyNames}), 32, u"Active Border", true,
         u"Gradient Active Caption"},
        {Styles({cbCustomColors}), 1, u"Brand", true, u"Brand"},
        {Styles({cbPrettyNames}), 0, nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        colour.SetStyle(c.style);
        EXPECT_EQ(colour.Items()->Count(), c.count);
        EXPECT_EQ(colour.Enabled(), c.enabled);
        if (c.first) {
            EXPECT_EQ(colour.Items()->Get(0), c.first);
        }
        if (c.contains) {
            EXPECT_GE(colour.Items()->IndexOf(c.contains), 0);
        }
    }
    colour.SetStyle(Styles({cbSystemColors, cbIncludeNone}));
    EXPECT_EQ(colour.Colors(colour.Items()->IndexOf(u"clNone")), clNone);
    EXPECT_EQ(colour.Items()->IndexOf(u"clDefault"), -1);
}

TEST_F(ComboBoxTest, SelectedFindsTheColourOrPutsItIntoTheCustomItem)
{
    TLxColorCombox& colour = Colour(); // Custom... first, then the standard colours
    const int red = colour.Items()->IndexOf(u"clRed");
    ASSERT_EQ(red, 10);
    colour.SetSelected(0x00ABCDEF); // in no entry: the custom item takes it
    EXPECT_EQ(colour.ItemIndex(), 0);
    EXPECT_EQ(colour.Colors(0), 0x00ABCDEF);
    EXPECT_EQ(colour.Selected(), 0x00ABCDEF);
    colour.SetSelected(clRed);
    EXPECT_EQ(colour.ItemIndex(), red);
    colour.SetSelected(0x00112233); // the custom item takes the next unknown colour
    EXPECT_EQ(colour.Colors(0), 0x00112233);
    colour.SetItemIndex(-1);
    EXPECT_EQ(colour.Selected(), kNoColorSelected);
}

TEST_F(ComboBoxTest, SelectingAColourThatItemZeroAlsoHoldsPrefersTheListEntry)
{
    TLxColorCombox& colour = Colour();
    colour.SetSelected(0x00ABCDEF);
    // Item 0 now holds clRed as well as the standard entry.
    colour.Items()->PutObject(0, reinterpret_cast<TObject*>(static_cast<intptr_t>(clRed)));
    colour.SetSelected(clRed);
    EXPECT_EQ(colour.ItemIndex(), colour.Items()->IndexOf(u"clRed"));
}

class ColourDialogTest : public ComboBoxTest {
protected:
    // Opens the list on "Custom..." and picks it with Enter, as the keyboard does.
    void PickCustomFromTheList()
    {
        TLxColorCombox& colour = Colour();
        colour.SetItemIndex(0);
        colour.SetFocus();
        m_user.WaitIdle();
        colour.SetDroppedDown(true);
        m_user.WaitIdle();
        m_user.Key(Qt::Key_Return);
    }
};

TEST_F(ColourDialogTest, CustomFromTheListAsksTheDialogAndSelectsWhatItAnswers)
{
    TLxColorCombox& colour = Colour();
    colour.SetSelected(0x00DE6F2F);
    int selects = 0;
    colour.OnSelect = [&](TObject*) { ++selects; };
    win32::PromptAnswer answer;
    answer.result = IDOK;
    answer.fields[u"Color"] = u"#ff8000";
    m_user.AnswerNextPrompt(u"Color", answer);
    PickCustomFromTheList();
    ASSERT_EQ(m_user.PromptsSeen().size(), 1u);
    const win32::Prompt& shown = m_user.PromptsSeen().front();
    EXPECT_EQ(shown.fields.at(u"Color"), u"#2f6fde"); // the dialog starts with the custom colour
    EXPECT_EQ(shown.fields.at(u"CustomColors").substr(0, 7), u"#2f6fde");
    EXPECT_EQ(colour.Colors(0), 0x000080FF);
    EXPECT_EQ(colour.Selected(), 0x000080FF);
    EXPECT_EQ(selects, 1);
}

TEST_F(ColourDialogTest, CancellingTheDialogFiresNoSelect)
{
    TLxColorCombox& colour = Colour();
    colour.SetSelected(0x00DE6F2F);
    int selects = 0;
    colour.OnSelect = [&](TObject*) { ++selects; };
    win32::PromptAnswer answer;
    answer.result = IDCANCEL;
    m_user.AnswerNextPrompt(u"Color", answer);
    PickCustomFromTheList();
    EXPECT_EQ(m_user.PromptsSeen().size(), 1u);
    EXPECT_EQ(selects, 0);
    EXPECT_EQ(colour.Colors(0), 0x00DE6F2F);
}

TEST_F(ColourDialogTest, EnterOnTheCustomItemAsksTheDialog)
{
    TLxColorCombox& colour = Colour();
    colour.SetSelected(0x00DE6F2F);
    int selects = 0;
    colour.OnSelect = [&](TObject*) { ++selects; };
    win32::PromptAnswer answer;
    answer.result = IDOK;
    answer.fields[u"Color"] = u"#102030";
    m_user.AnswerNextPrompt(u"Color", answer);
    colour.SetFocus();
    m_user.WaitIdle();
    m_user.Key(Qt::Key_Return);
    EXPECT_EQ(m_user.PromptsSeen().size(), 1u);
    EXPECT_EQ(colour.Colors(0), 0x00302010);
    EXPECT_EQ(selects, 1);
}

// A form that sets the declared default Style (which adds the system
// colours to what a new control starts with) reloads with it.
TEST(ColourComboFormFile, StyleReadsBackAsWritten)
{
    RegisterControlClasses();
    for (TColorBoxStyle style : {Styles({cbStandardColors, cbExtendedColors, cbSystemColors}),
                                 TLxCustomColorCombBox::kInitialStyle, Styles({cbCustomColor, cbPrettyNames})}) {
        SCOPED_TRACE(testing::Message() << "style " << style);
        TForm source(nullptr);
        source.SetName(u"ColourForm");
        auto* combo = new TLxColorCombox(&source);
        combo->SetName(u"Colour1");
        combo->SetParent(&source);
        combo->SetStyle(style);
        combo->SetSelected(clRed);
        TMemoryStream stream;
        TWriter(&stream).WriteRootComponent(&source);
        stream.SetPosition(0);
        TForm target(nullptr);
        TReader(&stream).ReadRootComponent(&target);
        auto* read = dynamic_cast<TLxColorCombox*>(target.FindComponent(u"Colour1"));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Style(), style);
        EXPECT_EQ(read->Selected(), clRed);
    }
}

} // namespace
