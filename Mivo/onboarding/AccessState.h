#pragma once
// The notification permission as the set-up surfaces show it: its state (needed until read) and whether it
// has been read at all. The reading and the asking are the notifier's; this object only keeps the answer.
//
//     AccessState access(&notifier);
//     access.refresh();          // reads the permission; `checked` turns true when the answer comes
//     access.request();          // denied: opens the notification settings; otherwise asks, then reads again
//
// Thread rule: main thread only; the hooks call back on the main thread.
#include "onboarding/Permissions.h"

#include <QObject>
#include <functional>

class Notifier;

class AccessState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the set-up card")
    Q_PROPERTY(QString notifications READ notificationsName NOTIFY changed)
    Q_PROPERTY(bool checked READ checked NOTIFY changed)

public:
    // The permission's two calls. The notifier's are the application's; a test's may also answer "denied",
    // which the desktop's notifications never do.
    struct Hooks {
        // Reads the permission and hands the state on.
        std::function<void(std::function<void(Permissions::State)>)> check;
        // Asks for the permission and runs the callback once the desktop answered.
        std::function<void(std::function<void()>)> ask;
    };

    explicit AccessState(Hooks hooks, QObject* parent = nullptr);
    // Over the notifier's permission, held weakly: nothing is read or asked once it is gone.
    explicit AccessState(Notifier* notifier, QObject* parent = nullptr);

    [[nodiscard]] Permissions::State notifications() const { return m_notifications; }
    [[nodiscard]] bool checked() const { return m_checked; }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void request();

signals:
    void changed();

private:
    [[nodiscard]] static Hooks hooksOf(Notifier* notifier);
    [[nodiscard]] QString notificationsName() const { return Permissions::stateName(m_notifications); }

    Hooks m_hooks;
    Permissions::State m_notifications = Permissions::State::needed;
    bool m_checked = false;
};
