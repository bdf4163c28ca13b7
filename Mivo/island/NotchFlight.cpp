/*
 * Animates a picture into a target rectangle, back out of one, or fading where it stands, and
 * paints it with rounded corners. Pure functions turn a time into a frame; flyIn(), flyOut() and
 * fadeAway() start a run from the current frame, so place() has to set that frame first. A ticker
 * then calls seek() with the elapsed time, while a separately scheduled completion draws the last
 * frame and ends the run. Completions hold the object weakly and compare a saved counter, so one
 * that outlives its object or its number does nothing.
 */
#include "island/NotchFlight.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    // A spline easing curve starts at (0, 0) implicitly and has to end at (1, 1), so only the two
    // control points vary.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double lerp(double a, double b, double u) { return a + (b - a) * u; }

// Straight lines between keys at `times` (ascending, from 0 to 1).
double keyed(double u, std::initializer_list<std::pair<double, double>> keys)
{
    const auto* prev = keys.begin();
    if (u <= prev->first)
        return prev->second;
    for (const auto* k = keys.begin() + 1; k != keys.end(); ++k) {
        // With keys (0, 0.22), (0.6, 0.22), (1, 0) and u = 0.8, the last pair matches, the
        // fraction is 0.2 / 0.4 = 0.5 and the result is 0.11. Two keys at the same time would risk
        // a division by zero.
        if (u <= k->first)
            return lerp(prev->second, k->second, (u - prev->first) / (k->first - prev->first));
        prev = k;
    }
    return prev->second;
}

QRectF centred(const QPointF& centre, const QSizeF& size)
{
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

// The corner follows the shorter side but stays at 3 or more: a 100 × 20 target gives 3.6, a 10 ×
// 10 one gives 3 rather than 1.8.
double NotchFlight::endRadius(const QSizeF& target) { return std::max(0.18 * std::min(target.width(), target.height()), 3.0); }

FlightFrame NotchFlight::flyInAt(double t, const QRectF& from, double fromRadius, const QRectF& target)
{
    static const QEasingCurve squeeze = bezier(0.2, 0.8, 0.2, 1.0);
    static const QEasingCurve travel = bezier(0.45, 0, 0.55, 1);
    static const QEasingCurve shrink = bezier(0.35, 0, 0.25, 1);
    t = std::clamp(t, 0.0, flyInSeconds);
    const double travelSeconds = flyInSeconds - squeezeSeconds;
    const QPointF p = from.center();
    const QPointF c = target.center();
    // The squeeze ends at this size and the travel starts from it, so the size does not jump
    // between the two phases.
    const QSizeF squeezed = from.size() * 0.95;
    FlightFrame f;
    QPointF at = p;
    QSizeF size;
    if (t < squeezeSeconds) {
        const double u = squeeze.valueForProgress(t / squeezeSeconds);
        size = QSizeF(lerp(from.width(), squeezed.width(), u), lerp(from.height(), squeezed.height(), u));
    } else {
        const double u = (t - squeezeSeconds) / travelSeconds;
        // A lean towards the notch, then a swing in from below it.
        const QPointF c1(p.x() + 0.25 * (c.x() - p.x()), p.y() - 0.08 * (p.y() - c.y()));
        // The second control point shares the target's x, so the path arrives vertically. From (0,
        // 400) to (100, 0) the control points are (25, 368) and (100, 220).
        const QPointF c2(c.x(), c.y() + 0.55 * (p.y() - c.y()));
        const double s = travel.valueForProgress(u);
        const double r = 1 - s;
        // Cubic Bézier position: s = 0 gives the start centre and s = 1 the target centre. Size
        // uses its own easing below, so the two progress at different rates.
        at = r * r * r * p + 3 * r * r * s * c1 + 3 * r * s * s * c2 + s * s * s * c;
        const double k = shrink.valueForProgress(u);
        size = QSizeF(lerp(squeezed.width(), target.width(), k), lerp(squeezed.height(), target.height(), k));
    }
    f.rect = centred(at, size);
    const double u = t / flyInSeconds;
    f.radius = keyed(u, {{0, fromRadius}, {squeezeSeconds / flyInSeconds, 12}, {1, endRadius(target.size())}});
    f.opacity = t <= fadeStart ? 1 : std::max(0.0, 1 - (t - fadeStart) / (flyInSeconds - fadeStart));
    // Keys are fractions of the whole flight, so times in seconds are divided by its length; they
    // must stay in ascending order if that length changes.
    f.shadowOpacity = keyed(u, {{0, 0}, {0.2 / flyInSeconds, 0.28}, {0.548 / flyInSeconds, 0.28}, {1, 0}});
    return f;
}

FlightFrame NotchFlight::flyOutAt(double t, double duration, const FlightFrame& from, const QRectF& target)
{
    static const QEasingCurve curve = bezier(0.3, 0.6, 0.2, 1.0);
    // A zero duration counts as finished, which avoids the division and gives the end frame
    // straight away.
    const double u = duration > 0 ? std::clamp(t / duration, 0.0, 1.0) : 1;
    const double k = curve.valueForProgress(u);
    const QPointF at = from.rect.center() + (target.center() - from.rect.center()) * k;
    FlightFrame f;
    f.rect = centred(at, QSizeF(lerp(from.rect.width(), target.width(), k), lerp(from.rect.height(), target.height(), k)));
    f.radius = lerp(from.radius, 0, k);
    // Opacity is kept from the starting frame: a flight out that starts from a faded frame stays
    // faded.
    f.opacity = from.opacity;
    f.shadowOpacity = keyed(u, {{0, 0.22}, {0.6, 0.22}, {1, 0}});
    return f;
}

double NotchFlight::fadeAt(double t, double duration, double from)
{
    static const QEasingCurve easeOut = bezier(0, 0, 0.58, 1);
    const double u = duration > 0 ? std::clamp(t / duration, 0.0, 1.0) : 1;
    return from * (1 - easeOut.valueForProgress(u));
}

NotchFlight::NotchFlight(QObject* parent) : QObject(parent)
{
    m_ticker.setInterval(16);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &NotchFlight::tick);
}

