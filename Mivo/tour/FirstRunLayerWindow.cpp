/*
 * Finds the current tour stop's target on the screen many times a second and turns it into a hole
 * in a dimming window and an anchor for the card. show() creates the layer and the stage, sets the
 * event filter and starts the timer; hide() undoes all of it and may be called again without
 * effect. In between, tick() decides visibility first, then the window's coverage, then the hole,
 * because the hole is stored relative to the layer's corner. m_holeOnScreen keeps the last hole in
 * screen coordinates, so it can be converted again when the layer moves. The TourCardSpot
 * functions are plain geometry without state.
 */
#include "tour/FirstRunLayerWindow.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/CompositorWatch.h"
#include "platform/DesktopSession.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace {

constexpr auto layerViewUrl = "qrc:/qt/qml/Mivo/Tour/TourLayerView.qml";
constexpr auto stageViewUrl = "qrc:/qt/qml/Mivo/Tour/TourStageView.qml";
constexpr int tickMs = 33;
// The value of firstRunStep() at which the layer shows, the shortcuts are released and the keys
// are taken; at other values tick() keeps both windows hidden.
constexpr int tourStep = 3;
// The hole stands this far outside its target on every side.
constexpr double holeMargin = 8;

bool same(const std::optional<QRectF>& a, const std::optional<QRectF>& b)
{
    if (!a || !b)
        return !a && !b;
    return std::abs(a->x() - b->x()) < 0.5 && std::abs(a->y() - b->y()) < 0.5 &&
           std::abs(a->width() - b->width()) < 0.5 && std::abs(a->height() - b->height()) < 0.5;
}

// These targets are QML items, which may appear some time after the stop changes; tick() waits
// only for them.
bool placedByView(const TourTarget& target)
{
    using K = TourTarget::Kind;
    return target.kind != K::notch && target.kind != K::document && target.kind != K::menuBarIcon;
}

bool coversScreen(std::optional<TourStop> stop)
{
    return stop && (Tour::isCallStop(*stop) || *stop == TourStop::menuBar);
}

// A view marks itself with an item of that name, or with its own property "tourAnchor" (the target's name).
bool marked(const QQuickItem* item, const QString& name)
{
    // mid(5) drops the "tour:" prefix, so the name "tour:abc" matches an item whose tourAnchor is
    // "abc".
    return item->objectName() == name || item->property("tourAnchor").toString() == QStringView(name).mid(5);
}

