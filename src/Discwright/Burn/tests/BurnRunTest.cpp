// The burn dialog's work: the build watched through a scripted DVD output
// server, then discs, images and the clean-up with the real burning server
// on pseudo-drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "Burn/BurnRun.h"
#include "BurnTestSupport.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "com/Server.h"
#include "starburn/OpticalDrive.h"
#include "testing/DvdNavProbe.h"
#include "testing/TestSupport.h"
#include "win32/Windows.h"

namespace {

using namespace burn;
namespace fs = std::filesystem;

std::u16string W(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// Records what the dialog would show and answers its questions as scripted.
class RecordingView final : public TBurnView {
public:
    // Held for the appends to steps, messages, asked, totals and pulses, so these callbacks may
    // come from more than one thread. The tests read the lists without it, after the calls that
    // fill them have returned.
    std::mutex lock;
    std::vector<std::u16string> steps, messages, asked;
    std::vector<int> totals, copiesLeft;
    std::vector<bool> pulses; // the erase pulse started (true) and stopped, in order
    // With nothing scripted, a yes/no question and the next-disc prompt let the run go on, while a
    // retry question cancels, so an unexpected one ends the run instead of repeating.
    int retryAnswer = IDCANCEL, yesNoAnswer = IDYES, nextDiscAnswer = IDOK;
    std::function<void()> onNextDisc;
    // When set, it is called in place of retryAnswer, so a test can act on the drive before the
    // answer goes back.
    std::function<int()> onRetry;

    // Key and file are joined with no separator: "FrmBurn_CreateTitle" with "a.mpg" is kept as
    // "FrmBurn_CreateTitlea.mpg", and the expected lists are written that way.
    void ShowStep(const String& key, const String& file) override { Add(steps, key + file); }
    void ShowStepProgress(int, int) override {}
    void PulseStep(bool running) override
    {
        std::lock_guard<std::mutex> g(lock);
        pulses.push_back(running);
    }
    void ShowTotalProgress(int position) override
    {
        std::lock_guard<std::mutex> g(lock);
        totals.push_back(position);
    }
    void ShowMessage(const String& key) override { Add(messages, key); }
    int AskRetry(const String& key, int, int) override
    {
        // Add has let go of the lock by the time onRetry runs, so the callback may lead to further
        // calls on this view without a deadlock.
        Add(asked, key);
        return onRetry ? onRetry() : retryAnswer;
    }
    int AskYesNo(const String& key) override { return Add(asked, key), yesNoAnswer; }
    int AskNextDisc(int left) override
    {
        copiesLeft.push_back(left);
        // Runs before the answer is returned, as a person would change the disc before pressing
        // OK. It runs for a scripted Cancel too.
        if (onNextDisc) onNextDisc();
        return nextDiscAnswer;
    }
    // The last position shown, or 0 when the total bar was not touched yet.
    int Total()
    {
        std::lock_guard<std::mutex> g(lock);
        return totals.empty() ? 0 : totals.back();
    }

private:
    void Add(std::vector<std::u16string>& list, const std::u16string& text)
    {
        std::lock_guard<std::mutex> g(lock);
        list.push_back(text);
    }
};

using burntest::PressmarkDouble;

struct Scripted {
    com::ComPtr<PressmarkDouble> server = com::MakeObject<PressmarkDouble>();
    // Built from server, so server has to be declared above it: members are initialised in order
    // of declaration.
    TConverterMgr converter{com::ComPtr<IPressmark>(server.Get())};
    TBurnDevice devices;
    RecordingView view;
};

TEST(BurnRun, TheBuildsShareOfTheTotalBarFollowsTheOutputs)
{
    // The last work asked for decides the share: a folder alone gives the build all 100, an image
    // leaves 10 for itself, and burning takes half whether or not an image is wanted too.
    const std::pair<unsigned, int> cases[] = {
        {bfDvdFolder, 100}, {bfIso, 90}, {bfIso | bfDvdFolder, 90}, {bfBurn, 50}, {bfBurn | bfIso, 50}};
    for (auto [flags, share] : cases) {
        Scripted s;
        TBurnParam param;
        param.Flags = flags;
        // A TBurnRun answers this from its parameters alone, before StartBuild. The flags are
        // printed to tell which row failed.
        EXPECT_EQ(share, TBurnRun(param, s.converter, s.devices, s.view).BuildShare()) << flags;
    }
}

TEST(BurnRun, StepTextsAndTheTotalBarFollowTheBuild)
{
    Scripted s;
    // Each look is a state, a progress out of 10000 and the file being worked on. One Poll takes
    // one look, so the five polls below walk through the whole script.
    s.server->looks = {{DVDOS_NONE, 0, u""},
                       {DVDOS_CREATEVIDEOFILE, 5000, u"a.mpg"},
                       {DVDOS_CREATEMENUFILE, 9999, u"m.mpg"},
                       {DVDOS_BUILDDVD, 10000, u""},
                       {DVDOS_COMPLETE, 10000, u""}};
    TBurnParam param;
    param.Flags = bfBurn;
    testsupport::TempFolder temp;
    param.DVDFolder = W(temp.File("dvd"));
    TBurnRun run(param, s.converter, s.devices, s.view);
    ASSERT_TRUE(run.StartBuild());
    std::vector<TBuildState> states;
    for (int i = 0; i < 5; ++i) states.push_back(run.Poll());
    EXPECT_EQ(TBuildState::Complete, states.back());
    EXPECT_EQ(TBuildState::Running, states[3]);
    // The final DVDOS_COMPLETE look adds no text of its own, which leaves four texts for five
    // looks.
    EXPECT_EQ((std::vector<std::u16string>{u"FrmBurn_InitData", u"FrmBurn_CreateTitlea.mpg", u"FrmBurn_CreateMenum.mpg",
                                           u"FrmBurn_CreateDVDFolder"}),
              s.view.steps);
    // The build's share is 50 here, so 5000 of 10000 gives 25, 9999 gives 49.995 cut to 49, and
    // 10000 gives 50. The DVDOS_NONE look moves nothing, hence four positions from five looks.
    EXPECT_EQ((std::vector<int>{25, 49, 50, 50}), s.view.totals);
    EXPECT_EQ(1, s.server->stops);
    EXPECT_EQ(TBuildState::Complete, run.Poll()); // over: no more looks

    // The disc's share then fills the rest; two copies take a quarter each.
    run.OnBurnProgress(50);
    // The build's 50 plus half of the disc's 50 makes 75.
    EXPECT_EQ(75, s.view.Total());
}

TEST(BurnRun, AFailedBuildIsShownAndEndsIt)
{
    Scripted s;
    s.server->looks = {{DVDOS_CREATEVIDEOFILE, 100, u"a.mpg"}, {DVDOS_ERROR, 100, u"a.mpg"}};
    TBurnParam param;
    param.Flags = bfIso;
    TBurnRun run(param, s.converter, s.devices, s.view);
    ASSERT_TRUE(run.StartBuild());
    run.Poll();
    EXPECT_EQ(TBuildState::Failed, run.Poll());
    EXPECT_EQ((std::vector<std::u16string>{u"FrmBurn_ConverterFail"}), s.view.messages);
    EXPECT_EQ(1, s.server->stops);
    // Outputs may be requested after a failed build: the failure is handed back. RunAll depends on
    // this, as it calls WriteOutputs however the build ended.
    EXPECT_EQ(TBurnResult::Failed, run.WriteOutputs());
}

// A build that fails after it wrote part of the disc leaves no DVD folder it
// made; one that was there before stays.
TEST(BurnRun, AFailedBuildLeavesNoDvdFolderItMade)
{
    testsupport::TempFolder temp;
    fs::create_directories(temp.File("partial/VIDEO_TS"));
    std::ofstream(temp.File("partial/VIDEO_TS/VTS_01_1.VOB")) << "part";
    fs::create_directories(temp.File("kept"));
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "folder there before" : "folder made by the run");
        const std::string folder = temp.File(existed ? "kept" : "made");
        Scripted s;
        // The scripted server fills the DVD folder from this one, which stands for a build broken
        // off halfway.
        s.server->madeFrom = temp.File("partial");
        s.server->looks = {{DVDOS_BUILDDVD, 9000, u""}, {DVDOS_ERROR, 9000, u""}};
        TBurnParam param;
        param.Flags = bfDvdFolder;
        // The trailing slash is deliberate: the clean-up has to find and remove the folder in this
        // spelling too.
        param.DVDFolder = W(folder + "/");
        TBurnRun run(param, s.converter, s.devices, s.view);
        ASSERT_TRUE(run.StartBuild());
        run.Poll();
        // Proves there is something to remove. Without it the "made" round would also pass if the
        // folder had not been created at all.
        ASSERT_TRUE(fs::exists(folder + "/VIDEO_TS/VTS_01_1.VOB"));
        EXPECT_EQ(TBuildState::Failed, run.Poll());
        // One check serves both rounds: "kept" must still exist and "made" must be gone.
        EXPECT_EQ(existed, fs::exists(folder));
    }
}

