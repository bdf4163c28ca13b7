/*
 * Flattens the calendar's days into one list of rows for QML and passes the page's buttons on to
 * the calendar, the library or the window. Any change of source goes through follow(), which
 * renews the signal connections and ends in refresh(); later signals mostly call refresh()
 * directly. That rebuilds every row from days() and then emits changed(). The rows are plain
 * values, so open(), join() and remove() receive only an id and look the meeting up in days()
 * again; an id that has gone meanwhile does nothing.
 */
#include "window/CalendarPageView.h"

#include "calendarmodel/CalendarModel.h"
#include "core/AppModel.h"
#include "base/DateFormat.h"
#include "base/TimeSource.h"
#include "preferences/DisplayLabels.h"
#include "library/MeetingStore.h"
#include "tour/TourCalendar.h"
#include "window/CalendarFeed.h"
#include "window/HomeRows.h"
#include "window/WindowModel.h"

#include <QLocale>

// These names are the keys refresh() writes into each row's map, so a field added or renamed has
// to change in both places.
CalendarPageView::CalendarPageView(QObject* parent)
    : QObject(parent),
      m_rows(new VariantRows({"meetingId", "firstOfDay", "dayLabel", "dayDate", "time", "duration", "color", "running",
                              "title", "sample", "platform", "prepared", "joinable", "faces", "removalTitle", "removalMessage"},
                             this))
{
}

WindowModel* CalendarPageView::windowModel() const { return m_window; }

void CalendarPageView::setWindowModel(WindowModel* model)
{
    // Setting the same model again keeps the connections and the rows as they are. setCalendar()
    // has no such check and follows anew on each call.
    if (model == m_window)
        return;
    m_window = model;
    follow();
}

void CalendarPageView::setCalendar(CalendarModel* calendar)
{
    m_calendar = calendar;
    follow();
}

AppModel* CalendarPageView::app() const { return m_window ? m_window->appModel() : nullptr; }

// A calendar given to setCalendar() wins over the application's. It is held by a QPointer, so once
// it is destroyed, or null is set, the application's model is used again. The result is null when
// neither exists, and callers must check it.
CalendarModel* CalendarPageView::calendar() const
{
    if (m_calendar)
        return m_calendar;
    AppModel* a = app();
    return a ? a->calendar().calendarModel() : nullptr;
}

// Connects to whatever sources exist now. The old connections are kept in a list because the
// objects they came from may no longer be reachable through m_window or calendar(). Without
// dropping them first, each call would add duplicates and a replaced model would still refresh the
// page.
void CalendarPageView::follow()
{
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (m_window)
        m_connections << connect(m_window, &WindowModel::changed, this, &CalendarPageView::refresh);
    if (CalendarModel* c = calendar()) {
        m_connections << connect(c, &CalendarModel::calendarChanged, this, &CalendarPageView::refresh);
        m_connections << connect(c, &CalendarModel::calendarAccessChanged, this, &CalendarPageView::refresh);
    }
    if (AppModel* a = app()) {
        m_connections << connect(a, &AppModel::accountChanged, this, &CalendarPageView::refresh);
        // The calendar model is made when the application model starts, possibly after this page.
        m_connections << connect(&a->calendar(), &CalendarServicing::calendarModelChanged, this, &CalendarPageView::follow);
    }
    // Shows the new source's rows at once instead of waiting for its first signal.
    refresh();
}

bool CalendarPageView::accessGranted() const
{
    // The calendar model's answer is final: when it says no, the feed is not asked. The feed
    // counts only while there is no model.
    if (const CalendarModel* c = calendar())
        return c->calendarAccessGranted();
    return m_window && m_window->feed() && m_window->feed()->calendarAccessGranted();
}

bool CalendarPageView::showSetupCard() const { return empty() && !accessGranted(); }

// An empty list alone is not enough: either calendar access or a signed-in Google account must
// also stand behind it. empty() counts the rows of the last refresh().
bool CalendarPageView::showEmptyState() const
{
    const AppModel* a = app();
    return empty() && (accessGranted() || (a && a->googleAccount().isSignedIn()));
}

std::vector<CalendarDay> CalendarPageView::days() const
{
    if (const CalendarModel* c = calendar())
        return c->shownCalendarDays();
    // A feed without the calendar model (the previews' fixtures) shows the tour's pretend call as the model would.
    if (m_window && m_window->feed()) {
        const AppModel* a = app();
        return TourCalendar::shownDays(a ? a->tourEvent() : std::nullopt, CalendarDay::group(m_window->feed()->upcoming()));
    }
    return {};
}

