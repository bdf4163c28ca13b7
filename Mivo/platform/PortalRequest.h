#pragma once
// One call of a desktop portal method that answers later through a Request object: the method returns the
// request's object path at once, and the portal sends that request's Response signal (a response code and a map
// of results) when the desktop has done what was asked or the user has answered its dialog.
//
//     PortalRequest::Call call{service, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot")};
//     call.arguments = {QString()};           // the arguments before the options map
//     call.options = {{QStringLiteral("interactive"), false}};
//     PortalRequest::start(call, this, [](const PortalRequest::Answer& a) { if (a.ok()) ... a.results ... });
//
// The Response signal is subscribed to before the call is made, at the path the portal derives from this
// connection's name and a token of our own, so an answer that comes quickly is never missed.
//
// A request given up before its answer (its context destroyed, or its time run out) is closed on the portal, so a
// dialog the desktop still shows for it goes away.
//
// Thread rule: `start` on the main thread only; `done` runs once on the main thread, never inside `start`.
#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QObject;

namespace PortalRequest {

// The bus name of the desktop's portals, and the one object every portal interface lives on.
inline const QString desktopService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

struct Call {
    QString service = desktopService;
    QString interface;
    QString method;
    // The method's arguments before its trailing options map (a session handle, a parent window, ...).
    QVariantList arguments;
    // The options map; "handle_token" is added here.
    QVariantMap options;
    // How long to wait for the Response, in ms; 0 waits as long as the desktop's dialog stays open. Past it the
    // answer is an error "the desktop did not answer <method> within <n> s".
    int timeoutMs = 0;
};

struct Answer {
    // 0 success, 1 cancelled by the user, 2 ended otherwise; also 2 when the call itself failed (see `error`).
    uint response = 2;
    QVariantMap results;
    // Why there is no answer from the desktop: the call's D-Bus error or "the desktop did not answer"; empty when
    // the portal answered (whatever its response).
    QString error;
    [[nodiscard]] bool ok() const { return response == 0 && error.isEmpty(); }
    [[nodiscard]] bool succeeded() const { return ok(); }
    // The user dismissed the desktop's dialog.
    [[nodiscard]] bool cancelled() const { return response == 1 && error.isEmpty(); }
};

// Makes the call on the session bus. `context` ends the wait when it is destroyed (then `done` never runs and the
// request is closed).
void start(const Call& call, QObject* context, std::function<void(const Answer&)> done);

// The request handle path the portal derives for `token` of a caller with unique name `uniqueName`.
[[nodiscard]] QString handlePath(const QString& uniqueName, const QString& token);

// The "version" property of a portal interface: none when the portal or that interface is not there (the
// desktop's portal does not offer it). Blocks for at most `timeoutMs`: for a thread of its own.
[[nodiscard]] std::optional<uint> interfaceVersion(const QString& service, const QString& interface, int timeoutMs = 2000);
// The same asked without waiting (a bus that starts the portal on demand can take seconds): `done` runs once on
// the main thread with the answer, never inside the call; never once `context` is gone.
void askInterfaceVersion(const QString& service, const QString& interface, QObject* context,
                         std::function<void(std::optional<uint>)> done, int timeoutMs = 5000);

// A fresh token for "handle_token" or "session_handle_token": letters, digits and underscores only.
[[nodiscard]] QString newToken();

} // namespace PortalRequest
