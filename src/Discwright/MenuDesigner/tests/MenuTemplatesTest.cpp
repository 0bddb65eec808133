// The template files below a folder, the template list of the program
// folder's generated templates, and the list box binding.
#include <filesystem>
#include <fstream>

#include "MenuDesigner/MenuTemplates.h"
#include "MenuProject.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
namespace fs = std::filesystem;

// Follows menu templates from files on disk to a list box: a search for files by extension, a
// loader that turns a folder into names, IDs and previews, and a manager that binds such a list to
// the control. The search tests build small folders with Touch, while the other two read the
// program folder's templates. One index means the same template in the loader's lists, in the list
// box and in the manager's calls, so 2 is "No Menu" and 3 is "Ocean Waves" throughout.
std::vector<std::string> Relative(const std::vector<std::u16string>& files, const std::string& root)
{
    std::vector<std::string> out;
    // Cuts the root and the slash after it: with the root "/tmp/r", 6 characters, the rest starts
    // at position 7. Each path must begin with the root spelled just as given.
    for (const auto& f : files) out.push_back(base::Utf16ToUtf8(f).substr(root.size() + 1));
    return out;
}

// Creates the parent folders first, because opening an output stream makes the file but not its
// folders.
void Touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

TEST(TemplateFiles, FindsIniFilesAtAnyDepthInSortedOrderWithoutLoopingThroughLinks)
{
    testsupport::TempFolder folder;
    const std::string root = folder.Path();
    // The extension has to match in any case, so ".INI" and ".Ini" count, but only at the end of
    // the name: "Other.ini.bak" and "noext" stay out. Four of the six files remain.
    for (const char* name : {"b/Two.ini", "a/deep/er/One.INI", "a/Other.ini.bak", "c.ini", "a/noext", "a/x.Ini"})
        Touch(root + "/" + name);
    // A link back up would search the tree again and again.
    fs::create_directory_symlink(root, root + "/a/loop");
    std::vector<std::u16string> files;
    FindFiles(base::Utf8ToUtf16(root), u".ini", files);
    // Sorted by the whole path rather than the file name: "a/deep" comes before "a/x.Ini", and
    // "c.ini" in the root comes last.
    EXPECT_EQ(Relative(files, root), (std::vector<std::string>{"a/deep/er/One.INI", "a/x.Ini", "b/Two.ini", "c.ini"}));

    files.clear();
    FindFiles(u"", u".ini", files);
    EXPECT_TRUE(files.empty());
}

TEST(TemplateFiles, SetFolderSearchesAgain)
{
    testsupport::TempFolder one, two;
    Touch(one.Path() + "/x.ini");
    Touch(two.Path() + "/y.ini");
    Touch(two.Path() + "/z.ini");
    // The constructor already searches; no further call is needed before Files.
    TTemplateFilesLoader loader(base::Utf8ToUtf16(one.Path()));
    EXPECT_EQ(loader.Files().size(), 1u);
    // The new result replaces the old one, giving 2 files and not 3.
    loader.SetFolder(base::Utf8ToUtf16(two.Path()));
    EXPECT_EQ(loader.Files().size(), 2u);
}

