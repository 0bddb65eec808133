// The small modal progress window that keeps the person waiting while long
// work runs on a thread of its own: loading a project, importing media files,
// or letting each burner read its disc. The work starts one second after the
// window shows; at most one progress window exists at a time.
//
// The import sorts files into pictures and media by what they are: a file
// counts as a picture only when its extension is a picture's and our picture
// loader decodes it, so an MPEG video (".m2v" and the like) is never routed
// into a slideshow.
#pragma once

#include <functional>
#include <vector>

#include "LxControls/LxBase.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace shell {

using lx::String;

inline constexpr UINT WM_PROJECTLOADED = 0xBA6, WM_FILESLOADED = 0xBA7, WM_CLOSEPROCESS = 0xBA8;
inline constexpr UINT_PTR TIMER_PROCESS_START = 2981, TIMER_PROCESS_PROGRESS = 2985;
// Items one import hands over at most; all pictures of it count as one.
inline constexpr int kImportItemLimit = 98;

enum TProcessMode : int { pmLoadDiscs = 1, pmImportFiles = 2, pmLoadProject = 3 };

bool HasPictureExtension(const String& path);
// A picture extension and a file our picture loader decodes.
bool IsPictureFile(const String& path);

// Called on the loader thread for each file handed over.
using TImportFileEvent = std::function<void(const String& file, bool isPicture)>;
struct TImportResult {
    int Files = 0; // handed over
    int Items = 0; // what counts against kImportItemLimit
    bool Cancelled = false;
    bool OverLimit = false;
};
TImportResult ShowImportProgress(vcl::TCustomForm* owner, const std::vector<String>& files,
                                 const TImportFileEvent& perFile);

// Loads the project on the loader thread; fills the sources it could not find.
using TLoadProjectJob = std::function<bool(const String& path, std::vector<String>& lostSources)>;
// Answers the load's result; lost sources are listed to the person afterwards.
bool ShowLoadProjectProgress(const String& path, const TLoadProjectJob& load);

// Each burner's disc-load job, run one after the other; with none the window
// closes at once.
void ShowDiscLoadProgress(vcl::TCustomForm* owner, const std::vector<std::function<void()>>& jobs);

// The progress window on screen, if any.
vcl::TCustomForm* OpenProgressForm();
// The progress window for the generator of language files.
void RegisterProcessFormResource();

} // namespace shell
