// TTreeView over the tree view window: nodes before and after the window
// exists and across its re-creation, moving nodes, the events made from the
// window's notifications (and from the program's own expansions), hit tests,
// label editing and custom draw through the canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

// Builds Music (Rock (Song), Jazz) and Films before any window is shown, so tests can look at the
// nodes alone or call Show first.
struct TreeForm {
    TreeForm()
    {
        form->SetBounds(50, 50, 320, 260);
        tree->SetParent(form);
        tree->SetBounds(8, 8, 280, 200);
        music = tree->Items()->Add(nullptr, u"Music");
        rock = tree->Items()->AddChild(music, u"Rock");
        song = tree->Items()->AddChildObject(rock, u"Song", &data);
        jazz = tree->Items()->AddChild(music, u"Jazz");
        // Add takes a sibling, not a parent: giving it Music puts Films at the top level, after
        // Music.
        films = tree->Items()->Add(music, u"Films");
    }
    ~TreeForm() { delete form; }
    // The window's top-level item texts, depth first through expanded items.
    std::vector<String> WindowRows()
    {
        // Asks the window rather than the nodes, so a comparison shows whether the two agree.
        // Children of a collapsed item are skipped, because TVGN_NEXTVISIBLE steps only through
        // items whose parents are expanded.
        std::vector<String> rows;
        HWND wnd = tree->Handle();
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        for (; item; item = reinterpret_cast<HTREEITEM>(
                         SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)))) {
            char16_t buffer[64] = {};
            TVITEMW it;
            it.mask = TVIF_TEXT;
            it.hItem = item;
            it.pszText = buffer;
            it.cchTextMax = 64;
            SendMessageW(wnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
            rows.emplace_back(buffer);
        }
        return rows;
    }
    int data = 7;
    // Must stay declared before the tree, whose initialiser uses the form as its owner.
    TForm* form = new TForm(Application(), 0);
    TTreeView* tree = new TTreeView(form);
    TTreeNode *music, *rock, *song, *jazz, *films;
};

TEST(TreeViewTest, NodesKnowTheirPlaceInTheTree)
{
    TreeForm f;
    TTreeNodes* nodes = f.tree->Items();
    EXPECT_EQ(nodes->Count(), 5);
    // Item counts depth first: Music 0, Rock 1, Song 2, Jazz 3, Films 4.
    EXPECT_EQ(nodes->Item(2), f.song);
    EXPECT_EQ(f.song->Level(), 2);
    EXPECT_EQ(f.song->Parent(), f.rock);
    EXPECT_EQ(f.song->Data, &f.data);
    EXPECT_EQ(f.jazz->Index(), 1);
    EXPECT_EQ(f.films->AbsoluteIndex(), 4);
    EXPECT_EQ(f.music->GetFirstChild(), f.rock);
    // Song has no child or next sibling, so the walk climbs to Rock and goes on with its sibling
    // Jazz.
    EXPECT_EQ(f.song->GetNext(), f.jazz);
    EXPECT_EQ(f.films->GetNext(), nullptr);
    EXPECT_TRUE(f.music->HasChildren());
    EXPECT_FALSE(f.films->HasChildren());
    // Insert places the new node before the given one at the same level, here ahead of Music.
    TTreeNode* first = nodes->Insert(f.music, u"Books");
    EXPECT_EQ(nodes->GetFirstNode(), first);
    TTreeNode* blues = nodes->AddChildFirst(f.music, u"Blues");
    EXPECT_EQ(f.music->Item(0), blues);
}

