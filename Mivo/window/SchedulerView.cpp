/*
 * Presents the scheduling sheet's state to the UI and hands the user's edits to the calendar
 * model, keeping no second copy of the choices. Readers ask the calendar model first, then the
 * fixture, then use a default; a fixture makes calendar() null, so edits meant for the calendar do
 * nothing. Changes return by signals: follow() connects the sources to refresh(), which rebuilds
 * the four row lists and emits changed(). A repeating tick covers what no signal brings, the start
 * passing into the past. Whoever replaces a source calls follow() before refresh().
 */
#include "window/SchedulerView.h"

#include "calendar/SchedulerRules.h"
#include "calendarmodel/CalendarModel.h"
#include "core/AppModel.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"
#include "window/FindTimeRules.h"

#include <QTimeZone>

namespace {
const QString calendarEventsScope = QStringLiteral("https://www.googleapis.com/auth/calendar.events");
const std::vector<CalendarMeeting> noMeetings;

// Neutral leaves the switch for the last return, so the function has an answer for a value outside
// the listed kinds too.
QString kindName(CalendarMessage::Kind kind)
{
    switch (kind) {
    case CalendarMessage::Kind::ok:
        return QStringLiteral("ok");
    case CalendarMessage::Kind::error:
        return QStringLiteral("error");
    case CalendarMessage::Kind::neutral:
        break;
    }
    return QStringLiteral("neutral");
}
} // namespace

SchedulerView::SchedulerView(QObject* parent)
    : QObject(parent),
      m_days(new VariantRows({"date", "weekday", "dayText", "selected"}, this)),
      m_dayMeetings(new VariantRows({"id", "timeRange", "title", "clashes"}, this)),
      m_invitees(new VariantRows({"email", "name", "valid", "tip"}, this)),
      m_suggestions(new VariantRows({"email", "name"}, this))
{
    // The past-time rule follows the clock: a start that passes while the sheet is open disables the button.
    m_ticker = TimeSource::shared().repeat(5000, [this] { tick(); });
}

SchedulerView::~SchedulerView()
{
    // The repeating callback captures this, so it has to be cancelled before the view is gone.
    if (m_ticker)
        TimeSource::shared().cancel(m_ticker);
}

AppModel* SchedulerView::appModel() const { return m_model; }

void SchedulerView::setAppModel(AppModel* model)
{
    if (model == m_model)
        return;
    m_model = model;
    follow();
    refresh();
}

void SchedulerView::setFixture(const Fixture& fixture)
{
    // From here calendar() answers null, so follow() lets go of the calendar's signals and
    // refresh() fills the rows from the fixture. The application model's connections are made
    // again.
    m_fixture = fixture;
    follow();
    refresh();
}

void SchedulerView::pinNow(const QDateTime& now)
{
    // Replaces the clock in now(), and with it the past-time rule and the day counted as today.
    // The sources stay the same, so follow() isn't needed.
    m_pinnedNow = now;
    refresh();
}

void SchedulerView::setCalendar(CalendarModel* calendar)
{
    m_calendar = calendar;
    follow();
    refresh();
}

// Picks the source in a fixed order: a fixture rules out any calendar, then comes the one set by
// setCalendar, then the application model's own. The last is looked up at each call because it can
// appear or change later.
CalendarModel* SchedulerView::calendar() const
{
    if (m_fixture)
        return nullptr;
    if (m_calendar)
        return m_calendar;
    if (!m_model)
        return nullptr;
    return m_model->calendar().calendarModel();
}

