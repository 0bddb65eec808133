// Reading skin files into items, parts and states: the format's defaults and
// continuation rules, and the object model's lookups and copies.
#include <gtest/gtest.h>

#include "SkinFixture.h"

using namespace lx;
using skintest::SkinFolder;
using skintest::U;

namespace {

// Feeds small XML texts through a skin engine and compares the items, parts and states it builds
// with worked values. A typical test writes a file into the fixture's SkinFolder, calls Use and
// fetches the item by name; tests that need a single part get it from Part, which does all three
// steps. SameRect compares edge by edge because RECT has no equality operator.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class SkinReaderTest : public ::testing::Test {
protected:
    // A new item, in a file of its own, whose part holds the given text.
    TSkinItemPart* Part(const std::string& partBody, const std::string& partAttributes = "")
    {
        // The counter gives each call a name not used before, so a second call within one test
        // reads its own file instead of meeting the item of the first. The Item element carries no
        // name, so it is found by the name of its file.
        const std::string name = "T" + std::to_string(++m_items);
        skin.Xml(name + ".xml", "<Item><Part " + partAttributes + ">" + partBody + "</Part></Item>");
        skin.Use();
        TSkinItem* item = skin.Item(name);
        // Null when the item was not found, which is why callers assert the part before they use
        // it.
        return item ? item->GetPartByIndex(0) : nullptr;
    }
    int m_items = 0;
    SkinFolder skin;
};

TEST_F(SkinReaderTest, StateRectanglesContinueFromThePreviousState)
{
    TSkinItemPart* part = Part(R"(
        <State Left="0" Top="0" Width="20" Height="20"/>
        <State Width="20" Height="20"/>
        <State Top="0" Width="10" Height="10"/>
        <State Left="" Top="" Right="0" Width="16" Height="4"/>
        <State Left="5" Top="5"/>
        <State Left="1" Top="2" Right="30" Bottom="40" Width="99" Height="99"/>)");
    ASSERT_NE(part, nullptr);
    // An absent Left or Top starts at the previous state's Right or Bottom. State 1 thus starts at
    // 20,20 and ends at 40,40; state 3 starts at 50,10 and adds 16 by 4.
    const RECT expected[] = {
        {0, 0, 20, 20},   // first state
        {20, 20, 40, 40}, // both edges continue
        {40, 0, 50, 10},  // Top 0 without Left: to the right of the previous
        {50, 10, 66, 14}, // empty texts count as absent; Right 0 means Left + Width
        {5, 5, 5, 5},     // neither Right nor Width: empty
        {1, 2, 30, 40},   // Right and Bottom win over Width and Height
    };
    ASSERT_EQ(part->StateCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(SameRect(part->GetState(i)->Rect, expected[i])) << "state " << i;
    EXPECT_TRUE(part->GetState(4)->IsEmpty());
}

TEST_F(SkinReaderTest, OneMarginsElementServesSourceAndDestination)
{
    TSkinItemPart* part = Part(R"(
        <State Width="8" Height="8"><Margins Left="1" Top="2" Right="3" Bottom="4"/></State>
        <State Width="8" Height="8"><Margins Left="1"/><Margins Left="7" Right="9" Scale="false"/></State>
        <State Width="8" Height="8"/>)");
    ASSERT_NE(part, nullptr);
    const TSkinItemState* single = part->GetState(0);
    EXPECT_EQ(single->DestMargins.Left, 1);
    EXPECT_EQ(single->DestMargins.Bottom, 4);
    EXPECT_FALSE(single->DestMargins.Scale); // the copy keeps the source's choice
    // With two elements the first fills Margins and the second DestMargins; the differing Left
    // values, 1 and 7, would show a mix-up.
    const TSkinItemState* two = part->GetState(1);
    EXPECT_EQ(two->Margins.Left, 1);
    EXPECT_EQ(two->DestMargins.Left, 7);
    EXPECT_EQ(two->DestMargins.Right, 9);
    // A state copies the previous state's first margins, not its destination ones.
    const TSkinItemState* third = part->GetState(2);
    EXPECT_EQ(third->Margins.Left, 1);
    EXPECT_TRUE(third->DestMargins.IsEmpty());
}

TEST_F(SkinReaderTest, TransparentColourOnALaterStateChangesTheWholePart)
{
    TSkinItemPart* part = Part(R"(
        <State Width="8" Height="8"/>
        <State Width="8" Height="8" TransparentColor="$00123456"/>)");
    ASSERT_NE(part, nullptr);
    // The colour is kept by the part, not by the state that names it, and giving one without a
    // TransparentMode is enough to select stmMask.
    EXPECT_EQ(part->TransparentColor, 0x00123456);
    EXPECT_EQ(part->TransparentMode, stmMask);
    // The part element's own values are read last and win.
    part = Part(R"(<State Width="8" Height="8" TransparentColor="clRed"/>)", "TransparentMode=\"Alpha\"");
    ASSERT_NE(part, nullptr);
    // The part's attribute overrides the mode alone; the colour read from the state stays.
    EXPECT_EQ(part->TransparentColor, vcl::clRed);
    EXPECT_EQ(part->TransparentMode, stmAlpha);
}

TEST_F(SkinReaderTest, FontsPassFromStateToStateAndFromThePart)
{
    TSkinItemPart* part = Part(R"(
        <Font Name="Part Face" Size="9"/>
        <State Width="8" Height="8"/>
        <State Width="8" Height="8"><Font Color="clRed" Style="Bold Underline"/></State>
        <State Width="8" Height="8"/>)");
    ASSERT_NE(part, nullptr);
    // No state before this one has a Font element, so the part's font is what it receives.
    EXPECT_EQ(part->GetState(0)->Font.Name, u"Part Face");
    EXPECT_EQ(part->GetState(1)->Font.Color, vcl::clRed);
    // Each word of Style sets the bit at the position of its font style, so two words give two
    // bits.
    EXPECT_EQ(part->GetState(1)->Font.Style, (1u << vcl::fsBold) | (1u << vcl::fsUnderline));
    // The third state keeps the second's font because that one came from a Font element.
    EXPECT_EQ(part->GetState(2)->Font.Color, vcl::clRed);
    EXPECT_TRUE(part->GetState(2)->Font.StyleGiven);
}

TEST_F(SkinReaderTest, AnimationFramesAndFillModes)
{
    TSkinItemPart* part = Part(R"(
        <State Width="10" Height="5"><Animation FrameCount="3" FrameDelay="100"/></State>
        <State Left="0" Top="0" Width="10" Height="5"><Animation FrameCount="3" Arrange="vertical"/></State>)",
                               "Stretch=\"True\"");
    ASSERT_NE(part, nullptr);
    // Stretch="True" on the part is enough to select this fill mode.
    EXPECT_EQ(part->FillMode, sfmStretch);
    const TSkinItemState* across = part->GetState(0);
    const TSkinItemState* down = part->GetState(1);
    // Frames lie side by side unless Arrange says vertical. Frame 2 is moved by two widths, 2 * 10
    // = 20, to the right; in the vertical case by two heights, 2 * 5 = 10, downwards.
    EXPECT_TRUE(SameRect(across->Animation.FrameRect(2, across->Rect), RECT{20, 0, 30, 5}));
    EXPECT_TRUE(SameRect(down->Animation.FrameRect(2, down->Rect), RECT{0, 10, 10, 15}));
    EXPECT_TRUE(SameRect(down->Animation.FrameRect(3, down->Rect), down->Rect)); // outside: frame 0
    // This state gives no FrameDelay: it gets the default of 10 and not the 100 of the state
    // before it.
    EXPECT_EQ(down->Animation.FrameDelay, 10);
}

