// Registration of the KvBurn class in the per-user registry file.
#pragma once

#include <string>

#include "base/HResult.h"

namespace emberdisc {

// "<documents>/Discwright/Registry.txt": one "key\name=value" line per value.
std::string RegistryFilePath();
HRESULT RegisterKvBurn(const std::string& modulePath);
HRESULT UnregisterKvBurn();

} // namespace emberdisc
