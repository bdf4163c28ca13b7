/*
 * Makes portal calls whose real answer is not the method's reply but a Response signal on a
 * request object. start works out that object's path, subscribes to it and only then sends the
 * call; a helper object takes whichever ends the wait first, the signal, a failed reply or the
 * time limit, reports it once on a later turn and deletes itself. Destroying the context instead
 * withdraws the request and drops the callback. The version functions need no request object: they
 * read one property by a plain call, one blocking and one not.
 */
#include "platform/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {
const QString portalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Waits for one request's Response; deletes itself once it has answered (or its context is gone).
class PortalResponseWait final : public QObject {
    Q_OBJECT
public:
    // The context decides whether the callback may still run: once it is gone, or if none was
    // given, done is not called.
    PortalResponseWait(QObject* context, std::function<void(const PortalRequest::Answer&)> done)
        : m_context(context), m_done(std::move(done))
    {
        if (context)
            connect(context, &QObject::destroyed, this, [this] {
                // Given up before the desktop answered: the request is withdrawn, so a dialog still open goes
                // away with it.
                if (!m_finished)
                    closeRequests();
                // Makes finish ignore a reply or signal that arrives before the deferred delete
                // takes place.
                m_finished = true;
                deleteLater();
            });
    }

    void listen(const QString& service, const QString& path)
    {
        // The path in the reply is usually the one already worked out, and must not be subscribed
        // to twice.
        if (m_paths.contains(path))
            return;
        m_paths << path;
        QDBusConnection::sessionBus().connect(service, path, portalRequestInterface, QStringLiteral("Response"), this,
                                              SLOT(onResponse(uint, QVariantMap)));
    }

    // Withdraws every path the answer could come on (the portal closes the one it made).
    void closeRequests()
    {
        for (const QString& path : std::as_const(m_paths))
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(m_service, path, portalRequestInterface,
                                                                              QStringLiteral("Close")),
                                               QDBus::NoBlock);
    }

    void finish(const PortalRequest::Answer& answer)
    {
        // The signal, an error reply and the time limit can all get here; the first one wins.
        if (m_finished)
            return;
        m_finished = true;
        for (const QString& path : std::as_const(m_paths))
            QDBusConnection::sessionBus().disconnect(m_service, path, portalRequestInterface, QStringLiteral("Response"),
                                                     this, SLOT(onResponse(uint, QVariantMap)));
        // Reported on a later turn, so `start` never calls back before it has returned.
        QTimer::singleShot(0, this, [this, answer] {
            // Checked again because the context may have been destroyed since the timer was set.
            if (m_context && m_done)
                m_done(answer);
            deleteLater();
        });
    }

    // Set by start right after construction, because finish and closeRequests address the bus with
    // it.
    QString m_service;

public slots:
    // The signature has to match the SLOT text in listen and finish, since Qt looks the slot up by
    // it at run time. The portal's codes are 0 for success, 1 for cancelled by the user and 2 for
    // any other end.
    void onResponse(uint response, const QVariantMap& results)
    {
        PortalRequest::Answer answer;
        answer.response = response;
        answer.results = results;
        finish(answer);
    }

private:
    QPointer<QObject> m_context;
    std::function<void(const PortalRequest::Answer&)> m_done;
    QStringList m_paths;
    bool m_finished = false;
};

} // namespace

// The documented derivation: the unique name without its colon, dots as underscores.
QString PortalRequest::handlePath(const QString& uniqueName, const QString& token)
{
    // The name ":1.42" with the token "mivo_ab" gives a path ending in "request/1_42/mivo_ab".
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QString PortalRequest::newToken()
{
    // The token becomes part of an object path, where only letters, digits and underscores may
    // stand; Id128 prints the UUID as 32 hex digits without braces or dashes.
    return QStringLiteral("mivo_") + QUuid::createUuid().toString(QUuid::Id128);
}

void PortalRequest::start(const Call& call, QObject* context, std::function<void(const Answer&)> done)
{
    // Has no parent and owns itself, so every way out of start must lead to finish, a Response or
    // the end of the context.
    auto* wait = new PortalResponseWait(context, std::move(done));
    wait->m_service = call.service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        wait->finish({2, {}, QStringLiteral("no session bus")});
        return;
    }
    const QString token = newToken();
    // Subscribed before the call is sent: the Response may come so soon after the reply that a
    // subscription made then would miss it.
    wait->listen(call.service, handlePath(bus.baseService(), token));
    QVariantMap options = call.options;
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = QDBusMessage::createMethodCall(call.service, desktopPath, call.interface, call.method);
    QVariantList arguments = call.arguments;
    // Portal methods take their options last, so callers list just the arguments before them.
    arguments << options;
    message.setArguments(arguments);
    // A child of the wait, so it goes too if the answer comes before the reply.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), wait);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, wait, [wait, call](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // A good reply only names the request object and the wait goes on; an error, or a reply
        // without a path, ends it with code 2, the same code as the other failures found on this
        // side.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            wait->finish({2, {}, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()});
            return;
        }
        // Portals older than the path derivation answer with a path of their own.
        const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (!path.isEmpty())
            wait->listen(call.service, path);
    });
    if (call.timeoutMs > 0)
        QTimer::singleShot(call.timeoutMs, wait, [wait, call] {
            wait->closeRequests();
            wait->finish({2, {}, QStringLiteral("the desktop did not answer %1 within %2 s").arg(call.method).arg(call.timeoutMs / 1000)});
        });
}

namespace {
QDBusMessage versionQuestion(const QString& service, const QString& interface)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, PortalRequest::desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    return get;
}

std::optional<uint> versionIn(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant v = reply.arguments().constFirst();
    // Properties.Get wraps its value in a variant, and a service may wrap it again; the loop takes
    // off each layer before the number is read.
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint version = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return version;
}
} // namespace

std::optional<uint> PortalRequest::interfaceVersion(const QString& service, const QString& interface, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    // Holds up the calling thread until the reply or the time limit; a timeout gives an error
    // message, which versionIn turns into no version.
    return versionIn(bus.call(versionQuestion(service, interface), QDBus::Block, timeoutMs));
}

void PortalRequest::askInterfaceVersion(const QString& service, const QString& interface, QObject* context,
                                        std::function<void(std::optional<uint>)> done, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Put off to a later turn so that done never runs inside this call, just as when the bus
        // answers.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // The watcher belongs to the context, so if that is destroyed first the question is dropped
    // and done does not run.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(versionQuestion(service, interface), timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        done(versionIn(w->reply()));
    });
}

#include "PortalRequest.moc"