// Searches depth first, an item before its children, and stops at the first match whether it is
// visible or not; the callers check visibility and size.
QQuickItem* findNamed(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (marked(item, name))
        return item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = findNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

// --- Card placement -----------------------------------------------------------------------------------------

namespace TourCardSpot {

// The placement a stop asks for, not the one it is sure to get: callers test it with fits() first.
// QML receives it as a number through placementNumber(), so the order of the enumerators matters
// there.
CardPlacement placement(std::optional<TourStop> stop)
{
    if (!stop)
        return CardPlacement::automatic;
    switch (*stop) {
    case TourStop::files: return CardPlacement::beside;
    case TourStop::summary:
    case TourStop::recording: return CardPlacement::aboveRight;
    default: return CardPlacement::automatic;
    }
}

bool fits(const QRectF& hole, QSizeF card, QSizeF container, CardPlacement placement)
{
    if (hole.width() <= 0)
        return false;
    switch (placement) {
    case CardPlacement::beside:
        // With a card 300 wide in a container 1000 wide, the right side fits while the hole ends
        // at 668 or before (1000 - 16 - 16 - 300), the left side once the hole starts at 332 or
        // later.
        return card.width() + gap + hole.right() <= container.width() - margin || hole.left() - gap - card.width() >= margin;
    // Only the height is tested, since cardOrigin() moves the card sideways into the container.
    case CardPlacement::aboveRight: return hole.top() - gap - card.height() >= margin;
    case CardPlacement::automatic: return false;
    }
    return false;
}

QRectF withinLayer(const QRectF& hole, QSizeF container)
{
    if (hole.width() <= 0 || hole.height() <= 0)
        return hole;
    // In a container 900 wide, a hole from -8 to 908 is cut to run from 3 to 897.
    const QRectF inside = QRectF(QPointF(0, 0), container).adjusted(ringInset, ringInset, -ringInset, -ringInset);
    const QRectF kept = hole.intersected(inside);
    return kept.isEmpty() ? QRectF() : kept;
}

std::optional<QRectF> fitted(const std::optional<QRectF>& hole, QSizeF card, QSizeF container)
{
    if (!hole || hole->width() <= 0)
        return hole;
    const double h = container.height();
    // Example: in a container 700 high, a card 200 high does not fit under a hole from 100 to 600,
    // as 200 + 16 + 600 is more than 684. The room left is 684 - 200 - 16 - 100 = 368, so the hole
    // ends at 468 and the card takes 484 to 684.
    if (h - margin < card.height() + gap + hole->bottom()) {
        const double available = h - margin - card.height() - gap - hole->top();
        // With less room than this the hole stays whole, and cardOrigin() looks for a place above
        // or at the sides instead.
        if (available >= 120)
            return QRectF(hole->x(), hole->y(), hole->width(), available);
    }
    return hole;
}

// Tries the asked placement, then below, above, right and left of the hole, and takes the first
// that keeps the margin. Without a hole the card is centred.
QPointF cardOrigin(const std::optional<QRectF>& hole, QSizeF card, QSizeF container, CardPlacement placement)
{
    const double W = container.width(), H = container.height(), cw = card.width(), ch = card.height();
    // The outer max keeps the upper limit from dropping under the lower one when the card is too
    // large for the container: for a card and a container both 300 wide, W - cw - margin is -16,
    // so the card stands at 16.
    const double maxX = std::max(margin, W - cw - margin), maxY = std::max(margin, H - ch - margin);
    auto clampX = [&](double v) { return std::min(maxX, std::max(margin, v)); };
    auto clampY = [&](double v) { return std::min(maxY, std::max(margin, v)); };
    if (!hole || hole->width() <= 0)
        return {clampX((W - cw) / 2), clampY((H - ch) / 2)};
    const QRectF r = *hole;
    const double besideY = clampY(r.center().y() - ch / 2);
    // When neither side has room, control falls through to the automatic order below.
    if (placement == CardPlacement::beside) {
        if (cw + gap + r.right() <= W - margin)
            return {r.right() + gap, besideY};
        if (margin <= r.left() - gap - cw)
            return {r.left() - gap - cw, besideY};
    } else if (placement == CardPlacement::aboveRight) {
        if (margin <= r.top() - gap - ch)
            return {clampX(r.right() - cw), r.top() - gap - ch};
    }
    const double x = clampX(r.center().x() - cw / 2);
    // Below comes first because fitted() shortens a hole to make just this room; the comparison
    // must include equality, as a shortened hole leaves exactly the card's height.
    if (ch + gap + r.bottom() <= H - margin)
        return {x, r.bottom() + gap};
    if (margin <= r.top() - gap - ch)
        return {x, r.top() - gap - ch};
    if (W - margin >= cw + gap + r.right())
        return {r.right() + gap, besideY};
    // The last resort stays inside the container even where it then covers part of the hole.
    return {clampX(r.left() - gap - cw), besideY};
}

} // namespace TourCardSpot

// --- The layer ------------------------------------------------------------------------------------------------

FirstRunLayerWindow::FirstRunLayerWindow(QQmlEngine* engine, SetupTour& tour, TourDriver& driver, QObject* parent)
    : QObject(parent), m_engine(engine), m_tour(tour), m_driver(driver),
      m_compositor(CompositorWatch::standard())
{
    // The placement is computed from the stop alone, so a change of stop is what makes the QML
    // binding read it again.
    connect(&m_tour, &SetupTour::stopChanged, this, &FirstRunLayerWindow::placementChanged);
    // The pointer, the key caps and the ink stay above the windows the demonstrations open after the stage.
    auto raise = [this] {
        if (m_stage && m_stage->isVisible())
            m_stage->raise();
    };
    connect(&m_tour, &SetupTour::stageChanged, this, raise);
    connect(&m_tour, &SetupTour::inkChanged, this, raise);
}

// hide() calls into the tour and the driver unless the layer was already put away, so both must
// still exist then. The windows it queued for deletion are deleted here directly; a QPointer whose
// window has already gone is null, and deleting null does nothing.
FirstRunLayerWindow::~FirstRunLayerWindow()
{
    hide();
    for (const QPointer<QObject>& window : m_leaving)
        delete window.data();
}

std::optional<QRectF> FirstRunLayerWindow::locate(const TourTarget& target) const
{
    const auto rect = screenRect(target);
    if (!rect)
        return std::nullopt;
    // tick() lays the stage over this same frame, so subtracting its corner gives stage
    // coordinates: on a screen that starts at x = 1920, a target at 2000 becomes 80.
    const QRectF screen = m_driver.island().notch().screenFrame;
    return rect->translated(-screen.topLeft());
}

// Returns a window in every case; if the view fails to load, the error is logged and the window
// stays empty. The window has no parent, so the caller must see to its deletion.
QQuickWindow* FirstRunLayerWindow::load(const char* url)
{
    auto* window = new QQuickWindow;
    QSurfaceFormat format = window->format();
    // The alpha channel has to be requested before the native window is created, or the
    // transparent colour has nothing to work with.
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setColor(Qt::transparent);
    QQmlComponent component(m_engine, QUrl(QString::fromLatin1(url)), QQmlComponent::PreferSynchronous);
    // The initial property is set before the view's bindings are first evaluated, so they can use
    // tourLayer from the start.
    QObject* object = component.isReady() ? component.createWithInitialProperties(
                                                {{QStringLiteral("tourLayer"), QVariant::fromValue<QObject*>(this)}})
                                          : nullptr;
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        // The visual parent puts the item into the scene; the QObject parent below makes the
        // window delete it.
        item->setParentItem(window->contentItem());
        item->setParent(window);
        // A window does not resize items placed in its content item, so the view follows each
        // change of size by hand.
        auto fill = [window, item] { item->setSize(window->size()); };
        connect(window, &QWindow::widthChanged, item, fill);
        connect(window, &QWindow::heightChanged, item, fill);
    } else {
        qCWarning(lcTour).noquote() << QStringLiteral("a view failed to load (%1)").arg(component.errorString().trimmed());
        delete object;
    }
    return window;
}

