// The skinned list view through messages and the scripted user: the model
// and its form-file stream, report view with header tracking and sorting,
// label editing, check boxes, drag feedback and the insertion mark.
#include "ListViewFixture.h"

#include <QGuiApplication>

#include <set>

#include "LxControls/LxButtons.h"
#include "LxControls/LxXmlForms.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/TypInfo.h"

using namespace vcl;
using namespace lx;

namespace {

using ListViewTest = lxtest::ListViewsFormTest;

// A view that lets the test reach the drag hooks of the class.
class ProbeListView : public TLxCustomListView {
public:
    using TLxCustomListView::DoEndDrag;
    using TLxCustomListView::DoStartDrag;
    using TLxCustomListView::DragOver;
    using TLxCustomListView::GetDragImages;
    using TLxCustomListView::TLxCustomListView;
};

// A caption beyond the Basic Multilingual Plane, and accents.
const String kNonBmp = u"Cl\u00E9 \U0001F3AC \U00020BB7 fin";

// The form is both owner and parent, so the view is freed with it and callers keep a plain
// pointer. The name matters where a test looks the component up again.
TLxCustomListView* NewView(TCustomForm* form, const String& name)
{
    auto* view = new TLxCustomListView(form);
    view->SetName(name);
    view->SetBounds(10, 10, 300, 200);
    view->SetParent(form);
    return view;
}

// Collects the captions in index order, so one comparison against an expected vector checks the
// count and the order of the items together.
std::vector<String> Captions(TLxCustomListView& view)
{
    std::vector<String> out;
    for (int i = 0; i < view.Items()->Count(); ++i) out.push_back(view.Items()->Item(i)->Caption());
    return out;
}

// ---- Model ----

// The items as the form writer streams them ("ItemData"), in hex.
String ItemDataHex(TLxListItems* items)
{
    // Each byte becomes two hex digits, high half first, and a space: 0xAB gives "AB ". The text
    // can stand as it is inside the ItemData element, and two streams can be compared as strings.
    TMemoryStream stream;
    items->WriteItemData(&stream);
    static const char16_t* digits = u"0123456789ABCDEF";
    String hex;
    for (BYTE b : stream.Bytes()) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
        hex += u' ';
    }
    return hex;
}

// A form file (".xfm") holding a list view whose items are `hex`.
String ListViewFormFile(const String& hex)
{
    // The second column stores the width code -2 rather than a pixel width, so reading the form
    // also shows that such a code comes through the reader unchanged. The hex goes in between the
    // ItemData tags with no further encoding.
    return u"<TForm Name=\"Target\"><TLxCustomListView Name=\"View\" ViewStyle=\"vsReport\">"
           u"<Columns ValueType=\"Collection\"><item Caption=\"Name\"/>"
           u"<item Caption=\"Length\"><WidthType ValueType=\"List\" DataType=\"Integer\">-2</WidthType></item>"
           u"</Columns>"
           u"<Items ClassName=\"TLxListItems\"><ItemData>" +
           hex + u"</ItemData></Items></TLxCustomListView></TForm>";
}

// A full round trip: build two items, stream them to hex, wrap the hex in a form file, let the
// form reader create a new view from it, and compare property by property. The first item gets a
// distinct value for each property, so a swapped or skipped field in the stream shows up.
TEST_F(ListViewTest, ItemDataSurvivesAFormFileWithTextBeyondTheBasicPlane)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Source");
    TLxListItem* first = view->Items()->Add();
    first->SetCaption(kNonBmp);
    first->SubItems()->Add(u"sub \U0001F600");
    first->SubItems()->Add(u"two");
    // Only sub item 1 gets an image. Sub item 0 must come back as -1, which catches images stored
    // without regard to the position of their sub item.
    first->SetSubItemImage(1, 7);
    first->SetImageIndex(3);
    first->SetStateIndex(1);
    first->SetOverlayIndex(2);
    first->SetGroupID(4);
    first->Extra = 99;
    // The pointer is just a number here. It is compared after reading and not followed, so it need
    // not point at anything.
    first->SetData(reinterpret_cast<void*>(static_cast<INT_PTR>(0x1234)));
    first->SetCheckBoxVisible(false);
    view->Items()->Add()->SetCaption(String(300, u'x')); // cut to 255 in the stream

    IXMLDocument xml = TXMLDocument::Create();
    ASSERT_TRUE(xml->LoadXML(ListViewFormFile(ItemDataHex(view->Items()))));
    TForm target(nullptr);
    TXMLReader(xml->GetDocumentElement()).ReadRootComponent(&target);
    // The reader creates the child from its element name and the lookup goes by the Name
    // attribute. The cast gives null if either went wrong, so the assertion must come before the
    // first use.
    auto* read = dynamic_cast<TLxCustomListView*>(target.FindComponent(u"View"));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Items()->Count(), 2);
    TLxListItem* back = read->Items()->Item(0);
    EXPECT_EQ(back->Caption(), kNonBmp);
    ASSERT_EQ(back->SubItems()->Count(), 2);
    EXPECT_EQ(back->SubItems()->Get(0), u"sub \U0001F600");
    EXPECT_EQ(back->SubItemImage(0), -1);
    EXPECT_EQ(back->SubItemImage(1), 7);
    EXPECT_EQ(back->ImageIndex(), 3);
    EXPECT_EQ(back->StateIndex(), 1);
    EXPECT_EQ(back->OverlayIndex(), 2);
    EXPECT_EQ(back->GroupID(), 4);
    EXPECT_EQ(back->Extra, 99);
    EXPECT_EQ(back->Data(), reinterpret_cast<void*>(static_cast<INT_PTR>(0x1234)));
    EXPECT_FALSE(back->CheckBoxVisible());
    // The caption of 300 units was shortened to 255 when it was written, so the copy differs from
    // the source item here.
    EXPECT_EQ(read->Items()->Item(1)->Caption(), String(255, u'x'));
    ASSERT_EQ(read->Columns()->Count(), 2);
    EXPECT_EQ(read->Columns()->Items(1)->StoredWidth(), -2);
    // Written again, the stream is the same.
    EXPECT_EQ(ItemDataHex(read->Items()), ItemDataHex(view->Items()));
}

