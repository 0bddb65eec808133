/*
 * Drives a recorder through the Nero API, with StarBurn asked for the disc state. Open comes
 * first: it opens the device and keeps the drive name, vendor, media mask and write speed for
 * later calls. WriteFolder makes an image in a temporary folder and passes it to WriteImage, which
 * runs NeroBurn. Nero calls back with this object as user data; the static callbacks pass on
 * progress, answer the abort question from m_abortFlag and erase a disc that isn't empty.
 */
#include "BurnerNero.h"

#include <cstring>

#include "Scrivel.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "starburn/StarBurn.h"

namespace emberdisc {
namespace {

constexpr const WCHAR* kUnit = u".\\BurnerNero";
constexpr DWORD kBurnFlags = 0x304;
constexpr DWORD kCdInfoFlags = 3;

// The first report of 100 in the life of the process is passed on as 0.
std::atomic<bool> g_seenHundred{false};

} // namespace

// Matches whole values and not single bits: 4100 gives MEDIA_TYPE_DVDDASHRW, while a value that
// combines several listed types falls to MEDIA_TYPE_UNKNOWN.
LONG NeroMediumKind(DWORD type)
{
    switch (type) {
    case 16: return MEDIA_TYPE_DVDRAM;
    case 129: return MEDIA_TYPE_CDRW;
    case 257: return MEDIA_TYPE_CDR;
    case 512: return MEDIA_TYPE_DVDROM;
    case 1024: return MEDIA_TYPE_CDROM;
    case 2052: return MEDIA_TYPE_DVDDASHR;
    case 4100: return MEDIA_TYPE_DVDDASHRW;
    case 8200: return MEDIA_TYPE_DVDPLUSR;
    case 16392: return MEDIA_TYPE_DVDPLUSRW;
    case 0x40000: return MEDIA_TYPE_DVDPLUSR_DUALLAYER;
    case 0x80000: return MEDIA_TYPE_DVDDASHR_DUALLAYER;
    case 0x100000: return MEDIA_TYPE_BDROM;
    case 0x200000: return MEDIA_TYPE_BDR;
    case 0x400000: return MEDIA_TYPE_BDRE;
    case 0x800000: return MEDIA_TYPE_HDDVDROM;
    case 0x1000000: return MEDIA_TYPE_HDDVDR;
    case 0x2000000: return MEDIA_TYPE_HDDVDRW;
    default: return MEDIA_TYPE_UNKNOWN;
    }
}

CBurnerNero::~CBurnerNero()
{
    if (m_device) NeroCloseDevice(m_device);
}

// Returns whether at least one media type from the table was found. Once a device is open, later
// calls change nothing and repeat that answer.
bool CBurnerNero::Open(const NERO_SCSI_DEVICE_INFO& device)
{
    if (m_device) return m_supportedMedia != 0;
    m_dialog.nudCallback = &DialogCallback;
    m_dialog.nudUserData = this;
    NeroSetOption(NERO_OPTION_USER_DIALOG, &m_dialog);
    m_device = NeroOpenDevice(&device);

    char letter = device.nsdiDriveLetter;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    m_driveName = std::string(1, letter) + ":";
    // The length is bounded by the array in case there's no terminator. Splitting at the first
    // space turns "AAA BBB CC" into vendor "AAA" and product "BBB CC"; without a space the whole
    // name is the vendor.
    std::string name(device.nsdiDeviceName, strnlen(device.nsdiDeviceName, sizeof device.nsdiDeviceName));
    size_t space = name.find(' ');
    m_vendor = name.substr(0, space);
    m_product = space == std::string::npos ? std::string() : name.substr(space + 1);

    const std::pair<DWORD, LONG> flags[] = {{0x2008, MEDIA_TYPE_DVDPLUSR},
                                            {0x4008, MEDIA_TYPE_DVDPLUSRW},
                                            {0x40000, MEDIA_TYPE_DVDPLUSR_DUALLAYER},
                                            {0x80000, MEDIA_TYPE_DVDDASHR_DUALLAYER},
                                            {0x1000000, MEDIA_TYPE_HDDVDR},
                                            {0x2000000, MEDIA_TYPE_HDDVDRW},
                                            {0x200000, MEDIA_TYPE_BDR}};
    m_supportedMedia = 0;
    for (auto [bits, kind] : flags) {
        if (device.nsdiMediaSupport & bits) m_supportedMedia |= 1 << kind;
    }
    const NERO_SPEED_INFOS& speeds = device.nsdiWriteSpeeds;
    // The reported count is capped at the array size before it serves as an index. The last entry
    // is taken, so 3 speeds give index 2; with none, m_writeSpeed keeps its value.
    DWORD count = std::min<DWORD>(speeds.nsiNumSupportedSpeeds, NERO_MAX_SPEEDS);
    if (count > 0) m_writeSpeed = speeds.nsiSupportedSpeeds[count - 1];
    return m_supportedMedia != 0;
}

HRESULT CBurnerNero::GetSupportedMedia(LONG* mask)
{
    if (!mask) return E_INVALIDARG;
    *mask = m_supportedMedia;
    return S_OK;
}

HRESULT CBurnerNero::GetMediaKind(LONG* kind)
{
    if (!kind) return E_INVALIDARG;
    if (!m_device) return E_POINTER;
    *kind = NeroMediumKind(NeroGetCurrentMediumType(m_device));
    return S_OK;
}

// Opens the drive a second time, by its letter through StarBurn, for the length of this call.
HRESULT CBurnerNero::IsBlank(VARIANT_BOOL* blank)
{
    if (!blank) return E_INVALIDARG;
    if (!m_device) return E_POINTER;
    STARBURN_FAILURE failure{};
    void* grabber = nullptr;
    if (StarBurn_CdvdBurnerGrabber_CreateEx(&grabber, &failure, m_driveName.c_str(), nullptr, nullptr, 0) !=
        SB_SUCCESS) {
        return E_FAIL;
    }
    STARBURN_DISC_INFORMATION info{};
    SB_RESULT r = StarBurn_CdvdBurnerGrabber_GetDiscInformation(grabber, &failure, &info);
    // Destroyed before the result is tested, so both outcomes release it.
    StarBurn_Destroy(&grabber);
    if (r != SB_SUCCESS) return E_FAIL;
    *blank = info.discStatus == SB_DISC_STATUS_BLANK ? 1 : 0;
    return S_OK;
}

// Nero allocates the info block, so it's read first and then given back with NeroFreeMem.
// Capacities are in blocks: 1,000 blocks give 2,048,000 bytes, and the cast keeps a large disc
// from overflowing 32 bits.
HRESULT CBurnerNero::Space(bool total, ULONGLONG* bytes)
{
    if (!bytes) return E_INVALIDARG;
    if (!m_device) return E_POINTER;
    NERO_CD_INFO* info = NeroGetCDInfo(m_device, kCdInfoFlags);
    if (!info) return E_FAIL;
    *bytes = static_cast<ULONGLONG>(total ? info->ncdiTotalCapacity : info->ncdiFreeCapacityInBlocks) * 2048;
    NeroFreeMem(info);
    return S_OK;
}

HRESULT CBurnerNero::GetFreeSpace(ULONGLONG* bytes)
{
    return Space(false, bytes);
}
HRESULT CBurnerNero::GetTotalSpace(ULONGLONG* bytes)
{
    return Space(true, bytes);
}
HRESULT CBurnerNero::GetVendor(BSTR* vendor)
{
    return OutBstr(base::AnsiToUtf16(m_vendor), vendor);
}
HRESULT CBurnerNero::GetProduct(BSTR* product)
{
    return OutBstr(base::AnsiToUtf16(m_product), product);
}
HRESULT CBurnerNero::GetDrivePath(BSTR* path)
{
    return OutBstr(base::AnsiToUtf16(m_driveName), path);
}

HRESULT CBurnerNero::Eject()
{
    if (!m_device) return E_POINTER;
    return NeroEjectLoadCD(m_device, TRUE) == 0 ? S_OK : E_FAIL;
}

HRESULT CBurnerNero::Load()
{
    if (!m_device) return E_POINTER;
    return NeroEjectLoadCD(m_device, FALSE) == 0 ? S_OK : E_FAIL;
}

// State 2 is sent whether or not the erase worked; only the return value tells the two apart.
HRESULT CBurnerNero::Erase()
{
    if (!m_device) return E_POINTER;
    // -1 (no disc) and -2 (disc not supported) do not stop the erase.
    NeroGetCDRWErasingTime(m_device, NERO_ERASE_QUICK);
    NotifyErase(Self(), 1);
    int result = NeroEraseDisc(m_device, NERO_ERASE_QUICK, 1, m_writeSpeed);
    NotifyErase(Self(), 2);
    return result == 0 ? S_OK : E_FAIL;
}

HRESULT CBurnerNero::WriteImage(BSTR isoFile)
{
    if (!m_device) return E_POINTER;
    if (!isoFile) return E_INVALIDARG;
    // Clears a request left by an earlier burn, which AbortedCallback would otherwise report at
    // once.
    m_abortFlag = 0;
    NERO_WRITE_IMAGE image{};
    std::string path = base::NormalizeSeparators(base::Utf16ToUtf8(base::View(isoFile)));
    // The terminator needs one byte, so a path as long as the array is refused, not cut.
    if (path.size() >= sizeof image.nwiImageFileName) return E_FAIL;
    std::memcpy(image.nwiImageFileName, path.c_str(), path.size() + 1);
    image.nwiMediaType = NeroGetCurrentMediumType(m_device);
    NERO_PROGRESS progress{};
    progress.npProgressCallback = &ProgressCallback;
    progress.npAbortedCallback = &AbortedCallback;
    progress.npSetPhaseCallback = &PhaseCallback;
    progress.npUserData = this;
    KvLogF(u"[%s, %d] Nero : begin to burn...", kUnit, __LINE__);
    KvLogF(u"[%s, %d] Nero : is burning", kUnit, __LINE__);
    int result = NeroBurn(m_device, NERO_ISO_AUDIO_MEDIA, &image, kBurnFlags, m_writeSpeed, &progress);
    return result == 0 ? S_OK : E_FAIL;
}

// The image and its folder are removed after success and failure alike; a file that can't be
// deleted is logged and doesn't change the result.
HRESULT CBurnerNero::WriteFolder(BSTR dvdFolder)
{
    if (!m_device) return E_POINTER;
    if (!dvdFolder) return E_INVALIDARG;
    // A folder of our own, with a name no one else can guess or pre-empt.
    std::string folder = base::MakeTempFolder("emberdisc-nero");
    if (folder.empty()) return E_FAIL;
    std::string path = base::JoinPath(folder, "nero.iso");
    base::Bstr isoFile(base::Utf8ToUtf16(path));
    HRESULT hr = MakeIsoFromFolder(dvdFolder, isoFile.Get());
    // Only a whole image is burned.
    if (SUCCEEDED(hr)) hr = WriteImage(isoFile.Get());
    if (base::FileExists(path) && !base::RemoveFile(path)) {
        KvLogF(u"[%s, %d] Delete builded IS0 file is failed.", kUnit, __LINE__);
    }
    base::RemoveTree(folder);
    return hr;
}

// Only raises the flag and returns at once; the burn learns of it when Nero next calls
// AbortedCallback, so S_OK doesn't mean that the write has stopped.
HRESULT CBurnerNero::CancelWrite()
{
    m_abortFlag = 1;
    return S_OK;
}

// For the first burn of the process, reports of 100, 40, 100 reach the sink as 0, 40, 100. The
// exchange runs only on a 100, so other values leave the flag alone. The result is FALSE
// throughout, and a cancel is answered by AbortedCallback.
BOOL CBurnerNero::ProgressCallback(void* user, DWORD percent)
{
    auto* burner = static_cast<CBurnerNero*>(user);
    if (percent == 100 && !g_seenHundred.exchange(true)) percent = 0;
    burner->NotifyBurn(burner->Self(), static_cast<LONG>(percent));
    KvLogF(u"[%s, %d] Nero Burned %d%%", kUnit, __LINE__, static_cast<LONG>(percent));
    return FALSE;
}

BOOL CBurnerNero::AbortedCallback(void* user)
{
    return static_cast<CBurnerNero*>(user)->m_abortFlag.load() != 0;
}

void CBurnerNero::PhaseCallback(void*, int, BOOL) {}

// Answers NERO_DIALOG_RESULT_ERASE only when the erase worked; each other case answers 0.
int CBurnerNero::DialogCallback(void* user, int dialogType, void* data)
{
    auto* burner = static_cast<CBurnerNero*>(user);
    if (dialogType == NERO_DIALOG_DISC_NOT_EMPTY) {
        if (!burner) return 0;
        int time = NeroGetCDRWErasingTime(burner->m_device, NERO_ERASE_QUICK);
        // Unlike Erase, this gives up on -1 and -2, so nothing is erased and no state is sent.
        if (time == -1 || time == -2) return 0;
        burner->NotifyErase(burner->Self(), 1);
        int result = NeroEraseCDRW(burner->m_device, NERO_ERASE_QUICK);
        burner->NotifyErase(burner->Self(), 2);
        return result == 0 ? NERO_DIALOG_RESULT_ERASE : 0;
    }
    if (dialogType == NERO_DIALOG_WAIT_CD) NeroFreeMem(NeroGetLocalizedWaitCDTexts());
    return 0;
}

} // namespace emberdisc
