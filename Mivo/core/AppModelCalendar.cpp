// The application model: the calendars' wiring, the find-time sheet's reconnect message, the end of onboarding and
// the waiting Meet tab.
#include "core/AppModel.h"

#include "calendarmodel/CalendarModel.h"

void AppModel::attachCalendar()
{
    CalendarServicing& calendars = calendar();
    connect(&calendars, &CalendarServicing::calendarModelChanged, this, [this] {
        if (CalendarModel* model = calendar().calendarModel())
            followCalendarModel(*model);
    });
    CalendarServicing::Inputs inputs;
    inputs.google = google().clients();
    inputs.library = store().meetingStore();
    inputs.defaults = &defaults();
    inputs.settings = [this] { return settings(); };
    inputs.accountEmail = [this]() -> std::optional<QString> {
        if (!m_googleAccount->account())
            return std::nullopt;
        return m_googleAccount->account()->email;
    };
    inputs.islandEventID = [this]() -> std::optional<QString> {
        if (!island().meeting())
            return std::nullopt;
        return island().meeting()->calendarEventID();
    };
    inputs.refreshIsland = [this] { island().refreshCalendar(); };
    inputs.dismissJoinNudge = [this] { island().dismissJoinNudge(); };
    inputs.askForPasteAccess = [this] { grant(Permissions::Kind::accessibility); };
    inputs.tourEvent = [this] { return tourEvent(); };
    calendars.attach(std::move(inputs));
}

void AppModel::followCalendarModel(CalendarModel& model)
{
    connect(&model, &CalendarModel::statusReported, this, [this](const CalendarMessage& m) {
        setStatus(StatusMessage{m.text, m.kind == CalendarMessage::Kind::ok      ? StatusMessage::Kind::ok
                                        : m.kind == CalendarMessage::Kind::error ? StatusMessage::Kind::error
                                                                                 : StatusMessage::Kind::neutral});
    });
    connect(&model, &CalendarModel::meetingNotificationReported, this,
            [this](const QString& title, const QString& body, const QString& key) {
                notifier().post(title, body, key, Notifier::Destination::overview, false);
            });
    connect(&model, &CalendarModel::notificationReported, this, [this](const QString& title, const QString& body) {
        notifier().post(title, body, std::nullopt, Notifier::Destination::overview, true);
    });
    connect(&model, &CalendarModel::noticeReported, this,
            [this](const QString& symbol, const QString& text, double seconds) {
                // The calendars' notices are the new link's, in the island's link colour.
                island().showNotice(symbol, text, IslandState::tint("island.link"), std::nullopt, seconds);
            });
    connect(&model, &CalendarModel::islandDisarmWanted, this, [this](const QString& reason) { island().disarm(reason); });
    connect(&model, &CalendarModel::islandArmWanted, this, [this](Meeting* meeting) { island().arm(meeting, true); });
    connect(&model, &CalendarModel::meetingOpenWanted, this,
            [this](Meeting* meeting) { navigation().openMeeting(meeting, WorkspaceTab::Overview); });
    connect(&model, &CalendarModel::showMainWanted, this, [this] { windows().showMain(); });
    connect(&model, &CalendarModel::meetingMade, this, &AppModel::raiseSuccessPulse);
    connect(&model, &CalendarModel::meetingLinkCreated, this, [this](const QString& link) { m_googleAccount->setLastMeetingURL(link); });
    connect(&model, &CalendarModel::warmLinkChecked, this, [this](bool warm) { m_googleAccount->setHasWarmLink(warm); });
    connect(&model, &CalendarModel::settingsChangeWanted, this, &AppModel::setSettings);
    connect(&model, &CalendarModel::permissionsRefreshWanted, this, [this] {
        if (Permissions* watcher = permissions().watcher())
            watcher->refresh();
    });
}

void AppModel::setSchedulerMessage(const std::optional<StatusMessage>& message)
{
    if (message == m_schedulerMessage)
        return;
    m_schedulerMessage = message;
    emit schedulerMessageChanged();
}

std::optional<QString> AppModel::pendingTabBrowser() const
{
    const CalendarModel* calendar = m_services.calendar ? m_services.calendar->calendarModel() : nullptr;
    return calendar ? calendar->pendingTabBrowser() : std::nullopt;
}

void AppModel::openPendingTab()
{
    if (CalendarModel* calendar = m_services.calendar ? m_services.calendar->calendarModel() : nullptr)
        calendar->openPendingTab();
}