void FirstRunLayerWindow::show(QWindow* main)
{
    // Leaves before m_hidden changes, so shown() stays false and hide() has nothing to undo.
    if (!m_engine)
        return;
    m_hidden = false;
    m_main = main;
    if (!m_window) {
        m_window = load(layerViewUrl);
        m_window->setObjectName(QStringLiteral("Tour layer"));
        m_window->setTitle(QStringLiteral("Tour"));
        m_window->setFlags(layerFlags(false));
        m_window->setTransientParent(main);
        m_screenWide = false;
    }
    if (!m_stage) {
        m_stage = load(stageViewUrl);
        m_stage->setObjectName(QStringLiteral("Tour stage"));
        m_stage->setTitle(QStringLiteral("Tour stage"));
        // The stage covers a whole screen, so it must let clicks through and never take the focus.
        m_stage->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    }
    m_tour.stage = this;
    // go() is given the stop as it stands after restore(), so these two calls must keep their
    // order.
    if (m_driver.firstRunStep() == tourStep) {
        m_driver.ensureSample();
        m_tour.restore();
        m_driver.go(m_tour.stop());
    }
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    // Makes the coming tick treat the stop as new and wait for its target to settle, even if the
    // same stop was shown before. That tick runs at once instead of after the first timer
    // interval.
    m_firstTick = true;
    tick();
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(tickMs);
        connect(m_timer, &QTimer::timeout, this, &FirstRunLayerWindow::tick);
        m_timer->start();
    }
}

