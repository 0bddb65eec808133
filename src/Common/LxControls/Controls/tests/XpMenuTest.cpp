// The flat menu painters: the colours an item is painted in by its state,
// the radio dot, the measured width, which menus a form hands to which
// painter, a freed menu leaving its painter, and the menus a person opens by
// mouse and by keys painted by the painters.
#include <gtest/gtest.h>

#include <memory>

#include "LxControls/XpMenu.h"
#include "ScriptedUser.h"
#include "testing/MenuKeys.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "win32/Surface.h"

using namespace vcl;
using namespace lx;

namespace {

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

// Text drawing needs the application (and its fonts) to exist.
class XpMenuTest : public ::testing::Test {
protected:
    void SetUp() override { win32::EnsureApplication(); }
};

COLORREF PixelAt(TBitmap& bitmap, int x, int y)
{
    return GetPixel(bitmap.Canvas()->Handle(), x, y);
}

TEST_F(XpMenuTest, ItemColoursFollowEnabledAndSelected)
{
    TXpMenu painter(nullptr);
    painter.SelectedColor = 0x00FF6F6F;
    const struct {
        bool enabled, selected;
        TColor edge, inside, column;
    } cases[] = {
        {true, true, clGray, 0x00FF6F6F, 0x00FF6F6F},
        {true, false, clBtnFace, 0xFBFEFF, clBtnFace},
        {false, true, clBtnFace, 0xFBFEFF, clBtnFace}, // a disabled item never lights up
        {false, false, clBtnFace, 0xFBFEFF, clBtnFace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " selected " << c.selected);
        TBitmap bitmap;
        bitmap.SetSize(120, 24);
        TMenuItem item(nullptr);
        item.SetEnabled(c.enabled);
        painter.DrawItem(&item, bitmap.Canvas(), RECT{0, 0, 120, 24}, c.selected);
        EXPECT_EQ(PixelAt(bitmap, 119, 0), ColorToRGB(c.edge == clBtnFace ? 0xFBFEFF : c.edge));
        EXPECT_EQ(PixelAt(bitmap, 60, 12), ColorToRGB(c.inside));
        EXPECT_EQ(PixelAt(bitmap, 5, 12), ColorToRGB(c.column));
    }
}

TEST_F(XpMenuTest, CheckedRadioItemsGetADotAndWidthGrowsByTheColumn)
{
    TXpMenu painter(nullptr);
    const struct {
        bool radio, checked, dot;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        TBitmap bitmap;
        bitmap.SetSize(120, 24);
        TMenuItem item(nullptr);
        item.SetRadioItem(c.radio);
        item.SetChecked(c.checked);
        painter.DrawItem(&item, bitmap.Canvas(), RECT{0, 0, 120, 24}, false);
        // The dot spans 2d..4d with d = 24 / 6.
        EXPECT_EQ(PixelAt(bitmap, 12, 12) == ColorToRGB(clGray), c.dot);
    }
    int width = 50;
    painter.Tabwidth = 24;
    painter.MeasureItem(nullptr, width);
    EXPECT_EQ(width, 94);
}

TEST_F(XpMenuTest, FormMenusGoToTheirPaintersAndAFreedMenuIsLetGo)
{
    std::unique_ptr<TCustomForm, FormDeleter> form(new TForm(Application(), 0));
    auto* bar = new TMainMenu(form.get());
    auto* file = new TMenuItem(bar);
    file->SetCaption(u"File");
    bar->Items()->Add(file);
    auto* open = new TMenuItem(bar);
    open->SetCaption(u"Open");
    file->Add(open);
    auto* popup = new TPopupMenu(form.get());
    auto* copy = new TMenuItem(popup);
    popup->Items()->Add(copy);

    TXpAllMenu all(nullptr);
    all.ActiveFormChanged(form.get());
    EXPECT_EQ(all.MainPainter()->Menu(), nullptr); // inactive: nothing attached
    all.SetActive(true);
    all.SetSelectedColor(0x00FF6F6F);
    EXPECT_EQ(all.PopupPainter()->SelectedColor, 0x00FF6F6F);
    all.ActiveFormChanged(form.get());
    EXPECT_EQ(all.MainPainter()->Menu(), bar);
    EXPECT_EQ(all.PopupPainter()->Menu(), popup);
    EXPECT_TRUE(bar->OwnerDraw());
    EXPECT_TRUE(file->OnDrawItem);
    EXPECT_FALSE(file->OnMeasureItem); // menu-bar items keep their own size
    EXPECT_TRUE(open->OnMeasureItem);
    EXPECT_TRUE(copy->OnMeasureItem);
    delete popup;
    EXPECT_EQ(all.PopupPainter()->Menu(), nullptr);
    all.SetBackGroundColor(0x00F0FBFF);
    EXPECT_EQ(all.BackGroundColor(), 0x00F0FBFFu);
}

TMenuItem* Item(TComponent* owner, const String& caption, std::vector<String>& clicks)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    item->OnClick = [&clicks](TObject* sender) { clicks.push_back(static_cast<TMenuItem*>(sender)->Caption()); };
    return item;
}

