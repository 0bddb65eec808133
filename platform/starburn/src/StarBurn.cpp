/*
 * Flat functions over OpticalDrive and DiscImage, whose objects callers hold as opaque void
 * pointers. A caller opens a grabber on a named drive, then writes either a file or the image held
 * by a DVD-Video object that was built from a VIDEO_TS folder. Both writing calls wrap their data
 * in a TrackSource and end in WriteTrack, which waits for a disc, checks the space, writes, and
 * reports through the grabber's callback. Results travel as codes, with Fail and Succeed filling
 * or clearing the STARBURN_FAILURE where the caller passes one. The DVD-Video object owns its
 * image, so it has to outlive a write that uses the tree pointer.
 */
#include "starburn/StarBurn.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "base/WString.h"
#include "starburn/DiscImage.h"
#include "starburn/OpticalDrive.h"

using starburn::DiscImage;
using starburn::DiscState;
using starburn::OpticalDrive;

namespace {

// Shared by every grabber in the process. It is atomic so that StarBurn_SetGlobalOption may run on
// one thread while another starts a write.
std::atomic<ULONG> g_syncPseudoDrives{0};

// The object behind a grabber's void pointer. The caller owns it from
// StarBurn_CdvdBurnerGrabber_CreateEx until StarBurn_Destroy.
struct Grabber {
    std::unique_ptr<OpticalDrive> drive;
    SB_CALLBACK callback = nullptr;
    void* context = nullptr;
    // True only after a successful WriteTrack that allowed no further session.
    // StarBurn_CdvdBurnerGrabber_CloseSession reads it and nothing else.
    bool lastTrackClosed = false;
    // A drive-wide switch that WriteTrack combines with the argument of the single write: both
    // have to be on.
    bool underrunProtection = true;

