/*
 * Creates the manager from the built Kinetra.so and checks what it lists, finds and refuses. Some
 * tests point the program folder at a temporary one before creating the manager, because its
 * constructor reads the folder, and set it back afterwards. Registration is run against a registry
 * text file under a temporary HOME. The last test leaves the manager out and checks the plug-in
 * side of the contract on BasicMotionPath.
 */
#include <filesystem>

#include "Kinetra.h"
#include "PluginAccess.h"
#include "base/File.h"
#include "base/Path.h"
#include "com/ComPtr.h"

namespace {

// The library comes from the build's folder whatever program folder is set at the time. EXPECT is
// used because ASSERT cannot return from a function with a result; after a failure the pointer may
// be empty, so callers that go on to use it should test it.
com::ComPtr<IKinetra> CreateManager()
{
    com::ComPtr<IKinetra> k;
    EXPECT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Kinetra.so", CLSID_KinetraObj, nullptr,
                                    IID_IKinetra, k.OutVoid()),
              S_OK);
    return k;
}

struct Counts {
    // Starting at -1 tells a count that was never written from a real 0.
    int paths = -1, movements = -1, effects = -1;
};

Counts CountsOf(IKinetra* k)
{
    Counts c;
    k->GetMotionPathFuncCount(&c.paths);
    k->GetMovementCount(&c.movements);
    k->GetEffectCount(&c.effects);
    return c;
}

std::u16string NameOf(IMotionPathFunc* f)
{
    // Zero-filled, so a failing GetName that writes nothing gives an empty name and the comparison
    // fails plainly.
    WCHAR name[128] = {};
    f->GetName(name, 128);
    return name;
}

TEST(Kinetra, ListsTheDeliveredPluginsInExportOrder)
{
    auto k = CreateManager();
    ASSERT_TRUE(k);
    Counts c = CountsOf(k.Get());
    EXPECT_EQ(c.paths, 5);
    EXPECT_EQ(c.movements, 2);
    EXPECT_EQ(c.effects, 2);

    LONG* raw = nullptr;
    ASSERT_EQ(k->GetMotionPathFunc(4, &raw), S_OK);
    // Index 4 is the last of the five, so the name here confirms the export order and the next
    // line the upper bound.
    EXPECT_EQ(NameOf(reinterpret_cast<IMotionPathFunc*>(raw)), u"Linear Constant Velocity");
    EXPECT_EQ(k->GetMotionPathFunc(5, &raw), E_INVALIDARG);
    EXPECT_EQ(k->GetMotionPathFunc(-1, &raw), E_INVALIDARG);
    EXPECT_EQ(k->GetMovementFunc(0, nullptr), E_INVALIDARG);

    LONG* rotate = nullptr;
    EXPECT_EQ(k->GetMovementFuncByGUID(base::Bstr(u"{CF77778A-4062-465a-BA05-51F8F25324DA}").Get(), &rotate), S_OK);
    LONG* second = nullptr;
    k->GetMovementFunc(1, &second);
    // The search by identifier and the access by index must give the same pointer, not merely an
    // equal object.
    EXPECT_EQ(rotate, second);
    // The same identifier in small letters is not found, as the texts are compared exactly.
    EXPECT_EQ(k->GetMovementFuncByGUID(base::Bstr(u"{cf77778a-4062-465a-ba05-51f8f25324da}").Get(), &rotate), E_FAIL);
    EXPECT_EQ(k->GetEffectFuncByGUID(base::Bstr(u"{D012383D-6D99-4a43-B93C-158697F8D5BC}").Get(), &raw), S_OK);
    EXPECT_EQ(k->GetMotionPathFuncByGUID(base::Bstr(u"{834BD5C5-E52A-4a7e-A7E0-AB0AA4A3054E}").Get(), &raw), S_OK);
    // The missing output pointer is tested before the search, hence E_INVALIDARG and not E_FAIL.
    EXPECT_EQ(k->GetEffectFuncByGUID(nullptr, nullptr), E_INVALIDARG);
}

TEST(Kinetra, EmptyOrMissingFolderGivesNoFunctions)
{
    testsupport::TempFolder folder;
    base::SetProgramFolder(folder.Path());
    // The temporary manager lives until the end of the full expression, long enough for CountsOf
    // to use its raw pointer.
    Counts missing = CountsOf(CreateManager().Get());
    base::CreateDirectories(folder.File("AnimationPlugs"));
    Counts empty = CountsOf(CreateManager().Get());
    // Set back before the checks, so that later tests find the delivered plug-ins again.
    base::SetProgramFolder(testsupport::ProgramFolder());
    // Had no count been written, the sum would be -3, so 0 also shows that the calls succeeded.
    EXPECT_EQ(missing.paths + missing.movements + missing.effects, 0);
    EXPECT_EQ(empty.paths + empty.movements + empty.effects, 0);
}

