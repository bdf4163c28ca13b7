#pragma once
// The settings page's state and actions: the chosen tab (kept under "settings.section"), the settings record as
// the rows read it, every row's words and controls (worked out by SettingsTexts from what the services answer),
// and the actions the rows start. The views bind to the properties and call the invokables; they keep no rules of
// their own. It reads the rest of the application only through the services `attach` hands over (and the update
// service `followUpdates` hands over later), follows their signals itself and changes nothing of it but through
// them; every setting is written as one changed copy of the whole record through `AppSettings::set`, the login
// item through its one writer. A permission it asks for goes out by `grantWanted`, the setup tour's replay (above
// it) by `tourReplayWanted`. The application model makes it, hands it the services and tells it when what its
// SettingsHost or the resolved appearance answers changed (`refresh`); a page made alone (the previews without a
// model) reads as empty.
//
// Basic usage (core/AppModelSettings.cpp, then a view):
//
//     SettingsPage page;
//     page.attach(services);                        // once: the page follows their signals from then on
//     connect(&model, &AppModel::servicesAttached, &page, &SettingsPage::follow);
//     page.followUpdates(&updates);                 // the update service, once it is there
//
//     SettingsView { page: model.appModel.settingsPage }
//     ... page.values.callDetection ...             // a switch's shown value
//     page.set("callDetection", false)              // a switch's change
//
// Thread rule: main thread only.
#include "google/GoogleAccount.h"
#include "onboarding/Permissions.h"
#include "preferences/Settings.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsTexts.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AppSettings;
class AppearanceState;
class CalendarServicing;
class FirstRun;
class GoogleAccountState;
class GoogleServicing;
class LibraryServicing;
class MeetingStore;
class ModelSetup;
class PeopleImages;
class PermissionsWatching;
class RecordingsList;
class SearchHost;
class StatusLine;
class SummaryModelRowModel;
class SummaryServicing;
class Updates;
class UserDefaults;

