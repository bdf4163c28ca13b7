#pragma once
// The calendar side of the application model: one merged picture of the user's meetings from the desktop's
// calendars and the Google account, kept fresh by five loops; the next meeting and the menu-bar countdown;
// invitations announced once; quick Meet links; opening join links; removing scheduled meetings; and the
// find-a-time scheduler with its booking. The calendar page, Home, the menu bar and the island read its state;
// their buttons call its operations.
//
// Basic usage (the application's calendar services, core/DesktopCalendarServices.cpp):
//
//     CalendarModel calendar(options, hooks);   // desktop store, Google clients, library, defaults, clipboard
//     connect(&calendar, &CalendarModel::statusReported, ...); // what it reports goes out by signals; the
//                                               // application model wires them (core/AppModelCalendar.cpp)
//     calendar.startCalendar();                 // first load, then the loops (30 s, store change)
//     calendar.startCountdown();                // the countdown, woken at every minute boundary
//     calendar.applicationActivated();          // from the application's activation and the wake from sleep
//     calendar.createMeeting(MeetingSource::hotkey);
//     calendar.openFindTime(); calendar.confirmSchedule();
//     calendar.stop();                          // the loops and the countdown end
//
// Thread rule: main thread only. Timers run on the shared TimeSource (virtual in tests); Google calls are
// coroutines that resume on the main thread. Every property notifies only when its value changes.
#include "calendar/CalendarMeeting.h"
#include "calendar/CalendarService.h"
#include "calendar/SchedulerRules.h"
#include "calendarmodel/BackgroundTab.h"
#include "base/TimeSource.h"
#include "preferences/Settings.h"
#include "library/Models.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Clipboard;
class GoogleCalendarService;
class GooglePeopleService;
class MeetService;
class MeetingStore;
class UserDefaults;

// One line of the status line or of the scheduler's message.
struct CalendarMessage {
    enum class Kind { neutral, ok, error };
    QString text;
    Kind kind = Kind::neutral;
    bool operator==(const CalendarMessage&) const = default;
};

// What the calendars read of the rest of the application, and the desktop facilities they drive; each hook may be
// left empty (then nothing is read or done). What they tell the rest of the application goes out by the signals
// of CalendarModel.
struct CalendarHooks {
    std::function<void()> beep;
    // The island's arming and join-reminder refreshes, in that order.
    std::function<void()> refreshIsland;
    std::function<void()> dismissJoinNudge;
    // The calendar event id of the library meeting the island is armed for.
    std::function<std::optional<QString>()> islandEventID;
    // The setup tour's pretend calendar meeting while the tour shows it.
    std::function<std::optional<CalendarMeeting>()> tourEvent;
    // The e-mail of the signed-in Google account; none when not signed in.
    std::function<std::optional<QString>()> accountEmail;
    std::function<Settings()> settings;
    // Pastes into the front application.
    enum class Paste { pasted, needsAccessibility, failed };
    std::function<void(const QString& text, std::function<void(Paste)> done)> paste;
    // The accessibility prompt and its settings page (asked once per run).
    std::function<void()> askForPasteAccess;
    // Keeps the window in front for that many seconds.
    std::function<void(const ActiveWindows::Window&, double)> holdFocus;
    std::function<void()> cancelFocusHold;
};

class CalendarModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool calendarAccessGranted READ calendarAccessGranted NOTIFY calendarAccessChanged)
    Q_PROPERTY(QString menuBarCountdown READ menuBarCountdownText NOTIFY countdownChanged)
    Q_PROPERTY(bool isCreatingMeeting READ isCreatingMeeting NOTIFY creatingChanged)
    Q_PROPERTY(QString pendingTabBrowser READ pendingTabBrowserText NOTIFY pendingTabChanged)
    Q_PROPERTY(bool showFindTime READ showFindTime WRITE setShowFindTime NOTIFY schedulerChanged)
    Q_PROPERTY(bool isScheduling READ isScheduling NOTIFY schedulerChanged)
    Q_PROPERTY(QDate schedulerDate READ schedulerDate NOTIFY schedulerChanged)
    Q_PROPERTY(int schedulerMinute READ schedulerMinute NOTIFY schedulerChanged)
    Q_PROPERTY(int schedulerDuration READ schedulerDuration WRITE setSchedulerDuration NOTIFY schedulerChanged)
    Q_PROPERTY(QString schedulerTitle READ schedulerTitle WRITE setSchedulerTitle NOTIFY schedulerChanged)
    Q_PROPERTY(QString schedulerInviteeDraft READ schedulerInviteeDraft WRITE setSchedulerInviteeDraft NOTIFY schedulerChanged)
    Q_PROPERTY(QStringList schedulerInvitees READ schedulerInvitees NOTIFY schedulerChanged)
    Q_PROPERTY(QString schedulerTimeZoneLabel READ schedulerTimeZoneLabel NOTIFY schedulerChanged)

