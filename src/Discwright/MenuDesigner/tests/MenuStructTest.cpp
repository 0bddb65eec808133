// The menu structure tree of a template applied to the project's titles:
// main, title and chapter pages with the entries that lead to their titles
// and chapters, the page order of next and previous page, and the title list
// of the empty template.
#include "LxControls/LxLanguage.h"
#include "LxControls/LxTreeView.h"
#include "MenuDesigner/MenuStructMgr.h"
#include "MenuProject.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;

// Checks the tree that TMenuStructMgr fills from a menu model and a source manager, by walking its
// nodes and reading the record InfoOf gives for them. Each tree test makes a Project first, since
// its chapter counts fix the expected shape, then a model with pages, then the manager over the
// fixture's tree, and calls Rebuild before looking at any node. The last test needs no tree and
// asks LinkOfGroup directly which title and chapter a group on a page leads to.
struct MenuStruct : ::testing::Test {
    std::unique_ptr<vcl::TForm> form = std::make_unique<vcl::TForm>(vcl::Application(), 0);
    lx::TLxTreeView* tree = new lx::TLxTreeView(form.get()); // owned by the form

    void SetUp() override
    {
        tree->SetParent(form.get());
        tree->SetBounds(0, 0, 200, 300);
        // The tests compare English node texts such as "Main menu", so the language has to be
        // loaded and selected before Rebuild runs.
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
    }

    std::vector<std::u16string> Texts(const std::vector<vcl::TTreeNode*>& nodes)
    {
        std::vector<std::u16string> out;
        for (auto* n : nodes) out.push_back(n->Text());
        return out;
    }
};

TEST_F(MenuStruct, ListsMainTitleAndChapterPagesWithTheirLinks)
{
    // Three titles with 3, 0 and 2 chapters; the middle one covers a title that must show no
    // chapter entries. The expected counts below repeat these numbers, so change both together.
    Project project({3, 0, 2});
    auto menu = project.Menu("Ocean/Template.ini");
    // Declared last, so it is destroyed before the model, the sources and the fixture's tree it
    // was given.
    TMenuStructMgr mgr(tree, menu.Get(), project.sources.Get());
    mgr.Rebuild();

    vcl::TTreeNode* main = tree->Items()->GetFirstNode();
    ASSERT_TRUE(main);
    ASSERT_TRUE(InfoOf(main));
    EXPECT_TRUE(InfoOf(main)->MainPageNode);
    // The main page leads to no title and no chapter, which the record expresses as -1 in both.
    EXPECT_EQ(InfoOf(main)->Title, -1);
    EXPECT_EQ(InfoOf(main)->Chapter, -1);
    EXPECT_EQ(main->Text(), u"Main menu");
    EXPECT_EQ(InfoOf(main)->Caption, u"Main page");
    ASSERT_TRUE(main->GetNextSibling());
    EXPECT_EQ(main->GetNextSibling()->Text(), u"Titles page 1");
    // The operands go down one level at a time, title page, entry, chapter page, so the second is
    // not evaluated when the page has no entry.
    ASSERT_TRUE(main->GetNextSibling()->GetFirstChild() && main->GetNextSibling()->GetFirstChild()->GetFirstChild());
    EXPECT_EQ(main->GetNextSibling()->GetFirstChild()->GetFirstChild()->Text(), u"Chapters page 1");

    INT titlePages = 0;
    ASSERT_EQ(menu->GetTitlePageCount(&titlePages), S_OK);
    ASSERT_GE(titlePages, 1);
    // Every top-level node after the main one is a title page whose entries
    // lead to titles by their aliases; titles with chapters have chapter pages below.
    int titles = 0;
    for (auto* page = main->GetNextSibling(); page; page = page->GetNextSibling()) {
        ASSERT_TRUE(InfoOf(page));
        EXPECT_TRUE(InfoOf(page)->PageNode && InfoOf(page)->TitlePageNode);
        EXPECT_EQ(InfoOf(page)->Title, kPageNodeIndex);
        // The title counter runs on from page to page, so an entry is expected at its position
        // over all title pages, not within its own.
        for (int i = 0; i < page->Count(); ++i, ++titles) {
            vcl::TTreeNode* entry = page->Item(i);
            ASSERT_TRUE(InfoOf(entry));
            EXPECT_FALSE(InfoOf(entry)->PageNode);
            EXPECT_EQ(InfoOf(entry)->Title, titles);
            EXPECT_EQ(InfoOf(entry)->Chapter, -1);
            // Records count titles from 0 and texts from 1: the entry with Title 0 reads "Title
            // 1".
            EXPECT_EQ(entry->Text(), u"Title " + base::Utf8ToUtf16(std::to_string(titles + 1)));
            const int chapters = titles == 0 ? 3 : titles == 2 ? 2 : 0;
            int seen = 0;
            for (int p = 0; p < entry->Count(); ++p) {
                vcl::TTreeNode* chapterPage = entry->Item(p);
                ASSERT_TRUE(InfoOf(chapterPage));
                EXPECT_TRUE(InfoOf(chapterPage)->PageNode);
                EXPECT_FALSE(InfoOf(chapterPage)->TitlePageNode);
                // The chapter counter also runs on over all chapter pages of one title. For title
                // 2 it takes the values 0 and 1, expects the captions "T2C0" and "T2C1", and ends
                // at 2.
                for (int c = 0; c < chapterPage->Count(); ++c, ++seen) {
                    auto* info = InfoOf(chapterPage->Item(c));
                    ASSERT_TRUE(info);
                    EXPECT_EQ(info->Title, titles);
                    EXPECT_EQ(info->Chapter, seen);
                    EXPECT_EQ(info->Caption,
                              base::Utf8ToUtf16("T" + std::to_string(titles) + "C" + std::to_string(seen)));
                }
            }
            EXPECT_EQ(seen, chapters) << "title " << titles;
        }
    }
    // Without this total the loops above would pass on a tree that has no entries at all.
    EXPECT_EQ(titles, 3);

    // Page order: main, each title page followed by its chapter pages.
    const auto& pages = mgr.PageNodes();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front(), main);
    // AbsoluteIndex is a node's position in the whole tree, parents before children, so strictly
    // rising values mean tree order and no page listed twice.
    for (size_t i = 1; i < pages.size(); ++i) EXPECT_LT(pages[i - 1]->AbsoluteIndex(), pages[i]->AbsoluteIndex());
    for (auto* p : pages) EXPECT_TRUE(InfoOf(p) && InfoOf(p)->PageNode);

    // A rebuild frees the records and builds the same tree again.
    const int nodes = tree->Items()->Count();
    mgr.Rebuild();
    EXPECT_EQ(tree->Items()->Count(), nodes);
    EXPECT_EQ(mgr.PageNodes().size(), pages.size());
}

