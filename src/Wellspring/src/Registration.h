// Registration of the server's classes in the per-user registry file
// "<documents>/Discwright/Registry.txt" (one "key\name=value" line per value,
// "@" naming a key's default value). Nothing in the system reads it: callers
// load the module by path.
#pragma once

#include <string>

#include "base/HResult.h"

namespace wellspring {

std::string RegistryFilePath();
HRESULT RegisterServer(const std::string& modulePath);
// Removes this server's lines; the lines of other servers stay.
HRESULT UnregisterServer();

} // namespace wellspring
