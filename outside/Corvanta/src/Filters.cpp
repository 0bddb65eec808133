// Filter stages other modules create by class id: the audio process, volume
// and fade stages, the video scaler and the frame-rate converter; and the
// class table, which also serves the media player. Each stage is its own output
// stream, so the stream keeps the stage (and its upstream) alive.
#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "Bindery.h"
#include "Internal.h"
#include "MediaPlayer.h"
#include "TextArt.h"
#include "YuvFrame.h"

namespace corvanta {

namespace {

// What every stage shares: it reads one upstream stream, is itself its own
// output stream, and passes requests and the position through unchanged.
template <typename Face, typename Input, typename Output>
class UpstreamStage : public StreamObject<Face, Input, Output> {
public:
    UpstreamStage() { m_sample = EmptySample(); }

    // The hook runs after the new upstream is stored, so an override can already query it. A null
    // upstream detaches the stage, and its calls then answer with a failure, zero or null.
    HRESULT SetInput(IMediaStream* upstream) override
    {
        std::lock_guard<std::recursive_mutex> lock(this->m_lock);
        m_upstream = com::ComPtr<IMediaStream>(upstream);
        InputChanged();
        return S_OK;
    }
    HRESULT GetOutputStream(IMediaStream** stream) override
    {
        if (!stream) return E_POINTER;
        // The caller's pointer must be initialised: a non-null value is taken as a reference the
        // caller owns and is released before being replaced. The AddRef below is the reference the
        // caller receives.
        if (*stream) (*stream)->Release();
        this->AddRef();
        *stream = this;
        return S_OK;
    }
    HRESULT Request(INT value) override
    {
        std::lock_guard<std::recursive_mutex> lock(this->m_lock);
        return m_upstream ? m_upstream->Request(value) : E_FAIL;
    }
    DOUBLE GetPosition() override
    {
        std::lock_guard<std::recursive_mutex> lock(this->m_lock);
        return m_upstream ? m_upstream->GetPosition() : 0.0;
    }

protected:
    // Called with the lock held once SetInput has taken the new upstream.
    virtual void InputChanged() {}

    // The upstream's description; empty when there is no upstream or it has none.
    com::ComPtr<IStreamInfo> UpstreamInfo()
    {
        // Call with the lock held, since m_upstream is read without taking it.
        com::ComPtr<IStreamInfo> up;
        if (!m_upstream || FAILED(m_upstream->GetStreamInfo(up.Out()))) return {};
        return up;
    }

    // GetStreamInfo of a stage that describes its output from the upstream's
    // description: `describe` turns that into the stage's own record.
    template <typename Describe>
    HRESULT OutUpstreamInfo(IStreamInfo** info, Describe describe)
    {
        // `describe` runs under the lock, so the stages' lambdas may read their settings directly.
        // The result is nulled first, so a failure leaves no stale pointer behind.
        if (!info) return E_POINTER;
        *info = nullptr;
        std::lock_guard<std::recursive_mutex> lock(this->m_lock);
        com::ComPtr<IStreamInfo> up = UpstreamInfo();
        if (!up) return E_FAIL;
        return OutStreamInfo(describe(up.Get()), info);
    }

    // FindInterface of a stage whose own face has the id `faceId`.
    void* StageInterface(REFIID iid, REFIID faceId, REFIID inputId, REFIID outputId)
    {
        // The result leaves as a plain void pointer, so the cast must pick the exact interface:
        // the bases of one object can lie at different addresses.
        if (iid == faceId) return static_cast<Face*>(this);
        if (iid == inputId) return static_cast<Input*>(this);
        if (iid == outputId) return static_cast<Output*>(this);
        if (iid == IID_IMediaStream) return static_cast<IMediaStream*>(this);
        return nullptr;
    }

    com::ComPtr<IMediaStream> m_upstream;
    // ReadSample hands out a pointer to this member, so what a caller holds changes when the stage
    // fills it again.
    MediaSample m_sample;
};

// ---------------------------------------------------------------- audio

class AudioProcessStage final : public UpstreamStage<IAudioProcess, IAudioInput, IAudioOutput> {
public:
    // Uninitialising is also valid for the zeroed layout of a stage that never converted anything.
    ~AudioProcessStage() override { av_channel_layout_uninit(&m_inLayout); }

