#include "ui/ReducedMotion.h"

#include "core/base/LogCategories.h"
#include "ui/Theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace ReducedMotion {

namespace {

const char* service = "org.freedesktop.portal.Desktop";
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
            m_theme->setReduceMotion(!unwrap(value.variant()).toBool());
    }

private:
    Theme* m_theme;
};

} // namespace

bool query()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(interface), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant value = unwrap(reply.arguments().constFirst());
    if (!value.isValid())
        return false;
    return !value.toBool();
}

void follow(Theme* theme)
{
    theme->setReduceMotion(query());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* watcher = new Watcher(theme);
    if (!bus.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                     QStringLiteral("SettingChanged"), watcher,
                     SLOT(settingChanged(QString, QString, QDBusVariant))))
        qCInfo(lcUi).noquote() << QStringLiteral("reduced-motion changes are not followed (no settings portal)");
}

} // namespace ReducedMotion

#include "ReducedMotion.moc"
