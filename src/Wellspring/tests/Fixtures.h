// Media made with the ffmpeg command line once per test run, the server's
// objects loaded from the program folder, and small readers of what they hold.
#pragma once

#include <string>
#include <vector>

#include "Corvanta.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "com/ComPtr.h"
#include "testing/MediaFiles.h"

namespace fixtures {

using com::ComPtr;

using testsupport::Jpeg;
using testsupport::Png;
using testsupport::Tone1s;
using testsupport::Tone3s;
using testsupport::Video1s;
using testsupport::Video2s;

base::Bstr Text(const std::string& utf8);
std::string Utf8(const base::Bstr& text);

// A new object of the server.
ComPtr<IWellspring> NewManager();
ComPtr<IMediaSrc> NewSource(_tagMediaSrcType type);
ComPtr<IMediaSrc> NewFile(const std::string& path);
// Pictures of five seconds each, end to end, with the tone under them when
// `music` (AutoRepeat set to `repeat` unless it is negative).
ComPtr<IMediaSrc> NewSlideShow(const std::vector<std::string>& pictures, bool music, int repeat,
                               const std::string& tone = Tone1s());
// Clips of the platform: a picture (five seconds), a transition (one second).
ComPtr<IClip> PhotoClip(const std::string& path);
ComPtr<IClip> TransitionClip();
ComPtr<IMediaSrc> NewTitle(const std::vector<IMediaSrc*>& members);

ComPtr<ITrack> VideoTrack(IMediaSrc* source);
ComPtr<ITrack> AudioTrack(IMediaSrc* source);
// Start and length of every clip of a track, in clip units.
std::vector<std::pair<LONGLONG, LONGLONG>> Clips(ITrack* track);

std::string Id(IMediaSrc* source);
std::string Alias(IMediaSrc* source);
LONGLONG Duration(IMediaSrc* source);
// "start:label" of each chapter.
std::vector<std::string> Chapters(IMediaSrc* source);
std::vector<std::string> ChapterPictures(IMediaSrc* source);

// Width and height of a picture file as ffprobe reads it ("" when it cannot).
std::string ProbeSize(const std::string& path);

// A readable account of a source and everything in it, for comparing models.
std::string Describe(IMediaSrc* source);
std::string Describe(IWellspring* manager);

// The manager's part written under <Project><MediaSources>, as text.
std::u16string WriteProject(IWellspring* manager);
// A new manager that read the part from the text; the Read result in *hr.
ComPtr<IWellspring> ReadProject(const std::u16string& xml, HRESULT* hr, ProjectErrorList* errors = nullptr);
// Reads the part into an existing manager.
HRESULT ReadProjectInto(IWellspring* manager, const std::u16string& xml, ProjectErrorList* errors = nullptr);

} // namespace fixtures
