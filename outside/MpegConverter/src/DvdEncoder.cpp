#include "DvdEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace mpegconv {

namespace {

constexpr int kAudioRate = 48000;
// DVD-Video limits: the program stream's mux rate, the video buffer (VBV) and
// the video's own peak rate; the share of the mux rate that pack and PES
// headers and the navigation packs take (about 2 %).
constexpr int kMuxRate = 10080000;
constexpr int kMuxOverhead = 200000;
constexpr int kVideoBuffer = 224 * 1024 * 8;
constexpr int kMaxVideoRate = 9800000;
constexpr int kMinVideoRate = 300000;
constexpr int kAc3Rates[] = {64000,  80000,  96000,  112000, 128000, 160000,
                             192000, 224000, 256000, 320000, 384000, 448000};

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// Rows of the pictures handed to the MPEG-2 encoder start at this alignment:
// with the strides the encoder gives its own pictures it takes ours as they
// are instead of copying each one.
constexpr int kLineAlign = 64;

bool IsNtscRate(double rate)
{
    return std::fabs(rate - 30000.0 / 1001.0) < 0.01;
}
bool IsPalRate(double rate)
{
    return std::fabs(rate - 25.0) < 0.01;
}

// DVD-Video's longest GOP: 18 pictures at 29.97 per second, 15 at 25.
int LongestGop(const DvdEncodeSettings& settings)
{
    return settings.ntsc ? 18 : 15;
}

// The highest rate the video may fill its buffer at beside the audio.
int PeakVideoRate(int audioBitRate)
{
    return std::min(kMaxVideoRate, kMuxRate - kMuxOverhead - audioBitRate);
}

// The pictures that begin a GOP. Each chapter's picture (the one on show at
// its time; a time on a picture's edge belongs to the picture that starts
// there) does; between two of them the GOPs are as even as the longest GOP
// allows, the shorter ones first. The muxer begins a DVD unit (VOBU), where a
// chapter can start, only at a GOP that comes 0.4 s or more after the unit
// before, and GOPs placed so never hold one back from a chapter's picture
// unless two chapters lie closer than that.
std::vector<std::int64_t> GopStarts(const std::vector<double>& chapters, AVRational frameRate, std::int64_t pictures,
                                    int longestGop)
{
    std::vector<std::int64_t> marks{0, pictures};
    for (double seconds : chapters) {
        const auto picture = static_cast<std::int64_t>(std::floor(seconds * av_q2d(frameRate) + 1e-6));
        if (picture > 0 && picture < pictures) marks.push_back(picture);
    }
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    std::vector<std::int64_t> starts;
    for (size_t m = 0; m + 1 < marks.size(); ++m) {
        const std::int64_t span = marks[m + 1] - marks[m];
        const std::int64_t gops = (span + longestGop - 1) / longestGop;
        const std::int64_t shorter = gops - span % gops;
        std::int64_t at = marks[m];
        for (std::int64_t g = 0; g < gops; ++g) {
            starts.push_back(at);
            at += span / gops + (g < shorter ? 0 : 1);
        }
    }
    return starts;
}

} // namespace

bool MakeDvdSettings(const MpegVideoParams& video, const MpegAudioParams& audio, bool videoOn, bool audioOn,
                     DvdEncodeSettings* out, std::string* reason)
{
    DvdEncodeSettings s;
    s.video = videoOn;
    s.audio = audioOn;
    if (!videoOn) {
        *reason = "a DVD program stream needs its video";
        return false;
    }
    if (video.codec != MPEG_FOURCC_MP2V) {
        *reason = "the video codec is not MPEG-2";
        return false;
    }
    s.width = video.width;
    s.height = video.height;
    s.ntsc = IsNtscRate(video.frameRate);
    if (video.width != 720 ||
        !((s.ntsc && video.height == 480) || (IsPalRate(video.frameRate) && video.height == 576))) {
        *reason = "frame size and rate are not a DVD format (720x480 at 29.97 or 720x576 at 25)";
        return false;
    }
    if (video.aspect != 2 && video.aspect != 3) {
        *reason = "the aspect code is neither 4:3 (2) nor 16:9 (3)";
        return false;
    }
    s.wide = video.aspect == 3;
    if (audioOn) {
        if (audio.codec != MPEG_FOURCC_AC3 || audio.sampleRate != kAudioRate || audio.channels < 1 ||
            audio.channels > 2) {
            *reason = "the audio is not AC-3 at 48 kHz in one or two channels";
            return false;
        }
        if (std::find(std::begin(kAc3Rates), std::end(kAc3Rates), audio.bitRate) == std::end(kAc3Rates)) {
            *reason = "the audio bit rate is not an AC-3 rate of DVD-Video";
            return false;
        }
        s.audioBitRate = audio.bitRate;
    }
    // A variable rate whose peak is not above its average would fill the
    // video buffer no faster than the average, and detailed pictures would
    // underflow it: such a stream peaks at the DVD's own limit.
    const int peak = PeakVideoRate(s.audioBitRate);
    s.videoBitRate = video.bitRate;
    if (!video.variableBitRate)
        s.videoMaxBitRate = video.bitRate;
    else
        s.videoMaxBitRate = video.maxBitRate > video.bitRate ? video.maxBitRate : std::max(peak, video.bitRate);
    if (s.videoBitRate < kMinVideoRate || s.videoMaxBitRate > kMaxVideoRate) {
        *reason = "the video bit rate is outside 300000..9800000 bit/s";
        return false;
    }
    if (s.videoMaxBitRate > peak) {
        *reason = "video and audio together exceed the DVD mux rate";
        return false;
    }
    *out = s;
    return true;
}

void FrameDeleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

PictureMaker::PictureMaker(int width, int height) : m_width(width), m_height(height)
{
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, FFALIGN(width, kLineAlign), height, kLineAlign);
    if (size > 0) m_pool = av_buffer_pool_init(static_cast<size_t>(size) + kLineAlign, nullptr);
}

PictureMaker::~PictureMaker()
{
    sws_freeContext(m_scaler);
    // Frames still out keep the pool's memory until they go.
    av_buffer_pool_uninit(&m_pool);
}

FramePtr PictureMaker::NewFrame()
{
    if (!m_pool) return nullptr;
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_pool_get(m_pool);
    if (!frame->buf[0]) return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_width;
    frame->height = m_height;
    uint8_t* start = frame->buf[0]->data;
    start += (kLineAlign - reinterpret_cast<std::uintptr_t>(start) % kLineAlign) % kLineAlign;
    if (av_image_fill_arrays(frame->data, frame->linesize, start, AV_PIX_FMT_YUV420P, FFALIGN(m_width, kLineAlign),
                             m_height, kLineAlign) < 0)
        return nullptr;
    return frame;
}

FramePtr PictureMaker::Make(const MediaSample& picture)
{
    if (picture.kind != MEDIA_SAMPLE_VIDEO || !picture.y || !picture.u || !picture.v || picture.width <= 0 ||
        picture.height <= 0)
        return nullptr;
    FramePtr frame = NewFrame();
    if (!frame) return nullptr;
    const uint8_t* planes[3] = {picture.y, picture.u, picture.v};
    const int strides[3] = {picture.yStride, picture.uStride, picture.vStride};
    if (picture.width == m_width && picture.height == m_height) {
        av_image_copy(frame->data, frame->linesize, planes, strides, AV_PIX_FMT_YUV420P, m_width, m_height);
        return frame;
    }
    if (!m_scaler || m_scalerWidth != picture.width || m_scalerHeight != picture.height) {
        sws_freeContext(m_scaler);
        m_scaler = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, m_width, m_height,
                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        m_scalerWidth = picture.width;
        m_scalerHeight = picture.height;
        if (!m_scaler) return nullptr;
    }
    if (sws_scale(m_scaler, planes, strides, 0, picture.height, frame->data, frame->linesize) <= 0) return nullptr;
    return frame;
}

struct DvdEncoder::State {
    DvdEncodeSettings settings;
    std::string path;
    AVFormatContext* format = nullptr;
    bool headerWritten = false;
    CodecPtr video;
    CodecPtr audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    std::unique_ptr<SwrContext, SwrDeleter> resampler;
    int resamplerRate = 0, resamplerChannels = 0;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
    FramePtr lastPicture;
    std::vector<std::int64_t> gopStarts; // ascending
    std::int64_t videoPts = 0;
    std::int64_t audioPts = 0;    // samples at 48 kHz handed to the encoder
    std::int64_t audioQueued = 0; // samples at 48 kHz produced so far

