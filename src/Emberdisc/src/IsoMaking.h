// DVD-Video folder to ISO image, shared by IISOMaker::MakeIso and
// IBurner::MakeIsoFromFolder.
#pragma once

#include "Emberdisc.h"

namespace emberdisc {

enum class IsoCaller { Manager, Burner };

// Writes the image in 65536-byte chunks; progress goes to `sink` (manager
// only) with a null sender. A failed call leaves no file behind.
HRESULT MakeIsoImage(IsoCaller caller, BSTR dvdFolder, BSTR isoFile, BSTR volumeLabel, IISOMakingEvents* sink);

// The folder's "VIDEO_TS" sub-folder when there is one, else the folder.
std::string VideoTsSource(const std::string& folder);

} // namespace emberdisc
