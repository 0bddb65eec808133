// The menu model over the real media source manager: pages of the generated
// templates for titles with chapters, where frames and buttons lead, what the
// pages look like, and the menu part of the project file and of undo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include <QImage>
#include <QPainter>
#include <set>

#include "Latchkit.h"
#include "MenuElement.h"
#include "Ledgerly.h"
#include "MenuTemplateFormat.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"
#include "testing/TestSupport.h"

namespace {

using com::ComPtr;

// Converts UTF-8 to the UTF-16 string the interfaces take. Callers use `Text(...).Get()` inside
// the call itself, where the temporary lives until the call has returned; keeping that pointer for
// a later statement would leave it dangling.
base::Bstr Text(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

// Makes an object of the menu model through the loader by path. A failed load is only recorded
// with EXPECT, because ASSERT needs a function returning void, so the test runs on with whatever
// pointer came back.
template <typename T>
ComPtr<T> MakeModel(REFCLSID clsid, REFIID iid)
{
    ComPtr<T> out;
    EXPECT_EQ(LkLoadComObjByPath(u"Vistaboard.dll", clsid, iid, out.OutVoid()), S_OK);
    return out;
}

// The counterpart of `MakeModel` for the media side: the class id picks the manager, a file source
// or another class of the same module, which is looked up in the program folder.
template <typename T>
ComPtr<T> MakeSources(REFCLSID clsid, REFIID iid)
{
    ComPtr<T> out;
    EXPECT_EQ(
        com::CreateFromModule(testsupport::ProgramFolder() + "/Wellspring.so", clsid, nullptr, iid, out.OutVoid()),
        S_OK);
    return out;
}

// Asks an object for another interface. The result code is dropped on purpose: a null object or an
// interface it lacks gives an empty pointer, so calls can be chained and `FirstText` can use this
// as a type test.
template <typename T>
ComPtr<T> As(IUnknown* object, REFIID iid)
{
    ComPtr<T> out;
    if (object) object->QueryInterface(iid, out.OutVoid());
    return out;
}

// The path is relative to the Templates folder under the program folder, and it is printed when
// loading fails, since many tests share this helper with different templates.
ComPtr<IMenuTemplate> LoadTemplate(const std::string& relative)
{
    auto t = MakeModel<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate);
    EXPECT_EQ(t->LoadFromFile(Text(testsupport::ProgramFolder() + "/Templates/" + relative).Get()), S_OK) << relative;
    return t;
}

// Nine titles of one short clip; title t has chapterCounts[t] chapters.
struct Project {
    // Declared before `sources` because members are destroyed in reverse order: the sources that
    // loaded the clip are released before the folder object that holds it.
    testsupport::TempFolder folder;
    ComPtr<IWellspring> sources;
    // The chapter counts read back from each source rather than those asked for. The tests compute
    // the expected links and page counts from these.
    std::vector<INT> chapters;

    explicit Project(const std::vector<int>& chapterCounts)
    {
        const std::string clip = folder.File("clip.mp4");
        EXPECT_TRUE(testsupport::Ffmpeg(
            {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-pix_fmt", "yuv420p", clip}));
        sources = MakeSources<IWellspring>(CLSID_WellspringObj, IID_IWellspring);
        EXPECT_EQ(sources->SetTempPath(Text(folder.Path() + "/").Get()), S_OK);
        for (size_t t = 0; t < chapterCounts.size(); ++t) {
            auto source = MakeSources<IMediaSrc>(CLSID_FileSrcObj, IID_IMediaSrc);
            auto file = As<IFileSrc>(source.Get(), IID_IFileSrc);
            EXPECT_EQ(file->LoadFile(Text(clip).Get()), S_OK);
            EXPECT_EQ(source->SetAlias(Text("Title " + std::to_string(t + 1)).Get()), S_OK);
            // Clears any chapters the source has after loading, so that its count comes from the
            // loop below alone. Titles asked for zero chapters must really have none, or their
            // frames would lead to chapter pages instead of playing.
            source->DeleteAllChapter();
            // Chapters lie 250 apart from 0, so a title with eight has them at 0, 250 and so on up
            // to 1750.
            for (int c = 0; c < chapterCounts[t]; ++c) EXPECT_EQ(source->AddChapter(c * 250), S_OK);
            INT count = -1;
            source->GetChapterCount(&count);
            chapters.push_back(count);
            // The manager takes an array of pointers, here of length one. The local reference to
            // the source ends with this pass of the loop, and later tests get the source back from
            // the manager.
            IMediaSrc* one = source.Get();
            EXPECT_EQ(sources->AddMediaSrc(&one, 1), S_OK);
        }
    }
};

// Builds a menu the way most tests need it. The source manager is handed over before the pages are
// made, because the pages are laid out from its titles. Aspect 0 goes with the 1024 x 768 canvas
// the tests compose, aspect 1 with 1024 x 576.
ComPtr<IMenuMgr> NewMenu(Project& project, const std::string& tmpl, INT aspect = 0)
{
    auto menu = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
    EXPECT_EQ(menu->SetSourceManager(project.sources.Get()), S_OK);
    EXPECT_EQ(menu->CreatePages(LoadTemplate(tmpl).Get(), aspect, 0, 0), S_OK);
    return menu;
}

// Reads an INT from a page through a pointer to the getter, so page type, index, frame count and
// button count share one checked path. The start value of -1 shows up in a comparison if the
// getter leaves it untouched.
INT Count(HRESULT (IMenuPage::*get)(INT*), IMenuPage* page)
{
    INT n = -1;
    EXPECT_EQ((page->*get)(&n), S_OK);
    return n;
}

// What a frame or button leads to: another page, or a source to play with an optional chapter. The
// defaults are values a good answer does not have: the model reports -1 for no chapter, so -2
// means the field was never written, and `hr` starts as a failure.
struct Link {
    ComPtr<IMenuPage> page;
    ComPtr<IMediaSrc> source;
    INT chapter = -2;
    HRESULT hr = E_UNEXPECTED;
};

// The result code is kept rather than checked here, because one test asks for a frame past the
// last one and expects a refusal.
Link FrameLink(IMenuMgr* menu, IMenuPage* page, INT i)
{
    Link l;
    l.hr = menu->GetFrameLink(page, i, l.page.Out(), l.source.Out(), &l.chapter);
    return l;
}

// The same for a button. `Action` tells what kind of button it is, this tells where it leads.
Link ButtonLink(IMenuMgr* menu, IMenuPage* page, INT i)
{
    Link l;
    l.hr = menu->GetButtonLink(page, i, l.page.Out(), l.source.Out(), &l.chapter);
    return l;
}

// Turns a source back into its position among the titles, which is how the tests state where a
// link should go. A source unknown to the given manager fails the check on the result code.
INT SourceIndex(IWellspring* sources, IMediaSrc* source)
{
    INT index = -1;
    EXPECT_EQ(sources->GetMediaSrcIndex(source, &index), S_OK);
    return index;
}

// Picks one of the four numbers of a page's range. Index 0 is the first title, 1 the last title
// and 2 the first chapter shown on a chapter page. The -9 start values cannot be mistaken for the
// -1 the model uses elsewhere.
INT PageValue(IMenuPage* page, int which)
{
    INT r[4] = {-9, -9, -9, -9};
    EXPECT_EQ(page->GetPageRange(&r[0], &r[1], &r[2], &r[3]), S_OK);
    return r[which];
}

// Only the action is wanted, so null is passed for the button's element.
INT Action(IMenuPage* page, INT i)
{
    INT action = 0;
    EXPECT_EQ(page->GetButton(i, nullptr, &action), S_OK);
    return action;
}

// Every element of a page as the frame engine hands them to the composer.
std::vector<ComPtr<ILayerloomItem>> Items(IMenuPage* page)
{
    // The list is gathered in a fixed order: single layers, then the members of each group, then
    // those of each stack. `Compose` relies on this order where two levels are equal.
    std::vector<ComPtr<ILayerloomItem>> items;
    ComPtr<IMenuLayerList> layers;
    EXPECT_EQ(page->GetLayerList(layers.Out()), S_OK);
    // Takes over the raw reference a getter returned. `As` adds a reference of its own for the
    // list, then the getter's one is released; without that release every element visited would
    // leak.
    auto add = [&](IUnknown* e) {
        items.push_back(As<ILayerloomItem>(e, IID_ILayerloomItem));
        EXPECT_TRUE(items.back());
        e->Release();
    };
    INT n = 0;
    layers->GetLayerCount(&n);
    for (INT i = 0; i < n; ++i) {
        IUnknown* e = nullptr;
        EXPECT_EQ(layers->GetLayer(i, &e), S_OK);
        add(e);
    }
    layers->GetGroupCount(&n);
    for (INT g = 0; g < n; ++g) {
        // The kind is read only because the call delivers it together with the size; the size
        // alone drives the loop.
        INT kind = 4, size = 0;
        EXPECT_EQ(layers->GetGroupInfo(g, &kind, &size), S_OK);
        for (INT i = 0; i < size; ++i) {
            IUnknown* e = nullptr;
            EXPECT_EQ(layers->GetGroupLayer(g, i, &e), S_OK);
            add(e);
        }
    }
    layers->GetStackCount(&n);
    for (INT s = 0; s < n; ++s) {
        INT size = 0;
        EXPECT_EQ(layers->GetStackSize(s, &size), S_OK);
        for (INT i = 0; i < size; ++i) {
            IUnknown* e = nullptr;
            EXPECT_EQ(layers->GetStackLayer(s, i, &e), S_OK);
            add(e);
        }
    }
    return items;
}

// Fetches one element's picture for a phase and frame. Any answer other than S_OK gives a null
// image, which callers either skip or assert against.
QImage ElementPicture(ILayerloomItem* item, MenuStateType state, INT frame)
{
    LONG* header = nullptr;
    BYTE* bits = nullptr;
    // The header is read as an array of LONGs: entry 0 is its own size, 40 bytes for a bitmap info
    // header, entry 1 the width and entry 2 the height.
    if (item->GetOutputImage(state, frame, &header, &bits) != S_OK) return QImage();
    EXPECT_EQ(header[0], 40);
    // A negative height marks rows stored from the top down, so it is negated to get the row
    // count: -198 means 198 rows. Each pixel takes four bytes, hence the stride. The image built
    // here only points into the element's memory, so the copy is what lets it outlive the next
    // call on the element.
    return QImage(bits, header[1], -header[2], header[1] * 4, QImage::Format_ARGB32).copy();
}

// The page composed as the composer does: ascending level, pictures scaled
// into their rectangles.
QImage Compose(IMenuPage* page, MenuStateType state, INT frame, int height)
{
    auto items = Items(page);
    // A stable sort, so elements that report the same level stay in the order `Items` gathered
    // them.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        INT la = 0, lb = 0;
        a->GetOutputLevel(&la);
        b->GetOutputLevel(&lb);
        return la < lb;
    });
    QImage canvas(1024, height, QImage::Format_ARGB32);
    // Parts that nothing covers stay black. The round trip test uses that to tell a rendered
    // background from a missing one.
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    for (const auto& item : items) {
        // Composer mode is on while position, size and picture are asked for, and switched off
        // again before painting, so later calls on the same element see it in its usual mode.
        item->SetComposerMode(1);
        INT x = 0, y = 0, w = 0, h = 0;
        item->GetOutputPos(state, frame, &x, &y);
        item->GetOutputSize(state, frame, &w, &h);
        QImage picture = ElementPicture(item.Get(), state, frame);
        item->SetComposerMode(0);
        // The rectangle may differ in size from the picture, and the painter scales to fit and
        // blends by alpha. An element without a picture is left out instead of failing the
        // composition.
        if (!picture.isNull()) painter.drawImage(QRect(x, y, w, h), picture);
    }
    return canvas;
}

// Compares red, green and blue separately and ignores alpha. With the default tolerance a red of
// 100 matches 124 but not 125, and a single channel out of range is enough to fail.
bool Near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// One project serves the whole suite, as making the clip and loading nine sources is slow to
// repeat. A test that changes the titles must therefore put them back, as the one that adds a
// tenth title does.
class MenuModel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Title 0: 8 chapters (two chapter pages), title 1: 3, title 8: 1, the rest none.
        project = std::make_unique<Project>(std::vector<int>{8, 3, 0, 0, 0, 0, 0, 0, 1});
    }
    // Releases the sources at the end of the suite instead of leaving them to the destruction of
    // static objects at program exit.
    static void TearDownTestSuite() { project.reset(); }
    static std::unique_ptr<Project> project;
};
std::unique_ptr<Project> MenuModel::project;

