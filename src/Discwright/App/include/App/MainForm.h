// The program's main window: its own caption band and frame drawn from the
// skin item "MainForm", the four workflow steps with their buttons, the
// frame buttons, the work after the first show and the hand-over messages of
// a second start. Each step's page is made by a factory the program
// registers (SetStepPage); a step without one shows the window's own
// background.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "App/ProjectHost.h"
#include "App/Startup.h"
#include "LiveUpdate/LiveUpdateCheck.h"
#include "LxControls/SkinForm.h"
#include "LxControls/LxButtons.h"
#include "Shell/MainWindow.h"
#include "vcl/Menus.h"

namespace liveupdate {
class TUpdateChecker;
class TUpdateSettings;
} // namespace liveupdate

namespace app {

class TFrmMenuStep;

enum TStep : int { stSource = 0, stMenu = 1, stPreview = 2, stBurn = 3 };
inline constexpr int kStepCount = 4;

inline constexpr UINT WM_STARTUPOPEN = 0x7EE;
inline constexpr UINT WM_CHECKUPDATE = 7350;

// How a step's page is made and kept. A page is a form the window parents
// into its page area: a shell::TStepPageForm, whose window is a child window. RecreateOnVisit pages (the preview) are
// freed whenever another step is chosen.
struct TStepPage {
    std::function<vcl::TCustomForm*(vcl::TCustomForm* mainWindow)> Create;
    bool RecreateOnVisit = false;
    // Runs before the page shows, every time its step is chosen.
    std::function<void(vcl::TCustomForm* page)> BeforeShow;
};

// The burners are listed once per run on a worker thread; the window waits
// for the list a bounded time (kBurnerWait at a time, with the notice
// between waits) and goes on without burners when the person cancels.
inline constexpr DWORD kBurnerWaitMs = 20000;

class TDVDFrmMain : public lx::TSkinForm, public shell::IMainWindow {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDVDFrmMain(vcl::TComponent* owner);
    ~TDVDFrmMain() override;

    // The program registers each step's page before the window is made.
    static void SetStepPage(TStep step, TStepPage page);
    // The work that lists the burners (on the worker thread); none: no burners.
    static void SetBurnerEnumeration(std::function<void()> enumerate);
    // Where a project handed over by a second start (or named on the command
    // line) goes.
    std::function<void(const String& path)> OnOpenProject;
    // The work of the first show, with the command line's first argument;
    // without it that argument goes to OnOpenProject.
    std::function<void(const String& firstArgument)> OnStartupOpen;
    // Where a project file dropped on the window goes (after the question
    // whether to save the open one).
    std::function<void(const String& path)> OnDropProject;

    // The live update in mode 0 (automatic: only when due, the dialog
    // hidden until it has something to offer) or 1 (manual), with the
    // program's settings and "LiveUpdate.ini" beside the program.
    void CheckForUpdate(int mode);
    // Null before the first check.
    liveupdate::TUpdateChecker* UpdateChecker() const { return m_updateChecker.get(); }
    // Closes the update dialog, which cancels its check or download and
    // deletes what that left half written; for the program's end.
    void EndLiveUpdate();

    // Runs after the settings dialog (btnOptions) was closed with Ok: the
    // burn step's page, when it exists, shows the new choices.
    std::function<void()> OnSettingsApplied;

    // shell::IMainWindow
    vcl::TCustomForm* Form() override { return this; }
    void ProjectPartChanged() override;
    bool UpdateStepButtons() override;
    void ShowStep(int step) override;

    // Whether the sources hold a title with a source (set by the project
    // part; the step buttons follow it).
    std::function<bool()> HasTitleWithSource;
    TStep CurrentStep() const { return m_step; }
    vcl::TCustomForm* StepPage(TStep step) const { return m_pages[step]; }
    bool BurnersReady() const { return m_burnInitDone; }
    RECT PageRect(TStep step);
    // The open project; the source page of step 0 is its.
    TProjectHost& Project() { return *m_project; }
    // The page of step 1, made with the window (it owns the menu manager).
    TFrmMenuStep* MenuStep() const { return m_menuStep; }
    // The help menu (its update check goes through CheckForUpdate).
    vcl::TPopupMenu* HelpMenu() const { return m_helpMenu; }
    // Its "Check for Updates...": shown only where the agent settings allow
    // an update check and the settings have not switched the update off.
    vcl::TMenuItem* CheckForUpdateItem() const;

    // The band of the caption and the step buttons.
    static constexpr int kBandHeight = 78;
    static constexpr int kMinWidth = 1000, kMinHeight = 700;

protected:
    void Paint() override;
    void Resize() override;
    void DoShow() override;

private:
    void CreateControls();
    lx::TLxSkinButton* AddButton(const String& name, const String& skin, int width, int height);
    void LayoutControls();
    void ShowStepButtons(TStep step);
    void StepButtonClick(vcl::TObject* sender);
    void PlacePage(TStep step);
    void EmbedPage(TStep step);
    void HideAllPages();
    void StartBurnerEnumeration();
    void WaitForBurnDevices();
    void FrameButtonClick(vcl::TObject* sender);
    void OptionsClick();
    void SetMaximized(bool maximized);
    // The project's managers and the source step's page.
    void AttachProject();
    void AttachMenuStep();
    void CreateHelpMenu();
    // F10 and F1, wherever the focus is in the window; true when taken.
    bool WindowKey(WORD key, vcl::TShiftState shift);

    // The sizing edge or corner under a client point; HTNOWHERE inside.
    LRESULT FrameEdgeAt(POINT p);
    void WMNCHitTest(vcl::TMessage& m);
    void WMNCLButtonDblClk(vcl::TMessage& m);
    void WMSysCommand(vcl::TMessage& m);
    void WMGetMinMaxInfo(vcl::TMessage& m);
    void WMOpenNeededProject(vcl::TMessage& m);
    void WMOpenOuterProject(vcl::TMessage& m);
    void WMStartupOpen(vcl::TMessage& m);
    void WMCheckUpdate(vcl::TMessage& m);
    void WMDropFiles(vcl::TMessage& m);
    // Media files dropped on the window go into the source title under the
    // drop point (client coordinates), else into the current one.
    void ImportDropped(const std::vector<String>& files, std::optional<POINT> point);

    lx::TLxSkinButton* m_stepButtons[kStepCount] = {};
    lx::TLxSkinButton* m_pressedButtons[kStepCount] = {};
    lx::TLxSkinButton* m_btnMainMenu = nullptr;
    lx::TLxSkinButton* m_btnOptions = nullptr;
    lx::TLxSkinButton* m_btnHelp = nullptr;
    lx::TLxSkinButton* m_btnMin = nullptr;
    lx::TLxSkinButton* m_btnMax = nullptr;
    lx::TLxSkinButton* m_btnRestore = nullptr;
    lx::TLxSkinButton* m_btnClose = nullptr;
    vcl::TCustomForm* m_pages[kStepCount] = {};
    std::unique_ptr<TProjectHost> m_project;
    TFrmMenuStep* m_menuStep = nullptr;
    vcl::TPopupMenu* m_helpMenu = nullptr;
    TStep m_step = stSource;
    int m_showCount = 0;
    bool m_sysCloseBusy = false; // a close command is being handled
    String m_lastHandedOver;

    // The checker's dialogs read and write these settings.
    std::unique_ptr<liveupdate::TUpdateSettings> m_updateSettings;
    std::unique_ptr<liveupdate::TUpdateChecker> m_updateChecker;

    HANDLE m_burnInitEvent = nullptr;
    std::thread m_burnThread;
    std::atomic<bool> m_burnInitDone{false};
};

} // namespace app
