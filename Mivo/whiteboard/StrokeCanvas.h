#pragma once
#include "whiteboard/WhiteboardState.h"

#include <QPainterPath>

class QPainter;

// One frame of a board: its pictures, the selected picture's frame and handles, the finished strokes, the stroke
// being drawn (with the snap's morph) and the laser trail, in that order, over a transparent canvas in board
// points. A plain value built per frame; every fade and the morph are pure functions of `now`, so any moment can
// be drawn. The board view, the picture export, the drawing over a file and the setup tour all draw with it.
//
// Strokes: round caps and joins, miter limit 10; a marker stroke at 32 % opacity in multiply, so marker over ink
// darkens and marker on white shows its colour at 32 %.
//
// Thread rule: any thread for one value (QPainter on a QImage); the board it was built from is main-thread only.
struct StrokeCanvas {
    QList<WhiteboardState::Stroke> strokes;
    QList<WhiteboardState::BoardImage> images;
    std::optional<QUuid> selected;
    std::optional<WhiteboardState::Stroke> live;
    QList<WhiteboardState::LaserPoint> laser;
    std::optional<WhiteboardState::Morph> morph;
    QDateTime now;

    // The frame of `board` at `now`.
    [[nodiscard]] static StrokeCanvas of(const WhiteboardState& board, const QDateTime& now);

    // The one smoothing rule for freehand strokes: quadratic curves through the midpoints of the samples.
    [[nodiscard]] static QPainterPath path(const QList<QPointF>& points);
    // Straight lines through every point (snapped shapes).
    [[nodiscard]] static QPainterPath polyline(const QList<QPointF>& points);
    static constexpr double markerOpacity = 0.32;

    // The whole frame.
    void draw(QPainter& painter) const;
    // Its two layers: what lies below the live stroke (pictures, selection, strokes), and the rest.
    void drawCommitted(QPainter& painter) const;
    void drawTransient(QPainter& painter) const;
    // The bottom of the committed layer: the pictures and the selected one's frame and handles.
    void drawPictures(QPainter& painter) const;
    static void drawStroke(QPainter& painter, const WhiteboardState::Stroke& stroke);

    // The frame over opaque white, `size` points at two pixels a point, as PNG; empty when encoding fails.
    [[nodiscard]] QByteArray png(const QSizeF& size) const;
    // The same picture before encoding; null for an empty size.
    [[nodiscard]] QImage picture(const QSizeF& size, const QColor& background = Qt::white) const;

private:
    void drawLaser(QPainter& painter) const;
    static void dot(QPainter& painter, QPointF at, double age);
};
