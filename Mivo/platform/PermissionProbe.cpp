#include "platform/PermissionProbe.h"

#include "base/MivoError.h"
#include "platform/Accessibility.h"
#include "platform/PulseAudio.h"
#include "platform/PortalScreen.h"
#include "platform/X11Screen.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <xcb/xproto.h>

namespace {
constexpr int kBusTimeoutMs = 500;

// The names on the session bus, running or (with `activatable`) startable on demand.
QStringList busNames(bool activatable)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        activatable ? QStringLiteral("ListActivatableNames") : QStringLiteral("ListNames"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toStringList();
}

bool anyStartsWith(const QStringList& names, const QString& prefix)
{
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(prefix); });
}
} // namespace

bool DesktopPermissionProbe::waylandOnly()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

DesktopGrant DesktopPermissionProbe::screenRecording()
{
    // A Wayland session (Mivo under XWayland too, whose grabs would be black) records through the ScreenCast
    // portal, which asks the user at the first recording: there is nothing to grant beforehand.
    if (PortalScreenSource::sessionIsWayland())
        return screenCastPortal() ? DesktopGrant::granted : DesktopGrant::needed;
    return X11ScreenSource::grabCheck() == 0 ? DesktopGrant::granted : DesktopGrant::needed;
}

ScreenProbe DesktopPermissionProbe::probeScreen()
{
    ScreenProbe probe;
    if (PortalScreenSource::sessionIsWayland()) {
        // Nothing is grabbed before a take: the portal asks the user then, once (its answer is kept).
        if (screenCastPortal()) {
            probe.code = 0;
            probe.displays = 1;
        }
        probe.description = QStringLiteral("a Wayland session grants screens through the ScreenCast portal at the first recording");
        return probe;
    }
    probe.code = X11ScreenSource::grabCheck();
    if (probe.code == 0) {
        X11ScreenSource source;
        probe.displays = int(source.monitors().size());
    } else if (probe.code < 0) {
        probe.description = QStringLiteral("no X server answers");
    } else {
        probe.blocked = probe.code == XCB_ACCESS;
        probe.description = probe.blocked ? QStringLiteral("the X server refuses this client's grabs")
                                          : QStringLiteral("the X server refused the grab");
    }
    return probe;
}

DesktopGrant DesktopPermissionProbe::microphone()
{
    try {
        m_pulse = PulseLoop::acquire();
    } catch (const MivoError&) {
        m_pulse.reset();
        return DesktopGrant::needed;
    }
    return PulseAudioServer::hasInput() ? DesktopGrant::granted : DesktopGrant::needed;
}

DesktopGrant DesktopPermissionProbe::accessibility()
{
    return AccessibilitySwitch::current().value_or(false) ? DesktopGrant::granted : DesktopGrant::needed;
}

bool DesktopPermissionProbe::turnOnAccessibility()
{
    return AccessibilitySwitch::turnOn() && AccessibilitySwitch::current().value_or(false);
}

DesktopGrants DesktopPermissionProbe::all()
{
    const DesktopGrant registry = sourceRegistry();
    return {registry, screenRecording(), microphone(), accessibility(), registry};
}

bool DesktopPermissionProbe::screenCastPortal()
{
    const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    return busNames(false).contains(portal) || busNames(true).contains(portal);
}

DesktopGrant DesktopPermissionProbe::sourceRegistry()
{
    const QString prefix = QLatin1String(registryService);
    if (anyStartsWith(busNames(false), prefix) || anyStartsWith(busNames(true), prefix))
        return DesktopGrant::granted;
    return DesktopGrant::needed;
}