class SettingsPage : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("searchui/SearchHost.h")
    Q_MOC_INCLUDE("workspace/SummaryModelRowModel.h")
    QML_ELEMENT
    // The tab shown: its raw value ("general" for a stored value that names no tab).
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    // [{value, title}] of the five tabs in order.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    // The settings record as JSON values by key (shortcuts as {keyCode, modifiers}); a map, typed loosely for QML.
    Q_PROPERTY(QVariant values READ valuesVariant NOTIFY changed)
    Q_PROPERTY(bool ownerBuild READ ownerBuild NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)

    // General: the account, Google's permissions, calendars, contact photos.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY changed)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed)
    Q_PROPERTY(QString accountDetail READ accountDetail NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed)
    Q_PROPERTY(QString accountPicture READ accountPicture NOTIFY changed)
    Q_PROPERTY(QString signInTitle READ signInTitle NOTIFY changed)
    Q_PROPERTY(bool allGoogleAccess READ allGoogleAccess NOTIFY changed)
    Q_PROPERTY(QString googlePermissionsDetail READ googlePermissionsDetail NOTIFY changed)
    Q_PROPERTY(bool calendarAccess READ calendarAccess NOTIFY changed)
    Q_PROPERTY(QString calendarsDetail READ calendarsDetail NOTIFY changed)
    Q_PROPERTY(bool contactsAuthorized READ contactsAuthorized NOTIFY changed)
    Q_PROPERTY(QString contactPhotoSource READ contactPhotoSource NOTIFY changed)
    // Updates.
    Q_PROPERTY(QString versionTitle READ versionTitle NOTIFY changed)
    Q_PROPERTY(QString versionDetail READ versionDetail NOTIFY changed)
    Q_PROPERTY(QString updateButtonTitle READ updateButtonTitle NOTIFY changed)
    Q_PROPERTY(bool updateButtonEnabled READ updateButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool updateEmailsBusy READ updateEmailsBusy NOTIFY changed)
    Q_PROPERTY(QString updateEmailsError READ updateEmailsError NOTIFY changed)
    // [{kind, symbol, title, hue, detail, warning, control, controlText}] in the order of Permissions::allKinds;
    // `control` is "reopen", "granted", "repair", "openSettings" or "grant".
    Q_PROPERTY(QVariantList permissionRows READ permissionRows NOTIFY changed)
    // Privacy.
    Q_PROPERTY(QString storageLine READ storageLine NOTIFY changed)
    Q_PROPERTY(QString modelsCredit READ modelsCredit NOTIFY changed)

    // Meetings.
    Q_PROPERTY(QString autoRecordDetail READ autoRecordDetail NOTIFY autoRecordDetailChanged)
    // The tray's red dot can show only where a tray host shows the item: elsewhere its row is disabled and says why.
    Q_PROPERTY(bool trayShown READ trayShown NOTIFY trayChanged)
    Q_PROPERTY(QString recordingDotDetail READ recordingDotDetail NOTIFY trayChanged)
    Q_PROPERTY(QString screenDetail READ screenDetail NOTIFY changed)
    // [{value, text}] of the screen picker.
    Q_PROPERTY(QVariantList screenChoices READ screenChoices NOTIFY changed)
    // The login item as the desktop has it now (the autostart entry; none in the previews).
    Q_PROPERTY(bool opensAtLogin READ opensAtLogin NOTIFY changed)
    Q_PROPERTY(QString newMeetingShortcutText READ newMeetingShortcutText NOTIFY changed)
    Q_PROPERTY(QString openInBrowserDetail READ openInBrowserDetail NOTIFY changed)
    Q_PROPERTY(QString openQuietlyDetail READ openQuietlyDetail NOTIFY changed)
    Q_PROPERTY(QString confirmDetail READ confirmDetail NOTIFY changed)
    Q_PROPERTY(QString workingHoursDetail READ workingHoursDetail NOTIFY changed)
    Q_PROPERTY(bool workingHoursWarning READ workingHoursWarning NOTIFY changed)
    // The 24 hour labels in the clock format of the settings.
    Q_PROPERTY(QStringList hourLabels READ hourLabels NOTIFY changed)

    // The on-device models' rows (see ModelRow::toVariant), every model in catalogue order.
    Q_PROPERTY(QVariantList modelRows READ modelRows NOTIFY changed)
    // The transcript language row: the menu's entries ({value, text} or {separator}), the chosen code, the
    // detail, whether it warns and offers Whisper, and Whisper's download percent while it downloads ("" else).
    Q_PROPERTY(QVariantList languageEntries READ languageEntries CONSTANT)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString languageDetail READ languageDetail NOTIFY changed)
    Q_PROPERTY(bool languageOffer READ languageOffer NOTIFY changed)
    Q_PROPERTY(QString whisperPercent READ whisperPercent NOTIFY changed)
    Q_PROPERTY(QString whisperOfferTitle READ whisperOfferTitle CONSTANT)
    // What the search block of the Meetings tab reads; null without one (its block is not shown).
    Q_PROPERTY(SearchHost* searchHost READ searchHost NOTIFY changed)
    // The Recording group's summary model row (the Summary tab shows the same row).
    Q_PROPERTY(SummaryModelRowModel* summaryModelRow READ summaryModelRow CONSTANT)

    // The shortcuts tab: [{label, row, text, failed}] of the eleven commands in their order.
    Q_PROPERTY(QVariantList shortcutRows READ shortcutRows NOTIFY changed)
    Q_PROPERTY(QString shortcutsNote READ shortcutsNote NOTIFY changed)
    Q_PROPERTY(QString shortcutsWarning READ shortcutsWarning NOTIFY changed)

    // Teleprompter & notch.
    Q_PROPERTY(QString scrollingDetail READ scrollingDetail NOTIFY changed)
    Q_PROPERTY(QString openNotchDetail READ openNotchDetail NOTIFY changed)
    // The notch's capture row: what the switch shows (the island shows in captures) and whether it can be
    // changed; both follow what this desktop can do, not the stored setting.
    Q_PROPERTY(QString captureVisibilityDetail READ captureVisibilityDetail CONSTANT)
    Q_PROPERTY(bool captureVisibilityOn READ captureVisibilityOn NOTIFY changed)
    Q_PROPERTY(bool captureVisibilityChoosable READ captureVisibilityChoosable CONSTANT)
    Q_PROPERTY(double glassValue READ glassValue NOTIFY changed)

