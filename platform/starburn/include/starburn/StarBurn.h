// The StarBurn kit: drive objects with disc information, blanking, tray and
// lock, speeds and track-at-once writing, and the DVD-Video file tree with its
// image read-out. Every call answers 0 on success and a failure number
// otherwise, with a text and the system error in the failure record.
// Paths and drive names are UTF-8, as file names are here; the other texts
// (volume label, publisher, preparer) are in the ANSI code page.
#pragma once

#include "base/Types.h"

using SB_RESULT = ULONG;
inline constexpr SB_RESULT SB_SUCCESS = 0;
inline constexpr SB_RESULT SB_FAILED = 1; // the operation failed on the drive
inline constexpr SB_RESULT SB_INVALID_ARG = 2;
inline constexpr SB_RESULT SB_NO_DEVICE = 3;
inline constexpr SB_RESULT SB_CANCELLED = 4;
inline constexpr SB_RESULT SB_IO_ERROR = 5;

struct STARBURN_FAILURE {
    char text[1024];
    ULONG systemError;
};

// Callback numbers. Only the write progress carries data: special1 points to
// the track size in blocks and special2 to the blocks not yet written (both
// ULONGLONG).
inline constexpr ULONG SB_CN_DVDPLUSRW_FORMAT_BEGIN = 21;
inline constexpr ULONG SB_CN_DVDPLUSRW_FORMAT_END = 22;
inline constexpr ULONG SB_CN_DVDRAM_FORMAT_BEGIN = 23;
inline constexpr ULONG SB_CN_DVDRAM_FORMAT_END = 24;
inline constexpr ULONG SB_CN_WRITE_BEGIN = 38;
inline constexpr ULONG SB_CN_WRITE_PROGRESS = 39;
inline constexpr ULONG SB_CN_WRITE_END = 40;
using SB_CALLBACK = void (*)(ULONG number, void* context, void* special1, void* special2);
// The kit's name of a callback number.
const char* StarBurn_GetCallbackName(ULONG number);

// Disc status of the disc information.
inline constexpr ULONG SB_DISC_STATUS_BLANK = 0;
inline constexpr ULONG SB_DISC_STATUS_INCOMPLETE = 1;
inline constexpr ULONG SB_DISC_STATUS_COMPLETE = 2;
inline constexpr ULONG SB_DISC_STATUS_NONE = 3;

struct STARBURN_DISC_INFORMATION {
    ULONG discStatus;
    BOOLEAN isErasable;
};

// Inserted disc types (0 = none or unknown).
enum : ULONG {
    SB_DISC_NONE = 0,
    SB_DISC_CDROM = 1,
    SB_DISC_CDR = 2,
    SB_DISC_CDRW = 3,
    SB_DISC_DVDROM = 4,
    SB_DISC_DVDR = 5,
    SB_DISC_DVDRAM = 6,
    SB_DISC_DVDRW_RO = 7,
    SB_DISC_DVDRW_SEQ = 8,
    SB_DISC_DVDPLUSRW = 9,
    SB_DISC_DVDPLUSR = 13,
    SB_DISC_DVDPLUSRW_DL = 14,
    SB_DISC_DVDPLUSR_DL = 15,
    SB_DISC_DVDR_DL = 16,
    SB_DISC_BDROM = 17,
    SB_DISC_BDR = 18,
    SB_DISC_BDRE = 19,
    SB_DISC_HDDVDROM = 20,
    SB_DISC_HDDVDR = 21,
    SB_DISC_HDDVDRW = 22,
};
const char* StarBurn_GetDiscTypeName(ULONG type);

// Write-capable disc formats of a drive.
struct STARBURN_SUPPORTED_MEDIA {
    BOOLEAN cdR, cdRW, dvdRAM, dvdPlusR, dvdPlusRW, dvdPlusRDL, dvdPlusRWDL, dvdR, dvdRW, dvdRDL, dvdRWDL;
    BOOLEAN hdDvdR, hdDvdRW, hdDvdRDL, hdDvdRWDL, bdR, bdRE, bdRDL, bdREDL;
};

// Global options.
inline constexpr ULONG SB_OPTION_SYNC_PSEUDO_DRIVES = 1; // pseudo-drives flush their file while writing
void StarBurn_SetGlobalOption(ULONG option, ULONG value);

// Drive names are the drive addresses of ListDriveAddresses (OpticalDrive.h).
SB_RESULT StarBurn_CdvdBurnerGrabber_CreateEx(void** grabber, STARBURN_FAILURE* failure, const char* driveName,
                                              SB_CALLBACK callback, void* context, ULONG reserved);
void StarBurn_Destroy(void** object);

SB_RESULT StarBurn_CdvdBurnerGrabber_GetDeviceInformation(void* grabber, char* vendor, char* product, char* revision,
                                                          ULONG* cacheSizeKb);
