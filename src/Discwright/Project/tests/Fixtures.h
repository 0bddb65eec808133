// Media made with the ffmpeg command line once per test run (small and
// short), hostile look-alikes of media, and readers of the media source
// manager's model for comparing states.
#pragma once

#include <string>
#include <vector>

#include "Wellspring.h"
#include "com/ComPtr.h"
#include "testing/TestSupport.h"

namespace fixtures {

// 160x120, 25 frames per second with a 440 Hz tone: one second.
const std::string& Video1s();
// The same picture with its sound in one channel at 44.1 kHz (AAC): figures
// that differ from the 48 kHz stereo the platform decodes to.
const std::string& MonoVideo1s();
// Stills 320x240 (JPEG) and 240x320 (PNG).
const std::string& Jpeg();
const std::string& Png();
// A one-second stereo tone (WAV).
const std::string& Tone1s();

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
