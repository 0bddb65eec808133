// The data writer and the eraser.
#include <atomic>
#include <chrono>
#include <map>

#include "Recorder.h"

namespace imapi2 {
namespace {

// Writes a stream to a disc and erases discs, reporting progress to connected sinks. Both objects
// need a recorder from put_Recorder before they touch a drive; until then their drive calls return
// E_IMAPI_RECORDER_NOT_INITIALIZED. Write checks the stream's size, wraps the stream in a
// StreamSource and hands it to the drive's WriteTrack, whose callback refreshes one DataEventArgs
// and passes it to the sinks. EraseMedia runs the same way with plain numbers in place of an
// argument object. The cancel state lives in the drive, not here, so both clear it before they
// start.
constexpr LONG kSector = 2048;

// Connected sinks of one object, by cookie.
template <typename Sink>
class SinkList {
public:
    // Cookies count up from 1, so a caller can use 0 to mean "not connected". The same sink
    // connected twice gets two cookies and is called twice per update.
    HRESULT Advise(Sink* sink, DWORD* cookie)
    {
        if (!sink || !cookie) return E_POINTER;
        *cookie = ++m_next;
        m_sinks.emplace(*cookie, com::ComPtr<Sink>(sink));
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) { return m_sinks.erase(cookie) ? S_OK : E_INVALIDARG; }
    template <typename F>
    void ForEach(F f)
    {
        // The copy holds its own ComPtr for each sink, so erasing an entry of m_sinks during a
        // call neither breaks this loop nor drops the sink being called. A sink removed during a
        // round is still called in that round.
        auto copy = m_sinks; // a sink may disconnect itself
        for (auto& [cookie, sink] : copy) f(sink.Get());
    }

private:
    std::map<DWORD, com::ComPtr<Sink>> m_sinks;
    DWORD m_next = 0;
};

class DataEventArgs final : public com::Object<IDiscFormat2DataEventArgs> {
public:
    // Filled in by DataWriter::Write, which changes this one object between updates. A sink that
    // keeps the pointer sees later values, so it must copy the numbers it wants to keep.
    LONG elapsed = 0, remaining = 0, action = 0, startLba = 0, sectorCount = 0, lastWritten = 0;

