/*
 * Runs the project commands behind the main menu, the Ctrl keys and the window's hooks: new, open,
 * save, recent list, auto-save and backup restore. Opening or resetting has the window's project
 * host renew the managers, hooks change tracking into them, refills the pages and then points the
 * auto-save at the project's file or at the backup. Edits arrive in OnPartChanged and
 * AfterUndoRedo, which set marks; IsProjectModified weighs the marks, and SaveQuery asks before a
 * project is left. The project globals get new objects at each renewal, so hooks have to be set
 * again after it.
 */
#include "App/ProjectCommands.h"

#include <algorithm>

#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "Project/LatchkitLib.h"
#include "Project/LedgerlyMgr.h"
#include "Project/ProjectFeedback.h"
#include "Project/WellspringMgr.h"
#include "App/MenuStep.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/WString.h"
#include "vcl/Dialogs.h"

using namespace vcl;

namespace app {

namespace {

constexpr char16_t kRecentSection[] = u"Projects";
constexpr int kDefaultAutoSaveMinutes = 5;
// Settings.cpp limits the minutes with a constant of its own that has the same value; both need
// changing together.
constexpr int kMaxAutoSaveMinutes = 30;

String Trimmed(const String& text)
{
    const auto first = text.find_first_not_of(u" \t\r\n");
    // Blank text has to leave here, as substr with npos for its start would throw. For a space, a
    // tab, "A b" and a line feed, first is 2 and the last kept index 4, so 4 - 2 + 1 = 3
    // characters remain.
    if (first == String::npos) return {};
    return text.substr(first, text.find_last_not_of(u" \t\r\n") - first + 1);
}

String LowerCase(String text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
    return text;
}

String ExtensionOf(const String& path)
{
    // The search runs on the file name alone, so a dot in a folder name is not taken for an
    // extension. The result keeps its dot and is lower case: "Trip.v2.ABC" gives ".abc".
    const String name = lx::WideExtractFileName(path);
    const auto dot = name.rfind(u'.');
    return dot == String::npos ? String() : LowerCase(name.substr(dot));
}

// Callers get no result back, so they carry on in the same way whether or not the value was
// stored.
void WriteSetting(const String& section, const String& key, const String& value)
{
    shell::TryWriteSetting(key, [&] { lx::ProgramConfig.WriteString(section, key, value); });
}

void DeleteSetting(const String& section, const String& key)
{
    shell::TryWriteSetting(key, [&] { lx::ProgramConfig.DeleteKey(section, key); });
}

String ProductName()
{
    return lx::ProgramConfig.ReadString(u"Product", u"ProductName", shell::kWorkRootTitle);
}

// The folder the dialog starts in: the one remembered under the key while it
// exists, else the documents folder.
String DialogFolder(const String& key)
{
    const String folder = lx::ProgramConfig.ReadString(u"System", key, u"");
    return !folder.empty() && lx::WideDirectoryExists(folder) ? folder : shell::GetUserDocumentsPath();
}

void RememberFolder(const String& key, const String& file)
{
    WriteSetting(u"System", key, lx::WideExtractFilePath(file));
}

int Ask(TCustomForm* owner, const String& textKey, int kind, int lines)
{
    return shell::AnswerOf(
        shell::ShowMsgBoxFor(owner, lx::Translate(u"INF_INFO"), lx::Translate(textKey), kind, 1, lines));
}

} // namespace

// ---- Recent projects ----

String TRecentProjects::Key(int index)
{
    // One digit is appended, so index 3 gives "Project3" and the scheme holds for indexes 0 to 9.
    return u"Project" + String(1, static_cast<char16_t>(u'0' + index));
}

String TRecentProjects::Entry(int index)
{
    return Trimmed(lx::ProgramConfig.ReadString(kRecentSection, Key(index), u""));
}

void TRecentProjects::Add(const String& path)
{
    if (Trimmed(path).empty() || !lx::WideFileExists(path) ||
        LowerCase(lx::WideExtractFileName(path)) == LowerCase(project::kBackupProjectName))
        return;
    int free = kCount - 1; // with no free slot the oldest entry goes
    // The stored text is compared exactly, case included. A path already listed keeps its slot;
    // moving it up is left to MoveToFront.
    for (int i = 0; i < kCount; ++i)
        if (lx::ProgramConfig.ReadString(kRecentSection, Key(i), u"") == path) return;
    for (int i = 0; i < kCount; ++i)
        if (Entry(i).empty()) {
            free = i;
            break;
        }
    // Copies from the back so that no entry is overwritten before it has moved. With A, B and an
    // empty slot 2, free is 2: B goes to slot 2, A to slot 1 and the new path to slot 0.
    for (int n = free; n > 0; --n)
        WriteSetting(kRecentSection, Key(n), lx::ProgramConfig.ReadString(kRecentSection, Key(n - 1), u""));
    WriteSetting(kRecentSection, Key(0), path);
}

void TRecentProjects::Remove(int index)
{
    if (index < 0 || index >= kCount) return;
    // Each later entry moves down one slot, so removing index 1 from A, B, C leaves A, C. Empty
    // slots are copied as blank values, which the loop at the end deletes.
    for (int i = index; i < kCount - 1; ++i) WriteSetting(kRecentSection, Key(i), Entry(i + 1));
    DeleteSetting(kRecentSection, Key(kCount - 1));
    for (int i = 0; i < kCount; ++i)
        if (Entry(i).empty() && lx::ProgramConfig.ValueExists(kRecentSection, Key(i)))
            DeleteSetting(kRecentSection, Key(i));
}

void TRecentProjects::MoveToFront(int index)
{
    if (index <= 0 || index >= kCount) return;
    // The path is held here because the shift overwrites its slot. With A, B, C and index 2 the
    // slots become C, A, B.
    const String path = lx::ProgramConfig.ReadString(kRecentSection, Key(index), u"");
    for (int n = index; n > 0; --n)
        WriteSetting(kRecentSection, Key(n), lx::ProgramConfig.ReadString(kRecentSection, Key(n - 1), u""));
    WriteSetting(kRecentSection, Key(0), path);
}

String GetBackupPath()
{
    // The documents path is joined without a separator, so it has to end with one. The value is
    // read from the settings at each call, while TProjectCommands keeps the path it got at start
    // in m_backupPath.
    return lx::ProgramConfig.ReadString(
        u"Temp", u"PrjBak", shell::GetUserDocumentsPath() + ProductName() + u"/" + project::kBackupProjectName);
}

int AutoSaveSeconds()
{
    // A positive AutoSaveSeconds wins and is not limited. Otherwise the minutes are held between 1
    // and 30: 45 gives 1800 seconds, 0 gives 60, and with neither key set the result is 300.
    if (const int seconds = lx::ProgramConfig.ReadInteger(u"Option", u"AutoSaveSeconds", 0); seconds > 0)
        return seconds;
    const int minutes = lx::ProgramConfig.ReadInteger(u"Option", u"AutoSaveTime", kDefaultAutoSaveMinutes);
    return std::clamp(minutes, 1, kMaxAutoSaveMinutes) * 60;
}

void ApplyAutoSave(project::TLedgerlyObj& document, const String& path)
{
    document.AutoSavePath = path;
    document.SetAutoSave(path, AutoSaveSeconds());
    // The backup file is written even when the AutoSave option is off; that option decides just
    // for a project with a file of its own.
    document.EnableAutoSave(path == GetBackupPath() || lx::ProgramConfig.ReadBool(u"Option", u"AutoSave", true));
}

// ---- The commands ----

TProjectCommands::TProjectCommands(TDVDFrmMain* window) : TComponent(window), m_window(window)
{
    SetName(u"ProjectCommands");
    // The search for an old backup comes before SetupAutoSave below, which makes the same path the
    // auto-save target; later an old backup could not be told from one written by this run.
    m_backupPath = GetBackupPath();
    m_backupFound = lx::WideFileExists(m_backupPath);
    CreateMainMenu();
    if (!project::LatchkitLib.Load()) shell::LogText(u"The loader module of the program folder could not be loaded");
    CreateManagers();
    m_window->Project().Refill();
    SetupAutoSave(m_backupPath);
    RefreshRecentMenu();
}

TProjectCommands::~TProjectCommands()
{
    // A normal end: the crash-recovery backup is no longer needed. The
    // managers go with the window's project host.
    project::LatchkitLib.Unload();
    if (lx::WideFileExists(m_backupPath)) lx::WideDeleteFile(m_backupPath);
}

// The window's project host owns the managers; a new or opened project
// renews them there, and the commands hook their change tracking in.
void TProjectCommands::CreateManagers()
{
    TProjectHost& host = m_window->Project();
    // Renew replaces the manager objects behind the project globals, so the handlers below must be
    // set after it, and again after each renewal.
    host.Renew();
    host.OnAfterUndoRedo = [this] { AfterUndoRedo(); };
    project::WellspringMgr->OnChange = [this](TObject* sender) { OnPartChanged(sender); };
    const String thumbs = lx::ProgramConfig.ReadString(u"Temp", u"Thumbnail",
                                                       shell::GetUserCachePath() + u"Thumbnail/");
    // The host has already given the sources a thumbnail folder; this one replaces it when it can
    // be created.
    if (shell::ForceFolder(thumbs)) project::WellspringMgr->SetTempPath(thumbs);
    project::TProjectOption& options = project::LedgerlyMgr->Options();
    options.OnChange = [this](TObject* sender) { OnPartChanged(sender); };
    if (options.Option) {
        options.Option->SetVideoStandard(lx::ProgramConfig.ReadInteger(u"Output", u"DVDVideoStandard", 1));
        options.Option->SetPlayMode(lx::ProgramConfig.ReadInteger(u"Output", u"DVDPlayMode", 0));
    }
    // Cleared last, so the defaults just set do not make the fresh project look edited.
    m_optionsEdited = false;
}

// ---- Menu and keys ----

TMenuItem* TProjectCommands::AddItem(TMenuItem* parent, const String& name, const String& caption, TShortCut shortCut,
                                     TNotifyEvent onClick)
{
    auto* item = new TMenuItem(this);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetShortCut(shortCut);
    item->OnClick = std::move(onClick);
    parent->Add(item);
    return item;
}

void TProjectCommands::CreateMainMenu()
{
    m_mainMenu = new TPopupMenu(this);
    m_mainMenu->SetName(u"pmMainMenu");
    TMenuItem* root = m_mainMenu->Items();
    AddItem(root, u"miNewProj", lx::TranslateDef(u"FrmMain_MenuNew", u"&New Project"), ShortCut(u'N', 1u << ssCtrl),
            [this](TObject*) { NewProject(); });
    AddItem(root, u"miOpenProj", lx::TranslateDef(u"FrmMain_MenuOpen", u"&Open Project..."),
            ShortCut(u'O', 1u << ssCtrl), [this](TObject*) { OpenProjectDialog(); });
    TMenuItem* recent = AddItem(root, u"miOpenRecent", lx::TranslateDef(u"FrmMain_MenuRecent", u"Open &Recent"), 0,
                                nullptr);
    // The slots are made once, without text; RefreshRecentMenu fills and shows them. Each handler
    // captures its own i by value, so it opens the entry its slot holds at the time of the click.
    for (int i = 0; i < TRecentProjects::kCount; ++i)
        m_recentItems[i] = AddItem(recent, u"miOpenRecentProj" + String(1, static_cast<char16_t>(u'0' + i)), u"", 0,
                                   [this, i](TObject*) { OpenRecentProject(i); });
    AddItem(root, u"miAddVideo", lx::TranslateDef(u"FrmMain_MenuAddVideo", u"A&dd Videos..."), 0,
            [this](TObject*) { AddVideos(); });
    AddItem(root, u"miSaveProj", lx::TranslateDef(u"FrmMain_MenuSave", u"&Save Project"), ShortCut(u'S', 1u << ssCtrl),
            [this](TObject*) { SaveProject(); });
    AddItem(root, u"miSaveAsProj", lx::TranslateDef(u"FrmMain_MenuSaveAs", u"Save Project &As..."), 0,
            [this](TObject*) { SaveProjectAs(); });
    AddItem(root, u"miLine1", u"-", 0, nullptr);
    AddItem(root, u"miExit", lx::TranslateDef(u"FrmMain_MenuExit", u"E&xit"), 0,
            [this](TObject*) { m_window->Close(); });
}

void TProjectCommands::AddVideos()
{
    // Into the title chosen on the source page, which shows the import.
    project::TFrmMediaSrc* page = m_window->Project().SourcePage();
    if (!page || page->TitleCount() < 1) return;
    m_window->ShowStep(stSource);
    page->ImportFiles();
}

void TProjectCommands::RefreshRecentMenu()
{
    for (int i = 0; i < TRecentProjects::kCount; ++i) {
        const String entry = TRecentProjects::Entry(i);
        m_recentItems[i]->SetCaption(entry);
        m_recentItems[i]->SetVisible(!entry.empty());
    }
}

void TProjectCommands::ShowMainMenu()
{
    if (auto* button = dynamic_cast<TControl*>(m_window->FindComponent(u"BtnMainMenu"))) {
        const POINT p = button->ClientToScreen(POINT{0, button->Height()});
        m_mainMenu->Popup(p.x, p.y);
    }
}

void TProjectCommands::KeyDown(WORD& key, TShiftState shift)
{
    // Ctrl has to be down without Shift or Alt, so Ctrl+Shift+S is passed over. While m_busy is
    // set no command starts, which keeps a key pressed during an open from starting a second one.
    if ((shift & ((1u << ssCtrl) | (1u << ssShift) | (1u << ssAlt))) != (1u << ssCtrl) || m_busy) return;
    switch (key) {
    case u'Z':
    case u'Y':
        // When the host refuses, for example while text is being edited, the key stays set for the
        // handlers that follow.
        if (!m_window->Project().HandleUndoKeys(key, shift)) return;
        break;
    case u'N': NewProject(); break;
    case u'O': OpenProjectDialog(); break;
    case u'S': SaveProject(); break;
    default: return;
    }
    // Zero marks the key as handled; the handler in AttachProjectCommands then skips the window's
    // own keys.
    key = 0;
}

// ---- State ----

bool TProjectCommands::ProjectNamed() const
{
    return project::LedgerlyMgr && project::LedgerlyMgr->Document().ProjectNamed;
}

bool TProjectCommands::IsProjectModified() const
{
    // An edit of the disc options alone counts too: it is part of the file.
    const project::TWellspring* sources = project::WellspringMgr;
    // A mark from the sources or the undo manager is not enough alone: it counts together with an
    // edited or rearranged source or a changed item count. Option edits and a changed menu
    // structure count on their own.
    const bool changed = (sources && sources->Modified) || (project::UndoRedoMgr && project::UndoRedoMgr->IsModified());
    const bool sourcesEdited = sources && (sources->ContentEdited || sources->ItemsRearranged);
    return m_optionsEdited || (changed && (sourcesEdited || HasTitleCountChanged())) || MenuStructureChanged();
}

// Titles and the sources in them: a title or a source added or removed
// changes it, an edit of a source does not.
int TProjectCommands::CountSourceItems() const
{
    IWellspring* sources = project::WellspringMgr ? project::WellspringMgr->SourceManager.Get() : nullptr;
    INT count = 0;
    if (!sources || FAILED(sources->GetMediaSrcCount(&count))) return 0;
    int items = 0;
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IMediaSrc> top;
        com::ComPtr<ITitleSet> title;
        INT members = 0;
        if (FAILED(sources->GetMediaSrc(i, top.Out())) || !top ||
            FAILED(top->QueryInterface(IID_ITitleSet, title.OutVoid())) || !title ||
            FAILED(title->GetMediaSrcCount(&members)))
            continue;
        // The title itself plus its sources: two titles with 3 and 0 sources give 4 + 1 = 5. A
        // title that fails one of the queries above adds nothing.
        items += 1 + members;
    }
    return items;
}

