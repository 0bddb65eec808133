// A few threads of the process's own that help the calling thread through
// one large draw, band by band.
//
// Qt's raster engine would hand large fills to its global pool, whose threads
// it wakes for every fill and whose hand-off costs more than a band of rows;
// these threads are woken once per draw, only for draws big enough to gain,
// and the calling thread works beside them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gdip {

class BandThreads {
public:
    // The process's threads, made on first use: one fewer than the
    // processor's cores, at most kMostHelpers.
    static BandThreads& Shared();

    explicit BandThreads(int helpers);
    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;
    ~BandThreads();

    int Helpers() const { return static_cast<int>(m_threads.size()); }

    // How many helpers work on `pixels` pixels shared out in `pieces` pieces
    // is worth: none below kThreadedPixels, where waking a thread costs about
    // what it saves.
    int HelpersFor(long long pixels, int pieces) const;

    // Calls `work` on the calling thread and on up to `helpers` of the
    // threads at once, and returns when every call has returned. `work`
    // shares out its pieces itself; a helper that wakes after the calling
    // thread has finished its call does not call it. While another thread
    // runs work here, `work` runs on the calling thread alone.
    void Run(int helpers, const std::function<void()>& work);

    static constexpr int kMostHelpers = 3;
    static constexpr long long kThreadedPixels = 64 * 1024;

private:
    void Serve();

    std::mutex m_running; // one caller's work at a time has the helpers
    std::mutex m_mutex;   // guards everything below
    std::condition_variable m_wake, m_done;
    const std::function<void()>* m_work = nullptr;
    int m_wanted = 0; // helpers still to join the current work
    int m_busy = 0;   // helpers inside it
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace gdip
