/*
 * Builds the player window from its QML view, puts it into full screen and takes it down again. An
 * engine must be set before show can make anything; create hands over the first one QML brings.
 * From then on the window can end in three ways: through close, by leaving full screen, which
 * queues a close, or with its model, which deletes it at once. m_window names the window that
 * counts as open, and m_observer watches that window's state.
 */
#include "recordings/PlayerWindow.h"

#include "base/LogCategories.h"
#include "recordings/PlaybackModel.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

PlayerWindow::PlayerWindow(QObject* parent) : QObject(parent) {}

PlayerWindow* PlayerWindow::shared()
{
    static PlayerWindow* one = [] {
        auto* window = new PlayerWindow(QCoreApplication::instance());
        QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
        return window;
    }();
    return one;
}

PlayerWindow* PlayerWindow::create(QQmlEngine* engine, QJSEngine*)
{
    PlayerWindow* window = shared();
    if (!window->m_engine)
        window->setEngine(engine);
    return window;
}

void PlayerWindow::setEngine(QQmlEngine* engine)
{

    m_engine = engine;
}

void PlayerWindow::show(PlaybackModel* model)
{
    // Runs before the checks, so showing no model still closes the open window.
    close();
    if (!model || !m_engine)
        return;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Recordings/PlayerWindowView.qml")),
                            QQmlComponent::PreferSynchronous);
    // The model is handed over as an initial property, so the view's bindings find it on their
    // first evaluation.
    QObject* object = component.createWithInitialProperties({{QStringLiteral("playback"), QVariant::fromValue(model)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qCWarning(lcPlayback).noquote() << QStringLiteral("the full-screen player could not be made: ") + component.errorString();
        delete object;
        return;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window->setColor(Qt::black);
    window->resize(kWidth, kHeight);
    // The centre less half the size gives the top left corner: a free area of 1920×1040 at (0, 0)
    // has its centre at (959, 519), so the window goes to (319, 159).
    if (QScreen* screen = window->screen())
        window->setPosition(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    window->show();
    window->raise();
    window->requestActivate();
    m_window = window;
    // A model let go while its window is open takes the window with it, before the model's state is gone.
    connect(model, &PlaybackModel::releasing, window, [this, window] {
        if (m_window != window)
            return;
        disconnect(m_observer);
        m_observer = {};
        m_window.clear();
        delete window;
        emit windowChanged();
    });
    // Leaving full screen any other way than through `close` closes the window.
    m_observer = connect(window, &QWindow::windowStateChanged, this, [this, window](Qt::WindowState state) {
        // The property remembers the state before this change, so the changes on the way into full
        // screen close nothing. The close waits for the next turn because this runs inside the
        // window's own signal.
        if (window->property("mivoWasFullScreen").toBool() && state != Qt::WindowFullScreen)
            QTimer::singleShot(0, this, [this] { close(); });
        window->setProperty("mivoWasFullScreen", state == Qt::WindowFullScreen);
    });
    // Into full screen right after it is shown.
    QTimer::singleShot(0, window, [window] { window->showFullScreen(); });
    emit windowChanged();
}

void PlayerWindow::close()
{
    // The watch ends first: showNormal below changes the window state, and the close that would
    // queue could hit a window opened in the meantime.
    if (m_observer) {
        disconnect(m_observer);
        m_observer = {};
    }
    if (!m_window)
        return;
    QPointer<QQuickWindow> window = m_window;
    // Cleared before the window is really gone, so a second close returns early and show can open
    // another one during the wait.
    m_window.clear();
    if (window->windowStates() & Qt::WindowFullScreen) {
        window->showNormal();
        QTimer::singleShot(kLeaveMs, window, [window] {
            window->close();
            window->deleteLater();
        });
    } else {
        window->close();
        // Deleted on the next turn: `close` may run inside one of the window's own events.
        QTimer::singleShot(0, window, [window] { window->deleteLater(); });
    }
    emit windowChanged();
}