    // Runs the callback on the calling thread and does nothing when none was given. The meaning of
    // a and b depends on the number, and they may point to locals of the sender, so a callback
    // must not keep them.
    void Notify(ULONG number, void* a = nullptr, void* b = nullptr)
    {
        if (callback) callback(number, context, a, b);
    }
};

// The object behind a DVD-Video void pointer. It owns the image, and the tree pointer given to
// callers is only lent from here.
struct DvdVideo {
    std::unique_ptr<DiscImage> image;
};

// Returns the code it was given, so a caller can record the failure and leave in one return
// statement. A null failure loses the text but keeps the code.
SB_RESULT Fail(STARBURN_FAILURE* failure, SB_RESULT code, const std::string& text, ULONG systemError = 0)
{
    if (failure) {
        // The text goes through "%s" because an error may hold a file name with percent signs,
        // which must not be taken as a format. Longer text is cut to fit and still ends in a zero.
        std::snprintf(failure->text, sizeof failure->text, "%s", text.c_str());
        failure->systemError = systemError;
    }
    return code;
}

// Clears the struct so that a caller who reuses it does not find the text of an earlier failure
// after a success.
SB_RESULT Succeed(STARBURN_FAILURE* failure)
{
    if (failure) {
        failure->text[0] = 0;
        failure->systemError = 0;
    }
    return SB_SUCCESS;
}

// The cast checks nothing: p has to come from StarBurn_CdvdBurnerGrabber_CreateEx, not from a
// DVD-Video call. Null stays null, which is what the callers test for.
Grabber* AsGrabber(void* p)
{
    return static_cast<Grabber*>(p);
}

// Translates a drive profile number into an SB_DISC type. Some profiles share a type, as 0x41 and
// 0x42 both give SB_DISC_BDR, so the profile cannot be recovered from the result. A number without
// a case gives SB_DISC_NONE.
ULONG DiscTypeOfProfile(int profile)
{
    switch (profile) {
    case 0x08: return SB_DISC_CDROM;
    case 0x09: return SB_DISC_CDR;
    case 0x0A: return SB_DISC_CDRW;
    case 0x10: return SB_DISC_DVDROM;
    case 0x11: return SB_DISC_DVDR;
    case 0x12: return SB_DISC_DVDRAM;
    case 0x13: return SB_DISC_DVDRW_RO;
    case 0x14: return SB_DISC_DVDRW_SEQ;
    case 0x15:
    case 0x16: return SB_DISC_DVDR_DL;
    case 0x1A: return SB_DISC_DVDPLUSRW;
    case 0x1B: return SB_DISC_DVDPLUSR;
    case 0x2A: return SB_DISC_DVDPLUSRW_DL;
    case 0x2B: return SB_DISC_DVDPLUSR_DL;
    case 0x40: return SB_DISC_BDROM;
    case 0x41:
    case 0x42: return SB_DISC_BDR;
    case 0x43: return SB_DISC_BDRE;
    case 0x50: return SB_DISC_HDDVDROM;
    case 0x51: return SB_DISC_HDDVDR;
    case 0x53: return SB_DISC_HDDVDRW;
    default: return SB_DISC_NONE;
    }
}

// Streams a DVD-Video tree to the drive.
class TreeSource final : public starburn::TrackSource {
public:
    // Keeps a reference, not a copy, so the image has to live as long as the source.
    explicit TreeSource(DiscImage& image) : m_image(image) {}
    std::uint64_t Size() const override { return m_image.SizeInBytes(); }
    // Takes no offset: each read carries on where the image's last one stopped. That is why the
    // image has to stand at its start when a write begins.
    bool Read(void* buffer, std::size_t size, std::string* error) override { return m_image.Read(buffer, size, error); }

private:
    DiscImage& m_image;
};

// The common end of both track-at-once calls. It blocks until the track is written or has failed,
// and the callback runs in the meantime. The source stays the caller's.
SB_RESULT WriteTrack(Grabber* g, STARBURN_FAILURE* failure, starburn::TrackSource& source, BOOLEAN underrunProtection,
                     BOOLEAN testWrite, BOOLEAN nextSessionAllowed, BOOLEAN checkFreeSpace, ULONG readyWaitSeconds)
{
    // Cleared before anything can fail. Otherwise a failed write would leave the flag of an
    // earlier track, and CloseSession would report success for it.
    g->lastTrackClosed = false;
    // The steady clock keeps the wait at its length when the system time is changed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(readyWaitSeconds);
    // The state is asked before the deadline is looked at, so a disc already present is accepted
    // even with a wait of 0 seconds. With 1 second and an instant answer, the polls fall at 0,
    // 250, 500, 750 and 1000 ms, and the last one gives up. Only NoDisc is waited for; a full disc
    // goes on to the space check.
    while (g->drive->State() == DiscState::NoDisc) {
        if (std::chrono::steady_clock::now() >= deadline) return Fail(failure, SB_FAILED, "no disc in the drive");
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // A source exactly as large as the free space is let through. The check comes before
    // SB_CN_WRITE_BEGIN, so a refusal here sends no events.
    if (checkFreeSpace && source.Size() > g->drive->FreeBytes()) {
        return Fail(failure, SB_FAILED, "the disc has not enough free space");
    }
    OpticalDrive::WriteOptions options;
    // The two flags have opposite senses: allowing a next session means leaving the disc open.
    options.closeDisc = !nextSessionAllowed;
    options.underrunProtection = underrunProtection && g->underrunProtection;
    options.simulate = testWrite;
    // Read once for each write, so changing the option does not affect a write already running.
    options.syncPseudoDrive = g_syncPseudoDrives.load() != 0;
    g->Notify(SB_CN_WRITE_BEGIN);
    std::string error;
    bool ok = g->drive->WriteTrack(
        source, options,
        [g](std::uint64_t total, std::uint64_t left) {
            // The callback receives pointers to ULONGLONG, so the values are copied into locals of
            // that type. They vanish when the callback returns.
            ULONGLONG t = total, l = left;
            g->Notify(SB_CN_WRITE_PROGRESS, &t, &l);
        },
        &error);
    // Sent before the result is looked at, so a listener gets the end event after a failed or
    // cancelled write too.
    g->Notify(SB_CN_WRITE_END);
    // A cancelled write also comes back as not ok; only the drive's cancel mark tells it from a
    // real error.
    if (!ok) return Fail(failure, g->drive->Cancelled() ? SB_CANCELLED : SB_FAILED, error);
    g->lastTrackClosed = !nextSessionAllowed;
    return Succeed(failure);
}

} // namespace

// Returns string literals, which the caller must not free. A number without a case gives a text
// too, not null, so the result can be printed directly.
const char* StarBurn_GetCallbackName(ULONG number)
{
    switch (number) {
    case SB_CN_DVDPLUSRW_FORMAT_BEGIN: return "DVD+RW format begin";
    case SB_CN_DVDPLUSRW_FORMAT_END: return "DVD+RW format end";
    case SB_CN_DVDRAM_FORMAT_BEGIN: return "DVD-RAM format begin";
    case SB_CN_DVDRAM_FORMAT_END: return "DVD-RAM format end";
    case SB_CN_WRITE_BEGIN: return "Track write begin";
    case SB_CN_WRITE_PROGRESS: return "Track write progress";
    case SB_CN_WRITE_END: return "Track write end";
    default: return "Unknown event";
    }
}

// Names the values DiscTypeOfProfile gives, again as literals that must not be freed. SB_DISC_NONE
// has no case of its own and reads "Unknown".
const char* StarBurn_GetDiscTypeName(ULONG type)
{
    switch (type) {
    case SB_DISC_CDROM: return "CD-ROM";
    case SB_DISC_CDR: return "CD-R";
    case SB_DISC_CDRW: return "CD-RW";
    case SB_DISC_DVDROM: return "DVD-ROM";
    case SB_DISC_DVDR: return "DVD-R";
    case SB_DISC_DVDRAM: return "DVD-RAM";
    case SB_DISC_DVDRW_RO: return "DVD-RW (restricted overwrite)";
    case SB_DISC_DVDRW_SEQ: return "DVD-RW (sequential)";
    case SB_DISC_DVDPLUSRW: return "DVD+RW";
    case SB_DISC_DVDPLUSR: return "DVD+R";
    case SB_DISC_DVDPLUSRW_DL: return "DVD+RW DL";
    case SB_DISC_DVDPLUSR_DL: return "DVD+R DL";
    case SB_DISC_DVDR_DL: return "DVD-R DL";
    case SB_DISC_BDROM: return "BD-ROM";
    case SB_DISC_BDR: return "BD-R";
    case SB_DISC_BDRE: return "BD-RE";
    case SB_DISC_HDDVDROM: return "HD DVD-ROM";
    case SB_DISC_HDDVDR: return "HD DVD-R";
    case SB_DISC_HDDVDRW: return "HD DVD-RW";
    default: return "Unknown";
    }
}

// Takes effect from the next write of any grabber. Every nonzero value switches the option on, and
// unknown options are ignored without a message.
void StarBurn_SetGlobalOption(ULONG option, ULONG value)
{
    if (option == SB_OPTION_SYNC_PSEUDO_DRIVES) g_syncPseudoDrives = value;
}

// Opens the drive first and makes the grabber only when that worked, so a grabber always has a
// drive and the other calls use it without testing. The context is handed back to the callback as
// it came. The unnamed last argument is not used.
SB_RESULT StarBurn_CdvdBurnerGrabber_CreateEx(void** grabber, STARBURN_FAILURE* failure, const char* driveName,
                                              SB_CALLBACK callback, void* context, ULONG)
{
    // A refusal here leaves the caller's pointer as it was. Past this line it is null until the
    // grabber is complete, so after a failed open StarBurn_Destroy finds nothing to delete.
    if (!grabber || !driveName || !*driveName) return Fail(failure, SB_INVALID_ARG, "no drive name");
    *grabber = nullptr;
    std::string error;
    auto drive = OpticalDrive::Open(driveName, &error);
    if (!drive) return Fail(failure, SB_NO_DEVICE, error);
    // Held by a unique_ptr while it is filled in; release() then passes ownership to the caller.
    auto g = std::make_unique<Grabber>();
    g->drive = std::move(drive);
    g->callback = callback;
    g->context = context;
    *grabber = g.release();
    return Succeed(failure);
}

// For grabbers only, as delete needs the real type; DVD-Video objects go to
// StarBurn_DVDVideo_Destroy. The caller's pointer is set to null, so a second call through the
// same variable does nothing.
void StarBurn_Destroy(void** object)
{
    if (!object || !*object) return;
    delete AsGrabber(*object);
    *object = nullptr;
}

// Each output may be null and is then skipped. There is no failure struct here, so the code is all
// a caller learns.
SB_RESULT StarBurn_CdvdBurnerGrabber_GetDeviceInformation(void* grabber, char* vendor, char* product, char* revision,
                                                          ULONG* cacheSizeKb)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return SB_INVALID_ARG;
    // 1024 is a promise by the caller: each text buffer that is passed must hold that many bytes.
    // Longer names are cut.
    if (vendor) std::snprintf(vendor, 1024, "%s", g->drive->Vendor().c_str());
    if (product) std::snprintf(product, 1024, "%s", g->drive->Product().c_str());
    if (revision) std::snprintf(revision, 1024, "%s", g->drive->Revision().c_str());
    if (cacheSizeKb) *cacheSizeKb = 0;
    return SB_SUCCESS;
}

