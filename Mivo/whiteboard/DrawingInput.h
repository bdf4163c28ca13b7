#pragma once
#include "whiteboard/WhiteboardCommands.h"
#include "whiteboard/WhiteboardState.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The board's pointer input and drop target, under the canvas with exactly its size: left-button press, drag and
// release become `begin`, `extend` and `extend` + `end` of the board, in board points (positions outside the item
// pass on unchanged while a drag lasts). With the select tool and a selected picture, the pointer over one of its
// four 21-point corner squares shows the matching diagonal resize cursor. A drop of a picture (image data or a
// file) goes to the board at the drop point through `commands`.
//
// The item holds the board weakly: once the board is gone, events do nothing.
//
// Thread rule: main thread only.
class DrawingInput : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WhiteboardState* board READ board WRITE setBoard NOTIFY boardChanged)
    Q_PROPERTY(WhiteboardCommands* commands READ commands WRITE setCommands NOTIFY commandsChanged)
public:
    explicit DrawingInput(QQuickItem* parent = nullptr);
    [[nodiscard]] WhiteboardState* board() const { return m_board; }
    void setBoard(WhiteboardState* board);
    [[nodiscard]] WhiteboardCommands* commands() const { return m_commands; }
    void setCommands(WhiteboardCommands* commands);

signals:
    void boardChanged();
    void commandsChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateCursor(QPointF at);
    QPointer<WhiteboardState> m_board;
    QPointer<WhiteboardCommands> m_commands;
    bool m_pressed = false;
    std::optional<QPointF> m_hover;
};
