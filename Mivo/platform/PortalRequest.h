#pragma once
#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// One call of an xdg-desktop-portal method that answers through an org.freedesktop.portal.Request: the portal
// returns a request handle at once and sends the outcome later as the request's Response signal. The handle's path
// is known before the call (the caller's unique bus name and a handle token of our own), so the Response is
// subscribed first and cannot be missed; a portal that returns another handle is followed there.
//
// Thread rule: the thread of `bus`'s event dispatch (the main thread for the session bus). `call` waits in a local
// event loop, so other events of that thread run while the desktop asks the user.
namespace PortalRequest {

// The Response's outcome: `code` 0 success, 1 cancelled by the user (the desktop's dialog was dismissed), 2 ended
// another way; `error` set (and `code` 2) when the method call itself failed or no answer came in time.
struct Outcome {
    unsigned code = 2;
    QVariantMap results;
    QString error;
    [[nodiscard]] bool succeeded() const { return code == 0 && error.isEmpty(); }
    [[nodiscard]] bool cancelled() const { return code == 1 && error.isEmpty(); }
};

// Calls `interface`.`method` on `service` at the portal's object path with `arguments`, whose last element must be
// the options map (a QVariantMap): `handle_token` is added to it. Waits at most `timeoutMs` for the Response.
[[nodiscard]] Outcome call(QDBusConnection bus, const QString& service, const QString& interface, const QString& method,
                           QVariantList arguments, int timeoutMs);

// The request handle path the portal uses for `token` of a caller with unique name `uniqueName`.
[[nodiscard]] QString handlePath(const QString& uniqueName, const QString& token);

// A fresh token for handle_token and session_handle_token options ("mivo" and a number, unique in this process).
[[nodiscard]] QString newToken();

} // namespace PortalRequest
