#include "MediaReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <mutex>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "FrameOps.h"
#include "base/WString.h"
#include "gdiplus/GdiPlusFlat.h"

namespace corvanta {

namespace {

constexpr double kTimeSlack = 1e-4;         // frame times are rounded by time bases
constexpr double kForwardDecodeLimit = 3.0; // seconds decoded forward before seeking instead
constexpr int kMaxPictureSide = 16384;
// Frame threads of a video decoder. Each keeps a set of pictures and tables
// of its own (about 5 MB at 1280x720 for H.264), and FFmpeg's own choice is a
// thread per core and one more: 9 on 8 cores, 45 MB for one 720p source.
// Three decode 720p H.264 well ahead of the DVD encoder and of playback.
constexpr int kVideoDecodeThreads = 3;

double FrameRateOf(const AVStream* st)
{
    AVRational r = st->avg_frame_rate;
    if (r.num <= 0 || r.den <= 0) r = st->r_frame_rate;
    double fps = (r.num > 0 && r.den > 0) ? av_q2d(r) : 0.0;
    return fps > 0.5 && fps < 1000.0 ? fps : 25.0;
}

int BestStream(AVFormatContext* fmt, AVMediaType type)
{
    int index = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
    if (index < 0) return -1;
    if (fmt->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) return -1;
    return avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id) ? index : -1;
}

// Containers that keep no rate per stream (Matroska, WebM) leave the
// stream's own figure 0; then what the file holds besides its sound is the
// video's share.
int64_t VideoBitRate(const AVFormatContext* fmt, const AVStream* video, const AVStream* audio)
{
    if (video->codecpar->bit_rate > 0) return video->codecpar->bit_rate;
    const int64_t sound = audio && audio->codecpar->bit_rate > 0 ? audio->codecpar->bit_rate : 0;
    return std::max<int64_t>(0, fmt->bit_rate - sound);
}

} // namespace

bool ProbeMedia(const std::string& path, MediaProbe& out)
{
    FormatPtr fmt = OpenInput(path);
    if (!fmt) return false;
    MediaProbe p;
    p.formatName = fmt->iformat->long_name ? fmt->iformat->long_name : fmt->iformat->name;
    p.bitRate = fmt->bit_rate;
    int v = BestStream(fmt.get(), AVMEDIA_TYPE_VIDEO);
    if (v >= 0) {
        AVStream* st = fmt->streams[v];
        p.hasVideo = st->codecpar->width > 0 && st->codecpar->height > 0;
        p.width = st->codecpar->width;
        p.height = st->codecpar->height;
        p.frameRate = FrameRateOf(st);
        p.videoDuration = StreamDuration(fmt.get(), st);
        p.videoCodec = avcodec_get_name(st->codecpar->codec_id);
        p.videoFourCC = st->codecpar->codec_tag;
        AVRational sar = av_guess_sample_aspect_ratio(fmt.get(), st, nullptr);
        if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
        AVRational dar{};
        av_reduce(&dar.num, &dar.den, int64_t(p.width) * sar.num, int64_t(p.height) * sar.den, 1 << 20);
        p.aspectX = dar.num;
        p.aspectY = dar.den;
        // The readers hand out the pictures upright.
        if (UprightQuarterTurns(st) % 2) {
            std::swap(p.width, p.height);
            std::swap(p.aspectX, p.aspectY);
        }
    }
    int a = BestStream(fmt.get(), AVMEDIA_TYPE_AUDIO);
    if (a >= 0) {
        AVStream* st = fmt->streams[a];
        p.hasAudio = st->codecpar->sample_rate > 0 && st->codecpar->ch_layout.nb_channels > 0;
        p.sampleRate = st->codecpar->sample_rate;
        p.sourceChannels = st->codecpar->ch_layout.nb_channels;
        p.channels = std::min(2, p.sourceChannels);
        p.audioDuration = StreamDuration(fmt.get(), st);
        p.audioCodec = avcodec_get_name(st->codecpar->codec_id);
        p.audioFourCC = st->codecpar->codec_tag;
        p.audioBitRate = std::max<int64_t>(0, st->codecpar->bit_rate);
    }
    if (v >= 0) p.videoBitRate = VideoBitRate(fmt.get(), fmt->streams[v], a >= 0 ? fmt->streams[a] : nullptr);
    if (!p.hasVideo && !p.hasAudio) return false;
    out = std::move(p);
    return true;
}

