/*
 * Holds the state of the setup tour and tells its views when that state changes. Most setters
 * compare first and signal only on a real change, and related values share one signal, so a view
 * reads them again together. The current stop is also written to the user defaults, from which
 * `restore` picks it up; the rest lives in memory. Chapter count and last stop are worked out on
 * reading from the stop and the tray's state, and `reset` and `clearStage` go through the setters
 * to put things back.
 */
#include "tour/SetupTour.h"

#include "library/MeetingStore.h"
#include "platform/StatusNotifierItem.h"
#include "platform/UserDefaults.h"

#include <cmath>

namespace {

// Rectangles that differ by less than half a point in each of x, y, width and height count as the same.
bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // Compared with the rectangle last stored, so slow drift is not lost: from x = 10, moves to
    // 10.2 and 10.4 are ignored, and 10.6 is taken.
    return std::abs(a->x() - b->x()) < 0.5 && std::abs(a->y() - b->y()) < 0.5 &&
           std::abs(a->width() - b->width()) < 0.5 && std::abs(a->height() - b->height()) < 0.5;
}

// The constant exists to make the call run during static initialisation. `stopKey` is an inline
// variable defined earlier, in the header, and so is already constructed.
[[maybe_unused]] const bool setupTourKeysDeclared = StoredKeys::declare({SetupTour::stopKey});
} // namespace

SetupTour::SetupTour(UserDefaults* defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    // Signal to signal: no chapter value is stored here, so it is enough to have the views read
    // again. The stop itself does not move when the tray comes or goes.
    connect(&TrayPresence::shared(), &TrayPresence::shownChanged, this, &SetupTour::chapterChanged);
}

void SetupTour::setStop(std::optional<TourStop> stop)
{
    // Comes before the check for a change: when `restore` finds an unusable value, `m_stop` may be
    // none already, and the bad entry still has to be removed.
    if (!MeetingStore::previewMode && m_defaults) {
        if (stop)
            m_defaults->setValue(stopKey, Tour::raw(*stop));
        else
            m_defaults->remove(stopKey);
    }
    if (m_stop == stop)
        return;
    // Set before the signals so that their receivers read the new stop. `practiceChanged` belongs
    // here because `practicedHere` asks about the current stop.
    m_stop = stop;
    emit stopChanged();
    emit chapterChanged();
    emit practiceChanged();
}

int SetupTour::chapterCount() const
{
    if (!m_stop)
        return 0;
    const bool tray = TrayPresence::shared().shown();
    // The extra 1 counts a shown stop that the tour would skip: with 3 visited stops in the
    // chapter the count is 4.
    return int(Tour::stops(Tour::chapter(*m_stop), tray).size()) + (Tour::visits(*m_stop, tray) ? 0 : 1);
}

bool SetupTour::lastStop() const { return m_stop && !Tour::after(*m_stop, TrayPresence::shared().shown()); }

void SetupTour::markPracticed(TourStop stop, const QString& result)
{
    // Repeating a stop adds nothing to the set, but the result line is replaced and the signal
    // sent again. There is one result line for all stops.
    m_practiced.insert(int(stop));
    m_result = result;
    emit practiceChanged();
}

void SetupTour::clearPractice()
{
    if (m_practiced.isEmpty() && !m_result)
        return;
    m_practiced.clear();
    m_result.reset();
    emit practiceChanged();
}

int SetupTour::nextVisit()
{
    // Not compared or reset, so every call gives a new number, starting with 1.
    ++m_visit;
    emit visitChanged();
    return m_visit;
}

void SetupTour::setCallProgress(double progress, double glideSeconds)
{
    // The glide counts too: the same progress with another glide time is a change, and one signal
    // covers both.
    if (m_callProgress == progress && m_progressGlide == glideSeconds)
        return;
    m_callProgress = progress;
    m_progressGlide = glideSeconds;
    emit callProgressChanged();
}

void SetupTour::setCallPaused(bool paused)
{
    if (m_callPaused == paused)
        return;
    m_callPaused = paused;
    emit callPausedChanged();
}

void SetupTour::setCardWaiting(bool waiting)
{
    if (m_cardWaiting == waiting)
        return;
    m_cardWaiting = waiting;
    emit cardWaitingChanged();
}

void SetupTour::setHole(const std::optional<QRectF>& hole)
{
    if (sameRect(m_hole, hole))
        return;
    m_hole = hole;
    emit layerChanged();
}

void SetupTour::setCardAnchor(const std::optional<QRectF>& anchor)
{
    if (sameRect(m_cardAnchor, anchor))
        return;
    m_cardAnchor = anchor;
    emit layerChanged();
}

void SetupTour::setDims(bool dims)
{
    if (m_dims == dims)
        return;
    m_dims = dims;
    emit layerChanged();
}

void SetupTour::setUsesFallback(bool fallback)
{
    if (m_usesFallback == fallback)
        return;
    m_usesFallback = fallback;
    emit layerChanged();
}

void SetupTour::setReplayOnly(bool replay)
{
    if (m_replayOnly == replay)
        return;
    m_replayOnly = replay;
    emit replayOnlyChanged();
}

