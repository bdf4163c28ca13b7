// Starting a session bus of a test's own. Services the bus starts on demand (the accessibility bus launcher among
// them) inherit the daemon's environment; with the shared runtime folder such a launcher would take over the
// session's own accessibility socket there and remove it when it ends, so the daemon gets a runtime folder of its
// own, and the display its services should use.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

inline void startPrivateSessionBus(QProcess& daemon, const QTemporaryDir& runtime, const QByteArray& display = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    daemon.setProcessEnvironment(env);
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
}