// The caption is 256 UTF-16 units long. A plain cut at 255 would keep the first half of the
// emoji's surrogate pair, so the writer has to drop the whole pair and store 254 units.
TEST_F(ListViewTest, ACutNeverSplitsASurrogatePair)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Cut");
    String caption = String(254, u'a') + u"\U0001F600"; // the pair takes units 254 and 255
    view->Items()->Add()->SetCaption(caption);
    TMemoryStream stream;
    view->Items()->WriteItemData(&stream);
    // Writing leaves the position at the end of the stream, so it has to go back to the start
    // before the same stream is read.
    stream.SetPosition(0);
    // Reading replaces the items in the list. Were the old one kept, Item(0) would still show the
    // caption of 256 units and the check below would fail.
    view->Items()->ReadItemData(&stream);
    EXPECT_EQ(view->Items()->Item(0)->Caption(), String(254, u'a'));
}

// Appends one item in the older layout: six 32-bit integers, two flag bytes, a 32-bit Data value,
// then the caption and the sub items as strings with a length byte in front. The fixed part takes
// 24 + 2 + 4 = 30 bytes.
void PutLegacyItem(std::vector<BYTE>& b, const std::string& caption, const std::vector<std::string>& subs)
{
    auto i32 = [&](int32_t v) {
        // Writes the lowest byte first. The value is shifted as unsigned, so -1 comes out as four
        // FF bytes without relying on how a negative number shifts.
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    // The 5 is read back as the image index. The fourth number tells the reader how many sub item
    // strings follow the caption, so it must match the strings written at the end.
    for (int32_t v : {5, -1, -1, static_cast<int32_t>(subs.size()), -1, 0}) i32(v);
    b.push_back(1); // CheckBoxVisible
    b.push_back(1); // Checked
    i32(42);        // Data
    auto shortString = [&](const std::string& s) {
        // One byte holds the length, so a string written this way must not be longer than 255
        // bytes.
        b.push_back(static_cast<BYTE>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    shortString(caption);
    for (const std::string& s : subs) shortString(s);
}

// Builds an older stream by hand: total size, item count, the items, then the images of the sub
// items. After reading it, the same view is given a stream with another version number.
TEST_F(ListViewTest, OlderDataStreamIsReadAsWindows1252AndAWrongVersionReadsNothing)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Legacy");
    std::vector<BYTE> body;
    PutLegacyItem(body, "Caf\xE9 \x80", {"na\xEFve"});
    std::vector<BYTE> data;
    auto i32 = [&](int32_t v) {
        for (int k = 0; k < 4; ++k) data.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    // The total counts the two leading integers too. Here the caption takes 7 bytes and the sub
    // item 6, so the body is 30 + 13 = 43 and the total is 8 + 43 + 2 = 53.
    size_t total = 8 + body.size() + 2;
    i32(static_cast<int32_t>(total));
    // The number of items in the body.
    i32(1);
    data.insert(data.end(), body.begin(), body.end());
    // The images come after the last item, not inside it, as 16-bit values with the low byte
    // first: 9, 0 reads as 9.
    data.push_back(9); // the sub item's image, within the total size
    data.push_back(0);
    TMemoryStream stream;
    stream.WriteBuffer(data.data(), static_cast<LONGLONG>(data.size()));
    stream.SetPosition(0);
    view->Items()->ReadLegacyData(&stream);
    ASSERT_EQ(view->Items()->Count(), 1);
    TLxListItem* item = view->Items()->Item(0);
    // Byte 0x80 tells the code pages apart. It is the euro sign in Windows-1252 but a control
    // character in Latin-1, while 0xE9 is the same letter in both.
    EXPECT_EQ(item->Caption(), u"Caf\u00E9 \u20AC");
    EXPECT_EQ(item->SubItems()->Get(0), u"na\u00EFve");
    EXPECT_EQ(item->SubItemImage(0), 9);
    EXPECT_EQ(item->ImageIndex(), 5);
    EXPECT_EQ(item->Data(), reinterpret_cast<void*>(static_cast<INT_PTR>(42)));

    TMemoryStream wrong;
    // The first byte is 2. The legacy item is still in the list at this point, so the count of 0
    // below shows that a refused stream also leaves the list empty.
    const BYTE version2[] = {2, 0, 0, 0, 0, 1, 0, 0, 0};
    wrong.WriteBuffer(version2, sizeof(version2));
    wrong.SetPosition(0);
    view->Items()->ReadItemData(&wrong);
    EXPECT_EQ(view->Items()->Count(), 0);
}

TEST_F(ListViewTest, ColumnWidthsKeepTheirLimitsAndAutomaticCodes)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Widths");
    TLxListColumn* column = view->Columns()->Add();
    column->SetMinWidth(20);
    column->SetMaxWidth(200);
    // With limits 20 and 200, a width of 5 is raised to 20 and 300 is lowered to 200. The codes -1
    // and -2 are below the minimum too, but must pass through unchanged because they are not pixel
    // widths.
    const struct {
        int set, stored;
    } cases[] = {{5, 20}, {300, 200}, {-2, -2}, {-1, -1}, {120, 120}};
    for (const auto& c : cases) {
        column->SetWidth(c.set);
        EXPECT_EQ(column->StoredWidth(), c.stored) << c.set;
    }
    // Column 0 is not taken as the progress column, so the property stays at -1.
    view->SetProgressColumn(0);
    EXPECT_EQ(view->ProgressColumn(), -1);
}

// Moves work on the item objects themselves, so pointers, selection and relative order have to
// survive them.
TEST_F(ListViewTest, MoveSelectedKeepsTheOrderOfTheMovedItems)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Moves");
    view->SetMultiSelect(true);
    for (const char16_t* c : {u"a", u"b", u"c", u"d", u"e"}) view->Items()->Add()->SetCaption(c);
    TLxListItem* a = view->Items()->Item(0);
    view->Items()->Item(0)->SetSelected(true);
    view->Items()->Item(3)->SetSelected(true);
    // The target index refers to the list before the move. Index 2 is "c", so the selected "a" and
    // "d" go in front of it, in their old order.
    view->Items()->MoveSelected(2);
    EXPECT_EQ(Captions(*view), (std::vector<String>{u"b", u"a", u"d", u"c", u"e"}));
    EXPECT_EQ(view->Items()->Item(1), a); // the same object, moved
    EXPECT_TRUE(view->Items()->Item(1)->Selected());
    EXPECT_TRUE(view->Items()->Item(2)->Selected());
    // An index of -1 sends the selected items to the end. They are still selected from the first
    // move, so the same two items travel again.
    view->Items()->MoveSelected(-1);
    EXPECT_EQ(Captions(*view), (std::vector<String>{u"b", u"c", u"e", u"a", u"d"}));
    // For a single item the target is its final index: "b" leaves position 0 and ends at position
    // 4, the last one.
    view->Items()->Move(0, 4);
    EXPECT_EQ(Captions(*view), (std::vector<String>{u"c", u"e", u"a", u"d", u"b"}));
}

// Deletes through the window message, the object's destructor, the list's Delete and Clear. Each
// route must remove one item from both the list and the window and report it once.
TEST_F(ListViewTest, EveryWayOfDeletingFreesExactlyThatItem)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Deletes");
    for (const char16_t* c : {u"a", u"b", u"c", u"d", u"e", u"f"}) view->Items()->Add()->SetCaption(c);
    std::vector<String> deleted;
    // The caption is copied into the vector because the item itself is about to be destroyed. A
    // stored pointer would dangle by the time of the final comparison.
    view->OnDeletion = [&](TObject*, TLxListItem* item) { deleted.push_back(item->Caption()); };
    SendMessageW(view->Handle(), LVM_DELETEITEM, 1, 0); // the window's own deletion
    EXPECT_EQ(Captions(*view), (std::vector<String>{u"a", u"c", u"d", u"e", u"f"}));
    delete view->Items()->Item(2); // the object's
    EXPECT_EQ(Captions(*view), (std::vector<String>{u"a", u"c", u"e", u"f"}));
    view->Items()->Delete(0);
    // Extract hands ownership to the caller and is not a deletion: "c" leaves the list but must
    // not appear among the reported captions.
    std::unique_ptr<TLxListItem> kept = view->Items()->Extract(view->Items()->Item(0));
    EXPECT_EQ(kept->Caption(), u"c");
    EXPECT_EQ(Captions(*view), (std::vector<String>{u"e", u"f"}));
    view->Items()->Clear();
    EXPECT_EQ(view->Items()->Count(), 0);
    // The first three entries are the single deletions in the order they were made. Clear then
    // reports "f" before "e", from the last item to the first.
    EXPECT_EQ(deleted, (std::vector<String>{u"b", u"d", u"a", u"f", u"e"}));
}

