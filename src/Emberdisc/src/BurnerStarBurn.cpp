/*
 * Drives one optical drive through the StarBurn kit: it answers questions about the drive and its
 * disc, works the tray and lock, erases, and burns a DVD-Video folder or an image file. Init
 * obtains the handle that the kit calls work on, so it has to succeed before they can; without a
 * handle they are refused with E_POINTER. Both kinds of burn clear an old cancel request, prepare
 * disc and drive, write one track and close the session. The kit reports back through KitCallback,
 * which passes erase and progress events on to the base class. Kit failures are mostly logged
 * here, and callers see just a result code.
 */
#include "BurnerStarBurn.h"

#include <atomic>
#include <exception>
#include <vector>

#include "IsoMaking.h"
#include "Scrivel.h"
#include "base/Path.h"
#include "base/WString.h"
#include "starburn/StarBurn.h"

namespace emberdisc {
namespace {

constexpr const WCHAR* kUnit = u".\\BurnerStarBurn";
// Track-at-once options: underrun protection, no test write, no further
// session, check the free space, wait up to 5 s for the disc.
constexpr BOOLEAN kUnderrun = 1, kTestWrite = 0, kNextSession = 0, kCheckSpace = 1;
constexpr ULONG kReadyWaitSeconds = 5;

// Last progress percent of any StarBurn burner; only its log line depends on it.
std::atomic<LONG> g_lastPercent{-1};

// Several kit numbers fold into one kind: 2 and 11 both give MEDIA_TYPE_CDR, 7 and 8 both give
// MEDIA_TYPE_DVDDASHRW. A number without a case, such as 0 or 14, becomes MEDIA_TYPE_UNKNOWN.
LONG KindOfDiscType(ULONG type)
{
    switch (type) {
    case 1:
    case 10: return MEDIA_TYPE_CDROM;
    case 2:
    case 11: return MEDIA_TYPE_CDR;
    case 3:
    case 12: return MEDIA_TYPE_CDRW;
    case 4: return MEDIA_TYPE_DVDROM;
    case 5: return MEDIA_TYPE_DVDDASHR;
    case 6: return MEDIA_TYPE_DVDRAM;
    case 7:
    case 8: return MEDIA_TYPE_DVDDASHRW;
    case 9: return MEDIA_TYPE_DVDPLUSRW;
    case 13: return MEDIA_TYPE_DVDPLUSR;
    case 15: return MEDIA_TYPE_DVDPLUSR_DUALLAYER;
    case 16: return MEDIA_TYPE_DVDDASHR_DUALLAYER;
    case 17: return MEDIA_TYPE_BDROM;
    case 18: return MEDIA_TYPE_BDR;
    case 19: return MEDIA_TYPE_BDRE;
    case 20: return MEDIA_TYPE_HDDVDROM;
    case 21: return MEDIA_TYPE_HDDVDR;
    case 22: return MEDIA_TYPE_HDDVDRW;
    default: return MEDIA_TYPE_UNKNOWN;
    }
}

} // namespace

// The kind itself is the index into the table, so the names must stand in the numeric order of the
// MEDIA_TYPE constants. Index 2, for instance, yields "MEDIA_TYPE_CDRW". A new kind needs its name
// at the matching position.
const char16_t* MediaKindName(LONG kind)
{
    static const char16_t* const names[] = {u"MEDIA_TYPE_CDROM",
                                            u"MEDIA_TYPE_CDR",
                                            u"MEDIA_TYPE_CDRW",
                                            u"MEDIA_TYPE_DVDROM",
                                            u"MEDIA_TYPE_DVDRAM",
                                            u"MEDIA_TYPE_DVDPLUSR",
                                            u"MEDIA_TYPE_DVDPLUSRW",
                                            u"MEDIA_TYPE_DVDPLUSR_DUALLAYER",
                                            u"MEDIA_TYPE_DVDPLUSRW_DUALLAYER",
                                            u"MEDIA_TYPE_DVDDASHR",
                                            u"MEDIA_TYPE_DVDDASHRW",
                                            u"MEDIA_TYPE_DVDDASHR_DUALLAYER",
                                            u"MEDIA_TYPE_DVDDASHRW_DUALLAYER",
                                            u"MEDIA_TYPE_DISK",
                                            u"MEDIA_TYPE_HDDVDROM",
                                            u"MEDIA_TYPE_HDDVDR",
                                            u"MEDIA_TYPE_HDDVDRW",
                                            u"MEDIA_TYPE_HDDVDR_DUALLAYER",
                                            u"MEDIA_TYPE_HDDVDRW_DUALLAYER",
                                            u"MEDIA_TYPE_HDDVDRAM",
                                            u"MEDIA_TYPE_BDROM",
                                            u"MEDIA_TYPE_BDR",
                                            u"MEDIA_TYPE_BDRE",
                                            u"MEDIA_TYPE_BDR_DUALLAYER",
                                            u"MEDIA_TYPE_BDRE_DUALLAYER"};
    // Both bounds are tested before indexing, because KindOfDiscType can hand out
    // MEDIA_TYPE_UNKNOWN, which has no entry in the table. The upper bound names the last entry
    // and has to move if the table grows.
    return kind >= 0 && kind <= MEDIA_TYPE_BDRE_DUALLAYER ? names[kind] : u"MEDIA_TYPE_UNKNOWN";
}

// The object owns the kit handle and gives it back here. The kit was also given this object's
// address as callback context in Init, so the two must end together.
CBurnerStarBurn::~CBurnerStarBurn()
{
    StarBurn_Destroy(&m_grabber);
}

// Returns false without touching the kit when SetDriveName has not supplied a name. The kit keeps
// `this` as the context for KitCallback, so the object must stay at the same address while the
// handle lives.
bool CBurnerStarBurn::Init()
{
    if (m_driveName.empty()) return false;
    STARBURN_FAILURE failure{};
    if (StarBurn_CdvdBurnerGrabber_CreateEx(&m_grabber, &failure, m_driveName.c_str(), &KitCallback, this, 0) !=
        SB_SUCCESS) {
        return false;
    }
    // The drive's strings are read once and kept for GetVendor and GetProduct. The buffers start
    // zero-filled, so if the kit writes nothing the strings come out empty and Init still
    // succeeds. Revision and cache size are fetched because the call delivers them, and are then
    // dropped.
    std::vector<char> vendor(1024), product(1024), revision(1024);
    ULONG cache = 0;
    StarBurn_CdvdBurnerGrabber_GetDeviceInformation(m_grabber, vendor.data(), product.data(), revision.data(), &cache);
    m_vendor = vendor.data();
    m_product = product.data();
    return true;
}

// Static, since the kit takes a plain function; the context given in Init leads back to the
// burner. The meaning of the two special pointers depends on the event number, so they are read
// only inside the progress case.
void CBurnerStarBurn::KitCallback(ULONG number, void* context, void* special1, void* special2)
{
    auto* burner = static_cast<CBurnerStarBurn*>(context);
    const char* name = StarBurn_GetCallbackName(number);
    // Progress events are left out here because they would flood the log; their case below logs
    // them when the percentage changes.
    if (number != SB_CN_WRITE_PROGRESS) KvLogF(u"[Emberdisc]:StarBurn Event:%S", name);
    if (!burner) return;
    switch (number) {
    // Formatting of DVD+RW and DVD-RAM is reported as an erase, with 1 for the start and 2 for the
    // end. Other events fall to the default case and are only logged.
    case SB_CN_DVDPLUSRW_FORMAT_BEGIN:
    case SB_CN_DVDRAM_FORMAT_BEGIN: burner->NotifyErase(burner->Self(), 1); break;
    case SB_CN_DVDPLUSRW_FORMAT_END:
    case SB_CN_DVDRAM_FORMAT_END: burner->NotifyErase(burner->Self(), 2); break;
    case SB_CN_WRITE_PROGRESS: {
        ULONGLONG size = *static_cast<ULONGLONG*>(special1);
        ULONGLONG notWritten = *static_cast<ULONGLONG*>(special2);
        // Skips reports that cannot give a percentage: a zero size would divide by zero, and a
        // remainder above the size would wrap around in the unsigned subtraction.
        if (size == 0 || notWritten > size) break;
        // Multiplying before dividing keeps the fraction in integer arithmetic. With a size of
        // 4,000,000,000 and 1,000,000,000 still unwritten, 3,000,000,000 * 100 / 4,000,000,000
        // gives 75; dividing first would give 0. The result is rounded down, so 100 appears only
        // when nothing is left.
        LONG percent = static_cast<LONG>((size - notWritten) * 100 / size);
        // Only the log line is held back for a repeated percentage; NotifyBurn is called for each
        // valid report, so listeners may get the same value several times.
        if (percent != g_lastPercent.load()) KvLogF(u"[Emberdisc]:StarBurn Event:%S, process(%d)", name, percent);
        burner->NotifyBurn(burner->Self(), percent);
        g_lastPercent = percent;
        break;
    }
    default: break;
    }
}

// The mask has one bit per kind, at the position given by the MEDIA_TYPE constant. It is cleared
// before the kit is asked, so a failed query leaves 0 and not an old value.
HRESULT CBurnerStarBurn::GetSupportedMedia(LONG* mask)
{
    if (!mask) return E_INVALIDARG;
    if (!m_grabber) return E_POINTER;
    *mask = 0;
    STARBURN_FAILURE failure{};
    STARBURN_SUPPORTED_MEDIA media{};
    if (StarBurn_CdvdBurnerGrabber_GetAdvancedSupportedMediaFormats(m_grabber, &failure, &media) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] Failed to GetAdvancedSupportedMediaFormats ", kUnit, __LINE__);
        return E_FAIL;
    }
    KvLog(u"[Emberdisc]:CBurnerStarBurn get_DeviceCapabilities");
    // Pairs each capability flag of the kit with its kind. Read-only kinds such as
    // MEDIA_TYPE_DVDROM are not listed, so the mask describes what the drive can write.
    const std::pair<BOOLEAN, LONG> formats[] = {{media.cdR, MEDIA_TYPE_CDR},
                                                {media.cdRW, MEDIA_TYPE_CDRW},
                                                {media.dvdRAM, MEDIA_TYPE_DVDRAM},
                                                {media.dvdPlusR, MEDIA_TYPE_DVDPLUSR},
                                                {media.dvdPlusRW, MEDIA_TYPE_DVDPLUSRW},
                                                {media.dvdPlusRDL, MEDIA_TYPE_DVDPLUSR_DUALLAYER},
                                                {media.dvdPlusRWDL, MEDIA_TYPE_DVDPLUSRW_DUALLAYER},
                                                {media.dvdR, MEDIA_TYPE_DVDDASHR},
                                                {media.dvdRW, MEDIA_TYPE_DVDDASHRW},
                                                {media.dvdRDL, MEDIA_TYPE_DVDDASHR_DUALLAYER},
                                                {media.dvdRWDL, MEDIA_TYPE_DVDDASHRW_DUALLAYER},
                                                {media.hdDvdR, MEDIA_TYPE_HDDVDR},
                                                {media.hdDvdRW, MEDIA_TYPE_HDDVDRW},
                                                {media.hdDvdRDL, MEDIA_TYPE_HDDVDR_DUALLAYER},
                                                {media.hdDvdRWDL, MEDIA_TYPE_HDDVDRW_DUALLAYER},
                                                {media.bdR, MEDIA_TYPE_BDR},
                                                {media.bdRE, MEDIA_TYPE_BDRE},
                                                {media.bdRDL, MEDIA_TYPE_BDR_DUALLAYER},
                                                {media.bdREDL, MEDIA_TYPE_BDRE_DUALLAYER}};
    // Each supported kind adds its own bit. Going by the positions in the name table, a drive that
    // reports only CD-R (1) and DVD+R (5) gets 2 + 32 = 34.
    for (auto [supported, kind] : formats) {
        if (!supported) continue;
        *mask |= 1 << kind;
        KvLogF(u"    %s", MediaKindName(kind));
    }
    return S_OK;
}

