// The application model: the global shortcuts and the commands they and the menus run.
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <algorithm>

// Can be run again at any time: it goes through every command, and failedShortcutsChanged is
// emitted only if the set of failures differs from last time.
void AppModel::registerHotKeys()
{
    auto setFailed = [this](std::set<HotKeyCenter::ID> failed) {
        if (failed == m_failedShortcuts)
            return;
        m_failedShortcuts = std::move(failed);
        emit failedShortcutsChanged();
    };
    // Standing down gives up every combination and also empties the failures, since a shortcut
    // released on purpose hasn't failed.
    if (m_standingDown) {
        hotKeys().unregisterAll();
        setFailed({});
        return;
    }
    const std::vector<KeyCombo> combos = m_settings.shortcuts();
    std::set<HotKeyCenter::ID> failed;
    std::size_t taken = 0;
    QPointer<AppModel> self(this);
    // The two lists are matched by position, so shortcuts() must hold a combination for each entry
    // of allIDs, in the same order; at() throws if it is shorter.
    for (std::size_t i = 0; i < HotKeyCenter::allIDs.size(); ++i) {
        const HotKeyCenter::ID id = HotKeyCenter::allIDs[i];
        // A combination given to two commands (a stored record from before the check) goes to the first only:
        // registering it again would replace the first command's grab.
        const auto earlier = combos.begin() + static_cast<std::ptrdiff_t>(i);
        // Only the entries before i are searched. With combinations A, B, A the third finds the
        // first A and is unregistered and marked as failed, while the first keeps its grab.
        if (std::find(combos.begin(), earlier, combos.at(i)) != earlier) {
            hotKeys().unregister(id);
            qCWarning(lcHotkey).noquote() << QStringLiteral("%1 FAILED to register (already the shortcut for another command)").arg(combos.at(i).display());
            failed.insert(id);
            continue;
        }
        const bool ok = hotKeys().registerHotKey(combos.at(i), id, [self, id] {
            if (self)
                self->runShortcut(id);
        });
        if (!ok) {
            failed.insert(id);
            // Counts only the registrations that were refused; duplicates have left the loop
            // earlier and get their own message.
            ++taken;
        }
    }
    setFailed(std::move(failed));
    // One status message is shown at most, and a duplicate takes precedence over refused
    // combinations. When everything registers, the status is left as it was.
    if (const auto duplicate = HotKeyCenter::firstDuplicate(combos))
        setStatus(StatusMessage::error(HotKeyCenter::duplicateMessage(combos, *duplicate)));
    else if (taken > 0)
        setStatus(StatusMessage::error(HotKeyCenter::takenMessage(taken)));
}

void AppModel::runShortcut(HotKeyCenter::ID id)
{
    switch (id) {
    case HotKeyCenter::ID::newMeeting: calendar().createMeeting(MeetingSource::hotkey); break;
    case HotKeyCenter::ID::findTime: calendar().openFindTime(); break;
    case HotKeyCenter::ID::record: toggleRecording(); break;
    case HotKeyCenter::ID::teleprompter: toggleTeleprompter(); break;
    case HotKeyCenter::ID::island: toggleIslandExpanded(); break;
    case HotKeyCenter::ID::openMeeting: openCurrentMeeting(); break;
    case HotKeyCenter::ID::nextPrompt: scrollScript(1); break;
    case HotKeyCenter::ID::previousPrompt: scrollScript(-1); break;
    case HotKeyCenter::ID::whiteboard: toggleWhiteboard(); break;
    case HotKeyCenter::ID::screenshot: takeScreenshot(); break;
    case HotKeyCenter::ID::prompterPlay: togglePrompterRoll(); break;
    }
}

// Tries the open meeting, then the next calendar event's, then the last one used. A lookup that
// fails falls through to the next choice, and null means none was found.
Meeting* AppModel::meetingForIsland()
{
    if (m_currentMeeting)
        return m_currentMeeting;
    if (auto next = calendar().nextMeeting())
        if (Meeting* meeting = store().workspace(*next))
            return meeting;
    const QVariant last = defaults().value(QStringLiteral("workspace.last"));
    if (last.isValid())
        if (Meeting* meeting = store().fetch(last.toString()))
            return meeting;
    return nullptr;
}

// A failed take counts as idle, so the shortcut starts a new one. In the states between, it
// neither starts nor stops anything and only reports what the capture is busy with.
void AppModel::toggleRecording()
{
    const CaptureState state = capture().state();
    qCInfo(lcRecord).noquote() << QStringLiteral("toggle — state=") + state.description();
    switch (state.kind()) {
    case CaptureState::Kind::recording:
    case CaptureState::Kind::paused: stopRecording(); return;
    case CaptureState::Kind::downloadingModel:
    case CaptureState::Kind::preparing:
    case CaptureState::Kind::stopping:
    case CaptureState::Kind::processing: setStatus(StatusMessage::neutral(statusForBusyCapture(state))); return;
    case CaptureState::Kind::idle:
    case CaptureState::Kind::failed: startRecording(nullptr, false, false); return;
    }
}

