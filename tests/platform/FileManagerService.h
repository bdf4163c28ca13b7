#pragma once
// A file manager on the test's session bus: it answers org.freedesktop.FileManager1.ShowItems and keeps what it
// was asked to show.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // `name`: a bus name of this test's own, so tests beside it on the same bus never answer each other.
    bool registerOn(QDBusConnection bus, const QString& name)
    {
        m_name = name;
        return bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this, QDBusConnection::ExportAllSlots) &&
               bus.registerService(name);
    }
    void unregisterFrom(QDBusConnection bus)
    {
        bus.unregisterService(m_name);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    QStringList shown;
    QString startupId;

private:
    QString m_name;

public slots:
    void ShowItems(const QStringList& uris, const QString& startup)
    {
        shown << uris;
        startupId = startup;
    }
};
