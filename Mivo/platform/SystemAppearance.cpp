#include "platform/SystemAppearance.h"

#include "core/base/LogCategories.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <atomic>
#include <optional>

namespace {
std::optional<bool> g_override;

// The portal answers a variant, sometimes wrapped in a second variant (older portal versions).
uint unwrapScheme(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.toUInt();
}
} // namespace

namespace SystemAppearance {

bool prefersDark()
{
    if (g_override)
        return *g_override;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcSettings).noquote() << QStringLiteral("no session bus — the system appearance reads as light");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                                       QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Every settings load asks again; a desktop without the portal is said once per process.
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            qCInfo(lcSettings).noquote() << QStringLiteral("the appearance portal did not answer (%1) — the system appearance reads as light")
                                                .arg(reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QStringLiteral("no value"));
        return false;
    }
    return unwrapScheme(reply.arguments().first()) == 1;
}

void overrideForTesting(bool dark) { g_override = dark; }
void clearOverride() { g_override.reset(); }

} // namespace SystemAppearance