// A build the server refuses to start is shown, and Stop then ends the run.
TEST(BurnRun, ARefusedStartIsShownAndStopEndsTheRun)
{
    TConverterMgr converter; // the real server, never initialised
    ASSERT_TRUE(converter.IsLoaded());
    TBurnDevice devices;
    RecordingView view;
    testsupport::TempFolder temp;
    TBurnParam param;
    param.Flags = bfIso;
    param.TempFolder = W(temp.Path() + "/");
    param.DVDFolder = W(temp.File("dvd"));
    TBurnRun run(param, converter, devices, view);
    EXPECT_FALSE(run.StartBuild());
    EXPECT_EQ((std::vector<std::u16string>{u"FrmBurn_ConverterFail"}), view.messages);
    // A refused start is neither Running nor Failed: the run stays in Waiting, with the message
    // shown, until Stop is called.
    EXPECT_EQ(TBuildState::Waiting, run.Poll());
    run.Stop();
    EXPECT_EQ(TBuildState::Stopped, run.Poll());
}

TEST(BurnRun, StoppingARunningBuildEndsItAtTheNextLook)
{
    Scripted s;
    s.server->looks = {{DVDOS_CREATEVIDEOFILE, 100, u"a.mpg"}};
    testsupport::TempFolder temp;
    TBurnParam param;
    param.Flags = bfIso;
    param.DVDFolder = W(temp.File("dvd"));
    TBurnRun run(param, s.converter, s.devices, s.view);
    ASSERT_TRUE(run.StartBuild());
    EXPECT_EQ(TBuildState::Running, run.Poll());
    // Stop is followed by one more Poll, and it is that Poll which reports the end. A caller has
    // to keep polling after Stop to learn of it.
    run.Stop();
    EXPECT_EQ(TBuildState::Stopped, run.Poll());
    EXPECT_EQ(u"FrmBurn_UserCancel", s.view.steps.back());
}

