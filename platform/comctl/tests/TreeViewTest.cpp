// The tree view through its messages and through mouse and key input:
// items and their handles, expansion and its refusal, selection, hit tests,
// check boxes, label editing, custom draw, scrolling and the item height.
#include <QImage>

#include <algorithm>
#include <cstring>
#include <string>

#include "ControlTest.h"

using namespace ctltest;

namespace {

// Fixture of thin typed wrappers over SendMessageW, so that a test reads as tree operations and
// still goes through the public messages. Fill builds the sample tree and keeps its handles; the
// tests then act with Add, Expand, Select or input, and check the outcome with Next, State, Text
// and the notification codes counted by Count.
class TreeViewTest : public ControlTest {
protected:
    // The style argument replaces the default as a whole, so a test that wants check boxes or
    // label editing has to name the button and line styles again.
    HWND MakeTree(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, int w = 240, int h = 200)
    {
        return Make(WC_TREEVIEWW, style, 10, 10, w, h);
    }
    // Gives the new item's handle, or null when the tree refuses the insertion. Only text and
    // param are marked as valid in the mask, so the other fields of the item are not for the tree
    // to read.
    static HTREEITEM Add(HWND tv, HTREEITEM parent, const std::u16string& text, LPARAM param = 0,
                         HTREEITEM after = TVI_LAST)
    {
        TVINSERTSTRUCTW in;
        in.hParent = parent;
        in.hInsertAfter = after;
        in.item.mask = TVIF_TEXT | TVIF_PARAM;
        // The structure's text pointer is not const because the same structure also receives text;
        // an insertion only reads it.
        in.item.pszText = const_cast<LPWSTR>(text.c_str());
        in.item.lParam = param;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
    }
    static std::u16string Text(HWND tv, HTREEITEM item)
    {
        char16_t buffer[64] = {};
        TVITEMW it;
        it.mask = TVIF_TEXT;
        it.hItem = item;
        it.pszText = buffer;
        it.cchTextMax = 64;
        return SendMessageW(tv, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? std::u16string(buffer) : u"<none>";
    }
    static HTREEITEM Next(HWND tv, HTREEITEM item, UINT code)
    {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // Returns the state bits under the mask. With a mask of several bits, a nonzero result means
    // only that at least one is set; a test that needs all of them must compare with the mask.
    static UINT State(HWND tv, HTREEITEM item, UINT mask = ~0u)
    {
        return static_cast<UINT>(SendMessageW(tv, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
    }
    static RECT ItemRect(HWND tv, HTREEITEM item, bool textOnly)
    {
        RECT r{};
        // The message takes its item handle in the first bytes of the rectangle that it then
        // overwrites with the answer. Copying the bytes avoids writing through a pointer of
        // another type.
        std::memcpy(static_cast<void*>(&r), &item, sizeof item);
        // On failure the handle's bytes may still lie in r, so an empty rectangle is returned
        // instead of coordinates made from them.
        if (!SendMessageW(tv, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r))) return RECT{};
        return r;
    }
    static TVHITTESTINFO Hit(HWND tv, int x, int y)
    {
        TVHITTESTINFO info;
        info.pt = POINT{x, y};
        SendMessageW(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
        return info;
    }
    static bool Expand(HWND tv, HTREEITEM item, UINT code)
    {
        return SendMessageW(tv, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)) != 0;
    }
    static bool Select(HWND tv, HTREEITEM item)
    {
        // TVGN_CARET makes this a change of selection; false means that the tree refused the item
        // or the parent refused the change.
        return SendMessageW(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
    }
    // Music / (Rock / (Song), Jazz), Films
    void Fill(HWND tv)
    {
        // Parents go in before their children, since each insertion needs the parent's handle. The
        // params 1 to 5 follow the order of insertion, and a selection test relies on Music having
        // 1.
        m_music = Add(tv, TVI_ROOT, u"Music", 1);
        m_rock = Add(tv, m_music, u"Rock", 2);
        m_song = Add(tv, m_rock, u"Song", 3);
        m_jazz = Add(tv, m_music, u"Jazz", 4);
        m_films = Add(tv, TVI_ROOT, u"Films", 5);
    }
    // Counts over everything recorded so far, so a test that cares about one step clears the list
    // first or allows for the earlier ones.
    int Count(UINT code) const
    {
        const auto& n = Current().notifications;
        return static_cast<int>(std::count(n.begin(), n.end(), code));
    }
    // Deleting items does not reset these, which lets tests send handles that have gone stale.
    HTREEITEM m_music{}, m_rock{}, m_song{}, m_jazz{}, m_films{};
};

TEST_F(TreeViewTest, ItemsAreFoundThroughTheirRelations)
{
    HWND tv = MakeTree();
    Fill(tv);
    EXPECT_EQ(SendMessageW(tv, TVM_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(Next(tv, nullptr, TVGN_ROOT), m_music);
    EXPECT_EQ(Next(tv, m_music, TVGN_NEXT), m_films);
    EXPECT_EQ(Next(tv, m_films, TVGN_PREVIOUS), m_music);
    EXPECT_EQ(Next(tv, m_music, TVGN_CHILD), m_rock);
    EXPECT_EQ(Next(tv, m_song, TVGN_PARENT), m_rock);
    EXPECT_EQ(Next(tv, m_music, TVGN_PARENT), nullptr);
    EXPECT_EQ(Text(tv, m_jazz), u"Jazz");
    HTREEITEM first = Add(tv, m_music, u"Blues", 6, TVI_FIRST);
    EXPECT_EQ(Next(tv, m_music, TVGN_CHILD), first);
    // Music's children are now Blues, Rock, Jazz, which is not sorted order. Country comes after
    // Blues and before Rock, so it belongs in second place.
    HTREEITEM sorted = Add(tv, m_music, u"Country", 7, TVI_SORT);
    EXPECT_EQ(Next(tv, first, TVGN_NEXT), sorted);
    // Only the top level shows while nothing is expanded.
    EXPECT_EQ(Next(tv, m_music, TVGN_NEXTVISIBLE), m_films);
}

TEST_F(TreeViewTest, DeletedAndForeignHandlesAreRefused)
{
    HWND tv = MakeTree();
    Fill(tv);
    ASSERT_TRUE(SendMessageW(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(m_rock)));
    // The item and its child went, each told to the parent.
    EXPECT_EQ(Count(TVN_DELETEITEMW), 2);
    // Five items less Rock and its child Song.
    EXPECT_EQ(SendMessageW(tv, TVM_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(tv, m_song), u"<none>");
    EXPECT_FALSE(SendMessageW(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(m_song)));
    EXPECT_FALSE(Expand(tv, m_rock, TVE_EXPAND));
    EXPECT_EQ(Add(tv, m_rock, u"Orphan"), nullptr);
    // The address of a local is a valid pointer that was never an item, a different case from the
    // deleted handles above.
    int junk = 0;
    EXPECT_FALSE(Select(tv, reinterpret_cast<HTREEITEM>(&junk)));
    EXPECT_EQ(Next(tv, m_music, TVGN_CHILD), m_jazz);
}

TEST_F(TreeViewTest, ExpandingIsToldAndCanBeRefused)
{
    HWND tv = MakeTree();
    Fill(tv);
    bool refuse = true;
    // A nonzero answer to TVN_ITEMEXPANDING forbids the change. The flag is captured by reference,
    // so clearing it below lifts the refusal without a new handler.
    Current().notify = [&](NMHDR& hdr) -> LRESULT { return hdr.code == TVN_ITEMEXPANDINGW && refuse ? TRUE : 0; };
    EXPECT_FALSE(Expand(tv, m_music, TVE_EXPAND));
    EXPECT_FALSE(State(tv, m_music, TVIS_EXPANDED));
    EXPECT_EQ(Count(TVN_ITEMEXPANDEDW), 0);
    refuse = false;
    EXPECT_TRUE(Expand(tv, m_music, TVE_EXPAND));
    // Compared with the whole mask because either bit alone would already make the result nonzero.
    EXPECT_TRUE(State(tv, m_music, TVIS_EXPANDED | TVIS_EXPANDEDONCE) == (TVIS_EXPANDED | TVIS_EXPANDEDONCE));
    EXPECT_EQ(Count(TVN_ITEMEXPANDEDW), 1);
    EXPECT_EQ(Next(tv, m_music, TVGN_NEXTVISIBLE), m_rock);
    // An item without children does not expand.
    EXPECT_FALSE(Expand(tv, m_films, TVE_EXPAND));
    // One whose children come later (TVIF_CHILDREN) does, so the parent can fill it.
    TVITEMW it;
    // Only the child count is marked as valid, so the label and param of Films stay as they are.
    it.mask = TVIF_CHILDREN;
    it.hItem = m_films;
    it.cChildren = 1;
    SendMessageW(tv, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    EXPECT_TRUE(Expand(tv, m_films, TVE_EXPAND));
}

TEST_F(TreeViewTest, CollapsingAnAncestorTakesTheSelection)
{
    HWND tv = MakeTree();
    Fill(tv);
    ASSERT_TRUE(Select(tv, m_song));
    // Selecting a hidden item opens its ancestors.
    EXPECT_TRUE(State(tv, m_music, TVIS_EXPANDED));
    EXPECT_TRUE(State(tv, m_rock, TVIS_EXPANDED));
    EXPECT_TRUE(State(tv, m_song, TVIS_SELECTED));
    // Drops the change reported for selecting Song, so that the count below covers the collapse
    // alone.
    Current().notifications.clear();
    EXPECT_TRUE(Expand(tv, m_music, TVE_COLLAPSE | TVE_COLLAPSERESET));
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_music);
    EXPECT_EQ(Count(TVN_SELCHANGEDW), 1);
    // The reset dropped the children.
    EXPECT_EQ(Next(tv, m_music, TVGN_CHILD), nullptr);
    // With this bit cleared, the item counts as never having been expanded.
    EXPECT_FALSE(State(tv, m_music, TVIS_EXPANDEDONCE));
}

TEST_F(TreeViewTest, SelectionChangesCanBeRefused)
{
    HWND tv = MakeTree();
    Fill(tv);
    // Selected before the handler is installed, so Music is the old item in both attempts below:
    // the refused one leaves the selection where it was.
    ASSERT_TRUE(Select(tv, m_music));
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        if (hdr.code != TVN_SELCHANGINGW) return 0;
        auto& nm = reinterpret_cast<NMTREEVIEWW&>(hdr);
        EXPECT_EQ(nm.itemOld.hItem, m_music);
        EXPECT_EQ(nm.itemOld.lParam, 1);
        // True refuses the change, so only the move to Films is blocked and the later one to Rock
        // goes through.
        return nm.itemNew.hItem == m_films;
    };
    EXPECT_FALSE(Select(tv, m_films));
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_music);
    EXPECT_TRUE(Select(tv, m_rock));
    EXPECT_TRUE(State(tv, m_rock, TVIS_SELECTED));
    EXPECT_FALSE(State(tv, m_music, TVIS_SELECTED));
}

TEST_F(TreeViewTest, DeletingTheSelectionSelectsANeighbour)
{
    HWND tv = MakeTree();
    Fill(tv);
    Select(tv, m_jazz);
    SendMessageW(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(m_jazz));
    // Jazz was the last child, so the selection falls back to the sibling before it. Once Rock
    // goes too, no sibling is left and the parent takes it.
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_rock);
    SendMessageW(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(m_rock));
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_music);
    // Deleting TVI_ROOT empties the whole tree, here the remaining Music and Films.
    SendMessageW(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), nullptr);
    EXPECT_EQ(SendMessageW(tv, TVM_GETCOUNT, 0, 0), 0);
}

TEST_F(TreeViewTest, HitTestsNameEveryPartOfARow)
{
    HWND tv = MakeTree(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES);
    Fill(tv);
    // Rock has a row to hit only while Music is open.
    Expand(tv, m_music, TVE_EXPAND);
    RECT label = ItemRect(tv, m_rock, true);
    ASSERT_GT(label.right, label.left);
    // The x positions are built from the indent. With an indent of 20, Rock's points would be x =
    // 6 in the root column, 30 on its button and 48 on its check box.
    int indent = static_cast<int>(SendMessageW(tv, TVM_GETINDENT, 0, 0));
    int y = (label.top + label.bottom) / 2;
    RECT films = ItemRect(tv, m_films, false);
    int filmsY = (films.top + films.bottom) / 2;
    // Points are in the tree's own coordinates. In a control of 240 x 200, y = 190 is inside but
    // below the four rows, while 400, -3, -5 and 500 each lie beyond one edge and name no item.
    struct Case {
        int x, y;
        UINT flags;
        HTREEITEM item;
    };
    // Rock is on level 1: the root column, Music's column with Rock's button, then the check box.
    const Case cases[] = {
        {indent / 2 - 4, y, TVHT_ONITEMINDENT, m_rock},
        {indent + indent / 2, y, TVHT_ONITEMBUTTON, m_rock},
        {2 * indent + 8, y, TVHT_ONITEMSTATEICON, m_rock},
        {label.left + 2, y, TVHT_ONITEMLABEL, m_rock},
        {label.right + 5, y, TVHT_ONITEMRIGHT, m_rock},
        // Films has no children, so no button: its button column is indent.
        {indent / 2, filmsY, TVHT_ONITEMINDENT, m_films},
        {20, 190, TVHT_NOWHERE, nullptr},
        {20, -3, TVHT_ABOVE, nullptr},
        {20, 400, TVHT_BELOW, nullptr},
        {-5, 20, TVHT_TOLEFT, nullptr},
        {500, 20, TVHT_TORIGHT, nullptr},
    };
    for (const Case& c : cases) {
        TVHITTESTINFO hit = Hit(tv, c.x, c.y);
        // Flags are compared for equality, so an extra bit fails too. The point is printed because
        // all the cases share this line.
        EXPECT_EQ(hit.flags, c.flags) << c.x << "," << c.y;
        EXPECT_EQ(hit.hItem, c.item) << c.x << "," << c.y;
    }
}

TEST_F(TreeViewTest, TheMouseExpandsSelectsAndChecks)
{
    HWND tv = MakeTree(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES);
    Fill(tv);
    int indent = static_cast<int>(SendMessageW(tv, TVM_GETINDENT, 0, 0));
    RECT row = ItemRect(tv, m_music, false);
    int y = (row.top + row.bottom) / 2;
    Click(tv, indent / 2, y); // the button
    EXPECT_TRUE(State(tv, m_music, TVIS_EXPANDED));
    EXPECT_EQ(Count(TVN_ITEMEXPANDINGW), 1);
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), nullptr); // the button does not select