// Zeroes the struct, then sets one flag for each profile the drive lists. Related profiles share a
// flag, as 0x13 and 0x14 both set dvdRW, and a repeated profile changes nothing.
SB_RESULT StarBurn_CdvdBurnerGrabber_GetAdvancedSupportedMediaFormats(void* grabber, STARBURN_FAILURE* failure,
                                                                      STARBURN_SUPPORTED_MEDIA* media)
{
    Grabber* g = AsGrabber(grabber);
    if (!g || !media) return Fail(failure, SB_INVALID_ARG, "no grabber");
    *media = {};
    for (int p : g->drive->SupportedProfiles()) {
        switch (p) {
        case 0x09: media->cdR = 1; break;
        case 0x0A: media->cdRW = 1; break;
        case 0x12: media->dvdRAM = 1; break;
        case 0x11: media->dvdR = 1; break;
        case 0x13:
        case 0x14: media->dvdRW = 1; break;
        case 0x15:
        case 0x16: media->dvdRDL = 1; break;
        case 0x17: media->dvdRWDL = 1; break;
        case 0x1A: media->dvdPlusRW = 1; break;
        case 0x1B: media->dvdPlusR = 1; break;
        case 0x2A: media->dvdPlusRWDL = 1; break;
        case 0x2B: media->dvdPlusRDL = 1; break;
        case 0x41:
        case 0x42: media->bdR = 1; break;
        case 0x43: media->bdRE = 1; break;
        case 0x51: media->hdDvdR = 1; break;
        case 0x53: media->hdDvdRW = 1; break;
        case 0x58: media->hdDvdRDL = 1; break;
        case 0x5A: media->hdDvdRWDL = 1; break;
        // Lists may hold profiles without a flag, such as 0x08, 0x10 and 0x40, which
        // DiscTypeOfProfile maps to the ROM types.
        default: break;
        }
    }
    return Succeed(failure);
}

