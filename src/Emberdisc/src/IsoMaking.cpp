/*
 * Turns a DVD-Video folder into an ISO file by letting the StarBurn kit lay out the image and
 * copying it out piece by piece. MakeIsoImage checks and converts the arguments, picks the source
 * folder, runs WriteImage and deletes the target if that fails. The caller value selects the log
 * wording, whether an old target is removed first, and whether progress is reported.
 */
#include "IsoMaking.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "Scrivel.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "starburn/StarBurn.h"

namespace emberdisc {
namespace {

constexpr size_t kChunk = 65536;

const WCHAR* UnitOf(IsoCaller caller)
{
    return caller == IsoCaller::Manager ? u".\\BurnEngineManager" : u".\\BurnerBase";
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The kit wants the address of the pointer, so the address of this by-value copy is passed.
struct DvdVideoDestroyer {
    void operator()(void* v) const { StarBurn_DVDVideo_Destroy(&v); }
};

HRESULT WriteImage(IsoCaller caller, const std::string& source, const std::string& target, BSTR volumeLabel,
                   IISOMakingEvents* sink)
{
    const WCHAR* unit = UnitOf(caller);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(target.c_str(), "wb"));
    if (!file) return E_FAIL;
    std::string label = base::Utf16ToAnsi(base::View(volumeLabel));
    STARBURN_FAILURE failure{};
    void* raw = nullptr;
    if (StarBurn_DVDVideo_Create(&raw, &failure, source.c_str(), SB_DVDVIDEO_ADD_AUDIO_TS, label.c_str(), "", "", 0, 0,
                                 0, 0, 0, 0, 0) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] StarBurn_DVDVideo_Create", unit, __LINE__);
        // The kit's reason (a folder whose IFO data cannot be honoured, say) is the one a user can act on.
        KvLogF(u"[Emberdisc]:%S", failure.text);
        return E_FAIL;
    }
    std::unique_ptr<void, DvdVideoDestroyer> dvdVideo(raw);
    ULONGLONG size = StarBurn_DVDVideo_GetSizeInBytes(raw);
    std::vector<char> buffer(kChunk);
    for (ULONGLONG processed = 0; processed < size;) {
        // The last chunk is cut to what remains: 150,000 bytes are read as 65,536, 65,536 and
        // 18,928.
        ULONG chunk = static_cast<ULONG>(std::min<ULONGLONG>(kChunk, size - processed));
        processed += chunk;
        if (StarBurn_DVDVideo_Read(raw, &failure, buffer.data(), chunk) != SB_SUCCESS) {
            if (caller == IsoCaller::Manager)
                KvLogF(u"[%s, %d] StarBurn_DVDVideo_Read", unit, __LINE__);
            else
                KvLogF(u"[%s, %d] StarBurn_DVDVideo_Read error.", unit, __LINE__);
            return E_FAIL;
        }
        if (std::fwrite(buffer.data(), 1, chunk, file.get()) != chunk) {
            KvLogF(u"[%s, %d] WriteFile Failure", unit, __LINE__);
            return E_FAIL;
        }
        if (caller == IsoCaller::Manager && sink) {
            // Calculated in floating point and rounded down; for those 150,000 bytes the sink gets
            // 43, 87 and 100.
            sink->OnISOProgress(nullptr,
                                static_cast<LONG>(static_cast<double>(processed) / static_cast<double>(size) * 100.0));
        }
    }
    // Closed by hand because buffered data may fail to reach the disk only now. Releasing the
    // pointer first prevents a second close.
    if (std::fclose(file.release()) != 0) {
        KvLogF(u"[%s, %d] WriteFile Failure", unit, __LINE__);
        return E_FAIL;
    }
    return S_OK;
}

} // namespace

std::string VideoTsSource(const std::string& folder)
{
    // One trailing separator is dropped, so "movie/" is tested as "movie/VIDEO_TS". Without that
    // sub-folder the argument is returned unchanged.
    std::string base = folder;
    if (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    std::string sub = base + "/VIDEO_TS";
    return base::DirectoryExists(sub) ? sub : folder;
}

HRESULT MakeIsoImage(IsoCaller caller, BSTR dvdFolder, BSTR isoFile, BSTR volumeLabel, IISOMakingEvents* sink)
{
    if (!dvdFolder || !isoFile || !*isoFile) return E_FAIL;
    std::string target = base::NormalizeSeparators(base::Utf16ToUtf8(base::View(isoFile)));
    if (caller == IsoCaller::Burner && base::FileExists(target)) base::RemoveFile(target);
    std::string source = VideoTsSource(base::NormalizeSeparators(base::Utf16ToUtf8(base::View(dvdFolder))));
    // WriteImage has closed the file by the time it returns, so the clean-up below can delete it.
    HRESULT hr = WriteImage(caller, source, target, volumeLabel, sink);
    // A partial image must not pass for a finished one.
    if (FAILED(hr) && base::FileExists(target)) base::RemoveFile(target);
    return hr;
}

} // namespace emberdisc
