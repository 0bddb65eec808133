// The program's entry: one running instance per user, the hand-over of a
// second start's project to it, and what has to be ready before the main
// window exists (settings, skins, languages, log, work folders, splash).
#pragma once

#include "LxControls/LxBase.h"
#include "win32/Windows.h"

namespace app {

using lx::String;

class TDVDFrmMain;

// The lock of the running instance (a named mutex of the window layer: a lock
// file in the per-user runtime folder).
inline constexpr char16_t kInstanceMutexName[] = u"Vantrell Discwright";
// The main window's class, by which a second start finds the running one.
inline constexpr char16_t kMainWindowClass[] = u"TDVDFrmMain";
// The settings file's name, in the per-user settings folder and, as the
// defaults a first start copies, beside the program.
inline constexpr char16_t kSettingsFileName[] = u"Discwright.ini";

// Messages to the main window: open [Product] NeedOpenProjectName; open the
// path named by the global atom in lParam.
inline constexpr UINT WM_OPENNEEDEDPROJECT = 0x40F;
inline constexpr UINT WM_OPENOUTERPROJ = 0x7ED;

// $XDG_CONFIG_HOME/Discwright/ (~/.config/Discwright/ without it), with a
// trailing separator.
String UserSettingsFolder();
// Points the program's settings record at the per-user file, copying the
// defaults beside the program there when the user has none yet. A folder or
// file that cannot be made is logged; the record then still names the file.
void SetUpSettings();

// Takes the instance lock. True when another process holds it; this process
// then has handed its first argument over (HandOverToRunningInstance).
bool IsAnotherInstanceRunning();
// The second start's part: finds the running main window by its class,
// restores and raises it, writes the first argument to the settings and
// posts WM_OPENNEEDEDPROJECT, waits 500 ms for a hand-over already pending,
// then, when the first argument is an existing file, posts WM_OPENOUTERPROJ
// with the path as a global atom (paths of any length).
void HandOverToRunningInstance(const String& firstArgument);
bool IsOpenRequestPending(HWND window);

// The steps before the first window: 96 dpi, settings, skins, languages,
// log, work folders, splash.
void RunStartupHook();
void LoadSkins();
int LoadLanguageFiles();
bool IsLogTooLarge(int megabytes);
// The work folders under the documents folder and their settings keys; a
// settings file that refuses the writes is logged and the start goes on.
void PrepareWorkFolders();

// The pages of the steps that are made elsewhere (preview, burn), with what
// they need of each other; before the main window is made.
void RegisterStepPages();
// Every form of the program for the generator of language and form files
// (the switches MakeLangRes and MakeFormRes); before the start-up hook.
void RegisterFormResources();
// Runs the main window's message loop until the program is ended, then
// ends what must not outlive it (a running update download and its partial
// file) and closes the settings; the program's exit code.
int RunMainWindow(TDVDFrmMain& window);
// The whole entry: answers the process's exit code.
int RunProgram(int argc, char** argv);

} // namespace app