    HRESULT SetSampleRate(INT rate) override
    {
        if (rate < 8000 || rate > 192000) return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_rate = rate;
        // The resampler is built for a fixed output format, so a new rate or channel count drops
        // it and the next block builds another. The block already converted is dropped too and
        // will be converted again.
        Reset();
        return S_OK;
    }
    HRESULT SetChannels(INT channels) override
    {
        if (channels < 1 || channels > 2) return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_channels = channels;
        Reset();
        return S_OK;
    }

    HRESULT GetStreamInfo(IStreamInfo** info) override
    {
        // Resampling changes the number of sample frames but not the playing time, so the duration
        // is the upstream's.
        return OutUpstreamInfo(info,
                               [this](IStreamInfo* up) { return AudioRecord(m_rate, m_channels, up->GetDuration()); });
    }
    DOUBLE Seek(DOUBLE seconds, INT flag) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_upstream) return 0.0;
        // The resampler still holds the tail of the old position, which would otherwise sound at
        // the start of the new one.
        Reset();
        return m_upstream->Seek(seconds, flag);
    }
    MediaSample* ReadSample() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Repeated reads return the same converted block until MoveNext, Seek or a new setting.
        // Converting it again would feed the same samples into the resampler twice and disturb its
        // history.
        if (m_ready) return &m_sample;
        if (!m_upstream) return nullptr;
        MediaSample* up = m_upstream->ReadSample();
        if (!up || up->kind != MEDIA_SAMPLE_AUDIO || up->bits != 16) return nullptr;
        if (!Convert(*up)) return nullptr;
        m_sample = EmptySample();
        m_sample.kind = MEDIA_SAMPLE_AUDIO;
        m_sample.rate = m_rate;
        m_sample.channels = m_channels;
        m_sample.bits = 16;
        m_sample.data = m_data.data();
        // Lengths are in bytes and m_data holds 16-bit values: 1024 stereo frames are 2048 values
        // and 4096 bytes.
        m_sample.length = INT(m_data.size() * 2);
        m_sample.capacity = INT(m_data.capacity() * 2);
        // Times are passed on from the upstream block. The resampler holds some samples back, so
        // the number of frames may differ slightly from what the duration implies.
        m_sample.timestamp = up->timestamp;
        m_sample.timestamp2 = up->timestamp2;
        m_sample.duration = up->duration;
        m_ready = true;
        return &m_sample;
    }
    INT MoveNext() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_upstream) return 0;
        // Only the converted block is dropped. The resampler stays, because the next block
        // continues the same sound.
        m_ready = false;
        return m_upstream->MoveNext();
    }

protected:
    void InputChanged() override { Reset(); }
    void* FindInterface(REFIID iid) override
    {
        return StageInterface(iid, IID_IAudioProcess, IID_IAudioInput, IID_IAudioOutput);
    }

private:
    void Reset()
    {
        m_swr.reset();
        m_ready = false;
    }

    // Converts one upstream block into m_data, keeping the resampler's state
    // from block to block so that block edges leave no trace.
    bool Convert(const MediaSample& up)
    {
        int inChannels = up.channels, inRate = up.rate;
        if (inChannels < 1 || inRate <= 0) return false;
        // The length counts bytes across all channels, so 4096 bytes of stereo are 1024 frames.
        int frames = up.length / (2 * inChannels);
        // Matching formats are copied straight through, but only while no resampler is live. Once
        // one exists, its held-back samples must come out ahead of the new block, unless the input
        // format changes and it is rebuilt below.
        if (inRate == m_rate && inChannels == m_channels && !m_swr) {
            const int16_t* src = up.data;
            m_data.assign(src, src + size_t(frames) * inChannels);
            return true;
        }
        // Checks only the input side, since a change of the output side has already cleared m_swr
        // through Reset.
        if (!m_swr || inRate != m_swrRate || inChannels != m_inLayout.nb_channels) {
            av_channel_layout_uninit(&m_inLayout);
            av_channel_layout_default(&m_inLayout, inChannels);
            AVChannelLayout out{};
            av_channel_layout_default(&out, m_channels);
            m_swr = OpenResampler(m_inLayout, AV_SAMPLE_FMT_S16, inRate, out, AV_SAMPLE_FMT_S16, m_rate);
            av_channel_layout_uninit(&out);
            if (!m_swr) return false;
            m_swrRate = inRate;
        }
        // An upper bound that includes samples held back earlier; the buffer is cut to the real
        // count after the conversion. For 1024 frames from 44100 to 48000 Hz the output averages
        // about 1115 frames.
        int room = swr_get_out_samples(m_swr.get(), frames);
        m_data.resize(size_t(std::max(room, 0)) * m_channels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_data.data())};
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(up.data)};
        // An empty block skips the resampler and yields an empty sample, which counts as success.
        // A negative result from swr_convert empties the buffer and fails the read.
        int got = frames > 0 ? swr_convert(m_swr.get(), out, room, in, frames) : 0;
        m_data.resize(size_t(std::max(got, 0)) * m_channels);
        return got >= 0;
    }

    int m_rate = 48000, m_channels = 2;
    SwrPtr m_swr;
    // The input rate m_swr was built for; together with the channel count in m_inLayout it tells
    // when the upstream's format has changed.
    int m_swrRate = 0;
    AVChannelLayout m_inLayout{};
    std::vector<int16_t> m_data;
    bool m_ready = false;
};

