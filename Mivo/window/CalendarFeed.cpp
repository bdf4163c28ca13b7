/*
 * Keeps a local copy of the calendar's state and emits one changed signal when a part of it
 * differs. Data comes from the service's next meeting until a calendar model exists, and from the
 * model after that. Model signals lead to the read methods, which pass values through setters that
 * compare before storing. Acknowledging and dismissing go to the model when there is one, and
 * otherwise alter only the local copy.
 */
#include "window/CalendarFeed.h"

#include "calendarmodel/CalendarModel.h"
#include "services/CalendarServicing.h"
#include "window/HomeStatus.h"

CalendarFeed::CalendarFeed(QObject* parent) : QObject(parent) {}

// Drops the connections to the old service and model before taking the new one, so late signals
// from them cannot overwrite its values. A null service leaves the last values read in place.
void CalendarFeed::follow(CalendarServicing* service)
{
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_service = service;
    m_model = nullptr;
    if (!service)
        return;
    // Once a model is followed it is the source of the next meeting, so the service's own signal
    // is ignored.
    connect(service, &CalendarServicing::nextMeetingChanged, this, [this] {
        if (m_service && !m_model)
            setNextMeeting(m_service->nextMeeting());
    });
    // The application's services make their model when the application model starts, after the windows.
    connect(service, &CalendarServicing::calendarModelChanged, this, &CalendarFeed::followModel);
    // The service's value goes in first, so that a model that already exists can replace it in the
    // call below.
    setNextMeeting(service->nextMeeting());
    followModel();
}

CalendarModel* CalendarFeed::model() const { return m_model.data(); }

void CalendarFeed::followModel()
{
    CalendarModel* model = m_service ? m_service->calendarModel() : nullptr;
    // A null model keeps the one already followed, and the same model is not connected twice,
    // which would run each handler twice per signal.
    if (!model || model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    connect(model, &CalendarModel::calendarChanged, this, &CalendarFeed::readCalendar);
    connect(model, &CalendarModel::invitationsChanged, this, &CalendarFeed::readInvitations);
    connect(model, &CalendarModel::countdownChanged, this, &CalendarFeed::readCountdown);
    // The feed stores nothing for the pending tab, so the signal is passed straight on.
    connect(model, &CalendarModel::pendingTabChanged, this, &CalendarFeed::changed);
    connect(model, &CalendarModel::calendarAccessChanged, this,
            [this] { setCalendarAccessGranted(m_model && m_model->calendarAccessGranted()); });
    // Signals report only later changes, so the model's present state is read once here.
    readCalendar();
    readInvitations();
    readCountdown();
    setCalendarAccessGranted(model->calendarAccessGranted());
}

void CalendarFeed::readCalendar()
{
    if (!m_model)
        return;
    setNextMeeting(m_model->nextMeeting());
    setUpcoming(m_model->upcoming());
    setCalendarOpening(m_model->calendarOpening());
}

void CalendarFeed::readInvitations()
{
    if (!m_model)
        return;
    setInvitations(m_model->invitations());
    setNewInvitationIDs(m_model->newInvitationIDs());
}

void CalendarFeed::readCountdown()
{
    if (!m_model || m_model->menuBarCountdown() == m_countdown)
        return;
    m_countdown = m_model->menuBarCountdown();
    emit changed();
}

// With a model its stored countdown is returned and now plays no part; without one the text is
// worked out from the next meeting and now.
std::optional<QString> CalendarFeed::countdown(const QDateTime& now) const
{
    if (m_model)
        return m_countdown;
    return HomeStatus::countdown(m_next, now);
}

// Like the other setters, stores the value before emitting, so a listener that reads back sees the
// new one, and stays silent when nothing differs.
void CalendarFeed::setNextMeeting(const std::optional<CalendarMeeting>& meeting)
{
    if (meeting == m_next)
        return;
    m_next = meeting;
    emit changed();
}

void CalendarFeed::setUpcoming(const std::vector<CalendarMeeting>& meetings)
{
    if (meetings == m_upcoming)
        return;
    m_upcoming = meetings;
    emit changed();
}

// Builds a new list on each call, in the stored order, leaving out ids dismissed locally.
std::vector<CalendarMeeting> CalendarFeed::invitations() const
{
    std::vector<CalendarMeeting> shown;
    for (const CalendarMeeting& m : m_invitations)
        if (!m_dismissed.contains(m.id))
            shown.push_back(m);
    return shown;
}

void CalendarFeed::setInvitations(const std::vector<CalendarMeeting>& meetings)
{
    if (meetings == m_invitations)
        return;
    m_invitations = meetings;
    emit changed();
}

void CalendarFeed::setNewInvitationIDs(const QSet<QString>& ids)
{
    if (ids == m_newIDs)
        return;
    m_newIDs = ids;
    emit changed();
}

void CalendarFeed::setCalendarAccessGranted(bool granted)
{
    if (granted == m_access)
        return;
    m_access = granted;
    emit changed();
}

void CalendarFeed::setCalendarOpening(bool opening)
{
    if (opening == m_opening)
        return;
    m_opening = opening;
    emit changed();
}

void CalendarFeed::acknowledge(const QString& id)
{
    if (m_model) {
        // The model takes a whole meeting, so the id is looked up first; an id found in no list
        // does nothing.
        if (const auto meeting = find(id))
            m_model->acknowledge(*meeting);
        return;
    }
    // remove answers true only if the id was present, so a second call for the same id emits
    // nothing.
    if (m_newIDs.remove(id))
        emit changed();
}

void CalendarFeed::dismissInvitation(const QString& id)
{
    if (m_model) {
        if (const auto meeting = find(id))
            m_model->dismissInvitation(*meeting);
        return;
    }
    if (m_dismissed.contains(id))
        return;
    // The id stays remembered, so the invitation remains hidden when a later list brings it again.
    m_dismissed.insert(id);
    emit changed();
}

// Searches the next meeting, then the upcoming ones, then the invitations, and the first match
// wins. Locally dismissed invitations are still found, since the unfiltered list is used.
std::optional<CalendarMeeting> CalendarFeed::find(const QString& id) const
{
    if (m_next && m_next->id == id)
        return m_next;
    for (const auto* list : {&m_upcoming, &m_invitations})
        for (const CalendarMeeting& m : *list)
            if (m.id == id)
                return m;
    return std::nullopt;
}
