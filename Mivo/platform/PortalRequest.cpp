#include "platform/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <atomic>

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kRequestCallPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Receives the Response of one request handle and ends the wait.
class ResponseCatcher final : public QObject {
    Q_OBJECT
public:
    explicit ResponseCatcher(QEventLoop& loop) : m_loop(loop) {}
    bool answered = false;
    unsigned code = 2;
    QVariantMap results;

public slots:
    void response(uint code, const QVariantMap& results)
    {
        if (answered)
            return;
        answered = true;
        this->code = code;
        this->results = results;
        m_loop.quit();
    }

private:
    QEventLoop& m_loop;
};

bool subscribeResponse(QDBusConnection& bus, const QString& service, const QString& path, ResponseCatcher& catcher)
{
    return bus.connect(service, path, kRequestInterface, QStringLiteral("Response"), &catcher,
                       SLOT(response(uint, QVariantMap)));
}

void unsubscribeResponse(QDBusConnection& bus, const QString& service, const QString& path, ResponseCatcher& catcher)
{
    bus.disconnect(service, path, kRequestInterface, QStringLiteral("Response"), &catcher, SLOT(response(uint, QVariantMap)));
}

} // namespace

namespace PortalRequest {

QString handlePath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QString newToken()
{
    static std::atomic<unsigned> next{0};
    return QStringLiteral("mivo%1").arg(++next);
}

Outcome call(QDBusConnection bus, const QString& service, const QString& interface, const QString& method,
             QVariantList arguments, int timeoutMs)
{
    Outcome outcome;
    if (!bus.isConnected()) {
        outcome.error = QStringLiteral("no session bus");
        return outcome;
    }
    if (arguments.isEmpty() || arguments.last().metaType() != QMetaType::fromType<QVariantMap>()) {
        outcome.error = QStringLiteral("the options of %1 are missing").arg(method);
        return outcome;
    }
    const QString token = newToken();
    QVariantMap options = arguments.last().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.last() = options;

    QEventLoop loop;
    ResponseCatcher catcher(loop);
    QString path = handlePath(bus.baseService(), token);
    if (!subscribeResponse(bus, service, path, catcher)) {
        outcome.error = QStringLiteral("could not listen for the portal's answer");
        return outcome;
    }

    QDBusMessage message = QDBusMessage::createMethodCall(service, kRequestCallPath, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, timeoutMs));
    QString callError;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            callError = reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
            loop.quit();
            return;
        }
        // An older portal builds the handle its own way: listen where it says the answer comes.
        const QString returned = reply.value().path();
        if (returned != path && !catcher.answered) {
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
        outcome.code = catcher.code;
        outcome.results = catcher.results;
    } else if (!callError.isEmpty()) {
        outcome.error = callError;
    } else if (timedOut) {
        outcome.error = QStringLiteral("the desktop did not answer %1 within %2 s").arg(method).arg(timeoutMs / 1000);
        // The request is withdrawn, so a dialog still open goes away with it.
        bus.call(QDBusMessage::createMethodCall(service, path, kRequestInterface, QStringLiteral("Close")), QDBus::NoBlock);
    }
    return outcome;
}

} // namespace PortalRequest

#include "PortalRequest.moc"
