/*
 * Carries out one disc job in stages: StartBuild sets the converter going, repeated Poll calls
 * follow it until the state leaves Running, and WriteOutputs then burns the copies, makes the
 * image file, or both, from the finished DVD folder. Reports made during writing come back through
 * Sinks. Build and writing share one total bar: the build has a fixed share, and BeginPhase marks
 * off what remains for the steps after it. The bar's position, base and rest are guarded by
 * m_progressLock. A DVD folder is deleted only if StartBuild found it absent.
 */
#include "Burn/BurnRun.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Pump.h"
#include "Scrivel.h"
#include "base/WString.h"
#include "com/Server.h"
#include "win32/Windows.h"

namespace burn {

namespace fs = std::filesystem;

namespace {

// The support site's FAQ entries behind the disc check's boxes.
constexpr int kFaqNoDisc = 5841, kFaqCannotWrite = 5493, kFaqSpace = 5494;

// Round half to even, as the progress arithmetic is defined.
int RoundEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

fs::path PathOf(const String& text)
{
    return fs::path(base::Utf16ToUtf8(text));
}

// A missing folder sets ec at once and gives 0; an error during the walk ends it with the sum so
// far.
std::int64_t FolderBytes(const String& folder)
{
    std::int64_t bytes = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(PathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) bytes += static_cast<std::int64_t>(it->file_size(sizeError));
    }
    return bytes;
}

} // namespace

// The three sinks the burning server calls, forwarding to the run while it
// exists: the server keeps its reference beyond the run's end.
class TBurnRun::Sinks final : public com::Object<IBurnEvents, IEraseEvents, IISOMakingEvents> {
public:
    explicit Sinks(TBurnRun* run) : m_run(run) {}
    void Detach()
    {
        // Waits for a report in progress, because Forward holds the same lock during its call.
        // Once this returns, no report reaches the run.
        std::lock_guard<std::mutex> lock(m_lock);
        m_run = nullptr;
    }
    HRESULT OnBurnProgress(IUnknown*, LONG percent) override
    {
        return Forward([&](TBurnRun& run) { run.OnBurnProgress(percent); });
    }
    HRESULT OnEraseState(IUnknown*, LONG state) override
    {
        return Forward([&](TBurnRun& run) { run.OnEraseState(state); });
    }
    HRESULT OnISOProgress(IUnknown*, LONG percent) override
    {
        return Forward([&](TBurnRun& run) { run.OnISOProgress(percent); });
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        // The three interfaces are separate bases, so the pointer must be cast to the one asked
        // for before it becomes a void*.
        if (iid == IID_IBurnEvents) return static_cast<IBurnEvents*>(this);
        if (iid == IID_IEraseEvents) return static_cast<IEraseEvents*>(this);
        if (iid == IID_IISOMakingEvents) return static_cast<IISOMakingEvents*>(this);
        return nullptr;
    }

private:
    template <typename Call>
    HRESULT Forward(Call&& call)
    {
        // Held through the handler, so the run cannot finish its destructor meanwhile. The mutex
        // is not recursive: a handler must not destroy the run or cause another report on the same
        // thread.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_run) call(*m_run);
        return S_OK;
    }

    std::mutex m_lock;
    TBurnRun* m_run;
};

// A Num of zero or below becomes one copy, which also keeps the division by m_copies in
// OnBurnProgress valid.
TBurnRun::TBurnRun(const TBurnParam& param, TConverterMgr& converter, TBurnDevice& devices, TBurnView& view)
    : m_param(param), m_converter(converter), m_devices(devices), m_view(view), m_sinks(com::MakeObject<Sinks>(this)),
      m_copies(std::max(param.Num, 1))
{
}

TBurnRun::~TBurnRun()
{
    // Comes first, so that no report arrives while the run is being torn down.
    m_sinks->Detach();
    try {
        RemoveTempDvdFolder();
    } catch (...) {
    }
}

// The build's percentage of the total bar: all of it when the folder is the sole output, 50 when a
// burn follows, otherwise 90, which leaves 10 for the image.
int TBurnRun::BuildShare() const
{
    if (m_param.Flags == bfDvdFolder) return 100;
    return (m_param.Flags & bfBurn) ? 50 : 90;
}

