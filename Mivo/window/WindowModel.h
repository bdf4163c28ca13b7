#pragma once
#include "calendar/CalendarMeeting.h"
#include "core/AppModel.h"
#include "window/CalendarFeed.h"
#include "window/HomeRows.h"
#include "window/ModelCards.h"
#include "window/WindowCards.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <map>
#include <vector>
#include <QtQml/qqmlregistration.h>

class Meeting;
struct SearchHit;

// What the main window, Home and the menu-bar panel show, worked out from the application model and the
// calendar feed: the sidebar's sections and account row, the activity chip, Home's greeting, status line and
// blocks, and the quick panel's rows. Every list is rebuilt on each change of its inputs and at every minute
// boundary; views bind to the properties and call the invokables, and keep no rules of their own.
//
// Texts from outside (meeting titles, names, notes) are handed on as plain strings; the views show them as
// plain text.
//
// Thread rule: main thread only.
class WindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* appModel READ appModel WRITE setAppModel NOTIFY changed)
    // The current moment of the views (the last minute tick); tests and previews may pin it.
    Q_PROPERTY(QDateTime now READ now NOTIFY changed)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(AppSections::Section section READ section NOTIFY changed)
    // The section's title as the sidebar shows it: its raw name with a capital ("Recordings").
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY changed)
    Q_PROPERTY(bool meetingOpen READ meetingOpen NOTIFY changed)
    Q_PROPERTY(QString openMeetingTitle READ openMeetingTitle NOTIFY changed)
    // Which page the detail column shows: the open meeting's key, else the section and the day (a new day
    // rebuilds the section page). A change of it is a page change the shell animates.
    Q_PROPERTY(QString pageKey READ pageKey NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(SectionRows* sections READ sections CONSTANT)
    Q_PROPERTY(AccountCard* account READ account CONSTANT)
    Q_PROPERTY(ActivityCard* activity READ activity CONSTANT)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(ActionRows* headerActions READ headerActions CONSTANT)
    Q_PROPERTY(MeetingRows* invitations READ invitations CONSTANT)
    Q_PROPERTY(NextMeetingCard* upNext READ upNext CONSTANT)
    // One row per meeting; `firstOfDay` rows carry their day's heading.
    Q_PROPERTY(MeetingRows* upcoming READ upcoming CONSTANT)
    Q_PROPERTY(RecordingRows* recent READ recent CONSTANT)
    // The on-device models' cards: the choice of speech model while none can write transcripts, and the models
    // still to get (empty lists: no card).
    Q_PROPERTY(ModelRows* transcriptChoices READ transcriptChoices CONSTANT)
    Q_PROPERTY(ModelRows* gettingStarted READ gettingStarted CONSTANT)
    Q_PROPERTY(bool showGoogleCard READ showGoogleCard NOTIFY changed)
    Q_PROPERTY(QString googleCardText READ googleCardText NOTIFY changed)
    // Quick panel: warnings, today's remaining meetings, recordings, actions.
    Q_PROPERTY(ActionRows* panelWarnings READ panelWarnings CONSTANT)
    Q_PROPERTY(NextMeetingCard* panelNext READ panelNext CONSTANT)
    Q_PROPERTY(MeetingRows* panelToday READ panelToday CONSTANT)
    Q_PROPERTY(int panelTodayCount READ panelTodayCount NOTIFY changed)
    Q_PROPERTY(RecordingRows* panelRecordings READ panelRecordings CONSTANT)
    // The quick panel's search hits (the first seven of the search's), shown above its empty line.
    Q_PROPERTY(HitRows* panelHits READ panelHits CONSTANT)
    Q_PROPERTY(bool panelAllRecordings READ panelAllRecordings NOTIFY changed)
    Q_PROPERTY(ActionRows* panelActions READ panelActions CONSTANT)

public:
    explicit WindowModel(QObject* parent = nullptr);
    ~WindowModel() override;

    // The model to show (not owned) and its calendar feed (not owned; a feed following the model's calendar
    // service is made when none is given, as when a view sets `appModel`).
    void setAppModel(AppModel* model, CalendarFeed* feed = nullptr);
    [[nodiscard]] AppModel* appModel() const { return m_model; }
    [[nodiscard]] CalendarFeed* feed() const { return m_feed; }
    // Pins the views' clock (previews, tests); no minute ticks follow.
    void pinNow(const QDateTime& now);

    [[nodiscard]] QDateTime now() const { return m_now; }
    [[nodiscard]] QString productName() const;
    [[nodiscard]] AppSection section() const;
    [[nodiscard]] QString sectionTitle() const;
    [[nodiscard]] bool meetingOpen() const;
    [[nodiscard]] QString openMeetingTitle() const;
    [[nodiscard]] QString pageKey() const;
    [[nodiscard]] bool dark() const;
    [[nodiscard]] SectionRows* sections() const { return m_sections; }
    [[nodiscard]] AccountCard* account() const { return m_account; }
    [[nodiscard]] ActivityCard* activity() const { return m_activity; }
    [[nodiscard]] QString greeting() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] ActionRows* headerActions() const { return m_headerActions; }
    [[nodiscard]] MeetingRows* invitations() const { return m_invitations; }
    [[nodiscard]] NextMeetingCard* upNext() const { return m_upNext; }
    [[nodiscard]] MeetingRows* upcoming() const { return m_upcoming; }
    [[nodiscard]] RecordingRows* recent() const { return m_recent; }
    [[nodiscard]] ModelRows* transcriptChoices() const { return m_transcriptChoices; }
    [[nodiscard]] ModelRows* gettingStarted() const { return m_gettingStarted; }
    [[nodiscard]] bool showGoogleCard() const;
    [[nodiscard]] QString googleCardText() const;
    [[nodiscard]] ActionRows* panelWarnings() const { return m_panelWarnings; }
    [[nodiscard]] NextMeetingCard* panelNext() const { return m_panelNext; }
    [[nodiscard]] MeetingRows* panelToday() const { return m_panelToday; }
    [[nodiscard]] int panelTodayCount() const;
    [[nodiscard]] RecordingRows* panelRecordings() const { return m_panelRecordings; }
    [[nodiscard]] HitRows* panelHits() const { return m_panelHits; }
    [[nodiscard]] bool panelAllRecordings() const;
    [[nodiscard]] ActionRows* panelActions() const { return m_panelActions; }

    // The invitations Home lists (the next meeting is shown by the up-next card instead) and the upcoming
    // meetings it lists below the card.
    [[nodiscard]] std::vector<CalendarMeeting> homeInvitations() const;
    [[nodiscard]] std::vector<CalendarMeeting> homeUpcoming() const;
    // Today's meetings after the next one, for the panel.
    [[nodiscard]] std::vector<CalendarMeeting> todayRest() const;
    // How often the up-next card asked the library for its meeting's record (once per meeting and library
    // change, never per redraw).
    [[nodiscard]] int workspaceLookups() const { return m_lookups; }

    // Sidebar and account row.
    Q_INVOKABLE void selectSection(const QString& name);
    Q_INVOKABLE void accountClicked();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void activityClicked();
    Q_INVOKABLE void activityAction();
    Q_INVOKABLE void navigateBack();
    // Home and panel actions, by the names the lists carry.
    Q_INVOKABLE void run(const QString& action);
    Q_INVOKABLE void openInvitation(const QString& id);
    Q_INVOKABLE void hideInvitation(const QString& id);
    Q_INVOKABLE void openCalendarMeeting(const QString& id);
    // Joins the call; only the Home up-next card's Join (`joinNext`) marks the invitation as handled first.
    Q_INVOKABLE void join(const QString& id);
    Q_INVOKABLE void joinNext(const QString& id);
    Q_INVOKABLE void armIsland(const QString& id);
    // Removes the calendar event (after the row's confirmation); the calendar service reports the outcome.
    Q_INVOKABLE void removeMeeting(const QString& id);
    Q_INVOKABLE void openRecording(const QString& key);
    Q_INVOKABLE void showSection(const QString& name);
    // The quick panel's search, over the application's one search: opening brings a stale index up to date,
    // typing searches all kinds of the whole library with the text as typed, closing empties the text unless
    // the main window's search overlay keeps it; "See all results" hands the text on to that overlay.
    Q_INVOKABLE void panelOpened();
    Q_INVOKABLE void panelSearch(const QString& text);
    Q_INVOKABLE void panelClosed();
    Q_INVOKABLE void seeAllResults(const QString& text);
    // Whether one of the panel's hits can still be opened; when its meeting or file was removed, its row shows
    // why from then on (until the text changes) and the answer is false.
    Q_INVOKABLE bool panelHitOpenable(const QString& id);
    // Opens one of the panel's hits where its source lives (the recording at its moment, an attached document,
    // else the meeting on the source's tab); a hit whose meeting is gone opens nothing.
    Q_INVOKABLE void openSearchHit(const QString& id);
    // What the results show in place of hits (the index ready, being built, or neither).
    Q_INVOKABLE QString panelEmptyLine(const QString& text) const;
    // The model rows' buttons (by the model's raw name) and the getting-started card's Hide.
    Q_INVOKABLE void downloadModel(const QString& model);
    Q_INVOKABLE void cancelModelDownload(const QString& model);
    Q_INVOKABLE void hideGettingStarted();
    // Whether the panel shows results rather than its home: the text holds more than blanks and tabs.
    Q_INVOKABLE static bool panelSearching(const QString& text);

