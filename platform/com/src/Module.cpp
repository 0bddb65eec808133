/*
 * Loads shared libraries with dlopen and creates COM objects from them. CreateFromModule loads the
 * library, finds its DllGetClassObject and pins the library; CreateWithEntry then asks that entry
 * for a class factory and the factory for the object. The text of a load failure is kept per
 * thread, so threads that load at the same time do not overwrite each other's reason.
 */
#include "com/Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "base/Path.h"

namespace com {
namespace {

std::string& LastErrorText()
{
    static thread_local std::string text;
    return text;
}

} // namespace

Module& Module::operator=(Module&& o) noexcept
{
    if (this != &o) {
        // The library held so far is closed first, as its handle would be lost in the next line.
        Unload();
        m_handle = std::exchange(o.m_handle, nullptr);
        m_path = std::move(o.m_path);
    }
    return *this;
}

Module::~Module()
{
    Unload();
}

void Module::Unload()
{
    if (m_handle) ::dlclose(m_handle);
    m_handle = nullptr;
}

bool Module::Load(const std::string& path)
{
    Unload();
    m_path = base::MapModuleFileName(path);
    // A bare name is looked for in the program folder first, as the system's
    // library search begins with the executable's folder.
    std::string file = m_path;
    // When the program folder has no such file, the bare name goes to dlopen, which searches the
    // system's library paths.
    if (!base::HasSeparator(file)) {
        std::string local = base::JoinPath(base::ProgramFolder(), file);
        if (::access(local.c_str(), F_OK) == 0) file = local;
    }
    ::dlerror();
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
    m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* err = ::dlerror();
        LastErrorText() = err ? err : "dlopen failed";
        return false;
    }
    return true;
}

void* Module::Symbol(const char* name) const
{
    if (!m_handle) return nullptr;
    return ::dlsym(m_handle, name);
}

std::string Module::LastError()
{
    return LastErrorText();
}

HRESULT CreateWithEntry(DllGetClassObjectFunc entry, REFCLSID clsid, IUnknown* outer, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (!entry) return E_ABORT;
    IClassFactory* factory = nullptr;
    HRESULT hr = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return hr;
    hr = factory->CreateInstance(outer, iid, ppv);
    // The factory is released whether or not creation worked; a created object carries its own
    // reference.
    factory->Release();
    return hr;
}

HRESULT CreateFromModule(const std::string& path, REFCLSID clsid, IUnknown* outer, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    Module module;
    if (!module.Load(path)) return E_ABORT;
    auto entry = reinterpret_cast<DllGetClassObjectFunc>(module.Symbol("DllGetClassObject"));
    if (!entry) return E_ABORT;
    // The object's code lives in the library, so the handle is dropped before the local module's
    // destructor could close it.
    module.KeepLoaded();
    return CreateWithEntry(entry, clsid, outer, iid, ppv);
}

} // namespace com