SB_RESULT StarBurn_CdvdBurnerGrabber_GetAdvancedSupportedMediaFormats(void* grabber, STARBURN_FAILURE* failure,
                                                                      STARBURN_SUPPORTED_MEDIA* media);
SB_RESULT StarBurn_CdvdBurnerGrabber_GetInsertedDiscType(void* grabber, STARBURN_FAILURE* failure, ULONG* type);
SB_RESULT StarBurn_CdvdBurnerGrabber_GetDiscInformation(void* grabber, STARBURN_FAILURE* failure,
                                                        STARBURN_DISC_INFORMATION* info);
SB_RESULT StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace(void* grabber, STARBURN_FAILURE* failure, ULONGLONG* bytes);
SB_RESULT StarBurn_CdvdBurnerGrabber_GetDiscUsedSpace(void* grabber, STARBURN_FAILURE* failure, ULONGLONG* bytes);
SB_RESULT StarBurn_CdvdBurnerGrabber_Blank(void* grabber, STARBURN_FAILURE* failure, BOOLEAN quick);
SB_RESULT StarBurn_CdvdBurnerGrabber_Eject(void* grabber, STARBURN_FAILURE* failure);
SB_RESULT StarBurn_CdvdBurnerGrabber_Load(void* grabber, STARBURN_FAILURE* failure);
SB_RESULT StarBurn_CdvdBurnerGrabber_Lock(void* grabber, STARBURN_FAILURE* failure);
SB_RESULT StarBurn_CdvdBurnerGrabber_Release(void* grabber, STARBURN_FAILURE* failure);
SB_RESULT StarBurn_CdvdBurnerGrabber_GetSpeeds(void* grabber, STARBURN_FAILURE* failure, ULONG* currentRead,
                                               ULONG* maxRead, ULONG* currentWrite, ULONG* maxWrite);
// 0xFFFF: the fastest the drive offers.
SB_RESULT StarBurn_CdvdBurnerGrabber_SetSpeeds(void* grabber, STARBURN_FAILURE* failure, ULONG readKbs, ULONG writeKbs);
SB_RESULT StarBurn_CdvdBurnerGrabber_SetBUP(void* grabber, STARBURN_FAILURE* failure, BOOLEAN on);

// Track-at-once options, in this order: underrun protection on, test write,
// next session allowed, check the free space first, and the number of
// seconds to wait for a disc that is not ready yet.
SB_RESULT StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(void* grabber, STARBURN_FAILURE* failure, void* tree,
                                                         BOOLEAN underrunProtection, BOOLEAN testWrite,
                                                         BOOLEAN nextSessionAllowed, BOOLEAN checkFreeSpace,
                                                         ULONG readyWaitSeconds);
SB_RESULT StarBurn_CdvdBurnerGrabber_TrackAtOnceFromFile(void* grabber, STARBURN_FAILURE* failure, const char* path,
                                                         BOOLEAN underrunProtection, BOOLEAN testWrite,
                                                         BOOLEAN nextSessionAllowed, BOOLEAN checkFreeSpace,
                                                         ULONG readyWaitSeconds);
// Confirms that the last track write closed its session.
SB_RESULT StarBurn_CdvdBurnerGrabber_CloseSession(void* grabber, STARBURN_FAILURE* failure);
// From another thread: stops the running write, and every blank and write
// after it until StarBurn_CdvdBurnerGrabber_ClearCancel. A blank already
// running ends first. Stopped calls answer SB_CANCELLED.
SB_RESULT StarBurn_CdvdBurnerGrabber_Cancel(void* grabber);
// Forgets an earlier cancel: call it before the first step of an operation.
SB_RESULT StarBurn_CdvdBurnerGrabber_ClearCancel(void* grabber);

// DVD-Video file tree (ISO 9660 + UDF bridge) from a VIDEO_TS folder.
inline constexpr ULONG SB_DVDVIDEO_ADD_AUDIO_TS = 1; // add an empty AUDIO_TS folder
// Texts: volume label, publisher, data preparer. The seven numbers are the
// creation time (year, month, day, hour, minute, second, hundredths), all
// zero for now.
SB_RESULT StarBurn_DVDVideo_Create(void** dvdVideo, STARBURN_FAILURE* failure, const char* videoTsFolder, ULONG flags,
                                   const char* volumeLabel, const char* publisher, const char* preparer, ULONG year,
                                   ULONG month, ULONG day, ULONG hour, ULONG minute, ULONG second, ULONG hundredths);
void* StarBurn_DVDVideo_GetTreePointer(void* dvdVideo);
ULONGLONG StarBurn_DVDVideo_GetSizeInBytes(void* dvdVideo);
// Reads the next `size` bytes of the image.
SB_RESULT StarBurn_DVDVideo_Read(void* dvdVideo, STARBURN_FAILURE* failure, void* buffer, ULONG size);
void StarBurn_DVDVideo_Destroy(void** dvdVideo);
