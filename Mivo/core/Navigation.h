#pragma once
#include "capture/CaptureRecovery.h"
#include "capture/CaptureState.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <variant>
#include <vector>

// Where the user is in the main window, and the value types of the sidebar's call card and of capture recovery.
// Plain values; any thread.

// The sections of the main window, in sidebar order. Reached in QML as `AppSection.Home` and so on (QML finds
// only enumerators that start with a capital); settings, links and logs use the raw values ("home", ...).
namespace AppSections {
Q_NAMESPACE
QML_NAMED_ELEMENT(AppSection)
enum class Section { Home, Calendar, Recordings, Analytics, Settings };
Q_ENUM_NS(Section)

[[nodiscard]] QString rawValue(Section section);
// None for any text that is not exactly a raw value.
[[nodiscard]] std::optional<Section> fromRaw(const QString& raw);
[[nodiscard]] std::vector<Section> all();
// What the sidebar shows: every section, analytics only when the owner statistics are enabled.
[[nodiscard]] std::vector<Section> visible(bool ownerAnalyticsEnabled);
} // namespace AppSections
using AppSection = AppSections::Section;

// The tabs of a meeting's workspace, in display order; in QML `WorkspaceTab.Overview` and so on, elsewhere the
// raw values ("overview", ...).
namespace WorkspaceTabs {
Q_NAMESPACE
QML_NAMED_ELEMENT(WorkspaceTab)
enum class Tab { Overview, Teleprompter, Files, Recording, Summary, Notes };
Q_ENUM_NS(Tab)

[[nodiscard]] QString rawValue(Tab tab);
[[nodiscard]] std::optional<Tab> fromRaw(const QString& raw);
// All six, in display order.
[[nodiscard]] std::vector<Tab> visible();
} // namespace WorkspaceTabs
using WorkspaceTab = WorkspaceTabs::Tab;

// The call or recording card of the sidebar. Built by the capture code; compared field by field.
struct MeetingActivity {
    enum class Phase { detected, preparing, recording, paused, saving, saved, attention };

    struct OpenMeeting {
        QString key;
        WorkspaceTab tab = WorkspaceTab::Overview;
        bool operator==(const OpenMeeting&) const = default;
    };
    struct Record { bool operator==(const Record&) const = default; };
    struct AllowScreenRecording { bool operator==(const AllowScreenRecording&) const = default; };
    struct AllowMicrophone { bool operator==(const AllowMicrophone&) const = default; };
    struct Reopen { bool operator==(const Reopen&) const = default; };
    struct Retry { bool operator==(const Retry&) const = default; };
    // Equal when the same case and, for openMeeting, the same key and tab.
    using Action = std::variant<OpenMeeting, Record, AllowScreenRecording, AllowMicrophone, Reopen, Retry>;

    Phase phase = Phase::detected;
    QString title;
    QString detail;
    std::optional<Action> action;

    bool operator==(const MeetingActivity&) const = default;
};

// The status text while the capture service cannot start a take: "Preparing transcription — 42%", "Starting…",
// "Finishing the last recording…", else "Busy".
[[nodiscard]] QString statusForBusyCapture(const CaptureState& state);
