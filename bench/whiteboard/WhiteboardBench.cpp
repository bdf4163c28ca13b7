// Whiteboard bench: boards of 2,000 and 10,000 freehand strokes (pen and marker, 40 to 80 samples each) on a
// 760 × 500 board at two pixels a point, drawn by the software rasteriser as the app draws them. For each board,
// the frame after each change (the kept layer brought up to date, then laid on the view's picture), median and p95:
//   - a new stroke committed, and its undo (the stroke taken off again: the pixels under it put back);
//   - a stroke in the middle erased, and that erase undone;
//   - a picture under the strokes moved 12 points without a selection (as an undo of a move does) once the view's
//     worker has brought the strokes laid aside up to date after the strokes changed, and right after an erase
//     across the picture (before the worker has); and, selected, dragged in 4-point steps;
// each beside the old way of the same change, the finished board drawn whole, in the same run on the same boards.
// Then the masks' cost (built once per stroke, on a worker after a whole draw), the strokes laid aside (once, and
// again where strokes changed, on that worker), the memory of the stroke grid and of the strokes laid aside,
// whether the layer still matches the
// board drawn whole (largest difference of a channel), and, in a real window on 2,000 strokes, the time from a new
// point of a stroke to the frame that shows it and from a committed stroke to its frame.
//
//     scripts/test-session build/bin/bench_whiteboard [runs]
#include "base/TimeSource.h"
#include "whiteboard/BoardCanvas.h"
#include "whiteboard/BoardLayer.h"
#include "whiteboard/ShapeRecognizer.h"
#include "whiteboard/StrokeCanvas.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {
using Stroke = WhiteboardState::Stroke;
const QSize pixels(1520, 1000);
constexpr qreal scale = 2;

struct Figures {
    double p50 = 0, p95 = 0;
};
Figures figures(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[std::min(values.size() - 1, size_t(double(values.size()) * 0.95))]};
}

Stroke freehand(QRandomGenerator& random, int i)
{
    QList<QPointF> points;
    QPointF p(random.bounded(760.0), random.bounded(500.0));
    double heading = random.bounded(6.28);
    const int samples = 40 + int(random.bounded(40));
    for (int k = 0; k < samples; ++k) {
        heading += random.bounded(0.6) - 0.3;
        p += QPointF(std::cos(heading), std::sin(heading)) * 3.0;
        points.push_back(p);
    }
    const bool marker = i % 5 == 0;
    return {QUuid::createUuid(), points, WhiteboardState::palette()[i % 5].color, marker ? 12.8 : 4, marker, false};
}

QList<Stroke> board(int count, QRandomGenerator& random)
{
    QList<Stroke> strokes;
    for (int i = 0; i < count; ++i)
        strokes.push_back(freehand(random, i));
    return strokes;
}

// One frame as the view paints it: the layer brought up to date, then laid on the view's picture.
double frame(BoardLayer& layer, const StrokeCanvas& canvas, QImage& view)
{
    QElapsedTimer t;
    t.start();
    layer.update(canvas, pixels, scale);
    view.fill(Qt::transparent);
    QPainter painter(&view);
    painter.drawImage(QPointF(0, 0), layer.image());
    painter.end();
    return double(t.nsecsElapsed()) / 1e6;
}

// The old frame after any change but a stroke added: the finished board drawn whole, then laid on the view.
double wholeFrame(const StrokeCanvas& canvas, QImage& view)
{
    QElapsedTimer t;
    t.start();
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        canvas.drawCommitted(p);
    }
    view.fill(Qt::transparent);
    QPainter painter(&view);
    painter.drawImage(QPointF(0, 0), layer);
    painter.end();
    return double(t.nsecsElapsed()) / 1e6;
}

int largestDifference(const QImage& a, const StrokeCanvas& canvas)
{
    QImage b(pixels, QImage::Format_ARGB32_Premultiplied);
    b.setDevicePixelRatio(scale);
    b.fill(Qt::transparent);
    {
        QPainter p(&b);
        canvas.drawCommitted(p);
    }
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* x0 = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* x1 = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            most = std::max({most, std::abs(qRed(x0[x]) - qRed(x1[x])), std::abs(qGreen(x0[x]) - qGreen(x1[x])),
                             std::abs(qBlue(x0[x]) - qBlue(x1[x])), std::abs(qAlpha(x0[x]) - qAlpha(x1[x]))});
    }
    return most;
}

