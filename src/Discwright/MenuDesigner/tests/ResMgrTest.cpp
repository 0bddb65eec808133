// The button-frame palette: resources read from template files and from
// resource folders (the generated ones of the program folder and small
// folders made here), shown in the palette and applied through it by the
// scripted user to the real menu editor's frames and navigation buttons;
// the composer's picture of the page shows the change.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxPhotoView.h"
#include "LxControls/LxTreeView.h"
#include "MenuEditing.h"
#include "MenuComposed.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuTemplates.h"
#include "MenuDesigner/ResMgr.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Tests TResMgr on two levels. The folder tests give it no palette and look only at which
// resources LoadResources keeps. The fixture tests join it with a palette, a menu manager and an
// editor on one form: selecting a kind fills the palette, a click there selects a resource, and
// applying gives that resource to the focused item or to all frames of the page. Results are read
// back as the frame file stored in the model and as the number of pixels that differ between two
// composed pictures of the page.
std::u16string U(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}
std::string GeneratedResources()
{
    return testsupport::ProgramFolder() + "/BtnFrameRes";
}

// A resource folder made of some of the generated pictures, with a "Res.Ini" text or none.
void MakeFolder(const std::string& folder, const std::vector<std::string>& files, const std::string& ini)
{
    fs::create_directories(folder);
    // Copying throws when a source is absent or the target already exists, so a misspelled picture
    // name fails the test instead of leaving a folder that lacks it.
    for (const std::string& f : files) fs::copy_file(GeneratedResources() + "/Amber/" + f, folder + "/" + f);
    if (!ini.empty()) std::ofstream(folder + "/Res.Ini") << ini;
}

TEST(ResMgrFolders, FoldersGiveTheResourcesTheirFilesAllow)
{
    testsupport::TempFolder root;
    const std::string base = root.Path() + "/BtnFrameRes";
    // No mask: no frame style.
    MakeFolder(base + "/a-nomask", {"Frame.png", "HighLight.png"}, "");
    // A next button without "Res.Ini": no layout.
    MakeFolder(base + "/b-next", {"Next.png", "HLNext.png"}, "");
    // A frame whose mask has no size is refused.
    MakeFolder(base + "/c-flat", {"Frame.png", "Mask.png", "HighLight.png"},
               "[ResInfo]\nMskWidth=0\nMskHeight=40\nHLTop=3\n");
    // A frame with its layout; the highlight's top comes from HLTop.
    MakeFolder(base + "/d-frame", {"Frame.png", "Mask.png", "HighLight.png", "Pre.png"},
               "[ResInfo]\nMskLeft=6\nMskTop=7\nMskWidth=188\nMskHeight=138\nHLLeft=2\nHLTop=5\nHLWidth=9\n"
               "[ResBtnInfo_Pre]\nImgWidth=56\n");
    // The last argument is the palette, null here: loading and reading the resource lists works
    // without one.
    TResMgr mgr(nullptr, U(base), nullptr);
    mgr.LoadResources();

    // Three of the four folders hold a "Frame.png", but "a-nomask" lacks the mask and "c-flat" has
    // a mask width of 0, so "d-frame" alone is left.
    ASSERT_EQ(mgr.Resources(rkFrame).size(), 1u);
    const TResObj& frame = *mgr.Resources(rkFrame)[0];
    EXPECT_EQ(frame.Picture, U(base + "/d-frame/Frame.png"));
    EXPECT_EQ(frame.Mask, U(base + "/d-frame/Mask.png"));
    ASSERT_TRUE(frame.Layout);
    EXPECT_EQ(frame.Layout->MskTop, 7);
    EXPECT_EQ(frame.Layout->MskWidth, 188);
    EXPECT_EQ(frame.Layout->HLLeft, 2);
    EXPECT_EQ(frame.Layout->HLTop, 5);
    // "HLHeight" is not in the "Res.Ini" above, and a missing value reads as 0 without the layout
    // being refused.
    EXPECT_EQ(frame.Layout->HLHeight, 0);

    // A button needs its picture and highlight only; the mask that a frame cannot do without stays
    // empty here.
    ASSERT_EQ(mgr.Resources(rkNext).size(), 1u);
    EXPECT_FALSE(mgr.Resources(rkNext)[0]->Layout);
    EXPECT_TRUE(mgr.Resources(rkNext)[0]->Mask.empty());
    // A picture without its highlight is no button.
    EXPECT_TRUE(mgr.Resources(rkPrevious).empty());
    EXPECT_TRUE(mgr.Resources(rkParent).empty());

    // A layout with nothing filled in is refused, while no layout at all is accepted. The
    // temporary lives until the end of the full expression, so the pointer is valid during the
    // call.
    EXPECT_FALSE(UsableFrameLayout(&*std::make_unique<TResLayout>()));
    EXPECT_TRUE(UsableFrameLayout(nullptr));
}