    ~State()
    {
        if (format) {
            if (!(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool Drain(AVCodecContext* codec, AVStream* stream)
    {
        for (;;) {
            int r = avcodec_receive_packet(codec, packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet.get()) < 0) return false;
        }
    }

    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        return Drain(codec, stream);
    }

    bool OpenVideo(std::string* reason)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!codec) {
            *reason = "no MPEG-2 video encoder";
            return false;
        }
        video.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = video.get();
        c->width = settings.width;
        c->height = settings.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = settings.ntsc ? AVRational{1001, 30000} : AVRational{1, 25};
        c->framerate = av_inv_q(c->time_base);
        // Pixel aspect from the display aspect: 4:3 or 16:9 over 720 x height.
        AVRational display = settings.wide ? AVRational{16, 9} : AVRational{4, 3};
        c->sample_aspect_ratio = av_div_q(display, AVRational{settings.width, settings.height});
        c->bit_rate = settings.videoBitRate;
        c->rc_max_rate = settings.videoMaxBitRate;
        c->rc_min_rate = settings.videoMaxBitRate == settings.videoBitRate ? settings.videoBitRate : 0;
        c->rc_buffer_size = kVideoBuffer;
        // Every GOP start is chosen here (GopStarts), none by the encoder: its
        // own count would start GOPs just before chapters, and its
        // scene-change GOPs cannot be closed. A chapter's first GOP must
        // decode without the pictures before it.
        c->gop_size = 2 * LongestGop(settings);
        c->max_b_frames = 2;
        c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
        if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0) {
            *reason = "the MPEG-2 encoder refused the settings";
            return false;
        }
        videoStream = avformat_new_stream(format, nullptr);
        if (!videoStream) return false;
        videoStream->time_base = c->time_base;
        videoStream->sample_aspect_ratio = c->sample_aspect_ratio;
        avcodec_parameters_from_context(videoStream->codecpar, c);
        // The muxer sizes its buffers from the encoder's buffer properties.
        for (int i = 0; i < c->nb_coded_side_data; ++i) {
            const AVPacketSideData& side = c->coded_side_data[i];
            uint8_t* copy = av_stream_new_side_data(videoStream, side.type, side.size);
            if (!copy) return false;
            std::memcpy(copy, side.data, side.size);
        }
        return true;
    }

    bool OpenAudio(std::string* reason)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AC3);
        if (!codec) {
            *reason = "no AC-3 encoder";
            return false;
        }
        audio.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = audio.get();
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = kAudioRate;
        av_channel_layout_default(&c->ch_layout, 2);
        c->bit_rate = settings.audioBitRate;
        c->time_base = AVRational{1, kAudioRate};
        if (avcodec_open2(c, codec, nullptr) < 0) {
            *reason = "the AC-3 encoder refused the settings";
            return false;
        }
        audioStream = avformat_new_stream(format, nullptr);
        if (!audioStream) return false;
        audioStream->time_base = c->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, c);
        fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, c->frame_size * 4));
        return fifo != nullptr;
    }

    // Hands whole encoder frames from the FIFO to the encoder; with `flush`
    // the rest too, padded with silence.
    bool EncodeQueuedAudio(bool flush)
    {
        const int frameSize = audio->frame_size;
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (flush && av_audio_fifo_size(fifo.get()) > 0)) {
            FramePtr frame(av_frame_alloc());
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = kAudioRate;
            av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
            frame->nb_samples = frameSize;
            if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
            av_samples_set_silence(frame->data, 0, frameSize, 2, AV_SAMPLE_FMT_FLTP);
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), frameSize) < 0) return false;
            frame->pts = audioPts;
            audioPts += frameSize;
            if (!Encode(audio.get(), audioStream, frame.get())) return false;
        }
        return true;
    }

    // Hands the next picture to the encoder; a GOP begins with an I picture.
    bool EncodePicture(AVFrame* frame)
    {
        frame->pts = videoPts++;
        frame->pict_type = std::binary_search(gopStarts.begin(), gopStarts.end(), frame->pts) ? AV_PICTURE_TYPE_I
                                                                                              : AV_PICTURE_TYPE_NONE;
        return Encode(video.get(), videoStream, frame);
    }

    bool ResamplerFor(int rate, int channels)
    {
        if (resampler && rate == resamplerRate && channels == resamplerChannels) return true;
        AVChannelLayout in{}, out{};
        av_channel_layout_default(&in, channels);
        av_channel_layout_default(&out, 2);
        SwrContext* swr = nullptr;
        int r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLTP, kAudioRate, &in, AV_SAMPLE_FMT_S16, rate, 0,
                                    nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            return false;
        }
        resampler.reset(swr);
        resamplerRate = rate;
        resamplerChannels = channels;
        return true;
    }
};

