// Powering the computer off after a burn, once the completion dialog has been
// answered: a countdown of 60 seconds that the person can cancel or cut
// short, and the power-off itself through the desktop's session manager
// (logind), which lets programs that hold an inhibitor keep the computer on
// instead of forcing them to close.
#pragma once

#include <functional>
#include <memory>

namespace burn {

class TPowerOff {
public:
    virtual ~TPowerOff() = default;
    // Asks for the power-off; false when it was refused or could not be asked.
    virtual bool PowerOff() = 0;
};

// logind's PowerOff on the system bus, interactive so that the desktop may
// ask for authorisation.
std::unique_ptr<TPowerOff> MakeLogindPowerOff();

// The countdown: one Tick a second. At 0, or at ShutDownNow, the power-off is
// asked for once; when it fails the count stays at 0 and nothing more happens.
class TShutdownCountdown {
public:
    static constexpr int kSeconds = 60;
    explicit TShutdownCountdown(TPowerOff& powerOff) : m_powerOff(powerOff) {}

    int SecondsLeft() const { return m_left; }
    bool Running() const { return m_running; }
    // The seconds left after this second; the power-off at 0.
    void Tick();
    void ShutDownNow();
    void Cancel() { m_running = false; }
    // Whether the power-off was asked for and accepted.
    bool ShutDown() const { return m_accepted; }

private:
    TPowerOff& m_powerOff;
    int m_left = kSeconds;
    bool m_running = true;
    bool m_accepted = false;
};

} // namespace burn
