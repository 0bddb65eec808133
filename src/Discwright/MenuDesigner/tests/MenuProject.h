// A project for the menu step's tests: titles of one short clip made by
// ffmpeg in the real media source manager, and the real menu model with
// pages made from a generated template of the program folder.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Latchkit.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

namespace menutest {

using com::ComPtr;

inline base::Bstr Text(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

template <typename T>
ComPtr<T> As(IUnknown* object, REFIID iid)
{
    ComPtr<T> out;
    if (object) object->QueryInterface(iid, out.OutVoid());
    return out;
}

template <typename T>
ComPtr<T> MakeModel(REFCLSID clsid, REFIID iid)
{
    ComPtr<T> out;
    EXPECT_EQ(LkLoadComObjByPath(u"Vistaboard.dll", clsid, iid, out.OutVoid()), S_OK);
    return out;
}

template <typename T>
ComPtr<T> MakeSources(REFCLSID clsid, REFIID iid)
{
    ComPtr<T> out;
    EXPECT_EQ(
        com::CreateFromModule(testsupport::ProgramFolder() + "/Wellspring.so", clsid, nullptr, iid, out.OutVoid()),
        S_OK);
    return out;
}

inline std::string TemplatesFolder()
{
    return testsupport::ProgramFolder() + "/Templates";
}

// Titles "Title 1".."Title n" of one clip (3 seconds unless told); title t has
// chapterCounts[t] chapters a quarter second apart, labelled "T<t>C<c>".
struct Project {
    testsupport::TempFolder folder;
    ComPtr<IWellspring> sources;

    explicit Project(const std::vector<int>& chapterCounts, int clipSeconds = 3)
    {
        const std::string clip = folder.File("clip.mp4");
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                                         "testsrc2=size=160x120:rate=25:duration=" + std::to_string(clipSeconds),
                                         "-pix_fmt", "yuv420p", clip}));
        sources = MakeSources<IWellspring>(CLSID_WellspringObj, IID_IWellspring);
        EXPECT_EQ(sources->SetTempPath(Text(folder.Path() + "/").Get()), S_OK);
        for (size_t t = 0; t < chapterCounts.size(); ++t) {
            auto source = MakeSources<IMediaSrc>(CLSID_FileSrcObj, IID_IMediaSrc);
            EXPECT_EQ(As<IFileSrc>(source.Get(), IID_IFileSrc)->LoadFile(Text(clip).Get()), S_OK);
            EXPECT_EQ(source->SetAlias(Text("Title " + std::to_string(t + 1)).Get()), S_OK);
            source->DeleteAllChapter();
            for (int c = 0; c < chapterCounts[t]; ++c) {
                EXPECT_EQ(source->AddChapter(c * 250), S_OK);
                source->SetChapterLabel(c, Text("T" + std::to_string(t) + "C" + std::to_string(c)).Get());
            }
            IMediaSrc* one = source.Get();
            EXPECT_EQ(sources->AddMediaSrc(&one, 1), S_OK);
        }
    }

    ComPtr<IMediaSrc> Source(int index) const
    {
        ComPtr<IMediaSrc> s;
        EXPECT_EQ(sources->GetMediaSrc(index, s.Out()), S_OK);
        return s;
    }

    // A menu model with pages of the template file `relative` (below Templates/).
    ComPtr<IMenuMgr> Menu(const std::string& relative) const
    {
        auto t = MakeModel<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate);
        EXPECT_EQ(t->LoadFromFile(Text(TemplatesFolder() + "/" + relative).Get()), S_OK) << relative;
        auto menu = MakeModel<IMenuMgr>(CLSID_MenuMgr, IID_IMenuMgr);
        EXPECT_EQ(menu->SetSourceManager(sources.Get()), S_OK);
        EXPECT_EQ(menu->CreatePages(t.Get(), 0, 0, 0), S_OK);
        return menu;
    }
};

} // namespace menutest
