// A Nero library for tests: one recorder, drive letter E, whose disc is the
// file named by NEROFAKE_DISC. NEROFAKE_MEDIA (hex) sets its media-support
// flags. It asks the user dialog before burning over a disc that is not empty.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#pragma GCC visibility push(default)
#include "neroapi/NeroAPI.h"

namespace {

// A copy of what NeroSetOption was given; the callback is null until then.
NERO_USER_DIALOG g_dialog{};
// Set by NeroBurn before it opens the image, so it names the last image asked for even when that
// burn fails.
std::string g_lastImage;
constexpr DWORD kCapacityBlocks = 2295104;

// Read from the environment on each call, so a test can switch discs while the library stays
// loaded.
std::string DiscPath()
{
    const char* p = std::getenv("NEROFAKE_DISC");
    return p ? p : "";
}

// A file that cannot be examined counts as 0 bytes, the same as a blank disc.
long long DiscSize()
{
    struct stat st {};
    return ::stat(DiscPath().c_str(), &st) == 0 ? st.st_size : 0;
}

int Dialog(int type, void* data)
{
    // Without a callback the answer is 0, which is not NERO_DIALOG_RESULT_ERASE, so a burn over a
    // used disc is refused.
    return g_dialog.nudCallback ? g_dialog.nudCallback(g_dialog.nudUserData, type, data) : 0;
}

} // namespace