// A position above the cap is dropped, not clamped, and the previous total is shown again. The
// view is called after the lock is released, so it cannot hold up other users of the progress
// fields.
void TBurnRun::SetTotal(int cap, int position)
{
    int shown;
    {
        std::lock_guard<std::mutex> lock(m_progressLock);
        if (position <= cap) m_total = position;
        shown = m_total;
    }
    m_view.ShowTotalProgress(shown);
}

// Takes the current total as the start of the next step. At 50 the base and the rest are both 50;
// at 100 the rest is 0 and later reports leave the total alone.
void TBurnRun::BeginPhase()
{
    std::lock_guard<std::mutex> lock(m_progressLock);
    m_totalBase = m_total;
    m_totalRest = 100 - m_total;
}

// ---- The build ----

bool TBurnRun::StartBuild()
{
    // Noted before the converter starts, since the build writes into this folder. The flag later
    // decides whether the folder may be deleted.
    m_madeDvdFolder = !fs::exists(PathOf(m_param.DVDFolder));
    if (!m_converter.Start(m_param.TempFolder, m_param.DVDFolder)) {
        KvLog(u"TFrmBurn.StartConverter - > Failed    ConvMgr.Start Failed");
        m_view.ShowMessage(u"FrmBurn_ConverterFail");
        return false;
    }
    KvLog(u"TFrmBurn.StartConverter - >  OK   StartConverter");
    m_state = TBuildState::Running;
    return true;
}

// Takes one report from the converter and moves the state on. In any state but Running it returns
// at once without asking the converter.
TBuildState TBurnRun::Poll()
{
    if (m_state != TBuildState::Running) return m_state;
    PressmarkStep step = DVDOS_NONE;
    int stepProgress = 0, totalProgress = 0;
    String file;
    if (!m_converter.GetOutputProc(step, stepProgress, totalProgress, file)) return m_state;
    const int share = BuildShare();
    // The total is in ten-thousandths: with a share of 50, a value of 5000 gives 50 * 5000 / 10000
    // = 25. The clamp keeps the result from passing the cap.
    auto buildTotal = [&] { SetTotal(share, share * std::clamp(totalProgress, 0, 10000) / 10000); };
    switch (step) {
    case DVDOS_NONE: m_view.ShowStep(u"FrmBurn_InitData", file); break;
    case DVDOS_CREATEVIDEOFILE:
    case DVDOS_CREATESLIDESHOWFILE:
        m_view.ShowStep(u"FrmBurn_CreateTitle", file);
        buildTotal();
        break;
    case DVDOS_CREATEMENUFILE:
        m_view.ShowStep(u"FrmBurn_CreateMenu", file);
        buildTotal();
        break;
    case DVDOS_BUILDDVD:
        m_view.ShowStep(u"FrmBurn_CreateDVDFolder", file);
        buildTotal();
        break;
    case DVDOS_ERROR:
        m_view.ShowStep(u"FrmBurn_ConverterFail", file);
        KvLog(u"TFrmBurn.StartConverter - > Failed ");
        // Changed before the message is shown, so a Poll made meanwhile returns at once.
        m_state = TBuildState::Failed;
        m_converter.Stop();
        RemoveMadeDvdFolder();
        m_view.ShowMessage(u"FrmBurn_ConverterFail");
        break;
    case DVDOS_STOP:
        m_view.ShowStep(u"FrmBurn_UserCancel", file);
        KvLog(u"TFrmBurn.btnStopClick - > OK    UserCancelConverter");
        // This report, not the call to Stop, turns a running build into a stopped one.
        m_state = TBuildState::Stopped;
        break;
    case DVDOS_COMPLETE: {
        int reached;
        {
            std::lock_guard<std::mutex> lock(m_progressLock);
            // The last report may fall short of the share: with a share of 90 and the total at 88,
            // the next phase still starts at 90.
            reached = std::max(share, m_total);
        }
        SetTotal(100, reached);
        BeginPhase();
        KvLog(u"TFrmBurn.StartConverter - > OK   ConverterFinished");
        m_converter.Stop();
        m_state = TBuildState::Complete;
        break;
    }
    }
    return m_state;
}