    // The state image index holds the check box: 1 is unchecked and 2 is checked.
    EXPECT_EQ(State(tv, m_films, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // Measured after the expansion, which moved Films down from the second row to the fourth.
    RECT films = ItemRect(tv, m_films, false);
    Click(tv, indent + 8, (films.top + films.bottom) / 2); // the check box
    EXPECT_EQ(State(tv, m_films, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));

    RECT label = ItemRect(tv, m_films, true);
    Click(tv, label.left + 3, (label.top + label.bottom) / 2);
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_films);
    // The count runs from the start of the test, so one change also shows that the clicks on the
    // button and the check box selected nothing.
    EXPECT_EQ(Count(TVN_SELCHANGEDW), 1);
    EXPECT_GE(Count(NM_CLICK), 1);
    // The space bar turns the selected item's box back.
    Key(Qt::Key_Space, " ");
    EXPECT_EQ(State(tv, m_films, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

TEST_F(TreeViewTest, KeysWalkOpenAndCloseTheTree)
{
    HWND tv = MakeTree();
    Fill(tv);
    // Key names no window, so the tree is given the focus before any key is sent.
    SetFocus(tv);
    Select(tv, m_music);
    Key(Qt::Key_Plus, "+");
    EXPECT_TRUE(State(tv, m_music, TVIS_EXPANDED));
    Key(Qt::Key_Down);
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_rock);
    Key(Qt::Key_Right); // opens Rock
    EXPECT_TRUE(State(tv, m_rock, TVIS_EXPANDED));
    Key(Qt::Key_Right); // to its child
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_song);
    Key(Qt::Key_End);
    // End goes to the last row that shows, which is Films, although Song was the last item opened.
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_films);
    Key(Qt::Key_Home);
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_music);
    Key(Qt::Key_Minus, "-");
    EXPECT_FALSE(State(tv, m_music, TVIS_EXPANDED));
    Key(Qt::Key_Down);
    // With Music closed again, its children are skipped and the next row is Films.
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_films);
    Key(Qt::Key_Left); // a top-level item has no parent to go to
    EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), m_films);
    EXPECT_GE(Count(TVN_KEYDOWN), 8);
}

