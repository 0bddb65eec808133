/*
 * Gives a sample form a project that lives in a scratch folder of its own: the constructor makes
 * the folder, MakeTitles() fills the source manager from a rendered clip, and the destructor
 * releases the objects and deletes the folder. The `menu` pointer is not filled here; the owner of
 * the project does that once the titles exist.
 */
#include "MenuSampleProject.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"

extern char** environ;

namespace menudesign::sample {

namespace fs = std::filesystem;

namespace {

// The arguments are taken by value so that the program name and common flags can be put in front.
// argv points into these strings, so `args` must not change once it is built.
bool RunFfmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A child ended by a signal counts as failed, just like one with a non-zero exit code.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

base::Bstr Text(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

} // namespace

TMenuSampleProject::TMenuSampleProject(vcl::TComponent* owner) : TComponent(owner)
{
    // The process id keeps parallel runs apart and the serial number keeps projects within one
    // process apart, so no two live projects share a folder.
    static int serial = 0;
    m_folder = fs::temp_directory_path() /
               ("menusample-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::create_directories(m_folder);
}

TMenuSampleProject::~TMenuSampleProject()
{
    // The menu model was given the source manager, so it is released first. The folder goes last
    // because the sources were loaded from the clip in it. The error_code form of remove_all
    // reports a failed delete without throwing out of the destructor.
    menu.Reset();
    sources.Reset();
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

bool TMenuSampleProject::MakeTitles(int count)
{
    const std::string clip = (m_folder / "clip.mp4").string();
    if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-pix_fmt", "yuv420p", clip}))
        return false;
    const std::string servers = base::ProgramFolder() + "/Wellspring.so";
    if (com::CreateFromModule(servers, CLSID_WellspringObj, nullptr, IID_IWellspring, sources.OutVoid()) < 0)
        return false;
    sources->SetTempPath(Text(m_folder.string() + "/").Get());
    const char* names[] = {"Summer holiday", "Birthday party", "School concert"};
    for (int t = 0; t < count; ++t) {
        com::ComPtr<IMediaSrc> source;
        com::ComPtr<IFileSrc> file;
        if (com::CreateFromModule(servers, CLSID_FileSrcObj, nullptr, IID_IMediaSrc, source.OutVoid()) < 0 ||
            source.As(IID_IFileSrc, file) < 0 || file->LoadFile(Text(clip).Get()) < 0)
            return false;
        // From the fourth title on the names repeat.
        source->SetAlias(Text(names[t % 3]).Get());
        source->DeleteAllChapter();
        // Titles alternate between three and two chapters: t = 0 gives 3, t = 1 gives 2 and t = 2
        // gives 3 again.
        for (int c = 0; c < 3 - t % 2; ++c) {
            source->AddChapter(c * 1000);
            source->SetChapterLabel(c, Text("Scene " + std::to_string(c + 1)).Get());
        }
        IMediaSrc* one = source.Get();
        sources->AddMediaSrc(&one, 1);
    }
    return true;
}

} // namespace menudesign::sample
