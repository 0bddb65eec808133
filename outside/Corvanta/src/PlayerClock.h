// The clock a playing player presents frames against: the sound device's
// played time while sound plays, a monotonic clock otherwise. It never runs
// backwards, also when it changes from one to the other.
#pragma once

#include <chrono>
#include <mutex>

namespace corvanta {

class PlayerClock {
public:
    // Starts at `seconds`; with `sound` the clock waits for SoundPlayed.
    void Start(double seconds, bool sound)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_start = m_last = seconds;
        m_sound = sound;
        Anchor(seconds);
    }
    // The sound device has played `seconds` since the start.
    void SoundPlayed(double seconds)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_sound) Anchor(m_start + seconds);
    }
    // No more sound: the clock runs on monotonically from where it is.
    void SoundEnded()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_sound) return;
        m_sound = false;
        Anchor(m_anchor);
    }
    double Now()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        double t = m_anchor;
        if (!m_sound) t += std::chrono::duration<double>(Steady::now() - m_anchorTime).count();
        if (t > m_last) m_last = t;
        return m_last;
    }

private:
    using Steady = std::chrono::steady_clock;
    void Anchor(double seconds)
    {
        m_anchor = seconds;
        m_anchorTime = Steady::now();
    }

    std::mutex m_lock;
    double m_start = 0, m_last = 0, m_anchor = 0;
    Steady::time_point m_anchorTime = Steady::now();
    bool m_sound = false;
};

} // namespace corvanta
