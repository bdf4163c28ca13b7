#include "platform/AppearanceWatch.h"

#include "base/LogCategories.h"
#include "platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace {
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");
} // namespace

bool PortalAppearanceWatch::schemeIsDark(const QVariant& value)
{
    QVariant v = value;
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    return ok && scheme == 1;
}

void PortalAppearanceWatch::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcUi).noquote() << QStringLiteral("no session bus — appearance changes are not followed");
        return;
    }
    // The slot's variant type must be known by name before the bus library can match the signal to it.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(m_service, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << appearanceNamespace << schemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage)
            qCInfo(lcUi).noquote() << QStringLiteral("the appearance portal did not answer (%1)").arg(reply.errorMessage());
        const bool dark = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                          schemeIsDark(reply.arguments().first());
        SystemAppearance::remember(dark);
        emit changed(dark);
    });
}

void PortalAppearanceWatch::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace != appearanceNamespace || key != schemeKey)
        return;
    const bool dark = schemeIsDark(value.variant());
    SystemAppearance::remember(dark);
    emit changed(dark);
}
