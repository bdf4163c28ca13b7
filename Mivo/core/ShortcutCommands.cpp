#include "core/ShortcutCommands.h"

#include "base/LogCategories.h"
#include "platform/DesktopSession.h"
#include "preferences/DesktopTexts.h"
#include "services/MeetingActivity.h"
#include "services/StatusLine.h"
#include "island/IslandState.h"

#include <QPointer>
#include <algorithm>

ShortcutCommands::ShortcutCommands(Inputs inputs, QObject* parent) : QObject(parent), m_in(std::move(inputs))
{
    m_in.hotKeys.onRefused = [this](HotKeyCenter::ID id) { refusedLater(id); };
}

ShortcutCommands::~ShortcutCommands() { m_in.hotKeys.onRefused = nullptr; }

void ShortcutCommands::refusedLater(HotKeyCenter::ID id)
{
    if (!m_failedShortcuts.insert(id).second)
        return;
    ++m_taken;
    emit failedShortcutsChanged();
    m_in.status.setStatus(StatusMessage::error(HotKeyCenter::takenMessage(m_taken)));
}

void ShortcutCommands::registerHotKeys()
{
    auto setFailed = [this](std::set<HotKeyCenter::ID> failed) {
        if (failed == m_failedShortcuts)
            return;
        m_failedShortcuts = std::move(failed);
        emit failedShortcutsChanged();
    };
    if (m_in.standingDown()) {
        m_in.hotKeys.unregisterAll();
        setFailed({});
        m_taken = 0;
        return;
    }
    const std::vector<KeyCombo> combos = m_in.settings.shortcuts();
    std::set<HotKeyCenter::ID> failed;
    std::size_t taken = 0;
    QPointer<ShortcutCommands> self(this);
    for (std::size_t i = 0; i < HotKeyCenter::allIDs.size(); ++i) {
        const HotKeyCenter::ID id = HotKeyCenter::allIDs[i];
        // A combination given to two commands (a stored record from before the check) goes to the first only:
        // registering it again would replace the first command's grab.
        const auto earlier = combos.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::find(combos.begin(), earlier, combos.at(i)) != earlier) {
            m_in.hotKeys.unregister(id);
            qCWarning(lcHotkey).noquote() << QStringLiteral("%1 FAILED to register (already the shortcut for another command)").arg(combos.at(i).display());
            failed.insert(id);
            continue;
        }
        const bool ok = m_in.hotKeys.registerHotKey(combos.at(i), id, [self, id] {
            if (self)
                self->runShortcut(id);
        });
        if (!ok) {
            failed.insert(id);
            ++taken;
        }
    }
    setFailed(std::move(failed));
    m_taken = taken;
    if (const auto duplicate = HotKeyCenter::firstDuplicate(combos))
        m_in.status.setStatus(StatusMessage::error(HotKeyCenter::duplicateMessage(combos, *duplicate)));
    else if (taken > 0)
        m_in.status.setStatus(StatusMessage::error(HotKeyCenter::takenMessage(taken)));
}

