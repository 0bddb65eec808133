// Owning handles of the FFmpeg objects this library uses, and opening a file
// for demuxing without letting FFmpeg guess outside the formats we allow.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace corvanta {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

// Opens and probes a local media file (UTF-8 path, never taken as a URL).
// `format` forces a demuxer by name; null lets FFmpeg recognise it, refusing
// demuxers that would read other files. Null on any failure.
FormatPtr OpenInput(const std::string& path, const char* format = nullptr);

// A decoder for one stream of `fmt`, opened with `threads` threads (0: auto).
CodecPtr OpenDecoder(AVFormatContext* fmt, int streamIndex, int threads = 0);

FramePtr NewFrame();
PacketPtr NewPacket();

// The stream's length in seconds: its own duration, else the container's
// less the stream's start, else 0.
double StreamDuration(const AVFormatContext* fmt, const AVStream* st);

// Positions the demuxer at the very beginning of the file: by byte where the
// format allows it (timestamp seeks of some formats compare decoding times
// and miss the first key frame), else by the stream's start time.
bool SeekToStart(AVFormatContext* fmt, int streamIndex);

// Seconds of a timestamp in the stream's time base, counted from its start.
double StreamSeconds(const AVStream* st, int64_t ts);

// Quarter turns clockwise that show the pictures upright, from the display
// matrix a phone writes into its videos (a stream's) or a JPEG's orientation
// tag (a decoded picture's); 0 without one. Only rotations are read, not
// mirroring.
int UprightQuarterTurns(const AVStream* st);
int UprightQuarterTurns(const AVFrame* frame);

// An initialised resampler from `in` to `out`; null when FFmpeg refuses the
// conversion. A mono source plays at its own level on both channels of a
// stereo output.
SwrPtr OpenResampler(const AVChannelLayout& in, AVSampleFormat inFormat, int inRate, const AVChannelLayout& out,
                     AVSampleFormat outFormat, int outRate);

} // namespace corvanta