// The first free picture element on the "Midnight" template's main page.
ComPtr<IUnknown> MainPagePicture(IMenuMgr* menu)
{
    // Free element 0 is the background, so the picture is at index 1. A function that returns a
    // value cannot use ASSERT, so each step is guarded by hand and a missing element is recorded
    // as a failure with an empty pointer returned.
    INT exists = 0;
    ComPtr<IMenuPage> main;
    EXPECT_EQ(menu->GetMainPage(&exists, main.Out()), S_OK);
    ComPtr<IMenuLayout> layout;
    if (main) EXPECT_EQ(main->GetLayout(layout.Out()), S_OK);
    ComPtr<IUnknown> element;
    if (layout) EXPECT_EQ(layout->GetFreeElement(1, element.Out()), S_OK);
    if (!element) ADD_FAILURE() << "no picture element on the main page";
    return element;
}

// Walks every page the template makes for the nine titles. A title page takes four frames, so the
// titles fall into pages of 4, 4 and 1, and the chapter pages of each title follow from its
// chapter count.
TEST_F(MenuModel, FullTemplateOverNineTitles)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    INT exists = 0;
    ComPtr<IMenuPage> main;
    ASSERT_EQ(menu->GetMainMenuPage(&exists, main.Out()), S_OK);
    ASSERT_EQ(exists, 1);
    EXPECT_EQ(Count(&IMenuPage::GetPageType, main.Get()), MENU_PAGE_MAIN);

    INT titlePages = 0;
    ASSERT_EQ(menu->GetTitleMenuPageCount(&titlePages), S_OK);
    ASSERT_EQ(titlePages, 3);
    const INT frames[3] = {4, 4, 1};
    for (INT p = 0; p < 3; ++p) {
        ComPtr<IMenuPage> page;
        ASSERT_EQ(menu->GetTitleMenuPage(p, page.Out()), S_OK);
        EXPECT_EQ(Count(&IMenuPage::GetPageType, page.Get()), MENU_PAGE_TITLE);
        EXPECT_EQ(Count(&IMenuPage::GetPageIndex, page.Get()), p);
        EXPECT_EQ(Count(&IMenuPage::GetFrameCount, page.Get()), frames[p]);
        EXPECT_EQ(PageValue(page.Get(), 0), p * 4);
        // The last title on the page counts the frames really used, not the four places: the third
        // page runs from title 8 to title 8.
        EXPECT_EQ(PageValue(page.Get(), 1), p * 4 + frames[p] - 1);
        // Frames open the chapter pages of titles that have them, else play.
        for (INT i = 0; i < frames[p]; ++i) {
            // Frame i of page p stands for title p * 4 + i, so frame 2 of page 1 is title 6. The
            // search for title 6 at the end of the test checks the same sum backwards.
            INT title = p * 4 + i;
            Link link = FrameLink(menu.Get(), page.Get(), i);
            ASSERT_EQ(link.hr, S_OK);
            // No chapter is named in either case: a frame on a title page opens a chapter page or
            // plays its title from the source itself.
            EXPECT_EQ(link.chapter, -1);
            if (project->chapters[title] > 0) {
                ASSERT_TRUE(link.page) << title;
                EXPECT_FALSE(link.source);
                EXPECT_EQ(Count(&IMenuPage::GetPageType, link.page.Get()), MENU_PAGE_CHAPTER);
                EXPECT_EQ(PageValue(link.page.Get(), 0), title);
                EXPECT_EQ(Count(&IMenuPage::GetPageIndex, link.page.Get()), 0);
            } else {
                ASSERT_TRUE(link.source) << title;
                EXPECT_FALSE(link.page);
                EXPECT_EQ(SourceIndex(project->sources.Get(), link.source.Get()), title);
            }
        }
        // The index one past the last frame is refused, even on the last page, where the template
        // has places for more frames than are used.
        EXPECT_EQ(FrameLink(menu.Get(), page.Get(), frames[p]).hr, E_INVALIDARG);
        // Parent on every page, previous and next only where there is one.
        std::vector<INT> actions;
        for (INT b = 0; b < Count(&IMenuPage::GetButtonCount, page.Get()); ++b)
            actions.push_back(Action(page.Get(), b));
        std::vector<INT> expected{MENU_ACTION_PARENT};
        if (p > 0) expected.push_back(MENU_ACTION_PREVIOUS);
        if (p < 2) expected.push_back(MENU_ACTION_NEXT);
        EXPECT_EQ(actions, expected) << p;
        for (size_t b = 0; b < actions.size(); ++b) {
            Link link = ButtonLink(menu.Get(), page.Get(), INT(b));
            ASSERT_EQ(link.hr, S_OK);
            ASSERT_TRUE(link.page);
            if (actions[b] == MENU_ACTION_PARENT) {
                // Compared as objects and not by pointer value, because a COM object may hand out
                // different pointers for different interfaces.
                EXPECT_TRUE(::IsSameObject(link.page.Get(), main.Get()));
            } else {
                EXPECT_EQ(Count(&IMenuPage::GetPageIndex, link.page.Get()),
                          actions[b] == MENU_ACTION_PREVIOUS ? p - 1 : p + 1);
            }
        }
        ComPtr<IMenuPage> prev, next;
        // Having no neighbour is not an error: the first page answers S_FALSE for the previous
        // page and the last one for the next.
        EXPECT_EQ(menu->GetPrevPage(page.Get(), prev.Out()), p > 0 ? S_OK : S_FALSE);
        EXPECT_EQ(menu->GetNextPage(page.Get(), next.Out()), p < 2 ? S_OK : S_FALSE);
    }

    // Main page: play starts title 1, titles opens the first title page.
    ASSERT_EQ(Count(&IMenuPage::GetButtonCount, main.Get()), 2);
    EXPECT_EQ(Action(main.Get(), 0), MENU_ACTION_PLAY);
    Link play = ButtonLink(menu.Get(), main.Get(), 0);
    ASSERT_EQ(play.hr, S_OK);
    ASSERT_TRUE(play.source);
    EXPECT_EQ(SourceIndex(project->sources.Get(), play.source.Get()), 0);
    Link titles = ButtonLink(menu.Get(), main.Get(), 1);
    ASSERT_TRUE(titles.page);
    EXPECT_EQ(Count(&IMenuPage::GetPageType, titles.page.Get()), MENU_PAGE_TITLE);
    EXPECT_EQ(Count(&IMenuPage::GetPageIndex, titles.page.Get()), 0);
    EXPECT_EQ(Count(&IMenuPage::GetFrameCount, main.Get()), 0);

    // Chapter pages: as many as the chapters need, six a page.
    for (INT t = 0; t < 9; ++t) {
        INT pages = -1;
        ASSERT_EQ(menu->GetChapterMenuPageCount(t, &pages), S_OK);
        // Division rounded up, six chapters to a page: 8 chapters give 13 / 6 = 2 pages, 3 give
        // one, 1 gives one, and none gives 5 / 6 = 0 pages.
        EXPECT_EQ(pages, (project->chapters[t] + 5) / 6) << t;
        for (INT p = 0; p < pages; ++p) {
            ComPtr<IMenuPage> page;
            ASSERT_EQ(menu->GetChapterMenuPage(t, p, page.Out()), S_OK);
            EXPECT_EQ(PageValue(page.Get(), 0), t);
            EXPECT_EQ(PageValue(page.Get(), 2), p * 6);
            // A full page shows six and the last one the rest: the second page of title 0 shows
            // min(6, 8 - 6) = 2 chapters.
            INT shown = std::min(6, project->chapters[t] - p * 6);
            ASSERT_EQ(Count(&IMenuPage::GetFrameCount, page.Get()), shown);
            for (INT i = 0; i < shown; ++i) {
                Link link = FrameLink(menu.Get(), page.Get(), i);
                ASSERT_EQ(link.hr, S_OK);
                ASSERT_TRUE(link.source);
                EXPECT_EQ(SourceIndex(project->sources.Get(), link.source.Get()), t);
                // Chapters are numbered through the whole title, not per page, so frame 1 of the
                // second page starts chapter 7.
                EXPECT_EQ(link.chapter, p * 6 + i);
            }
            ComPtr<IMenuPage> parent;
            ASSERT_EQ(menu->GetParentPage(page.Get(), parent.Out()), S_OK);
            // The parent is the title page that holds this title's frame, not always the first
            // one: title 8 goes back to page 8 / 4 = 2.
            EXPECT_EQ(Count(&IMenuPage::GetPageIndex, parent.Get()), t / 4);
            INT frameIndex = -1;
            ComPtr<IMenuPage> found;
            // The search by chapter must agree with the walk by page: the first chapter of a page
            // is found on that same page, at frame 0.
            ASSERT_EQ(menu->FindChapterPage(t, p * 6, found.Out(), &frameIndex), S_OK);
            EXPECT_TRUE(::IsSameObject(found.Get(), page.Get()));
            EXPECT_EQ(frameIndex, 0);
            std::vector<INT> actions;
            for (INT b = 0; b < Count(&IMenuPage::GetButtonCount, page.Get()); ++b)
                actions.push_back(Action(page.Get(), b));
            std::vector<INT> expected{MENU_ACTION_PARENT};
            if (p > 0) expected.push_back(MENU_ACTION_PREVIOUS);
            if (p + 1 < pages) expected.push_back(MENU_ACTION_NEXT);
            EXPECT_EQ(actions, expected);
        }
    }
    INT frameIndex = -1;
    ComPtr<IMenuPage> found;
    // Title 6 is on page 6 / 4 = 1, at frame 6 % 4 = 2.
    ASSERT_EQ(menu->FindTitlePage(6, found.Out(), &frameIndex), S_OK);
    EXPECT_EQ(Count(&IMenuPage::GetPageIndex, found.Get()), 1);
    EXPECT_EQ(frameIndex, 2);
}

