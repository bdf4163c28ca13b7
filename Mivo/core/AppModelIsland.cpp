// The application model: the island's meeting, panel, expansion and timed notices.
#include "core/AppModel.h"

#include "base/LogCategories.h"

#include <QPointer>

void AppModel::setIslandMeeting(Meeting* meeting)
{
    if (meeting == m_islandMeeting)
        return;
    m_islandMeeting = meeting;
    emit islandChanged();
}

void AppModel::setIslandPanel(IslandPanel panel)
{
    if (panel == m_islandPanel)
        return;
    m_islandPanel = panel;
    emit islandChanged();
}

bool AppModel::meetingHasScript(Meeting* meeting) const { return meeting && meeting->hasScript(); }

void AppModel::armIsland(Meeting* meeting, bool manual)
{
    if (!meeting)
        return;
    store().applyPins(m_settings.pinnedResources, meeting);
    setIslandMeeting(meeting);
    m_islandArmedAt = TimeSource::shared().now();
    if (manual)
        qCInfo(lcIsland).noquote() << QStringLiteral("armed by user for ") + meeting->title();
    const bool scripted = meetingHasScript(meeting);
    setIslandPanel(scripted ? IslandPanel::script : IslandPanel::notes);
    m_prompterRolling = m_prompterPaused = m_prompterAtEnd = false;
    m_islandScrollLine = 0;
    emit prompterChanged();
    windows().showIsland();
    if (manual || scripted)
        setIsland(true, false);
}

void AppModel::setIsland(bool expanded, bool pinned)
{
    // Opening without a pin pins while the script panel shows: a script stays up until closed.
    const bool pin = expanded && (pinned || m_islandPanel == IslandPanel::script);
    if (expanded == m_islandExpanded && pin == m_islandPinned)
        return;
    m_islandExpanded = expanded;
    m_islandPinned = pin;
    emit islandChanged();
}

void AppModel::scheduleIslandCollapse(qint64 ms)
{
    if (m_islandCollapseToken)
        TimeSource::shared().cancel(m_islandCollapseToken);
    QPointer<AppModel> self(this);
    m_islandCollapseToken = TimeSource::shared().schedule(ms, [self] {
        if (!self)
            return;
        self->m_islandCollapseToken = 0;
        self->setIsland(false, false);
    });
}

void AppModel::expandAndPin()
{
    if (m_islandCollapseToken) {
        TimeSource::shared().cancel(m_islandCollapseToken);
        m_islandCollapseToken = 0;
    }
    setIsland(true, true);
}

void AppModel::showScriptPanel() { setIslandPanel(IslandPanel::script); }

void AppModel::presentIslandExpanded()
{
    queue([](AppModel& m) {
        if (m.m_islandMeeting)
            m.expandAndPin();
    });
}

int AppModel::showNotice(const QString& symbol, const QString& text, std::optional<double> seconds)
{
    Q_UNUSED(symbol);
    const int id = m_nextNoticeId++;
    m_islandNoticeActionLabel.clear();
    m_islandNoticeAction = nullptr;
    m_islandNoticeTint = QColor();
    m_islandNotice = text;
    emit islandChanged();
    windows().showIsland();
    qCInfo(lcNotice).noquote() << text +
                                  (seconds ? QStringLiteral(" (") + QString::number(*seconds) + QStringLiteral("s)") : QString());
    if (seconds) {
        QPointer<AppModel> self(this);
        TimeSource::shared().schedule(static_cast<qint64>(*seconds * 1000), [self, text] {
            if (self && self->m_islandNotice == text) {
                self->m_islandNotice.reset();
                self->m_islandNoticeActionLabel.clear();
                self->m_islandNoticeAction = nullptr;
                emit self->islandChanged();
            }
        });
    }
    return id;
}

int AppModel::showNotice(const QString& symbol, const QString& text, const QString& label, std::function<void()> action,
                         std::optional<double> seconds)
{
    const int id = showNotice(symbol, text, seconds);
    m_islandNoticeActionLabel = label;
    m_islandNoticeAction = std::move(action);
    emit islandChanged();
    return id;
}

int AppModel::showNotice(const QString& symbol, const QString& text, const QColor& tint, const QString& label,
                         std::function<void()> action, std::optional<double> seconds)
{
    const int id = showNotice(symbol, text, label, std::move(action), seconds);
    m_islandNoticeTint = tint;
    emit islandChanged();
    return id;
}

void AppModel::runNoticeAction()
{
    // Taken out first: the action may show another notice.
    std::function<void()> action = std::move(m_islandNoticeAction);
    m_islandNoticeAction = nullptr;
    m_islandNoticeActionLabel.clear();
    m_islandNotice.reset();
    emit islandChanged();
    if (action)
        action();
}

void AppModel::disarmIsland(const QString& reason)
{
    qCInfo(lcIsland).noquote() << reason + QStringLiteral(" — hidden");
    if (m_islandCollapseToken) {
        TimeSource::shared().cancel(m_islandCollapseToken);
        m_islandCollapseToken = 0;
    }
    m_islandNotice.reset();
    m_islandNoticeAction = nullptr;
    m_islandNoticeActionLabel.clear();
    setIsland(false, false);
    m_islandArmedByCall = false;
    setIslandMeeting(nullptr);
    m_prompterRolling = m_prompterPaused = m_prompterAtEnd = false;
    emit prompterChanged();
    emit islandChanged();
}

void AppModel::scheduleLingerRetirement(const std::optional<QString>& key)
{
    if (m_lingerToken)
        TimeSource::shared().cancel(m_lingerToken);
    QPointer<AppModel> self(this);
    m_lingerToken = TimeSource::shared().schedule(300'000, [self, key] {
        if (!self)
            return;
        self->m_lingerToken = 0;
        const std::optional<QString> shown =
            self->m_islandMeeting ? std::optional<QString>(self->m_islandMeeting->key()) : std::nullopt;
        if (self->calls().current() || self->capture().state().isBusy() || !sameMeetingFamily(shown, key))
            return;
        self->disarmIsland(QStringLiteral("five minutes after the call"));
    });
}