// Before the build there is no converter to wait for, so the state changes here. During it the
// state stays Running, and Poll must go on until the converter reports its stop.
void TBurnRun::Stop()
{
    if (m_state == TBuildState::Waiting) {
        m_state = TBuildState::Stopped;
        return;
    }
    if (m_state != TBuildState::Running) return;
    m_converter.Stop();
    RemoveMadeDvdFolder();
}

// A build that did not complete leaves no part of a disc behind: a folder
// this run made holds only what the build wrote into it.
void TBurnRun::RemoveMadeDvdFolder()
{
    if (!m_madeDvdFolder || m_param.DVDFolder.empty()) return;
    std::error_code ec;
    fs::remove_all(PathOf(m_param.DVDFolder), ec);
    if (ec) KvLogF(u"Removing the unfinished DVD folder - > Failed: %S", ec.message().c_str());
}

// Needs TempDVDFolder as well, so a folder meant to be kept survives. WriteOutputs calls this on
// success; the destructor covers cancelled and failed runs, and a second call finds nothing to
// remove.
void TBurnRun::RemoveTempDvdFolder()
{
    if (!m_param.TempDVDFolder || !m_madeDvdFolder || m_param.DVDFolder.empty()) return;
    std::error_code ec;
    fs::remove_all(PathOf(m_param.DVDFolder), ec);
    if (ec) KvLogF(u"Removing the temporary DVD folder - > Failed: %S", ec.message().c_str());
}

// ---- Discs ----

TDevice* TBurnRun::Device() const
{
    return m_devices.FindDevice(m_param.DeviceName);
}

// Only the low seven bits select the box. A null Key means the code has no box, and CheckDisc then
// gives up.
TDiscBox DiscBoxOf(int code)
{
    switch (code & 0x7F) {
    case dcNoDisc: return {u"FrmBurn_NoDisc", kFaqNoDisc, 1};
    case dcCannotWrite:
    case dcClosedWithData: return {u"FrmBurn_DiscCannotWrite", kFaqCannotWrite, 1};
    case dcSpaceNotEnough: return {u"FrmBurn_DiscSpaceNotEnough", kFaqSpace, 2};
    case dcNotDvd: return {u"FrmBurn_NotDVD", kFaqCannotWrite, 1};
    default: return {};
    }
}

// Repeats until a disc is accepted or the user gives up. Accepting a disc with data settles its
// erasure too, because EraseDisc does not ask again.
bool TBurnRun::CheckDisc(bool firstDisc)
{
    const std::int64_t need = FolderBytes(m_param.DVDFolder);
    for (;;) {
        // Looked up anew each round and possibly null; the check still runs then, and its code
        // picks the box.
        TDevice* device = Device();
        if (device) device->Disc.WaitLoad();
        const int code = CheckDevice(device, need) & 0x7F;
        auto ejectAndAsk = [&](const TDiscBox& box) {
            if (device) device->Eject();
            return m_view.AskRetry(box.Key, box.Faq, box.Lines) == IDRETRY;
        };
        bool retry = false;
        if (code == dcReady) return true;
        if (code == dcHasData) {
            // EraseFirst spares the question for the first disc only; a disc put in for a later
            // copy is asked about.
            if (firstDisc && m_param.EraseFirst) return true;
            const int answer = m_view.AskYesNo(u"FrmBurn_DiscHasData");
            if (answer == IDYES) return true;
            // For the first disc, No leads to a request for another one and other answers end the
            // check. For later discs, anything but Yes leads to that request.
            retry = (firstDisc ? answer == IDNO : true) &&
                    ejectAndAsk(TDiscBox{u"FrmBurn_PleaseInsertADisc", kFaqCannotWrite, 1});
        } else if (const TDiscBox box = DiscBoxOf(code); box.Key) {
            retry = ejectAndAsk(box);
        }
        if (!retry) return false;
    }
}

