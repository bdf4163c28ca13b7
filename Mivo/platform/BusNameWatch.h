#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QDBusServiceWatcher;

// Presence of a well-known name on the session bus: the public build owns its application id there, and the
// owner build watches that name to stand down while the public build runs.
//
// Thread rule: main thread only.
class BusNameWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BusNameWatch() override = default;
    // Starts watching `name`; `present()` is valid from then on and `changed` reports owner changes.
    virtual void watch(const QString& name) = 0;
    [[nodiscard]] virtual bool present() const = 0;
    // Claims `name` for this process (see BusName::claim).
    virtual bool claim(const QString& name, QString* error) = 0;

signals:
    void changed();
};

class DBusNameWatch final : public BusNameWatch {
    Q_OBJECT
public:
    explicit DBusNameWatch(QObject* parent = nullptr);
    ~DBusNameWatch() override;
    void watch(const QString& name) override;
    [[nodiscard]] bool present() const override { return m_present; }
    bool claim(const QString& name, QString* error) override;

private:
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    bool m_present = false;
};

namespace BusName {
// Claims `name` on the session bus for this process (no queueing, no replacement). False with a reason in
// `error` when the bus is absent or another process holds the name.
bool claim(const QString& name, QString* error = nullptr);
} // namespace BusName