signals:
    void changed();

private:
    // Any input changed: the up-next record is brought up to date before the views read again.
    void inputChanged();
    void scheduleTick();
    void refreshUpNextWorkspace();
    // Refills the list models from the current inputs (after every change signal).
    void refreshLists();
    [[nodiscard]] std::optional<CalendarMeeting> upNextMeeting() const;
    // What the cards and action lists show now (refreshLists hands them on).
    [[nodiscard]] std::vector<SectionRow> sectionRows() const;
    [[nodiscard]] AccountCard::Values accountValues() const;
    [[nodiscard]] ActivityCard::Values activityValues() const;
    [[nodiscard]] std::vector<ActionRow> headerActionRows() const;
    [[nodiscard]] NextMeetingCard::Values upNextValues() const;
    [[nodiscard]] NextMeetingCard::Values panelNextValues() const;
    [[nodiscard]] std::vector<ActionRow> panelActionRows() const;
    [[nodiscard]] MeetingRow meetingRow(const CalendarMeeting& m) const;
    [[nodiscard]] RecordingRow recordingRow(const Meeting* m) const;
    [[nodiscard]] std::vector<RecordingRow> recordingRows(size_t limit) const;
    [[nodiscard]] QString shortcutText(const char* which) const;
    [[nodiscard]] bool captureBusy() const;
    // Refills the panel's hits from the search's.
    void refreshHits();
    [[nodiscard]] const SearchHit* panelHit(const QString& id) const;
    // The model setup of the model's summary service (made when the model starts), followed once seen.
    [[nodiscard]] ModelSetup* modelSetup() const;
    void followModelSetup();

    QPointer<AppModel> m_model;
    QPointer<CalendarFeed> m_feed;
    CalendarFeed* m_ownFeed = nullptr;
    std::vector<QMetaObject::Connection> m_modelConnections; // to the model and its parts; setAppModel drops them
    QDateTime m_now;
    bool m_pinned = false;
    // A change waits for the launch's steps to end (inputChanged).
    bool m_changeWaits = false;
    qint64 m_tickToken = 0;
    // The record of the up-next meeting, looked up (and created) once per key "<id>|<recordings>".
    QString m_workspaceKey;
    Meeting* m_workspace = nullptr;
    int m_lookups = 0;
    // Why hits the user tried to open cannot be opened, by hit id; emptied when the text changes.
    std::map<QString, QString> m_hitProblems;
    MeetingRows* m_invitations;
    MeetingRows* m_upcoming;
    MeetingRows* m_panelToday;
    RecordingRows* m_recent;
    RecordingRows* m_panelRecordings;
    HitRows* m_panelHits;
    SectionRows* m_sections;
    AccountCard* m_account;
    ActivityCard* m_activity;
    ActionRows* m_headerActions;
    NextMeetingCard* m_upNext;
    ActionRows* m_panelWarnings;
    NextMeetingCard* m_panelNext;
    ActionRows* m_panelActions;
    ModelRows* m_transcriptChoices;
    ModelRows* m_gettingStarted;
    QPointer<ModelSetup> m_followedSetup;
};
