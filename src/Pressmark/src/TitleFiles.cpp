/*
 * Encodes each title of a project into an MPEG file in the temporary folder, several at once where
 * the machine allows. CreateTitleFiles runs the step: it lists the jobs, adds encoder lanes beside
 * m_main, lets every lane draw jobs from one shared counter, then joins the threads and drops the
 * extra lanes. For each job a lane has its engine play the source, sets up its converter, starts
 * it and waits on its ConverterWatch until the file ends one way or another. Progress figures,
 * lane state and the shown name change under Shared().progressLock, the converter's flags under
 * the watch's own lock. A failed title ends the whole step, but a failed first-play clip does not.
 */
#include "PressmarkObj.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "EncoderBudget.h"
#include "Scrivel.h"
#include "base/Debug.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"

namespace pressmark {

namespace {

// A media id comes from the project file: it names a file inside the
// temporary folder and nothing else.
std::u16string SafeFileStem(std::u16string_view id)
{
    std::u16string stem;
    for (char16_t c : id) {
        // Only ASCII letters, digits and a few marks pass, so no path separator survives: "a/b:1"
        // becomes "a_b_1".
        const bool plain = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           c == u'-' || c == u'_' || c == u'{' || c == u'}' || c == u'.';
        stem += plain ? c : u'_';
    }
    // An empty id becomes "_", and one of dots alone, such as "..", becomes "_..", so the stem
    // can't mean a parent folder.
    if (stem.empty() || stem.find_first_not_of(u'.') == std::u16string::npos) stem = u"_" + stem;
    return stem;
}

} // namespace

// Gives a source its file name, the same one on every call. ListTitleJobs relies on this to
// recognise a source that is listed twice.
HRESULT CPressmarkObj::MakeTitleFileName(IMediaSrc* source, std::u16string* path, std::u16string* name)
{
    // COM returns the same IUnknown pointer for an object whichever interface it is asked through,
    // so this pointer can serve as the key.
    com::ComPtr<IUnknown> identity;
    if (FAILED(source->QueryInterface(IID_IUnknown, identity.OutVoid()))) return E_NOINTERFACE;
    for (const auto& [who, known] : m_titleNames) {
        if (who.Get() == identity.Get()) {
            *name = known;
            *path = TempPath(known);
            return S_OK;
        }
    }
    base::Bstr id;
    HRESULT hr = source->GetMediaID(id.Out());
    if (FAILED(hr)) return hr;
    // Two sources that share an id still get files of their own.
    const std::u16string stem = SafeFileStem(id.View());
    std::u16string candidate = stem + u".mpg";
    // The suffix starts at 2 and grows until the name is free: three sources with the id "clip"
    // get clip.mpg, clip_2.mpg and clip_3.mpg. Different ids that SafeFileStem turns into the same
    // stem are kept apart this way too.
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const auto& entry : m_titleNames) taken = taken || entry.second == candidate;
        if (!taken) break;
        candidate = stem + u"_" + base::IntToWStr(n) + u".mpg";
    }
    // The stored pointer keeps the object referenced, so its address can't pass to another source
    // while the entry exists.
    m_titleNames.emplace_back(identity, candidate);
    *name = candidate;
    *path = TempPath(candidate);
    return S_OK;
}

// Compares by object identity, not by id, and answers -1 for null, for a source outside the list
// or when the count fails. A title that can't be fetched is skipped without shifting the indexes
// of those after it.
int CPressmarkObj::TitleIndexOf(IMediaSrc* source)
{
    int count = 0;
    if (!source || FAILED(TitleCount(&count))) return -1;
    for (int i = 0; i < count; ++i) {
        com::ComPtr<IMediaSrc> title;
        if (SUCCEEDED(m_sources->GetMediaSrc(i, title.Out())) && title && IsSameObject(title.Get(), source)) return i;
    }
    return -1;
}

