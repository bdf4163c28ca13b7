/*
 * Puts a tray item on the session bus and keeps track of whether a tray host is there to show it.
 * Publishing claims a bus name and exports the item, then registers it with the watcher service
 * and asks that service for a host, both without blocking. The outcome lands in the process-wide
 * TrayPresence and goes out through the item's callbacks. A round number ties each answer to its
 * registration, so late answers are dropped. Hosts read the item through the adaptor, whose
 * methods hand clicks back to it.
 */
#include "platform/StatusNotifierItem.h"

#include "base/LogCategories.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusServiceWatcher>
#include <QtEndian>

namespace {
constexpr auto watcherService = "org.kde.StatusNotifierWatcher";
constexpr auto watcherPath = "/StatusNotifierWatcher";
constexpr auto itemPath = "/StatusNotifierItem";
} // namespace

// One picture of the item: width, height and ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    // Rows follow each other without padding, so the length is width × height × 4.
    QByteArray data;
};
using SniPixmaps = QList<SniPixmap>;
// The tooltip: icon name, pictures, title and body.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};
Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p)
{
    // Travels as the D-Bus structure (iiay). Qt derives the signature from this operator, so the
    // order of the fields is part of the protocol and must be the same in the reading operator.
    arg.beginStructure();
    arg << p.width << p.height << p.data;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p)
{
    arg.beginStructure();
    arg >> p.width >> p.height >> p.data;
    arg.endStructure();
    return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t)
{
    // Travels as (sa(iiay)ss), the pictures being a nested array of the structure above.
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.text;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t)
{
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.text;
    arg.endStructure();
    return arg;
}

namespace {
SniPixmaps pixmaps(const QImage& icon)
{
    SniPixmaps list;
    if (icon.isNull())
        return list;
    // Each side is a bounding square, not the final size: a 100 × 50 icon becomes 22 × 11 and 44 ×
    // 22. The picture therefore records the scaled image's own width and height.
    for (int side : {22, 44}) {
        const QImage image = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_ARGB32);
        SniPixmap p{image.width(), image.height(), {}};
        p.data.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(p.data.data());
        for (int y = 0; y < image.height(); ++y) {
            // The swap makes the bytes come out as alpha, red, green, blue on any machine: the
            // pixel 0xFF102030 is stored as FF 10 20 30.
            const auto* in = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(in[x]);
        }
        list.append(p);
    }
    return list;
}
} // namespace

// The item's bus face: the properties hosts read, the methods they call and the change signals.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(QString AttentionIconName READ iconName)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    // Being a child of the item is what lets QtDBus find the adaptor when the item is registered,
    // and it also ties the adaptor's life to the item's.
    explicit StatusNotifierAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), m_item(item)
    {
        // The item's setters emit the bus signals on the adaptor themselves, so nothing has to be
        // relayed from the item.
        setAutoRelaySignals(false);
    }
    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->options().id; }
    QString title() const { return m_item->options().title; }
    QString status() const { return m_item->status(); }
    int windowId() const { return 0; }
    QString iconName() const { return m_item->options().iconName; }
    // Scaled and converted again on each read; nothing is cached.
    SniPixmaps iconPixmap() const { return pixmaps(m_item->options().icon); }
    QString empty() const { return {}; }
    // The item's text goes out as the tooltip's title; the pictures and the body stay empty.
    SniToolTip toolTip() const { return {m_item->options().iconName, {}, m_item->toolTip(), {}}; }
    bool itemIsMenu() const { return false; }
    // A D-Bus object path cannot be empty, so a path where nothing is exported here stands for
    // having no menu.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }
    QString label() const { return m_item->label(); }
    // The widest text the label takes, so hosts reserve its room and the item does not jump.
    QString labelGuide() const { return QStringLiteral("in 59m"); }

public slots:
    // Primary, secondary and context-menu clicks all end in the same handler, so the application
    // cannot tell them apart.
    void Activate(int x, int y) { m_item->activated(x, y); }
    void SecondaryActivate(int x, int y) { m_item->activated(x, y); }
    void ContextMenu(int x, int y) { m_item->activated(x, y); }
    // Accepted and ignored, so a host that forwards the wheel gets a normal reply instead of an
    // unknown-method error.
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem* m_item;
};

StatusNotifierItem::StatusNotifierItem(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    // An element type has to be known to QtDBus before the list or structure that contains it, and
    // all of them before a host reads the properties.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    m_adaptor = new StatusNotifierAdaptor(this);
}

// Tells TrayPresence directly instead of going through setHost, so onHostChanged is not called on
// an item that is being destroyed.
StatusNotifierItem::~StatusNotifierItem()
{
    // The item going takes the tray with it: nothing shows it any more.
    if (m_published)
        TrayPresence::shared().setShown(false);
    if (m_published) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QLatin1String(itemPath));
        bus.unregisterService(m_serviceName);
    }
}

