// Waits for a DVD build to end, polling its progress as the burn dialog does.
#pragma once

#include <chrono>
#include <thread>

#include "Pressmark.h"
#include "base/Bstr.h"

// The step the build ended on (DVDOS_COMPLETE or DVDOS_ERROR), or the last
// step seen when `limit` passes first.
inline PressmarkStep WaitForEnd(IPressmark* pressmark, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    PressmarkStep step = DVDOS_NONE;
    while (std::chrono::steady_clock::now() < end) {
        INT stepProc = 0, totalProc = 0;
        base::Bstr name;
        pressmark->GetOutputProc(&step, &stepProc, &totalProc, name.Out());
        if (step == DVDOS_ERROR || step == DVDOS_COMPLETE) return step;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return step;
}