void SchedulerView::follow()
{
    // Old connections go first; otherwise each further call would leave refresh() running once
    // more for the same signal, or still listening to a replaced source.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (m_model) {
        m_connections << connect(m_model, &AppModel::settingsChanged, this, &SchedulerView::refresh);
        m_connections << connect(m_model, &AppModel::accountChanged, this, &SchedulerView::refresh);
        m_connections << connect(&m_model->googleAccount(), &GoogleAccountState::schedulerMessageChanged, this, &SchedulerView::refresh);
        // The calendar service makes its model when the application model starts, which is after the window
        // (and this view) was made: follow the model it makes then.
        m_connections << connect(&m_model->calendar(), &CalendarServicing::calendarModelChanged, this,
                                 &SchedulerView::refresh);
    }
    // Remembered so that refresh() can tell when calendar() has begun to answer with another
    // model.
    m_followed = calendar();
    if (m_followed) {
        m_connections << connect(m_followed, &CalendarModel::schedulerChanged, this, &SchedulerView::refresh);
        m_connections << connect(m_followed, &CalendarModel::calendarAccessChanged, this, &SchedulerView::refresh);
    }
}

QDateTime SchedulerView::now() const { return m_pinnedNow.value_or(TimeSource::shared().now()); }

void SchedulerView::tick()
{
    // Emits only when the answer flips. With a start at 10:00, ticks up to and including 10:00:00
    // stay silent, the first one after it emits, and later ones are silent again.
    if (startInPast() != m_lastPast)
        emit changed();
    m_lastPast = startInPast();
}

// --- Reading the state ---------------------------------------------------------------------------------------

bool SchedulerView::showFindTime() const
{
    const CalendarModel* c = calendar();
    return c ? c->showFindTime() : m_fixture.has_value();
}

int SchedulerView::minute() const
{
    const CalendarModel* c = calendar();
    // The time is held as minutes since midnight, so the default 540 is 9 × 60, or 09:00.
    return c ? c->schedulerMinute() : m_fixture ? m_fixture->minute : 540;
}

int SchedulerView::duration() const
{
    const CalendarModel* c = calendar();
    return c ? c->schedulerDuration() : m_fixture ? m_fixture->duration : 30;
}

QDateTime SchedulerView::start() const
{
    const CalendarModel* c = calendar();
    if (c)
        return c->schedulerStart();
    // Without a calendar or fixture the result is an invalid QDateTime, which startInPast() treats
    // as not past.
    return m_fixture ? SchedulerRules::start(m_fixture->date, m_fixture->minute) : QDateTime();
}

// Returns a reference, so the empty case needs a vector that outlives the call; noMeetings serves
// for that.
const std::vector<CalendarMeeting>& SchedulerView::meetingsOfDay() const
{
    const CalendarModel* c = calendar();
    return c ? c->schedulerDayMeetings() : m_fixture ? m_fixture->dayMeetings : noMeetings;
}

bool SchedulerView::dayRead() const
{
    const CalendarModel* c = calendar();
    // With no calendar there is no reading to wait for, so the day counts as read.
    return !c || c->schedulerDayRead();
}

std::optional<CalendarMeeting> SchedulerView::clash() const
{
    const CalendarModel* c = calendar();
    if (c)
        return c->schedulerClash();
    return m_fixture ? SchedulerRules::clash(m_fixture->dayMeetings, start(), m_fixture->duration) : std::nullopt;
}

QStringList SchedulerView::inviteeList() const
{
    const CalendarModel* c = calendar();
    return c ? c->schedulerInvitees() : m_fixture ? m_fixture->invitees : QStringList();
}

bool SchedulerView::use24() const { return m_model ? m_model->settings().use24HourTime : false; }

void SchedulerView::setUse24(bool use24)
{
    if (!m_model || use24 == this->use24())
        return;
    // Settings are written back whole: the copy keeps the other fields as they are while one
    // changes. The rows are not rebuilt here; refresh() is connected to settingsChanged.
    Settings s = m_model->settings();
    s.use24HourTime = use24;
    m_model->setSettings(s);
}

QString SchedulerView::hourText() const { return FindTimeRules::hourText(minute(), use24()); }
QString SchedulerView::minuteText() const { return FindTimeRules::minuteText(minute()); }
QString SchedulerView::meridiemText() const { return FindTimeRules::meridiemText(minute()); }
int SchedulerView::hourHighest() const { return FindTimeRules::hourHighest(use24()); }

QString SchedulerView::title() const
{
    const CalendarModel* c = calendar();
    return c ? c->schedulerTitle() : m_fixture ? m_fixture->title : QString();
}

