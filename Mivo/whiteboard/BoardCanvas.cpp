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
        m_boardAnimating = connect(board, &WhiteboardState::animatingChanged, this, [this] { update(); });
    }
    emit boardChanged();
    update();
}

void BoardCanvas::setStill(bool still)
{
    if (still == m_still)
        return;
    m_still = still;
    emit stillChanged();
    update();
}

void BoardCanvas::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange) {
        disconnect(m_windowFrame);
        if (value.window)
            m_windowFrame = connect(value.window, &QQuickWindow::afterAnimating, this, &BoardCanvas::frameDone);
    }
    QQuickPaintedItem::itemChange(change, value);
}

void BoardCanvas::frameDone()
{
    // The frame clock: runs only while the board animates; each frame ticks the board with the frame's date.
    if (!m_board || m_still || !m_board->isAnimating())
        return;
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
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(scale);
        m_layer.fill(Qt::transparent);
        QPainter layer(&m_layer);
        canvas.drawCommitted(layer);
        layer.end();
        m_layerRevision = m_board->committedRevision();
    }
    painter->drawImage(QPointF(0, 0), m_layer);
    canvas.drawTransient(*painter);
}