TEST_F(SkinReaderTest, PartIdsRunFromPartIdStart)
{
    skin.Xml("Ids.xml", R"(<Item name="Ids" PartIdStart="5"><Part/><Part id="10"/><Part Name="x"/></Item>)");
    skin.Use();
    TSkinItem* item = skin.Item("Ids");
    ASSERT_NE(item, nullptr);
    // Numbering starts at 5, and an explicit id moves the count on: after id 10 the next part
    // without one gets 11.
    EXPECT_EQ(item->GetPartByIndex(0)->Id, 5);
    EXPECT_EQ(item->GetPartByIndex(1)->Id, 10);
    EXPECT_EQ(item->GetPartByIndex(2)->Id, 11);
    // A name alone keeps a part from counting as empty, even when it has no states.
    EXPECT_TRUE(item->GetPartByIndex(0)->Empty);
    EXPECT_FALSE(item->GetPartByIndex(2)->Empty);
    // GetPartState counts parts, not ids: id 10 is not below the number of parts.
    EXPECT_EQ(item->GetPartState(10, 0), nullptr);
}

TEST_F(SkinReaderTest, MapListsChoosePartsByLanguage)
{
    // Seven parts without ids are numbered 0 to 6, so the targets 5 and 6 exist and 40 does not.
    skin.Xml("Map.xml", R"(<Item name="Map">
        <Part/><Part/><Part/><Part/><Part/><Part/><Part/>
        <MapList><Map Id="2" LangId="1033" Mapto="5"/><Map Id="2" LangId="0" Mapto="6"/>
                 <Map Id="3" LangId="0" Mapto="40"/></MapList></Item>)");
    skin.Use();
    TSkinItem* item = skin.Item("Map");
    ASSERT_NE(item, nullptr);
    // Language 1033 has a row of its own for part 2 and gets 5. Language 1031 has none and falls
    // back to the row with LangId 0, which gives 6. With the engine's language at 0 no mapping
    // takes place and part 2 stays part 2.
    const struct {
        int lang, partId, expected;
    } cases[] = {{1033, 2, 5}, {1031, 2, 6}, {0, 2, 2}, {1031, 3, 3} /* no part 40: the unmapped id */};
    for (const auto& c : cases) {
        // The item is not loaded again after this change, so FindPart has to go by the language
        // set at the time of the call.
        skin.engine->LangID = c.lang;
        TSkinItemPart* part = item->FindPart(c.partId);
        ASSERT_NE(part, nullptr) << c.lang;
        EXPECT_EQ(part->Id, c.expected) << "language " << c.lang << " part " << c.partId;
    }
}

