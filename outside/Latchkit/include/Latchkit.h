// Latchkit: creates a COM object from a module file, a class id and an
// interface id. "X.dll" names the module file "X.so". A relative path is taken
// inside the program folder; a path that leaves the program folder is refused
// with E_ACCESSDENIED and a log line, so only the program's own modules load.
#pragma once

#include "com/Unknwn.h"

extern "C" DW_EXPORT HRESULT LkLoadComObjByPath(const WCHAR* path, REFCLSID clsid, REFIID iid, void** out);