// The output is set to MEDIA_TYPE_UNKNOWN before the handle is checked, so it is defined even when
// the burner was not opened. S_OK can also come with MEDIA_TYPE_UNKNOWN, when the kit names a type
// that KindOfDiscType does not map.
HRESULT CBurnerStarBurn::GetMediaKind(LONG* kind)
{
    if (!kind) return E_INVALIDARG;
    *kind = MEDIA_TYPE_UNKNOWN;
    if (!m_grabber) return E_POINTER;
    STARBURN_FAILURE failure{};
    ULONG type = 0;
    if (StarBurn_CdvdBurnerGrabber_GetInsertedDiscType(m_grabber, &failure, &type) != SB_SUCCESS) return E_FAIL;
    KvLogF(u"[Emberdisc]:CBurnerStarBurn PhysicalMediaType = %S", StarBurn_GetDiscTypeName(type));
    *kind = KindOfDiscType(type);
    return S_OK;
}

// The output is written only on success, so the caller has to look at the result code first. Any
// status other than SB_DISC_STATUS_BLANK counts as not blank.
HRESULT CBurnerStarBurn::IsBlank(VARIANT_BOOL* blank)
{
    if (!blank) return E_INVALIDARG;
    if (!m_grabber) return E_POINTER;
    STARBURN_FAILURE failure{};
    STARBURN_DISC_INFORMATION info{};
    if (StarBurn_CdvdBurnerGrabber_GetDiscInformation(m_grabber, &failure, &info) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] ulSystemError,StarBurn_CdvdBurnerGrabber_GetDiscInformation", kUnit, __LINE__);
        return E_FAIL;
    }
    *blank = info.discStatus == SB_DISC_STATUS_BLANK ? 1 : 0;
    return S_OK;
}