void AppModel::toggleTeleprompter()
{
    if (m_island->armed())
        m_island->showTeleprompter();
    else
        armIslandOrOpenCurrent();
}

// An armed island just toggles. One armed here is expanded only if its meeting has no script.
void AppModel::toggleIslandExpanded()
{
    if (m_island->armed()) {
        m_island->toggleExpanded();
        return;
    }
    if (Meeting* meeting = armIslandOrOpenCurrent(); meeting && !meeting->hasScript())
        m_island->presentExpanded();
}

// Returns the meeting now on the island, or null after opening a window instead, so callers must
// test the result before going on with the island.
Meeting* AppModel::armIslandOrOpenCurrent()
{
    Meeting* meeting = meetingForIsland();
    if (!meeting) {
        openCurrentMeeting();
        return nullptr;
    }
    m_island->arm(meeting, true);
    return meeting;
}

// Differs from meetingForIsland in its first choice: the meeting being recorded, not the open one.
// If no meeting can be found, the main window is shown.
void AppModel::openCurrentMeeting()
{
    if (Meeting* recording = capture().session().recordingMeeting()) {
        openWorkspace(recording, WorkspaceTab::Overview);
        return;
    }
    if (auto next = calendar().nextMeeting())
        if (Meeting* meeting = store().workspace(*next)) {
            openWorkspace(meeting, WorkspaceTab::Overview);
            return;
        }
    const QVariant last = defaults().value(QStringLiteral("workspace.last"));
    if (last.isValid())
        if (Meeting* meeting = store().fetch(last.toString())) {
            openWorkspace(meeting, WorkspaceTab::Overview);
            return;
        }
    windows().showMain();
}

// Without a script there is nothing to scroll, so the key brings up the teleprompter instead, as
// in togglePrompterRoll.
void AppModel::scrollScript(int step)
{
    if (m_island->hasScript())
        m_island->scroll(step);
    else
        toggleTeleprompter();
}

void AppModel::togglePrompterRoll()
{
    if (m_island->hasScript())
        m_island->toggleRoll(m_settings.prompterPace);
    else
        toggleTeleprompter();
}

void AppModel::toggleWhiteboard()
{
    const bool showing = windows().whiteboardVisible();
    // A file in front is drawn on in place of opening the board, but only while the board is
    // hidden; otherwise the shortcut couldn't close it.
    if (!showing)
        if (auto file = media().fileInFront()) {
            media().drawOnFile(*file);
            return;
        }
    qCInfo(lcWhiteboard).noquote() << QStringLiteral("toggle (visible=") + (showing ? QStringLiteral("true") : QStringLiteral("false")) +
                                      QLatin1Char(')');
    // Clears the meeting left from an earlier use before the board appears, so a board opened by
    // the shortcut starts without one.
    if (!showing)
        m_island->setWhiteboardMeeting(nullptr);
    windows().toggleWhiteboard();
    // The visibility is asked for again after the toggle, so the island gets the actual result and
    // not an assumed opposite of showing.
    m_island->setWhiteboardVisible(windows().whiteboardVisible());
}

// The checks run in order: a call or busy capture, a meeting to file under, then the permission.
// Screen access is therefore not requested when the shot would have nowhere to go.
void AppModel::takeScreenshot()
{
    if (!captureAvailable()) {
        setStatus(StatusMessage::neutral(QStringLiteral("Screenshots work during a call")));
        return;
    }
    Meeting* recording = capture().session().recordingMeeting();
    // The recorded meeting comes first, then the island's, the detected one and the open one, so a
    // shot during a take is filed with that take.
    Meeting* meeting = recording ? recording
                       : m_island->meeting() ? m_island->meeting()
                       : m_detectedMeeting ? m_detectedMeeting
                                           : m_currentMeeting;
    if (!meeting) {
        setStatus(StatusMessage::neutral(QStringLiteral("Open a meeting to take a screenshot")));
        m_island->showNotice(QStringLiteral("camera.viewfinder"), QStringLiteral("Open a meeting first — screenshots are filed under it"), 3.0);
        return;
    }
    if (permissions().mayCaptureScreen()) {
        // Repeated presses are ignored until the callback reports. It lowers the flag after
        // success and failure alike, or no further screenshot could be taken.
        if (m_takingScreenshot)
            return;
        m_takingScreenshot = true;
        QPointer<AppModel> self(this);
        media().captureScreenshot(meeting, [self](const QString& error) {
            if (!self)
                return;
            // An empty string stands for success; other text is shown to the user as it is.
            if (error.isEmpty()) {
                self->setStatus(StatusMessage::ok(QStringLiteral("Screenshot saved")));
            } else {
                self->setStatus(StatusMessage::error(error));
                self->m_island->showNotice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Screenshot failed"), 3.0);
            }
            self->m_takingScreenshot = false;
        });
        return;
    }
    // No shot is taken on this path, nor is one repeated once access is granted: the user has to
    // press again.
    permissions().requestScreenRecording();
    setStatus(StatusMessage::error(QStringLiteral("Allow Screen Recording, then reopen Mivo")));
}
