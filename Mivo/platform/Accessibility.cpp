// libatspi and GLib first: their headers use names (signals) that Qt defines as macros.
#include <atspi/atspi.h>

#include "platform/Accessibility.h"

#include "core/base/LogCategories.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

// libatspi holds one connection and one main context for the whole process: requests of every instance, from
// whichever thread, take turns under this lock (held for one request, bounded by the request time-out).
std::recursive_mutex& atspiLock()
{
    static std::recursive_mutex lock;
    return lock;
}
using AtspiGuard = std::lock_guard<std::recursive_mutex>;

QString takeText(gchar* text)
{
    if (!text)
        return {};
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

// One call to the session bus's accessibility launcher, waiting at most `timeoutMs`. A plain message rather
// than an interface object, which would first ask the launcher to describe itself with the bus's 25 s default.
QDBusMessage callBusLauncher(const QString& interface, const QString& method, const QVariantList& arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
}

// Clears a GError and answers whether there was one.
bool failed(GError*& error)
{
    if (!error)
        return false;
    g_clear_error(&error);
    return true;
}

class AtspiElement final : public AccessibleElement {
public:
    explicit AtspiElement(AtspiAccessible* object) : m_object(object) {} // takes the reference
    ~AtspiElement() override
    {
        const AtspiGuard guard(atspiLock());
        g_object_unref(m_object);
    }

    std::optional<QString> role() override
    {
        const AtspiGuard guard(atspiLock());
        GError* error = nullptr;
        gchar* name = atspi_accessible_get_role_name(m_object, &error);
        if (failed(error))
            return std::nullopt;
        return takeText(name);
    }
    std::optional<QString> name() override
    {
        const AtspiGuard guard(atspiLock());
        GError* error = nullptr;
        gchar* text = atspi_accessible_get_name(m_object, &error);
        if (failed(error))
            return std::nullopt;
        return takeText(text);
    }
    std::optional<QString> description() override
    {
        const AtspiGuard guard(atspiLock());
        GError* error = nullptr;
        gchar* text = atspi_accessible_get_description(m_object, &error);
        if (failed(error))
            return std::nullopt;
        return takeText(text);
    }
    std::optional<std::map<QString, QString>> attributes() override
    {
        const AtspiGuard guard(atspiLock());
        GError* error = nullptr;
        GHashTable* table = atspi_accessible_get_attributes(m_object, &error);
        if (failed(error) || !table)
            return std::nullopt;
        std::map<QString, QString> out;
        GHashTableIter it;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&it, table);
        while (g_hash_table_iter_next(&it, &key, &value))
            out[QString::fromUtf8(static_cast<const char*>(key))] = QString::fromUtf8(static_cast<const char*>(value));
        g_hash_table_unref(table);
        return out;
    }
    QStringList states() override
    {
        const AtspiGuard guard(atspiLock());
        QStringList out;
        AtspiStateSet* set = atspi_accessible_get_state_set(m_object);
        if (!set)
            return out;
        GArray* states = atspi_state_set_get_states(set);
        auto* enumClass = static_cast<GEnumClass*>(g_type_class_ref(atspi_state_type_get_type()));
        for (guint i = 0; states && i < states->len; ++i) {
            const GEnumValue* v = g_enum_get_value(enumClass, g_array_index(states, AtspiStateType, i));
            if (v)
                out.append(QString::fromUtf8(v->value_nick));
        }
        g_type_class_unref(enumClass);
        if (states)
            g_array_free(states, TRUE);
        g_object_unref(set);
        return out;
    }
    std::optional<QRect> extents() override
    {
        const AtspiGuard guard(atspiLock());
        AtspiComponent* component = atspi_accessible_get_component_iface(m_object);
        if (!component)
            return std::nullopt;
        GError* error = nullptr;
        AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        if (failed(error) || !r)
            return std::nullopt;
        const QRect out(r->x, r->y, r->width, r->height);
        g_boxed_free(ATSPI_TYPE_RECT, r);
        return out;
    }
    std::optional<QString> text() override
    {
        const AtspiGuard guard(atspiLock());
        AtspiText* text = atspi_accessible_get_text_iface(m_object);
        if (!text)
            return std::nullopt;
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(text, &error);
        std::optional<QString> out;
        if (!failed(error)) {
            gchar* value = atspi_text_get_text(text, 0, count, &error);
            if (!failed(error))
                out = takeText(value);
        }
        g_object_unref(text);
        return out;
    }
    std::optional<QString> documentAddress() override
    {
        const AtspiGuard guard(atspiLock());
        AtspiDocument* document = atspi_accessible_get_document_iface(m_object);
        if (!document)
            return std::nullopt;
        std::optional<QString> out;
        // Browsers name the page's address differently: "DocURL" (Gecko), "URI" (Chromium).
        for (const char* key : {"DocURL", "URI"}) {
            GError* error = nullptr;
            gchar* value = atspi_document_get_document_attribute_value(document, const_cast<gchar*>(key), &error);
            if (failed(error))
                continue;
            const QString address = takeText(value);
            if (!address.isEmpty()) {
                out = address;
                break;
            }
        }
        g_object_unref(document);
        return out;
    }
    std::optional<std::vector<AccessibleRef>> children() override
    {
        const AtspiGuard guard(atspiLock());
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(m_object, &error);
        if (failed(error) || count < 0)
            return std::nullopt;
        std::vector<AccessibleRef> out;
        out.reserve(count);
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(m_object, i, &error);
            if (failed(error) || !child)
                continue;
            out.push_back(std::make_shared<AtspiElement>(child));
        }
        return out;
    }

