/*
 * Wraps the COM document and its options, and keeps the undo counters. TLedgerly owns one
 * TLedgerlyObj for loading, saving and change flags and one TProjectOption for the disc settings.
 * Both create their COM object through CreateProgramObject, so LatchkitLib has to be loaded before
 * they are constructed. A load passes through TLedgerly to the document, which collects the errors
 * that TLedgerly then reports. TUndoRedoMgr numbers the steps and reaches the document through the
 * global LedgerlyMgr, while a successful save calls back into the global UndoRedoMgr.
 */
#include "Project/LedgerlyMgr.h"

#include <algorithm>

#include "Guarded.h"
#include "LxControls/SysConfigs.h"
#include "Project/LatchkitLib.h"
#include "Project/ProjectFeedback.h"
#include "Scrivel.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"

namespace project {

TLedgerly* LedgerlyMgr = nullptr;
TUndoRedoMgr* UndoRedoMgr = nullptr;

namespace {

constexpr char16_t kLedgerlyModule[] = u"Ledgerly.dll";
constexpr int kDefaultUndoLimit = 30;

String UpperCase(String text)
{
    // Folds only a to z, whatever the locale; a letter such as é keeps its case.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; });
    return text;
}

// Compares the file name alone, ignoring case, so the folder plays no part. The path is converted
// because the base path helpers work on UTF-8.
bool IsBackupProject(const String& path)
{
    const String name = base::Utf8ToUtf16(base::FileNameOf(base::Utf16ToUtf8(path)));
    return UpperCase(name) == UpperCase(kBackupProjectName);
}

// Shown under the language key's heading, or logged when nobody is there to see it.
void ReportLoadErrors(IProjectFeedback* feedback, const String& key, const std::vector<String>& items)
{
    if (items.empty()) return;
    if (feedback) {
        feedback->ShowErrorList(key, items);
        return;
    }
    for (const String& item : items) KvLogF(u"TLedgerly.LoadProject - > %s: %s", key.c_str(), item.c_str());
}

} // namespace

// ---------------------------------------------------------------- document

TLedgerlyObj::TLedgerlyObj()
{
    if (!Init()) KvLog(u"TLedgerlyObj.Create - > Init Failed   ");
}

// Refuses to run again once the document exists. Ledgerly and ErrorHandler are further interfaces
// of the same COM object. If one of them is lacking, Init fails but ProjectDoc stays set, so the
// methods test the pointer they use.
bool TLedgerlyObj::Init()
{
    if (ProjectDoc || Ledgerly) return false;
    if (FAILED(CreateProgramObject(kLedgerlyModule, CLSID_LedgerlyObj, IID_IProjectDoc, ProjectDoc.OutVoid())) ||
        !ProjectDoc) {
        ProjectDoc.Reset();
        return false;
    }
    ProjectDoc->QueryInterface(IID_ILedgerly, Ledgerly.OutVoid());
    ProjectDoc->QueryInterface(IID_IErrorHandler, ErrorHandler.OutVoid());
    return Ledgerly && ErrorHandler;
}

bool TLedgerlyObj::AddProjectData(IProjectData* part)
{
    if (!Ledgerly || !part) return false;
    return SUCCEEDED(Guarded(u"TLedgerlyObj.AddProjectData", [&] { return Ledgerly->AddProjectData(part); }));
}

bool TLedgerlyObj::UndoOperation(int step)
{
    if (!Ledgerly) return false;
    return SUCCEEDED(Guarded(u"TLedgerlyObj.UndoOperation", [&] { return Ledgerly->UndoOperation(step); }));
}

bool TLedgerlyObj::RedoOperation(int step)
{
    if (!Ledgerly) return false;
    return SUCCEEDED(Guarded(u"TLedgerlyObj.RedoOperation", [&] { return Ledgerly->RedoOperation(step); }));
}

bool TLedgerlyObj::SaveProject(const String& path)
{
    base::Bstr file(path);
    if (!ProjectDoc ||
        FAILED(Guarded(u"TLedgerlyObj.SaveProject", [&] { return ProjectDoc->SaveProject(file.Get()); }))) {
        if (IProjectFeedback* feedback = ProjectFeedback()) feedback->ShowNotice(u"INF_SaveProjectFailed", path);
        return false;
    }
    // Name, path and saved mark change only after the write succeeded, so a failed save leaves
    // them as they were.
    ProjectNamed = true;
    ProjectPath = path;
    if (UndoRedoMgr) UndoRedoMgr->SetSaved();
    return true;
}

bool TLedgerlyObj::SetAutoSave(const String& path, int seconds)
{
    if (!ProjectDoc) return false;
    base::Bstr file(path);
    return SUCCEEDED(
        Guarded(u"TLedgerlyObj.SetAutoSave", [&] { return ProjectDoc->SetAutoSave(file.Get(), seconds); }));
}

bool TLedgerlyObj::EnableAutoSave(bool on)
{
    if (!ProjectDoc) return false;
    // Uses the values of COM's VARIANT_BOOL, where true is -1 and not 1.
    return SUCCEEDED(Guarded(u"TLedgerlyObj.EnableAutoSave", [&] { return ProjectDoc->EnableAutoSave(on ? -1 : 0); }));
}

// Appends to both lists without clearing them, and only after a successful load. On failure
// ProjectNamed drops to false while ProjectPath keeps its old value.
bool TLedgerlyObj::LoadProject(const String& path, std::vector<String>& lostFiles, std::vector<String>& unreadMenuItems)
{
    base::Bstr file(path);
    if (!ProjectDoc ||
        FAILED(Guarded(u"TLedgerlyObj.LoadProject", [&] { return ProjectDoc->LoadProject(file.Get()); }))) {
        ProjectNamed = false;
        return false;
    }
    // A loaded backup counts as unnamed, although ProjectPath points to it.
    ProjectNamed = !IsBackupProject(path);
    ProjectPath = path;
    CollectLostFiles(lostFiles);
    CollectErrors(PROJECT_ERROR_MENU_VALUE, unreadMenuItems);
    return true;
}

void TLedgerlyObj::CollectLostFiles(std::vector<String>& lostFiles)
{
    // Files that are missing stay in the project; files that are no longer
    // media are left out of it by the media source manager. The user hears
    // of both.
    for (const LONG code : {PROJECT_ERROR_FILE_MISSING, PROJECT_ERROR_SOURCE_UNREADABLE})
        CollectErrors(code, lostFiles);
}

// Reads the texts stored under one code, then clears that code so they are not left over for the
// next load. An entry whose text can't be read is skipped; the others still arrive.
void TLedgerlyObj::CollectErrors(LONG code, std::vector<String>& paths)
{
    if (!ErrorHandler) return;
    LONG count = 0;
    if (SUCCEEDED(Guarded(u"TLedgerlyObj.LoadProject.GetErrorCount",
                          [&] { return ErrorHandler->GetErrorCount(code, &count); }))) {
        for (LONG i = 0; i < count; ++i) {
            base::Bstr text;
            if (SUCCEEDED(Guarded(u"TLedgerlyObj.LoadProject.GetErrorText",
                                  [&] { return ErrorHandler->GetErrorText(code, static_cast<INT>(i), text.Out()); })))
                paths.push_back(text.Str());
        }
    }
    Guarded(u"TLedgerlyObj.LoadProject.ClearErrors", [&] { return ErrorHandler->ClearErrors(code); });
}

// A failed query counts as changed, so an error can't hide a change from the caller.
bool TLedgerlyObj::ChangedPart(_tagProjectDataType type, const char16_t* what)
{
    LONG changed = 0;
    if (!Ledgerly || FAILED(Guarded(what, [&] { return Ledgerly->GetChangePart(type, &changed); }))) return true;
    return changed != 0;
}

// Builds a bit mask from separate queries. MenuStepActive decides between sources and menu, so one
// call reports at most one of them, while options are asked for either way. Sources and options
// changed outside the menu step give CHANGED_SOURCES | CHANGED_OPTIONS. SourcesChanged is set here
// but not reset when a later call finds nothing.
int TLedgerlyObj::GetChangePart()
{
    if (!Ledgerly) return 0;
    int mask = 0;
    if (!MenuStepActive && ChangedPart(PDT_WELLSPRING, u"TLedgerlyObj.GetChangePart.PDT_WELLSPRING")) {
        mask |= CHANGED_SOURCES;
        SourcesChanged = true;
    }
    if (ChangedPart(PDT_OPTION, u"TLedgerlyObj.GetChangePart.PDT_OPTION")) mask |= CHANGED_OPTIONS;
    if (MenuStepActive && ChangedPart(PDT_MENUMGR, u"TLedgerlyObj.GetChangePart.PDT_MENUMGR")) mask |= CHANGED_MENU;
    return mask;
}

// ---------------------------------------------------------------- options

TProjectOption::TProjectOption()
{
    if (!Init()) KvLog(u"TProjectOption.Create - > Init Failed      ");
}

bool TProjectOption::Init()
{
    if (Option || m_data) return false;
    if (FAILED(CreateProgramObject(kLedgerlyModule, CLSID_ProjectOptionObj, IID_IProjectOption, Option.OutVoid())) ||
        !Option) {
        Option.Reset();
        return false;
    }
    Option->QueryInterface(IID_IProjectData, m_data.OutVoid());
    return static_cast<bool>(m_data);
}

// Shared path of the INT getters; getter picks the interface method. The answer goes through a
// local, so value stays untouched when the call fails.
bool TProjectOption::Query(HRESULT (IProjectOption::*getter)(INT*), const char16_t* what, int& value) const
{
    INT read = 0;
    if (!Option || FAILED(Guarded(what, [&] { return (Option.Get()->*getter)(&read); }))) return false;
    value = read;
    return true;
}

bool TProjectOption::QueryAspect(int& value) const
{
    return Query(&IProjectOption::GetAspect, u"TProjectOption.GetAspect", value);
}
bool TProjectOption::QueryQuality(int& value) const
{
    return Query(&IProjectOption::GetQuality, u"TProjectOption.GetQuality", value);
}
bool TProjectOption::QueryVideoStandard(int& value) const
{
    return Query(&IProjectOption::GetVideoStandard, u"TProjectOption.GetVideoStandard", value);
}
bool TProjectOption::QueryPlayMode(int& value) const
{
    return Query(&IProjectOption::GetPlayMode, u"TProjectOption.GetPlayMode", value);
}

// Returns 0 on failure, which can't be told from a real 0; QueryAspect keeps the two apart. The
// three getters below work the same way.
int TProjectOption::GetAspect() const
{
    int value = 0;
    return QueryAspect(value) ? value : 0;
}
int TProjectOption::GetQuality() const
{
    int value = 0;
    return QueryQuality(value) ? value : 0;
}
int TProjectOption::GetVideoStandard() const
{
    int value = 0;
    return QueryVideoStandard(value) ? value : 0;
}
int TProjectOption::GetPlayMode() const
{
    int value = 0;
    return QueryPlayMode(value) ? value : 0;
}

String TProjectOption::GetVolumeLabel() const
{
    if (!Option) return {};
    base::Bstr label;
    if (FAILED(Guarded(u"TProjectOption.GetVolumeLabel", [&] { return Option->GetVolumeLabel(label.Out()); })))
        return {};
    return label.Str();
}

bool TProjectOption::GetDiscType(int& value) const
{
    return Query(&IProjectOption::GetDiscType, u"TProjectOption.GetDiscType", value);
}

bool TProjectOption::Set(HRESULT (IProjectOption::*setter)(INT), const char16_t* what, int value)
{
    return Option && SUCCEEDED(Guarded(what, [&] { return (Option.Get()->*setter)(value); }));
}

void TProjectOption::FireChange()
{
    if (OnChange) OnChange(this);
}

bool TProjectOption::TrySetAspect(int value)
{
    const bool ok = Set(&IProjectOption::SetAspect, u"TProjectOption.SetAspect", value);
    if (ok) FireChange();
    return ok;
}

bool TProjectOption::TrySetQuality(int value)
{
    const bool ok = Set(&IProjectOption::SetQuality, u"TProjectOption.SetQuality", value);
    if (ok) FireChange();
    return ok;
}

bool TProjectOption::SetVolumeLabel(const String& label)
{
    base::Bstr text(label);
    const bool ok = Option && SUCCEEDED(Guarded(u"TProjectOption.SetVolumeLabel",
                                                [&] { return Option->SetVolumeLabel(text.Get()); }));
    if (ok) FireChange();
    return ok;
}

bool TProjectOption::SetDiscType(int value)
{
    const bool ok = Set(&IProjectOption::SetDiscType, u"TProjectOption.SetDiscType", value);
    FireChange();
    return ok;
}

// ---------------------------------------------------------------- the project manager

TLedgerly::TLedgerly() : m_options(std::make_unique<TProjectOption>()), m_document(std::make_unique<TLedgerlyObj>())
{
    KvLog(u"TLedgerly.Create - > OK ");
}

TLedgerly::~TLedgerly()
{
    // Explicit resets fix the order, document before options, whatever order the members are
    // declared in.
    m_document.reset();
    m_options.reset();
    KvLog(u"TLedgerly.Free - > OK");
}

void TLedgerly::AddProjectData(IProjectData* part)
{
    if (part) m_document->AddProjectData(part);
}

bool TLedgerly::LoadProject(const String& path)
{
    std::vector<String> lostFiles, unreadMenuItems;
    // The closure refers to locals of this method, so RunProjectLoad has to be done with it before
    // returning. The outcome travels through LoadResult because the closure returns nothing.
    const auto load = [&] { m_document->LoadResult = m_document->LoadProject(path, lostFiles, unreadMenuItems); };
    IProjectFeedback* feedback = ProjectFeedback();
    if (feedback) {
        feedback->RunProjectLoad(path, load);
    } else {
        load();
    }
    // Menu items are no source files: they get a list of their own.
    ReportLoadErrors(feedback, u"INF_LostSource", lostFiles);
    ReportLoadErrors(feedback, u"INF_MenuItemsUnread", unreadMenuItems);
    // Fires for a failed load too; the handler gets the outcome as its argument.
    if (OnLoaded) OnLoaded(m_document->LoadResult);
    return m_document->LoadResult;
}

// ---------------------------------------------------------------- undo and redo

TUndoRedoMgr::TUndoRedoMgr()
{
    KvLog(u"UndoRedoMgr.Create - > OK");
}

TUndoRedoMgr::~TUndoRedoMgr()
{
    KvLog(u"UndoRedoMgr.Free - > OK");
}

int TUndoRedoMgr::UndoLimit()
{
    // A limit below 1 would keep no step at all: every undo would find
    // Bottom at Current.
    return std::max(1, lx::ProgramConfig.ReadInteger(u"Option", u"UndoLimit", kDefaultUndoLimit));
}

// Numbers a step and tells the part. With advance false the part joins the current step, so
// several parts can share one number. Bottom is where undo stops: with a limit of 30, a push to
// step 31 lifts it to at least 1, leaving 30 steps. It does not sink here again, even if the
// configured limit grows.
void TUndoRedoMgr::Push(IProjectData* part, bool advance)
{
    const int limit = UndoLimit();
    if (advance) ++Current;
    if (Current - limit > 0) Bottom = std::max(Bottom, Current - limit);
    // A push ends the redo branch, since Redo stops at Top.
    Top = Current;
    if (part) Guarded(u"UndoRedoMgr.Push", [&] { return part->PushOperation(Current, Bottom); });
}

// Current is the step to take back, so the document gets it before the count drops. With Bottom 1
// and Current 3, two undos pass 3 and 2; a third returns at once.
void TUndoRedoMgr::Undo()
{
    if (Bottom >= Current) return;
    if (LedgerlyMgr) LedgerlyMgr->Document().UndoOperation(Current);
    --Current;
    if (OnUndo) OnUndo();
}

// Mirror of Undo: the count rises first, so a step taken back as 3 is passed as 3 again.
void TUndoRedoMgr::Redo()
{
    if (Current < Bottom || Current >= Top) return;
    ++Current;
    if (LedgerlyMgr) LedgerlyMgr->Document().RedoOperation(Current);
    if (OnRedo) OnRedo();
}

void TUndoRedoMgr::ResetOperation(IProjectData* part)
{
    if (part) Guarded(u"UndoRedoMgr.ResetOperation", [&] { return part->ResetOperation(); });
}

} // namespace project