// Encodes whatever the lane's streams deliver into one file and blocks until it ends. The early
// returns all come before the inputs are attached; past that point every path runs down to the two
// SetInput(nullptr) calls, so a new step must set hr and not return.
HRESULT CPressmarkObj::StartCreateMpegFile(EncoderLane& lane, const std::u16string& path, LONGLONG lengthMs,
                                           const std::vector<LONGLONG>& chaptersMs)
{
    KvLog(u"");
    KvLog(u"<----------------------StartCreateMpegFile----------------------");
    KvLogF(u"Pressmark-->StartCreateMpegFile:%s", path.c_str());
    if (!lane.converter) return E_FAIL;
    if (QuitEncoding()) return E_ABORT;
    if (lengthMs <= 0) return E_INVALIDARG;

    IMpegConverter* converter = lane.converter.Get();
    com::ComPtr<IVideoInput> videoInput;
    com::ComPtr<IAudioInput> audioInput;
    HRESULT hr = converter->QueryInterface(IID_IVideoInput, videoInput.OutVoid());
    if (SUCCEEDED(hr)) hr = converter->QueryInterface(IID_IAudioInput, audioInput.OutVoid());
    if (FAILED(hr)) return hr;
    videoInput->SetInput(lane.videoStream);
    audioInput->SetInput(lane.audioStream);

    hr = converter->SetOutputFile(base::Bstr(path).Get());
    if (SUCCEEDED(hr)) {
        com::ComPtr<IMpegSettings> settings;
        hr = converter->GetSettings(settings.Out());
        if (SUCCEEDED(hr)) {
            settings->SetContainer(m_encode.container);
            if (!m_encode.videoDisabled) {
                MpegStreamParams video{m_encode.container, sizeof(MpegVideoParams), &m_encode.video};
                settings->SetStreamParams(MPEG_STREAM_VIDEO, &video);
            }
            if (!m_encode.audioDisabled) {
                MpegStreamParams audio{m_encode.container, sizeof(MpegAudioParams), &m_encode.audio};
                settings->SetStreamParams(MPEG_STREAM_AUDIO, &audio);
            }
            std::vector<double> chapters;
            // Chapters and range go to the converter in seconds: 1500 ms becomes 1.5.
            for (LONGLONG ms : chaptersMs) chapters.push_back(static_cast<double>(ms) / 1000.0);
            settings->SetChapters(chapters.data(), static_cast<INT>(chapters.size()));
        }
    }
    if (SUCCEEDED(hr)) {
        converter->SetRange(0.0, static_cast<double>(lengthMs) / 1000.0);
        converter->SetCallback(&ConverterCallback, &lane.watch);
        {
            std::lock_guard<std::mutex> file(lane.watch.lock);
            // A lane uses its watch for file after file. Flags left from the last one would end
            // WaitForFile on its first pass, so they are cleared before the converter starts.
            lane.watch.finished = lane.watch.stopped = lane.watch.failed = false;
            lane.watch.silence.Restart();
        }
        // The name the log gives: a title's file, or the menu file on show.
        const std::u16string name = [&] {
            // Lanes add to m_tempFiles concurrently, hence the lock. A busy lane is on a title and
            // takes the name from its path; with no separator, npos + 1 is 0 and the whole path is
            // the name.
            std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
            m_tempFiles.push_back(path);
            return lane.busy ? path.substr(path.find_last_of(u"/\\") + 1) : Shared().fileName;
        }();
        const HRESULT started = StartConverter(lane);
        // E_ABORT means the build is quitting and is passed on without an error line. Any other
        // result but S_OK, even a success code such as S_FALSE, fails the file.
        if (started == E_ABORT) {
            hr = E_ABORT;
        } else if (started != S_OK) {
            KvLogF(u"[Pressmark]:StartCreateMpegFile Converter->Start Error(%d) File:%s", static_cast<int>(started),
                   name.c_str());
            hr = E_FAIL;
        } else {
            hr = WaitForFile(lane, name);
        }
    }
    videoInput->SetInput(nullptr);
    audioInput->SetInput(nullptr);
    KvLog(u"----------------------StartCreateMpegFile---------------------->");
    KvLog(u"");
    return hr;
}

// A file does not start while the build is paused; the pause and the start
// take the same lock, so a pause reaches a converter that starts meanwhile.
HRESULT CPressmarkObj::StartConverter(EncoderLane& lane)
{
    std::unique_lock<std::mutex> hold(m_pauseLock);
    // Quitting ends this wait too, otherwise a paused build could not be stopped. Whatever changes
    // either condition has to notify m_pauseChanged.
    m_pauseChanged.wait(hold, [this] { return !m_paused || QuitEncoding(); });
    if (QuitEncoding()) return E_ABORT;
    return lane.converter->Start();
}