// Audio stages that change only the loudness of the upstream samples: each
// block is copied and every sample frame scaled by the stage's gain at its time.
template <typename Face>
class GainStage : public UpstreamStage<Face, IAudioInput, IAudioOutput> {
public:
    HRESULT GetStreamInfo(IStreamInfo** info) override
    {
        // Scaling leaves rate, channels and length alone, so the upstream's own description is
        // handed on.
        if (!info) return E_POINTER;
        *info = nullptr;
        std::lock_guard<std::recursive_mutex> lock(this->m_lock);
        return m_upstream ? m_upstream->GetStreamInfo(info) : E_FAIL;
    }
    DOUBLE Seek(DOUBLE seconds, INT flag) override
    {
        std::lock_guard<std::recursive_mutex> lock(this->m_lock);
        m_ready = false;
        return m_upstream ? m_upstream->Seek(seconds, flag) : 0.0;
    }
    MediaSample* ReadSample() override
    {
        std::lock_guard<std::recursive_mutex> lock(this->m_lock);
        // The gain is baked in when a block is first read. Setting a volume or fade does not clear
        // this flag, so a block already read keeps its old loudness and the change is heard from
        // the next one.
        if (m_ready) return &m_sample;
        if (!m_upstream) return nullptr;
        MediaSample* up = m_upstream->ReadSample();
        if (!up || up->kind != MEDIA_SAMPLE_AUDIO || up->bits != 16 || up->channels < 1 || up->rate <= 0)
            return nullptr;
        // Takes over format and times, then points the copy at the stage's own buffer further
        // down. The upstream's samples are never scaled in place, so reading its block again
        // cannot apply the gain twice.
        m_sample = *up;
        int values = std::max(0, up->length / 2);
        m_data.assign(up->data, up->data + values);
        // A negative timestamp means the block carries none, and the upstream's position stands in
        // for it.
        double start = up->timestamp >= 0 ? double(up->timestamp) / kTimeScale : m_upstream->GetPosition();
        for (int i = 0; i < values; ++i) {
            // The integer division gives both channels of a frame the same time, and so the same
            // gain under a fade. In 48000 Hz stereo, values 96000 and 96001 both belong to frame
            // 48000, one second after the block's start.
            double gain = GainAt(start + double(i / up->channels) / up->rate);
            // At a gain of 1.0 or more the sample is left untouched, so full level is bit-exact.
            // The factor applied lies between 0 and 1, so the result always fits 16 bits.
            if (gain < 1.0) m_data[i] = int16_t(std::lround(m_data[i] * std::max(0.0, gain)));
        }
        m_sample.data = m_data.data();
        m_sample.capacity = INT(m_data.size() * 2);
        m_ready = true;
        return &m_sample;
    }
    INT MoveNext() override
    {
        std::lock_guard<std::recursive_mutex> lock(this->m_lock);
        m_ready = false;
        return m_upstream ? m_upstream->MoveNext() : 0;
    }

protected:
    using UpstreamStage<Face, IAudioInput, IAudioOutput>::m_upstream;
    using UpstreamStage<Face, IAudioInput, IAudioOutput>::m_sample;