DvdEncoder::DvdEncoder() : m_state(std::make_unique<State>()) {}
DvdEncoder::~DvdEncoder() = default;

bool DvdEncoder::Open(const std::string& path, const DvdEncodeSettings& settings, std::string* reason)
{
    State& s = *m_state;
    s.settings = settings;
    s.path = path;
    if (avformat_alloc_output_context2(&s.format, nullptr, "dvd", path.c_str()) < 0 || !s.format) {
        *reason = "no DVD program stream muxer";
        return false;
    }
    if (!s.OpenVideo(reason)) return false;
    s.gopStarts = GopStarts(settings.chapters, s.video->framerate, settings.pictures, LongestGop(settings));
    if (settings.audio && !s.OpenAudio(reason)) return false;
    s.format->packet_size = 2048;
    // The muxer's start delay, as DVD players expect it (0.7 s).
    s.format->max_delay = 700000;
    av_opt_set_int(s.format->priv_data, "muxrate", kMuxRate, 0);
    if (avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        *reason = "the output file cannot be created";
        return false;
    }
    if (avformat_write_header(s.format, nullptr) < 0) {
        *reason = "the program stream header cannot be written";
        return false;
    }
    s.headerWritten = true;
    return true;
}

bool DvdEncoder::WriteVideo(FramePtr picture)
{
    State& s = *m_state;
    if (!picture || picture->width != s.settings.width || picture->height != s.settings.height) return false;
    if (!s.EncodePicture(picture.get())) return false;
    // The encoder holds its own reference: this one only keeps the picture
    // for a stream that ends early.
    s.lastPicture = std::move(picture);
    return true;
}

bool DvdEncoder::RepeatVideo()
{
    State& s = *m_state;
    if (!s.lastPicture) {
        FramePtr black(av_frame_alloc());
        black->format = AV_PIX_FMT_YUV420P;
        black->width = s.settings.width;
        black->height = s.settings.height;
        if (av_frame_get_buffer(black.get(), 0) < 0) return false;
        for (int y = 0; y < black->height; ++y) std::memset(black->data[0] + y * black->linesize[0], 16, black->width);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < black->height / 2; ++y)
                std::memset(black->data[p] + y * black->linesize[p], 128, black->width / 2);
        s.lastPicture = std::move(black);
    }
    FramePtr frame(av_frame_clone(s.lastPicture.get()));
    if (!frame) return false;
    return s.EncodePicture(frame.get());
}

bool DvdEncoder::WriteAudio(const std::int16_t* pcm, int frames, int rate, int channels)
{
    State& s = *m_state;
    if (!s.audio) return true;
    if (frames <= 0) return true;
    if (!pcm || rate <= 0 || channels <= 0 || channels > 8 || !s.ResamplerFor(rate, channels)) return false;
    const int capacity = swr_get_out_samples(s.resampler.get(), frames);
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, 2, capacity, AV_SAMPLE_FMT_FLTP, 0) < 0) return false;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(pcm);
    int made = swr_convert(s.resampler.get(), out, capacity, &in, frames);
    bool ok = made >= 0 && av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(out), made) == made;
    av_freep(&out[0]);
    av_freep(&out);
    if (!ok) return false;
    s.audioQueued += made;
    return s.EncodeQueuedAudio(false);
}

bool DvdEncoder::WriteSilence(double seconds)
{
    State& s = *m_state;
    if (!s.audio || seconds <= 0) return true;
    int samples = static_cast<int>(std::lround(seconds * kAudioRate));
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, 2, samples, AV_SAMPLE_FMT_FLTP, 0) < 0) return false;
    av_samples_set_silence(out, 0, samples, 2, AV_SAMPLE_FMT_FLTP);
    bool ok = av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(out), samples) == samples;
    av_freep(&out[0]);
    av_freep(&out);
    if (!ok) return false;
    s.audioQueued += samples;
    return s.EncodeQueuedAudio(false);
}

double DvdEncoder::AudioSeconds() const
{
    return static_cast<double>(m_state->audioQueued) / kAudioRate;
}

bool DvdEncoder::Finish()
{
    State& s = *m_state;
    if (!s.headerWritten) return false;
    bool ok = s.Encode(s.video.get(), s.videoStream, nullptr);
    if (s.audio) ok = s.EncodeQueuedAudio(true) && s.Encode(s.audio.get(), s.audioStream, nullptr) && ok;
    ok = av_write_trailer(s.format) == 0 && ok;
    s.headerWritten = false;
    return ok;
}

} // namespace mpegconv
