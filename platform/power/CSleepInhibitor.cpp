/*
 * Holds a logind sleep-inhibitor lock for the lifetime of a CSleepInhibitor, and asks logind to
 * power off. Both go through Logind(), which returns null when there is no system bus or no
 * logind. The lock is the file descriptor that logind hands back: sleep stays blocked while it is
 * open, and the destructor's close releases it.
 */
#include "CSleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <memory>

#include <unistd.h>

namespace vidlume {

namespace {
    // logind answers at once; a bus that does not answer must not hold up the window for long.
    constexpr int kBusTimeoutMs = 2000;

    // The 2-second time-out set here applies to each call made through the returned interface.
    std::unique_ptr<QDBusInterface> Logind()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return nullptr;
        auto logind = std::make_unique<QDBusInterface>(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), bus);
        if (!logind->isValid())
            return nullptr;
        logind->setTimeout(kBusTimeoutMs);
        return logind;
    }
} // namespace

CSleepInhibitor::CSleepInhibitor(const QString& why)
{
    auto logind = Logind();
    if (!logind)
        return;
    // The arguments are what to inhibit, who holds the lock, why, and the mode. "block" prevents
    // sleep outright instead of merely delaying it.
    QDBusReply<QDBusUnixFileDescriptor> reply = logind->call(QStringLiteral("Inhibit"), QStringLiteral("sleep"),
        QStringLiteral("Vidlume"), why, QStringLiteral("block"));
    // Duplicated because the QDBusUnixFileDescriptor closes its own descriptor when the reply goes
    // away. If dup fails, m_fd is -1 and IsHeld() reports false.
    if (reply.isValid() && reply.value().isValid())
        m_fd = ::dup(reply.value().fileDescriptor());
}

CSleepInhibitor::~CSleepInhibitor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PowerOffComputer(QString* why)
{
    auto logind = Logind();
    if (!logind) {
        *why = QStringLiteral("the login manager (systemd-logind) cannot be reached");
        return false;
    }
    // The false argument is logind's "interactive" flag, so no authorization prompt is shown. Any
    // reply that is not a normal reply message counts as a refusal.
    QDBusMessage reply = logind->call(QStringLiteral("PowerOff"), false);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    *why = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}

} // namespace vidlume
