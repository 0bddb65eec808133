// The sample forms "customize", "customize-music" and "customize-thumbnail":
// the customize-menu dialog over the title page of the "Ocean Waves"
// template applied to two titles of a short clip drawn by ffmpeg, opening on
// its Background, Background Music or Thumbnail tab. The music tab shows a
// tone made by ffmpeg as the page's music.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

#include "Latchkit.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "LxControls/SkinEngine.h"
#include "MenuDesigner/CustomizeMenu.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuMgr.h"
#include "SampleForms.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"
#include "vcl/Forms.h"

// Passed to posix_spawnp so that ffmpeg runs with this process's environment. POSIX leaves this
// declaration to the program.
extern char** environ;

using namespace vcl;

namespace menudesign::sample {

namespace {

namespace fs = std::filesystem;

// Runs ffmpeg, found through PATH, and waits for it to end, so a file it writes is complete when
// this returns true. The arguments come by value because the call needs writable char pointers
// into strings that stay alive until the spawn.
bool Ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
    // The pointers are taken after the insert above, which may move the strings; args must not
    // change from here until the spawn. The closing null ends the list, as the exec family
    // requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // True only for a normal exit with code 0. A process ended by a signal fails WIFEXITED and
    // counts as a failure, as does a failed wait.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

base::Bstr Text(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

// The designer behind the dialog (a hidden form with the structure tree and
// the design page), its project and files; freed with the dialog.
class TCustomizeSampleData : public TComponent {
public:
    explicit TCustomizeSampleData(TComponent* owner) : TComponent(owner)
    {
        // The process id in the name keeps two processes that run at the same time out of each
        // other's files.
        m_folder = fs::temp_directory_path() / ("customize-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        m_designer.reset(new TForm(Application(), 0));
        m_designer->SetBounds(0, 0, 960, 520);
        // The tree and the host panel are created with the designer as their owner, so the class
        // keeps plain pointers to them and does not delete them itself.
        m_tree = new lx::TLxTreeView(m_designer.get());
        m_tree->SetParent(m_designer.get());
        m_tree->SetBounds(0, 0, 220, 480);
        m_host = new lx::TLxPanel(m_designer.get());
        m_host->SetParent(m_designer.get());
        m_host->SetBounds(230, 0, 720, 480);
    }
    ~TCustomizeSampleData() override
    {
        // The order matters: the manager was given the tree, and its editor is built over the
        // designer and the host, so it goes before the form. Left to the members' own destruction,
        // m_designer would go first, as it is declared after manager. The folder goes last, once
        // the sources that loaded the clip are released.
        manager.reset();
        sources.Reset();
        m_designer.reset();
        std::error_code ec;
        // The error_code overload reports file system errors in ec instead of throwing them out of
        // the destructor.
        fs::remove_all(m_folder, ec);
    }

    // Builds the project step by step and returns false at the first step that fails, keeping what
    // was made so far. The manager is still null when the clip, the tone or a media source fails,
    // but exists without a project when only the template cannot be loaded.
    bool Make(bool withMusic)
    {
        const std::string clip = (m_folder / "clip.mp4").string();
        const std::string tone = (m_folder / "Ocean waves.wav").string();
        // The tone is made only when withMusic is set. It lasts 45 seconds, while the clip has 3
        // seconds at 25 frames a second, 75 frames.
        if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-pix_fmt", "yuv420p", clip}) ||
            (withMusic && !Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=45", "-ar", "8000", tone})))
            return false;
        const std::string servers = base::ProgramFolder() + "/Wellspring.so";
        if (com::CreateFromModule(servers, CLSID_WellspringObj, nullptr, IID_IWellspring, sources.OutVoid()) < 0)
            return false;
        sources->SetTempPath(Text(m_folder.string() + "/").Get());
        // Both titles load the same clip, so their aliases are what tells them apart.
        for (const char* name : {"Summer holiday", "Birthday party"}) {
            com::ComPtr<IMediaSrc> source;
            com::ComPtr<IFileSrc> file;
            if (com::CreateFromModule(servers, CLSID_FileSrcObj, nullptr, IID_IMediaSrc, source.OutVoid()) < 0 ||
                source.As(IID_IFileSrc, file) < 0 || file->LoadFile(Text(clip).Get()) < 0)
                return false;
            source->SetAlias(Text(name).Get());
            // AddMediaSrc takes the address of the first pointer and a count; a single local
            // pointer serves as an array of one.
            IMediaSrc* one = source.Get();
            sources->AddMediaSrc(&one, 1);
        }
        // The editor factory captures this, so the manager must not outlive this object.
        manager = std::make_unique<TMenuMgr>(
            m_tree, [this](IMenuMgr* model) { return std::make_unique<TMenuEditor>(m_designer.get(), m_host, model); });
        com::ComPtr<IMenuTemplate> menuTemplate;
        if (LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuTemplate, IID_IMenuTemplate, menuTemplate.OutVoid()) < 0 ||
            menuTemplate->LoadFromFile(Text(base::ProgramFolder() + "/Templates/Ocean/Template.ini").Get()) < 0)
            return false;
        m_designer->Show();
        manager->AttachMediaSources(sources.Get());
        manager->CreateFromTemplate(menuTemplate.Get(), 0, 1);
        manager->EnterTitlePage();
        m_designer->Hide();
        if (!withMusic) return true;
        auto* editor = dynamic_cast<TMenuEditor*>(manager->Editor());
        TMenuAudio* audio = editor ? editor->GetPageAudio() : nullptr;
        // A page without an audio element, or an editor of another type, still counts as success:
        // the dialog then opens without the sample's music.
        if (!audio) return true;
        // The settings are changed in a local copy and reach the page only through Apply. Fields
        // not set here keep the values the page had.
        TMenuAudioData music = audio->Data();
        music.Enabled = 1;
        music.File = base::Utf8ToUtf16(tone);
        music.Start = 5000;
        music.End = 25000;
        music.FadeIn = 3000;
        music.Repeat = 1;
        music.Volume = 70;
        audio->Apply(&music);
        return true;
    }

    com::ComPtr<IWellspring> sources;
    std::unique_ptr<TMenuMgr> manager;

private:
    struct FormDeleter {
        void operator()(TCustomForm* f) const { delete f; }
    };
    fs::path m_folder;
    std::unique_ptr<TForm, FormDeleter> m_designer;
    lx::TLxTreeView* m_tree = nullptr;
    lx::TLxPanel* m_host = nullptr;
};

// Sets the program folder first, because the language files, the media server module and the
// template are all found through it. The skin path likewise comes before the skin files, which are
// named without a folder.
TCustomForm* MakeCustomizeForm(int startTab)
{
    base::SetProgramFolder(DW_CUSTOMIZE_PROGRAM_FOLDER);
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_CUSTOMIZE_PROGRAM_FOLDER "/Skin/Default"));
    for (const char16_t* file :
         {u"Controls.xml", u"CommonFrm.xml", u"Commonform.xml", u"ChapterEditFrm.xml", u"MenuBG.xml", u"MainFrm.xml"})
        lx::SkinEngine()->LoadSkinFile(file);
    lx::LoadLanguages(base::Utf8ToUtf16(base::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());
    // The designer lives as long as the dialog: it is the dialog's component.
    auto data = std::make_unique<TCustomizeSampleData>(nullptr);
    // The result is not looked at, so the dialog is created even when a step failed. Only the
    // music tab asks for the tone, which spares the other two forms the second ffmpeg run.
    data->Make(startTab == cstMusic);
    TCustomForm* dialog = CreateCustomizeMenu(Application(), data->manager.get(), startTab);
    // The data is made without an owner because the dialog needs the manager first and so cannot
    // exist yet. Here ownership passes from the unique_ptr to the dialog.
    dialog->InsertComponent(data.release());
    return dialog;
}

// Registration happens while static objects are initialised, before any form is asked for. The &&
// chain stops at the first call that returns false, so the later names would not be registered.
const bool kRegistered =
    testsupport::RegisterSampleForm("customize", [] { return MakeCustomizeForm(cstBackground); }) &&
    testsupport::RegisterSampleForm("customize-music", [] { return MakeCustomizeForm(cstMusic); }) &&
    testsupport::RegisterSampleForm("customize-thumbnail", [] { return MakeCustomizeForm(cstThumbnail); });

} // namespace

} // namespace menudesign::sample
