/*
 * Millisecond ticks come from the monotonic clock, so wall-clock changes don't disturb them.
 */
#include "base/Time.h"

#include <chrono>
#include <thread>

ULONGLONG GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount()
{
    // Keeps the low 32 bits, wrapping to 0 every 49.7 days or so.
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
