#pragma once
// The "Search index" line of the settings page: the index's state in one sentence (its failure, paused during
// calls, reading, or updating by itself with the files found only by name) and the control beside it ("Update
// now", "Try again", or the progress with "Cancel").
//
// Thread rule: main thread only.
#include "searchui/SearchHost.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class SearchSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SearchHost* host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool warning READ warning NOTIFY changed)
    // "progress", "retry" or "update".
    Q_PROPERTY(QString control READ control NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)
    Q_PROPERTY(bool hasFraction READ hasFraction NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString percent READ percent NOTIFY changed)

public:
    explicit SearchSettingsState(QObject* parent = nullptr);

    [[nodiscard]] SearchHost* host() const { return m_host; }
    void setHost(SearchHost* host);
    [[nodiscard]] QString detail() const;
    [[nodiscard]] bool warning() const;
    [[nodiscard]] QString control() const;
    [[nodiscard]] bool buttonEnabled() const;
    [[nodiscard]] bool hasFraction() const;
    [[nodiscard]] double fraction() const;
    [[nodiscard]] QString percent() const;

    // The control's action: cancel the update, retry after a failure, or update now.
    Q_INVOKABLE void act();
    // The group left the screen: a running index update stops (a model download goes on).
    Q_INVOKABLE void left();

signals:
    void changed();

private:
    [[nodiscard]] bool updating() const;
    QPointer<SearchHost> m_host;
    std::vector<QMetaObject::Connection> m_connections;
};
