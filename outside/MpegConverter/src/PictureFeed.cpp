/*
 * Hands pictures from a producing thread to the encoder through a short queue under one lock. Both
 * sides sleep on the same condition variable, so changes wake all waiters and each rechecks its
 * own condition.
 */
#include "PictureFeed.h"

#include "StreamReader.h"

namespace mpegconv {

PictureFeed::PictureFeed(IMediaStream* video, double start, std::int64_t pictures, int width, int height)
    : m_video(video), m_start(start), m_pictures(pictures), m_maker(width, height), m_thread(&PictureFeed::Run, this)
{
}

PictureFeed::~PictureFeed()
{
    {
        // Without the lock, Run could test the flag, miss the notify and sleep on, and the join
        // would hang.
        std::lock_guard<std::mutex> lock(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

PictureFeed::Next PictureFeed::Take(FramePtr* picture)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return !m_queue.empty() || m_ended || m_failed; });
    // Pictures still queued go out before the end or failure is told.
    if (m_queue.empty()) return m_failed ? Next::Failed : Next::Ended;
    *picture = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return Next::Picture;
}

void PictureFeed::Run()
{
    if (m_start > 0) m_video->Seek(m_start, 0);
    StreamReader reader(m_video);
    for (std::int64_t n = 0; n < m_pictures; ++n) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_queue.size() < kQueued || m_closing; });
            if (m_closing) return;
        }
        // Pulled and made outside the lock, so Take can empty the queue meanwhile.
        MediaSample* sample = reader.Next();
        FramePtr picture = sample ? m_maker.Make(*sample) : nullptr;
        // Noted before the move into the queue, which can leave picture empty.
        const bool made = picture != nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!sample)
                m_ended = true;
            else if (!made)
                m_failed = true;
            else
                m_queue.push_back(std::move(picture));
        }
        m_changed.notify_all();
        if (!made) return;
    }
    {
        // Reached at once when m_pictures is 0.
        std::lock_guard<std::mutex> lock(m_lock);
        m_ended = true;
    }
    m_changed.notify_all();
}

} // namespace mpegconv
