// The menu manager over the real model and media sources, with the structure
// tree on a shown form worked by the scripted user. The editor records what
// the manager asks it to show.
#include <chrono>

#include "LxControls/LxLanguage.h"
#include "LxControls/LxTreeView.h"
#include "MenuDesigner/MenuMgr.h"
#include "MenuProject.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
using namespace std::chrono_literals;

// Holds one ShowPage call. The defaults of -2 differ from the -1 that marks no title or no
// chapter, so a field left unfilled can't pass for a real result.
struct Shown {
    int kind = 0;
    int firstTitle = -2;
    int firstChapter = -2;
    int frameIndex = -2;
    bool operator==(const Shown&) const = default;
};

// gtest finds this by argument-dependent lookup when a comparison fails; without it a failed
// EXPECT_EQ would print the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << "{kind " << s.kind << ", title " << s.firstTitle << ", chapter " << s.firstChapter << ", frame "
              << s.frameIndex << "}";
}

// The manager owns this editor, made by the factory in SetUp, and the fixture keeps a plain
// pointer to it. Tests preset hasLabel, target and items to steer its answers, then read the
// recorded calls. They also raise its events themselves, in the user's place.
class TRecordingEditor : public IMenuPageEditor {
public:
    std::vector<Shown> shown;
    int cleared = 0;
    std::vector<std::pair<int, int>> focused;
    std::vector<TDiagramItem*> edited;
    bool hasLabel = false;
    std::u16string labelText;
    std::optional<std::pair<int, int>> target;
    // The pointers are keys here and are not dereferenced, so a test can use made-up addresses.
    // Asking InfoOf for an unknown item adds a default entry.
    std::map<TDiagramItem*, TMenuItemInfo> items;

    bool ShowPage(int, int kind, IMenuPage* page, int frameIndex) override
    {
        INT t = -1, last = -1, c = -1, lastChapter = -1;
        page->GetPageRange(&t, &last, &c, &lastChapter);
        shown.push_back({kind, t, c, frameIndex});
        return true;
    }
    void ClearPage() override { ++cleared; }
    void SetEmptyPageFile(const std::u16string&) override {}
    void SetSafeRegion(bool) override {}
    void HideFloatingTools() override {}
    void AddLabel() override {}
    void DeleteSelectedItems() override {}
    bool SetLabelCaption(int, int, const std::u16string& text) override
    {
        // A false answer means that no label took the text, and the manager then stores the name
        // on the media source, as the rename test shows.
        if (hasLabel) labelText = text;
        return hasLabel;
    }
    void FocusFrameOf(int title, int chapter) override { focused.emplace_back(title, chapter); }
    bool FocusedTarget(int& title, int& chapter) override
    {
        if (!target) return false;
        std::tie(title, chapter) = *target;
        return true;
    }
    TMenuItemInfo InfoOf(TDiagramItem* item) override { return items[item]; }
    void BeginLabelEdit(TDiagramItem* item) override { edited.push_back(item); }
};

// Members are destroyed in reverse order, so the form is declared first and outlives what is built
// on it. The tree is created with the form as its owner and is not deleted here.
struct MenuMgrTest : ::testing::Test {
    struct FormDeleter {
        void operator()(vcl::TCustomForm* f) const { delete f; }
    };
    std::unique_ptr<vcl::TForm, FormDeleter> form{new vcl::TForm(vcl::Application(), 0)};
    lx::TLxTreeView* tree = new lx::TLxTreeView(form.get());
    TRecordingEditor* editor = nullptr;
    std::unique_ptr<TMenuMgr> mgr;
    testsupport::ScriptedUser user{2s};
    int selectedNil = 0;