TEST_F(MenuStruct, TheEmptyTemplateListsTitlesAndChaptersWithoutRecords)
{
    Project project({2, 0});
    auto menu = project.Menu("NoMenu/NoMenu.ini");
    TMenuStructMgr mgr(tree, menu.Get(), project.sources.Get());
    // Set before Rebuild, because the mode decides what the rebuild puts into the tree.
    mgr.SetNoMenu(true);
    mgr.Rebuild();
    // Two titles and the two chapters of the first make four nodes; the assert also keeps the loop
    // below within the items.
    ASSERT_EQ(tree->Items()->Count(), 4);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 4; ++i) {
        texts.push_back(tree->Items()->Item(i)->Text());
        EXPECT_FALSE(InfoOf(tree->Items()->Item(i)));
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Title 1", u"T0C0", u"T0C1", u"Title 2"}));
    EXPECT_TRUE(mgr.PageNodes().empty());
}

TEST(LinkOfGroup, FollowsThePageRange)
{
    Project project({4});
    auto menu = project.Menu("Ocean/Template.ini");
    // -5 is neither an index nor the -1 for no link, so the checks show that LinkOfGroup writes
    // both results even when the page is null.
    int title = -5, chapter = -5;
    LinkOfGroup(nullptr, 1, title, chapter);
    EXPECT_EQ(title, -1);
    EXPECT_EQ(chapter, -1);
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitlePage(0, page.Out()), S_OK);
    LinkOfGroup(page.Get(), 0, title, chapter);
    EXPECT_EQ(title, 0);
    EXPECT_EQ(chapter, -1);
    ASSERT_EQ(menu->GetChapterPage(0, 0, page.Out()), S_OK);
    // Groups count from 0: group 2 on the first chapter page of title 0 is its third chapter,
    // index 2.
    LinkOfGroup(page.Get(), 2, title, chapter);
    EXPECT_EQ(title, 0);
    EXPECT_EQ(chapter, 2);
}

} // namespace
