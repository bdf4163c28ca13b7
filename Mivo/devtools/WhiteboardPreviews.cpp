#include "devtools/WhiteboardPreviews.h"

#include "devtools/CheckRunner.h"
#include "core/WindowGeometry.h"
#include "devtools/PreviewFixtures.h"
#include "library/MeetingStore.h"
#include "platform/PdfThumbnail.h"
#include "tour/SampleMeeting.h"
#include "whiteboard/DrawingFiling.h"
#include "whiteboard/WhiteboardState.h"
#include "whiteboard/WhiteboardWindow.h"

#include <cmath>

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

void runDrawingChecks()
{
    // The tour's sketch over a file.
    const auto drawn = SampleMeeting::fileSketch(QRectF(300, 400, 300, 40), QRectF(310, 480, 240, 4));
    const QList<WhiteboardState::Stroke> sketch(drawn.begin(), drawn.end());
    const QImage picture = DrawingFiling::inkedPicture(nullptr, sketch, QSizeF(1000, 800), QRectF(250, 300, 500, 300));
    const QSizeF points = picture.deviceIndependentSize();
    MIVO_CHECK(sketch.size() == 4 && !picture.isNull() && std::abs(points.width() - 500) < 1 &&
                   std::abs(points.height() - 300) < 1,
               "The saved picture is the file's window with the ink on it");
    // A crop on the canvas of a screen at (0, 0, 1000, 800) lands on the desktop where it was drawn.
    MIVO_CHECK(DrawingFiling::globalRect(QRectF(100, 600, 50, 100), QRectF(0, 0, 1000, 800)) == QRectF(100, 600, 50, 100) &&
                   DrawingFiling::localRect(QRectF(1100, 500, 200, 100), QRectF(1000, 400, 800, 600)) == QRectF(100, 100, 200, 100),
               "Screen rectangles flip to the sheet's top-left coordinates (the X11 desktop's are top-left already: they only move)");

    // The sample's proposal as the tour's document window shows it: its first page drawn for a 400 × 520 point
    // window at two pixels a point.
    auto fixture = base();
    MeetingStore* store = fixture->model->store().meetingStore();
    Meeting* sample = store ? store->ensureSample() : nullptr;
    std::optional<QUrl> proposal;
    if (sample)
        for (const Resource* r : sample->resources())
            if (r->name() == SampleMeeting::proposalFileName())
                proposal = store->fileURL(r);
    const QImage page = proposal ? PdfThumbnail::firstPage(proposal->toLocalFile(), QSize(800, 1040)) : QImage();
    MIVO_CHECK(proposal && !page.isNull(), "The sample proposal draws as a picture");
    // The page's plain bottom-right corner is white, and its top-right corner is the blue band across its top:
    // the picture holds the whole page, corner to corner, at two pixels a point.
    const auto at = [&page](int x, int y) { return page.pixelColor(x * page.width() / 800, y * page.height() / 1040); };
    const QColor corner = at(740, 980);
    const QColor band = at(796, 4);
    MIVO_CHECK(page.width() >= 800 && std::abs(double(page.width()) / page.height() - SampleMeeting::pageWidth / SampleMeeting::pageHeight) < 0.01 &&
                   corner.alphaF() > 0.9 && qGray(corner.rgb()) / 255.0 > 0.95 && band.alphaF() > 0.9 && band.blue() > 200 &&
                   band.red() < 100,
               "The proposal's picture is the whole page at 2x, not a half-size page in a corner");
    MIVO_CHECK(WindowGeometry::fillWithoutMeasuring(0.0, 0.0, QSizeF(120, 80), QSizeF(300, 200)) == QSizeF(120, 80) &&
                   WindowGeometry::fillWithoutMeasuring(500.0, 400.0, QSizeF(120, 80), QSizeF(300, 200)) == QSizeF(500, 400),
               "A window root takes the size it is given, never below its minimum");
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
