/*
 * Checks how a class id is looked up in an XML registry file and turned into an object from a
 * shared library. The fixture gives each test its own program folder holding one library, writes
 * registry files there and asks for the counter through one fixed call. The program folder and the
 * registry file name are process-wide settings, so they are set before each test and put back
 * after it. The tests outside the fixture cover objects of this executable, handed out through the
 * exported DllGetClassObject at the end, and the reference counting of CUnknown.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/TestServer.h"
#include "base/File.h"
#include "base/Path.h"
#include "com/ComPtr.h"
#include "com/Server.h"
#include "shared/ComBase.h"
#include "shared/XmlReg.h"
#include "testing/TestSupport.h"

namespace {

const char* kId = "{8a3c1e52-6b0d-4f1a-9e27-3c5d7a1b9f40}"; // CLSID_TestCounter in lower case

// A program folder of its own with a copy of the test server in it.
class XmlRegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::SetProgramFolder(m_folder.Path());
        base::CreateDirectories(m_folder.File("sub"));
        // The copy is named Server.so, while several tests register Server.dll; those pass only
        // because the loader finds the .so for a .dll name.
        std::filesystem::copy_file(testsupport::TestModuleFolder() + "/ComTestServer.so",
                                   m_folder.File("sub/Server.so"));
        XmlRegSetFileName("macoscom.xml");
    }
    void TearDown() override
    {
        // Some tests choose another registry name; without this reset the next test would inherit
        // it.
        XmlRegSetFileName("macoscom.xml");
        base::SetProgramFolder(testsupport::ProgramFolder());
    }
    void Registry(const std::string& entries, const std::string& name = "macoscom.xml")
    {
        ASSERT_TRUE(base::WriteFileText(m_folder.File(name), "<Root>" + entries + "</Root>"));
    }
    HRESULT Create(void** out)
    {
        return XmlRegCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, out);
    }
    testsupport::TempFolder m_folder;
};

TEST_F(XmlRegTest, FindsTheFirstEntryWithoutRegardToCase)
{
    // Three CLSID entries carry the id, and only the second may answer: the first has its
    // attributes in the wrong order, the third comes too late.
    Registry(std::string("<Other a='x'/><CLSID path='sub/wrong.so' id='") + kId +
             "'/>" // path first: no match
             "<CLSID id='" +
             kId +
             "' path='sub/Server.dll' extra='y'/>"
             "<CLSID id='" +
             kId + "' path='sub/Later.so'/>");
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(XmlRegFindServer(CLSID_TestCounter, path));
    // The path comes back as written, still with .dll; turning it into a loadable file is left to
    // the create call below.
    EXPECT_EQ(std::u16string(path), u"sub/Server.dll");

    com::ComPtr<ITestCounter> counter;
    ASSERT_EQ(Create(counter.OutVoid()), S_OK);
    LONG total = 0;
    EXPECT_EQ(counter->Add(3, &total), S_OK);
    // The library's counter gives 3 for 3, while Local below would give 6, so this also tells
    // which of the two was made.
    EXPECT_EQ(total, 3);
}

// The text tests and program folders write from the class id constants is
// what the reader takes, every entry of it.
TEST_F(XmlRegTest, ReadsTheTextMadeFromClassIdConstants)
{
    constexpr CLSID other = MakeGuid("{0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9}");
    // The wanted class stands second, so the reader has to get past an entry that does not match.
    // Other.dll does not exist, which is fine because that entry is only looked up.
    ASSERT_TRUE(base::WriteFileText(m_folder.File("macoscom.xml"),
                                    XmlRegText({{other, "sub/Other.dll"}, {CLSID_TestCounter, "sub/Server.dll"}})));
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(XmlRegFindServer(other, path));
    EXPECT_EQ(std::u16string(path), u"sub/Other.dll");
    com::ComPtr<ITestCounter> counter;
    EXPECT_EQ(Create(counter.OutVoid()), S_OK);
}

TEST_F(XmlRegTest, FirstEntryWithoutAPathEndsTheSearch)
{
    // The second entry would work on its own, so the failure shows that the first matching id
    // decides.
    Registry(std::string("<CLSID id='") + kId + "'/><CLSID id='" + kId + "' path='sub/Server.so'/>");
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(XmlRegFindServer(CLSID_TestCounter, path));
    void* out = nullptr;
    EXPECT_EQ(Create(&out), E_ABORT);
}

TEST_F(XmlRegTest, FailuresGiveAbort)
{
    // Starts as a non-null value, so the null check below proves that a failed call clears the
    // pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(Create(&out), E_ABORT); // no registry file
    EXPECT_EQ(out, nullptr);

    ASSERT_TRUE(base::WriteFileText(m_folder.File("macoscom.xml"), "<Root><CLSID id='"));
    EXPECT_EQ(Create(&out), E_ABORT); // malformed

    Registry(std::string("<CLSID id='") + kId + "' path='Missing.dll'/>");
    EXPECT_EQ(Create(&out), E_ABORT); // default registry name: no second attempt

    // The path is 304 characters long; the lookup fails instead of handing back a shortened one.
    Registry(std::string("<CLSID id='") + kId + "' path='" + std::string(300, 'a') + ".dll'/>");
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(XmlRegFindServer(CLSID_TestCounter, path)); // too long for the buffer

    // For a program folder /tmp/abc this is ../abc/sub/Server.so, which leads back to the copied
    // library.
    Registry(std::string("<CLSID id='") + kId + "' path='../" + base::FileNameOf(m_folder.Path()) +
             "/sub/Server.so'/>");
    EXPECT_EQ(Create(&out), S_OK); // ".." that comes back inside is still inside
    // A raw pointer holds the object, so its reference is given back by hand. The pointer keeps
    // its old value, which makes the next null check meaningful.
    static_cast<IUnknown*>(out)->Release();

    // This library exists, being the source of the copy, so only its place can make the call fail.
    Registry(std::string("<CLSID id='") + kId + "' path='" + testsupport::TestModuleFolder() + "/ComTestServer.so'/>");
    EXPECT_EQ(Create(&out), E_ABORT); // outside the program folder: refused
    EXPECT_EQ(out, nullptr);

    // A folder or a named pipe in the registry's place: refused at once.
    ASSERT_TRUE(base::CreateDirectories(m_folder.File("folder.xml")));
    // Opening a pipe for reading normally blocks until a writer comes, so a reader that did not
    // refuse it could hang here.
    ASSERT_TRUE(testsupport::Run({"mkfifo", m_folder.File("pipe.xml")}));
    for (const char* name : {"folder.xml", "pipe.xml"}) {
        XmlRegSetFileName(name);
        EXPECT_EQ(Create(&out), E_ABORT) << name;
    }
}

TEST_F(XmlRegTest, RetriesInTheRegistryFolder)
{
    // The recorded folder does not exist here. With a registry name other than the default,
    // Server.dll is tried again beside the registry file, in sub.
    Registry(std::string("<CLSID id='") + kId + "' path='C:\\Old Place\\Server.dll'/>", "sub/reg.xml");
    XmlRegSetFileName("sub/reg.xml");
    com::ComPtr<ITestCounter> counter;
    EXPECT_EQ(Create(counter.OutVoid()), S_OK);

    // Gone.dll is not in sub either, so the second attempt fails too.
    Registry(std::string("<CLSID id='") + kId + "' path='C:\\Old Place\\Gone.dll'/>", "sub/reg.xml");
    void* out = nullptr;
    EXPECT_EQ(Create(&out), E_ABORT);
}

TEST_F(XmlRegTest, RegistryOutsideTheProgramFolderIsNotRead)
{
    testsupport::TempFolder elsewhere;
    // The entry itself is good and its path exists in the program folder; only the place of the
    // registry file rules it out.
    ASSERT_TRUE(base::WriteFileText(elsewhere.File("macoscom.xml"),
                                    std::string("<Root><CLSID id='") + kId + "' path='sub/Server.so'/></Root>"));
    XmlRegSetFileName(elsewhere.File("macoscom.xml").c_str());
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(XmlRegFindServer(CLSID_TestCounter, path));
}

// Objects of this executable, for CreateLocalInstance.
class Local final : public com::Object<ITestCounter> {
public:
    // Doubles instead of adding up, so that a result shows whether this class or the library's
    // counter answered.
    HRESULT Add(LONG v, LONG* total) override
    {
        *total = v * 2;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        // The cast picks the ITestCounter part before the type is lost in void*; null means the
        // interface is not supported.
        return iid == IID_ITestCounter ? static_cast<ITestCounter*>(this) : nullptr;
    }
};
const com::ClassEntry kLocalClasses[] = {{CLSID_TestCounter, &com::CreateInstanceOf<Local>}};

TEST(CreateLocalInstance, UsesTheModulesOwnClassObjects)
{
    com::ComPtr<ITestCounter> local;
    ASSERT_EQ(CreateLocalInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, local.OutVoid()),
              S_OK);
    LONG total = 0;
    local->Add(5, &total);
    EXPECT_EQ(total, 10);
    void* out = nullptr;
    // An interface id serves as a class id that is missing from kLocalClasses.
    EXPECT_EQ(CreateLocalInstance(IID_ITestCounter, nullptr, 1, IID_ITestCounter, &out), CLASS_E_CLASSNOTAVAILABLE);
}

class Probe : public scombase::CUnknown {
public:
    explicit Probe(bool* destroyed) : CUnknown(nullptr), m_destroyed(destroyed) {}
    // The flag belongs to the test and outlives the object, so it can be read after the last
    // release.
    ~Probe() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

TEST(CUnknown, CountsFromZeroAndDestroysOnLastRelease)
{
    bool destroyed = false;
    auto* p = new Probe(&destroyed);
    // A result of 1 shows that a new object starts with a count of 0.
    EXPECT_EQ(p->NonDelegatingAddRef(), 1u);
    IUnknown* self = nullptr;
    EXPECT_EQ(p->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
    EXPECT_EQ(p->GetOwner(), self);
    void* none = nullptr;
    EXPECT_EQ(p->NonDelegatingQueryInterface(IID_ITestCounter, &none), E_NOINTERFACE);
    EXPECT_EQ(p->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // The count was 2, from the AddRef and the one successful query; the two failed queries must
    // not have added to it.
    EXPECT_EQ(p->NonDelegatingRelease(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(p->NonDelegatingRelease(), 0u);
    EXPECT_TRUE(destroyed);
}

} // namespace

// Stands outside the unnamed namespace because a function in there would have internal linkage and
// could not be exported.
extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kLocalClasses, clsid, iid, ppv);
}
