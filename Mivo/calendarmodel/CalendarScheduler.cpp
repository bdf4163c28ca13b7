// The calendar model: the find-a-time scheduler's state and its edits, the day's meetings and the suggestions.
#include "calendarmodel/CalendarModel.h"

#include "calendar/CalendarAgenda.h"
#include "calendar/InvitationText.h"
#include "google/GoogleHttp.h"
#include "google/GooglePeopleService.h"
#include "library/MeetingStore.h"

#include <QPointer>
#include <QTimeZone>

// Flips the flag and nothing else: closing keeps the entered fields, and a fresh start comes from
// openFindTime, which fills them before it sets the flag itself.
void CalendarModel::setShowFindTime(bool shown)
{
    if (shown == m_showFindTime)
        return;
    m_showFindTime = shown;
    emit schedulerChanged();
}

// Takes the minute of the day as given, without a range check; the nudges and the hour and minute
// edits pass their values through SchedulerRules first.
void CalendarModel::setSchedulerMinute(int minute)
{
    if (minute == m_schedulerMinute)
        return;
    m_schedulerMinute = minute;
    emit schedulerChanged();
}

void CalendarModel::setSchedulerMessage(const std::optional<CalendarMessage>& message)
{
    if (message == m_schedulerMessage)
        return;
    m_schedulerMessage = message;
    emit schedulerChanged();
}

void CalendarModel::setSchedulerSuggestions(const std::vector<Attendee>& suggestions)
{
    if (suggestions == m_schedulerSuggestions)
        return;
    m_schedulerSuggestions = suggestions;
    emit schedulerChanged();
}

void CalendarModel::setSchedulerInviteeDraft(const QString& draft)
{
    if (draft == m_schedulerInviteeDraft)
        return;
    m_schedulerInviteeDraft = draft;
    emit schedulerChanged();
    // A separator ends an address, so the draft becomes invitees at once; any other text only
    // narrows the suggestions.
    if (draft.contains(QLatin1Char(',')) || draft.contains(QLatin1Char(';')))
        commitInviteeDraft();
    else
        refreshSuggestions();
}

void CalendarModel::setSchedulerTitle(const QString& title)
{
    if (title == m_schedulerTitle)
        return;
    m_schedulerTitle = title;
    emit schedulerChanged();
}

QDateTime CalendarModel::schedulerStart() const { return SchedulerRules::start(m_schedulerDate, m_schedulerMinute); }

// Judged against the day's filtered meetings, so all-day and declined ones never clash, and until
// the desktop's answer arrives only Google's count.
std::optional<CalendarMeeting> CalendarModel::schedulerClash() const
{
    return SchedulerRules::clash(m_schedulerDayMeetings, schedulerStart(), m_schedulerDuration);
}

QString CalendarModel::schedulerTimeZoneLabel() const
{
    return SchedulerRules::timeZoneLabel(QTimeZone::systemTimeZone(), TimeSource::shared().now());
}

SchedulerRules::Slot CalendarModel::openingSlot(const QDateTime& now) const
{
    const Settings s = settings();
    return SchedulerRules::openingSlot(now, static_cast<int>(s.minimumLeadMinutes), static_cast<int>(s.workdayStartHour));
}

void CalendarModel::openFindTime()
{
    // A sheet already open keeps what was entered; the main window is merely asked for.
    if (m_showFindTime) {
        emit showMainWanted();
        return;
    }
    // Set directly, because setSchedulerDuration would also send the value back as a changed
    // setting.
    m_schedulerDuration = static_cast<int>(settings().defaultMeetingMinutes);
    m_schedulerMessage.reset();
    m_schedulerTitle.clear();
    m_schedulerInvitees.clear();
    m_schedulerInviteeDraft.clear();
    const QDateTime now = TimeSource::shared().now();
    m_schedulerDays = SchedulerRules::days(now.date());
    const SchedulerRules::Slot slot = openingSlot(now);
    m_schedulerDate = slot.day;
    m_schedulerMinute = slot.minute;
    // Needs the date chosen just above, since the read takes its range from m_schedulerDate.
    refreshSchedulerDay();
    refreshSuggestions();
    m_showFindTime = true;
    emit schedulerChanged();
    emit showMainWanted();
}

