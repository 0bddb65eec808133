// The program's version: major.minor.patch.build, as the build stamps it.
#pragma once

#include "LxControls/LxBase.h"

namespace shell {

// "major.minor.patch.build".
lx::String FileVersionText();
// The version as people are shown it: the full text cut before its third
// "."; empty when it has fewer than three.
lx::String VersionText();
lx::String ShortVersionText(const lx::String& fullVersion);

} // namespace shell