public:
    struct Options {
        DesktopCalendar* store = nullptr;              // not owned; required
        GoogleCalendarService* google = nullptr;       // not owned; none: no Google calendar
        MeetService* meet = nullptr;                   // not owned; none: no Meet links
        GooglePeopleService* people = nullptr;         // not owned; none: no Google suggestions
        MeetingStore* library = nullptr;               // not owned; required
        UserDefaults* defaults = nullptr;              // not owned; required
        Clipboard* clipboard = nullptr;                // not owned; none: nothing is copied
        LinkOpener* opener = nullptr;                  // not owned; none: nothing is opened
        ActiveWindows* windows = nullptr;              // not owned; the front application
        std::function<std::optional<DefaultBrowser>()> findBrowser; // the desktop's default when none
        std::function<bool(const ActiveWindows::Window&, const DefaultBrowser&)> isBrowserWindow;
        // The attendee address of the setup tour's sample meeting, never suggested.
        QString sampleAttendee = QStringLiteral("ana@northwind.example");
    };
    CalendarModel(Options options, CalendarHooks hooks, QObject* parent = nullptr);
    ~CalendarModel() override;

    // --- Calendar state (CalendarModel.cpp) ---------------------------------------------------------------
    [[nodiscard]] bool calendarAccessGranted() const { return m_calendarAccessGranted; }
    // Whether the desktop's calendars are still opening for the first time since access was granted: what was
    // read so far may lack their meetings. Notified with calendarChanged. A calendar that has not finished
    // opening after `openingLimitMs` no longer counts.
    [[nodiscard]] bool calendarOpening() const { return m_calendarOpening; }
    static constexpr int openingLimitMs = 10'000;
    [[nodiscard]] const std::optional<CalendarMeeting>& nextMeeting() const { return m_nextMeeting; }
    [[nodiscard]] const std::vector<CalendarMeeting>& upcoming() const { return m_upcoming; }
    [[nodiscard]] const std::vector<CalendarDay>& calendarDays() const { return m_calendarDays; }
    [[nodiscard]] const std::vector<CalendarMeeting>& googleMeetings() const { return m_googleMeetings; }
    [[nodiscard]] const std::map<QString, QDateTime>& removedEvents() const { return m_removedEvents; }
    [[nodiscard]] bool googleFetchedOnce() const { return m_googleFetchedOnce; }
    // What the last summary log lines said (the Google read's count; the invitation counts), so that a line is
    // written only when it would differ; bookkeeping of the log, not shown, so not notified.
    [[nodiscard]] int lastLoggedGoogleCount() const { return m_lastLoggedGoogleCount; }
    [[nodiscard]] std::pair<int, int> invitationLogState() const { return m_invitationLogState; }
    [[nodiscard]] CalendarService& calendar() { return m_calendar; }
    // The calendar days with the tour's pretend meeting among them while the tour shows it.
    [[nodiscard]] std::vector<CalendarDay> shownCalendarDays() const;

    void startCalendar();
    void refreshCalendar();
    // Resets the store, refreshes now and reads Google in the background.
    Q_INVOKABLE void refreshNow();
    QCoro::Task<> refreshGoogleCalendar();
    void refreshGoogleCalendar(std::function<void()> done);
    Q_INVOKABLE void requestCalendarAccess();
    void grantCalendarAccess();
    void enrichPendingMeetings();
    // The Google list is dropped (sign-out, an expired session).
    void forgetGoogleMeetings();
    void stop();
    // The application became active; the computer woke from sleep.
    void applicationActivated() { refreshNow(); }
    void wokeFromSleep() { refreshNow(); }

    // --- Next meeting and countdown ------------------------------------------------------------------------
    [[nodiscard]] const std::optional<QString>& menuBarCountdown() const { return m_menuBarCountdown; }
    void refreshCountdown();
    void startCountdown();
    void stopCountdown();

    // --- Invitations (CalendarInvitations.cpp) -------------------------------------------------------------
    [[nodiscard]] const std::vector<CalendarMeeting>& invitations() const { return m_invitations; }
    [[nodiscard]] const QSet<QString>& newInvitationIDs() const { return m_newInvitationIDs; }
    void acknowledge(const CalendarMeeting& meeting);
    void openInvitation(const CalendarMeeting& meeting);
    void dismissInvitation(const CalendarMeeting& meeting);

    // --- Quick Meet links, joining, opening (CalendarLinks.cpp) --------------------------------------------
    [[nodiscard]] bool isCreatingMeeting() const { return m_isCreatingMeeting; }
    void createMeeting(MeetingSource source);
    // Opens at once; with `keepInFront` that window keeps the front for 3 s.
    void open(const QString& link, const std::optional<QString>& email,
              const std::optional<ActiveWindows::Window>& keepInFront);
    // Queues the link as a waiting tab; true when it waits.
    bool openInBackground(const QString& link, const std::optional<QString>& email);
    Q_INVOKABLE void openPendingTab();
    void join(const CalendarMeeting& meeting);
    [[nodiscard]] const std::optional<QString>& pendingTabBrowser() const { return m_pendingTabBrowser; }
    [[nodiscard]] BackgroundTab& backgroundTab() { return *m_backgroundTab; }

    // --- Removing (CalendarLinks.cpp) ----------------------------------------------------------------------
    void deleteScheduledMeeting(const CalendarMeeting& meeting);

    // --- Find a time (CalendarScheduler.cpp) ---------------------------------------------------------------
    [[nodiscard]] bool showFindTime() const { return m_showFindTime; }
    void setShowFindTime(bool shown);
    [[nodiscard]] const std::vector<QDate>& schedulerDays() const { return m_schedulerDays; }
    [[nodiscard]] QDate schedulerDate() const { return m_schedulerDate; }
    [[nodiscard]] int schedulerMinute() const { return m_schedulerMinute; }
    [[nodiscard]] int schedulerDuration() const { return m_schedulerDuration; }
    [[nodiscard]] const QStringList& schedulerInvitees() const { return m_schedulerInvitees; }
    [[nodiscard]] const QString& schedulerInviteeDraft() const { return m_schedulerInviteeDraft; }
    Q_INVOKABLE void setSchedulerInviteeDraft(const QString& draft);
    [[nodiscard]] const std::vector<Attendee>& schedulerSuggestions() const { return m_schedulerSuggestions; }
    [[nodiscard]] const QString& schedulerTitle() const { return m_schedulerTitle; }
    Q_INVOKABLE void setSchedulerTitle(const QString& title);
    [[nodiscard]] bool isScheduling() const { return m_isScheduling; }
    [[nodiscard]] const std::optional<CalendarMessage>& schedulerMessage() const { return m_schedulerMessage; }
    [[nodiscard]] const std::vector<CalendarMeeting>& schedulerDayMeetings() const { return m_schedulerDayMeetings; }
    // Whether the desktop calendar's meetings of the chosen day are read (until then the day shows Google's alone).
    [[nodiscard]] bool schedulerDayRead() const { return m_schedulerLocalDate.isValid() && m_schedulerLocalDate == m_schedulerDate; }
    [[nodiscard]] QDateTime schedulerStart() const;
    [[nodiscard]] std::optional<CalendarMeeting> schedulerClash() const;
    [[nodiscard]] QString schedulerTimeZoneLabel() const;

    Q_INVOKABLE void openFindTime();
    [[nodiscard]] SchedulerRules::Slot openingSlot(const QDateTime& now) const;
    void refreshSchedulerDay();
    Q_INVOKABLE void selectSchedulerDay(const QDate& date);
    Q_INVOKABLE void setSchedulerDuration(int minutes);
    Q_INVOKABLE void nudgeSchedulerHour(int delta);
    Q_INVOKABLE void nudgeSchedulerMinute(int delta);
    Q_INVOKABLE void setSchedulerHour(int hour, bool keepingMeridiem);
    Q_INVOKABLE void setSchedulerMinuteOfHour(int minute);
    Q_INVOKABLE void commitInviteeDraft();
    Q_INVOKABLE void addInvitee(const QString& email);
    Q_INVOKABLE void removeInvitee(const QString& email);
    Q_INVOKABLE void backspaceInvitee();
    Q_INVOKABLE void refreshSuggestions();

    // --- Booking (CalendarBooking.cpp) ---------------------------------------------------------------------
    Q_INVOKABLE void confirmSchedule();