// The kit writes straight into the caller's variable, so it is reset to 0 when the query fails.
HRESULT CBurnerStarBurn::GetFreeSpace(ULONGLONG* bytes)
{
    if (!bytes) return E_INVALIDARG;
    if (!m_grabber) return E_POINTER;
    STARBURN_FAILURE failure{};
    if (StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace(m_grabber, &failure, bytes) != SB_SUCCESS) {
        *bytes = 0;
        KvLogF(u"[%s, %d] Failed to StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace ", kUnit, __LINE__);
        return E_FAIL;
    }
    return S_OK;
}

// The total is derived from two queries, free plus used: 1,000,000,000 free and 3,700,000,000 used
// give 4,700,000,000. The sum is stored only after both succeed; if either fails the caller keeps
// 0 and not half a total.
HRESULT CBurnerStarBurn::GetTotalSpace(ULONGLONG* bytes)
{
    if (!bytes) return E_INVALIDARG;
    if (!m_grabber) return E_POINTER;
    *bytes = 0;
    STARBURN_FAILURE failure{};
    ULONGLONG freeBytes = 0, usedBytes = 0;
    if (StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace(m_grabber, &failure, &freeBytes) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace ", kUnit, __LINE__);
        return E_FAIL;
    }
    if (StarBurn_CdvdBurnerGrabber_GetDiscUsedSpace(m_grabber, &failure, &usedBytes) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] StarBurn_CdvdBurnerGrabber_GetDiscUsedSpace", kUnit, __LINE__);
        return E_FAIL;
    }
    *bytes = freeBytes + usedBytes;
    return S_OK;
}