TEST_F(SkinReaderTest, CopiesOfAnItemOwnTheirMapList)
{
    skin.Xml("Src.xml", R"(<Item name="Src"><Part/><MapList><Map Id="1" Mapto="0"/></MapList></Item>)");
    skin.Use();
    TSkinItem* source = skin.Item("Src");
    ASSERT_NE(source, nullptr);
    auto copy = std::make_unique<TSkinItem>(skin.engine.get(), u"Copy", nullptr);
    copy->Assign(*source);
    ASSERT_NE(copy->MapList, nullptr);
    // Two separate list objects are needed because either item may be freed first.
    EXPECT_NE(copy->MapList.get(), source->MapList.get());
    copy.reset(); // freeing the copy leaves the source's list whole
    EXPECT_EQ(source->MapList->Items.size(), 1u);
}

TEST_F(SkinReaderTest, AMalformedColourDiscardsTheWholeFile)
{
    // The good item stands before the malformed one, so it has been read by the time the error
    // turns up; the checks below show that it is dropped too.
    skin.Xml("Bad.xml", R"(<Item name="Good"><Part><State Width="4" Height="4"/></Part></Item>
        <Item name="Bad"><Part><State Width="4" Height="4"><Color>not a colour</Color></State></Part></Item>)");
    skin.Use();
    // The failure is reported as a false result, not as an exception that reaches the caller.
    EXPECT_FALSE(skin.engine->LoadSkinFile(u"Bad"));
    EXPECT_EQ(skin.engine->FindItem(u"Good"), nullptr);
    EXPECT_EQ(skin.engine->ItemCount(), 0);
}

TEST_F(SkinReaderTest, SlicesTakeTheRectTextWhenTheirRectangleIsEmpty)
{
    skin.Xml("Sl.xml", R"(<Item name="Sl"><Slice Id="a" Left="1" Top="2" Width="3" Height="4" rect="9,9,9,9"/>
        <Slice Id="b" rect="10, 20, 30, 40"/><Slice Id="c" rect="5,6,-1,8"/></Item>)");
    skin.Use();
    TSkinItem* item = skin.Item("Sl");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->SliceCount(), 3);
    // The attributes already give a usable rectangle, 1 + 3 = 4 and 2 + 4 = 6, so the rect text is
    // ignored.
    EXPECT_TRUE(SameRect(item->GetSlice(0)->Rect, RECT{1, 2, 4, 6}));
    // The last two numbers of the rect text are width and height, not edges: 10 + 30 = 40 and 20 +
    // 40 = 60.
    EXPECT_TRUE(SameRect(item->GetSlice(1)->Rect, RECT{10, 20, 40, 60}));
    EXPECT_TRUE(SameRect(item->GetSlice(2)->Rect, RECT{5, 6, 0, 0})); // stops at -1
    // An index past the last slice gives null.
    EXPECT_EQ(item->GetSlice(3), nullptr);
}

TEST_F(SkinReaderTest, PositionsAnchorPartsInsideTheContainer)
{
    const RECT box{0, 0, 100, 50};
    // Values 0 to 3 keep the size of 10 by 5 and anchor it to a corner; at the right the edges are
    // 100 - 2 = 98 and 98 - 10 = 88. Values 4 to 8 stretch in one or both directions, and the
    // stretched edge is held by X2 or Y2: 100 - 4 = 96, 50 - 4 = 46. An unknown value such as 9
    // acts like 0.
    const struct {
        int relPos;
        RECT expected;
    } cases[] = {
        {0, {2, 3, 12, 8}}, {1, {88, 3, 98, 8}},  {2, {2, 42, 12, 47}}, {3, {88, 42, 98, 47}}, {4, {2, 3, 12, 46}},
        {5, {2, 3, 96, 8}}, {6, {88, 3, 98, 46}}, {7, {2, 42, 96, 47}}, {8, {2, 3, 96, 46}},   {9, {2, 3, 12, 8}},
    };
    for (const auto& c : cases) {
        TSkinItemPos pos;
        pos.RelPos = c.relPos;
        // X2 and Y2 differ from X and Y so that a stretched edge cannot be mistaken for an
        // anchored one.
        pos.X = 2, pos.Y = 3, pos.X2 = 4, pos.Y2 = 4, pos.Width = 10, pos.Height = 5;
        EXPECT_TRUE(SameRect(pos.CalcRect(box), c.expected)) << "RelPos " << c.relPos;
    }
}