TEST_F(ListViewTest, GroupsTakeTheNextFreeIdentifier)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Grouped");
    for (int i = 0; i < 3; ++i) view->Groups()->Add();
    // The groups started with identifiers 0, 1 and 2. Moving the last one to 3 opens a gap at 2,
    // which the next Add fills instead of going on to 4.
    view->Groups()->Items(2)->SetGroupID(3);
    EXPECT_EQ(view->Groups()->Add()->GroupID(), 2);
    TLxListItem* item = view->Items()->Add();
    item->SetGroupID(3);
    view->Groups()->Items(0)->SetGroupID(1); // taken: nothing changes
    EXPECT_EQ(view->Groups()->Items(0)->GroupID(), 0);
    view->Groups()->Items(2)->SetGroupID(7); // its item follows
    EXPECT_EQ(item->GroupID(), 7);
    // Deleting a group does not delete its items. They stay in the view and fall back to -1, which
    // means no group.
    delete view->Groups()->Items(2);
    EXPECT_EQ(item->GroupID(), -1);
}

namespace {

// Asks the window itself, not the group object, for a header. The message answers with the group's
// identifier on success, so another answer gives an empty string. The buffer holds 63 units and
// the terminator.
std::u16string WindowGroupHeader(HWND wnd, int id)
{
    char16_t buffer[64] = {};
    LVGROUP info;
    info.mask = LVGF_HEADER;
    info.pszHeader = buffer;
    info.cchHeader = 64;
    if (SendMessageW(wnd, LVM_GETGROUPINFO, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info)) != id) return {};
    return buffer;
}

// The message reads its input from the rectangle: top must hold the wanted part of the group, an
// LVGGR_ value, before the call. The result then overwrites it.
RECT WindowGroupRect(HWND wnd, int id, LONG which)
{
    RECT r{};
    r.top = which;
    SendMessageW(wnd, LVM_GETGROUPRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&r));
    return r;
}

} // namespace