NotchFlight::~NotchFlight() = default;

void NotchFlight::place(const QImage& picture, const QRectF& rect, double radius)
{
    // Comes first so that completions of an earlier flight cannot act on the new picture.
    bump();
    m_picture = picture;
    emit pictureChanged();
    setFrame({rect, radius, 1, 0});
}

void NotchFlight::bump()
{
    // Scheduled completions are not cancelled; they find a different number when they fire and
    // return.
    ++m_counter;
    m_kind = Kind::none;
    m_ticker.stop();
}

void NotchFlight::start(Kind kind, double duration)
{
    m_kind = kind;
    m_duration = duration;
    // The run is computed from this copy, not from m_frame, which changes with every tick.
    m_from = m_frame;
    m_clock.start();
    m_ticker.start();
}

void NotchFlight::flyIn(const QRectF& target, double early, std::function<void()> arrived)
{
    m_target = target;
    start(Kind::in, flyInSeconds);
    const quint64 flight = m_counter;
    QPointer<NotchFlight> self(this);
    TimeSource& clock = TimeSource::shared();
    // `early` is in seconds before the end: 0.1 calls back 100 ms ahead, and a value longer than
    // the flight gives a delay of 0. If the callback calls bump(), the completion below is dropped
    // and hideWanted is not emitted.
    clock.schedule(std::llround((flyInSeconds - std::clamp(early, 0.0, flyInSeconds)) * 1000),
                   [self, flight, arrived = std::move(arrived)] {
                       if (self && self->m_counter == flight && arrived)
                           arrived();
                   });
    clock.schedule(std::llround(flyInSeconds * 1000), [self, flight] {
        if (!self || self->m_counter != flight)
            return;
        // The last tick may fall short of the end, so the final frame is set here, before the kind
        // is cleared, because seek() ignores Kind::none. The signal goes last, so a slot that
        // starts another run does not have it stopped by these lines.
        self->seek(flyInSeconds);
        self->m_kind = Kind::none;
        self->m_ticker.stop();
        emit self->hideWanted();
    });
}

