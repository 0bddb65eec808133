// Loading modules (shared libraries) by path and creating their COM objects.
#pragma once

#include <memory>
#include <utility>
#include <string>

#include "com/Unknwn.h"

namespace com {

// A loaded module. Closing it unloads the library unless someone else holds it.
class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    Module(Module&& o) noexcept : m_handle(std::exchange(o.m_handle, nullptr)), m_path(std::move(o.m_path)) {}
    Module& operator=(Module&& o) noexcept;
    ~Module();

    // Loads `path` (UTF-8; "X.dll" is mapped to "X.so") with its symbols kept
    // local. Returns false and keeps the reason in LastError().
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;
    const std::string& Path() const { return m_path; }
    // Leaves the library loaded for the life of the process.
    void KeepLoaded() { m_handle = nullptr; }
    void Unload();

    static std::string LastError();

private:
    void* m_handle = nullptr;
    std::string m_path;
};

// Loads `path` and creates an object through its DllGetClassObject and the
// class factory. The library stays loaded for the life of the process.
// E_ABORT when the module or its export is missing; otherwise the factory's
// results pass through.
HRESULT CreateFromModule(const std::string& path, REFCLSID clsid, IUnknown* outer, REFIID iid, void** ppv);

// Creates through a DllGetClassObject that is already at hand.
HRESULT CreateWithEntry(DllGetClassObjectFunc entry, REFCLSID clsid, IUnknown* outer, REFIID iid, void** ppv);

} // namespace com
