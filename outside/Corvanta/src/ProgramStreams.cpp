// The video and audio streams of a program: the clips of its tracks rendered
// along the timeline.
#include <algorithm>
#include <cmath>
#include <map>

#include "Timeline.h"
#include "Transitions.h"
#include "base/File.h"

namespace corvanta {

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr double kDefaultRate = 25.0;
constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;
// 1920 sample frames, or 40 ms.
constexpr int kAudioBlock = kAudioRate / 25;

// Rounds to the nearest sample for positions from zero up. Starts, lengths and totals all go
// through here, so equal times give equal sample positions.
int64_t UnitsToSamples(LONGLONG units)
{
    return (units * kAudioRate + kTimeScale / 2) / kTimeScale;
}

// Readers for the clips a stream meets, opened on first use. A clip whose
// file cannot be opened is reported once (when the file is gone) and then
// stays silent or black.
template <typename Reader>
class ReaderCache {
public:
    // Keyed by clip, not by path, so two clips of one file get separate readers and do not disturb
    // each other's position. A failed open is stored as a null reader and not tried again. The
    // pointer stays good for the life of the cache.
    template <typename OpenFunc>
    Reader* Get(Clip* clip, OpenFunc open)
    {
        auto it = m_readers.find(clip);
        if (it == m_readers.end()) {
            Slot slot{com::ComPtr<Clip>(clip), open(clip->Data().pathUtf8)};
            if (!slot.reader && !base::FileExists(clip->Data().pathUtf8))
                clip->Session()->ReportMissingFile(clip->Data().path);
            it = m_readers.emplace(clip, std::move(slot)).first;
        }
        return it->second.reader.get();
    }

private:
    struct Slot {
        com::ComPtr<Clip> clip; // keeps the key alive
        std::unique_ptr<Reader> reader;
    };
    std::map<Clip*, Slot> m_readers;
};

// Renders the timeline one frame at a time, with m_index as the only position. Each call that
// needs the placements asks for them anew, so edits to the program show up in a stream already in
// use; ReadSample, Seek and GetStreamInfo also refresh the frame geometry before they count or
// render.
class ProgramVideoStream final : public StreamObject<IFrameAspect> {
public:
    explicit ProgramVideoStream(PlacementSource placements) : m_placements(std::move(placements))
    {
        m_sample = EmptySample();
    }

    HRESULT GetStreamInfo(IStreamInfo** info) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto placements = m_placements();
        UpdateGeometry(placements);
        int64_t count = FrameCount(placements);
        VideoFormat f{m_width, m_height, m_rate, INT(count), m_aspectX, m_aspectY, 0, 32, 0};
        return OutStreamInfo(VideoRecord(f, UnitsToSeconds(TimelineEnd(placements))), info);
    }
    DOUBLE Seek(DOUBLE seconds, INT) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto placements = m_placements();
        UpdateGeometry(placements);
        int64_t last = std::max<int64_t>(0, FrameCount(placements) - 1);
        // The small addition keeps a time that falls a hair short of a frame's start, as
        // GetPosition may return it, from landing on the frame before. Times outside the timeline
        // clamp to its first or last frame, and an empty timeline gives 0.
        m_index = std::clamp<int64_t>(int64_t(std::floor(std::max(0.0, seconds) * m_rate + 1e-6)), 0, last);
        return m_index / m_rate;
    }
    MediaSample* ReadSample() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto placements = m_placements();
        UpdateGeometry(placements);
        if (m_index >= FrameCount(placements)) return nullptr;
        // Worked out from the index each time instead of adding up durations, so rounding errors
        // do not accumulate.
        LONGLONG at = LONGLONG(std::llround(m_index * double(kTimeScale) / m_rate));
        // Never null, since Render falls back to black.
        const YuvFrame* picture = Render(placements, at);
        m_sample = EmptySample();
        picture->FillSample(m_sample);
        m_sample.timestamp = m_sample.timestamp2 = at;
        m_sample.duration = INT(std::llround(kTimeScale / m_rate));
        return &m_sample;
    }
    INT MoveNext() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Stays on the last frame at the end, so ReadSample can still return it; the audio stream
        // moves past its end instead.
        if (m_index + 1 >= FrameCount(m_placements())) return 0;
        ++m_index;
        return 1;
    }
    DOUBLE GetPosition() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_index / m_rate;
    }

    HRESULT SetFrameAspect(INT x, INT y) override
    {
        // The limits also bound the width UpdateGeometry derives from this aspect: 64:1 gives
        // 30720 pixels, 1:64 gives 8.
        if (x <= 0 || y <= 0 || x > 64 * y || y > 64 * x) return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_photoAspectX = x;
        m_photoAspectY = y;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_IFrameAspect) return static_cast<IFrameAspect*>(this);
        return iid == IID_IMediaStream ? static_cast<IMediaStream*>(this) : nullptr;
    }

