// Evolution Data Server and GLib first: their headers use a name (signals) that Qt defines as a macro, which is set
// aside around them too, for a batch of sources compiled together may have read Qt's headers already.
#pragma push_macro("signals")
#undef signals
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#pragma pop_macro("signals")

#include "platform/DesktopCalendar.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"

#include <QSet>
#include <QTimer>
#include <functional>
#include <map>

namespace {

QString takeText(gchar* text)
{
    if (!text)
        return {};
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

std::optional<QString> optionalText(const gchar* text)
{
    if (!text || !*text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

QString errorText(GError* error)
{
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("The calendar did not answer.");
    if (error)
        g_error_free(error);
    return text;
}

// A calendar time as a point in time: date-only values are the start of that day in the local zone; floating
// times are local times; zoned and UTC times convert exactly.
QDateTime pointInTime(ICalTime* t, ICalTimezone* fallbackZone)
{
    if (!t)
        return {};
    if (i_cal_time_is_date(t))
        return QDate(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t)).startOfDay();
    ICalTimezone* zone = i_cal_time_is_utc(t) ? i_cal_timezone_get_utc_timezone() : i_cal_time_get_timezone(t);
    if (!zone)
        zone = fallbackZone;
    if (!zone) {
        return QDateTime(QDate(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t)),
                         QTime(i_cal_time_get_hour(t), i_cal_time_get_minute(t), i_cal_time_get_second(t)));
    }
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(i_cal_time_as_timet_with_zone(t, zone)));
}

DesktopParticipant::Status statusOf(ICalParameterPartstat partstat)
{
    switch (partstat) {
    case I_CAL_PARTSTAT_NEEDSACTION: return DesktopParticipant::Status::pending;
    case I_CAL_PARTSTAT_ACCEPTED: return DesktopParticipant::Status::accepted;
    case I_CAL_PARTSTAT_DECLINED: return DesktopParticipant::Status::declined;
    case I_CAL_PARTSTAT_TENTATIVE: return DesktopParticipant::Status::tentative;
    case I_CAL_PARTSTAT_DELEGATED: return DesktopParticipant::Status::delegated;
    case I_CAL_PARTSTAT_COMPLETED: return DesktopParticipant::Status::completed;
    case I_CAL_PARTSTAT_INPROCESS: return DesktopParticipant::Status::inProcess;
    default: return DesktopParticipant::Status::unknown;
    }
}

// The bare address of a calendar address ("mailto:" dropped), lower-cased, for comparing with the user's own.
QString bareAddress(const QString& address)
{
    QString a = address;
    if (a.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
        a = a.mid(7);
    return a.toLower();
}

} // namespace

struct EdsCalendar::Private {
    ESourceRegistry* registry = nullptr;
    struct Calendar {
        ECalClient* client = nullptr;
        ECalClientView* view = nullptr;
        QString color;
        QSet<QString> ownAddresses;
        bool died = false; // its backend went away: opened afresh at the next reset
    };
    std::map<QString, Calendar> calendars; // by source uid
    QSet<QString> opening;                 // calendars whose connection is under way
    QSet<QString> loading;                 // opened calendars whose view has not reported its first complete set
    GCancellable* cancellable = g_cancellable_new();
    QSet<QString> identities;              // the user's addresses from the mail identities, lower-case
    std::vector<gulong> registrySignals;

    ~Private()
    {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        clear(true);
    }

    void clear(bool withRegistry)
    {
        for (auto& [uid, c] : calendars) {
            if (c.view) {
                g_signal_handlers_disconnect_matched(c.view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, owner);
                e_cal_client_view_stop(c.view, nullptr);
                g_object_unref(c.view);
            }
            if (c.client) {
                g_signal_handlers_disconnect_matched(c.client, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, owner);
                g_object_unref(c.client);
            }
        }
        calendars.clear();
        if (withRegistry && registry) {
            for (gulong id : registrySignals)
                g_signal_handler_disconnect(registry, id);
            registrySignals.clear();
            g_object_unref(registry);
            registry = nullptr;
        }
    }

