// What the tests that build DVDs from the real menu model share: a program
// folder of the servers the DVD output finds by file name, servers made from
// the build's program folder, and a full template with short phases.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Corvanta.h"
#include "Ledgerly.h"
#include "Pressmark.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "testing/BuildWait.h"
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

base::Bstr Text(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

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
        base::WriteFileText(m_folder + "/macoscom.xml", XmlRegText({{CLSID_AudioProcessObj, "Corvanta.dll"},
                                                                    {CLSID_VideoScalerObj, "Corvanta.dll"},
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

// A template of the program folder (the full one unless named) with short
// phases, so that the menus encode quickly.
std::string ShortTemplate(const testsupport::TempFolder& folder, const std::string& name = "Midnight")
{
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(folder.Path()) / name;
    fs::copy(testsupport::ProgramFolder() + "/Templates/" + name, copy);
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

// A disc of two titles of a 2 s clip with sound, the first with chapters at 0
// and 1 s so that it gets a chapter page, menus made from the short template
// in the project's aspect as the program makes them, built by the DVD output
// server into `output`. Build asserts; callers check HasFatalFailure(). A
// test that makes its menus otherwise calls MakeSources, sets `menu`, then Press.
struct TwoTitleMenuDisc {
    testsupport::TempFolder media, temp, output;
    ComPtr<IWellspring> sources;
    ComPtr<IMenuMgr> menu;
    ComPtr<IProjectOption> options;
    INT aspect = 0;
    // The template folder, and the disc's format when not the project's own
    // (standard 1 NTSC, 2 PAL; aspect 0 4:3, 1 16:9).
    std::string templateName = "Midnight";
    INT wantStandard = 0, wantAspect = -1;

    void Build()
    {
        MakeSources();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        menu = FromModule<IMenuMgr>("Vistaboard.so", CLSID_MenuMgr, IID_IMenuMgr);
        auto tmpl = FromModule<IMenuTemplate>("Vistaboard.so", CLSID_MenuTemplate, IID_IMenuTemplate);
        ASSERT_EQ(tmpl->LoadFromFile(Text(ShortTemplate(media, templateName)).Get()), S_OK);
        ASSERT_EQ(menu->SetSourceManager(sources.Get()), S_OK);
        ASSERT_EQ(menu->CreatePages(tmpl.Get(), aspect, 0, 0), S_OK);
        Press();
    }

    // The two titles in the media source manager and the project's aspect.
    void MakeSources()
    {
        const std::string clip = media.File("clip.mp4");
        ASSERT_TRUE(
            testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=2", "-pix_fmt", "yuv420p", "-shortest", clip}));
        sources = FromModule<IWellspring>("Wellspring.so", CLSID_WellspringObj, IID_IWellspring);
        ASSERT_EQ(sources->SetTempPath(Text(media.Path() + "/").Get()), S_OK);
        for (int t = 0; t < 2; ++t) {
            auto source = FromModule<IMediaSrc>("Wellspring.so", CLSID_FileSrcObj, IID_IMediaSrc);
            ComPtr<IFileSrc> file;
            ASSERT_EQ(source.As(IID_IFileSrc, file), S_OK);
            ASSERT_EQ(file->LoadFile(Text(clip).Get()), S_OK);
            source->DeleteAllChapter();
            if (t == 0) {
                ASSERT_EQ(source->AddChapter(0), S_OK);
                ASSERT_EQ(source->AddChapter(1000), S_OK);
            }
            IMediaSrc* one = source.Get();
            ASSERT_EQ(sources->AddMediaSrc(&one, 1), S_OK);
        }
        options = FromModule<IProjectOption>("Ledgerly.so", CLSID_ProjectOptionObj, IID_IProjectOption);
        if (wantStandard) ASSERT_EQ(options->SetVideoStandard(wantStandard), S_OK);
        if (wantAspect >= 0) ASSERT_EQ(options->SetAspect(wantAspect), S_OK);
        ASSERT_EQ(options->GetAspect(&aspect), S_OK);
    }

    // `menu` built into a DVD folder by the DVD output server.
    void Press()
    {
        auto pressmark = FromModule<IPressmark>("Pressmark.so", CLSID_PressmarkObj, IID_IPressmark);
        ASSERT_EQ(pressmark->Initialize(sources.Get(), menu.Get(), options.Get()), S_OK);
        ASSERT_EQ(pressmark->Start(Text(temp.Path() + "/").Get(), Text(output.Path()).Get()), S_OK);
        ASSERT_EQ(WaitForEnd(pressmark.Get(), std::chrono::seconds(240)), DVDOS_COMPLETE);
        ASSERT_EQ(pressmark->Stop(), S_OK);
    }
};

} // namespace
