// The per-user registry file written by servers' registration.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/File.h"
#include "com/Registration.h"
#include "testing/TestSupport.h"

namespace {

// Appears in the expected lines as {11111111-2222-3333-4444-555555555555}: the first two bytes of
// the array form the fourth group and the other six the last.
constexpr CLSID kFullClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr CLSID kBareClass = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};

// The registry file of a scratch home folder, for the life of the object.
class ScratchRegistry {
public:
    // The old HOME is copied into a string in the initialiser list, before setenv changes it,
    // because the pointer from getenv may not outlive that change.
    ScratchRegistry() : m_oldHome(std::getenv("HOME") ? std::getenv("HOME") : "")
    {
        setenv("HOME", m_home.Path().c_str(), 1);
    }
    // The destructor body runs before the members are destroyed, so HOME no longer names the
    // scratch folder when m_home goes away.
    ~ScratchRegistry() { setenv("HOME", m_oldHome.c_str(), 1); }
    // Reads the file anew on each call, so a test sees the state after its latest step.
    std::string Text() const
    {
        std::string text;
        base::ReadFileText(com::RegistryFilePath(), text);
        return text;
    }

private:
    testsupport::TempFolder m_home;
    std::string m_oldHome;
};

// No key title is given for the class, so the expected title is built from its name: "FullObj
// Class".
const com::ServerRegistration kFull{
    "Full",     "{00000000-0000-0000-0000-0000000000AA}", "FullLib", "{00000000-0000-0000-0000-0000000000BB}", "Full",
    "Full.DLL", {{kFullClass, "FullObj", "Apartment"}}};
// A server with neither type library, AppID nor ProgID, and a key title of
// its own.
const com::ServerRegistration kBare{.classes = {{kBareClass, "BareObj", "Both", "Bare"}}};

// The comparison is exact, so the order of the lines and the final line break count too. The names
// lead to one another: Full.FullObj points through CurVer to Full.FullObj.1, and both carry the
// CLSID.
const std::string kFullLines =
    "HKEY_CLASSES_ROOT\\TypeLib\\{00000000-0000-0000-0000-0000000000AA}\\1.0\\@=FullLib\n"
    "HKEY_CLASSES_ROOT\\AppID\\{00000000-0000-0000-0000-0000000000BB}\\@=Full\n"
    "HKEY_CLASSES_ROOT\\AppID\\Full.DLL\\AppID={00000000-0000-0000-0000-0000000000BB}\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\@=FullObj Class\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\AppID={00000000-0000-0000-0000-0000000000BB}\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32\\@=/p/full.so\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32\\ThreadingModel=Apartment\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\ProgID\\@=Full.FullObj.1\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\VersionIndependentProgID\\@=Full.FullObj\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\TypeLib\\@={00000000-0000-0000-0000-"
    "0000000000AA}\n"
    "HKEY_CLASSES_ROOT\\Full.FullObj.1\\@=FullObj Class\n"
    "HKEY_CLASSES_ROOT\\Full.FullObj.1\\CLSID\\@={11111111-2222-3333-4444-555555555555}\n"
    "HKEY_CLASSES_ROOT\\Full.FullObj\\@=FullObj Class\n"
    "HKEY_CLASSES_ROOT\\Full.FullObj\\CLSID\\@={11111111-2222-3333-4444-555555555555}\n"
    "HKEY_CLASSES_ROOT\\Full.FullObj\\CurVer\\@=Full.FullObj.1\n";

// Only the class key and its server path and threading model remain. The title is "Bare" as given,
// not "BareObj Class".
const std::string kBareLines =
    "HKEY_CLASSES_ROOT\\CLSID\\{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\\@=Bare\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\\InprocServer32\\@=/p/bare.so\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\\InprocServer32\\ThreadingModel=Both\n";

TEST(Registration, EachServerWritesOnlyWhatItHasAndRemovesOnlyItsOwnLines)
{
    ScratchRegistry registry;
    ASSERT_EQ(com::RegisterServer(kFull, "/p/full.so"), S_OK);
    ASSERT_EQ(com::RegisterServer(kBare, "/p/bare.so"), S_OK);
    ASSERT_EQ(com::RegisterServer(kBare, "/p/bare.so"), S_OK); // again: replaced, not repeated
    // kFull was registered first, so its lines come first.
    EXPECT_EQ(registry.Text(), kFullLines + kBareLines);
    ASSERT_EQ(com::UnregisterServer(kBare), S_OK);
    EXPECT_EQ(registry.Text(), kFullLines);
    // Brings both servers back, so that the next removal is tried on the lines at the start of the
    // file.
    ASSERT_EQ(com::RegisterServer(kBare, "/p/bare.so"), S_OK);
    ASSERT_EQ(com::UnregisterServer(kFull), S_OK);
    EXPECT_EQ(registry.Text(), kBareLines);
}

} // namespace