extern "C" {

// The pointer refers to g_lastImage's own storage, so copy the text before the next burn.
const char* NeroFakeLastImage()
{
    return g_lastImage.c_str();
}

BOOL NeroGetAPIVersionEx(WORD* major, WORD* minor, WORD* release, WORD* build, void*)
{
    *major = 7;
    *minor = 0;
    *release = 0;
    *build = 1;
    return TRUE;
}

int NeroInit(const NERO_SETTINGS* settings, const char*)
{
    // The null tests come before strcmp, which must not be given a null path. A path other than
    // exactly "NeroFiles" fails with 1.
    return settings && settings->nstNeroFilesPath && std::strcmp(settings->nstNeroFilesPath, "NeroFiles") == 0 ? 0 : 1;
}

NERO_SCSI_DEVICE_INFOS* NeroGetAvailableDrivesEx(DWORD, void*)
{
    // One calloc block is enough because the struct already contains room for one device. It is
    // released through NeroFreeMem, which calls free.
    auto* infos = static_cast<NERO_SCSI_DEVICE_INFOS*>(std::calloc(1, sizeof(NERO_SCSI_DEVICE_INFOS)));
    infos->nsdisNumDevInfos = 1;
    NERO_SCSI_DEVICE_INFO& d = infos->nsdisDevInfos[0];
    std::snprintf(d.nsdiDeviceName, sizeof d.nsdiDeviceName, "ACME DVDWriter 9");
    d.nsdiDriveLetter = 'e';
    d.nsdiDevType = NEA_SCSI_DEVTYPE_WORM;
    const char* media = std::getenv("NEROFAKE_MEDIA");
    // With the variable unset the flags are 0x2008 | 0x4008 = 0x6008. The medium type reported
    // elsewhere here, 16392, is 0x4008.
    d.nsdiMediaSupport = media ? static_cast<DWORD>(std::strtoul(media, nullptr, 16)) : 0x2008 | 0x4008;
    d.nsdiWriteSpeeds.nsiNumSupportedSpeeds = 3;
    d.nsdiWriteSpeeds.nsiSupportedSpeeds[0] = 4;
    d.nsdiWriteSpeeds.nsiSupportedSpeeds[1] = 8;
    d.nsdiWriteSpeeds.nsiSupportedSpeeds[2] = 16;
    return infos;
}

NERO_DEVICEHANDLE NeroOpenDevice(const NERO_SCSI_DEVICE_INFO*)
{
    // The one-byte block merely serves as a distinct handle, which NeroCloseDevice frees.
    return std::malloc(1);
}
void NeroCloseDevice(NERO_DEVICEHANDLE device)
{
    std::free(device);
}
DWORD NeroGetCurrentMediumType(NERO_DEVICEHANDLE)
{
    return 16392;
} // DVD+RW

NERO_CD_INFO* NeroGetCDInfo(NERO_DEVICEHANDLE, DWORD)
{
    auto* info = static_cast<NERO_CD_INFO*>(std::calloc(1, sizeof(NERO_CD_INFO)));
    // Rounds up to whole blocks: 1 byte uses 1 block, 4096 bytes use 2, and an empty disc uses 0.
    DWORD used = static_cast<DWORD>((DiscSize() + 2047) / 2048);
    info->ncdiFreeCapacityInBlocks = kCapacityBlocks - used;
    info->ncdiTotalCapacity = kCapacityBlocks;
    info->ncdiMediumType = 16392;
    return info;
}

int NeroEjectLoadCD(NERO_DEVICEHANDLE, BOOL)
{
    return 0;
}
int NeroGetCDRWErasingTime(NERO_DEVICEHANDLE, int)
{
    return 30;
}
// Erasing empties the disc file; a disc never written is blank already.
int EraseDiscFile()
{
    // errno is looked at only after truncate has failed, since || stops at the first true operand.
    return ::truncate(DiscPath().c_str(), 0) == 0 || errno == ENOENT ? 0 : 1;
}
int NeroEraseDisc(NERO_DEVICEHANDLE, int, DWORD, DWORD)
{
    return EraseDiscFile();
}
int NeroEraseCDRW(NERO_DEVICEHANDLE, int)
{
    return EraseDiscFile();
}

// Answers 1 for bad arguments, 2 when the dialog does not agree to erase, 3 when the image cannot
// be opened and 4 when aborted. The abort and progress callbacks must both be set, as they are
// called without a test.
int NeroBurn(NERO_DEVICEHANDLE device, int type, void* writeRecord, DWORD, DWORD, NERO_PROGRESS* progress)
{
    if (type != NERO_ISO_AUDIO_MEDIA || !writeRecord || !progress) return 1;
    if (DiscSize() > 0 && Dialog(NERO_DIALOG_DISC_NOT_EMPTY, device) != NERO_DIALOG_RESULT_ERASE) return 2;
    g_lastImage = static_cast<NERO_WRITE_IMAGE*>(writeRecord)->nwiImageFileName;
    // The image is opened before the disc, because opening the disc with "wb" empties it. A
    // missing image therefore leaves the old disc contents alone.
    FILE* in = std::fopen(g_lastImage.c_str(), "rb");
    if (!in) return 3;
    FILE* out = std::fopen(DiscPath().c_str(), "wb");
    char buffer[65536];
    size_t n;
    int result = 0;
    DWORD percent = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        // Asked before each 64 KB piece is written, so an abort leaves the pieces already copied
        // on the disc.
        if (progress->npAbortedCallback(progress->npUserData)) {
            result = 4;
            break;
        }
        std::fwrite(buffer, 1, n, out);
        // Climbs by 10 per piece and stays at 90 from the ninth piece on; 100 is reported after
        // the loop, and not after an abort.
        percent = percent < 90 ? percent + 10 : 90;
        progress->npProgressCallback(progress->npUserData, percent);
    }
    if (result == 0) progress->npProgressCallback(progress->npUserData, 100);
    std::fclose(in);
    std::fclose(out);
    return result;
}

int NeroSetOption(int option, void* value)
{
    if (option != NERO_OPTION_USER_DIALOG || !value) return 1;
    // The struct is copied, so the caller's may go away, but the user data it points to must stay
    // valid while burns can ask.
    g_dialog = *static_cast<NERO_USER_DIALOG*>(value);
    return 0;
}

char* NeroGetLocalizedWaitCDTexts()
{
    return strdup("Please insert a disc");
}
void NeroFreeMem(void* memory)
{
    std::free(memory);
}
void NeroClearErrors() {}
int NeroDone()
{
    return 0;
}

} // extern "C"
#pragma GCC visibility pop
