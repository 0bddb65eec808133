// The standard controls over their windows: edit and memo (typing, styles,
// colours, lines), list box and combo box (items before and after the window
// exists, events from notifications, owner draw through the canvas).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/TypInfo.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

// Form with an edit and a memo, shown in the constructor, so their windows exist when a test
// begins. Both controls take the form as owner in their initialisers, which is why form is
// declared first; deleting it frees them too.
struct EditForm {
    EditForm()
    {
        form->SetBounds(50, 50, 320, 240);
        edit->SetParent(form);
        edit->SetBounds(8, 8, 200, 22);
        memo->SetParent(form);
        memo->SetBounds(8, 40, 200, 80);
        form->Show();
    }
    ~EditForm() { delete form; }
    TForm* form = new TForm(Application(), 0);
    TEdit* edit = new TEdit(form);
    TMemo* memo = new TMemo(form);
};

TEST(StdCtrlsTest, EditTypingFiresOnChangeAndKeysCanBeFiltered)
{
    EditForm f;
    std::vector<String> changes;
    // Stores the text as it is when the event fires, so the list shows each intermediate state and
    // not just the last.
    f.edit->OnChange = [&](TObject*) { changes.push_back(f.edit->Text()); };
    // OnKeyPress runs before the edit's own handling and can swallow a key.
    f.edit->OnKeyPress = [](TObject*, WCHAR& key) {
        // The key comes by reference, and setting it to 0 drops the character.
        if (key == u'x') key = 0;
    };
    f.edit->SetFocus();
    // Arrow keys are the edit's, not the form's dialog keys.
    EXPECT_NE(f.edit->Perform(CM_WANTSPECIALKEY, VK_LEFT, 0), 0);
    // A result other than zero claims the key for the control. The single-line edit leaves Return
    // to the form, while the memo claims it for line breaks.
    EXPECT_EQ(f.edit->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 0);
    EXPECT_NE(f.memo->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 0);
    for (WCHAR c : std::u16string(u"axb")) SendMessageW(f.edit->Handle(), WM_CHAR, c, 0);
    EXPECT_EQ(f.edit->Text(), u"ab");
    // Three characters are sent but two changes arrive: the dropped x never alters the text.
    EXPECT_EQ(changes, (std::vector<String>{u"a", u"ab"}));
    EXPECT_TRUE(f.edit->Modified());

    f.edit->SetText(u"hello world");
    // Setting the text by code fires OnChange like typing does, but it clears Modified, which
    // marks edits by the user.
    EXPECT_FALSE(f.edit->Modified());
    EXPECT_EQ(changes.back(), u"hello world");
    // Positions count from 0: start 6 with length 5 covers "world", and replacing it with "there"
    // keeps the length at 11.
    f.edit->SetSelStart(6);
    f.edit->SetSelLength(5);
    EXPECT_EQ(f.edit->SelText(), u"world");
    f.edit->SetSelText(u"there");
    EXPECT_EQ(f.edit->Text(), u"hello there");
    f.edit->SelectAll();
    EXPECT_EQ(f.edit->SelLength(), 11);
}

TEST(StdCtrlsTest, EditPropertiesBecomeStylesAndSurviveRecreation)
{
    EditForm f;
    f.edit->SetMaxLength(4);
    f.edit->SetCharCase(ecUpperCase);
    f.edit->SetPasswordChar(u'*');
    f.edit->SetFocus();
    for (WCHAR c : std::u16string(u"abcdef")) SendMessageW(f.edit->Handle(), WM_CHAR, c, 0);
    // Six characters are typed; the first four are turned into capitals and the limit keeps out
    // the rest. The password character affects the display and not Text().
    EXPECT_EQ(f.edit->Text(), u"ABCD");
    EXPECT_EQ(SendMessageW(f.edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), u'*');
    f.edit->SetAlignment(taRightJustify); // recreates the window
    // The mask picks out the bits under test, as the window has other styles too. The older
    // settings must be there along with the new alignment.
    EXPECT_EQ(GetWindowLongPtrW(f.edit->Handle(), GWL_STYLE) & (ES_RIGHT | ES_UPPERCASE | ES_PASSWORD),
              static_cast<LONG_PTR>(ES_RIGHT | ES_UPPERCASE | ES_PASSWORD));
    EXPECT_EQ(f.edit->Text(), u"ABCD");
    EXPECT_EQ(SendMessageW(f.edit->Handle(), EM_GETLIMITTEXT, 0, 0), 4);

    f.edit->SetReadOnly(true);
    // The text is already at its limit of 4 here, and the read-only state refuses typing as well.
    SendMessageW(f.edit->Handle(), WM_CHAR, 'z', 0);
    EXPECT_EQ(f.edit->Text(), u"ABCD");

    // Published, so that form files set them by name.
    const PropInfo* p = TEdit::Class().FindProperty(u"NumbersOnly");
    ASSERT_NE(p, nullptr);
}

