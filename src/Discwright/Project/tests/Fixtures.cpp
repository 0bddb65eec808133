/*
 * Builds the files and media source objects the tests work on, and turns a manager's contents into
 * text. A global test environment loads the program library before the tests and unloads it
 * afterwards, because NewSource creates objects through it. NewFile and NewTitle build on
 * NewSource, while Describe walks the manager's list and uses Member to reach the contents of
 * title sets. Most COM results are checked with EXPECT, which records a failure and carries on, so
 * a helper can still return after one.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Project/LatchkitLib.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace fixtures {

namespace {

std::string Written(const testsupport::TempFolder& folder, const char* name, const std::string& text)
{
    const std::string path = folder.File(name);
    // Binary mode keeps line endings as written on Windows. The temporary stream closes at the end
    // of this statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string Utf8(const base::Bstr& text)
{
    return base::Utf16ToUtf8(text.View());
}

// The whole suite creates its objects through the program's loader.
class LoaderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(project::LatchkitLib.Load()); }
    void TearDown() override { project::LatchkitLib.Unload(); }
};

// The initializer registers the environment during static initialization, before main runs the
// tests. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const g_loader = ::testing::AddGlobalTestEnvironment(new LoaderEnvironment);

} // namespace

std::string TextAsVideo(const testsupport::TempFolder& folder)
{
    return Written(folder, "notes.mp4", "These are notes, not a video.\n");
}

std::string ConcatListAsVideo(const testsupport::TempFolder& folder)
{
    // The first entry is a real clip, so a reader that honours the list would find something to
    // play.
    return Written(folder, "list.mp4", "ffconcat version 1.0\nfile '" + Video1s() + "'\nfile '/etc/passwd'\n");
}

std::string CopyInto(const testsupport::TempFolder& folder, const std::string& from, const std::string& name)
{
    const std::string path = folder.File(name);
    // An existing file of that name is replaced; other copy errors throw.
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

std::u16string Wide(const std::string& utf8)
{
    return base::Utf8ToUtf16(utf8);
}

com::ComPtr<IMediaSrc> NewSource(_tagMediaSrcType type)
{
    // Every type other than file and slideshow creates a title set.
    const CLSID clsid = type == MST_FILE        ? CLSID_FileSrcObj
                        : type == MST_SLIDESHOW ? CLSID_SlideShowSrcObj
                                                : CLSID_TitleSet;
    com::ComPtr<IMediaSrc> source;
    EXPECT_EQ(project::CreateProgramObject(u"Wellspring.dll", clsid, IID_IMediaSrc, source.OutVoid()), S_OK);
    return source;
}

com::ComPtr<IMediaSrc> NewFile(const std::string& path)
{
    com::ComPtr<IMediaSrc> source = NewSource(MST_FILE);
    com::ComPtr<IFileSrc> file;
    EXPECT_EQ(source.As(IID_IFileSrc, file), S_OK);
    EXPECT_EQ(file->LoadFile(base::Bstr(Wide(path)).Get()), S_OK) << path;
    return source;
}

com::ComPtr<IMediaSrc> NewTitle(const std::vector<IMediaSrc*>& members)
{
    com::ComPtr<IMediaSrc> source = NewSource(MST_TITLESET);
    if (members.empty()) return source;
    com::ComPtr<ITitleSet> title;
    EXPECT_EQ(source.As(IID_ITitleSet, title), S_OK);
    // The call takes a non-const array, so the const members are copied first. An empty list
    // returned earlier as a bare title set.
    std::vector<IMediaSrc*> list = members;
    EXPECT_GE(title->InsertMediaSrc(nullptr, list.data(), static_cast<INT>(list.size()), 1), 0);
    return source;
}

// Returns null when the object is not a title set.
com::ComPtr<IMediaSrc> Member(IMediaSrc* title, int index)
{
    com::ComPtr<ITitleSet> set;
    com::ComPtr<IMediaSrc> member;
    if (SUCCEEDED(title->QueryInterface(IID_ITitleSet, set.OutVoid()))) set->GetMediaSrc(index, member.Out());
    return member;
}

void SetAlias(IMediaSrc* source, const std::u16string& alias)
{
    EXPECT_EQ(source->SetAlias(base::Bstr(alias).Get()), S_OK);
}

namespace {

std::string DescribeSource(IMediaSrc* source)
{
    base::Bstr alias;
    source->GetAlias(alias.Out());
    // The getters' results are not checked, so each variable starts with a defined value to print
    // should a call leave it untouched.
    _tagMediaSrcType type = MST_NONE;
    source->GetMediaSrcType(&type);
    LONGLONG duration = 0;
    source->GetMediaDuration(&duration);
    std::string text = std::to_string(type) + " '" + Utf8(alias) + "' " + std::to_string(duration) + "ms";
    com::ComPtr<IFileSrc> file;
    // Only file sources offer this interface; others end after the duration, as in 'Intro' 1000ms
    // preceded by the type number.
    if (SUCCEEDED(source->QueryInterface(IID_IFileSrc, file.OutVoid()))) {
        base::Bstr path;
        file->GetFilePath(path.Out());
        text += " " + Utf8(path);
    }
    return text;
}

} // namespace

// Writes one line per title and indents its members by two spaces. Only one level is expanded, and
// an empty manager gives an empty string, so two states can be compared as plain strings.
std::string Describe(IWellspring* manager)
{
    std::string text;
    INT count = 0;
    manager->GetAllMediaSrcCount(&count);
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IMediaSrc> title;
        manager->GetAllMediaSrc(i, title.Out());
        text += DescribeSource(title.Get()) + "\n";
        com::ComPtr<ITitleSet> set;
        // A title that is not a title set has no members to list, so its single line is enough.
        if (FAILED(title.As(IID_ITitleSet, set))) continue;
        INT members = 0;
        set->GetMediaSrcCount(&members);
        for (INT m = 0; m < members; ++m) text += "  " + DescribeSource(Member(title.Get(), m).Get()) + "\n";
    }
    return text;
}

} // namespace fixtures
