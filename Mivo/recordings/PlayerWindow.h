#pragma once
// The one full-screen player window: `show` opens a window that plays a playback model in full screen with the
// regular movie player view (speed menu, captions allowed, "Exit full screen"), `close` closes it. At most one
// exists; showing another model closes the open one first. Leaving full screen any other way (the window
// manager's own control, Escape) closes the window too. Closing neither pauses nor stops the model: playback goes
// on in whichever other view shows it, at the same position.
//
// Thread rule: main thread only; the window and the watch of its leaving full screen are touched there alone.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class PlaybackModel;
class QJSEngine;
class QQmlEngine;


class PlayerWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // A window in full screen leaves it before it closes, this long after the request.
    static constexpr int kLeaveMs = 600;
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    // The process's one object; the windows are made in `engine` (the first engine that asked, when none).
    static PlayerWindow* shared();
    static PlayerWindow* create(QQmlEngine* engine, QJSEngine*);

    Q_INVOKABLE void show(PlaybackModel* model);
    Q_INVOKABLE void close();
    // The open window, or none.
    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setEngine(QQmlEngine* engine);

signals:
    // A window opened or closed (tests and the views that follow it).
    void windowChanged();

private:
    // Not default-constructible, so QML takes the shared object through `create`.
    explicit PlayerWindow(QObject* parent);
    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_observer;
};
