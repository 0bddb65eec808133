// How long the converter has said nothing about the file in work. A paused
// converter is silent by design, so its pause does not count.
#pragma once

#include <chrono>
#include <functional>

namespace pressmark {

// How long a converter may stay silent before its file counts as failed.
inline constexpr std::chrono::seconds kConverterSilenceLimit{120};

class SilenceWatch {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SilenceWatch(std::chrono::steady_clock::duration limit = kConverterSilenceLimit,
                          Clock clock = &std::chrono::steady_clock::now)
        : m_limit(limit), m_clock(std::move(clock)), m_lastReport(m_clock())
    {
    }

    // A new file: the converter starts unpaused and the silence from now.
    void Restart()
    {
        m_paused = false;
        m_lastReport = m_clock();
    }
    // A report about the file in work (one may still come after a pause).
    void Heard() { m_lastReport = m_clock(); }
    void Pause() { m_paused = true; }
    // The silence counts from the resume, not from the last report before the pause.
    void Resume() { Restart(); }
    bool Expired() const { return !m_paused && m_clock() - m_lastReport > m_limit; }

private:
    std::chrono::steady_clock::duration m_limit;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_lastReport;
    bool m_paused = false;
};

} // namespace pressmark
