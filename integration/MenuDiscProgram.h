// What the tests that build DVDs from the real menu model share: a program
// folder of the servers the DVD output finds by file name, servers made from
// the build's program folder, and a full template with short phases.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Corvanta.h"
#include "MpegConverter.h"
#include "base/Bstr.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "shared/XmlReg.h"
#include "testing/TestSupport.h"

namespace {

using com::ComPtr;

base::Bstr Text(const std::string& s) { return base::Bstr(base::Utf8ToUtf16(s)); }

template <typename T>
ComPtr<T> FromModule(const std::string& module, REFCLSID clsid, REFIID iid)
{
    ComPtr<T> out;
    EXPECT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/" + module, clsid, nullptr, iid, out.OutVoid()),
              S_OK)
        << module;
    return out;
}

// A program folder of the servers the DVD output finds by file name (hard
// links keep one loaded copy of each), with the editing platform's stages
// and the converter in the class registry.
class ScratchProgram {
public:
    ScratchProgram() : m_folder(testsupport::TestModuleFolder() + "/vistaboard-dvd-" + std::to_string(::getpid()))
    {
        namespace fs = std::filesystem;
        fs::create_directories(m_folder + "/TransitionPlugs");
        for (const char* name : {"Reelforge.so", "Layerloom.so", "Corvanta.so", "Crossway.so", "MpegConverter.so",
                                 "TransitionPlugs/Mistveil.so"})
            Place(name);
        base::WriteFileText(m_folder + "/macoscom.xml",
                            XmlRegText({{CLSID_AudioProcessObj, "Corvanta.dll"}, {CLSID_VideoScalerObj, "Corvanta.dll"},
                                        {CLSID_VideoStandardObj, "Corvanta.dll"},
                                        {CLSID_MpegConverter, "MpegConverter.dll"}}));
        base::SetProgramFolder(m_folder);
    }
    ~ScratchProgram()
    {
        base::SetProgramFolder(testsupport::ProgramFolder());
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

private:
    void Place(const std::string& name)
    {
        namespace fs = std::filesystem;
        const fs::path from = fs::path(testsupport::ProgramFolder()) / name, to = fs::path(m_folder) / name;
        if (!fs::exists(from)) return;
        std::error_code error;
        fs::create_hard_link(from, to, error);
        if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }

    std::string m_folder;
};

// The full template with short phases, so that the menus encode quickly.
std::string ShortTemplate(const testsupport::TempFolder& folder)
{
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(folder.Path()) / "Midnight";
    fs::copy(testsupport::ProgramFolder() + "/Templates/Midnight", copy);
    std::string text;
    EXPECT_TRUE(base::ReadFileText((copy / "Template.ini").string(), text));
    for (const char* key : {"Enter=", "Play=", "Exit="}) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            size_t end = text.find('\n', at);
            text.replace(at, end - at, std::string(key) + (std::string(key) == "Play=" ? "800" : "200"));
        }
    }
    EXPECT_TRUE(base::WriteFileText((copy / "Template.ini").string(), text));
    return (copy / "Template.ini").string();
}

} // namespace
