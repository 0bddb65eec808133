/*
 * Runs one thread that sleeps until the period ends or a setting changes, then calls the save
 * routine with the target path. Callers change the settings under m_mutex, raise m_generation and
 * wake the thread, which starts its wait again with the new values.
 */
#include "AutoSaveTimer.h"

#include <chrono>

AutoSaveTimer::AutoSaveTimer(SaveFunc save) : m_save(std::move(save)), m_thread([this] { Run(); }) {}

AutoSaveTimer::~AutoSaveTimer()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void AutoSaveTimer::Enable(bool on)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_enabled = on;
        ++m_generation;
    }
    m_wake.notify_all();
}

bool AutoSaveTimer::Enabled() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_enabled;
}

void AutoSaveTimer::Set(std::u16string path, LONG seconds)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_path = std::move(path);
        m_seconds = seconds;
        ++m_generation;
    }
    m_wake.notify_all();
}

std::u16string AutoSaveTimer::Path() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_path;
}

LONG AutoSaveTimer::Seconds() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_seconds;
}

void AutoSaveTimer::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const unsigned generation = m_generation;
        auto changed = [&] { return m_stop || m_generation != generation; };
        // Without a target or while disabled there is no deadline, so it sleeps until a setting
        // changes or the timer stops.
        if (!m_enabled || m_path.empty()) {
            m_wake.wait(lock, changed);
            continue;
        }
        auto due = std::chrono::steady_clock::now() + std::chrono::seconds(m_seconds);
        if (m_wake.wait_until(lock, due, changed)) continue;
        std::u16string path = m_path;
        // Saving without the mutex keeps the setters and getters from blocking. The next period
        // starts after the save: 300 seconds and a 10 second save put the starts 310 seconds
        // apart.
        lock.unlock();
        m_save(path);
        lock.lock();
    }
}
