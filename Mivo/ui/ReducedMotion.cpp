#include "ui/ReducedMotion.h"

#include "base/LogCategories.h"
#include "ui/Theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace ReducedMotion {

namespace {

const char* path = "/org/freedesktop/portal/desktop";
const char* interface = "org.freedesktop.portal.Settings";

// Unwraps the nested variants the portal's Read answers with.
QVariant unwrap(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

class Watcher : public QObject {
    Q_OBJECT
public:
    explicit Watcher(Theme* theme)
        : QObject(theme)
        , m_theme(theme)
    {
    }
public slots:
    void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value)
    {
        if (ns == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
            apply(fromSetting(value.variant()));
    }

public:
    void apply(bool reduce) { m_theme->setReduceMotion(reduce); }

private:
    Theme* m_theme;
};

} // namespace

bool fromSetting(const QVariant& value)
{
    const QVariant v = unwrap(value);
    return v.isValid() && v.canConvert<bool>() && !v.toBool();
}

void follow(Theme* theme, const QString& service)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    qRegisterMetaType<QDBusVariant>();
    auto* watcher = new Watcher(theme);
    if (!bus.connect(service, QLatin1String(path), QLatin1String(interface),
                     QStringLiteral("SettingChanged"), watcher,
                     SLOT(settingChanged(QString, QString, QDBusVariant))))
        qCInfo(lcUi).noquote() << QStringLiteral("reduced-motion changes are not followed (no settings portal)");
    QDBusMessage call = QDBusMessage::createMethodCall(service, QLatin1String(path),
                                                       QLatin1String(interface), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // The watcher belongs to the theme's watcher, so an answer after the theme is gone is dropped with it.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), watcher);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, watcher, [watcher](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            watcher->apply(fromSetting(reply.arguments().constFirst()));
    });
}

} // namespace ReducedMotion

#include "ReducedMotion.moc"