// With the standard shares nothing of the total bar is left for an image
// after burning: only the step bar moves.
TEST(BurnRun, ProgressWithNothingLeftOfTheTotalBarMovesOnlyTheStepBar)
{
    Scripted s;
    s.server->looks = {{DVDOS_COMPLETE, 10000, u""}};
    TBurnParam param;
    // A folder alone gives the build a share of 100, so the bar is full once the build completes.
    param.Flags = bfDvdFolder;
    TBurnRun run(param, s.converter, s.devices, s.view);
    ASSERT_TRUE(run.StartBuild());
    ASSERT_EQ(TBuildState::Complete, run.Poll());
    EXPECT_EQ(100, s.view.Total());
    const size_t shown = s.view.totals.size();
    run.OnISOProgress(50);
    run.OnBurnProgress(50);
    // Compares the number of updates and not the position, so showing 100 a second time would fail
    // as well.
    EXPECT_EQ(shown, s.view.totals.size());
}

// ---- With the real burning server ----

class BurnRunOnPseudoDrives : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest still calls TearDown after a skip in SetUp, so TearDown can meet a device
        // list that was not filled.
        if (burntest::TinyDvdFolder().empty()) GTEST_SKIP() << "ffmpeg or dvdauthor failed";
        disc = temp.File("disc.iso");
        // Must be set before drives are listed or the server is loaded. The drive is backed by a
        // plain file, so a test can blank the disc by truncating it, fill it with data, or open it
        // as an image afterwards.
        setenv(starburn::kPseudoDriveSetting, ("stdio:" + disc).c_str(), 1);
        // Exactly one address means the pseudo-drive is alone. With a real drive present,
        // Devices(0) might be that one, and these tests would erase and write its disc.
        if (starburn::ListDriveAddresses().size() != 1) GTEST_SKIP() << "this machine has an optical drive";
        ASSERT_TRUE(LoadBurnServer());
        // Engine and index are set together, because a run that moves on to another engine changes
        // the index and the tests read it back.
        s.devices.CurrentEngine = s.devices.GetEngine(0);
        s.devices.CurrentEngineIndex = 0;
        s.devices.Enumerate(s.devices.CurrentEngine.Get());
        ASSERT_EQ(1, s.devices.Count());
        // Default script and content for the tests. One that runs a second build sets looks again
        // and clears started, since the server is shared between the runs.
        s.server->looks = {{DVDOS_BUILDDVD, 10000, u""}, {DVDOS_COMPLETE, 10000, u""}};
        s.server->madeFrom = burntest::TinyDvdFolder();
        param.TempFolder = W(temp.Path() + "/");
        param.DVDFolder = W(temp.File("dvd"));
        param.ISOFile = W(temp.File("out.iso"));
        param.VolumeLabel = u"Summer 2026";
        param.DeviceName = s.devices.Devices(0)->Name;
    }
    void TearDown() override
    {
        // The devices and the engine hold interfaces of the burning server, so they are let go
        // before the server itself is released.
        s.devices.Clear();
        s.devices.CurrentEngine.Reset();
        ReleaseBurnServer();
        unsetenv(starburn::kPseudoDriveSetting);
    }

    TBurnResult RunAll(TBurnRun& run)
    {
        EXPECT_TRUE(run.StartBuild());
        // Polls without a pause, so the scripted looks have to end in a state other than Running.
        // Any such state, failed or stopped included, goes on to WriteOutputs.
        while (run.Poll() == TBuildState::Running) {}
        return run.WriteOutputs();
    }
    // Looked up on each call and not kept, because tests and engine changes put another burner
    // into the device entry.
    IBurner* Burner() { return s.devices.Devices(0)->Burner.Get(); }
    // A separate void function, as ASSERT_EQ can only be used where nothing is returned. A failure
    // here leaves LoadTray but does not end the calling test by itself.
    void LoadTray() { ASSERT_EQ(S_OK, Burner()->Load()); }

    // Declared first and so destroyed last: the folder with the disc file outlives the devices and
    // view in s.
    testsupport::TempFolder temp;
    std::string disc;
    Scripted s;
    TBurnParam param;
};

