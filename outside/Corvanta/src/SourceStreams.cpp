// Decoder streams of one media file or picture.
#include <algorithm>
#include <cmath>

#include "Resources.h"
#include "base/WString.h"

namespace corvanta {

namespace {

// A fraction of a frame added before rounding down. A time computed as index / rate can come back
// from the multiplication a hair under the whole index, and floor alone would then pick the
// previous frame.
constexpr double kFrameSlack = 1e-6;

// Frames of a stream with a fixed rate and frame count, addressed by index.
class FrameClock {
public:
    // An unusable rate falls back to 25, and there is at least one frame even for a zero duration,
    // which keeps the upper bound in Seek from going negative. Two seconds at 30 give 60 frames.
    FrameClock(double rate, double duration)
        : m_rate(rate > 0 ? rate : 25.0), m_count(std::max<int64_t>(1, std::llround(duration * m_rate)))
    {
    }
    double Rate() const { return m_rate; }
    int64_t Count() const { return m_count; }
    int64_t Index() const { return m_index; }
    double Time() const { return m_index / m_rate; }
    // Lands on the frame being shown at that time and returns where that frame starts: 0.05 s at
    // 25 frames per second is 1.25 frames, so index 1 and a result of 0.04. Times past the end
    // land on the last frame.
    double Seek(double seconds)
    {
        int64_t i = static_cast<int64_t>(std::floor(std::max(0.0, seconds) * m_rate + kFrameSlack));
        m_index = std::clamp<int64_t>(i, 0, m_count - 1);
        return Time();
    }
    int MoveNext()
    {
        // At the end the index stays on the last frame, so later reads repeat that frame instead
        // of running out.
        if (m_index + 1 >= m_count) return 0;
        ++m_index;
        return 1;
    }
    void Stamp(MediaSample& s) const
    {
        // Computed from the index each time, not by adding up rounded durations, so the rounding
        // error does not grow along the stream.
        s.timestamp = s.timestamp2 = std::llround(Time() * kTimeScale);
        s.duration = static_cast<INT>(std::llround(kTimeScale / m_rate));
    }

private:
    // Must stay declared before m_count, whose initialiser reads it.
    double m_rate;
    int64_t m_count;
    int64_t m_index = 0;
};

// A video stream that shows one frame per tick of its clock; the subclass
// says which frame is on screen at a time.
class ClockedVideoStream : public StreamObject<> {
public:
    explicit ClockedVideoStream(const FrameClock& clock) : m_clock(clock) { m_sample = EmptySample(); }
    HRESULT GetStreamInfo(IStreamInfo** info) override { return OutStreamInfo(m_record, info); }
    DOUBLE Seek(DOUBLE seconds, INT) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_clock.Seek(seconds);
    }
    // Reads without advancing: repeated calls give the same frame until MoveNext or Seek. The
    // result points at a member that the next read overwrites, so a caller must be done with it by
    // then.
    MediaSample* ReadSample() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const YuvFrame* frame = FrameAt(m_clock.Time());
        if (!frame) return nullptr;
        m_sample = EmptySample();
        frame->FillSample(m_sample);
        m_clock.Stamp(m_sample);
        return &m_sample;
    }
    INT MoveNext() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_clock.MoveNext();
    }
    DOUBLE GetPosition() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_clock.Time();
    }

protected:
    // The frame on screen at `seconds`, or null when there is none; called with the lock held.
    virtual const YuvFrame* FrameAt(double seconds) = 0;
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IMediaStream ? static_cast<IMediaStream*>(this) : nullptr;
    }

    FrameClock m_clock;
    StreamInfoRecord m_record;

private:
    MediaSample m_sample;
};

class FileVideoStream final : public ClockedVideoStream {
public:
    // The base class is initialised before m_reader, so the clock takes rate and duration from the
    // reader before the pointer is moved away. The body must then use m_reader, as the parameter
    // is empty.
    FileVideoStream(std::unique_ptr<VideoReader> reader, const MediaProbe& probe)
        : ClockedVideoStream(FrameClock(reader->FrameRate(), reader->Duration())), m_reader(std::move(reader))
    {
        VideoFormat f{m_reader->Width(),
                      m_reader->Height(),
                      m_clock.Rate(),
                      INT(m_clock.Count()),
                      probe.aspectX,
                      probe.aspectY,
                      0,
                      32,
                      0};
        // The length comes from the clock's whole frames, not from the reader, so the reported
        // duration matches the frames that can actually be stepped through.
        m_record = VideoRecord(f, m_clock.Count() / m_clock.Rate());
        m_record.fourCC = static_cast<INT>(probe.videoFourCC);
        m_record.param3 = static_cast<INT>(std::min<int64_t>(probe.videoBitRate, INT32_MAX));
        SetRecordText(m_record.text1, 64, base::Utf8ToUtf16(probe.videoCodec));
    }

protected:
    const YuvFrame* FrameAt(double seconds) override { return m_reader->FrameAt(seconds); }

private:
    std::unique_ptr<VideoReader> m_reader;
};