// The unreadable AAAMovement.so is met first and ends the loading of movements, so
// BasicMovement.so is not reached and the count is 0. Motion paths and effects are loaded by
// separate calls and keep their 5 and 2.
TEST(Kinetra, ABadLibraryStopsOnlyItsKind)
{
    testsupport::TempFolder folder;
    const std::string plugs = folder.File("AnimationPlugs");
    base::CreateDirectories(plugs);
    namespace fs = std::filesystem;
    // Kinetra itself is created from the build's folder; the plug-ins come from the temporary one.
    for (const char* name : {"BasicMovement.so", "BasicMotionPath.so", "DxEffect.so"})
        fs::copy_file(PluginPath(std::string(name).substr(0, std::string(name).size() - 3).c_str()),
                      plugs + "/" + name);
    base::WriteFileText(plugs + "/AAAMovement.so", "not a library"); // sorts before BasicMovement.so
    // A dot sorts before the letter D, so if this file were not skipped it would fail to load
    // ahead of DxEffect.so and the effects would drop to 0.
    base::WriteFileText(plugs + "/.hiddenEffect.so", "skipped");
    base::SetProgramFolder(folder.Path());
    com::ComPtr<IKinetra> k;
    HRESULT hr = com::CreateFromModule(testsupport::ProgramFolder() + "/Kinetra.so", CLSID_KinetraObj, nullptr,
                                       IID_IKinetra, k.OutVoid());
    // Comes before the ASSERT, which would leave the test at once and keep the temporary folder
    // set.
    base::SetProgramFolder(testsupport::ProgramFolder());
    ASSERT_EQ(hr, S_OK);
    Counts c = CountsOf(k.Get());
    EXPECT_EQ(c.movements, 0);
    EXPECT_EQ(c.paths, 5);
    EXPECT_EQ(c.effects, 2);
}

TEST(Kinetra, RegistersItsClassTypeLibraryAndAppId)
{
    testsupport::TempFolder home;
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.Path().c_str(), 1);
    const std::string file = home.Path() + "/Documents/Discwright/Registry.txt";
    ASSERT_TRUE(base::CreateDirectories(home.Path() + "/Documents/Discwright"));
    // An entry of another class, already in the file, which registering and unregistering must
    // leave alone.
    const std::string other = "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\@=Other\n";
    ASSERT_TRUE(base::WriteFileText(file, other));

    com::Module module;
    ASSERT_TRUE(module.Load(testsupport::ProgramFolder() + "/Kinetra.so"));
    auto reg = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), S_OK);
    // The second registration is deliberate: the search below from both ends shows that it
    // replaces the entries and does not add them again.
    ASSERT_EQ(reg(), S_OK);
    std::string text;
    ASSERT_TRUE(base::ReadFileText(file, text));
    const std::string root = "HKEY_CLASSES_ROOT\\";
    const std::string key = root + "CLSID\\{7129BCCB-A8E7-4850-9B64-4343194F2B4A}";
    const std::string appId = "{587360D9-6BB5-4732-93DF-E2B7FE40358D}";
    for (const std::string& line : {
             key + "\\@=KinetraObj Class",
             key + "\\InprocServer32\\@=" + testsupport::ProgramFolder() + "/Kinetra.so",
             key + "\\InprocServer32\\ThreadingModel=Apartment",
             key + "\\ProgID\\@=Kinetra.KinetraObj.1",
             key + "\\VersionIndependentProgID\\@=Kinetra.KinetraObj",
             key + "\\TypeLib\\@={44B2E6A9-1212-407E-BF38-31B44D60060E}",
             key + "\\AppID=" + appId,
             root + "AppID\\" + appId + "\\@=Kinetra",
             root + "TypeLib\\{44B2E6A9-1212-407E-BF38-31B44D60060E}\\1.0\\@=KinetraLib",
             root + "Kinetra.KinetraObj\\CurVer\\@=Kinetra.KinetraObj.1",
         }) {
        // The line break is part of the search text, so a longer value that merely begins alike
        // does not count as a match.
        const size_t at = text.find(line + "\n");
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(at, text.rfind(line + "\n")) << "written once: " << line;
    }
    ASSERT_EQ(unreg(), S_OK);
    ASSERT_TRUE(base::ReadFileText(file, text));
    // The whole file must equal its starting text: nothing of Kinetra's is left behind and nothing
    // else is lost.
    EXPECT_EQ(text, other);
    setenv("HOME", oldHome.c_str(), 1);
}

TEST(PluginContract, GetAndTextBuffers)
{
    com::Module module;
    IMotionPathFunc* f = PluginObject<IMotionPathFunc>(module, "BasicMotionPath", "MPGetMotionPathFunc", 0);
    ASSERT_NE(f, nullptr);
    // Taken from the module that PluginObject used above, so that call has to come first.
    auto get = reinterpret_cast<HRESULT (*)(int, IMotionPathFunc**)>(module.Symbol("MPGetMotionPathFunc"));
    IMotionPathFunc* untouched = f;
    EXPECT_EQ(get(5, &untouched), E_INVALIDARG);
    // A refused index must leave the caller's pointer as it was.
    EXPECT_EQ(untouched, f);
    WCHAR id[64];
    // The identifier has 38 characters with its braces; the terminating zero makes 39 the smallest
    // size that fits.
    EXPECT_EQ(f->GetGUID(id, 38), E_INVALIDARG);
    ASSERT_EQ(f->GetGUID(id, 39), S_OK);
    EXPECT_EQ(std::u16string(id), u"{834BD5C5-E52A-4a7e-A7E0-AB0AA4A3054E}");
    EXPECT_EQ(f->GetName(nullptr, 100), E_INVALIDARG);
}

} // namespace
