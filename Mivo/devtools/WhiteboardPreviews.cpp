#include "devtools/WhiteboardPreviews.h"

#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "whiteboard/DrawingFiling.h"
#include "whiteboard/WhiteboardState.h"
#include "whiteboard/WhiteboardWindow.h"

#include <cmath>
#include <numbers>

namespace PreviewRenderer {

namespace {
// The board of a picture and the fixture whose model the view reads, kept together until it is drawn.
struct BoardFixture {
    std::shared_ptr<Fixture> fixture;
    std::unique_ptr<WhiteboardState> board = std::make_unique<WhiteboardState>();
};

Render boardRender(const QString& name, const std::shared_ptr<BoardFixture>& kept)
{
    return {name, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Whiteboard/WhiteboardView.qml")),
            {{QStringLiteral("board"), QVariant::fromValue<QObject*>(kept->board.get())}}, QSizeF(720, 480),
            ColorScheme::Light, kept};
}

// A hand-drawn loop around `circle` and a marker underline under `underline`, in two strokes each (the pen's
// loop closed by a short overlap, the underline drawn twice), as a user's sketch over a page looks.
QList<WhiteboardState::Stroke> sketchOver(const QRectF& circle, const QRectF& underline)
{
    const QColor red = WhiteboardState::palette()[2].color;
    QList<QPointF> loop;
    QList<QPointF> overlap;
    for (int i = 0; i <= 40; ++i) {
        const double a = 2 * std::numbers::pi * i / 40;
        const double wobble = 1 + 0.04 * std::sin(5 * a);
        loop.push_back({circle.center().x() + circle.width() / 2 * 1.1 * wobble * std::cos(a),
                        circle.center().y() + circle.height() / 2 * 1.4 * wobble * std::sin(a)});
    }
    for (int i = 0; i <= 6; ++i)
        overlap.push_back(loop[i]);
    QList<QPointF> line{underline.topLeft(), {underline.center().x(), underline.bottom()}, underline.topRight()};
    QList<QPointF> again{underline.bottomLeft(), underline.bottomRight()};
    return {{QUuid::createUuid(), loop, red, 4, false, false},
            {QUuid::createUuid(), overlap, red, 4, false, false},
            {QUuid::createUuid(), line, red, 16, true, false},
            {QUuid::createUuid(), again, red, 16, true, false}};
}

void runDrawingChecks()
{
    const auto sketch = sketchOver(QRectF(300, 400, 300, 40), QRectF(310, 480, 240, 4));
    const QImage picture = DrawingFiling::inkedPicture(nullptr, sketch, QSizeF(1000, 800), QRectF(250, 300, 500, 300));
    const QSizeF points = picture.deviceIndependentSize();
    MIVO_CHECK(sketch.size() == 4 && !picture.isNull() && std::abs(points.width() - 500) < 1 &&
                   std::abs(points.height() - 300) < 1,
               "The saved picture is the file's window with the ink on it");
    // A crop on the canvas of a screen at (0, 0, 1000, 800) lands on the desktop where it was drawn.
    MIVO_CHECK(DrawingFiling::globalRect(QRectF(100, 600, 50, 100), QRectF(0, 0, 1000, 800)) == QRectF(100, 600, 50, 100) &&
                   DrawingFiling::localRect(QRectF(1100, 500, 200, 100), QRectF(1000, 400, 800, 600)) == QRectF(100, 100, 200, 100),
               "Screen rectangles move to the sheet's top-left coordinates");
}

void runWhiteboardFrameCheck()
{
    const QRectF frame = WhiteboardWindow::compactFrame(QRectF(0, 0, 1470, 923));
    MIVO_CHECK(frame == QRectF(355, 211.5, 760, 500),
               QStringLiteral("Whiteboard opens as a centered compact landscape board: (%1, %2, %3, %4)")
                   .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void runEraserChecks()
{
    WhiteboardState board;
    board.begin({20, 20});
    board.extend({220, 20});
    board.end();
    board.select(WhiteboardState::Tool::eraser);
    board.begin({120, 20});
    board.end();
    MIVO_CHECK(board.isEmpty(), "Erase between sampled points, not just at stroke endpoints");
    board.undo();
    MIVO_CHECK(board.strokes().size() == 1, "");
    board.redo();
    MIVO_CHECK(board.isEmpty(), "");
}
} // namespace

std::vector<Render> whiteboardRenders(const std::shared_ptr<Fixture>& shared)
{
    std::vector<Render> list;
    auto empty = std::make_shared<BoardFixture>();
    empty->fixture = shared;
    list.push_back(boardRender(QStringLiteral("whiteboard-empty"), empty));

    auto sketch = std::make_shared<BoardFixture>();
    sketch->fixture = shared;
    WhiteboardState& b = *sketch->board;
    b.begin({120, 165});
    b.extend({260, 125});
    b.extend({390, 195});
    b.end();
    b.selectColor(QColor(0xF4, 0x72, 0xB6));
    b.begin({180, 285});
    b.extend({360, 285});
    b.end();
    list.push_back(boardRender(QStringLiteral("whiteboard"), sketch));
    return list;
}

void registerWhiteboardChecks()
{
    CheckRunner::addGroup({108, QStringLiteral("drawing over a file"), &runDrawingChecks});
    CheckRunner::addGroup({121, QStringLiteral("whiteboard's opening frame"), &runWhiteboardFrameCheck});
    CheckRunner::addGroup({121, QStringLiteral("whiteboard's eraser, undo and redo"), &runEraserChecks, true});
}

} // namespace PreviewRenderer
