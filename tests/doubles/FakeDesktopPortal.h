#pragma once
// A desktop portal on the session bus, for tests and for driving the real application: the GlobalShortcuts and
// Screenshot interfaces (and the ScreenCast interface's version), each offered or absent, answering through
// Request objects as the desktop's portal does. GlobalShortcuts binds what it is asked to (each preferred trigger
// becomes the shortcut's trigger description, or `assignedTrigger` when set: a desktop that chose other keys) or
// answers "cancelled"; `activate` sends Activated for a bound shortcut, `changeTrigger` ShortcutsChanged.
// Screenshot writes a picture file and answers its address, or answers "cancelled" (response 1).
// FileChooser's OpenFile answers the `chosenFiles` it is given, or "cancelled".
// It also answers org.mivo.test.FakePortal.Activate(s) so a shell (dbus-send) can press a shortcut.
//
// Thread rule: the thread of its connection (the main thread in tests).
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class FakeDesktopPortal final : public QDBusVirtualObject {
public:
    enum class Shortcuts { absent, bind, cancel };
    enum class Screenshot { absent, file, cancel };
    enum class Chooser { absent, choose, cancel };

    Shortcuts shortcuts = Shortcuts::absent;
    Screenshot screenshot = Screenshot::absent;
    bool screenCast = false;
    Chooser chooser = Chooser::absent;
    // The addresses OpenFile answers (as the portal's "uris").
    QStringList chosenFiles;
    // Each OpenFile's title and options.
    QStringList chooserTitles;
    QList<QVariantMap> chooserOptions;
    QString assignedTrigger;
    // Where a screenshot's file is written, and what it shows (a 64x32 picture when null).
    QString screenshotFolder;
    QImage screenshotImage;

    // What the portal was asked: each BindShortcuts' list (shortcut id and its properties), the sessions made and
    // closed, the Screenshot calls' options, the files written.
    struct Shortcut {
        QString id;
        QVariantMap properties;
    };
    QList<QList<Shortcut>> bindings;
    QStringList sessions;
    QStringList closedSessions;
    QList<QVariantMap> screenshotOptions;
    QStringList files;

    // Serves the portal on a connection of its own under `service`; false when the name or path is taken.
    bool serve(const QString& connectionName, const QString& service);
    void stop();
    ~FakeDesktopPortal() override { stop(); }

    // Sends Activated for `shortcutId` in the last session made.
    void activate(const QString& shortcutId);
    // Sends ShortcutsChanged for `shortcutId` in the last session made: the user gave it `trigger` on the desktop.
    void changeTrigger(const QString& shortcutId, const QString& trigger);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respond(const QDBusConnection& connection, const QString& requestPath, uint response, const QVariantMap& results);
    QString m_connection;
    QString m_service;
};
