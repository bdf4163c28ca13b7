#pragma once
// What the find-a-time sheet shows, worked out from the calendar model's scheduler state and the application
// model (settings, account, granted scopes): the day tabs, the day's meetings with the clash marked, the time
// segments' texts, the notice, the invitee chips and suggestions, the confirm label and its disabled state, the
// footer message. Every control of the sheet calls one invokable here, which calls the one scheduler operation
// behind it; the view model keeps no scheduling state of its own. Previews hand it a fixed state instead of a
// calendar model.
//
// Texts from invitations (titles, names) are handed on as plain strings; the views show them as plain text.
//
// Thread rule: main thread only.
#include "calendar/CalendarMeeting.h"
#include "base/TimeSource.h"
#include "window/VariantRows.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class AppModel;
class CalendarModel;
// The `appModel` property's type, complete for the meta-object only.
Q_MOC_INCLUDE("core/AppModel.h")

class SchedulerView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* appModel READ appModel WRITE setAppModel NOTIFY changed)
    Q_PROPERTY(bool showFindTime READ showFindTime NOTIFY changed)
    Q_PROPERTY(VariantRows* days READ days CONSTANT)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY changed)
    Q_PROPERTY(VariantRows* dayMeetings READ dayMeetings CONSTANT)
    // Whether the chosen day's meetings are all read: until then an empty day is not yet known to be free.
    Q_PROPERTY(bool dayRead READ dayRead NOTIFY changed)
    Q_PROPERTY(VariantRows* invitees READ invitees CONSTANT)
    Q_PROPERTY(VariantRows* suggestions READ suggestions CONSTANT)
    Q_PROPERTY(int minute READ minute NOTIFY changed)
    Q_PROPERTY(int duration READ duration NOTIFY changed)
    Q_PROPERTY(bool use24 READ use24 WRITE setUse24 NOTIFY changed)
    Q_PROPERTY(QString hourText READ hourText NOTIFY changed)
    Q_PROPERTY(QString minuteText READ minuteText NOTIFY changed)
    Q_PROPERTY(QString meridiemText READ meridiemText NOTIFY changed)
    Q_PROPERTY(int hourHighest READ hourHighest NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString draft READ draft NOTIFY changed)
    Q_PROPERTY(QString timeZoneLabel READ timeZoneLabel NOTIFY changed)
    // "", "past" or "clash", with its text.
    Q_PROPERTY(QString noticeKind READ noticeKind NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(QString clashID READ clashID NOTIFY changed)
    Q_PROPERTY(bool startInPast READ startInPast NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY changed)
    Q_PROPERTY(bool isScheduling READ isScheduling NOTIFY changed)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    // "neutral", "ok" or "error".
    Q_PROPERTY(QString messageKind READ messageKind NOTIFY changed)
    // Neither calendar access nor a Google account: the sheet asks for access instead of its content.
    Q_PROPERTY(bool needsAccess READ needsAccess NOTIFY changed)
    Q_PROPERTY(bool invitationsPossible READ invitationsPossible NOTIFY changed)
    Q_PROPERTY(bool showReconnect READ showReconnect NOTIFY changed)

public:
    // A fixed scheduler state (previews).
    struct Fixture {
        std::vector<QDate> days;
        QDate date;
        int minute = 540;
        int duration = 30;
        QStringList invitees;
        QString draft;
        std::vector<Attendee> suggestions;
        QString title;
        bool isScheduling = false;
        std::optional<std::pair<QString, QString>> message; // text, kind
        std::vector<CalendarMeeting> dayMeetings;
        QString timeZoneLabel;
        bool accessGranted = true;
    };

    explicit SchedulerView(QObject* parent = nullptr);
    ~SchedulerView() override;

    // The application model (not owned); its calendar service's scheduler is shown unless a fixture is set.
    void setAppModel(AppModel* model);
    [[nodiscard]] AppModel* appModel() const;
    void setFixture(const Fixture& fixture);
    // The calendar model to show in place of the application's calendar service's (not owned; tests that run a
    // calendar model over a loopback Google and a fixture store).
    void setCalendar(CalendarModel* calendar);
    // The views' clock for the past-time rule (previews, tests); none follows the shared time source.
    void pinNow(const QDateTime& now);

    [[nodiscard]] bool showFindTime() const;
    [[nodiscard]] VariantRows* days() const { return m_days; }
    [[nodiscard]] int selectedDay() const;
    [[nodiscard]] VariantRows* dayMeetings() const { return m_dayMeetings; }
    [[nodiscard]] bool dayRead() const;
    [[nodiscard]] VariantRows* invitees() const { return m_invitees; }
    [[nodiscard]] VariantRows* suggestions() const { return m_suggestions; }
    [[nodiscard]] int minute() const;
    [[nodiscard]] int duration() const;
    [[nodiscard]] bool use24() const;
    void setUse24(bool use24);
    [[nodiscard]] QString hourText() const;
    [[nodiscard]] QString minuteText() const;
    [[nodiscard]] QString meridiemText() const;
    [[nodiscard]] int hourHighest() const;
    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);
    [[nodiscard]] QString draft() const;
    [[nodiscard]] QString timeZoneLabel() const;
    [[nodiscard]] QString noticeKind() const;
    [[nodiscard]] QString noticeText() const;
    [[nodiscard]] QString clashID() const;
    [[nodiscard]] bool startInPast() const;
    [[nodiscard]] QString confirmLabel() const;
    [[nodiscard]] bool confirmEnabled() const;
    [[nodiscard]] bool isScheduling() const;
    [[nodiscard]] bool hasMessage() const;
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] QString messageKind() const;
    [[nodiscard]] bool needsAccess() const;
    [[nodiscard]] bool invitationsPossible() const;
    [[nodiscard]] bool showReconnect() const;

    // The sheet came on screen / is dismissed (Escape, Cancel).
    Q_INVOKABLE void shown();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void selectDay(int index);
    Q_INVOKABLE void setDuration(int minutes);
    // Steps: hour ±1, minute ±5, the meridiem switch.
    Q_INVOKABLE void stepHour(int direction);
    Q_INVOKABLE void stepMinute(int direction);
    Q_INVOKABLE void stepMeridiem();
    // A typed value of a segment.
    Q_INVOKABLE void typedHour(int value);
    Q_INVOKABLE void typedMinute(int value);
    // The typing filter of a segment: {text, commit} with commit -1 when nothing is to be committed.
    Q_INVOKABLE QVariantMap filterSegment(const QString& text, int highest) const;
    // The invitee text field: an edit, Return, leaving it, Backspace (true when it removed a chip).
    Q_INVOKABLE void draftEdited(const QString& text);
    Q_INVOKABLE void commitDraft();
    Q_INVOKABLE void leftField();
    Q_INVOKABLE bool backspace();
    Q_INVOKABLE void removeInvitee(const QString& email);
    Q_INVOKABLE void addSuggestion(const QString& email);
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE void requestAccess();
    Q_INVOKABLE void confirm();

signals:
    void changed();

private:
    [[nodiscard]] CalendarModel* calendar() const;
    void follow();
    void refresh();
    void tick();
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] QDateTime start() const;
    [[nodiscard]] std::optional<CalendarMeeting> clash() const;
    [[nodiscard]] const std::vector<CalendarMeeting>& meetingsOfDay() const;
    [[nodiscard]] QStringList inviteeList() const;
    [[nodiscard]] bool hasCalendarScope() const;
    // The scheduler's message; the application model's own (a reconnect's outcome) when it has none.
    [[nodiscard]] std::optional<std::pair<QString, QString>> message() const;

    QPointer<AppModel> m_model;
    QPointer<CalendarModel> m_followed;
    QPointer<CalendarModel> m_calendar;
    std::optional<Fixture> m_fixture;
    std::optional<QDateTime> m_pinnedNow;
    bool m_lastPast = false;
    TimeSource::Token m_ticker = 0;
    QList<QMetaObject::Connection> m_connections;
    VariantRows* m_days;
    VariantRows* m_dayMeetings;
    VariantRows* m_invitees;
    VariantRows* m_suggestions;
};
