// The pictures of one encoding, made ahead of the encoder on a thread of
// their own: the thread pulls the video stream (the decoding and scaling
// upstream happen inside those pulls), turns each sample into a frame at the
// output size and queues it. The queue is short, so the feed runs only a few
// pictures ahead and holds little memory; a full queue holds the thread
// until the encoder takes a picture.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "DvdEncoder.h"

namespace mpegconv {

class PictureFeed {
public:
    // Pictures made ahead of the encoder at most.
    static constexpr size_t kQueued = 3;

    enum class Next {
        Picture, // the next picture
        Ended,   // the stream has no more (it ended or a pull failed)
        Failed,  // a sample could not be made into a picture
    };

    // Seeks `video` to `start` (when above 0) and makes up to `pictures`
    // pictures of width x height from it. The stream must stay alive, and
    // nobody else may pull it, until the feed is gone.
    PictureFeed(IMediaStream* video, double start, std::int64_t pictures, int width, int height);
    // Ends the thread (after the pull it is in, if any) and waits for it.
    ~PictureFeed();
    PictureFeed(const PictureFeed&) = delete;
    PictureFeed& operator=(const PictureFeed&) = delete;

    // Waits for the next picture; after Ended or Failed every call answers
    // the same.
    Next Take(FramePtr* picture);

private:
    void Run();

    IMediaStream* m_video;
    const double m_start;
    const std::int64_t m_pictures;
    PictureMaker m_maker;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<FramePtr> m_queue;
    bool m_ended = false;
    bool m_failed = false;
    bool m_closing = false;
    std::thread m_thread; // last: it starts once everything above is made
};

} // namespace mpegconv
