#include "whiteboard/BoardCanvas.h"

#include "whiteboard/StrokeCanvas.h"

#include <QPainter>
#include <QQuickWindow>

BoardCanvas::BoardCanvas(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
    setOpaquePainting(false);
    setRenderTarget(QQuickPaintedItem::Image);
    m_clock.setInterval(16);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, &BoardCanvas::frameDone);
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
    if (m_layerRevision != m_board->committedRevision() || m_layer.size() != pixels) {
        const qsizetype kept = m_layerStrokes.size();
        // Strokes only added on top of what the layer shows (the usual case: one stroke committed): they are drawn
        // onto it. Anything else (an undo, the eraser, a picture, the selection) draws the layer again.
        const bool appended = m_layer.size() == pixels && canvas.images == m_layerImages &&
                              canvas.selected == m_layerSelected && canvas.strokes.size() > kept &&
                              canvas.strokes.first(kept) == m_layerStrokes;
        if (!appended) {
            m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_layer.setDevicePixelRatio(scale);
            m_layer.fill(Qt::transparent);
        }
        QPainter layer(&m_layer);
        if (appended) {
            layer.setRenderHint(QPainter::Antialiasing);
            for (qsizetype i = kept; i < canvas.strokes.size(); ++i)
                StrokeCanvas::drawStroke(layer, canvas.strokes[i]);
        } else {
            canvas.drawCommitted(layer);
        }
        layer.end();
        m_layerRevision = m_board->committedRevision();
        m_layerStrokes = canvas.strokes;
        m_layerImages = canvas.images;
        m_layerSelected = canvas.selected;
    }
    painter->drawImage(QPointF(0, 0), m_layer);
    canvas.drawTransient(*painter);
}
