// The list view sample form the way a person uses it: selecting rows,
// ticking check boxes, clicking, resizing and reordering columns in the
// header, editing a label in place, and what the icon view shows.
#include <gtest/gtest.h>

#include <memory>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/ComCtrls.h"

using namespace vcl;
using testsupport::ScriptedUser;

namespace {

using namespace std::chrono_literals;

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

class ListViewFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("listview"));
        m_form->Show();
        m_user.WaitIdle();
    }
    static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    ScriptedUser m_user{2s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
};

TEST_F(ListViewFormTest, RowsCheckBoxesAndLabelEditing)
{
    auto& files = m_user.ControlAs<TListView>(*m_form, u"FilesList");
    TListItem* intro = files.Items()->Item(1);
    std::vector<TListItem*> selected;
    files.OnSelectItem = [&](TObject*, TListItem* item, bool on) {
        if (on) selected.push_back(item);
    };
    m_user.Click(files, Middle(intro->DisplayRect(drLabel)));
    EXPECT_EQ(files.Selected(), intro);
    EXPECT_EQ(selected, std::vector<TListItem*>{intro});
    m_user.Key(Qt::Key_Down);
    EXPECT_EQ(files.Selected(), files.Items()->Item(2));

    // The check box left of the icon.
    RECT icon = intro->DisplayRect(drIcon);
    EXPECT_FALSE(intro->Checked());
    m_user.Click(files, POINT{icon.left - 8, Middle(icon).y});
    EXPECT_TRUE(intro->Checked());

    // A second click on the label of the selected item edits it in place.
    TListItem* beach = files.Items()->Item(2);
    POINT label{beach->DisplayRect(drLabel).left + 6, Middle(beach->DisplayRect(drLabel)).y};
    m_user.Click(files, label);
    m_user.WaitUntil([&] { return files.IsEditing(); }, "the label editor");
    m_user.Type(u"Sunset.jpg"); // the editor starts with the whole label selected
    m_user.Key(Qt::Key_Return);
    EXPECT_FALSE(files.IsEditing());
    EXPECT_EQ(beach->Caption(), u"Sunset.jpg");
}

TEST_F(ListViewFormTest, HeaderClicksResizesAndReorders)
{
    auto& files = m_user.ControlAs<TListView>(*m_form, u"FilesList");
    TListColumn* clicked = nullptr;
    files.OnColumnClick = [&](TObject*, TListColumn* column) { clicked = column; };
    m_user.Click(files, POINT{200, 8}); // "Size" in the header
    EXPECT_EQ(clicked, files.Columns()->Items(1));

    // The divider after "Name" (170 pixels wide) dragged 30 pixels right.
    m_user.Drag(files, files, POINT{170, 8}, POINT{200, 8});
    EXPECT_EQ(files.Columns()->Items(0)->Width(), 200);
    RECT size{};
    size.top = 1;
    size.left = LVIR_BOUNDS;
    SendMessageW(files.Handle(), LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&size));
    EXPECT_EQ(size.left, 200);

    // "Kind" dragged in front of "Name".
    m_user.Drag(files, files, POINT{300, 8}, POINT{10, 8});
    int order[3] = {};
    SendMessageW(files.Handle(), LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
    EXPECT_EQ(order[0], 2);
}

TEST_F(ListViewFormTest, IconViewShowsTilesWithLabelsBelow)
{
    auto& icons = m_user.ControlAs<TListView>(*m_form, u"IconsList");
    TListItem* audio = icons.Items()->Item(1);
    RECT icon = audio->DisplayRect(drIcon), label = audio->DisplayRect(drLabel);
    EXPECT_EQ(icon.right - icon.left, 32);
    EXPECT_GE(label.top, icon.bottom);
    POINT mid = Middle(icon);
    QRgb pixel = m_user.Pixel(icons, mid.x, mid.y + 8);
    EXPECT_EQ(pixel, QColor(200, 120, 40).rgb() & 0xFFFFFF); // the orange tile
    m_user.DoubleClick(icons, mid);
    EXPECT_EQ(icons.Selected(), audio);
}

} // namespace
