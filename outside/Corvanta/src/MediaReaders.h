// Decoding a media file: the probe of its streams, the video frame on screen
// at a time, and audio samples at exact sample positions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "YuvFrame.h"

namespace corvanta {

// What a file holds, read once when a resource is opened.
struct MediaProbe {
    std::string formatName; // container's long name
    bool hasVideo = false;
    int width = 0, height = 0;
    double frameRate = 0.0;
    int aspectX = 0, aspectY = 0; // display aspect, reduced
    double videoDuration = 0.0;   // seconds
    std::string videoCodec;
    uint32_t videoFourCC = 0;
    bool hasAudio = false;
    int sampleRate = 0, channels = 0; // channels: at most 2, as the readers hand them out
    int sourceChannels = 0;           // the file's own count
    double audioDuration = 0.0;
    std::string audioCodec;
    uint32_t audioFourCC = 0;
    int64_t audioBitRate = 0; // the sound stream's, bits per second; 0 when unknown
    int64_t bitRate = 0;      // the whole file's, bits per second
    int64_t videoBitRate = 0; // the video stream's; 0 when unknown
    double Duration() const { return hasVideo ? std::max(videoDuration, audioDuration) : audioDuration; }
};

// Opens the file and checks that its first video and audio streams have
// decoders; false when it holds neither or cannot be read.
bool ProbeMedia(const std::string& path, MediaProbe& out);

// The frames of a file's first video stream.
class VideoReader {
public:
    static std::unique_ptr<VideoReader> Open(const std::string& path);
    ~VideoReader();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    double FrameRate() const { return m_frameRate; }
    double Duration() const { return m_duration; }

    // The frame on screen at `seconds` (the last frame that starts at or
    // before it), at the file's size, upright; past the end the last frame. Null when
    // nothing can be decoded there.
    const YuvFrame* FrameAt(double seconds);

private:
    VideoReader() = default;
    bool SeekTo(double seconds);
    // Decodes the next frame into m_next; false at the end or on failure.
    bool DecodeNext();
    bool Convert(AVFrame* frame);

    FormatPtr m_fmt;
    CodecPtr m_codec;
    PacketPtr m_packet;
    FramePtr m_next; // decoded, not yet shown
    bool m_hasNext = false;
    double m_nextTime = 0.0;
    int m_stream = -1;
    int m_codedWidth = 0, m_codedHeight = 0; // as decoded
    int m_turns = 0;                         // quarter turns clockwise to show them upright
    int m_width = 0, m_height = 0;           // as handed out
    double m_frameRate = 25.0, m_duration = 0.0;
    bool m_eof = false;
    bool m_drained = false;
    double m_lastTime = -1.0; // time of the previous decoded frame
    bool m_afterSeek = false; // no frame handed out since the last seek
    double m_keyTime = -1.0;  // time of the first key frame after it
    YuvFrame m_coded;         // the frame as decoded, before its turn
    YuvFrame m_current;       // the frame last handed out
    double m_currentTime = -1.0;
    double m_currentEnd = -1.0;
    Converter m_converter;
};

// The samples of a file's first audio stream as signed 16-bit PCM at a chosen
// rate and channel count. Sample positions count from the stream's start; a
// position reached by seeking holds the same samples as when reached by
// reading from the start.
class AudioReader {
public:
    // rate and channels 0 keep the file's own (channels at most 2).
    static std::unique_ptr<AudioReader> Open(const std::string& path, int rate = 0, int channels = 0);
    ~AudioReader();

    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    double Duration() const { return m_duration; }
    int64_t TotalSamples() const { return m_total; }

    // Writes `count` sample frames from `position`; what lies past the decoded
    // audio is silence. False when the file cannot be read at all.
    bool Read(int64_t position, int count, int16_t* out);

private:
    AudioReader() = default;
    bool Seek(int64_t position);
    bool DecodeMore();
    bool Configure(const AVFrame* frame);
    void Append(const AVFrame* frame);
    void Flush();

    FormatPtr m_fmt;
    CodecPtr m_codec;
    PacketPtr m_packet;
    FramePtr m_frame;
    SwrPtr m_swr;
    int m_swrRate = 0, m_swrFormat = -1;
    AVChannelLayout m_swrLayout{};
    int m_stream = -1;
    int m_rate = 0, m_channels = 0;
    double m_duration = 0.0;
    int64_t m_total = 0;
    std::vector<int16_t> m_buffer; // interleaved
    int64_t m_bufferStart = 0;     // sample position of m_buffer[0]
    bool m_positioned = true;      // m_bufferStart is known
    bool m_eof = false;
    bool m_flushed = false;
};

// A picture file decoded with the still-image decoders only. The format is
// recognised from the first bytes: JPEG, PNG, BMP, GIF, TIFF or WebP.
struct Picture {
    YuvFrame frame;
    std::string formatName;
};
bool DecodePicture(const std::string& path, Picture& out);
// The size and format a picture file's header gives, read without decoding
// the picture; false when the file is not one of the picture formats.
struct PictureFacts {
    int width = 0, height = 0;
    std::string formatName;
};
bool ProbePicture(const std::string& path, PictureFacts& out);
// The same picture as straight-alpha BGRA rows, top-down, at its own size
// (opaque where the file has no alpha).
bool DecodePictureBgra(const std::string& path, int& width, int& height, std::vector<uint8_t>& bgra);

} // namespace corvanta