// Answers from the string stored by Init. The handle check makes an unopened burner fail instead
// of reporting an empty vendor.
HRESULT CBurnerStarBurn::GetVendor(BSTR* vendor)
{
    if (!m_grabber) return E_POINTER;
    return OutBstr(base::AnsiToUtf16(m_vendor), vendor);
}

HRESULT CBurnerStarBurn::GetProduct(BSTR* product)
{
    if (!m_grabber) return E_POINTER;
    return OutBstr(base::AnsiToUtf16(m_product), product);
}

// Needs no handle, as the name comes from SetDriveName and is known before Init. It is converted
// as UTF-8, whereas the vendor and product strings are taken as ANSI.
HRESULT CBurnerStarBurn::GetDrivePath(BSTR* path)
{
    return OutBstr(base::Utf8ToUtf16(m_driveName), path);
}

HRESULT CBurnerStarBurn::Eject()
{
    if (!m_grabber) return E_POINTER;
    STARBURN_FAILURE failure{};
    if (StarBurn_CdvdBurnerGrabber_Eject(m_grabber, &failure) == SB_SUCCESS) return S_OK;
    KvLogF(u"[%s, %d] StarBurn_CdvdBurnerGrabber_Eject", kUnit, __LINE__);
    return E_FAIL;
}