// Checks the values a page reports for playback: phase lengths, transition, highlight colours and
// element levels. The last part is about equal levels, where the level an element reports is not
// simply the one it was given.
TEST_F(MenuModel, PagesReadByTheFrameEngine)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitleMenuPage(0, page.Out()), S_OK);
    LONGLONG enter = 0, play = 0, exit = 0;
    EXPECT_EQ(page->GetStateDuration(MST_ENTER, &enter), S_OK);
    EXPECT_EQ(page->GetStateDuration(MST_PLAY, &play), S_OK);
    EXPECT_EQ(page->GetStateDuration(MST_EXIT, &exit), S_OK);
    EXPECT_GT(enter, 0);
    EXPECT_GT(play, 0);
    EXPECT_GT(exit, 0);
    base::Bstr id;
    INT count = -1;
    EXPECT_EQ(page->GetTransition(id.Out(), &count, nullptr), S_OK);
    EXPECT_FALSE(id.Empty());
    ARGB selected = 0, activated = 0;
    EXPECT_EQ(page->GetHighlightColors(&selected, &activated), S_OK);
    // The two colours must differ, or a viewer could not see that a button has been pressed.
    EXPECT_NE(selected, activated);
    EXPECT_EQ(page->BeginPlayback(), S_OK);
    EXPECT_EQ(page->EndPlayback(), S_OK);
    // Levels are distinct, so the composer's order is the page's.
    std::set<INT> levels;
    auto items = Items(page.Get());
    for (const auto& item : items) {
        INT level = -1;
        item->GetOutputLevel(&level);
        levels.insert(level);
    }
    // The set drops duplicates, so equal sizes mean that no two elements report the same level.
    // The lowest is 0.
    EXPECT_EQ(levels.size(), items.size());
    EXPECT_EQ(*levels.begin(), 0);

    // Two elements given one level keep their order on the page.
    ComPtr<IMenuLayerList> layers;
    ASSERT_EQ(page->GetLayerList(layers.Out()), S_OK);
    ComPtr<IUnknown> first, second;
    ASSERT_EQ(layers->GetLayer(1, first.Out()), S_OK);
    // One element comes from the single layers and the other from the first group, so the tie at
    // level 50 is between two different parts of the page.
    ASSERT_EQ(layers->GetGroupLayer(0, 0, second.Out()), S_OK);
    for (IUnknown* e : {first.Get(), second.Get()})
        ASSERT_EQ(As<IMenuVisionElement>(e, IID_IMenuVisionElement)->SetLevel(50), S_OK);
    INT a = 0, b = 0;
    As<ILayerloomItem>(first.Get(), IID_ILayerloomItem)->GetOutputLevel(&a);
    As<ILayerloomItem>(second.Get(), IID_ILayerloomItem)->GetOutputLevel(&b);
    // Both were set to 50, yet the reported levels still differ, with the element that comes
    // earlier on the page below the other.
    EXPECT_LT(a, b);
    // Level 0 cannot be given to another element; it is where the background lies.
    EXPECT_EQ(As<IMenuVisionElement>(first.Get(), IID_IMenuVisionElement)->SetLevel(0), E_INVALIDARG);
}

TEST_F(MenuModel, RenderedPagesShowTheElementsInLevelOrder)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitleMenuPage(0, page.Out()), S_OK);
    const std::string folder = testsupport::ProgramFolder() + "/Templates/Midnight/";
    // Scaled to the canvas size so that the same coordinates can be compared in both pictures.
    QImage background = QImage(QString::fromStdString(folder + "Background43.png")).scaled(1024, 768);
    QImage next = QImage(QString::fromStdString(folder + "Next.png")).convertToFormat(QImage::Format_ARGB32);
    QImage frame = QImage(QString::fromStdString(folder + "Frame.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(background.isNull());
    // Frame 0 of each phase is composed, since elements have separate positions and pictures per
    // phase and a fault could show in one of them only.
    for (MenuStateType state : {MST_ENTER, MST_PLAY, MST_EXIT}) {
        QImage canvas = Compose(page.Get(), state, 0, 768);
        // An empty corner shows the background.
        EXPECT_TRUE(Near(canvas.pixel(1000, 20), background.pixel(1000, 20))) << state;
        // The next button (868, 668, 56 x 56) lies over the background: its
        // centre shows the button's own picture.
        EXPECT_TRUE(Near(canvas.pixel(868 + 28, 668 + 28), next.pixel(28, 28))) << state;
        // Frame 1 (190, 160, 264 x 198): its border is the frame picture
        // scaled, its inside the title's picture, not the background.
        QRgb border = frame.pixel(100, 2);
        // The point is at the middle of the top edge, three rows down. The wider tolerance leaves
        // room for the colours that change when the frame picture is scaled to its rectangle.
        EXPECT_TRUE(Near(canvas.pixel(190 + 132, 160 + 3), border, 40)) << state;
        // Here the colours must differ, so the tolerance is small: with a large one a title
        // picture that happens to be close to the background would fail the test.
        EXPECT_FALSE(Near(canvas.pixel(190 + 132, 160 + 99), background.pixel(190 + 132, 160 + 99), 8)) << state;
        // The page's title text sits over the background in the text colour.
        bool text = false;
        // Where the strokes of the letters fall depends on the font, so row 115 is searched from x
        // = 400 to 619 and one matching pixel is enough.
        for (int x = 400; x < 620 && !text; ++x) text = Near(canvas.pixel(x, 115), qRgb(0xF2, 0xF6, 0xFF), 30);
        EXPECT_TRUE(text) << state;
    }
}

// The highlight picture carries a shape in a single colour. Every pixel that is not fully
// transparent must have the page's selected colour, for a frame as well as for a button.
TEST_F(MenuModel, HighlightPicturesTakeThePageColours)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitleMenuPage(0, page.Out()), S_OK);
    ARGB selected = 0, activated = 0;
    page->GetHighlightColors(&selected, &activated);
    for (bool isFrame : {true, false}) {
        ComPtr<IUnknown> element;
        if (isFrame)
            ASSERT_EQ(page->GetFrame(0, element.Out()), S_OK);
        else
            ASSERT_EQ(page->GetButton(0, element.Out(), nullptr), S_OK);
        auto highlight = As<IMenuHighlight>(element.Get(), IID_IMenuHighlight);
        auto item = As<ILayerloomItem>(highlight.Get(), IID_ILayerloomItem);
        ASSERT_TRUE(item);
        base::Bstr file;
        EXPECT_EQ(highlight->GetHighlightText(file.Out()), S_OK);
        // Taken before the mode changes, to prove at the end that switching highlight mode off
        // gives back exactly the same picture.
        QImage normal = ElementPicture(item.Get(), MST_PLAY, 0);
        EXPECT_EQ(highlight->SetHighlightMode(1), S_OK);
        QImage lit = ElementPicture(item.Get(), MST_PLAY, 0);
        EXPECT_EQ(highlight->SetHighlightMode(0), S_OK);
        ASSERT_FALSE(lit.isNull());
        int opaque = 0, other = 0;
        for (int y = 0; y < lit.height(); ++y)
            for (int x = 0; x < lit.width(); ++x) {
                QRgb p = lit.pixel(x, y);
                if (qAlpha(p) == 0) continue;
                ++opaque;
                // Only the colour bits are compared. Alpha may vary along the edges of the shape,
                // and pixels with alpha 0 were skipped because their colour is never seen.
                if ((p & 0x00FFFFFF) != (selected & 0x00FFFFFF)) ++other;
            }
        // Without this check a fully transparent picture would pass, as it has no pixel of a wrong
        // colour either.
        EXPECT_GT(opaque, 0);
        EXPECT_EQ(other, 0);
        EXPECT_EQ(ElementPicture(item.Get(), MST_PLAY, 0), normal);
    }
}