void CalendarModel::refreshSchedulerDay()
{
    const QDate date = m_schedulerDate;
    const QDateTime start = date.startOfDay();
    // The next day's own start, not 24 hours later, bounds the day, so one with a clock change
    // keeps its true length.
    QDateTime end = date.addDays(1).startOfDay();
    if (!end.isValid())
        end = start;
    // Until the desktop's meetings of a newly chosen day are read, the day shows the Google ones alone; a day read
    // again keeps what it showed.
    if (m_schedulerLocalDate != date) {
        m_schedulerLocalDate = QDate();
        m_schedulerLocal.clear();
    }
    showSchedulerDay(m_schedulerLocal);
    // Choosing one day and then another asks for reads 1 and 2; answer 1 then finds the counter at
    // 2 and is dropped, so it can't put the first day's meetings under the second.
    const int read = ++m_schedulerReadsAsked;
    QPointer<CalendarModel> self(this);
    m_calendar.readMeetings(start, end, [self, read, date](std::vector<CalendarMeeting> local) {
        // A newer read (another day, or the same one again) is under way: its answer is the one to show.
        if (!self || read != self->m_schedulerReadsAsked)
            return;
        // Taken before m_schedulerLocalDate is set, because schedulerDayRead compares that field
        // and would be true afterwards in any case.
        const bool wasRead = self->schedulerDayRead();
        self->m_schedulerLocalDate = date;
        self->m_schedulerLocal = std::move(local);
        // The day's first answer is news even when it adds no meeting: the day is now known to be free.
        if (!self->showSchedulerDay(self->m_schedulerLocal) && !wasRead)
            emit self->schedulerChanged();
    });
}

// Merges the given desktop meetings with the Google ones already held, without a new Google read.
// The signal goes out only when the filtered result differs, and the return value lets the caller
// avoid announcing twice.
bool CalendarModel::showSchedulerDay(const std::vector<CalendarMeeting>& local)
{
    const QDateTime start = m_schedulerDate.startOfDay();
    QDateTime end = m_schedulerDate.addDays(1).startOfDay();
    if (!end.isValid())
        end = start;
    std::vector<CalendarMeeting> google;
    for (const CalendarMeeting& m : m_googleMeetings)
        if (m.start < end && m.end > start)
            google.push_back(m);
    std::vector<CalendarMeeting> day;
    for (const CalendarMeeting& m : CalendarAgenda::merge(local, google))
        if (!m.isAllDay && m.myStatus != RSVPStatus::declined)
            day.push_back(m);
    if (day == m_schedulerDayMeetings)
        return false;
    m_schedulerDayMeetings = std::move(day);
    emit schedulerChanged();
    return true;
}

void CalendarModel::selectSchedulerDay(const QDate& date)
{
    if (date == m_schedulerDate)
        return;
    m_schedulerDate = date;
    const QDateTime now = TimeSource::shared().now();
    // For today the time is only ever moved later: if the next round minute is 870, a chosen 540
    // becomes 870 but 900 stays. Other days keep the minute as it was.
    if (date == now.date())
        m_schedulerMinute = std::max(m_schedulerMinute,
                                     SchedulerRules::nextRoundMinute(now, static_cast<int>(settings().minimumLeadMinutes)));
    emit schedulerChanged();
    refreshSchedulerDay();
}

void CalendarModel::setSchedulerDuration(int minutes)
{
    if (minutes == m_schedulerDuration)
        return;
    m_schedulerDuration = minutes;
    emit schedulerChanged();
    if (m_hooks.settings) {
        // The model doesn't store the setting; it sends out a full copy with this one value
        // changed. The next openFindTime starts from whatever was kept.
        Settings s = m_hooks.settings();
        s.defaultMeetingMinutes = minutes;
        emit settingsChangeWanted(s);
    }
}

// At 1410 (23:30) a step of +1 hands 1470 to wrap. Only the minute changes, so the chosen date
// stays.
void CalendarModel::nudgeSchedulerHour(int delta) { setSchedulerMinute(SchedulerRules::wrap(m_schedulerMinute + delta * 60)); }

void CalendarModel::nudgeSchedulerMinute(int delta) { setSchedulerMinute(SchedulerRules::wrap(m_schedulerMinute + delta)); }

void CalendarModel::setSchedulerHour(int hour, bool keepingMeridiem)
{
    setSchedulerMinute(SchedulerRules::withHour(m_schedulerMinute, hour, keepingMeridiem));
}

void CalendarModel::setSchedulerMinuteOfHour(int minute)
{
    setSchedulerMinute(SchedulerRules::withMinuteOfHour(m_schedulerMinute, minute));
}

