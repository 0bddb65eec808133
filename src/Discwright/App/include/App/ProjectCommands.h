// The project commands of the main window: new, open, save, save as, the
// five recent projects, the question whether to save before a project is
// replaced or the program closes, undo and redo keys, projects handed over
// by a second start, auto-save and the crash-recovery backup.
//
// The commands own the project's managers (LedgerlyMgr, WellspringMgr,
// UndoRedoMgr of the project library): every new or opened project gets
// fresh ones. While a project has no file of its own it is auto-saved into
// the backup file; the backup is deleted when the program ends normally or
// the project gets a file, so it survives only a crash and is offered for
// restoring at the next start.
#pragma once

#include <vector>

#include "App/MainForm.h"
#include "vcl/Menus.h"

namespace app {

// The project file's extension, the older format's (refused) and the
// dialogs' filter.
inline constexpr char16_t kProjectExt[] = u".vdw";
inline constexpr char16_t kOldProjectExt[] = u".dwo";
inline constexpr char16_t kProjectFilter[] = u"Project file(*.vdw)|*.vdw";

// The recent projects: [Projects] Project0 (newest) to Project4 of the
// program's settings; a missing or blank key is a free slot.
class TRecentProjects {
public:
    static constexpr int kCount = 5;
    static String Key(int index);
    // The entry, empty for a free slot.
    static String Entry(int index);
    // Puts an existing project file first. The backup, blank paths, missing
    // files and a path already listed change nothing; a full list drops its
    // oldest entry.
    static void Add(const String& path);
    // Closes the gap: the entries after it move up.
    static void Remove(int index);
    // Moves the entry to the front, the ones before it one place down.
    static void MoveToFront(int index);
};

// [Temp] PrjBak, by default the product's work folder + "ProjectBak.vdw".
String GetBackupPath();
// The auto-save period: [Option] AutoSaveTime minutes (default 5, 1 to 30);
// [Option] AutoSaveSeconds, when set, gives it in seconds instead.
int AutoSaveSeconds();
// Points the document's auto-save at `path` with the settings' period and
// switch ([Option] AutoSave). The backup (GetBackupPath) is always written:
// it is the only copy a crash would leave of a project without a file.
void ApplyAutoSave(project::TLedgerlyObj& document, const String& path);

class TProjectCommands : public vcl::TComponent {
public:
    // Made by the window's owner after the window; freed with the window.
    explicit TProjectCommands(TDVDFrmMain* window);
    ~TProjectCommands() override;

    void NewProject();
    void OpenProjectDialog();
    // True when the project was written (or needed no writing: named,
    // its file there, nothing changed).
    bool SaveProject();
    bool SaveProjectAs();
    void OpenRecentProject(int index);
    // A project chosen in the open dialog or dropped on the window: after
    // the save question; true when opened.
    bool OpenAfterQuery(const String& path);
    // A project handed over by a second start or named on the command line:
    // after the save question.
    void OpenHandedOver(const String& path);
    // The work of the first show: the command line's project, then the
    // offer to restore the backup a crash left.
    void OpenStartupProject(const String& firstArgument);
    // Before the window closes: false keeps it open.
    bool CanClose();

    bool IsProjectModified() const;
    bool ProjectNamed() const;
    const String& BackupPath() const { return m_backupPath; }
    vcl::TPopupMenu* MainMenu() const { return m_mainMenu; }
    // Replaces the managers with fresh ones for an empty project.
    void ResetToNewProject();
    // The main menu under its button; the window's keys (Ctrl+Z, Ctrl+Y,
    // Ctrl+N, Ctrl+O, Ctrl+S).
    void ShowMainMenu();
    void KeyDown(WORD& key, vcl::TShiftState shift);

private:
    void CreateManagers();
    void CreateMainMenu();
    vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, const String& name, const String& caption, vcl::TShortCut shortCut,
                            vcl::TNotifyEvent onClick);
    void RefreshRecentMenu();
    void AddVideos();

    // Asks whether to save a modified project first; true to go ahead.
    // Cancel, a box that was not shown, and Yes without a save all stop.
    bool SaveQuery(const String& textKey, int lines);
    bool SaveToFile(const String& path);
    bool AskSavePath(String& path);
    bool OpenProject(const String& path);
    // Opens after the question and reports a failure; true when opened.
    bool OpenAndRecord(const String& path);
    void ReportOpenFailure(bool oldFormat);
    void MarkSaved();
    int CountSourceItems() const;
    bool HasTitleCountChanged() const;
    bool MenuStructureChanged() const;
    void SetupAutoSave(const String& path);
    void OfferBackupRestore();
    void OnPartChanged(vcl::TObject* sender);
    void AfterUndoRedo();
    void UpdateCaption();

    TDVDFrmMain* m_window;
    vcl::TPopupMenu* m_mainMenu = nullptr;
    vcl::TMenuItem* m_recentItems[TRecentProjects::kCount] = {};
    String m_backupPath;
    bool m_backupFound = false;
    bool m_optionsEdited = false;
    int m_savedItemCount = 0; // titles and their sources when last saved or opened
    bool m_busy = false;
};

// Makes the project commands of the window and hooks them in: the main
// menu button, the keys, the close question, the start-up and hand-over.
TProjectCommands* AttachProjectCommands(TDVDFrmMain* window);

} // namespace app