// ---------------------------------------------------------------- video

std::unique_ptr<VideoReader> VideoReader::Open(const std::string& path)
{
    std::unique_ptr<VideoReader> r(new VideoReader);
    r->m_fmt = OpenInput(path);
    if (!r->m_fmt) return nullptr;
    r->m_stream = BestStream(r->m_fmt.get(), AVMEDIA_TYPE_VIDEO);
    if (r->m_stream < 0) return nullptr;
    r->m_codec = OpenDecoder(r->m_fmt.get(), r->m_stream, kVideoDecodeThreads);
    if (!r->m_codec) return nullptr;
    AVStream* st = r->m_fmt->streams[r->m_stream];
    r->m_codedWidth = st->codecpar->width;
    r->m_codedHeight = st->codecpar->height;
    if (r->m_codedWidth <= 0 || r->m_codedHeight <= 0) return nullptr;
    r->m_turns = UprightQuarterTurns(st);
    const bool sideways = r->m_turns % 2;
    r->m_width = sideways ? r->m_codedHeight : r->m_codedWidth;
    r->m_height = sideways ? r->m_codedWidth : r->m_codedHeight;
    r->m_frameRate = FrameRateOf(st);
    r->m_duration = StreamDuration(r->m_fmt.get(), st);
    r->m_packet = NewPacket();
    r->m_next = NewFrame();
    if (!r->m_packet || !r->m_next) return nullptr;
    return r;
}

VideoReader::~VideoReader() = default;

bool VideoReader::DecodeNext()
{
    AVStream* st = m_fmt->streams[m_stream];
    while (true) {
        int err = avcodec_receive_frame(m_codec.get(), m_next.get());
        if (err == 0) {
            int64_t ts = m_next->best_effort_timestamp;
            double t = ts != AV_NOPTS_VALUE ? StreamSeconds(st, ts)
                       : m_lastTime >= 0    ? m_lastTime + 1.0 / m_frameRate
                                            : 0.0;
            if (m_afterSeek) {
                // After a seek the decoder may hand out pictures whose
                // references lie before the seek point: wait for a key frame
                // and drop the pictures shown before it.
                if (m_keyTime < 0) {
                    if (!m_next->key_frame && m_next->pict_type != AV_PICTURE_TYPE_I) {
                        av_frame_unref(m_next.get());
                        continue;
                    }
                    m_keyTime = t;
                } else if (t < m_keyTime) {
                    av_frame_unref(m_next.get());
                    continue;
                } else {
                    m_afterSeek = false;
                }
            }
            m_lastTime = t;
            m_nextTime = t;
            m_hasNext = true;
            return true;
        }
        if (err == AVERROR_EOF || m_drained) return false;
        if (err != AVERROR(EAGAIN)) return false;
        if (m_eof) {
            avcodec_send_packet(m_codec.get(), nullptr);
            m_drained = true;
            continue;
        }
        err = av_read_frame(m_fmt.get(), m_packet.get());
        if (err < 0) {
            m_eof = true;
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            // A damaged packet is skipped; the decoder resynchronises at the next one.
            avcodec_send_packet(m_codec.get(), m_packet.get());
        }
        av_packet_unref(m_packet.get());
    }
}

bool VideoReader::SeekTo(double seconds)
{
    AVStream* st = m_fmt->streams[m_stream];
    int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    int64_t ts = start + av_rescale_q(int64_t(seconds * AV_TIME_BASE), AVRational{1, AV_TIME_BASE}, st->time_base);
    bool done = seconds > 0.0 && av_seek_frame(m_fmt.get(), m_stream, ts, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!done && !SeekToStart(m_fmt.get(), m_stream)) return false;
    avcodec_flush_buffers(m_codec.get());
    m_eof = m_drained = m_hasNext = false;
    m_afterSeek = true;
    m_keyTime = -1.0;
    m_lastTime = -1.0;
    m_currentTime = m_currentEnd = -1.0;
    return true;
}

bool VideoReader::Convert(AVFrame* frame)
{
    if (m_turns == 0) return m_converter.FromAVFrame(frame, m_codedWidth, m_codedHeight, m_current);
    if (!m_converter.FromAVFrame(frame, m_codedWidth, m_codedHeight, m_coded)) return false;
    m_current = TurnClockwise(m_coded, m_turns * 90);
    return true;
}