// Searches the same days the rows were built from and returns a copy of the first match, so the
// result outlives the temporary list.
std::optional<CalendarMeeting> CalendarPageView::find(const QString& id) const
{
    for (const CalendarDay& d : days())
        for (const CalendarMeeting& m : d.meetings)
            if (m.id == id)
                return m;
    return std::nullopt;
}

void CalendarPageView::refresh()
{
    // Read once, so that all rows and day labels are judged against the same moment.
    const QDateTime now = TimeSource::shared().now();
    const bool h24 = Clock::use24Hour();
    AppModel* a = app();
    MeetingStore* library = a ? a->store().meetingStore() : nullptr;
    QList<QVariantMap> rows;
    for (const CalendarDay& d : days()) {
        bool first = true;
        for (const CalendarMeeting& m : d.meetings) {
            // The end is exclusive: a meeting from 9:00 to 9:30 runs at 9:00 but not at 9:30, so
            // of two back-to-back meetings only the later one is marked.
            const bool running = m.start <= now && now < m.end;
            const uint32_t hex = m.colorHex.value_or(0x039BE5);
            bool prepared = false;
            if (library)
                if (Meeting* record = library->existingWorkspace(m))
                    prepared = record->hasOwnPrep();
            QVariantList faces;
            for (const Attendee& p : m.attendees)
                faces << QVariantMap{{"email", p.email}, {"name", p.displayName()}};
            const RemovalWording removal = RemovalWording::of(m);
            rows << QVariantMap{{"meetingId", m.id},
                                {"firstOfDay", first},
                                {"dayLabel", d.label(now)},
                                {"dayDate", QLocale().toString(d.date.toLocalTime().date(), QStringLiteral("d MMM"))},
                                {"time", DateFormat::timeOfDay(m.start, h24)},
                                {"duration", Labels::duration(static_cast<double>(m.start.secsTo(m.end)))},
                                {"color", QStringLiteral("#%1").arg(hex, 6, 16, QLatin1Char('0'))},
                                {"running", running},
                                {"title", m.displayTitle()},
                                {"sample", m.id == MeetingStore::sampleCalendarEventID},
                                {"platform", Labels::platform(m.joinURL)},
                                {"prepared", prepared},
                                {"joinable", m.joinURL.has_value()},
                                {"faces", faces},
                                {"removalTitle", removal.title},
                                {"removalMessage", removal.message}};
            // Only the first meeting of each day carries the mark, which is where the day's
            // heading goes.
            first = false;
        }
    }
    // The rows must be in place before changed() is emitted, because empty and the two card
    // properties are worked out from their count when QML reads them again.
    m_rows->replace(rows);
    emit changed();
}

void CalendarPageView::findTime()
{
    // The application's calendar service comes first here, even when setCalendar() gave another
    // model; join() and remove() ask calendar() first.
    if (AppModel* a = app())
        a->calendar().openFindTime();
    else if (CalendarModel* c = calendar())
        c->openFindTime();
}

void CalendarPageView::open(const QString& id)
{
    AppModel* a = app();
    const std::optional<CalendarMeeting> m = find(id);
    if (!a || !m)
        return;
    // Unlike refresh(), this asks workspace() for the record, and it navigates only when one comes
    // back.
    if (Meeting* record = a->store().workspace(*m))
        a->navigation().openMeeting(record, WorkspaceTab::Overview);
}

void CalendarPageView::join(const QString& id)
{
    const std::optional<CalendarMeeting> m = find(id);
    if (!m || !m->joinURL)
        return;
    // The calendar model gets the meeting itself, while the window gets only the id.
    if (CalendarModel* c = calendar())
        c->join(*m);
    else if (m_window)
        m_window->join(id);
}

// Leaves the rows untouched; the meeting disappears from them at the next refresh().
void CalendarPageView::remove(const QString& id)
{
    const std::optional<CalendarMeeting> m = find(id);
    if (!m)
        return;
    if (CalendarModel* c = calendar())
        c->deleteScheduledMeeting(*m);
    else if (AppModel* a = app())
        a->calendar().deleteScheduledMeeting(*m);
}