// Counts the paintings of an item that reach its painter.
void CountDrawing(TMenuItem* item, int& count)
{
    ASSERT_TRUE(item->OnDrawItem) << "the item has no painter";
    item->OnDrawItem = [paint = item->OnDrawItem, &count](TObject* sender, TCanvas* canvas, RECT rect, bool selected) {
        ++count;
        paint(sender, canvas, rect, selected);
    };
}

// A person opens the form's bar menu with the mouse and with Alt and the
// arrow keys, and a popup menu with a right click: the painters draw the
// items that show, and the chosen items run.
TEST_F(XpMenuTest, MenusAPersonOpensArePaintedByThePainters)
{
    using namespace std::chrono_literals;
    testsupport::ScriptedUser user{5s};
    std::unique_ptr<TCustomForm, FormDeleter> form(new TForm(Application(), 0));
    form->SetName(u"MenuForm");
    form->SetCaption(u"Menus");
    form->SetBounds(80, 80, 320, 200);
    std::vector<String> clicks;
    auto* bar = new TMainMenu(form.get());
    auto* file = new TMenuItem(bar);
    file->SetCaption(u"&File");
    bar->Items()->Add(file);
    TMenuItem* open = Item(bar, u"&Open", clicks);
    TMenuItem* save = Item(bar, u"&Save", clicks);
    file->Add(open);
    file->Add(save);
    form->SetMenu(bar);
    TXpAllMenu all(nullptr);
    all.SetActive(true);
    all.ActiveFormChanged(form.get());
    // Popup menus made after the form became active are painted once ApplyToForm ran.
    auto* popup = new TPopupMenu(form.get());
    TMenuItem* copy = Item(popup, u"&Copy", clicks);
    popup->Items()->Add(copy);
    auto* other = new TPopupMenu(form.get());
    other->Items()->Add(Item(other, u"&Paste", clicks));
    EXPECT_FALSE(copy->OnDrawItem);
    all.ApplyToForm(form.get());
    EXPECT_EQ(all.PopupPainter()->Menu(), other);
    auto* tile = new TCustomControl(form.get());
    tile->SetName(u"Tile");
    tile->SetBounds(20, 20, 120, 60);
    tile->SetParent(form.get());
    tile->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b != mbRight) return;
        POINT at = tile->ClientToScreen(POINT{x, y});
        popup->Popup(at.x, at.y);
    };
    int openPaints = 0, savePaints = 0, copyPaints = 0;
    CountDrawing(open, openPaints);
    CountDrawing(save, savePaints);
    CountDrawing(copy, copyPaints);
    form->Show();
    // The painters take a form's menus over once it is active, as a person finds it.
    user.WaitUntil([&] { return form->Active(); }, "the form active");

    user.ChooseMenu(*form, {u"File", u"Save"});
    EXPECT_EQ(clicks, std::vector<String>{u"&Save"});
    EXPECT_GT(openPaints, 0);
    EXPECT_GT(savePaints, 0);

    openPaints = savePaints = 0;
    testsupport::WhenNextMenuShows([](QWidget* menu) {
        testsupport::Press(menu, Qt::Key_Down);
        testsupport::Press(menu, Qt::Key_Return);
    });
    user.Key(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(clicks, (std::vector<String>{u"&Save", u"&Save"})) << "Down moves from the first item to the second";
    EXPECT_GT(openPaints, 0);
    EXPECT_GT(savePaints, 0);

    user.ChoosePopup(*tile, {u"Copy"});
    EXPECT_EQ(clicks, (std::vector<String>{u"&Save", u"&Save", u"&Copy"}));
    EXPECT_GT(copyPaints, 0);
}

} // namespace