// Checks for the shape of the tiny DVD, one title with two chapters. It takes a burned pseudo-disc
// and an image alike, both being plain files.
bool PlaysTheTinyDvd(const std::string& path)
{
    testsupport::DvdNavProbe probe;
    return probe.Open(path) && probe.TitleCount() == 1 && probe.ChapterCount(1) == 2;
}

TEST_F(BurnRunOnPseudoDrives, OneCopyAndAnImageThenTheTemporaryFolderGoes)
{
    param.Flags = bfBurn | bfIso;
    param.TempDVDFolder = true;
    {
        // The run is destroyed at the end of this block, so the check that the folder is gone also
        // covers a removal made as late as the destructor.
        TBurnRun run(param, s.converter, s.devices, s.view);
        ASSERT_EQ(TBurnResult::Ok, RunAll(run));
        EXPECT_TRUE(run.Burning());
        EXPECT_EQ(100, s.view.Total());
    }
    EXPECT_TRUE(PlaysTheTinyDvd(disc));
    EXPECT_TRUE(PlaysTheTinyDvd(temp.File("out.iso")));
    EXPECT_FALSE(fs::exists(temp.File("dvd")));
    EXPECT_TRUE(s.view.messages.empty());
    EXPECT_TRUE(s.view.asked.empty());
    // The total bar went from the build's 50 up to 100 with the disc, never back.
    EXPECT_TRUE(std::is_sorted(s.view.totals.begin(), s.view.totals.end()));
    // The 50 must appear itself: it is the point where the build hands over to the disc.
    EXPECT_NE(s.view.totals.end(), std::find(s.view.totals.begin(), s.view.totals.end(), 50));
}

