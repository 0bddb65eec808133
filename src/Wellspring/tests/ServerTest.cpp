// The module's entry points: class objects, unloading, registration.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fixtures.h"
#include "base/File.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

namespace {

using namespace fixtures;

// Drives the server from outside, through exported entry points looked up by name at run time. The
// first test holds objects in an inner scope to show that live objects pin the module and that
// releasing them lets it go. The second points HOME at a temporary folder, registers twice, looks
// for single lines in the text registry file, then unregisters and compares the whole file. The
// lookups come first because each later step calls through the pointers they yield.
TEST(Server, ClassObjectsAndUnloading)
{
    com::Module module;
    ASSERT_TRUE(module.Load(testsupport::ProgramFolder() + "/Wellspring.dll"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunc>(module.Symbol("DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    {
        ComPtr<IMediaSrc> title = NewSource(MST_TITLESET);
        ComPtr<ITitleSet> set;
        EXPECT_EQ(title.As(IID_ITitleSet, set), S_OK);
        ComPtr<IFileSrc> file;
        EXPECT_EQ(title.As(IID_IFileSrc, file), E_NOINTERFACE);
        EXPECT_EQ(canUnload(), S_FALSE);
    }
    // The scope's end released every reference taken above, so the answer flips from S_FALSE to
    // S_OK. One leaked reference in the server would keep it at S_FALSE.
    EXPECT_EQ(canUnload(), S_OK);
    ComPtr<IUnknown> none;
    // GUID_NULL names no class, so creation has to fail. The check accepts any failure code, as
    // each of them is a negative HRESULT.
    EXPECT_LT(com::CreateFromModule(testsupport::ProgramFolder() + "/Wellspring.so", GUID_NULL, nullptr, IID_IUnknown,
                                    none.OutVoid()),
              0);
}

TEST(Server, RegistrationWritesOnlyItsOwnLinesToThePerUserFile)
{
    testsupport::TempFolder home;
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Set before the module is loaded, so that no code of the module can see the real home folder.
    setenv("HOME", home.Path().c_str(), 1);
    const std::string file = home.Path() + "/Documents/Discwright/Registry.txt";
    ASSERT_TRUE(base::CreateDirectories(home.Path() + "/Documents/Discwright"));
    ASSERT_TRUE(
        base::WriteFileText(file, "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\@=Other\n"));

    com::Module module;
    ASSERT_TRUE(module.Load(testsupport::ProgramFolder() + "/Wellspring.so"));
    auto reg = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), S_OK);
    ASSERT_EQ(reg(), S_OK) << "registering twice writes the lines once";
    std::string text;
    ASSERT_TRUE(base::ReadFileText(file, text));
    const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\{BFAA0EDC-14BA-4FDB-81AE-DC8F07618EFD}";
    EXPECT_NE(text.find(key + "\\@=FileSrcObj Class\n"), std::string::npos);
    EXPECT_NE(text.find(key + "\\InprocServer32\\ThreadingModel=Apartment\n"), std::string::npos);
    EXPECT_NE(text.find("HKEY_CLASSES_ROOT\\Wellspring.TitleSet\\CurVer\\@=Wellspring.TitleSet.1\n"),
              std::string::npos);
    EXPECT_EQ(text.find("{C87DA753-E1A0-42A7-AC57-24D93C21B436}\\InprocServer32\\ThreadingModel"), std::string::npos);
    // The first and the last occurrence coincide only when the line is there exactly once, which
    // shows that the second registration added no duplicate.
    EXPECT_EQ(text.find(key + "\\@=FileSrcObj Class\n"), text.rfind(key + "\\@=FileSrcObj Class\n"));
    // The server's AppID, named after it, with the module's file name mapped to it.
    const std::string appId = "{5A0260AB-A9DB-4CAE-9D63-3DA5E911351E}";
    EXPECT_NE(text.find("HKEY_CLASSES_ROOT\\AppID\\" + appId + "\\@=Wellspring\n"), std::string::npos);
    EXPECT_NE(text.find("HKEY_CLASSES_ROOT\\AppID\\Wellspring.DLL\\AppID=" + appId + "\n"), std::string::npos);
    EXPECT_NE(text.find("HKEY_CLASSES_ROOT\\TypeLib\\{7F6BCE71-13A1-446C-A294-60A98C9575BB}\\1.0\\@=WellspringLib\n"),
              std::string::npos);
    ASSERT_EQ(unreg(), S_OK);
    ASSERT_TRUE(base::ReadFileText(file, text));
    // Comparing the whole file proves two things at once: the foreign line written at the start
    // survived, and none of the server's own lines stayed behind.
    EXPECT_EQ(text, "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\@=Other\n");
    setenv("HOME", oldHome.c_str(), 1);
}

} // namespace
