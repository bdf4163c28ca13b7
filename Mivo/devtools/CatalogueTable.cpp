#include "devtools/CatalogueTable.h"

#include <algorithm>
#include <array>

namespace PreviewRenderer {

namespace {

// Sizes in points, doubled below.
constexpr CatalogueEntry pt(const char* name, int width = 0, int height = 0)
{
    return {name, width * 2, height * 2};
}

constexpr auto table = std::to_array<CatalogueEntry>({
    // The first-run window's pages in two window sizes, the signed-out account page, the sign-in help, two tall
    // stacked layouts, the toast after an update, the first-run appearance and ready cards.
    pt("onboarding-0-welcome", 1060, 720), pt("compact-onboarding-0-welcome", 820, 560),
    pt("onboarding-1-account", 1060, 720), pt("compact-onboarding-1-account", 820, 560),
    pt("onboarding-2-access", 1060, 720), pt("compact-onboarding-2-access", 820, 560),
    pt("onboarding-account-signed-out", 1060, 720), pt("compact-onboarding-account-signed-out", 820, 560),
    pt("onboarding-sign-in-help"),
    pt("stacked-onboarding-welcome", 660, 1160), pt("stacked-onboarding-access", 660, 1160),
    pt("toast-updated", 560, 90),
    pt("firstrun-appearance", 1060, 720), pt("firstrun-ready", 1060, 720),
    pt("compact-firstrun-appearance", 820, 560), pt("compact-firstrun-ready", 820, 560),
    // This build's dark twin of the appearance card.
    pt("firstrun-appearance-dark", 1060, 720),

    // The setup tour's first page, every card, the tried card and the tour at seven stops.
    pt("tour-start", 1060, 720),
    pt("tour-card-1-upNext"), pt("tour-card-2-calendar"), pt("tour-card-3-teleprompter"), pt("tour-card-4-shortcuts"),
    pt("tour-card-5-script"), pt("tour-card-6-transcript"), pt("tour-card-7-files"), pt("tour-card-8-summary"),
    pt("tour-card-9-recap"), pt("tour-card-10-recording"), pt("tour-card-11-search"), pt("tour-card-12-menuBar"),
    pt("tour-card-4-tried"),
    pt("tour-upNext", 1060, 720), pt("tour-calendar", 1060, 720), pt("tour-teleprompter", 1060, 720),
    pt("tour-shortcuts", 1060, 720), pt("tour-summary", 1060, 720), pt("tour-recording", 1060, 720),
    pt("tour-search", 1060, 720),
    // Home in its states, the Calendar and Recordings pages, the sample recordings.
    pt("home", 1060, 900), pt("home-full", 1060, 2000), pt("home-recording-activity", 1060, 900),
    pt("home-recording-recovery", 1060, 900), pt("home-no-calendar", 1060, 560), pt("calendar", 1060, 720),
    pt("recordings", 1060, 560), pt("sample-recordings", 1060, 560),

    // The search preview pane for each kind of hit and the marked page; the sample meeting on four tabs; the
    // recent recordings.
    pt("search-preview-meeting", 620, 560), pt("search-preview-meeting-dark", 620, 560),
    pt("search-preview-file", 620, 560), pt("search-preview-moment", 620, 560),
    pt("search-preview-talking-points", 620, 560), pt("search-preview-page", 620, 560),
    pt("sample-teleprompter", 1060, 900), pt("sample-files", 1060, 900), pt("sample-recording", 1060, 900),
    pt("sample-summary", 1060, 900),
    pt("home-recent-recordings", 720, 400),

    // Settings, Home signed out and signing in, the permission repair, the access page, the permission guide,
    // every settings tab.
    pt("settings", 1060, 900), pt("home-signed-out", 1060, 900), pt("home-signing-in", 1060, 900),
    pt("settings-permission-repair", 1060, 900), pt("access-screen-blocked", 720, 460),
    pt("permission-guide-screenRecording", 460, 196), pt("permission-guide-microphone", 460, 196),
    pt("permission-guide-calendar", 460, 196), pt("permission-guide-notifications", 460, 196),
    pt("permission-guide-compact-left", 416, 144), pt("permission-guide-done-left", 512, 144),
    pt("settings-general", 860), pt("settings-meetings", 860), pt("settings-shortcuts", 860),
    pt("settings-teleprompter", 860), pt("settings-privacy", 860),

    // The meeting workspace on its tabs; the main pages in a wide and a narrow window.
    pt("workspace-overview", 1060, 900), pt("workspace-preparation-ready", 1060, 900),
    pt("workspace-teleprompter", 1060, 760), pt("workspace-files", 1060, 1300),
    pt("workspace-recording", 1060, 760), pt("workspace-summary", 1060, 900),
    pt("workspace-summary-saved", 1060, 1000), pt("wide-workspace-summary", 1470, 1000),
    pt("wide-calendar", 1470, 760), pt("narrow-home", 820, 900), pt("narrow-workspace", 820, 760),
    pt("narrow-calendar", 820, 700), pt("narrow-recordings", 820, 560), pt("narrow-settings", 820, 900),

    // Find a time on two clocks, the whiteboard, the viewer with a missing file, the island collapsed and with
    // a timed notice.
    pt("find-time", 560), pt("find-time-24h", 560), pt("whiteboard-empty", 720, 480), pt("whiteboard", 720, 480),
    pt("viewer-missing-file", 920, 620), pt("island-collapsed"), pt("island-notice"),

    // The island's notices, the expanded island on its panels, the tour's pretend call.
    pt("island-notice-mic-changed"), pt("island-notice-mic-quiet"), pt("island-notice-picked-up"),
    pt("island-expanded"), pt("island-prompter"), pt("island-files"),
    pt("tour-call-transcript"), pt("tour-call-files"), pt("tour-call-script"),

    // The hover tip with and without a shortcut; the brand mark, 600 points padded 20.
    pt("quick-tip"), pt("quick-tip-long"), pt("mivo-mark", 640, 640),

    // The rolling teleprompter, the drawing notice, the click hint, the join reminder, the brief, the notes panel
    // at its smallest.
    pt("island-rolling"), pt("island-rolling-pointing"), pt("island-rolling-end"), pt("island-drawing-notice"),
    pt("island-click-hint"), pt("island-join-reminder"), pt("island-brief"), pt("island-notes-minimum"),

    // The menu-bar panel in both appearances; the appearance picker.
    pt("menubar"), pt("menubar-dark"), pt("appearance-picker"),

    // The getting-started card and the model settings; the transcript choice on Home, in the panel and as a notice.
    pt("home-getting-started", 860), pt("home-getting-started-no-ai", 860), pt("settings-models", 860),
    pt("settings-models-preparing", 860), pt("home-getting-started-offline", 860),
    pt("home-transcript-choice", 860), pt("home-transcript-choice-dark", 860), pt("menubar-transcript-choice"),
    pt("island-notice-transcripts"),

    // The status toast, each state in both appearances.
    pt("toast-undo", 640, 110), pt("toast-undo-dark", 640, 110), pt("toast-copied", 640, 110),
    pt("toast-copied-dark", 640, 110), pt("toast-error", 640, 110), pt("toast-error-dark", 640, 110),

    // The recording settings' transcript-language row; the transcript list in its situations.
    pt("settings-recording-screen", 860), pt("settings-language-needs-whisper", 860),
    pt("settings-language-hindi", 860), pt("settings-language-french", 860),
    pt("transcript-language", 760), pt("transcript-language-dark", 760), pt("transcript-speakers", 760),
    pt("transcript-meet-names", 760), pt("transcript-redoing", 760),

    // The Home row that offers the setup tour.
    pt("home-tour-offer", 860), pt("home-tour-offer-dark", 860),

    // The summary tab written in parts and waiting for the call to end.
    pt("workspace-summary-writing", 1060, 600), pt("workspace-summary-waiting", 1060, 600),

    pt("settings-models-installed", 860),

    // A call too short to summarise; the owner statistics.
    pt("summary-too-short", 860, 360),
    pt("analytics", 1060, 4500), pt("analytics-dark", 1060, 4500), pt("analytics-month", 860, 4100),
    pt("analytics-all", 860, 4100), pt("analytics-not-connected", 1060, 2400), pt("analytics-no-password", 1060, 420),

    pt("search-smart-offer"),

    // The sign-in button; the movie player's action row, 760 points wide padded 24.
    pt("google-button"), pt("playback-actions", 808),

    // The main window, Settings, a workspace and find a time in the dark appearance.
    pt("home-dark", 1060, 900), pt("settings-dark", 1060, 900), pt("workspace-dark", 1060, 900), pt("find-time-dark", 560),

    // Drawn by their own code: the genie strip (four 720-pixel frames, 16 pixels apart) and the crash prompt.
    {"notch-genie", 2928, 460},
    pt("crash-prompt"),

    // The interface foundation's controls, each gallery in both appearances.
    pt("ui-tokens"), pt("ui-tokens-dark"), pt("ui-surfaces"), pt("ui-surfaces-dark"), pt("ui-buttons"),
    pt("ui-buttons-dark"), pt("ui-pills"), pt("ui-pills-dark"), pt("ui-avatars"), pt("ui-avatars-dark"),
    pt("ui-inputs"), pt("ui-inputs-dark"), pt("ui-pickers"), pt("ui-pickers-dark"), pt("mivo-mark-states"),
});

// Pictures whose views cannot be drawn yet: none now.
constexpr std::array<const char*, 0> pending{};

} // namespace

std::span<const CatalogueEntry> catalogueTable()
{
    return table;
}

std::span<const char* const> notYetDrawn()
{
    return pending;
}

bool isNotYetDrawn(const QString& name)
{
    return std::any_of(pending.begin(), pending.end(), [&](const char* p) { return name == QLatin1String(p); });
}

} // namespace PreviewRenderer
