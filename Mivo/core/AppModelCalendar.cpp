// The application model: the calendars' inputs, and their island's and windows' part of what they report.
#include "core/AppModel.h"

#include "calendarmodel/CalendarModel.h"

// The signal is connected before attach, so a calendar model announced during attach is not
// missed. The island callbacks look the island up when they are called, so they answer with its
// state at that moment.
void AppModel::attachCalendar()
{
    connect(&calendar(), &CalendarServicing::calendarModelChanged, this, [this] {
        // The signal carries no model, so it is asked for here, and it may be null.
        if (CalendarModel* model = calendar().calendarModel())
            followCalendarModel(*model);
    });
    calendar().attach({.google = google().clients(), .library = store().meetingStore(), .defaults = &defaults(),
                       .settings = m_appSettings, .status = m_statusLine, .notifier = m_notifier.get(),
                       .navigation = m_navigation, .account = m_googleAccount.get(), .permissions = &permissions(),
                       .islandEventID = [this]() -> std::optional<QString> {
                           return island().meeting() ? island().meeting()->calendarEventID() : std::nullopt;
                       },
                       .refreshIsland = [this] { island().refreshCalendar(); },
                       .dismissJoinNudge = [this] { island().dismissJoinNudge(); },
                       .askForPasteAccess = [this] { m_accessRequests->grant(Permissions::Kind::accessibility); },
                       .tourEvent = [this] { return tourEvent(); }});
}

// Runs for each model announced. The connections belong to that model as sender and vanish with
// it. Calling this twice for one living model would make every report act twice, because Qt can't
// detect duplicate lambda connections.
void AppModel::followCalendarModel(CalendarModel& model)
{
    // The calendars' notices are the new link's, in the island's link colour.
    connect(&model, &CalendarModel::noticeReported, this, [this](const QString& symbol, const QString& text, double seconds) {
        island().showNotice(symbol, text, IslandState::tint("island.link"), std::nullopt, seconds);
    });
    connect(&model, &CalendarModel::islandDisarmWanted, this, [this](const QString& reason) { island().disarm(reason); });
    // The flag is true as for the user's own shortcuts; callChanged passes false when a detected
    // call arms the island.
    connect(&model, &CalendarModel::islandArmWanted, this, [this](Meeting* meeting) { island().arm(meeting, true); });
    connect(&model, &CalendarModel::showMainWanted, this, [this] { windows().showMain(); });
    connect(&model, &CalendarModel::meetingMade, this, &AppModel::raiseSuccessPulse);
}