// A player shows a highlight over the menu: the selected or activated frame
// keeps its title's picture, with the highlight in the page's colour over it.
TEST_F(MenuModel, ASelectedFrameShowsItsPictureUnderTheHighlight)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitleMenuPage(0, page.Out()), S_OK);
    ComPtr<IUnknown> frame;
    ASSERT_EQ(page->GetFrame(0, frame.Out()), S_OK);
    auto vision = As<IMenuVisionElement>(frame.Get(), IID_IMenuVisionElement);
    INT x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(vision->GetPos(MST_PLAY, &x, &y), S_OK);
    ASSERT_EQ(vision->GetSize(&w, &h), S_OK);
    // The middle third in both directions, away from the border and the highlight's outline. For a
    // frame of 264 x 198 that is an area of 88 x 66 pixels.
    const QRect inside(x + w / 3, y + h / 3, w / 3, h / 3);
    const QImage normal = Compose(page.Get(), MST_PLAY, 0, 768);
    auto highlight = As<IMenuHighlight>(frame.Get(), IID_IMenuHighlight);
    for (const INT state : {1, 2}) {
        SCOPED_TRACE(state);
        ASSERT_EQ(highlight->SetHighlightState(state), S_OK);
        const QImage lit = Compose(page.Get(), MST_PLAY, 0, 768);
        // Compared exactly, since the highlight must not touch this area at all.
        EXPECT_EQ(lit.copy(inside), normal.copy(inside)) << "the title's picture inside the frame";
        int tinted = 0;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px)
                if (!Near(lit.pixel(px, py), normal.pixel(px, py), 8)) ++tinted;
        // A quarter of the rectangle's perimeter is asked for: with 264 x 198 more than 231 pixels
        // must have changed. That shows an outline without fixing its thickness.
        EXPECT_GT(tinted, (w + h) / 2) << "the highlight's outline";
    }
    ASSERT_EQ(highlight->SetHighlightState(0), S_OK);
    // State 0 must leave no trace; the whole page is compared, not just the frame.
    EXPECT_EQ(Compose(page.Get(), MST_PLAY, 0, 768), normal);
}

TEST_F(MenuModel, TemplateWithoutMainPageAndNoMenu)
{
    auto menu = NewMenu(*project, "Amber/Template.ini");
    // Starts as 1, so the 0 expected below must have been written by the call.
    INT exists = 1;
    ComPtr<IMenuPage> main;
    ASSERT_EQ(menu->GetMainPage(&exists, main.Out()), S_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_FALSE(main);
    ComPtr<IMenuPage> first;
    ASSERT_EQ(menu->GetTitlePage(0, first.Out()), S_OK);
    // Without a main page the first title page has no parent button.
    std::vector<INT> actions;
    for (INT b = 0; b < Count(&IMenuPage::GetButtonCount, first.Get()); ++b) actions.push_back(Action(first.Get(), b));
    // The first of three title pages: no parent because there is no main page, no previous page,
    // so only the next button is left.
    EXPECT_EQ(actions, std::vector<INT>{MENU_ACTION_NEXT});

    // A template that makes no pages still counts as a template: creating pages from it succeeds,
    // the counts are 0 and its id can be read.
    auto none = NewMenu(*project, "NoMenu/NoMenu.ini");
    INT count = -1;
    EXPECT_EQ(none->GetMainPage(&exists, main.Out()), S_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(none->GetTitlePageCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    base::Bstr id;
    EXPECT_EQ(none->GetTemplateID(id.Out()), S_OK);
    EXPECT_EQ(base::Utf16ToUtf8(id.View()), "{F77C87AF-B9CE-4DEC-A4C5-2C964B7A05B6}");
}

TEST_F(MenuModel, VideoBackgroundAndMusic)
{
    auto menu = NewMenu(*project, "Ocean/Template.ini", 1);
    ComPtr<IMenuPage> main;
    INT exists = 0;
    ASSERT_EQ(menu->GetMainPage(&exists, main.Out()), S_OK);
    ComPtr<IMenuAttachList> list;
    ASSERT_EQ(main->GetAttachList(list.Out()), S_OK);
    INT count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    ASSERT_EQ(count, 1);
    ComPtr<IUnknown> item;
    ASSERT_EQ(list->GetItem(0, item.Out()), S_OK);
    auto attach = As<IMenuAttachElement>(item.Get(), IID_IMenuAttachElement);
    auto audio = As<IMenuAudio>(item.Get(), IID_IMenuAudio);
    INT enabled = 0, volume = 0, repeat = 0;
    EXPECT_EQ(attach->GetEnabled(&enabled), S_OK);
    EXPECT_EQ(enabled, 1);
    base::Bstr file;
    EXPECT_EQ(audio->GetAudioFile(file.Out()), S_OK);
    // Only the end of the path is compared, because the part before it depends on where the
    // program folder lies.
    EXPECT_TRUE(base::Utf16ToUtf8(file.View()).ends_with("Music.wav"));
    LONGLONG start = -1, end = -1, fadeIn = -1, fadeOut = -1;
    EXPECT_EQ(audio->GetAudioRange(&start, &end, &repeat), S_OK);
    EXPECT_EQ(audio->GetAudioFade(&fadeIn, &fadeOut), S_OK);
    EXPECT_EQ(audio->GetAudioVolume(&volume), S_OK);
    EXPECT_LT(start, end);
    EXPECT_EQ(volume, 80);

    // The background moves: two moments of the play phase differ, and the
    // 16:9 canvas is 1024 x 576.
    ComPtr<IMenuLayerList> layers;
    ASSERT_EQ(main->GetLayerList(layers.Out()), S_OK);
    ComPtr<IUnknown> back;
    ASSERT_EQ(layers->GetLayer(0, back.Out()), S_OK);
    auto item0 = As<ILayerloomItem>(back.Get(), IID_ILayerloomItem);
    INT w = 0, h = 0;
    item0->GetOutputSize(MST_PLAY, 0, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 576);
    // At 25 frames a second, frame 20 lies 0.8 seconds into the phase, far enough from frame 0 for
    // a moving background to look different.
    item0->SetFrameRate(25.0);
    QImage a = ElementPicture(item0.Get(), MST_PLAY, 0);
    QImage b = ElementPicture(item0.Get(), MST_PLAY, 20);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_NE(a, b);
    // A page the player lets go gives its decoder back and opens it again.
    EXPECT_EQ(main->BeginPlayback(), S_OK);
    EXPECT_EQ(main->EndPlayback(), S_OK);
    // The same frame must come out identical after playback has ended, which shows that the video
    // can be read again from its start.
    EXPECT_EQ(ElementPicture(item0.Get(), MST_PLAY, 0), a);
}

// Writes the menu part alone into a small document under Project/Menus, the path `ReadMenu` looks
// for. Many tests compare these strings to decide whether two menus hold the same things.
std::u16string WriteMenu(IMenuMgr* menu)
{
    XMLMake maker(1, u"UTF-8");
    IXMLDOMNode* root = maker.AddNode(nullptr, u"Project");
    IXMLDOMNode* part = maker.AddNode(root, u"Menus");
    auto data = As<IProjectData>(menu, IID_IProjectData);
    EXPECT_EQ(data->Write(&maker, part), S_OK);
    // The child node is closed before its parent, and the text is fetched only once both are
    // closed.
    maker.CloseNode(&part);
    maker.CloseNode(&root);
    std::u16string xml;
    EXPECT_TRUE(maker.GetXML(xml));
    return xml;
}

// Reads what `WriteMenu` made. A document that cannot be parsed, or has no Menus node, gives
// E_ABORT, so the E_FAIL some tests expect can be told apart as the menu's own refusal.
HRESULT ReadMenu(IMenuMgr* menu, const std::u16string& xml)
{
    XMLParse parser;
    if (!parser.LoadXML(xml.c_str())) return E_ABORT;
    IXMLDOMNode* part = parser.FindNode(nullptr, u"Project/Menus", 0);
    if (!part) return E_ABORT;
    // The result is kept in a variable because the node has to be released before the parser goes
    // out of scope.
    HRESULT hr = As<IProjectData>(menu, IID_IProjectData)->Read(&parser, part);
    parser.ReleaseNode(&part);
    return hr;
}

ComPtr<IMenuTextElement> FirstText(IMenuMgr* menu)
{
    INT exists = 0;
    ComPtr<IMenuPage> main;
    EXPECT_EQ(menu->GetMainPage(&exists, main.Out()), S_OK);
    ComPtr<IMenuLayout> layout;
    EXPECT_EQ(main->GetLayout(layout.Out()), S_OK);
    INT count = 0;
    layout->GetFreeElementCount(&count);
    for (INT i = 0; i < count; ++i) {
        ComPtr<IUnknown> e;
        layout->GetFreeElement(i, e.Out());
        // A free element is a text if it offers the text interface. Others give an empty pointer
        // and the search goes on; if there is none, the caller gets null.
        if (auto text = As<IMenuTextElement>(e.Get(), IID_IMenuTextElement)) return text;
    }
    return nullptr;
}

std::string TextOf(IMenuTextElement* text)
{
    base::Bstr s;
    EXPECT_EQ(text->GetText(s.Out()), S_OK);
    return base::Utf16ToUtf8(s.View());
}

TEST_F(MenuModel, ProjectFileRoundTrip)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    auto text = FirstText(menu.Get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->SetText(Text("Summer 2026").Get()), S_OK);
    const std::u16string xml = WriteMenu(menu.Get());
    const std::string program = base::NormalizeSeparators(testsupport::ProgramFolder());
    // The program's own folder must not appear in the file. The paths are written with a
    // placeholder instead, which the climbing path at the end of this test is built from.
    EXPECT_EQ(base::Utf16ToUtf8(xml).find(program), std::string::npos) << "program folder written";

    auto again = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
    ASSERT_EQ(again->SetSourceManager(project->sources.Get()), S_OK);
    ASSERT_EQ(ReadMenu(again.Get(), xml), S_OK);
    // Writing the menu that was read must give the same text again, so anything lost or changed by
    // reading would show up here.
    EXPECT_EQ(WriteMenu(again.Get()), xml);
    EXPECT_EQ(TextOf(FirstText(again.Get()).Get()), "Summer 2026");
    base::Bstr id;
    again->GetTemplateID(id.Out());
    EXPECT_EQ(base::Utf16ToUtf8(id.View()), "{5B0E3D61-2F4A-4C8E-9A51-7E2C1D6B8F01}");
    // The template is found again: pages can follow the titles.
    EXPECT_EQ(again->UpdatePages(), S_OK);
    INT pages = 0;
    again->GetTitlePageCount(&pages);
    EXPECT_EQ(pages, 3);
    // The read pages render: a picture that names the program folder again.
    ComPtr<IMenuPage> page;
    ASSERT_EQ(again->GetTitlePage(0, page.Out()), S_OK);
    QImage canvas = Compose(page.Get(), MST_PLAY, 0, 768);
    // The canvas starts out black, so another colour in this empty corner means that the
    // background picture was found and drawn.
    EXPECT_NE(canvas.pixel(1000, 20), qRgb(0, 0, 0));

    // A damaged file changes nothing.
    std::u16string bad = xml;
    size_t at = bad.find(u"Type=\"");
    ASSERT_NE(at, std::u16string::npos);
    // The key is six characters long with its quote, so this overwrites the first character of the
    // value and leaves the document well formed. The failure then comes from the menu's own
    // reading.
    bad.replace(at + 6, 1, u"9");
    EXPECT_EQ(ReadMenu(again.Get(), bad), E_FAIL);
    // Reading replaces all or nothing: after the refusal the menu still writes what it held
    // before.
    EXPECT_EQ(WriteMenu(again.Get()), xml);
    // A path that climbs out of the program folder is refused.
    std::u16string climbing = xml;
    at = climbing.find(u"%ProgramFolder%/");
    ASSERT_NE(at, std::u16string::npos);
    // The placeholder with its slash is 16 characters long, so the climbing steps land right
    // behind it and the path starts with %ProgramFolder%/../../.
    climbing.insert(at + 16, u"../../");
    EXPECT_EQ(ReadMenu(again.Get(), climbing), E_FAIL);
}

// Moves on by one character after each hit, so overlapping matches are counted as well: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::u16string& text, const std::u16string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// `xml` with the value of the first `attribute` at or after `from` replaced.
std::u16string WithValue(std::u16string xml, const std::u16string& attribute, const std::u16string& value,
                         size_t from = 0)
{
    // The leading space ties the match to a whole attribute name, so looking for Rect does not
    // stop at a longer name that ends in Rect.
    const std::u16string key = u" " + attribute + u"=\"";
    const size_t at = xml.find(key, from);
    // An absent attribute gives an empty string, which a caller can assert against before it goes
    // on with an undamaged text.
    if (at == std::u16string::npos) return {};
    const size_t start = at + key.size();
    // Replaces everything up to the closing quote, so the new value may be longer or shorter than
    // the old one.
    xml.replace(start, xml.find(u'"', start) - start, value);
    return xml;
}

// One element whose rectangle or font cannot be used (the smallest integer,
// which has no positive twin, among the font heights) is left out with an
// error record, and the rest of the menu loads.
TEST_F(MenuModel, UnusableElementValuesLeaveTheElementOutAndTheRestLoads)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    const std::u16string xml = WriteMenu(menu.Get());
    const size_t elements = Occurrences(xml, u"<Element ");
    auto again = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
    ASSERT_EQ(again->SetSourceManager(project->sources.Get()), S_OK);
    ProjectErrorList errors;
    ASSERT_EQ(As<IProjectData>(again.Get(), IID_IProjectData)->SetErrorHandle(&errors), S_OK);
    // Sizes of zero and 4097, lists of seven and of three numbers, then font heights that are too
    // small, too large, zero or no number at all. Each case damages a single attribute in an
    // otherwise good file.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Rect", u"0,0,0,40"},          {u"Rect", u"0,0,40,4097"}, {u"Rect", u"0,0,0,0,40,40,40"}, {u"Rect", u"1,2,3"},
        {u"Font", u"-2147483648,400,0"}, {u"Font", u"1001,400,0"},  {u"Font", u"0,400,0"},          {u"Font", u"x"},
    };
    for (const auto& [attribute, value] : cases) {
        const std::string what = base::Utf16ToUtf8(attribute) + "=" + base::Utf16ToUtf8(value);
        errors.Clear();
        const std::u16string damaged = WithValue(xml, attribute, value);
        ASSERT_FALSE(damaged.empty()) << what;
        // The same menu object is read into again for every case. A successful read replaces what
        // was there, so the count below is always taken from this file alone.
        ASSERT_EQ(ReadMenu(again.Get(), damaged), S_OK) << what;
        const std::u16string loaded = WriteMenu(again.Get());
        // Exactly one element is gone, and the next line shows that its bad value is not written
        // back.
        EXPECT_EQ(Occurrences(loaded, u"<Element "), elements - 1) << what;
        EXPECT_EQ(Occurrences(loaded, std::u16string(attribute) + u"=\"" + value + u"\""), 0u) << what;
        const auto records = errors.Records();
        ASSERT_EQ(records.size(), 1u) << what;
        EXPECT_EQ(records[0].code, PROJECT_ERROR_MENU_VALUE);
        // A search from the end that is limited to position 0 finds the text only at the very
        // start, so this checks how the recorded path begins.
        EXPECT_EQ(records[0].path.rfind(u"Main page 1, element ", 0), 0u) << base::Utf16ToUtf8(records[0].path);
        EXPECT_NE(records[0].text.find(attribute), std::u16string::npos) << base::Utf16ToUtf8(records[0].text);
    }

    // A frame whose every element is unusable goes as a whole.
    std::u16string frameless = xml;
    const size_t frame = frameless.find(u"<Frame>");
    ASSERT_NE(frame, std::u16string::npos);
    const size_t frameEnd = frameless.find(u"</Frame>", frame);
    const size_t inFrame = Occurrences(frameless.substr(frame, frameEnd - frame), u"<Element ");
    // The end of the frame is searched anew on each pass, because every replaced value can change
    // the length of the text and shift what follows. Starting one character after the last hit
    // keeps the loop from finding the same attribute again.
    for (size_t at = frameless.find(u" Rect=\"", frame); at < frameless.find(u"</Frame>", frame);
         at = frameless.find(u" Rect=\"", at + 1))
        frameless = WithValue(frameless, u"Rect", u"0,0,0,0", at);
    errors.Clear();
    ASSERT_EQ(ReadMenu(again.Get(), frameless), S_OK);
    const std::u16string loaded = WriteMenu(again.Get());
    EXPECT_EQ(Occurrences(loaded, u"<Frame>"), Occurrences(xml, u"<Frame>") - 1);
    EXPECT_EQ(Occurrences(loaded, u"<Element "), elements - inFrame);
    // One record for each element left out and no extra one for the frame that went with them.
    EXPECT_EQ(errors.Records().size(), inFrame);
}

