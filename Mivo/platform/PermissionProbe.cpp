/*
 * Finds out what the desktop lets the app do: record the screen, hear the microphone and use
 * accessibility. Each question goes to the service concerned, and a failed or missing answer
 * mostly counts as DesktopGrant::needed. The screen is the involved case: X11 is tested with a
 * grab, while on Wayland the portal is asked and its answer kept in a ScreenCastAnswer shared
 * between threads and a pending callback.
 */
#include "platform/PermissionProbe.h"

#include "base/MivoError.h"
#include "platform/Accessibility.h"
#include "platform/DesktopSession.h"
#include "platform/PortalRequest.h"
#include "platform/PulseAudio.h"
#include "platform/X11Screen.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>

#include <mutex>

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
    // Waits for the bus at most 500 ms; a failure gives an empty list, which callers read as no
    // such name.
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

// Held by shared_ptr because the callback of a pending question keeps its own reference and may
// run after the probe is gone. The mutex guards both fields.
struct DesktopPermissionProbe::ScreenCastAnswer {
    std::mutex mutex;
    std::optional<bool> offered;
    bool asking = false; // a question asked without waiting is on the bus
};

DesktopPermissionProbe::DesktopPermissionProbe(QString portalService)
    : m_portalService(std::move(portalService)), m_screenCast(std::make_shared<ScreenCastAnswer>())
{
}

DesktopPermissionProbe::~DesktopPermissionProbe() = default;

// Returns a stored answer at once, whether yes or no. Without one, a worker thread waits for the
// portal, while the main thread sends a question in the background and returns an estimate for
// now, so its result can change between calls.
bool DesktopPermissionProbe::screenAskedAtRecording()
{
    if (!DesktopSession::isWayland())
        return false;
    const std::shared_ptr<ScreenCastAnswer> answer = m_screenCast;
    const QString iface = QStringLiteral("org.freedesktop.portal.ScreenCast");
    QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    bool ask = false;
    {
        const std::lock_guard guard(answer->mutex);
        if (answer->offered)
            return *answer->offered;
        if (mainThread) {
            // Only the first caller sends the question; later ones find `asking` set until the
            // callback clears it.
            ask = !answer->asking;
            answer->asking = true;
        }
    }
    // The mutex is free during this wait of up to 5 seconds, so the main thread never stalls on
    // it.
    if (!mainThread) {
        // Off the main thread: a portal that the bus starts on demand gets its time to answer.
        const bool offered = PortalRequest::interfaceVersion(m_portalService, iface, 5000).has_value();
        const std::lock_guard guard(answer->mutex);
        answer->offered = offered;
        return offered;
    }
    // Asked after the lock is released, since the callback takes the same mutex, which a thread
    // cannot lock twice.
    if (ask)
        PortalRequest::askInterfaceVersion(m_portalService, iface, app, [answer](std::optional<uint> version) {
            const std::lock_guard guard(answer->mutex);
            answer->asking = false;
            // An answer that a worker thread stored in the meantime stands.
            if (!answer->offered)
                answer->offered = version.has_value();
        });
    // Until the portal answers: a desktop with a portal nearly always shares its screen through it.
    return busNames(false).contains(m_portalService) || busNames(true).contains(m_portalService);
}

DesktopGrant DesktopPermissionProbe::screenRecording()
{
    // On Wayland, granted means that the portal offers screen casts; the user is still asked when
    // a recording starts.
    if (DesktopSession::isWayland())
        return screenAskedAtRecording() ? DesktopGrant::granted : DesktopGrant::needed;
    return X11ScreenSource::grabCheck() == 0 ? DesktopGrant::granted : DesktopGrant::needed;
}

ScreenProbe DesktopPermissionProbe::probeScreen()
{
    ScreenProbe probe;
    if (DesktopSession::isWayland()) {
        probe.wayland = true;
        probe.askedAtRecording = screenAskedAtRecording();
        probe.description = probe.askedAtRecording
                                ? QStringLiteral("this Wayland desktop asks for the screen through its ScreenCast portal at the first recording")
                                : QStringLiteral("this Wayland desktop's portal offers no ScreenCast, so nothing can record its screen");
        return probe;
    }
    // Zero means that the grab worked, a negative code that no server answered, and a positive one
    // is an X error code, of which XCB_ACCESS counts as blocked.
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
        // Kept in a member so that the loop acquired here stays alive after the call; a failure
        // drops the one held before.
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
    // Turning the switch on is not enough: it is read back, and an unreadable state counts as off.
    return AccessibilitySwitch::turnOn() && AccessibilitySwitch::current().value_or(false);
}

DesktopGrants DesktopPermissionProbe::all()
{
    // Asked once and used for two of the grants below, which spares a second round of bus calls.
    const DesktopGrant registry = sourceRegistry();
    return {registry, screenRecording(), microphone(), accessibility(), registry, screenAskedAtRecording()};
}

DesktopGrant DesktopPermissionProbe::sourceRegistry()
{
    const QString prefix = QLatin1String(registryService);
    // The names that can be started are listed only when no running name matches, so the usual
    // case costs one call.
    if (anyStartsWith(busNames(false), prefix) || anyStartsWith(busNames(true), prefix))
        return DesktopGrant::granted;
    return DesktopGrant::needed;
}
