/*
 * Turns pointer and drop events into calls on the board and its commands, and picks the cursor. A
 * press opens a gesture, moves extend it while `m_pressed` holds, and a release or a lost grab
 * ends it. The last hover position is kept, so a change of the board can refresh the cursor while
 * the pointer rests.
 */
#include "whiteboard/DrawingInput.h"

#include "whiteboard/WhiteboardCommands.h"

#include <QCursor>
#include <QMimeData>

DrawingInput::DrawingInput(QQuickItem* parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setFlag(ItemAcceptsDrops);
    setFlag(ItemIsFocusScope);
    setActiveFocusOnTab(false);
}

void DrawingInput::setBoard(WhiteboardState* board)
{
    if (board == m_board)
        return;
    // Without this the old board's changes would go on updating this item's cursor.
    if (m_board)
        disconnect(m_board, nullptr, this, nullptr);
    m_board = board;
    if (board) {
        // The corner cursors follow the tool, the selection and the picture's frame.
        for (auto signal : {&WhiteboardState::toolChanged, &WhiteboardState::selectionChanged, &WhiteboardState::imagesChanged})
            connect(board, signal, this, [this] {
                if (m_hover)
                    updateCursor(*m_hover);
            });
    }
    emit boardChanged();
}

void DrawingInput::setCommands(WhiteboardCommands* commands)
{
    if (commands == m_commands)
        return;
    m_commands = commands;
    emit commandsChanged();
}

void DrawingInput::mousePressEvent(QMouseEvent* event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    // Keeps a parent item, such as a Flickable, from taking the drag over halfway.
    setKeepMouseGrab(true);
    m_pressed = true;
    if (m_board)
        m_board->begin(event->position());
    event->accept();
}

void DrawingInput::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && m_board)
        m_board->extend(event->position());
    event->accept();
}

void DrawingInput::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    // Cleared before anything else, so that the ungrab following a release finds no gesture open
    // and the board gets a single `end`.
    m_pressed = false;
    setKeepMouseGrab(false);
    // The pointer may have moved since the last move event, so the release point is added too.
    if (m_board)
        m_board->extend(event->position());
    if (m_board)
        m_board->end();
    updateCursor(event->position());
    event->accept();
}

void DrawingInput::mouseUngrabEvent()
{
    // A grab taken away (a popup, the window hidden) ends the gesture as a release would.
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_board)
        m_board->end();
}

void DrawingInput::hoverMoveEvent(QHoverEvent* event)
{
    m_hover = event->position();
    updateCursor(event->position());
    QQuickItem::hoverMoveEvent(event);
}

void DrawingInput::updateCursor(QPointF at)
{
    if (m_board && m_board->tool() == WhiteboardState::Tool::select)
        if (const auto rect = m_board->selectedRect()) {
            const QList<QRectF> areas = WhiteboardState::handleAreas(*rect);
            // Top-left and bottom-right resize along one diagonal, top-right and bottom-left along the other.
            const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeBDiagCursor,
                                              Qt::SizeFDiagCursor};
            // The order of `handleAreas` must match `shapes`: the corners of one diagonal first
            // and last, the other two between them.
            for (int c = 0; c < 4; ++c)
                if (areas[c].contains(at)) {
                    setCursor(shapes[c]);
                    return;
                }
        }
    // Reached whenever no corner is under the pointer, so an earlier resize cursor does not stay.
    unsetCursor();
}

void DrawingInput::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the kind of data is looked at here; a URL is accepted before anything is known of what
    // it leads to.
    if (event->mimeData()->hasImage() || event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DrawingInput::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void DrawingInput::dropEvent(QDropEvent* event)
{
    // Accepted at once, whether or not a picture loads.
    event->acceptProposedAction();
    if (m_commands && m_board)
        m_commands->dropped(m_board, event->mimeData(), event->position());
}
