// The auto-save clock of a document: a thread that calls the save routine
// with the target path every period while enabled.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/Types.h"

class AutoSaveTimer {
public:
    using SaveFunc = std::function<void(const std::u16string& path)>;

    explicit AutoSaveTimer(SaveFunc save);
    AutoSaveTimer(const AutoSaveTimer&) = delete;
    AutoSaveTimer& operator=(const AutoSaveTimer&) = delete;
    // Waits for a save in progress, then ends the thread.
    ~AutoSaveTimer();

    void Enable(bool on);
    bool Enabled() const;
    // A new target or period starts the count again.
    void Set(std::u16string path, LONG seconds);
    std::u16string Path() const;
    LONG Seconds() const;

private:
    void Run();

    SaveFunc m_save;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::u16string m_path;
    LONG m_seconds = 300;
    bool m_enabled = false;
    bool m_stop = false;
    unsigned m_generation = 0; // bumped by every change of the settings
    std::thread m_thread;      // last: starts once the rest is ready
};