// Fails only on null arguments. A profile that DiscTypeOfProfile does not know still counts as
// success, with SB_DISC_NONE as the answer.
SB_RESULT StarBurn_CdvdBurnerGrabber_GetInsertedDiscType(void* grabber, STARBURN_FAILURE* failure, ULONG* type)
{
    Grabber* g = AsGrabber(grabber);
    if (!g || !type) return Fail(failure, SB_INVALID_ARG, "no grabber");
    *type = DiscTypeOfProfile(g->drive->CurrentProfile());
    return Succeed(failure);
}

SB_RESULT StarBurn_CdvdBurnerGrabber_GetDiscInformation(void* grabber, STARBURN_FAILURE* failure,
                                                        STARBURN_DISC_INFORMATION* info)
{
    Grabber* g = AsGrabber(grabber);
    if (!g || !info) return Fail(failure, SB_INVALID_ARG, "no grabber");
    // There is no default case, so a new DiscState needs its own line here or discStatus stays as
    // the caller left it. Without a disc the function returns before it touches info.
    switch (g->drive->State()) {
    case DiscState::NoDisc: return Fail(failure, SB_FAILED, "no disc in the drive");
    case DiscState::Blank: info->discStatus = SB_DISC_STATUS_BLANK; break;
    case DiscState::Appendable: info->discStatus = SB_DISC_STATUS_INCOMPLETE; break;
    case DiscState::Full: info->discStatus = SB_DISC_STATUS_COMPLETE; break;
    }
    info->isErasable = g->drive->Erasable() ? 1 : 0;
    return Succeed(failure);
}

