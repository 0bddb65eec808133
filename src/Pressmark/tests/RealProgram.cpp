/*
 * Fills a folder with the build's modules and a class registry, then makes it the program folder
 * for as long as the object lives. The process id in its name keeps test processes running at once
 * apart, but two objects in one process would share the folder, so use one at a time.
 */
#include "RealProgram.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "gdiplus/GdiPlusFlat.h"
#include "testing/TestSupport.h"
#include "Corvanta.h"
#include "MpegConverter.h"
#include "shared/XmlReg.h"

namespace testsupport {

namespace fs = std::filesystem;

RealProgram::RealProgram() : m_path(TestModuleFolder() + "/pressmark-program-" + std::to_string(::getpid()))
{
    fs::create_directories(m_path);
    for (const auto& entry : fs::directory_iterator(ProgramFolder())) {
        if (entry.path().extension() != ".so") continue;
        std::error_code error;
        // Linking fails across file systems, for instance; a copy then takes its place.
        fs::create_hard_link(entry.path(), fs::path(m_path) / entry.path().filename(), error);
        if (error) fs::copy_file(entry.path(), fs::path(m_path) / entry.path().filename(), error);
    }
    // The unnamed stream closes at the end of this statement, so the registry is written out
    // before the folder comes into use.
    std::ofstream(m_path + "/macoscom.xml") << XmlRegText({{CLSID_MpegConverter, "MpegConverter.dll"},
                                                           {CLSID_AudioProcessObj, "Corvanta.dll"},
                                                           {CLSID_VideoScalerObj, "Corvanta.dll"},
                                                           {CLSID_VideoStandardObj, "Corvanta.dll"}});
    base::SetProgramFolder(m_path);
    // The host starts the drawing layer; the DVD output relies on it.
    ULONG_PTR token = 0;
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    GdiplusStartup(&token, &input, nullptr);
}

RealProgram::~RealProgram()
{
    // Switch back first, so that the program folder never names a deleted directory.
    base::SetProgramFolder(ProgramFolder());
    std::error_code error;
    fs::remove_all(m_path, error);
}

com::ComPtr<IMediaSrc> AddFileSource(IWellspring* sources, const std::string& path)
{
    com::ComPtr<IMediaSrc> source;
    com::ComPtr<IFileSrc> file;
    if (FAILED(sources->CreateMediaSrcObj(MST_FILE, source.Out())) || !source ||
        FAILED(source->QueryInterface(IID_IFileSrc, file.OutVoid())) ||
        FAILED(file->LoadFile(base::Bstr(base::Utf8ToUtf16(path)).Get())))
        return nullptr;
    IMediaSrc* list[] = {source.Get()};
    // The source joins the list only after its file has loaded, so a failed load returns null and
    // leaves the list as it was.
    if (FAILED(sources->AddMediaSrc(list, 1))) return nullptr;
    return source;
}

} // namespace testsupport