    // Gain at a position of the stream, 1.0 for unchanged.
    virtual double GainAt(double seconds) = 0;

    void InputChanged() override { m_ready = false; }

private:
    std::vector<int16_t> m_data;
    bool m_ready = false;
};

// One constant gain for the whole stream. The level is atomic and set without the lock, so a
// change need not wait for a running ReadSample; as the gain is fetched per value, it may take
// hold in the middle of a block.
class VolumeStage final : public GainStage<IVolumeSetting> {
public:
    HRESULT SetVolume(INT level) override
    {
        // Levels out of range are clamped rather than refused, so 150 becomes 100 and GetVolume
        // reports 100.
        m_level = std::clamp(level, 0, 100);
        return S_OK;
    }
    HRESULT GetVolume(INT* level) override
    {
        if (!level) return E_POINTER;
        *level = m_level;
        return S_OK;
    }

protected:
    double GainAt(double) override { return m_level / 100.0; }
    void* FindInterface(REFIID iid) override
    {
        return StageInterface(iid, IID_IVolumeSetting, IID_IAudioInput, IID_IAudioOutput);
    }

private:
    std::atomic<INT> m_level{100};
};

// Linear fades placed in seconds of the stream. A length of 0 switches that fade off, which is the
// state of a new stage.
class FadeStage final : public GainStage<IAudioFade> {
public:
    HRESULT SetFade(DOUBLE fadeInStart, DOUBLE fadeInLength, DOUBLE fadeOutStart, DOUBLE fadeOutLength) override
    {
        if (fadeInLength < 0 || fadeOutLength < 0) return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_fade = {fadeInStart, fadeInLength, fadeOutStart, fadeOutLength};
        return S_OK;
    }
    HRESULT GetFade(DOUBLE* fadeInStart, DOUBLE* fadeInLength, DOUBLE* fadeOutStart, DOUBLE* fadeOutLength) override
    {
        // All four pointers are checked before anything is written, so a failed call leaves the
        // caller's values as they were.
        if (!fadeInStart || !fadeInLength || !fadeOutStart || !fadeOutLength) return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        *fadeInStart = m_fade.inStart;
        *fadeInLength = m_fade.inLength;
        *fadeOutStart = m_fade.outStart;
        *fadeOutLength = m_fade.outLength;
        return S_OK;
    }

protected:
    // The lower of the two ramps wins, so overlapping fades stay continuous. With a fade-in from 0
    // lasting 2 s and a fade-out from 8 lasting 2 s, the gain is 0.5 at 1 s, 1.0 at 5 s, 0.5 at 9
    // s and 0 from 10 s on. Before the fade-in starts its ramp is negative, which the clamp turns
    // into silence. Skipping zero lengths also avoids dividing by zero.
    double GainAt(double seconds) override
    {
        double g = 1.0;
        if (m_fade.inLength > 0) g = std::min(g, (seconds - m_fade.inStart) / m_fade.inLength);
        if (m_fade.outLength > 0) g = std::min(g, 1.0 - (seconds - m_fade.outStart) / m_fade.outLength);
        return std::clamp(g, 0.0, 1.0);
    }
    void* FindInterface(REFIID iid) override
    {
        return StageInterface(iid, IID_IAudioFade, IID_IAudioInput, IID_IAudioOutput);
    }

private:
    struct Fade {
        double inStart = 0, inLength = 0, outStart = 0, outLength = 0;
    } m_fade;
};

// ---------------------------------------------------------------- video