void SchedulerView::setTitle(const QString& title)
{
    // A fixture's title can't be edited, as calendar() is null while one is set.
    if (CalendarModel* c = calendar())
        c->setSchedulerTitle(title);
}

QString SchedulerView::draft() const
{
    const CalendarModel* c = calendar();
    return c ? c->schedulerInviteeDraft() : m_fixture ? m_fixture->draft : QString();
}

QString SchedulerView::timeZoneLabel() const
{
    const CalendarModel* c = calendar();
    return c ? c->schedulerTimeZoneLabel() : m_fixture ? m_fixture->timeZoneLabel : QString();
}

// The comparison is strict: a start equal to the current moment can still be scheduled.
bool SchedulerView::startInPast() const { return start().isValid() && start() < now(); }

QString SchedulerView::noticeKind() const
{
    switch (FindTimeRules::notice(start(), now(), clash().has_value())) {
    case FindTimeRules::Notice::past:
        return QStringLiteral("past");
    case FindTimeRules::Notice::clash:
        return QStringLiteral("clash");
    case FindTimeRules::Notice::none:
        break;
    }
    return {};
}

QString SchedulerView::noticeText() const
{
    const QString kind = noticeKind();
    if (kind == QLatin1String("past"))
        return QStringLiteral("That time has already passed");
    // Reading the title relies on FindTimeRules::notice answering clash only when it was told that
    // there is one.
    if (kind == QLatin1String("clash"))
        return QStringLiteral("Clashes with ") + clash()->title;
    return {};
}

QString SchedulerView::clashID() const
{
    const std::optional<CalendarMeeting> c = clash();
    return c ? c->id : QString();
}

bool SchedulerView::hasCalendarScope() const
{
    if (!m_model)
        return false;
    // Compares whole strings, so the list must hold exactly this scope; another scope that covers
    // the same access would not match.
    return m_model->defaults().value(QStringLiteral("mivo.grantedScopes")).toStringList().contains(calendarEventsScope);
}

bool SchedulerView::invitationsPossible() const { return m_model && m_model->googleAccount().isSignedIn() && hasCalendarScope(); }

// The counterpart of invitationsPossible(): for a signed-in account exactly one of the two is
// true, and signed out both are false.
bool SchedulerView::showReconnect() const { return m_model && m_model->googleAccount().isSignedIn() && !hasCalendarScope(); }

// Either calendar access or a signed-in account is enough. With neither a calendar nor a fixture,
// access counts as not granted.
bool SchedulerView::needsAccess() const
{
    const CalendarModel* c = calendar();
    const bool access = c ? c->calendarAccessGranted() : m_fixture ? m_fixture->accessGranted : false;
    return !access && !(m_model && m_model->googleAccount().isSignedIn());
}

QString SchedulerView::confirmLabel() const
{
    // The label is told of invitations only when there are invitees and the account may send them;
    // invitees alone don't change it.
    return FindTimeRules::confirmLabel(!inviteeList().isEmpty() && invitationsPossible(), start(), use24());
}

bool SchedulerView::isScheduling() const
{
    const CalendarModel* c = calendar();
    return c ? c->isScheduling() : m_fixture ? m_fixture->isScheduling : false;
}

// Also true for a fixture, so the button can be shown enabled, although confirm() then does
// nothing.
bool SchedulerView::confirmEnabled() const { return !isScheduling() && !startInPast() && (calendar() || m_fixture); }

// One message is shown at a time. A fixture's answer is final even when it holds none; otherwise
// the calendar's message goes before the account's.
std::optional<std::pair<QString, QString>> SchedulerView::message() const
{
    if (m_fixture)
        return m_fixture->message;
    if (const CalendarModel* c = calendar(); c && c->schedulerMessage())
        return std::pair(c->schedulerMessage()->text, kindName(c->schedulerMessage()->kind));
    if (m_model && m_model->googleAccount().schedulerMessage()) {
        const StatusMessage& m = *m_model->googleAccount().schedulerMessage();
        return std::pair(m.text, m.kind == StatusMessage::Kind::ok      ? QStringLiteral("ok")
                                 : m.kind == StatusMessage::Kind::error ? QStringLiteral("error")
                                                                        : QStringLiteral("neutral"));
    }
    return std::nullopt;
}