TEST(StdCtrlsTest, EditColoursComeFromTheControl)
{
    EditForm f;
    f.edit->SetColor(clYellow);
    // An empty text leaves nothing but background at the points that are read.
    f.edit->SetText(u"");
    Application()->ProcessMessages();
    QImage shot = win32::GrabWindow(f.edit->Handle());
    EXPECT_EQ(shot.pixel(100, 10) & 0xFFFFFF, 0xFFFF00u);

    // Transparent: the edit leaves the background to what is already there.
    f.edit->SetTransparent(true);
    // Paints blue straight into the window, then has the edit paint again. FALSE keeps the
    // background from being erased, so an edit that filled its own would cover the blue. The blue
    // is 50 wide: x = 10 lies inside it, and x = 100 keeps the earlier yellow.
    HDC dc = GetDC(f.edit->Handle());
    RECT r{0, 0, 50, 50};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &r, blue);
    DeleteObject(blue);
    ReleaseDC(f.edit->Handle(), dc);
    InvalidateRect(f.edit->Handle(), nullptr, FALSE);
    UpdateWindow(f.edit->Handle());
    shot = win32::GrabWindow(f.edit->Handle());
    EXPECT_EQ(shot.pixel(100, 10) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(shot.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
}

TEST(StdCtrlsTest, MemoLinesWithAndWithoutWindow)
{
    // Has neither owner nor parent, so the lines live in the object alone and the test must delete
    // it. Text() joins them with CR LF and puts no break after the last.
    auto* memo = new TMemo(nullptr);
    memo->Lines()->Add(u"first");
    memo->Lines()->Add(u"second");
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Text(), u"first\r\nsecond");

    EditForm f;
    // Assign() copies the strings, so the source can be deleted straight away.
    f.memo->Lines()->Assign(memo->Lines());
    delete memo;
    f.memo->Lines()->Insert(1, u"middle");
    EXPECT_EQ(SendMessageW(f.memo->Handle(), EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(f.memo->Lines()->Get(1), u"middle");
    f.memo->Lines()->Delete(0);
    EXPECT_EQ(f.memo->Text(), u"middle\r\nsecond");
    EXPECT_THROW(f.memo->Lines()->Get(5), EListError);

    // Typing a line break where the caret is.
    f.memo->SetFocus();
    SendMessageW(f.memo->Handle(), EM_SETSEL, 6, 6);
    SendMessageW(f.memo->Handle(), WM_CHAR, VK_RETURN, 0);
    SendMessageW(f.memo->Handle(), WM_CHAR, 'x', 0);
    EXPECT_EQ(f.memo->Lines()->Count(), 3);
    EXPECT_EQ(f.memo->Lines()->Get(1), u"x");
    EXPECT_EQ(f.memo->CaretPos().y, 1);
    EXPECT_EQ(f.memo->CaretPos().x, 1);

    // Without WantReturns, Enter is not the memo's.
    f.memo->SetWantReturns(false);
    SendMessageW(f.memo->Handle(), WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(f.memo->Lines()->Count(), 3);
}

// Returns the colour at a point in the control's client area as 0xRRGGBB. Pending messages and
// painting are finished first, or the surface could still show an older state. The pixel is looked
// up in the root window's coordinates, so the point is mapped from the control to its root.
QRgb SurfacePixel(TWinControl* c, int x, int y)
{
    Application()->ProcessMessages();
    UpdateWindow(GetAncestor(c->Handle(), GA_ROOT));
    POINT p{x, y};
    MapWindowPoints(c->Handle(), GetAncestor(c->Handle(), GA_ROOT), &p, 1);
    return win32::WindowSurface(c->Handle())->pixel(p.x, p.y) & 0x00FFFFFF;
}

// The form has no border, so no frame lies between its corner and its client area when
// SurfacePixel maps points. It is returned hidden, and the caller has to delete it, which frees
// the controls it owns.
TForm* MakeForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 200);
    return form;
}

TEST(StdCtrlsTest, ListBoxItemsEventsAndOwnerDraw)
{
    TForm* form = MakeForm();
    auto* list = new TListBox(form);
    list->Items()->Add(u"one"); // kept until the window exists
    list->Items()->Add(u"two");
    list->SetItemIndex(1);
    list->SetBounds(10, 10, 120, 100);
    list->SetParent(form);
    form->Show();
    ASSERT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->Items()->Get(1), u"two");
    EXPECT_EQ(list->ItemIndex(), 1); // chosen before the window existed
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    RECT r = list->ItemRect(0);
    // Two pixels below the top of row 0; the press and release together must count as one click.
    SendMessageW(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, r.top + 2));
    SendMessageW(list->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, r.top + 2));
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(clicks, 1);
    // One pixel past the bottom of row 0 belongs to row 1. At y = 90 there is no item, and with
    // true as the second argument the answer is -1 and not a nearby index.
    EXPECT_EQ(list->ItemAtPos(POINT{5, r.bottom + 1}, true), 1);
    EXPECT_EQ(list->ItemAtPos(POINT{5, 90}, true), -1);

    // Owner draw: heights and painting through the events, items kept across re-creation.
    std::vector<int> drawn;
    // Item 0 is 20 high and item 1 is 20 + 10 = 30, so item 1 runs from 20 to 50. The handler is
    // set before the style, because the heights are asked for when the new window receives its
    // items.
    list->OnMeasureItem = [](TWinControl*, int index, int& height) { height = 20 + index * 10; };
    list->OnDrawItem = [&](TWinControl* c, int index, const RECT& rect, TOwnerDrawState) {
        drawn.push_back(index);
        // The cast holds because this handler is attached to a list box and to nothing else.
        TCanvas* canvas = static_cast<TListBox*>(c)->Canvas();
        canvas->Brush()->SetColor(index == 0 ? clRed : clLime);
        canvas->FillRect(rect);
    };
    list->SetStyle(lbOwnerDrawVariable);
    EXPECT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->ItemIndex(), 0); // kept across the re-creation
    r = list->ItemRect(1);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom, 50);
    // y = 35 falls in item 1, which the handler fills with lime.
    EXPECT_EQ(SurfacePixel(list, 60, 35), 0x00FF00u);
    EXPECT_FALSE(drawn.empty());
    delete form;
}