class VideoScalerStage final : public UpstreamStage<IVideoScaler, IVideoInput, IVideoOutput> {
public:
    HRESULT SetOutputSize(INT width, INT height) override
    {
        // Zero is refused, so once a size is set the stage cannot go back to passing pictures
        // through at the upstream's size.
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_width = width;
        m_height = height;
        return S_OK;
    }
    HRESULT GetOutputSize(INT* width, INT* height) override
    {
        if (!width || !height) return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        *width = m_width;
        *height = m_height;
        return S_OK;
    }
    HRESULT SetParameterA(INT value) override
    {
        // With 1 the picture keeps its display aspect inside the output frame; with 0 its aspect
        // is not worked out and a default shape goes to the converter.
        if (value != 0 && value != 1) return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_keepAspect = value;
        OfferAspect();
        return S_OK;
    }
    HRESULT GetParameterA(INT* value) override
    {
        if (!value) return E_POINTER;
        *value = m_keepAspect;
        return S_OK;
    }
    HRESULT SetParameterB(INT value) override
    {
        if (value != kFilterFastBilinear && value != kFilterBilinear && value != kFilterBicubic) return E_INVALIDARG;
        m_filter = value;
        return S_OK;
    }
    HRESULT GetParameterB(INT* value) override
    {
        if (!value) return E_POINTER;
        *value = m_filter;
        return S_OK;
    }
    HRESULT SetOutputAspect(INT x, INT y) override
    {
        // Both values are positive or both zero. Zeros withdraw the aspect, and the output size
        // then serves as the aspect, which means square pixels.
        if (x < 0 || y < 0 || x > 8192 || y > 8192 || (x == 0) != (y == 0)) return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_aspectX = x;
        m_aspectY = y;
        OfferAspect();
        return S_OK;
    }
    HRESULT GetOutputAspect(INT* x, INT* y) override
    {
        if (!x || !y) return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        *x = m_aspectX;
        *y = m_aspectY;
        return S_OK;
    }

    HRESULT GetStreamInfo(IStreamInfo** info) override
    {
        // Replaces only what has been set on this stage. The first two reserved fields carry the
        // display aspect, which ShapeOf reads in the same way from its upstream.
        return OutUpstreamInfo(info, [this](IStreamInfo* up) {
            StreamInfoRecord r = RecordOf(up);
            if (m_width > 0) {
                r.videoFormat.width = m_width;
                r.videoFormat.height = m_height;
            }
            if (m_aspectX > 0) {
                r.videoFormat.reserved[0] = m_aspectX;
                r.videoFormat.reserved[1] = m_aspectY;
            }
            return r;
        });
    }
    DOUBLE Seek(DOUBLE seconds, INT flag) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_upstream ? m_upstream->Seek(seconds, flag) : 0.0;
    }
    // Nothing is cached here, unlike in the audio stages: scaling carries no history, so a second
    // read scales again and picks up a changed size, aspect or filter for the same picture. When
    // nothing needs scaling the upstream's own sample is returned, not a copy.
    MediaSample* ReadSample() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_upstream) return nullptr;
        MediaSample* up = m_upstream->ReadSample();
        if (!up || up->kind != MEDIA_SAMPLE_VIDEO) return nullptr;
        if (m_width <= 0) return up;
        const PictureShape shape = m_keepAspect == 1 ? ShapeOf(*up) : PictureShape{};
        if (up->width == m_width && up->height == m_height && shape.Fills(m_width, m_height)) return up;
        // Scaled from the upstream's planes in place into the stage's own
        // frame, which keeps its buffers from picture to picture.
        if (!m_converter.Scale(YuvPlanes::Of(*up), m_width, m_height, shape, m_filter, m_frame)) return nullptr;
        m_sample = EmptySample();
        m_frame.FillSample(m_sample);
        m_sample.timestamp = up->timestamp;
        m_sample.timestamp2 = up->timestamp2;
        m_sample.duration = up->duration;
        return &m_sample;
    }
    INT MoveNext() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_upstream ? m_upstream->MoveNext() : 0;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return StageInterface(iid, IID_IVideoScaler, IID_IVideoInput, IID_IVideoOutput);
    }
    void InputChanged() override
    {
        // A new upstream has not been told the aspect yet, and the shape remembered from the
        // previous one no longer applies.
        m_shapeKnown = false;
        OfferAspect();
    }

