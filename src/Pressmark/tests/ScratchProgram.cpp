/*
 * Prepares a folder with the engine double, the converter and a registry, makes it the program
 * folder, and loads the double itself to reach its two control functions. Check Ready() before
 * calling TakeLog or SetFrameDelay, which use those function pointers without a test.
 */
#include "ScratchProgram.h"

#include <cstring>
#include <filesystem>

#include "base/File.h"
#include "base/Path.h"
#include "gdiplus/GdiPlusFlat.h"
#include "MpegConverter.h"
#include "shared/XmlReg.h"

namespace testsupport {

ScratchProgram::ScratchProgram()
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::copy_file(TestModuleFolder() + "/PressmarkEngineDouble.so", m_folder.File("Reelforge.so"), error);
    fs::copy_file(ProgramFolder() + "/MpegConverter.so", m_folder.File("MpegConverter.so"), error);
    base::WriteFileText(m_folder.File("macoscom.xml"), XmlRegText({{CLSID_MpegConverter, "MpegConverter.dll"}}));
    base::SetProgramFolder(m_folder.Path());
    // The host starts the drawing layer; the DVD output relies on it.
    ULONG_PTR token = 0;
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    GdiplusStartup(&token, &input, nullptr);
    if (m_engine.Load(m_folder.File("Reelforge.so"))) {
        m_takeLog = reinterpret_cast<void (*)(char*, int)>(m_engine.Symbol("EngineDoubleTakeLog"));
        m_setDelay = reinterpret_cast<void (*)(int)>(m_engine.Symbol("EngineDoubleSetFrameDelay"));
    }
    if (Ready()) {
        SetFrameDelay(0);
        TakeLog();
    }
}

ScratchProgram::~ScratchProgram()
{
    // Runs before the members are destroyed; of those, m_engine goes before m_folder, which holds
    // its file.
    base::SetProgramFolder(ProgramFolder());
}

com::ComPtr<IPressmark> ScratchProgram::MakePressmark()
{
    com::ComPtr<IPressmark> pressmark;
    com::CreateFromModule(ProgramFolder() + "/Pressmark.so", CLSID_PressmarkObj, nullptr, IID_IPressmark,
                          pressmark.OutVoid());
    // The creation result is not passed on, so callers test the pointer.
    return pressmark;
}

std::string ScratchProgram::TakeLog()
{
    std::string text(1 << 16, '\0');
    m_takeLog(text.data(), static_cast<int>(text.size()));
    // Cuts the 65536-byte buffer at the first NUL, so that searches and failure messages see just
    // the log text.
    text.resize(std::strlen(text.c_str()));
    return text;
}

void ScratchProgram::SetFrameDelay(int ms)
{
    m_setDelay(ms);
}

} // namespace testsupport