// A project is never empty of titles: one empty title is where it starts.
bool TProjectCommands::HasTitleCountChanged() const
{
    const int count = CountSourceItems();
    // The single empty title of a new project counts 1 and is therefore no change. One title with
    // one source counts 2 and differs from a saved count of 1.
    return count > 1 && count != m_savedItemCount;
}

bool TProjectCommands::MenuStructureChanged() const
{
    const menudesign::TMenuEditor* editor = m_window->MenuStep() ? m_window->MenuStep()->Editor() : nullptr;
    return editor && editor->StructureChanged;
}

void TProjectCommands::MarkSaved()
{
    // Resets what IsProjectModified looks at, so it answers false afterwards. The item count is
    // taken from the sources as they are now, which means a load or refill has to be finished
    // before this call.
    if (project::WellspringMgr) {
        project::WellspringMgr->Modified = false;
        project::WellspringMgr->ItemsRearranged = false;
        project::WellspringMgr->ContentEdited = false;
    }
    m_savedItemCount = CountSourceItems();
    if (m_window->MenuStep())
        if (menudesign::TMenuEditor* editor = m_window->MenuStep()->Editor()) editor->StructureChanged = false;
    m_optionsEdited = false;
}

void TProjectCommands::UpdateCaption()
{
    const String path = ProjectNamed() ? project::LedgerlyMgr->Document().ProjectPath : String();
    m_window->SetCaption(path.empty() ? ProductName() : ProductName() + u" - " + path);
    m_window->Invalidate();
}