void FirstRunLayerWindow::hide()
{
    // Once: a layer that was put away touches the tour no more (its owner may drop it later).
    if (m_hidden)
        return;
    // Set before the signals and calls below, so that a call to hide() coming back from one of
    // them ends at the check above.
    m_hidden = true;
    m_tour.stage = nullptr;
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    m_driver.stepAside();
    // The flag pairs the signals: hotKeysRestored is emitted only after a hotKeysReleased that has
    // not been answered yet.
    if (m_hotKeysSuspended) {
        m_hotKeysSuspended = false;
        qCInfo(lcTour).noquote() << QStringLiteral("global shortcuts registered again");
        emit hotKeysRestored();
    }
    // Pointers to the members, so that each member is cleared here and the next show() loads fresh
    // windows. m_leaving remembers the old ones for the destructor.
    for (QQuickWindow** window : {&m_window, &m_stage}) {
        if (!*window)
            continue;
        (*window)->hide();
        (*window)->deleteLater(); // hide() may run inside one of the window's own handlers
        m_leaving.emplace_back(*window);
        *window = nullptr;
    }
    m_tour.setHole(std::nullopt);
    m_shownStop.reset();
    m_holeOnScreen.reset();
}

void FirstRunLayerWindow::setCardSize(const QSizeF& size)
{
    // A view not yet laid out may report a size of zero; ignoring it keeps the last usable size,
    // 300 by 200 at first, for the window that is sized to the card.
    if (size.width() > 1 && size.height() > 1)
        m_cardSize = size;
}

// Must choose as shownHole() does: the whole hole if the asked placement fits, otherwise the hole
// shortened by fitted() and the automatic order. If the two differ, the card is placed against
// another hole than the one drawn.
QPointF FirstRunLayerWindow::cardOrigin(const QRectF& hole, bool hasHole, const QSizeF& card, const QSizeF& container) const
{
    using namespace TourCardSpot;
    const CardPlacement asked = placement(m_tour.stop());
    if (!hasHole || hole.width() <= 0)
        return TourCardSpot::cardOrigin(std::nullopt, card, container, asked);
    if (fits(hole, card, container, asked))
        return TourCardSpot::cardOrigin(hole, card, container, asked);
    return TourCardSpot::cardOrigin(fitted(hole, card, container), card, container, CardPlacement::automatic);
}

QRectF FirstRunLayerWindow::shownHole(const QRectF& hole, bool hasHole, const QSizeF& card, const QSizeF& container) const
{
    using namespace TourCardSpot;
    if (!hasHole)
        return {};
    const QRectF shown = hole.width() > 0 && fits(hole, card, container, placement(m_tour.stop()))
                             ? hole
                             : fitted(hole, card, container).value_or(QRectF());
    // The cut to the layer's edges comes last and affects only the drawing; cardOrigin() works
    // with the uncut hole.
    return withinLayer(shown, container);
}

// --- Targets ----------------------------------------------------------------------------------------------------

