#pragma once
// The main window as the application's launch makes it, in the test process: the real application model and its
// services behind the real delegate, which makes the window first and starts the model after. Quitting at the end
// goes through the delegate as the application's own quit does.
#include "core/AppDelegate.h"
#include "core/AppModel.h"
#include "core/AppModelLifecycle.h"
#include "platform/UserDefaults.h"
#include "preferences/Settings.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "support/X11InputLock.h"

#include <mutex>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

struct LaunchedWindow {
    // The real model grabs its global shortcuts on the shared X server.
    X11InputLock lock;
    // The warnings given from the window's making on (declared before the delegate, so that it is still there
    // while the delegate's views go). Each still reaches the handler that was there before.
    QStringList warnings;
    std::unique_ptr<AppDelegate> delegate;
    AppModel* model = nullptr;
    QQuickWindow* window = nullptr;
    int exits = 0;

    // `firstRunDone`: the window opens on the application, as after the first run; else on the first run's
    // pages, as in a fresh home. The process keeps one home for all its tests, so the settings an earlier window
    // saved there (its first run done) are taken away first.
    explicit LaunchedWindow(bool firstRunDone = true)
    {
        if (!firstRunDone)
            UserDefaults::standard().remove(Settings::defaultsKey);
        auto lifecycle = std::make_unique<AppModelLifecycle>();
        model = &lifecycle->model();
        if (firstRunDone && !model->settings().hasCompletedOnboarding) {
            Settings done = model->settings();
            done.hasCompletedOnboarding = true;
            model->setSettings(done);
        }
        s_warnings = &warnings;
        s_previous = qInstallMessageHandler(&LaunchedWindow::collect);
        AppDelegate::Options options;
        options.arguments = {QStringLiteral("Mivo")};
        options.handleSignals = false;
        options.mainWindowProperties.insert(QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model));
        options.exit = [this](int) { ++exits; };
        delegate = std::make_unique<AppDelegate>(std::move(lifecycle), LaunchHooks::standard(), options);
        delegate->didFinishLaunching();
        if (QQmlApplicationEngine* engine = delegate->engine(); engine && !engine->rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }
    ~LaunchedWindow()
    {
        delegate->requestQuit(QStringLiteral("test"));
        spinUntil([&] { return exits > 0; });
        delegate.reset();
        qInstallMessageHandler(s_previous);
        std::lock_guard lock(s_mutex);
        s_warnings = nullptr;
    }
    // Of the warnings, the faults: a view reading what is gone (a TypeError) or a binding that feeds itself (a
    // binding loop).
    [[nodiscard]] QStringList faults() const
    {
        QStringList found;
        std::lock_guard lock(s_mutex);
        for (const QString& w : warnings)
            if (w.contains(QLatin1String("TypeError")) || w.contains(QLatin1String("Binding loop"), Qt::CaseInsensitive))
                found << w;
        return found;
    }
    template <class T = QQuickItem> T* find(const char* name) const
    {
        return QuickPointer::find<T>(window->contentItem(), QLatin1String(name));
    }

private:
    // Called on whichever thread logs (the workers' downloads log while the interface thread does): the list is
    // only touched under the lock.
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type >= QtWarningMsg) {
            std::lock_guard lock(s_mutex);
            if (s_warnings)
                s_warnings->append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline std::mutex s_mutex;
    static inline QStringList* s_warnings = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};
