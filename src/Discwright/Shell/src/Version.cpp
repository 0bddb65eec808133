#include "Shell/Version.h"

#include "DwVersion.h"
#include "base/Format.h"

namespace shell {

lx::String FileVersionText()
{
    return base::WFormat(u"%d.%d.%d.%d", DW_VERSION_MAJOR, DW_VERSION_MINOR, DW_VERSION_PATCH, DW_VERSION_BUILD);
}

lx::String ShortVersionText(const lx::String& fullVersion)
{
    size_t dot = lx::String::npos;
    for (int i = 0; i < 3; ++i) {
        // npos marks the first round, which searches from 0; later rounds start one past the last
        // dot.
        dot = fullVersion.find(u'.', dot == lx::String::npos ? 0 : dot + 1);
        if (dot == lx::String::npos) return lx::String();
    }
    return fullVersion.substr(0, dot);
}

lx::String VersionText()
{
    return ShortVersionText(FileVersionText());
}

} // namespace shell
