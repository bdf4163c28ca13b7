#include "island/IslandState.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "preferences/Settings.h"

#include <QPointer>
#include <algorithm>

IslandState::IslandState(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

IslandState::~IslandState()
{
    cancelCollapse();
    cancelLinger();
}

bool IslandState::sameMeetingFamily(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return false;
    return MeetingStore::baseKey(*a) == MeetingStore::baseKey(*b);
}

std::optional<QString> IslandState::meetingKey() const
{
    return m_meeting ? std::optional<QString>(m_meeting->key()) : std::nullopt;
}

void IslandState::setMeeting(Meeting* meeting)
{
    if (meeting == m_meeting)
        return;
    m_meeting = meeting;
    emit islandChanged();
}

void IslandState::setPanel(Panel panel)
{
    if (panel == m_panel)
        return;
    m_panel = panel;
    emit islandChanged();
}

void IslandState::setHoverSuppressed(bool value)
{
    if (value == m_hoverSuppressed)
        return;
    m_hoverSuppressed = value;
    emit islandChanged();
}

void IslandState::arm(Meeting* meeting, bool manual)
{
    if (!meeting)
        return;
    emit arming(meeting);
    setMeeting(meeting);
    m_armedAt = TimeSource::shared().now();
    if (manual)
        qCInfo(lcIsland).noquote() << QStringLiteral("armed by user for ") + meeting->title();
    const bool scripted = meeting->hasScript();
    setPanel(scripted ? Panel::script : Panel::notes);
    m_prompterRolling = m_prompterPaused = m_prompterAtEnd = false;
    m_scrollLine = 0;
    emit prompterChanged();
    emit showRequested();
    if (manual || scripted)
        setExpanded(true, false);
}

void IslandState::disarm(const QString& reason)
{
    qCInfo(lcIsland).noquote() << reason + QStringLiteral(" — hidden");
    cancelCollapse();
    m_notice.reset();
    m_noticeAction = nullptr;
    m_noticeActionLabel.clear();
    setExpanded(false, false);
    m_armedByCall = false;
    setMeeting(nullptr);
    m_prompterRolling = m_prompterPaused = m_prompterAtEnd = false;
    emit prompterChanged();
    emit islandChanged();
}

void IslandState::setExpanded(bool expanded, bool pinned)
{
    const bool pin = expanded && (pinned || m_panel == Panel::script);
    if (expanded == m_expanded && pin == m_pinned)
        return;
    m_expanded = expanded;
    m_pinned = pin;
    emit islandChanged();
}

void IslandState::toggleExpanded()
{
    const bool target = m_panel == Panel::script ? true : !m_expanded;
    setExpanded(target, target);
}

void IslandState::cancelCollapse()
{
    if (m_collapseToken)
        TimeSource::shared().cancel(m_collapseToken);
    m_collapseToken = 0;
}

void IslandState::scheduleCollapse(qint64 ms)
{
    cancelCollapse();
    QPointer<IslandState> self(this);
    m_collapseToken = TimeSource::shared().schedule(ms, [self] {
        if (!self)
            return;
        self->m_collapseToken = 0;
        self->setExpanded(false, false);
    });
}

void IslandState::expandAndPin()
{
    cancelCollapse();
    setExpanded(true, true);
}

void IslandState::presentExpanded()
{
    QPointer<IslandState> self(this);
    TimeSource::shared().schedule(0, [self] {
        if (self && self->m_meeting)
            self->expandAndPin();
    });
}

void IslandState::showTeleprompter()
{
    if (hasScript())
        setPanel(Panel::script);
    expandAndPin();
}

void IslandState::close()
{
    setHoverSuppressed(true);
    cancelCollapse();
    setExpanded(false, false);
}

int IslandState::showNotice(const QString& symbol, const QString& text, std::optional<double> seconds)
{
    Q_UNUSED(symbol);
    const int id = m_nextNoticeId++;
    m_noticeActionLabel.clear();
    m_noticeAction = nullptr;
    m_noticeTint = QColor();
    m_notice = text;
    emit islandChanged();
    emit showRequested();
    qCInfo(lcNotice).noquote() << text +
                                  (seconds ? QStringLiteral(" (") + QString::number(*seconds) + QStringLiteral("s)") : QString());
    if (seconds) {
        QPointer<IslandState> self(this);
        TimeSource::shared().schedule(static_cast<qint64>(*seconds * 1000), [self, text] {
            if (self && self->m_notice == text) {
                self->m_notice.reset();
                self->m_noticeActionLabel.clear();
                self->m_noticeAction = nullptr;
                emit self->islandChanged();
            }
        });
    }
    return id;
}

int IslandState::showNotice(const QString& symbol, const QString& text, const QString& label, std::function<void()> action,
                            std::optional<double> seconds)
{
    const int id = showNotice(symbol, text, seconds);
    m_noticeActionLabel = label;
    m_noticeAction = std::move(action);
    emit islandChanged();
    return id;
}

int IslandState::showNotice(const QString& symbol, const QString& text, const QColor& tint, const QString& label,
                            std::function<void()> action, std::optional<double> seconds)
{
    const int id = showNotice(symbol, text, label, std::move(action), seconds);
    m_noticeTint = tint;
    emit islandChanged();
    return id;
}

void IslandState::runNoticeAction()
{
    // Taken out first: the action may show another notice.
    std::function<void()> action = std::move(m_noticeAction);
    m_noticeAction = nullptr;
    m_noticeActionLabel.clear();
    m_notice.reset();
    emit islandChanged();
    if (action)
        action();
}

void IslandState::setPrompterAtEnd(bool value)
{
    if (value == m_prompterAtEnd)
        return;
    m_prompterAtEnd = value;
    emit prompterChanged();
}

void IslandState::showScriptOpened()
{
    setPanel(Panel::script);
    if (!m_expanded)
        expandAndPin();
}

void IslandState::scroll(int step)
{
    if (!hasScript())
        return;
    if (m_prompterRolling) {
        m_prompterJump = PrompterJump{PrompterJump::Kind::prompts, static_cast<double>(step), m_prompterJump.nonce() + 1};
        emit prompterChanged();
        showScriptOpened();
        return;
    }
    const int last = std::max(0, static_cast<int>(m_meeting->prompts().size()) - 1);
    const int line = std::clamp(m_scrollLine + step, 0, last);
    if (line != m_scrollLine) {
        m_scrollLine = line;
        emit prompterChanged();
    }
    showScriptOpened();
}

void IslandState::toggleRoll(PrompterPace pace)
{
    if (!hasScript())
        return;
    if (m_prompterRolling && m_prompterAtEnd) {
        m_prompterAtEnd = false;
        m_prompterPaused = false;
        ++m_prompterRestartNonce;
    } else if (m_prompterRolling) {
        m_prompterPaused = !m_prompterPaused;
    } else {
        m_prompterRolling = true;
        m_prompterPaused = false;
        m_prompterAtEnd = false;
    }
    emit prompterChanged();
    showScriptOpened();
    // No haptic feedback on this platform.
    qCInfo(lcPrompter).noquote() << (m_prompterPaused ? QStringLiteral("paused") : QStringLiteral("scrolling")) +
                                    QStringLiteral(" at ") + rawValue(pace);
}

void IslandState::setWhiteboardVisible(bool visible)
{
    if (visible == m_whiteboardVisible)
        return;
    m_whiteboardVisible = visible;
    emit whiteboardChanged();
}

void IslandState::setWhiteboardMeeting(Meeting* meeting)
{
    if (meeting == m_whiteboardMeeting)
        return;
    m_whiteboardMeeting = meeting;
    emit whiteboardChanged();
}

void IslandState::scheduleLingerRetirement(const std::optional<QString>& key)
{
    cancelLinger();
    QPointer<IslandState> self(this);
    m_lingerToken = TimeSource::shared().schedule(lingerMs, [self, key] {
        if (!self)
            return;
        self->m_lingerToken = 0;
        const bool busy = self->m_options.callOrTakeOn && self->m_options.callOrTakeOn();
        if (busy || !self->showsFamilyOf(key))
            return;
        self->disarm(QStringLiteral("five minutes after the call"));
    });
}

void IslandState::cancelLinger()
{
    if (m_lingerToken)
        TimeSource::shared().cancel(m_lingerToken);
    m_lingerToken = 0;
}
