// libatspi only for the names of its states (no connection of its): its headers first, they use a name (signals)
// that Qt defines as a macro, which is set aside around them too (a batch of sources may have read Qt's already).
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "platform/Accessibility.h"

#include "base/LogCategories.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atomic>

namespace {

// One call to the session bus's accessibility launcher, waiting at most `timeoutMs`. A plain message rather
// than an interface object, which would first ask the launcher to describe itself with the bus's 25 s default.
QDBusMessage callBusLauncher(const QString& interface, const QString& method, const QVariantList& arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
}

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// The accessibility bus, reached with plain method calls. libatspi is not used for requests: while it waits for
// one reply it dispatches whatever else arrived, and a page that keeps changing sends state notices whose handlers
// make requests of their own inside that dispatch, which libdbus cannot nest (the tick hangs for good). Here every
// request is one blocking call with its own time-out, nothing subscribes to notices, and any thread may call.
struct Bus {
    QDBusConnection connection{QStringLiteral("mivo-accessibility-unset")};
    int timeoutMs = 250;

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusMessage reply = connection.call(message, QDBus::Block, timeoutMs);
        return reply;
    }
};

std::optional<QVariant> firstArgument(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

// An a(so) reply: the elements (bus name and object path) it lists.
std::optional<std::vector<std::pair<QString, QString>>> references(const QDBusMessage& reply)
{
    const auto first = firstArgument(reply);
    if (!first || !first->canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = first->value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(so)"))
        return std::nullopt;
    std::vector<std::pair<QString, QString>> out;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        out.emplace_back(service, path.path());
    }
    argument.endArray();
    return out;
}

class BusElement final : public AccessibleElement {
public:
    BusElement(std::shared_ptr<const Bus> bus, QString service, QString path)
        : m_bus(std::move(bus)), m_service(std::move(service)), m_path(std::move(path))
    {
    }

    std::optional<QString> role() override { return string(call(kAccessible, QStringLiteral("GetRoleName"))); }
    std::optional<QString> name() override { return property(QStringLiteral("Name")); }
    std::optional<QString> description() override { return property(QStringLiteral("Description")); }
    std::optional<std::map<QString, QString>> attributes() override
    {
        const auto first = firstArgument(call(kAccessible, QStringLiteral("GetAttributes")));
        if (!first || !first->canConvert<QDBusArgument>())
            return std::nullopt;
        const QDBusArgument argument = first->value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{ss}"))
            return std::nullopt;
        std::map<QString, QString> out;
        argument.beginMap();
        while (!argument.atEnd()) {
            QString key;
            QString value;
            argument.beginMapEntry();
            argument >> key >> value;
            argument.endMapEntry();
            out[key] = value;
        }
        argument.endMap();
        return out;
    }
    QStringList states() override
    {
        QStringList out;
        const auto first = firstArgument(call(kAccessible, QStringLiteral("GetState")));
        if (!first || !first->canConvert<QDBusArgument>())
            return out;
        const QDBusArgument argument = first->value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("au"))
            return out;
        QList<uint> words;
        argument >> words;
        // Bit n of the words is state n, named as libatspi names its state values.
        auto* names = static_cast<GEnumClass*>(g_type_class_ref(atspi_state_type_get_type()));
        for (int w = 0; w < words.size(); ++w)
            for (int bit = 0; bit < 32; ++bit)
                if (words[w] & (1u << bit))
                    if (const GEnumValue* v = g_enum_get_value(names, w * 32 + bit))
                        out.append(QString::fromUtf8(v->value_nick));
        g_type_class_unref(names);
        return out;
    }
    std::optional<QRect> extents() override
    {
        // Screen coordinates (0).
        const auto first = firstArgument(
            call(QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))}));
        if (!first || !first->canConvert<QDBusArgument>())
            return std::nullopt;
        const QDBusArgument argument = first->value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("(iiii)"))
            return std::nullopt;
        int x = 0, y = 0, width = 0, height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        return QRect(x, y, width, height);
    }
    std::optional<QString> text() override
    {
        // From the first character to the end (-1).
        return string(call(QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1}));
    }
    std::optional<QString> documentAddress() override
    {
        // Browsers name the page's address differently: "DocURL" (Gecko), "URI" (Chromium).
        for (const char* key : {"DocURL", "URI"}) {
            const auto value = string(call(QStringLiteral("org.a11y.atspi.Document"), QStringLiteral("GetAttributeValue"),
                                           {QString::fromLatin1(key)}));
            if (value && !value->isEmpty())
                return value;
        }
        return std::nullopt;
    }
    std::optional<std::vector<AccessibleRef>> children() override
    {
        const auto listed = references(call(kAccessible, QStringLiteral("GetChildren")));
        if (!listed)
            return std::nullopt;
        std::vector<AccessibleRef> out;
        out.reserve(listed->size());
        for (const auto& [service, path] : *listed)
            if (!service.isEmpty() && path != QLatin1String("/org/a11y/atspi/null"))
                out.push_back(std::make_shared<BusElement>(m_bus, service, path));
        return out;
    }

