/*
 * Carries stream descriptions across the interface boundary and passes missing-file events to a
 * listener. Descriptions are built as zeroed plain records, wrapped in a StreamInfo object for
 * callers, and read back field by field from any implementation. Texts sit in fixed-size arrays
 * inside the record and leave as newly allocated strings.
 */
#include "Internal.h"

#include <cstring>

#include "base/WString.h"

namespace corvanta {

HRESULT OutText(BSTR* out, std::u16string_view text)
{
    if (!out) return E_POINTER;
    *out = base::AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

void Session::SetListener(IEventListener* listener)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_listener = com::ComPtr<IEventListener>(listener);
}

void Session::ReportMissingFile(const std::u16string& path)
{
    // The pointer is copied under the lock and called after its release, so a listener may call
    // SetListener from OnEvent without deadlock. The event's path points into the caller's string
    // and holds just for the call.
    com::ComPtr<IEventListener> listener;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        listener = m_listener;
    }
    if (!listener) return;
    CorvantaEvent event{CORVANTA_EVENT_FILE_MISSING, 0, path.c_str(), 0};
    listener->OnEvent(1, &event);
}

static HRESULT TextOf(const WCHAR* field, size_t capacity, BSTR* text)
{
    if (!text) return E_POINTER;
    // The scan stops at the capacity, so a field filled to its last unit without a terminator is
    // still read within bounds.
    size_t n = 0;
    while (n < capacity && field[n]) ++n;
    return OutText(text, std::u16string_view(field, n));
}

HRESULT StreamInfo::GetText1(BSTR* text)
{
    return TextOf(m_record.text1, 64, text);
}
HRESULT StreamInfo::GetText2(BSTR* text)
{
    return TextOf(m_record.text2, 128, text);
}

HRESULT OutStreamInfo(const StreamInfoRecord& record, IStreamInfo** out)
{
    if (!out) return E_POINTER;
    return com::CreateObject<StreamInfo>(IID_IStreamInfo, reinterpret_cast<void**>(out), record);
}

void SetRecordText(WCHAR* field, size_t capacity, std::u16string_view text)
{
    base::WStrCopy(field, capacity, text);
}

StreamInfoRecord RecordOf(IStreamInfo* info)
{
    StreamInfoRecord r{};
    if (!info) return r;
    r.streamType = info->GetStreamType();
    r.param1 = info->GetParam1();
    r.fourCC = info->GetFourCC();
    r.param2 = info->GetParam2();
    base::Bstr text;
    // A text that cannot be fetched leaves its field empty; the rest of the record is still
    // filled.
    if (SUCCEEDED(info->GetText1(text.Out()))) SetRecordText(r.text1, 64, text.View());
    if (SUCCEEDED(info->GetText2(text.Out()))) SetRecordText(r.text2, 128, text.View());
    r.duration = info->GetDuration();
    r.param3 = info->GetParam3();
    if (const VideoFormat* v = info->GetVideoFormat()) r.videoFormat = *v;
    if (const AudioFormat* a = info->GetAudioFormat()) r.audioFormat = *a;
    r.longParam1 = info->GetLongParam1();
    r.longParam2 = info->GetLongParam2();
    return r;
}

StreamInfoRecord VideoRecord(const VideoFormat& format, double duration)
{
    StreamInfoRecord r{};
    r.streamType = STREAM_TYPE_VIDEO;
    r.duration = duration;
    r.videoFormat = format;
    // Must follow the copy of the format, which would otherwise overwrite it.
    r.videoFormat.bitCount = 32;
    return r;
}

StreamInfoRecord AudioRecord(int rate, int channels, double duration)
{
    StreamInfoRecord r{};
    r.streamType = STREAM_TYPE_AUDIO;
    r.duration = duration;
    r.audioFormat.sampleRate = rate;
    r.audioFormat.channels = channels;
    r.audioFormat.bitsPerSample = 16;
    // Two bytes per 16-bit sample: 48000 Hz stereo gives 192000 bytes per second, and 1536000 in
    // param3, the same rate in bits.
    r.audioFormat.bytesPerSecond = rate * channels * 2;
    r.audioFormat.duration = duration;
    r.param3 = rate * channels * 16;
    return r;
}

MediaSample EmptySample()
{
    MediaSample s;
    std::memset(&s, 0, sizeof s);
    // Zero is a valid time, so -1 marks a missing one; the player then asks the stream for its
    // position.
    s.timestamp = s.timestamp2 = -1;
    return s;
}

} // namespace corvanta
