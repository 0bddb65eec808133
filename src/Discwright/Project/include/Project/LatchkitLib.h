// The one loader of the program's COM objects: the loader module
// "Latchkit.so" of the program folder, loaded there by its full path, and its
// export LkLoadComObjByPath. Servers are named by their file in the program
// folder ("Wellspring.dll" names Wellspring.so there) and created by full
// path; a name that leads out of the program folder is refused.
#pragma once

#include <string>

#include "LxControls/LxBase.h"
#include "com/Module.h"
#include "com/Unknwn.h"

namespace project {

using lx::String;

class TLatchkitLib {
public:
    // Loads the loader module of the program folder once; true when the
    // module is loaded (also when it lacks the export).
    bool Load();
    // The same with the loader module at a full path.
    bool LoadFrom(const std::string& modulePath);
    void Unload();
    bool IsLoaded() const { return m_module.IsLoaded(); }

    // The loader's result; -1 (out untouched) before Load or without the export.
    HRESULT LoadComObjByPath(const String& libraryPath, REFCLSID clsid, REFIID iid, void** out) const;

private:
    using LoadComObjFunc = HRESULT (*)(const WCHAR*, REFCLSID, REFIID, void**);
    com::Module m_module;
    LoadComObjFunc m_entry = nullptr;
};

// Loaded by the main window before it creates any manager, unloaded at its end.
extern TLatchkitLib LatchkitLib;

// The full path of a module file of the program folder ("Wellspring.dll");
// empty for a name that would leave the folder.
String ProgramModulePath(const String& moduleName);

// Creates an object of a module of the program folder through LatchkitLib;
// E_ACCESSDENIED for a name that would leave the folder.
HRESULT CreateProgramObject(const String& moduleName, REFCLSID clsid, REFIID iid, void** out);

} // namespace project