// GroupView switches the window's group view; the groups, every change of
// one and the items' groups reach the window, also after it is made again;
// a group a person folds in the window reads back as collapsed.
TEST_F(ListViewTest, GroupsAndGroupViewReachTheWindow)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Grouped");
    view->SetViewStyle(vsReport);
    view->Columns()->Add()->SetWidth(200);
    TLxListGroup* pictures = view->Groups()->Add();
    pictures->SetHeader(u"Pictures");
    TLxListGroup* videos = view->Groups()->Add();
    videos->SetHeader(u"Videos");
    // The state is a set of bits, one for each enum value. The collapsible bit is what lets the
    // double click further down fold this group.
    videos->SetState((1u << lgsNormal) | (1u << lgsCollapsible));
    // Even items go to the pictures and odd ones to the videos, so item 1, used in the checks
    // below, is the first video.
    for (int i = 0; i < 4; ++i) {
        TLxListItem* item = view->Items()->Add();
        item->SetCaption(i % 2 == 0 ? u"picture" : u"video");
        item->SetGroupID(i % 2 == 0 ? pictures->GroupID() : videos->GroupID());
    }
    // The groups exist before the window is first asked about them. Group view is still off then,
    // which shows that adding groups does not switch it on.
    HWND wnd = view->Handle();
    EXPECT_FALSE(SendMessageW(wnd, LVM_ISGROUPVIEWENABLED, 0, 0));
    view->SetGroupView(true);
    EXPECT_TRUE(SendMessageW(wnd, LVM_ISGROUPVIEWENABLED, 0, 0));
    EXPECT_EQ(SendMessageW(wnd, LVM_GETGROUPCOUNT, 0, 0), 2);
    EXPECT_EQ(WindowGroupHeader(wnd, videos->GroupID()), u"Videos");
    pictures->SetHeader(u"Photos");
    EXPECT_EQ(WindowGroupHeader(wnd, pictures->GroupID()), u"Photos");

    RECT videoBand = WindowGroupRect(wnd, videos->GroupID(), LVGGR_GROUP);
    // The row of item 1 must lie inside the vertical band of its group. This proves that the
    // window received the item's group and not just the list of groups.
    RECT second = view->Items()->Item(1)->DisplayRect(drBounds);
    EXPECT_GE(second.top, videoBand.top);
    EXPECT_LE(second.bottom, videoBand.bottom);

    RECT header = WindowGroupRect(wnd, videos->GroupID(), LVGGR_HEADER);
    // The double click is sent straight to the window, at a point 20 pixels into the header and
    // halfway down it. Folding therefore starts in the window and has to find its way back into
    // the group's state.
    SendMessageW(wnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(header.left + 20, (header.top + header.bottom) / 2));
    EXPECT_TRUE(videos->State() & (1u << lgsCollapsed));

    // Renumbering must change the window's group and the items together. Otherwise the items would
    // refer to a group the window no longer knows.
    videos->SetGroupID(7);
    EXPECT_EQ(WindowGroupHeader(wnd, 7), u"Videos");
    EXPECT_EQ(view->Items()->Item(1)->GroupID(), 7);
    view->RecreateWnd();
    // The old handle is dead after the window is made again, so it has to be fetched anew before
    // further messages are sent.
    wnd = view->Handle();
    EXPECT_TRUE(SendMessageW(wnd, LVM_ISGROUPVIEWENABLED, 0, 0));
    EXPECT_EQ(WindowGroupHeader(wnd, 7), u"Videos");
    delete pictures;
    EXPECT_EQ(SendMessageW(wnd, LVM_GETGROUPCOUNT, 0, 0), 1);
    view->SetGroupView(false);
    EXPECT_FALSE(SendMessageW(wnd, LVM_ISGROUPVIEWENABLED, 0, 0));
}

// The work areas' rectangles reach the window, which arranges the items in them.
TEST_F(ListViewTest, WorkAreasReachTheWindow)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Areas");
    for (int i = 0; i < 3; ++i) view->Items()->Add()->SetCaption(u"item");
    TLxWorkArea* area = view->WorkAreas()->Add();
    // The area starts at x = 120, well away from the left edge, so items placed without regard to
    // it would be noticed.
    area->SetRect(RECT{120, 0, 300, 200});
    UINT count = 0;
    SendMessageW(view->Handle(), LVM_GETNUMBEROFWORKAREAS, 0, reinterpret_cast<LPARAM>(&count));
    EXPECT_EQ(count, 1u);
    RECT back{};
    SendMessageW(view->Handle(), LVM_GETWORKAREAS, 1, reinterpret_cast<LPARAM>(&back));
    EXPECT_TRUE(EqualRect(&back, &area->Rect()));
    POINT origin{};
    SendMessageW(view->Handle(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
    // DisplayRect gives client coordinates, while work areas are measured in the view's own,
    // scrollable space. Adding the origin converts one to the other before comparing with 120.
    for (int i = 0; i < 3; ++i) EXPECT_GE(view->Items()->Item(i)->DisplayRect(drBounds).left + origin.x, 120) << i;
    delete area;
    SendMessageW(view->Handle(), LVM_GETNUMBEROFWORKAREAS, 0, reinterpret_cast<LPARAM>(&count));
    EXPECT_EQ(count, 0u);
}

// Two BeginUpdate calls need two EndUpdate calls. The first EndUpdate must change nothing, which
// the caption still standing at index 0 shows; the second applies the waiting sort and moves it to
// the end.
TEST_F(ListViewTest, NestedUpdateLocksHoldTheSortUntilTheLast)
{
    TLxListItems* items = List().Items();
    items->BeginUpdate();
    items->BeginUpdate();
    List().SetSortType(stText);
    EXPECT_EQ(List().SortType(), stNone); // a locked sort waits
    items->Item(0)->SetCaption(u"zzz last");
    items->EndUpdate();
    EXPECT_EQ(items->Item(0)->Caption(), u"zzz last");
    items->EndUpdate();
    EXPECT_EQ(List().SortType(), stText);
    EXPECT_EQ(items->Item(items->Count() - 1)->Caption(), u"zzz last");
}

// A change of border style makes a new window. The item objects live on outside it, so pointers,
// Data, checks and selection must all be put back into the new window.
TEST_F(ListViewTest, RecreatingTheWindowKeepsItemsChecksSelectionAndData)
{
    TLxCustomListView& view = List();
    TLxListItem* third = view.Items()->Item(2);
    int marker = 0;
    third->SetData(&marker);
    third->SetSelected(true);
    std::vector<bool> checks;
    // The check states are recorded before the change, so the comparison does not depend on which
    // items the fixture checked.
    for (int i = 0; i < view.Items()->Count(); ++i) checks.push_back(view.Items()->Item(i)->Checked());
    HWND before = view.Handle();
    view.SetBorderStyle(bsNone);
    // Asks for the new window right away, so the comparison of handles and the checks after it
    // look at a finished view.
    view.HandleNeeded();
    m_user.WaitIdle();
    EXPECT_NE(view.Handle(), before);
    ASSERT_EQ(view.Items()->Count(), 6);
    EXPECT_EQ(view.Items()->Item(2), third);
    EXPECT_EQ(third->Data(), &marker);
    EXPECT_EQ(view.ItemIndex(), 2);
    for (int i = 0; i < view.Items()->Count(); ++i)
        EXPECT_EQ(view.Items()->Item(i)->Checked(), checks[static_cast<size_t>(i)]) << i;
}

TEST_F(ListViewTest, AutoSizeColumnsShareTheFreeWidthFirstTakesTheRest)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Auto");
    view->SetViewStyle(vsReport);
    view->Columns()->Add()->SetWidth(100);
    view->Columns()->Add()->SetAutoSize(true);
    view->Columns()->Add()->SetAutoSize(true);
    m_user.WaitIdle();
    int client = view->ClientWidth();
    // SetWidth sets the outer width, so the difference to the wanted client width is added. At 401
    // the fixed column leaves 301, an odd number: each automatic column gets 150 and the first
    // takes the one pixel left over.
    view->SetWidth(view->Width() + (401 - client));
    m_user.WaitIdle();
    ASSERT_EQ(view->ClientWidth(), 401);
    EXPECT_EQ(view->Columns()->Items(1)->StoredWidth(), 151);
    EXPECT_EQ(view->Columns()->Items(2)->StoredWidth(), 150);
    view->Columns()->Items(1)->SetMaxWidth(60); // held at 60: the other takes the rest
    // One pixel wider and back ends at the same client width of 401 but makes the view share the
    // width again. Column 1 is now held at 60, so column 2 gets 301 - 60 = 241.
    view->SetWidth(view->Width() + 1);
    view->SetWidth(view->Width() - 1);
    m_user.WaitIdle();
    EXPECT_EQ(view->Columns()->Items(1)->StoredWidth(), 60);
    EXPECT_EQ(view->Columns()->Items(2)->StoredWidth(), 241);
}