void line(const char* what, Figures now, Figures old)
{
    std::printf("  %-26s %7.2f ms p50 %7.2f ms p95   whole redraw %8.1f ms p50 %8.1f ms p95   %6.0fx\n", what, now.p50,
                now.p95, old.p50, old.p95, now.p50 > 0 ? old.p50 / now.p50 : 0);
}

void boardFigures(int count, int runs, int oldRuns)
{
    QRandomGenerator random(7 + count);
    StrokeCanvas canvas;
    canvas.strokes = board(count, random);
    canvas.now = QDateTime::currentDateTime();
    QImage picture(480, 320, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(120, 170, 220));
    canvas.images = {{QUuid::createUuid(), picture, QRectF(200, 120, 240, 160)}};
    QImage view(pixels, QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(scale);

    BoardLayer layer;
    const double first = frame(layer, canvas, view);
    QElapsedTimer t;
    t.start();
    const QList<Stroke> unmasked = layer.unmasked();
    std::vector<StrokeMask> masks;
    for (const auto& s : unmasked)
        masks.push_back(StrokeMask::of(s, scale, QRect(QPoint(0, 0), pixels)));
    const double building = double(t.nsecsElapsed()) / 1e6;
    layer.adopt(unmasked, std::move(masks), scale, pixels);
    // The strokes laid aside, as the view's worker lays them while the board holds a picture, and brought up to
    // date there after strokes change.
    std::vector<double> repairs;
    const auto worker = [&]() -> double {
        QElapsedTimer w;
        w.start();
        auto build = layer.takeAsideBuild();
        if (build)
            layer.adoptAside(std::move(*build).lay());
        return double(w.nsecsElapsed()) / 1e6;
    };
    const double layingAside = worker();

    std::vector<double> added, undone, erased, restored, moved, crossed;
    for (int i = 0; i < runs; ++i) {
        StrokeCanvas next = canvas;
        next.strokes.push_back(freehand(random, i));
        added.push_back(frame(layer, next, view));
        undone.push_back(frame(layer, canvas, view));
        next = canvas;
        next.strokes.removeAt(qsizetype(random.bounded(int(canvas.strokes.size()))));
        erased.push_back(frame(layer, next, view));
        crossed.push_back(double(layer.lastPatchedStrokes()));
        restored.push_back(frame(layer, canvas, view));
        repairs.push_back(worker());
        next = canvas;
        next.images[0].rect.translate(12.0 * (i % 2 ? -1 : 1), 0);
        moved.push_back(frame(layer, next, view));
        canvas = next;
    }
    // Right after an erase across the picture, before the worker has laid the strokes aside again there.
    std::vector<double> movedEarly;
    const QRectF& shown = canvas.images[0].rect;
    std::vector<qsizetype> across;
    for (qsizetype i = 0; i < canvas.strokes.size(); ++i)
        if (ShapeRecognizer::bounds(canvas.strokes[i].points).intersects(shown))
            across.push_back(i);
    for (int i = 0; i < runs && !across.empty(); ++i) {
        StrokeCanvas next = canvas;
        next.strokes.removeAt(across[size_t(random.bounded(int(across.size())))]);
        frame(layer, next, view);
        next.images[0].rect.translate(12.0 * (i % 2 ? -1 : 1), 0);
        movedEarly.push_back(frame(layer, next, view));
        next.strokes = canvas.strokes;
        frame(layer, next, view);
        worker();
        canvas = next;
    }
    const int difference = largestDifference(layer.image(), canvas);
    // A drag: the selected picture follows the pointer in steps of 4 points, nothing else changing between them.
    std::vector<double> dragged;
    canvas.selected = canvas.images[0].id;
    const double selecting = frame(layer, canvas, view);
    worker();
    for (int i = 0; i < runs; ++i) {
        canvas.images[0].rect.translate(4.0 * std::cos(i * 0.3), 4.0 * std::sin(i * 0.3));
        dragged.push_back(frame(layer, canvas, view));
    }
    const double aside = double(layer.asideBytes()) / (1 << 20);
    const int dragDifference = largestDifference(layer.image(), canvas);
    std::vector<double> whole;
    for (int i = 0; i < oldRuns; ++i)
        whole.push_back(wholeFrame(canvas, view));
    const Figures old = figures(whole);
    std::printf("board of %d strokes and a picture, 760x500 at 2x, %d runs (whole redraw %d)\n", count, runs, oldRuns);
    line("new stroke committed", figures(added), old);
    line("undo of that stroke", figures(undone), old);
    line("stroke erased", figures(erased), old);
    line("erase undone", figures(restored), old);
    line("picture moved 12 pt", figures(moved), old);
    line("  right after an erase on it", figures(movedEarly), old);
    line("picture dragged, 4 pt steps", figures(dragged), old);
    std::printf("  first frame (drawn whole)  %7.1f ms; masks %.1f ms on a worker, %.1f MiB; an erase lays %.0f strokes again\n",
                first, building, double(layer.maskBytes()) / (1 << 20), figures(crossed).p50);
    std::printf("  the picture selected before the drag %.1f ms; strokes laid aside %.1f ms on a worker, again where an erase or its undo changed them %.1f ms p50 %.1f ms p95\n",
                selecting, layingAside, figures(repairs).p50, figures(repairs).p95);
    std::printf("  stroke grid %.1f MiB; strokes laid aside during the drag %.1f MiB\n", double(layer.gridBytes()) / (1 << 20), aside);
    std::printf("  largest channel difference from the board drawn whole: %d of 255 after the changes, %d after the drag\n",
                difference, dragDifference);
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 40;
    boardFigures(2000, runs, std::max(5, runs / 4));
    boardFigures(10000, runs, 5);

    // A real window: each new point, then the frame that shows it.
    QRandomGenerator random(7);
    const QList<Stroke> strokes = board(2000, random);
    QQuickWindow window;
    window.resize(760, 500);
    WhiteboardState state;
    state.setStrokes(strokes);
    auto* item = new BoardCanvas(window.contentItem());
    item->setSize(QSizeF(760, 500));
    item->setBoard(&state);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<double> latency;
    std::vector<double> frames;
    QElapsedTimer sinceChange;
    quint64 paintedAtChange = 0;
    bool waiting = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (!waiting || item->framesPainted() == paintedAtChange)
            return;
        waiting = false;
        latency.push_back(double(sinceChange.nsecsElapsed()) / 1e6);
        frames.push_back(double(item->framesPainted() - paintedAtChange));
    });
    // The time from `change` to the frame that shows it.
    auto toFrame = [&](const std::function<void()>& change) {
        paintedAtChange = item->framesPainted();
        waiting = true;
        sinceChange.start();
        change();
        QElapsedTimer guard;
        guard.start();
        while (waiting && guard.elapsed() < 4000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return latency.empty() ? 0.0 : latency.back();
    };
    state.begin({100, 100});
    for (int i = 0; i < runs; ++i)
        toFrame([&] { state.extend({100.0 + 3 * i, 100.0 + 2 * i}); });
    state.end();
    const Figures point = figures(latency);
    const Figures pointFrames = figures(frames);
    // Committing strokes and undoing them: each shows in the next frame.
    std::vector<double> commits, undos;
    for (int i = 0; i < runs; ++i) {
        state.begin({50.0 + 5 * i, 400});
        state.extend({300.0 + 5 * i, 420});
        commits.push_back(toFrame([&] { state.end(); }));
        undos.push_back(toFrame([&] { state.undo(); }));
    }
    std::printf("in a window, board of 2000 strokes, %d runs\n", runs);
    std::printf("  new point to its frame:        %.2f ms p50 %.2f ms p95, %.0f frame(s) painted\n", point.p50, point.p95, pointFrames.p50);
    std::printf("  committed stroke to its frame: %.2f ms p50 %.2f ms p95\n", figures(commits).p50, figures(commits).p95);
    std::printf("  undo to its frame:             %.2f ms p50 %.2f ms p95\n", figures(undos).p50, figures(undos).p95);
    return 0;
}
