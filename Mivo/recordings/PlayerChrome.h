#pragma once
// What one movie player view keeps of its own besides its playback model: whether the pointer is over it, the
// position under the pointer while the position bar is dragged, and whether the pointer has rested long enough
// over a playing movie to hide the controls; with the rules that follow from them and the texts of its controls.
//
// While the movie plays, the controls show when the pointer enters or moves after they were hidden and hide
// 2.2 s after they appeared (a movement while they show does not restart the count); paused, or while the bar
// is dragged, they stay; with the pointer outside a playing player they are hidden.
//
// Basic usage (MeetingPlayer.qml):
//
//     PlayerChrome { id: chrome; playing: playback.isPlaying; duration: playback.duration }
//     HoverHandler { onPointChanged: chrome.pointerMoved(); onHoveredChanged: if (!hovered) chrome.pointerLeft() }
//     // the bar: chrome.scrubAt(x, width) while dragging, playback.seek(chrome.release(x, width), playback.isPlaying)
//
// Thread rule: main thread only; its wait runs on the shared time source.
#include "base/TimeSource.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PlayerChrome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool hovering READ hovering NOTIFY hoveringChanged)
    Q_PROPERTY(bool idle READ idle NOTIFY idleChanged)
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY scrubChanged)
    Q_PROPERTY(double scrub READ scrubSeconds NOTIFY scrubChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)

public:
    // How long the pointer rests over a playing movie before the controls hide.
    static constexpr qint64 kIdleMs = 2200;

    explicit PlayerChrome(QObject* parent = nullptr);
    ~PlayerChrome() override;

    [[nodiscard]] bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    [[nodiscard]] double duration() const { return m_duration; }
    void setDuration(double seconds);
    [[nodiscard]] bool hovering() const { return m_hovering; }
    [[nodiscard]] bool idle() const { return m_idle; }
    [[nodiscard]] bool scrubbing() const { return m_scrub.has_value(); }
    [[nodiscard]] const std::optional<double>& scrub() const { return m_scrub; }
    [[nodiscard]] double scrubSeconds() const { return m_scrub.value_or(0); }
    // Paused, or the pointer moved over it lately, or the bar is being dragged.
    [[nodiscard]] bool showControls() const;

    // The pointer moved over the player (or entered it).
    Q_INVOKABLE void pointerMoved();
    // The pointer is at (x, y) over the player: a movement only when the place is another one (the window repeats
    // the pointer's place whenever the picture under it changes).
    Q_INVOKABLE void pointerAt(double x, double y);
    Q_INVOKABLE void pointerLeft();
    // Dragging the position bar: the pointer at `x` of a bar `width` wide; the position under it is shown.
    Q_INVOKABLE void scrubAt(double x, double width);
    // The drag ended at `x`: the drag is over and the answer is the position to seek to.
    Q_INVOKABLE double release(double x, double width);

    // "m:ss", or "h:mm:ss" from an hour on; a negative or non-finite value reads 0:00.
    Q_INVOKABLE static QString clock(double seconds);
    // The speed as "1×", "1.25×", "1.5×", "2×".
    Q_INVOKABLE static QString speedLabel(double rate);
    // The part of the bar filled: `shown` over the length (at least 0.001 s), within 0…1.
    Q_INVOKABLE static double progress(double shown, double duration);
    // The pointer's place along a bar `width` wide, within 0…1 (a bar of 1 point or less takes `x` itself).
    Q_INVOKABLE static double pointerFraction(double x, double width);
    // The caption as styled text: the speaker's name in its side's colour and semibold, two spaces, the line.
    // Both are outside text and are escaped, so markup in a transcript shows as typed.
    Q_INVOKABLE static QString captionMarkup(const QString& name, bool mine, const QString& text);
    // The share of `item` that lies inside `viewport` (both in the viewport's coordinates), 0…1.
    Q_INVOKABLE static double visibleFraction(const QRectF& item, const QRectF& viewport);
    // The speeds the menu offers, in order.
    Q_INVOKABLE static QList<double> speeds();
    // The speed menu's entries at `rate`: {text, checked} for each of the speeds.
    Q_INVOKABLE static QVariantList speedMenu(double rate);

signals:
    void playingChanged();
    void durationChanged();
    void hoveringChanged();
    void idleChanged();
    void scrubChanged();
    void showControlsChanged();

private:
    void setHovering(bool hovering);
    void setIdle(bool idle);
    // Hovering, idle or playing changed: the running wait is dropped and a new one begins.
    void restartWait();
    void announce(bool shownBefore);

    bool m_playing = false;
    double m_duration = 0;
    bool m_hovering = false;
    bool m_idle = false;
    std::optional<double> m_scrub;
    std::optional<QPointF> m_pointer;
    TimeSource::Token m_wait = 0;
};