TEST(StdCtrlsTest, ListBoxDoubleClickFiresOnce)
{
    TForm* form = MakeForm();
    auto* list = new TListBox(form);
    list->Items()->Add(u"one");
    list->Items()->Add(u"two");
    list->SetBounds(10, 10, 120, 100);
    list->SetParent(form);
    form->Show();
    int doubleClicks = 0;
    list->OnDblClick = [&](TObject*) { ++doubleClicks; };
    const RECT r = list->ItemRect(1);
    const LPARAM at = MAKELPARAM(5, r.top + 2);
    // The full message sequence of a double click: the second press arrives as WM_LBUTTONDBLCLK
    // instead of another WM_LBUTTONDOWN.
    SendMessageW(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list->Handle(), WM_LBUTTONUP, 0, at);
    SendMessageW(list->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageW(list->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(list->ItemIndex(), 1);
    delete form;
}

TEST(StdCtrlsTest, ComboBoxSelectsAndSizesItsList)
{
    TForm* form = MakeForm();
    auto* combo = new TComboBox(form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(10, 10, 150, 25);
    combo->SetParent(form);
    // Twelve entries are more than the list shows at once, which the height check below depends
    // on.
    for (int i = 0; i < 12; ++i) combo->Items()->Add(u"Entry " + base::IntToWStr(i));
    form->Show();
    // The height is that of the closed box; the list that drops down does not count.
    EXPECT_LT(combo->Height(), 30);
    std::vector<String> events;
    combo->OnDropDown = [&](TObject*) { events.push_back(u"drop"); };
    combo->OnCloseUp = [&](TObject*) { events.push_back(u"close"); };
    combo->OnSelect = [&](TObject*) { events.push_back(u"select"); };
    combo->SetDroppedDown(true);
    EXPECT_TRUE(combo->DroppedDown());
    COMBOBOXINFO info;
    // The drop-down list is a window of its own, and its handle is needed to measure it and to
    // click in it.
    SendMessageW(combo->Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT lr;
    GetWindowRect(info.hwndList, &lr);
    int itemHeight = static_cast<int>(SendMessageW(combo->Handle(), CB_GETITEMHEIGHT, 0, 0));
    // Eight of the twelve entries are visible, and the 2 extra pixels are the border above and
    // below.
    EXPECT_EQ(lr.bottom - lr.top, 8 * itemHeight + 2); // DropDownCount items
    // Two pixels into the fourth row, which is index 3.
    SendMessageW(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 3 * itemHeight + 2));
    SendMessageW(info.hwndList, WM_LBUTTONUP, 0, MAKELPARAM(10, 3 * itemHeight + 2));
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(combo->GetText(), u"Entry 3");
    // The list closes before the selection is reported, so an OnSelect handler already finds it
    // closed.
    EXPECT_EQ(events, (std::vector<String>{u"drop", u"close", u"select"}));
    // The search ignores case: "entry 7" finds "Entry 7".
    EXPECT_EQ(combo->Items()->IndexOf(u"entry 7"), 7);
    delete form;
}

TEST(StdCtrlsTest, ListColoursComeFromTheControl)
{
    TForm* form = MakeForm();
    auto* list = new TListBox(form);
    // Set before the window exists, so the colour has to be applied when the list is first
    // painted.
    list->SetColor(clYellow);
    list->SetBounds(10, 10, 120, 100);
    list->SetParent(form);
    form->Show();
    EXPECT_EQ(SurfacePixel(list, 60, 80), 0xFFFF00u); // below the (no) items
    delete form;
}

} // namespace
