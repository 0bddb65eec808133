/*
 * Exercises shortcut texts, popup menus, owner-drawn items and a form's menu bar, comparing the
 * menu objects with what the Win32 menu calls report. Popup() returns after the menu has closed,
 * so the key presses that steer it are handed to WhenMenuShows beforehand and the results are
 * checked afterwards. Items made by Item() append their caption to a vector when clicked, which
 * shows both which handlers ran and in what order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win32/Surface.h"
#include "testing/MenuKeys.h"

using namespace vcl;

using testsupport::Press;
using testsupport::WhenMenuShows;

namespace {

// Makes an item that belongs to owner but sits in no menu until the caller adds it. The click
// handler holds its own copy of the caption but a bare pointer to clicks, so that vector must live
// as long as the item can be clicked.
TMenuItem* Item(TComponent* owner, const String& caption, std::vector<String>* clicks = nullptr)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    if (clicks) item->OnClick = [clicks, caption](TObject*) { clicks->push_back(caption); };
    return item;
}

TEST(MenusTest, ShortCutText)
{
    // Modifiers are a bit set built from shifts, and function keys have consecutive codes, so
    // VK_F1 + 4 is F5.
    const std::pair<TShortCut, String> cases[] = {
        {ShortCut('S', 1u << ssCtrl), u"Ctrl+S"},
        {ShortCut(VK_DELETE, 0), u"Del"},
        {ShortCut(VK_F1 + 4, (1u << ssShift) | (1u << ssAlt)), u"Shift+Alt+F5"},
        {ShortCut(VK_RETURN, 1u << ssCtrl), u"Ctrl+Enter"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(ShortCutToText(s), text);
}

TEST(MenusTest, PopupItemsCarryStateAndClickAfterChoice)
{
    std::vector<String> clicks;
    TPopupMenu popup(nullptr);
    auto* open = Item(&popup, u"&Open", &clicks);
    open->SetShortCut(ShortCut('O', 1u << ssCtrl));
    popup.Items()->Add(open);
    // The caption "-" makes a separator, which takes a position too: Open is 0, the separator 1,
    // Small 2, Large 3 and Off 4.
    popup.Items()->Add(Item(&popup, u"-"));
    auto* small = Item(&popup, u"Small", &clicks);
    auto* large = Item(&popup, u"Large", &clicks);
    small->SetRadioItem(true);
    large->SetRadioItem(true);
    popup.Items()->Add(small);
    popup.Items()->Add(large);
    small->SetChecked(true);
    large->SetChecked(true);
    EXPECT_FALSE(small->Checked()) << "one radio item of a group is checked";
    auto* off = Item(&popup, u"Off", &clicks);
    off->SetEnabled(false);
    popup.Items()->Add(off);

    HMENU h = popup.Handle();
    ASSERT_EQ(GetMenuItemCount(h), 5);
    WCHAR text[32] = {};
    MENUITEMINFOW info;
    info.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    info.dwTypeData = text;
    info.cch = 32;
    GetMenuItemInfoW(h, 0, TRUE, &info);
    // The shortcut is joined to the caption behind a tab, the usual Win32 way to right-align it.
    EXPECT_EQ(std::u16string(text), u"&Open\tCtrl+O");
    GetMenuItemInfoW(h, 3, TRUE, &info);
    EXPECT_EQ(info.fType & MFT_RADIOCHECK, MFT_RADIOCHECK);
    EXPECT_EQ(info.fState & MFS_CHECKED, MFS_CHECKED);
    GetMenuItemInfoW(h, 4, TRUE, &info);
    EXPECT_EQ(info.fState & MFS_GRAYED, MFS_GRAYED);

    bool popped = false;
    popup.OnPopup = [&](TObject*) { popped = true; };
    // The first Down highlights Open, the second passes over the separator to Small, and Return
    // chooses it.
    WhenMenuShows([](QWidget* w) {
        Press(w, Qt::Key_Down);
        Press(w, Qt::Key_Down);
        Press(w, Qt::Key_Return);
    });
    popup.Popup(100, 100);
    EXPECT_TRUE(popped);
    EXPECT_EQ(clicks, std::vector<String>{u"Small"});
}

TEST(MenusTest, OwnerDrawnItemsUseTheirEvents)
{
    TPopupMenu popup(nullptr);
    popup.SetOwnerDraw(true);
    auto* item = Item(&popup, u"Painted");
    std::vector<bool> selections;
    // The width arrives with a value that is added to, while the height is replaced outright.
    item->OnMeasureItem = [](TObject*, TCanvas*, int& w, int& h) {
        w += 40;
        h = 28;
    };
    item->OnDrawItem = [&](TObject*, TCanvas* canvas, RECT r, bool selected) {
        selections.push_back(selected);
        canvas->Brush()->SetColor(clLime);
        canvas->FillRect(r);
    };
    popup.Items()->Add(item);
    popup.Items()->Add(Item(&popup, u"Default look"));
    QImage shown;
    // The picture has to be taken while the item is highlighted; Escape then closes the menu so
    // that Popup() can return.
    WhenMenuShows([&](QWidget* w) {
        Press(w, Qt::Key_Down);
        shown = w->grab().toImage();
        Press(w, Qt::Key_Escape);
    });
    popup.Popup(50, 50);
    ASSERT_FALSE(selections.empty());
    EXPECT_TRUE(selections.back()) << "the first item is highlighted by the Down key";
    int lime = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) lime += (shown.pixel(x, y) & 0xFFFFFF) == 0x00FF00u;
    // A fully painted row has at least 40 x 28 = 1120 pixels, so 200 leaves ample room.
    EXPECT_GT(lime, 200);
    EXPECT_GE(shown.height(), 28 + 10);
}

TEST(MenusTest, MainMenuIsTheFormsMenuBar)
{
    std::vector<String> clicks;
    auto* form = new TForm(Application(), 0);
    form->SetBounds(40, 40, 320, 200);
    auto* menu = new TMainMenu(form);
    auto* file = Item(form, u"&File");
    // An item with children becomes a submenu of the bar; About has none and stays a command with
    // an identifier.
    file->Add(Item(form, u"&New", &clicks));
    menu->Items()->Add(file);
    menu->Items()->Add(Item(form, u"&About", &clicks));
    form->SetMenu(menu);
    form->Show();
    HMENU bar = GetMenu(form->Handle());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 1);

    // A command of the bar reaches the item's OnClick through the form.
    SendMessageW(form->Handle(), WM_COMMAND, GetMenuItemID(bar, 1), 0);
    EXPECT_EQ(clicks, std::vector<String>{u"&About"});

    // Changing the items rebuilds the bar.
    menu->Items()->Add(Item(form, u"&Help"));
    // The bar is fetched again rather than reusing the earlier handle, which the rebuild may have
    // replaced.
    EXPECT_EQ(GetMenuItemCount(GetMenu(form->Handle())), 3);
    delete form;
}

} // namespace
