/*
 * Drives a disc recorder through IMAPI2 and falls back on StarBurn when IMAPI2 can't give the free
 * or total space. Init must succeed first: it fills m_recorder and m_dataWriter together, and
 * operations that need a missing one answer E_POINTER. Folder and image writes both end in
 * WriteStream, which tries to blank a used disc and then writes, while an event sink turns updates
 * into progress. A cancel arrives on another thread and meets the write through a mutex-guarded
 * sink and two atomic flags.
 */
#include "BurnerIMAPIv2.h"

#include <algorithm>
#include <thread>

#include "Scrivel.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "starburn/StarBurn.h"

namespace emberdisc {
namespace {

constexpr const WCHAR* kUnit = u".\\BurnerIMAPIv2";
constexpr LONG kSector = 2048;

// Uses the IMAPI2 media type as an index, so the table's order must follow that enumeration. It
// isn't a plain shift: type 12 gives kind 13 and type 13 gives 8. Type 0 gives -1, and a value
// outside 0 to 19 gives MEDIA_TYPE_UNKNOWN.
LONG KindOfPhysicalType(IMAPI_MEDIA_PHYSICAL_TYPE type)
{
    static const LONG kinds[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13, 8, 14, 15, 19, 20, 21, 22};
    return type >= 0 && type < static_cast<LONG>(std::size(kinds)) ? kinds[type] : MEDIA_TYPE_UNKNOWN;
}

// Maps a profile number reported by the recorder to a media kind. Several profiles can share a
// kind, such as 0x13 and 0x14, so the result can't be turned back into a profile.
LONG KindOfProfile(LONG profile)
{
    switch (profile) {
    case 0x08: return MEDIA_TYPE_CDROM;
    case 0x09: return MEDIA_TYPE_CDR;
    case 0x0A: return MEDIA_TYPE_CDRW;
    case 0x10: return MEDIA_TYPE_DVDROM;
    case 0x11: return MEDIA_TYPE_DVDDASHR;
    case 0x12: return MEDIA_TYPE_DVDRAM;
    case 0x13:
    case 0x14: return MEDIA_TYPE_DVDDASHRW;
    case 0x15:
    case 0x16: return MEDIA_TYPE_DVDDASHR_DUALLAYER;
    case 0x1A: return MEDIA_TYPE_DVDPLUSRW;
    case 0x1B: return MEDIA_TYPE_DVDPLUSR;
    case 0x2A: return MEDIA_TYPE_DVDPLUSRW_DUALLAYER;
    case 0x2B: return MEDIA_TYPE_DVDPLUSR_DUALLAYER;
    case 0x40: return MEDIA_TYPE_BDROM;
    case 0x41:
    case 0x42: return MEDIA_TYPE_BDR;
    case 0x43: return MEDIA_TYPE_BDRE;
    case 0x50: return MEDIA_TYPE_HDDVDROM;
    case 0x51: return MEDIA_TYPE_HDDVDR;
    case 0x52: return MEDIA_TYPE_HDDVDRAM;
    default: return MEDIA_TYPE_UNKNOWN;
    }
}

} // namespace

// Turns the data writer's updates into burn progress.
class CIMAPIDataWriter2Event final : public com::Object<DDiscFormat2DataEvents> {
public:
    // Set by CBurnerIMAPIv2::CancelWrite on its own thread and read by the write, hence atomic.
    // Each write makes a new sink that starts at 0, so a cancel doesn't carry over to the next
    // write.
    std::atomic<LONG> cancelRequested{0};
    com::ComPtr<IBurnEvents> burnEvents;
    LONG sinkValue = 0;
    // A plain pointer that takes no reference: the burner holds this sink through m_writeSink
    // during a write, and a counted pointer back would tie the two in a cycle.
    IBurner* sender = nullptr;