// Waits for the converter's one completion. A stop request (or a failed
// title beside this one) ends the wait at once after asking the converter to
// stop; a converter that reports nothing for the silence limit, pauses left
// out, fails the file.
HRESULT CPressmarkObj::WaitForFile(EncoderLane& lane, const std::u16string& name)
{
    ConverterWatch& w = lane.watch;
    std::unique_lock<std::mutex> file(w.lock);
    for (;;) {
        // The order of the tests decides ties: a file that finished just as a stop came in still
        // counts as finished, and silence is looked at last.
        if (w.finished) {
            // The watch lock is let go before the progress lock is taken, so this thread never
            // holds both.
            file.unlock();
            std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
            KvLogF(u"[Pressmark]:StartCreateMpegFile Finished File:%s", name.c_str());
            // The length moves from the lane to the finished sums under one lock, so whoever reads
            // under that lock can't count the file twice or miss it.
            m_stepFinishedLen += lane.fileLen;
            m_totalFinishedLen += lane.fileLen;
            lane.fileLen = 0;
            w.proc = w.secondProc = 0;
            return S_OK;
        }
        if (QuitEncoding()) {
            // Stop is called without the watch lock, so a callback that needs the lock can get
            // through meanwhile.
            file.unlock();
            KvLogF(u"[Pressmark]:StartCreateMpegFile Exit File:%s", name.c_str());
            lane.converter->Stop();
            // The converter's thread ends the file before the inputs go.
            file.lock();
            // Returns at once if a flag is already set. After 10 seconds without one the wait is
            // given up, and the result is E_ABORT either way.
            w.changed.wait_for(file, std::chrono::seconds(10), [&] { return w.finished || w.stopped || w.failed; });
            return E_ABORT;
        }
        if (w.stopped) {
            KvLogF(u"[Pressmark]:StartCreateMpegFile Stop File:%s", name.c_str());
            return E_FAIL;
        }
        if (w.failed) {
            KvLogF(u"[Pressmark]:StartCreateMpegFile Error File:%s", name.c_str());
            return E_FAIL;
        }
        if (w.silence.Expired()) {
            file.unlock();
            KvLogF(u"[Pressmark]:StartCreateMpegFile the converter stopped answering File:%s", name.c_str());
            lane.converter->Stop();
            return E_FAIL;
        }
        // Silence notifies nobody, so the wait wakes at least about once a second to test for it
        // and for a quit.
        w.changed.wait_for(file, std::chrono::seconds(1));
    }
}

HRESULT CPressmarkObj::CreateTitleFile(EncoderLane& lane, const TitleJob& job)
{
    HRESULT hr = lane.engine->PlayMediaSrc(job.source.Get());
    if (SUCCEEDED(hr)) hr = StartCreateMpegFile(lane, job.path, job.length, job.chaptersMs);
    // A member of a title set gives its resources back after its file, whether or not the encoding
    // succeeded.
    if (job.child) job.source->ReleaseMediaResource();
    return hr;
}

