#include "ui/MivoMark.h"

#include "base/TimeSource.h"
#include "ui/Blur.h"
#include "ui/MivoMarkDots.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QQuickWindow>
#include <QTimeZone>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <tuple>

const QColor MivoMark::blue = QColor::fromRgbF(0.2f, 0.7176470588235294f, 0.996078431372549f);
const QColor MivoMark::dotInk = QColor::fromRgbF(0.16470588235294117f, 0.6509803921568628f, 0.9058823529411765f);

namespace {

struct Step {
    char kind;
    double v[6];
};

QPainterPath build(const Step* steps, std::size_t count)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (std::size_t i = 0; i < count; ++i) {
        const Step& st = steps[i];
        switch (st.kind) {
        case 'M': path.moveTo(st.v[0], st.v[1]); break;
        case 'L': path.lineTo(st.v[0], st.v[1]); break;
        case 'C': path.cubicTo(st.v[2], st.v[3], st.v[4], st.v[5], st.v[0], st.v[1]); break;
        case 'Z': path.closeSubpath(); break;
        }
    }
    return path;
}

    // Steps: M x y | L x y | C end.x end.y c1.x c1.y c2.x c2.y | Z
    static const Step notchSteps[] = {
        {'M', {888.471, 406.588}},
        {'C', {828.235, 466.823, 888.471, 439.855, 861.502, 466.823}},
        {'L', {195.765, 466.823}},
        {'C', {135.529, 406.588, 162.498, 466.823, 135.529, 439.855}},
        {'L', {135.529, 166.364}},
        {'C', {95.3725, 126.207, 135.529, 144.186, 117.551, 126.207}},
        {'L', {0, 126.207}},
        {'L', {0, -245.961}},
        {'C', {40.1569, -286.118, 0, -268.139, 17.9788, -286.118}},
        {'L', {1008.94, -286.118}},
        {'C', {1049.1, -245.961, 1031.12, -286.118, 1049.1, -268.139}},
        {'L', {1049.1, 126.207}},
        {'L', {928.627, 126.207}},
        {'C', {888.471, 166.364, 906.449, 126.207, 888.471, 144.186}},
        {'Z', {}},
    };
    // Steps: M x y | L x y | C end.x end.y c1.x c1.y c2.x c2.y | Z
    static const Step micSteps[] = {
        {'M', {410.067, 352.157}},
        {'C', {413.083, 353.306, 411.198, 352.157, 412.283, 352.57}},
        {'C', {414.333, 356.078, 413.883, 354.041, 414.333, 355.038}},
        {'L', {414.333, 363.921}},
        {'C', {403.308, 390.231, 414.333, 373.643, 410.404, 383.021}},
        {'C', {375.933, 402.938, 396.213, 397.44, 386.457, 401.966}},
        {'L', {375.933, 418.823}},
        {'L', {401.533, 418.823}},
        {'C', {404.55, 419.972, 402.665, 418.823, 403.75, 419.237}},
        {'C', {405.8, 422.745, 405.35, 420.708, 405.8, 421.705}},
        {'C', {404.55, 425.518, 405.8, 423.785, 405.35, 424.782}},
        {'C', {401.533, 426.666, 403.75, 426.253, 402.665, 426.666}},
        {'L', {341.8, 426.666}},
        {'C', {338.783, 425.518, 340.668, 426.666, 339.583, 426.253}},
        {'C', {337.533, 422.745, 337.983, 424.782, 337.533, 423.785}},
        {'C', {338.783, 419.972, 337.533, 421.705, 337.983, 420.708}},
        {'C', {341.8, 418.823, 339.583, 419.237, 340.668, 418.823}},
        {'L', {367.4, 418.823}},
        {'L', {367.4, 402.938}},
        {'C', {340.025, 390.231, 356.877, 401.966, 347.12, 397.44}},
        {'C', {329.0, 363.921, 332.93, 383.021, 329.0, 373.643}},
        {'L', {329.0, 356.078}},
        {'C', {330.25, 353.306, 329.0, 355.038, 329.45, 354.041}},
        {'C', {333.267, 352.157, 331.05, 352.57, 332.135, 352.157}},
        {'C', {336.283, 353.306, 334.398, 352.157, 335.483, 352.57}},
        {'C', {337.533, 356.078, 337.083, 354.041, 337.533, 355.038}},
        {'L', {337.533, 363.921}},
        {'C', {347.533, 386.103, 337.533, 372.242, 341.132, 380.219}},
        {'C', {371.667, 395.294, 353.935, 391.986, 362.614, 395.294}},
        {'C', {395.8, 386.103, 380.719, 395.294, 389.399, 391.986}},
        {'C', {405.8, 363.921, 402.201, 380.219, 405.8, 372.242}},
        {'L', {405.8, 356.078}},
        {'C', {407.05, 353.306, 405.8, 355.038, 406.25, 354.041}},
        {'C', {410.067, 352.157, 407.85, 352.57, 408.935, 352.157}},
        {'Z', {}},
        {'M', {371.667, 301.176}},
        {'C', {389.767, 308.07, 378.456, 301.176, 384.966, 303.657}},
        {'C', {397.267, 324.706, 394.568, 312.482, 397.267, 318.465}},
        {'L', {397.267, 363.921}},
        {'C', {389.767, 380.557, 397.267, 370.162, 394.568, 376.145}},
        {'C', {371.667, 387.451, 384.966, 384.97, 378.456, 387.451}},
        {'C', {353.567, 380.557, 364.877, 387.451, 358.368, 384.97}},
        {'C', {346.067, 363.921, 348.766, 376.145, 346.067, 370.162}},
        {'L', {346.067, 324.706}},
        {'C', {353.567, 308.07, 346.067, 318.465, 348.766, 312.482}},
        {'C', {371.667, 301.176, 358.368, 303.657, 364.877, 301.176}},
        {'Z', {}},
    };