SB_RESULT StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace(void* grabber, STARBURN_FAILURE* failure, ULONGLONG* bytes)
{
    Grabber* g = AsGrabber(grabber);
    if (!g || !bytes) return Fail(failure, SB_INVALID_ARG, "no grabber");
    // Asked first so that a missing disc is an error and not a size. The caller's value is left
    // alone in that case.
    if (g->drive->State() == DiscState::NoDisc) return Fail(failure, SB_FAILED, "no disc in the drive");
    *bytes = g->drive->FreeBytes();
    return Succeed(failure);
}

// Follows the same rules as GetDiscFreeSpace: no disc is a failure, and bytes is written only on
// success.
SB_RESULT StarBurn_CdvdBurnerGrabber_GetDiscUsedSpace(void* grabber, STARBURN_FAILURE* failure, ULONGLONG* bytes)
{
    Grabber* g = AsGrabber(grabber);
    if (!g || !bytes) return Fail(failure, SB_INVALID_ARG, "no grabber");
    if (g->drive->State() == DiscState::NoDisc) return Fail(failure, SB_FAILED, "no disc in the drive");
    *bytes = g->drive->UsedBytes();
    return Succeed(failure);
}

// Erases the disc and blocks until that is done. The drive's started flag becomes a begin or end
// event for the callback.
SB_RESULT StarBurn_CdvdBurnerGrabber_Blank(void* grabber, STARBURN_FAILURE* failure, BOOLEAN quick)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return Fail(failure, SB_INVALID_ARG, "no grabber");
    // Taken before the erase starts and copied into the lambda, so the begin and end events belong
    // to the same pair.
    bool ram = g->drive->CurrentProfile() == starburn::kProfileDvdRam;
    std::string error;
    bool ok = g->drive->Erase(
        quick != 0,
        [g, ram](bool started) {
            // Two pairs of events exist: DVD-RAM has its own, and every other profile is reported
            // with the DVD+RW numbers.
            if (ram)
                g->Notify(started ? SB_CN_DVDRAM_FORMAT_BEGIN : SB_CN_DVDRAM_FORMAT_END);
            else
                g->Notify(started ? SB_CN_DVDPLUSRW_FORMAT_BEGIN : SB_CN_DVDPLUSRW_FORMAT_END);
        },
        &error);
    if (ok) return Succeed(failure);
    return Fail(failure, g->drive->Cancelled() ? SB_CANCELLED : SB_FAILED, error);
}

SB_RESULT StarBurn_CdvdBurnerGrabber_Eject(void* grabber, STARBURN_FAILURE* failure)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return Fail(failure, SB_INVALID_ARG, "no grabber");
    std::string error;
    // The condition is evaluated first, so error is already filled in when Fail copies it.
    return g->drive->Eject(&error) ? Succeed(failure) : Fail(failure, SB_FAILED, error);
}

SB_RESULT StarBurn_CdvdBurnerGrabber_Load(void* grabber, STARBURN_FAILURE* failure)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return Fail(failure, SB_INVALID_ARG, "no grabber");
    std::string error;
    return g->drive->Load(&error) ? Succeed(failure) : Fail(failure, SB_FAILED, error);
}

SB_RESULT StarBurn_CdvdBurnerGrabber_Lock(void* grabber, STARBURN_FAILURE* failure)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return Fail(failure, SB_INVALID_ARG, "no grabber");
    // SetLocked returns only a bool, so the text is made here.
    return g->drive->SetLocked(true) ? Succeed(failure) : Fail(failure, SB_FAILED, "cannot lock the drive");
}

// The counterpart of Lock: it unlocks the drive and frees nothing. The grabber stays usable until
// StarBurn_Destroy.
SB_RESULT StarBurn_CdvdBurnerGrabber_Release(void* grabber, STARBURN_FAILURE* failure)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return Fail(failure, SB_INVALID_ARG, "no grabber");
    return g->drive->SetLocked(false) ? Succeed(failure) : Fail(failure, SB_FAILED, "cannot unlock the drive");
}

