#pragma once
// What the settings page's rows say and which control they show, as plain functions of the facts they read, so
// that each wording and each choice of control is fixed in one place and tested on its own. The page object
// (SettingsPage) reads the facts from its inputs and hands them here.
//
// Thread rule: any thread (pure functions), except `hourLabel`, which reads the user's locale and calendar.
#include "base/KeyCombo.h"
#include "onboarding/Permissions.h"
#include "platform/GlobalKeyGrabber.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace SettingsTexts {

// --- The page's tabs -----------------------------------------------------------------------------------------

// The five tabs in display order; the raw value is what "settings.section" stores.
enum class Section { general, meetings, shortcuts, teleprompter, privacy };
inline constexpr Section allSections[] = {Section::general, Section::meetings, Section::shortcuts,
                                          Section::teleprompter, Section::privacy};
[[nodiscard]] QString rawValue(Section section);
[[nodiscard]] QString title(Section section);
// Exactly the five raw values, case-sensitive; none for anything else.
[[nodiscard]] std::optional<Section> sectionFromRaw(const QString& raw);

// --- General: account, updates -------------------------------------------------------------------------------

struct Account {
    QString title;
    QString detail;
};
// The account's display name and e-mail, or "Google" with the sign-in sentence when nobody is signed in.
[[nodiscard]] Account accountRow(const std::optional<QString>& displayName, const QString& email);
// "Opening Google..." while a sign-in runs, else "Sign in with Google".
[[nodiscard]] QString signInTitle(bool signingIn);
// The Google permissions row's detail: all allowed, or "Missing: <names>. Reconnect and tick every box.".
[[nodiscard]] QString googlePermissionsDetail(const QStringList& missing);
[[nodiscard]] QString calendarsDetail(bool calendarAccess, bool signedIn);

// "Mivo 1.4 (212)".
[[nodiscard]] QString versionTitle(const QString& name, const QString& version, const QString& build);
[[nodiscard]] QString versionDetail(bool owner, const std::optional<QString>& readyVersion);
struct UpdateButton {
    QString title;
    bool enabled = false;
};
// The version row's button (the owner build has none): "Restart to Update" while a version is ready, "Check
// for Updates…" while a check can start or without an update service, else "Downloading…".
[[nodiscard]] UpdateButton updateButton(bool hasService, bool canCheck, bool readyVersion);

// --- Permissions ---------------------------------------------------------------------------------------------

struct PermissionLook {
    QString symbol;
    QString title;
    int hue = 0;
    QString baseDetail;
};
[[nodiscard]] PermissionLook permissionLook(Permissions::Kind kind);
// What a permission row offers: the relaunch, the granted pill, a repair, the settings pane, or a grant.
// `askedAtRecording`: nothing to do now, the desktop asks when Mivo first records (shown like `granted`).
enum class PermissionControl { reopen, granted, askedAtRecording, repair, openSettings, grant };
struct PermissionFacts {
    Permissions::Kind kind = Permissions::Kind::calendar;
    Permissions::State state = Permissions::State::needed;
    bool needsRelaunch = false; // screen recording: allowed, in effect after a relaunch
    bool blocked = false;       // screen recording: the probe is refused while not granted
    bool needsRepair = false;   // accessibility: asked before, still not trusted
    bool askedAtRecording = false; // screen recording: the desktop asks at the first recording
};
[[nodiscard]] PermissionControl permissionControl(const PermissionFacts& facts);
[[nodiscard]] QString permissionControlTitle(PermissionControl control);
[[nodiscard]] QString permissionDetail(const PermissionFacts& facts);
// Amber only for screen recording that waits for a relaunch.
[[nodiscard]] bool permissionWarning(const PermissionFacts& facts);

// --- Privacy -------------------------------------------------------------------------------------------------

// "12 recordings · 1.4 GB in ~/.local/share/Mivo": the count, the bytes in the desktop's file-size style, and
// the library's folder with the home folder written as "~".
[[nodiscard]] QString storageLine(qsizetype recordings, qint64 bytes, const QString& folder, const QString& home);
// The bytes of the entries directly inside `folder` (not recursive); 0 for a folder that cannot be listed and for
// entries whose size cannot be read.
[[nodiscard]] qint64 folderBytes(const QString& folder);

// --- Meetings ------------------------------------------------------------------------------------------------

// The tray is named only where a tray host shows the item (many desktops have none).
[[nodiscard]] QString autoRecordDetail(bool callDetection, bool trayShown);
// The red dot's row: what the dot does where a tray shows the item, and why it cannot show where none does.
[[nodiscard]] QString recordingDotDetail(bool trayShown);
[[nodiscard]] QString screenDetail(qsizetype connectedScreens);
struct Choice {
    QString value;
    QString text;
    bool operator==(const Choice&) const = default;
};
// "The screen with the call", each connected screen by name, then the stored screen with " (not connected)"
// when it is neither "call" nor connected.
[[nodiscard]] std::vector<Choice> screenChoices(const QStringList& connected, const QString& stored);
// "17:00" with `use24`, "5 PM" without (the user's locale), for today's date at h:00; "h:00" when no such date
// can be made.
[[nodiscard]] QString hourLabel(int hour, bool use24, const QDate& day = QDate::currentDate());
struct WorkingHours {
    QString detail;
    bool warning = false;
};
[[nodiscard]] WorkingHours workingHours(qint64 startHour, qint64 endHour);
// "Controls Alt+C. Buttons in Mivo always open the meeting."
[[nodiscard]] QString openInBrowserDetail(const QString& shortcut);
// The quiet tab's detail: waits in the background, or "<browser> comes forward each time.".
[[nodiscard]] QString openQuietlyDetail(bool background, const std::optional<QString>& browser);
[[nodiscard]] QString confirmDetail(const QString& shortcut);

// --- Shortcuts -----------------------------------------------------------------------------------------------

// The Shortcuts group's note beside its title ("They work in any app." where they do) and, where they do not,
// a warning line above the rows saying what this desktop lets them do.
struct ShortcutsReach {
    QString note;
    QString warning;
};
[[nodiscard]] ShortcutsReach shortcutsReach(ShortcutReach reach);

// The transcript language row: the detail for the stored language ("auto" detects it) and whether the row warns
// and offers Whisper (Whisper missing: this desktop has no other speech model).
struct LanguageRow {
    QString detail;
    bool offer = false;
};
[[nodiscard]] LanguageRow languageRow(const QString& stored, bool whisperReady);
// The menu: Auto-detect, the pinned English and Hindi, a separator, every other language by name.
[[nodiscard]] std::vector<Choice> languageChoices();

// --- Teleprompter & notch ------------------------------------------------------------------------------------

[[nodiscard]] QString scrollingDetail(const QString& playShortcut);
[[nodiscard]] QString openNotchDetail(bool onClick);
// The notch's capture row on this desktop, which cannot keep a window out of a capture (platform/WindowSharing.h).
[[nodiscard]] QString captureVisibilityDetail();
// The glass slider: reading shows the amount while the glass is on, else 0; writing v switches the glass on
// exactly when v > 0.04 and keeps the amount otherwise (so turning it back on starts from it).
[[nodiscard]] double glassValue(bool glass, double amount);
struct GlassWrite {
    bool glass = false;
    std::optional<double> amount;
};
[[nodiscard]] GlassWrite glassWrite(double value);

} // namespace SettingsTexts
