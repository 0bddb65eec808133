/*
 * Serves one COM class to its host: DllGetClassObject looks the class up in kClasses, whose entry
 * creates a Counter.
 */
#include "testing/TestServer.h"

#include "com/Server.h"

namespace {

class Counter final : public com::Object<ITestCounter> {
public:
    HRESULT Add(LONG value, LONG* total) override
    {
        // Checked before adding, so a refused call leaves the total unchanged.
        if (!total) return E_POINTER;
        m_total += value;
        *total = m_total;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_ITestCounter ? static_cast<ITestCounter*>(this) : nullptr;
    }

private:
    // Kept per object: adding 2, then 3, reports 2, then 5.
    LONG m_total = 0;
};

const com::ClassEntry kClasses[] = {
    {CLSID_TestCounter, &com::CreateInstanceOf<Counter>},
};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}
