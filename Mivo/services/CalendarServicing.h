#pragma once
// The calendars' interface as the application drives them (DesktopCalendarServices over the calendar model; a
// stand-in or a fake otherwise).
//
// Thread rule: main thread only; every callback runs on the main thread.
#include "calendar/CalendarMeeting.h"
#include "library/Models.h"
#include "preferences/Settings.h"
#include "services/GoogleServicing.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class AppSettings;
class CalendarModel;
class GoogleAccountState;
class MeetingStore;
class Navigation;
class Notifier;
class PermissionsWatching;
class StatusLine;
class UserDefaults;

// The calendars, as the model drives them. What they tell the rest of the application goes out by the signals of
// their calendar model (`calendarModelChanged` announces it): what lands in a service the calendars follow
// themselves on the services their inputs hand them; the island's and the windows' part the application model
// wires.
class CalendarServicing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // What the calendars read of the rest of the application and where their reports land; none of it is owned.
    struct Inputs {
        GoogleClients google;
        MeetingStore* library = nullptr;
        UserDefaults* defaults = nullptr; // the model's user defaults
        // The settings record: read, and changed as one changed copy of the whole record.
        AppSettings* settings = nullptr;
        // The calendars' status lines and notifications.
        StatusLine* status = nullptr;
        Notifier* notifier = nullptr;
        // Where a meeting they open goes (its Overview tab).
        Navigation* navigation = nullptr;
        // The signed-in account's e-mail, and the quick link and the warm link they keep on it.
        GoogleAccountState* account = nullptr;
        // The permission states, read again when the calendars' access changed.
        PermissionsWatching* permissions = nullptr;
        // The calendar event id of the library meeting the island is armed for.
        std::function<std::optional<QString>()> islandEventID;
        // The island's calendar rule and join reminder (every minute and after each refresh), and the reminder's end.
        std::function<void()> refreshIsland;
        std::function<void()> dismissJoinNudge;
        // The accessibility prompt and its settings page, when an automatic paste found accessibility off.
        std::function<void()> askForPasteAccess;
        // The setup tour's pretend event while the tour shows it.
        std::function<std::optional<CalendarMeeting>()> tourEvent;
    };
    // Once, when the model starts: what the calendars read from then on.
    virtual void attach(Inputs inputs) { (void)inputs; }
    // The calendar state and operations the calendar page, Home and the menu bar read; none in stand-ins.
    [[nodiscard]] virtual CalendarModel* calendarModel() { return nullptr; }
    // The meetings ahead that the island's join rule and the meeting page read: the calendar model's upcoming ones.
    [[nodiscard]] virtual std::vector<CalendarMeeting> upcomingMeetings();
    [[nodiscard]] virtual std::optional<CalendarMeeting> nextMeeting() const = 0;
    virtual void startCalendar() = 0;
    virtual void stopCalendar() = 0;
    virtual void startCountdown() = 0;
    virtual void stopCountdown() = 0;
    virtual void refreshCalendar() = 0;
    virtual void refreshGoogleCalendar(std::function<void()> done) = 0;
    // Drops the meetings read from Google (the account's sign-in was refused); the next refresh shows the rest.
    virtual void forgetGoogleMeetings() {}
    virtual void warmPeoplePhotos() = 0;
    virtual void createMeeting(MeetingSource source) = 0;
    virtual void openFindTime() = 0;
    // Removes the event from its calendar and reports the outcome in the status line; false when this service
    // cannot remove events at all (nothing was tried).
    virtual bool deleteScheduledMeeting(const CalendarMeeting& meeting)
    {
        (void)meeting;
        return false;
    }
    // Every meeting of the calendar model's days, day by day in order (the meeting page finds its event in it).
    [[nodiscard]] virtual std::vector<CalendarMeeting> agenda();
signals:
    void nextMeetingChanged();
    // `calendarModel()` answers another model (made in `attach`).
    void calendarModelChanged();
};