constexpr double tileRadius = 200.784;
constexpr double eyeDiameter = 180.706;
const QPointF leftEye(371.45, 326.27);
const QPointF rightEye(657.47, 326.27);
const QPointF micAnchor(371.67, 364.0);
constexpr double pupilDiameter = 80.31;
// Two rectangles inside the notch in place (design units): its middle between the two sides down to where its
// lower corners start, and its foot between those corners down to its lowest edge. The notch is opaque there.
const QRectF notchMiddle(QPointF(135.529, -286.118), QPointF(888.471, 406.588));
const QRectF notchFoot(QPointF(195.765, 406.588), QPointF(828.235, 466.823));

QPainterPath circle(QPointF centre, double diameter)
{
    QPainterPath p;
    p.addEllipse(centre, diameter / 2, diameter / 2);
    return p;
}

QPainterPath tilePath(double size, double s, QPointF offset = {})
{
    QPainterPath p;
    p.addRoundedRect(QRectF(offset, QSizeF(size, size)), tileRadius * s, tileRadius * s);
    return p;
}

QImage layer(double size, double scale)
{
    const int px = int(std::ceil(size * scale));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The layers of a mark that do not change with the frame time (the tile's mask, the blurred shadows), made once
// for each size, pixel scale and notch lift: a live mark redraws 30 times a second, and blurring them again each
// frame was most of its cost. A few entries are kept (a notch sliding in asks for a new lift every frame, so old
// entries go first); QImage is shared on copy, so a caller's copy stays valid after its entry is dropped.
// Any thread may draw a mark, hence the lock.
class LayerCache {
public:
    enum class Kind { tileMask, notchShadow, innerShadow, dottedTile };

    QImage get(Kind kind, double size, double scale, double lift, const std::function<QImage()>& make)
    {
        const Key key{kind, size, scale, lift};
        {
            const std::lock_guard lock(m_mutex);
            for (const auto& [k, image] : m_entries)
                if (k == key)
                    return image;
        }
        QImage made = make();
        const std::lock_guard lock(m_mutex);
        m_entries.emplace_front(key, made);
        if (m_entries.size() > capacity)
            m_entries.pop_back();
        return made;
    }

    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    using Key = std::tuple<Kind, double, double, double>;
    static constexpr std::size_t capacity = 12;
    std::mutex m_mutex;
    std::deque<std::pair<Key, QImage>> m_entries;
};

LayerCache& layers()
{
    static LayerCache cache;
    return cache;
}

// The eyes' inner parts cut by their eyeballs (the microphone by the left one, the pupil by the right one): the
// cut is a costly path operation and its inputs (the size, the microphone's pulse, the look) rarely change between
// frames, so the last result of each is kept. Any thread may draw a mark, hence the lock.
class CutCache {
public:
    QPainterPath get(int which, double size, QPointF input, const std::function<QPainterPath()>& make)
    {
        Entry& e = m_entries[which];
        {
            const std::lock_guard lock(m_mutex);
            if (e.valid && e.size == size && e.input == input)
                return e.path;
        }
        QPainterPath made = make();
        const std::lock_guard lock(m_mutex);
        e = {true, size, input, made};
        return made;
    }

    void clear()
    {
        const std::lock_guard lock(m_mutex);
        for (Entry& e : m_entries)
            e.valid = false;
    }

private:
    struct Entry {
        bool valid = false;
        double size = 0;
        QPointF input;
        QPainterPath path;
    };
    std::mutex m_mutex;
    Entry m_entries[2];
};

CutCache& cuts()
{
    static CutCache cache;
    return cache;
}

// Keeps only what lies inside the tile (antialiased edge).
void maskToTile(QImage& image, double size, double s, double scale)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QImage mask = layers().get(LayerCache::Kind::tileMask, size, scale, 0, [&] {
        QImage made = layer(size, scale);
        QPainter m(&made);
        m.setRenderHint(QPainter::Antialiasing);
        m.scale(scale, scale);
        m.fillPath(tilePath(size, s), Qt::black);
        return made;
    });
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
}

} // namespace