TEST_F(SkinReaderTest, StateSelectionFallsBackAndMakesOneGreyCopy)
{
    // The parts differ in the state at index 3, which serves the disabled look: the first part has
    // none, the second has a box with a brush, the third a box with nothing to draw.
    skin.Xml("Sel.xml", R"(<Item name="Sel">
        <Part><State Width="4" Height="4"/><State Width="4" Height="4"/><State Width="4" Height="4"/></Part>
        <Part><State Width="4" Height="4"/><State Width="4" Height="4"/><State Width="4" Height="4"/>
              <State type="box" Width="4" Height="4"><Brush Color="clRed"/></State></Part>
        <Part><State Width="4" Height="4"/><State/><State/><State type="box"/></Part></Item>)");
    skin.Use();
    TSkinItem* item = skin.Item("Sel");
    ASSERT_NE(item, nullptr);
    TSkinItemPart* noDisabled = item->FindPart(0);
    // With no state at index 3 a disabled part still gets a state to draw, marked Grey. The part
    // keeps that copy and hands out the same pointer again, whatever the other two flags say.
    TSkinItemState* grey = noDisabled->SelectState(false, false, false);
    ASSERT_NE(grey, nullptr);
    EXPECT_TRUE(grey->Grey);
    EXPECT_EQ(noDisabled->SelectState(false, true, true), grey);                             // the same copy every time
    EXPECT_EQ(noDisabled->SelectStateEx(true, false, false, true), noDisabled->GetState(0)); // no state 4
    // With both flags set the third state wins over the second.
    EXPECT_EQ(noDisabled->SelectState(true, true, true), noDisabled->GetState(2));

    TSkinItemPart* brushed = item->FindPart(1);
    // The state at index 3 is present and not empty, so it is used as it stands and no grey copy
    // takes its place.
    EXPECT_EQ(brushed->SelectState(false, false, false), brushed->GetState(3));

    TSkinItemPart* empty = item->FindPart(2);
    EXPECT_TRUE(empty->SelectState(false, false, false)->Grey);           // a box without pen or brush is empty
    EXPECT_EQ(empty->SelectState(true, true, false), empty->GetState(1)); // enabled: the empty state itself
}

TEST_F(SkinReaderTest, InheritedPartsFillOnlyEmptyOnes)
{
    skin.Xml("Inh.xml", R"(
        <Item name="Base"><Part Name="b0"><State Width="1" Height="1"/></Part><Part Name="b1"><State Width="2" Height="2"/></Part>
            <Part Name="b2"><State Width="3" Height="3"/></Part><Part Name="b3"><State Width="4" Height="4"/></Part></Item>
        <Item name="Child" InheritFrom="Base" PartIdStart="1"><Part Name="own"><State Width="9" Height="9"/></Part><Part/></Item>)");
    skin.Use();
    // Neither item is named after the file, so the file is loaded by its own name before the items
    // are looked up.
    ASSERT_TRUE(skin.engine->LoadSkinFile(u"Inh"));
    TSkinItem* child = skin.Item("Child");
    ASSERT_NE(child, nullptr);
    child->InheritParts(skin.engine->FindItem(child->InheritFrom));
    // Parts are matched by id, not by position. Base has ids 0 to 3 and Child has 1 and 2: id 1 is
    // filled and stays, id 2 is empty and takes b2, and ids 0 and 3 are added, which makes four.
    ASSERT_EQ(child->PartCount(), 4);
    EXPECT_EQ(child->FindPart(1)->Name, u"own");
    EXPECT_EQ(child->FindPart(2)->Name, u"b2");
    // The inherited part brings its states along, not just its name: b2 is 3 wide.
    EXPECT_EQ(child->FindPart(2)->GetState(0)->GetWidth(), 3);
    EXPECT_EQ(child->FindPart(0)->Name, u"b0"); // appended
    EXPECT_EQ(child->FindPart(3)->Name, u"b3");
}

} // namespace