TEST(TreeViewTest, NodesAndTheirStatesSurviveTheWindowAndItsRecreation)
{
    TreeForm f;
    f.rock->SetExpanded(true); // before the window: kept in the node
    f.form->Show();
    ASSERT_TRUE(f.tree->HandleAllocated());
    EXPECT_EQ(SendMessageW(f.tree->Handle(), TVM_GETCOUNT, 0, 0), 5);
    // Rock is expanded but stays hidden, since Music above it is still collapsed.
    EXPECT_EQ(f.WindowRows(), (std::vector<String>{u"Music", u"Films"}));
    f.music->Expand(false);
    // Song appears without a call to expand Rock here, which proves that the state set before the
    // window existed was carried into it.
    EXPECT_EQ(f.WindowRows(), (std::vector<String>{u"Music", u"Rock", u"Song", u"Jazz", u"Films"}));
    f.jazz->SetSelected(true);
    f.song->SetText(u"Tune");
    f.tree->SetBorderStyle(bsNone); // makes the window again
    EXPECT_EQ(f.WindowRows(), (std::vector<String>{u"Music", u"Rock", u"Tune", u"Jazz", u"Films"}));
    EXPECT_EQ(f.tree->Selected(), f.jazz);
    EXPECT_TRUE(f.rock->Expanded());
    EXPECT_TRUE(f.song->IsVisible());

    // An image list freed while the tree shows it leaves the tree without one.
    auto* images = new TImageList(f.form);
    images->SetSize(16, 16);
    f.tree->SetImages(images);
    EXPECT_NE(SendMessageW(f.tree->Handle(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0), 0);
    // The tree still refers to the list at this point, so it has to drop its reference as the list
    // goes.
    delete images;
    EXPECT_EQ(f.tree->Images(), nullptr);
    EXPECT_EQ(SendMessageW(f.tree->Handle(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0), 0);
    // Makes the window once more, now that the image list is gone, to show that the nodes come
    // back without it.
    f.tree->SetBorderStyle(bsSingle);
    EXPECT_EQ(f.WindowRows().size(), 5u);
}

TEST(TreeViewTest, MovingANodeTakesItsChildrenAlong)
{
    TreeForm f;
    f.form->Show();
    std::vector<TTreeNode*> deleted;
    f.tree->OnDeletion = [&](TObject*, TTreeNode* node) { deleted.push_back(node); };
    f.rock->MoveTo(f.films, naAddChild);
    EXPECT_EQ(f.rock->Parent(), f.films);
    // The level is unchanged because Rock moved from one top-level node to another: Films 0, Rock
    // 1, Song 2.
    EXPECT_EQ(f.song->Level(), 2);
    // True expands the whole branch, so Rock opens too and Song becomes a row. Music stays closed
    // and hides Jazz.
    f.films->Expand(true);
    EXPECT_EQ(f.WindowRows(), (std::vector<String>{u"Music", u"Films", u"Rock", u"Song"}));
    // Into itself is refused.
    f.films->MoveTo(f.song, naAddChild);
    EXPECT_EQ(f.films->Parent(), nullptr);
    // Inserting before Music makes Jazz its sibling, and so the first node of the tree.
    f.jazz->MoveTo(f.music, naInsert);
    EXPECT_EQ(f.tree->Items()->GetFirstNode(), f.jazz);
    EXPECT_TRUE(deleted.empty()); // moving is no deletion

    f.tree->Items()->Delete(f.rock);
    // A child is reported before its parent. Two of the five nodes go, leaving Jazz, Music and
    // Films.
    EXPECT_EQ(deleted, (std::vector<TTreeNode*>{f.song, f.rock}));
    EXPECT_EQ(f.tree->Items()->Count(), 3);
    f.tree->Items()->Clear();
    EXPECT_EQ(SendMessageW(f.tree->Handle(), TVM_GETCOUNT, 0, 0), 0);
}

TEST(TreeViewTest, ExpansionAndSelectionEventsCanRefuse)
{
    TreeForm f;
    f.form->Show();
    std::vector<String> events;
    bool allow = true;
    f.tree->OnExpanding = [&](TObject*, TTreeNode* n, bool& ok) {
        events.push_back(u"expanding " + n->Text());
        ok = allow;
    };
    f.tree->OnExpanded = [&](TObject*, TTreeNode* n) { events.push_back(u"expanded " + n->Text()); };
    f.tree->OnCollapsing = [&](TObject*, TTreeNode* n, bool&) { events.push_back(u"collapsing " + n->Text()); };
    f.tree->OnCollapsed = [&](TObject*, TTreeNode* n) { events.push_back(u"collapsed " + n->Text()); };
    // Only Films is refused, which later lets one selection succeed and the next fail.
    f.tree->OnChanging = [&](TObject*, TTreeNode* n, bool& ok) { ok = n != f.films; };
    f.tree->OnChange = [&](TObject*, TTreeNode* n) { events.push_back(u"change " + n->Text()); };
    allow = false;
    f.music->Expand(false);
    EXPECT_FALSE(f.music->Expanded());
    allow = true;
    f.music->Expand(false);
    f.music->Collapse(false);
    f.music->Expand(false); // the window is quiet the second time; the events are not
    // The first entry stands alone because that expansion was refused, so no "expanded" follows
    // it. The other three calls each give a before and after pair.
    EXPECT_EQ(events,
              (std::vector<String>{u"expanding Music", u"expanding Music", u"expanded Music", u"collapsing Music",
                                   u"collapsed Music", u"expanding Music", u"expanded Music"}));
    events.clear();
    f.jazz->SetSelected(true);
    f.films->SetSelected(true);
    EXPECT_EQ(f.tree->Selected(), f.jazz);
    // The refused move to Films leaves Jazz selected and raises no change event.
    EXPECT_EQ(events, std::vector<String>{u"change Jazz"});

    // The keyboard's + goes through the same events.
    events.clear();
    f.tree->SetSelected(f.rock);
    // Drops the change event of selecting Rock, so that only what the key causes is compared.
    events.clear();
    SendMessageW(f.tree->Handle(), WM_KEYDOWN, VK_ADD, 0);
    EXPECT_EQ(events, (std::vector<String>{u"expanding Rock", u"expanded Rock"}));
}

TEST(TreeViewTest, HitTestsFindNodesAndTheirParts)
{
    TreeForm f;
    f.form->Show();
    f.tree->FullExpand();
    EXPECT_TRUE(f.rock->Expanded());
    RECT label = f.rock->DisplayRect(true);
    int y = (label.top + label.bottom) / 2;
    EXPECT_EQ(f.tree->GetNodeAt(label.left + 2, y), f.rock);
    THitTests onLabel = f.tree->GetHitTestInfoAt(label.left + 2, y);
    // The result is a set with one bit per hit test value, so a point on the label reports both
    // the item and its label.
    EXPECT_EQ(onLabel, (1u << htOnItem) | (1u << htOnLabel));
    int indent = f.tree->Indent();
    // Rock is at level 1, so its button sits in the second indent column, from indent to twice
    // indent. Half an indent in is the first column, which belongs to the level above.
    EXPECT_EQ(f.tree->GetHitTestInfoAt(indent + indent / 2, y), 1u << htOnButton);
    EXPECT_EQ(f.tree->GetHitTestInfoAt(indent / 2, y), 1u << htOnIndent);
    // The tree is 200 high and its five rows end above 190, so this point is inside the control
    // but on no node.
    EXPECT_EQ(f.tree->GetHitTestInfoAt(10, 190), 1u << htNowhere);
    EXPECT_EQ(f.tree->GetNodeAt(10, 190), nullptr);
    f.tree->FullCollapse();
    EXPECT_FALSE(f.music->Expanded());
    // FullCollapse closes nested nodes as well, so Rock would not reappear open if Music were
    // expanded again.
    EXPECT_FALSE(f.rock->Expanded());
    EXPECT_FALSE(f.song->IsVisible());
}

TEST(TreeViewTest, EditingAsksAndTellsThroughTheEvents)
{
    TreeForm f;
    f.form->Show();
    f.tree->OnEditing = [](TObject*, TTreeNode* node, bool& allow) { allow = node->Text() != u"Music"; };
    // The text is passed by reference, so what the handler makes of it is what the node keeps:
    // "Movies" becomes "Movies!".
    f.tree->OnEdited = [](TObject*, TTreeNode*, String& s) { s += u"!"; };
    EXPECT_FALSE(f.music->EditText());
    ASSERT_TRUE(f.films->EditText());
    EXPECT_TRUE(f.tree->IsEditing());
    SetWindowTextW(f.tree->EditHandle(), u"Movies");
    // Enter, sent to the edit window itself, commits the text and ends the editing.
    SendMessageW(f.tree->EditHandle(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(f.films->Text(), u"Movies!");
    EXPECT_EQ(f.WindowRows().back(), u"Movies!");
    EXPECT_FALSE(f.tree->IsEditing());
    f.tree->SetReadOnly(true);
    // OnEditing would allow Films, so this refusal comes from the read-only state.
    EXPECT_FALSE(f.films->EditText());
}

TEST(TreeViewTest, CustomDrawItemColoursAndSkipsNodes)
{
    TreeForm f;
    std::vector<TTreeNode*> drawn;
    // Shows both ways to customise: Films is painted entirely by the handler and turns default
    // drawing off, while the others only change the brush and let the tree draw with it.
    f.tree->OnCustomDrawItem = [&](TCustomTreeView* sender, TTreeNode* node, TCustomDrawState, bool& defaultDraw) {
        drawn.push_back(node);
        if (node == f.films) {
            sender->Canvas()->Brush()->SetColor(RGB(255, 0, 0));
            sender->Canvas()->FillRect(node->DisplayRect(false));
            defaultDraw = false;
        } else {
            sender->Canvas()->Brush()->SetColor(RGB(0, 200, 0));
        }
    };
    f.form->Show();
    f.form->Repaint();
    // Music is collapsed, so just two rows exist to draw. Each appears once, so showing and
    // repainting must add up to a single paint.
    EXPECT_EQ(drawn, (std::vector<TTreeNode*>{f.music, f.films}));
    auto pixel = [&](POINT p) {
        QImage shot = win32::GrabWindow(f.tree->Handle());
        RECT wr;
        GetWindowRect(f.tree->Handle(), &wr);
        // The grabbed image covers the whole window with its border, so the client point goes to
        // screen coordinates and then relative to the window's corner.
        POINT s = f.tree->ClientToScreen(p);
        return shot.pixel(s.x - wr.left, s.y - wr.top) & 0xFFFFFF;
    };
    RECT music = f.music->DisplayRect(true);
    RECT films = f.films->DisplayRect(false);
    // Two pixels inside the label's right edge lies on background rather than text. Green 200 is
    // C8 in hexadecimal, giving 00C800 once the alpha byte is masked off.
    EXPECT_EQ(pixel(POINT{music.right - 2, (music.top + music.bottom) / 2}), 0x00C800u);
    // x = 200 is well past the short label, so red there shows that the fill covered the whole
    // row.
    EXPECT_EQ(pixel(POINT{200, (films.top + films.bottom) / 2}), 0xFF0000u);
}

} // namespace
