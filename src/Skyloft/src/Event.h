// A Windows-style event: manual-reset stays set until reset, auto-reset lets
// one waiter through and clears itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace skyloft {

class Event {
public:
    Event(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

    void Set()
    {
        std::lock_guard lock(m_lock);
        m_set = true;
        if (m_manual)
            m_changed.notify_all();
        else
            m_changed.notify_one();
    }
    void Reset()
    {
        std::lock_guard lock(m_lock);
        m_set = false;
    }
    void Wait()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_set; });
        if (!m_manual) m_set = false;
    }
    // False when the time ran out first.
    bool WaitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, limit, [this] { return m_set; })) return false;
        if (!m_manual) m_set = false;
        return true;
    }

private:
    const bool m_manual;
    bool m_set;
    std::mutex m_lock;
    std::condition_variable m_changed;
};

} // namespace skyloft
