/*
 * Checks how program modules are located and how COM objects are created from them through the
 * loader library. One test uses loader objects of its own, with nothing loaded or with the export
 * absent; the other uses the global loader and the program folder. Both look at the returned code
 * and at the out pointer, since a refused creation must not hand out an object.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "Project/LatchkitLib.h"
#include "Wellspring.h"
#include "base/Path.h"
#include "base/WString.h"

namespace {

using project::TLatchkitLib;

TEST(LatchkitLib, WithoutTheLoaderOrItsExportEveryCreationAnswersMinusOne)
{
    TLatchkitLib notLoaded;
    TLatchkitLib noExport;
    ASSERT_TRUE(noExport.LoadFrom(testsupport::TestModuleFolder() + "/ComTestNoExport.so"));
    for (const TLatchkitLib* loader : {&notLoaded, &noExport}) {
        // A non-null marker, so the check below can tell an untouched pointer from one that was
        // set to null.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(loader->LoadComObjByPath(project::ProgramModulePath(u"Wellspring.dll"), CLSID_WellspringObj,
                                           IID_IWellspring, &out),
                  -1);
        EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    }
    TLatchkitLib missing;
    EXPECT_FALSE(missing.LoadFrom(testsupport::TestModuleFolder() + "/NoSuchLoader.so"));
    // A bare file name is refused, just like a full path to nothing.
    EXPECT_FALSE(missing.LoadFrom("Latchkit.so"));
}

TEST(LatchkitLib, ServersAreCreatedByFullPathFromTheProgramFolderOnly)
{
    ASSERT_TRUE(project::LatchkitLib.IsLoaded());
    com::ComPtr<IWellspring> manager;
    EXPECT_EQ(project::CreateProgramObject(u"Wellspring.dll", CLSID_WellspringObj, IID_IWellspring, manager.OutVoid()),
              S_OK);
    EXPECT_TRUE(manager);
    EXPECT_EQ(project::ProgramModulePath(u"Wellspring.dll"),
              fixtures::Wide(base::JoinPath(testsupport::ProgramFolder(), "Wellspring.dll")));

    // Names that lead elsewhere never reach the loader.
    for (const char16_t* name : {u"../tests/modules/ComTestServer.so", u"/usr/lib/x86_64-linux-gnu/libz.so.1", u""}) {
        void* out = nullptr;
        EXPECT_TRUE(project::ProgramModulePath(name).empty()) << base::Utf16ToUtf8(name);
        EXPECT_EQ(project::CreateProgramObject(name, CLSID_WellspringObj, IID_IWellspring, &out), E_ACCESSDENIED);
        EXPECT_EQ(out, nullptr);
    }
}

} // namespace