TEST(ResMgrFolders, AMissingFolderGivesNothing)
{
    TResMgr mgr(nullptr, u"/nonexistent/BtnFrameRes", nullptr);
    mgr.LoadResources();
    for (int kind = 0; kind < kResKindCount; ++kind) EXPECT_TRUE(mgr.Resources(kind).empty());
}

// The form stands first because the controls below take it as their owner in their own
// initialisers. The editor, the menu manager and the resource manager are made later, once the
// controls are placed.
struct ResMgrTest : ::testing::Test {
    struct FormDeleter {
        void operator()(vcl::TCustomForm* f) const { delete f; }
    };
    std::unique_ptr<vcl::TForm, FormDeleter> form{new vcl::TForm(vcl::Application(), 0)};
    lx::TLxTreeView* tree = new lx::TLxTreeView(form.get());
    lx::TLxPanel* host = new lx::TLxPanel(form.get());
    lx::TLxPhotoView* palette = new lx::TLxPhotoView(form.get());
    // Not owned: the factory in SetUp hands the editor to TMenuMgr and keeps this pointer to it.
    // It is null until the factory has run and is overwritten each time it runs again.
    TMenuEditor* editor = nullptr;
    std::unique_ptr<TMenuMgr> mgr;
    std::unique_ptr<TResMgr> res;
    testsupport::ScriptedUser user{10s};
    std::vector<int> kinds;