private:
    AtspiAccessible* m_object;
};

} // namespace

// The process's one libatspi start: its own main context, so that its messages are dispatched only while a
// request of ours runs, never by the application's main loop. -1 unavailable, 1 running.
struct AtspiAccessibility::Context {
    GMainContext* main = nullptr;
    int started = 0;
};

namespace {
AtspiAccessibility::Context& processContext()
{
    static AtspiAccessibility::Context context;
    return context;
}
} // namespace

AtspiAccessibility::AtspiAccessibility(AtspiOptions options) : m_options(options) {}

// libatspi keeps its connection and context for the process (it cannot be started twice).
AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::ensureStarted()
{
    if (m_started != 0)
        return m_started > 0;
    m_started = -1;
    const AtspiGuard guard(atspiLock());
    Context& process = processContext();
    if (process.started != 0) {
        m_started = process.started;
        return m_started > 0;
    }
    process.started = -1;
    // Without an accessibility bus libatspi warns and every request fails slowly: ask the session bus first.
    if (!QDBusConnection::sessionBus().isConnected())
        return false;
    const QDBusMessage address = callBusLauncher(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {},
                                                 m_options.requestTimeoutMs * 4);
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty() ||
        address.arguments().constFirst().toString().isEmpty()) {
        qCInfo(lcCall).noquote() << QStringLiteral("no accessibility bus — meeting pages are judged by audio alone");
        return false;
    }
    process.main = g_main_context_new();
    atspi_set_main_context(process.main);
    if (atspi_init() > 1)
        return false;
    // The first start sets the time-out for the process.
    atspi_set_timeout(m_options.requestTimeoutMs, m_options.requestTimeoutMs);
    process.started = 1;
    m_started = 1;
    return true;
}

bool AtspiAccessibility::available() { return ensureStarted(); }

std::optional<std::vector<AccessibleRef>> AtspiAccessibility::windows(qint64 pid)
{
    if (!ensureStarted() || pid <= 0)
        return std::nullopt;
    const AtspiGuard guard(atspiLock());
    // Drain what arrived since the last request (registry notices); nothing waits. Bounded: a page that keeps
    // changing keeps the queue from ever running dry.
    for (int i = 0; i < 64 && g_main_context_iteration(processContext().main, FALSE); ++i) {
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return std::nullopt;
    std::optional<std::vector<AccessibleRef>> out;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    for (gint i = 0; !failed(error) && i < count && !out; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (failed(error) || !app)
            continue;
        const guint appPid = atspi_accessible_get_process_id(app, &error);
        if (!failed(error) && qint64(appPid) == pid) {
            // Every read goes to the application: nothing here keeps the cache current between polls.
            atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
            out = AtspiElement(static_cast<AtspiAccessible*>(g_object_ref(app))).children();
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return out;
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

bool AccessibilitySwitch::enable()
{
    const QDBusMessage current = callBusLauncher(
        kProperties, QStringLiteral("Get"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")}, kSwitchTimeoutMs);
    if (current.type() != QDBusMessage::ReplyMessage || current.arguments().isEmpty())
        return false;
    const bool on = qvariant_cast<QDBusVariant>(current.arguments().constFirst()).variant().toBool();
    {
        const std::lock_guard guard(m_mutex);
        if (!m_previous)
            m_previous = on;
    }
    if (!on)
        setEnabled(true);
    return true;
}

void AccessibilitySwitch::restore()
{
    std::optional<bool> previous;
    {
        const std::lock_guard guard(m_mutex);
        previous.swap(m_previous);
    }
    if (!previous || *previous)
        return; // never turned on by us, or on before: nothing of ours to undo
    setEnabled(false);
}
