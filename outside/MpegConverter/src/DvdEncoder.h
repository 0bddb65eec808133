// One DVD program stream being written: MPEG-2 video and AC-3 audio through
// libavcodec into the libavformat "dvd" muxer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MpegConverter.h"

struct AVFrame;
struct AVBufferPool;
struct SwsContext;

namespace mpegconv {

struct FrameDeleter {
    void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// What the encoder makes, checked against the DVD-Video limits.
struct DvdEncodeSettings {
    int width = 720;
    int height = 480;
    bool ntsc = true;        // 30000/1001 fps, else 25 fps
    bool wide = false;       // 16:9, else 4:3
    int videoBitRate = 0;    // average, bit/s
    int videoMaxBitRate = 0; // peak, bit/s: the rate the video buffer fills at
    bool audio = true;
    bool video = true;
    int audioBitRate = 0; // bit/s
    // Seconds from the first picture at which a chapter starts: each starts a
    // closed GOP at the picture shown at that time.
    std::vector<double> chapters;
    std::int64_t pictures = 0; // how many the stream will hold
};

// Turns the parameter blocks into settings; false with a reason when the DVD
// format cannot carry them.
bool MakeDvdSettings(const MpegVideoParams& video, const MpegAudioParams& audio, bool videoOn, bool audioOn,
                     DvdEncodeSettings* out, std::string* reason);

// Pictures at the output size made from video samples of any size: scaled
// (or copied) from the sample's planes straight into a frame the encoder
// takes as it is. The frames' buffers come from a pool and return to it when
// the encoder and the maker's callers have let go of them, so a running
// encoding allocates no picture memory after its first few pictures. A maker
// serves one thread; the frames it made may go to another.
class PictureMaker {
public:
    PictureMaker(int width, int height);
    ~PictureMaker();
    PictureMaker(const PictureMaker&) = delete;
    PictureMaker& operator=(const PictureMaker&) = delete;

    // Null for a record that is no picture, or when memory or the scaler
    // fails.
    FramePtr Make(const MediaSample& picture);

private:
    FramePtr NewFrame();

    int m_width;
    int m_height;
    AVBufferPool* m_pool = nullptr;
    SwsContext* m_scaler = nullptr;
    int m_scalerWidth = 0, m_scalerHeight = 0;
};

class DvdEncoder {
public:
    DvdEncoder();
    ~DvdEncoder();
    DvdEncoder(const DvdEncoder&) = delete;
    DvdEncoder& operator=(const DvdEncoder&) = delete;

    // Creates the file and writes its header.
    bool Open(const std::string& path, const DvdEncodeSettings& settings, std::string* reason);
    // One picture at the output size (from a PictureMaker); the encoder
    // keeps it as the last picture.
    bool WriteVideo(FramePtr picture);
    // The last picture again (the input ended early), or black when none came.
    bool RepeatVideo();
    // Interleaved signed 16-bit PCM at any rate and channel count; a block
    // without data stands for `silentSeconds` of silence.
    bool WriteAudio(const std::int16_t* pcm, int frames, int rate, int channels);
    bool WriteSilence(double seconds);
    // Audio written so far, in seconds at 48 kHz.
    double AudioSeconds() const;
    // Flushes both encoders and writes the trailer.
    bool Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace mpegconv