    HRESULT get_ElapsedTime(LONG* v) override { return Out(v, elapsed); }
    HRESULT get_RemainingTime(LONG* v) override { return Out(v, remaining); }
    // Follows the estimate: 10 s elapsed with 30 s remaining gives 40, and the total shifts as the
    // pace changes.
    HRESULT get_TotalTime(LONG* v) override { return Out(v, elapsed + remaining); }
    HRESULT get_CurrentAction(LONG* v) override { return Out(v, action); }
    HRESULT get_StartLba(LONG* v) override { return Out(v, startLba); }
    HRESULT get_SectorCount(LONG* v) override { return Out(v, sectorCount); }
    // No separate read position is tracked; the last written sector is reported for both.
    HRESULT get_LastReadLba(LONG* v) override { return Out(v, lastWritten); }
    HRESULT get_LastWrittenLba(LONG* v) override { return Out(v, lastWritten); }
    // libburn keeps its own buffer; the system buffer is not in play.
    HRESULT get_TotalSystemBuffer(LONG* v) override { return Out(v, 0); }
    HRESULT get_UsedSystemBuffer(LONG* v) override { return Out(v, 0); }
    HRESULT get_FreeSystemBuffer(LONG* v) override { return Out(v, 0); }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IDiscFormat2DataEventArgs ? static_cast<IDiscFormat2DataEventArgs*>(this) : nullptr;
    }

private:
    static HRESULT Out(LONG* v, LONG value)
    {
        if (!v) return E_POINTER;
        *v = value;
        return S_OK;
    }
};

// Reads an IStream for the drive.
class StreamSource final : public starburn::TrackSource {
public:
    // Holds the stream as a plain pointer without a reference, so it must not outlive the Write
    // call that made it.
    StreamSource(IStream* stream, std::uint64_t size) : m_stream(stream), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    bool Read(void* buffer, std::size_t size, std::string* error) override
    {
        auto* out = static_cast<char*>(buffer);
        // IStream::Read may deliver less than asked and still succeed with S_FALSE, so the rest is
        // asked for again until the buffer is full. Only an error or a read of zero bytes ends the
        // loop early, and the track then fails, since its size was fixed beforehand.
        while (size > 0) {
            ULONG got = 0;
            HRESULT hr = m_stream->Read(out, static_cast<ULONG>(size), &got);
            if (FAILED(hr) || got == 0) {
                if (error) *error = "the stream ended early";
                return false;
            }
            out += got;
            size -= got;
        }
        return true;
    }

private:
    IStream* m_stream;
    std::uint64_t m_size;
};

// Returns nullptr for a recorder that has no drive yet. The callers keep only what passes here,
// which is why later code uses Drive() without checking it.
Recorder* UsableRecorder(IDiscRecorder2* recorder)
{
    Recorder* r = AsRecorder(recorder);
    return r && r->Drive() ? r : nullptr;
}

// Looks at what the drive supports, not at the disc inside, so the answer does not depend on
// loaded media. One profile found in the table is enough.
bool CanWriteData(starburn::OpticalDrive& drive)
{
    static const int writable[] = {0x09, 0x0A, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x1A,
                                   0x1B, 0x2A, 0x2B, 0x41, 0x42, 0x43, 0x51, 0x52, 0x53};
    for (int p : drive.SupportedProfiles()) {
        for (int w : writable) {
            if (p == w) return true;
        }
    }
    return false;
}

HRESULT PhysicalType(Recorder* recorder, IMAPI_MEDIA_PHYSICAL_TYPE* type)
{
    if (!type) return E_POINTER;
    if (!recorder) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    *type = 0;
    // Profile 0 is taken as no disc. The type was set to 0 just before, so the caller reads
    // "unknown" along with the error.
    int profile = recorder->Drive()->CurrentProfile();
    if (profile == 0) return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    *type = PhysicalTypeOfProfile(profile);
    return S_OK;
}

// The data writer: holds the recorder, the close option and the sinks, and keeps no state about a
// write between calls.
class DataWriter final : public com::Object<IDiscFormat2Data> {
public:
    HRESULT put_Recorder(IDiscRecorder2* recorder) override
    {
        // Null disconnects the writer from its drive and succeeds. A refused recorder, by
        // contrast, leaves the earlier one in place.
        if (!recorder) {
            m_recorder.Reset();
            return S_OK;
        }
        Recorder* r = UsableRecorder(recorder);
        if (!r) return E_IMAPI_RECORDER_NOT_INITIALIZED;
        if (!CanWriteData(*r->Drive())) return E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED;
        m_recorder = com::ComPtr<Recorder>(r);
        return S_OK;
    }
    // The name is not kept; only null is refused.
    HRESULT put_ClientName(BSTR name) override { return name ? S_OK : E_INVALIDARG; }
    HRESULT put_ForceMediaToBeClosed(VARIANT_BOOL value) override
    {
        m_close = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* type) override
    {
        return PhysicalType(m_recorder.Get(), type);
    }
    HRESULT get_MediaPhysicallyBlank(VARIANT_BOOL* blank) override
    {
        if (!blank) return E_POINTER;
        if (!m_recorder) return E_IMAPI_RECORDER_NOT_INITIALIZED;
        starburn::DiscState state = Drive().State();
        if (state == starburn::DiscState::NoDisc) return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
        *blank = state == starburn::DiscState::Blank ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_FreeSectorsOnMedia(LONG* sectors) override { return Sectors(sectors, false); }
    HRESULT get_TotalSectorsOnMedia(LONG* sectors) override { return Sectors(sectors, true); }
    HRESULT get_WriteProtectStatus(IMAPI_MEDIA_WRITE_PROTECT_STATE* state) override
    {
        if (!state) return E_POINTER;
        if (!m_recorder) return E_IMAPI_RECORDER_NOT_INITIALIZED;
        *state = 0;
        return S_OK;
    }
    HRESULT Write(IStream* data) override;
    HRESULT CancelWrite() override
    {
        if (!m_recorder) return E_IMAPI_RECORDER_NOT_INITIALIZED;
        // Only sets the request on the drive. The running Write notices it when WriteTrack fails
        // and then returns E_IMAPI_REQUEST_CANCELLED.
        Drive().Cancel();
        return S_OK;
    }
    HRESULT Advise(DDiscFormat2DataEvents* sink, DWORD* cookie) override { return m_sinks.Advise(sink, cookie); }
    HRESULT Unadvise(DWORD cookie) override { return m_sinks.Unadvise(cookie); }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IDiscFormat2Data ? static_cast<IDiscFormat2Data*>(this) : nullptr;
    }

private:
    starburn::OpticalDrive& Drive() { return *m_recorder->Drive(); }
    HRESULT Sectors(LONG* sectors, bool total)
    {
        if (!sectors) return E_POINTER;
        if (!m_recorder) return E_IMAPI_RECORDER_NOT_INITIALIZED;
        if (Drive().State() == starburn::DiscState::NoDisc) return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
        // Total is free plus used space. With 10240 bytes free and 4096 used, the free count is 5
        // sectors and the total 7. The result is capped at 0x7FFFFFFF so that it fits a LONG.
        std::uint64_t bytes = Drive().FreeBytes() + (total ? Drive().UsedBytes() : 0);
        *sectors = static_cast<LONG>(std::min<std::uint64_t>(bytes / kSector, 0x7FFFFFFF));
        return S_OK;
    }
    void Notify(DataEventArgs& args)
    {
        // The sinks' results are ignored, so a sink cannot stop a write by returning an error; it
        // has to call CancelWrite.
        m_sinks.ForEach([&](DDiscFormat2DataEvents* s) { s->Update(this, &args); });
    }