    EdsCalendar* owner = nullptr;
};

namespace {

void viewChanged(ECalClientView*, gpointer, gpointer data) { static_cast<EdsCalendar*>(data)->noteChange(); }
void viewComplete(ECalClientView* view, const GError*, gpointer data) { static_cast<EdsCalendar*>(data)->viewCompleted(view); }
void backendDied(EClient* client, gpointer data) { static_cast<EdsCalendar*>(data)->clientDied(client); }

struct Opening {
    EdsCalendar* owner;
    QString uid;
    QString color;
    QString name;
    GCancellable* cancellable; // a reference of its own: the owner may be gone when the answer comes
};

void opened(GObject*, GAsyncResult* result, gpointer data)
{
    auto* o = static_cast<Opening*>(data);
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_finish(result, &error);
    if (g_cancellable_is_cancelled(o->cancellable)) {
        if (client)
            g_object_unref(client);
        if (error)
            g_error_free(error);
    } else {
        o->owner->calendarOpened(o->uid, o->color, o->name, client, error);
    }
    g_object_unref(o->cancellable);
    delete o;
}
void registryChanged(ESourceRegistry*, ESource*, gpointer data) { static_cast<EdsCalendar*>(data)->noteChange(); }

struct ViewOpening {
    EdsCalendar* owner;
    QString uid;
    ECalClient* client;        // a reference of its own, to tell whether the calendar was opened again meanwhile
    GCancellable* cancellable; // a reference of its own: the owner may be gone when the answer comes
};

void viewMade(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* o = static_cast<ViewOpening*>(data);
    ECalClientView* view = nullptr;
    GError* error = nullptr;
    if (!e_cal_client_get_view_finish(E_CAL_CLIENT(source), result, &view, &error))
        view = nullptr;
    if (error)
        g_error_free(error);
    if (g_cancellable_is_cancelled(o->cancellable)) {
        if (view)
            g_object_unref(view);
    } else {
        o->owner->viewOpened(o->uid, o->client, view);
    }
    g_object_unref(o->client);
    g_object_unref(o->cancellable);
    delete o;
}

struct InstanceContext {
    const EdsCalendar::Private::Calendar* calendar;
    QString calendarId;
    const QSet<QString>* identities;
    std::vector<DesktopEvent>* out;
    ICalTimezone* zone;
};

DesktopEvent describe(ECalComponent* comp, ICalTime* instanceStart, ICalTime* instanceEnd,
                      const InstanceContext& ctx)
{
    DesktopEvent e;
    e.identifier = QString::fromUtf8(e_cal_component_get_uid(comp));
    e.calendarId = ctx.calendarId;
    e.color = ctx.calendar->color.isEmpty() ? std::nullopt : std::optional<QString>(ctx.calendar->color);
    if (ECalComponentText* summary = e_cal_component_get_summary(comp)) {
        e.title = optionalText(e_cal_component_text_get_value(summary));
        e_cal_component_text_free(summary);
    }
    e.start = pointInTime(instanceStart, ctx.zone);
    e.end = instanceEnd ? pointInTime(instanceEnd, ctx.zone) : e.start;
    e.allDay = instanceStart && i_cal_time_is_date(instanceStart);
    e.cancelled = e_cal_component_get_status(comp) == I_CAL_STATUS_CANCELLED;
    const bool repeats = e_cal_component_has_recurrences(comp);
    const bool detached = e_cal_component_is_instance(comp);
    e.recurring = repeats || detached;
    if (detached) {
        if (ECalComponentRange* rid = e_cal_component_get_recurid(comp)) {
            if (ECalComponentDateTime* dt = e_cal_component_range_get_datetime(rid))
                e.occurrenceDate = pointInTime(e_cal_component_datetime_get_value(dt), ctx.zone);
            e_cal_component_range_free(rid);
        }
        e.recurrenceKey = takeText(e_cal_component_get_recurid_as_string(comp));
    } else if (repeats) {
        e.occurrenceDate = e.start;
        ICalTime* utc = i_cal_time_convert_to_zone(instanceStart, i_cal_timezone_get_utc_timezone());
        e.recurrenceKey = takeText(i_cal_time_as_ical_string(utc));
        g_object_unref(utc);
    }
    if (gchar* url = e_cal_component_get_url(comp))
        e.url = optionalText(url), g_free(url);
    if (gchar* location = e_cal_component_get_location(comp))
        e.location = optionalText(location), g_free(location);
    if (GSList* descriptions = e_cal_component_get_descriptions(comp)) {
        QStringList parts;
        for (GSList* l = descriptions; l; l = l->next)
            if (const gchar* v = e_cal_component_text_get_value(static_cast<ECalComponentText*>(l->data)))
                parts.append(QString::fromUtf8(v));
        g_slist_free_full(descriptions, reinterpret_cast<GDestroyNotify>(e_cal_component_text_free));
        const QString notes = parts.join(QLatin1Char('\n'));
        if (!notes.isEmpty())
            e.notes = notes;
    }
    const auto isMe = [&ctx](const QString& address) {
        const QString bare = bareAddress(address);
        return !bare.isEmpty() && (ctx.identities->contains(bare) || ctx.calendar->ownAddresses.contains(bare));
    };
    if (GSList* attendees = e_cal_component_get_attendees(comp)) {
        for (GSList* l = attendees; l; l = l->next) {
            auto* a = static_cast<ECalComponentAttendee*>(l->data);
            DesktopParticipant p;
            p.address = QString::fromUtf8(e_cal_component_attendee_get_value(a));
            p.name = optionalText(e_cal_component_attendee_get_cn(a));
            p.status = statusOf(e_cal_component_attendee_get_partstat(a));
            p.isCurrentUser = isMe(p.address);
            e.participants.push_back(std::move(p));
        }
        g_slist_free_full(attendees, reinterpret_cast<GDestroyNotify>(e_cal_component_attendee_free));
    }
    if (ECalComponentOrganizer* o = e_cal_component_get_organizer(comp)) {
        DesktopParticipant p;
        p.address = QString::fromUtf8(e_cal_component_organizer_get_value(o));
        p.name = optionalText(e_cal_component_organizer_get_cn(o));
        p.isCurrentUser = isMe(p.address);
        if (!p.address.isEmpty() || p.name)
            e.organizer = std::move(p);
        e_cal_component_organizer_free(o);
    }
    return e;
}

gboolean addInstance(ICalComponent* icomp, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**)
{
    auto* ctx = static_cast<InstanceContext*>(data);
    ECalComponent* comp = e_cal_component_new_from_icalcomponent(i_cal_component_clone(icomp));
    if (!comp)
        return TRUE;
    ctx->out->push_back(describe(comp, start, end, *ctx));
    g_object_unref(comp);
    return TRUE;
}

} // namespace

namespace {
// Lets go of one calendar's client and view, with every handler that points at `owner`.
void dropCalendar(EdsCalendar::Private::Calendar& c, EdsCalendar* owner)
{
    void* const self = owner;
    if (c.view) {
        g_signal_handlers_disconnect_matched(c.view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, self);
        if (!c.died)
            e_cal_client_view_stop(c.view, nullptr);
        g_object_unref(c.view);
    }
    if (c.client) {
        g_signal_handlers_disconnect_matched(c.client, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, self);
        g_object_unref(c.client);
    }
    c = {};
}
} // namespace

EdsCalendar::EdsCalendar() : EdsCalendar(Options{}) {}

EdsCalendar::EdsCalendar(Options options, QObject* parent)
    : DesktopCalendar(parent), m_options(options), d(std::make_unique<Private>())
{
    d->owner = this;
    connectRegistry();
}

EdsCalendar::~EdsCalendar() = default;

void EdsCalendar::noteChange()
{
    // One signal for a burst of view notifications.
    if (m_changePending)
        return;
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        emit changed();
    });
}