void FirstRunLayerWindow::placeOn(QQuickItem* page)
{
    const auto stop = m_tour.stop();
    if (!page || !stop)
        return;
    const auto find = [page](const TourTarget& target) -> std::optional<QRectF> {
        QQuickItem* item = findNamed(page, QStringLiteral("tour:") + target.name());
        if (!item || !item->isVisible() || item->width() <= 1)
            return std::nullopt;
        return item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
    };
    // A stop may point at something else once it has been practised, so the target depends on
    // both, here as in tick().
    auto rect = find(Tour::target(*stop, m_tour.isPracticed(*stop)));
    if (!rect && *stop == TourStop::upNext)
        rect = find(TourTarget{TourTarget::Kind::calendar});
    if (!rect)
        return;
    // A target of 100 by 40 at (50, 50) gives a hole of 116 by 56 at (42, 42).
    const QRectF hole = rect->adjusted(-holeMargin, -holeMargin, holeMargin, holeMargin);
    m_tour.setHole(hole);
    m_tour.setCardAnchor(hole);
}

QQuickItem* FirstRunLayerWindow::findAnchor(const QString& name, bool anyWindow) const
{
    auto usable = [&](QQuickItem* item) {
        QQuickWindow* w = item ? item->window() : nullptr;
        return w && w->isVisible() && item->isVisible() && item->width() > 1 && (anyWindow || w == m_main.data());
    };
    // A remembered item saves walking the item trees on each tick, but it is checked again every
    // time: it may have been destroyed (the QPointer is then null), hidden, moved to another
    // window or given another mark.
    if (QQuickItem* known = m_anchors.value(name); known && usable(known) && marked(known, name))
        return known;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        // The layer and the stage are passed over so that the tour cannot point at its own views.
        if (!quick || !quick->isVisible() || quick == m_window || quick == m_stage || (!anyWindow && quick != m_main.data()))
            continue;
        if (QQuickItem* found = findNamed(quick->contentItem(), name); found && usable(found)) {
            m_anchors.insert(name, found);
            return found;
        }
    }
    return nullptr;
}

std::optional<QRectF> FirstRunLayerWindow::anchorRect(const TourTarget& target, bool anyWindow) const
{
    QQuickItem* item = findAnchor(QStringLiteral("tour:") + target.name(), anyWindow);
    if (!item)
        return std::nullopt;
    // Two steps lead to the screen: from the item to its window's scene, then by the window's
    // corner to global coordinates.
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QPoint origin = item->window()->mapToGlobal(QPoint(0, 0));
    return scene.translated(origin);
}

std::optional<QRectF> FirstRunLayerWindow::screenRect(const TourTarget& target) const
{
    using K = TourTarget::Kind;
    switch (target.kind) {
    // These are looked up in every visible window of the application, the default case below only
    // in the main window.
    case K::notchTab:
    case K::notchJoin:
    case K::notchProposal: return anchorRect(target, true);
    case K::notch: {
        const NotchGeometry& n = m_driver.island().notch();
        const auto stop = m_tour.stop();
        // On a call stop the notch counts as 560 wide and as high as the island. Centred on
        // centerX = 960 it then starts at 960 - 280 = 680.
        const bool call = stop && Tour::isCallStop(*stop);
        const double w = call ? 560 : n.width;
        const double h = call ? m_driver.island().height() : n.height;
        return QRectF(n.centerX - w / 2, n.screenFrame.top(), w, h);
    }
    case K::document: return m_driver.windows().documentFrame();
    case K::menuBarIcon: return m_driver.windows().menuBarIconFrame();
    default: return anchorRect(target, false);
    }
}

// --- The tick -----------------------------------------------------------------------------------------------

Qt::WindowFlags FirstRunLayerWindow::layerFlags(bool screenWide)
{
    // Over the main window the layer is managed, as a window of the application; under XWayland the compositor
    // would centre it wherever it asked to be, and a full-screen window (a call) would cover it, so there it is
    // kept outside the window manager like the screen-wide layer. The tour's keys reach it through the
    // application's filter, so it needs no keyboard focus of its own.
    const Qt::WindowFlags main = DesktopSession::placedPanelFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    return screenWide ? main | Qt::X11BypassWindowManagerHint : main;
}