// Phase lengths beyond what a disc's menu can take are brought into range
// when read, with an error record, and saved back so.
TEST_F(MenuModel, PhaseLengthsAreBroughtIntoRange)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    const std::u16string xml = WriteMenu(menu.Get());
    auto again = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
    ASSERT_EQ(again->SetSourceManager(project->sources.Get()), S_OK);
    ProjectErrorList errors;
    ASSERT_EQ(As<IProjectData>(again.Get(), IID_IProjectData)->SetErrorHandle(&errors), S_OK);
    // One value below the range, the largest 64-bit number and one just past the upper end. They
    // come back as 0, 600000 and 600000.
    ASSERT_EQ(ReadMenu(again.Get(), WithValue(xml, u"Durations", u"-1,9223372036854775807,600001")), S_OK);
    INT exists = 0;
    ComPtr<IMenuPage> main;
    ASSERT_EQ(again->GetMainPage(&exists, main.Out()), S_OK);
    const LONGLONG expected[3] = {0, 600000, 600000};
    // The phase constants double as indexes into the expected values, in the order enter, play,
    // exit in which the attribute lists them.
    for (INT phase = MST_ENTER; phase <= MST_EXIT; ++phase) {
        LONGLONG length = -1;
        EXPECT_EQ(main->GetStateDuration(MenuStateType(phase), &length), S_OK);
        EXPECT_EQ(length, expected[phase]) << phase;
    }
    EXPECT_NE(WriteMenu(again.Get()).find(u"Durations=\"0,600000,600000\""), std::u16string::npos);
    const auto records = errors.Records();
    // Three values were changed but only one record is made, since they belong to one attribute.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, PROJECT_ERROR_MENU_VALUE);

    // A template's phase lengths are held to the same range.
    const std::string tmpl = project->folder.File("Long.ini");
    // A minimal template with one frame. Its enter length is far out of range while its play
    // length of 1000 is fine, so the test sees one value brought down and the other left alone.
    ASSERT_TRUE(base::WriteFileText(tmpl, "[Template]\nName=T\nID={1}\n[Resource0]\nPicture=F.png\nMask=M.png\n"
                                          "HighLight=H.png\nLayout=6,6,188,138,1,0,0,200,150,2,0,0,200,150,3\n"
                                          "[TitlePage]\nEnter=9223372036854775807\nPlay=1000\nFrames=1\n"
                                          "Frame1=10,10,200,150\n"));
    auto loaded = MakeModel<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate);
    ASSERT_EQ(loaded->LoadFromFile(Text(tmpl).Get()), S_OK);
    auto fromTemplate = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
    ASSERT_EQ(fromTemplate->SetSourceManager(project->sources.Get()), S_OK);
    ASSERT_EQ(fromTemplate->CreatePages(loaded.Get(), 0, 0, 0), S_OK);
    ComPtr<IMenuPage> title;
    ASSERT_EQ(fromTemplate->GetTitlePage(0, title.Out()), S_OK);
    LONGLONG enter = -1, play = -1;
    EXPECT_EQ(title->GetStateDuration(MST_ENTER, &enter), S_OK);
    EXPECT_EQ(title->GetStateDuration(MST_PLAY, &play), S_OK);
    EXPECT_EQ(enter, 600000);
    EXPECT_EQ(play, 1000);
}

