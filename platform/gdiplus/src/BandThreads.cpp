/*
 * Keeps a few threads asleep on a condition variable and lends them to one caller at a time. Run
 * publishes the work and the number of helpers wanted under m_mutex, wakes threads and calls the
 * work itself. A woken thread in Serve takes one of the wanted places, runs the work unlocked and
 * counts itself out through m_busy.
 */
#include "BandThreads.h"

#include <pthread.h>

#include <algorithm>

namespace gdip {

BandThreads& BandThreads::Shared()
{
    // hardware_concurrency may give 0 when the count is unknown; 0 - 1 is clamped to no helpers,
    // and Run then works on the caller alone.
    static BandThreads threads(
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, kMostHelpers));
    return threads;
}

BandThreads::BandThreads(int helpers)
{
    m_threads.reserve(static_cast<size_t>(std::max(helpers, 0)));
    for (int i = 0; i < helpers; ++i) {
        m_threads.emplace_back([this] { Serve(); });
        pthread_setname_np(m_threads.back().native_handle(), "gdiplus bands");
    }
}

BandThreads::~BandThreads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

int BandThreads::HelpersFor(long long pixels, int pieces) const
{
    return pixels < kThreadedPixels ? 0 : std::clamp(pieces - 1, 0, Helpers());
}

void BandThreads::Serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_wanted > 0; });
        if (m_stop) return;
        // Both counters change under one hold of the lock, so Run cannot miss a helper on its way
        // into the work.
        --m_wanted;
        ++m_busy;
        const std::function<void()>& work = *m_work;
        lock.unlock();
        work();
        lock.lock();
        if (--m_busy == 0) m_done.notify_one();
    }
}

void BandThreads::Run(int helpers, const std::function<void()>& work)
{
    helpers = std::min(helpers, Helpers());
    std::unique_lock running(m_running, std::try_to_lock);
    if (helpers <= 0 || !running) {
        work();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_work = &work;
        m_wanted = helpers;
    }
    // However the calling thread's call ends, `work` lives until no helper
    // is inside it.
    struct Finish {
        BandThreads& threads;
        ~Finish()
        {
            std::unique_lock lock(threads.m_mutex);
            // Withdraws the places nobody took, so a late waker goes back to sleep. `finish` is
            // destroyed before `running`, so the helpers are idle before another caller gets them.
            threads.m_wanted = 0;
            threads.m_done.wait(lock, [this] { return threads.m_busy == 0; });
            threads.m_work = nullptr;
        }
    } finish{*this};
    if (helpers == Helpers())
        m_wake.notify_all();
    else
        for (int i = 0; i < helpers; ++i) m_wake.notify_one();
    work();
}

} // namespace gdip
