/*
 * Runs optical drives through libburn, and also "stdio:" pseudo-drives whose disc is an ordinary
 * file. An operation on a real drive acquires it through a DriveGrab and gives it back on return,
 * unless SetLocked has parked the acquisition in m_info, which later calls then borrow. For a
 * pseudo-drive the tray and lock live in a map shared under a mutex, and the state of the disc
 * follows from the size of the file. When writing, libburn pulls data from the TrackSource on its
 * own thread while the calling thread polls for progress and cancellation. A cancel request stays
 * set until ClearCancel, so it also stops an erase or write started later.
 */
#include "starburn/OpticalDrive.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <libburn/libburn.h>

namespace starburn {

using namespace burn;
namespace {

constexpr std::uint64_t kSector = 2048;
// A single-layer DVD+RW.
constexpr std::uint64_t kPseudoCapacitySectors = 2295104;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

void StartLibrary()
{
    // The function-local static runs the initialisation once, even when several threads arrive
    // together; a failed attempt is not repeated.
    static const bool started = [] {
        if (burn_initialize() != 1) return false;
        // Messages are fetched and logged by the callers, never printed.
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>("burn: "));
        return true;
    }();
    (void)started;
}

// The newest message libburn queued, as the reason of a failure.
std::string LastLibraryMessage(const std::string& fallback)
{
    // Fetching a message removes it from the queue, so the loop ends with the newest one and
    // leaves no stale text behind for the next failure.
    std::string last;
    int code = 0, osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN] = {}, severity[80] = {};
    while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &osErrno, severity) == 1) last = text;
    return last.empty() ? fallback : last;
}

// The result is false in all cases, so a caller can report and return in one statement. A null
// `error` drops the text.
bool Fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

// Tray and lock of each pseudo-drive, shared by every object opened on it.
struct PseudoState {
    bool trayOpen = false;
    bool locked = false;
};
// Guards g_pseudo and the states in it. It is not recursive, so State(), which takes it as well,
// must not be called while it is held.
std::mutex g_pseudoMutex;
std::map<std::string, PseudoState> g_pseudo;

// The caller must hold g_pseudoMutex. An address seen for the first time gets a closed, unlocked
// tray.
PseudoState& Pseudo(const std::string& address)
{
    return g_pseudo[address];
}

