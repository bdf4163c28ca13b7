#pragma once
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

#include "tour/SetupTour.h"
#include "tour/TourDriver.h"

class CompositorWatch;

class QQuickWindow;
class QTimer;
class QWindow;

// How a tour card sits against its hole.
enum class CardPlacement { automatic, aboveRight, beside };

// Where a tour card goes beside its hole, in the layer's coordinates (origin top-left, y down).
namespace TourCardSpot {
inline constexpr double gap = 16;
inline constexpr double margin = 16;
[[nodiscard]] CardPlacement placement(std::optional<TourStop> stop);
// The placement fits beside or above the hole as asked (`automatic` never counts as fitting).
[[nodiscard]] bool fits(const QRectF& hole, QSizeF card, QSizeF container, CardPlacement placement);
// How far inside the layer's edges the hole's ring stays, so it is never cut by the window's edge.
inline constexpr double ringInset = 3;
// The hole cut back to the layer's edges, less `ringInset` (a target as wide as the page keeps its ring whole);
// an empty rectangle when nothing of it is inside.
[[nodiscard]] QRectF withinLayer(const QRectF& hole, QSizeF container);
// The hole as drawn: shortened (to no less than 120 points) when the card cannot fit below it.
[[nodiscard]] std::optional<QRectF> fitted(const std::optional<QRectF>& hole, QSizeF card, QSizeF container);
// The card's top-left corner.
[[nodiscard]] QPointF cardOrigin(const std::optional<QRectF>& hole, QSizeF card, QSizeF container, CardPlacement placement);
} // namespace TourCardSpot

// The tour's layer over the application while the first run (or its replay) stands on the tour step: a frameless
// transient window above the main window that dims everything but a hole around the stop's target and carries
// the stop's card; on the call stops and the menu-bar stop it covers the whole screen as an override-redirect
// window. A 30 Hz tick finds the target (views mark themselves with an item named "tour:<target>", see
// `TourTarget::name`), lets it settle, moves the hole and the card anchor, reveals the card once the hole
// arrived, keeps the global shortcuts released while the tour runs and drives the stage (pointer, key caps, ink).
// The tour's keys reach it through an application event filter. The dimming needs a compositing manager; without
// one the layer shrinks to an opaque card, which the log says once.
//
// Thread rule: main thread only.
class FirstRunLayerWindow : public QObject, public TourStage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(SetupTour* tour READ tourObject CONSTANT)
    Q_PROPERTY(TourDriver* driver READ driverObject CONSTANT)
    // The card's placement for the current stop: 0 automatic, 1 above right, 2 beside.
    Q_PROPERTY(int placement READ placementNumber NOTIFY placementChanged)
    // No compositing manager: the window is only the card.
    Q_PROPERTY(bool cardOnly READ cardOnly NOTIFY cardOnlyChanged)
public:
    // `engine` loads the layer's and the stage's views; without one (the previews) the layer never shows.
    FirstRunLayerWindow(QQmlEngine* engine, SetupTour& tour, TourDriver& driver, QObject* parent = nullptr);
    ~FirstRunLayerWindow() override;

    // Shows the layer over `main`; on the tour step the tour resumes at its stored stop.
    void show(QWindow* main);
    void hide();
    [[nodiscard]] bool shown() const { return !m_hidden; }

    [[nodiscard]] std::optional<QRectF> screenRect(const TourTarget& target) const;
    // The target's rectangle on the stage: its screen rectangle from the notch screen's top-left corner.
    [[nodiscard]] std::optional<QRectF> locate(const TourTarget& target) const override;
    // Runs one tick (the timer's; tests call it).
    void tick();
    // The tour's keys (Return, Enter, Escape and the practice keys); true when the key was the tour's.
    bool tryKey(int key, Qt::KeyboardModifiers modifiers);
    // Whether `tryKey` would take the key now (without taking it).
    [[nodiscard]] bool wantsKey(int key, Qt::KeyboardModifiers modifiers) const;

    [[nodiscard]] SetupTour* tourObject() const { return &m_tour; }
    [[nodiscard]] TourDriver* driverObject() const { return &m_driver; }
    [[nodiscard]] int placementNumber() const { return int(TourCardSpot::placement(m_tour.stop())); }
    [[nodiscard]] bool cardOnly() const { return m_cardOnly; }
    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    [[nodiscard]] QQuickWindow* stageWindow() const { return m_stage; }
    [[nodiscard]] bool hotKeysSuspended() const { return m_hotKeysSuspended; }
    [[nodiscard]] bool screenWide() const { return m_screenWide; }

    // The view's placement rules.
    Q_INVOKABLE QPointF cardOrigin(const QRectF& hole, bool hasHole, const QSizeF& card, const QSizeF& container) const;
    Q_INVOKABLE QRectF shownHole(const QRectF& hole, bool hasHole, const QSizeF& card, const QSizeF& container) const;
    // The card's measured size (the fallback layer sizes itself to it).
    Q_INVOKABLE void setCardSize(const QSizeF& size);
    // Sets the hole and the card anchor once from the current stop's target among the items under `page` (in its
    // coordinates), as a tick would over the main window; a still picture of the page under the layer has no
    // ticks. Without a stop or a target found, both are left as they are.
    Q_INVOKABLE void placeOn(QQuickItem* page);

signals:
    void placementChanged();
    void cardOnlyChanged();
    // The global shortcuts are released while the tour runs, and wanted again once it stops (or the layer goes).
    void hotKeysReleased();
    void hotKeysRestored();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] std::optional<QRectF> anchorRect(const TourTarget& target, bool anyWindow) const;
    [[nodiscard]] QQuickItem* findAnchor(const QString& name, bool anyWindow) const;
    void applyCoverage(bool screenWide, const QRectF& frame);
    // The layer window's flags for its coverage on this desktop.
    [[nodiscard]] static Qt::WindowFlags layerFlags(bool screenWide);
    QQuickWindow* load(const char* url);

    QQmlEngine* m_engine;
    SetupTour& m_tour;
    TourDriver& m_driver;
    QPointer<QWindow> m_main;
    QQuickWindow* m_window = nullptr;
    QQuickWindow* m_stage = nullptr;
    // Windows put away and deleted later; any still here when this layer goes are deleted first, so their views
    // never see the layer (and its tour) gone null.
    std::vector<QPointer<QObject>> m_leaving;
    QTimer* m_timer = nullptr;
    std::unique_ptr<CompositorWatch> m_compositor;
    bool m_filtering = false;
    bool m_hidden = true;
    bool m_hotKeysSuspended = false;
    bool m_cardOnly = false;
    bool m_loggedNoCompositor = false;
    std::optional<TourStop> m_loggedMissing;
    bool m_hasLoggedMissing = false;
    std::optional<TourStop> m_shownStop;
    bool m_firstTick = true;
    QDateTime m_stopChangedAt;
    std::optional<QRectF> m_holeOnScreen;
    bool m_awaitingFirstTarget = false;
    std::optional<QRectF> m_settlingTarget;
    QDateTime m_stillSince;
    QDateTime m_lastTick;
    QDateTime m_lastStall;
    bool m_screenWide = false;
    std::optional<QDateTime> m_shapeChangeAt;
    QSizeF m_cardSize{300, 200};
    mutable QHash<QString, QPointer<QQuickItem>> m_anchors;
};
