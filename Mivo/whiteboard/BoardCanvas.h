#pragma once
#include "whiteboard/BoardLayer.h"
#include "whiteboard/WhiteboardState.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The board drawn in a view: a new StrokeCanvas every frame. While the board animates (a morph, a fading laser)
// a frame clock of 60 a second ticks the board and asks for a frame; a still board costs no frames. Every change
// of the board asks for a frame at once, so a new point reaches the screen in the next frame.
// What lies under the live stroke (pictures, selection, finished strokes) is kept as one picture (BoardLayer) until
// the board says it changed, so a stroke being drawn on a board of thousands costs one copy and the new stroke; a
// committed stroke is drawn onto that picture, and other changes (undo, eraser, pictures) lay again only the
// rectangles they touch, from the strokes' masks. After the layer is drawn whole (first frame, new size) the masks
// are built on a worker, so the first undo after does not wait for them; while the board holds a picture the strokes
// are laid aside on that same worker (and laid again there where strokes change), so that a picture's move only
// composes them, and until they arrive a move is patched. A build the layer can no longer use stops early.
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
    ~BoardCanvas() override;
    void paint(QPainter* painter) override;

    // Frames painted since the item was made (the bench and the tests read it).
    [[nodiscard]] quint64 framesPainted() const { return m_frames; }

signals:
    void boardChanged();
    void stillChanged();

private:
    void frameDone();
    void followAnimation();
    void buildMasks();
    void buildAside();
    QPointer<WhiteboardState> m_board;
    QMetaObject::Connection m_boardFrame;
    QMetaObject::Connection m_boardAnimating;
    QTimer m_clock;
    bool m_still = false;
    BoardLayer m_layer;
    // The masks being built for the layer: the strokes they are for, at which scale and size.
    struct MaskBuild {
        QList<WhiteboardState::Stroke> strokes;
        qreal scale = 0;
        QSize pixels;
    };
    MaskBuild m_building;
    QFutureWatcher<std::vector<StrokeMask>> m_masks;
    QFutureWatcher<StrokesAside> m_aside;
    std::shared_ptr<std::atomic_bool> m_asideStop = std::make_shared<std::atomic_bool>(false); // the build out stops
    quint64 m_layerRevision = ~quint64(0);
    quint64 m_frames = 0;
};
