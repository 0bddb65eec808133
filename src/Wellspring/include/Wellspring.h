// Wellspring: the media source manager. It models the disc's content: file
// sources, slideshow sources and title sets in an ordered list, chapters with
// thumbnails, preview ranges, the first-play clip, undo snapshots and the
// project XML of all of it.
//
// Objects are made from the module file by class id (DllGetClassObject); their
// interfaces are the contract in shared/MediaSource.h.
#pragma once

#include "ProjectData.h"
#include "shared/MediaSource.h"

inline constexpr CLSID CLSID_WellspringObj = MakeGuid("{83D02DDE-7F29-4E7C-AD9E-C0339C846DE3}");
inline constexpr CLSID CLSID_FileSrcObj = MakeGuid("{BFAA0EDC-14BA-4FDB-81AE-DC8F07618EFD}");
inline constexpr CLSID CLSID_SlideShowSrcObj = MakeGuid("{C8EDA1CE-637B-4B12-AEAF-43A8868859C9}");
inline constexpr CLSID CLSID_TitleSet = MakeGuid("{C87DA753-E1A0-42A7-AC57-24D93C21B436}");
