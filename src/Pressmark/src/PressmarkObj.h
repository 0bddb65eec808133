// The DVD output object and its build.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EncodeSettings.h"
#include "Ledgerly.h"
#include "MenuRecords.h"
#include "Platewright.h"
#include "Pressmark.h"
#include "Reelforge.h"
#include "SilenceWatch.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "com/Server.h"

namespace pressmark {

// What one loaded module shares among its objects (the host runs one build
// at a time): the progress lock, the file name shown and the subpicture
// colours.
struct ModuleState {
    std::recursive_mutex progressLock;
    std::u16string fileName;

    DWORD colorTable[SPU_COLOR_TABLE_SIZE] = {0x00808080, 0x0000FF00, 0x00FF0000, 0x000000FF, 0x00FF00FF, 0x00010101,
                                              0x00506080, 0xFF00FF00, 0x00000000, 0x00010101, 0x00FFC800, 0xFFD4D0C8};
};
ModuleState& Shared();

// What one converter has said about the file it encodes.
struct ConverterWatch {
    std::atomic<int> proc{0};       // first pass, 1/10000
    std::atomic<int> secondProc{0}; // second pass, 1/10000

    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    bool stopped = false;
    bool failed = false;
    SilenceWatch silence;
};

// The converter's callback; the user value is the converter's ConverterWatch.
int ConverterCallback(void* user, unsigned channel, int value, int extra);

// One encoder: a frame engine with its two streams and a converter pulling
// them. The object's own encoder makes the menus and the first title; each
// further title encoded at the same time has one of its own.
struct EncoderLane {
    com::ComPtr<IReelforge> engine;
    IMediaStream* videoStream = nullptr; // the engine's
    IMediaStream* audioStream = nullptr;
    com::ComPtr<IMpegConverter> converter;
    ConverterWatch watch;
    // Under the progress lock: whether a title file is in work, its place
    // in the build's order and the length progress counts for it (0 once
    // it counts as done).
    bool busy = false;
    size_t order = 0;
    LONGLONG fileLen = 0;
};

// The frame engine from the program folder; a converter from the class
// registry; the end of a lane's streams.
HRESULT LoadEngine(com::ComPtr<IReelforge>* engine);
HRESULT CreateConverter(com::ComPtr<IMpegConverter>* converter);
void CloseStreams(EncoderLane& lane);

// A title file to encode: a top-level source or a member of a title set.
struct TitleJob {
    com::ComPtr<IMediaSrc> source;
    bool child = false;     // a title set's member: its resources go when done
    bool firstPlay = false; // the first-play clip, which never fails the build
    PressmarkStep step = DVDOS_CREATEVIDEOFILE;
    LONGLONG length = 0;
    std::u16string path, name;
    std::vector<LONGLONG> chaptersMs;
};

// The drawing layer's image encoder for a MIME type: its index, or -1.
int FindEncoderClsid(const char16_t* mime, CLSID* clsid);

// A limit of the disc that the project passes.
struct LimitFound {
    INT limit = DVDLIMIT_NONE;
    INT title = -1;
    LONGLONG needed = 0, allowed = 0;
};

class CPressmarkObj final : public com::Object<IPressmark, IDVDBuildEvent, IPressmarkTitleEncoders, IPressmarkLimits> {
public:
    CPressmarkObj() { FillEncodeDefaults(m_encode); }

    HRESULT Initialize(IUnknown* pIWellspring, IUnknown* pIVistaboard, IUnknown* pIDVDOption) override;
    HRESULT Start(BSTR strTempFolder, BSTR strDVDFolder) override;
    HRESULT Stop() override;
    HRESULT GetOutputProc(PressmarkStep* pStep, INT* pStepProc, INT* pTotalProc, BSTR* strFileName) override;
    HRESULT GetOutputSpace(LONGLONG* pTempSpace, LONGLONG* pDVDSpace) override;
    HRESULT GetOutputSpaceEx(LONGLONG* pVideoSpace, LONGLONG* pSlideShowSpace, LONGLONG* pMenuSpace) override;
    HRESULT Pause() override;
    HRESULT Resume() override;

