/*
 * Helpers for tests that need real media: one makes a clip with ffmpeg, one adds it to a media
 * source manager as a title, and one reads all titles back as plain values that can be compared.
 */
#include "LedgerlyFixture.h"

#include "testing/TestSupport.h"

namespace ledgerlytest {

// A failed ffmpeg run is reported as a test failure, but the path is returned all the same.
std::string MakeClip(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=1", "-c:v", "mpeg2video", "-c:a", "mp2", "-shortest", path}));
    return path;
}

std::vector<TitleModel> TitlesOf(IWellspring* manager)
{
    std::vector<TitleModel> titles;
    INT count = 0;
    manager->GetAllMediaSrcCount(&count);
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IMediaSrc> title;
        com::ComPtr<ITitleSet> set;
        base::Bstr alias;
        // An entry that is not a title set is left out of the result.
        if (FAILED(manager->GetAllMediaSrc(i, title.Out())) || FAILED(title.As(IID_ITitleSet, set))) continue;
        title->GetAlias(alias.Out());
        TitleModel model{alias.Str(), {}};
        INT members = 0;
        set->GetMediaSrcCount(&members);
        for (INT k = 0; k < members; ++k) {
            com::ComPtr<IMediaSrc> member;
            com::ComPtr<IFileSrc> file;
            base::Bstr path;
            if (SUCCEEDED(set->GetMediaSrc(k, member.Out())) && SUCCEEDED(member.As(IID_IFileSrc, file)))
                file->GetFilePath(path.Out());
            // Pushed even when the path could not be read, so the list keeps one entry per member.
            model.files.push_back(path.Str());
        }
        titles.push_back(std::move(model));
    }
    return titles;
}

// The first failure skips all later calls and is returned, so the title joins the manager only
// once its file is loaded and its alias set.
HRESULT AddTitle(IWellspring* manager, const std::string& path, const std::u16string& alias)
{
    com::ComPtr<IMediaSrc> title, source;
    com::ComPtr<ITitleSet> set;
    com::ComPtr<IFileSrc> file;
    HRESULT hr = manager->CreateMediaSrcObj(MST_TITLESET, title.Out());
    if (SUCCEEDED(hr)) hr = title.As(IID_ITitleSet, set);
    if (SUCCEEDED(hr)) hr = manager->CreateMediaSrcObj(MST_FILE, source.Out());
    if (SUCCEEDED(hr)) hr = source.As(IID_IFileSrc, file);
    if (SUCCEEDED(hr)) hr = file->LoadFile(base::Bstr(U16(path)).Get());
    IMediaSrc* one = source.Get();
    if (SUCCEEDED(hr)) hr = set->InsertMediaSrc(nullptr, &one, 1, 1);
    if (SUCCEEDED(hr)) hr = title->SetAlias(base::Bstr(alias).Get());
    one = title.Get();
    if (SUCCEEDED(hr)) hr = manager->AddMediaSrc(&one, 1);
    return hr;
}

} // namespace ledgerlytest
