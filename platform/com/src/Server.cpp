/*
 * Looks a CLSID up in a table of class entries and hands back a class factory that holds the
 * matching entry's creation function. A later CreateInstance on that factory makes the real
 * object.
 */
#include "com/Server.h"

namespace com {
namespace {

class ClassFactory final : public Object<IClassFactory> {
public:
    explicit ClassFactory(CreateFunc create) : m_create(create) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return m_create(outer, iid, ppv);
    }
    HRESULT LockServer(BOOL lock) override
    {
        // Locks go through one shared counter, so each TRUE needs a matching FALSE.
        if (lock)
            ++ModuleLockCount();
        else
            --ModuleLockCount();
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    }

private:
    CreateFunc m_create;
};

} // namespace

HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const auto& entry : classes) {
        // The first matching entry decides the result, even if CreateObject fails.
        if (entry.clsid == clsid) return CreateObject<ClassFactory>(iid, ppv, entry.create);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace com