public:
    // What the page reads, calls and follows; none of it is owned, all of it outlives the page (or `detach` comes
    // first). A missing service reads as "nothing" (no account, no access, not busy) and its actions do nothing.
    struct Services {
        // Where the chosen tab is kept; the standard store when null.
        UserDefaults* defaults = nullptr;
        // The settings record; every change is one changed copy of the whole record.
        AppSettings* settings = nullptr;
        // Where a failure is shown.
        StatusLine* status = nullptr;
        // This build: the owner build, and the version and build number shown (this build's own when empty).
        bool ownerBuild = false;
        QString version;
        QString build;

        // The Google account (its sign-in, access and update e-mails) and the Google clients (people photos).
        GoogleAccountState* account = nullptr;
        GoogleServicing* google = nullptr;
        // The calendars: their access, asked for through their calendar model.
        CalendarServicing* calendar = nullptr;
        // The permission watch: its watcher's rows; none while the permissions service is a stand-in.
        PermissionsWatching* permissions = nullptr;
        // The library's folders and its recordings as listed.
        LibraryServicing* library = nullptr;
        RecordingsList* recordings = nullptr;
        // The summary queue: its model setup, for the on-device model group and the transcript language.
        SummaryServicing* summaries = nullptr;
        // The search interface's view of the application, for the search block.
        SearchHost* searchHost = nullptr;
        // The look the windows show (the appearance strip's state).
        AppearanceState* appearance = nullptr;
        // The first run, replayed from its first step.
        FirstRun* firstRun = nullptr;
        // The application layer's part: the global shortcuts.
        SettingsHost* host = nullptr;
    };

    explicit SettingsPage(QObject* parent = nullptr);
    ~SettingsPage() override;

    // Takes the services and follows their changes.
    void attach(Services services);
    // Lets go of every service (the application is ending): the page reads as empty.
    void detach();
    [[nodiscard]] const Services& services() const { return m_services; }
    // Something the page reads changed: the views read again.
    void refresh();
    // Follows what the services make after the page (the calendar model, the model setup, people photos), each
    // once, and reads again.
    void follow();
    // The update service, which comes after the page: its waiting update and its checks show, followed from then on
    // (none: the page shows no update service, from its next reading).
    void followUpdates(Updates* updates);

    // What the page reads of the desktop; the desktop's own when not set. Tests give their own.
    struct Desktop {
        // The connected screens' names (RandR outputs), in the window system's order.
        std::function<QStringList()> screenNames;
        // The default browser's name, once asked for.
        std::function<std::optional<QString>()> browserName;
        // Shows a folder or a file selected in the file manager; `done` hears whether the desktop could.
        std::function<void(const QString& path, std::function<void(bool shown)> done)> showInFiles;
        // The folder the model notices file lies in ("ThirdParty" in the program's shipped data).
        QString noticesFolder;
    };
    void setDesktop(Desktop desktop);

    [[nodiscard]] QString section() const;
    void setSection(const QString& raw);
    [[nodiscard]] QVariantList sections() const;
    [[nodiscard]] QVariantMap values() const;
    [[nodiscard]] QVariant valuesVariant() const { return values(); }
    [[nodiscard]] bool ownerBuild() const;
    [[nodiscard]] bool dark() const;

    [[nodiscard]] bool signedIn() const;
    [[nodiscard]] bool signingIn() const;
    [[nodiscard]] QString accountTitle() const;
    [[nodiscard]] QString accountDetail() const;
    [[nodiscard]] QString accountEmail() const;
    [[nodiscard]] QString accountPicture() const;
    [[nodiscard]] QString signInTitle() const { return SettingsTexts::signInTitle(signingIn()); }
    [[nodiscard]] bool allGoogleAccess() const;
    [[nodiscard]] QString googlePermissionsDetail() const;
    [[nodiscard]] bool calendarAccess() const;
    [[nodiscard]] QString calendarsDetail() const { return SettingsTexts::calendarsDetail(calendarAccess(), signedIn()); }
    [[nodiscard]] bool contactsAuthorized() const;
    [[nodiscard]] QString contactPhotoSource() const;
    [[nodiscard]] QString versionTitle() const;
    [[nodiscard]] QString versionDetail() const;
    [[nodiscard]] QString updateButtonTitle() const;
    [[nodiscard]] bool updateButtonEnabled() const;
    [[nodiscard]] bool updateEmailsBusy() const;
    [[nodiscard]] QString updateEmailsError() const;
    [[nodiscard]] QVariantList permissionRows() const;
    [[nodiscard]] QString storageLine() const;
    [[nodiscard]] QString modelsCredit() const;
    [[nodiscard]] QVariantList modelRows() const;
    [[nodiscard]] QVariantList languageEntries() const;
    [[nodiscard]] QString language() const;
    [[nodiscard]] QString languageDetail() const;
    [[nodiscard]] bool languageOffer() const;
    [[nodiscard]] QString whisperPercent() const;
    [[nodiscard]] QString whisperOfferTitle() const;
    [[nodiscard]] SearchHost* searchHost() const { return m_services.searchHost; }
    [[nodiscard]] SummaryModelRowModel* summaryModelRow() const { return m_summaryModelRow; }

    [[nodiscard]] QString autoRecordDetail() const;
    [[nodiscard]] static bool trayShown();
    [[nodiscard]] static QString recordingDotDetail();
    [[nodiscard]] QString screenDetail() const;
    [[nodiscard]] QVariantList screenChoices() const;
    [[nodiscard]] bool opensAtLogin() const { return m_opensAtLogin; }
    [[nodiscard]] QString newMeetingShortcutText() const;
    [[nodiscard]] QString openInBrowserDetail() const;
    [[nodiscard]] QString openQuietlyDetail() const;
    [[nodiscard]] QString confirmDetail() const;
    [[nodiscard]] QString workingHoursDetail() const;
    [[nodiscard]] bool workingHoursWarning() const;
    [[nodiscard]] QStringList hourLabels() const;

    [[nodiscard]] QVariantList shortcutRows() const;
    // What this desktop lets the shortcuts do: the group's note, or a warning line above the rows.
    [[nodiscard]] QString shortcutsNote() const { return shortcutsReachTexts().note; }
    [[nodiscard]] QString shortcutsWarning() const { return shortcutsReachTexts().warning; }
    [[nodiscard]] QString scrollingDetail() const;
    [[nodiscard]] QString openNotchDetail() const;
    [[nodiscard]] QString captureVisibilityDetail() const;
    [[nodiscard]] bool captureVisibilityOn() const;
    [[nodiscard]] bool captureVisibilityChoosable() const;
    [[nodiscard]] double glassValue() const;

    // Writes one field of the settings record (one of the keys the page edits; any other key is refused and
    // logged). A value equal to the stored one changes nothing.
    Q_INVOKABLE void set(const QString& key, const QVariant& value);
    // The appearance strip: -1 follows the system (the dark choice stays), 0 light, 1 dark.
    Q_INVOKABLE void chooseAppearance(int dark);
    Q_INVOKABLE void setGlass(double value);

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void reconnectGoogle();
    Q_INVOKABLE void requestCalendarAccess();
    Q_INVOKABLE void grant(const QString& kind);
    Q_INVOKABLE void reopen();
    // The first run from its welcome step: step 0 stored, the replay flag set.
    Q_INVOKABLE void replaySetup();
    Q_INVOKABLE void replayTour();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void setUpdateEmails(bool on, const QString& email);
    // The address the e-mail field starts with: the stored one, else the account's.
    Q_INVOKABLE QString updateEmailDraft() const;
    // The row came on screen: the login item is read again.
    Q_INVOKABLE void readOpensAtLogin();
    Q_INVOKABLE void setOpensAtLogin(bool on);
    // The model rows' buttons, by the model's raw name, and the group coming on screen (the status is read again).
    Q_INVOKABLE void downloadModel(const QString& model);
    Q_INVOKABLE void cancelModelDownload(const QString& model);
    Q_INVOKABLE void refreshModelStatus();
    // The language menu's choice; a change of the language read refreshes the model status.
    Q_INVOKABLE void chooseLanguage(const QString& code);
    // "Get it": Whisper is asked for and the setup goes on.
    Q_INVOKABLE void getWhisper();
    Q_INVOKABLE void showMyData();
    Q_INVOKABLE void revealNotices();

    // A key cap starts recording: no shortcut of the application is registered until `stopRecording`.
    Q_INVOKABLE void startRecording();
    // The recording ended: every shortcut is registered again (and refusals are marked and reported).
    Q_INVOKABLE void stopRecording();
    // A key pressed while the key cap of shortcut row `row` records. Answers {outcome, warning, ms}: "ignore",
    // "stop" (Escape), "warn" (with the warning and how long it shows) or "stored" (the combination was saved;
    // the recording ends).
    Q_INVOKABLE QVariantMap pressKey(int row, int qtKey, int qtModifiers, quint32 nativeScanCode, quint32 nativeVirtualKey);

    // The keys `set` accepts.
    [[nodiscard]] static const QStringList& editableKeys();

