/*
 * Creates objects from a loaded server module and checks reference counts, interface queries, the
 * module's unload answer, error results and the refusal of aggregation. The tests expect
 * ComTestServer.so and ComTestNoExport.so in the test module folder.
 */
#include <gtest/gtest.h>

#include "testing/TestServer.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "com/Server.h"
#include "testing/TestSupport.h"

namespace {

std::string ServerPath()
{
    return testsupport::TestModuleFolder() + "/ComTestServer.so";
}

TEST(ComModule, CreatesCallsAndReleasesAnObjectFromAModule)
{
    com::ComPtr<ITestCounter> counter;
    ASSERT_EQ(com::CreateFromModule(ServerPath(), CLSID_TestCounter, nullptr, IID_ITestCounter, counter.OutVoid()),
              S_OK);
    LONG total = 0;
    EXPECT_EQ(counter->Add(2, &total), S_OK);
    EXPECT_EQ(counter->Add(3, &total), S_OK);
    // The object keeps its sum between calls: 0 + 2 + 3.
    EXPECT_EQ(total, 5);
    EXPECT_EQ(counter->Add(1, nullptr), E_POINTER);

    // Only counter holds a reference so far, so the count goes from 1 to 2 and back.
    EXPECT_EQ(counter->AddRef(), 2u);
    EXPECT_EQ(counter->Release(), 1u);

    com::ComPtr<IUnknown> unk;
    ASSERT_EQ(counter->QueryInterface(IID_IUnknown, unk.OutVoid()), S_OK);
    EXPECT_TRUE(IsSameObject(unk.Get(), counter.Get()));
    com::ComPtr<IUnknown> none;
    EXPECT_EQ(counter->QueryInterface(IID_IClassFactory, none.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);
    unk.Reset();
    // Detach gives up the pointer without releasing it. With unk already reset, this is the last
    // reference and the count must reach 0.
    EXPECT_EQ(counter.Detach()->Release(), 0u);
}

TEST(ComModule, ModuleCountsLiveObjectsForUnload)
{
    com::Module module;
    ASSERT_TRUE(module.Load(ServerPath()));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunc>(module.Symbol("DllCanUnloadNow"));
    auto entry = reinterpret_cast<DllGetClassObjectFunc>(module.Symbol("DllGetClassObject"));
    ASSERT_TRUE(canUnload && entry);
    EXPECT_EQ(canUnload(), S_OK);
    com::ComPtr<ITestCounter> counter;
    ASSERT_EQ(com::CreateWithEntry(entry, CLSID_TestCounter, nullptr, IID_ITestCounter, counter.OutVoid()), S_OK);
    // The live object keeps the module in use; once it is released the answer returns to S_OK.
    EXPECT_EQ(canUnload(), S_FALSE);
    counter.Reset();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST(ComModule, FailuresGiveResultsNotCrashes)
{
    // A non-null start value proves that the failing call itself clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(com::CreateFromModule("/no/such/module.so", CLSID_TestCounter, nullptr, IID_ITestCounter, &out), E_ABORT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(com::CreateFromModule(testsupport::TestModuleFolder() + "/ComTestNoExport.so", CLSID_TestCounter, nullptr,
                                    IID_ITestCounter, &out),
              E_ABORT);
    // An interface identifier serves here as a CLSID that the server does not offer.
    EXPECT_EQ(com::CreateFromModule(ServerPath(), IID_ITestCounter, nullptr, IID_ITestCounter, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(com::CreateFromModule(ServerPath(), CLSID_TestCounter, nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(com::CreateFromModule(ServerPath(), CLSID_TestCounter, nullptr, IID_ITestCounter, nullptr), E_POINTER);
}

TEST(ComModule, AggregationIsRefused)
{
    com::ComPtr<ITestCounter> a;
    ASSERT_EQ(com::CreateFromModule(ServerPath(), CLSID_TestCounter, nullptr, IID_ITestCounter, a.OutVoid()), S_OK);
    void* out = nullptr;
    // A non-null outer object is what asks for aggregation.
    EXPECT_EQ(com::CreateFromModule(ServerPath(), CLSID_TestCounter, a.Get(), IID_IUnknown, &out),
              CLASS_E_NOAGGREGATION);
}

} // namespace