void EdsCalendar::clientDied(void* client)
{
    for (auto& [uid, c] : d->calendars)
        if (static_cast<void*>(c.client) == client && !c.died) {
            c.died = true;
            qCInfo(lcCalendar).noquote() << QStringLiteral("a calendar's service went away — it is opened again");
        }
    noteChange();
}

void EdsCalendar::calendarOpened(const QString& uid, const QString& color, const QString& name, void* opened,
                                 void* failure)
{
    d->opening.remove(uid);
    auto* client = static_cast<EClient*>(opened);
    if (!client) {
        qCInfo(lcCalendar).noquote() << QStringLiteral("could not open the calendar %1 — %2")
                                                 .arg(name, errorText(static_cast<GError*>(failure)));
        // The opening ended all the same: whoever waits for the calendars to open reads them again.
        noteChange();
        return;
    }
    if (failure)
        g_error_free(static_cast<GError*>(failure));
    Private::Calendar c;
    c.client = E_CAL_CLIENT(client);
    g_signal_connect(client, "backend-died", G_CALLBACK(backendDied), this);
    c.color = color;
    gchar* own = nullptr;
    if (e_client_get_backend_property_sync(client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &own, nullptr, nullptr)) {
        for (const QString& a : takeText(own).split(QLatin1Char(','), Qt::SkipEmptyParts))
            c.ownAddresses.insert(bareAddress(a.trimmed()));
    }
    // The view is asked for in the background: its answer is a round trip to the calendar service, which this
    // thread would otherwise wait for. Until its first complete set the calendar counts as loading.
    d->loading.insert(uid);
    e_cal_client_get_view(c.client, "#t", d->cancellable, viewMade,
                          new ViewOpening{this, uid, static_cast<ECalClient*>(g_object_ref(c.client)),
                                          static_cast<GCancellable*>(g_object_ref(d->cancellable))});
    if (auto it = d->calendars.find(uid); it != d->calendars.end()) {
        dropCalendar(it->second, this);
        d->calendars.erase(it);
    }
    d->calendars.emplace(uid, c);
    noteChange();
}

