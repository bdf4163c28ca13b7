// The kept layer of a board brought up to date by what changed: after every kind of change (strokes added, taken
// off the top, erased from the middle, put back in another order; pictures moved, added, removed, given new pixels;
// the selection moved) it must show what the board drawn whole shows, to a rounding step, and a change that is not
// a new size must not draw the board whole, unless it brings strokes it has no masks for; strokes taken off the top
// right after they were added get back the pixels they covered. And the masks themselves: a dot, a stroke
// running off the board, a marker over ink.
#include "whiteboard/BoardLayer.h"

#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using Stroke = WhiteboardState::Stroke;

namespace layer_test {
constexpr qreal scale = 2;
const QSize pixels(600, 400); // a 300 × 200 board
// Masks and the painter round each 8-bit step on their own; over a few overlapping markers that adds up to this.
// A pixel left stale or laid twice is off by tens.
constexpr int rounding = 4;
// A drag's steps compose the strokes laid aside, rounded once over the pictures, where the masks round once a stroke:
// within this of what the masks lay.
constexpr int composeRounding = 2;
// A drag's steps compose the strokes laid aside, rounded once over the pictures: within two steps of the painter's.
constexpr int dragRounding = 2;

Stroke inked(QList<QPointF> points, QColor color, double width, bool marker = false, bool snapped = false)
{
    return {QUuid::createUuid(), std::move(points), color, width, marker, snapped};
}

// Thirty crossing freehand strokes, every third a marker, and two pictures under them.
StrokeCanvas busyBoard()
{
    QRandomGenerator random(11);
    StrokeCanvas canvas;
    for (int i = 0; i < 30; ++i) {
        QList<QPointF> points;
        QPointF p(random.bounded(300.0), random.bounded(200.0));
        double heading = random.bounded(6.28);
        for (int k = 0; k < 30; ++k) {
            heading += random.bounded(0.8) - 0.4;
            p += QPointF(std::cos(heading), std::sin(heading)) * 4.0;
            points.push_back(p);
        }
        const bool marker = i % 3 == 0;
        canvas.strokes.push_back(inked(points, WhiteboardState::palette()[i % 5].color, marker ? 12.8 : 4, marker, i % 7 == 0));
    }
    QImage a(80, 60, QImage::Format_ARGB32_Premultiplied);
    a.fill(QColor(40, 160, 90));
    QImage b(50, 50, QImage::Format_ARGB32_Premultiplied);
    b.fill(QColor(220, 120, 40));
    canvas.images = {{QUuid::createUuid(), a, QRectF(40, 30, 80, 60)}, {QUuid::createUuid(), b, QRectF(150, 90, 50, 50)}};
    return canvas;
}

// The strokes laid aside (or brought up to date) as the view's worker lays them; nothing when none is wanted.
std::optional<StrokesAside> laidAside(BoardLayer& layer)
{
    auto build = layer.takeAsideBuild();
    if (!build)
        return std::nullopt;
    return std::move(*build).lay();
}

QImage wholeBoard(const StrokeCanvas& canvas)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.drawCommitted(painter);
    return image;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            most = std::max({most, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                             std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
    return most;
}
} // namespace layer_test
using namespace layer_test;

TEST(BoardLayer, EveryChangeShowsWhatTheWholeBoardShows)
{
    struct Case {
        const char* change;
        std::function<void(StrokeCanvas&)> apply;
        BoardLayer::Change expected;
    };
    const QList<Case> cases = {
        {"a stroke added on top", [](StrokeCanvas& c) { c.strokes.push_back(inked({{10, 10}, {150, 120}, {290, 20}}, Qt::red, 4)); }, BoardLayer::Change::appended},
        {"the top stroke undone", [](StrokeCanvas& c) { c.strokes.removeLast(); }, BoardLayer::Change::restored},
        {"two strokes added", [](StrokeCanvas& c) { c.strokes << inked({{30, 150}, {260, 40}}, Qt::blue, 8) << inked({{20, 20}, {280, 180}}, Qt::yellow, 25.6, true); }, BoardLayer::Change::appended},
        {"both undone at once", [](StrokeCanvas& c) { c.strokes.resize(c.strokes.size() - 2); }, BoardLayer::Change::restored},
        {"the top stroke undone again", [](StrokeCanvas& c) { c.strokes.removeLast(); }, BoardLayer::Change::patched},
        {"a stroke erased from the middle", [](StrokeCanvas& c) { c.strokes.removeAt(12); }, BoardLayer::Change::patched},
        {"an erased stroke put back", [](StrokeCanvas& c) { c.strokes.insert(12, c.strokes.takeLast()); }, BoardLayer::Change::patched},
        {"two strokes swapped", [](StrokeCanvas& c) { c.strokes.swapItemsAt(3, 20); }, BoardLayer::Change::patched},
        {"a stroke changed in place", [](StrokeCanvas& c) { c.strokes[5].points.push_back({5, 195}); }, BoardLayer::Change::patched},
        {"a one-point dot erased", [](StrokeCanvas& c) { c.strokes.removeAt(1); }, BoardLayer::Change::patched},
        {"a stroke added before a picture moves", [](StrokeCanvas& c) { c.strokes.push_back(inked({{60, 60}, {90, 70}}, Qt::red, 4)); }, BoardLayer::Change::appended},
        {"a picture moved", [](StrokeCanvas& c) { c.images[0].rect.translate(37, 21); }, BoardLayer::Change::patched},
        {"that stroke undone after the move", [](StrokeCanvas& c) { c.strokes.removeLast(); }, BoardLayer::Change::patched},
        {"a picture resized", [](StrokeCanvas& c) { c.images[1].rect.setBottomRight({260, 190}); }, BoardLayer::Change::patched},
        {"a picture's pixels replaced", [](StrokeCanvas& c) { c.images[1].image.fill(QColor(20, 20, 200)); }, BoardLayer::Change::patched},
        {"pictures reordered", [](StrokeCanvas& c) { c.images.swapItemsAt(0, 1); }, BoardLayer::Change::patched},
        {"a picture selected", [](StrokeCanvas& c) { c.selected = c.images[0].id; }, BoardLayer::Change::patched},
        {"the selection moved to another", [](StrokeCanvas& c) { c.selected = c.images[1].id; }, BoardLayer::Change::patched},
        {"the selected picture dragged", [](StrokeCanvas& c) { c.images[1].rect.translate(-60, -50); }, BoardLayer::Change::patched},
        {"the selection dropped", [](StrokeCanvas& c) { c.selected.reset(); }, BoardLayer::Change::patched},
        {"a picture removed", [](StrokeCanvas& c) { c.images.removeFirst(); }, BoardLayer::Change::patched},
        {"the other surface's strokes", [](StrokeCanvas& c) { for (auto& s : c.strokes) s.id = QUuid::createUuid(); }, BoardLayer::Change::redrawn},
        {"the board cleared", [](StrokeCanvas& c) { c.strokes.clear(); c.images.clear(); }, BoardLayer::Change::patched},
    };
    StrokeCanvas canvas = busyBoard();
    canvas.strokes.insert(1, inked({{222, 44}}, WhiteboardState::palette()[1].color, 8));
    BoardLayer layer;
    layer.update(canvas, pixels, scale);
    ASSERT_EQ(layer.lastChange(), BoardLayer::Change::redrawn);
    // The masks the view's worker makes after a whole draw.
    const QList<Stroke> unmasked = layer.unmasked();
    std::vector<StrokeMask> masks;
    for (const auto& s : unmasked)
        masks.push_back(StrokeMask::of(s, scale, QRect(QPoint(0, 0), pixels)));
    layer.adopt(unmasked, std::move(masks), scale, pixels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply(canvas);
        const QRect changed = layer.update(canvas, pixels, scale);
        EXPECT_EQ(layer.lastChange(), c.expected);
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_LE(largestDifference(layer.image(), wholeBoard(canvas)), rounding);
    }
    // Nothing changed: nothing is laid again.
    EXPECT_TRUE(layer.update(canvas, pixels, scale).isEmpty());
    EXPECT_EQ(layer.lastChange(), BoardLayer::Change::none);
}

TEST(BoardLayer, PatchTouchesOnlyTheStrokesAroundTheChange)
{
    // Strokes on a grid, far apart: undoing one lays again only its neighbours, not the board.
    StrokeCanvas canvas;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 6; ++y)
            canvas.strokes.push_back(inked({{10.0 + 30 * x, 10.0 + 30 * y}, {25.0 + 30 * x, 20.0 + 30 * y}}, Qt::black, 4));
    BoardLayer layer;
    layer.update(canvas, pixels, scale);
    canvas.strokes.removeLast();
    const QRect changed = layer.update(canvas, pixels, scale);
    EXPECT_EQ(layer.lastChange(), BoardLayer::Change::patched);
    EXPECT_LE(layer.lastPatchedStrokes(), 2);
    EXPECT_LT(changed.width(), 60);
    EXPECT_LE(largestDifference(layer.image(), wholeBoard(canvas)), rounding);
}

