#pragma once
#include <QDBusVariant>
#include <QObject>

// Follows the desktop's light or dark preference: the settings portal's "org.freedesktop.appearance"
// "color-scheme" (1 prefers dark), read once and then followed through its SettingChanged signal. No portal, no
// answer or any other value counts as light.
//
// Thread rule: main thread only; the read is asynchronous and reports through `changed`.
class AppearanceWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppearanceWatch() override = default;
    // Reads the current value and subscribes to changes. Called once.
    virtual void start() = 0;

signals:
    void changed(bool dark);
};

class PortalAppearanceWatch final : public AppearanceWatch {
    Q_OBJECT
public:
    // `service` is the portal's bus name (tests run their own under another name).
    explicit PortalAppearanceWatch(QObject* parent = nullptr,
                                   QString service = QStringLiteral("org.freedesktop.portal.Desktop"))
        : AppearanceWatch(parent), m_service(std::move(service))
    {
    }
    void start() override;

    // 1 in the portal's "color-scheme" means dark; the value may come wrapped in variants.
    static bool schemeIsDark(const QVariant& value);

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QString m_service;
};