private:
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {}) const
    {
        return m_bus->call(m_service, m_path, interface, method, arguments);
    }
    static std::optional<QString> string(const QDBusMessage& reply)
    {
        const auto first = firstArgument(reply);
        if (!first || first->typeId() != QMetaType::QString)
            return std::nullopt;
        return first->toString();
    }
    std::optional<QString> property(const QString& name) const
    {
        const auto first = firstArgument(m_bus->call(m_service, m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"), {kAccessible, name}));
        if (!first || !first->canConvert<QDBusVariant>())
            return std::nullopt;
        const QVariant value = qvariant_cast<QDBusVariant>(*first).variant();
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }

    std::shared_ptr<const Bus> m_bus;
    QString m_service;
    QString m_path;
};

// The process's one connection to the accessibility bus, made on first use; null when there is no such bus.
std::shared_ptr<const Bus> processBus(int timeoutMs)
{
    static std::mutex mutex;
    static std::shared_ptr<const Bus> bus;
    static bool tried = false;
    const std::lock_guard guard(mutex);
    if (tried)
        return bus;
    tried = true;
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    const QDBusMessage address =
        callBusLauncher(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {}, timeoutMs * 4);
    const auto value = firstArgument(address);
    if (!value || value->toString().isEmpty()) {
        qCInfo(lcCall).noquote() << QStringLiteral("no accessibility bus — meeting pages are judged by audio alone");
        return nullptr;
    }
    auto made = std::make_shared<Bus>();
    made->connection = QDBusConnection::connectToBus(value->toString(), QStringLiteral("mivo-accessibility"));
    made->timeoutMs = timeoutMs;
    if (!made->connection.isConnected()) {
        qCInfo(lcCall).noquote() << QStringLiteral("the accessibility bus does not answer (%1) — meeting pages are judged by audio alone")
                                        .arg(made->connection.lastError().message());
        return nullptr;
    }
    bus = std::move(made);
    return bus;
}

} // namespace

AtspiAccessibility::AtspiAccessibility(AtspiOptions options) : m_options(options) {}

// The connection stays for the process: other instances use it too.
AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::ensureStarted()
{
    if (m_started != 0)
        return m_started > 0;
    m_started = processBus(m_options.requestTimeoutMs) ? 1 : -1;
    return m_started > 0;
}

bool AtspiAccessibility::available() { return ensureStarted(); }

std::optional<std::vector<AccessibleRef>> AtspiAccessibility::windows(qint64 pid)
{
    if (!ensureStarted() || pid <= 0)
        return std::nullopt;
    const std::shared_ptr<const Bus> shared = processBus(m_options.requestTimeoutMs);
    // This instance's time-out, on the process's connection.
    auto bus = std::make_shared<Bus>(*shared);
    bus->timeoutMs = m_options.requestTimeoutMs;
    const auto apps = references(bus->call(QStringLiteral("org.a11y.atspi.Registry"), kRootPath, kAccessible,
                                           QStringLiteral("GetChildren")));
    if (!apps)
        return std::nullopt;
    for (const auto& [service, path] : *apps) {
        const auto appPid = firstArgument(bus->call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("GetConnectionUnixProcessID"), {service}));
        if (appPid && appPid->toLongLong() == pid)
            return BusElement(bus, service, path).children();
    }
    return std::nullopt;
}