    void SetUp() override
    {
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        form->SetBounds(10, 10, 260, 420);
        tree->SetParent(form.get());
        tree->SetBounds(0, 0, 250, 400);
        mgr = std::make_unique<TMenuMgr>(tree, [this](IMenuMgr*) {
            auto e = std::make_unique<TRecordingEditor>();
            editor = e.get();
            return e;
        });
        mgr->OnSelect = [this](TDiagramItem* item) {
            if (!item) ++selectedNil;
            return true;
        };
        form->Show();
        user.WaitIdle();
    }
    // gtest runs this before the fixture's members are destroyed, so the manager goes while its
    // tree still exists.
    void TearDown() override { mgr.reset(); }

    ComPtr<IMenuTemplate> Template(const std::string& relative)
    {
        auto t = MakeModel<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void. A failed load is reported and the template is still returned.
        EXPECT_EQ(t->LoadFromFile(Text(TemplatesFolder() + "/" + relative).Get()), S_OK);
        return t;
    }

    POINT LabelCentre(vcl::TTreeNode* node)
    {
        // Scrolling or expanding moves the rows, so this comes before the rectangle is read.
        // DisplayRect(true) covers the text alone, which keeps the click off the expand button: a
        // label from 40 to 100 is clicked at 70.
        node->MakeVisible();
        RECT r = node->DisplayRect(true);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // Walks the entries in tree order and returns the first match, or null. PageNode is compared
    // too, so a page's own entry isn't taken for a title or chapter entry. NodeOf(1, 1) finds the
    // second chapter of the second title.
    vcl::TTreeNode* NodeOf(int title, int chapter, bool page = false)
    {
        for (int i = 0; i < tree->Items()->Count(); ++i) {
            auto* info = InfoOf(tree->Items()->Item(i));
            if (info && info->Title == title && info->Chapter == chapter && info->PageNode == page)
                return tree->Items()->Item(i);
        }
        return nullptr;
    }
};

// A result of 1 means nothing was built. UpdateMenus gives it both before sources are attached and
// with a source list that holds no titles, while creating from the template returns 0 even then.
TEST_F(MenuMgrTest, WithoutTitlesNothingIsShown)
{
    Project project({});
    ASSERT_TRUE(mgr->Model());
    ASSERT_TRUE(mgr->ProjectData());
    EXPECT_EQ(mgr->AttachMediaSources(nullptr), 1);
    EXPECT_EQ(mgr->UpdateMenus(false), 1); // no sources yet
    EXPECT_EQ(mgr->AttachMediaSources(project.sources.Get()), 0);
    EXPECT_EQ(mgr->CreateFromTemplate(Template("Ocean/Template.ini").Get(), 0, 1), 0);
    EXPECT_EQ(mgr->UpdateMenus(false), 1);
    EXPECT_GE(editor->cleared, 1);
    EXPECT_EQ(selectedNil, 1);
    EXPECT_EQ(mgr->TitleIndex(), -1);
    EXPECT_EQ(mgr->ChapterIndex(), -1);
    EXPECT_FALSE(mgr->CanEnterTitlePage());
    EXPECT_FALSE(mgr->Updating());
}

TEST_F(MenuMgrTest, ApplyingATemplateShowsTheMainPageAndTheTreeWalksThePages)
{
    Project project({2, 0, 3});
    ASSERT_EQ(mgr->AttachMediaSources(project.sources.Get()), 0);
    ASSERT_EQ(mgr->CreateFromTemplate(Template("Ocean/Template.ini").Get(), 1, 1), 0);
    // The middle argument of CreateFromTemplate comes back as the aspect. Passing 1 tells it apart
    // from the 0 that the other tests use.
    EXPECT_EQ(mgr->Aspect(), 1);
    EXPECT_FALSE(mgr->GetTemplateID().empty());
    ASSERT_TRUE(mgr->MainPageMark());
    ASSERT_FALSE(editor->shown.empty());
    EXPECT_EQ(editor->shown.back().kind, MENU_PAGE_MAIN);
    EXPECT_EQ(mgr->CurrentPageNode(), tree->Items()->GetFirstNode());
    EXPECT_EQ(mgr->GetTitleCount(), 3);
    EXPECT_TRUE(mgr->CanEnterTitlePage());
    EXPECT_FALSE(mgr->CanEnterMainPage());

    // The title page that shows title 0, with its frame focused.
    mgr->EnterTitlePage();
    EXPECT_EQ(editor->shown.back(), (Shown{MENU_PAGE_TITLE, 0, -1, 0}));
    EXPECT_TRUE(tree->Selected() && InfoOf(tree->Selected())->Title == 0);
    EXPECT_TRUE(mgr->CanEnterMainPage());
    EXPECT_TRUE(mgr->CanEnterChapterPage());
    EXPECT_TRUE(mgr->HasNextTitle());
    EXPECT_FALSE(mgr->HasPrevTitle());
    mgr->EnterChapterPage();
    EXPECT_EQ(editor->shown.back(), (Shown{MENU_PAGE_CHAPTER, 0, 0, 0}));
    // The chapter page belongs to title 0, yet this call gives -1 while such a page is shown.
    EXPECT_EQ(mgr->GetCurrentTitleIndex(), -1);

    // Next and previous page follow the tree's page order.
    const auto& pages = mgr->StructMgr()->PageNodes();
    // Starting at the main page lines the loop up with the list: pages[0] is current, so step i
    // must land on pages[i].
    mgr->EnterMainPage();
    EXPECT_EQ(mgr->CurrentPageNode(), pages.front());
    EXPECT_FALSE(mgr->HasPrevTreePage());
    for (size_t i = 1; i < pages.size(); ++i) {
        ASSERT_TRUE(mgr->HasNextTreePage()) << i;
        mgr->EnterNextPage();
        EXPECT_EQ(mgr->CurrentPageNode(), pages[i]) << i;
    }
    EXPECT_FALSE(mgr->HasNextTreePage());
    mgr->EnterPrevPage();
    // The loop ended on the last page, so one step back is size - 2; with four pages that is
    // pages[2].
    EXPECT_EQ(mgr->CurrentPageNode(), pages[pages.size() - 2]);
}

TEST_F(MenuMgrTest, ClicksInTheTreeShowPagesAndFocusFramesButNotOnTheExpandButton)
{
    Project project({2, 2});
    ASSERT_EQ(mgr->AttachMediaSources(project.sources.Get()), 0);
    ASSERT_EQ(mgr->CreateFromTemplate(Template("Ocean/Template.ini").Get(), 0, 1), 0);
    user.WaitIdle();

    // An entry of another page shows that page.
    vcl::TTreeNode* title1 = NodeOf(1, -1);
    ASSERT_TRUE(title1);
    user.Click(*tree, LabelCentre(title1));
    // The page begins at title 0 and title 1 is its second frame, hence first title 0 with frame
    // index 1.
    EXPECT_EQ(editor->shown.back(), (Shown{MENU_PAGE_TITLE, 0, -1, 1}));
    EXPECT_EQ(mgr->TitleIndex(), 1);
    EXPECT_EQ(mgr->CurrentPageNode(), title1->Parent());
    // An entry of the shown page focuses its frame without showing the page again.
    const size_t shownBefore = editor->shown.size();
    vcl::TTreeNode* title0 = NodeOf(0, -1);
    user.Click(*tree, LabelCentre(title0));
    EXPECT_EQ(editor->shown.size(), shownBefore);
    ASSERT_FALSE(editor->focused.empty());
    EXPECT_EQ(editor->focused.back(), (std::pair<int, int>{0, -1}));

    // A chapter entry shows its chapter page.
    vcl::TTreeNode* chapter = NodeOf(1, 1);
    ASSERT_TRUE(chapter);
    user.Click(*tree, LabelCentre(chapter));
    EXPECT_EQ(editor->shown.back(), (Shown{MENU_PAGE_CHAPTER, 1, 0, 1}));

    // The expand button changes no page.
    vcl::TTreeNode* withButton = title0;
    RECT r = withButton->DisplayRect(true);
    std::optional<POINT> button;
    // The button's place isn't known, so the row's middle line is probed leftwards from the label,
    // one pixel at a time. The hit test returns a set with one bit per enum value, hence the
    // shift. If x runs past 0 without a hit, button stays empty and the ASSERT below ends the
    // test.
    for (int x = r.left; x >= 0 && !button; --x) {
        if (tree->GetHitTestInfoAt(x, (r.top + r.bottom) / 2) & (1u << vcl::htOnButton))
            button = POINT{x, (r.top + r.bottom) / 2};
    }
    ASSERT_TRUE(button);
    const size_t before = editor->shown.size();
    const size_t focusedBefore = editor->focused.size();
    user.Click(*tree, *button);
    EXPECT_EQ(editor->shown.size(), before);
    EXPECT_EQ(editor->focused.size(), focusedBefore);
}

TEST_F(MenuMgrTest, IndexesFollowRemovedTitlesAndChapters)
{
    Project project({3, 0, 2});
    ASSERT_EQ(mgr->AttachMediaSources(project.sources.Get()), 0);
    ASSERT_EQ(mgr->CreateFromTemplate(Template("Ocean/Template.ini").Get(), 0, 1), 0);
    mgr->SetTitleIndex(2);
    mgr->EnterChapterPage();
    mgr->SetTitleIndex(2);
    // Setting the title that is already current keeps the chapter index, here 0 from the chapter
    // page just entered.
    EXPECT_EQ(mgr->ChapterIndex(), 0);
    // The last title goes: the index moves to the title before it.
    auto last = project.Source(2);
    IMediaSrc* one = last.Get();
    ASSERT_EQ(project.sources->RemoveMediaSrc(&one, 1), S_OK);
    ASSERT_EQ(mgr->UpdateMenus(false), 0);
    EXPECT_EQ(mgr->TitleIndex(), 1);
    // Title 1 was made without chapters, so the chapter index can't carry over from the removed
    // title.
    EXPECT_EQ(mgr->ChapterIndex(), -1);
    // A chapter index beyond the title's chapters becomes -1.
    mgr->SetTitleIndex(0);
    mgr->EnterChapterPage();
    ASSERT_EQ(project.Source(0)->DeleteAllChapter(), S_OK);
    mgr->SetTitleIndex(0);
    // No UpdateMenus call is needed for this: once the same title is set again, the index already
    // reflects the empty chapter list.
    EXPECT_EQ(mgr->ChapterIndex(), -1);
}

// The tree's edit handlers are called directly, OnEditing before OnEdited, without typing into an
// edit box. The order matters: RenameIdle is false between the two calls.
TEST_F(MenuMgrTest, RenamingFromTheTree)
{
    Project project({2, 0});
    ASSERT_EQ(mgr->AttachMediaSources(project.sources.Get()), 0);
    ASSERT_EQ(mgr->CreateFromTemplate(Template("Ocean/Template.ini").Get(), 0, 1), 0);
    std::vector<std::pair<int, std::u16string>> renamed;
    mgr->OnTitleRename = [&](int title, const std::u16string& text) { renamed.emplace_back(title, text); };

    bool allow = true;
    tree->OnEditing(tree, tree->Items()->GetFirstNode(), allow); // the main menu entry keeps its name
    EXPECT_FALSE(allow);

    vcl::TTreeNode* entry = NodeOf(1, -1);
    user.Click(*tree, LabelCentre(entry));
    // The flag is still false from the main menu entry, so the handler has to set it to true
    // itself.
    tree->OnEditing(tree, entry, allow);
    ASSERT_TRUE(allow);
    EXPECT_FALSE(mgr->RenameIdle());
    std::u16string text = u"   ";
    tree->OnEdited(tree, entry, text); // blank: the old name stays
    // OnEdited takes the text by reference and the manager writes the old name back into it. The
    // entry has title index 1, while the names count from one.
    EXPECT_EQ(text, u"Title 2");
    EXPECT_TRUE(mgr->RenameIdle());

    tree->OnEditing(tree, entry, allow);
    text = u"Holiday";
    tree->OnEdited(tree, entry, text);
    base::Bstr alias;
    project.Source(1)->GetAlias(alias.Out());
    EXPECT_EQ(alias.Str(), u"Holiday");
    // Exactly one entry, so the blank edit before it raised no rename.
    EXPECT_EQ(renamed, (std::vector<std::pair<int, std::u16string>>{{1, u"Holiday"}}));

    // With a label bound to the title the label takes the text.
    editor->hasLabel = true;
    tree->OnEditing(tree, entry, allow);
    text = u"Label text";
    tree->OnEdited(tree, entry, text);
    EXPECT_EQ(editor->labelText, u"Label text");
    project.Source(1)->GetAlias(alias.Out());
    // The alias keeps the earlier name because the text went to the label alone. The recording
    // editor raises no mcLabelText change of its own, which is the event that renames a title in
    // the next test.
    EXPECT_EQ(alias.Str(), u"Holiday");
}

TEST_F(MenuMgrTest, EditorChangesAndActivatedItems)
{
    Project project({2, 0});
    ASSERT_EQ(mgr->AttachMediaSources(project.sources.Get()), 0);
    ASSERT_EQ(mgr->CreateFromTemplate(Template("Ocean/Template.ini").Get(), 0, 1), 0);
    int changes = 0, frameChanges = 0, chapterChanges = 0;
    std::vector<std::pair<int, std::u16string>> renamed;
    mgr->OnChange = [&](vcl::TObject*) { ++changes; };
    mgr->OnFrameContentChange = [&](vcl::TObject*) { ++frameChanges; };
    mgr->OnChaptersChange = [&](vcl::TObject*) { ++chapterChanges; };
    mgr->OnTitleRename = [&](int title, const std::u16string& text) { renamed.emplace_back(title, text); };

    // These addresses are identities without objects behind them. The manager has to learn about
    // an item through InfoOf and must not dereference it.
    auto* frame = reinterpret_cast<TDiagramItem*>(0x10);
    auto* label = reinterpret_cast<TDiagramItem*>(0x20);
    auto* other = reinterpret_cast<TDiagramItem*>(0x30);
    editor->items[frame] = {TMenuItemInfo::frame, 1, -1, false, u""};
    editor->items[label] = {TMenuItemInfo::label, 1, -1, false, u"Renamed"};
    editor->items[other] = {TMenuItemInfo::label, -1, -1, false, u"Free text"};

    editor->OnChange(frame, mcContent);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(frameChanges, 1);
    editor->OnChange(label, mcLabelText); // a title's label renames the title
    EXPECT_EQ(renamed, (std::vector<std::pair<int, std::u16string>>{{1, u"Renamed"}}));
    // Still 1: a title's label is reported through OnTitleRename and not as a general change. The
    // free label below, with title -1, has no title to rename and counts as a change.
    EXPECT_EQ(changes, 1);
    editor->OnChange(other, mcLabelText);
    EXPECT_EQ(changes, 2);
    editor->OnChange(nullptr, mcChapters);
    EXPECT_EQ(chapterChanges, 1);

    // Selecting a bound item moves the position and the tree's selection.
    EXPECT_TRUE(editor->OnSelect(frame));
    EXPECT_EQ(mgr->TitleIndex(), 1);
    ASSERT_TRUE(tree->Selected());
    EXPECT_EQ(InfoOf(tree->Selected())->Title, 1);

    // Activating a label starts its edit on that label itself.
    editor->OnItemActivate(label);
    EXPECT_EQ(editor->edited, std::vector<TDiagramItem*>{label});
    // An item with a target shows the target's page instead.
    editor->target = std::pair<int, int>{-1, -1};
    editor->OnItemActivate(label);
    EXPECT_EQ(editor->edited.size(), 1u);
    EXPECT_EQ(editor->shown.back().kind, MENU_PAGE_MAIN);
    // The target {-1, -1} names neither a title nor a chapter, which leads to the main page and
    // resets the position.
    EXPECT_EQ(mgr->TitleIndex(), -1);
}

} // namespace