TEST(BoardLayer, InkBuriedUnderOpaqueStrokesIsSkippedYetEveryEraseMatchesTheWholeBoard)
{
    // Twenty wide opaque pen strokes piled over one band, thin ink and markers over and under them, a picture at
    // the bottom: erasing a stroke deep in the pile lays only what is above the covering strokes, and erasing one
    // that shows (and undoing either) must still match the board drawn whole, edges of the band included.
    StrokeCanvas canvas = busyBoard();
    canvas.strokes.clear();
    for (int i = 0; i < 10; ++i)
        canvas.strokes.push_back(inked({{20.0 + 8 * i, 40.0 + 3 * i}, {280.0 - 5 * i, 60.0 + 2 * i}}, Qt::red, 1.5));
    for (int i = 0; i < 20; ++i)
        canvas.strokes.push_back(inked({{10, 30.0 + i}, {290, 34.0 + i}}, WhiteboardState::palette()[i % 5].color, 40));
    canvas.strokes.push_back(inked({{40, 20}, {260, 90}}, QColor(255, 204, 0), 12.8, true));
    canvas.strokes.push_back(inked({{30, 80}, {250, 25}}, QColor(0, 122, 255), 3));
    BoardLayer layer;
    layer.update(canvas, pixels, scale);
    const qsizetype buried = 3, covering = 15, marker = canvas.strokes.size() - 2;
    const struct {
        const char* step;
        std::function<void()> apply;
        bool fewLaid; // the patch laid far fewer strokes than cross the band
    } steps[] = {
        {"thin ink under the pile erased", [&] { canvas.strokes.removeAt(buried); }, true},
        {"that ink put back", [&] { canvas.strokes.insert(buried, inked({{44, 49}, {265, 66}}, Qt::red, 1.5)); }, true},
        {"a covering stroke erased", [&] { canvas.strokes.removeAt(covering); }, false},
        {"the marker over the pile erased", [&] { canvas.strokes.removeAt(marker - 1); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.apply();
        layer.update(canvas, pixels, scale);
        EXPECT_EQ(layer.lastChange(), BoardLayer::Change::patched);
        EXPECT_LE(largestDifference(layer.image(), wholeBoard(canvas)), rounding);
        if (step.fewLaid)
            EXPECT_LT(layer.lastPatchedStrokes(), 12) << "the strokes under the covering ones were laid";
    }
}

TEST(BoardLayer, ErasesAndTheirUndosInARowKeepTheBoardInOrder)
{
    // Each step takes one stroke out or puts one back where it was, as the eraser and its undo do; the strokes that
    // stay are numbered anew each time, so a stroke laid from a stale place would show as the wrong ink.
    StrokeCanvas canvas = busyBoard();
    BoardLayer layer;
    layer.update(canvas, pixels, scale);
    canvas.strokes.removeAt(3); // a first patch builds the stroke index
    layer.update(canvas, pixels, scale);
    QList<std::pair<qsizetype, Stroke>> erased;
    const auto erase = [&](qsizetype at) { erased.push_back({at, canvas.strokes.takeAt(at)}); };
    const auto undo = [&] {
        canvas.strokes.insert(erased.back().first, erased.back().second);
        erased.pop_back();
    };
    const struct {
        const char* step;
        std::function<void()> apply;
    } steps[] = {
        {"the bottom stroke erased", [&] { erase(0); }},
        {"a middle stroke erased", [&] { erase(14); }},
        {"the top stroke erased", [&] { erase(canvas.strokes.size() - 1); }},
        {"the top stroke put back", undo},
        {"the middle stroke put back", undo},
        {"a stroke above it erased", [&] { erase(20); }},
        {"that stroke put back", undo},
        {"the bottom stroke put back", undo},
        {"a stroke added on top", [&] { canvas.strokes.push_back(inked({{20, 180}, {280, 30}}, Qt::blue, 8)); }},
        {"a stroke under it erased", [&] { erase(canvas.strokes.size() - 2); }},
        {"the new one erased", [&] { erase(canvas.strokes.size() - 1); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.apply();
        layer.update(canvas, pixels, scale);
        EXPECT_LE(largestDifference(layer.image(), wholeBoard(canvas)), rounding);
    }
}

TEST(BoardLayer, ADraggedPictureUnderInkAndMarkersMatchesTheWholeBoardAtEveryStep)
{
    // A drag composes the strokes laid aside over the pictures at each step; pictures that are see-through in part
    // (a faded photo, a cut-out with empty corners) and markers over them show a wrong composition at once. Until
    // the strokes laid aside arrive the steps are patched from the masks, as `patched` is throughout.
    StrokeCanvas canvas = busyBoard();
    QImage faded(60, 40, QImage::Format_ARGB32_Premultiplied);
    faded.fill(QColor(200, 40, 160, 120));
    QImage cutOut(40, 40, QImage::Format_ARGB32_Premultiplied);
    cutOut.fill(Qt::transparent);
    {
        QPainter painter(&cutOut);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(30, 90, 230));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(0, 0, 40, 40));
    }
    canvas.images << WhiteboardState::BoardImage{QUuid::createUuid(), faded, QRectF(90, 60, 60, 40)}
                  << WhiteboardState::BoardImage{QUuid::createUuid(), cutOut, QRectF(20, 120, 40, 40)};
    BoardLayer layer, patched;
    layer.update(canvas, pixels, scale);
    patched.update(canvas, pixels, scale);
    for (const qsizetype dragged : {qsizetype(0), qsizetype(2), qsizetype(3)}) {
        SCOPED_TRACE(dragged);
        canvas.selected = canvas.images[dragged].id;
        layer.update(canvas, pixels, scale);
        patched.update(canvas, pixels, scale);
        EXPECT_LE(largestDifference(layer.image(), wholeBoard(canvas)), rounding);
        for (int step = 0; step < 12; ++step) {
            // The strokes laid aside arrive after the second step.
            if (step == 2)
                layer.adoptAside(laidAside(layer));
            canvas.images[dragged].rect.translate(7 * std::cos(step * 0.5), 5 * std::sin(step * 0.7));
            layer.update(canvas, pixels, scale);
            patched.update(canvas, pixels, scale);
            // Once laid aside the strokes serve every picture's drag until they change.
            EXPECT_EQ(layer.lastPatchedStrokes() == 0, step >= 2 || dragged > 0) << "step " << step << ": composed";
            EXPECT_LE(largestDifference(layer.image(), wholeBoard(canvas)), rounding) << "step " << step;
            EXPECT_LE(largestDifference(layer.image(), patched.image()), composeRounding) << "step " << step;
        }
        EXPECT_GT(layer.asideBytes(), 0) << "the drag composes the strokes laid aside";
    }
    EXPECT_FALSE(laidAside(layer)) << "already laid aside";
}

TEST(BoardLayer, StrokesLaidAsideFollowEveryStrokeChangeAndAPictureMovedAfterMatchesTheWholeBoard)
{
    // A picture moved by keys or by an undo, with or without a selection, composes the strokes laid aside; they go
    // out of date only where strokes changed since (a new stroke is laid on them at once), a move across such a
    // place is patched until the worker has laid them again there, and a build that comes back after strokes
    // changed is still right elsewhere. A picture moved anywhere must show what the board drawn whole shows.
    StrokeCanvas canvas = busyBoard();
    BoardLayer layer;
    layer.update(canvas, pixels, scale);
    {
        StrokeCanvas bare = canvas;
        bare.images.clear();
        BoardLayer plain;
        plain.update(bare, pixels, scale);
        EXPECT_FALSE(laidAside(plain)) << "nothing is laid aside on a board without pictures";
    }
    const auto move = [&](qsizetype picture, QPointF by) {
        canvas.images[picture].rect.translate(by);
        layer.update(canvas, pixels, scale);
        EXPECT_LE(largestDifference(layer.image(), wholeBoard(canvas)), rounding);
        return layer.lastPatchedStrokes() == 0;
    };
    auto laid = laidAside(layer);
    ASSERT_TRUE(laid);
    const auto erased = canvas.strokes.takeAt(4);
    layer.update(canvas, pixels, scale); // while the worker lays them
    layer.adoptAside(std::move(laid));
    EXPECT_FALSE(layer.asideCurrent()) << "the erased stroke is still laid aside";
    // Moved over the erased stroke: composed, but laid from the masks where the erased stroke was laid aside.
    move(0, {erased.points.first().x() - canvas.images[0].rect.center().x(),
             erased.points.first().y() - canvas.images[0].rect.center().y()});
    layer.adoptAside(laidAside(layer));
    EXPECT_TRUE(layer.asideCurrent());
    EXPECT_TRUE(move(0, {-15, 8})) << "laid again there: composed";
    Stroke taken;
    const struct {
        const char* change;
        std::function<void()> apply;
        bool current; // the strokes laid aside stay up to date without the worker
    } changes[] = {
        {"a marker drawn across the pictures", [&] { canvas.strokes.push_back(inked({{10, 40}, {290, 150}}, Qt::red, 12.8, true)); }, true},
        {"ink drawn after it", [&] { canvas.strokes.push_back(inked({{150, 10}, {60, 190}}, Qt::blue, 4)); }, true},
        {"both undone", [&] { canvas.strokes.resize(canvas.strokes.size() - 2); }, false},
        {"a stroke drawn and undone at once", [&] {
             canvas.strokes.push_back(inked({{20, 190}, {280, 10}}, Qt::black, 8));
             layer.update(canvas, pixels, scale);
             canvas.strokes.removeLast(); // the pixels under it put back
         }, false},
        {"a stroke erased", [&] { taken = canvas.strokes.takeAt(10); }, false},
        {"the erase undone", [&] { canvas.strokes.insert(10, taken); }, false},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        change.apply();
        layer.update(canvas, pixels, scale);
        EXPECT_EQ(layer.asideCurrent(), change.current);
        move(1, {9, -6});
        move(0, {-20, 12});
        layer.adoptAside(laidAside(layer));
        EXPECT_TRUE(layer.asideCurrent());
        EXPECT_TRUE(move(1, {-9, 6})) << "composed once laid again";
    }
    // A build out when the board is drawn whole again cannot be taken back.
    canvas.strokes.removeAt(3);
    layer.update(canvas, pixels, scale);
    auto build = layer.takeAsideBuild();
    ASSERT_TRUE(build);
    EXPECT_FALSE(layer.takeAsideBuild()) << "one build out at a time";
    layer.update(canvas, QSize(300, 200), 1);
    EXPECT_TRUE(layer.asideBuildLost());
    layer.adoptAside(std::move(*build).lay());
    EXPECT_EQ(layer.asideBytes(), 0);
    // A build stopped on the worker gives nothing back; the next one lays all the strokes again and serves.
    const std::atomic_bool stop = true;
    build = layer.takeAsideBuild();
    ASSERT_TRUE(build);
    StrokesAside stopped = std::move(*build).lay(&stop);
    EXPECT_FALSE(stopped.over) << "stopped before the first stroke";
    layer.adoptAside(std::move(stopped));
    EXPECT_FALSE(layer.asideCurrent());
    layer.adoptAside(laidAside(layer));
    EXPECT_TRUE(layer.asideCurrent());
    canvas.images[0].rect.translate(10, 10);
    layer.update(canvas, QSize(300, 200), 1);
    EXPECT_EQ(layer.lastPatchedStrokes(), 0);
}

TEST(BoardLayer, NewSizeOrScaleDrawsWholeAndDropsMasks)
{
    StrokeCanvas canvas = busyBoard();
    BoardLayer layer;
    layer.update(canvas, pixels, scale);
    EXPECT_EQ(layer.unmasked().size(), canvas.strokes.size()) << "a whole draw leaves the masks to the worker";
    const QList<Stroke> todo = layer.unmasked();
    std::vector<StrokeMask> masks;
    for (const auto& s : todo)
        masks.push_back(StrokeMask::of(s, scale, QRect(QPoint(0, 0), pixels)));
    // Masks built for another size are refused.
    layer.adopt(todo, masks, scale, QSize(300, 200));
    EXPECT_EQ(layer.maskCount(), 0);
    layer.adopt(todo, std::move(masks), scale, pixels);
    EXPECT_TRUE(layer.unmasked().isEmpty());
    layer.update(canvas, QSize(300, 200), 1);
    EXPECT_EQ(layer.lastChange(), BoardLayer::Change::redrawn);
    EXPECT_EQ(layer.maskCount(), 0);
    EXPECT_EQ(layer.image().size(), QSize(300, 200));
}

TEST(StrokeMask, CoverageOfDotsStrokesOffTheBoardAndMarkers)
{
    const QRect board(QPoint(0, 0), pixels);
    // A one-point stroke is a dot a point wider than its line: 9 points across at width 8, 18 pixels.
    const StrokeMask dot = StrokeMask::of(inked({{100, 100}}, Qt::black, 8), scale, board);
    ASSERT_FALSE(dot.spans.empty());
    int widest = 0;
    for (const auto& span : dot.spans) {
        int covered = 0;
        for (int i = 0; i < span.length; ++i)
            covered += dot.coverage[span.offset + size_t(i)] > 127;
        widest = std::max(widest, covered);
    }
    EXPECT_NEAR(widest, 18, 1);
    // A stroke that runs far off the board keeps only its pixels on the board.
    const StrokeMask off = StrokeMask::of(inked({{-5000, 100}, {150, 100}, {90000, 120}}, Qt::black, 4), scale, board);
    EXPECT_TRUE(board.contains(off.bounds));
    EXPECT_LT(off.bytes(), 64 * 1024);
    EXPECT_TRUE(StrokeMask::of(inked({{-500, -500}, {-400, -450}}, Qt::black, 4), scale, board).spans.empty());
    // A marker laid over ink darkens it, as the painter's multiply does; on white it shows its colour at 32 %.
    const Stroke ink = inked({{20, 50}, {280, 50}}, QColor(0, 122, 255), 10);
    const Stroke marker = inked({{150, 10}, {150, 190}}, QColor(255, 59, 48), 20, true);
    QImage mine(pixels, QImage::Format_ARGB32_Premultiplied);
    mine.fill(Qt::white);
    QImage painted = mine;
    painted.setDevicePixelRatio(scale);
    {
        QPainter p(&painted);
        p.setRenderHint(QPainter::Antialiasing);
        StrokeCanvas::drawStroke(p, ink);
        StrokeCanvas::drawStroke(p, marker);
    }
    for (const Stroke& s : {ink, marker})
        StrokeMask::of(s, scale, board).blend(mine, board, s);
    EXPECT_LE(largestDifference(mine, painted), rounding);
    const QColor crossing = mine.pixelColor(300, 100);
    EXPECT_LT(crossing.blue(), 255 - 40) << "multiplied over the blue ink";
    const QColor onWhite = mine.pixelColor(300, 300);
    EXPECT_NEAR(onWhite.green(), 255 - (255 - 59) * 0.32, 2);
}