private:
    // An upstream that lays out its own frames (a program of photos) is asked
    // for the aspect the frames are shown at, so that it fills them.
    void OfferAspect()
    {
        // Offered only while the aspect is to be kept and one has been set. An upstream without
        // the interface is simply left alone.
        if (m_keepAspect != 1 || m_aspectX <= 0 || !m_upstream) return;
        com::ComPtr<IFrameAspect> layout;
        if (SUCCEEDED(m_upstream->QueryInterface(IID_IFrameAspect, layout.OutVoid())) && layout)
            layout->SetFrameAspect(m_aspectX, m_aspectY);
        // The upstream may describe itself differently after the offer, even at an unchanged frame
        // size, so its aspect has to be read again.
        m_shapeKnown = false;
    }

    // The upstream picture's display aspect over the output frame's pixel
    // aspect. The upstream's aspect is read again when its frame size changes
    // (a program's frame follows its first clip).
    PictureShape ShapeOf(const MediaSample& up)
    {
        if (!m_shapeKnown || up.width != m_shapeWidth || up.height != m_shapeHeight) {
            // Square pixels are assumed unless the description gives an aspect with both parts
            // positive.
            m_upstreamAspectX = up.width;
            m_upstreamAspectY = up.height;
            if (com::ComPtr<IStreamInfo> info = UpstreamInfo()) {
                const VideoFormat* f = info->GetVideoFormat();
                if (f && f->reserved[0] > 0 && f->reserved[1] > 0) {
                    m_upstreamAspectX = f->reserved[0];
                    m_upstreamAspectY = f->reserved[1];
                }
            }
            m_shapeWidth = up.width;
            m_shapeHeight = up.height;
            m_shapeKnown = true;
        }
        // Converts the display aspect into a ratio of output pixels. A 4:3 picture in a 720x480
        // frame shown at 16:9 gives 4*9*720 : 3*16*480, which is 9:8, so it covers 540 of the 720
        // columns at full height. The products are 64-bit because three factors can exceed 32
        // bits; as the output size and aspect are at most 8192, they stay below 2^57.
        const int64_t outX = m_aspectX > 0 ? m_aspectX : m_width, outY = m_aspectY > 0 ? m_aspectY : m_height;
        return {int64_t(m_upstreamAspectX) * outY * m_width, int64_t(m_upstreamAspectY) * outX * m_height};
    }

    // Zero means not set, for the size as for the aspect below.
    int m_width = 0, m_height = 0;
    int m_aspectX = 0, m_aspectY = 0;
    bool m_shapeKnown = false;
    int m_shapeWidth = 0, m_shapeHeight = 0;
    int m_upstreamAspectX = 0, m_upstreamAspectY = 0;
    // Atomic because the getters read these two without the lock.
    std::atomic<int> m_keepAspect{0};
    std::atomic<int> m_filter{kFilterBicubic};
    Converter m_converter;
    YuvFrame m_frame;
};

// Runs its own clock: m_index counts output frames at m_rate, and the upstream is stepped along to
// match. Upstream frames are thereby repeated or left out, never blended.
class VideoStandardStage final : public UpstreamStage<IVideoStandard, IVideoInput, IVideoOutput> {
public:
    HRESULT SetFrameRate(DOUBLE framesPerSecond) override
    {
        // Written as a negated range test so that NaN is refused as well.
        if (!(framesPerSecond >= 1.0 && framesPerSecond <= 240.0)) return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_rate = framesPerSecond;
        m_index = 0;
        return S_OK;
    }
    HRESULT GetFrameRate(DOUBLE* framesPerSecond) override
    {
        if (!framesPerSecond) return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        *framesPerSecond = m_rate;
        return S_OK;
    }

