// Evolution Data Server and GLib first: their headers use a name (signals) that Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#pragma pop_macro("signals")

#include "CalendarSeed.h"

#include <QStringList>

namespace benchcalendar {
namespace {

QString stamp(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

QString takeError(GError* error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("no answer");
    if (error)
        g_error_free(error);
    return text;
}

const char* const titles[] = {"Standup", "Design review", "1:1", "Roadmap", "Customer call", "Hiring sync",
                              "Budget", "Retro", "Planning", "Security review", "Demo", "Offsite prep"};

// One VEVENT: the i-th event, `repeat` an RRULE or empty, starting at `start` for `minutes`.
QString vevent(int i, const QDateTime& start, int minutes, const QString& repeat)
{
    QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:bench-calendar-%1").arg(i),
                      QStringLiteral("DTSTAMP:%1").arg(stamp(start)),
                      QStringLiteral("DTSTART:%1").arg(stamp(start)),
                      QStringLiteral("DTEND:%1").arg(stamp(start.addSecs(minutes * 60))),
                      QStringLiteral("SUMMARY:%1 %2").arg(QString::fromLatin1(titles[i % 12])).arg(i)};
    if (!repeat.isEmpty())
        lines << QStringLiteral("RRULE:") + repeat;
    if (i % 4 != 3) {
        lines << QStringLiteral("DESCRIPTION:Join: https://meet.google.com/abc-defg-%1").arg(i % 1000, 3, 10, QLatin1Char('0'));
        lines << QStringLiteral("ORGANIZER;CN=Organiser %1:mailto:organiser%1@example.com").arg(i % 17);
        for (int a = 0; a < 2 + i % 7; ++a)
            lines << QStringLiteral("ATTENDEE;CN=Person %1;PARTSTAT=%2:mailto:person%1@example.com")
                         .arg((i * 7 + a) % 97)
                         .arg(a % 3 == 0 ? QStringLiteral("ACCEPTED") : QStringLiteral("NEEDS-ACTION"));
    }
    if (i % 5 == 0)
        lines << QStringLiteral("LOCATION:Room %1").arg(i % 9);
    lines << QStringLiteral("END:VEVENT");
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

int seed(int events, const QDateTime& now, QString& error)
{
    GError* failure = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &failure);
    if (!registry) {
        error = takeError(failure);
        return -1;
    }
    ESource* source = e_source_registry_ref_builtin_calendar(registry);
    EClient* client = source ? e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 5, nullptr, &failure) : nullptr;
    if (source)
        g_object_unref(source);
    g_object_unref(registry);
    if (!client) {
        error = takeError(failure);
        return -1;
    }
    auto* calendar = E_CAL_CLIENT(client);
    ICalComponent* existing = nullptr;
    if (e_cal_client_get_object_sync(calendar, "bench-calendar-0", nullptr, &existing, nullptr, nullptr) && existing) {
        g_object_unref(existing);
        g_object_unref(client);
        return events;
    }
    // One in ten repeats (weekday standups, weekly and fortnightly meetings) from three months back; the others are
    // single meetings every few hours of the working day, from a month before now to a month after.
    const QDateTime day = QDateTime(now.toUTC().date(), QTime(8, 0), Qt::UTC);
    GSList* components = nullptr;
    for (int i = 0; i < events; ++i) {
        QString text;
        if (i % 10 == 0) {
            // Of ten series three are weekday standups, four weekly and three fortnightly.
            const int kind = (i / 10) % 10;
            const QString rule = kind < 3   ? QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR")
                                 : kind < 7 ? QStringLiteral("FREQ=WEEKLY")
                                            : QStringLiteral("FREQ=WEEKLY;INTERVAL=2");
            text = vevent(i, day.addDays(-90 + (i / 10) % 7).addSecs(((i / 10) % 10) * 1800), kind < 3 ? 15 : 30, rule);
        } else {
            const int slot = i - i / 10 - 1; // the single meetings, spread evenly
            text = vevent(i, day.addDays(-30 + slot % 60).addSecs(((slot / 60) % 9) * 3600 + (slot % 2) * 1800), 45, {});
        }
        const QByteArray utf8 = text.toUtf8();
        if (ICalComponent* c = i_cal_component_new_from_string(utf8.constData()))
            components = g_slist_prepend(components, c);
    }
    const bool ok = e_cal_client_create_objects_sync(calendar, components, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr,
                                                     &failure);
    g_slist_free_full(components, g_object_unref);
    g_object_unref(client);
    if (!ok) {
        error = takeError(failure);
        return -1;
    }
    return events;
}

} // namespace benchcalendar