// ---- Report view: header, sorting ----

POINT HeaderPoint(TLxCustomListView& view, int column, int dx = 0)
{
    RECT r{};
    SendMessageW(view.HeaderHandle(), HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r));
    // Without dx this is the middle of the header item. Otherwise dx counts from its right edge,
    // so -1 is the last pixel before the divider. The result is in the header's coordinates, and
    // callers must convert it for the view.
    return POINT{(dx ? r.right + dx : (r.left + r.right) / 2), (r.top + r.bottom) / 2};
}

TEST_F(ListViewTest, HeaderClicksCycleTheSortMarkAndClearTheOthers)
{
    TLxCustomListView& view = List();
    std::vector<String> clicked;
    view.OnColumnClick = [&](TObject*, TLxListColumn* c) { clicked.push_back(c->Caption()); };
    int marksChanged = 0;
    view.OnSortMarkChanged = [&](TLxListColumn*, TLxColumnSortStyle) { ++marksChanged; };
    // The scripted user clicks in the view's coordinates, so the point goes from the header to the
    // screen and from there into the view.
    auto clickHeader = [&](int column) {
        POINT p = HeaderPoint(view, column);
        RECT hr;
        GetWindowRect(view.HeaderHandle(), &hr);
        POINT client = view.ScreenToClient(POINT{hr.left + p.x, hr.top + p.y});
        m_user.Click(view, client);
    };
    clickHeader(2);
    EXPECT_EQ(view.Columns()->Items(2)->SortMark(), smsAsc);
    clickHeader(2);
    EXPECT_EQ(view.Columns()->Items(2)->SortMark(), smsDesc);
    clickHeader(2);
    EXPECT_EQ(view.Columns()->Items(2)->SortMark(), smsAsc);
    clickHeader(0);
    EXPECT_EQ(view.Columns()->Items(0)->SortMark(), smsAsc);
    EXPECT_EQ(view.Columns()->Items(2)->SortMark(), smsNone);
    EXPECT_EQ(clicked, (std::vector<String>{u"Encoded", u"Encoded", u"Encoded", u"Name"}));
    // The three clicks on column 2 change one mark each. The click on column 0 changes two,
    // setting its own and clearing that of column 2: 3 + 2 = 5.
    EXPECT_EQ(marksChanged, 5);
}

TEST_F(ListViewTest, SortingUsesOnCompareOrTheCaptions)
{
    TLxCustomListView& view = List();
    view.SetSortType(stText);
    EXPECT_EQ(Captions(view).front(), u"Birthday party.avi");
    EXPECT_EQ(Captions(view).back(), u"Wedding speech.mts");
    view.SetSortType(stNone);
    view.OnCompare = [](TObject*, TLxListItem* a, TLxListItem* b, int, int& result) {
        // Comparing b with a instead of a with b turns the order round. Texts such as 00:03:05
        // have the hours first, so comparing them as text also orders them by duration.
        result = b->SubItems()->Get(0).compare(a->SubItems()->Get(0)); // longest first
    };
    view.SetSortType(stData);
    EXPECT_EQ(Captions(view).front(), u"School concert.vob");
    view.Items()->Item(0)->SetData(&view); // a Data change sorts again: same order
    EXPECT_EQ(Captions(view).front(), u"School concert.vob");
}

TEST_F(ListViewTest, HeaderHeightComesFromTheSkinOrTheProperty)
{
    TLxCustomListView& view = List();
    RECT r;
    GetWindowRect(view.HeaderHandle(), &r);
    ASSERT_NE(view.HeaderSkinItem(), nullptr);
    // As long as no height is set, the header is as high as the first part of its skin item. The
    // property then takes precedence over the skin.
    EXPECT_EQ(r.bottom - r.top, view.HeaderSkinItem()->GetPartByIndex(0)->GetHeight());
    view.SetHeaderHeight(30);
    m_user.WaitIdle();
    GetWindowRect(view.HeaderHandle(), &r);
    EXPECT_EQ(r.bottom - r.top, 30);
    // The first row starts under the header.
    RECT item = view.Items()->Item(0)->DisplayRect(drBounds);
    EXPECT_GE(item.top, 30);
}

