// Optical drives over libburn, shared by the StarBurn and IMAPI2 stand-ins.
//
// Besides the recorders libburn finds, the list holds the pseudo-drives named
// by the setting DW_BURN_PSEUDO_DRIVES (environment): addresses separated by
// ";", each "stdio:" followed by a file path. A pseudo-drive writes a disc as
// that file and behaves as a DVD+RW recorder holding a single-layer DVD+RW:
// an empty or missing file is a blank disc, erasing empties the file, and an
// ejected tray holds no disc until it is loaded again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace burn {
struct burn_drive_info;
}

namespace starburn {

inline constexpr const char* kPseudoDriveSetting = "DW_BURN_PSEUDO_DRIVES";

// MMC profile numbers (IMAPI2 uses the same numbers).
inline constexpr int kProfileDvdRom = 0x10;
inline constexpr int kProfileDvdRam = 0x12;
inline constexpr int kProfileDvdPlusRw = 0x1A;
inline constexpr int kProfileBdRe = 0x43;

// Addresses of every drive: the recorders found, then the pseudo-drives.
std::vector<std::string> ListDriveAddresses();

enum class DiscState { NoDisc, Blank, Appendable, Full };

// Bytes a drive reads from while it writes one track.
class TrackSource {
public:
    virtual ~TrackSource() = default;
    virtual std::uint64_t Size() const = 0; // a multiple of 2048
    virtual bool Read(void* buffer, std::size_t size, std::string* error) = 0;
};

// A track source over a file on disk.
std::unique_ptr<TrackSource> OpenFileSource(const std::string& path, std::string* error);

class OpticalDrive {
public:
    // Acquires the drive at `address`; null (with a reason) when it cannot.
    static std::unique_ptr<OpticalDrive> Open(const std::string& address, std::string* error);
    ~OpticalDrive();
    OpticalDrive(const OpticalDrive&) = delete;
    OpticalDrive& operator=(const OpticalDrive&) = delete;

    const std::string& Address() const { return m_address; }
    bool IsPseudo() const { return m_pseudo; }
    const std::string& Vendor() const { return m_vendor; }
    const std::string& Product() const { return m_product; }
    const std::string& Revision() const { return m_revision; }

    int CurrentProfile(); // 0 without a disc
    std::vector<int> SupportedProfiles();
    DiscState State();
    bool Erasable();
    std::uint64_t FreeBytes();
    std::uint64_t UsedBytes();
    bool CanLoad() const { return true; }

    bool Eject(std::string* error);
    bool Load(std::string* error);
    // While locked the tray stays shut: Eject fails.
    bool SetLocked(bool locked);
    bool Locked() const { return m_locked; }

    // Largest speeds in kB/s (0 when unknown); SetSpeeds takes 0 or 0xFFFF for "fastest".
    void Speeds(int& maxRead, int& maxWrite, int& curRead, int& curWrite);
    void SetSpeeds(int read, int write);

    // Called while a long operation runs, on the calling thread.
    using Progress = std::function<void(std::uint64_t totalBlocks, std::uint64_t blocksLeft)>;
    using FormatEvent = std::function<void(bool started)>;

    // Blanks the disc (quick or full); formatting kinds of disc (DVD+RW,
    // DVD-RAM, BD-RE, pseudo-drives) report their start and end. Fails with
    // "cancelled" when Cancel came first; a blank once started runs to its
    // end (stopping it half way would leave a disc that cannot be written).
    bool Erase(bool quick, const FormatEvent& onFormat, std::string* error);
    struct WriteOptions {
        bool closeDisc = true; // no further session may follow
        bool underrunProtection = true;
        bool simulate = false;        // the drive goes through the motions only
        bool syncPseudoDrive = false; // pseudo-drives flush their file as they go
    };
    // Writes `source` as one track. Fails with "cancelled" when Cancel was
    // called before or meanwhile.
    bool WriteTrack(TrackSource& source, const WriteOptions& options, const Progress& progress, std::string* error);
    // May be called from another thread at any time. A cancel stays in force
    // for every later blank and write until ClearCancel, so that a cancel
    // pressed during one step of an operation (the blank before a write)
    // stops the steps after it too.
    void Cancel();
    // Called by the owner of an operation before its first step.
    void ClearCancel();
    bool Cancelled() const { return m_cancel.load(); }

private:
    OpticalDrive() = default;
    friend class DriveGrab;
    std::string PseudoPath() const;

    std::string m_address;
    bool m_pseudo = false;
    bool m_trayOpen = false;
    bool m_locked = false;
    std::string m_vendor, m_product, m_revision;
    burn::burn_drive_info* m_info = nullptr; // held while the drive is locked
    std::atomic<bool> m_cancel{false};
};

} // namespace starburn