// All four outputs are required, unlike those of GetDeviceInformation; one null pointer refuses
// the call before the drive is asked.
SB_RESULT StarBurn_CdvdBurnerGrabber_GetSpeeds(void* grabber, STARBURN_FAILURE* failure, ULONG* currentRead,
                                               ULONG* maxRead, ULONG* currentWrite, ULONG* maxWrite)
{
    Grabber* g = AsGrabber(grabber);
    if (!g || !currentRead || !maxRead || !currentWrite || !maxWrite)
        return Fail(failure, SB_INVALID_ARG, "no grabber");
    int mr, mw, cr, cw;
    // The drive gives both maximums first and then both current values, while this function's
    // parameters go by read and write. Keep the two orders apart when changing either.
    g->drive->Speeds(mr, mw, cr, cw);
    *maxRead = static_cast<ULONG>(mr);
    *maxWrite = static_cast<ULONG>(mw);
    *currentRead = static_cast<ULONG>(cr);
    *currentWrite = static_cast<ULONG>(cw);
    return Succeed(failure);
}

SB_RESULT StarBurn_CdvdBurnerGrabber_SetSpeeds(void* grabber, STARBURN_FAILURE* failure, ULONG readKbs, ULONG writeKbs)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return Fail(failure, SB_INVALID_ARG, "no grabber");
    g->drive->SetSpeeds(static_cast<int>(readKbs), static_cast<int>(writeKbs));
    return Succeed(failure);
}

// Only stores the switch and does not talk to the drive, so it counts from the next write on.
SB_RESULT StarBurn_CdvdBurnerGrabber_SetBUP(void* grabber, STARBURN_FAILURE* failure, BOOLEAN on)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return Fail(failure, SB_INVALID_ARG, "no grabber");
    g->underrunProtection = on != 0;
    return Succeed(failure);
}

// The tree has to be the pointer from StarBurn_DVDVideo_GetTreePointer, not the DVD-Video object
// itself. Both are void pointers, so the compiler cannot tell them apart.
SB_RESULT StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(void* grabber, STARBURN_FAILURE* failure, void* tree,
                                                         BOOLEAN underrunProtection, BOOLEAN testWrite,
                                                         BOOLEAN nextSessionAllowed, BOOLEAN checkFreeSpace,
                                                         ULONG readyWaitSeconds)
{
    Grabber* g = AsGrabber(grabber);
    auto* image = static_cast<DiscImage*>(tree);
    if (!g || !image) return Fail(failure, SB_INVALID_ARG, "no grabber or tree");
    // The image is read front to back. One that has been partly read, by StarBurn_DVDVideo_Read or
    // by an earlier write, would put its middle at the start of the track.
    if (image->Position() != 0) return Fail(failure, SB_INVALID_ARG, "the tree has been read already");
    TreeSource source(*image);
    return WriteTrack(g, failure, source, underrunProtection, testWrite, nextSessionAllowed, checkFreeSpace,
                      readyWaitSeconds);
}

SB_RESULT StarBurn_CdvdBurnerGrabber_TrackAtOnceFromFile(void* grabber, STARBURN_FAILURE* failure, const char* path,
                                                         BOOLEAN underrunProtection, BOOLEAN testWrite,
                                                         BOOLEAN nextSessionAllowed, BOOLEAN checkFreeSpace,
                                                         ULONG readyWaitSeconds)
{
    Grabber* g = AsGrabber(grabber);
    if (!g || !path) return Fail(failure, SB_INVALID_ARG, "no grabber or file");
    std::string error;
    // Opened before WriteTrack waits for a disc, so an unreadable path fails at once with
    // SB_IO_ERROR and not after the whole wait.
    auto source = starburn::OpenFileSource(path, &error);
    if (!source) return Fail(failure, SB_IO_ERROR, error);
    return WriteTrack(g, failure, *source, underrunProtection, testWrite, nextSessionAllowed, checkFreeSpace,
                      readyWaitSeconds);
}

// Sends nothing to the drive. The closing was already asked for by WriteTrack through closeDisc,
// and this only tells whether it happened. After a write that allowed a next session it therefore
// fails.
SB_RESULT StarBurn_CdvdBurnerGrabber_CloseSession(void* grabber, STARBURN_FAILURE* failure)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return Fail(failure, SB_INVALID_ARG, "no grabber");
    return g->lastTrackClosed ? Succeed(failure) : Fail(failure, SB_FAILED, "no closed track to end the session with");
}

