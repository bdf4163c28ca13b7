/*
 * Plays the desktop's end of the portal request protocol: `serve` claims an object path and a
 * service name, and calls then arrive at `handleMessage`. A portal method gets two answers, first
 * a reply naming a request path, then a Response signal on that path with a code and results. The
 * public lists record what was asked, also when the answer is a cancellation. `activate` and
 * `changeTrigger` signal the last session created, so they do nothing before a CreateSession call
 * or once `stop` has cleared the connection name.
 */
#include "doubles/FakeDesktopPortal.h"

#include "platform/PortalKeyGrabber.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QUrl>
#include <QUuid>

namespace {
const QString portalObjectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsIface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString screenshotIface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString chooserIface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString screenCastIface = QStringLiteral("org.freedesktop.portal.ScreenCast");
// The sender's part of a request or session path: its unique name without the colon, dots as underscores.
QString senderPart(const QDBusMessage& message)
{
    QString sender = message.service();
    // The leading colon goes first, so :1.42 becomes 1_42.
    return sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// A map inside a received D-Bus message can arrive as a still encoded QDBusArgument, which needs a
// cast; a plain variant map converts directly. A call with too few arguments gives an empty map.
QVariantMap optionsAt(const QDBusMessage& message, int index)
{
    const QVariantList args = message.arguments();
    if (index >= args.size())
        return {};
    const QVariant v = args.at(index);
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}
} // namespace

bool FakeDesktopPortal::serve(const QString& connectionName, const QString& service)
{
    // QtDBus must know how to marshal these types before a message can carry them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    // Stored before connecting, so `stop` can also clean up after a start that failed halfway.
    m_connection = connectionName;
    m_service = service;
    QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    // SubPath lets this one object receive calls to the paths below the portal's, where the
    // sessions live. The object is registered before the name, so a client that sees the name can
    // already reach it.
    return c.isConnected() && c.registerVirtualObject(portalObjectPath, this, QDBusConnection::SubPath) &&
           c.registerService(service);
}

void FakeDesktopPortal::stop()
{
    // An empty connection name means there is nothing to undo, so a second `stop`, such as the
    // destructor's, returns here.
    if (m_connection.isEmpty())
        return;
    QDBusConnection c(m_connection);
    c.unregisterService(m_service);
    c.unregisterObject(portalObjectPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connection);
    m_connection.clear();
}

void FakeDesktopPortal::activate(const QString& shortcutId)
{
    if (sessions.isEmpty() || m_connection.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(portalObjectPath, shortcutsIface, QStringLiteral("Activated"));
    // The arguments are the session path, the shortcut id, the time in milliseconds and an empty
    // options map.
    signal << QVariant::fromValue(QDBusObjectPath(sessions.last())) << shortcutId
           << qulonglong(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
    QDBusConnection(m_connection).send(signal);
}

void FakeDesktopPortal::changeTrigger(const QString& shortcutId, const QString& trigger)
{
    if (sessions.isEmpty() || m_connection.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(portalObjectPath, shortcutsIface, QStringLiteral("ShortcutsChanged"));
    const PortalShortcuts changed{{shortcutId, {{QStringLiteral("trigger_description"), trigger}}}};
    signal << QVariant::fromValue(QDBusObjectPath(sessions.last())) << QVariant::fromValue(changed);
    QDBusConnection(m_connection).send(signal);
}

QString FakeDesktopPortal::introspect(const QString&) const { return {}; }

// Ends a request by signalling from its path; no object needs to be registered there. Response 0
// means success, 1 cancelled and 2 any other failure.
void FakeDesktopPortal::respond(const QDBusConnection& connection, const QString& requestPath, uint response,
                                const QVariantMap& results)
{
    QDBusMessage signal = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    signal << response << results;
    QDBusConnection(connection).send(signal);
}

bool FakeDesktopPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    QDBusConnection bus(connection);
    const QString iface = message.interface();
    const QString member = message.member();
    const bool offersShortcuts = shortcuts != Shortcuts::absent;
    const bool offersScreenshot = screenshot != Screenshot::absent;

    if (iface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
        const QString asked = message.arguments().value(0).toString();
        const bool offered = (asked == shortcutsIface && offersShortcuts) || (asked == screenshotIface && offersScreenshot) ||
                             (asked == screenCastIface && screenCast);
        // A client can probe for an interface by reading its version, so an absent one must answer
        // with an error. Properties other than `version` get the same error.
        if (!offered || message.arguments().value(1).toString() != QLatin1String("version")) {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                              QStringLiteral("No such interface")));
            return true;
        }
        bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        return true;
    }
    // The call is addressed to the session object, so the message's own path is the session being
    // closed. That path also remains in `sessions`.
    if (iface == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
        closedSessions << message.path();
        bus.send(message.createReply());
        return true;
    }
    if (iface == QLatin1String("org.mivo.test.FakePortal") && member == QLatin1String("Activate")) {
        activate(message.arguments().value(0).toString());
        bus.send(message.createReply());
        return true;
    }
    // The path depends only on the sender and its own token, so a caller can work it out and
    // subscribe to Response before it calls. Sender :1.42 with token t1 gives a path ending in
    // request/1_42/t1.
    const auto requestPath = [&](const QVariantMap& options) {
        return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
            .arg(senderPart(message), options.value(QStringLiteral("handle_token")).toString());
    };
    // Creating a session succeeds in `cancel` mode too; only the later bind is cancelled.
    if (iface == shortcutsIface && offersShortcuts && member == QLatin1String("CreateSession")) {
        const QVariantMap options = optionsAt(message, 0);
        const QString request = requestPath(options);
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(senderPart(message), options.value(QStringLiteral("session_handle_token")).toString());
        sessions << session;
        // The reply goes out before the Response signal, so the caller has the request path when
        // the result arrives.
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        respond(connection, request, 0, {{QStringLiteral("session_handle"), session}});
        return true;
    }
    if (iface == shortcutsIface && offersShortcuts && member == QLatin1String("BindShortcuts")) {
        // The options come fourth, after the session, the shortcut list and the parent window.
        const QVariantMap options = optionsAt(message, 3);
        const QString request = requestPath(options);
        PortalShortcuts asked;
        const QVariant list = message.arguments().value(1);
        // A list that is not an encoded D-Bus argument leaves `asked` empty, and the call is then
        // recorded as an empty binding.
        if (list.userType() == qMetaTypeId<QDBusArgument>())
            list.value<QDBusArgument>() >> asked;
        QList<Shortcut> recorded;
        PortalShortcuts answered;
        // The record keeps the properties as received, while the answer holds just a description
        // and a trigger. If CTRL+F is preferred and `assignedTrigger` is empty, CTRL+F is
        // answered; if `assignedTrigger` is ALT+G, every shortcut in the call is answered with
        // ALT+G.
        for (const PortalShortcut& s : asked) {
            recorded.push_back({s.id, s.properties});
            answered.push_back({s.id,
                                {{QStringLiteral("description"), s.properties.value(QStringLiteral("description"))},
                                 {QStringLiteral("trigger_description"),
                                  assignedTrigger.isEmpty() ? s.properties.value(QStringLiteral("preferred_trigger")) : QVariant(assignedTrigger)}}});
        }
        // Recorded before the outcome is chosen, so a cancelled bind is listed as well.
        bindings.push_back(recorded);
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (shortcuts == Shortcuts::cancel)
            respond(connection, request, 1, {});
        else
            respond(connection, request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(answered)}});
        return true;
    }
    if (iface == chooserIface && chooser != Chooser::absent && member == QLatin1String("OpenFile")) {
        const QVariantMap options = optionsAt(message, 2);
        chooserTitles << message.arguments().value(1).toString();
        chooserOptions << options;
        const QString request = requestPath(options);
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (chooser == Chooser::cancel)
            respond(connection, request, 1, {});
        else
            respond(connection, request, 0, {{QStringLiteral("uris"), chosenFiles}});
        return true;
    }
    if (iface == screenshotIface && offersScreenshot && member == QLatin1String("Screenshot")) {
        const QVariantMap options = optionsAt(message, 1);
        screenshotOptions << options;
        const QString request = requestPath(options);
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (screenshot == Screenshot::cancel) {
            respond(connection, request, 1, {});
            return true;
        }
        // Works on a copy, so the fallback picture does not end up in `screenshotImage`.
        QImage picture = screenshotImage;
        if (picture.isNull()) {
            picture = QImage(64, 32, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
        }
        // A fresh UUID in the name keeps repeated screenshots from overwriting each other.
        const QString file = QDir(screenshotFolder.isEmpty() ? QDir::tempPath() : screenshotFolder)
                                 .filePath(QStringLiteral("Screenshot-%1.png").arg(QUuid::createUuid().toString(QUuid::Id128)));
        // A picture that cannot be written, for instance because the folder does not exist, ends
        // the request with 2 and is not listed in `files`.
        if (!picture.save(file, "PNG")) {
            respond(connection, request, 2, {});
            return true;
        }
        files << file;
        respond(connection, request, 0, {{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}});
        return true;
    }
    // Tells QtDBus that the call was not handled here. Method calls to an interface set to
    // `absent` end up at this line.
    return false;
}