private:
    int64_t FrameCount(const std::vector<Placement>& placements) const
    {
        // A partial last frame counts as a whole one: 2.01 seconds at 25 frames a second are
        // 50.25, so 51. The subtraction keeps an exact 50 that comes out slightly high from
        // becoming 51.
        return int64_t(std::ceil(UnitsToSeconds(TimelineEnd(placements)) * m_rate - 1e-6));
    }

    // The first video clip of the timeline gives the frame size and rate;
    // without one the frames are 480 high at the aspect photos are laid out for.
    void UpdateGeometry(const std::vector<Placement>& placements)
    {
        const Placement* first = nullptr;
        for (const Placement& p : placements) {
            if (p.state.kind == CLIP_KIND_MEDIA && !p.state.audio && (!first || p.start < first->start)) first = &p;
        }
        if (!first) {
            // Halved, rounded and doubled to keep the width even: 4:3 gives 640, and 16:9 gives
            // 427 * 2 = 854.
            m_width = int(std::lround(double(kDefaultHeight) * m_photoAspectX / m_photoAspectY / 2.0)) * 2;
            m_height = kDefaultHeight;
            m_aspectX = m_photoAspectX;
            m_aspectY = m_photoAspectY;
            return;
        }
        const MediaProbe& probe = first->clip->Data().probe;
        if (m_width == probe.width && m_height == probe.height && m_rate == probe.frameRate) return;
        double oldRate = m_rate;
        m_width = probe.width;
        m_height = probe.height;
        m_rate = probe.frameRate > 0 ? probe.frameRate : kDefaultRate;
        m_aspectX = probe.aspectX;
        m_aspectY = probe.aspectY;
        // Keeps the position in time when the rate changes: frame 50 at 25 frames a second is 2
        // seconds, which is frame 60 at 30.
        m_index = int64_t(std::floor(m_index / oldRate * m_rate + 1e-6));
    }

    // The picture of a clip at timeline time `at`, processed and fitted to the
    // frame: the reader's own frame when it needs neither (no copy on the way),
    // else `scratch`. Null when the clip has no picture there.
    const YuvFrame* ClipFrame(const Placement& p, LONGLONG at, YuvFrame& scratch)
    {
        // Photos are drawn at the frame's size directly, so they skip the processing and scaling
        // below.
        if (p.state.kind == CLIP_KIND_PHOTO)
            return m_photos.Render(PictureOf(p.clip->Data()), p.state.caption, m_width, m_height, scratch) ? &scratch
                                                                                                           : nullptr;
        if (p.state.kind != CLIP_KIND_MEDIA) return nullptr;
        VideoReader* reader = m_readers.Get(p.clip.Get(),
                                            [](const std::string& path) { return VideoReader::Open(path); });
        // Turns timeline time into file time: a clip placed at 10 s whose trimmed part starts 5 s
        // into the file shows second 7 at timeline second 12.
        const YuvFrame* picture = reader ? reader->FrameAt(UnitsToSeconds(p.state.start + (at - p.start))) : nullptr;
        if (!picture) return nullptr;
        // Default settings change nothing, so the processing and its extra frame are skipped.
        if (p.state.video && !(*p.state.video == VideoSettings{})) {
            const MediaProbe& probe = p.clip->Data().probe;
            if (!m_processor.Process(*picture, probe.aspectX, probe.aspectY, *p.state.video, m_processed))
                return nullptr;
            picture = &m_processed;
        }
        if (picture->width == m_width && picture->height == m_height) return picture;
        return m_converter.Scale(*picture, m_width, m_height, true, kFilterBicubic, scratch) ? &scratch : nullptr;
    }

    // The end is exclusive, so where two clips meet, the frame on the boundary belongs to the
    // later one alone.
    static bool Covers(const Placement& p, LONGLONG at) { return p.start <= at && at < p.End(); }

    // The picture at `at`; it stays valid until the next call.
    const YuvFrame* Render(const std::vector<Placement>& placements, LONGLONG at)
    {
        // Of the clips covering `at`, the one that starts last lies on top, and with equal starts
        // the later in the list wins. Of overlapping transitions, the first in the list counts.
        const Placement* base = nullptr;
        const Placement* transition = nullptr;
        for (const Placement& p : placements) {
            if (!Covers(p, at) || p.state.audio) continue;
            if (p.state.kind == CLIP_KIND_TRANSITION) {
                if (!transition) transition = &p;
            } else if (!base || p.start >= base->start) {
                base = &p;
            }
        }
        const YuvFrame* shown = base ? ClipFrame(*base, at, m_frame) : nullptr;
        if (!shown) {
            // Gaps, photos that cannot be drawn and files that cannot be read all end up here as
            // black.
            m_frame = YuvFrame::Black(m_width, m_height);
            shown = &m_frame;
        }
        if (!transition) return shown;
        // The transition leads from the clip under it into the next clip.
        const Placement* next = nullptr;
        for (const Placement& p : placements) {
            if (p.state.kind == CLIP_KIND_TRANSITION || p.state.audio || &p == base || p.start < transition->start)
                continue;
            // Without this, the clip under the transition or one beneath it could be taken for the
            // one that follows.
            if (base && p.start <= base->start) continue;
            if (!next || p.start < next->start) next = &p;
        }
        // The next clip's picture comes from another reader, but a processed
        // one would take the processor's frame the picture on show is in.
        if (shown == &m_processed) {
            m_frame = m_processed;
            shown = &m_frame;
        }
        // Taken at the next clip's own start, so the incoming picture stands still on its first
        // frame for the whole transition. It has its own scratch frame because `shown` may be in
        // m_frame.
        const YuvFrame* to = next ? ClipFrame(*next, next->start, m_nextFrame) : nullptr;
        if (!to) {
            m_nextFrame = YuvFrame::Black(m_width, m_height);
            to = &m_nextFrame;
        }
        // Runs from 0 to just under 1: half a second into a two-second transition gives 0.25. The
        // divisor cannot be zero, as a transition of no length covers no time.
        double progress = double(at - transition->start) / double(transition->End() - transition->start);
        // Mixed into a separate frame, because `shown` may point at m_frame; the result moves
        // there only once both inputs are done with.
        YuvFrame mixed;
        MixTransition(*shown, *to, transition->clip->Data().transitionId, progress, mixed);
        m_frame = std::move(mixed);
        return &m_frame;
    }

    PlacementSource m_placements;
    int m_width = kDefaultWidth, m_height = kDefaultHeight;
    double m_rate = kDefaultRate;
    int m_aspectX = 4, m_aspectY = 3;
    int m_photoAspectX = 4, m_photoAspectY = 3;
    int64_t m_index = 0;
    ReaderCache<VideoReader> m_readers;
    Converter m_converter;
    FrameProcessor m_processor;
    PhotoRenderer m_photos;
    YuvFrame m_processed;
    YuvFrame m_frame;     // a picture made here (scaled, mixed, black)
    YuvFrame m_nextFrame; // the next clip's, during a transition
    MediaSample m_sample;
};