    HRESULT GetStreamInfo(IStreamInfo** info) override
    {
        return OutUpstreamInfo(info, [this](IStreamInfo* up) {
            StreamInfoRecord r = RecordOf(up);
            r.videoFormat.frameRate = m_rate;
            r.videoFormat.frameCount = INT(Count(r));
            return r;
        });
    }
    DOUBLE Seek(DOUBLE seconds, INT flag) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        StreamInfoRecord r;
        if (!Upstream(r)) return 0.0;
        int64_t last = std::max<int64_t>(0, Count(r) - 1);
        // Rounds down to the output frame on screen at that time. At 30000/1001 frames per second,
        // 1.0 s falls in frame 29, and about 0.9676 s is returned. The small addition keeps a time
        // that was itself computed as index over rate from slipping to the frame before.
        m_index = std::clamp<int64_t>(int64_t(std::floor(std::max(0.0, seconds) * m_rate + 1e-6)), 0, last);
        // The upstream's answer is kept because it may land elsewhere than asked, and ReadSample
        // steps on from there.
        m_upPosition = m_upstream->Seek(m_index / m_rate, flag);
        return m_index / m_rate;
    }
    MediaSample* ReadSample() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        StreamInfoRecord r;
        if (!Upstream(r)) return nullptr;
        double at = m_index / m_rate;
        // The upstream frame on screen at `at`: step over frames that end before it.
        double upFrame = r.videoFormat.frameRate > 0 ? 1.0 / r.videoFormat.frameRate : 1.0 / m_rate;
        // From 60 to 30 frames per second, output frame 1 lies at 0.0333 s, so the upstream frames
        // at 0 and 0.0167 are stepped over. From 25 to 50, frame 1 lies at 0.02 s while the first
        // upstream frame lasts until 0.04, so it is shown again. The tolerance absorbs rounding
        // where a frame ends exactly at `at`.
        while (m_upPosition + upFrame <= at + 1e-6) {
            // When the upstream has no further frame, the loop stops and whatever it still answers
            // is used for the remaining output frames.
            if (m_upstream->MoveNext() != 1) break;
            m_upPosition = m_upstream->GetPosition();
        }
        MediaSample* up = m_upstream->ReadSample();
        if (!up) return nullptr;
        // The times are rewritten on a copy, because a repeated upstream frame needs a new
        // timestamp each time it is output.
        m_sample = *up;
        m_sample.timestamp = m_sample.timestamp2 = std::llround(at * kTimeScale);
        m_sample.duration = INT(std::llround(kTimeScale / m_rate));
        return &m_sample;
    }
    // Moves only the output clock. The upstream catches up in the next ReadSample, which can step
    // over several frames at once.
    INT MoveNext() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        StreamInfoRecord r;
        if (!Upstream(r) || m_index + 1 >= Count(r)) return 0;
        ++m_index;
        return 1;
    }
    DOUBLE GetPosition() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The output clock's time, not the upstream's, which may lag behind until the next read.
        return m_index / m_rate;
    }

protected:
    void InputChanged() override
    {
        m_index = 0;
        // The new upstream may already have been partly played, so its position is asked for
        // rather than assumed to be 0.
        m_upPosition = m_upstream ? m_upstream->GetPosition() : 0.0;
    }
    void* FindInterface(REFIID iid) override
    {
        return StageInterface(iid, IID_IVideoStandard, IID_IVideoInput, IID_IVideoOutput);
    }

private:
    // Asked afresh on each use, so a change in the upstream's length or frame rate is followed.
    bool Upstream(StreamInfoRecord& r)
    {
        com::ComPtr<IStreamInfo> up = UpstreamInfo();
        if (!up) return false;
        r = RecordOf(up.Get());
        return true;
    }
    // At least one frame, so an upstream without a duration still shows a picture and the last
    // index is never negative. Ten seconds at 30000/1001 make 299.7, rounded to 300.
    int64_t Count(const StreamInfoRecord& r) const { return std::max<int64_t>(1, std::llround(r.duration * m_rate)); }

    double m_rate = 30000.0 / 1001.0;
    int64_t m_index = 0;
    // Start time of the upstream's current frame as last reported by it; only valid while nobody
    // else moves the upstream.
    double m_upPosition = 0.0;
};

// The stages above and the text-art object (TextArt.cpp).
const com::ClassEntry kClasses[] = {
    {CLSID_AudioProcessObj, &com::CreateInstanceOf<AudioProcessStage>},
    {CLSID_VideoScalerObj, &com::CreateInstanceOf<VideoScalerStage>},
    {CLSID_VideoStandardObj, &com::CreateInstanceOf<VideoStandardStage>},
    {CLSID_VolumeSettingObj, &com::CreateInstanceOf<VolumeStage>},
    {CLSID_AudioFadeObj, &com::CreateInstanceOf<FadeStage>},
    {CLSID_MediaPlayerObj, &CreateMediaPlayer},
    {CLSID_KvTextArt, &CreateTextArt},
};

} // namespace

} // namespace corvanta

extern "C" {

// Serves both outside callers and the registration below, which hands out this one function for
// all the ids; the class is picked from the table by `clsid`.
DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(corvanta::kClasses, clsid, iid, ppv);
}

DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}

} // extern "C"

namespace corvanta {
namespace {

// The stages are creatable by class id alone as soon as the library is loaded.
struct Registration {
    // Runs during static initialisation. kClasses is defined earlier in the same translation unit,
    // so the table is ready by then.
    Registration()
    {
        for (const auto& entry : kClasses) KvRegisterClassObject(entry.clsid, &DllGetClassObject);
    }
} registration;

} // namespace
} // namespace corvanta
