// The work of the burn dialog, apart from its window: the build of the DVD
// folder by the DVD output server, then, as the burn parameters ask, the
// copies written to discs (each disc checked, erased when it holds data, the
// write retried on the other burning engines), the ISO image made from the
// folder, and a temporary DVD folder removed. The dialog shows what the run
// reports through TBurnView and answers its questions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Burn/BurnDevice.h"
#include "Burn/ConverterMgr.h"
#include "LxControls/LxBase.h"

namespace burn {

enum TBurnFlags : unsigned { bfIso = 1u, bfDvdFolder = 2u, bfBurn = 4u };

// What the burn settings page hands the dialog.
struct TBurnParam {
    String TempFolder; // with a trailing separator
    String DVDFolder;
    String ISOFile;
    String VolumeLabel;
    int Num = 1;        // copies
    unsigned Flags = 0; // TBurnFlags
    // The chosen burner by its device path: the device list may be made
    // afresh after the choice, so the run looks the device up when it needs it.
    String DeviceName;
    bool EraseFirst = false;
    // The DVD folder is only the way to the disc or the image.
    bool TempDVDFolder = false;
};

// What the dialog shows and asks. The progress calls arrive on the burning
// server's threads as well; the dialog hands them to its GUI thread.
class TBurnView {
public:
    virtual ~TBurnView() = default;
    // The translated text of `key` followed directly by `fileName`.
    virtual void ShowStep(const String& key, const String& fileName) = 0;
    virtual void ShowStepProgress(int max, int position) = 0;
    // While an erase runs its progress is not known: the step bar moves on
    // by itself (one step every half second, up to its maximum) until this
    // is called with false.
    virtual void PulseStep(bool running) = 0;
    // 0 to 100.
    virtual void ShowTotalProgress(int position) = 0;
    // The message box of `key` (caption "INF_INFO").
    virtual void ShowMessage(const String& key) = 0;
    // The box with a link to the support site's FAQ entry: Retry (IDRETRY) or not.
    virtual int AskRetry(const String& key, int faqId, int lines) = 0;
    // IDYES or IDNO (or another answer).
    virtual int AskYesNo(const String& key) = 0;
    // Between copies: IDOK to go on with the next disc, IDCANCEL to end.
    virtual int AskNextDisc(int copiesLeft) = 0;
};

// What the person is told about a disc that CheckDevice found unfit before
// it is ejected: the text's key, the support site's FAQ entry and the text's
// lines. Key is null for the codes that are not answered this way (ready,
// holding data, unknown).
struct TDiscBox {
    const char16_t* Key = nullptr;
    int Faq = 0;
    int Lines = 1;
};
TDiscBox DiscBoxOf(int code);

enum class TBuildState { Waiting, Running, Failed, Stopped, Complete };
enum class TBurnResult { Ok, Cancelled, Failed };

class TBurnRun {
public:
    TBurnRun(const TBurnParam& param, TConverterMgr& converter, TBurnDevice& devices, TBurnView& view);
    ~TBurnRun();
    TBurnRun(const TBurnRun&) = delete;
    TBurnRun& operator=(const TBurnRun&) = delete;

    // Starts the build; a refusal is shown to the person ("FrmBurn_ConverterFail").
    bool StartBuild();
    // One look at the build (every 200 ms while it runs): the step text and
    // the total bar follow it. Complete, Failed and Stopped end it.
    TBuildState Poll();
    // Stops the build and removes the DVD folder when this run made it (as a
    // failed build does). A build that never started is at once Stopped.
    void Stop();
    bool Pause() { return m_converter.Pause(); }
    bool Resume() { return m_converter.Resume(); }

    // After a complete build: the discs, the image and the clean-up.
    TBurnResult WriteOutputs();
    // The temporary DVD folder, removed only when this run made it.
    void RemoveTempDvdFolder();

    // The build's share of the total bar.
    int BuildShare() const;
    // A write has begun: from now on the run cannot be cancelled.
    bool Burning() const { return m_burning; }

    // The burning server's reports (from its threads).
    void OnBurnProgress(int percent);
    void OnISOProgress(int percent);
    void OnEraseState(int state);

private:
    enum class TErase { NotNeeded, Erased, Failed };

    void RemoveMadeDvdFolder();
    TDevice* Device() const;
    // The first disc may pass holding data when the parameters say to erase it.
    bool CheckDisc(bool firstDisc);
    TErase EraseDisc(TDevice& device);
    bool WriteCopy(TDevice& device);
    bool FallBack(TDevice& device, int& switches);
    TBurnResult BurnToDisc();
    bool MakeIso();
    void SetTotal(int cap, int position);
    void BeginPhase();

    class Sinks;

    const TBurnParam m_param;
    TConverterMgr& m_converter;
    TBurnDevice& m_devices;
    TBurnView& m_view;
    com::ComPtr<Sinks> m_sinks;
    TBuildState m_state = TBuildState::Waiting;
    bool m_madeDvdFolder = false;
    std::atomic<bool> m_burning{false};

    std::mutex m_progressLock;
    int m_total = 0;     // the total bar's position
    int m_totalBase = 0; // its position when the phase began
    int m_totalRest = 0; // what is left of it for the phases after the build
    int m_copies = 1;
};

} // namespace burn