    HRESULT Update(IDiscFormat2Data* writer, IDiscFormat2DataEventArgs* args) override
    {
        if (!args) return S_OK;
        // Comes before the getters, so a cancel gets through even when an update's figures can't
        // be read or belong to another phase.
        if (cancelRequested && writer) writer->CancelWrite();
        LONG elapsed, remaining, total, action, start, count, lastRead, lastWritten, sysTotal, sysUsed, sysFree;
        if (FAILED(args->get_ElapsedTime(&elapsed)) || FAILED(args->get_RemainingTime(&remaining)) ||
            FAILED(args->get_TotalTime(&total)) || FAILED(args->get_CurrentAction(&action)) ||
            FAILED(args->get_StartLba(&start)) || FAILED(args->get_SectorCount(&count)) ||
            FAILED(args->get_LastReadLba(&lastRead)) || FAILED(args->get_LastWrittenLba(&lastWritten)) ||
            FAILED(args->get_TotalSystemBuffer(&sysTotal)) || FAILED(args->get_UsedSystemBuffer(&sysUsed)) ||
            FAILED(args->get_FreeSystemBuffer(&sysFree))) {
            return S_OK;
        }
        if (action != IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA || !burnEvents) return S_OK;
        // The time estimate is unknown (0) on quick writes; the sector count tells the same then.
        LONG percent;
        // Elapsed 30 of total 120 gives 25. Without a total, start 1000, count 1000 and
        // lastWritten 1499 give (1499 - 1000 + 1) * 100 / 1000 = 50; the + 1 counts the last
        // written sector itself. The 64-bit cast keeps the multiplication by 100 from overflowing.
        // With neither figure there's nothing to divide by, so no report is sent.
        if (total > 0)
            percent = static_cast<LONG>(static_cast<LONGLONG>(elapsed) * 100 / total);
        else if (count > 0)
            percent = static_cast<LONG>((static_cast<LONGLONG>(lastWritten) - start + 1) * 100 / count);
        else
            return S_OK;
        // The clamp covers a write that outlasts its estimate: 130 of 120 would give 108.
        burnEvents->OnBurnProgress(sender, std::clamp<LONG>(percent, 0, 100));
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_DDiscFormat2DataEvents ? static_cast<DDiscFormat2DataEvents*>(this) : nullptr;
    }
};

// Tells the erase sink of every eraser update.
class CIMAPIErase2Event final : public com::Object<DDiscFormat2EraseEvents> {
public:
    com::ComPtr<IEraseEvents> eraseEvents;
    LONG sinkValue = 0;