TEST_F(ListViewTest, ColumnResizeCanBeForbidden)
{
    TLxCustomListView& view = List();
    RECT hr;
    GetWindowRect(view.HeaderHandle(), &hr);
    POINT divider = HeaderPoint(view, 0, -1);
    // The start point is worked out once and serves both drags. That holds because the first drag
    // is refused and leaves the divider where it was.
    POINT from = view.ScreenToClient(POINT{hr.left + divider.x, hr.top + divider.y});
    int before = view.Columns()->Items(0)->Width();
    view.SetAllowColumnResize(false);
    m_user.Drag(view, view, from, POINT{from.x + 40, from.y});
    EXPECT_EQ(view.Columns()->Items(0)->Width(), before);
    view.SetAllowColumnResize(true);
    // The drag of 40 pixels goes past the limit of 20, so the column must stop at the limit, and
    // the stored width must agree with the shown one.
    view.Columns()->Items(0)->SetMaxWidth(before + 20);
    m_user.Drag(view, view, from, POINT{from.x + 40, from.y});
    EXPECT_EQ(view.Columns()->Items(0)->Width(), before + 20); // held at MaxWidth
    EXPECT_EQ(view.Columns()->Items(0)->StoredWidth(), before + 20);
}

// ---- Label editing ----

TEST_F(ListViewTest, LabelEditsKeepTextsLongerThanTheWindowBuffers)
{
    TLxCustomListView& view = List();
    std::vector<String> edited;
    view.OnEdited = [&](TObject*, TLxListItem*, String& s) { edited.push_back(s); };
    // 300 letters and a surrogate pair make 302 units. The pair at the very end would be the first
    // thing lost if the text were cut anywhere on its way.
    const String longText = String(300, u'L') + u"\U0001F600";
    TLxListItem* item = view.Items()->Item(1);
    // The message starts the edit of the item whose index is in wParam and returns the editor's
    // window, or null if no edit began.
    auto editor = reinterpret_cast<HWND>(SendMessageW(view.Handle(), LVM_EDITLABELW, 1, 0));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(view.EditedItem(), item);
    SetWindowTextW(editor, longText.c_str());
    m_user.Key(Qt::Key_Return);
    EXPECT_EQ(item->Caption(), longText);
    EXPECT_FALSE(view.IsEditing());

    // Ended by the view itself (a scroll, a header click): the whole text too.
    editor = reinterpret_cast<HWND>(SendMessageW(view.Handle(), LVM_EDITLABELW, 0, 0));
    ASSERT_NE(editor, nullptr);
    const String other = String(280, u'o');
    SetWindowTextW(editor, other.c_str());
    // True means that the text is kept. No key reaches the editor here, so the view has to fetch
    // the text from it by itself.
    view.EndEdit(true);
    EXPECT_EQ(view.Items()->Item(0)->Caption(), other);
    ASSERT_EQ(edited.size(), 2u);
    // The handler must already see the full text, since whatever it leaves in the string becomes
    // the caption.
    EXPECT_EQ(edited[0].size(), longText.size());

    // Ended without the text: nothing changes.
    editor = reinterpret_cast<HWND>(SendMessageW(view.Handle(), LVM_EDITLABELW, 0, 0));
    SetWindowTextW(editor, u"dropped");
    // The scroll message closes the editor, and the caption stays as the previous edit left it.
    SendMessageW(view.Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(view.Items()->Item(0)->Caption(), other);
    EXPECT_FALSE(view.IsEditing());
}

TEST_F(ListViewTest, OnEditingCanRefuseAndOnEditedChangesTheText)
{
    TLxCustomListView& view = List();
    // Item 0 is refused, so the edit message returns 0 and no editor opens. Item 3 passes the same
    // handler.
    view.OnEditing = [](TObject*, TLxListItem* item, bool& allow) { allow = item->Index() != 0; };
    view.OnEdited = [](TObject*, TLxListItem*, String& s) { s += u" (renamed)"; };
    EXPECT_EQ(SendMessageW(view.Handle(), LVM_EDITLABELW, 0, 0), 0);
    auto editor = reinterpret_cast<HWND>(SendMessageW(view.Handle(), LVM_EDITLABELW, 3, 0));
    ASSERT_NE(editor, nullptr);
    SetWindowTextW(editor, u"Concert");
    m_user.Key(Qt::Key_Return);
    EXPECT_EQ(view.Items()->Item(3)->Caption(), u"Concert (renamed)");
}

TEST_F(ListViewTest, AnEditorFromOnGetEditControlEditsOnTheLabelWithTheWholeText)
{
    TLxCustomListView& view = List();
    HWND made = nullptr;
    view.OnGetEditControl = [&](TObject*) {
        // The control is made tiny, hidden and with no identifier. The view has to place it, show
        // it, focus it and number it, and the checks below go through these steps one at a time.
        made = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_BORDER, 0, 0, 10, 10, view.Handle(), nullptr, nullptr,
                               nullptr);
        return made;
    };
    int keys = 0;
    view.OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keys; };
    auto editor = reinterpret_cast<HWND>(SendMessageW(view.Handle(), LVM_EDITLABELW, 2, 0));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor, made);
    EXPECT_EQ(view.CustomEditor(), editor);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(view.Handle(), LVM_GETEDITCONTROL, 0, 0)), editor);
    // The handler created the window without an identifier, so the 1 must come from the view. It
    // is the identifier that the list view's own editor carries.
    EXPECT_EQ(GetDlgCtrlID(editor), 1);
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(GetFocus(), editor);
    RECT label = view.Items()->Item(2)->DisplayRect(drLabel);
    RECT placed;
    GetWindowRect(editor, &placed);
    // GetWindowRect answers in screen coordinates and DisplayRect in client ones, so the corner is
    // converted before the two are compared.
    POINT topLeft = view.ScreenToClient(POINT{placed.left, placed.top});
    EXPECT_EQ(topLeft.x, label.left + 3);
    EXPECT_EQ(topLeft.y, label.top);
    EXPECT_GE(placed.right - placed.left, label.right - label.left - 4);
    const String longText = String(290, u'c') + u"\U0001F3AC";
    SetWindowTextW(editor, longText.c_str());
    m_user.Key(Qt::Key_Home); // keys go through the view's events
    EXPECT_GE(keys, 1);
    m_user.Key(Qt::Key_Return);
    EXPECT_EQ(view.Items()->Item(2)->Caption(), longText);
    EXPECT_FALSE(view.IsEditing());
    // The view destroys the editor when the edit ends, although the program created it. A handler
    // must therefore supply a live window for each edit, as this one does by making a new one.
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(view.CustomEditor(), nullptr);

    // Escape drops the text.
    editor = reinterpret_cast<HWND>(SendMessageW(view.Handle(), LVM_EDITLABELW, 1, 0));
    SetWindowTextW(editor, u"dropped");
    m_user.Key(Qt::Key_Escape);
    EXPECT_EQ(view.Items()->Item(1)->Caption(), u"Birthday party.avi");
    EXPECT_FALSE(IsWindow(editor));
}