// Saved and loaded by the project manager together with the sources.
TEST_F(MenuModel, MenuPartTravelsThroughTheProjectFile)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini", 1);
    ASSERT_EQ(FirstText(menu.Get())->SetText(Text("Saved").Get()), S_OK);
    // Makes an empty project document. Two are needed, one that saves and another that loads, so
    // nothing can pass from one to the other except through the file.
    auto makeDoc = [] {
        ComPtr<ILedgerly> doc;
        EXPECT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Ledgerly.so", CLSID_LedgerlyObj, nullptr,
                                        IID_ILedgerly, doc.OutVoid()),
                  S_OK);
        return doc;
    };
    const std::string path = project->folder.File("project.xml");
    auto doc = makeDoc();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->AddProjectData(As<IProjectData>(project->sources.Get(), IID_IProjectData).Get()), S_OK);
    // Titles and menu join the same document, because the links of the menu are only useful
    // together with the titles they point to.
    ASSERT_EQ(doc->AddProjectData(As<IProjectData>(menu.Get(), IID_IProjectData).Get()), S_OK);
    ASSERT_EQ(As<IProjectDoc>(doc.Get(), IID_IProjectDoc)->SaveProject(Text(path).Get()), S_OK);

    // A new source manager without titles. Whatever the loaded menu links to must have come out of
    // the file.
    auto sources = MakeSources<IWellspring>(CLSID_WellspringObj, IID_IWellspring);
    auto loaded = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
    ASSERT_EQ(loaded->SetSourceManager(sources.Get()), S_OK);
    auto other = makeDoc();
    ASSERT_EQ(other->AddProjectData(As<IProjectData>(sources.Get(), IID_IProjectData).Get()), S_OK);
    ASSERT_EQ(other->AddProjectData(As<IProjectData>(loaded.Get(), IID_IProjectData).Get()), S_OK);
    ASSERT_EQ(As<IProjectDoc>(other.Get(), IID_IProjectDoc)->LoadProject(Text(path).Get()), S_OK);
    EXPECT_EQ(WriteMenu(loaded.Get()), WriteMenu(menu.Get()));
    EXPECT_EQ(TextOf(FirstText(loaded.Get()).Get()), "Saved");
    INT count = 0;
    ASSERT_EQ(sources->GetMediaSrcCount(&count), S_OK);
    ComPtr<IMenuPage> chapters;
    ASSERT_EQ(loaded->GetChapterPage(8, 0, chapters.Out()), S_OK);
    Link link = FrameLink(loaded.Get(), chapters.Get(), 0);
    ASSERT_TRUE(link.source);
    // The index is asked of the new manager, so the link has been tied to the loaded source and
    // not to the one it was saved from. Title 8 is the last one and has a single chapter.
    EXPECT_EQ(SourceIndex(sources.Get(), link.source.Get()), 8);
    EXPECT_EQ(link.chapter, 0);
    EXPECT_EQ(count, 9);
}

// The first free element of a page at the given level.
ComPtr<IUnknown> FreeElementAtLevel(IMenuPage* page, INT level)
{
    // Looks at the level an element was given, not at the one it reports to the composer. Elements
    // without the vision interface are passed over.
    ComPtr<IMenuLayout> layout;
    EXPECT_EQ(page->GetLayout(layout.Out()), S_OK);
    INT count = 0;
    layout->GetFreeElementCount(&count);
    for (INT i = 0; i < count; ++i) {
        ComPtr<IUnknown> e;
        INT at = -1;
        layout->GetFreeElement(i, e.Out());
        auto vision = As<IMenuVisionElement>(e.Get(), IID_IMenuVisionElement);
        if (vision && SUCCEEDED(vision->GetLevel(&at)) && at == level) return e;
    }
    ADD_FAILURE() << "no free element at level " << level;
    return nullptr;
}

// The menu and the titles saved by the project manager and opened again as
// the program opens a project: both parts read, the project's template
// applied again, the pages brought up to date with the titles.
ComPtr<IMenuMgr> SaveAndReopen(IWellspring* sources, IMenuMgr* menu, const std::string& file,
                               const std::string& templateFile)
{
    auto makeDoc = [] {
        ComPtr<ILedgerly> doc;
        EXPECT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Ledgerly.so", CLSID_LedgerlyObj, nullptr,
                                        IID_ILedgerly, doc.OutVoid()),
                  S_OK);
        return doc;
    };
    auto saved = makeDoc();
    EXPECT_EQ(saved->AddProjectData(As<IProjectData>(sources, IID_IProjectData).Get()), S_OK);
    EXPECT_EQ(saved->AddProjectData(As<IProjectData>(menu, IID_IProjectData).Get()), S_OK);
    EXPECT_EQ(As<IProjectDoc>(saved.Get(), IID_IProjectDoc)->SaveProject(Text(file).Get()), S_OK);

    // Fresh objects on the reading side, as after a restart of the program; the caller's edits can
    // reach them only through the file.
    auto readSources = MakeSources<IWellspring>(CLSID_WellspringObj, IID_IWellspring);
    auto read = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
    EXPECT_EQ(read->SetSourceManager(readSources.Get()), S_OK);
    auto opened = makeDoc();
    EXPECT_EQ(opened->AddProjectData(As<IProjectData>(readSources.Get(), IID_IProjectData).Get()), S_OK);
    EXPECT_EQ(opened->AddProjectData(As<IProjectData>(read.Get(), IID_IProjectData).Get()), S_OK);
    EXPECT_EQ(As<IProjectDoc>(opened.Get(), IID_IProjectDoc)->LoadProject(Text(file).Get()), S_OK);
    // This is the template the project already uses, and applying it must keep the pages that were
    // just read. A different template makes them anew, as the end of the test that calls this
    // shows.
    EXPECT_EQ(read->ApplyTemplate(LoadTemplate(templateFile).Get()), S_OK);
    EXPECT_EQ(read->UpdatePages(), S_OK);
    return read;
}

// Titles as the program makes them, each a title set holding the clip, named
// and with chapters at the given times.
ComPtr<IWellspring> TitleSets(const std::string& clip, const std::string& temp,
                              const std::vector<std::vector<LONGLONG>>& chapters)
{
    auto sources = MakeSources<IWellspring>(CLSID_WellspringObj, IID_IWellspring);
    EXPECT_EQ(sources->SetTempPath(Text(temp + "/").Get()), S_OK);
    for (size_t t = 0; t < chapters.size(); ++t) {
        auto file = MakeSources<IMediaSrc>(CLSID_FileSrcObj, IID_IMediaSrc);
        EXPECT_EQ(As<IFileSrc>(file.Get(), IID_IFileSrc)->LoadFile(Text(clip).Get()), S_OK);
        ComPtr<IMediaSrc> title;
        EXPECT_EQ(sources->CreateMediaSrcObj(MST_TITLESET, title.Out()), S_OK);
        IMediaSrc* member = file.Get();
        // Any answer that is not negative counts as success here, unlike the S_OK asked for
        // elsewhere.
        EXPECT_GE(As<ITitleSet>(title.Get(), IID_ITitleSet)->InsertMediaSrc(nullptr, &member, 1, 1), 0);
        // The name and the chapters go on the title set, not on the clip inside it, since the
        // title set is what the manager holds and the menu shows.
        EXPECT_EQ(title->SetAlias(Text("Title " + std::to_string(t + 1)).Get()), S_OK);
        for (LONGLONG at : chapters[t]) EXPECT_EQ(title->AddChapter(at), S_OK);
        IMediaSrc* one = title.Get();
        EXPECT_EQ(sources->AddMediaSrc(&one, 1), S_OK);
    }
    return sources;
}

