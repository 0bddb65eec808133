// What the project's wrappers and rows ask of the windows above them: the
// progress form for a project load, the error-list window and the message
// box. The main window implements it and registers it; without one, loads
// run on the caller's thread and what would be shown is only logged.
#pragma once

#include <functional>
#include <vector>

#include "LxControls/LxBase.h"

namespace project {

using lx::String;

struct IProjectFeedback {
    // Runs `load` while the user sees the load's progress; returns after it.
    virtual void RunProjectLoad(const String& path, const std::function<void()>& load) = 0;
    // A list of paths under the text of a language key.
    virtual void ShowErrorList(const String& key, const std::vector<String>& items) = 0;
    // A notice with the text of a language key and a detail line (a path).
    virtual void ShowNotice(const String& key, const String& detail) = 0;

protected:
    ~IProjectFeedback() = default;
};

void SetProjectFeedback(IProjectFeedback* feedback);
IProjectFeedback* ProjectFeedback();

} // namespace project