void ShortcutCommands::runShortcut(HotKeyCenter::ID id)
{
    switch (id) {
    case HotKeyCenter::ID::newMeeting: m_in.calendar.createMeeting(MeetingSource::hotkey); break;
    case HotKeyCenter::ID::findTime: m_in.calendar.openFindTime(); break;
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

Meeting* ShortcutCommands::lastWorkspaceMeeting()
{
    if (const std::optional<QString> last = m_in.lastWorkspace())
        return m_in.store.fetch(*last);
    return nullptr;
}

Meeting* ShortcutCommands::meetingForIsland()
{
    if (Meeting* current = m_in.currentMeeting())
        return current;
    if (auto next = m_in.calendar.nextMeeting())
        if (Meeting* meeting = m_in.store.workspace(*next))
            return meeting;
    return lastWorkspaceMeeting();
}

void ShortcutCommands::toggleRecording()
{
    const CaptureState state = m_in.capture.state();
    qCInfo(lcRecord).noquote() << QStringLiteral("toggle — state=") + state.description();
    switch (state.kind()) {
    case CaptureState::Kind::recording:
    case CaptureState::Kind::paused: m_in.stopRecording(); return;
    case CaptureState::Kind::downloadingModel:
    case CaptureState::Kind::preparing:
    case CaptureState::Kind::stopping:
    case CaptureState::Kind::processing: m_in.status.setStatus(StatusMessage::neutral(statusForBusyCapture(state))); return;
    case CaptureState::Kind::idle:
    case CaptureState::Kind::failed: m_in.startRecording(); return;
    }
}

void ShortcutCommands::toggleTeleprompter()
{
    if (m_in.island.armed())
        m_in.island.showTeleprompter();
    else
        armIslandOrOpenCurrent();
}

void ShortcutCommands::toggleIslandExpanded()
{
    if (m_in.island.armed()) {
        m_in.island.toggleExpanded();
        return;
    }
    if (Meeting* meeting = armIslandOrOpenCurrent(); meeting && !meeting->hasScript())
        m_in.island.presentExpanded();
}

Meeting* ShortcutCommands::armIslandOrOpenCurrent()
{
    Meeting* meeting = meetingForIsland();
    if (!meeting) {
        openCurrentMeeting();
        return nullptr;
    }
    m_in.island.arm(meeting, true);
    return meeting;
}

void ShortcutCommands::openCurrentMeeting()
{
    if (Meeting* recording = m_in.capture.session().recordingMeeting()) {
        m_in.openWorkspace(recording);
        return;
    }
    if (auto next = m_in.calendar.nextMeeting())
        if (Meeting* meeting = m_in.store.workspace(*next)) {
            m_in.openWorkspace(meeting);
            return;
        }
    if (Meeting* meeting = lastWorkspaceMeeting()) {
        m_in.openWorkspace(meeting);
        return;
    }
    m_in.windows.showMain();
}

void ShortcutCommands::scrollScript(int step)
{
    if (m_in.island.hasScript())
        m_in.island.scroll(step);
    else
        toggleTeleprompter();
}

void ShortcutCommands::togglePrompterRoll()
{
    if (m_in.island.hasScript())
        m_in.island.toggleRoll(m_in.settings.prompterPace);
    else
        toggleTeleprompter();
}

void ShortcutCommands::toggleWhiteboard()
{
    const bool showing = m_in.windows.whiteboardVisible();
    if (!showing && m_in.drawOverFileInFront && m_in.drawOverFileInFront())
        return;
    qCInfo(lcWhiteboard).noquote() << QStringLiteral("toggle (visible=") + (showing ? QStringLiteral("true") : QStringLiteral("false")) +
                                      QLatin1Char(')');
    if (!showing)
        m_in.island.setWhiteboardMeeting(nullptr);
    m_in.windows.toggleWhiteboard();
    const bool shown = m_in.windows.whiteboardVisible();
    m_in.island.setWhiteboardVisible(shown);
}

void ShortcutCommands::takeScreenshot()
{
    if (!m_in.captureAvailable()) {
        m_in.status.setStatus(StatusMessage::neutral(QStringLiteral("Screenshots work during a call")));
        return;
    }
    Meeting* recording = m_in.capture.session().recordingMeeting();
    Meeting* meeting = recording ? recording
                       : m_in.island.meeting() ? m_in.island.meeting()
                       : m_in.detectedMeeting() ? m_in.detectedMeeting()
                                                 : m_in.currentMeeting();
    if (!meeting) {
        m_in.status.setStatus(StatusMessage::neutral(QStringLiteral("Open a meeting to take a screenshot")));
        m_in.island.showNotice(QStringLiteral("camera.viewfinder"), QStringLiteral("Open a meeting first — screenshots are filed under it"), 3.0);
        return;
    }
    if (m_in.permissions.mayCaptureScreen()) {
        if (m_takingScreenshot)
            return;
        m_takingScreenshot = true;
        QPointer<ShortcutCommands> self(this);
        m_in.media.captureScreenshot(meeting, [self](const QString& error) {
            if (!self)
                return;
            if (error.isEmpty()) {
                self->m_in.status.setStatus(StatusMessage::ok(QStringLiteral("Screenshot saved")));
            } else {
                self->m_in.status.setStatus(StatusMessage::error(error));
                self->m_in.island.showNotice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Screenshot failed"),
                                             IslandState::tint("amber"), std::nullopt, 3.0);
            }
            self->m_takingScreenshot = false;
        });
        return;
    }
    m_in.permissions.requestScreenRecording();
    m_in.status.setStatus(StatusMessage::error(DesktopSession::isWayland() ? DesktopTexts::screenNotOffered()
                                                                           : QStringLiteral("Allow Screen Recording, then reopen Mivo")));
}