    com::ComPtr<Recorder> m_recorder;
    // Discs are closed after writing unless the caller turns this off.
    bool m_close = true;
    SinkList<DDiscFormat2DataEvents> m_sinks;
};

HRESULT DataWriter::Write(IStream* data)
{
    if (!data) return E_POINTER;
    if (!m_recorder) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    STATSTG stat{};
    HRESULT hr = data->Stat(&stat, 0);
    if (FAILED(hr)) return hr;
    // The drive takes whole sectors only: 4096 bytes pass as 2 sectors, while 5000 leave a
    // remainder of 904 and are refused. An empty stream is refused too.
    if (stat.cbSize == 0 || stat.cbSize % kSector != 0) return E_INVALIDARG;
    // CancelWrite stops the write that runs; one from before it is forgotten.
    // A sink that wants to stop this write cancels from its first update.
    Drive().ClearCancel();

    auto args = com::MakeObject<DataEventArgs>();
    args->sectorCount = static_cast<LONG>(stat.cbSize / kSector);
    // -1 says that no sector is written yet, since 0 would name the first one. The progress
    // callback keeps to this: done = 0 gives -1, done = 1 gives 0.
    args->lastWritten = -1;
    args->action = IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA;
    Notify(*args.Get());

    // Started after the first update, so time the sinks spend in it does not count towards the
    // pace.
    auto started = std::chrono::steady_clock::now();
    StreamSource source(data, stat.cbSize);
    starburn::OpticalDrive::WriteOptions options;
    options.closeDisc = m_close;
    std::string error;
    // The callback captures locals by reference, so it is valid only while WriteTrack runs. With
    // 250 done, 750 left and 10 s gone, it reports 10 * 750 / 250 = 30 s remaining.
    bool ok = Drive().WriteTrack(
        source, options,
        [&](std::uint64_t total, std::uint64_t left) {
            std::uint64_t done = total - left;
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            args->action = IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA;
            args->lastWritten = static_cast<LONG>(done) - 1;
            args->elapsed = static_cast<LONG>(seconds);
            // Time still to go at the pace so far; unknown (0) before anything is written.
            args->remaining = done ? static_cast<LONG>(seconds * static_cast<double>(left) / static_cast<double>(done))
                                   : 0;
            Notify(*args.Get());
        },
        &error);
    // The cancel state is asked for only after a failure, so a cancel that comes too late to stop
    // the track does not turn a finished write into an error. No further update is sent on this
    // path; sinks learn of the end only when Write returns.
    if (!ok) return Drive().Cancelled() ? E_IMAPI_REQUEST_CANCELLED : E_IMAPI_DF2DATA_WRITE_FAILED;
    // The last two updates change only the action and carry the times and sector of the last
    // progress report.
    args->action = IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION;
    Notify(*args.Get());
    args->action = IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED;
    Notify(*args.Get());
    return S_OK;
}

// The eraser: like the data writer it holds a recorder and sinks, but it offers no cancel and does
// not check which profiles the drive supports.
class Eraser final : public com::Object<IDiscFormat2Erase> {
public:
    HRESULT put_Recorder(IDiscRecorder2* recorder) override
    {
        Recorder* r = UsableRecorder(recorder);
        if (!r) return E_IMAPI_RECORDER_NOT_INITIALIZED;
        m_recorder = com::ComPtr<Recorder>(r);
        return S_OK;
    }
    HRESULT put_ClientName(BSTR name) override { return name ? S_OK : E_INVALIDARG; }
    HRESULT get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* type) override
    {
        return PhysicalType(m_recorder.Get(), type);
    }
    HRESULT put_FullErase(VARIANT_BOOL full) override
    {
        m_full = full != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT EraseMedia() override
    {
        if (!m_recorder) return E_IMAPI_RECORDER_NOT_INITIALIZED;
        // Erasing cannot be cancelled; a cancel left from an earlier write must not stop it.
        m_recorder->Drive()->ClearCancel();
        auto started = std::chrono::steady_clock::now();
        auto update = [&](bool) {
            LONG elapsed = static_cast<LONG>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
            // No estimate is made: the elapsed whole seconds are passed as the expected time too,
            // so a sink cannot work out a percentage from the pair.
            m_sinks.ForEach([&](DDiscFormat2EraseEvents* s) { s->Update(this, elapsed, elapsed); });
        };
        std::string error;
        // Erase takes the opposite of m_full as its first argument, so the flag is inverted here.
        // The reason text is dropped and the caller sees only the result code.
        return m_recorder->Drive()->Erase(!m_full, update, &error) ? S_OK : E_IMAPI_ERASE_FAILED;
    }
    HRESULT Advise(DDiscFormat2EraseEvents* sink, DWORD* cookie) override { return m_sinks.Advise(sink, cookie); }
    HRESULT Unadvise(DWORD cookie) override { return m_sinks.Unadvise(cookie); }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IDiscFormat2Erase ? static_cast<IDiscFormat2Erase*>(this) : nullptr;
    }

private:
    com::ComPtr<Recorder> m_recorder;
    // Without a call to put_FullErase the erase is not a full one.
    bool m_full = false;
    SinkList<DDiscFormat2EraseEvents> m_sinks;
};

} // namespace
} // namespace imapi2

HRESULT CreateDiscFormat2Data(IDiscFormat2Data** out)
{
    // The interface asked for must match the type of `out`, because the cast to void** hides a
    // mismatch from the compiler.
    return com::CreateObject<imapi2::DataWriter>(IID_IDiscFormat2Data, reinterpret_cast<void**>(out));
}

HRESULT CreateDiscFormat2Erase(IDiscFormat2Erase** out)
{
    return com::CreateObject<imapi2::Eraser>(IID_IDiscFormat2Erase, reinterpret_cast<void**>(out));
}