void EdsCalendar::viewOpened(const QString& uid, void* client, void* opened)
{
    auto* view = static_cast<ECalClientView*>(opened);
    const auto it = d->calendars.find(uid);
    // Dropped, or opened again, meanwhile: the newer opening asked for a view of its own.
    if (it == d->calendars.end() || static_cast<void*>(it->second.client) != client || it->second.view) {
        if (view)
            g_object_unref(view);
        return;
    }
    if (!view) {
        d->loading.remove(uid);
        noteChange();
        return;
    }
    for (const char* signal : {"objects-added", "objects-modified", "objects-removed"})
        g_signal_connect(view, signal, G_CALLBACK(viewChanged), this);
    // Until the view's first complete set the backend may still be loading: a read then misses events.
    g_signal_connect(view, "complete", G_CALLBACK(viewComplete), this);
    // Started on a worker: the start is a round trip to the calendar service, which a service that hangs would
    // hold this thread in. The worker has no main context of its own, so the view reports from the default one,
    // which this thread runs. The task keeps the view alive until the start returned.
    GTask* task = g_task_new(view, nullptr, nullptr, nullptr);
    g_task_run_in_thread(task, [](GTask* started, gpointer source, gpointer, GCancellable*) {
        e_cal_client_view_start(E_CAL_CLIENT_VIEW(source), nullptr);
        g_task_return_boolean(started, TRUE);
    });
    g_object_unref(task);
    it->second.view = view;
}

void EdsCalendar::viewCompleted(void* view)
{
    for (const auto& [uid, c] : d->calendars)
        if (static_cast<void*>(c.view) == view && d->loading.remove(uid))
            noteChange();
}

bool EdsCalendar::opening() const { return !d->opening.isEmpty() || !d->loading.isEmpty(); }

void EdsCalendar::connectRegistry()
{
    GError* error = nullptr;
    d->registry = e_source_registry_new_sync(nullptr, &error);
    if (!d->registry) {
        m_access = Access::denied;
        qCInfo(lcCalendar).noquote() << QStringLiteral("the calendar services do not answer — ") + errorText(error);
        return;
    }
    m_access = Access::fullAccess;
    for (const char* name : {"source-added", "source-removed", "source-changed", "source-enabled", "source-disabled"})
        d->registrySignals.push_back(g_signal_connect(d->registry, name, G_CALLBACK(registryChanged), this));
    connectClients();
}