MivoMark::MivoMark(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &MivoMark::changed, this, [this] {
        updateClock();
        update();
    });
    connect(Theme::shared(), &Theme::previewModeChanged, this, &MivoMark::updateClock);
    connect(Theme::shared(), &Theme::reduceMotionChanged, this, &MivoMark::updateClock);
}

MivoMark::~MivoMark()
{
    if (m_timer)
        TimeSource::shared().cancel(m_timer);
}

void MivoMark::setNotch(double v)
{
    if (v == m_notch)
        return;
    m_notch = v;
    emit changed();
}

void MivoMark::setEyes(double v)
{
    if (v == m_eyes)
        return;
    m_eyes = v;
    emit changed();
}

void MivoMark::setLook(QPointF v)
{
    if (v == m_look)
        return;
    m_look = v;
    emit changed();
}

void MivoMark::setListening(bool v)
{
    if (v == m_listening)
        return;
    m_listening = v;
    emit changed();
}

void MivoMark::setAlive(bool v)
{
    if (v == m_alive)
        return;
    m_alive = v;
    emit changed();
}

bool MivoMark::still() const
{
    return Theme::shared()->previewMode() || Theme::shared()->reduceMotion();
}

void MivoMark::updateClock()
{
    const bool wanted = m_alive && !still();
    if (wanted == (m_timer != 0))
        return;
    if (wanted) {
        // At most 30 redraws a second; the frame time is read when painting.
        m_timer = TimeSource::shared().repeat(33, [this] { update(); });
    } else {
        TimeSource::shared().cancel(m_timer);
        m_timer = 0;
        update();
    }
    emit runningChanged();
}

QPainterPath MivoMark::notchPath()
{
    return build(notchSteps, std::size(notchSteps));
}

QPainterPath MivoMark::micPath()
{
    return build(micSteps, std::size(micSteps));
}

double MivoMark::referenceSeconds(const QDateTime& moment)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(moment)) / 1000.0;
}