    HRESULT OnBuildProgress(INT reserved1, INT done, INT total, INT reserved2) override;
    HRESULT OnBuildNotify(INT code, INT value) override;

    HRESULT SetTitleEncoderLimit(INT count) override;

    HRESULT CheckLimits(INT* limit, INT* title, LONGLONG* needed, LONGLONG* allowed) override;

private:
    ~CPressmarkObj() override;
    void* FindInterface(REFIID iid) override;
    HRESULT PauseOrResume(bool pause);

    // ---- build job (PressmarkObj.cpp)
    void RunBuildJob();
    void EndBuild();
    HRESULT CheckProject();
    HRESULT FindLimit(LimitFound* found);
    HRESULT ChapterCount(IMediaSrc* title, int* count);
    HRESULT CheckSourceFiles();
    HRESULT CheckWritableFolder(const std::u16string& folder);
    void ReportFailure(const std::u16string& what);
    HRESULT CreateFiles();
    void DeleteTempFiles();
    bool StopRequested() const { return m_stop.load(); }
    void SetStep(PressmarkStep step);
    void ResetFileProgress();
    void ClearLaneProgress(EncoderLane& lane);
    void ForEachLane(const std::function<void(EncoderLane&)>& visit);
    void StopEncoders();
    HRESULT OpenStreams(EncoderLane& lane);
    std::u16string TempPath(std::u16string_view name) const { return m_tempFolder + std::u16string(name); }

    // ---- settings and lengths (PressmarkObj.cpp)
    HRESULT ReadOptions();
    HRESULT PrepareEncodeSettings();
    HRESULT TitleLength(LONGLONG* ms);
    HRESULT SourceLength(int i, LONGLONG* ms);
    HRESULT MenuLength(LONGLONG* ms);
    HRESULT PageMenuLength(IMenuPage* page, LONGLONG* ms);
    HRESULT TitleCount(int* count);
    // Calls visit for what makes the title's files: the source itself
    // (member index -1), or each member of a title set in order. The first
    // failure ends the walk and is returned.
    static HRESULT ForEachMember(IMediaSrc* title,
                                 const std::function<HRESULT(IMediaSrc* member, ITitleSet* set, int k)>& visit);

    // ---- title files (TitleFiles.cpp)
    // chaptersMs: where the file's chapters start, so that the converter
    // begins a GOP at each.
    HRESULT StartCreateMpegFile(EncoderLane& lane, const std::u16string& path, LONGLONG lengthMs,
                                const std::vector<LONGLONG>& chaptersMs = {});
    HRESULT StartConverter(EncoderLane& lane);
    HRESULT WaitForFile(EncoderLane& lane, const std::u16string& name);
    // A stop request, or a title that failed while others ran.
    bool QuitEncoding() const { return StopRequested() || m_titleFailed.load(); }
    HRESULT CreateTitleFiles();
    HRESULT ListTitleJobs(std::vector<TitleJob>* jobs, LONGLONG* repeatedMs);
    HRESULT AddTitleLanes(const std::vector<TitleJob>& jobs);
    void DropTitleLanes();
    void EncodeTitles(EncoderLane& lane, const std::vector<TitleJob>& jobs, std::atomic<size_t>& next,
                      HRESULT* failure);
    HRESULT CreateTitleFile(EncoderLane& lane, const TitleJob& job);
    void ShowFirstRunningTitle(const std::vector<TitleJob>& jobs);
    HRESULT MakeTitleFileName(IMediaSrc* source, std::u16string* path, std::u16string* name);
    int TitleIndexOf(IMediaSrc* source);

    // ---- menu files and highlights (MenuFiles.cpp)
    HRESULT CreateMenuFiles();
    HRESULT CreateMainMenuFiles();
    HRESULT CreateTitleMenuFiles();
    HRESULT CreateChapterMenuFiles();
    HRESULT CreatePageFiles(IMenuPage* page, bool withEnter, const WCHAR* routine, bool withExits = true);
    HRESULT ChapterExitsFit(int title, int pages, bool* fit);
    HRESULT MenuFileName(IMenuPage* page, const WCHAR* kind, int index, std::u16string* name);
    HRESULT CreateMenuPageEnterFile(IMenuPage* page, LONGLONG length);
    HRESULT CreateMenuPagePlayFile(IMenuPage* page, LONGLONG length);
    HRESULT CreateMenuPageExitFile(IMenuPage* page, LONGLONG length, int index, bool isButton, IMenuPage* targetPage,
                                   IMediaSrc* targetSource, int chapter);
    HRESULT SpuMuxMenuPage(IMenuPage* page, const std::u16string& source, const std::u16string& target);
    HRESULT HighlightPicture(IMenuPage* page, bool isFrame, int index, LONG* rect, const std::u16string* png);
    void ScaleHighlightRect(int x, int y, int w, int h, LONG* rect) const;

