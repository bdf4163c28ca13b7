#pragma once
#include "base/TimeSource.h"
#include "library/Models.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

enum class PrompterPace;

// The island's state and rules: the meeting it is armed for, the panel it shows, whether it is expanded and
// pinned, its timed notices with their button, the teleprompter's roll and the whiteboard's visibility. The
// application model makes one, exposes it and reacts to its signals; the island itself only keeps state and
// never reaches the windows or the library.
//
// Rules worth knowing: arming shows the script panel for a meeting with a script (and opens the island), the
// notes panel otherwise; an island opened on the script panel is pinned, so a script stays up until closed. A
// notice expires after its seconds only while it is still the notice shown. After a call the island lingers five
// minutes, then is disarmed unless a call or a take came or another meeting is shown.
//
// Basic usage (the application model):
//
//     auto* island = new IslandState({.callOrTakeOn = [...] { return call || take; }}, this);
//     connect(island, &IslandState::arming, ..., applyPins);            // before the meeting shows
//     connect(island, &IslandState::showRequested, ..., showIslandWindow);
//     island->arm(meeting, true);                 // a user's arming: logged, opened
//     island->showNotice(symbol, text, 4.0);      // shown 4 s
//     island->scheduleLingerRetirement(key);      // after the call of `key`
//
// Thread rule: main thread only. Timers run on the shared time source and hold the island weakly.
class IslandState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(bool armed READ armed NOTIFY islandChanged)
    Q_PROPERTY(Panel panel READ panel WRITE setPanel NOTIFY islandChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY islandChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY islandChanged)
    Q_PROPERTY(bool hoverSuppressed READ hoverSuppressed NOTIFY islandChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY islandChanged)
    Q_PROPERTY(QString noticeActionLabel READ noticeActionLabel NOTIFY islandChanged)
    Q_PROPERTY(QColor noticeTint READ noticeTint NOTIFY islandChanged)
    Q_PROPERTY(int scrollLine READ scrollLine NOTIFY prompterChanged)
    Q_PROPERTY(bool prompterRolling READ prompterRolling NOTIFY prompterChanged)
    Q_PROPERTY(bool prompterPaused READ prompterPaused NOTIFY prompterChanged)
    Q_PROPERTY(bool prompterAtEnd READ prompterAtEnd WRITE setPrompterAtEnd NOTIFY prompterChanged)
    Q_PROPERTY(int prompterRestartNonce READ prompterRestartNonce NOTIFY prompterChanged)
    Q_PROPERTY(bool whiteboardVisible READ whiteboardVisible NOTIFY whiteboardChanged)