double MivoMark::blinkFactor(double t)
{
    double g = std::fmod(t, 4.1);
    if (g < 0)
        g += 4.1;
    if (g < 0.07)
        return 1.0 - 0.9 * g / 0.07;
    if (g < 0.17)
        return 0.1 + 0.9 * (g - 0.07) / 0.1;
    return 1.0;
}

QPointF MivoMark::eyeScale(double eyes, bool alive, double t)
{
    double h = std::max(eyes, 0.08);
    if (eyes >= 1 && alive)
        h = eyes * blinkFactor(t);
    const double w = std::min(std::max(eyes, 0.01), 1.0);
    return {w, h};
}

double MivoMark::micPulse(bool listening, double t)
{
    return listening ? 1.0 + 0.06 * std::sin(6.0 * t) : 1.0;
}

double MivoMark::waveFactor(double x, double y, double t, bool animated)
{
    return animated ? 1.0 + 0.18 * std::sin(x / 140.0 - 1.6 * t + y / 300.0) : 1.0;
}

QPointF MivoMark::pupilCentre(QPointF look)
{
    return {657.157 + 32.0 * look.x(), 326.157 + 28.0 * look.y()};
}

void MivoMark::draw(QPainter& painter, const Params& params, double t, double scale)
{
    const double size = params.size;
    if (size <= 0)
        return;
    const double s = size * 0.0009765625;
    const bool animated = params.alive && !params.still;
    const double lift = -(1.0 - params.notch) * 520.0 * s;
    QTransform design;
    design.scale(s, s);

    QImage stack = layer(size, scale);
    {
        QPainter p(&stack);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);

        // Tile and dots.
        p.save();
        p.resetTransform();
        p.drawImage(0, 0, dottedTile(size, t, animated, scale, lift == 0));
        p.restore();

        // Notch with its hard grey copy and the soft shadow of both.
        const QPainterPath notch = design.map(notchPath());
        const QPainterPath copy = notch.translated(0, 15.06 * s);
        {
            const QImage shadow = layers().get(LayerCache::Kind::notchShadow, size, scale, lift, [&] {
                QImage made = layer(size, scale);
                {
                    QPainter sp(&made);
                    sp.setRenderHint(QPainter::Antialiasing);
                    sp.scale(scale, scale);
                    sp.translate(0, lift + 20.08 * s);
                    sp.fillPath(notch.united(copy), QColor(0, 0, 0, 51));
                }
                Blur::gaussian(made, 10.04 * s * 0.5 * scale);
                return made;
            });
            p.save();
            p.resetTransform();
            p.drawImage(0, 0, shadow);
            p.restore();
        }
        p.fillPath(copy.translated(0, lift), QColor::fromRgbF(0.165f, 0.165f, 0.165f));
        p.fillPath(notch.translated(0, lift), Qt::black);

        const QPointF eye = eyeScale(params.eyes, params.alive, t);
        const double pulse = micPulse(params.listening, t);

        auto eyeTransform = [&](QPointF centre) {
            QTransform tr;
            tr.translate(0, lift);
            tr.translate(centre.x() * s, centre.y() * s);
            tr.scale(eye.x(), eye.y());
            tr.translate(-centre.x() * s, -centre.y() * s);
            return tr;
        };

        // Left eye: eyeball and microphone, the microphone cut by the eyeball.
        {
            const QPainterPath ball = circle(leftEye * s, eyeDiameter * s);
            QTransform micTr;
            micTr.translate(micAnchor.x() * s, micAnchor.y() * s);
            micTr.scale(pulse, pulse);
            micTr.translate(-micAnchor.x() * s, -micAnchor.y() * s);
            const QPainterPath mic = cuts().get(0, size, QPointF(pulse, 0), [&] {
                return micTr.map(design.map(micPath())).intersected(ball);
            });
            const QTransform tr = eyeTransform(leftEye);
            p.fillPath(tr.map(ball), Qt::white);
            p.fillPath(tr.map(mic), Qt::black);
        }
        // Right eye: eyeball and pupil, the pupil cut by the eyeball.
        {
            const QPainterPath ball = circle(rightEye * s, eyeDiameter * s);
            const QPainterPath pupil = cuts().get(1, size, params.look, [&] {
                return circle(pupilCentre(params.look) * s, pupilDiameter * s).intersected(ball);
            });
            const QTransform tr = eyeTransform(rightEye);
            p.fillPath(tr.map(ball), Qt::white);
            p.fillPath(tr.map(pupil), Qt::black);
        }
    }
    maskToTile(stack, size, s, scale);

    // Inner shadow along the bottom and the left side.
    {
        const QImage inner = layers().get(LayerCache::Kind::innerShadow, size, scale, 0, [&] {
            QImage made = layer(size, scale);
            {
                QPainter ip(&made);
                ip.setRenderHint(QPainter::Antialiasing);
                ip.scale(scale, scale);
                ip.fillRect(QRectF(0, 0, size, size), QColor(0, 0, 0, 64));
                ip.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                ip.fillPath(tilePath(size, s, QPointF(5 * s, -20 * s)), Qt::black);
            }
            Blur::gaussian(made, 10 * s * 0.5 * scale);
            maskToTile(made, size, s, scale);
            return made;
        });
        QPainter p(&stack);
        p.drawImage(0, 0, inner);
    }

    painter.drawImage(QRectF(0, 0, size, size), stack);
}

