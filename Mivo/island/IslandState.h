#pragma once
#include "base/TimeSource.h"
#include "calendar/CalendarMeeting.h"
#include "capture/CaptureState.h"
#include "island/NotchGeometry.h"
#include "library/Models.h"
#include "library/TranscriptLine.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class PrompterPace;
class AppSettings;
class CalendarServicing;
class CallDetecting;
class CaptureServicing;
class GoogleAccountState;
class LibraryServicing;
class Prompter;
class SearchHost;
class StatusLine;
class SummaryServicing;
struct MeetingBrief;
struct Settings;
class UserDefaults;

// One notice of the island: a line that drops out of the notch for a while, with a symbol ("record" draws a
// pulsing dot), a tint, an optional button, an optional picture in place of the symbol and an optional moment
// the row counts down to. Two notices are equal when every field is, the button by its label.
struct IslandNotice {
    struct Action {
        QString label;
        std::function<void()> run;
        bool operator==(const Action& other) const { return label == other.label; }
    };
    QUuid id;
    QString symbol;
    QString text;
    QColor tint;
    std::optional<Action> action;
    bool persistent = false;
    QUrl thumbnail;
    std::optional<QDateTime> countdown;
    bool operator==(const IslandNotice&) const = default;
};

// The island's state and rules: the meeting it is armed for and why, whether it is expanded and pinned, the panel
// it shows, its height and the sizes of its body, the notch it hangs from, its notices, the catch and the click
// hint, the pointer, hover, click and key rules, the calendar rule with the join reminder and the join offer, the
// linger after a call, the teleprompter's roll and the whiteboard's visibility. The application model makes one
// over the services it reads and follows (`Inputs`) and follows its signals for what only it can do (the
// windows, the shortcut commands); the call responder answers its take asks (live notes, stop). The island never
// reaches windows itself. It follows the capture's reports
// itself: a take's meeting is armed when it starts (live notes open on the notes), the capture's notices show in
// their tints, and a take filed with no call retires the island soon after.
//
// Rules worth knowing: an island opened onto the script panel is pinned, a collapsed one never is. A timed notice
// pushes a persistent one aside and brings it back when it goes; each timer dismisses only its own notice. A
// notice or a catch with no meeting armed summons the window and lets it go 0.35 s after it ends. The calendar
// rule arms from 30 minutes before a meeting with a link or attendees until its end, never for a meeting whose
// call ended. After a call the island lingers 300 s, 60 s more each time while the pointer rests on it.
//
// Basic usage (the application model):
//
//     auto* island = new IslandState({.calls = &calls, .capture = &capture, .calendar = &calendar, ...}, this);
//     connect(island, &IslandState::showRequested, ..., showIslandWindow);   // and hideRequested
//     island->arm(meeting, true);                 // a user's arming: logged, opened
//     island->showNotice("record", "Recording started", red, std::nullopt, 4.0);
//     island->refreshCalendar();                  // every minute and after each calendar refresh
//     island->checkPointer();                     // the window's poll
//
// Thread rule: main thread only. Timers run on the shared time source and hold the island weakly.
class IslandState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(bool armed READ armed NOTIFY islandChanged)
    Q_PROPERTY(Panel panel READ panel WRITE setPanel NOTIFY islandChanged)
    // The panel by its case name ("script", "notes", "files").
    Q_PROPERTY(QString panelName READ panelName NOTIFY islandChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY islandChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY islandChanged)
    Q_PROPERTY(bool hasScript READ hasScript NOTIFY islandChanged)
    Q_PROPERTY(bool hoverSuppressed READ hoverSuppressed NOTIFY islandChanged)
    Q_PROPERTY(double height READ height NOTIFY islandChanged)
    Q_PROPERTY(bool resizing READ resizing NOTIFY islandChanged)
    Q_PROPERTY(double bodyWidth READ bodyWidth NOTIFY islandChanged)
    // The width the collapsed notice's row needs to show its whole line (its view reports it).
    Q_PROPERTY(double noticeWidth READ noticeWidth WRITE setNoticeWidth NOTIFY islandChanged)
    Q_PROPERTY(double bodyHeight READ bodyHeight NOTIFY islandChanged)
    Q_PROPERTY(double paneCeiling READ paneCeiling NOTIFY islandChanged)
    Q_PROPERTY(double notchWidth READ notchWidth NOTIFY islandChanged)
    Q_PROPERTY(double notchHeight READ notchHeight NOTIFY islandChanged)
    Q_PROPERTY(bool hasNotch READ hasNotch NOTIFY islandChanged)
    Q_PROPERTY(bool surfaceShown READ surfaceShown NOTIFY islandChanged)
    Q_PROPERTY(double headerSideWidth READ headerSideWidth NOTIFY islandChanged)
    Q_PROPERTY(double headerTopPadding READ headerTopPadding NOTIFY islandChanged)
    Q_PROPERTY(bool catching READ catching NOTIFY islandChanged)
    Q_PROPERTY(bool hinting READ hinting NOTIFY islandChanged)
    Q_PROPERTY(bool pointerInside READ pointerInside NOTIFY islandChanged)
    // The notice on screen.
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY islandChanged)
    Q_PROPERTY(QString noticeId READ noticeId NOTIFY islandChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY islandChanged)
    Q_PROPERTY(QString noticeSymbol READ noticeSymbol NOTIFY islandChanged)
    Q_PROPERTY(QColor noticeTint READ noticeTint NOTIFY islandChanged)
    Q_PROPERTY(QString noticeActionLabel READ noticeActionLabel NOTIFY islandChanged)
    Q_PROPERTY(QUrl noticeThumbnail READ noticeThumbnail NOTIFY islandChanged)
    Q_PROPERTY(bool noticeHasThumbnail READ noticeHasThumbnail NOTIFY islandChanged)
    Q_PROPERTY(bool noticeHasCountdown READ noticeHasCountdown NOTIFY islandChanged)
    Q_PROPERTY(QDateTime noticeCountdown READ noticeCountdown NOTIFY islandChanged)
    // The header's controls.
    Q_PROPERTY(bool captureAvailable READ captureAvailable NOTIFY controlsChanged)
    Q_PROPERTY(bool recordingOrPaused READ recordingOrPaused NOTIFY controlsChanged)
    // The recording orb's look by its case name ("ready", "recording", "busy").
    Q_PROPERTY(QString recordLook READ recordLook NOTIFY controlsChanged)
    Q_PROPERTY(QString recordTip READ recordTip NOTIFY controlsChanged)
    Q_PROPERTY(QString recordShortcut READ recordShortcut NOTIFY controlsChanged)
    Q_PROPERTY(QString screenshotShortcut READ screenshotShortcut NOTIFY controlsChanged)
    Q_PROPERTY(bool hasJoinCall READ hasJoinCall NOTIFY controlsChanged)
    Q_PROPERTY(QString joinTitle READ joinTitle NOTIFY controlsChanged)
    Q_PROPERTY(QDateTime joinStart READ joinStart NOTIFY controlsChanged)
    Q_PROPERTY(int scrollLine READ scrollLine NOTIFY prompterChanged)
    Q_PROPERTY(bool prompterRolling READ prompterRolling NOTIFY prompterChanged)
    Q_PROPERTY(bool prompterPaused READ prompterPaused NOTIFY prompterChanged)
    Q_PROPERTY(bool prompterAtEnd READ prompterAtEnd WRITE setPrompterAtEnd NOTIFY prompterChanged)
    Q_PROPERTY(int prompterRestartNonce READ prompterRestartNonce NOTIFY prompterChanged)
    Q_PROPERTY(int scrollNonce READ scrollNonce NOTIFY prompterChanged)
    Q_PROPERTY(bool prompterHeldByPointer READ prompterHeldByPointer NOTIFY prompterChanged)
    Q_PROPERTY(bool prompterMoving READ prompterMoving NOTIFY prompterMovingChanged)
    Q_PROPERTY(bool whiteboardVisible READ whiteboardVisible NOTIFY whiteboardChanged)
    // The teleprompter's settings as its controls show them: the text size, the pace by its raw text and the
    // play shortcut written out.
    Q_PROPERTY(double prompterFontSize READ prompterFontSize NOTIFY controlsChanged)
    Q_PROPERTY(QString prompterPace READ prompterPaceName NOTIFY controlsChanged)
    Q_PROPERTY(QString playShortcut READ playShortcut NOTIFY controlsChanged)
    // The one section of the files pane shown in full ("document", "link", "image"), or "" for none.
    Q_PROPERTY(QString filesExpanded READ filesExpanded WRITE setFilesExpanded NOTIFY islandChanged)
    // The notes pane's search text.
    Q_PROPERTY(QString notesQuery READ notesQuery WRITE setNotesQuery NOTIFY notesQueryChanged)
    // The play button's look ("end", "running", "stopped") and what the pace bar shows ("switch", "end", "").
    Q_PROPERTY(QString playLook READ playLook NOTIFY prompterMovingChanged)
    Q_PROPERTY(QString paceBar READ paceBar NOTIFY prompterMovingChanged)

