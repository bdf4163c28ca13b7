#include "core/AppDelegate.h"

#include "core/AppLifecycle.h"
#include "core/ClickAway.h"
#include "base/InTurns.h"
#include "base/LaunchBatch.h"
#include "base/LaunchClock.h"
#include "base/Log.h"
#include "base/LogCategories.h"
#include "core/QuitSignals.h"
#include "services/Updates.h"
#include "base/TimeSource.h"
#include "core/WindowCoordinator.h"
#include "platform/X11Session.h"

#include <QGuiApplication>
#include <QPointer>
#include "ui/ViewEngine.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QUrl>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

namespace {
constexpr qint64 freezeDelayMs = 4'000;

// The first occurrence of `flag` and the argument after it (nothing when it is the last).
std::optional<std::optional<QString>> argumentAfter(const QStringList& arguments, const QString& flag)
{
    const qsizetype at = arguments.indexOf(flag, 1);
    if (at < 0)
        return std::nullopt;
    if (at + 1 < arguments.size())
        return std::optional<QString>(arguments.at(at + 1));
    return std::optional<QString>();
}
} // namespace

MainWindowReading::MainWindowReading() : m_engine(std::make_unique<QQmlApplicationEngine>())
{
    // The modules' import path, the views' local-only network and the image providers, before anything loads.
    ViewEngine::prepare(*m_engine);
    m_reading = std::make_unique<QQmlComponent>(m_engine.get(), address(), QQmlComponent::Asynchronous);
}

// The reading goes before its engine.
MainWindowReading::~MainWindowReading() { m_reading.reset(); }

QUrl MainWindowReading::address()
{
    // The window's own module sits above this layer; it is reached by its address only.
    return QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Window/MainWindow.qml"));
}

std::unique_ptr<QQmlApplicationEngine> MainWindowReading::takeEngine() { return std::move(m_engine); }

LaunchHooks LaunchHooks::standard()
{
    LaunchHooks h;
    h.accessibilityTrusted = [] {
        X11Session* session = X11Session::shared();
        return session && session->hasXTest();
    };
    // Without a tray item closing the main window quits; the application's launch installs the tray's maker.
    h.createMenuBarItem = [] { return false; };
    h.startUpdates = [] {};
    // The application's launch hands the real ones; these are a launch's that was handed none (a test's).
    h.listenLabVoice = [] { qCInfo(lcLaunch).noquote() << QStringLiteral("no lab-voice listener in this launch"); };
    h.applyOnboardingStep = [](const QString& step) {
        qCInfo(lcLaunch).noquote() << QStringLiteral("--dev-onboarding-step %1 ignored: this launch has no first run to replay").arg(step);
        return false;
    };
    h.showPermissionGuideDemo = [](const QString& kind) {
        qCInfo(lcLaunch).noquote() << QStringLiteral("--permission-guide-demo %1 ignored: this launch has no permission guide").arg(kind);
    };
    return h;
}