void MivoMark::dropKeptLayers()
{
    layers().clear();
    cuts().clear();
}

QImage MivoMark::dottedTile(double size, double t, bool animated, double scale, bool notchIn)
{
    const double s = size * 0.0009765625;
    const auto make = [&] {
        QImage tile = layer(size, scale);
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(0, 0, size, size), blue);
        p.setBrush(dotInk);
        // Dots that touch no pixel of the mark are left out: the outer columns lie off the tile at every size, and
        // with the notch in place its opaque middle covers the top rows' middle. A dot is left out only when every
        // pixel it could touch (its box and a pixel more on each side) lies inside the image's bounds or the
        // notch's straight-sided middle, so the mark's pixels stay the same.
        const double margin = 1.0 / (s * scale); // a pixel, in design units
        const double extent = double(tile.width()) / scale / s;
        const auto hidden = [&](double x, double y, double r) {
            const double reach = r + margin;
            if (x + r <= 0 || x - r >= extent || y + r <= 0 || y - r >= extent)
                return true;
            if (!notchIn)
                return false;
            const auto inside = [&](double left, double top, double right, double bottom) {
                return x - reach >= left && x + reach <= right && y - reach >= top && y + reach <= bottom;
            };
            return inside(notchMiddle.left(), notchMiddle.top(), notchMiddle.right(), notchMiddle.bottom()) ||
                   inside(notchFoot.left(), notchFoot.top(), notchFoot.right(), notchFoot.bottom());
        };
        for (const auto& d : MivoMarkDots::table) {
            const double grow = waveFactor(d.x, d.y, t, animated);
            if (hidden(d.x, d.y, d.r * grow))
                continue;
            const double r = s * d.r * grow;
            p.drawEllipse(QPointF(s * d.x, s * d.y), r, r);
        }
        return tile;
    };
    // Still dots do not change with the frame time: the dotted tile is made once per size and scale.
    return animated ? make() : layers().get(LayerCache::Kind::dottedTile, size, scale, notchIn ? 1 : 0, make);
}

QImage MivoMark::image(const Params& params, double t, double scale)
{
    QImage out = layer(params.size, scale);
    QPainter p(&out);
    p.scale(scale, scale);
    draw(p, params, t, scale);
    return out;
}

void MivoMark::paint(QPainter* painter)
{
    Params params;
    params.size = std::min(width(), height());
    params.notch = m_notch;
    params.eyes = m_eyes;
    params.look = m_look;
    params.listening = m_listening;
    params.alive = m_alive;
    params.still = still();
    const double t = params.still ? 0.0 : referenceSeconds(TimeSource::shared().now());
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    painter->save();
    painter->translate((width() - params.size) / 2, (height() - params.size) / 2);
    draw(*painter, params, t, scale);
    painter->restore();
}