signals:
    void calendarAccessChanged();
    // upcoming, calendarDays, nextMeeting or calendarOpening changed.
    void calendarChanged();
    void nextMeetingChanged();
    void invitationsChanged();
    void countdownChanged();
    void creatingChanged();
    void pendingTabChanged();
    void schedulerChanged();

    // What the calendars tell the rest of the application (the application model shows or does it).
    // A line for the status line.
    void statusReported(const CalendarMessage& message);
    // A notification that opens the meeting with that key on its overview tab.
    void meetingNotificationReported(const QString& title, const QString& body, const QString& meetingKey);
    // A notification with the default sound and no meeting.
    void notificationReported(const QString& title, const QString& body);
    // An island notice shown `seconds`.
    void noticeReported(const QString& symbol, const QString& text, double seconds);
    // The island's meeting lost its calendar event: the island stands down.
    void islandDisarmWanted(const QString& reason);
    // A calendar meeting was joined: the island arms for its library meeting.
    void islandArmWanted(Meeting* meeting);
    // The library meeting opens on its overview tab.
    void meetingOpenWanted(Meeting* meeting);
    void showMainWanted();
    // A Meet link or a booking was made (the success pulse).
    void meetingMade();
    // A quick Meet link was made.
    void meetingLinkCreated(const QString& link);
    // After a quick Meet link: whether a prepared link waits for the next one.
    void warmLinkChecked(bool waiting);
    // The find-time sheet changed a remembered setting.
    void settingsChangeWanted(const Settings& settings);
    // Calendar access was asked for: the permission states are read again.
    void permissionsRefreshWanted();