void TProjectCommands::OnPartChanged(TObject* sender)
{
    // The globals are null while the host swaps its managers, so a change reported then is
    // ignored.
    if (!project::UndoRedoMgr || !project::LedgerlyMgr) return;
    if (sender == &project::LedgerlyMgr->Options()) {
        project::UndoRedoMgr->Push(project::LedgerlyMgr->Options().OptionData(), true);
        m_optionsEdited = true;
    } else if (project::WellspringMgr && sender == project::WellspringMgr) {
        // The source page records an undo step for each change itself.
        project::WellspringMgr->MenusOutdated = true;
        project::WellspringMgr->Modified = true;
        project::WellspringMgr->ContentEdited = true;
    }
    m_window->UpdateStepButtons();
}

void TProjectCommands::AfterUndoRedo()
{
    const int mask = project::LedgerlyMgr ? project::LedgerlyMgr->Document().GetChangePart() : 0;
    // For a change of the options the undo manager decides: once it reports the saved state again,
    // the mark goes off.
    if (mask & project::CHANGED_OPTIONS) m_optionsEdited = project::UndoRedoMgr->IsModified();
    if ((mask & project::CHANGED_SOURCES) && project::WellspringMgr) project::WellspringMgr->Modified = true;
    m_window->UpdateStepButtons();
}