TEST_F(TreeViewTest, LabelEditAsksAndTellsTheParent)
{
    HWND tv = MakeTree(TVS_HASBUTTONS | TVS_EDITLABELS);
    Fill(tv);
    bool accept = false;
    std::u16string told;
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        auto& di = reinterpret_cast<NMTVDISPINFOW&>(hdr);
        // The two answers have opposite senses: true refuses the start of an edit here, but
        // accepts the new text at its end below.
        if (hdr.code == TVN_BEGINLABELEDITW) return di.item.hItem == m_films; // Films may not be edited
        if (hdr.code == TVN_ENDLABELEDITW) {
            // A null text pointer is how a cancelled edit is reported.
            told = di.item.pszText ? std::u16string(di.item.pszText) : u"<cancel>";
            return accept;
        }
        return 0;
    };
    EXPECT_EQ(SendMessageW(tv, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(m_films)), 0);
    auto edit = reinterpret_cast<HWND>(SendMessageW(tv, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(m_music)));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tv, TVM_GETEDITCONTROL, 0, 0)), edit);
    SetWindowTextW(edit, u"Sound");
    // FALSE ends the edit by offering the text to the parent; TRUE would cancel it.
    SendMessageW(tv, TVM_ENDEDITLABELNOW, FALSE, 0);
    EXPECT_EQ(told, u"Sound");
    EXPECT_EQ(Text(tv, m_music), u"Music"); // refused
    accept = true;
    edit = reinterpret_cast<HWND>(SendMessageW(tv, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(m_music)));
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, u"Sound");
    Key(Qt::Key_Return);
    EXPECT_EQ(told, u"Sound");
    EXPECT_EQ(Text(tv, m_music), u"Sound");
    edit = reinterpret_cast<HWND>(SendMessageW(tv, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(m_music)));
    ASSERT_NE(edit, nullptr);
    Key(Qt::Key_Escape);
    EXPECT_EQ(told, u"<cancel>");
    EXPECT_EQ(SendMessageW(tv, TVM_GETEDITCONTROL, 0, 0), 0);
    // Deleting the item under edit ends the edit as cancelled, told while the item lives.
    ASSERT_NE(SendMessageW(tv, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(m_jazz)), 0);
    // Cleared because the Escape above left the same text here, which would satisfy the check
    // without any new notification.
    told.clear();
    SendMessageW(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(m_jazz));
    EXPECT_EQ(told, u"<cancel>");
    EXPECT_EQ(SendMessageW(tv, TVM_GETEDITCONTROL, 0, 0), 0);
}

