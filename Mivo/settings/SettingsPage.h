#pragma once
// The settings page's state and actions: the chosen tab (kept under "settings.section"), the settings record as
// the rows read it, every row's words and controls (worked out by SettingsTexts from the facts the inputs give),
// and the actions the rows start. The views bind to the properties and call the invokables; they keep no rules of
// their own. It reads the rest of the application only through the inputs `attach` hands over and changes
// nothing of it but through them; every setting is written as one changed copy of the whole record through
// `Inputs::setSettings`. The application model makes it, fills the inputs and tells it when they changed
// (`refresh`); a page made alone (the previews without a model) reads as empty.
//
// Basic usage (core/AppModelSettings.cpp, then a view):
//
//     SettingsPage page;
//     page.attach(inputs);                          // once
//     connect(..., &page, &SettingsPage::refresh);  // any input changed: the views read again
//
//     SettingsView { page: model.appModel.settingsPage }
//     ... page.values.callDetection ...             // a switch's shown value
//     page.set("callDetection", false)              // a switch's change
//
// Thread rule: main thread only.
#include "google/GoogleAccount.h"
#include "preferences/Settings.h"
#include "settings/SettingsTexts.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <set>

class Permissions;
class SearchHost;
class UserDefaults;

class SettingsPage : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("searchui/SearchHost.h")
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
    Q_PROPERTY(QString autoRecordDetail READ autoRecordDetail NOTIFY changed)
    Q_PROPERTY(QString screenDetail READ screenDetail NOTIFY changed)
    // [{value, text}] of the screen picker.
    Q_PROPERTY(QVariantList screenChoices READ screenChoices NOTIFY changed)
    // The login item as the desktop has it now.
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

    // The shortcuts tab: [{label, row, text, failed}] of the eleven commands in their order.
    Q_PROPERTY(QVariantList shortcutRows READ shortcutRows NOTIFY changed)

    // Teleprompter & notch.
    Q_PROPERTY(QString scrollingDetail READ scrollingDetail NOTIFY changed)
    Q_PROPERTY(QString openNotchDetail READ openNotchDetail NOTIFY changed)
    Q_PROPERTY(QString captureVisibilityDetail READ captureVisibilityDetail NOTIFY changed)
    Q_PROPERTY(double glassValue READ glassValue NOTIFY changed)

