#pragma once
#include "base/KeyCombo.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

// Scrolling speed of the rolling teleprompter; stored as "slow", "normal", "fast".
enum class PrompterPace { slow, normal, fast };
// What happens to crash and freeze reports; stored as "ask", "always", "never".
enum class CrashReportChoice { ask, always, never };

QString rawValue(PrompterPace pace);
QString rawValue(CrashReportChoice choice);
std::optional<PrompterPace> prompterPaceFromRaw(const QString& raw);
std::optional<CrashReportChoice> crashReportChoiceFromRaw(const QString& raw);

// A file or link added to every meeting; kept in the settings record. All five keys are required in JSON.
struct PinnedResource {
    QString id;
    QString kind;
    QString name;
    QString location;
    int64_t byteCount = 0;

    static std::optional<PinnedResource> fromJson(const QJsonValue& value);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const PinnedResource&) const = default;
};

// The user settings record, stored as one JSON value under "mivo.settings" (version 6). Every key is read
// back on its own: a missing or undecodable key takes its default and never fails the record.
//
// A plain value; copies are independent. load() and save() run on the main thread.
struct Settings {
    static constexpr int64_t currentVersion = 6;
    static inline const QString defaultsKey = QStringLiteral("mivo.settings");

    KeyCombo newMeetingShortcut{8, {2}};
    KeyCombo findTimeShortcut{1, {2}};
    KeyCombo recordShortcut{15, {2}};
    KeyCombo teleprompterShortcut{17, {2}};
    KeyCombo islandShortcut{34, {2}};
    KeyCombo openMeetingShortcut{46, {2}};
    KeyCombo nextPromptShortcut{125, {6}};
    KeyCombo previousPromptShortcut{126, {6}};
    KeyCombo whiteboardShortcut{13, {2}};
    KeyCombo screenshotShortcut{1, {10}};
    KeyCombo prompterPlayShortcut{35, {6}};
    bool copyToClipboard = true;
    bool pasteIntoActiveField = true;
    bool openInBrowser = true;
    bool openTabInBackground = true;
    bool showNotification = true;
    bool hasCompletedOnboarding = false;
    int64_t onboardingStep = 0;
    bool setupExtrasHidden = false;
    bool tourOffered = false;
    QString recordScreen = QStringLiteral("call");
    bool followSystemAppearance = true;
    bool darkMode = false;
    QStringList pinnedInvites;
    int64_t defaultMeetingMinutes = 30;
    int64_t workdayStartHour = 9;
    int64_t workdayEndHour = 18;
    std::set<int64_t> workdays{2, 3, 4, 5, 6};
    int64_t minimumLeadMinutes = 15;
    bool callDetection = true;
    bool autoRecordMeetings = true;
    QString transcriptionLocale = QStringLiteral("en-US");
    QString transcriptLanguage = QStringLiteral("auto");
    bool liveRecall = true;
    bool use24HourTime = false;
    double islandOpacity = 1.0;
    double prompterFontSize = 20.0;
    PrompterPace prompterPace = PrompterPace::normal;
    bool notchGlass = true;
    double notchGlassAmount = 0.5;
    bool notchOpensOnClick = false;
    bool joinReminder = true;
    bool islandVisibleInCapture = false;
    bool menuBarRecordingDot = true;
    std::vector<PinnedResource> pinnedResources;
    bool updateEmails = false;
    QString updateEmailAddress;
    CrashReportChoice crashReports = CrashReportChoice::ask;
    std::optional<int64_t> version;

    // The default record; reads the system's dark mode and hour format.
    Settings();
    // The default record with the system readings given (no system look-up).
    Settings(bool systemDark, bool system24Hour);

    // The record to use now: runs the one-time migration hook, reads "mivo.settings", migrates older versions.
    static Settings load();
    // Writes the record under "mivo.settings"; the store encodes a copy of it when it writes (on its own thread
    // for the file's store). False when the store could not take it.
    bool save() const;

    // The JSON coding with the per-key fallback.
    [[nodiscard]] QByteArray encode() const;
    [[nodiscard]] QJsonObject toJson() const;
    // Decodes a JSON object over `defaults` (the default record when none); none when the data is not a JSON
    // object at all.
    static std::optional<Settings> decode(const QByteArray& data, const std::optional<Settings>& defaults = std::nullopt);
    static Settings fromJson(const QJsonObject& object, const Settings& defaults);

    // The eleven shortcut fields in command order.
    [[nodiscard]] std::vector<KeyCombo> shortcuts() const;
    // The locale for live transcription.
    [[nodiscard]] QLocale speechLocale() const;
    // "en" for "auto", else the transcript language; never absent.
    [[nodiscard]] std::optional<QString> whisperLanguage() const;

    static bool systemPrefersDark();
    static bool systemPrefers24Hour();

    // Runs before load() reads the store, once per process (the former product's migration sets it).
    static void setBeforeFirstLoad(std::function<void()> hook);

    bool operator==(const Settings&) const = default;
};