// ---- Auto-save ----

void TProjectCommands::SetupAutoSave(const String& path)
{
    ApplyAutoSave(project::LedgerlyMgr->Document(), path);
    if (path != m_backupPath && lx::WideFileExists(m_backupPath)) lx::WideDeleteFile(m_backupPath);
}

// ---- Opening ----

bool TProjectCommands::OpenProject(const String& path)
{
    // A call to open, even one that fails, ends the offer to restore the old backup, so
    // OfferBackupRestore stays silent after a start with a project argument.
    m_backupFound = false;
    CreateManagers();
    // The managers are already renewed but not refilled at this point, so a caller that gets false
    // has to reset; ReportOpenFailure does that.
    if (ExtensionOf(path) == kOldProjectExt) return false;
    bool loaded = false;
    try {
        loaded = project::LedgerlyMgr->LoadProject(path);
    } catch (const std::exception& e) {
        shell::LogText(u"OpenProject: " + base::Utf8ToUtf16(e.what()));
        // A load that throws may have filled the managers in part; fresh ones replace them.
        CreateManagers();
        m_window->Project().Refill();
        return false;
    }
    // Refill comes before the saved marks because it can add the first empty title and push the
    // starting undo state; marked earlier, these could look like edits.
    m_window->Project().Refill(loaded);
    project::UndoRedoMgr->SetSaved();
    MarkSaved();
    UpdateCaption();
    m_window->ShowStep(stSource);
    m_window->UpdateStepButtons();
    return loaded;
}