    // The sender here is the eraser, while CBurnerIMAPIv2::Erase sends the burner. Each update
    // reports state 2, so a sink can't take the first 2 as the end of the erase.
    HRESULT Update(IDiscFormat2Erase* eraser, LONG, LONG) override
    {
        if (eraseEvents)
            eraseEvents->OnEraseState(eraser, 2);
        else
            KvLogF(u"[%s, %d] Erase progress ", u".\\Erase2Event", __LINE__);
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_DDiscFormat2EraseEvents ? static_cast<DDiscFormat2EraseEvents*>(this) : nullptr;
    }
};

CBurnerIMAPIv2::CBurnerIMAPIv2()
{
    m_burnerFlags = 1;
}

CBurnerIMAPIv2::~CBurnerIMAPIv2()
{
    if (m_dataWriter && FAILED(m_dataWriter->put_Recorder(nullptr))) {
        KvLogF(u"[%s, %d] Failed put_Recorder.", kUnit, __LINE__);
    }
}

// Opens the recorder at m_recorderIndex, so SetRecorderIndex has to come first; the initial -1 is
// refused. Each step feeds the next: index to id, id to recorder, recorder to writer.
bool CBurnerIMAPIv2::Init()
{
    if (m_recorderIndex < 0) return false;
    com::ComPtr<IDiscMaster2> master;
    base::Bstr id;
    com::ComPtr<IDiscRecorder2> recorder;
    if (FAILED(CreateDiscMaster2(master.Out())) || FAILED(master->get_Item(m_recorderIndex, id.Out())) ||
        FAILED(CreateDiscRecorder2(recorder.Out())) || FAILED(recorder->InitializeDiscRecorder(id.Get()))) {
        KvLogF(u"[%s, %d] Failed to GetDiscRecorder.", kUnit, __LINE__);
        return false;
    }
    com::ComPtr<IDiscFormat2Data> writer;
    if (FAILED(CreateDiscFormat2Data(writer.Out()))) {
        KvLogF(u"[%s, %d] Failed to create IDiscFormat2Data.", kUnit, __LINE__);
        return false;
    }
    if (FAILED(writer->put_Recorder(recorder.Get()))) {
        KvLogF(u"[%s, %d] Failed to put_Recorder.", kUnit, __LINE__);
        return false;
    }
    // Stored only after each step has worked, so a failed call leaves both members as they were
    // and neither is set without the other.
    m_recorder = recorder;
    m_dataWriter = writer;
    return true;
}

// Builds a mask with bit n set for media kind n. Two profiles of one kind, such as 0x41 and 0x42,
// set the same bit.
HRESULT CBurnerIMAPIv2::GetSupportedMedia(LONG* mask)
{
    if (!mask) return E_INVALIDARG;
    if (!m_recorder) return E_POINTER;
    *mask = 0;
    std::vector<LONG> profiles;
    HRESULT hr = m_recorder->get_SupportedProfiles(&profiles);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to get_SupportedProfiles.", kUnit, __LINE__);
        return hr;
    }
    if (profiles.empty()) {
        KvLogF(u"[%s, %d] Supported Supported Profiles is 0.", kUnit, __LINE__);
        return E_FAIL;
    }
    for (LONG p : profiles) {
        LONG kind = KindOfProfile(p);
        if (kind >= 0) *mask |= 1 << kind;
    }
    return S_OK;
}

// Blocks the calling thread while a disc is becoming ready: 15 retries 2000 ms apart make up to 16
// queries and 30 seconds of waiting. Other errors end the loop at once.
HRESULT CBurnerIMAPIv2::GetMediaKind(LONG* kind)
{
    if (!kind) return E_INVALIDARG;
    if (!m_dataWriter) return E_POINTER;
    IMAPI_MEDIA_PHYSICAL_TYPE type = 0;
    HRESULT hr = m_dataWriter->get_CurrentPhysicalMediaType(&type);
    // A disc still spinning up is asked again, but not for ever.
    for (int retry = 0; hr == E_IMAPI_RECORDER_MEDIA_BECOMING_READY && retry < kReadyRetries; ++retry) {
        std::this_thread::sleep_for(kReadyRetryInterval);
        hr = m_dataWriter->get_CurrentPhysicalMediaType(&type);
    }
    // A failed query still fills *kind, with the -1 that type 0 maps to.
    if (FAILED(hr)) type = 0;
    *kind = KindOfPhysicalType(type);
    return hr;
}

HRESULT CBurnerIMAPIv2::IsBlank(VARIANT_BOOL* blank)
{
    if (!blank) return E_INVALIDARG;
    if (!m_dataWriter) return E_POINTER;
    HRESULT hr = m_dataWriter->get_MediaPhysicallyBlank(blank);
    if (FAILED(hr)) KvLogF(u"[%s, %d] get_IsBlank.", kUnit, __LINE__);
    return hr;
}

