#pragma once
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The product mark, drawn in code: a blue tile of halftone dots with a black notch holding two eyes (a
// microphone in the left one, a pupil in the right one). Coordinates are in a 1024-unit design square, origin
// top left, y down; a mark of side `size` uses the scale s = size / 1024.
//
// Thread rule: the item is main thread only; the static drawing functions may run on any thread.
class MivoMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double notch READ notch WRITE setNotch NOTIFY changed)
    Q_PROPERTY(double eyes READ eyes WRITE setEyes NOTIFY changed)
    Q_PROPERTY(QPointF look READ look WRITE setLook NOTIFY changed)
    Q_PROPERTY(bool listening READ listening WRITE setListening NOTIFY changed)
    Q_PROPERTY(bool alive READ alive WRITE setAlive NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    struct Params {
        double size = 60;
        double notch = 1;
        double eyes = 1;
        QPointF look;
        bool listening = false;
        bool alive = false;
        bool still = false; // preview mode or reduced motion: no blink, no wave, t = 0
    };

    static const QColor blue;   // #33B7FE, the tile
    static const QColor dotInk; // #2AA6E7, the dots

    explicit MivoMark(QQuickItem* parent = nullptr);
    ~MivoMark() override;
    void paint(QPainter* painter) override;

    [[nodiscard]] double notch() const { return m_notch; }
    void setNotch(double v);
    [[nodiscard]] double eyes() const { return m_eyes; }
    void setEyes(double v);
    [[nodiscard]] QPointF look() const { return m_look; }
    void setLook(QPointF v);
    [[nodiscard]] bool listening() const { return m_listening; }
    void setListening(bool v);
    [[nodiscard]] bool alive() const { return m_alive; }
    void setAlive(bool v);
    // True while the redraw clock runs (alive, and neither preview mode nor reduced motion).
    [[nodiscard]] bool running() const { return m_timer != 0; }

    // The maths, in design units.
    [[nodiscard]] static QPainterPath notchPath();
    [[nodiscard]] static QPainterPath micPath();
    // Seconds since 2001-01-01 00:00:00 UTC.
    [[nodiscard]] static double referenceSeconds(const QDateTime& moment);
    [[nodiscard]] static double blinkFactor(double t);
    // Eye scale (width w, height h) for the given fields at time t.
    [[nodiscard]] static QPointF eyeScale(double eyes, bool alive, double t);
    [[nodiscard]] static double micPulse(bool listening, double t);
    [[nodiscard]] static double waveFactor(double x, double y, double t, bool animated);
    // Pupil centre in design units.
    [[nodiscard]] static QPointF pupilCentre(QPointF look);

    // Draws the whole mark into a `size` × `size` square at the painter's origin.
    static void draw(QPainter& painter, const Params& params, double t, double pixelScale);
    // The mark drawn into an image of (size × scale) pixels.
    [[nodiscard]] static QImage image(const Params& params, double t, double scale);
    // The blue tile with its dots at time t (the dots wave while `animated`), in an image of (size × scale) pixels,
    // before the tile's corners are cut. With `notchIn` the dots the notch in place hides are left out.
    [[nodiscard]] static QImage dottedTile(double size, double t, bool animated, double scale, bool notchIn = false);
    // Drawing keeps the layers that do not change from frame to frame (the tile's mask, the blurred shadows, the still dots and the eyes' cut-out parts) for
    // the sizes, scales and notch positions drawn last; this lets them go, so the next drawing makes them again.
    static void dropKeptLayers();

signals:
    void changed();
    void runningChanged();

private:
    void updateClock();
    [[nodiscard]] bool still() const;
    double m_notch = 1;
    double m_eyes = 1;
    QPointF m_look;
    bool m_listening = false;
    bool m_alive = false;
    quint64 m_timer = 0;
};