public:
    enum class Panel { script, notes, files };
    Q_ENUM(Panel)
    // The recording orb's three looks: ready (idle, failed), recording (recording, paused) and busy.
    enum class RecordGroup { ready, recording, busy };
    Q_ENUM(RecordGroup)

    // A jump asked of the rolling teleprompter: `amount` prompts or points; each new nonce is one new jump.
    class PrompterJump {
    public:
        enum class Kind { none, prompts, points };
        PrompterJump() = default;
        PrompterJump(Kind kind, double amount, int nonce) : m_kind(kind), m_amount(amount), m_nonce(nonce) {}
        [[nodiscard]] Kind kind() const { return m_kind; }
        [[nodiscard]] double amount() const { return m_amount; }
        [[nodiscard]] int nonce() const { return m_nonce; }
        bool operator==(const PrompterJump&) const = default;

    private:
        Kind m_kind = Kind::none;
        double m_amount = 0;
        int m_nonce = 0;
    };

    // What the island reads, calls and follows: the services (not owned; they outlive the island), each may be
    // left null (no call, an idle capture, no meetings, the settings' defaults), and the few facts only the
    // layers above it know, each read when needed; any may be left empty.
    struct Inputs {
        CallDetecting* calls = nullptr;
        // The capture's state, its running take's meeting, live lines and notes-only choice, and their signals.
        CaptureServicing* capture = nullptr;
        // The calendar meetings of the next days (in start order, without all-day, declined and ended ones) and
        // the calendar model that joins one.
        CalendarServicing* calendar = nullptr;
        // The library meeting of a calendar meeting, found or made; the settings' pinned files and links applied to a
        // meeting as it is armed.
        LibraryServicing* library = nullptr;
        // Its model setup says whether a transcript can be written: a speech model is ready, or the speech
        // assets are still unknown (also when there is no model setup); the Whisper offer downloads through it.
        SummaryServicing* summaries = nullptr;
        AppSettings* settings = nullptr;
        // Where a quick note that could not be added says why.
        StatusLine* status = nullptr;
        // "island.height" lives here; none: the height is neither read nor stored.
        UserDefaults* defaults = nullptr;
        // The preview renderer's models: nothing stored, no join reminder, and the preview seeds work.
        bool previewMode = false;
        // The notch to start with; the primary screen's when none.
        std::optional<NotchGeometry> notch;
        // Where the pointer is, in global coordinates; the toolkit's cursor position when none.
        std::function<std::optional<QPointF>()> pointer;
        // Opens an address with the desktop (a web page, a library file); false when nothing started. The
        // desktop's own opener when none.
        std::function<bool(const QUrl&)> openAddress;
        // Whether the island's window exists and shows (the window coordinator's).
        std::function<bool()> windowUp;
    };

    // The lingering after a call, its extension while the pointer rests on the island, and the retirement after
    // a take was filed, in milliseconds.
    static constexpr qint64 lingerMs = 300'000;
    static constexpr qint64 lingerExtensionMs = 60'000;
    static constexpr qint64 savedRetireMs = 2'400;
    // The fold after the pointer left an open notes or files panel, and the hide of a summoned window.
    static constexpr qint64 foldDelayMs = 150;
    static constexpr qint64 summonedHideMs = 350;
    // The expanded height's bounds and its value when none is stored.
    static constexpr double minHeight = 150, maxHeight = 420, defaultHeight = 200;
    // The key codes the key rules read (the stored codes of Escape, Down and Up).
    static constexpr quint16 escapeKey = 53, downKey = 125, upKey = 126;

    explicit IslandState(Inputs inputs, QObject* parent = nullptr);
    ~IslandState() override;

    // A colour token of the theme ("green", "amber", "island.link") as the dark island draws it; white for an unknown one.
    [[nodiscard]] static QColor tint(const char* token);
    // Whether two keys name the same meeting or takes of it: equal before their first "#take"; never with none.
    [[nodiscard]] static bool sameMeetingFamily(const std::optional<QString>& a, const std::optional<QString>& b);
    // The countdown text: "now" under a second, "in m:ss" under two minutes, else "in N min" rounded up.
    Q_INVOKABLE [[nodiscard]] static QString countdown(const QDateTime& target, const QDateTime& now);
    // The rule that retires the island of a meeting that is over: armed before its end, and the end more than
    // 900 s ago. An island armed after the end (a rehearsal of a past meeting) never retires by it.
    [[nodiscard]] static bool retiresAfterEnd(const QDateTime& armedAt, const QDateTime& end, const QDateTime& now);
    // The expanded height read from `defaults` ("island.height"): 200 when missing or not a number, else within
    // 150…420.
    [[nodiscard]] static double storedHeight(UserDefaults* defaults);

    // --- Arming -----------------------------------------------------------------------------------------------
    [[nodiscard]] Meeting* meeting() const { return m_meeting; }
    [[nodiscard]] bool armed() const { return m_meeting != nullptr; }
    [[nodiscard]] std::optional<QString> meetingKey() const;
    [[nodiscard]] bool hasScript() const { return m_meeting && m_meeting->hasScript(); }
    // Whether the island shows the meeting of `key` or a take of the same meeting.
    [[nodiscard]] bool showsFamilyOf(const std::optional<QString>& key) const { return sameMeetingFamily(meetingKey(), key); }
    // When the island was last armed; the distant past (the epoch) before the first arming.
    [[nodiscard]] const QDateTime& armedAt() const { return m_armedAt; }
    [[nodiscard]] bool armedByUser() const { return m_armedByUser; }
    // Whether a detected call armed the island; the call responder sets it as calls come and go.
    [[nodiscard]] bool armedByCall() const { return m_armedByCall; }
    void setArmedByCall(bool value) { m_armedByCall = value; }
    // The meeting whose detected call ended last: the calendar rule never arms it again.
    [[nodiscard]] const std::optional<QString>& endedCallMeetingKey() const { return m_endedCallMeetingKey; }
    void setEndedCallMeetingKey(const std::optional<QString>& key) { m_endedCallMeetingKey = key; }
    // Arms the island for `meeting` (none: does nothing): the settings' pinned files and links applied to it and
    // `arming` first, then the panel for the meeting, the teleprompter rewound and `showRequested`; opened when
    // `manual` (logged, and the ended call forgotten) or when the meeting has a script.
    void arm(Meeting* meeting, bool manual);
    // Hides the island: no meeting, notice, collapse or roll, the window down; logs `reason`.
    void disarm(const QString& reason);
    // The calendar rule, then the join reminder: every minute and after every calendar refresh.
    void refreshCalendar();
    void refreshArming();
    void refreshJoinNudge();
    // Takes the join reminder away while it shows.
    void dismissJoinNudge();
    // The join reminder's window: a start at most 120 s ahead and less than 60 s behind.
    [[nodiscard]] static bool inJoinWindow(const QDateTime& start, const QDateTime& now);
    // The meeting the island's Join button offers: the first upcoming meeting of the island's meeting with a
    // join link, from 30 minutes before its start to 10 minutes after, while no call is detected and no capture
    // is busy.
    [[nodiscard]] std::optional<CalendarMeeting> joinCall() const;
    // The Join button and the reminder's Join: joins the meeting (its link opened, the island armed).
    Q_INVOKABLE void joinOffered();
    // After a call (`key`): disarms after 300 s unless a call or a take came or the island shows another meeting,
    // 60 s more each time while the pointer rests on it. A later call replaces an earlier one.
    void scheduleLingerRetirement(const std::optional<QString>& key);
    // A take of `key` was filed with no call: 2.4 s later the island retires ("ended call saved") unless a call
    // or a take came, it is open on its script or it shows another meeting.
    void retireAfterSaving(const QString& key);
    void cancelLinger();
    [[nodiscard]] bool lingerPending() const { return m_lingerToken != 0; }
    // The setup tour's pretend call on the island, and its end.
    void tourCallShow(Meeting* meeting, Panel panel, bool expanded);
    void tourCallEnd();
    [[nodiscard]] bool tourCallOn() const { return m_tourCallOn; }

    // --- Panel, expansion and size ----------------------------------------------------------------------------
    [[nodiscard]] Panel panel() const { return m_panel; }
    void setPanel(Panel panel);
    [[nodiscard]] bool expanded() const { return m_expanded; }
    [[nodiscard]] bool pinned() const { return m_pinned; }
    // Whether the script panel is open: the user keeps the script up, so a call's end leaves the island.
    [[nodiscard]] bool scriptOpen() const { return m_expanded && m_panel == Panel::script; }
    [[nodiscard]] bool hoverSuppressed() const { return m_hoverSuppressed; }
    // The one opening and closing rule: a pending fold is cancelled; opening pins while the script panel shows
    // (or when asked), closing never pins.
    void setExpanded(bool expanded, bool pinned);
    // The island shortcut with a meeting armed: on the script panel it opens pinned, elsewhere it toggles.
    void toggleExpanded();
    // Opens and pins the island; a pending collapse is cancelled.
    void expandAndPin();
    // Opens and pins the island on the next turn of the event loop, if a meeting is armed then.
    void presentExpanded();
    // The teleprompter command with a meeting armed: the script panel when there is a script, opened and pinned.
    void showTeleprompter();
    // A panel tab: the panel, pinned for the script and unpinned for the others, then hover looked at again.
    void showPanel(Panel panel);
    // The same by the panel's case name; another name does nothing.
    Q_INVOKABLE void showPanelNamed(const QString& name);
    [[nodiscard]] QString panelName() const;
    // The close button: folded and unpinned, and hovering no longer opens it until the pointer left.
    Q_INVOKABLE void close();
    // Collapses the island after `ms` (a later call replaces an earlier one).
    void scheduleCollapse(qint64 ms);
    [[nodiscard]] bool collapsePending() const { return m_collapseToken != 0; }
    [[nodiscard]] double height() const { return m_height; }
    [[nodiscard]] bool resizing() const { return m_resizing; }
    // The resize handle: a step (stored at once), a drag's translation from its start, and the drag's end.
    Q_INVOKABLE void resizeBy(double delta);
    Q_INVOKABLE void resizeTo(double translation);
    Q_INVOKABLE void endResize();
    // The body the pointer and the window's live area treat as the island, and a pane's greatest height. A
    // collapsed notice is 360 points wide, wider for a longer line (up to the expanded 560, then cut).
    [[nodiscard]] double bodyWidth() const;
    [[nodiscard]] double noticeWidth() const { return m_noticeWidth; }
    void setNoticeWidth(double width);
    [[nodiscard]] double bodyHeight() const;
    [[nodiscard]] double paneCeiling() const;
    // The live rectangle in the panel's coordinates (top-down): 588 wide from x 10 when expanded, else the body
    // plus 28, centred.
    [[nodiscard]] QRectF liveRect() const;
    [[nodiscard]] const NotchGeometry& notch() const { return m_notch; }
    void setNotch(const NotchGeometry& notch);
    [[nodiscard]] double notchWidth() const { return m_notch.width; }
    [[nodiscard]] double notchHeight() const { return m_notch.height; }
    [[nodiscard]] bool hasNotch() const { return m_notch.hasNotch; }
    // Whether the surface draws: expanded, a notice, the catch, the hint, or a screen without a notch.
    [[nodiscard]] bool surfaceShown() const;
    // The width of each side group of the expanded header, and its top padding.
    [[nodiscard]] double headerSideWidth() const;
    [[nodiscard]] double headerTopPadding() const;

    // --- Notices, the catch and the hint ----------------------------------------------------------------------
    // Shows a notice for `seconds` (none: until dismissed) and returns its id; summons the window when no meeting
    // is armed. `tint` invalid means the island's ink.
    QUuid showNotice(const QString& symbol, const QString& text, const QColor& tint, std::optional<IslandNotice::Action> action,
                     std::optional<double> seconds, const QUrl& thumbnail = {}, const std::optional<QDateTime>& countdown = {});
    // Short forms: in the island's ink, and with a button (no label: none).
    QUuid showNotice(const QString& symbol, const QString& text, std::optional<double> seconds);
    QUuid showNotice(const QString& symbol, const QString& text, const QColor& tint, const QString& label,
                     std::function<void()> action, std::optional<double> seconds);
    // The offer of the Whisper model after a filed take (see TakeFollowUp): 10 s, its button downloads it.
    void suggestSpeechModel();
    // Removes the notice with `id` (none: whatever shows); a held notice with that id is dropped silently, and a
    // held notice comes back when the one on screen goes.
    void dismissNotice(const std::optional<QUuid>& id = std::nullopt);
    [[nodiscard]] const std::optional<IslandNotice>& currentNotice() const { return m_notice; }
    [[nodiscard]] const std::optional<IslandNotice>& heldNotice() const { return m_heldNotice; }
    [[nodiscard]] bool hasNotice() const { return m_notice.has_value(); }
    [[nodiscard]] std::optional<QString> notice() const;
    [[nodiscard]] QString noticeId() const { return m_notice ? m_notice->id.toString(QUuid::WithoutBraces) : QString(); }
    [[nodiscard]] QString noticeText() const { return m_notice ? m_notice->text : QString(); }
    [[nodiscard]] QString noticeSymbol() const { return m_notice ? m_notice->symbol : QString(); }
    [[nodiscard]] QColor noticeTint() const { return m_notice ? m_notice->tint : QColor(); }
    [[nodiscard]] QString noticeActionLabel() const;
    [[nodiscard]] QUrl noticeThumbnail() const { return m_notice ? m_notice->thumbnail : QUrl(); }
    [[nodiscard]] bool noticeHasThumbnail() const { return m_notice && !m_notice->thumbnail.isEmpty(); }
    [[nodiscard]] bool noticeHasCountdown() const { return m_notice && m_notice->countdown; }
    [[nodiscard]] QDateTime noticeCountdown() const { return noticeHasCountdown() ? *m_notice->countdown : QDateTime(); }
    // The notice's button: its action runs, then this notice is dismissed by its id.
    Q_INVOKABLE void runNoticeAction();
    [[nodiscard]] bool noticeSummonedIsland() const { return m_noticeSummoned; }
    // An item flies into the notch (true) or arrived (false).
    void notchCatch(bool catching);
    [[nodiscard]] bool catching() const { return m_catching; }
    [[nodiscard]] bool hinting() const { return m_hinting; }
    // Preview seeds, only with `previewMode`: a notice (the button "Join" when a countdown is given and no label),
    // the catch and the hint set directly.
    void seedNoticeForPreview(const QString& symbol, const QString& text, const QColor& tint,
                              const std::optional<QDateTime>& countdown, const std::optional<QString>& action);
    void seedCatchForPreview(bool catching);
    void seedHintForPreview(bool hinting);
    void seedPointerForPreview(bool inside);
    // The island of a preview: armed for `meeting` (none: disarmed), open or not, on `panel`, `height` tall.
    void seedIslandForPreview(Meeting* meeting, bool expanded, Panel panel, double height);

    // --- Pointer, click and keys ------------------------------------------------------------------------------
    [[nodiscard]] bool pointerInside() const { return m_pointerInside; }
    [[nodiscard]] bool pointerIsOverIsland() const;
    // The window's poll and its pointer events.
    void checkPointer();
    void hoverChanged(bool hovering);
    // Escape: true when it folded the island (the panel is key or the pointer is over it).
    bool escapePressed(bool panelIsKey);
    // Down and Up step the script while the pointer is over the open script panel; true when the key was used.
    bool handleArrow(quint16 keyCode, std::optional<bool> pointerInside = std::nullopt);
    // A click on the collapsed island opens it.
    Q_INVOKABLE void clicked();

    // --- The header's controls --------------------------------------------------------------------------------
    // The capture and call facts changed (or the settings): the controls are read again.
    void refreshControls();
    [[nodiscard]] bool captureAvailable() const;
    [[nodiscard]] bool recordingOrPaused() const;
    [[nodiscard]] RecordGroup recordGroup() const;
    [[nodiscard]] QString recordLook() const;
    [[nodiscard]] QString recordTip() const;
    [[nodiscard]] QString recordShortcut() const;
    [[nodiscard]] QString screenshotShortcut() const;
    [[nodiscard]] bool hasJoinCall() const { return m_joinCall.has_value(); }
    [[nodiscard]] QString joinTitle() const { return m_joinCall ? m_joinCall->title : QString(); }
    [[nodiscard]] QDateTime joinStart() const { return m_joinCall ? m_joinCall->start : QDateTime(); }
    // The orbs: each asks the model.
    Q_INVOKABLE void recordPressed() { emit recordToggleWanted(); }
    Q_INVOKABLE void screenshotPressed() { emit screenshotWanted(); }

    // --- The teleprompter ---------------------------------------------------------------------------------------
    [[nodiscard]] int scrollLine() const { return m_scrollLine; }
    [[nodiscard]] bool prompterRolling() const { return m_prompterRolling; }
    [[nodiscard]] bool prompterPaused() const { return m_prompterPaused; }
    [[nodiscard]] bool prompterAtEnd() const { return m_prompterAtEnd; }
    void setPrompterAtEnd(bool value);
    [[nodiscard]] int prompterRestartNonce() const { return m_prompterRestartNonce; }
    [[nodiscard]] const PrompterJump& prompterJump() const { return m_prompterJump; }
    // Raised by one to bring the stepped script to `scrollLine` again, also when the line did not change.
    [[nodiscard]] int scrollNonce() const { return m_scrollNonce; }
    // The pointer rests on the rolling script or on the pace bar: the roll holds still.
    [[nodiscard]] bool prompterHeldByPointer() const { return m_prompterHeldByPointer; }
    // Whether the stage should roll now: rolling, not paused, not at the end, open on the script panel, not held,
    // and the armed meeting has a script.
    [[nodiscard]] bool prompterMoving() const;
    // Where the pointer rests (none: that side as it was); the hold follows.
    void prompterHover(std::optional<bool> script, std::optional<bool> bar);
    Q_INVOKABLE void hoverScript(bool inside) { prompterHover(inside, std::nullopt); }
    Q_INVOKABLE void hoverBar(bool inside) { prompterHover(std::nullopt, inside); }
    // A wheel nudge for the rolling stage (positive: back toward the top); only while rolling on the open script
    // panel, and never for 0.
    void scrollPrompter(double points);
    // Ends the roll; with `prompt`, the stepped script is placed on it (and scrolled there even when it is the
    // line already shown). Nothing while not rolling.
    void stopPrompterRoll(std::optional<int> prompt);
    // Next (`step` 1) or previous (-1) prompt: a jump while rolling, otherwise the line, kept within the script.
    // Shows the script panel, opened.
    void scroll(int step);
    // Play: starts the roll, then pauses and resumes it; at the end it restarts. Shows the script panel, opened;
    // logs the state at `pace`.
    void toggleRoll(PrompterPace pace);
    // The rolling stage went: the stepped script goes on from the prompt it had reached (no scroll is asked).
    void handBackPrompt(int prompt);
    [[nodiscard]] double prompterFontSize() const;
    [[nodiscard]] PrompterPace prompterPace() const;
    [[nodiscard]] QString prompterPaceName() const;
    [[nodiscard]] QString playShortcut() const;
    // The roll's speed in points per second at the settings' text size and pace.
    [[nodiscard]] double prompterSpeed() const;
    // The files pane's section shown in full; it survives another meeting and the island going and coming.
    [[nodiscard]] const QString& filesExpanded() const { return m_filesExpanded; }
    void setFilesExpanded(const QString& kind);
    [[nodiscard]] const QString& notesQuery() const { return m_notesQuery; }
    void setNotesQuery(const QString& query);
    // The last-meeting brief of the armed meeting, as the model last built it (none: no brief). It stays when
    // the island disarms; `brief` gives nothing without a meeting.
    void setBriefCache(const MeetingBrief* brief);
    [[nodiscard]] const MeetingBrief* briefCache() const { return m_briefCache.get(); }
    // The brief the script pane shows: the cached one while a meeting is armed, until 120 s after the meeting's
    // start (a meeting without a start keeps it while armed).
    [[nodiscard]] const MeetingBrief* brief(const QDateTime& now) const;
    static constexpr qint64 briefAfterStartSeconds = 120;
    // What the panes open for the island's meeting: a mark's attachment by its "kind:target" text and a resource
    // of the files pane by its id (upper-case or plain UUID text). A link opens in the browser when it is a web
    // address; a file through the library's file address, announced by `fileOpened` first. Anything else does
    // nothing.
    void openAttachment(const QString& attachment);
    void openResource(const QString& resourceId);
    void openResource(Resource* resource);
    // The notes pane's "transcribe": the notes opened and pinned while a take already runs, else a notes-only take
    // asked for (`liveNotesWanted`, which the call responder answers).
    void startLiveNotes();
    // A transcript line of the notes pane made a prompt of the island meeting's script.
    void addToTeleprompter(const QString& text);
    // A line of the notes pane added to the notes of the island's meeting (else the running take's, else the
    // meeting a take would be filed under) behind the quick-note stamp, and saved; "Noted" in the island. False
    // with no meeting or when the save failed (the note stays for the library's next save), said on the status
    // line and, for the save, in the island.
    bool addQuickNote(const QString& text);
    // The brief card: the earlier meeting's page on its Overview tab.
    void openBrief();
    // What the notes pane lists (see `Inputs`); missing services give nothing: the running take's live lines,
    // whether it keeps notes only, a meeting's stored transcript (as the search interface reads and caches it),
    // the first name of a meeting's one other participant besides the signed-in account, and the tour's pretend
    // lines for the sample meeting.
    [[nodiscard]] bool captureActive() const { return captureBusy(); }
    [[nodiscard]] bool callIsDetected() const { return callDetected(); }
    [[nodiscard]] bool notesOnly() const;
    // The running take records without a live transcript: no speech model is on this computer yet.
    [[nodiscard]] bool transcriptWaitsForModel() const;
    [[nodiscard]] std::vector<TranscriptLine> liveTranscript() const;
    [[nodiscard]] std::vector<TranscriptLine> storedTranscript(Meeting* meeting) const;
    [[nodiscard]] std::optional<QString> otherName(Meeting* meeting) const;
    // The island panel's alpha (the setting); 1 without the settings object.
    [[nodiscard]] double windowOpacity() const;
    // The setup tour's pretend transcript, shown for the sample meeting (none while no pretend call runs); the
    // tour, above the island, hands in its lines as they change, and the transcript reads again.
    [[nodiscard]] const std::optional<std::vector<TranscriptLine>>& tourTranscript() const { return m_tourTranscript; }
    void setTourTranscript(const std::optional<std::vector<TranscriptLine>>& lines);
    // The objects the model makes after the island: the teleprompter (the preview cards of the script's marks,
    // the notes' "add to the script"), the Google account (whose user is no other participant) and the search
    // interface's view of the application (the stored transcripts).
    void attach(Prompter* prompter, GoogleAccountState* account, SearchHost* search);
    [[nodiscard]] Prompter* prompter() const { return m_prompter; }
    // The live transcript or the stored ones changed: the notes pane reads its lines again.
    void refreshTranscript() { emit transcriptChanged(); }
    // At the end the button restarts; rolling (not paused) it pauses; otherwise it plays.
    [[nodiscard]] QString playLook() const;
    // The pace switch while the roll is on and the pointer is over the island; else the end mark once the roll
    // has reached the end; else nothing.
    [[nodiscard]] QString paceBar() const;
    // The play button asks the model for the play command; the pace switch sets the settings' pace.
    Q_INVOKABLE void playPressed() { emit playWanted(); }
    Q_INVOKABLE void choosePace(const QString& pace);

    // --- The whiteboard (its window is the window coordinator's) ----------------------------------------------
    [[nodiscard]] bool whiteboardVisible() const { return m_whiteboardVisible; }
    void setWhiteboardVisible(bool visible);
    // The meeting the board was opened for; none for a board opened by the shortcut.
    [[nodiscard]] Meeting* whiteboardMeeting() const { return m_whiteboardMeeting; }
    void setWhiteboardMeeting(Meeting* meeting);

