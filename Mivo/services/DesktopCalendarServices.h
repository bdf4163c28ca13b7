#pragma once
// The application's calendars behind the model's CalendarServicing interface: the desktop's calendars
// (Evolution Data Server), the Google calendar and Meet clients of the model's account, and the calendar model
// that merges them. Made before the application model; `attach` builds the calendar model once the
// application model exists, and follows what it reports to the services of the inputs (the status line, the
// notifier, the navigation, the account, the settings record, the permission watch). The application's
// activation and logind's wake from sleep refresh both sources.
//
// Thread rule: main thread only.
#include "services/CalendarServicing.h"
#include "calendarmodel/CalendarModel.h"

#include <QObject>
#include <memory>

class DesktopBell;
class FocusKeeper;
class Paster;

class DesktopCalendarServices final : public CalendarServicing {
    Q_OBJECT
public:
    struct Options {
        // The desktop's calendars; Evolution Data Server when none. Owned.
        std::unique_ptr<DesktopCalendar> store;
        // The opener of web addresses; xdg-open when none. Owned.
        std::unique_ptr<LinkOpener> opener;
        // None of these is owned; each may be null (then copying, pasting, focus return or the front window is
        // not available).
        Clipboard* clipboard = nullptr;
        Paster* paster = nullptr;
        FocusKeeper* focusKeeper = nullptr;
        ActiveWindows* windows = nullptr;
        std::function<std::optional<DefaultBrowser>()> findBrowser;
        // Whether the application's activation and logind's sleep signal are watched (off in tests).
        bool watchActivationAndWake = true;
        // The alert sound of a refused shortcut (not owned; none: silent).
        DesktopBell* bell = nullptr;
    };
    explicit DesktopCalendarServices(Options options);
    ~DesktopCalendarServices() override;

    void attach(Inputs inputs) override;
    [[nodiscard]] CalendarModel* calendarModel() override { return m_model.get(); }
    [[nodiscard]] DesktopCalendar& store() { return *m_options.store; }

    [[nodiscard]] std::optional<CalendarMeeting> nextMeeting() const override;
    void startCalendar() override;
    void stopCalendar() override;
    void startCountdown() override;
    void stopCountdown() override;
    void refreshCalendar() override;
    void refreshGoogleCalendar(std::function<void()> done) override;
    void forgetGoogleMeetings() override;
    void warmPeoplePhotos() override;
    void createMeeting(MeetingSource source) override;
    void openFindTime() override;
    bool deleteScheduledMeeting(const CalendarMeeting& meeting) override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    // What the calendar model reports that lands in the inputs' services.
    void follow(const Inputs& inputs);
    Options m_options;
    std::unique_ptr<CalendarModel> m_model;
    PeopleImages* m_people = nullptr;
};