TEST_F(BurnRunOnPseudoDrives, AFailedImageIsReportedAsAFailure)
{
    param.Flags = bfIso;
    // The parent folders do not exist, so the image file cannot be created although the build
    // succeeds.
    param.ISOFile = W(temp.File("no/such/folder/out.iso"));
    TBurnRun run(param, s.converter, s.devices, s.view);
    EXPECT_EQ(TBurnResult::Failed, RunAll(run));
    EXPECT_EQ((std::vector<std::u16string>{u"FrmBurn_CreateISOFail"}), s.view.messages);
}

TEST_F(BurnRunOnPseudoDrives, ADvdFolderThatWasThereBeforeIsNotRemoved)
{
    fs::create_directories(temp.File("dvd"));
    std::ofstream(temp.File("dvd/keep.txt")) << "mine";
    param.Flags = bfIso;
    // Asks for the folder to be removed afterwards. That it existed before the run has to outweigh
    // this.
    param.TempDVDFolder = true;
    s.server->madeFrom.clear();
    {
        TBurnRun run(param, s.converter, s.devices, s.view);
        // The result is ignored: the scripted build adds nothing to the folder, and what counts is
        // that keep.txt survives.
        RunAll(run);
    }
    EXPECT_TRUE(fs::exists(temp.File("dvd/keep.txt")));
}

TEST_F(BurnRunOnPseudoDrives, ADiscHoldingDataIsErasedBeforeTheWrite)
{
    for (bool eraseFirst : {true, false}) {
        SCOPED_TRACE(eraseFirst ? "erase first" : "asked");
        // 2048 * 64 is 131072 bytes, or 64 sectors of 2048, which makes the disc count as holding
        // data.
        std::ofstream(disc, std::ios::trunc) << std::string(2048 * 64, 'u');
        LoadTray();
        param.Flags = bfBurn;
        param.EraseFirst = eraseFirst;
        s.server->looks = {{DVDOS_COMPLETE, 10000, u""}};
        // The first round's folder has to go, or the second run would find one that was there
        // before it.
        fs::remove_all(temp.File("dvd"));
        TBurnRun run(param, s.converter, s.devices, s.view);
        s.view.asked.clear();
        s.view.steps.clear();
        s.server->started = false;
        ASSERT_EQ(TBurnResult::Ok, RunAll(run));
        EXPECT_TRUE(PlaysTheTinyDvd(disc));
        EXPECT_NE(s.view.steps.end(), std::find(s.view.steps.begin(), s.view.steps.end(), u"FrmBurn_EraseData"));
        // With EraseFirst nothing is asked. Without it the question comes once, and the view's
        // default IDYES lets the erase go ahead, so both rounds end with the same disc.
        EXPECT_EQ(eraseFirst ? std::vector<std::u16string>{} : std::vector<std::u16string>{u"FrmBurn_DiscHasData"},
                  s.view.asked);
    }
}