const YuvFrame* VideoReader::FrameAt(double seconds)
{
    seconds = std::max(0.0, seconds);
    const double limit = seconds + kTimeSlack;
    bool haveCurrent = m_currentTime >= 0;
    if (haveCurrent && limit >= m_currentTime && limit < m_currentEnd) return &m_current;

    double known = m_hasNext ? m_nextTime : std::max(m_currentTime, 0.0);
    bool behind = haveCurrent && limit < m_currentTime;
    bool farAhead = seconds > known + kForwardDecodeLimit;
    if (behind || farAhead) {
        // Seek before the time, further back when the demuxer lands after it.
        double back = 0.0;
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!SeekTo(seconds - back)) return nullptr;
            if (!DecodeNext() || m_nextTime <= limit || seconds - back <= 0.0) break;
            back = back == 0.0 ? 1.0 : back * 4;
        }
        haveCurrent = false;
    }

    FramePtr candidate = NewFrame();
    if (!candidate) return nullptr;
    bool haveCandidate = false;
    double candidateTime = 0.0;
    while (m_hasNext || DecodeNext()) {
        if (m_nextTime > limit) {
            if (haveCandidate) break;
            if (haveCurrent) {
                m_currentEnd = m_nextTime;
                return &m_current;
            }
            // Nothing earlier exists: the first frame stands for the time before it.
        }
        av_frame_unref(candidate.get());
        av_frame_move_ref(candidate.get(), m_next.get());
        candidateTime = m_nextTime;
        m_hasNext = false;
        haveCandidate = true;
        if (candidateTime > limit) break;
    }
    if (!haveCandidate) {
        if (!haveCurrent) return nullptr;
        m_currentEnd = 1e300; // the last frame stays on screen
        return &m_current;
    }
    if (!Convert(candidate.get())) {
        // The conversion writes into the frame last handed out.
        m_currentTime = m_currentEnd = -1.0;
        return nullptr;
    }
    m_currentTime = candidateTime;
    if (!m_hasNext) DecodeNext();
    m_currentEnd = m_hasNext ? m_nextTime : 1e300;
    return &m_current;
}

// ---------------------------------------------------------------- audio

std::unique_ptr<AudioReader> AudioReader::Open(const std::string& path, int rate, int channels)
{
    std::unique_ptr<AudioReader> r(new AudioReader);
    r->m_fmt = OpenInput(path);
    if (!r->m_fmt) return nullptr;
    r->m_stream = BestStream(r->m_fmt.get(), AVMEDIA_TYPE_AUDIO);
    if (r->m_stream < 0) return nullptr;
    r->m_codec = OpenDecoder(r->m_fmt.get(), r->m_stream, 1);
    if (!r->m_codec) return nullptr;
    AVStream* st = r->m_fmt->streams[r->m_stream];
    int fileRate = st->codecpar->sample_rate;
    int fileChannels = st->codecpar->ch_layout.nb_channels;
    if (fileRate <= 0 || fileChannels <= 0) return nullptr;
    r->m_rate = rate > 0 ? rate : fileRate;
    r->m_channels = std::clamp(channels > 0 ? channels : fileChannels, 1, 2);
    r->m_duration = StreamDuration(r->m_fmt.get(), st);
    r->m_total = int64_t(std::llround(r->m_duration * r->m_rate));
    r->m_packet = NewPacket();
    r->m_frame = NewFrame();
    if (!r->m_packet || !r->m_frame) return nullptr;
    return r;
}

AudioReader::~AudioReader()
{
    av_channel_layout_uninit(&m_swrLayout);
}

bool AudioReader::Configure(const AVFrame* frame)
{
    // Compared with the frame's layout as the decoder gives it (an unspecified
    // order included): compared with the default it resolves to, no later frame
    // would match, and each would restart the resampler with a flush of its tail.
    if (m_swr && frame->sample_rate == m_swrRate && frame->format == m_swrFormat &&
        av_channel_layout_compare(&frame->ch_layout, &m_swrLayout) == 0)
        return true;
    Flush();
    AVChannelLayout given{};
    if (av_channel_layout_copy(&given, &frame->ch_layout) < 0) return false;
    AVChannelLayout in{};
    if (given.order == AV_CHANNEL_ORDER_UNSPEC || given.nb_channels <= 0)
        av_channel_layout_default(&in, std::max(1, given.nb_channels));
    else
        av_channel_layout_copy(&in, &given);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, m_channels);
    SwrPtr swr = OpenResampler(in, AVSampleFormat(frame->format), frame->sample_rate, outLayout, AV_SAMPLE_FMT_S16,
                               m_rate);
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&in);
    if (!swr) {
        av_channel_layout_uninit(&given);
        return false;
    }
    m_swr = std::move(swr);
    m_swrRate = frame->sample_rate;
    m_swrFormat = frame->format;
    av_channel_layout_uninit(&m_swrLayout);
    m_swrLayout = given;
    return true;
}