TEST_F(ListViewTest, InfoTipsShowTheCaptionAsOnInfoTipLeavesIt)
{
    TLxCustomListView& view = List();
    // The tip arrives holding the item's caption, and the handler appends the first sub item to
    // it.
    view.OnInfoTip = [](TObject*, TLxListItem* item, String& tip) { tip += u" (" + item->SubItems()->Get(0) + u")"; };
    RECT r = view.Items()->Item(1)->DisplayRect(drLabel);
    m_user.MoveTo(view, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    String hint = u"static";
    // The message carries just the string, so the view finds the item from the mouse position,
    // which is why the mouse moves first. A result of 0 lets the hint appear; another value, as
    // below the rows, suppresses it.
    EXPECT_EQ(view.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&hint)), 0);
    EXPECT_EQ(hint, u"Birthday party.avi (00:03:05)");
    m_user.MoveTo(view, POINT{20, view.ClientHeight() - 10}); // below the rows
    EXPECT_NE(view.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&hint)), 0);
}

// ---- Check boxes ----

TEST_F(ListViewTest, CheckBoxClicksToggleOnceWithoutStartingAnEdit)
{
    TLxCustomListView& view = List();
    std::vector<std::pair<int, bool>> reported;
    view.OnItemChecked = [&](TObject*, TLxListItem* item, bool checked) {
        reported.emplace_back(item->Index(), checked);
    };
    TLxListItem* item = view.Items()->Item(2);
    ASSERT_FALSE(item->Checked());
    RECT icon = item->DisplayRect(drBounds);
    POINT box{icon.left + 8, (icon.top + icon.bottom) / 2};
    LVHITTESTINFO hit;
    hit.pt = box;
    SendMessageW(view.Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // Makes sure the chosen point, 8 pixels in from the left, really lies on the check box.
    // Otherwise the clicks below would select the item and prove nothing about the box.
    ASSERT_EQ(hit.flags & LVHT_ONITEM, LVHT_ONITEMSTATEICON);
    m_user.Click(view, box);
    EXPECT_TRUE(item->Checked());
    m_user.DoubleClick(view, box); // a press toggles, the double click toggles once more
    m_user.WaitIdle();
    EXPECT_FALSE(view.IsEditing());
    bool afterDouble = item->Checked();
    m_user.Click(view, box);
    // The state after the double click is taken as found. What counts is that one further click
    // turns it over exactly once.
    EXPECT_NE(item->Checked(), afterDouble);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), std::make_pair(2, true));
    // An item whose box is hidden does not toggle.
    item->SetCheckBoxVisible(false);
    bool now = item->Checked();
    m_user.Click(view, box);
    EXPECT_EQ(item->Checked(), now);
}

TEST_F(ListViewTest, AnItemWithoutABoxIsNotChecked)
{
    TLxCustomListView* view = NewView(m_form.get(), u"NoBoxes");
    TLxListItem* item = view->Items()->Add();
    EXPECT_FALSE(item->Checked());
    // The check is set while the view has no boxes. It is remembered by the item and shows once
    // the boxes are turned on.
    item->SetChecked(true);
    view->SetCheckboxes(true);
    EXPECT_TRUE(item->Checked());
    view->SetCheckboxes(false);
    view->SetCheckboxes(true);
    EXPECT_TRUE(item->Checked()); // remembered across turning the boxes off
}

// ---- Drag feedback and insertion mark ----

// The cursor files drawn at build time load from the program folder with
// their hot spots, and the view's cursors take screen cursor slots of their own.
TEST_F(ListViewTest, DragCursorFilesLoadFromTheProgramFolder)
{
    const struct {
        const char* file;
        DWORD hotX, hotY;
    } cases[] = {{"CrDrag.cur", 1, 1},           {"CrMeger.cur", 1, 1},          {"DragMultiIcon.cur", 1, 1},
                 {"AutoScrollUp.cur", 16, 16},   {"AutoScrollDown.cur", 16, 16}, {"AutoScrollLeft.cur", 16, 16},
                 {"AutoScrollRight.cur", 16, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        String path = base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), c.file));
        HCURSOR cursor = LoadCursorFromFileW(path.c_str());
        ASSERT_NE(cursor, nullptr);
        ICONINFO info;
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        // At the system's cursor size, the hot spot scales with the picture.
        const auto size = static_cast<DWORD>(GetSystemMetrics(SM_CXCURSOR));
        // The table gives hot spots for a picture of 32 pixels. At a system size of 48, a hot spot
        // of 16 becomes 16 * 48 / 32 = 24, while 1 stays 1 because the division drops the
        // fraction.
        EXPECT_EQ(info.xHotspot, c.hotX * size / 32);
        EXPECT_EQ(info.yHotspot, c.hotY * size / 32);
        DestroyCursor(cursor);
    }
    const TLxListViewCursors& cursors = ListViewCursors();
    // A set drops duplicates, so a size of 5 means that no two cursors share an index. The next
    // check keeps them apart from the standard drag cursor as well.
    std::set<TCursor> indices{cursors.DragMulti, cursors.ScrollUp, cursors.ScrollDown, cursors.ScrollLeft,
                              cursors.ScrollRight};
    EXPECT_EQ(indices.size(), 5u);
    EXPECT_EQ(indices.count(crDrag), 0u);
    EXPECT_NE(Screen()->Cursors(cursors.DragMulti), nullptr);
}

