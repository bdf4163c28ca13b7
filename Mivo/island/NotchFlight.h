#pragma once
#include "base/TimeSource.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

// One moment of a flying picture: where it stands (panel coordinates, y down), its corner radius, its opacity
// and the opacity of the soft shadow under it.
struct FlightFrame {
    QRectF rect;
    double radius = 0;
    double opacity = 1;
    double shadowOpacity = 0;
};

// The flight of a picture into the notch or out of it, in a see-through panel over the notch's screen that lets
// every click through. Flying in takes 0.78 s: for 0.2 s the picture shrinks by 5 % in place while its corners
// round towards 12 and its shadow comes up; then it travels along a curve that leans towards the notch and swings
// in from below it, shrinking to the target; it fades out over its last 0.07 s and the panel hides. Flying out
// moves it to a place on screen and leaves it there; fading away fades it from what shows and hides the panel.
//
// Each placement, cancellation or hand-over to the genie raises the flight counter (`bump`); the completions of
// an older flight then do nothing. Completions run on the shared time source; the frames follow the wall clock.
//
// Thread rule: main thread only.
class NotchFlight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window coordinator")
    Q_PROPERTY(QRectF rect READ rect NOTIFY frameChanged)
    Q_PROPERTY(double radius READ radius NOTIFY frameChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY frameChanged)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity NOTIFY frameChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY pictureChanged)
    // Where the running animation started (the shadow is drawn once at that size and scaled).
    Q_PROPERTY(QRectF startRect READ startRect NOTIFY frameChanged)

public:
    static constexpr double flyInSeconds = 0.78;
    static constexpr double squeezeSeconds = 0.2;
    static constexpr double fadeStart = 0.71;
    // What the window coordinator and the tour pass.
    static constexpr double arriveEarly = 0.06;

    // Flying in at `t` seconds from `from` (radius `fromRadius`) into `target`.
    [[nodiscard]] static FlightFrame flyInAt(double t, const QRectF& from, double fromRadius, const QRectF& target);
    // Flying out at `t` of `duration` seconds; the picture lands with square corners.
    [[nodiscard]] static FlightFrame flyOutAt(double t, double duration, const FlightFrame& from, const QRectF& target);
    // The opacity fading away at `t` of `duration` seconds from `from`, easing out.
    [[nodiscard]] static double fadeAt(double t, double duration, double from);
    // The corner radius a picture ends with in the notch: 18 % of the target's shorter side, at least 3.
    [[nodiscard]] static double endRadius(const QSizeF& target);

    explicit NotchFlight(QObject* parent = nullptr);
    ~NotchFlight() override;

    // Places the picture at `rect` (panel coordinates) with the corner radius; raises the counter. The caller
    // shows the panel.
    void place(const QImage& picture, const QRectF& rect, double radius);
    // Ends what runs and raises the counter: older completions do nothing.
    void bump();
    [[nodiscard]] quint64 counter() const { return m_counter; }
    void flyIn(const QRectF& target, double early, std::function<void()> arrived);
    void flyOut(const QRectF& target, double duration, std::function<void()> landed);
    void fadeAway(double duration);
    [[nodiscard]] bool running() const { return m_kind != Kind::none; }

    [[nodiscard]] const FlightFrame& frame() const { return m_frame; }
    [[nodiscard]] QRectF rect() const { return m_frame.rect; }
    [[nodiscard]] double radius() const { return m_frame.radius; }
    [[nodiscard]] double opacity() const { return m_frame.opacity; }
    [[nodiscard]] double shadowOpacity() const { return m_frame.shadowOpacity; }
    [[nodiscard]] const QImage& picture() const { return m_picture; }
    [[nodiscard]] QRectF startRect() const { return m_kind == Kind::none ? m_frame.rect : m_from.rect; }
    // The frame at `seconds` into the running animation (tests, and the ticker).
    void seek(double seconds);

signals:
    void frameChanged();
    void pictureChanged();
    // The panel should go (the flight ended inside the notch, or faded away).
    void hideWanted();

private:
    enum class Kind { none, in, out, fade };
    void start(Kind kind, double duration);
    void tick();
    void setFrame(const FlightFrame& frame);

    QImage m_picture;
    FlightFrame m_frame;
    FlightFrame m_from;
    QRectF m_target;
    Kind m_kind = Kind::none;
    double m_duration = 0;
    quint64 m_counter = 0;
    QTimer m_ticker;
    QElapsedTimer m_clock;
};

// The flying picture: the flight's picture filling its rectangle (aspect kept, cut to the rounded corners).
class FlightPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage picture READ picture WRITE setPicture NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
public:
    explicit FlightPicture(QQuickItem* parent = nullptr);
    [[nodiscard]] const QImage& picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    [[nodiscard]] double cornerRadius() const { return m_radius; }
    void setCornerRadius(double radius);
    void paint(QPainter* painter) override;
signals:
    void changed();

private:
    QImage m_picture;
    double m_radius = 0;
};
