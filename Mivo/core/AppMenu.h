#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AppLifecycle;
class Updates;

// The application's commands as the main window's menu shows them (Linux has no global menu bar): titles and
// enabled states follow the model, and every action runs against it. Shortcuts use Ctrl where the original
// used ⌘: Ctrl+N, Ctrl+Shift+T, Ctrl+K, Ctrl+Shift+R, Ctrl+Shift+P, Ctrl+Shift+W, Ctrl+Shift+M, Ctrl+Q.
//
// Thread rule: main thread only.
class AppMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application delegate")
    Q_PROPERTY(QString recordTitle READ recordTitle NOTIFY stateChanged)
    Q_PROPERTY(bool recordEnabled READ recordEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool showsUpdateItem READ showsUpdateItem CONSTANT)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY stateChanged)
    Q_PROPERTY(bool updateEnabled READ updateEnabled NOTIFY stateChanged)
public:
    // What the update item reads of the update service.
    struct Updates {
        std::function<QString()> readyVersion = [] { return QString(); };
        std::function<bool()> canCheck = [] { return false; };
        std::function<void()> checkNow = [] {};
    };

    // `model` is not owned and must outlive the menu. `owner`: the owner build has no update item.
    AppMenu(AppLifecycle& model, Updates updates, bool owner, std::function<void()> quit, QObject* parent = nullptr);

    [[nodiscard]] QString recordTitle() const;
    [[nodiscard]] bool recordEnabled() const;
    [[nodiscard]] bool showsUpdateItem() const { return !m_owner; }
    [[nodiscard]] QString updateTitle() const;
    [[nodiscard]] bool updateEnabled() const;

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void newMeetingLink();
    Q_INVOKABLE void findTime();
    Q_INVOKABLE void searchMeetings();
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void showTeleprompter();
    Q_INVOKABLE void whiteboard();
    Q_INVOKABLE void openCurrentMeeting();
    Q_INVOKABLE void quit();

    // Re-reads the state it shows; emits stateChanged only when something differs.
    void refresh();
    // Reads the update item from `service` and refreshes whenever its ready version or can-check state
    // changes. `service` must outlive the menu.
    void follow(::Updates& service);

signals:
    void stateChanged();

private:
    struct Shown {
        QString recordTitle;
        bool recordEnabled = false;
        QString updateTitle;
        bool updateEnabled = false;
        bool operator==(const Shown&) const = default;
    };
    [[nodiscard]] Shown read() const;

    AppLifecycle& m_model;
    Updates m_updates;
    bool m_owner;
    std::function<void()> m_quit;
    Shown m_shown;
};
