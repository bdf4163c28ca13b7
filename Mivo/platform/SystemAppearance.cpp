/*
 * Answers whether the desktop prefers a dark look from three process-wide values, tried in order:
 * a pinned answer, the known one, then the reply to a D-Bus question. Asking and reading are
 * separate steps, so work done between them overlaps the wait. A question that fails is stored as
 * light and not asked again, though remember() can still replace that value.
 */
#include "platform/SystemAppearance.h"

#include "base/LogCategories.h"
#include "platform/AppearanceWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <optional>

namespace {
std::optional<bool> g_override;
// What this process knows of the desktop; empty until the portal answered (or failed to).
std::optional<bool> g_known;
// The question in flight, from prefetch() until the first reading takes its answer.
std::optional<QDBusPendingCall> g_asked;

constexpr int answerTimeoutMs = 500;
} // namespace

namespace SystemAppearance {

void prefetch(const QString& service)
{
    if (g_known || g_asked)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // prefersDark() says so
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                                       QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    g_asked = bus.asyncCall(call, answerTimeoutMs);
}

bool prefersDark()
{
    if (g_override)
        return *g_override;
    if (g_known)
        return *g_known;
    prefetch();
    if (!g_asked) {
        qCInfo(lcSettings).noquote() << QStringLiteral("no session bus — the system appearance reads as light");
        g_known = false;
        return false;
    }
    // The copy refers to the same pending call, so clearing the global first leaves the wait
    // intact and no exit below keeps a used question behind.
    QDBusPendingCall asked = *g_asked;
    g_asked.reset();
    asked.waitForFinished();
    const QDBusMessage reply = asked.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(lcSettings).noquote() << QStringLiteral("the appearance portal did not answer (%1) — the system appearance reads as light")
                                            .arg(reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QStringLiteral("no value"));
        g_known = false;
        return false;
    }
    g_known = PortalAppearanceWatch::schemeIsDark(reply.arguments().first());
    return *g_known;
}

void remember(bool dark)
{
    // A question still in flight is dropped, since this reading replaces whatever it would answer.
    g_known = dark;
    g_asked.reset();
}

// Leaves the known value untouched, so clearOverride() brings it back.
void overrideForTesting(bool dark) { g_override = dark; }
void clearOverride() { g_override.reset(); }

} // namespace SystemAppearance