// Every kind of edit the designer makes is what the pages hold after the
// project is saved and opened again, not what the template holds.
TEST(MenuReopen, EveryEditOfThePagesSurvivesSaveAndOpen)
{
    testsupport::TempFolder folder;
    const std::string clip = folder.File("clip.mp4"), picture = folder.File("back.png"),
                      music = folder.File("music.wav");
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-pix_fmt", "yuv420p", clip}));
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=1024x768:duration=1", "-frames:v", "1", "-update", "1", picture}));
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=2", music}));
    // The first title has two chapters and the second one, so both have a chapter page from the
    // start.
    auto sources = TitleSets(clip, folder.Path(), {{0, 1000}, {0}});
    auto menu = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
    ASSERT_EQ(menu->SetSourceManager(sources.Get()), S_OK);
    ASSERT_EQ(menu->CreatePages(LoadTemplate("Midnight/Template.ini").Get(), 0, 0, 0), S_OK);
    INT exists = 0;
    ComPtr<IMenuPage> main, titlePage;
    ASSERT_EQ(menu->GetMainPage(&exists, main.Out()), S_OK);
    ASSERT_EQ(menu->GetTitlePage(0, titlePage.Out()), S_OK);

    // Label text, font, size and colour.
    auto text = FirstText(menu.Get());
    ASSERT_TRUE(text);
    ASSERT_EQ(text->SetText(Text("Holiday DVD").Get()), S_OK);
    vistaboard::FontRecord font;
    // The font is read first and only some fields are changed, so the others keep valid values
    // from the template.
    ASSERT_EQ(text->GetFont(&font), S_OK);
    font.height = -51;
    font.weight = 700;
    font.italic = 1;
    // The size of the literal includes its terminating null: 13 characters of two bytes, 26 bytes
    // in all. Anything left of a longer earlier name lies behind that null.
    std::memcpy(font.face, u"DejaVu Serif", sizeof(u"DejaVu Serif"));
    ASSERT_EQ(text->SetFont(&font), S_OK);
    ASSERT_EQ(text->SetColor(0x3366CC), S_OK);
    // Position of a picture and of the label.
    ASSERT_EQ(As<IMenuVisionElement>(MainPagePicture(menu.Get()).Get(), IID_IMenuVisionElement)->SetPos(1, 123, 234),
              S_OK);
    ASSERT_EQ(As<IMenuVisionElement>(text.Get(), IID_IMenuVisionElement)->SetPos(1, 40, 50), S_OK);
    // The frame picture of a title's frame.
    ComPtr<IUnknown> frame;
    ASSERT_EQ(titlePage->GetFrame(0, frame.Out()), S_OK);
    ASSERT_EQ(As<IMenuLinkElement>(frame.Get(), IID_IMenuLinkElement)->SetFrameFile(1, 0, Text(picture).Get()), S_OK);
    // The background picture of both pages and the main page's music.
    for (IMenuPage* page : {main.Get(), titlePage.Get()}) {
        auto background = As<IMenuImageElement>(FreeElementAtLevel(page, 0).Get(), IID_IMenuImageElement);
        ASSERT_TRUE(background);
        for (INT state : {1, 0, 2}) ASSERT_EQ(background->SetSource(state, 0, Text(picture).Get()), S_OK);
    }
    ComPtr<IMenuAttachList> attached;
    ASSERT_EQ(main->GetAttachList(attached.Out()), S_OK);
    ComPtr<IUnknown> audio;
    ASSERT_EQ(attached->GetItem(0, audio.Out()), S_OK);
    ASSERT_EQ(As<IMenuAudio>(audio.Get(), IID_IMenuAudio)->SetFile(Text(music).Get()), S_OK);
    ASSERT_EQ(As<IMenuAudio>(audio.Get(), IID_IMenuAudio)->SetRange(100, 1500, 1), S_OK);
    // The second title's chapters, followed by its chapter pages.
    ComPtr<IMediaSrc> second;
    ASSERT_EQ(sources->GetMediaSrc(1, second.Out()), S_OK);
    // With the chapter at 0 the second title now has five, which still fit on one page of six; the
    // page gains frames, not a second page.
    for (LONGLONG at : {1000, 1500, 2000, 2500}) ASSERT_EQ(second->AddChapter(at), S_OK);
    ASSERT_EQ(menu->UpdatePages(), S_OK);
    INT chapterPages = 0;
    ASSERT_EQ(menu->GetChapterPageCount(1, &chapterPages), S_OK);
    // Taken after the pages were brought up to date, so that the comparison covers the new chapter
    // frames as well as the edits.
    const std::u16string edited = WriteMenu(menu.Get());

    auto reopened = SaveAndReopen(sources.Get(), menu.Get(), folder.File("Holiday.vdw"), "Midnight/Template.ini");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(TextOf(FirstText(reopened.Get()).Get()), "Holiday DVD");
    // The strongest check of the test: the whole written menu must match, which also covers edits
    // that are not looked at one by one.
    EXPECT_EQ(WriteMenu(reopened.Get()), edited);
    INT chapterPagesAgain = 0;
    ASSERT_EQ(reopened->GetChapterPageCount(1, &chapterPagesAgain), S_OK);
    EXPECT_EQ(chapterPagesAgain, chapterPages);
    // The reopened pages look as the edited ones did.
    ComPtr<IMenuPage> mainAgain;
    ASSERT_EQ(reopened->GetMainPage(&exists, mainAgain.Out()), S_OK);
    // Compared pixel by pixel, so the edited font, colour, positions and background must all take
    // effect again and not merely be stored.
    EXPECT_EQ(Compose(mainAgain.Get(), MST_PLAY, 0, 768), Compose(main.Get(), MST_PLAY, 0, 768));

    // Another template still makes the pages anew.
    ASSERT_EQ(reopened->ApplyTemplate(LoadTemplate("Amber/Template.ini").Get()), S_OK);
    ASSERT_EQ(reopened->GetMainPage(&exists, mainAgain.Out()), S_OK);
    EXPECT_EQ(exists, 0) << "the Amber template has no main page";
}

TEST_F(MenuModel, UndoAndRedoOfPageChanges)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    auto data = As<IProjectData>(menu.Get(), IID_IProjectData);
    ProjectLock lock;
    ASSERT_EQ(data->SetCriticalSection(&lock), S_OK);
    _tagProjectDataType type = PDT_WELLSPRING;
    EXPECT_EQ(data->GetProjectDataType(&type), S_OK);
    EXPECT_EQ(type, PDT_MENUMGR);
    // Makes the present state the one that undo leads back to. Without it the first undo would
    // have no known state to return to.
    ASSERT_EQ(data->ResetOperation(), S_OK);
    const std::u16string original = WriteMenu(menu.Get());

    EXPECT_EQ(FirstText(menu.Get())->SetText(Text("Changed").Get()), S_OK);
    // The edit comes first and the push after it: a push records the state the edit has led to,
    // under the operation's number.
    ASSERT_EQ(data->PushOperation(1, 0), S_OK);
    const std::u16string changed = WriteMenu(menu.Get());

    // A highlight state is no change of the project.
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitlePage(0, page.Out()), S_OK);
    ComPtr<IUnknown> frame;
    ASSERT_EQ(page->GetFrame(0, frame.Out()), S_OK);
    // Highlighting belongs to showing the menu, so it must not appear in what is written, or undo
    // would see a change the user never made.
    EXPECT_EQ(As<IMenuHighlight>(frame.Get(), IID_IMenuHighlight)->SetHighlightState(2), S_OK);
    EXPECT_EQ(WriteMenu(menu.Get()), changed);

    LONG didChange = 0;
    ASSERT_EQ(data->PopOperation(1, &didChange), S_OK);
    EXPECT_EQ(didChange, 1);
    EXPECT_EQ(WriteMenu(menu.Get()), original);
    // The text from the template is back, and it is read through a newly fetched element because
    // undo may have replaced the old ones.
    EXPECT_EQ(TextOf(FirstText(menu.Get()).Get()), "Midnight Blue");
    ASSERT_EQ(data->RepopOperation(1, &didChange), S_OK);
    EXPECT_EQ(didChange, 1);
    EXPECT_EQ(TextOf(FirstText(menu.Get()).Get()), "Changed");
    // Nothing is left to redo. The call still succeeds and reports through the second argument
    // that it changed nothing.
    ASSERT_EQ(data->RepopOperation(1, &didChange), S_OK);
    EXPECT_EQ(didChange, 0);

    // A template applied later is undone as a whole.
    ASSERT_EQ(menu->ApplyTemplate(LoadTemplate("Amber/Template.ini").Get()), S_OK);
    ASSERT_EQ(data->PushOperation(2, 0), S_OK);
    INT exists = 1;
    ComPtr<IMenuPage> main;
    menu->GetMainPage(&exists, main.Out());
    EXPECT_EQ(exists, 0);
    ASSERT_EQ(data->PopOperation(2, &didChange), S_OK);
    menu->GetMainPage(&exists, main.Out());
    EXPECT_EQ(exists, 1);
    // The undo of step 2 goes back to the state after step 1, with the changed text in place, and
    // not to the original.
    EXPECT_EQ(WriteMenu(menu.Get()), changed);
}

// On a title page free element 1 is the text, while on the main page that place is taken by a
// picture. On a page of another kind the cast may give an empty pointer.
ComPtr<IMenuTextElement> PageText(IMenuPage* page)
{
    ComPtr<IMenuLayout> layout;
    EXPECT_EQ(page->GetLayout(layout.Out()), S_OK);
    ComPtr<IUnknown> e;
    EXPECT_EQ(layout->GetFreeElement(1, e.Out()), S_OK);
    return As<IMenuTextElement>(e.Get(), IID_IMenuTextElement);
}

TEST_F(MenuModel, UpdatedPagesFollowTheTitlesAndKeepEdits)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitlePage(0, page.Out()), S_OK);
    auto text = PageText(page.Get());
    ASSERT_TRUE(text);
    ASSERT_EQ(text->SetText(Text("My Films").Get()), S_OK);

    // This is the third title, which has no chapters. Its clone becomes the tenth, so the new
    // frame plays the source instead of opening a chapter page.
    ComPtr<IMediaSrc> tenth;
    ASSERT_EQ(project->sources->GetMediaSrc(2, tenth.Out()), S_OK);
    auto copy = MakeSources<IMediaSrc>(CLSID_FileSrcObj, IID_IMediaSrc);
    ASSERT_EQ(copy->Clone(tenth.Get()), S_OK);
    IMediaSrc* one = copy.Get();
    ASSERT_EQ(project->sources->AddMediaSrc(&one, 1), S_OK);
    ASSERT_EQ(menu->UpdatePages(), S_OK);
    ComPtr<IMenuPage> last, first;
    ASSERT_EQ(menu->GetTitlePage(2, last.Out()), S_OK);
    // Ten titles at four a page leave two for the last page. Its frame 1 is title 2 * 4 + 1 = 9.
    EXPECT_EQ(Count(&IMenuPage::GetFrameCount, last.Get()), 2);
    Link link = FrameLink(menu.Get(), last.Get(), 1);
    ASSERT_TRUE(link.source);
    EXPECT_EQ(SourceIndex(project->sources.Get(), link.source.Get()), 9);
    ASSERT_EQ(menu->GetTitlePage(0, first.Out()), S_OK);
    // The page was edited before the update and is fetched again after it: bringing pages up to
    // date must not reset their texts.
    EXPECT_EQ(TextOf(PageText(first.Get()).Get()), "My Films");

    // Takes the title out again, which checks that pages shrink and also returns the shared
    // project to the nine titles the other tests count on.
    ASSERT_EQ(project->sources->RemoveMediaSrc(&one, 1), S_OK);
    ASSERT_EQ(menu->UpdatePages(), S_OK);
    ASSERT_EQ(menu->GetTitlePage(2, last.Out()), S_OK);
    EXPECT_EQ(Count(&IMenuPage::GetFrameCount, last.Get()), 1);
}