// WriteTrack and Blank block their caller, so a cancel has to come from another thread or from
// inside the callback. They then turn the failed operation into SB_CANCELLED.
SB_RESULT StarBurn_CdvdBurnerGrabber_Cancel(void* grabber)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return SB_INVALID_ARG;
    g->drive->Cancel();
    return SB_SUCCESS;
}

// Neither WriteTrack nor Blank calls this before starting, so dropping an earlier cancel is left
// to the caller.
SB_RESULT StarBurn_CdvdBurnerGrabber_ClearCancel(void* grabber)
{
    Grabber* g = AsGrabber(grabber);
    if (!g) return SB_INVALID_ARG;
    g->drive->ClearCancel();
    return SB_SUCCESS;
}

// Collects the disc's identity and lets DiscImage lay out the folder, so a folder that cannot be
// used is refused here, before any drive is involved. Null texts count as empty, and the unnamed
// last argument is ignored.
SB_RESULT StarBurn_DVDVideo_Create(void** dvdVideo, STARBURN_FAILURE* failure, const char* videoTsFolder, ULONG flags,
                                   const char* volumeLabel, const char* publisher, const char* preparer, ULONG year,
                                   ULONG month, ULONG day, ULONG hour, ULONG minute, ULONG second, ULONG)
{
    if (!dvdVideo || !videoTsFolder) return Fail(failure, SB_INVALID_ARG, "no folder");
    *dvdVideo = nullptr;
    DiscImage::Identity id;
    id.volumeLabel = base::AnsiToUtf16(volumeLabel ? volumeLabel : "");
    id.publisher = publisher ? publisher : "";
    id.preparer = preparer ? preparer : "";
    id.addAudioTs = (flags & SB_DVDVIDEO_ADD_AUDIO_TS) != 0;
    // Year 0 means no date was given: the other date parts are then ignored and id.created keeps
    // its default.
    if (year) {
        std::tm tm{};
        // A tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
        tm.tm_year = static_cast<int>(year) - 1900;
        tm.tm_mon = static_cast<int>(month) - 1;
        tm.tm_mday = static_cast<int>(day);
        tm.tm_hour = static_cast<int>(hour);
        tm.tm_min = static_cast<int>(minute);
        tm.tm_sec = static_cast<int>(second);
        // timegm reads the fields as UTC, so the result does not depend on the machine's time
        // zone.
        id.created = timegm(&tm);
    }
    std::string error;
    auto image = DiscImage::FromVideoTs(videoTsFolder, id, &error);
    if (!image) return Fail(failure, SB_FAILED, error);
    auto v = std::make_unique<DvdVideo>();
    v->image = std::move(image);
    *dvdVideo = v.release();
    return Succeed(failure);
}

// Lends the image without giving it away: the pointer ends with StarBurn_DVDVideo_Destroy and must
// not be passed to StarBurn_Destroy.
void* StarBurn_DVDVideo_GetTreePointer(void* dvdVideo)
{
    return dvdVideo ? static_cast<DvdVideo*>(dvdVideo)->image.get() : nullptr;
}

ULONGLONG StarBurn_DVDVideo_GetSizeInBytes(void* dvdVideo)
{
    return dvdVideo ? static_cast<DvdVideo*>(dvdVideo)->image->SizeInBytes() : 0;
}

// Gives the image's next size bytes, so repeated calls walk through it. After the first bytes are
// read, TrackAtOnceFromTree refuses this object.
SB_RESULT StarBurn_DVDVideo_Read(void* dvdVideo, STARBURN_FAILURE* failure, void* buffer, ULONG size)
{
    if (!dvdVideo || !buffer) return Fail(failure, SB_INVALID_ARG, "no tree");
    std::string error;
    if (!static_cast<DvdVideo*>(dvdVideo)->image->Read(buffer, size, &error)) return Fail(failure, SB_IO_ERROR, error);
    return Succeed(failure);
}

// Also ends the tree pointer, so no write from it may still be running.
void StarBurn_DVDVideo_Destroy(void** dvdVideo)
{
    if (!dvdVideo || !*dvdVideo) return;
    delete static_cast<DvdVideo*>(*dvdVideo);
    *dvdVideo = nullptr;
}