void SetupTour::setBeatLine(const std::optional<QString>& line)
{
    if (m_beatLine == line)
        return;
    m_beatLine = line;
    emit stageChanged();
}

void SetupTour::setCursorPoint(const std::optional<QPointF>& point)
{
    if (m_cursorPoint == point)
        return;
    m_cursorPoint = point;
    emit stageChanged();
}

void SetupTour::setCursorShown(bool shown)
{
    if (m_cursorShown == shown)
        return;
    m_cursorShown = shown;
    emit stageChanged();
}

void SetupTour::press()
{
    // A counter rather than a flag, so that two presses in a row are two changes a view can
    // notice.
    ++m_cursorPresses;
    emit stageChanged();
}

void SetupTour::setKeycaps(const std::optional<QStringList>& caps)
{
    if (m_keycaps == caps)
        return;
    m_keycaps = caps;
    emit stageChanged();
}

void SetupTour::setInk(const QList<WhiteboardState::Stroke>& ink)
{
    m_ink = ink;
    // One fraction a stroke, starting undrawn; `setInkDrawn` relies on the two lists having the
    // same length.
    m_inkDrawn = QList<double>(ink.size(), 0.0);
    emit inkChanged();
}

void SetupTour::setInkDrawn(int index, double fraction)
{
    // An index left over from ink that has since been cleared or replaced by fewer strokes is
    // ignored.
    if (index < 0 || index >= m_inkDrawn.size() || m_inkDrawn[index] == fraction)
        return;
    m_inkDrawn[index] = fraction;
    emit inkChanged();
}

void SetupTour::restore()
{
    const QVariant stored = m_defaults->value(stopKey);
    std::optional<TourStop> stop;
    // Only a whole number counts; other text, a fraction or anything else is the start card. The settings file
    // gives numbers back as their text.
    const int type = stored.typeId();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        stop = Tour::stopFromRaw(stored.toLongLong());
    } else if (type == QMetaType::QString) {
        bool whole = false;
        // "3" is accepted, while "3.5" and an empty text leave `whole` false.
        const qint64 number = stored.toString().toLongLong(&whole);
        if (whole)
            stop = Tour::stopFromRaw(number);
    }
    // A stop the tour does not visit here (the tray's, stored where a tray host showed the item) would show a card
    // pointing at nothing: the tour takes up again at the last stop before it that it visits.
    while (stop && !Tour::visits(*stop, TrayPresence::shared().shown()))
        stop = Tour::stopFromRaw(Tour::raw(*stop) - 1);
    // The loop steps down one number at a time and ends at a visited stop or, below 0, at none.
    // `setStop` writes the outcome back, so the skipped stop is no longer the stored one.
    setStop(stop);
    clearPractice();
}

void SetupTour::reset()
{
    // Also removes the stored stop outside preview mode, so a later `restore` gives the start
    // card.
    setStop(std::nullopt);
    clearPractice();
    setHole(std::nullopt);
    setCardAnchor(std::nullopt);
    // The default glide of 0 makes the progress jump back instead of running backwards.
    setCallProgress(0);
    setCallPaused(false);
    setCardWaiting(false);
    pendingStop.reset();
    hasPending = false;
    clearStage();
}

void SetupTour::clearStage()
{
    setBeatLine(std::nullopt);
    // Hidden before its point is taken away: without a point the property reads (0, 0), and a view
    // would be told of a shown pointer in the corner.
    setCursorShown(false);
    setCursorPoint(std::nullopt);
    setKeycaps(std::nullopt);
    // `setInk` with an empty list would signal even when there was no ink to clear.
    if (!m_ink.isEmpty() || !m_inkDrawn.isEmpty()) {
        m_ink.clear();
        m_inkDrawn.clear();
        emit inkChanged();
    }
}

QString SetupTour::chapterLabel() const
{
    if (!m_stop)
        return {};
    // The numbers are filled in before the title is joined on, so a percent sign in a title would
    // not be taken for a placeholder.
    return Tour::chapterTitle(Tour::chapter(*m_stop)) + QStringLiteral(" · %1 of %2").arg(Tour::number(*m_stop)).arg(chapterCount());
}

QVariantList SetupTour::practiceCaps() const
{
    QVariantList list;
    if (m_stop)
        for (TourKey key : Tour::keys(*m_stop))
            list.append(QVariant(Tour::keyCaps(key)));
    return list;
}

QVariantList SetupTour::inkStrokes() const
{
    QVariantList list;
    for (int i = 0; i < m_ink.size(); ++i) {
        const WhiteboardState::Stroke& s = m_ink[i];
        QVariantList points;
        // Two numbers a point: x and y follow each other in one flat list.
        points.reserve(s.points.size() * 2);
        for (const QPointF& p : s.points)
            points << p.x() << p.y();
        list.append(QVariantMap{{QStringLiteral("points"), points},
                                {QStringLiteral("color"), s.color},
                                {QStringLiteral("width"), s.width},
                                {QStringLiteral("marker"), s.marker},
                                {QStringLiteral("drawn"), i < m_inkDrawn.size() ? m_inkDrawn[i] : 0.0}});
    }
    return list;
}
