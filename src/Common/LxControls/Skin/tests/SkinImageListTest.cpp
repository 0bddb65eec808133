// The image list filled from a skin item's slices.
#include <gtest/gtest.h>

#include "LxControls/LxImgList.h"
#include "SkinFixture.h"

using namespace lx;
using skintest::SkinFolder;
using skintest::U;

namespace {

// Drives a skin image list through the program-wide SkinEngine(). SetUp writes two skin folders
// that hold the same item name with different slice sizes and colours, and selects the first. The
// tests name an item on a list, switch the engine's path and compare count, size and drawn pixels.
// TearDown resets the path while the folders, which are members, still exist.
class SkinImageListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two slices of 20 by 20 fill the 40 by 20 picture; the second skin has 12 by 12 slices
        // and blue for red, so both size and pixel tell which skin is in use.
        first.Picture("drag.png", 40, 20, 0xFFFF0000);
        first.Xml("Drag.xml", R"(<Item name="Drag"><Graphic Name="drag.png"/>
            <Slice Id="a" Left="0" Top="0" Width="20" Height="20"/><Slice Id="b" Left="20" Top="0" Width="20" Height="20"/></Item>
            <Item name="Bare"/>)");
        second.Picture("drag.png", 24, 12, 0xFF0000FF);
        second.Xml("Drag.xml", R"(<Item name="Drag"><Graphic Name="drag.png"/>
            <Slice Id="a" Left="0" Top="0" Width="12" Height="12"/><Slice Id="b" Left="12" Top="0" Width="12" Height="12"/></Item>)");
        SkinEngine()->SetSkinPath(U(first.folder.Path()));
    }
    void TearDown() override { SkinEngine()->SetSkinPath(u""); }
    SkinFolder first, second;
};

TEST_F(SkinImageListTest, SlicesBecomeTheImagesAndFollowAReload)
{
    TSkinImageList list(nullptr);
    int changes = 0;
    list.OnChange = [&](vcl::TObject*) { ++changes; };
    list.SetSkinName(u"Drag");
    // How often naming an item fires OnChange is left open, so later checks compare with this
    // value.
    const int afterFirst = changes;
    EXPECT_GT(afterFirst, 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Width(), 20);
    list.SetSkinName(u"Drag"); // the same text does nothing
    EXPECT_EQ(changes, afterFirst);

    SkinEngine()->SetSkinPath(U(second.folder.Path()));
    EXPECT_GT(changes, afterFirst);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Width(), 12);
    EXPECT_EQ(list.Height(), 12);
    vcl::TBitmap target;
    target.SetSize(12, 12);
    list.Draw(target.Canvas(), 0, 0, 1);
    // The mask drops the top byte of the pixel and leaves red, green and blue.
    EXPECT_EQ(static_cast<DWORD*>(target.ScanLine(5))[5] & 0xFFFFFF, 0x0000FFu);
}

// Draws one image on a bitmap of the list's size and returns the colour at row 5, column 5, so the
// images must be at least 6 by 6.
DWORD PixelDrawn(TSkinImageList& list, int index)
{
    vcl::TBitmap target;
    target.SetSize(list.Width(), list.Height());
    list.Draw(target.Canvas(), 0, 0, index);
    return static_cast<DWORD*>(target.ScanLine(5))[5] & 0xFFFFFF;
}

TEST_F(SkinImageListTest, AnUnknownNameLeavesTheListAsItWas)
{
    TSkinImageList list(nullptr);
    list.SetSkinName(u"Drag");
    TSkinItem* item = list.Item();
    ASSERT_NE(item, nullptr);
    int changes = 0;
    list.OnChange = [&](vcl::TObject*) { ++changes; };

    list.SetSkinName(u"NoSuchItem");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list.Item(), item);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Width(), 20);
    EXPECT_EQ(PixelDrawn(list, 1), 0xFF0000u);

    // A new skin without the item: its images stay, drawn by the list itself.
    SkinFolder without;
    without.Xml("Other.xml", R"(<Item name="Other"/>)");
    list.SetSkinName(u"Drag");
    SkinEngine()->SetSkinPath(U(without.folder.Path()));
    EXPECT_EQ(list.Item(), nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Width(), 20);
    EXPECT_EQ(PixelDrawn(list, 1), 0xFF0000u);
}

TEST_F(SkinImageListTest, AnItemWithoutSlicesKeepsTheListsOwnSize)
{
    TSkinImageList list(nullptr);
    list.SetSkinName(u"Bare");
    // Bare has no slices that could set a size.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Width(), 16);
    EXPECT_EQ(list.Height(), 16);
}

TEST_F(SkinImageListTest, DisabledImagesTakeTheClassLibrarysGreyLook)
{
    TSkinImageList list(nullptr);
    list.SetSkinName(u"Drag");
    vcl::TBitmap target;
    target.SetSize(20, 20);
    list.Draw(target.Canvas(), 0, 0, 0, false);
    const DWORD pixel = static_cast<DWORD*>(target.ScanLine(5))[5];
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // Slice 0 is pure red, so equal channels mean it was greyed; the last check rules out plain
    // black.
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    EXPECT_GT(r, 0);
}

} // namespace