// Second source for the two space queries, opened by drive path and not through the recorder
// object. The figure is added to *bytes, so both callers set it to 0 first. A total is made up of
// free plus used bytes. When a free-space query fails here too, the caller gets back the IMAPI
// error it came in with.
HRESULT CBurnerIMAPIv2::StarBurnSpace(SpaceQuery query, HRESULT imapiResult, ULONGLONG* bytes)
{
    base::Bstr path;
    if (FAILED(GetDrivePath(path.Out()))) return imapiResult;
    std::string drive = base::Utf16ToUtf8(path.View());
    STARBURN_FAILURE failure{};
    void* grabber = nullptr;
    if (StarBurn_CdvdBurnerGrabber_CreateEx(&grabber, &failure, drive.c_str(), nullptr, nullptr, 0) != SB_SUCCESS) {
        if (query == SpaceQuery::Free) KvLogF(u"[%s, %d] IMAPI StarBurn_CdvdBurnerGrabber_CreateEx.", kUnit, __LINE__);
        return query == SpaceQuery::Free ? imapiResult : E_FAIL;
    }
    HRESULT hr = imapiResult;
    ULONGLONG freeBytes = 0, usedBytes = 0;
    if (StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace(grabber, &failure, &freeBytes) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace.", kUnit, __LINE__);
        if (query == SpaceQuery::Total) hr = E_FAIL;
    } else if (query == SpaceQuery::Free) {
        *bytes += freeBytes;
        hr = S_OK;
    } else if (StarBurn_CdvdBurnerGrabber_GetDiscUsedSpace(grabber, &failure, &usedBytes) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] ulSystemError,StarBurn_CdvdBurnerGrabber_GetDiscUsedSpace.", kUnit, __LINE__);
        hr = E_FAIL;
    } else {
        *bytes += freeBytes + usedBytes;
    }
    // Reached on each path after the grabber was made; an early return added above would leak it.
    StarBurn_Destroy(&grabber);
    return hr;
}

// The cast comes before the multiplication because the byte count outgrows a LONG at 1,048,576
// sectors (2 GiB). Only a failed query goes to StarBurn; 0 sectors with success is taken as the
// answer.
HRESULT CBurnerIMAPIv2::GetFreeSpace(ULONGLONG* bytes)
{
    if (!bytes) return E_INVALIDARG;
    if (!m_dataWriter) return E_POINTER;
    *bytes = 0;
    LONG sectors = 0;
    HRESULT hr = m_dataWriter->get_FreeSectorsOnMedia(&sectors);
    if (SUCCEEDED(hr)) {
        *bytes = static_cast<ULONGLONG>(sectors) * kSector;
        return hr;
    }
    KvLogF(u"[%s, %d] get_FreeSectorsOnMedia.", kUnit, __LINE__);
    return StarBurnSpace(SpaceQuery::Free, hr, bytes);
}

HRESULT CBurnerIMAPIv2::GetTotalSpace(ULONGLONG* bytes)
{
    if (!bytes) return E_INVALIDARG;
    if (!m_dataWriter) return E_POINTER;
    *bytes = 0;
    LONG sectors = 0;
    HRESULT hr = m_dataWriter->get_TotalSectorsOnMedia(&sectors);
    // Unlike free space, a total of 0 isn't accepted even when the call succeeds, and StarBurn is
    // asked instead.
    if (SUCCEEDED(hr) && sectors > 0) {
        *bytes = static_cast<ULONGLONG>(sectors) * kSector;
        return hr;
    }
    if (FAILED(hr)) KvLogF(u"[%s, %d] get_TotalSpace.", kUnit, __LINE__);
    return StarBurnSpace(SpaceQuery::Total, hr, bytes);
}

HRESULT CBurnerIMAPIv2::GetVendor(BSTR* vendor)
{
    if (!vendor) return E_INVALIDARG;
    if (!m_recorder) return E_POINTER;
    return m_recorder->get_VendorId(vendor);
}

HRESULT CBurnerIMAPIv2::GetProduct(BSTR* product)
{
    if (!product) return E_INVALIDARG;
    if (!m_recorder) return E_POINTER;
    return m_recorder->get_ProductId(product);
}

// Returns the first of the recorder's volume paths, which StarBurnSpace uses to find the drive.
// Success with an empty list becomes E_FAIL.
HRESULT CBurnerIMAPIv2::GetDrivePath(BSTR* path)
{
    if (!path) return E_INVALIDARG;
    if (!m_recorder) return E_POINTER;
    std::vector<std::u16string> paths;
    HRESULT hr = m_recorder->get_VolumePathNames(&paths);
    if (FAILED(hr) || paths.empty()) {
        KvLogF(u"[%s, %d] Failed to get_VolumePathNames", kUnit, __LINE__);
        return FAILED(hr) ? hr : E_FAIL;
    }
    return OutBstr(paths.front(), path);
}

