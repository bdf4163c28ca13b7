#include "services/StatusLine.h"

#include "base/LogCategories.h"

#include <utility>

StatusLine::StatusLine(QObject* parent) : QObject(parent) {}

StatusLine::~StatusLine()
{
    // The reset holds the line weakly; drop it so the clock does not keep a dead entry.
    if (m_resetToken != 0 && m_resetClock == &TimeSource::shared())
        m_resetClock->cancel(m_resetToken);
}

void StatusLine::setStatus(const StatusMessage& message)
{
    m_next.reset();
    const bool changed = !(message == m_status);
    m_status = message;
    if (changed)
        emit statusChanged();
    emit statusPosted();
    if (m_statusUndo && m_statusUndo->text != m_status.text)
        setStatusUndo(std::nullopt);
    if (m_statusLink && m_statusLink->text != m_status.text)
        setStatusLink(std::nullopt);
    scheduleStatusReset();
}

void StatusLine::setStatusAfterCurrent(const StatusMessage& message)
{
    // A reset on a clock replaced since (tests install their own) never falls due.
    if (m_resetToken != 0 && m_resetClock == &TimeSource::shared()) {
        m_next = message;
        return;
    }
    setStatus(message);
}

void StatusLine::setStatusUndo(const std::optional<StatusUndo>& undo)
{
    if (undo == m_statusUndo)
        return;
    m_statusUndo = undo;
    emit statusUndoChanged();
}

void StatusLine::setStatusLink(const std::optional<StatusLink>& link)
{
    if (link == m_statusLink)
        return;
    m_statusLink = link;
    emit statusLinkChanged();
}

void StatusLine::setStatusWithLink(const StatusMessage& message, const std::optional<StatusLink>& link)
{
    setStatus(message);
    if (link)
        setStatusLink(link);
}

void StatusLine::scheduleStatusReset()
{
    // A clock replaced since (tests install their own) has dropped its entries already.
    if (m_resetToken != 0 && m_resetClock == &TimeSource::shared())
        m_resetClock->cancel(m_resetToken);
    m_resetToken = 0;
    if (m_status.kind == StatusMessage::Kind::neutral || m_status.text.isEmpty())
        return;
    const QString remembered = m_status.text;
    QPointer<StatusLine> self(this);
    TimeSource& clock = TimeSource::shared();
    m_resetClock = &clock;
    m_resetToken = clock.schedule(resetDelayMs, [self, remembered, &clock] {
        if (!self)
            return;
        auto finish = [self, remembered] {
            if (!self)
                return;
            self->m_resetToken = 0;
            if (self->m_status.text != remembered)
                return;
            const std::optional<StatusMessage> next = std::exchange(self->m_next, std::nullopt);
            self->setStatus(next.value_or(StatusMessage::neutral(QStringLiteral("Ready"))));
        };
        if (self->m_statusLink) {
            // A message with a link stays 6 s longer; the wait is still cancellable through the same token.
            self->m_resetToken = clock.schedule(linkExtraDelayMs, finish);
            return;
        }
        finish();
    });
}

QUuid StatusLine::offerUndo(const QString& text, std::function<void()> commit, std::function<void()> undo)
{
    const QUuid id = QUuid::createUuid();
    m_pendingUndos[id] = UndoActions{std::move(commit), std::move(undo)};
    setStatus(StatusMessage::ok(text));
    setStatusUndo(StatusUndo{id, text});
    QPointer<StatusLine> self(this);
    // Nothing cancels this: the offer commits 8 s after it was made, whatever the line shows by then.
    TimeSource::shared().schedule(undoWindowMs, [self, id] {
        if (self)
            self->commitUndo(id);
    });
    return id;
}

void StatusLine::commitUndo(const QUuid& id)
{
    auto node = m_pendingUndos.extract(id);
    if (node.empty())
        return;
    if (node.mapped().commit)
        node.mapped().commit();
    if (m_statusUndo && m_statusUndo->id == id)
        setStatusUndo(std::nullopt);
}

void StatusLine::undo(const QUuid& id)
{
    auto node = m_pendingUndos.extract(id);
    if (node.empty())
        return;
    const StatusMessage before = m_status;
    if (node.mapped().undo)
        node.mapped().undo();
    setStatusUndo(std::nullopt);
    // An undo that could not put everything back said so itself: "Restored" would claim what did not happen.
    if (m_status.kind == StatusMessage::Kind::error && !(m_status == before)) {
        qCInfo(lcStore).noquote() << QStringLiteral("undo incomplete — ") + m_status.text;
        return;
    }
    setStatus(StatusMessage::ok(QStringLiteral("Restored")));
    qCInfo(lcStore).noquote() << QStringLiteral("undone");
}

void StatusLine::undoShown()
{
    if (m_statusUndo)
        undo(m_statusUndo->id);
}

void StatusLine::commitAllPending()
{
    while (!m_pendingUndos.empty())
        commitUndo(m_pendingUndos.begin()->first);
}

void StatusLine::setHiddenMeetingKeys(const QSet<QString>& keys)
{
    if (keys == m_hiddenMeetingKeys)
        return;
    m_hiddenMeetingKeys = keys;
    emit hiddenMeetingKeysChanged();
}

QString StatusLine::kindName() const
{
    switch (m_status.kind) {
    case StatusMessage::Kind::ok: return QStringLiteral("ok");
    case StatusMessage::Kind::error: return QStringLiteral("error");
    case StatusMessage::Kind::neutral: break;
    }
    return QStringLiteral("neutral");
}