HRESULT CBurnerStarBurn::Load()
{
    if (!m_grabber) return E_POINTER;
    STARBURN_FAILURE failure{};
    if (StarBurn_CdvdBurnerGrabber_Load(m_grabber, &failure) == SB_SUCCESS) return S_OK;
    KvLogF(u"[%s, %d] StarBurn_CdvdBurnerGrabber_Load", kUnit, __LINE__);
    return E_FAIL;
}

HRESULT CBurnerStarBurn::Lock()
{
    if (!m_grabber) return E_POINTER;
    KvLog(u"[Emberdisc]:StarBurn begin to LockDrive...");
    STARBURN_FAILURE failure{};
    if (StarBurn_CdvdBurnerGrabber_Lock(m_grabber, &failure) == SB_SUCCESS) return S_OK;
    KvLogF(u"[%s, %d] StarBurn_CdvdBurnerGrabber_Lock", kUnit, __LINE__);
    return E_FAIL;
}

// The kit's counterpart to Lock is called Release. It concerns the drive lock; m_grabber stays set
// and is given up only in the destructor.
HRESULT CBurnerStarBurn::Unlock()
{
    if (!m_grabber) return E_POINTER;
    KvLog(u"[Emberdisc]:StarBurn begin to UnlockDrive...");
    STARBURN_FAILURE failure{};
    if (StarBurn_CdvdBurnerGrabber_Release(m_grabber, &failure) == SB_SUCCESS) return S_OK;
    KvLogF(u"[%s, %d] StarBurn_CdvdBurnerGrabber_Release", kUnit, __LINE__);
    return E_FAIL;
}

// A cancel request left from an earlier operation is cleared first, or it could stop this erase.
// The kit's last argument runs opposite to m_fullErase: true passes 0, false passes 1, which is
// also the value Prepare uses.
HRESULT CBurnerStarBurn::Erase()
{
    if (!m_grabber) return E_POINTER;
    KvLog(u"[Emberdisc]:StarBurn begin to erase media...");
    StarBurn_CdvdBurnerGrabber_ClearCancel(m_grabber);
    STARBURN_FAILURE failure{};
    if (StarBurn_CdvdBurnerGrabber_Blank(m_grabber, &failure, m_fullErase ? 0 : 1) == SB_SUCCESS) return S_OK;
    KvLogF(u"[%s, %d] StarBurn_CdvdBurnerGrabber_Blank", kUnit, __LINE__);
    return E_FAIL;
}

// S_OK means that the request was handed to the kit, not that a running operation has ended; that
// operation reports its own result. Erase and both writes clear the request when they start, so a
// cancel sent before them has no effect.
HRESULT CBurnerStarBurn::CancelWrite()
{
    if (!m_grabber) return E_POINTER;
    StarBurn_CdvdBurnerGrabber_Cancel(m_grabber);
    return S_OK;
}