// Erases on a worker thread while this one pumps messages. Failed makes BurnToDisc skip the write
// and try the next engine.
TBurnRun::TErase TBurnRun::EraseDisc(TDevice& device)
{
    KvLog(u"EraseDisc function");
    if (!device.Disc.HasData()) return TErase::NotNeeded;
    KvLog(u"Disc HasData, need to erase");
    if (!device.Burner) return TErase::Failed;
    m_view.ShowStep(u"FrmBurn_EraseData", u"");
    com::ComPtr<IBurner> burner = device.Burner;
    std::atomic<bool> done{false};
    // Needs no atomic: the worker writes it and it is read after the join. An exception leaves it
    // at Failed.
    TErase result = TErase::Failed;
    // The write must not begin before the erase has ended: the thread is
    // joined before anything else happens to the disc.
    std::thread eraser([&] {
        try {
            burner->SetEraseEvents(m_sinks.Get(), 0);
            result = SUCCEEDED(burner->EraseMedia()) ? TErase::Erased : TErase::Failed;
        } catch (...) {
            KvLog(u"EraseMedia Exception");
        }
        // Set outside the try block, so the wait below also ends after an exception.
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    eraser.join();
    // An erase that failed says nothing of its end: the bar must not go on
    // moving through the write.
    m_view.PulseStep(false);
    KvLogF(u"EraseDisc Result: %d", static_cast<int>(result));
    return result;
}

bool TBurnRun::WriteCopy(TDevice& device)
{
    if (!device.Burner) return false;
    m_burning = true;
    // Attached before the write starts, so that its progress reaches OnBurnProgress.
    device.Burner->SetBurnEvents(m_sinks.Get(), 0);
    KvLogF(u"TFrmBurn.BurnToDisc - > OK    BeginBurn  SrcFolder: %s", m_param.DVDFolder.c_str());
    return device.BurnFolderToDisc(m_param.DVDFolder, m_param.VolumeLabel);
}

// The next engine in the server's order takes over the same drive (found by
// its path) and its disc is checked again; false when no engine is left.
bool TBurnRun::FallBack(TDevice& device, int& switches)
{
    KvLog(u"TFrmBurn.BurnToDisc - > OK  Change Burning CurrentBurnEngine");
    const int count = m_devices.EngineCount();
    const int current = m_devices.CurrentEngineIndex;
    // Wraps round: with three engines, index 2 is followed by 0. With one engine or none, next
    // equals current and the fallback fails.
    const int next = count > 0 ? (current + 1) % count : current;
    if (next == current || switches >= count) {
        KvLog(u"Failed to burn DVD");
        return false;
    }
    ++switches;
    if (!m_devices.SwitchEngine(next, device)) {
        KvLog(u"Failed to burn DVD: the next engine does not drive this burner");
        return false;
    }
    KvLog(u"Failed to burn,Try another burner...");
    return CheckDisc(true);
}

TBurnResult TBurnRun::BurnToDisc()
{
    const int copies = m_copies;
    for (int copy = 1; copy <= copies; ++copy) {
        m_view.ShowStepProgress(10000, 0);
        KvLogF(u"TFrmBurn.BurnToDisc - > OK    BeginBurn  Num: %d/%d", copy, copies);
        TDevice* device = Device();
        if (!device) return TBurnResult::Failed;
        // The count starts afresh for each copy, so FallBack allows at most EngineCount changes
        // per copy before the loop ends in failure.
        for (int switches = 0;;) {
            const TErase erase = EraseDisc(*device);
            m_view.ShowStep(u"FrmBurn_Burning", u"");
            if (erase != TErase::Failed && WriteCopy(*device)) break;
            if (!FallBack(*device, switches)) {
                m_view.ShowMessage(u"FrmBurn_BurnFailed");
                return TBurnResult::Failed;
            }
        }
        m_view.ShowStepProgress(10000, 10000);
        // The next copy's progress continues from where this one left the total bar.
        BeginPhase();
        device->Eject();
        if (copy == copies) break;
        KvLog(u"TFrmBurn.BurnToDisc - > OK  One DVD Burning completed. ");
        // The number passed is the copies still to come: after the first of three it is 2.
        if (m_view.AskNextDisc(copies - copy) != IDOK) {
            KvLog(u"TFrmBurn.BurnToDisc - > OK  Cancel and Finish Burning");
            return TBurnResult::Cancelled;
        }
        if (!CheckDisc(false)) return TBurnResult::Cancelled;
    }
    return TBurnResult::Ok;
}

bool TBurnRun::MakeIso()
{
    if (!BurnEngineMgr) return false;
    TThreadTreeToIMG job;
    job.Setup(m_param.DVDFolder, m_param.ISOFile, m_param.VolumeLabel, BurnEngineMgr.Get(), m_sinks.Get());
    job.WaitPumping();
    return job.Result();
}

// Needs a completed build. The burn and the image both read the DVD folder, so a temporary one is
// removed only after both.
TBurnResult TBurnRun::WriteOutputs()
{
    if (m_state != TBuildState::Complete) return TBurnResult::Failed;
    if (m_param.Flags & bfBurn) {
        if (!CheckDisc(true)) return TBurnResult::Cancelled;
        m_view.ShowStep(u"FrmBurn_Burning", u"");
        const TBurnResult burned = BurnToDisc();
        if (burned != TBurnResult::Ok) return burned;
    }
    BeginPhase();
    if (m_param.Flags & bfIso) {
        KvLog(u"TFrmBurn.OnWMTimer - >  OK      BeginCreateISO ");
        m_view.ShowStep(u"FrmBurn_CreateISO", u"");
        if (!MakeIso()) {
            KvLog(u"TFrmBurn.OnWMTimer - >  Failed  CreateISO");
            m_view.ShowMessage(u"FrmBurn_CreateISOFail");
            return TBurnResult::Failed;
        }
        KvLog(u"TFrmBurn.OnWMTimer - >  OK      CreateISOFinished ");
    }
    m_view.ShowStepProgress(100, 100);
    // Rounded shares may stop short of 100, so the end is set outright.
    SetTotal(100, 100);
    RemoveTempDvdFolder();
    return TBurnResult::Ok;
}

// ---- The server's reports ----

void TBurnRun::OnBurnProgress(int percent)
{
    m_view.ShowStepProgress(100, percent);
    int base, rest;
    {
        std::lock_guard<std::mutex> lock(m_progressLock);
        base = m_totalBase;
        rest = m_totalRest;
    }
    if (rest <= 0) return; // nothing of the total bar is left for the discs
    // The divisor spreads the rest over the copies. With two copies and a base and rest of 50, d
    // is 200 / 50 = 4, so a finished first copy adds 25 and the total stands at 75.
    const int a = RoundEven(100.0 * m_copies * percent / 100.0 / m_copies);
    const int d = std::max(1, RoundEven(100.0 * m_copies / rest));
    SetTotal(100, base + RoundEven(static_cast<double>(a) / d));
}

void TBurnRun::OnISOProgress(int percent)
{
    m_view.ShowStepProgress(100, percent);
    int base, rest;
    {
        std::lock_guard<std::mutex> lock(m_progressLock);
        base = m_totalBase;
        rest = m_totalRest;
    }
    if (rest <= 0) return; // after burning the image has no share of the total bar
    const int a = RoundEven(percent);
    // After a build with a share of 90 the rest is 10, so d is 10 and an image half done shows 90
    // + 5 = 95.
    const int d = std::max(1, RoundEven(100.0 / rest));
    SetTotal(100, base + RoundEven(static_cast<double>(a) / d));
}

// States other than 1 and 2 are ignored. The bar pulses between them, as no percentage comes with
// an erase state.
void TBurnRun::OnEraseState(int state)
{
    if (state == 1) {
        KvLog(u"DISC_FORMATTING_BEGIN:OK");
        m_view.ShowStepProgress(100, 0);
        m_view.ShowStep(u"FrmBurn_EraseData", u"");
        m_view.PulseStep(true);
    } else if (state == 2) {
        m_view.PulseStep(false);
        m_view.ShowStepProgress(100, 100);
        m_view.ShowStep(u"FrmBurn_Burning", u"");
        m_view.ShowStepProgress(100, 0);
        KvLog(u"DISC_FORMATTING_COMPLETED:OK");
    }
}

} // namespace burn
