// Whiteboard bench: on a 760 × 500 board at two pixels a point (the software rasteriser, as the app draws it),
//   1. one frame of 2,000 finished strokes drawn whole (pictures, strokes, nothing kept);
//   2. one frame while a stroke is drawn over them: the kept layer of finished strokes and the live stroke;
//   3. in a real window, the time from a new point of a stroke to the frame that shows it, and how many frames
//      that took (the target is the next frame), and from a committed stroke to its frame.
// Each figure is the median of the runs, in milliseconds.
//
//     scripts/test-session build/bin/bench_whiteboard [runs]
#include "base/TimeSource.h"
#include "whiteboard/BoardCanvas.h"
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

namespace {
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// 2,000 freehand strokes of 40 to 80 samples each, pen and marker, across the board.
QList<WhiteboardState::Stroke> board(int count)
{
    QRandomGenerator random(7);
    QList<WhiteboardState::Stroke> strokes;
    for (int i = 0; i < count; ++i) {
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
        strokes.push_back({QUuid::createUuid(), points, WhiteboardState::palette()[i % 5].color, marker ? 12.8 : 4, marker, false});
    }
    return strokes;
}

template <typename Draw> double timeFrames(int runs, Draw draw)
{
    std::vector<double> ms;
    QImage target(1520, 1000, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (int i = 0; i < runs; ++i) {
        target.fill(Qt::transparent);
        QElapsedTimer t;
        t.start();
        QPainter painter(&target);
        draw(painter);
        painter.end();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    const QList<WhiteboardState::Stroke> strokes = board(2000);
    StrokeCanvas canvas;
    canvas.strokes = strokes;
    canvas.now = QDateTime::currentDateTime();
    const double whole = timeFrames(runs, [&](QPainter& p) { canvas.draw(p); });

    QImage layer(1520, 1000, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(2);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        canvas.drawCommitted(p);
    }
    StrokeCanvas live;
    live.live = strokes.front();
    live.live->points = strokes[1].points + strokes[2].points + strokes[3].points;
    live.now = canvas.now;
    const double drawing = timeFrames(runs, [&](QPainter& p) {
        p.drawImage(QPointF(0, 0), layer);
        live.drawTransient(p);
    });

    // A real window: each new point, then the frame that shows it.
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
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<double> latency;
    std::vector<double> frames;
    QElapsedTimer sinceNewPoint;
    quint64 paintedAtPoint = 0;
    bool waiting = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (!waiting || item->framesPainted() == paintedAtPoint)
            return;
        waiting = false;
        latency.push_back(double(sinceNewPoint.nsecsElapsed()) / 1e6);
        frames.push_back(double(item->framesPainted() - paintedAtPoint));
    });
    state.begin({100, 100});
    for (int i = 0; i < runs; ++i) {
        paintedAtPoint = item->framesPainted();
        waiting = true;
        sinceNewPoint.start();
        state.extend({100.0 + 3 * i, 100.0 + 2 * i});
        QElapsedTimer guard;
        guard.start();
        while (waiting && guard.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.end();
    // Committing strokes: each lands on the kept layer in the next frame.
    std::vector<double> commits;
    for (int i = 0; i < runs; ++i) {
        state.begin({50.0 + 5 * i, 400});
        state.extend({300.0 + 5 * i, 420});
        paintedAtPoint = item->framesPainted();
        waiting = true;
        sinceNewPoint.start();
        state.end();
        QElapsedTimer guard;
        guard.start();
        while (waiting && guard.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        commits.push_back(latency.back());
    }
    std::printf("board of 2000 strokes, 760x500 at 2x, median of %d runs\n", runs);
    std::printf("  frame drawn whole:            %.2f ms\n", whole);
    std::printf("  frame while drawing a stroke: %.2f ms\n", drawing);
    std::printf("  new point to its frame:       %.2f ms, %.0f frame(s) painted\n", median(latency), median(frames));
    std::printf("  committed stroke to its frame: %.2f ms\n", median(commits));
    return 0;
}