// Mixes the audio clips in blocks of at most kAudioBlock sample frames, starting at m_position.
// ReadSample does not advance, so reading twice gives the same block; MoveNext steps on by the
// length of the block. The sample handed out points into m_data, which the next ReadSample
// overwrites.
class ProgramAudioStream final : public StreamObject<> {
public:
    explicit ProgramAudioStream(PlacementSource placements)
        : m_placements(std::move(placements)), m_data(size_t(kAudioBlock) * kAudioChannels), m_mix(m_data.size()),
          m_read(m_data.size())
    {
        m_sample = EmptySample();
    }

    HRESULT GetStreamInfo(IStreamInfo** info) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        double seconds = double(Total(m_placements())) / kAudioRate;
        return OutStreamInfo(AudioRecord(kAudioRate, kAudioChannels, seconds), info);
    }
    DOUBLE Seek(DOUBLE seconds, INT) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        int64_t p = std::llround(std::max(0.0, seconds) * kAudioRate);
        // A seek past the end stops at the total, where ReadSample returns null.
        m_position = std::min(p, Total(m_placements()));
        return double(m_position) / kAudioRate;
    }
    MediaSample* ReadSample() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto placements = m_placements();
        // The last block may be short: of 96480 sample frames, 480 remain after position 96000. If
        // an edit has left the position beyond the end, the count is negative and the stream has
        // simply ended.
        int n = int(std::min<int64_t>(kAudioBlock, Total(placements) - m_position));
        if (n <= 0) return nullptr;
        Mix(placements, n);
        m_sample = EmptySample();
        m_sample.kind = MEDIA_SAMPLE_AUDIO;
        m_sample.rate = kAudioRate;
        m_sample.channels = kAudioChannels;
        m_sample.bits = 16;
        m_sample.data = m_data.data();
        // In bytes, for 16-bit samples: 480 stereo sample frames are 1920.
        m_sample.length = n * kAudioChannels * 2;
        m_sample.capacity = INT(m_data.size() * 2);
        m_sample.timestamp = m_sample.timestamp2 = m_position * kTimeScale / kAudioRate;
        m_sample.duration = INT(int64_t(n) * kTimeScale / kAudioRate);
        return &m_sample;
    }
    INT MoveNext() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        int64_t total = Total(m_placements());
        int64_t n = std::min<int64_t>(kAudioBlock, total - m_position);
        if (n <= 0) return 0;
        m_position += n;
        // Returns 0 on reaching the end although the position has moved, so a caller must use the
        // block it read before this call.
        return m_position < total ? 1 : 0;
    }
    DOUBLE GetPosition() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return double(m_position) / kAudioRate;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IMediaStream ? static_cast<IMediaStream*>(this) : nullptr;
    }

