#pragma once
#include "core/AppMenu.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariantMap>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class AppLifecycle;
class QQmlApplicationEngine;
class QQmlComponent;
class QQuickWindow;
class QuitSignals;

// The launch steps that belong to other subsystems, installed by the application's launch (app/MivoApp.cpp). The
// defaults of the steps whose subsystem is not in this build write one line saying so; the subsystems replace
// them as they arrive.
struct LaunchHooks {
    // Whether keystrokes can be posted and other applications read (the launch log's "accessibility=").
    std::function<bool()> accessibilityTrusted;
    // Creates the menu-bar item; answers whether one now exists (then closing the main window keeps Mivo running).
    std::function<bool()> createMenuBarItem;
    // Whether a tray host shows the item now (its registration finishes after the launch); without it the
    // answer of createMenuBarItem holds.
    std::function<bool()> menuBarItemShown;
    // The software-update service: started after the model (public build only) and read by the update item.
    std::function<void()> startUpdates;
    // What the update item reads; without it the item follows the model's own update service.
    std::optional<AppMenu::Updates> updates;
    // The owner build's lab-voice listener.
    std::function<void()> listenLabVoice;
    // "--dev-onboarding-step <step>": answers whether the name was a step.
    std::function<bool(const QString& step)> applyOnboardingStep;
    // "--permission-guide-demo [kind]".
    std::function<void(const QString& kind)> showPermissionGuideDemo;

    // The defaults described above, with the trust check of this platform (X11 with XTest).
    static LaunchHooks standard();
};

// The main window's engine, made before the services: its loader thread reads the window's QML and the modules
// it imports (their plugins, their compiled units) while this thread builds the services and the model, so the
// window's load later finds them read or nearly. The delegate that is handed one loads the window in it.
//
// Thread rule: main thread only.
class MainWindowReading {
public:
    MainWindowReading();
    ~MainWindowReading();
    MainWindowReading(const MainWindowReading&) = delete;
    MainWindowReading& operator=(const MainWindowReading&) = delete;

    // The address the main window is loaded from.
    static QUrl address();
    // The engine, prepared for the views; the reading stays in its loader's cache for the window's load.
    [[nodiscard]] std::unique_ptr<QQmlApplicationEngine> takeEngine();

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Held until the window is loaded: the reading in progress, or done and kept for the load.
    std::unique_ptr<QQmlComponent> m_reading;
};

// Owns the application model and runs the launch sequence after the event loop's application object exists,
// and the one quit path: the menu's Quit, closing the last window while there is no menu-bar item,
// SIGTERM/SIGINT and the session's end all come to requestQuit(). While a capture is busy quitting waits until
// the running take is filed; then the pending undo offers are committed, the model stops (saving the store)
// and the event loop ends.
//
// Thread rule: main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The process's launch arguments (the first is the program's path).
        QStringList arguments;
        bool owner = false;
        // Loads the main window's QML (tests leave it out).
        bool loadMainWindow = true;
        // Further initial properties of the main window (the application model as "appModel").
        QVariantMap mainWindowProperties;
        // Installs the SIGTERM/SIGINT handlers.
        bool handleSignals = true;
        // Ends the event loop; tests record the call instead.
        std::function<void(int status)> exit = [](int status) { QCoreApplication::exit(status); };
        // The window whose first drawn frame the rest of the launch waits for; none: the loaded main window. Tests
        // without the main window give one of their own.
        QQuickWindow* firstFrameOf = nullptr;
        // The main window's engine with its QML already being read; none: one is made when the window loads.
        std::shared_ptr<MainWindowReading> reading;
    };

    enum class QuitState { running, flushing, terminated };

    AppDelegate(std::unique_ptr<AppLifecycle> model, LaunchHooks hooks, Options options, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence from the log section on (the developer tools and previews ran before).
    void didFinishLaunching();
    // The one quit path. A request while quitting is already under way is logged and ignored.
    void requestQuit(const QString& reason);
    // A second launch or the desktop asked for the application: show the main window.
    void reopen();

    [[nodiscard]] AppLifecycle& model() { return *m_model; }
    [[nodiscard]] AppMenu& menu() { return *m_menu; }
    [[nodiscard]] QuitState quitState() const { return m_quitState; }
    [[nodiscard]] QQmlApplicationEngine* engine() const { return m_engine.get(); }

private:
    void terminate();
    // The main window, or null when it could not be made.
    QQuickWindow* loadMainWindow();
    // The launch's work that the first frame does not show: the update check, the crash-report watch, the
    // owner's lab voice and the developer arguments.
    // `inTurns`: after a drawn frame, the tidying and the rest in two turns of the event loop.
    void afterFirstFrame(bool inTurns);
    void applyDeveloperArguments();

    std::unique_ptr<AppLifecycle> m_model;
    LaunchHooks m_hooks;
    Options m_options;
    std::unique_ptr<AppMenu> m_menu;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QuitSignals> m_signals;
    bool m_hasMenuBarItem = false;
    QuitState m_quitState = QuitState::running;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