TEST_F(TreeViewTest, CustomDrawGivesEveryRowItsLevelAndColours)
{
    HWND tv = MakeTree();
    Fill(tv);
    Expand(tv, m_music, TVE_EXPAND);
    std::vector<std::pair<HTREEITEM, int>> rows;
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        if (hdr.code != NM_CUSTOMDRAW) return 0;
        auto& cd = reinterpret_cast<NMTVCUSTOMDRAW&>(hdr);
        // Item stages are sent only if the answer to the first stage asks for them.
        if (cd.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (cd.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            rows.emplace_back(reinterpret_cast<HTREEITEM>(cd.nmcd.dwItemSpec), cd.iLevel);
            // The colour is written into the tree's own structure through the reference, so it
            // applies to this row's drawing.
            if (reinterpret_cast<HTREEITEM>(cd.nmcd.dwItemSpec) == m_jazz) cd.clrTextBk = RGB(255, 0, 0);
        }
        return CDRF_DODEFAULT;
    };
    InvalidateRect(tv, nullptr, TRUE);
    RECT jazz = ItemRect(tv, m_jazz, true);
    // Close to the label's corner, where the background is likelier to show than a letter. The
    // recorded rows are read only after this.
    QRgb inside = Pixel(tv, jazz.right - 2, jazz.top + 2);
    // More than one paint may have been recorded, so only the first four rows are checked, and
    // this guards the indexing.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], std::make_pair(m_music, 0));
    EXPECT_EQ(rows[1], std::make_pair(m_rock, 1));
    EXPECT_EQ(rows[2], std::make_pair(m_jazz, 1));
    EXPECT_EQ(rows[3], std::make_pair(m_films, 0));
    // qRgb sets the alpha byte to 0xFF; the mask removes it and leaves 0xFF0000.
    EXPECT_EQ(inside, qRgb(255, 0, 0) & 0xFFFFFF);
}

