/*
 * Checks that creation fails for an unregistered class id and succeeds once a loaded module's
 * entry has been registered.
 */
#include <gtest/gtest.h>

#include "Bindery.h"
#include "testing/TestServer.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

TEST(Bindery, CreatesRegisteredClassesOnly)
{
    // The non-null start value shows that the failing call really clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(KvCreateInstance(CLSID_TestCounter, nullptr, 0, IID_ITestCounter, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);

    com::Module module;
    ASSERT_TRUE(module.Load(testsupport::TestModuleFolder() + "/ComTestServer.so"));
    KvRegisterClassObject(CLSID_TestCounter,
                          reinterpret_cast<DllGetClassObjectFunc>(module.Symbol("DllGetClassObject")));
    com::ComPtr<ITestCounter> counter;
    ASSERT_EQ(KvCreateInstance(CLSID_TestCounter, nullptr, 0, IID_ITestCounter, counter.OutVoid()), S_OK);
    LONG total = 0;
    EXPECT_EQ(counter->Add(9, &total), S_OK);
    EXPECT_EQ(total, 9);
    EXPECT_EQ(KvCreateInstance(CLSID_TestCounter, nullptr, 0, IID_ITestCounter, nullptr), E_POINTER);
    counter.Reset();
    // The registry has no removal and still holds the module's entry address, so the module's code
    // must stay in memory.
    module.KeepLoaded();
}