void EdsCalendar::connectClients()
{
    d->identities.clear();
    GList* identities = e_source_registry_list_enabled(d->registry, E_SOURCE_EXTENSION_MAIL_IDENTITY);
    for (GList* l = identities; l; l = l->next) {
        auto* ext = static_cast<ESourceMailIdentity*>(
            e_source_get_extension(E_SOURCE(l->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        if (const gchar* address = e_source_mail_identity_get_address(ext); address && *address)
            d->identities.insert(QString::fromUtf8(address).toLower());
    }
    g_list_free_full(identities, g_object_unref);

    QSet<QString> present;
    GList* sources = e_source_registry_list_enabled(d->registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* l = sources; l; l = l->next) {
        ESource* source = E_SOURCE(l->data);
        const QString uid = QString::fromUtf8(e_source_get_uid(source));
        auto* backend = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        // The birthdays calendar made from the address books holds only all-day events and opens only once the
        // address books answered; no meeting comes from it.
        if (qstrcmp(e_source_backend_get_backend_name(backend), "contacts") == 0)
            continue;
        present.insert(uid);
        auto* selectable = static_cast<ESourceSelectable*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        const QString color = QString::fromUtf8(e_source_selectable_get_color(selectable));
        if (auto it = d->calendars.find(uid); it != d->calendars.end()) {
            if (!it->second.died) {
                it->second.color = color;
                continue;
            }
            dropCalendar(it->second, this);
            d->calendars.erase(it);
            d->loading.remove(uid);
        }
        if (d->opening.contains(uid))
            continue;
        d->opening.insert(uid);
        // Opened in the background: a calendar whose account is offline must not hold up the application.
        e_cal_client_connect(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, m_options.connectTimeoutSeconds, d->cancellable,
                             opened,
                             new Opening{this, uid, color, QString::fromUtf8(e_source_get_display_name(source)),
                                         static_cast<GCancellable*>(g_object_ref(d->cancellable))});
    }
    g_list_free_full(sources, g_object_unref);
    for (auto it = d->calendars.begin(); it != d->calendars.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        dropCalendar(it->second, this);
        d->loading.remove(it->first);
        it = d->calendars.erase(it);
    }
}


bool EdsCalendar::requestAccess()
{
    if (!d->registry)
        connectRegistry();
    return m_access == Access::fullAccess;
}

void EdsCalendar::reset()
{
    if (d->registry)
        connectClients();
}

namespace {

// The occurrences overlapping [from, to) of the given calendars; safe on any thread, for the clients are the
// caller's references and the rest is read only.
template <typename Calendars>
std::vector<DesktopEvent> readInstances(const Calendars& calendars, const QSet<QString>& identities,
                                        const QDateTime& from, const QDateTime& to, GCancellable* cancellable)
{
    std::vector<DesktopEvent> out;
    ICalTimezone* local = e_cal_util_get_system_timezone();
    for (const auto& [uid, calendar] : calendars) {
        if (cancellable && g_cancellable_is_cancelled(cancellable))
            break;
        InstanceContext ctx{&calendar, uid, &identities, &out, local};
        e_cal_client_generate_instances_sync(calendar.client, static_cast<time_t>(from.toSecsSinceEpoch()),
                                             static_cast<time_t>(to.toSecsSinceEpoch()), cancellable, addInstance,
                                             &ctx);
    }
    // The ranges are half-open: an occurrence that ends when the range starts does not overlap it.
    std::erase_if(out, [&](const DesktopEvent& e) { return !(e.end > from || e.start >= from) || !(e.start < to); });
    return out;
}

// The event with that identifier as the first calendar holding it stores it (a repeating event as its first
// occurrence); safe on any thread as `readInstances` is.
template <typename Calendars>
std::vector<DesktopEvent> readStored(const Calendars& calendars, const QSet<QString>& identities,
                                     const QString& identifier, GCancellable* cancellable)
{
    std::vector<DesktopEvent> out;
    const QByteArray uid = identifier.toUtf8();
    ICalTimezone* local = e_cal_util_get_system_timezone();
    for (const auto& [calendarId, calendar] : calendars) {
        ICalComponent* icomp = nullptr;
        if (!e_cal_client_get_object_sync(calendar.client, uid.constData(), nullptr, &icomp, cancellable, nullptr)
            || !icomp)
            continue;
        InstanceContext ctx{&calendar, calendarId, &identities, &out, local};
        ICalTime* start = i_cal_component_get_dtstart(icomp);
        ICalTime* end = i_cal_component_get_dtend(icomp);
        addInstance(icomp, start, end, &ctx, nullptr, nullptr);
        if (start)
            g_object_unref(start);
        if (end)
            g_object_unref(end);
        g_object_unref(icomp);
        if (!out.empty())
            break;
    }
    return out;
}

// A read on a worker thread (the occurrences of a range, or one stored event by its identifier): copies of the
// calendars with references of their own to the clients, so that a calendar dropped or opened again meanwhile,
// or the store gone, leaves the read sound.
struct InstanceRead {
    EdsCalendar* owner;
    GCancellable* cancellable; // a reference of its own: the owner may be gone when the answer comes
    std::vector<std::pair<QString, EdsCalendar::Private::Calendar>> calendars;
    QSet<QString> identities;
    QDateTime from;
    QDateTime to;
    QString identifier; // set: the read of that one stored event
    std::function<void(std::vector<DesktopEvent>)> done;
    std::vector<DesktopEvent> out;

    ~InstanceRead()
    {
        for (auto& [uid, c] : calendars)
            g_object_unref(c.client);
        g_object_unref(cancellable);
    }
};

void readOnWorker(GTask* task, gpointer, gpointer data, GCancellable* cancellable)
{
    auto* read = static_cast<InstanceRead*>(data);
    read->out = read->identifier.isEmpty()
                    ? readInstances(read->calendars, read->identities, read->from, read->to, cancellable)
                    : readStored(read->calendars, read->identities, read->identifier, cancellable);
    g_task_return_boolean(task, TRUE);
}

void readDone(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<InstanceRead> read(static_cast<InstanceRead*>(data));
    g_task_propagate_boolean(G_TASK(result), nullptr);
    if (g_cancellable_is_cancelled(read->cancellable))
        return;
    read->owner->instancesRead(std::move(read->out), std::move(read->done));
}

} // namespace

namespace {

// Starts `read` on a worker, with copies of the store's calendars.
void startRead(InstanceRead* read, const std::map<QString, EdsCalendar::Private::Calendar>& calendars,
               GCancellable* cancellable)
{
    for (const auto& [uid, c] : calendars) {
        EdsCalendar::Private::Calendar copy;
        copy.client = static_cast<ECalClient*>(g_object_ref(c.client));
        copy.color = c.color;
        copy.ownAddresses = c.ownAddresses;
        read->calendars.emplace_back(uid, std::move(copy));
    }
    GTask* task = g_task_new(nullptr, cancellable, readDone, read);
    g_task_set_task_data(task, read, nullptr);
    g_task_run_in_thread(task, readOnWorker);
    g_object_unref(task);
}

} // namespace

void EdsCalendar::readEvents(const QDateTime& from, const QDateTime& to,
                             std::function<void(std::vector<DesktopEvent>)> done)
{
    if (m_access != Access::fullAccess || !(from < to) || d->calendars.empty()) {
        done({});
        return;
    }
    startRead(new InstanceRead{this, static_cast<GCancellable*>(g_object_ref(d->cancellable)), {}, d->identities,
                               from, to, {}, std::move(done), {}},
              d->calendars, d->cancellable);
}

void EdsCalendar::readEvent(const QString& identifier, std::function<void(std::optional<DesktopEvent>)> done)
{
    if (m_access != Access::fullAccess || identifier.isEmpty() || d->calendars.empty()) {
        done(std::nullopt);
        return;
    }
    auto first = [done = std::move(done)](std::vector<DesktopEvent> events) {
        done(events.empty() ? std::nullopt : std::optional<DesktopEvent>(std::move(events.front())));
    };
    startRead(new InstanceRead{this, static_cast<GCancellable*>(g_object_ref(d->cancellable)), {}, d->identities,
                               {}, {}, identifier, std::move(first), {}},
              d->calendars, d->cancellable);
}

void EdsCalendar::instancesRead(std::vector<DesktopEvent> events, std::function<void(std::vector<DesktopEvent>)> done)
{
    // A calendar dropped while it was read no longer has events.
    std::erase_if(events, [this](const DesktopEvent& e) { return d->calendars.count(e.calendarId) == 0; });
    done(std::move(events));
}

namespace {

// A removal on a worker: its own reference to the client, and the answer dropped once the store is gone.
struct Removal {
    ECalClient* client;
    GCancellable* cancellable; // a reference of its own: the owner may be gone when the answer comes
    QByteArray uid;
    QByteArray rid; // empty: the whole event
    std::function<void(std::optional<QString>)> done;
    std::optional<QString> error;

    ~Removal()
    {
        g_object_unref(client);
        g_object_unref(cancellable);
    }
};

void removeOnWorker(GTask* task, gpointer, gpointer data, GCancellable*)
{
    auto* r = static_cast<Removal*>(data);
    GError* error = nullptr;
    const bool one = !r->rid.isEmpty();
    // Not cancellable: a removal the service received is carried out whether or not anyone waits for it.
    if (!e_cal_client_remove_object_sync(r->client, r->uid.constData(), one ? r->rid.constData() : nullptr,
                                         one ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                         nullptr, &error))
        r->error = errorText(error);
    g_task_return_boolean(task, TRUE);
}

void removeDone(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Removal> r(static_cast<Removal*>(data));
    g_task_propagate_boolean(G_TASK(result), nullptr);
    if (!g_cancellable_is_cancelled(r->cancellable))
        r->done(std::move(r->error));
}

} // namespace

void EdsCalendar::removeOccurrence(const DesktopEvent& event, std::function<void(std::optional<QString>)> done)
{
    auto it = d->calendars.find(event.calendarId);
    if (it == d->calendars.end()) {
        done(QStringLiteral("This calendar event changed. Refresh the calendar and try again."));
        return;
    }
    auto* removal = new Removal{static_cast<ECalClient*>(g_object_ref(it->second.client)),
                                static_cast<GCancellable*>(g_object_ref(d->cancellable)), event.identifier.toUtf8(),
                                event.recurrenceKey.toUtf8(), std::move(done), std::nullopt};
    GTask* task = g_task_new(nullptr, nullptr, removeDone, removal);
    g_task_set_task_data(task, removal, nullptr);
    g_task_run_in_thread(task, removeOnWorker);
    g_object_unref(task);
}

QString EdsCalendar::save(const NewDesktopEvent& event)
{
    const MivoError noCalendar(
        QStringLiteral("No writable calendar. Add an account in Settings → Online Accounts."));
    if (m_access != Access::fullAccess || !d->registry)
        throw noCalendar;
    ESource* source = e_source_registry_ref_default_calendar(d->registry);
    if (!source)
        throw noCalendar;
    const QString sourceUid = QString::fromUtf8(e_source_get_uid(source));
    auto it = d->calendars.find(sourceUid);
    if (it == d->calendars.end()) {
        // Not open yet (or never listed): the booking waits for this one calendar.
        GError* error = nullptr;
        EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                    m_options.connectTimeoutSeconds, nullptr, &error);
        auto* selectable = static_cast<ESourceSelectable*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        calendarOpened(sourceUid, QString::fromUtf8(e_source_selectable_get_color(selectable)),
                       QString::fromUtf8(e_source_get_display_name(source)), client, error);
        it = d->calendars.find(sourceUid);
    }
    g_object_unref(source);
    // Whether the calendar takes new events is the backend's answer to the write itself: the client's read-only
    // flag arrives from the service after the client opened, and reads "read-only" until then.
    if (it == d->calendars.end())
        throw noCalendar;

    ICalComponent* icomp = i_cal_component_new_vevent();
    ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
    const QByteArray title = event.title.toUtf8();
    i_cal_component_set_summary(icomp, title.constData());
    ICalTime* start = i_cal_time_new_from_timet_with_zone(static_cast<time_t>(event.start.toSecsSinceEpoch()), 0, utc);
    ICalTime* end = i_cal_time_new_from_timet_with_zone(static_cast<time_t>(event.end.toSecsSinceEpoch()), 0, utc);
    i_cal_component_set_dtstart(icomp, start);
    i_cal_component_set_dtend(icomp, end);
    g_object_unref(start);
    g_object_unref(end);
    if (event.notes) {
        const QByteArray notes = event.notes->toUtf8();
        i_cal_component_set_description(icomp, notes.constData());
    }
    if (event.url) {
        const QByteArray url = event.url->toUtf8();
        i_cal_component_take_property(icomp, i_cal_property_new_url(url.constData()));
    }
    gchar* uid = nullptr;
    GError* error = nullptr;
    const bool ok = e_cal_client_create_object_sync(it->second.client, icomp, E_CAL_OPERATION_FLAG_NONE, &uid,
                                                    nullptr, &error);
    g_object_unref(icomp);
    if (!ok) {
        if (g_error_matches(error, E_CLIENT_ERROR, E_CLIENT_ERROR_PERMISSION_DENIED)) {
            qCInfo(lcCalendar).noquote() << QStringLiteral("the default calendar takes no new events — ")
                    + errorText(error);
            throw noCalendar;
        }
        throw MivoError(errorText(error));
    }
    return takeText(uid);
}