TEST_F(TreeViewTest, ItemHeightIsSetAndGivenBack)
{
    HWND tv = MakeTree();
    Fill(tv);
    int normal = static_cast<int>(SendMessageW(tv, TVM_GETITEMHEIGHT, 0, 0));
    EXPECT_GT(normal, 0);
    // Setting the height returns the previous one.
    EXPECT_EQ(SendMessageW(tv, TVM_SETITEMHEIGHT, 24, 0), normal);
    RECT films = ItemRect(tv, m_films, false);
    // Music is closed, so Films is the second row and starts one row height down.
    EXPECT_EQ(films.top, 24);
    EXPECT_EQ(films.bottom - films.top, 24);
    // A height of -1 asks for the default again.
    SendMessageW(tv, TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(SendMessageW(tv, TVM_GETITEMHEIGHT, 0, 0), normal);
}

TEST_F(TreeViewTest, ScrollsByPixelsToShowTheSelection)
{
    HWND tv = MakeTree(TVS_HASBUTTONS, 200, 100);
    HTREEITEM last = nullptr;
    // Thirty rows are far more than a height of 100 can show, so the last one can appear only by
    // scrolling.
    for (int i = 0; i < 30; ++i) last = Add(tv, TVI_ROOT, u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    Select(tv, last);
    RECT r = ItemRect(tv, last, false);
    RECT client;
    GetClientRect(tv, &client);
    EXPECT_LE(r.bottom, client.bottom);
    EXPECT_GE(r.top, 0);
    // This code means the last item not hidden by a closed parent, not the last one inside the
    // window.
    EXPECT_EQ(Next(tv, nullptr, TVGN_LASTVISIBLE), last);
    SendMessageW(tv, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(ItemRect(tv, Next(tv, nullptr, TVGN_ROOT), false).top, 0);
    SendMessageW(tv, WM_VSCROLL, SB_LINEDOWN, 0);
    int h = static_cast<int>(SendMessageW(tv, TVM_GETITEMHEIGHT, 0, 0));
    // One line down moves the content up by a row, so the first item, at 0 after SB_TOP, now
    // starts at -h, above the window.
    EXPECT_EQ(ItemRect(tv, Next(tv, nullptr, TVGN_ROOT), false).top, -h);
}

TEST_F(TreeViewTest, DraggingAnItemTellsTheParent)
{
    HWND tv = MakeTree();
    Fill(tv);
    HTREEITEM dragged = nullptr;
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        if (hdr.code == TVN_BEGINDRAGW) dragged = reinterpret_cast<NMTREEVIEWW&>(hdr).itemNew.hItem;
        return 0;
    };
    RECT label = ItemRect(tv, m_films, true);
    int y = (label.top + label.bottom) / 2;
    Mouse(tv, QEvent::MouseButtonPress, label.left + 3, y);
    // The move has to go far enough with the button held to count as a drag and not a click. The
    // item reported is the one under the press, not the one under this point.
    Mouse(tv, QEvent::MouseMove, label.left + 30, y + 20);
    Mouse(tv, QEvent::MouseButtonRelease, label.left + 30, y + 20);
    EXPECT_EQ(dragged, m_films);
}

} // namespace
