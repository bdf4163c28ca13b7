#include "platform/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {
const QString portalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Waits for one request's Response; deletes itself once it has answered (or its context is gone).
class PortalResponseWait final : public QObject {
    Q_OBJECT
public:
    PortalResponseWait(QObject* context, std::function<void(const PortalRequest::Answer&)> done)
        : m_context(context), m_done(std::move(done))
    {
        if (context)
            connect(context, &QObject::destroyed, this, &QObject::deleteLater);
    }

    void listen(const QString& service, const QString& path)
    {
        if (m_paths.contains(path))
            return;
        m_paths << path;
        QDBusConnection::sessionBus().connect(service, path, portalRequestInterface, QStringLiteral("Response"), this,
                                              SLOT(onResponse(uint, QVariantMap)));
    }

    void finish(const PortalRequest::Answer& answer)
    {
        if (m_finished)
            return;
        m_finished = true;
        for (const QString& path : std::as_const(m_paths))
            QDBusConnection::sessionBus().disconnect(m_service, path, portalRequestInterface, QStringLiteral("Response"),
                                                     this, SLOT(onResponse(uint, QVariantMap)));
        // Reported on a later turn, so `start` never calls back before it has returned.
        QTimer::singleShot(0, this, [this, answer] {
            if (m_context && m_done)
                m_done(answer);
            deleteLater();
        });
    }

    QString m_service;

public slots:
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

// Receives the Response of one request waited for in place, and ends the wait.
class ResponseCatcher final : public QObject {
    Q_OBJECT
public:
    explicit ResponseCatcher(QEventLoop& loop) : m_loop(loop) {}
    bool answered = false;
    uint response = 2;
    QVariantMap results;

public slots:
    void onResponse(uint code, const QVariantMap& answer)
    {
        if (answered)
            return;
        answered = true;
        response = code;
        results = answer;
        m_loop.quit();
    }

private:
    QEventLoop& m_loop;
};

bool subscribeResponse(QDBusConnection& bus, const QString& service, const QString& path, ResponseCatcher& catcher)
{
    return bus.connect(service, path, portalRequestInterface, QStringLiteral("Response"), &catcher,
                       SLOT(onResponse(uint, QVariantMap)));
}

void unsubscribeResponse(QDBusConnection& bus, const QString& service, const QString& path, ResponseCatcher& catcher)
{
    bus.disconnect(service, path, portalRequestInterface, QStringLiteral("Response"), &catcher, SLOT(onResponse(uint, QVariantMap)));
}
} // namespace

// The documented derivation: the unique name without its colon, dots as underscores.
QString PortalRequest::handlePath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QString PortalRequest::newToken()
{
    return QStringLiteral("mivo_") + QUuid::createUuid().toString(QUuid::Id128);
}

void PortalRequest::start(const Call& call, QObject* context, std::function<void(const Answer&)> done)
{
    auto* wait = new PortalResponseWait(context, std::move(done));
    wait->m_service = call.service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        wait->finish({2, {}, QStringLiteral("no session bus")});
        return;
    }
    const QString token = newToken();
    wait->listen(call.service, handlePath(bus.baseService(), token));
    QVariantMap options = call.options;
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = QDBusMessage::createMethodCall(call.service, desktopPath, call.interface, call.method);
    QVariantList arguments = call.arguments;
    arguments << options;
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), wait);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, wait, [wait, call](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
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
        QTimer::singleShot(call.timeoutMs, wait, [wait] { wait->finish({2, {}, QStringLiteral("the desktop did not answer")}); });
}

PortalRequest::Answer PortalRequest::call(QDBusConnection bus, const QString& service, const QString& interface,
                                          const QString& method, QVariantList arguments, int timeoutMs)
{
    Answer answer;
    if (!bus.isConnected()) {
        answer.error = QStringLiteral("no session bus");
        return answer;
    }
    if (arguments.isEmpty() || arguments.last().metaType() != QMetaType::fromType<QVariantMap>()) {
        answer.error = QStringLiteral("the options of %1 are missing").arg(method);
        return answer;
    }
    const QString token = newToken();
    QVariantMap options = arguments.last().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.last() = options;

    QEventLoop loop;
    ResponseCatcher catcher(loop);
    QString path = handlePath(bus.baseService(), token);
    if (!subscribeResponse(bus, service, path, catcher)) {
        answer.error = QStringLiteral("could not listen for the portal's answer");
        return answer;
    }

    QDBusMessage message = QDBusMessage::createMethodCall(service, desktopPath, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, timeoutMs));
    QString callError;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        const QDBusMessage reply = watcher.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            callError = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
            loop.quit();
            return;
        }
        // An older portal builds the handle its own way: listen where it says the answer comes.
        const QString returned = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (!returned.isEmpty() && returned != path && !catcher.answered) {
            unsubscribeResponse(bus, service, path, catcher);
            path = returned;
            subscribeResponse(bus, service, path, catcher);
        }
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timeout.start(timeoutMs);
    if (!catcher.answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    unsubscribeResponse(bus, service, path, catcher);

    if (catcher.answered) {
        answer.response = catcher.response;
        answer.results = catcher.results;
    } else if (!callError.isEmpty()) {
        answer.error = callError;
    } else if (timedOut) {
        answer.error = QStringLiteral("the desktop did not answer %1 within %2 s").arg(method).arg(timeoutMs / 1000);
        // The request is withdrawn, so a dialog still open goes away with it.
        bus.call(QDBusMessage::createMethodCall(service, path, portalRequestInterface, QStringLiteral("Close")), QDBus::NoBlock);
    }
    return answer;
}

std::optional<uint> PortalRequest::interfaceVersion(const QString& service, const QString& interface, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(service, desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant v = reply.arguments().constFirst();
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint version = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return version;
}

#include "PortalRequest.moc"
