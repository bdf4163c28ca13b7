// The genie's run on screen, offscreen: what it refuses, one run that ends by the clock and calls its completion
// once, a run ended early, and a new run that ends the one still going.
#include "island/NotchGenie.h"
#include "ui/ViewEngine.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

NotchGeometry notch()
{
    NotchGeometry n;
    n.screenFrame = QRectF(0, 0, 1280, 800);
    n.centerX = 640;
    n.width = 180;
    n.height = 28;
    return n;
}

QImage picture()
{
    QImage p(120, 80, QImage::Format_ARGB32_Premultiplied);
    p.fill(Qt::white);
    return p;
}

} // namespace

TEST(NotchGenie, RefusesWhatCannotRunAndEndsEveryRunOnce)
{
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    bool compositing = false;
    NotchGenie genie({.engine = &engine, .compositing = [&] { return compositing; }});
    int arrived = 0;
    EXPECT_FALSE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++arrived; })) << "no compositor";
    compositing = true;
    EXPECT_FALSE(genie.start(picture(), {100, 500, 1, 160}, notch(), [&] { ++arrived; })) << "a point-wide rectangle";
    EXPECT_FALSE(genie.start(QImage(), {100, 500, 240, 160}, notch(), [&] { ++arrived; })) << "no picture";
    EXPECT_EQ(arrived, 0);

    ASSERT_TRUE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++arrived; }));
    EXPECT_TRUE(genie.running());
    ASSERT_TRUE(genie.window());
    EXPECT_TRUE(genie.window()->isVisible());
    EXPECT_NEAR(genie.duration(), 0.7, 1e-9);
    QTRY_COMPARE_WITH_TIMEOUT(arrived, 1, 10'000);
    EXPECT_FALSE(genie.running());
    QTRY_VERIFY_WITH_TIMEOUT(!genie.window()->isVisible(), 10'000);

    // Ended early, and replaced by a new run: each completion runs once.
    int first = 0, second = 0;
    ASSERT_TRUE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++first; }));
    genie.end();
    genie.end();
    EXPECT_EQ(first, 1);
    ASSERT_TRUE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++first; }));
    ASSERT_TRUE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++second; }));
    EXPECT_EQ(first, 2) << "a new run ends the one still going";
    QTRY_COMPARE_WITH_TIMEOUT(second, 1, 10'000);
    EXPECT_EQ(first, 2);
}