// Serves 16-bit samples in blocks cut from the reader on demand. Positions count samples per
// channel, and the one buffer is reused for each block, so a returned sample holds only until the
// next read.
class FileAudioStream final : public StreamObject<> {
public:
    // A block is a twenty-fifth of a second: 1920 samples at 48000 Hz, or 3840 values in stereo.
    // The later initialisers read m_reader, so it has to remain the first of these members.
    explicit FileAudioStream(std::unique_ptr<AudioReader> reader)
        : m_reader(std::move(reader)), m_block(std::max(1, m_reader->Rate() / 25)),
          m_data(size_t(m_block) * m_reader->Channels())
    {
        m_record = AudioRecord(m_reader->Rate(), m_reader->Channels(),
                               double(m_reader->TotalSamples()) / m_reader->Rate());
        m_sample = EmptySample();
    }
    HRESULT GetStreamInfo(IStreamInfo** info) override { return OutStreamInfo(m_record, info); }
    DOUBLE Seek(DOUBLE seconds, INT) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        int64_t p = std::llround(std::max(0.0, seconds) * m_reader->Rate());
        // The position may equal the total, one past the last sample; ReadSample then returns
        // null.
        m_position = std::min(p, m_reader->TotalSamples());
        // Takes the lock a second time, which works because the mutex is recursive.
        return GetPosition();
    }
    MediaSample* ReadSample() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        int n = BlockLength();
        if (n <= 0) return nullptr;
        if (!m_reader->Read(m_position, n, m_data.data())) return nullptr;
        const int rate = m_reader->Rate(), channels = m_reader->Channels();
        m_sample = EmptySample();
        m_sample.kind = MEDIA_SAMPLE_AUDIO;
        m_sample.rate = rate;
        m_sample.channels = channels;
        m_sample.bits = 16;
        m_sample.data = m_data.data();
        m_sample.length = n * channels * 2;
        m_sample.capacity = static_cast<INT>(m_data.size() * 2);
        // Multiplied before dividing, in 64 bits, so that the fraction of a second is not lost to
        // integer division.
        m_sample.timestamp = m_sample.timestamp2 = m_position * kTimeScale / rate;
        m_sample.duration = static_cast<INT>(int64_t(n) * kTimeScale / rate);
        return &m_sample;
    }
    // Steps over exactly the block ReadSample would return and reports whether anything is left.
    // With 5000 samples and blocks of 1920 the blocks are 1920, 1920 and 1160, and the calls
    // return 1, 1 and 0.
    INT MoveNext() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        int n = BlockLength();
        if (n <= 0) return 0;
        m_position += n;
        return m_position < m_reader->TotalSamples() ? 1 : 0;
    }
    DOUBLE GetPosition() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return double(m_position) / m_reader->Rate();
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IMediaStream ? static_cast<IMediaStream*>(this) : nullptr;
    }

private:
    // Zero at the end of the file, and shorter than m_block for a last partial block.
    int BlockLength() const { return int(std::min<int64_t>(m_block, m_reader->TotalSamples() - m_position)); }

    std::unique_ptr<AudioReader> m_reader;
    int m_block;
    std::vector<int16_t> m_data;
    int64_t m_position = 0;
    StreamInfoRecord m_record;
    MediaSample m_sample;
};

// Repeats one shared picture for each tick of a 25 frames per second clock, so only the timestamps
// differ between samples.
class StillStream final : public ClockedVideoStream {
public:
    StillStream(std::shared_ptr<const YuvFrame> picture, double seconds)
        : ClockedVideoStream(FrameClock(25.0, seconds)), m_picture(std::move(picture))
    {
        VideoFormat f{m_picture->width, m_picture->height, 25.0, INT(m_clock.Count()), 0, 0, 0, 32, 0};
        m_record = VideoRecord(f, m_clock.Count() / 25.0);
    }

protected:
    const YuvFrame* FrameAt(double) override { return m_picture.get(); }

private:
    std::shared_ptr<const YuvFrame> m_picture;
};

template <typename T, typename... Args>
HRESULT Hand(IMediaStream** out, Args&&... args)
{
    return com::CreateObject<T>(IID_IMediaStream, reinterpret_cast<void**>(out), std::forward<Args>(args)...);
}

} // namespace

// Each stream opens its own reader on the file, so seeking one does not disturb the other. One
// working stream is enough for S_OK; the pointer of a stream that could not be made stays null.
HRESULT CreateFileStreams(const ResourceData& data, IMediaStream** audio, IMediaStream** video)
{
    if (audio) *audio = nullptr;
    if (video) *video = nullptr;
    if (!audio && !video) return E_POINTER;
    bool made = false;
    if (video && data.probe.hasVideo) {
        if (auto reader = VideoReader::Open(data.pathUtf8))
            made = SUCCEEDED(Hand<FileVideoStream>(video, std::move(reader), data.probe));
    }
    if (audio && data.probe.hasAudio) {
        if (auto reader = AudioReader::Open(data.pathUtf8))
            made = SUCCEEDED(Hand<FileAudioStream>(audio, std::move(reader))) || made;
    }
    return made ? S_OK : E_FAIL;
}

// The picture is checked here because the StillStream constructor reads its size without a test of
// its own.
HRESULT CreateStillStream(std::shared_ptr<const YuvFrame> picture, double seconds, IMediaStream** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!picture || picture->Empty()) return E_INVALIDARG;
    return Hand<StillStream>(out, std::move(picture), seconds);
}

} // namespace corvanta
