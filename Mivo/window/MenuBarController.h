#pragma once
#include "window/CalendarFeed.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppModel;
class CompositorWatch;
class QQmlEngine;
class StatusNotifierItem;
class WindowModel;
// The `model` property's type, complete for the meta-object only.
Q_MOC_INCLUDE("window/WindowModel.h")

// The application's item in the tray for the life of the process: the product icon with the countdown to the
// next meeting as its label, "recording" in its tooltip while a capture is busy, and on a click the quick panel,
// a frameless window of 360 points placed under (or over) the item, or at the pointer when the host gives no
// position. Every action of the panel closes it first and then acts (`run`).
//
// The panel takes Escape through its own keyboard focus while it is open and closes when it loses the focus (a
// click elsewhere); nothing watches keys outside it. Its corners are round while a compositor runs and square on
// the panel's colour while none does (`compositing`, followed as a compositor starts or ends).
//
// Thread rule: main thread only.
class MenuBarController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the launch")
    Q_PROPERTY(WindowModel* model READ windowModel CONSTANT)
    Q_PROPERTY(bool compositing READ compositing NOTIFY compositingChanged)

public:
    static constexpr int panelWidth = 360;

    // `quit` asks the application to terminate through its normal path. `feed` (not owned) is the calendar
    // state to show; one following the model's calendar when none.
    MenuBarController(AppModel& model, std::function<void()> quit, CalendarFeed* feed = nullptr, QObject* parent = nullptr);
    ~MenuBarController() override;

    // Puts the item on the bus and starts its registration without waiting for the watcher; false when the bus
    // is unreachable. Whether a tray host shows the item is known once the watcher answered (`trayShown`).
    bool start();
    [[nodiscard]] bool trayShown() const;
    [[nodiscard]] StatusNotifierItem* item() const { return m_item.get(); }
    [[nodiscard]] WindowModel* windowModel() const { return m_windowModel; }
    [[nodiscard]] QQuickWindow* panel() const { return m_panel; }
    [[nodiscard]] bool panelOpen() const;
    // Whether the display composites windows (transparent corners show what lies beneath).
    [[nodiscard]] bool compositing() const;

    // What the item shows now.
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString toolTip() const;

    // Opens the panel, or closes it when it is open. `at` is where the host says the item is.
    void toggle(std::optional<QPoint> at);
    Q_INVOKABLE void close();
    // Closes the panel, then acts: `action` is one of the window model's actions or "openMeeting", "join",
    // "notch", "openRecording" with `argument` naming the meeting, or "quit".
    Q_INVOKABLE void run(const QString& action, const QString& argument = {});
    // The panel's laid-out height in points; the panel is placed anew when it changed by more than half a point.
    Q_INVOKABLE void reportHeight(double height);

    // Where the panel goes: centred under the item and 8 points inside the screen's sides (the right side wins
    // when both cannot hold), 6 points below it (above it when the item is in the screen's lower half), and no
    // taller than the screen's free height less 12.
    [[nodiscard]] static QRect place(const QRect& item, const QRect& screen, double contentHeight);

signals:
    void compositingChanged();

private:
    void refresh();
    QQmlEngine* engine();

    AppModel& m_model;
    std::function<void()> m_quit;
    WindowModel* m_windowModel;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<CompositorWatch> m_compositor;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_panel;
    QRect m_anchor;
    double m_contentHeight = 520;
};
