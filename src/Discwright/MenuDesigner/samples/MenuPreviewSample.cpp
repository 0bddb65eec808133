/*
 * Renders one clip with ffmpeg, adds one media source on it for each entry of chapterCounts, and
 * has a menu manager create pages from the Ocean template over those sources. The steps depend on
 * each other in that order, and Make() stops at the first one it finds failed. The outcome is
 * carried by m_menus alone, which is what Ready() tests.
 */
#include "MenuPreviewSample.h"

#include "Latchkit.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/WString.h"
#include "com/Module.h"

namespace menudesign::sample {

namespace {

base::Bstr Text(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

// True needs both a non-negative result and a filled pointer, so callers can use `out` without
// testing it again.
template <typename T>
bool MakeSource(REFCLSID clsid, REFIID iid, com::ComPtr<T>& out)
{
    return com::CreateFromModule(base::ProgramFolder() + "/Wellspring.so", clsid, nullptr, iid, out.OutVoid()) >= 0 &&
           out;
}

} // namespace

TMenuPreviewProject::TMenuPreviewProject(const std::string& folder, const std::vector<int>& chapterCounts)
{
    // The last steps of Make() can fail after m_menus has been filled, so it is emptied here;
    // otherwise Ready() would report a half-made project. m_sources may stay set after a failure.
    if (!Make(folder, chapterCounts)) m_menus.Reset();
}

bool TMenuPreviewProject::Make(const std::string& folder, const std::vector<int>& chapterCounts)
{
    // Small and short: the engine decodes it while the preview plays.
    const std::string clip = folder + "/clip.mp4";
    const base::ProcessResult ffmpeg = base::RunProcess(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-f", "lavfi",
         "-i", "sine=frequency=440:duration=3", "-pix_fmt", "yuv420p", "-shortest", clip});
    if (!ffmpeg.started || ffmpeg.exitCode != 0) return false;
    if (!MakeSource(CLSID_WellspringObj, IID_IWellspring, m_sources)) return false;
    m_sources->SetTempPath(Text(folder + "/").Get());
    for (size_t t = 0; t < chapterCounts.size(); ++t) {
        com::ComPtr<IMediaSrc> source;
        com::ComPtr<IFileSrc> file;
        // Each title gets a source object of its own although all read the same clip, because
        // alias and chapters are set per source.
        if (!MakeSource(CLSID_FileSrcObj, IID_IMediaSrc, source) || source.As(IID_IFileSrc, file) < 0 ||
            file->LoadFile(Text(clip).Get()) < 0)
            return false;
        source->SetAlias(Text("Title " + std::to_string(t + 1)).Get());
        // Clearing first makes the count depend on chapterCounts alone: an entry of 3 gives
        // chapters at 0, 1000 and 2000.
        source->DeleteAllChapter();
        for (int c = 0; c < chapterCounts[t]; ++c) source->AddChapter(c * 1000);
        // AddMediaSrc() takes an array and a count, so the address of this one pointer serves as
        // an array of one.
        IMediaSrc* one = source.Get();
        if (m_sources->AddMediaSrc(&one, 1) < 0) return false;
    }
    com::ComPtr<IMenuTemplate> menuTemplate;
    if (LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuTemplate, IID_IMenuTemplate, menuTemplate.OutVoid()) < 0 ||
        menuTemplate->LoadFromFile(Text(base::ProgramFolder() + "/Templates/Ocean/Template.ini").Get()) < 0)
        return false;
    return LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuMgr, IID_IMenuMgr, m_menus.OutVoid()) >= 0 &&
           m_menus->SetSourceManager(m_sources.Get()) >= 0 && m_menus->CreatePages(menuTemplate.Get(), 0, 0, 0) >= 0;
}

} // namespace menudesign::sample
