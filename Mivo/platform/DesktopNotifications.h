#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Desktop notifications: the freedesktop notification service (org.freedesktop.Notifications) on the session
// bus, or a fake for tests. Every notification carries a "default" action, so a click on its body reports
// `actionInvoked(id, "default")`.
//
// Thread rule: main thread only; replies and signals arrive on the main thread.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString title;
        QString body;
        bool sound = false;
    };
    // The id the service gave the notification, or the failure's description.
    struct Posted {
        std::optional<uint> id;
        QString error;
    };

    using QObject::QObject;
    ~DesktopNotifications() override = default;

    virtual void notify(const Request& request, std::function<void(const Posted&)> done) = 0;
    // Whether a notification service answers (the desktop's authorization: it shows what it gets).
    virtual void queryAvailable(std::function<void(bool)> done) = 0;

signals:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);
    // The notification service went away or another one took its place: the ids it gave are void (a new
    // service numbers its notifications afresh, so an old id may name a new notification).
    void serverChanged();
};

// The notification service on the session bus.
class DBusNotifications final : public DesktopNotifications {
    Q_OBJECT
public:
    // `service` is the bus name of the notification service (tests run their own under another name).
    explicit DBusNotifications(QObject* parent = nullptr,
                               QString service = QStringLiteral("org.freedesktop.Notifications"));
    void notify(const Request& request, std::function<void(const Posted&)> done) override;
    void queryAvailable(std::function<void(bool)> done) override;

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QString m_service;
};