private:
    static int64_t Total(const std::vector<Placement>& placements) { return UnitsToSamples(TimelineEnd(placements)); }

    // Gain of sample k of a clip n samples long: volume, fade-in, fade-out.
    static double Gain(const ClipState& s, int64_t k, int64_t n)
    {
        // Volume is in percent and the fades in milliseconds. At volume 50 with a fade-in of 1000,
        // sample 12000 of 48000 gets 0.5 * 0.25 = 0.125. Fades that overlap multiply.
        double g = s.volume / 100.0;
        // Widened first, since in 32 bits a fade longer than about 44 seconds would overflow the
        // product.
        int64_t in = int64_t(s.fadeIn) * kAudioRate / 1000, out = int64_t(s.fadeOut) * kAudioRate / 1000;
        if (in > 0 && k < in) g *= double(k) / in;
        if (out > 0 && n - k < out) g *= double(n - k) / out;
        return g;
    }

    // Fills m_data with the n sample frames from m_position. Each audio clip is cut to the part
    // that overlaps the block, read, scaled by its gain and added. A clip that cannot be opened or
    // read is left out, and the others still sound.
    void Mix(const std::vector<Placement>& placements, int n)
    {
        std::fill(m_mix.begin(), m_mix.end(), 0);
        for (const Placement& p : placements) {
            if (!p.state.audio) continue;
            int64_t clipStart = UnitsToSamples(p.start);
            int64_t clipLength = UnitsToSamples(p.state.end - p.state.start);
            // For a block of 1920 at 96000 and a clip starting at 97000, this gives 97000 to
            // 97920: 920 sample frames, added from offset 1000 of the block. The count never
            // exceeds n, so m_read is large enough.
            int64_t from = std::max(m_position, clipStart);
            int64_t to = std::min(m_position + n, clipStart + clipLength);
            if (to <= from) continue;
            AudioReader* reader = m_readers.Get(p.clip.Get(), [](const std::string& path) {
                return AudioReader::Open(path, kAudioRate, kAudioChannels);
            });
            if (!reader) continue;
            int count = int(to - from);
            int64_t source = UnitsToSamples(p.state.start) + (from - clipStart);
            if (!reader->Read(source, count, m_read.data())) continue;
            for (int i = 0; i < count; ++i) {
                // Counted from the clip's start rather than the block's, so fades run smoothly
                // across blocks.
                double g = Gain(p.state, from - clipStart + i, clipLength);
                size_t at = size_t(from - m_position + i) * kAudioChannels;
                for (int c = 0; c < kAudioChannels; ++c)
                    m_mix[at + c] += int32_t(std::lround(m_read[size_t(i) * kAudioChannels + c] * g));
            }
        }
        // Clamped once after all clips are added, so a sum that passes the 16-bit range on the way
        // can still come back: 30000 + 10000 - 15000 gives 25000. Whatever lies past n was cleared
        // and becomes silence.
        for (size_t i = 0; i < m_data.size(); ++i) m_data[i] = int16_t(std::clamp(m_mix[i], -32768, 32767));
    }

    PlacementSource m_placements;
    int64_t m_position = 0;
    ReaderCache<AudioReader> m_readers;
    // Must stay declared before m_mix and m_read, whose initialisers take its size.
    std::vector<int16_t> m_data;
    std::vector<int32_t> m_mix;
    std::vector<int16_t> m_read;
    MediaSample m_sample;
};

} // namespace

// The source is called again and again for as long as the stream lives, so it has to own whatever
// it reads from.
HRESULT CreatePlacementStream(PlacementSource placements, bool video, IMediaStream** out)
{
    if (!out) return E_POINTER;
    if (video)
        return com::CreateObject<ProgramVideoStream>(IID_IMediaStream, reinterpret_cast<void**>(out),
                                                     std::move(placements));
    return com::CreateObject<ProgramAudioStream>(IID_IMediaStream, reinterpret_cast<void**>(out),
                                                 std::move(placements));
}

HRESULT CreateProgramVideoStream(com::ComPtr<Program> program, IMediaStream** out)
{
    // Capturing the pointer by value keeps the program alive as long as its stream.
    return CreatePlacementStream([program] { return program->VideoPlacements(); }, true, out);
}

HRESULT CreateProgramAudioStream(com::ComPtr<Program> program, IMediaStream** out)
{
    return CreatePlacementStream([program] { return program->AudioPlacements(); }, false, out);
}

} // namespace corvanta
