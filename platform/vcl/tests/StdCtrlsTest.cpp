// TListBox and TComboBox over their windows: items before and after the
// window exists, events from notifications, owner draw through the canvas.
#include <gtest/gtest.h>

#include <vector>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "base/WString.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

QRgb SurfacePixel(TWinControl* c, int x, int y)
{
    Application()->ProcessMessages();
    UpdateWindow(GetAncestor(c->Handle(), GA_ROOT));
    POINT p{x, y};
    MapWindowPoints(c->Handle(), GetAncestor(c->Handle(), GA_ROOT), &p, 1);
    return win32::WindowSurface(c->Handle())->pixel(p.x, p.y) & 0x00FFFFFF;
}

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
    list->Items()->Add(u"one");   // kept until the window exists
    list->Items()->Add(u"two");
    list->SetItemIndex(1);
    list->SetBounds(10, 10, 120, 100);
    list->SetParent(form);
    form->Show();
    ASSERT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->Items()->Get(1), u"two");
    EXPECT_EQ(list->ItemIndex(), 1);   // chosen before the window existed
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    RECT r = list->ItemRect(0);
    SendMessageW(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, r.top + 2));
    SendMessageW(list->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, r.top + 2));
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->ItemAtPos(POINT{5, r.bottom + 1}, true), 1);
    EXPECT_EQ(list->ItemAtPos(POINT{5, 90}, true), -1);

    // Owner draw: heights and painting through the events, items kept across re-creation.
    std::vector<int> drawn;
    list->OnMeasureItem = [](TWinControl*, int index, int& height) { height = 20 + index * 10; };
    list->OnDrawItem = [&](TWinControl* c, int index, const RECT& rect, TOwnerDrawState) {
        drawn.push_back(index);
        TCanvas* canvas = static_cast<TListBox*>(c)->Canvas();
        canvas->Brush()->SetColor(index == 0 ? clRed : clLime);
        canvas->FillRect(rect);
    };
    list->SetStyle(lbOwnerDrawVariable);
    EXPECT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->ItemIndex(), 0);   // kept across the re-creation
    r = list->ItemRect(1);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_EQ(SurfacePixel(list, 60, 35), 0x00FF00u);
    EXPECT_FALSE(drawn.empty());
    delete form;
}

TEST(StdCtrlsTest, ComboBoxSelectsAndSizesItsList)
{
    TForm* form = MakeForm();
    auto* combo = new TComboBox(form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(10, 10, 150, 25);
    combo->SetParent(form);
    for (int i = 0; i < 12; ++i)
        combo->Items()->Add(u"Entry " + base::IntToWStr(i));
    form->Show();
    EXPECT_LT(combo->Height(), 30);
    std::vector<String> events;
    combo->OnDropDown = [&](TObject*) { events.push_back(u"drop"); };
    combo->OnCloseUp = [&](TObject*) { events.push_back(u"close"); };
    combo->OnSelect = [&](TObject*) { events.push_back(u"select"); };
    combo->SetDroppedDown(true);
    EXPECT_TRUE(combo->DroppedDown());
    COMBOBOXINFO info;
    SendMessageW(combo->Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT lr;
    GetWindowRect(info.hwndList, &lr);
    int itemHeight = static_cast<int>(SendMessageW(combo->Handle(), CB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(lr.bottom - lr.top, 8 * itemHeight + 2);   // DropDownCount items
    SendMessageW(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 3 * itemHeight + 2));
    SendMessageW(info.hwndList, WM_LBUTTONUP, 0, MAKELPARAM(10, 3 * itemHeight + 2));
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(combo->GetText(), u"Entry 3");
    EXPECT_EQ(events, (std::vector<String>{u"drop", u"close", u"select"}));
    EXPECT_EQ(combo->Items()->IndexOf(u"entry 7"), 7);
    delete form;
}

} // namespace
