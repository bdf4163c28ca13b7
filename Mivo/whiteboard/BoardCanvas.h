#pragma once
#include "whiteboard/WhiteboardState.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The board drawn in a view: a new StrokeCanvas every frame. While the board animates (a morph, a fading laser)
// the item asks for a frame after every frame and ticks the board with its date; a still board costs no frames.
// What lies under the live stroke (pictures, selection, finished strokes) is kept as one picture until the board
// says it changed, so a stroke being drawn on a board of thousands costs one copy and the new stroke.
//
// `still` is the whole-page picture's form: only the finished strokes, the marker at 32 % without multiply.
//
// Thread rule: main thread only, but for `paint`, which the scene graph may call on its render thread while the main
// thread waits in the synchronisation step; it reads the board and its own picture and nothing else.
class BoardCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WhiteboardState* board READ board WRITE setBoard NOTIFY boardChanged)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY stillChanged)
public:
    explicit BoardCanvas(QQuickItem* parent = nullptr);
    [[nodiscard]] WhiteboardState* board() const { return m_board; }
    void setBoard(WhiteboardState* board);
    [[nodiscard]] bool still() const { return m_still; }
    void setStill(bool still);
    void paint(QPainter* painter) override;

    // Frames painted since the item was made (the bench and the tests read it).
    [[nodiscard]] quint64 framesPainted() const { return m_frames; }

signals:
    void boardChanged();
    void stillChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void frameDone();
    QPointer<WhiteboardState> m_board;
    QMetaObject::Connection m_boardFrame;
    QMetaObject::Connection m_boardAnimating;
    QMetaObject::Connection m_windowFrame;
    bool m_still = false;
    QImage m_layer;
    quint64 m_layerRevision = ~quint64(0);
    quint64 m_frames = 0;
};
