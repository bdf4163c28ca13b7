/*
 * Fills the find-a-time sheet with a made-up day for three pictures, and checks which day the
 * opening slot falls on. For each picture schedulerRenders() makes a separate fixture, has
 * schedulingView() build the view on it, and stores both in the render so that the model outlives
 * the drawing. The checks bypass the view and call SchedulerRules directly.
 */
#include "devtools/SchedulerPreviews.h"

#include "calendar/SchedulerRules.h"
#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "window/SchedulerView.h"

#include <QTimeZone>

namespace PreviewRenderer {

SchedulerView* schedulingView(Fixture& fixture, bool clash)
{
    const QDate today = TimeSource::shared().now().date();
    const QDate tomorrow = today.addDays(1);
    SchedulerView::Fixture state;
    state.days = SchedulerRules::days(today);
    state.date = tomorrow;
    // Minutes count from midnight. 870 is 14:30 to 15:00, inside the design review, which starts
    // at 14:15 (855) and lasts 45 minutes (2700 seconds). 690 is 11:30 to 12:00, free between the
    // standup's end at 9:45 and the review.
    state.minute = clash ? 870 : 690;
    state.duration = 30;
    const std::vector<Attendee>& folk = people();
    const QString contactFirst = folk[1].displayName().section(QLatin1Char(' '), 0, 0);
    struct Row { QString title; int minute; int seconds; };
    const Row rows[] = {{QStringLiteral("Standup"), 570, 900},
                        {QStringLiteral("Design review"), 855, 2700},
                        {QStringLiteral("1:1 with ") + contactFirst, 1020, 1800}};
    for (const Row& r : rows) {
        CalendarMeeting m;
        // The title doubles as the id, so two rows with the same title would share an id.
        m.id = r.title;
        m.title = r.title;
        m.start = SchedulerRules::start(tomorrow, r.minute);
        m.end = m.start.addSecs(r.seconds);
        m.source = CalendarMeetingSource::eventKit;
        state.dayMeetings.push_back(m);
    }
    state.title = QStringLiteral("Design sync");
    // Needs at least four people; the indices keep an invited person out of the suggestions.
    state.invitees = {folk[1].email, folk[2].email};
    state.suggestions = {folk[3], folk[0]};
    state.timeZoneLabel = SchedulerRules::timeZoneLabel(QTimeZone::systemTimeZone(), TimeSource::shared().now());
    auto* view = new SchedulerView(fixture.model.get());
    view->setAppModel(fixture.model.get());
    view->setFixture(state);
    return view;
}

std::vector<Render> schedulerRenders()
{
    const QUrl sheet(QStringLiteral("qrc:/qt/qml/Mivo/Window/FindTimeSheet.qml"));
    std::vector<Render> list;
    struct Row { const char* name; bool clock24; bool clash; ColorScheme scheme; };
    const Row rows[] = {{"find-time", false, true, ColorScheme::Light},
                        {"find-time-24h", true, false, ColorScheme::Light},
                        {"find-time-dark", false, true, ColorScheme::Dark}};
    for (const Row& r : rows) {
        auto fixture = scheduling(r.clock24);
        SchedulerView* view = schedulingView(*fixture, r.clash);
        // The fixture goes into `keep` because the view belongs to its model: without it the
        // property could point at a destroyed view by the time the picture is drawn.
        list.push_back({QLatin1String(r.name), sheet, {{QStringLiteral("view"), QVariant::fromValue<QObject*>(view)}},
                        std::nullopt, r.scheme, fixture});
    }
    return list;
}

namespace {
// The first moment at `time` of day from `from` on.
QDateTime todayAt(const QDateTime& from, QTime time)
{
    QDateTime at(from.date(), time);
    return at;
}

void runFindTimeChecks()
{
    const QDateTime now = TimeSource::shared().now();
    {
        auto fixture = base();
        const Settings s = fixture->model->settings();
        // A fixed clock time on the current date keeps the outcome independent of the hour of the
        // run. At 23:52 eight minutes of the day are left, so the slot must fall on another day,
        // at 6:00 (360) or later.
        const QDateTime late = todayAt(now, QTime(23, 52));
        const SchedulerRules::Slot slot =
            SchedulerRules::openingSlot(late, static_cast<int>(s.minimumLeadMinutes), static_cast<int>(s.workdayStartHour));
        MIVO_CHECK(slot.day != late.date() && slot.minute >= 360,
                   QStringLiteral("Find a time opens on tomorrow when today is over"));
    }
    {
        auto fixture = base();
        const Settings s = fixture->model->settings();
        const QDateTime morning = todayAt(now, QTime(11, 2));
        const SchedulerRules::Slot slot =
            SchedulerRules::openingSlot(morning, static_cast<int>(s.minimumLeadMinutes), static_cast<int>(s.workdayStartHour));
        MIVO_CHECK(slot.day == morning.date(), QStringLiteral("Find a time opens on today by day"));
    }
}
} // namespace

void registerFindTimeChecks()
{
    static bool added = false;
    // A second call would otherwise add the group again.
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({105, QStringLiteral("find a time"), &runFindTimeChecks});
}

} // namespace PreviewRenderer