HRESULT CBurnerIMAPIv2::Eject()
{
    if (!m_recorder) return E_POINTER;
    return m_recorder->EjectMedia();
}

// A drive that can't load by itself, or can't be asked, gives E_NOTIMPL and the tray isn't
// touched.
HRESULT CBurnerIMAPIv2::Load()
{
    if (!m_recorder) return E_POINTER;
    VARIANT_BOOL canLoad = VARIANT_FALSE;
    if (FAILED(m_recorder->get_DeviceCanLoadMedia(&canLoad)) || canLoad == VARIANT_FALSE) return E_NOTIMPL;
    return m_recorder->CloseTray();
}

HRESULT CBurnerIMAPIv2::Lock()
{
    if (!m_recorder) return E_POINTER;
    return m_recorder->AcquireExclusiveAccess(VARIANT_TRUE, m_clientName.Get());
}

HRESULT CBurnerIMAPIv2::Unlock()
{
    if (!m_recorder) return E_POINTER;
    return m_recorder->ReleaseExclusiveAccess();
}

HRESULT CBurnerIMAPIv2::EnableMcn()
{
    if (!m_recorder) return E_POINTER;
    return m_recorder->EnableMcn();
}

HRESULT CBurnerIMAPIv2::DisableMcn()
{
    if (!m_recorder) return E_POINTER;
    return m_recorder->DisableMcn();
}

// Builds the file system image with IMAPI2 objects and hands its stream to WriteStream. The result
// image is taken last, because it covers what has been set and added by then.
HRESULT CBurnerIMAPIv2::WriteFolder(BSTR dvdFolder)
{
    if (!dvdFolder) return E_INVALIDARG;
    if (!m_dataWriter || !m_recorder) return E_POINTER;
    KvLogF(u"[%s, %d] Write Folder by WinBurn.", kUnit, __LINE__);
    com::ComPtr<IFileSystemImage> image;
    HRESULT hr = CreateFileSystemImage(image.Out());
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed CoCreate for filesystem.", kUnit, __LINE__);
        return hr;
    }
    // DVD-Video players read the UDF side: the bridge, never ISO 9660 alone.
    hr = image->put_FileSystemsToCreate(FsiFileSystemISO9660 | FsiFileSystemUDF);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to put_FileSystemsToCreate.", kUnit, __LINE__);
        return hr;
    }
    hr = image->put_FreeMediaBlocks(0);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to put Free Media Blocks.", kUnit, __LINE__);
        return hr;
    }
    com::ComPtr<IFsiDirectoryItem> root;
    hr = image->get_Root(root.Out());
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to get root directory.", kUnit, __LINE__);
        return hr;
    }
    base::Bstr folder(base::Utf8ToUtf16(base::NormalizeSeparators(base::Utf16ToUtf8(base::View(dvdFolder)))));
    // VARIANT_FALSE leaves the folder's own name out, so its contents land in the image root,
    // where a player looks for VIDEO_TS.
    hr = root->AddTree(folder.Get(), VARIANT_FALSE);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to add tree.", kUnit, __LINE__);
        KvLogF(u"[Emberdisc]:%S", FileSystemImageError().c_str());
        return hr;
    }
    // A refused name is logged and the burn goes on without it.
    if (!m_volumeLabel.Empty() && FAILED(image->put_VolumeName(m_volumeLabel.Get()))) {
        KvLogF(u"[%s, %d] Failed setting Volume Name.", kUnit, __LINE__);
    }
    com::ComPtr<IFileSystemImageResult> result;
    hr = image->CreateResultImage(result.Out());
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to get result image.", kUnit, __LINE__);
        KvLogF(u"[Emberdisc]:%S", FileSystemImageError().c_str());
        return hr;
    }
    com::ComPtr<IStream> stream;
    hr = result->get_ImageStream(stream.Out());
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to get stream.", kUnit, __LINE__);
        return hr;
    }
    return WriteStream(stream.Get());
}