TEST_F(MenuModel, CustomThumbnailsShowInFrames)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitlePage(0, page.Out()), S_OK);
    ComPtr<IUnknown> frame;
    ASSERT_EQ(page->GetFrame(0, frame.Out()), S_OK);
    auto link = As<IMenuLinkElement>(frame.Get(), IID_IMenuLinkElement);
    auto item = As<ILayerloomItem>(frame.Get(), IID_ILayerloomItem);
    ASSERT_TRUE(link);
    const std::string red = project->folder.File("red.png"), blue = project->folder.File("blue.mp4");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x48", "-frames:v", "1", red}));
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "color=c=blue:size=64x48:rate=25:duration=1", "-pix_fmt", "yuv420p", blue}));
    struct Case {
        INT kind;
        std::string file;
        QRgb color;
    } cases[] = {{0, red, qRgb(255, 0, 0)}, {1, blue, qRgb(0, 0, 255)}};
    for (const Case& c : cases) {
        // The first argument switches the custom picture on; kind 0 names a picture file and kind
        // 1 a video.
        ASSERT_EQ(link->SetThumbSource(1, c.kind, Text(c.file).Get()), S_OK);
        INT custom = 0;
        ComPtr<IUnknown> image;
        ASSERT_EQ(link->GetCustomThumb(&custom, image.Out()), S_OK);
        EXPECT_EQ(custom, 1);
        auto picture = As<IMenuImageElement>(image.Get(), IID_IMenuImageElement);
        ASSERT_TRUE(picture);
        INT kind = -1;
        base::Bstr file;
        ASSERT_EQ(picture->GetSource(MST_PLAY, &kind, file.Out()), S_OK);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(base::Utf16ToUtf8(file.View()), c.file);
        QImage shown = ElementPicture(item.Get(), MST_PLAY, 0);
        // The centre is free of the frame's border. The tolerance is wide because the video's blue
        // has been through compression and a change of colour format.
        EXPECT_TRUE(Near(shown.pixel(shown.width() / 2, shown.height() / 2), c.color, 40)) << c.file;
    }
    // Switching the custom picture off needs no file. Afterwards the element reports none and
    // hands out no image object.
    ASSERT_EQ(link->SetThumbSource(0, 0, nullptr), S_OK);
    INT custom = 1;
    ComPtr<IUnknown> none;
    ASSERT_EQ(link->GetCustomThumb(&custom, none.Out()), S_OK);
    EXPECT_EQ(custom, 0);
    EXPECT_FALSE(none);
}

// A picture file whose header promises more than its data holds draws
// nothing; the element still answers with a transparent picture.
TEST_F(MenuModel, DamagedPictureIsRefused)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IUnknown> element;
    ASSERT_NO_FATAL_FAILURE(element = MainPagePicture(menu.Get()));
    auto image = As<IMenuImageElement>(element.Get(), IID_IMenuImageElement);
    ASSERT_TRUE(image);
    std::string png;
    ASSERT_TRUE(base::ReadFileText(testsupport::ProgramFolder() + "/Templates/Midnight/Picture.png", png));
    const std::string cut = project->folder.File("cut.png");
    // The first third keeps the start of the file and so its header, while most of the picture
    // data is missing.
    ASSERT_TRUE(base::WriteFileText(cut, png.substr(0, png.size() / 3)));
    ASSERT_EQ(image->SetSource(MST_PLAY, 0, Text(cut).Get()), S_OK);
    QImage picture = ElementPicture(As<ILayerloomItem>(element.Get(), IID_ILayerloomItem).Get(), MST_PLAY, 0);
    // The element must still answer with a picture of its own size. Every seventh pixel in both
    // directions is then checked, which is enough to notice a partly drawn picture.
    ASSERT_FALSE(picture.isNull());
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7) ASSERT_EQ(qAlpha(picture.pixel(x, y)), 0);
    EXPECT_EQ(image->SetSource(MST_PLAY, 3, Text(cut).Get()), E_INVALIDARG);

    // A folder or a named pipe in place of the picture shows nothing, at once.
    const std::string pipe = project->folder.File("pipe.png");
    // Nothing ever writes to this pipe, so simply opening it for reading would block the test for
    // good.
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    for (const std::string& path : {project->folder.Path(), pipe}) {
        ASSERT_EQ(image->SetSource(MST_PLAY, 0, Text(path).Get()), S_OK);
        picture = ElementPicture(As<ILayerloomItem>(element.Get(), IID_ILayerloomItem).Get(), MST_PLAY, 0);
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 7) ASSERT_EQ(qAlpha(picture.pixel(x, y)), 0) << path;
    }
}

TEST_F(MenuModel, PicturePathsAreWrittenFromTheirResolvedForm)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IUnknown> element;
    ASSERT_NO_FATAL_FAILURE(element = MainPagePicture(menu.Get()));
    auto image = As<IMenuImageElement>(element.Get(), IID_IMenuImageElement);
    ASSERT_TRUE(image);
    const std::string program = base::NormalizeSeparators(testsupport::ProgramFolder());
    const std::string inside = "Templates/Midnight/Next.png";
    ASSERT_EQ(image->SetSource(MST_PLAY, 0, Text(program + "/" + inside).Get()), S_OK);
    const std::u16string plain = WriteMenu(menu.Get());
    // Fixes the expected form: the program folder is replaced by its placeholder and the rest of
    // the path is kept. The other spellings below are compared with this text.
    ASSERT_NE(plain.find(u"%ProgramFolder%/" + base::Utf8ToUtf16(inside)), std::u16string::npos);

    // The same file named through a detour, and relative to the working folder.
    ASSERT_EQ(image->SetSource(MST_PLAY, 0, Text("/tmp/.." + program + "/" + inside).Get()), S_OK);
    EXPECT_EQ(WriteMenu(menu.Get()), plain);
    const std::filesystem::path before = std::filesystem::current_path();
    // A relative path is resolved against the working folder, so that is moved to the program
    // folder for as long as the path is set and written.
    std::filesystem::current_path(program);
    ASSERT_EQ(image->SetSource(MST_PLAY, 0, Text(inside).Get()), S_OK);
    const std::u16string relative = WriteMenu(menu.Get());
    std::filesystem::current_path(before);
    EXPECT_EQ(relative, plain);
}

// A picture or music named relative to the working folder is kept by its
// full path: the saved project does not depend on the folder it is opened
// from.
TEST_F(MenuModel, RelativePathsAreResolvedWhenSet)
{
    auto menu = NewMenu(*project, "Ocean/Template.ini");
    auto image = As<IMenuImageElement>(MainPagePicture(menu.Get()).Get(), IID_IMenuImageElement);
    ASSERT_TRUE(image);
    INT exists = 0;
    ComPtr<IMenuPage> main;
    ASSERT_EQ(menu->GetMainPage(&exists, main.Out()), S_OK);
    ComPtr<IMenuAttachList> list;
    ASSERT_EQ(main->GetAttachList(list.Out()), S_OK);
    ComPtr<IUnknown> item;
    ASSERT_EQ(list->GetItem(0, item.Out()), S_OK);
    auto audio = As<IMenuAudio>(item.Get(), IID_IMenuAudio);
    ASSERT_TRUE(audio);

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(project->folder.Path());
    // Read back from the system rather than taken from the project, since a temporary folder
    // reached through a symbolic link would be spelled differently.
    const std::string folder = std::filesystem::current_path().string();
    // Neither file is created here; setting a path must succeed and resolve it without the file
    // being there.
    const HRESULT pictureSet = image->SetSource(MST_PLAY, 0, Text("media/pic.png").Get());
    const HRESULT musicSet = audio->SetFile(Text("./media/../music.mp3").Get());
    // The working folder belongs to the whole process, so it is put back before the results are
    // asserted: a failing ASSERT leaves the test at once.
    std::filesystem::current_path(before);
    ASSERT_EQ(pictureSet, S_OK);
    ASSERT_EQ(musicSet, S_OK);

    base::Bstr picture, music;
    INT kind = -1;
    ASSERT_EQ(image->GetSource(MST_PLAY, &kind, picture.Out()), S_OK);
    ASSERT_EQ(audio->GetFile(music.Out()), S_OK);
    EXPECT_EQ(base::Utf16ToUtf8(picture.View()), folder + "/media/pic.png");
    // The detour through media is removed as well, so ./media/../music.mp3 ends up directly in the
    // folder.
    EXPECT_EQ(base::Utf16ToUtf8(music.View()), folder + "/music.mp3");
    const std::u16string xml = WriteMenu(menu.Get());
    // The quotes on both sides make sure that the attribute holds exactly this path, with nothing
    // before or after it.
    EXPECT_NE(xml.find(base::Utf8ToUtf16("\"" + folder + "/media/pic.png\"")), std::u16string::npos);
    EXPECT_NE(xml.find(base::Utf8ToUtf16("\"" + folder + "/music.mp3\"")), std::u16string::npos);
}

TEST_F(MenuModel, TextElementsAddedAndRemoved)
{
    auto menu = NewMenu(*project, "Midnight/Template.ini");
    ComPtr<IMenuPage> page;
    ASSERT_EQ(menu->GetTitlePage(0, page.Out()), S_OK);
    ComPtr<IMenuLayout> layout;
    ASSERT_EQ(page->GetLayout(layout.Out()), S_OK);
    INT before = 0, after = 0;
    layout->GetFreeElementCount(&before);
    ComPtr<IUnknown> added;
    ASSERT_EQ(layout->AddTextElement(added.Out()), S_OK);
    layout->GetFreeElementCount(&after);
    EXPECT_EQ(after, before + 1);
    auto text = As<IMenuTextElement>(added.Get(), IID_IMenuTextElement);
    ASSERT_TRUE(text);
    INT level = 0, top = 0;
    As<ILayerloomItem>(added.Get(), IID_ILayerloomItem)->GetOutputLevel(&level);
    for (const auto& item : Items(page.Get())) {
        INT l = 0;
        item->GetOutputLevel(&l);
        top = std::max(top, l);
    }
    // A new text comes out on top: its level equals the highest among all elements of the page,
    // itself included.
    EXPECT_EQ(level, top);
    EXPECT_EQ(layout->AddTextElement(nullptr), E_POINTER);
    layout->GetFreeElementCount(&after);
    // The refused call must not have added an element before it noticed that there was nowhere to
    // return it.
    EXPECT_EQ(after, before + 1);

    ComPtr<IUnknown> object;
    EXPECT_EQ(page->GetElementObject(added.Get(), object.Out()), S_OK);
    EXPECT_EQ(layout->RemoveElement(added.Get()), S_OK);
    layout->GetFreeElementCount(&after);
    EXPECT_EQ(after, before);
    // The pointer is still valid because the test holds a reference, but the page no longer knows
    // the element, so the same question that was answered before the removal is now refused.
    EXPECT_EQ(page->GetElementObject(added.Get(), object.Out()), E_INVALIDARG);
    ComPtr<IUnknown> background;
    ASSERT_EQ(layout->GetFreeElement(0, background.Out()), S_OK);
    // Free element 0 is the background, which each page keeps.
    EXPECT_EQ(layout->RemoveElement(background.Get()), E_INVALIDARG);
}

} // namespace