bool SchedulerView::hasMessage() const { return message().has_value(); }

QString SchedulerView::messageText() const
{
    const auto m = message();
    return m ? m->first : QString();
}

QString SchedulerView::messageKind() const
{
    const auto m = message();
    return m ? m->second : QStringLiteral("neutral");
}

// Looks in the rows of the last refresh() rather than in the calendar, so the index matches the
// list on display; -1 means the chosen day isn't among them.
int SchedulerView::selectedDay() const
{
    for (int i = 0; i < m_days->count(); ++i)
        if (m_days->at(i, QStringLiteral("selected")).toBool())
            return i;
    return -1;
}

void SchedulerView::refresh()
{
    // Catches a calendar model that was made or replaced since the last call, before its values
    // are read below.
    if (calendar() != m_followed)
        follow();
    const CalendarModel* c = calendar();
    const std::vector<QDate>& dayList = c ? c->schedulerDays() : m_fixture ? m_fixture->days : std::vector<QDate>{};
    const QDate chosen = c ? c->schedulerDate() : m_fixture ? m_fixture->date : QDate();
    // Taken in local time, since a pinned moment may carry another time zone and fall on a
    // different date there.
    const QDate today = now().toLocalTime().date();
    QList<QVariantMap> days;
    for (const QDate& d : dayList)
        days << QVariantMap{{"date", d},
                            {"weekday", FindTimeRules::weekdayLine(d, today)},
                            {"dayText", FindTimeRules::dayAndMonth(d)},
                            {"selected", d == chosen}};
    m_days->replace(days);

    // Fetched once for the whole loop. The test for an empty id below keeps a meeting without an
    // id from being marked when nothing clashes.
    const QString clashing = clashID();
    const bool h24 = use24();
    QList<QVariantMap> meetings;
    for (const CalendarMeeting& m : meetingsOfDay())
        meetings << QVariantMap{{"id", m.id},
                                {"timeRange", FindTimeRules::timeRange(m.start, m.end, h24)},
                                {"title", m.displayTitle()},
                                {"clashes", !clashing.isEmpty() && m.id == clashing}};
    m_dayMeetings->replace(meetings);

    MeetingStore* library = m_model ? m_model->store().meetingStore() : nullptr;
    QList<QVariantMap> invitees;
    for (const QString& email : inviteeList()) {
        const bool valid = FindTimeRules::validEmail(email);
        // The address stands in as the name until the library knows a person with it; without a
        // store it stays.
        QString name = email;
        if (library)
            if (Person* p = library->personWithEmail(email))
                name = p->displayName();
        invitees << QVariantMap{{"email", email},
                                {"name", name},
                                {"valid", valid},
                                {"tip", valid ? email : QStringLiteral("That doesn't look like an email address")}};
    }
    m_invitees->replace(invitees);

    const std::vector<Attendee>& people = c ? c->schedulerSuggestions() : m_fixture ? m_fixture->suggestions : std::vector<Attendee>{};
    QList<QVariantMap> suggestions;
    // Shows the first three at most, in the order given; five people give rows for indexes 0, 1
    // and 2.
    for (size_t i = 0; i < people.size() && i < 3; ++i)
        suggestions << QVariantMap{{"email", people[i].email}, {"name", people[i].displayName()}};
    m_suggestions->replace(suggestions);
    // Stored before the signal, so the next tick doesn't announce a change that this one already
    // covers.
    m_lastPast = startInPast();
    emit changed();
}

// --- Operations ----------------------------------------------------------------------------------------------

void SchedulerView::shown()
{
    if (CalendarModel* c = calendar())
        c->refreshSuggestions();
}

void SchedulerView::dismiss()
{
    if (CalendarModel* c = calendar())
        c->setShowFindTime(false);
}