void TProjectCommands::ReportOpenFailure(bool oldFormat)
{
    shell::ShowMsgBox(lx::Translate(u"INF_FullName"),
                      lx::Translate(oldFormat ? u"INF_ProjectDocNotSupport" : u"INF_OpenPrjFailed"), shell::mkInfo, 1,
                      2);
    ResetToNewProject();
}

bool TProjectCommands::OpenAndRecord(const String& path)
{
    if (!OpenProject(path)) {
        ReportOpenFailure(ExtensionOf(path) == kOldProjectExt);
        return false;
    }
    const String opened = project::LedgerlyMgr->Document().ProjectPath;
    TRecentProjects::Add(opened);
    RefreshRecentMenu();
    // A project the document does not report as named has its auto-save go to the backup file, not
    // over the file it came from.
    SetupAutoSave(ProjectNamed() ? opened : m_backupPath);
    return true;
}

void TProjectCommands::ResetToNewProject()
{
    CreateManagers();
    m_window->Project().Refill();
    SetupAutoSave(m_backupPath);
    UpdateCaption();
    m_window->ShowStep(stSource);
    m_window->UpdateStepButtons();
}

void TProjectCommands::NewProject()
{
    if (SaveQuery(u"FrmMain_NewSaveProjHint", 2)) ResetToNewProject();
    m_window->UpdateStepButtons();
}