public:
    // What the page reads and calls; none of it is owned. A missing function reads as "nothing" (no account, no
    // access, not busy) and a missing operation does nothing.
    struct Inputs {
        // Where the chosen tab is kept; the standard store when null.
        UserDefaults* defaults = nullptr;
        std::function<Settings()> settings;
        // Stores a changed copy of the whole record (saved and applied).
        std::function<void(const Settings&)> setSettings;
        // This build: the owner build, and the version and build number shown (this build's own when empty).
        bool ownerBuild = false;
        QString version;
        QString build;
        std::function<bool()> dark;

        // The Google account, a sign-in running, the access the account has not given, the calendars' and the
        // address books' access, and where people photos come from.
        std::function<std::optional<GoogleAccount>()> account;
        std::function<bool()> signingIn;
        std::function<QStringList()> missingGoogleAccess;
        std::function<bool()> calendarAccess;
        std::function<bool()> contactsAuthorized;
        std::function<QString()> contactPhotoSource;

        // The update service: none while there is none.
        struct UpdateFacts {
            bool canCheck = false;
            std::optional<QString> readyVersion;
        };
        std::function<std::optional<UpdateFacts>()> updates;
        std::function<bool()> updateEmailsBusy;
        std::function<QString()> updateEmailsError;

        // The permission watcher; null while the permissions service is a stand-in.
        std::function<Permissions*()> permissions;
        // The library: its recordings, its media folder and its own folder (empty while there is no library).
        std::function<qsizetype()> recordingCount;
        std::function<QString()> mediaFolder;
        std::function<QString()> supportFolder;

        // The on-device models: their rows (see ModelRow::toVariant, every model in catalogue order), a model's
        // name and the bytes its download brings by its raw name ("whisper"), whether Whisper is ready, and
        // Whisper's download percent while it downloads ("" else).
        std::function<QVariantList()> modelRows;
        std::function<QString(const QString& model)> modelName;
        std::function<qint64(const QString& model)> downloadBytes;
        std::function<bool()> whisperReady;
        std::function<QString()> whisperPercent;
        // The search interface's view of the application, for the search block.
        SearchHost* searchHost = nullptr;

        // The commands whose shortcut another program holds, by their codes (1 "New meeting link" … 11).
        std::function<std::set<uint32_t>()> failedShortcuts;

        // Operations.
        std::function<void()> signIn;
        std::function<void()> signOut;
        std::function<void()> reconnectGoogle;
        std::function<void()> requestCalendarAccess;
        // One permission by its raw name ("screenRecording"); an unknown name does nothing.
        std::function<void(const QString& kind)> grant;
        // The first run is replayed from its first step (the step itself is stored by the page).
        std::function<void()> replayOnboarding;
        // The setup tour again from its start card.
        std::function<void()> replayTour;
        std::function<void()> checkForUpdates;
        std::function<void(bool on, const QString& email)> setUpdateEmails;
        // Shows a failure on the status line.
        std::function<void(const QString& text)> showError;
        // Writes or removes the login item (the application's one writer); false when the desktop refused it.
        std::function<bool(bool on)> setOpensAtLogin;
        // The model rows' buttons, by the model's raw name; the status read again; Whisper asked for and the setup
        // gone on with.
        std::function<void(const QString& model)> downloadModel;
        std::function<void(const QString& model)> cancelModelDownload;
        std::function<void()> refreshModelStatus;
        std::function<void()> requestWhisper;
        // Every shortcut of the application let go, and registered again (refusals are marked and reported).
        std::function<void()> releaseShortcuts;
        std::function<void()> registerShortcuts;
    };

    explicit SettingsPage(QObject* parent = nullptr);
    ~SettingsPage() override;

    void attach(Inputs inputs);
    // Lets go of every input (the application is ending): the page reads as empty.
    void detach();
    [[nodiscard]] const Inputs& inputs() const { return m_inputs; }
    // An input changed: the views read again.
    void refresh();

    // What the page reads of the desktop; the desktop's own when not set. Tests give their own.
    struct Desktop {
        // The connected screens' names (RandR outputs), in the window system's order.
        std::function<QStringList()> screenNames;
        // The default browser's name, once asked for.
        std::function<std::optional<QString>()> browserName;
        // Whether the application opens at login; and, for tests only, the switch's change in place of the
        // application's writer (`Inputs::setOpensAtLogin`).
        std::function<bool()> opensAtLogin;
        std::function<bool(bool on)> setOpensAtLogin;
        // Shows a folder or a file selected in the file manager.
        std::function<void(const QString& path)> showInFiles;
        // The folder the model notices file lies in ("<application folder>/ThirdParty").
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
    [[nodiscard]] SearchHost* searchHost() const { return m_inputs.searchHost; }

    [[nodiscard]] QString autoRecordDetail() const;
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
    [[nodiscard]] QString scrollingDetail() const;
    [[nodiscard]] QString openNotchDetail() const;
    [[nodiscard]] QString captureVisibilityDetail() const;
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
    void sectionChanged();

private:
    [[nodiscard]] UserDefaults& defaults() const;
    [[nodiscard]] Settings settings() const;
    void store(const Settings& settings);
    [[nodiscard]] std::optional<GoogleAccount> account() const;
    [[nodiscard]] std::optional<Inputs::UpdateFacts> updates() const;
    [[nodiscard]] QStringList missingGoogleAccess() const;
    [[nodiscard]] QString modelName(const QString& model) const;
    [[nodiscard]] bool whisperReady() const;
    Inputs m_inputs;
    Desktop m_desktop;
    bool m_opensAtLogin = false;
    mutable std::optional<std::optional<QString>> m_browser;
    QString m_section;
};
