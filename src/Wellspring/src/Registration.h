// Registration of the server's classes, its type library and its AppID in the
// per-user registry file (see com/Registration.h).
#pragma once

#include <string>

#include "base/HResult.h"

namespace wellspring {

HRESULT RegisterServer(const std::string& modulePath);
// Removes this server's lines; the lines of other servers stay.
HRESULT UnregisterServer();

} // namespace wellspring