public:
    enum class Panel { script, notes, files };
    Q_ENUM(Panel)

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

    struct Options {
        // Whether a call or a take is on now: the linger leaves such an island armed. None: never.
        std::function<bool()> callOrTakeOn;
    };

    // The island's linger after a call, in milliseconds.
    static constexpr qint64 lingerMs = 300'000;

    explicit IslandState(Options options, QObject* parent = nullptr);
    ~IslandState() override;

    // Whether two keys name the same meeting or takes of it: equal before their first "#take"; never with none.
    [[nodiscard]] static bool sameMeetingFamily(const std::optional<QString>& a, const std::optional<QString>& b);

    // The meeting and how it was armed.
    [[nodiscard]] Meeting* meeting() const { return m_meeting; }
    [[nodiscard]] bool armed() const { return m_meeting != nullptr; }
    [[nodiscard]] std::optional<QString> meetingKey() const;
    [[nodiscard]] bool hasScript() const { return m_meeting && m_meeting->hasScript(); }
    // Whether the island shows the meeting of `key` or a take of the same meeting.
    [[nodiscard]] bool showsFamilyOf(const std::optional<QString>& key) const { return sameMeetingFamily(meetingKey(), key); }
    // When the island was last armed; the distant past (the epoch) before the first arming.
    [[nodiscard]] const QDateTime& armedAt() const { return m_armedAt; }
    // Whether a detected call armed the island (not the user); the model sets it as calls come and go.
    [[nodiscard]] bool armedByCall() const { return m_armedByCall; }
    void setArmedByCall(bool value) { m_armedByCall = value; }
    // Arms the island for `meeting` (none: does nothing): `arming` first, then the panel for the meeting, the
    // teleprompter rewound and `showRequested`; opened when `manual` (logged) or when the meeting has a script.
    void arm(Meeting* meeting, bool manual);
    // Hides the island: no meeting, notice, collapse or roll; logs `reason`.
    void disarm(const QString& reason);

    // Panel and expansion.
    [[nodiscard]] Panel panel() const { return m_panel; }
    void setPanel(Panel panel);
    [[nodiscard]] bool expanded() const { return m_expanded; }
    [[nodiscard]] bool pinned() const { return m_pinned; }
    // Whether the script panel is open: the user keeps the script up, so a call's end leaves the island.
    [[nodiscard]] bool scriptOpen() const { return m_expanded && m_panel == Panel::script; }
    [[nodiscard]] bool hoverSuppressed() const { return m_hoverSuppressed; }
    // Opening without a pin pins while the script panel shows.
    void setExpanded(bool expanded, bool pinned);
    // The island shortcut with a meeting armed: on the script panel it stays open, elsewhere it toggles.
    void toggleExpanded();
    // Opens and pins the island; a pending collapse is cancelled.
    void expandAndPin();
    // Opens and pins the island on the next turn of the event loop, if a meeting is armed then.
    void presentExpanded();
    // The teleprompter command with a meeting armed: the script panel when there is a script, opened and pinned.
    void showTeleprompter();
    // The island's close button: collapsed, no pending collapse, and hovering no longer opens it.
    Q_INVOKABLE void close();
    // Collapses the island after `ms` (a later call replaces an earlier one).
    void scheduleCollapse(qint64 ms);
    [[nodiscard]] bool collapsePending() const { return m_collapseToken != 0; }

    // Timed notices. Each form returns the notice's id and asks for the island window (`showRequested`).
    [[nodiscard]] const std::optional<QString>& notice() const { return m_notice; }
    [[nodiscard]] QString noticeText() const { return m_notice.value_or(QString()); }
    [[nodiscard]] const QString& noticeActionLabel() const { return m_noticeActionLabel; }
    [[nodiscard]] const QColor& noticeTint() const { return m_noticeTint; }
    // A timed notice (`seconds`, or until replaced when none); clears any button and tint.
    int showNotice(const QString& symbol, const QString& text, std::optional<double> seconds);
    // The same with a button (`label`, run by `runNoticeAction`).
    int showNotice(const QString& symbol, const QString& text, const QString& label, std::function<void()> action,
                   std::optional<double> seconds);
    // The same in a tint colour (the symbol and the button).
    int showNotice(const QString& symbol, const QString& text, const QColor& tint, const QString& label,
                   std::function<void()> action, std::optional<double> seconds);
    // The notice's button: the notice goes, then its action runs (which may show another notice).
    Q_INVOKABLE void runNoticeAction();

    // The teleprompter. `scroll` and `toggleRoll` expect a meeting with a script (the model checks).
    [[nodiscard]] int scrollLine() const { return m_scrollLine; }
    [[nodiscard]] bool prompterRolling() const { return m_prompterRolling; }
    [[nodiscard]] bool prompterPaused() const { return m_prompterPaused; }
    [[nodiscard]] bool prompterAtEnd() const { return m_prompterAtEnd; }
    // The rolling view reached the end of the script (or left it).
    void setPrompterAtEnd(bool value);
    [[nodiscard]] int prompterRestartNonce() const { return m_prompterRestartNonce; }
    [[nodiscard]] const PrompterJump& prompterJump() const { return m_prompterJump; }
    // Next (`step` 1) or previous (-1) prompt: a jump while rolling, otherwise the line, kept within the script.
    // Shows the script panel, opened.
    void scroll(int step);
    // Play: starts the roll, then pauses and resumes it; at the end it restarts. Shows the script panel, opened;
    // logs the state at `pace`.
    void toggleRoll(PrompterPace pace);

    // The whiteboard (its window is the window coordinator's).
    [[nodiscard]] bool whiteboardVisible() const { return m_whiteboardVisible; }
    void setWhiteboardVisible(bool visible);
    // The meeting the board was opened for; none for a board opened by the shortcut.
    [[nodiscard]] Meeting* whiteboardMeeting() const { return m_whiteboardMeeting; }
    void setWhiteboardMeeting(Meeting* meeting);

    // After a call (`key`): keeps the island armed for five minutes, then disarms it unless a call or a take came
    // or the island shows another meeting. A later call replaces an earlier one.
    void scheduleLingerRetirement(const std::optional<QString>& key);
    void cancelLinger();
    [[nodiscard]] bool lingerPending() const { return m_lingerToken != 0; }

signals:
    void islandChanged();
    void prompterChanged();
    void whiteboardChanged();
    // About to show `meeting` (never null): the model applies its pins first.
    void arming(Meeting* meeting);
    // The island window should show (an arming or a notice).
    void showRequested();

private:
    void setMeeting(Meeting* meeting);
    void setHoverSuppressed(bool value);
    void cancelCollapse();
    // After a teleprompter command: the script panel, opened and pinned unless already open.
    void showScriptOpened();

    Options m_options;
    Meeting* m_meeting = nullptr;
    Panel m_panel = Panel::notes;
    bool m_expanded = false;
    bool m_pinned = false;
    bool m_hoverSuppressed = false;
    int m_scrollLine = 0;
    TimeSource::Token m_collapseToken = 0;
    TimeSource::Token m_lingerToken = 0;
    // The distant past: never armed.
    QDateTime m_armedAt = QDateTime::fromMSecsSinceEpoch(0);
    bool m_armedByCall = false;
    std::optional<QString> m_notice;
    QString m_noticeActionLabel;
    QColor m_noticeTint;
    std::function<void()> m_noticeAction;
    int m_nextNoticeId = 1;
    bool m_prompterRolling = false;
    bool m_prompterPaused = false;
    bool m_prompterAtEnd = false;
    int m_prompterRestartNonce = 0;
    PrompterJump m_prompterJump;
    bool m_whiteboardVisible = false;
    Meeting* m_whiteboardMeeting = nullptr;
};