void TProjectCommands::OpenProjectDialog()
{
    TOpenDialog dialog(this);
    dialog.Filter = kProjectFilter;
    dialog.DefaultExt = String(kProjectExt).substr(1);
    dialog.InitialDir = DialogFolder(u"ProjectHistoryOpenPath");
    if (dialog.Execute() && OpenAfterQuery(dialog.FileName)) RememberFolder(u"ProjectHistoryOpenPath", dialog.FileName);
}

bool TProjectCommands::OpenAfterQuery(const String& path)
{
    return SaveQuery(u"FrmMain_SaveProjHint", 2) && OpenAndRecord(path);
}

void TProjectCommands::OpenRecentProject(int index)
{
    const String path = TRecentProjects::Entry(index);
    if (path.empty() || !SaveQuery(u"FrmMain_SaveProjHint", 2)) return;
    if (!lx::WideFileExists(path)) {
        if (Ask(m_window, u"FrmMain_RemoveRecentProjHint", shell::mkYesNo, 2) == IDYES) {
            TRecentProjects::Remove(index);
            RefreshRecentMenu();
        }
        return;
    }
    if (!OpenProject(path)) {
        ReportOpenFailure(false);
        return;
    }
    SetupAutoSave(path);
    TRecentProjects::MoveToFront(index);
    RefreshRecentMenu();
}

void TProjectCommands::OpenHandedOver(const String& path)
{
    // A request that cannot be served now is dropped; the next one is served.
    if (m_busy || !lx::WideFileExists(path)) return;
    if (ProjectNamed() && LowerCase(path) == LowerCase(project::LedgerlyMgr->Document().ProjectPath)) return;
    // Message boxes and the load can process further window messages, so the mark is set before
    // them: a second hand-over or a command key arriving meanwhile is turned away.
    m_busy = true;
    try {
        if (SaveQuery(u"INF_SavePrjNow", 2)) OpenAndRecord(path);
    } catch (const std::exception& e) {
        shell::LogText(u"Hand-over failed: " + base::Utf8ToUtf16(e.what()));
    }
    m_busy = false;
}

void TProjectCommands::OpenStartupProject(const String& firstArgument)
{
    m_busy = true;
    try {
        // An argument that names no project file is reported as any project
        // that cannot be opened, not passed over in silence.
        if (!firstArgument.empty()) OpenAndRecord(firstArgument);
        // The backup comes after the argument: a project opened above has cleared m_backupFound,
        // so nothing is offered over it.
        OfferBackupRestore();
    } catch (const std::exception& e) {
        shell::LogText(u"Start-up open failed: " + base::Utf8ToUtf16(e.what()));
    }
    m_busy = false;
}

