/*
 * Posts desktop notifications and leads a click back to its meeting. post() sends the request and,
 * once the backend answers with an id, files the meeting's key and destination under it; a later
 * action looks the id up, and handleClick passes both to the callback that start() installed.
 * Entries go when the notification closes or the service changes, and a click without an entry
 * does nothing.
 */
#include "services/Notifier.h"

#include "base/LogCategories.h"

#include <QPointer>

Notifier::Notifier(DesktopNotifications& backend, QObject* parent) : QObject(parent), m_backend(backend)
{
    connect(&m_backend, &DesktopNotifications::actionInvoked, this, &Notifier::onAction);
    connect(&m_backend, &DesktopNotifications::closed, this, [this](uint id, uint) { m_userInfo.erase(id); });
    // A restarted service gives its ids afresh: an old entry would open the wrong meeting.
    connect(&m_backend, &DesktopNotifications::serverChanged, this, [this] { m_userInfo.clear(); });
}

QString Notifier::rawValue(Destination destination)
{
    switch (destination) {
    case Destination::recording: return QStringLiteral("recording");
    case Destination::overview: return QStringLiteral("overview");
    case Destination::summary: break;
    }
    return QStringLiteral("summary");
}

Notifier::Destination Notifier::destinationFrom(const QVariant& value)
{
    // A missing entry arrives as an invalid variant and ends here too; without the type check a
    // number would be converted to text first.
    if (value.userType() != QMetaType::QString)
        return Destination::summary;
    const QString raw = value.toString();
    if (raw == QLatin1String("recording"))
        return Destination::recording;
    if (raw == QLatin1String("overview"))
        return Destination::overview;
    return Destination::summary;
}

void Notifier::logStatus(std::function<void(bool)> then)
{
    // The desktop has no authorization step: a service that answers shows what it is given (status 2), no
    // service means nothing was ever decided (status 0).
    m_backend.queryAvailable([then = std::move(then)](bool available) {
        qCInfo(lcNotify).noquote() << QStringLiteral("status ") + QString::number(available ? 2 : 0);
        // start() passes no continuation, and calling an empty std::function would throw.
        if (then)
            then(available);
    });
}

void Notifier::start(std::function<void(const QString&, Destination)> openMeeting)
{
    m_openMeeting = std::move(openMeeting);
    logStatus();
}

void Notifier::requestPermission()
{
    // No prompt is shown. The status line is written first, then a second query decides the
    // permission line.
    logStatus([this](bool) {
        m_backend.queryAvailable([](bool available) {
            if (available)
                qCInfo(lcNotify).noquote() << QStringLiteral("permission ok (status 2)");
            else
                qCWarning(lcNotify).noquote() << QStringLiteral("permission refused — no notification service on this desktop");
        });
    });
}

void Notifier::authorization(std::function<void(Permission)> done)
{
    // Permission::denied is not reported from here, and `done` is called unchecked, so it must not
    // be empty.
    m_backend.queryAvailable([done = std::move(done)](bool available) {
        done(available ? Permission::granted : Permission::needed);
    });
}

QVariantMap Notifier::userInfo(const std::optional<QString>& meetingKey, Destination destination)
{
    QVariantMap info;
    // Without a key the map stays empty; post() then stores nothing and a click on that
    // notification is ignored.
    if (meetingKey) {
        info.insert(QStringLiteral("meetingKey"), *meetingKey);
        info.insert(QStringLiteral("destination"), rawValue(destination));
    }
    return info;
}

void Notifier::post(const QString& title, const QString& body, const std::optional<QString>& meetingKey,
                    Destination destination, bool sound)
{
    const QVariantMap info = userInfo(meetingKey, destination);
    // The answer may arrive after the notifier is gone. The guarded pointer is then null, and the
    // outcome is still logged but not stored.
    QPointer<Notifier> self(this);
    m_backend.notify(DesktopNotifications::Request{title, body, sound},
                     [self, title, info](const DesktopNotifications::Posted& posted) {
                         if (!posted.id) {
                             qCWarning(lcNotify).noquote() << QStringLiteral("failed — ") + posted.error;
                             return;
                         }
                         qCInfo(lcNotify).noquote() << QStringLiteral("posted ") + title;
                         if (self && !info.isEmpty())
                             self->m_userInfo[*posted.id] = info;
                     });
}

void Notifier::onAction(uint id, const QString& action)
{
    auto it = m_userInfo.find(id);
    if (it == m_userInfo.end() || action != QLatin1String("default"))
        return;
    // A copy, because the callback may lead to a closed signal that erases the entry while
    // handleClick is still reading it.
    const QVariantMap info = it->second;
    handleClick(info);
}

void Notifier::handleClick(const QVariantMap& userInfo)
{
    // Other click sources may pass any map, so a missing or non-text key is dropped before
    // anything is logged or opened.
    const QVariant key = userInfo.value(QStringLiteral("meetingKey"));
    if (key.userType() != QMetaType::QString)
        return;
    const Destination destination = destinationFrom(userInfo.value(QStringLiteral("destination")));
    const QString meetingKey = key.toString();
    qCInfo(lcNotify).noquote() << QStringLiteral("clicked meeting ") + meetingKey + QStringLiteral(" → ") + rawValue(destination);
    if (m_openMeeting)
        m_openMeeting(meetingKey, destination);
}