// Checks the file before the drive is used. The size must be a whole number of sectors, so 4096
// bytes pass and 4097 are refused, and the sector count must stay below 0x80000000 (4 TiB) to fit
// a positive LONG.
HRESULT CBurnerIMAPIv2::WriteImage(BSTR isoFile)
{
    if (!isoFile) return E_INVALIDARG;
    std::string path = base::NormalizeSeparators(base::Utf16ToUtf8(base::View(isoFile)));
    if (!base::FileExists(path)) {
        KvLogF(u"[%s, %d] The path of ISO file does not exists.", kUnit, __LINE__);
        return E_FAIL;
    }
    KvLogF(u"[%s, %d] Start to write ISO File.", kUnit, __LINE__);
    com::ComPtr<IStream> stream;
    STATSTG stat{};
    HRESULT hr = CreateStreamOnFile(path, stream.Out());
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to open file.", kUnit, __LINE__);
    } else if (FAILED(hr = stream->Stat(&stat, 0))) {
        KvLogF(u"[%s, %d] Failed to get stats for file.", kUnit, __LINE__);
    } else if (stat.cbSize % kSector != 0) {
        KvLogF(u"[%s, %d] File is not multiple of 2048 bytes.", kUnit, __LINE__);
        hr = E_FAIL;
    } else if (stat.cbSize / kSector >= 0x80000000ull) {
        KvLogF(u"[%s, %d] File is too large.", kUnit, __LINE__);
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Get Iso Stream For Data Writing is failed.", kUnit, __LINE__);
        return hr;
    }
    return WriteStream(stream.Get());
}

// Runs one write from start to finish on the calling thread. Two guard objects undo their state on
// every return, in reverse order: the sink goes first and m_writing falls to 0 after it, so a
// CancelWrite that finds this write's sink also finds the flag at 1.
HRESULT CBurnerIMAPIv2::WriteStream(IStream* stream)
{
    if (!m_dataWriter || !m_recorder || !stream) return E_POINTER;
    struct WritingFlag {
        std::atomic<LONG>& flag;
        explicit WritingFlag(std::atomic<LONG>& f) : flag(f) { flag = 1; }
        ~WritingFlag() { flag = 0; }
    } writing(m_writing);
    m_dataWriter->put_ClientName(m_clientName.Get());
    // The stored setting may be 1, so it's turned into the real VARIANT_TRUE (-1) before it goes
    // to IMAPI2.
    m_dataWriter->put_ForceMediaToBeClosed(m_closeMedia ? VARIANT_TRUE : VARIANT_FALSE);

    // The sink takes cancels from before the erase on: a cancel pressed while
    // a used disc is blanked must stop the write that would follow.
    auto sink = com::MakeObject<CIMAPIDataWriter2Event>();
    if (!sink) {
        KvLogF(u"[%s, %d] Failed to create event sink.", kUnit, __LINE__);
        return E_OUTOFMEMORY;
    }
    sink->burnEvents = m_burnSink;
    sink->sinkValue = m_burnValue;
    sink->sender = Self();
    SetWriteSink(sink);
    struct SinkRelease {
        CBurnerIMAPIv2& burner;
        ~SinkRelease() { burner.SetWriteSink(nullptr); }
    } release{*this};

    // A rewritable disc that holds data is emptied first; a blank one is left alone.
    VARIANT_BOOL blank = VARIANT_FALSE;
    // Erases only when the disc is known to hold data: a cancel or a failed blank query skips it.
    // The result isn't checked, so if the erase fails, Write's own result decides. The flag is
    // read again below because a cancel may have come during the erase.
    if (!sink->cancelRequested && SUCCEEDED(IsBlank(&blank)) && blank == VARIANT_FALSE) Erase();
    if (sink->cancelRequested) {
        KvLogF(u"[%s, %d] Write cancelled before it began.", kUnit, __LINE__);
        return E_IMAPI_REQUEST_CANCELLED;
    }
    KvLogF(u"[%s, %d] Image ready to write.", kUnit, __LINE__);

    // A cancel from here on reaches the data writer through the sink's first update.
    DWORD cookie = 0;
    HRESULT hr = m_dataWriter->Advise(sink.Get(), &cookie);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to hookup event sink.", kUnit, __LINE__);
        return hr;
    }
    // Blocks until the write ends, with Update running meanwhile. Unadvise comes before the result
    // is tested, so a failed write doesn't leave the sink connected.
    hr = m_dataWriter->Write(stream);
    m_dataWriter->Unadvise(cookie);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to write stream.", kUnit, __LINE__);
        return hr;
    }
    IMAPI_MEDIA_WRITE_PROTECT_STATE protect = 0;
    hr = m_dataWriter->get_WriteProtectStatus(&protect);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed get_WriteProtectStatus().", kUnit, __LINE__);
        return hr;
    }
    KvLogF(u"[%s, %d] DataWriter succeeded for drive index.", kUnit, __LINE__);
    return S_OK;
}