signals:
    void islandChanged();
    void controlsChanged();
    void prompterChanged();
    void prompterMovingChanged();
    void whiteboardChanged();
    void notesQueryChanged();
    void transcriptChanged();
    void briefChanged();
    // About to show `meeting` (never null), its pins applied.
    void arming(Meeting* meeting);
    // The island window should show (an arming, a notice, a catch), or go.
    void showRequested();
    void hideRequested();
    // The transcripts notice's "Choose": Home, where the user chooses how transcripts are made.
    void transcriptChoiceWanted();
    void recordToggleWanted();
    void screenshotWanted();
    void playWanted();
    // The panes' asks, for the island's meeting: the brief's earlier meeting (opened by the navigation), and the
    // notes-only take started or stopped (the call responder's).
    void briefOpenWanted(Meeting* previous);
    // A library file of `meetingKey` is being opened from the island (the whiteboard's drawing remembers it for
    // drawing over).
    void fileOpened(const QString& path, const QString& name, const QString& meetingKey);
    void liveNotesWanted();
    void stopRecordingWanted();

private:
    void setMeeting(Meeting* meeting);
    void setHoverSuppressed(bool value);
    void setPointerInside(bool value);
    void setHint(bool value);
    void setResizing(bool value);
    void setHeight(double height);
    void storeHeight() const;
    void cancelCollapse();
    void cancelNoticeTimer();
    void setNotice(const std::optional<IslandNotice>& notice);
    void resetPrompterRoll();
    // After a teleprompter command: the script panel, opened and pinned unless already open.
    void showScriptOpened();
    // The hide of a window summoned for a notice or a catch, once nothing holds it up.
    void scheduleSummonedHide(bool afterCatch);
    void lingerStep(const std::optional<QString>& key, qint64 ms);
    // The capture's reports: a notice by its tint's theme token, a take started, a take filed.
    void showCaptureNotice(const QString& symbol, const QString& text, double seconds, const QString& tint);
    void followTakeStart(Meeting* meeting, bool notesOnly);
    void followFiledTake(const QString& key);
    [[nodiscard]] bool callDetected() const;
    [[nodiscard]] CaptureState captureState() const;
    [[nodiscard]] bool captureBusy() const { return captureState().isBusy(); }
    [[nodiscard]] bool windowUp() const { return m_in.windowUp && m_in.windowUp(); }
    [[nodiscard]] bool transcriptsReady() const;
    // The settings record; none without the settings object.
    [[nodiscard]] const Settings* settings() const;
    // Joins the calendar meeting: the calendars open its join link and arm the island; without them the island
    // arms itself for its library meeting.
    void join(const CalendarMeeting& meeting);
    [[nodiscard]] std::vector<CalendarMeeting> upcoming() const;
    [[nodiscard]] std::optional<CalendarMeeting> calendarCall(const QDateTime& now) const;
    [[nodiscard]] bool opensOnClick() const;

    Inputs m_in;
    Prompter* m_prompter = nullptr;
    GoogleAccountState* m_account = nullptr;
    SearchHost* m_search = nullptr;
    Meeting* m_meeting = nullptr;
    Panel m_panel = Panel::script;
    bool m_expanded = false;
    bool m_pinned = false;
    bool m_hoverSuppressed = false;
    double m_height = defaultHeight;
    bool m_resizing = false;
    std::optional<double> m_resizeStart;
    NotchGeometry m_notch;
    int m_scrollLine = 0;
    TimeSource::Token m_collapseToken = 0;
    TimeSource::Token m_lingerToken = 0;
    TimeSource::Token m_noticeToken = 0;
    // The distant past: never armed.
    QDateTime m_armedAt = QDateTime::fromMSecsSinceEpoch(0);
    bool m_armedByUser = false;
    // "Transcripts need a download first" was said this run.
    bool m_downloadNoticeTold = false;
    bool m_armedByCall = false;
    bool m_tourCallOn = false;
    std::optional<QString> m_endedCallMeetingKey;
    std::optional<QString> m_joinNudgedKey;
    std::optional<QUuid> m_joinNudgeNoticeId;
    std::optional<IslandNotice> m_notice;
    std::optional<IslandNotice> m_heldNotice;
    bool m_noticeSummoned = false;
    bool m_catching = false;
    double m_noticeWidth = 0;
    bool m_hinting = false;
    bool m_pointerInside = false;
    std::optional<CalendarMeeting> m_joinCall;
    bool m_prompterRolling = false;
    bool m_prompterPaused = false;
    bool m_prompterAtEnd = false;
    int m_prompterRestartNonce = 0;
    PrompterJump m_prompterJump;
    int m_scrollNonce = 0;
    bool m_prompterHeldByPointer = false;
    // Where the pointer rests; not observed, only the hold they make is.
    bool m_prompterHoverScript = false;
    bool m_prompterHoverBar = false;
    bool m_whiteboardVisible = false;
    QString m_filesExpanded;
    QString m_notesQuery;
    std::unique_ptr<MeetingBrief> m_briefCache;
    Meeting* m_whiteboardMeeting = nullptr;
    std::optional<std::vector<TranscriptLine>> m_tourTranscript;
};