// True means the item is on the bus, not that anyone shows it; that answer comes later through the
// callbacks. A repeated call after success changes nothing.
bool StatusNotifierItem::publish()
{
    if (m_published)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcWindows).noquote() << QStringLiteral("menubar: no session bus; the tray item is absent");
        return false;
    }
    // The process id keeps the names of several running processes apart: process 4321 claims
    // org.kde.StatusNotifierItem-4321-1.
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    if (!bus.registerService(m_serviceName) || !bus.registerObject(QLatin1String(itemPath), this)) {
        qCInfo(lcWindows).noquote() << QStringLiteral("menubar: could not put the tray item on the bus: %1")
                                           .arg(bus.lastError().message());
        return false;
    }
    m_published = true;
    m_watcher = std::make_unique<QDBusServiceWatcher>(QLatin1String(watcherService), bus,
                                                      QDBusServiceWatcher::WatchForOwnerChange);
    // The last argument is the new owner. A name there means a watcher has started or replaced
    // another, and since it does not know this item yet, the item registers again. An empty one
    // means the service left the bus.
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (!owner.isEmpty()) {
                    registerWithWatcher();
                } else {
                    // The watcher went away: answers still due from it no longer count.
                    ++m_registrationRound;
                    // The answers that would have cleared this flag have just been made void, so
                    // it is cleared here.
                    m_registering = false;
                    if (hostRegistered()) {
                        qCInfo(lcWindows).noquote() << QStringLiteral("menubar: the tray host went away; the item is absent");
                        setHost(false);
                    }
                }
            });
    // A watcher that is already running causes no owner change, so the first registration has to
    // be started by hand.
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher()
{
    // Nothing here waits on the bus: the launch goes on while the watcher answers, and the host state (with
    // `onHostChanged`) follows the answers. A registration still under way when a new watcher appears is
    // superseded: only the answers of the latest one count.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // If round 1 is still waiting when a new watcher appears, that one becomes round 2, and the
    // answer to round 1 finds 1 != 2 and is ignored.
    const quint64 round = ++m_registrationRound;
    m_registering = true;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(watcherService), QLatin1String(watcherPath),
                                                       QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // After 3000 ms without an answer the call finishes with an error, so a silent watcher still
    // settles the round. As a child of the item the pending call dies with it, and the handler
    // cannot run on a destroyed item.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, round](QDBusPendingCallWatcher* w) {
        // Comes before the round check so that superseded calls are freed too, and is deferred
        // because the object is still emitting its signal.
        w->deleteLater();
        if (round != m_registrationRound)
            return;
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // These two errors mean that nobody owns the watcher's name, as on a desktop without a
            // tray. The distinction only changes the log text; each error settles the round as
            // having no host.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                qCInfo(lcWindows).noquote() << QStringLiteral("menubar: no tray host is registered (no StatusNotifierWatcher); the item is absent");
            else
                qCInfo(lcWindows).noquote() << QStringLiteral("menubar: the tray watcher refused the item: %1").arg(reply.errorMessage());
            settleRegistration(false);
            return;
        }
        askForHost(round);
    });
}

// Second step of a registration: a watcher can accept items while no host is there to draw them,
// so acceptance alone does not count as shown.
void StatusNotifierItem::askForHost(quint64 round)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage ask = QDBusMessage::createMethodCall(QLatin1String(watcherService), QLatin1String(watcherPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(ask, 3000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, round](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (round != m_registrationRound)
            return;
        const QDBusMessage answer = w->reply();
        // Properties.Get wraps its value in a variant, hence the double unwrapping. The checks run
        // left to right, so first() is not reached on an empty list, and an error or time-out
        // counts as no host.
        const bool host = answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
                          answer.arguments().first().value<QDBusVariant>().variant().toBool();
        qCInfo(lcWindows).noquote() << (host ? QStringLiteral("menubar: tray item registered; a tray host is registered")
                                             : QStringLiteral("menubar: tray item registered, but no tray host is registered; the item is absent"));
        settleRegistration(host);
    });
}

TrayPresence& TrayPresence::shared()
{
    static TrayPresence presence;
    return presence;
}

void TrayPresence::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Stored before the signal, so a slot that asks shown() already gets the new value.
    m_shown = shown;
    emit shownChanged(shown);
}

// The presence is shared by the process, so an item that was not published must answer false
// whatever the presence says.
bool StatusNotifierItem::hostRegistered() const { return m_published && TrayPresence::shared().shown(); }

void StatusNotifierItem::setHost(bool host)
{
    // Compared before setShown overwrites the old value; afterwards the two would always be equal.
    const bool changed = host != TrayPresence::shared().shown();
    TrayPresence::shared().setShown(host);
    if (changed && onHostChanged)
        onHostChanged(host);
}

// Ends a round. The flag is cleared before the callbacks run, and onHostChanged comes before
// onRegistrationSettled. The latter is called even when nothing changed: a first round that finds
// no host leaves the presence at false and reports only through it.
void StatusNotifierItem::settleRegistration(bool host)
{
    m_registering = false;
    setHost(host);
    if (onRegistrationSettled)
        onRegistrationSettled(host);
}

void StatusNotifierItem::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit m_adaptor->XAyatanaNewLabel(label, m_adaptor->labelGuide());
}

void StatusNotifierItem::setToolTip(const QString& text)
{
    if (text == m_toolTip)
        return;
    // NewToolTip carries no text and the host reads the property back, so the new text must be in
    // place before the signal.
    m_toolTip = text;
    emit m_adaptor->NewToolTip();
}

void StatusNotifierItem::setAttention(bool attention)
{
    if (attention == m_attention)
        return;
    m_attention = attention;
    emit m_adaptor->NewStatus(status());
}

void StatusNotifierItem::activated(int x, int y)
{
    // A position of (0, 0) is taken as the host giving none and is passed on as no value; (0, 5)
    // is still a real point.
    if (onActivate)
        onActivate(x == 0 && y == 0 ? std::nullopt : std::optional<QPoint>(QPoint(x, y)));
}

#include "StatusNotifierItem.moc"
