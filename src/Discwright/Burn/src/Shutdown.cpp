/*
 * Asks logind over the system D-Bus to power the machine off, and counts down to that request.
 * Tick lowers the count and hands over to ShutDownNow at zero; ShutDownNow can also be called
 * early. Both do nothing unless m_running is set.
 */
#include "Burn/Shutdown.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "Scrivel.h"

namespace burn {

namespace {

class TLogindPowerOff final : public TPowerOff {
public:
    bool PowerOff() override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
        call << true; // interactive: the desktop may ask for authorisation
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            KvLogF(u"PowerOff - > Failed: %s", reinterpret_cast<const char16_t*>(reply.errorMessage().utf16()));
            return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<TPowerOff> MakeLogindPowerOff()
{
    return std::make_unique<TLogindPowerOff>();
}

void TShutdownCountdown::Tick()
{
    if (!m_running) return;
    if (m_left > 0) --m_left;
    // A count of 1 drops to 0 and powers off within the same tick.
    if (m_left == 0) ShutDownNow();
}

void TShutdownCountdown::ShutDownNow()
{
    if (!m_running) return;
    // Cleared before the request, so a refused power-off is not repeated by later ticks.
    m_running = false;
    m_left = 0;
    m_accepted = m_powerOff.PowerOff();
}

} // namespace burn
