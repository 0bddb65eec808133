/*
 * Wraps the COM source manager from Wellspring.dll and reports the outcome of its calls through
 * optional callbacks and the log. Construction obtains the manager and its project data interface.
 * The move and delete operations consume title lists filled beforehand, and all pass through
 * ApplyToTitles, which empties the list, makes the call and then notifies. Methods that need the
 * manager check for it first, so a failed creation leaves an object whose operations do nothing.
 */
#include "Project/WellspringMgr.h"

#include <algorithm>

#include "Guarded.h"
#include "Project/LatchkitLib.h"
#include "Scrivel.h"
#include "base/Bstr.h"

namespace project {

TWellspring* WellspringMgr = nullptr;

namespace {

constexpr char16_t kManagerModule[] = u"Wellspring.dll";

// The pointers are borrowed without adding references, so the ComPtr vector must outlive the
// returned array.
std::vector<IMediaSrc*> RawArray(const std::vector<com::ComPtr<IMediaSrc>>& titles)
{
    std::vector<IMediaSrc*> array;
    array.reserve(titles.size());
    for (const auto& title : titles) array.push_back(title.Get());
    return array;
}

} // namespace

// A failed Init is only logged, not thrown. The photo factory exists either way, so
// CreatePhotoResource does not depend on the manager.
TWellspring::TWellspring() : SourceFactory(std::make_unique<TSourceFactory>())
{
    KvLog(Init() ? u"Wellspring.Create - > OK" : u"Wellspring.Create - > Failed");
}

TWellspring::~TWellspring()
{
    // Explicit resets release everything before the log line is written; left to the member
    // destructors, that would happen after it.
    ProjectData.Reset();
    SourceManager.Reset();
    SourceFactory.reset();
    KvLog(u"Wellspring.Free - > OK  ");
}

bool TWellspring::Init()
{
    // A success code with a null pointer counts as failure too.
    if (FAILED(CreateProgramObject(kManagerModule, CLSID_WellspringObj, IID_IWellspring, SourceManager.OutVoid())) ||
        !SourceManager) {
        SourceManager.Reset();
        return false;
    }
    // If only this step fails, Init returns false but SourceManager stays set, so the methods that
    // test it alone still make their calls.
    if (FAILED(Guarded(u"TWellspring.Init.QueryInterface",
                       [&] { return SourceManager->QueryInterface(IID_IProjectData, ProjectData.OutVoid()); })))
        ProjectData.Reset();
    return static_cast<bool>(ProjectData);
}

bool TWellspring::SetTempPath(const String& folder)
{
    if (!SourceManager) return false;
    String withSeparator = folder;
    // A missing separator is added as a forward slash, so C:\Temp becomes C:\Temp/. An empty
    // folder is passed on empty.
    if (!withSeparator.empty() && withSeparator.back() != u'/' && withSeparator.back() != u'\\') withSeparator += u'/';
    base::Bstr path(withSeparator);
    return SUCCEEDED(Guarded(u"TWellspring.SetTempPath", [&] { return SourceManager->SetTempPath(path.Get()); }));
}

bool TWellspring::AddTitleInMediaMgr(IMediaSrc* title)
{
    if (!SourceManager || !title) return false;
    IMediaSrc* array[] = {title};
    if (FAILED(Guarded(u"TWellspring.AddTitleInMediaMgr", [&] { return SourceManager->AddMediaSrc(array, 1); }))) {
        CallFailed();
        return false;
    }
    KvLog(u"TWellspring.AddTitleInMediaMgr -> Succeeded");
    return true;
}

std::unique_ptr<TPhotoResource> TWellspring::CreatePhotoResource(const String& path) const
{
    return SourceFactory ? SourceFactory->CreatePhotoResource(path) : nullptr;
}

void TWellspring::ApplyToTitles(std::vector<com::ComPtr<IMediaSrc>>& titles, const char16_t* operation,
                                const std::function<HRESULT(IMediaSrc** array, INT count)>& call)
{
    std::vector<com::ComPtr<IMediaSrc>> taken;
    // Swapping first empties the member list whatever follows, even with no manager or a failed
    // call, so a selection is never applied twice. The local copy holds the references until the
    // callbacks have returned.
    taken.swap(titles);
    if (!SourceManager || taken.empty()) return;
    std::vector<IMediaSrc*> array = RawArray(taken);
    if (FAILED(Guarded(operation, [&] { return call(array.data(), static_cast<INT>(array.size())); }))) {
        CallFailed();
        return;
    }
    Changed();
    KvLogF(u"%s - > Succeede", operation);
}

void TWellspring::SetMoveTitleSet(IMediaSrc* target, bool insertBefore)
{
    // A null target cancels the pending move and notifies nobody.
    if (!target) {
        TitlesToMove.clear();
        return;
    }
    ApplyToTitles(TitlesToMove, u"TWellspring.SetMoveTitleSet", [&](IMediaSrc** array, INT count) {
        return SourceManager->MoveMediaSrc(array, count, target, insertBefore ? 0 : 1);
    });
}

void TWellspring::StepMoveTitleSet()
{
    // Moving down, the last title moves first so that each finds its place free.
    if (MoveStep != -1) std::reverse(TitlesToMove.begin(), TitlesToMove.end());
    const INT step = MoveStep;
    ApplyToTitles(TitlesToMove, u"TWellspring.SetMoveTitleSet",
                  [&](IMediaSrc** array, INT count) { return SourceManager->StepMoveMediaSrc(array, count, step); });
}

void TWellspring::DeleteSelectTitleset()
{
    ApplyToTitles(TitlesToDelete, u"TWellspring.DeleteSelectTitleset",
                  [&](IMediaSrc** array, INT count) { return SourceManager->RemoveMediaSrc(array, count); });
}

void TWellspring::Changed()
{
    if (OnChange) OnChange(this);
}

void TWellspring::CallFailed()
{
    if (OnCallFailed) OnCallFailed(this);
}

} // namespace project
