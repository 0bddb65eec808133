// The Nero burning library, reached at run time: NeroAPIGlueConnect loads the
// library from a full path and binds its functions; the functions below call
// through to it and fail (null or a non-zero result) while none is loaded.
// Nero has no Linux release, so on an ordinary system nothing is there to
// load and the caller treats Nero as not installed.
#pragma once

#include "base/Types.h"

extern "C" {

using NERO_DEVICEHANDLE = void*;

struct NERO_SETTINGS {
    const char* nstNeroFilesPath;
    const char* nstVendor;
    const char* nstSoftware;
    const char* nstLanguageFile;
    void* nstUserDialog;
    void* nstIdle;
    DWORD nstFlags;
};

inline constexpr int NERO_MAX_SPEEDS = 64;

struct NERO_SPEED_INFOS {
    DWORD nsiNumSupportedSpeeds;
    DWORD nsiSupportedSpeeds[NERO_MAX_SPEEDS];
};

inline constexpr int NEA_SCSI_DEVTYPE_WORM = 1; // a recorder

struct NERO_SCSI_DEVICE_INFO {
    char nsdiDeviceName[64]; // vendor, a space, product
    char nsdiDriveLetter;    // 0 when the device has none
    int nsdiDevType;
    DWORD nsdiMediaSupport; // media-support flags
    NERO_SPEED_INFOS nsdiWriteSpeeds;
};

struct NERO_SCSI_DEVICE_INFOS {
    DWORD nsdisNumDevInfos;
    NERO_SCSI_DEVICE_INFO nsdisDevInfos[1]; // nsdisNumDevInfos entries
};

struct NERO_CD_INFO {
    DWORD ncdiFreeCapacityInBlocks;
    DWORD ncdiTotalCapacity; // blocks
    DWORD ncdiMediumType;
};

struct NERO_WRITE_IMAGE {
    char nwiImageFileName[256];
    DWORD nwiMediaType;
};

using NeroProgressCallback = BOOL (*)(void* userData, DWORD percent);
using NeroAbortedCallback = BOOL (*)(void* userData);
using NeroPhaseCallback = void (*)(void* userData, int phase, BOOL ok);

struct NERO_PROGRESS {
    NeroProgressCallback npProgressCallback;
    NeroAbortedCallback npAbortedCallback;
    NeroPhaseCallback npSetPhaseCallback;
    void* npUserData;
};

using NeroDialogCallback = int (*)(void* userData, int dialogType, void* data);

struct NERO_USER_DIALOG {
    NeroDialogCallback nudCallback;
    void* nudUserData;
};

inline constexpr int NERO_OPTION_USER_DIALOG = 2;
inline constexpr int NERO_ISO_AUDIO_MEDIA = 2; // burn type: an image
inline constexpr int NERO_DIALOG_DISC_NOT_EMPTY = 22;
inline constexpr int NERO_DIALOG_WAIT_CD = 15;
inline constexpr int NERO_DIALOG_ERASE_ASK = 28;
inline constexpr int NERO_DIALOG_RESULT_ERASE = 5;
inline constexpr int NERO_ERASE_QUICK = 1;

// Loads the library at `path` and binds every function; false when it is
// missing or lacks one of them. NeroAPIGlueDone unloads it.
bool NeroAPIGlueConnect(const char* path);
void NeroAPIGlueDone();

BOOL NeroGetAPIVersionEx(WORD* major, WORD* minor, WORD* release, WORD* build, void* reserved);
int NeroInit(const NERO_SETTINGS* settings, const char* reserved);
NERO_SCSI_DEVICE_INFOS* NeroGetAvailableDrivesEx(DWORD mediaMask, void* reserved);
NERO_DEVICEHANDLE NeroOpenDevice(const NERO_SCSI_DEVICE_INFO* device);
void NeroCloseDevice(NERO_DEVICEHANDLE device);
DWORD NeroGetCurrentMediumType(NERO_DEVICEHANDLE device);
NERO_CD_INFO* NeroGetCDInfo(NERO_DEVICEHANDLE device, DWORD flags);
int NeroEjectLoadCD(NERO_DEVICEHANDLE device, BOOL eject);
int NeroGetCDRWErasingTime(NERO_DEVICEHANDLE device, int mode);
int NeroEraseDisc(NERO_DEVICEHANDLE device, int mode, DWORD flags, DWORD speed);
int NeroEraseCDRW(NERO_DEVICEHANDLE device, int mode);
int NeroBurn(NERO_DEVICEHANDLE device, int type, void* writeRecord, DWORD flags, DWORD speed, NERO_PROGRESS* progress);
int NeroSetOption(int option, void* value);
char* NeroGetLocalizedWaitCDTexts();
void NeroFreeMem(void* memory);
void NeroClearErrors();
int NeroDone();

} // extern "C"
