#include "window/ToastState.h"

#include "services/StatusLine.h"
#include "base/TimeSource.h"

#include <QDesktopServices>

ToastState::ToastState(QObject* parent) : QObject(parent) {}

ToastState::~ToastState() { cancelWait(); }

void ToastState::setStatusLine(StatusLine* line)
{
    if (line == m_line)
        return;
    if (m_line)
        disconnect(m_line, nullptr, this, nullptr);
    m_line = line;
    if (line) {
        connect(line, &StatusLine::statusPosted, this, &ToastState::statusAssigned);
        connect(line, &StatusLine::statusUndoChanged, this, [this] {
            // An offer made after the text (the undo toast) keeps the success on screen.
            if (hasUndo())
                cancelWait();
            emit changed();
        });
        connect(line, &StatusLine::statusLinkChanged, this, [this] {
            statusAssigned();
        });
    }
    statusAssigned();
}

void ToastState::cancelWait()
{
    if (m_waitToken != 0)
        TimeSource::shared().cancel(m_waitToken);
    m_waitToken = 0;
}

void ToastState::statusAssigned()
{
    cancelWait();
    ++m_showing;
    if (m_line && m_line->status().kind == StatusMessage::Kind::ok && !m_line->statusUndo()) {
        const quint64 showing = m_showing;
        QPointer<ToastState> self(this);
        m_waitToken = TimeSource::shared().schedule(m_line->statusLink() ? hideWithLinkMs : hideMs, [self, showing] {
            if (!self)
                return;
            self->m_waitToken = 0;
            if (self->m_showing == showing && self->m_line && !self->m_line->statusUndo()) {
                self->m_dismissed = showing;
                emit self->changed();
            }
        });
    }
    emit changed();
}

bool ToastState::showing() const
{
    if (!m_line)
        return false;
    const StatusMessage& s = m_line->status();
    return s.kind != StatusMessage::Kind::neutral && !s.text.isEmpty() && m_dismissed != m_showing;
}

bool ToastState::isError() const { return m_line && m_line->status().kind == StatusMessage::Kind::error; }
QString ToastState::text() const { return m_line ? m_line->status().text : QString(); }
bool ToastState::hasUndo() const { return m_line && m_line->statusUndo().has_value(); }
QString ToastState::linkTitle() const { return m_line ? m_line->linkTitle() : QString(); }
QUrl ToastState::linkUrl() const { return m_line ? m_line->linkUrl() : QUrl(); }

void ToastState::undo()
{
    if (m_line && m_line->statusUndo())
        m_line->undo(m_line->statusUndo()->id);
}

void ToastState::openLink()
{
    if (!linkUrl().isEmpty())
        QDesktopServices::openUrl(linkUrl());
}