    void SetUp() override
    {
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        form->SetBounds(10, 10, 1000, 520);
        tree->SetParent(form.get());
        tree->SetBounds(0, 0, 160, 480);
        host->SetParent(form.get());
        host->SetBounds(170, 0, 620, 480);
        palette->SetName(u"pvBtnFrame");
        palette->SetParent(form.get());
        palette->SetBounds(800, 0, 190, 480);
        mgr = std::make_unique<TMenuMgr>(tree, [this](IMenuMgr* model) {
            auto e = std::make_unique<TMenuEditor>(form.get(), host, model);
            // Taken before the return, which moves the ownership out of the local pointer.
            editor = e.get();
            editor->HostControl = form.get();
            return e;
        });
        res = std::make_unique<TResMgr>(nullptr, U(GeneratedResources()), palette);
        // A callback instead of a pointer, so the resource manager gets the current value of the
        // field at each call, also after the factory has made another editor.
        res->Editor = [this] { return editor; };
        res->MenuMgr = [this] { return mgr.get(); };
        res->Tree = tree;
        // Connected before LoadResources, so a kind reported while loading would be recorded too.
        // The first palette test expects rkFrame as the sole entry after its own selection, so
        // loading must report none.
        res->OnKindChanged = [this](TResMgr*, int kind) { kinds.push_back(kind); };
        res->LoadResources();
        form->Show();
        // Lets the form finish showing before a test sends mouse input to positions inside it.
        user.WaitIdle();
    }
    void TearDown() override
    {
        // The resource manager goes first because its callbacks lead to the menu manager and the
        // editor; both go before the form, which owns the tree and the panel they work on.
        res.reset();
        mgr.reset();
    }
    void Apply(Project& project)
    {
        ApplyOcean(*mgr, project.sources.Get());
        user.WaitIdle();
    }
    // Needs a project applied first: neither the editor nor its page is checked for null here.
    TDVDMenuPageEx2& Page() const { return *editor->GetPage(); }
    template <class T>
    std::vector<T*> ItemsOf() const
    {
        return menutest::ItemsOf<T>(*editor);
    }
    Composed ComposeShown() const
    {
        // Composed at the page's own size, so an item's Left, Top, Width and Height serve directly
        // as pixel bounds in the picture.
        return ComposePage(editor->CurrentPage(), std::lround(Page().PageWidth()), std::lround(Page().PageHeight()));
    }
    // The palette's item of a resource, picked by the user: a click selects it.
    lx::TLxListItem* PickInPalette(int index)
    {
        lx::TLxListItem* item = palette->GetItems()->Item(index);
        // The click goes to the middle of the icon: a left edge of 10 and a right edge of 90 give
        // x = 50.
        const RECT r = item->DisplayRect(vcl::drIcon);
        user.Click(*palette, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        user.WaitIdle();
        return item;
    }
    void DoubleClickInPalette(int index)
    {
        const RECT r = palette->GetItems()->Item(index)->DisplayRect(vcl::drIcon);
        user.DoubleClick(*palette, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        user.WaitIdle();
    }
    std::u16string FrameFile(TDVDMenuFrameEx2* frame)
    {
        INT kind = -1;
        base::Bstr file;
        // The file returned here is the mask of the applied style, which is why the tests compare
        // it with a resource's Mask and not its Picture. The kind is fetched but not used.
        EXPECT_EQ(frame->LinkElement()->GetFrameFile(1, &kind, file.Out()), S_OK);
        return file.Str();
    }
};

TEST_F(ResMgrTest, ThePaletteShowsAKindOnceAndKindSevenChangesNothing)
{
    res->SelectKind(rkFrame);
    EXPECT_EQ(palette->GetItems()->Count(), static_cast<int>(res->Resources(rkFrame).size()));
    EXPECT_EQ(palette->GetItems()->Count(), 3);
    EXPECT_EQ(palette->CustomThumbWidth(), 80);
    // Selecting the kind already shown is no change, so the record of kinds keeps its one entry.
    res->SelectKind(rkFrame);
    EXPECT_EQ(kinds, std::vector<int>{rkFrame});
    // kNoResKind leaves the palette as it is and reports nothing; it does not empty the list.
    res->SelectKind(kNoResKind);
    EXPECT_EQ(palette->GetItems()->Count(), 3);
    EXPECT_EQ(kinds, std::vector<int>{rkFrame});
    res->SelectKind(rkNext);
    // Both kinds have three items, so the count alone would not show the switch; the narrower
    // thumbnails and the second reported kind do.
    EXPECT_EQ(palette->GetItems()->Count(), 3);
    EXPECT_EQ(palette->CustomThumbWidth(), 40);
    EXPECT_EQ(kinds, (std::vector<int>{rkFrame, rkNext}));
}

TEST_F(ResMgrTest, AFrameStyleGoesToTheFocusedFrameThenToEveryFrameAndTheComposerShowsIt)
{
    Project project({1, 1});
    Apply(project);
    mgr->EnterTitlePage();
    user.WaitIdle();
    auto frames = ItemsOf<TDVDMenuFrameEx2>();
    ASSERT_EQ(frames.size(), 2u);
    // Kept as strings, because the frame objects are fetched anew after the style is applied.
    const std::u16string before0 = FrameFile(frames[0]), before1 = FrameFile(frames[1]);
    const Composed picture0 = ComposeShown();

    // A text label takes no frame style.
    res->SelectKind(rkFrame);
    PickInPalette(1);
    ASSERT_TRUE(res->SelectedResource());
    const TResObj& style = *res->SelectedResource();
    // The check is skipped on a page without labels.
    if (auto labels = ItemsOf<TDVDMenuLabelEx2>(); !labels.empty()) {
        Page().SetFocusedItem(labels[0]);
        EXPECT_FALSE(res->ApplyToFocused());
    }

    // A double click in the palette gives the focused frame the style.
    const int title = frames[0]->LinkTitle;
    Page().SetFocusedItem(frames[0]);
    DoubleClickInPalette(1);
    frames = ItemsOf<TDVDMenuFrameEx2>();
    ASSERT_EQ(frames.size(), 2u);
    // Sorts the two fetched frames by that title, whatever order they come in.
    TDVDMenuFrameEx2* styled = frames[0]->LinkTitle == title ? frames[0] : frames[1];
    TDVDMenuFrameEx2* other = styled == frames[0] ? frames[1] : frames[0];
    EXPECT_EQ(FrameFile(styled), style.Mask);
    EXPECT_NE(FrameFile(styled), before0);
    EXPECT_EQ(FrameFile(other), before1);
    const Composed picture1 = ComposeShown();
    const RECT r = {std::lround(styled->Left()), std::lround(styled->Top()),
                    std::lround(styled->Left() + styled->Width()), std::lround(styled->Top() + styled->Height())};
    // Counts differences within the styled frame's rectangle only. A minimum of changed pixels is
    // asked for, not an exact picture, so the test does not depend on details of the drawing.
    EXPECT_GT(ChangedPixels(picture0, picture1, r.left, r.top, r.right, r.bottom), 100);

    // Every frame of the page.
    Page().SetFocusedItem(styled);
    // Another style than the one just applied at index 1, so the styled frame has to change again
    // as well.
    PickInPalette(2);
    ASSERT_TRUE(res->ApplyToAllFrames());
    user.WaitIdle();
    for (auto* frame : ItemsOf<TDVDMenuFrameEx2>()) EXPECT_EQ(FrameFile(frame), res->Resources(rkFrame)[2]->Mask);
    const Composed picture2 = ComposeShown();
    TDVDMenuFrameEx2* second = nullptr;
    for (auto* frame : ItemsOf<TDVDMenuFrameEx2>())
        if (frame->LinkTitle != title) second = frame;
    ASSERT_TRUE(second);
    // Looks at the frame that was not focused, since a change there shows that the style went
    // beyond the focused item.
    EXPECT_GT(ChangedPixels(picture1, picture2, std::lround(second->Left()), std::lround(second->Top()),
                            std::lround(second->Left() + second->Width()),
                            std::lround(second->Top() + second->Height())),
              100);
}

TEST_F(ResMgrTest, ANavigationButtonTakesTheButtonStyleOfItsKind)
{
    // Seven titles instead of the two above, to get a title page with navigation buttons; the
    // assert after the search stops the test if it has none.
    Project project({1, 1, 1, 1, 1, 1, 1});
    Apply(project);
    mgr->EnterTitlePage();
    user.WaitIdle();
    TDVDMenuImageEx2* button = nullptr;
    for (auto* picture : ItemsOf<TDVDMenuImageEx2>())
        if (picture->Role == TDVDMenuImageEx2::roButton && picture->ResourceKind >= rkParent &&
            picture->ResourceKind <= rkNext)
            button = picture;
    ASSERT_TRUE(button) << "the title page has navigation buttons";
    const int kind = button->ResourceKind;
    const Composed before = ComposeShown();
    // The palette must show the button's own kind, or the style picked next would not fit it.
    res->SelectKind(kind);
    // Item 1 is picked below, so at least two styles are needed.
    ASSERT_GT(palette->GetItems()->Count(), 1);
    PickInPalette(1);
    Page().SetFocusedItem(button);
    EXPECT_TRUE(res->ApplyToFocused());
    user.WaitIdle();
    const Composed after = ComposeShown();
    EXPECT_GT(ChangedPixels(before, after, std::lround(button->Left()), std::lround(button->Top()),
                            std::lround(button->Left() + button->Width()),
                            std::lround(button->Top() + button->Height())),
              20);
    // A frame takes no button style, and a button no style for every frame.
    auto frames = ItemsOf<TDVDMenuFrameEx2>();
    ASSERT_FALSE(frames.empty());
    // The palette still lists button styles, so this picks one that does not fit the frame focused
    // next.
    PickInPalette(0);
    Page().SetFocusedItem(frames[0]);
    EXPECT_FALSE(res->ApplyToFocused());
    Page().SetFocusedItem(button);
    // Refused although the page has frames: neither the focused item nor the selected style is a
    // frame's.
    EXPECT_FALSE(res->ApplyToAllFrames());
}

} // namespace
