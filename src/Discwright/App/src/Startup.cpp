#include "App/Startup.h"

#include <sys/stat.h>

#include <filesystem>

#include "App/BurnStep.h"
#include "App/FramePalette.h"
#include "App/MainForm.h"
#include "App/MenuStep.h"
#include "App/PreviewStep.h"
#include "App/ProjectCommands.h"
#include "LxControls/KvLogFile.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "Shell/AboutBox.h"
#include "Shell/CommonFun.h"
#include "Shell/Version.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/Format.h"
#include "base/Time.h"
#include "base/WString.h"
#include "vcl/Forms.h"

namespace fs = std::filesystem;

namespace app {

namespace {

// The skin files every window may need, loaded once at start.
constexpr const char16_t* kSkinFiles[] = {u"MainFrm.xml",        u"Controls.xml",    u"CommonFrm.xml",
                                          u"ChapterEditFrm.xml", u"MenuPreview.xml", u"MenuBG.xml",
                                          u"SlideShow.xml",      u"VideoEdit.xml",   u"Commonform.xml"};

constexpr DWORD kPendingCheckMs = 500, kPendingPollMs = 20;

// The handle stays open for the life of the process: it is the lock.
HANDLE instanceMutex = nullptr;

void WriteOpenRequest(HWND window, const String& firstArgument)
{
    if (firstArgument.empty()) return;
    SetUpSettings();
    shell::TryWriteSetting(u"NeedOpenProjectName", [&] {
        lx::ProgramConfig.WriteString(u"Product", u"NeedOpenProjectName", firstArgument);
        lx::ProgramConfig.Close();
    });
    PostMessageW(window, WM_OPENNEEDEDPROJECT, 0, 0);
}

} // namespace

String UserSettingsFolder()
{
    return lx::WideUserFolder("XDG_CONFIG_HOME", ".config");
}

void SetUpSettings()
{
    const String folder = UserSettingsFolder();
    const String file = folder + kSettingsFileName;
    lx::ProgramConfig.Init(file, u"");
    std::error_code ec;
    fs::create_directories(base::Utf16ToUtf8(folder), ec);
    if (ec) {
        shell::LogText(base::WFormat(u"Settings folder %s cannot be made", folder.c_str()));
        return;
    }
    const std::string target = base::Utf16ToUtf8(file);
    const std::string defaults = base::Utf16ToUtf8(lx::WideAppFilePath(kSettingsFileName));
    if (!fs::exists(target, ec) && fs::exists(defaults, ec)) {
        fs::copy_file(defaults, target, ec);
        // The copy takes the program folder's read-only mode along.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    }
}

bool IsOpenRequestPending(HWND window)
{
    MSG msg{};
    return PeekMessageW(&msg, window, WM_OPENOUTERPROJ, WM_OPENOUTERPROJ, PM_NOREMOVE) && msg.hwnd != nullptr;
}

void HandOverToRunningInstance(const String& firstArgument)
{
    HWND window = FindWindowW(kMainWindowClass, nullptr);
    if (!window) return;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    WriteOpenRequest(window, firstArgument);

    // A start just before this one may still have its hand-over queued.
    bool pending = false;
    const DWORD start = GetTickCount();
    do {
        pending = IsOpenRequestPending(window);
        Sleep(kPendingPollMs);
    } while (GetTickCount() - start <= kPendingCheckMs);

    if (firstArgument.empty() || pending || !lx::WideFileExists(firstArgument)) return;
    if (IsIconic(window)) OpenIcon(window);
    if (ATOM atom = GlobalAddAtomW(firstArgument.c_str())) PostMessageW(window, WM_OPENOUTERPROJ, 0, atom);
}

bool IsAnotherInstanceRunning()
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        instanceMutex = mutex;
        return false;
    }
    HandOverToRunningInstance(lx::WideParamStr(1));
    if (mutex) CloseHandle(mutex);
    return true;
}

void LoadSkins()
{
    lx::SkinEngine()->SetSkinPath(lx::WideAppSubFilePath(u"Skin", u"Default"));
    for (const char16_t* file : kSkinFiles) lx::SkinEngine()->LoadSkinFile(file);
}

int LoadLanguageFiles()
{
    const int count = lx::LoadLanguages(lx::WideAppSubFilePath(u"Languages", u"*.dat"));
    // The first start speaks the desktop's language when one of the files does.
    if (!lx::ProgramConfig.ValueExists(u"Product", u"DefLanguage")) {
        const String byLocale = lx::LanguageIdOfLocale(lx::DesktopLocale());
        shell::TryWriteSetting(u"DefLanguage", [&] {
            lx::ProgramConfig.WriteString(u"Product", u"DefLanguage", byLocale.empty() ? String(u"ENU") : byLocale);
        });
    }
    lx::SelectLanguage(lx::ProgramConfig.ReadStringCompat(u"Product", u"DefLanguage", u"ENU"));
    return count;
}

