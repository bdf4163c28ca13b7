#pragma once
#include "platform/DesktopNotifications.h"

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>

// The one gateway to the desktop's notifications: posts notifications that show at once, reports the
// permission, and turns a click on a notification that names a meeting into opening that meeting on a tab.
// The user information of a post is exactly "meetingKey" and "destination", and only when a key was given.
//
// Thread rule: main thread only.
class Notifier : public QObject {
    Q_OBJECT
public:
    // The workspace tab a click opens; the raw values are the stored "destination" texts.
    enum class Destination { recording, summary, overview };
    enum class Permission { granted, needed, denied };

    // `backend` is not owned and must outlive the notifier.
    explicit Notifier(DesktopNotifications& backend, QObject* parent = nullptr);

    [[nodiscard]] static QString rawValue(Destination destination);
    // Missing, non-text or unknown destinations open the summary.
    [[nodiscard]] static Destination destinationFrom(const QVariant& value);

    // Installs the click callback (replacing an earlier one) and logs the service's status.
    void start(std::function<void(const QString& key, Destination)> openMeeting);
    void requestPermission();
    // Granted when a notification service answers, needed otherwise.
    void authorization(std::function<void(Permission)> done);
    void post(const QString& title, const QString& body, const std::optional<QString>& meetingKey,
              Destination destination, bool sound);

    // The click path for a notification's user information (public for tests and for other click sources).
    void handleClick(const QVariantMap& userInfo);
    // The user information a post stores.
    [[nodiscard]] static QVariantMap userInfo(const std::optional<QString>& meetingKey, Destination destination);

private:
    void logStatus(std::function<void(bool)> then = {});
    void onAction(uint id, const QString& action);

    DesktopNotifications& m_backend;
    std::function<void(const QString&, Destination)> m_openMeeting;
    std::map<uint, QVariantMap> m_userInfo;
};
