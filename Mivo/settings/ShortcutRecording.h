#pragma once
// Which key cap of the shortcuts tab records, so that only one does at a time: `active` names it (the key cap's
// own id), empty when none records. Setting it notifies only on a change.
//
// Thread rule: main thread only.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ShortcutRecording : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString active READ active WRITE setActive NOTIFY activeChanged)

public:
    using QObject::QObject;
    [[nodiscard]] QString active() const { return m_active; }
    void setActive(const QString& id)
    {
        if (id == m_active)
            return;
        m_active = id;
        emit activeChanged();
    }

signals:
    void activeChanged();

private:
    QString m_active;
};
