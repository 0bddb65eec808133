// Media made with the ffmpeg command line once per test run (small and
// short), hostile look-alikes of media, and readers of the media source
// manager's model for comparing states.
#pragma once

#include <string>
#include <vector>

#include "Wellspring.h"
#include "com/ComPtr.h"
#include "testing/MediaFiles.h"
#include "testing/TestSupport.h"

namespace fixtures {

using testsupport::Jpeg;
using testsupport::MonoVideo1s;
using testsupport::Png;
using testsupport::Tone1s;
using testsupport::Video1s;

// A new file in `folder`: plain text named as a video, and an ffmpeg concat
// list (naming a file outside the folder) disguised as a video.
std::string TextAsVideo(const testsupport::TempFolder& folder);
std::string ConcatListAsVideo(const testsupport::TempFolder& folder);
// A copy of `from` in `folder` under `name`.
std::string CopyInto(const testsupport::TempFolder& folder, const std::string& from, const std::string& name);

std::u16string Wide(const std::string& utf8);

// New objects of the media source manager's module in the program folder.
com::ComPtr<IMediaSrc> NewSource(_tagMediaSrcType type);
com::ComPtr<IMediaSrc> NewFile(const std::string& path);
com::ComPtr<IMediaSrc> NewTitle(const std::vector<IMediaSrc*>& members);
com::ComPtr<IMediaSrc> Member(IMediaSrc* title, int index);
void SetAlias(IMediaSrc* source, const std::u16string& alias);

// A readable account of the manager's list: each title with its alias and
// its members (type, alias, file path, duration).
std::string Describe(IWellspring* manager);

} // namespace fixtures