void FirstRunLayerWindow::applyCoverage(bool screenWide, const QRectF& frame)
{
    const Qt::WindowFlags wanted = layerFlags(screenWide);
    if (m_window->flags() != wanted) {
        // Override-redirect takes effect only on a window that is mapped again.
        const bool visible = m_window->isVisible();
        m_window->hide();
        m_window->setFlags(wanted);
        m_window->setTransientParent(screenWide ? nullptr : m_main.data());
        if (visible)
            m_window->show();
    }
    // toAlignedRect() grows a fractional frame outwards to whole pixels: x = 10.4 with width 300
    // becomes x = 10 with width 301.
    if (QRectF(m_window->geometry()) != frame)
        m_window->setGeometry(frame.toAlignedRect());
}

void FirstRunLayerWindow::tick()
{
    const QDateTime now = TimeSource::shared().now();
    // A gap over 50 ms between ticks meant to come every 33 ms means the main thread was busy; the
    // settling below then waits longer. It is measured before the early returns so that m_lastTick
    // stays current.
    if (m_lastTick.isValid() && m_lastTick.msecsTo(now) > 50)
        m_lastStall = now;
    m_lastTick = now;
    if (!m_window || !m_main)
        return;

    const bool onTour = m_driver.firstRunStep() == tourStep;
    std::optional<TourStop> current;
    // This comes before the check for stepping aside, so the shortcuts stay released while the
    // layer is only hidden for a moment, such as with a minimised main window.
    if (onTour) {
        current = m_tour.stop();
        if (!m_hotKeysSuspended) {
            m_hotKeysSuspended = true;
            qCInfo(lcTour).noquote() << QStringLiteral("global shortcuts released while the tour runs");
            emit hotKeysReleased();
        }
    } else if (m_hotKeysSuspended) {
        m_hotKeysSuspended = false;
        qCInfo(lcTour).noquote() << QStringLiteral("global shortcuts registered again");
        emit hotKeysRestored();
    }

    const bool aside = m_driver.held() || !m_main->isVisible() ||
                       m_main->windowStates().testFlag(Qt::WindowMinimized) || !onTour;
    // Only the windows go; the timer runs on, so a later tick brings them back. m_shownStop is
    // kept, so returning to the same stop does not start the settling again.
    if (aside) {
        m_driver.stepAside();
        if (m_window->isVisible())
            m_window->hide();
        if (m_stage && m_stage->isVisible())
            m_stage->hide();
        return;
    }

    const bool compositing = !m_compositor || m_compositor->compositing();
    if (!compositing && !m_loggedNoCompositor) {
        m_loggedNoCompositor = true;
        qCInfo(lcTour).noquote() << QStringLiteral("no compositing manager, the layer shows its card alone and dims nothing");
    }
    if (m_cardOnly != !compositing) {
        m_cardOnly = !compositing;
        emit cardOnlyChanged();
    }

    const bool wantWide = coversScreen(current) && compositing;
    const bool wantDims = !(current && Tour::isCallStop(*current)) && compositing;
    // The window changes shape only while nothing is dimmed. The first tick turns the dimming off
    // and sets a time 160 ms ahead; with ticks 33 ms apart the fifth one after it, at 165 ms,
    // switches m_screenWide. If nothing was dimmed and no time is set, the switch happens at once.
    if (wantWide != m_screenWide) {
        if (m_tour.dims()) {
            m_tour.setDims(false);
            m_shapeChangeAt = now.addMSecs(160);
        } else if (!m_shapeChangeAt || now >= *m_shapeChangeAt) {
            m_screenWide = wantWide;
            m_shapeChangeAt.reset();
        }
    }
    const QRectF mainFrame(m_main->geometry());
    QRectF frame = mainFrame;
    if (m_screenWide) {
        QScreen* screen = m_main->screen() ? m_main->screen() : QGuiApplication::primaryScreen();
        if (screen)
            frame = QRectF(screen->geometry());
    }
    // cardAnchor() still holds the previous tick's value, relative to the main window, so the card
    // window follows its target one tick later.
    if (m_cardOnly) {
        // The card alone, where it would stand over the main window.
        const QRectF hole = m_tour.cardAnchor().value_or(QRectF());
        const QPointF at = cardOrigin(hole, m_tour.cardAnchor().has_value(), m_cardSize, mainFrame.size());
        frame = QRectF(mainFrame.topLeft() + at, m_cardSize);
    }
    // Compared before applyCoverage() changes the geometry; afterwards the two would agree and the
    // move would be missed.
    const bool frameChanged = QRectF(m_window->geometry()) != QRectF(frame.toAlignedRect());
    applyCoverage(m_screenWide, frame);
    // When only the card shows, hole and anchor stay relative to the main window, since the card's
    // own window is placed from them.
    const QRectF layerFrame = m_cardOnly ? mainFrame : frame;
    // Dimming returns only when the window has the wanted coverage and no change is pending, after
    // applyCoverage() has already applied the frame.
    const bool settledCoverage = wantWide == m_screenWide && !m_shapeChangeAt;
    if (settledCoverage && m_tour.dims() != wantDims)
        m_tour.setDims(wantDims);
    if (!m_window->isVisible())
        m_window->show();

    // The stage over the notch's screen.
    if (m_stage) {
        const QRect screen = m_driver.island().notch().screenFrame.toAlignedRect();
        if (m_stage->geometry() != screen)
            m_stage->setGeometry(screen);
        // A see-through window over a whole screen depends on a compositing manager, so the stage
        // is not brought up without one.
        if (compositing && !m_stage->isVisible())
            m_stage->show();
    }

    // A new stop restarts the clock that the limits of 2500 and 1000 ms below are measured from.
    // m_holeOnScreen is left alone, so the old hole can stay while the new target is awaited.
    if (m_firstTick || current != m_shownStop) {
        m_firstTick = false;
        m_shownStop = current;
        m_stopChangedAt = now;
        m_awaitingFirstTarget = current.has_value();
        m_settlingTarget.reset();
    }

    std::optional<QRectF> rect;
    bool fallback = false;
    bool waiting = false;
    if (current) {
        const bool tried = m_tour.isPracticed(*current);
        const TourTarget target = Tour::target(*current, tried);
        rect = screenRect(target);
        if (!rect && *current == TourStop::upNext) {
            rect = screenRect(TourTarget{TourTarget::Kind::calendar});
            fallback = rect.has_value();
        }
        if (!rect) {
            // A view may still be on its way (a page being opened): the hole waits for it a while. A target the
            // desktop places (the tray icon, the document window, the notch) is there at once or not at all, so
            // its stop shows its card at once.
            if (m_holeOnScreen && m_stopChangedAt.msecsTo(now) < 2500 && placedByView(target)) {
                waiting = true;
            } else if (!m_hasLoggedMissing || m_loggedMissing != current) {
                m_hasLoggedMissing = true;
                m_loggedMissing = current;
                QStringList anchors;
                for (auto it = m_anchors.cbegin(); it != m_anchors.cend(); ++it) {
                    const QQuickItem* item = it.value();
                    const QString where = !item ? QStringLiteral("gone")
                                          : item->window() == m_main.data() ? QStringLiteral("here")
                                                                            : QStringLiteral("elsewhere");
                    anchors << it.key().mid(5) + QLatin1Char('=') + where;
                }
                // A QHash has no fixed order; sorting keeps the log lines comparable.
                anchors.sort();
                qCInfo(lcTour).noquote() << QStringLiteral("nothing to point at for ") + Tour::name(*current) +
                                                QStringLiteral(" — anchors: ") + anchors.join(QStringLiteral(", "));
            }
        } else {
            rect = rect->adjusted(-holeMargin, -holeMargin, holeMargin, holeMargin);
        }
    }
    if (m_tour.usesFallback() != fallback)
        m_tour.setUsesFallback(fallback);
    auto toLayer = [&](const QRectF& r) { return r.translated(-layerFrame.topLeft()); };
    // Keeps the hole at the same place on the screen when the layer moves, even if this tick
    // returns early below. If the layer's corner goes from (200, 100) to (0, 0), a hole at (500,
    // 300) on the screen changes from (300, 200) to (500, 300).
    if (frameChanged && m_holeOnScreen) {
        m_tour.setHole(toLayer(*m_holeOnScreen));
        m_tour.setCardAnchor(toLayer(*m_holeOnScreen));
    }
    if ((m_shapeChangeAt && !settledCoverage) || waiting)
        return;

    std::optional<QRectF> hole;
    if (m_awaitingFirstTarget) {
        if (rect) {
            // Each move of half a point or more starts the quiet period again.
            if (!m_settlingTarget || !same(m_settlingTarget, rect)) {
                m_settlingTarget = rect;
                m_stillSince = now;
            }
            // The target has to keep still for 30 ms, which one further tick at 33 ms satisfies,
            // and no stall may lie within the last 100 ms, because a blocked thread makes a moving
            // view look still.
            const bool still = (!m_lastStall.isValid() || m_lastStall.msecsTo(now) >= 100) && m_stillSince.msecsTo(now) >= 30;
            // A target still moving a second after the stop changed is accepted where it is, so
            // the card cannot be held back for good.
            if (!still && m_stopChangedAt.msecsTo(now) < 1000)
                return;
            hole = toLayer(*rect);
        }
        // From here until the next stop the hole follows its target on each tick without settling.
        m_awaitingFirstTarget = false;
        m_settlingTarget.reset();
    } else if (rect) {
        hole = toLayer(*rect);
    }
    if (!same(m_tour.cardAnchor(), hole))
        m_tour.setCardAnchor(hole);
    // The anchor is set before the card is let out, so the card does not appear at its old place.
    // A pending step in the tour holds it back further.
    if (m_tour.cardWaiting() && !m_tour.hasPending)
        m_tour.setCardWaiting(false);
    if (!same(m_tour.hole(), hole))
        m_tour.setHole(hole);
    m_holeOnScreen = rect;
}