// Owns the descriptor and reads the file front to back. The size is fixed when the source is
// opened and is not looked up again.
class FileSource final : public TrackSource {
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    std::uint64_t Size() const override { return m_size; }
    bool Read(void* buffer, std::size_t size, std::string* error) override
    {
        auto* out = static_cast<char*>(buffer);
        // read() may deliver less than asked, so the loop goes on until the buffer is full; a
        // partly filled buffer is never reported as success.
        while (size > 0) {
            ssize_t got = ::read(m_fd, out, size);
            if (got < 0 && errno == EINTR) continue;
            // Zero means the file ended before the promised size, which is as much a failure here
            // as a read error.
            if (got <= 0) return Fail(error, "image file shrank or cannot be read");
            out += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

// libburn pulls the track through this source on its writer thread.
struct SourceBridge {
    TrackSource* source;
    const std::atomic<bool>* cancel;
    // Set on the writer thread; WriteTrack looks at it only after the drive has become idle.
    std::string error;
    bool failed = false;
};

int BridgeRead(burn_source* src, unsigned char* buffer, int size)
{
    auto* bridge = static_cast<SourceBridge*>(src->data);
    // After a failure the source is not read again. A cancel also ends the data but leaves
    // `failed` unset, so WriteTrack can tell the two apart.
    if (bridge->failed || bridge->cancel->load()) return -1;
    if (!bridge->source->Read(buffer, static_cast<size_t>(size), &bridge->error)) {
        bridge->failed = true;
        return -1;
    }
    return size;
}
off_t BridgeSize(burn_source* src)
{
    return static_cast<off_t>(static_cast<SourceBridge*>(src->data)->source->Size());
}
// Reports success without changing anything, since the length is dictated by the source.
int BridgeSetSize(burn_source*, off_t)
{
    return 1;
}
// Nothing to free: the bridge is a local of WriteTrack, and the track source belongs to its
// caller.
void BridgeFree(burn_source*) {}

} // namespace

std::vector<std::string> ListDriveAddresses()
{
    std::vector<std::string> out;
    glob_t g{};
    if (::glob("/dev/sr[0-9]*", 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            struct stat st {};
            // A name that matches the pattern counts only if it is a block device.
            if (::stat(g.gl_pathv[i], &st) == 0 && S_ISBLK(st.st_mode)) out.emplace_back(g.gl_pathv[i]);
        }
    }
    ::globfree(&g);
    if (const char* setting = std::getenv(kPseudoDriveSetting)) {
        std::string list = setting;
        size_t start = 0;
        // The last item ends at the end of the string, which moves `start` past it and stops the
        // loop. "stdio:/a;;stdio:/b" yields two addresses: the empty item and a bare "stdio:" fail
        // the length test.
        while (start <= list.size()) {
            size_t end = list.find(';', start);
            if (end == std::string::npos) end = list.size();
            std::string item = list.substr(start, end - start);
            if (item.size() > 6 && item.compare(0, 6, "stdio:") == 0) out.push_back(item);
            start = end + 1;
        }
    }
    return out;
}

std::unique_ptr<TrackSource> OpenFileSource(const std::string& path, std::string* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail(error, "cannot open " + path);
        return nullptr;
    }
    struct stat st {};
    ::fstat(fd, &st);
    // From here on the source owns the descriptor and closes it.
    return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

// One acquisition of the drive for the length of an operation. A locked drive
// stays acquired between operations, so the lock keeps others out.
class DriveGrab {
public:
    // Check Drive() afterwards: it is null when the drive could not be acquired.
    DriveGrab(OpticalDrive& owner, burn_drive_info*& held, bool load, std::string* error) : m_held(held)
    {
        // The acquisition is only borrowed here; m_info stays null, so neither Release nor the
        // destructor gives up the lock holder's drive.
        if (held) {
            m_drive = held->drive;
            return;
        }
        StartLibrary();
        // A copy, because libburn takes the address as a mutable string.
        std::string adr = owner.Address();
        if (burn_drive_scan_and_grab(&m_info, adr.data(), load ? 1 : 0) != 1 || !m_info) {
            m_info = nullptr;
            Fail(error, LastLibraryMessage("cannot open drive " + adr));
            return;
        }
        m_drive = m_info[0].drive;
    }
    ~DriveGrab() { Release(false); }
    void Release(bool eject)
    {
        if (!m_info) return;
        burn_drive_release(m_info[0].drive, eject ? 1 : 0);
        burn_drive_info_free(m_info);
        m_info = nullptr;
        m_drive = nullptr;
    }
    // Keeps the acquisition past this object (for a lock).
    void Keep()
    {
        // Hands ownership to the OpticalDrive, after which the destructor releases nothing. Call
        // it only on an acquisition made by this object: on a borrowed one m_info is null and
        // would overwrite the held pointer.
        m_held = m_info;
        m_info = nullptr;
    }
    burn_drive* Drive() const { return m_drive; }
    burn_drive_info* Info() const { return m_info ? m_info : m_held; }

private:
    burn_drive_info*& m_held;
    burn_drive_info* m_info = nullptr;
    burn_drive* m_drive = nullptr;
};

std::unique_ptr<OpticalDrive> OpticalDrive::Open(const std::string& address, std::string* error)
{
    std::unique_ptr<OpticalDrive> d(new OpticalDrive());
    d->m_address = address;
    d->m_pseudo = address.compare(0, 6, "stdio:") == 0;
    // Six is the length of "stdio:", the prefix PseudoPath later cuts off.
    if (d->m_pseudo && address.size() <= 6) {
        Fail(error, "pseudo-drive without a file");
        return nullptr;
    }
    // Acquiring the drive once proves that it can be reached and gives access to its
    // identification; it is released again on return.
    DriveGrab grab(*d, d->m_info, false, error);
    if (!grab.Drive()) return nullptr;
    d->m_vendor = grab.Info()->vendor;
    d->m_product = grab.Info()->product;
    d->m_revision = grab.Info()->revision;
    return d;
}

OpticalDrive::~OpticalDrive()
{
    // Still set only if the drive was left locked. It is released without ejecting.
    if (m_info) {
        burn_drive_release(m_info[0].drive, 0);
        burn_drive_info_free(m_info);
    }
}

std::string OpticalDrive::PseudoPath() const
{
    return m_address.substr(6);
}

// Returns 0 when the tray of a pseudo-drive is open, or when a real drive or its profile cannot be
// obtained.
int OpticalDrive::CurrentProfile()
{
    if (m_pseudo) {
        std::lock_guard lock(g_pseudoMutex);
        return Pseudo(m_address).trayOpen ? 0 : kProfileDvdPlusRw;
    }
    DriveGrab grab(*this, m_info, false, nullptr);
    if (!grab.Drive()) return 0;
    int profile = 0;
    char name[80] = {};
    if (burn_disc_get_profile(grab.Drive(), &profile, name) != 1) return 0;
    return profile;
}

std::vector<int> OpticalDrive::SupportedProfiles()
{
    if (m_pseudo) return {kProfileDvdRom, kProfileDvdPlusRw};
    DriveGrab grab(*this, m_info, false, nullptr);
    std::vector<int> out;
    if (!grab.Drive()) return out;
    int count = 0;
    // libburn expects room for 64 entries in both arrays.
    int profiles[64];
    char current[64];
    if (burn_drive_get_all_profiles(grab.Drive(), &count, profiles, current) == 1)
        out.assign(profiles, profiles + count);
    return out;
}

DiscState OpticalDrive::State()
{
    if (m_pseudo) {
        {
            // The inner block ends the lock before the file is examined.
            std::lock_guard lock(g_pseudoMutex);
            if (Pseudo(m_address).trayOpen) return DiscState::NoDisc;
        }
        struct stat st {};
        // A missing or empty file counts as a blank disc and one with content as full; a
        // pseudo-drive is never appendable.
        return ::stat(PseudoPath().c_str(), &st) == 0 && st.st_size > 0 ? DiscState::Full : DiscState::Blank;
    }
    DriveGrab grab(*this, m_info, false, nullptr);
    if (!grab.Drive()) return DiscState::NoDisc;
    switch (burn_disc_get_status(grab.Drive())) {
    case BURN_DISC_BLANK: return DiscState::Blank;
    case BURN_DISC_APPENDABLE: return DiscState::Appendable;
    case BURN_DISC_FULL: return DiscState::Full;
    // Any other libburn status, not only an empty tray, ends up as NoDisc.
    default: return DiscState::NoDisc;
    }
}

bool OpticalDrive::Erasable()
{
    if (m_pseudo) return State() != DiscState::NoDisc;
    DriveGrab grab(*this, m_info, false, nullptr);
    return grab.Drive() && burn_disc_erasable(grab.Drive()) == 1;
}

std::uint64_t OpticalDrive::UsedBytes()
{
    if (m_pseudo) {
        if (State() == DiscState::NoDisc) return 0;
        struct stat st {};
        if (::stat(PseudoPath().c_str(), &st) != 0) return 0;
        // Rounds up to whole sectors: a file of 2049 bytes uses 4096.
        return (static_cast<std::uint64_t>(st.st_size) + kSector - 1) / kSector * kSector;
    }
    DriveGrab grab(*this, m_info, false, nullptr);
    if (!grab.Drive() || burn_disc_get_status(grab.Drive()) == BURN_DISC_BLANK) return 0;
    int capacity = 0;
    if (burn_get_read_capacity(grab.Drive(), &capacity, 0) != 1 || capacity < 0) return 0;
    return static_cast<std::uint64_t>(capacity) * kSector;
}

std::uint64_t OpticalDrive::FreeBytes()
{
    if (m_pseudo) {
        if (State() == DiscState::NoDisc) return 0;
        std::uint64_t used = UsedBytes();
        std::uint64_t capacity = kPseudoCapacitySectors * kSector;
        // The comparison keeps the unsigned subtraction from wrapping when the file is larger than
        // the pretended disc.
        return used >= capacity ? 0 : capacity - used;
    }
    DriveGrab grab(*this, m_info, false, nullptr);
    if (!grab.Drive()) return 0;
    off_t space = burn_disc_available_space(grab.Drive(), nullptr);
    return space > 0 ? static_cast<std::uint64_t>(space) : 0;
}

bool OpticalDrive::Eject(std::string* error)
{
    if (m_pseudo) {
        std::lock_guard lock(g_pseudoMutex);
        PseudoState& s = Pseudo(m_address);
        // The lock is shared, so one set through another object on the same address also blocks
        // the eject.
        if (s.locked) return Fail(error, "the drive is locked");
        s.trayOpen = true;
        return true;
    }
    // Has to come before the grab: with a locked drive the grab would be a borrowed one, and
    // Release(true) would do nothing yet be reported as success.
    if (m_locked) return Fail(error, "the drive is locked");
    DriveGrab grab(*this, m_info, false, error);
    if (!grab.Drive()) return false;
    // The tray opens as part of the release; the destructor then finds nothing left to give back.
    grab.Release(true);
    return true;
}

bool OpticalDrive::Load(std::string* error)
{
    if (m_pseudo) {
        std::lock_guard lock(g_pseudoMutex);
        Pseudo(m_address).trayOpen = false;
        return true;
    }
    // Acquiring with the load flag does the whole job, so success is simply having a drive.
    DriveGrab grab(*this, m_info, true, error);
    return grab.Drive() != nullptr;
}

bool OpticalDrive::SetLocked(bool locked)
{
    if (m_pseudo) {
        std::lock_guard lock(g_pseudoMutex);
        Pseudo(m_address).locked = locked;
        m_locked = locked;
        return true;
    }
    // Needed for more than speed: locking twice would call Keep() on a borrowed acquisition and
    // lose the held pointer.
    if (locked == m_locked) return true;
    if (locked) {
        // libburn keeps the tray locked for as long as the drive is acquired.
        DriveGrab grab(*this, m_info, false, nullptr);
        if (!grab.Drive()) return false;
        grab.Keep();
    } else if (m_info) {
        // Unlocking means giving back the acquisition that Keep() stored, without ejecting.
        burn_drive_release(m_info[0].drive, 0);
        burn_drive_info_free(m_info);
        m_info = nullptr;
    }
    m_locked = locked;
    return true;
}

void OpticalDrive::Speeds(int& maxRead, int& maxWrite, int& curRead, int& curWrite)
{
    maxRead = maxWrite = curRead = curWrite = 0;
    if (m_pseudo) return;
    DriveGrab grab(*this, m_info, false, nullptr);
    if (!grab.Drive()) return;
    // libburn is asked for one figure per direction, so the maximum and the current speed come out
    // equal.
    maxRead = curRead = burn_drive_get_read_speed(grab.Drive());
    maxWrite = curWrite = burn_drive_get_write_speed(grab.Drive());
}

void OpticalDrive::SetSpeeds(int read, int write)
{
    if (m_pseudo) return;
    DriveGrab grab(*this, m_info, false, nullptr);
    // libburn's 0 means "fastest", as the kit's 0xFFFF.
    if (grab.Drive()) burn_drive_set_speed(grab.Drive(), read == 0xFFFF ? 0 : read, write == 0xFFFF ? 0 : write);
}

// Only sets an atomic flag, so another thread may call it during a write. WriteTrack sees it on
// its next poll; Erase looks at it only before starting.
void OpticalDrive::Cancel()
{
    m_cancel = true;
}
void OpticalDrive::ClearCancel()
{
    m_cancel = false;
}

bool OpticalDrive::Erase(bool quick, const FormatEvent& onFormat, std::string* error)
{
    if (m_cancel) return Fail(error, "cancelled");
    if (m_pseudo) {
        if (State() == DiscState::NoDisc) return Fail(error, "no disc in the drive");
        if (onFormat) onFormat(true);
        // A file that does not exist is already a blank disc, so ENOENT counts as success.
        bool ok = ::truncate(PseudoPath().c_str(), 0) == 0 || errno == ENOENT;
        if (onFormat) onFormat(false);
        return ok ? true : Fail(error, "cannot empty " + PseudoPath());
    }
    DriveGrab grab(*this, m_info, false, error);
    burn_drive* d = grab.Drive();
    if (!d) return false;
    int profile = 0;
    char name[80] = {};
    burn_disc_get_profile(d, &profile, name);
    // Discs with these profiles are formatted and all others blanked; the erasable test and the
    // format events depend on this choice.
    bool formats = profile == kProfileDvdPlusRw || profile == kProfileDvdRam || profile == kProfileBdRe;
    if (!formats && burn_disc_erasable(d) != 1) return Fail(error, "the disc cannot be erased");
    if (formats && onFormat) onFormat(true);
    if (formats)
        burn_disc_format(d, 0, quick ? 0 : 1);
    else
        burn_disc_erase(d, quick ? 1 : 0);
    // Both calls return while the drive still works in the background. The first wait below lets
    // the job start, the second lets it finish.
    burn_progress p{};
    while (burn_drive_get_status(d, &p) == BURN_DRIVE_SPAWNING) std::this_thread::sleep_for(kPollInterval);
    while (burn_drive_get_status(d, &p) != BURN_DRIVE_IDLE) std::this_thread::sleep_for(kPollInterval);
    if (formats && onFormat) onFormat(false);
    bool ok = formats ? burn_drive_wrote_well(d) == 1 : burn_disc_get_status(d) == BURN_DISC_BLANK;
    return ok ? true : Fail(error, LastLibraryMessage("erasing failed"));
}

bool OpticalDrive::WriteTrack(TrackSource& source, const WriteOptions& options, const Progress& progress,
                              std::string* error)
{
    if (m_cancel) return Fail(error, "cancelled");
    // 4096 bytes pass as two sectors, 5000 are refused.
    if (source.Size() == 0 || source.Size() % kSector != 0)
        return Fail(error, "track size is not a whole number of sectors");
    // The tray of a pseudo-drive is known only to the map in this file, so it has to be checked
    // before libburn is involved.
    if (m_pseudo && State() == DiscState::NoDisc) return Fail(error, "no disc in the drive");
    DriveGrab grab(*this, m_info, false, error);
    burn_drive* d = grab.Drive();
    if (!d) return false;

    // The bridge and `src` live on this stack while the writer thread uses them, so the function
    // must not return before the drive is idle.
    SourceBridge bridge{&source, &m_cancel};
    burn_source src{};
    // This reference is never given up. The track takes and drops its own, so the count does not
    // reach zero and libburn does not try to free a stack object.
    src.refcount = 1;
    src.read = BridgeRead;
    src.get_size = BridgeSize;
    src.set_size = BridgeSetSize;
    src.free_data = BridgeFree;
    src.data = &bridge;

    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_track* track = burn_track_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
    burn_track_set_source(track, &src);
    burn_session_add_track(session, track, BURN_POS_END);

    burn_write_opts* opts = burn_write_opts_new(d);
    burn_write_opts_set_perform_opc(opts, 0);
    burn_write_opts_set_multi(opts, options.closeDisc ? 0 : 1);
    burn_write_opts_set_underrun_proof(opts, options.underrunProtection ? 1 : 0);
    burn_write_opts_set_simulate(opts, options.simulate ? 1 : 0);
    // 0 leaves libburn's default flushing to storage on; -1 turns it off.
    burn_write_opts_set_stdio_fsync(opts, options.syncPseudoDrive ? 0 : -1);
    char reasons[BURN_REASONS_LEN] = {};
    // Needs the complete disc and the options set above, as it picks a write mode that suits them;
    // on failure `reasons` says why none did.
    bool ok = burn_write_opts_auto_write_type(opts, disc, reasons, 0) != BURN_WRITE_NONE;
    std::string reason = reasons;
    if (ok) {
        std::uint64_t totalBlocks = source.Size() / kSector;
        // The arguments are the total and what is left, so this first report says that nothing is
        // written yet.
        if (progress) progress(totalBlocks, totalBlocks);
        // The callback above may have cancelled. The drive then stays idle, both loops fall
        // through and the result is "cancelled".
        if (!m_cancel) burn_disc_write(opts, disc);
        burn_progress p{};
        bool cancelSent = false;
        enum burn_drive_status status;
        // Waits until the job has really started. A cancel ends this wait early so that the next
        // loop can pass it on.
        while ((status = burn_drive_get_status(d, &p)) == BURN_DRIVE_SPAWNING && !m_cancel) {
            std::this_thread::sleep_for(kPollInterval);
        }
        while (status != BURN_DRIVE_IDLE) {
            // The request is sent once, but polling goes on until the drive is idle because the
            // writer thread may still be using the bridge.
            if (m_cancel && !cancelSent) {
                burn_drive_cancel(d);
                cancelSent = true;
            }
            if (progress && status == BURN_DRIVE_WRITING && p.sectors > 0) {
                std::uint64_t total = static_cast<std::uint64_t>(p.sectors);
                // Clamps the position to 0..total so that the subtraction cannot wrap: sector 1010
                // of 1000 counts as 1000, and a negative one as 0.
                std::uint64_t done = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(std::max(p.sector, 0)));
                progress(total, total - done);
            }
            std::this_thread::sleep_for(kPollInterval);
            status = burn_drive_get_status(d, &p);
        }
        ok = burn_drive_wrote_well(d) == 1 && !m_cancel && !bridge.failed;
        // A cancel takes precedence over a source error, and that over libburn's message, since
        // either of them can make the library complain as well.
        reason = m_cancel ? "cancelled" : bridge.failed ? bridge.error : LastLibraryMessage("writing failed");
    }
    // Reached on success and failure alike, so the objects created above are freed on both paths.
    burn_write_opts_free(opts);
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
    if (!ok) return Fail(error, reason.empty() ? "no write mode fits the disc" : reason);
    // Polling may miss the last sectors, so completion is reported explicitly with nothing left.
    if (progress) progress(source.Size() / kSector, 0);
    return true;
}

} // namespace starburn