void NotchFlight::flyOut(const QRectF& target, double duration, std::function<void()> landed)
{
    m_target = target;
    // A negative duration becomes 0; the completion then seeks to 0 of 0, which flyOutAt() treats
    // as the end, so the picture still lands on the target.
    start(Kind::out, std::max(0.0, duration));
    const quint64 flight = m_counter;
    QPointer<NotchFlight> self(this);
    TimeSource::shared().schedule(std::llround(std::max(0.0, duration) * 1000), [self, flight, landed = std::move(landed)] {
        if (!self || self->m_counter != flight)
            return;
        self->seek(self->m_duration);
        self->m_kind = Kind::none;
        self->m_ticker.stop();
        if (landed)
            landed();
    });
}

void NotchFlight::fadeAway(double duration)
{
    // From what shows now: the running animation's frame at this moment.
    if (m_kind != Kind::none)
        tick();
    // Must follow the tick above, since start() copies m_frame and restarts the clock that tick()
    // reads.
    start(Kind::fade, std::max(0.0, duration));
    const quint64 flight = m_counter;
    QPointer<NotchFlight> self(this);
    TimeSource::shared().schedule(std::llround(std::max(0.0, duration) * 1000), [self, flight] {
        if (!self || self->m_counter != flight)
            return;
        self->seek(self->m_duration);
        self->m_kind = Kind::none;
        self->m_ticker.stop();
        emit self->hideWanted();
    });
}

void NotchFlight::seek(double seconds)
{
    switch (m_kind) {
    case Kind::none:
        return;
    case Kind::in:
        setFrame(flyInAt(seconds, m_from.rect, m_from.radius, m_target));
        return;
    case Kind::out:
        setFrame(flyOutAt(seconds, m_duration, m_from, m_target));
        return;
    case Kind::fade: {
        // Position, size and corner stay as they were; picture and shadow each fade from their own
        // starting opacity.
        FlightFrame f = m_from;
        f.opacity = fadeAt(seconds, m_duration, m_from.opacity);
        f.shadowOpacity = fadeAt(seconds, m_duration, m_from.shadowOpacity);
        setFrame(f);
        return;
    }
    }
}

void NotchFlight::tick()
{
    // The frames follow the wall clock and stop at the end; the completions end the run.
    seek(std::min(static_cast<double>(m_clock.nsecsElapsed()) / 1e9, m_duration));
}

void NotchFlight::setFrame(const FlightFrame& frame)
{
    m_frame = frame;
    emit frameChanged();
}

// --- The picture ------------------------------------------------------------------------------------------------

FlightPicture::FlightPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void FlightPicture::setPicture(const QImage& picture)
{
    m_picture = picture;
    emit changed();
    update();
}

void FlightPicture::setCornerRadius(double radius)
{
    // Setting the same radius again costs no signal and no repaint.
    if (radius == m_radius)
        return;
    m_radius = radius;
    emit changed();
    update();
}

void FlightPicture::paint(QPainter* painter)
{
    if (m_picture.isNull() || width() < 1 || height() < 1)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    const QRectF box(0, 0, width(), height());
    shape.addRoundedRect(box, m_radius, m_radius);
    painter->setClipPath(shape);
    // Filled with the aspect kept: the picture's middle, cut to the box's aspect.
    const QSizeF source = m_picture.size();
    // The larger ratio makes the picture cover the box. A 200 × 100 picture in a 100 × 100 box
    // gives max(0.5, 1) = 1, so a 100 × 100 piece is taken from x = 50, with 50 cut off each side.
    const double scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF cut(box.width() / scale, box.height() / scale);
    const QRectF from((source.width() - cut.width()) / 2, (source.height() - cut.height()) / 2, cut.width(), cut.height());
    painter->drawImage(box, m_picture, from);
}
