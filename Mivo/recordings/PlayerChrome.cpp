/*
 * Decides when a movie player's controls are visible and supplies the texts, fractions and speed
 * list its views draw. Visibility is computed from the playing, hovering, idle and scrub state.
 * Each method that changes one of these notes showControls() first and hands the old value to
 * announce, which emits only when the result flipped. The play, hover and idle setters also
 * restart the idle wait; the static helpers at the end use no state.
 */
#include "recordings/PlayerChrome.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

PlayerChrome::PlayerChrome(QObject* parent) : QObject(parent) {}

PlayerChrome::~PlayerChrome()
{
    // The scheduled callback captures this, so it must not outlive the object.
    TimeSource::shared().cancel(m_wait);
}

bool PlayerChrome::showControls() const
{
    // Paused controls stay visible. While playing they need a pointer that is not idle, or a
    // scrub, which keeps them up even when the drag leaves the player.
    return !m_playing || (m_hovering && !m_idle) || m_scrub.has_value();
}

void PlayerChrome::announce(bool shownBefore)
{
    if (showControls() != shownBefore)
        emit showControlsChanged();
}

void PlayerChrome::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    const bool shown = showControls();
    m_playing = playing;
    emit playingChanged();
    announce(shown);
    restartWait();
}

void PlayerChrome::setDuration(double seconds)
{
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged();
}

void PlayerChrome::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    const bool shown = showControls();
    m_hovering = hovering;
    emit hoveringChanged();
    announce(shown);
    restartWait();
}

void PlayerChrome::setIdle(bool idle)
{
    if (m_idle == idle)
        return;
    const bool shown = showControls();
    m_idle = idle;
    emit idleChanged();
    announce(shown);
    restartWait();
}

void PlayerChrome::restartWait()
{
    TimeSource& time = TimeSource::shared();
    time.cancel(m_wait);
    m_wait = 0;
    // Only visible hover controls over a playing movie need hiding, so in other states no wait
    // runs.
    if (!(m_hovering && !m_idle && m_playing))
        return;
    m_wait = time.schedule(kIdleMs, [this] {
        // Forgotten before setIdle, which calls restartWait and would otherwise cancel a wait that
        // has already fired.
        m_wait = 0;
        setIdle(true);
    });
}

void PlayerChrome::pointerMoved()
{
    setHovering(true);
    // m_idle survives pointerLeft, so a returning pointer has to clear it before the controls
    // show; clearing it also starts a new wait.
    setIdle(false);
}

void PlayerChrome::pointerAt(double x, double y)
{
    const QPointF place(x, y);
    // A repeated report of the same place is no movement and does not wake idle controls.
    if (m_pointer == place && m_hovering)
        return;
    m_pointer = place;
    pointerMoved();
}

void PlayerChrome::pointerLeft()
{
    m_pointer.reset();
    setHovering(false);
}

void PlayerChrome::scrubAt(double x, double width)
{
    const bool shown = showControls();
    const double seconds = m_duration * pointerFraction(x, width);
    if (m_scrub == seconds)
        return;
    m_scrub = seconds;
    emit scrubChanged();
    announce(shown);
}

double PlayerChrome::release(double x, double width)
{
    const bool shown = showControls();
    if (m_scrub) {
        m_scrub.reset();
        emit scrubChanged();
        announce(shown);
    }
    // Computed from the release point and not from m_scrub, so a click without a drag gives a
    // position too.
    return m_duration * pointerFraction(x, width);
}

QString PlayerChrome::clock(double seconds)
{
    // Fractions are cut, not rounded: 65.9 gives 1:05 and 3725 gives 1:02:05. NaN, infinite and
    // negative times give 0:00.
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    if (whole < 3600)
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
}

QString PlayerChrome::speedLabel(double rate)
{
    // Whole speeds lose their decimals and others use the shortest exact form: 1× and 1.25×.
    const QString number = rate == std::floor(rate) ? QString::number(static_cast<long long>(rate))
                                                    : QString::number(rate, 'g', QLocale::FloatingPointShortest);
    return number + QChar(0x00D7);
}

double PlayerChrome::progress(double shown, double duration)
{
    // The lower bound avoids dividing by zero while the length is 0; 30 of 120 gives 0.25.
    const double length = std::max(duration, 0.001);
    const double fraction = shown / length;
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

double PlayerChrome::pointerFraction(double x, double width)
{
    // A bar not yet laid out may have no width, so x is then taken undivided. The clamp keeps
    // drags beyond either end at 0 or 1.
    const double fraction = width > 1 ? x / width : x;
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

QString PlayerChrome::captionMarkup(const QString& name, bool mine, const QString& text)
{
    // The user's side in blue (156, 194, 255), the other side in pink (255, 184, 218).
    const QString colour = mine ? QStringLiteral("#9cc2ff") : QStringLiteral("#ffb8da");
    // The three-argument arg() fills all places in one pass, so a "%1" inside a name or text stays
    // as typed. Escaping keeps their "<" and "&" from being read as markup.
    return QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>&nbsp;&nbsp;%3")
        .arg(colour, name.toHtmlEscaped(), text.toHtmlEscaped());
}

double PlayerChrome::visibleFraction(const QRectF& item, const QRectF& viewport)
{
    const double area = item.width() * item.height();
    // Written as a negation so that a NaN area also gives 0.
    if (!(area > 0))
        return 0;
    const QRectF inside = item.intersected(viewport);
    return std::clamp(inside.width() * inside.height() / area, 0.0, 1.0);
}

QList<double> PlayerChrome::speeds()
{
    return {1.0, 1.25, 1.5, 2.0};
}

QVariantList PlayerChrome::speedMenu(double rate)
{
    QVariantList entries;
    // A rate that matches none of the speeds, such as 1.1, leaves every entry unchecked.
    for (double speed : speeds())
        entries.push_back(QVariantMap{{QStringLiteral("text"), speedLabel(speed)},
                                      {QStringLiteral("checked"), std::abs(speed - rate) < 1e-6}});
    return entries;
}