AppDelegate::AppDelegate(std::unique_ptr<AppLifecycle> model, LaunchHooks hooks, Options options, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_hooks(std::move(hooks)), m_options(std::move(options))
{
    const LaunchHooks fallback = LaunchHooks::standard();
    if (!m_hooks.accessibilityTrusted)
        m_hooks.accessibilityTrusted = fallback.accessibilityTrusted;
    if (!m_hooks.createMenuBarItem)
        m_hooks.createMenuBarItem = fallback.createMenuBarItem;
    if (!m_hooks.startUpdates)
        m_hooks.startUpdates = fallback.startUpdates;
    if (!m_hooks.listenLabVoice)
        m_hooks.listenLabVoice = fallback.listenLabVoice;
    if (!m_hooks.applyOnboardingStep)
        m_hooks.applyOnboardingStep = fallback.applyOnboardingStep;
    if (!m_hooks.showPermissionGuideDemo)
        m_hooks.showPermissionGuideDemo = fallback.showPermissionGuideDemo;
    m_menu = std::make_unique<AppMenu>(*m_model, m_hooks.updates.value_or(AppMenu::Updates{}), m_options.owner,
                                       [this] { requestQuit(QStringLiteral("menu")); });
    if (!m_hooks.updates) {
        if (Updates* service = m_model->updateService())
            m_menu->follow(*service);
    }
}

AppDelegate::~AppDelegate()
{
    // The main window's views read the model's pages: they go first, or each binding would run again on a page
    // gone null. The coordinator's windows were made by the engine; drop the engine last.
    if (m_engine)
        qDeleteAll(m_engine->rootObjects());
    m_menu.reset();
    m_model.reset();
    m_engine.reset();
}

QQuickWindow* AppDelegate::loadMainWindow()
{
    // An engine handed over has read the window's QML, or is reading it: the load below waits for what is left.
    if (m_options.reading)
        m_engine = m_options.reading->takeEngine();
    if (!m_engine) {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // The modules' import path, the views' local-only network and the image providers, before anything loads.
        ViewEngine::prepare(*m_engine);
    }
    QVariantMap properties = m_options.mainWindowProperties;
    properties.insert(QStringLiteral("commands"), QVariant::fromValue(m_menu.get()));
    m_engine->setInitialProperties(properties);
    m_model->windows().setEngine(m_engine.get());
    QObject::connect(m_engine.get(), &QQmlApplicationEngine::objectCreationFailed, this,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    m_engine->load(MainWindowReading::address());
    // The reading has served its load; what it read stays in the engine's cache.
    m_options.reading.reset();
    LaunchClock::mark(QStringLiteral("main window loaded"));
    // The launch's end as the user sees it (the launch and window benches wait for this line).
    auto* window = m_engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
    if (window) {
        // Every frame is counted where it is drawn, so a stall after the first names the frames drawn in it.
        if (lcLaunch().isDebugEnabled())
            connect(window, &QQuickWindow::frameSwapped, window, &LaunchClock::frameDrawn, Qt::DirectConnection);
        // frameSwapped comes from the render thread; queued here, several may be waiting: say it once.
        auto said = std::make_shared<bool>(false);
        connect(window, &QQuickWindow::frameSwapped, this, [said] {
            if (std::exchange(*said, true))
                return;
            LaunchClock::mark(QStringLiteral("first frame"));
            qCInfo(lcLaunch).noquote() << QStringLiteral("main window drawn");
            // The work after the first frame runs next on this thread; how long it holds the window up is watched.
            LaunchClock::watchStalls(3000);
        }, Qt::QueuedConnection);
    }
    return window;
}

void AppDelegate::didFinishLaunching()
{
    QQuickWindow* firstFrameOf = m_options.firstFrameOf;
    // The index's refreshes (Home asks for one as it appears, the model's start another) wait for the first frame.
    // So do the library's launch repairs and tidying: the window shows the recordings as the library was left.
    if (m_options.loadMainWindow || firstFrameOf) {
        m_model->holdIndexing();
        m_model->holdLibraryTidying();
    }
    // From the window's load to the model's start nothing is drawn: the views' models gather the many changes of
    // their inputs meanwhile and announce them once, as the hold ends.
    auto batch = std::make_optional<LaunchBatch::Hold>();
    if (m_options.loadMainWindow) {
        QQuickWindow* window = loadMainWindow();
        if (!firstFrameOf)
            firstFrameOf = window;
    }

    // A new log section with the trust state.
    Log::startSession(QStringLiteral("launch — accessibility=") + (m_hooks.accessibilityTrusted() ? QStringLiteral("true") : QStringLiteral("false")));
    // A desktop application is always a regular, task-bar application here; nothing to switch.
    ClickAway::install();
    // Quitting is ours to decide: closing the last window goes through the quit path.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
        if (!(m_hooks.menuBarItemShown ? m_hooks.menuBarItemShown() : m_hasMenuBarItem))
            requestQuit(QStringLiteral("last window closed"));
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { requestQuit(QStringLiteral("session end")); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_quitState != QuitState::terminated) {
            qCInfo(lcApp).noquote() << QStringLiteral("event loop ended outside the quit path; stopping the model");
            m_quitState = QuitState::terminated;
            m_model->commitPendingUndos();
            m_model->stop();
        }
    });
    if (m_options.handleSignals) {
        m_signals = std::make_unique<QuitSignals>([this](int signal) {
            requestQuit(signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
        });
    }

    m_hasMenuBarItem = m_hooks.createMenuBarItem();
    LaunchClock::mark(QStringLiteral("menu-bar item"));
    m_model->start();
    batch.reset();
    LaunchClock::mark(QStringLiteral("model started"));
    if (!firstFrameOf) {
        afterFirstFrame(false);
        return;
    }
    // The rest waits for the window's first frame, so the user sees the window sooner. frameSwapped comes from the
    // render thread; queued here, several may be waiting: the work runs once. The model's start (the services, the
    // calendar, the call detector) stays before it, in its order with the window.
    auto done = std::make_shared<bool>(false);
    connect(firstFrameOf, &QQuickWindow::frameSwapped, this, [this, done] {
        if (!std::exchange(*done, true))
            afterFirstFrame(true);
    }, Qt::QueuedConnection);
}

void AppDelegate::afterFirstFrame(bool inTurns)
{
    // The tidying first, so the index reads the library repaired. With a window, each of the tidying's steps and
    // then each step of the rest take turns of the event loop of their own: with a large library each, the
    // index's read of the library and the update check's first request hold this thread for a while, and input
    // that came during one is handled before the next starts.
    std::vector<std::function<void()>> rest{
        [this] {
            m_model->releaseIndexing();
            LaunchClock::mark(QStringLiteral("indexing released"));
        },
        [this] {
            m_model->startUpdates();
            if (!m_options.owner)
                m_hooks.startUpdates();
            LaunchClock::mark(QStringLiteral("updates started"));
        },
        [this] {
            m_model->startCrashReports();
            if (m_options.owner)
                m_hooks.listenLabVoice();
            applyDeveloperArguments();
            LaunchClock::mark(QStringLiteral("work after the first frame done"));
        }};
    if (inTurns) {
        // The index's hold starts again here and at each step of the tidying, so it lasts until the work after it
        // even when the first frame came late.
        m_model->holdIndexing();
        m_model->releaseLibraryTidying([self = QPointer<AppDelegate>(this), rest = std::move(rest)] {
            if (self)
                InTurns::run(self, rest);
        });
    } else {
        m_model->releaseLibraryTidying();
        for (const std::function<void()>& step : rest)
            step();
    }
}

void AppDelegate::applyDeveloperArguments()
{
    const QStringList& args = m_options.arguments;
    if (auto freeze = argumentAfter(args, QStringLiteral("--dev-freeze"))) {
        bool ok = false;
        double seconds = freeze->value_or(QString()).toDouble(&ok);
        if (!ok)
            seconds = 6;
        qCInfo(lcLaunch).noquote() << QStringLiteral("--dev-freeze: the main thread will sleep %1 s, 4 s from now").arg(seconds);
        TimeSource::shared().schedule(freezeDelayMs, [seconds] {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        });
    }
    if (auto step = argumentAfter(args, QStringLiteral("--dev-onboarding-step")); step && *step)
        m_hooks.applyOnboardingStep(**step);
    if (auto guide = argumentAfter(args, QStringLiteral("--permission-guide-demo"))) {
        static const QStringList kinds{QStringLiteral("accessibility"), QStringLiteral("screenRecording"),
                                       QStringLiteral("microphone"),    QStringLiteral("calendar"),
                                       QStringLiteral("contacts"),      QStringLiteral("notifications")};
        const QString kind = *guide && kinds.contains(**guide) ? **guide : QStringLiteral("screenRecording");
        m_hooks.showPermissionGuideDemo(kind);
    }
}

void AppDelegate::requestQuit(const QString& reason)
{
    if (m_quitState != QuitState::running) {
        qCInfo(lcApp).noquote() << QStringLiteral("quit (%1) while quitting is already under way").arg(reason);
        return;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("quit requested (%1)").arg(reason);
    if (!m_model->isCaptureBusy()) {
        terminate();
        return;
    }
    m_quitState = QuitState::flushing;
    std::weak_ptr<int> alive = m_alive;
    m_model->flushRecordingForQuit([this, alive] {
        if (!alive.expired())
            terminate();
    });
}

void AppDelegate::terminate()
{
    if (m_quitState == QuitState::terminated)
        return;
    m_quitState = QuitState::terminated;
    m_model->commitPendingUndos();
    m_model->stop();
    qCInfo(lcApp).noquote() << QStringLiteral("quit");
    Log::flush();
    m_options.exit(0);
}

void AppDelegate::reopen() { m_model->windows().showMain(); }