// The first-play clip (when its length is known), then every title file in disc
// order. Everything that could fail is asked here, before any encoding. A
// source listed twice has one file, made once: `repeatedMs` gets the length
// of the repeats, which count as done.
HRESULT CPressmarkObj::ListTitleJobs(std::vector<TitleJob>* jobs, LONGLONG* repeatedMs)
{
    *repeatedMs = 0;
    com::ComPtr<IMediaSrc> fpc;
    if (SUCCEEDED(m_sources->GetFPC(fpc.Out())) && fpc) {
        TitleJob job;
        job.source = fpc;
        job.firstPlay = true;
        job.path = TempPath(u"fpc.mpg");
        job.name = u"fpc.mpg";
        // A clip whose length can't be read gets no job, and the build goes on without it.
        if (SUCCEEDED(fpc->GetMediaDuration(&job.length))) jobs->push_back(std::move(job));
    }
    int count = 0;
    HRESULT hr = TitleCount(&count);
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
        com::ComPtr<IMediaSrc> source;
        hr = m_sources->GetMediaSrc(i, source.Out());
        if (SUCCEEDED(hr) && !source) hr = E_FAIL;
        if (FAILED(hr)) break;
        hr = ForEachMember(source.Get(), [&](IMediaSrc* member, ITitleSet* set, int k) -> HRESULT {
            TitleJob job;
            job.source = com::ComPtr<IMediaSrc>(member);
            job.child = k >= 0;
            _tagMediaSrcType type = MST_FILE;
            if (FAILED(member->GetMediaSrcType(&type))) type = MST_FILE;
            job.step = type == MST_SLIDESHOW ? DVDOS_CREATESLIDESHOWFILE : DVDOS_CREATEVIDEOFILE;
            // A member of a set takes its chapter times from the set, by its index k; a source
            // without a set is asked itself.
            HRESULT got = set ? TitleSetChapterTimes(set, k, &job.chaptersMs) : ChapterTimes(member, &job.chaptersMs);
            if (SUCCEEDED(got)) got = member->GetMediaDuration(&job.length);
            if (SUCCEEDED(got)) got = MakeTitleFileName(member, &job.path, &job.name);
            if (FAILED(got)) return got;
            // MakeTitleFileName gives one object one path, so an equal path marks a repeat. A 2000
            // ms source listed twice yields one job and adds 2000 to *repeatedMs.
            const bool repeat = std::any_of(jobs->begin(), jobs->end(),
                                            [&](const TitleJob& j) { return j.path == job.path; });
            if (repeat)
                *repeatedMs += job.length;
            else
                jobs->push_back(std::move(job));
            return S_OK;
        });
    }
    return hr;
}

// Encoders beside the object's own one, as many as the titles, the cores,
// the memory and the limit allow. One that cannot be made leaves fewer.
HRESULT CPressmarkObj::AddTitleLanes(const std::vector<TitleJob>& jobs)
{
    // Any lane may draw any job, so the largest need among all titles is the one to plan for. A
    // title of unknown size is passed as 0 by 0.
    std::int64_t peak = 0;
    for (const TitleJob& job : jobs) {
        VideoFormat* format = nullptr;
        const bool known = SUCCEEDED(job.source->GetVideoInfo(&format)) && format;
        peak = std::max(peak, TitleEncoderPeakBytes(known ? format->width : 0, known ? format->height : 0));
    }
    const int wanted = TitleEncoderCountHere(static_cast<int>(jobs.size()), peak, m_titleEncoderLimit);
    KvLogF(u"[Pressmark]:%d title files, %d encoders at once.", static_cast<int>(jobs.size()), wanted);
    // Counting starts at 1 because m_main is the first encoder: with 3 wanted, two lanes are added
    // here.
    for (int i = 1; i < wanted; ++i) {
        auto lane = std::make_unique<EncoderLane>();
        HRESULT hr = LoadEngine(&lane->engine);
        if (SUCCEEDED(hr)) hr = CreateConverter(&lane->converter);
        if (SUCCEEDED(hr)) hr = OpenStreams(*lane);
        // Lanes added before the failure stay in m_titleLanes and are used; only the incomplete
        // one is closed and discarded.
        if (FAILED(hr)) {
            KvLogF(u"[Pressmark]:A further title encoder cannot be made (0x%08x).", hr);
            CloseStreams(*lane);
            return hr;
        }
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        m_titleLanes.push_back(std::move(lane));
    }
    return S_OK;
}

void CPressmarkObj::DropTitleLanes()
{
    std::vector<std::unique_ptr<EncoderLane>> lanes;
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        // The swap empties the shared list under the lock, and the closing then runs without it.
        // No thread may still be encoding on these lanes, so this comes after the joins.
        lanes.swap(m_titleLanes);
    }
    for (const auto& lane : lanes) CloseStreams(*lane);
}

// The step and the file name shown are those of the first running title in
// disc order, so a caller sees the steps in the order one-at-a-time gives.
void CPressmarkObj::ShowFirstRunningTitle(const std::vector<TitleJob>& jobs)
{
    std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
    // After a failure the step and name stay as they are, so a lane that is still winding down
    // can't replace them.
    if (m_titleFailed) return;
    const EncoderLane* first = nullptr;
    ForEachLane([&](EncoderLane& lane) {
        // With titles 1 and 2 running, 1 is shown; once it ends, 2 is. If no lane is busy, the
        // last one shown remains.
        if (lane.busy && (!first || lane.order < first->order)) first = &lane;
    });
    if (!first) return;
    m_step = jobs[first->order].step;
    Shared().fileName = jobs[first->order].name;
}

