// Registration of an in-process server's classes in the per-user registry file
// "<documents>/Discwright/Registry.txt": one "key\name=value" line per value,
// "@" naming a key's default value. Nothing in the system reads it: callers
// load the module by path. Each server describes what it registers once and
// its DllRegisterServer/DllUnregisterServer hand that description here.
#pragma once

#include <string>
#include <vector>

#include "base/Guid.h"
#include "base/HResult.h"

namespace com {

struct RegisteredClass {
    CLSID clsid;
    std::string name;            // "FileSrcObj": the key's default value is "FileSrcObj Class"
    const char* threadingModel;  // null: none given
    const char* title = nullptr; // the key's default value when not "<name> Class"
};

// A server without a type library, an AppID or ProgIDs leaves those fields
// empty: its classes' keys then hold only what remains.
struct ServerRegistration {
    std::string progIdPrefix; // ProgIDs "<prefix>.<name>.1" and "<prefix>.<name>"
    std::string typeLibId;    // LIBID in braces
    std::string typeLibName;
    std::string appId;          // AppID in braces
    std::string appName;        // default value of the AppID key
    std::string moduleFileName; // the file name mapped to the AppID ("Wellspring.DLL")
    std::vector<RegisteredClass> classes;
};

std::string RegistryFilePath();
// Replaces the server's lines (registering twice writes them once); the
// lines of other servers stay.
HRESULT RegisterServer(const ServerRegistration& server, const std::string& modulePath);
HRESULT UnregisterServer(const ServerRegistration& server);

} // namespace com