void SchedulerView::selectDay(int index)
{
    CalendarModel* c = calendar();
    // The index comes from the UI and may belong to a list that has since become shorter, so it is
    // checked against the calendar's current days.
    if (!c || index < 0 || index >= static_cast<int>(c->schedulerDays().size()))
        return;
    c->selectSchedulerDay(c->schedulerDays()[index]);
}

void SchedulerView::setDuration(int minutes)
{
    if (CalendarModel* c = calendar())
        c->setSchedulerDuration(minutes);
}

void SchedulerView::stepHour(int direction)
{
    // Only the sign counts: 3 moves one hour forward, while zero or a negative value moves one
    // back.
    if (CalendarModel* c = calendar())
        c->nudgeSchedulerHour(direction > 0 ? 1 : -1);
}

void SchedulerView::stepMinute(int direction)
{
    // Steps by five minutes, again by the sign of the direction alone.
    if (CalendarModel* c = calendar())
        c->nudgeSchedulerMinute(direction > 0 ? 5 : -5);
}

void SchedulerView::stepMeridiem()
{
    // The switch is made as a move of hours, with the delta worked out from the current minute of
    // the day.
    if (CalendarModel* c = calendar())
        c->nudgeSchedulerHour(FindTimeRules::meridiemDelta(c->schedulerMinute()));
}

void SchedulerView::typedHour(int value)
{
    // The flag is the inverse of the 24-hour setting, telling the calendar how the typed number is
    // to be read.
    if (CalendarModel* c = calendar())
        c->setSchedulerHour(value, !use24());
}

void SchedulerView::typedMinute(int value)
{
    if (CalendarModel* c = calendar())
        c->setSchedulerMinuteOfHour(value);
}

QVariantMap SchedulerView::filterSegment(const QString& text, int highest) const
{
    const FindTimeRules::Filtered f = FindTimeRules::filterSegment(text, highest);
    // QML gets -1 when there is no value to commit, so a caller must test for it before passing
    // the number on.
    return {{"text", f.text}, {"commit", f.commit.value_or(-1)}};
}

void SchedulerView::draftEdited(const QString& text)
{
    CalendarModel* c = calendar();
    if (!c)
        return;
    // The draft is stored first because commitInviteeDraft() takes no text and works on what the
    // calendar holds. Text that doesn't commit yet gets new suggestions instead.
    c->setSchedulerInviteeDraft(text);
    if (FindTimeRules::commitsWhileTyping(text))
        c->commitInviteeDraft();
    else
        c->refreshSuggestions();
}

void SchedulerView::commitDraft()
{
    if (CalendarModel* c = calendar())
        c->commitInviteeDraft();
}

void SchedulerView::leftField()
{
    CalendarModel* c = calendar();
    // Leaving the field commits the draft only when the rules accept it; otherwise it stays as
    // typed.
    if (c && FindTimeRules::commitsOnLeave(c->schedulerInviteeDraft()))
        c->commitInviteeDraft();
}

bool SchedulerView::backspace()
{
    CalendarModel* c = calendar();
    // An invitee is taken away only when the draft is empty, so that the key first deletes typed
    // text. False tells the caller that the key was not used here.
    if (!c || !c->schedulerInviteeDraft().isEmpty())
        return false;
    c->backspaceInvitee();
    return true;
}

void SchedulerView::removeInvitee(const QString& email)
{
    if (CalendarModel* c = calendar())
        c->removeInvitee(email);
}

void SchedulerView::addSuggestion(const QString& email)
{
    if (CalendarModel* c = calendar())
        c->addInvitee(email);
}

void SchedulerView::reconnect()
{
    // Goes to the account rather than the calendar, so it also works while no calendar model
    // exists.
    if (m_model)
        m_model->googleAccount().reconnectGoogle();
}

void SchedulerView::requestAccess()
{
    if (CalendarModel* c = calendar())
        c->requestCalendarAccess();
}

void SchedulerView::confirm()
{
    CalendarModel* c = calendar();
    // The conditions are tested anew at the press, because the start may have passed since the
    // last tick updated the button.
    if (!c || !confirmEnabled())
        return;
    c->confirmSchedule();
}
