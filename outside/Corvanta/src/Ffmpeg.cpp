/*
 * Wraps the FFmpeg calls for demuxing, decoding and resampling so that failures come back as null,
 * false or a zero value and ownership stays in smart pointers. OpenInput settles on a demuxer
 * first and yields the format context that OpenDecoder, StreamDuration and SeekToStart then work
 * on. The remaining helpers turn stream times into seconds and display matrices into quarter
 * turns, and build resamplers. Contexts passed in as raw pointers stay owned by the caller.
 */
#include "Ffmpeg.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace corvanta {

namespace {

// Demuxers that read further files named inside the one they are given
// (playlists, concatenation and composition lists, numbered picture
// sequences). A media file must not make us read other files.
constexpr const char* kRefusedDemuxers[] = {"concat", "hls", "dash", "imf", "image2"};

// The log level is global to FFmpeg in the process. Setting it once means a level chosen later by
// other code is not overwritten by the next OpenInput.
void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// Recognises the file's format as avformat_open_input would; null when it is
// unknown or refused.
const AVInputFormat* ProbeFormat(const std::string& path)
{
    AVIOContext* pb = nullptr;
    // The "file:" prefix makes FFmpeg take a path containing a colon as a file name, not as a
    // protocol.
    if (avio_open2(&pb, ("file:" + path).c_str(), AVIO_FLAG_READ, nullptr, nullptr) < 0) return nullptr;
    const AVInputFormat* format = nullptr;
    int err = av_probe_input_buffer2(pb, &format, path.c_str(), nullptr, 0, 0);
    avio_closep(&pb);
    if (err < 0 || !format) return nullptr;
    for (const char* refused : kRefusedDemuxers) {
        // The whole name has to match, so an entry for a demuxer registered under a
        // comma-separated list must carry the full list.
        if (std::strcmp(format->name, refused) == 0) return nullptr;
    }
    return format;
}

} // namespace

FormatPtr OpenInput(const std::string& path, const char* format)
{
    QuietLibraries();
    // A format named by the caller skips the probe and with it the refusal list.
    const AVInputFormat* forced = format ? av_find_input_format(format) : ProbeFormat(path);
    if (!forced) return nullptr;
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    // The whitelist also binds whatever the demuxer itself opens, which ProbeFormat cannot see.
    // Entries the open does not consume stay in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int err = avformat_open_input(&raw, ("file:" + path).c_str(), forced, &options);
    av_dict_free(&options);
    // On failure avformat_open_input has already freed the context, so nothing is left to close.
    if (err < 0) return nullptr;
    FormatPtr fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return nullptr;
    return fmt;
}

CodecPtr OpenDecoder(AVFormatContext* fmt, int streamIndex, int threads)
{
    if (streamIndex < 0 || streamIndex >= static_cast<int>(fmt->nb_streams)) return nullptr;
    AVStream* st = fmt->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return nullptr;
    if (avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return nullptr;
    // Time base and thread count must be in place before avcodec_open2, which sets up the
    // decoder's threads from them.
    ctx->pkt_timebase = st->time_base;
    ctx->thread_count = threads;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
}

FramePtr NewFrame()
{
    return FramePtr(av_frame_alloc());
}
PacketPtr NewPacket()
{
    return PacketPtr(av_packet_alloc());
}

double StreamDuration(const AVFormatContext* fmt, const AVStream* st)
{
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return st->duration * av_q2d(st->time_base);
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
        double total = fmt->duration / static_cast<double>(AV_TIME_BASE);
        double containerStart = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time / double(AV_TIME_BASE) : 0.0;
        double streamStart = st->start_time != AV_NOPTS_VALUE ? st->start_time * av_q2d(st->time_base) : containerStart;
        // With a container of 10 s starting at 1.0 and a stream starting at 1.5, the stream is
        // taken to last 10 - 0.5 = 9.5 s. A stream starting after the container's end gives 0.
        double d = total - (streamStart - containerStart);
        return d > 0 ? d : 0.0;
    }
    return 0.0;
}

bool SeekToStart(AVFormatContext* fmt, int streamIndex)
{
    // Only the demuxer moves here; a decoder that is already open still holds its old frames until
    // it is flushed.
    if (!(fmt->iformat->flags & AVFMT_NO_BYTE_SEEK) && av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE) >= 0) return true;
    AVStream* st = fmt->streams[streamIndex];
    int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return av_seek_frame(fmt, streamIndex, start, AVSEEK_FLAG_BACKWARD) >= 0 ||
           avformat_seek_file(fmt, streamIndex, INT64_MIN, start, start, 0) >= 0;
}

double StreamSeconds(const AVStream* st, int64_t ts)
{
    int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return (ts - start) * av_q2d(st->time_base);
}

namespace {

// Rounds to the nearest quarter and wraps into 0 to 3. A matrix angle of -90 gives 1, while 90
// gives -1, which the added 4 turns into 3. NaN comes from a matrix without a usable scale.
int QuarterTurnsOf(const uint8_t* matrix, size_t size)
{
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    // The matrix tells the turn counter-clockwise that displays the picture.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise)) return 0;
    const long quarters = std::lround(-counterClockwise / 90.0);
    return int(((quarters % 4) + 4) % 4);
}

} // namespace

int UprightQuarterTurns(const AVStream* st)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return QuarterTurnsOf(matrix, size);
}

int UprightQuarterTurns(const AVFrame* frame)
{
    const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
    return side ? QuarterTurnsOf(side->data, side->size) : 0;
}

SwrPtr OpenResampler(const AVChannelLayout& in, AVSampleFormat inFormat, int inRate, const AVChannelLayout& out,
                     AVSampleFormat outFormat, int outRate)
{
    SwrContext* raw = nullptr;
    // The layouts are only read; this FFmpeg declares them without const.
    int err = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&out), outFormat, outRate,
                                  const_cast<AVChannelLayout*>(&in), inFormat, inRate, 0, nullptr);
    SwrPtr swr(raw);
    if (err < 0 || !swr) return nullptr;
    // FFmpeg's own matrix spreads a mono channel over a stereo pair 3 dB down
    // on each side, as if it were the centre of a surround mix.
    if (in.nb_channels == 1 && out.nb_channels == 2) {
        // One row per output channel and one column for the single input, hence the stride of 1. A
        // mono sample of 1000 gives 1000 on both sides instead of about 707. The matrix has to be
        // set before swr_init.
        const double bothAtFullLevel[2] = {1.0, 1.0};
        if (swr_set_matrix(swr.get(), bothAtFullLevel, 1) < 0) return nullptr;
    }
    if (swr_init(swr.get()) < 0) return nullptr;
    return swr;
}

} // namespace corvanta