void AudioReader::Append(const AVFrame* frame)
{
    int room = swr_get_out_samples(m_swr.get(), frame ? frame->nb_samples : 0);
    if (room <= 0) return;
    size_t at = m_buffer.size();
    m_buffer.resize(at + size_t(room) * m_channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_buffer.data() + at)};
    int got = swr_convert(m_swr.get(), out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                          frame ? frame->nb_samples : 0);
    m_buffer.resize(at + size_t(std::max(got, 0)) * m_channels);
}

void AudioReader::Flush()
{
    if (m_swr) Append(nullptr);
}

bool AudioReader::DecodeMore()
{
    AVStream* st = m_fmt->streams[m_stream];
    while (true) {
        int err = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (err == 0) {
            if (!Configure(m_frame.get())) return false;
            if (!m_positioned) {
                int64_t ts = m_frame->best_effort_timestamp;
                double t = ts != AV_NOPTS_VALUE ? StreamSeconds(st, ts) : 0.0;
                m_bufferStart = std::llround(std::max(0.0, t) * m_rate);
                m_positioned = true;
            }
            Append(m_frame.get());
            av_frame_unref(m_frame.get());
            return true;
        }
        if (err == AVERROR_EOF) {
            if (!m_flushed) {
                Flush();
                m_flushed = true;
                return true;
            }
            return false;
        }
        if (err != AVERROR(EAGAIN)) return false;
        if (m_eof) {
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        err = av_read_frame(m_fmt.get(), m_packet.get());
        if (err < 0) {
            m_eof = true;
            continue;
        }
        if (m_packet->stream_index == m_stream) avcodec_send_packet(m_codec.get(), m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

bool AudioReader::Seek(int64_t position)
{
    AVStream* st = m_fmt->streams[m_stream];
    int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Near the start the stream is read from its beginning, counted from 0,
    // exactly as a fresh reader counts it.
    bool fromStart = position < m_rate / 2;
    double back = fromStart ? 0.0 : 0.5;
    for (int attempt = 0; attempt < 4; ++attempt) {
        double seconds = fromStart ? 0.0 : std::max(0.0, double(position) / m_rate - back);
        int64_t ts = start + av_rescale_q(int64_t(seconds * AV_TIME_BASE), AVRational{1, AV_TIME_BASE}, st->time_base);
        bool done = seconds > 0.0 && av_seek_frame(m_fmt.get(), m_stream, ts, AVSEEK_FLAG_BACKWARD) >= 0;
        if (!done) {
            if (!SeekToStart(m_fmt.get(), m_stream)) return false;
            seconds = 0.0;
        }
        avcodec_flush_buffers(m_codec.get());
        m_swr.reset();
        m_buffer.clear();
        m_eof = m_flushed = false;
        m_positioned = seconds > 0.0 ? false : true;
        m_bufferStart = 0;
        if (seconds <= 0.0) return true;
        if (!DecodeMore()) return false;
        if (m_bufferStart <= position) return true;
        back = back * 4;
    }
    return true;
}

bool AudioReader::Read(int64_t position, int count, int16_t* out)
{
    if (count <= 0) return true;
    std::fill(out, out + size_t(count) * m_channels, int16_t(0));
    int64_t have = int64_t(m_buffer.size()) / m_channels;
    if (position < m_bufferStart || position > m_bufferStart + have + m_rate * int64_t(kForwardDecodeLimit)) {
        if (!Seek(position)) return false;
    }
    while (m_bufferStart + int64_t(m_buffer.size()) / m_channels < position + count) {
        if (!DecodeMore()) break;
    }
    have = int64_t(m_buffer.size()) / m_channels;
    int64_t from = std::max(position, m_bufferStart);
    int64_t to = std::min(position + count, m_bufferStart + have);
    if (to > from) {
        std::memcpy(out + size_t(from - position) * m_channels,
                    m_buffer.data() + size_t(from - m_bufferStart) * m_channels,
                    size_t(to - from) * m_channels * sizeof(int16_t));
    }
    // Samples before this read are not needed again unless the caller seeks back.
    int64_t drop = std::clamp<int64_t>(position - m_bufferStart, 0, have);
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + size_t(drop) * m_channels);
    m_bufferStart += drop;
    return true;
}

// ---------------------------------------------------------------- pictures

static const char* PictureDemuxer(const uint8_t* b, size_t n, std::string& name)
{
    auto starts = [&](const char* magic, size_t len, size_t at = 0) {
        return n >= at + len && std::memcmp(b + at, magic, len) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) {
        name = "JPEG";
        return "jpeg_pipe";
    }
    if (starts("\x89PNG\r\n\x1A\n", 8)) {
        name = "PNG";
        return "png_pipe";
    }
    if (starts("BM", 2)) {
        name = "BMP";
        return "bmp_pipe";
    }
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
        name = "GIF";
        return "gif";
    }
    if (starts("II*\0", 4) || starts("MM\0*", 4)) {
        name = "TIFF";
        return "tiff_pipe";
    }
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) {
        name = "WebP";
        return "webp_pipe";
    }
    return nullptr;
}

namespace {

// A still-image file opened as one of the picture formats, with its picture
// stream of a size the decoders take; no demuxer when it is none.
struct OpenedPicture {
    FormatPtr format;
    int stream = -1;
    std::string formatName;
};

bool ReadHead(const std::string& path, uint8_t (&head)[16])
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return in.gcount() >= 12;
}

// HEIF (the HEIC photos of phone cameras): an ISO media file whose brand is
// one of the HEIF still-picture brands. FFmpeg has no demuxer for them.
bool IsHeif(const uint8_t (&head)[16])
{
    if (std::memcmp(head + 4, "ftyp", 4) != 0) return false;
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    return std::any_of(std::begin(kBrands), std::end(kBrands),
                       [&](const char* brand) { return std::memcmp(head + 8, brand, 4) == 0; });
}

OpenedPicture OpenPictureFile(const std::string& path)
{
    uint8_t head[16] = {};
    if (!ReadHead(path, head)) return {};
    OpenedPicture opened;
    const char* demuxer = PictureDemuxer(head, sizeof head, opened.formatName);
    if (!demuxer) return {};
    opened.format = OpenInput(path, demuxer);
    if (!opened.format) return {};
    opened.stream = BestStream(opened.format.get(), AVMEDIA_TYPE_VIDEO);
    if (opened.stream < 0) return {};
    const AVCodecParameters* codec = opened.format->streams[opened.stream]->codecpar;
    if (codec->width <= 0 || codec->height <= 0 || codec->width > kMaxPictureSide || codec->height > kMaxPictureSide)
        return {};
    return opened;
}

// A photo decodes into buffers of tens of megabytes that live for a moment.
// The allocator's own rule would raise its mapping threshold to the largest
// of them once one is freed and carve the next ones out of its heaps, which
// it then keeps: a slideshow played over large photos would hold the memory
// of its biggest pictures long after they are gone, and more with every
// thread that decoded one. A fixed threshold keeps every block of this size
// a mapping of its own, given back to the system when freed; blocks of a
// video frame's size stay below it.
constexpr int kOwnMappingBytes = 4 << 20;

void GiveLargeBuffersBack()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
}