TEST_F(BurnRunOnPseudoDrives, SeveralCopiesAskForTheNextDiscAndCancelEndsThem)
{
    param.Flags = bfBurn;
    param.Num = 3;
    param.EraseFirst = true;
    int loaded = 0;
    s.view.onNextDisc = [&] {
        ++loaded;
        // Opening with trunc cuts the file to zero bytes, and the tray is loaded again so that the
        // drive takes up the changed disc.
        std::ofstream(disc, std::ios::trunc); // a new blank disc
        LoadTray();
    };
    {
        TBurnRun run(param, s.converter, s.devices, s.view);
        ASSERT_EQ(TBurnResult::Ok, RunAll(run));
    }
    // Three copies give two prompts: 2 left after the first disc, 1 left after the second, and
    // none after the last.
    EXPECT_EQ((std::vector<int>{2, 1}), s.view.copiesLeft);
    EXPECT_EQ(2, loaded);
    EXPECT_TRUE(PlaysTheTinyDvd(disc));

    // Cancel at the prompt ends the burn although a disc was written.
    s.view.copiesLeft.clear();
    s.view.nextDiscAnswer = IDCANCEL;
    std::ofstream(disc, std::ios::trunc);
    LoadTray();
    s.server->looks = {{DVDOS_COMPLETE, 10000, u""}};
    s.server->started = false;
    fs::remove_all(temp.File("dvd"));
    TBurnRun run(param, s.converter, s.devices, s.view);
    EXPECT_EQ(TBurnResult::Cancelled, RunAll(run));
    // The prompt after the first disc is the last one: Cancel also drops the third copy without
    // asking again.
    EXPECT_EQ((std::vector<int>{2}), s.view.copiesLeft);
}

// The selected engine's burner fails (here its erase): the next engine takes
// over the same drive, found by its path, checks its disc again and writes.
TEST_F(BurnRunOnPseudoDrives, AFailingEngineHandsTheSameDriveToTheNext)
{
    std::ofstream(disc, std::ios::trunc) << std::string(2048 * 64, 'u');
    param.Flags = bfBurn;
    param.EraseFirst = true;
    auto failing = com::MakeObject<burntest::BurnerDouble>();
    // A disc that is not blank forces the erase, and eraseResult makes that erase fail before
    // anything is written.
    failing->blank = false;
    failing->eraseResult = E_FAIL;
    // Replaces the burner in the current list entry only. The next engine brings its own, which
    // works on the same file.
    s.devices.Devices(0)->Burner = com::ComPtr<IBurner>(failing.Get());
    TBurnRun run(param, s.converter, s.devices, s.view);
    ASSERT_EQ(TBurnResult::Ok, RunAll(run));
    EXPECT_EQ(0, failing->writes); // a failed erase stops that write
    // Engine 0 was selected in SetUp, so 1 shows that the run moved on, and the new engine stays
    // selected after the success.
    EXPECT_EQ(1, s.devices.CurrentEngineIndex);
    EXPECT_EQ(W("stdio:" + disc), DrivePathOf(s.devices.Devices(0)->Burner.Get()));
    EXPECT_TRUE(PlaysTheTinyDvd(disc));
}

TEST_F(BurnRunOnPseudoDrives, AWriteThatFailsOnEveryEngineFailsTheBurn)
{
    param.Flags = bfBurn;
    s.server->madeFrom.clear(); // the "build" leaves nothing: no disc can be made of it
    param.DVDFolder = W(temp.File("dvd-missing"));
    TBurnRun run(param, s.converter, s.devices, s.view);
    EXPECT_EQ(TBurnResult::Failed, RunAll(run));
    // One message for the whole burn, although more than one engine was tried.
    EXPECT_EQ((std::vector<std::u16string>{u"FrmBurn_BurnFailed"}), s.view.messages);
    EXPECT_EQ(0, s.devices.CurrentEngineIndex); // tried the other engine, then the first once more
}

