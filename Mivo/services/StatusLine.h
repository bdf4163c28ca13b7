#pragma once
#include "services/StatusMessage.h"
#include "base/TimeSource.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <optional>

// The one status line of the application with its Undo offers, links and the timed return to "Ready", plus the
// meeting keys hidden while their deletion can still be undone. Owned by the application model.
//
// Rules after every assignment of the status (equal or not): an offer or a link whose text is not the new text is
// dropped, and the reset is rescheduled. Ok/error messages return to "Ready" 8 s after their last assignment,
// 14 s when a link is shown; every undo offer commits 8 s after it was made whatever shows by then.
//
// Thread rule: main thread only. Timers run on the shared time source and hold the line weakly.
class StatusLine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application model")
    Q_PROPERTY(QString text READ text NOTIFY statusChanged)
    Q_PROPERTY(QString kind READ kindName NOTIFY statusChanged)
    Q_PROPERTY(bool hasUndo READ hasUndo NOTIFY statusUndoChanged)
    Q_PROPERTY(QString linkTitle READ linkTitle NOTIFY statusLinkChanged)
    Q_PROPERTY(QUrl linkUrl READ linkUrl NOTIFY statusLinkChanged)

public:
    static constexpr qint64 resetDelayMs = 8000;
    static constexpr qint64 linkExtraDelayMs = 6000;
    static constexpr qint64 undoWindowMs = 8000;

    struct UndoActions {
        std::function<void()> commit;
        std::function<void()> undo;
    };

    explicit StatusLine(QObject* parent = nullptr);
    ~StatusLine() override;

    [[nodiscard]] const StatusMessage& status() const { return m_status; }
    // Assigns the message and runs the status rules.
    void setStatus(const StatusMessage& message);
    // Assigns the message after the result shown now (an ok or error message still waiting for its return to
    // "Ready"): it takes that return's place, so both are seen. Assigned at once when no such result shows;
    // dropped when another message is assigned first.
    void setStatusAfterCurrent(const StatusMessage& message);

    [[nodiscard]] const std::optional<StatusUndo>& statusUndo() const { return m_statusUndo; }
    void setStatusUndo(const std::optional<StatusUndo>& undo);
    [[nodiscard]] const std::optional<StatusLink>& statusLink() const { return m_statusLink; }
    // Assign the status first, then the link carrying the same text.
    void setStatusLink(const std::optional<StatusLink>& link);
    // A report with a link beside it: the message, then its link when it has one.
    void setStatusWithLink(const StatusMessage& message, const std::optional<StatusLink>& link);

    // Shows `text` (ok) with an Undo button; `commit` runs 8 s later unless undone first. Returns the offer's id.
    QUuid offerUndo(const QString& text, std::function<void()> commit, std::function<void()> undo);
    // Runs the offer's undo action once, shows "Restored"; an id no longer pending does nothing.
    void undo(const QUuid& id);
    Q_INVOKABLE void undoShown();
    // Runs the offer's commit action once; an id no longer pending does nothing.
    void commitUndo(const QUuid& id);
    // Termination: commits every offer still pending.
    void commitAllPending();
    [[nodiscard]] bool isPending(const QUuid& id) const { return m_pendingUndos.count(id) > 0; }
    [[nodiscard]] std::size_t pendingCount() const { return m_pendingUndos.size(); }

    [[nodiscard]] const QSet<QString>& hiddenMeetingKeys() const { return m_hiddenMeetingKeys; }
    void setHiddenMeetingKeys(const QSet<QString>& keys);

    [[nodiscard]] QString text() const { return m_status.text; }
    [[nodiscard]] QString kindName() const;
    [[nodiscard]] bool hasUndo() const { return m_statusUndo.has_value(); }
    [[nodiscard]] QString linkTitle() const { return m_statusLink ? m_statusLink->title : QString(); }
    [[nodiscard]] QUrl linkUrl() const { return m_statusLink ? m_statusLink->url : QUrl(); }

signals:
    void statusChanged();
    // Every assignment, also of the text already shown: one posting of a status (what a toast shows once).
    void statusPosted();
    void statusUndoChanged();
    void statusLinkChanged();
    void hiddenMeetingKeysChanged();

private:
    void scheduleStatusReset();

    StatusMessage m_status;
    std::optional<StatusUndo> m_statusUndo;
    std::optional<StatusLink> m_statusLink;
    TimeSource::Token m_resetToken = 0;
    std::optional<StatusMessage> m_next;
    TimeSource* m_resetClock = nullptr;
    std::map<QUuid, UndoActions> m_pendingUndos;
    QSet<QString> m_hiddenMeetingKeys;
};