    // ---- disc structure (DvdStructure.cpp)
    HRESULT BuildDVD();
    HRESULT AddFirstPlayClip(IDvdAuthor* author, IDvdVmgm* vmgm, int sources);
    HRESULT BuildVMGM(IDvdVmgm* vmgm);
    HRESULT SetFPC(IDvdVmgm* vmgm);
    HRESULT SetMenusInfo(IDvdMenuDomain* domain);
    HRESULT SetTitleAttributes(IDvdTitleDomain* domain);
    HRESULT SetAttributes(IDvdVideoAttributes* video, IDvdAudioAttributes* audio);
    HRESULT SetVMGMMenuPGC(IDvdPgc* pgc, const MenuRecord& record);
    HRESULT SetVMGMPGCCmdPlay(IDvdPgc* pgc, const MenuRecord& record);
    std::u16string ButtonLinkCommand(IMenuPage* page, int j);
    HRESULT BuildVTS(int t, IDvdTitleSet* titleSet);
    HRESULT AddTitleVob(IDvdPgc* pgc, IMediaSrc* source, const std::u16string& chapters);
    HRESULT BuildVTSRootMenu(int t, IDvdTitleSet* titleSet);
    HRESULT BuildVTSPTTMenu(int t, IDvdTitleSet* titleSet);
    HRESULT SetPTTMenuPGC(int t, IDvdPgc* pgc, const MenuRecord& record);
    // Chapter starts of a title's file, in ms from its start: the DVD
    // structure names them to the builder, the converter starts GOPs there.
    HRESULT ChapterTimes(IMediaSrc* source, std::vector<LONGLONG>* ms);
    HRESULT TitleSetChapterTimes(ITitleSet* titleSet, int k, std::vector<LONGLONG>* ms);
    HRESULT ChapterText(IMediaSrc* source, std::u16string* text);
    HRESULT TitleSetChapterText(ITitleSet* titleSet, int k, std::u16string* text);

    bool m_initialized = false;
    PressmarkStep m_step = DVDOS_NONE;
    LONGLONG m_stepTotalLen = 0, m_stepFinishedLen = 0, m_curFileLen = 0, m_buildShare = 0, m_totalLen = 0,
             m_totalFinishedLen = 0;
    int m_buildStepCounter = 0;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_titleFailed{false};
    int m_titleEncoderLimit = 0;

    com::ComPtr<IWellspring> m_sources;
    com::ComPtr<IMenuMgr> m_menus;
    com::ComPtr<IProjectOption> m_options;
    std::u16string m_tempFolder;
    std::u16string m_dvdFolder;

    // The object's own encoder and, while titles are encoded, the further
    // ones (m_activeLock guards the list; the build thread alone changes it).
    EncoderLane m_main;
    std::vector<std::unique_ptr<EncoderLane>> m_titleLanes;
    // Pause holds every encoder, also one about to start its next file.
    std::mutex m_pauseLock;
    std::condition_variable m_pauseChanged;
    bool m_paused = false;
    bool m_codexaStarted = false;

    EncodeRecord m_encode;
    DiscOptions m_disc;
    MenuRecords m_records;

    // Objects Stop must reach while the build thread uses them.
    std::mutex m_activeLock;
    com::ComPtr<IDvdAuthor> m_activeAuthor;
    com::ComPtr<ISpuMuxer> m_activeMuxer;

    // Files of this build: title files by source, and every file written.
    std::vector<std::pair<com::ComPtr<IUnknown>, std::u16string>> m_titleNames;
    std::vector<std::u16string> m_tempFiles;
};

} // namespace pressmark