struct GdiPlusSession {
    GdiPlusSession()
    {
        const GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        started = GdiplusStartup(&token, &input, nullptr) == Ok;
    }
    ~GdiPlusSession()
    {
        if (started) GdiplusShutdown(token);
    }
    GdiPlusSession(const GdiPlusSession&) = delete;
    GdiPlusSession& operator=(const GdiPlusSession&) = delete;
    ULONG_PTR token = 0;
    bool started = false;
};

struct GdiPlusImageFree {
    void operator()(GpBitmap* bitmap) const { GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap)); }
};

// A HEIF photo through the system's picture decoder, upright, as a BGRA frame.
FramePtr DecodeHeifFrame(const std::string& path)
{
    GdiPlusSession session;
    if (!session.started) return nullptr;
    GpBitmap* raw = nullptr;
    if (GdipCreateBitmapFromFile(base::Utf8ToUtf16(path).c_str(), &raw) != Ok) return nullptr;
    std::unique_ptr<GpBitmap, GdiPlusImageFree> bitmap(raw);
    UINT width = 0, height = 0;
    GdipGetImageWidth(reinterpret_cast<GpImage*>(bitmap.get()), &width);
    GdipGetImageHeight(reinterpret_cast<GpImage*>(bitmap.get()), &height);
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) return nullptr;
    const GpRect rect{0, 0, INT(width), INT(height)};
    BitmapData data{};
    if (GdipBitmapLockBits(bitmap.get(), &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return nullptr;
    FramePtr frame = NewFrame();
    bool copied = false;
    if (frame) {
        frame->format = AV_PIX_FMT_BGRA;
        frame->width = int(width);
        frame->height = int(height);
        if (av_frame_get_buffer(frame.get(), 0) == 0) {
            for (UINT y = 0; y < height; ++y)
                std::memcpy(frame->data[0] + size_t(y) * frame->linesize[0],
                            static_cast<const uint8_t*>(data.Scan0) + size_t(y) * data.Stride, size_t(width) * 4);
            copied = true;
        }
    }
    GdipBitmapUnlockBits(bitmap.get(), &data);
    return copied ? std::move(frame) : nullptr;
}

// The first picture of a still-image file, as decoded; null when the file
// is not one of the picture formats or cannot be decoded.
FramePtr DecodePictureFrame(const std::string& path, std::string& formatName)
{
    GiveLargeBuffersBack();
    uint8_t head[16] = {};
    if (ReadHead(path, head) && IsHeif(head)) {
        formatName = "HEIF";
        return DecodeHeifFrame(path);
    }
    OpenedPicture opened = OpenPictureFile(path);
    if (!opened.format) return nullptr;
    formatName = opened.formatName;
    AVFormatContext* fmt = opened.format.get();
    const int index = opened.stream;
    CodecPtr codec = OpenDecoder(fmt, index, 1);
    PacketPtr packet = NewPacket();
    FramePtr frame = NewFrame();
    if (!codec || !packet || !frame) return nullptr;
    bool eof = false;
    while (true) {
        int err = avcodec_receive_frame(codec.get(), frame.get());
        if (err == 0) return frame;
        if (err != AVERROR(EAGAIN)) return nullptr;
        if (eof) return nullptr;
        if (av_read_frame(fmt, packet.get()) < 0) {
            eof = true;
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        if (packet->stream_index == index) avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
    }
}

} // namespace

bool ProbePicture(const std::string& path, PictureFacts& out)
{
    uint8_t head[16] = {};
    if (ReadHead(path, head) && IsHeif(head)) {
        // The size that counts is the upright one, known once decoded.
        FramePtr frame = DecodeHeifFrame(path);
        if (!frame) return false;
        out = {frame->width, frame->height, "HEIF"};
        return true;
    }
    OpenedPicture opened = OpenPictureFile(path);
    if (!opened.format) return false;
    const AVCodecParameters* codec = opened.format->streams[opened.stream]->codecpar;
    out = {codec->width, codec->height, opened.formatName};
    return true;
}

bool DecodePicture(const std::string& path, Picture& out)
{
    std::string formatName;
    FramePtr frame = DecodePictureFrame(path, formatName);
    if (!frame) return false;
    Converter converter;
    Picture p;
    p.formatName = formatName;
    if (!converter.FromAVFrame(frame.get(), 0, 0, p.frame)) return false;
    if (const int turns = UprightQuarterTurns(frame.get())) p.frame = TurnClockwise(p.frame, turns * 90);
    out = std::move(p);
    return true;
}

bool DecodePictureBgra(const std::string& path, int& width, int& height, std::vector<uint8_t>& bgra)
{
    std::string formatName;
    FramePtr frame = DecodePictureFrame(path, formatName);
    if (!frame) return false;
    SwsPtr sws(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width, frame->height,
                              AV_PIX_FMT_BGRA, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws) return false;
    std::vector<uint8_t> out(size_t(frame->width) * frame->height * 4, 255);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int lines[4] = {frame->width * 4, 0, 0, 0};
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, lines) <= 0) return false;
    width = frame->width;
    height = frame->height;
    bgra = std::move(out);
    return true;
}

} // namespace corvanta