// No disc in the drive: the person is asked; Retry after putting a disc in
// goes on, Cancel ends the burn.
TEST_F(BurnRunOnPseudoDrives, ACheckThatFindsNoDiscAsksAndRetries)
{
    param.Flags = bfBurn;
    for (int answer : {IDRETRY, IDCANCEL}) {
        ASSERT_EQ(S_OK, Burner()->Eject());
        s.view.asked.clear();
        // Loading the tray inside the callback puts the disc in before Retry is returned, so the
        // repeated check finds it.
        s.view.onRetry = [&] {
            if (answer == IDRETRY) LoadTray();
            return answer;
        };
        s.server->looks = {{DVDOS_COMPLETE, 10000, u""}};
        s.server->started = false;
        fs::remove_all(temp.File("dvd"));
        TBurnRun run(param, s.converter, s.devices, s.view);
        EXPECT_EQ(answer == IDRETRY ? TBurnResult::Ok : TBurnResult::Cancelled, RunAll(run));
        // One question per round: after Retry the disc is found, and after Cancel the run does not
        // ask again.
        EXPECT_EQ((std::vector<std::u16string>{u"FrmBurn_NoDisc"}), s.view.asked);
    }
    // The disc was written in the Retry round, and the cancelled round after it must have left it
    // as it was.
    EXPECT_TRUE(PlaysTheTinyDvd(disc));
}

// The step bar pulses from the erase's start and stops before the write,
// whether the erase ended well or failed without saying it ended.
TEST_F(BurnRunOnPseudoDrives, TheStepBarPulsesWhileTheDiscIsErased)
{
    // The failing round comes last because a failed erase makes the run change engines.
    for (const HRESULT eraseResult : {S_OK, E_FAIL}) {
        SCOPED_TRACE(eraseResult == S_OK ? "erased" : "erase failed");
        param.Flags = bfBurn;
        param.EraseFirst = true;
        auto burner = com::MakeObject<burntest::BurnerDouble>();
        burner->blank = false;
        burner->eraseResult = eraseResult;
        s.devices.Devices(0)->Burner = com::ComPtr<IBurner>(burner.Get());
        s.view.pulses.clear();
        s.server->started = false;
        s.server->looks = {{DVDOS_COMPLETE, 10000, u""}};
        fs::remove_all(temp.File("dvd"));
        TBurnRun run(param, s.converter, s.devices, s.view);
        // The outcome is left unchecked, since only the pulse is of interest and it must end in
        // both rounds.
        RunAll(run);
        ASSERT_FALSE(s.view.pulses.empty());
        // First start, last stop: a pulse left running after a failed erase would make the last
        // entry true.
        EXPECT_TRUE(s.view.pulses.front());
        EXPECT_FALSE(s.view.pulses.back());
    }
}

TEST_F(BurnRunOnPseudoDrives, TheWriteBeginsOnlyAfterTheEraseHasEnded)
{
    param.Flags = bfBurn;
    param.EraseFirst = true;
    auto burner = com::MakeObject<burntest::BurnerDouble>();
    burner->blank = false;
    s.devices.Devices(0)->Burner = com::ComPtr<IBurner>(burner.Get());
    TBurnRun run(param, s.converter, s.devices, s.view);
    ASSERT_EQ(TBurnResult::Ok, RunAll(run));
    EXPECT_EQ(1, burner->writes);
    // The double notes a write that reaches it while its erase is still going on, so a run that
    // did not wait for the end would be caught here.
    EXPECT_FALSE(burner->wroteWhileErasing);
}

} // namespace
