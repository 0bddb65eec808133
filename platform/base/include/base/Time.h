// Clocks: milliseconds since an arbitrary start, as GetTickCount gives them.
#pragma once

#include "base/Types.h"

DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);