// Checks the list again for each piece, so an address typed twice in one draft is added once. A
// draft that yields no pieces is left as it is.
void CalendarModel::commitInviteeDraft()
{
    const QStringList pieces = SchedulerRules::draftPieces(m_schedulerInviteeDraft);
    if (pieces.isEmpty())
        return;
    for (const QString& p : pieces)
        if (!m_schedulerInvitees.contains(p))
            m_schedulerInvitees.append(p);
    // Cleared directly, because the setter would announce the change and refresh the suggestions a
    // second time.
    m_schedulerInviteeDraft.clear();
    emit schedulerChanged();
    refreshSuggestions();
}

void CalendarModel::addInvitee(const QString& email)
{
    const QString address = InvitationText::trimSpacesAndTabs(email).toLower();
    if (address.isEmpty() || m_schedulerInvitees.contains(address))
        return;
    m_schedulerInvitees.append(address);
    m_schedulerInviteeDraft.clear();
    emit schedulerChanged();
    refreshSuggestions();
}

void CalendarModel::removeInvitee(const QString& email)
{
    if (m_schedulerInvitees.removeAll(email) > 0)
        emit schedulerChanged();
    // The removed address is no longer taken, so it may be suggested again.
    refreshSuggestions();
}

// Removes the last invitee only when the draft is empty; otherwise the key belongs to the text
// being edited.
void CalendarModel::backspaceInvitee()
{
    if (!m_schedulerInviteeDraft.isEmpty() || m_schedulerInvitees.isEmpty())
        return;
    m_schedulerInvitees.removeLast();
    emit schedulerChanged();
    refreshSuggestions();
}

// Shows up to five library matches at once, then lets a Google search add to them. An empty draft
// matches everyone not excluded.
void CalendarModel::refreshSuggestions()
{
    // A newer refresh makes every earlier search's answer stale.
    const int generation = ++m_suggestionGeneration;
    const QString query = InvitationText::trimSpacesAndTabs(m_schedulerInviteeDraft).toLower();
    const QSet<QString> taken(m_schedulerInvitees.begin(), m_schedulerInvitees.end());
    const QString own = accountEmail().value_or(QString()).toLower();
    std::vector<Attendee> people;
    if (m_options.library)
        for (Person* p : m_options.library->allPeople()) {
            // The limit counts people before filtering, so a match beyond the first 60 is not
            // found here.
            if (people.size() >= 60)
                break;
            people.push_back(Attendee{p->name(), p->email()});
        }
    std::vector<Attendee> local;
    for (const Attendee& a : people) {
        const QString address = a.email.toLower();
        if (taken.contains(address) || (!own.isEmpty() && address == own) ||
            address == m_options.sampleAttendee.toLower())
            continue;
        if (!query.isEmpty() && !address.contains(query) && !a.name.value_or(QString()).toLower().contains(query))
            continue;
        local.push_back(a);
        if (local.size() == 5)
            break;
    }
    setSchedulerSuggestions(local);
    // Too short a query stays with the library's matches; the generation has already moved on, so
    // an older search can't add to them.
    if (query.size() < 2)
        return;
    // Everything is passed as a parameter, which the coroutine keeps; captures would die with this
    // temporary lambda at the first suspension.
    [](QPointer<CalendarModel> self, QString query, QSet<QString> taken, QString own, int generation) -> QCoro::Task<> {
        if (self)
            co_await self->searchSuggestions(query, taken, own, generation);
    }(QPointer<CalendarModel>(this), query, taken, own, generation);
}

QCoro::Task<> CalendarModel::searchSuggestions(QString query, QSet<QString> taken, QString own, int generation)
{
    QPointer<CalendarModel> self(this);
    // Further typing during this wait raises the generation, so a superseded query ends below
    // without reaching Google.
    co_await GoogleHttp::Sleep{250};
    if (!self || generation != m_suggestionGeneration || !m_options.people)
        co_return;
    const std::vector<Attendee> found = co_await m_options.people->searchPeople(query, 5);
    // Checked again because the model may be gone or the draft changed during the search; self
    // comes first, as the generation is a member.
    if (!self || generation != m_suggestionGeneration)
        co_return;
    std::vector<Attendee> merged = m_schedulerSuggestions;
    for (const Attendee& a : found) {
        const QString address = a.email.toLower();
        // Looks in the growing list, so an address Google returns twice is also added once.
        const bool listed = std::any_of(merged.begin(), merged.end(),
                                        [&](const Attendee& m) { return m.email.toLower() == address; });
        if (listed || taken.contains(address) || (!own.isEmpty() && address == own))
            continue;
        merged.push_back(a);
    }
    // Library matches stand first and survive the cut: three of them and four new ones from Google
    // make seven, of which the last two go.
    if (merged.size() > 5)
        merged.resize(5);
    setSchedulerSuggestions(merged);
}