// Common groundwork for both writes; the caller must have checked m_grabber. It fails only when
// the disc cannot be examined or a needed blanking fails. The flag adds log lines and a speed
// query for the log, while the drive settings are the same either way.
bool CBurnerStarBurn::Prepare(bool forFolder)
{
    STARBURN_FAILURE failure{};
    StarBurn_SetGlobalOption(SB_OPTION_SYNC_PSEUDO_DRIVES, 1);
    if (forFolder) KvLog(u"[Emberdisc]:WriteFolder StarBurn_CdvdBurnerGrabber_GetDiscInformation...");
    STARBURN_DISC_INFORMATION info{};
    if (StarBurn_CdvdBurnerGrabber_GetDiscInformation(m_grabber, &failure, &info) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] ulSystemError,StarBurn_CdvdBurnerGrabber_GetDiscInformation", kUnit, __LINE__);
        return false;
    }
    // A rewritable disc with content is blanked without asking, always with the argument 1
    // whatever m_fullErase says. A disc that is already blank skips this step, and a write-once
    // disc goes on to the write call unchanged.
    if (info.isErasable && info.discStatus != SB_DISC_STATUS_BLANK) {
        if (forFolder) KvLog(u"[Emberdisc]:WriteFolder StarBurn_CdvdBurnerGrabber_Blank...");
        if (StarBurn_CdvdBurnerGrabber_Blank(m_grabber, &failure, 1) != SB_SUCCESS) {
            KvLogF(u"[%s, %d] ulSystemError,StarBurn_CdvdBurnerGrabber_Blank", kUnit, __LINE__);
            return false;
        }
    }
    if (forFolder) {
        ULONG curRead = 0, maxRead = 0, curWrite = 0, maxWrite = 0;
        StarBurn_CdvdBurnerGrabber_GetSpeeds(m_grabber, &failure, &curRead, &maxRead, &curWrite, &maxWrite);
        KvLogF(u"[Emberdisc]:StarBurn Get Speeds(max read:%ld, max write:%ld, current read:%ld, current write:%ld)",
               maxRead, maxWrite, curRead, curWrite);
        KvLog(u"[Emberdisc]:WriteFolder StarBurn_CdvdBurnerGrabber_SetBUP...");
    }
    // The results of this call and of SetSpeeds are not looked at: a drive that refuses either
    // setting is still used for the burn.
    StarBurn_CdvdBurnerGrabber_SetBUP(m_grabber, &failure, 1);
    if (forFolder) KvLog(u"[Emberdisc]:WriteFolder StarBurn_CdvdBurnerGrabber_SetSpeeds...");
    StarBurn_CdvdBurnerGrabber_SetSpeeds(m_grabber, &failure, 0xFFFF, 0xFFFF);
    return true;
}

// Builds the DVD-Video object from the folder and takes its file tree before calling Prepare. The
// order matters: a folder the kit rejects ends the call before a rewritable disc is blanked.
bool CBurnerStarBurn::WriteTree(const std::string& source, std::string& label)
{
    STARBURN_FAILURE failure{};
    KvLog(u"[Emberdisc]:WriteFolder StarBurn begin to burn DVDVideo...");
    KvLog(u"[Emberdisc]:WriteFolder StarBurn_DVDVideo_Create...");
    void* dvdVideo = nullptr;
    // On failure there is no object to destroy, so this is the one early return. The kit's own
    // text is logged as well, since it tells more than the failed call's name.
    if (StarBurn_DVDVideo_Create(&dvdVideo, &failure, source.c_str(), SB_DVDVIDEO_ADD_AUDIO_TS, label.c_str(), "", "",
                                 0, 0, 0, 0, 0, 0, 0) != SB_SUCCESS) {
        KvLogF(u"[%s, %d] ulSystemError,StarBurn_DVDVideo_Create", kUnit, __LINE__);
        KvLogF(u"[Emberdisc]:%S", failure.text);
        return false;
    }
    // Stays false unless the last step, closing the session, succeeds, so each branch that only
    // logs already counts as a failure.
    bool ok = false;
    // Nothing between here and the destroy call returns, and standard exceptions are caught, so
    // the DVD-Video object is released after a failure too.
    try {
        KvLog(u"[Emberdisc]:WriteFolder StarBurn_DVDVideo_GetTreePointer...");
        void* tree = StarBurn_DVDVideo_GetTreePointer(dvdVideo);
        if (!tree) {
            KvLogF(u"[%s, %d] ulSystemError,StarBurn_DVDVideo_GetTreePointer", kUnit, __LINE__);
        } else if (Prepare(true)) {
            KvLog(u"[Emberdisc]:WriteFolder StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree...");
            if (StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(m_grabber, &failure, tree, kUnderrun, kTestWrite,
                                                               kNextSession, kCheckSpace,
                                                               kReadyWaitSeconds) != SB_SUCCESS) {
                KvLogF(u"[%s, %d] ulSystemError,StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree", kUnit, __LINE__);
            } else {
                KvLog(u"[Emberdisc]:WriteFolder StarBurn_CdvdBurnerGrabber_CloseSession...");
                // A track that was written but whose session could not be closed makes the whole
                // write fail.
                ok = StarBurn_CdvdBurnerGrabber_CloseSession(m_grabber, &failure) == SB_SUCCESS;
                if (!ok) KvLogF(u"[%s, %d] ulSystemError,StarBurn_CdvdBurnerGrabber_CloseSession", kUnit, __LINE__);
            }
        }
    } catch (const std::exception&) {
        // A failure thrown from inside the kit ends this write, not the program.
        KvLogF(u"!!![Emberdisc]:CBurnerStarBurn WriteFolder has exception(%d)!!!", 1);
        ok = false;
    }
    KvLog(u"[Emberdisc]:WriteFolder StarBurn_DVDVideo_Destroy...");
    StarBurn_DVDVideo_Destroy(&dvdVideo);
    return ok;
}

