#pragma once
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include <QWindow>

// Going back in the main window with a horizontal two-finger swipe: an application event filter that watches
// the window's wheel events with pixel deltas and their scroll phases, and the native swipe gestures where the
// X server delivers them. It only observes: every event goes on to its target unchanged.
//
// A gesture runs the action at most once: when its clearly horizontal movement (more than 1.15 times the
// vertical) sums past 70 points towards the device's negative side, or at once for a swipe to the left.
// Momentum after the fingers lift and mouse wheels without pixel deltas never count.
//
// Thread rule: main thread only.
class BackSwipe : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    static constexpr double threshold = -70;
    static constexpr double horizontality = 1.15;

    explicit BackSwipe(QObject* parent = nullptr);
    ~BackSwipe() override;

    [[nodiscard]] QWindow* window() const { return m_window; }
    void setWindow(QWindow* window);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // One step of a gesture, as the filter reads it from an event.
    enum class Phase { none, began, updated, ended, cancelled, momentum };
    struct Step {
        Phase phase = Phase::none;
        bool pixelDeltas = false;
        double dx = 0;
        double dy = 0;
        bool inverted = false;
    };
    // The recogniser itself; answers whether this step ran the action.
    bool handle(const Step& step);
    bool handleSwipe(double angleDegrees);

signals:
    void windowChanged();
    void enabledChanged();
    void back();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> m_window;
    bool m_enabled = false;
    double m_distance = 0;
    bool m_fired = false;
};