TEST_F(ListViewTest, DragCursorFollowsTheSelectionCount)
{
    auto* view = new ProbeListView(m_form.get());
    view->SetParent(m_form.get());
    view->SetMultiSelect(true);
    for (int i = 0; i < 3; ++i) view->Items()->Add()->SetCaption(u"x");
    view->Items()->Item(0)->SetSelected(true);
    TDragObject* drag = nullptr;
    view->DoStartDrag(drag);
    EXPECT_EQ(view->DragCursor(), crDrag);
    EXPECT_NE(view->GetDragImages(), nullptr);
    // The cursor is chosen when a drag starts, from the number of selected items. This drag has to
    // end and another begin before the second selection can count.
    view->DoEndDrag(nullptr, 0, 0);
    view->Items()->Item(1)->SetSelected(true);
    view->DoStartDrag(drag);
    EXPECT_EQ(view->DragCursor(), ListViewCursors().DragMulti);
    view->DoEndDrag(nullptr, 0, 0);
}

TEST_F(ListViewTest, DraggingNearTheTopScrollsUpUntilTheTop)
{
    auto* view = new ProbeListView(m_form.get());
    view->SetBounds(10, 10, 200, 150);
    view->SetParent(m_form.get());
    view->SetViewStyle(vsReport);
    view->Columns()->Add()->SetWidth(150);
    for (int i = 0; i < 60; ++i) view->Items()->Add()->SetCaption(u"row");
    // Starts at the bottom, so there is a distance to scroll up. The assertions on the scroll bar
    // and its position make sure of that before the drag begins.
    view->Items()->Item(59)->MakeVisible(false);
    m_user.WaitIdle();
    ASSERT_TRUE(GetWindowLongW(view->Handle(), GWL_STYLE) & WS_VSCROLL);
    int startPos = GetScrollPos(view->Handle(), SB_VERT);
    ASSERT_GT(startPos, 0);
    bool accept = true;
    // The point is 10 pixels from the top and gives a step of -30. Further down, 5 pixels from the
    // bottom gives 35. Both fit 40 minus the distance to the edge, so the view scrolls faster
    // closer to it, and a negative step means up.
    view->DragOver(view, 50, 10, dsDragMove, accept);
    EXPECT_TRUE(view->AutoScrolling());
    EXPECT_EQ(view->AutoScrollStep().y, -30);
    EXPECT_EQ(view->DragCursor(), ListViewCursors().ScrollUp);
    // The scrolling goes on without further drag messages, so the test waits for it. It must end
    // by itself once the top is reached.
    m_user.WaitUntil([&] { return !view->AutoScrolling(); }, "the view scrolled to the top");
    EXPECT_EQ(GetScrollPos(view->Handle(), SB_VERT), 0);
    view->DragOver(view, 50, 80, dsDragMove, accept); // the middle: no zone
    EXPECT_FALSE(view->AutoScrolling());
    EXPECT_EQ(view->DragCursor(), crDrag);
    view->DragOver(view, 50, view->ClientHeight() - 5, dsDragMove, accept);
    EXPECT_EQ(view->DragCursor(), ListViewCursors().ScrollDown);
    EXPECT_EQ(view->AutoScrollStep().y, 35);
    // The position is still in the lower zone, but leaving the view has to stop the scrolling all
    // the same.
    view->DragOver(view, 50, view->ClientHeight() - 5, dsDragLeave, accept);
    EXPECT_FALSE(view->AutoScrolling());
    view->DoEndDrag(nullptr, 0, 0);
}

TEST_F(ListViewTest, InsertMarkOfTheWindowAndItsCaretEmulation)
{
    TLxCustomListView* view = NewView(m_form.get(), u"Marks");
    view->SetViewStyle(vsSmallIcon);
    for (int i = 0; i < 4; ++i) view->Items()->Add()->SetCaption(u"item");
    m_user.WaitIdle();
    view->ShowInsertMark(2, true);
    LVINSERTMARK mark;
    SendMessageW(view->Handle(), LVM_GETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark));
    EXPECT_EQ(mark.iItem, 2);
    EXPECT_EQ(mark.dwFlags, LVIM_AFTER);
    // An index of -1 takes the mark away, and the window reports -1 as well.
    view->ShowInsertMark(-1, false);
    SendMessageW(view->Handle(), LVM_GETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark));
    EXPECT_EQ(mark.iItem, -1);

    bool after = false;
    RECT second = view->Items()->Item(1)->DisplayRect(drBounds);
    // The point is 2 pixels inside the right edge of item 1, so the answer is that item with the
    // mark after it, not the next item.
    EXPECT_EQ(view->GetInsertPosition(second.right - 2, (second.top + second.bottom) / 2, after), 1);
    EXPECT_TRUE(after);

    // The emulation blinks at its own rate and gives the program's blink time back.
    const UINT blink = GetCaretBlinkTime();
    view->SetEmulatedInsertMark(true);
    view->ShowInsertMark(1, false);
    EXPECT_EQ(view->InsertMarkIndex(), 1);
    POINT caret{};
    EXPECT_TRUE(GetCaretPos(&caret));
    // The caret stands 5 pixels before the item, but not beyond the left edge of the view: an item
    // at 100 puts it at 95, while one at 3 keeps it at 3.
    EXPECT_EQ(caret.x, second.left < 5 ? second.left : second.left - 5);
    // A blink time of INFINITE means that carets do not blink on this system, so there is no rate
    // to compare.
    if (blink != INFINITE) {
        EXPECT_EQ(GetCaretBlinkTime(), 500u);
    }
    view->ShowInsertMark(-1, false);
    EXPECT_EQ(GetCaretBlinkTime(), blink);
    // GetCaretPos fails once the caret is destroyed, so this shows that hiding the mark removes
    // the caret and does not just restore the blink time.
    EXPECT_FALSE(GetCaretPos(&caret));
    // Destroying the window while the mark shows also gives it back.
    view->ShowInsertMark(3, true);
    delete view;
    EXPECT_EQ(GetCaretBlinkTime(), blink);
}

} // namespace