void CBurnerIMAPIv2::SetWriteSink(com::ComPtr<CIMAPIDataWriter2Event> sink)
{
    std::lock_guard lock(m_writeSinkMutex);
    m_writeSink = std::move(sink);
}

// Holds the lock for the whole call, so the raw sink pointer stays valid and a write that's ending
// waits in SetWriteSink until the cancel is through. E_POINTER means that no write has published a
// sink.
HRESULT CBurnerIMAPIv2::CancelWrite()
{
    std::lock_guard lock(m_writeSinkMutex);
    CIMAPIDataWriter2Event* sink = m_writeSink.Get();
    if (!sink) return E_POINTER;
    if (!m_writing) return S_FALSE;
    // Set before the writer is told, because during the blanking there's no write to stop yet;
    // WriteStream tests this flag after the erase.
    sink->cancelRequested = 1;
    // The data writer's own cancel stops the write even between updates.
    return m_dataWriter->CancelWrite();
}

// Erases with a separate IMAPI2 object on the same recorder. Once the erase starts, the sink gets
// state 1 before it and 2 after it, even on failure, so only the return value tells success.
HRESULT CBurnerIMAPIv2::Erase()
{
    if (!m_recorder) return E_POINTER;
    com::ComPtr<IDiscFormat2Erase> eraser;
    HRESULT hr = CreateDiscFormat2Erase(eraser.Out());
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to create IDiscFormat2Erase interface.", kUnit, __LINE__);
        return hr;
    }
    hr = eraser->put_Recorder(m_recorder.Get());
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to pErase->put_Recorder!", kUnit, __LINE__);
        return hr;
    }
    eraser->put_ClientName(m_clientName.Get());
    IMAPI_MEDIA_PHYSICAL_TYPE type = 0;
    hr = eraser->get_CurrentPhysicalMediaType(&type);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] FAILED to eraser->get_CurrentPhysicalMediaType", kUnit, __LINE__);
        return hr;
    }
    hr = eraser->put_FullErase(m_fullErase ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to put_FullErase", kUnit, __LINE__);
        return hr;
    }
    auto sink = com::MakeObject<CIMAPIErase2Event>();
    if (!sink) {
        KvLogF(u"[%s, %d] Failed to create event sinkm", kUnit, __LINE__);
        return E_OUTOFMEMORY;
    }
    sink->eraseEvents = m_eraseSink;
    sink->sinkValue = m_eraseValue;
    DWORD cookie = 0;
    hr = eraser->Advise(sink.Get(), &cookie);
    if (FAILED(hr)) {
        KvLogF(u"[%s, %d] Failed to hookup event sink", kUnit, __LINE__);
        return hr;
    }
    NotifyErase(Self(), 1);
    hr = eraser->EraseMedia();
    eraser->Unadvise(cookie);
    NotifyErase(Self(), 2);
    if (FAILED(hr)) KvLogF(u"[%s, %d] EraseMedia FAILED for drive index", kUnit, __LINE__);
    return hr;
}

} // namespace emberdisc