bool IsLogTooLarge(int megabytes)
{
    // The log goes to the program folder's "Log" when it can be written, else
    // to the per-user one: the file of the last run is in one of them.
    const std::string programLog = base::Utf16ToUtf8(lx::WideAppSubFilePath(u"Log", u"Log.txt"));
    const std::string userLog = base::JoinPath(base::UserDocumentsFolder(), "Discwright/Log/Log.txt");
    std::error_code ec;
    for (const std::string& path : {programLog, userLog}) {
        const auto size = fs::file_size(path, ec);
        if (!ec) return size > static_cast<uintmax_t>(megabytes) * 1048576u;
    }
    return true;
}

void PrepareWorkFolders()
{
    const String temp = shell::GetTempWorkFolder();
    const String cache = shell::GetUserCachePath();
    const String root = shell::GetUserDocumentsPath() +
                        lx::ProgramConfig.ReadString(u"Product", u"ProductName", shell::kWorkRootTitle);
    if (shell::ForceFolder(root))
        shell::TryWriteSetting(u"PrjBak",
                               [&] { lx::ProgramConfig.WriteString(u"Temp", u"PrjBak", root + u"/ProjectBak.vdw"); });
    if (const String thumbs = cache + u"Thumbnail/"; shell::ForceFolder(thumbs))
        shell::TryWriteSetting(u"Thumbnail", [&] { lx::ProgramConfig.WriteString(u"Temp", u"Thumbnail", thumbs); });
    if (const String chapters = cache + u"ChapterThumbnail/"; shell::ForceFolder(chapters))
        shell::TryWriteSetting(u"ChapterThumbnail",
                               [&] { lx::ProgramConfig.WriteString(u"Temp", u"ChapterThumbnail", chapters); });
    // A temporary folder the person chose stays; the one earlier versions
    // chose by themselves under the documents moves to the cache.
    const String stored = lx::ProgramConfig.ReadString(u"Output", u"TempPath", u"");
    if ((stored.empty() || stored == root + u"/Temp/") && shell::ForceFolder(temp))
        shell::TryWriteSetting(u"TempPath", [&] { lx::ProgramConfig.WriteString(u"Output", u"TempPath", temp); });
}

void RunStartupHook()
{
    if (vcl::TScreen* screen = vcl::Screen()) {
        shell::SavedPixelsPerInch = screen->PixelsPerInch;
        // Forms are laid out as designed, at 96 dpi; fonts are rescaled instead.
        screen->PixelsPerInch = 96;
    }
    SetUpSettings();
    LoadSkins();
    LoadLanguageFiles();
    // A generated language or form file was asked for: written, nothing else runs.
    if (lx::ResourceFileWritten()) return;
    const int limit = lx::ProgramConfig.ReadInteger(u"System", u"LogMaxSize_M", 2);
    lx::StartLogFile(-1, IsLogTooLarge(limit) ? -1 : 0, 0);
    shell::LogText(u"Discwright " + shell::FileVersionText() + u" starting");
    lx::RunPendingFileOperations();
    PrepareWorkFolders();
    shell::ShowSplash();
}

void RegisterStepPages()
{
    // The menu step's page is made with the window; the burn page once, the
    // preview page on every visit.
    RegisterBurnStep();
    RegisterPreviewStep();
    // The menu step's button-frame palette.
    RegisterFramePalette();
    // The preview plays the menus the menu step holds, brought up to date first.
    SetPreviewMenuSource([](TDVDFrmMain& main) {
        TFrmMenuStep* menus = main.MenuStep();
        if (!menus || !menus->MenuMgr()) return TPreviewMenus{};
        menus->BringMenusUpToDate();
        return TPreviewMenus{menus->MenuMgr()->Model(), menus->NoMenu()};
    });
}

int RunMainWindow(TDVDFrmMain& window)
{
    vcl::Application()->Run();
    // The application and its forms are never destroyed, so nothing a form
    // owns ends with the process by itself.
    window.EndLiveUpdate();
    lx::ProgramConfig.Close();
    return 0;
}

int RunProgram(int argc, char** argv)
{
    lx::RegisterControlClasses();
    vcl::TApplication* application = vcl::Application();
    application->OnInitialize = RunStartupHook;
    if (IsAnotherInstanceRunning()) return 0;
    application->Title = u"Discwright";
    RegisterFormResources();
    application->Initialize();
    if (lx::ResourceFileWritten()) return 0;
    RegisterStepPages();
    TDVDFrmMain* window = application->CreateForm<TDVDFrmMain>();
    AttachProjectCommands(window);
    return RunMainWindow(*window);
}

} // namespace app