private:
    // CalendarModel.cpp
    void setCalendarAccessGranted(bool granted);
    // Whether this read comes while the first opening of the desktop's calendars is under way.
    bool readingWhileOpening();
    // When a read of the desktop's calendars was asked for: during their first opening; while any was opening.
    struct ReadMoment {
        bool firstOpening = false;
        bool storeOpening = false;
    };
    // Shows the desktop's meetings of a read with Google's.
    void applyCalendar(const std::vector<CalendarMeeting>& local, ReadMoment moment);
    void runLoops();
    void observeStore();
    QCoro::Task<> firstLoad();
    // The enrichment's pass over the meetings with these keys, the first next.
    void enrichNext(QStringList keys);
    // Ties the meeting to the calendar event found for its link.
    void enrich(Meeting& meeting, const DesktopEvent& event);
    // CalendarInvitations.cpp
    // `storeOpening`: the desktop's meetings were read while a calendar was still opening.
    void refreshInvitations(const std::vector<CalendarMeeting>& merged, bool storeOpening);
    [[nodiscard]] QStringList grantedScopes() const;
    [[nodiscard]] bool hasCalendarScope() const;
    // CalendarLinks.cpp
    QCoro::Task<> createMeetingTask(MeetingSource source, std::optional<ActiveWindows::Window> front);
    QCoro::Task<> deleteTask(CalendarMeeting meeting);
    // The removal of `meeting` ended, with `failure` when nothing was removed.
    void removalEnded(const CalendarMeeting& meeting, std::exception_ptr failure);
    void status(const CalendarMessage& message);
    // CalendarScheduler.cpp
    void setSchedulerMinute(int minute);
    // `local`: the desktop's meetings of the chosen day as last read, none while the chosen day's are unread.
    // Shows the chosen day's meetings with these desktop ones; true when they changed (announced).
    bool showSchedulerDay(const std::vector<CalendarMeeting>& local);
    void setSchedulerMessage(const std::optional<CalendarMessage>& message);
    void setSchedulerSuggestions(const std::vector<Attendee>& suggestions);
    QCoro::Task<> searchSuggestions(QString query, QSet<QString> taken, QString own, int generation);
    // CalendarBooking.cpp
    QCoro::Task<> bookTask(QString title, QDateTime start, QDateTime end, QStringList invitees);
    QCoro::Task<> scheduleThroughGoogle(QString title, QDateTime start, QDateTime end, QStringList invitees);
    QCoro::Task<> scheduleLocally(QString title, QDateTime start, QDateTime end, QStringList invitees);
    Meeting* recordBooking(const QString& link, const QString& title, const std::optional<QString>& eventID,
                           const QDateTime& start, const QDateTime& end, const QStringList& invitees);
    [[nodiscard]] Settings settings() const;
    [[nodiscard]] std::optional<QString> accountEmail() const;

    Options m_options;
    CalendarHooks m_hooks;
    CalendarService m_calendar;
    std::unique_ptr<BackgroundTab> m_backgroundTab;

    bool m_calendarAccessGranted = false;
    bool m_calendarOpening = false;
    bool m_calendarsOpened = false; // the first opening ended (or its time limit passed)
    TimeSource::Token m_openingLimit = 0;
    bool m_enriching = false;   // an enrichment pass is under way
    bool m_enrichAgain = false; // and another was asked for meanwhile
    int m_readsAsked = 0;   // reads of the desktop's calendars asked for
    int m_readsApplied = 0; // the newest of them shown
    std::optional<CalendarMeeting> m_nextMeeting;
    std::vector<CalendarMeeting> m_upcoming;
    std::vector<CalendarDay> m_calendarDays;
    std::vector<CalendarMeeting> m_googleMeetings;
    int m_lastLoggedGoogleCount = -1;
    std::map<QString, QDateTime> m_removedEvents;
    bool m_googleFetchedOnce = false;
    bool m_loopsRunning = false;
    TimeSource::Token m_localTimer = 0;
    TimeSource::Token m_googleTimer = 0;
    QMetaObject::Connection m_storeChange;

    std::optional<QString> m_menuBarCountdown;
    TimeSource::Token m_countdownTicker = 0;

    std::vector<CalendarMeeting> m_invitations;
    QSet<QString> m_newInvitationIDs;
    std::pair<int, int> m_invitationLogState{-1, -1};

    bool m_isCreatingMeeting = false;
    bool m_askedForPasteAccess = false;
    std::optional<QString> m_pendingTabBrowser;

    bool m_showFindTime = false;
    std::vector<QDate> m_schedulerDays;
    QDate m_schedulerDate;
    int m_schedulerMinute = 540;
    int m_schedulerDuration = 30;
    QStringList m_schedulerInvitees;
    QString m_schedulerInviteeDraft;
    std::vector<Attendee> m_schedulerSuggestions;
    QString m_schedulerTitle;
    bool m_isScheduling = false;
    std::optional<CalendarMessage> m_schedulerMessage;
    std::vector<CalendarMeeting> m_schedulerDayMeetings;
    int m_schedulerReadsAsked = 0; // reads of the chosen day's desktop meetings asked for
    QDate m_schedulerLocalDate;    // the day of the newest such read answered, and its meetings
    std::vector<CalendarMeeting> m_schedulerLocal;
    int m_suggestionGeneration = 0;

    QString menuBarCountdownText() const { return m_menuBarCountdown.value_or(QString()); }
    QString pendingTabBrowserText() const { return m_pendingTabBrowser.value_or(QString()); }
};