// --- Keys -------------------------------------------------------------------------------------------------------

bool FirstRunLayerWindow::tryKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!wantsKey(key, modifiers))
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        m_driver.next(true);
    else if (key == Qt::Key_Escape)
        m_driver.finish(true);
    else
        return m_driver.practiceKeyPressed(key, modifiers);
    return true;
}

bool FirstRunLayerWindow::wantsKey(int key, Qt::KeyboardModifiers modifiers) const
{
    if (m_driver.firstRunStep() != tourStep)
        return false;
    // Other modifier bits are dropped on purpose: Enter on the number pad carries the keypad
    // modifier and must still count as a plain key.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && !held)
        return true;
    return m_driver.wantedPracticeKey(key, modifiers).has_value();
}

bool FirstRunLayerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A key the tour takes is claimed before the application's own shortcuts see it (Ctrl+K opens the search
    // otherwise), so that it arrives as a key press.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* press = static_cast<QKeyEvent*>(event);
        if (!wantsKey(press->key(), press->modifiers()))
            return false;
        // Accepting the override makes Qt deliver the key as an ordinary press instead of running
        // a shortcut. Nothing is done with the key yet; tryKey() acts when that press arrives.
        press->accept();
        return true;
    }
    // Each key press once, as the window receives it (the items it is handed on to see it again).
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    auto* press = static_cast<QKeyEvent*>(event);
    // A held Return would otherwise run through several stops. Repeats of these three keys are
    // consumed without acting, and repeats of other keys go on to the application.
    if (press->isAutoRepeat()) {
        const int k = press->key();
        return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape;
    }
    return tryKey(press->key(), press->modifiers());
}
