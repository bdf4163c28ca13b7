#include "whiteboard/BoardCanvas.h"

#include "whiteboard/StrokeCanvas.h"

#include <QPainter>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

BoardCanvas::BoardCanvas(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
    setOpaquePainting(false);
    setRenderTarget(QQuickPaintedItem::Image);
    m_clock.setInterval(16);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, &BoardCanvas::frameDone);
    connect(&m_masks, &QFutureWatcherBase::finished, this, [this] {
        if (!m_masks.isCanceled() && m_masks.future().resultCount() > 0)
            m_layer.adopt(m_building.strokes, m_masks.future().takeResult(), m_building.scale, m_building.pixels);
        m_building = {};
        buildMasks(); // strokes that arrived meanwhile
        buildAside();
    });
    connect(&m_aside, &QFutureWatcherBase::finished, this, [this] {
        // Main thread, between frames. A stopped build gives nothing back, and the layer lays them aside again.
        std::optional<StrokesAside> laid;
        if (!m_aside.isCanceled() && m_aside.future().resultCount() > 0)
            laid = m_aside.future().takeResult();
        m_layer.adoptAside(std::move(laid));
        buildAside(); // the strokes changed meanwhile
    });
}

BoardCanvas::~BoardCanvas()
{
    // The worker holds its own copies of the strokes; it stops at the next stroke and its result is dropped.
    m_masks.cancel();
    m_asideStop->store(true);
    m_aside.cancel();
}

void BoardCanvas::buildMasks()
{
    // Main thread, between frames: the layer is not being painted. Masks for another size or scale are of no
    // use: that build stops at its next stroke, and this runs again when it has.
    if (m_masks.isRunning()) {
        if (m_building.scale != m_layer.scale() || m_building.pixels != m_layer.image().size())
            m_masks.cancel();
        return;
    }
    MaskBuild build{m_layer.unmasked(), m_layer.scale(), m_layer.image().size()};
    if (build.strokes.isEmpty())
        return;
    m_building = build;
    m_masks.setFuture(QtConcurrent::run([build](QPromise<std::vector<StrokeMask>>& promise) {
        std::vector<StrokeMask> masks;
        masks.reserve(size_t(build.strokes.size()));
        const QRect limit(QPoint(0, 0), build.pixels);
        for (const auto& stroke : build.strokes) {
            if (promise.isCanceled())
                return;
            masks.push_back(StrokeMask::of(stroke, build.scale, limit));
        }
        promise.addResult(std::move(masks));
    }));
}

void BoardCanvas::buildAside()
{
    // Main thread, between frames; after the masks, which it would otherwise build again. A build the layer can
    // no longer take (a new size, a board cleared of pictures) stops early instead of finishing.
    if (m_aside.isRunning()) {
        if (m_layer.asideBuildLost()) {
            m_asideStop->store(true);
            m_aside.cancel();
        }
        return;
    }
    if (m_masks.isRunning())
        return;
    auto build = m_layer.takeAsideBuild();
    if (!build)
        return;
    // The worker holds its own copies of the strokes and shares the masks; where strokes change meanwhile the
    // layer lays them again with the next build.
    m_asideStop = std::make_shared<std::atomic_bool>(false);
    m_aside.setFuture(QtConcurrent::run([build = std::move(*build), stop = m_asideStop]() mutable {
        return std::move(build).lay(stop.get());
    }));
}

void BoardCanvas::followAnimation()
{
    const bool animating = m_board && !m_still && m_board->isAnimating();
    if (animating && !m_clock.isActive())
        m_clock.start();
    else if (!animating)
        m_clock.stop();
}

void BoardCanvas::setBoard(WhiteboardState* board)
{
    if (board == m_board)
        return;
    disconnect(m_boardFrame);
    disconnect(m_boardAnimating);
    m_board = board;
    m_layerRevision = ~quint64(0);
    if (board) {
        // A new point reaches the screen in the next frame: every change asks for one at once.
        m_boardFrame = connect(board, &WhiteboardState::frameChanged, this, [this] { update(); });
        m_boardAnimating = connect(board, &WhiteboardState::animatingChanged, this, [this] {
            followAnimation();
            update();
        });
    }
    followAnimation();
    emit boardChanged();
    update();
}

void BoardCanvas::setStill(bool still)
{
    if (still == m_still)
        return;
    m_still = still;
    followAnimation();
    emit stillChanged();
    update();
}

void BoardCanvas::frameDone()
{
    // The frame clock: runs only while the board animates; each frame ticks the board with the frame's date.
    if (!m_board || m_still || !m_board->isAnimating()) {
        m_clock.stop();
        return;
    }
    m_board->tick(TimeSource::shared().now());
    update();
}

void BoardCanvas::paint(QPainter* painter)
{
    ++m_frames;
    if (!m_board)
        return;
    if (m_still) {
        painter->setRenderHint(QPainter::Antialiasing);
        for (WhiteboardState::Stroke stroke : m_board->strokes()) {
            if (stroke.marker) {
                stroke.color.setAlphaF(float(StrokeCanvas::markerOpacity));
                stroke.marker = false;
            }
            StrokeCanvas::drawStroke(*painter, stroke);
        }
        return;
    }
    const StrokeCanvas canvas = StrokeCanvas::of(*m_board, TimeSource::shared().now());
    const qreal scale = painter->device()->devicePixelRatioF();
    const QSize pixels = (size() * scale).toSize();
    if (m_layerRevision != m_board->committedRevision() || m_layer.image().size() != pixels || m_layer.scale() != scale) {
        m_layer.update(canvas, pixels, scale);
        m_layerRevision = m_board->committedRevision();
        // paint may run on the scene graph's thread: the worker is started from the main thread.
        if (m_layer.lastChange() == BoardLayer::Change::redrawn)
            QMetaObject::invokeMethod(this, &BoardCanvas::buildMasks, Qt::QueuedConnection);
        if (!canvas.images.isEmpty() || m_layer.asideBuildLost())
            QMetaObject::invokeMethod(this, &BoardCanvas::buildAside, Qt::QueuedConnection);
    }
    painter->drawImage(QPointF(0, 0), m_layer.image());
    canvas.drawTransient(*painter);
}