void TProjectCommands::OfferBackupRestore()
{
    if (!m_backupFound || !lx::WideFileExists(m_backupPath)) return;
    m_backupFound = false;
    // No leaves the backup where it is: the next auto-save of the new
    // project takes its place, a normal end of the program removes it.
    if (Ask(m_window, u"FrmMain_RestoreProjHint", shell::mkYesNo, 2) != IDYES) return;
    if (!OpenProject(m_backupPath)) {
        ReportOpenFailure(false);
        return;
    }
    // The restored project has no file yet: it stays unsaved until the
    // person saves it under a name of their choice.
    SetupAutoSave(m_backupPath);
    // OpenProject has just cleared the edit marks; setting this one makes IsProjectModified true,
    // so closing asks for a save.
    m_optionsEdited = true;
    RefreshRecentMenu();
}

// ---- Saving ----

bool TProjectCommands::SaveQuery(const String& textKey, int lines)
{
    if (!IsProjectModified()) return true;
    switch (Ask(m_window, textKey, shell::mkYesNoCancel, lines)) {
    // Yes lets the caller go on just when the save worked and no edit is left; cancelling the save
    // dialog therefore also stops the close or open.
    case IDYES: return SaveProject() && !IsProjectModified();
    case IDNO: return true;
    default: return false;
    }
}

bool TProjectCommands::SaveToFile(const String& path)
{
    // A save that fails keeps the project unsaved and the auto-save target
    // (and so the backup) as it was.
    if (!project::LedgerlyMgr->Document().SaveProject(path)) return false;
    MarkSaved();
    SetupAutoSave(path);
    UpdateCaption();
    TRecentProjects::Add(path);
    RefreshRecentMenu();
    return true;
}

bool TProjectCommands::AskSavePath(String& path)
{
    TSaveDialog dialog(this);
    dialog.Filter = kProjectFilter;
    dialog.DefaultExt = String(kProjectExt).substr(1);
    dialog.Options |= 1u << ofOverwritePrompt;
    dialog.InitialDir = DialogFolder(u"ProjectHistorySavePath");
    if (!dialog.Execute() || Trimmed(dialog.FileName).empty()) return false;
    path = dialog.FileName;
    return true;
}

bool TProjectCommands::SaveProject()
{
    const project::TLedgerlyObj& document = project::LedgerlyMgr->Document();
    // A named project whose file has been moved or deleted goes through Save As instead of being
    // written to the old place.
    if (document.ProjectNamed && lx::WideFileExists(document.ProjectPath)) {
        // The undo manager is asked as well: a change it records but IsProjectModified does not
        // count still gets written.
        if (!IsProjectModified() && !project::UndoRedoMgr->IsModified()) return true;
        return SaveToFile(document.ProjectPath);
    }
    return SaveProjectAs();
}

bool TProjectCommands::SaveProjectAs()
{
    String path;
    if (!AskSavePath(path) || !SaveToFile(path)) return false;
    RememberFolder(u"ProjectHistorySavePath", path);
    return true;
}

bool TProjectCommands::CanClose()
{
    return SaveQuery(u"INF_SavePrjNow", 3);
}

// ---- Hooking in ----

TProjectCommands* AttachProjectCommands(TDVDFrmMain* window)
{
    auto* commands = new TProjectCommands(window);
    window->OnOpenProject = [commands](const String& path) { commands->OpenHandedOver(path); };
    window->OnStartupOpen = [commands](const String& first) { commands->OpenStartupProject(first); };
    window->OnDropProject = [commands](const String& path) { commands->OpenAfterQuery(path); };
    window->OnCloseQuery = [commands](TObject*, bool& canClose) { canClose = commands->CanClose(); };
    // The window's own keys (the menu and help keys) come after the commands'.
    window->OnKeyDown = [commands, windowKeys = window->OnKeyDown](TObject* sender, WORD& key, TShiftState shift) {
        commands->KeyDown(key, shift);
        // KeyDown sets the key to 0 when it has used it. The window's former handler lives on as a
        // copy in the capture, since this handler takes its place.
        if (key && windowKeys) windowKeys(sender, key, shift);
    };
    if (auto* button = dynamic_cast<TControl*>(window->FindComponent(u"BtnMainMenu")))
        button->OnClick = [commands](TObject*) { commands->ShowMainMenu(); };
    return commands;
}

} // namespace app