HRESULT CBurnerStarBurn::WriteFolder(BSTR dvdFolder)
{
    if (!m_grabber) return E_POINTER;
    if (!dvdFolder) return E_INVALIDARG;
    // Accepts either the disc's root folder or the VIDEO_TS folder itself, because VideoTsSource
    // steps into the sub-folder when it exists.
    std::string source = VideoTsSource(base::NormalizeSeparators(base::Utf16ToUtf8(base::View(dvdFolder))));
    std::string label = base::Utf16ToAnsi(m_volumeLabel.View());
    // A cancel from here on stops every step: the blank, the write.
    StarBurn_CdvdBurnerGrabber_ClearCancel(m_grabber);
    return WriteTree(source, label) ? S_OK : E_FAIL;
}

// Each step runs only if the one before it succeeded: prepare, write the file as one track, close
// the session. The image is written from the file directly, so no DVD-Video object is needed here.
HRESULT CBurnerStarBurn::WriteImage(BSTR isoFile)
{
    if (!m_grabber) return E_POINTER;
    if (!isoFile) return E_INVALIDARG;
    KvLogF(u"[%s, %d] StarBurn begin to burn ISO...", kUnit, __LINE__);
    StarBurn_CdvdBurnerGrabber_ClearCancel(m_grabber);
    bool ok = Prepare(false);
    STARBURN_FAILURE failure{};
    if (ok) {
        std::string path = base::NormalizeSeparators(base::Utf16ToUtf8(base::View(isoFile)));
        ok = StarBurn_CdvdBurnerGrabber_TrackAtOnceFromFile(m_grabber, &failure, path.c_str(), kUnderrun, kTestWrite,
                                                            kNextSession, kCheckSpace, kReadyWaitSeconds) == SB_SUCCESS;
        if (!ok) KvLogF(u"[%s, %d] ulSystemError,StarBurn_CdvdBurnerGrabber_TrackAtOnceFromFile", kUnit, __LINE__);
    }
    if (ok) {
        ok = StarBurn_CdvdBurnerGrabber_CloseSession(m_grabber, &failure) == SB_SUCCESS;
        if (!ok) KvLogF(u"[%s, %d] ulSystemError,StarBurn_CdvdBurnerGrabber_CloseSession", kUnit, __LINE__);
    }
    // Logged after a failure as well; only the returned code tells whether the burn worked.
    KvLogF(u"[%s, %d] StarBurn Finished ISO burning", kUnit, __LINE__);
    return ok ? S_OK : E_FAIL;
}

} // namespace emberdisc
