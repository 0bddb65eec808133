// What every object of the server shares: the project's lock, the thumbnail
// folder, the error list, the editing-platform service with its listener, and
// the debug print of the undo operations.
#pragma once

#include <string>
#include <string_view>

#include "Corvanta.h"
#include "Wellspring.h"
#include "com/ComPtr.h"

namespace wellspring {

using ScopedLock = CSingleLock<ProjectLock>;

ProjectLock* SharedLock();
void SetSharedLock(ProjectLock* lock);

std::u16string ThumbnailFolder();
void SetThumbnailFolder(std::u16string folder);

void SetErrorList(ProjectErrorList* errors);
// Appends {code, path, text} to the error list once (nothing without a list).
void ReportError(LONG code, std::u16string_view path, std::u16string_view text);
inline void ReportMissingFile(std::u16string_view path)
{
    ReportError(PROJECT_ERROR_FILE_MISSING, path, {});
}

// The platform service, shared by every source: each holder counts once, and
// the last one to let go releases it with its listener.
class ServiceHold {
public:
    ServiceHold() = default;
    ServiceHold(const ServiceHold&) = delete;
    ServiceHold& operator=(const ServiceHold&) = delete;
    ~ServiceHold();
    // The service (made with its listener when no source holds it); null when
    // the platform cannot make it.
    ICorvanta* Get();
    // A new empty program of the service, or null.
    com::ComPtr<IProgram> CreateProgram();

private:
    bool m_held = false;
};

// Formats into the module's 1024-character buffer and sends it to the
// debugger output with a line end; the length written.
int DebugPrint(const WCHAR* format, ...);

// Duration of a stream in ms (seconds × 1000 + 0.5, truncated); 0 when it
// cannot be read.
LONGLONG StreamDurationMs(IMediaStream* stream);

// Copies a decoder's format record into one the source owns. The decoder's
// stream information is made afresh for each call and freed with its last
// reference, so a pointer into it must not outlive the call; a source hands
// out its own copy instead, valid as long as the source. False (the record
// unchanged) when the decoder is null or describes nothing.
bool CopyAudioFormat(IMediaStream* decoder, AudioFormat& record);
bool CopyVideoFormat(IMediaStream* decoder, VideoFormat& record);

// Track 0 of a program's video or audio track list.
HRESULT VideoTrackOf(IProgram* program, ITrack** track);
HRESULT AudioTrackOf(IProgram* program, ITrack** track);
// Removes clip 0 until the track holds none.
void EmptyTrack(ITrack* track);
INT ClipCount(ITrack* track);
// Copies of every clip of `from`, added to `to` at the same starts.
HRESULT CopyClips(ITrack* from, ITrack* to);

} // namespace wellspring
