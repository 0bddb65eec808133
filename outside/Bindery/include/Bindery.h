// Bindery: creates COM objects by class id alone. Libraries that serve such
// classes register their class-object entry when they are loaded
// (KvRegisterClassObject); KvCreateInstance then finds the class among them.
#pragma once

#include "com/Unknwn.h"

extern "C" {

// Arguments in CoCreateInstance order: class id, outer unknown, class
// context (not used), interface id, out pointer. REGDB_E_CLASSNOTREG when no
// registered library serves the class.
DW_EXPORT HRESULT KvCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// Makes the classes of `entry` creatable through KvCreateInstance.
DW_EXPORT void KvRegisterClassObject(REFCLSID clsid, DllGetClassObjectFunc entry);

} // extern "C"
