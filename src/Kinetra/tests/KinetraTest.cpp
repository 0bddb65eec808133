#include <filesystem>

#include "Kinetra.h"
#include "PluginAccess.h"
#include "base/File.h"
#include "base/Path.h"
#include "com/ComPtr.h"

namespace {

com::ComPtr<IKinetra> CreateManager()
{
    com::ComPtr<IKinetra> k;
    EXPECT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Kinetra.so", CLSID_KinetraObj, nullptr, IID_IKinetra,
                                    k.OutVoid()), S_OK);
    return k;
}

struct Counts {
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
    EXPECT_EQ(NameOf(reinterpret_cast<IMotionPathFunc*>(raw)), u"Linear Constant Velocity");
    EXPECT_EQ(k->GetMotionPathFunc(5, &raw), E_INVALIDARG);
    EXPECT_EQ(k->GetMotionPathFunc(-1, &raw), E_INVALIDARG);
    EXPECT_EQ(k->GetMovementFunc(0, nullptr), E_INVALIDARG);

    LONG* rotate = nullptr;
    EXPECT_EQ(k->GetMovementFuncByGUID(base::Bstr(u"{CF77778A-4062-465a-BA05-51F8F25324DA}").Get(), &rotate), S_OK);
    LONG* second = nullptr;
    k->GetMovementFunc(1, &second);
    EXPECT_EQ(rotate, second);
    EXPECT_EQ(k->GetMovementFuncByGUID(base::Bstr(u"{cf77778a-4062-465a-ba05-51f8f25324da}").Get(), &rotate), E_FAIL);
    EXPECT_EQ(k->GetEffectFuncByGUID(base::Bstr(u"{D012383D-6D99-4a43-B93C-158697F8D5BC}").Get(), &raw), S_OK);
    EXPECT_EQ(k->GetMotionPathFuncByGUID(base::Bstr(u"{834BD5C5-E52A-4a7e-A7E0-AB0AA4A3054E}").Get(), &raw), S_OK);
    EXPECT_EQ(k->GetEffectFuncByGUID(nullptr, nullptr), E_INVALIDARG);
}

TEST(Kinetra, EmptyOrMissingFolderGivesNoFunctions)
{
    testsupport::TempFolder folder;
    base::SetProgramFolder(folder.Path());
    Counts missing = CountsOf(CreateManager().Get());
    base::CreateDirectories(folder.File("AnimationPlugs"));
    Counts empty = CountsOf(CreateManager().Get());
    base::SetProgramFolder(testsupport::ProgramFolder());
    EXPECT_EQ(missing.paths + missing.movements + missing.effects, 0);
    EXPECT_EQ(empty.paths + empty.movements + empty.effects, 0);
}

TEST(Kinetra, ABadLibraryStopsOnlyItsKind)
{
    testsupport::TempFolder folder;
    const std::string plugs = folder.File("AnimationPlugs");
    base::CreateDirectories(plugs);
    namespace fs = std::filesystem;
    // Kinetra itself is created from the build's folder; the plug-ins come from the temporary one.
    for (const char* name : {"BasicMovement.so", "BasicMotionPath.so", "DxEffect.so"})
        fs::copy_file(PluginPath(std::string(name).substr(0, std::string(name).size() - 3).c_str()), plugs + "/" + name);
    base::WriteFileText(plugs + "/AAAMovement.so", "not a library");   // sorts before BasicMovement.so
    base::WriteFileText(plugs + "/.hiddenEffect.so", "skipped");
    base::SetProgramFolder(folder.Path());
    com::ComPtr<IKinetra> k;
    HRESULT hr = com::CreateFromModule(testsupport::ProgramFolder() + "/Kinetra.so", CLSID_KinetraObj, nullptr,
                                       IID_IKinetra, k.OutVoid());
    base::SetProgramFolder(testsupport::ProgramFolder());
    ASSERT_EQ(hr, S_OK);
    Counts c = CountsOf(k.Get());
    EXPECT_EQ(c.movements, 0);
    EXPECT_EQ(c.paths, 5);
    EXPECT_EQ(c.effects, 2);
}

TEST(PluginContract, GetAndTextBuffers)
{
    com::Module module;
    IMotionPathFunc* f = PluginObject<IMotionPathFunc>(module, "BasicMotionPath", "MPGetMotionPathFunc", 0);
    ASSERT_NE(f, nullptr);
    auto get = reinterpret_cast<HRESULT (*)(int, IMotionPathFunc**)>(module.Symbol("MPGetMotionPathFunc"));
    IMotionPathFunc* untouched = f;
    EXPECT_EQ(get(5, &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, f);
    WCHAR id[64];
    EXPECT_EQ(f->GetGUID(id, 38), E_INVALIDARG);
    ASSERT_EQ(f->GetGUID(id, 39), S_OK);
    EXPECT_EQ(std::u16string(id), u"{834BD5C5-E52A-4a7e-A7E0-AB0AA4A3054E}");
    EXPECT_EQ(f->GetName(nullptr, 100), E_INVALIDARG);
}

} // namespace