TEST(TemplatesLoader, LoadsTheGeneratedTemplatesAndTheirTextsPerAspect)
{
    TMenuTemplatesLoader loader;
    // Starts at -1 to show that GetCount writes 0 even when it returns S_FALSE.
    int count = -1;
    EXPECT_EQ(loader.GetCount(&count), S_FALSE); // no manager before the first load
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(loader.LoadFolder(base::Utf8ToUtf16(TemplatesFolder())));
    ASSERT_EQ(loader.GetCount(&count), S_OK);
    // The full sorted list, so a template added to the program folder has to be added here, and
    // may shift the indices 2 and 3 used below and in the list box test.
    EXPECT_EQ(loader.Names(), (std::vector<std::u16string>{u"Amber Lights", u"Midnight Blue", u"No Menu",
                                                           u"Ocean Waves", u"Photo Wall", u"Playground", u"Postcards",
                                                           u"Quiet", u"Red Carpet", u"Reel Strip", u"Sparkle Party",
                                                           u"Spotlight"}));
    EXPECT_EQ(count, int(loader.Names().size()));
    // LoadFolder alone gives the names; the previews come with ReloadTexts.
    EXPECT_TRUE(loader.PreviewFiles().empty());

    // Aspect 0 expects "43" in the preview's path and aspect 1 expects "169". The second pass also
    // shows that a reload replaces the lists, as their size stays at count instead of doubling.
    for (int aspect : {0, 1}) {
        ASSERT_TRUE(loader.ReloadTexts(aspect));
        ASSERT_EQ(loader.PreviewFiles().size(), size_t(count));
        ASSERT_EQ(loader.IDs().size(), size_t(count));
        for (const auto& preview : loader.PreviewFiles()) {
            EXPECT_TRUE(fs::exists(base::Utf16ToUtf8(preview))) << base::Utf16ToUtf8(preview);
            EXPECT_NE(preview.find(aspect ? u"169" : u"43"), std::u16string::npos);
        }
    }
    EXPECT_EQ(loader.IndexOfID(u"{F77C87AF-B9CE-4DEC-A4C5-2C964B7A05B6}"), 2);
    EXPECT_EQ(loader.IndexOfID(u"{f77c87af-b9ce-4dec-a4c5-2c964b7a05b6}"), -1); // compared exactly
    ComPtr<IMenuTemplate> t;
    // Goes the whole way round: the ID at index 3 must bring back the template whose name stands
    // at index 3.
    EXPECT_EQ(loader.GetTemplateByID(loader.IDs()[3], t.Out()), S_OK);
    base::Bstr name;
    ASSERT_TRUE(t);
    t->GetName(name.Out());
    EXPECT_EQ(name.Str(), u"Ocean Waves");

    // A folder without templates empties the list.
    testsupport::TempFolder empty;
    ASSERT_TRUE(loader.LoadFolder(base::Utf8ToUtf16(empty.Path())));
    // A loaded but empty folder is S_OK with 0, unlike the S_FALSE before any load.
    EXPECT_EQ(loader.GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(loader.Names().empty());
}

struct TemplateList : ::testing::Test {
    std::unique_ptr<vcl::TForm> form = std::make_unique<vcl::TForm>(nullptr);
    vcl::TListBox* list = new vcl::TListBox(form.get()); // owned by the form
    int oldClicks = 0;

    void SetUp() override
    {
        list->SetParent(form.get());
        // Set before a test creates its manager, so the manager meets a list that already has a
        // handler and has to keep it working.
        list->OnDblClick = [this](vcl::TObject*) { ++oldClicks; };
    }
};

TEST_F(TemplateList, ShowsTheTemplatesSelectsAndAppliesOnDoubleClick)
{
    TMenuTemplatesMgr mgr(list);
    ASSERT_TRUE(mgr.LoadFolder(base::Utf8ToUtf16(TemplatesFolder())));
    // The first argument is the aspect, the second the index to select.
    ASSERT_TRUE(mgr.SelectTemplate(0, 3));
    EXPECT_EQ(mgr.Aspect(), 0);
    const int count = list->Items()->Count();
    EXPECT_EQ(count, mgr.GetCount());
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(mgr.SelectedIndex(), 3);
    EXPECT_EQ(mgr.GetTemplateName(3), u"Ocean Waves");
    // The last valid index is count - 1, so count itself is out of range and gives an empty name,
    // as -1 gives an empty file below.
    EXPECT_EQ(mgr.GetTemplateName(count), u"");
    EXPECT_EQ(mgr.GetThumbnailFile(-1), u"");
    EXPECT_EQ(mgr.GetCurrentThumbnailFile(), mgr.GetThumbnailFile(3));
    EXPECT_TRUE(mgr.HasTemplate(u"{F77C87AF-B9CE-4DEC-A4C5-2C964B7A05B6}"));
    EXPECT_FALSE(mgr.HasTemplate(u"{00000000-0000-0000-0000-000000000000}"));

    mgr.Select(count); // beyond the items: nothing changes
    EXPECT_EQ(mgr.SelectedIndex(), 3);
    ComPtr<IMenuTemplate> t;
    EXPECT_NE(mgr.GetTemplate(-1, t.Out()), S_OK); // a negative index selects nothing
    EXPECT_EQ(mgr.SelectedIndex(), 3);
    // Fetching by ID also moves the selection, here from 3 to 2.
    EXPECT_EQ(mgr.GetTemplateByID(u"{F77C87AF-B9CE-4DEC-A4C5-2C964B7A05B6}", t.Out()), S_OK);
    EXPECT_EQ(mgr.SelectedIndex(), 2);

    std::vector<std::u16string> applied;
    mgr.OnApply = [&](IMenuTemplate* tmpl) {
        base::Bstr name;
        tmpl->GetName(name.Out());
        applied.push_back(name.Str());
    };
    // The selection is changed on the list itself, not through the manager, so the double click
    // must apply what the list shows at that moment.
    list->SetItemIndex(1);
    list->OnDblClick(list);
    EXPECT_EQ(applied, std::vector<std::u16string>{u"Midnight Blue"});
    EXPECT_EQ(mgr.SelectedIndex(), 1);
    EXPECT_EQ(oldClicks, 1); // the list's own handler still runs
    // Applying from code takes the same path as the double click: OnApply gets a second template
    // and the list's earlier handler runs again.
    mgr.ApplySelected();
    EXPECT_EQ(applied.size(), 2u);
    EXPECT_EQ(oldClicks, 2);
}

} // namespace
