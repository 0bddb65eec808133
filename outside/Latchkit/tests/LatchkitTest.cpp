/*
 * Loads objects through LkLoadComObjByPath from the test module folder and checks both what is
 * created and which result each bad request gives. The program folder is process-wide state, so
 * the fixture points it at the test modules before each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include "Latchkit.h"
#include "testing/TestServer.h"
#include "base/Path.h"
#include "com/ComPtr.h"
#include "testing/TestSupport.h"

namespace {

// The test modules stand in for the program folder's servers.
class LatchkitTest : public ::testing::Test {
protected:
    void SetUp() override { base::SetProgramFolder(testsupport::TestModuleFolder()); }
    void TearDown() override { base::SetProgramFolder(testsupport::ProgramFolder()); }
};

TEST_F(LatchkitTest, CreatesByDllNameInTheProgramFolder)
{
    com::ComPtr<ITestCounter> counter;
    ASSERT_EQ(LkLoadComObjByPath(u"ComTestServer.dll", CLSID_TestCounter, IID_ITestCounter, counter.OutVoid()), S_OK);
    LONG total = 0;
    EXPECT_EQ(counter->Add(4, &total), S_OK);
    EXPECT_EQ(total, 4);

    // An absolute path is accepted as long as it lies inside the program folder.
    std::string path = testsupport::TestModuleFolder() + "/ComTestServer.so";
    com::ComPtr<ITestCounter> second;
    ASSERT_EQ(LkLoadComObjByPath(std::u16string(path.begin(), path.end()).c_str(), CLSID_TestCounter, IID_ITestCounter,
                                 second.OutVoid()),
              S_OK);
    EXPECT_FALSE(IsSameObject(counter.Get(), second.Get()));
}

TEST_F(LatchkitTest, FailuresAreResults)
{
    // Starts non-null, so the first null check proves that the call itself cleared it.
    void* out = reinterpret_cast<void*>(1);
    struct Case {
        const char16_t* path;
        HRESULT want;
    };
    const Case cases[] = {
        {u"Missing.dll", E_ABORT},
        {u"ComTestNoExport.so", E_ABORT},
        {u"../bin/Anything.so", E_ACCESSDENIED},
        {u"/usr/lib/x86_64-linux-gnu/libz.so.1", E_ACCESSDENIED},
        {u"", E_INVALIDARG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LkLoadComObjByPath(c.path, CLSID_TestCounter, IID_ITestCounter, &out), c.want);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(LkLoadComObjByPath(u"ComTestServer.so", CLSID_TestCounter, IID_ITestCounter, nullptr), E_POINTER);
    // An interface id passed as the class id: the module loads, but has no such class.
    EXPECT_EQ(LkLoadComObjByPath(u"ComTestServer.so", IID_ITestCounter, IID_ITestCounter, &out),
              CLASS_E_CLASSNOTAVAILABLE);
}

} // namespace