// One encoder's share: it takes the next title file until none is left. The
// first title that fails ends the others' files and is the one reported.
void CPressmarkObj::EncodeTitles(EncoderLane& lane, const std::vector<TitleJob>& jobs, std::atomic<size_t>& next,
                                 HRESULT* failure)
{
    while (!QuitEncoding()) {
        // The atomic increment hands each index to one lane only. The counter may run past the
        // end, once for each lane that finds nothing left.
        const size_t i = next++;
        if (i >= jobs.size()) return;
        const TitleJob& job = jobs[i];
        {
            std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
            lane.busy = true;
            lane.order = i;
            lane.fileLen = job.length;
        }
        ShowFirstRunningTitle(jobs);
        const HRESULT hr = CreateTitleFile(lane, job);
        {
            std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
            lane.busy = false;
            if (FAILED(hr) && job.firstPlay) {
                // The disc goes without the clip; its share counts as done.
                base::RemoveFile(base::Utf16ToUtf8(job.path));
                // lane.fileLen still holds the clip's length here, since WaitForFile sets it to 0
                // only on success.
                m_stepFinishedLen += lane.fileLen;
                m_totalFinishedLen += lane.fileLen;
                ClearLaneProgress(lane);
            }
        }
        ShowFirstRunningTitle(jobs);
        if (SUCCEEDED(hr) || job.firstPlay) continue;
        bool first = false;
        // Only the lane that turns the flag from false to true stores its result. Lanes ended by a
        // stop or by that failure leave theirs at S_OK, so their E_ABORT can't hide the real
        // cause.
        if (QuitEncoding() || !m_titleFailed.compare_exchange_strong(first, true)) return;
        *failure = hr;
        ReportFailure(job.name);
        StopEncoders();
        return;
    }
}

HRESULT CPressmarkObj::CreateTitleFiles()
{
    LONGLONG total = 0;
    HRESULT hr = TitleLength(&total);
    if (FAILED(hr)) return hr;
    ResetFileProgress();
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        m_step = DVDOS_CREATEVIDEOFILE;
        m_stepTotalLen = total;
    }
    std::vector<TitleJob> jobs;
    LONGLONG repeated = 0;
    if (FAILED(hr = ListTitleJobs(&jobs, &repeated))) return hr;
    if (StopRequested()) return E_ABORT;
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        // Repeats have no job, so no lane would ever add their length; it is credited here, before
        // the encoding starts.
        m_stepFinishedLen += repeated;
        m_totalFinishedLen += repeated;
    }
    // Left set from an earlier run, the flag would freeze the shown title and keep a new failure
    // from being recorded.
    m_titleFailed = false;
    // The result is ignored on purpose: with no further lane, m_main encodes all the titles one
    // after another.
    AddTitleLanes(jobs);

    std::vector<EncoderLane*> lanes{&m_main};
    for (const auto& lane : m_titleLanes) lanes.push_back(lane.get());
    // One slot per lane, sized before any thread starts, so the pointers stay valid and the lanes
    // need no lock to write.
    std::vector<HRESULT> results(lanes.size(), S_OK);
    std::atomic<size_t> next{0};
    std::vector<std::thread> others;
    for (size_t i = 1; i < lanes.size(); ++i) {
        try {
            // The index is captured by value because the loop moves on; the rest is captured by
            // reference and outlives the threads, which are joined below.
            others.emplace_back([&, i] { EncodeTitles(*lanes[i], jobs, next, &results[i]); });
        } catch (const std::system_error&) {
            // Lanes without a thread take no jobs, and the shared counter leaves those jobs to the
            // lanes that do run.
            break; // fewer encoders at once
        }
    }
    EncodeTitles(m_main, jobs, next, &results[0]);
    for (auto& thread : others) thread.join();
    DropTitleLanes();
    // A requested stop outranks a failed title. Otherwise at most one slot holds a failure, and
    // that one is returned.
    if (StopRequested()) return E_ABORT;
    for (HRESULT result : results)
        if (FAILED(result)) return result;
    return S_OK;
}

} // namespace pressmark
