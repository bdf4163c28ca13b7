#pragma once
#include "services/StatusLine.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the status toast at the foot of the main window shows of the status line: a success or failure with
// its Undo and link offers, and the toast's own early hiding of a plain success (4 s, 12 s with a link).
//
// The toast hides one showing of a status, never its wording: each assignment of a non-neutral status that
// the line reports is a new showing, so the same success posted again later ("Link copied") shows again.
//
// Thread rule: main thread only. The wait runs on the shared time source and holds the state weakly.
class ToastState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StatusLine* statusLine READ statusLine WRITE setStatusLine NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    Q_PROPERTY(bool isError READ isError NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool hasUndo READ hasUndo NOTIFY changed)
    Q_PROPERTY(QString linkTitle READ linkTitle NOTIFY changed)
    Q_PROPERTY(QUrl linkUrl READ linkUrl NOTIFY changed)

public:
    static constexpr qint64 hideMs = 4000;
    static constexpr qint64 hideWithLinkMs = 12000;

    explicit ToastState(QObject* parent = nullptr);
    ~ToastState() override;
    void setStatusLine(StatusLine* line);
    [[nodiscard]] StatusLine* statusLine() const { return m_line; }

    [[nodiscard]] bool showing() const;
    [[nodiscard]] bool hasAction() const { return hasUndo() || !linkTitle().isEmpty(); }
    [[nodiscard]] bool isError() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool hasUndo() const;
    [[nodiscard]] QString linkTitle() const;
    [[nodiscard]] QUrl linkUrl() const;

    Q_INVOKABLE void undo();
    Q_INVOKABLE void openLink();

signals:
    void changed();

private:
    void statusAssigned();
    void cancelWait();

    QPointer<StatusLine> m_line;
    // Showings are counted; the toast hid the showing numbered `m_dismissed` (0: none).
    quint64 m_showing = 0;
    quint64 m_dismissed = 0;
    qint64 m_waitToken = 0;
};
