// The program's model of the burning server (Emberdisc.h): the engine manager,
// the burners of the engine in use with their discs, the disc check, and the
// jobs that run one blocking server call on a thread of their own while the
// GUI thread goes on handling its messages.
//
// Burners are named by their device path (/dev/srN, or a "stdio:" pseudo-drive
// that DW_BURN_PSEUDO_DRIVES lists). The device list is made afresh whenever an
// engine is chosen, so a choice is kept by name and looked up again
// (TBurnDevice::FindDevice), never as a pointer into an older list.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Emberdisc.h"
#include "LxControls/LxBase.h"
#include "com/ComPtr.h"

namespace burn {

using lx::String;

// ---- Jobs ----

// One blocking call on a thread of its own. Finished is true while the job
// is idle; starting a job that still runs does nothing.
class TBurnThread {
public:
    TBurnThread() = default;
    // Each job's destructor waits for a run that is still going (Join), so
    // that no run outlives the fields it reads.
    virtual ~TBurnThread();
    TBurnThread(const TBurnThread&) = delete;
    TBurnThread& operator=(const TBurnThread&) = delete;

    void Start();
    bool Finished() const { return m_finished.load(); }
    // Handles the GUI thread's messages until the job is idle again.
    void WaitPumping() const;

    // Called on the job's thread when a run ends; its user hands work on to
    // the GUI thread itself.
    std::function<void()> OnFinish;

protected:
    // An exception thrown here ends the run as if it had failed.
    virtual void Execute() = 0;
    void Join();

private:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_finished{true};
};

// Lets a freshly loaded medium settle before it is asked about.
class TThreadLoadDisc final : public TBurnThread {
public:
    ~TThreadLoadDisc() override { Join(); }
    // The wait itself, for work that already runs on a thread of its own.
    static void Settle();

protected:
    void Execute() override;
};

// Writes a DVD-Video folder to the disc of one burner.
class TThreadFolderBurn final : public TBurnThread {
public:
    ~TThreadFolderBurn() override { Join(); }
    void Setup(const String& sourceFolder, const String& volumeLabel, IBurner* burner);
    bool Result() const { return m_result.load(); }

protected:
    void Execute() override;

private:
    String m_sourceFolder;
    String m_volumeLabel;
    com::ComPtr<IBurner> m_burner;
    std::atomic<bool> m_result{false};
};

// Makes an ISO image of a DVD-Video folder through the server's image maker.
class TThreadTreeToIMG final : public TBurnThread {
public:
    ~TThreadTreeToIMG() override { Join(); }
    // maker is any interface of the server's object; sink may be null.
    void Setup(const String& sourceFolder, const String& imageFile, const String& volumeLabel, IUnknown* maker,
               IISOMakingEvents* sink);
    // Whether the last run wrote the image.
    bool Result() const { return m_result.load(); }

protected:
    void Execute() override;

private:
    String m_sourceFolder;
    String m_imageFile;
    String m_volumeLabel;
    com::ComPtr<IUnknown> m_maker;
    com::ComPtr<IISOMakingEvents> m_sink;
    std::atomic<bool> m_result{false};
};

// ---- Burners and discs ----

class TDevice;

// The medium in one burner.
class TDisc {
public:
    explicit TDisc(TDevice& device) : m_device(device) {}

    // Capacity in bytes; 0 without burner.
    std::int64_t DiscTotalSpace() const;
    // A medium the burner can write (never a read-only kind, never no medium).
    bool IsWritable() const;
    // The medium is not blank.
    bool HasData() const;
    // A write-once medium that holds data.
    bool IsClosedWithData() const;
    // Lets the medium settle while the GUI thread handles its messages.
    void WaitLoad();
    void SetOnLoaded(std::function<void()> callback) { m_load.OnFinish = std::move(callback); }
    TThreadLoadDisc& LoadJob() { return m_load; }

private:
    LONG MediaType() const;

    TDevice& m_device;
    TThreadLoadDisc m_load;
};

// One burner of the engine in use.
class TDevice {
public:
    TDevice(const String& name, com::ComPtr<IBurner> burner);
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    const String Name; // the device path
    com::ComPtr<IBurner> Burner;
    TDisc Disc{*this};

    void Eject();
    bool HasMedia() const;
    String ProductName() const;
    // Writes the folder through the folder job and handles the GUI thread's
    // messages until it ends; true when the server wrote it.
    bool BurnFolderToDisc(const String& sourceFolder, const String& volumeLabel);

    TThreadFolderBurn FolderJob;
};

// Result codes of CheckDevice; callers look at the low 7 bits.
enum TDiscCheck : int {
    dcReady = 0,
    dcNoDisc = 1,
    dcCannotWrite = 2,
    dcHasData = 3, // a rewritable medium holding data
    dcSpaceNotEnough = 4,
    dcNotDvd = 5,
    dcClosedWithData = 7, // a write-once medium holding data
};

// Whether the disc in the device can take `needBytes` of DVD output.
int CheckDevice(TDevice* device, std::int64_t needBytes);

// The burners of the engine in use.
class TBurnDevice {
public:
    TBurnDevice() = default;
    ~TBurnDevice();
    TBurnDevice(const TBurnDevice&) = delete;
    TBurnDevice& operator=(const TBurnDevice&) = delete;

    // Makes the list afresh from the engine's burners (empty without engine);
    // burners the engine refuses are left out.
    void Enumerate(IBurnEngine* engine);
    void Clear();
    int Count() const { return static_cast<int>(m_devices.size()); }
    // Null for an index out of range.
    TDevice* Devices(int index) const;
    // The device of that path in the current list, or null.
    TDevice* FindDevice(const String& name) const;

    int EngineCount() const;
    com::ComPtr<IBurnEngine> GetEngine(int index) const;
    // Burner `index` of the current engine.
    com::ComPtr<IBurner> GetBurner(int index) const;

    // Makes engine `index` the one that burns and gives `device` that
    // engine's burner of the same device path; false (the device keeping its
    // burner, the engine unchanged) when the engine has no such drive.
    bool SwitchEngine(int index, TDevice& device);

    int CurrentEngineIndex = 0;
    com::ComPtr<IBurnEngine> CurrentEngine;

private:
    std::vector<std::unique_ptr<TDevice>> m_devices;
    bool m_enumerating = false;
};

// The device path of a burner; empty when it cannot tell.
String DrivePathOf(IBurner* burner);
// The burner of an engine that drives `path`, or null.
com::ComPtr<IBurner> FindBurnerByPath(IBurnEngine* engine, const String& path);

// ---- The server ----

extern com::ComPtr<IBurnEngineManager> BurnEngineMgr;
extern TBurnDevice* BurnDevice;
// The burner last chosen on the burn settings page.
extern int SelectedBurnerIndex;

// Loads the server from the program folder and probes its engines; true when
// the probe succeeded.
bool LoadBurnServer(const String& moduleName = u"Emberdisc.dll");
void ReleaseBurnServer();

} // namespace burn