signals:
    void changed();
    // `changed`, or a tray host came or went (the detail names the tray only where one shows the item).
    void autoRecordDetailChanged();
    // A tray host came or went.
    void trayChanged();
    void sectionChanged();
    // A permission row's (or the calendars') permission is to be asked for, the application's way.
    void grantWanted(Permissions::Kind kind);
    // The setup tour is to start again from its start card.
    void tourReplayWanted();

private:
    [[nodiscard]] SettingsTexts::ShortcutsReach shortcutsReachTexts() const;
    [[nodiscard]] UserDefaults& defaults() const;
    [[nodiscard]] Settings settings() const;
    void store(const Settings& settings);
    // Shows the path in the file manager; a desktop that cannot is told on the status line.
    void showInFiles(const QString& path);
    [[nodiscard]] std::optional<GoogleAccount> account() const;
    [[nodiscard]] Updates* updates() const;
    [[nodiscard]] QStringList missingGoogleAccess() const;
    [[nodiscard]] Permissions* watcher() const;
    [[nodiscard]] MeetingStore* meetingStore() const;
    [[nodiscard]] ModelSetup* modelSetup() const;
    [[nodiscard]] PeopleImages* people() const;
    [[nodiscard]] bool whisperReady() const;
    Services m_services;
    SummaryModelRowModel* m_summaryModelRow;
    QPointer<Updates> m_updates;
    Desktop m_desktop;
    bool m_opensAtLogin = false;
    mutable std::optional<std::optional<QString>> m_browser;
    QString m_section;
};