namespace {
constexpr int kSwitchTimeoutMs = 1000;
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

bool setEnabled(bool on)
{
    const QDBusMessage reply =
        callBusLauncher(kProperties, QStringLiteral("Set"),
                        {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(on))},
                        kSwitchTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}
} // namespace

struct AccessibilitySwitch::Claim {
    std::mutex mutex; // never held across a call
    bool turnedOn = false;    // this switch turned the setting on (it was off)
    bool changedSince = false; // a change of the setting was heard after that, or the user asked for it
    quint64 asksWhenTurnedOn = 0;
};

namespace {
// Every `turnOn` (the user asking for accessibility) counts, so a switch sees that the user wants it on.
std::atomic<quint64> g_userAsks{0};

// Hears the launcher's change notices of IsEnabled. A notice that it went off, after the switch turned it on,
// is somebody else's change (the switch's own change only turns it on).
class SwitchListener final : public QObject {
    Q_OBJECT
public:
    explicit SwitchListener(std::shared_ptr<AccessibilitySwitch::Claim> claim) : m_claim(std::move(claim))
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            bus.connect(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), kProperties,
                        QStringLiteral("PropertiesChanged"), this, SLOT(changed(QDBusMessage)));
    }

public slots:
    void changed(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String("org.a11y.Status"))
            return;
        const QVariantMap values = qdbus_cast<QVariantMap>(arguments.at(1));
        const auto enabled = values.constFind(QStringLiteral("IsEnabled"));
        if (enabled == values.constEnd() || enabled->toBool())
            return;
        const std::lock_guard guard(m_claim->mutex);
        if (m_claim->turnedOn)
            m_claim->changedSince = true;
    }

private:
    std::shared_ptr<AccessibilitySwitch::Claim> m_claim;
};
} // namespace

AccessibilitySwitch::AccessibilitySwitch()
    : m_claim(std::make_shared<Claim>()), m_listener(new SwitchListener(m_claim))
{
}

AccessibilitySwitch::~AccessibilitySwitch()
{
    restore();
    // The last owner may let go on a worker thread: the listener goes on its own thread.
    m_listener->deleteLater();
}

std::optional<bool> AccessibilitySwitch::current()
{
    const QDBusMessage reply = callBusLauncher(
        kProperties, QStringLiteral("Get"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")}, kSwitchTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

bool AccessibilitySwitch::turnOn()
{
    ++g_userAsks;
    return current().has_value() && setEnabled(true);
}

bool AccessibilitySwitch::enable()
{
    const std::optional<bool> now = current();
    if (!now)
        return false;
    if (*now)
        return true; // on already: somebody else's, never ours to turn off
    {
        const std::lock_guard guard(m_claim->mutex);
        if (m_claim->turnedOn)
            return true;
    }
    if (!setEnabled(true))
        return true;
    const std::lock_guard guard(m_claim->mutex);
    m_claim->turnedOn = true;
    m_claim->changedSince = false;
    m_claim->asksWhenTurnedOn = g_userAsks;
    return true;
}

bool AccessibilitySwitch::ownsTheSetting() const
{
    const std::lock_guard guard(m_claim->mutex);
    return m_claim->turnedOn && !m_claim->changedSince && g_userAsks == m_claim->asksWhenTurnedOn;
}

void AccessibilitySwitch::restore()
{
    const bool ours = ownsTheSetting();
    {
        const std::lock_guard guard(m_claim->mutex);
        m_claim->turnedOn = false;
    }
    if (!ours) {
        return; // never turned on by us, on before, or changed by the user since: nothing of ours to undo
    }
    // Off already (somebody switched it off): nothing to undo either.
    if (current().value_or(false))
        setEnabled(false);
}

#include "Accessibility.moc"
