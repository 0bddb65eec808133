// Waiting on the GUI thread for work that runs elsewhere, handling the
// thread's messages meanwhile so that the windows stay alive.
#pragma once

#include <functional>

namespace burn {

void PumpUntil(const std::function<bool()>& done);

} // namespace burn
