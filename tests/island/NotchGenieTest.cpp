// The genie's run on screen, offscreen: what it refuses, one run that ends by the clock and calls its completion
// once, a run ended early, and a new run that ends the one still going.
#include "island/NotchGenie.h"
#include "ui/ViewEngine.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTest>
#include <gtest/gtest.h>
#include "support/SpinUntil.h"

namespace {

// Runs the genie effect in a real window and compares its shader with the CPU renderer. The first
// test goes through refused starts, a run left to finish, one ended by hand and one replaced by
// the next, counting completions to show that an accepted start gives exactly one. The second
// loads the QML view directly, freezes it halfway and compares the grabbed pixels with the same
// frame drawn on the CPU. The helpers supply a fixed screen with a notch and a plain white
// picture, so that the page stands out from a black ground.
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
    // Compositing is asked for through the callback when a run is started, so flipping the
    // variable changes the answer of the same genie.
    NotchGenie genie({.engine = &engine, .compositing = [&] { return compositing; }});
    int arrived = 0;
    EXPECT_FALSE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++arrived; })) << "no compositor";
    compositing = true;
    EXPECT_FALSE(genie.start(picture(), {100, 500, 1, 160}, notch(), [&] { ++arrived; })) << "a point-wide rectangle";
    EXPECT_FALSE(genie.start(QImage(), {100, 500, 240, 160}, notch(), [&] { ++arrived; })) << "no picture";
    // A refused start returns false and does not call the completion, so a caller has to carry on
    // by itself.
    EXPECT_EQ(arrived, 0);

    ASSERT_TRUE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++arrived; }));
    EXPECT_TRUE(genie.running());
    ASSERT_TRUE(genie.window());
    EXPECT_TRUE(genie.window()->isVisible());
    EXPECT_NEAR(genie.duration(), 0.7, 1e-9);
    ASSERT_TRUE(spinUntil([&] { return arrived == 1; }, 10'000)) << "arrived is " << testing::PrintToString(arrived);
    EXPECT_FALSE(genie.running());
    // The completion may come before the window has left the screen, hence a second wait.
    ASSERT_TRUE(spinUntil([&] { return !genie.window()->isVisible(); }, 10'000)) << "never held: !genie.window()->isVisible()";

    // Ended early, and replaced by a new run: each completion runs once.
    int first = 0, second = 0;
    ASSERT_TRUE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++first; }));
    // The completion is called before end returns, so nothing has to be waited for. The second
    // call finds no run and must not complete again.
    genie.end();
    genie.end();
    EXPECT_EQ(first, 1);
    ASSERT_TRUE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++first; }));
    ASSERT_TRUE(genie.start(picture(), {100, 500, 240, 160}, notch(), [&] { ++second; }));
    EXPECT_EQ(first, 2) << "a new run ends the one still going";
    ASSERT_TRUE(spinUntil([&] { return second == 1; }, 10'000)) << "second is " << testing::PrintToString(second);
    // Looked at again after the second run has finished, in case the replaced run's own ending
    // still fired.
    EXPECT_EQ(first, 2);
}

// The shader draws the frame the CPU draws: a white page half way into the mouth, grabbed from the window, against
// the CPU snapshot over the same transparent ground (skipped where the scene is drawn without shaders).
TEST(NotchGenie, TheShaderDrawsTheCpuFrame)
{
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Island/GenieView.qml")));
    // The created object belongs to the caller. Setting a parent item below places it in the scene
    // without passing on ownership, so this pointer still deletes it.
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(720, 460);
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(720, 460));
    const QImage page = picture();
    view->findChild<GeniePicture*>(QStringLiteral("geniePicture"))->setPicture(page);
    view->findChild<GenieCanvas*>(QStringLiteral("genieCanvas"))->setPage(page);
    // The page rectangle, mouth, mouth width and time have to match the arguments of the CPU draw
    // below, or the two frames show different moments.
    view->setProperty("pageRect", QRectF(160, 40, 400, 260));
    view->setProperty("mouth", QPointF(360, 444));
    view->setProperty("mouthWidth", 108.0);
    view->setProperty("t", 0.5);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10'000));
    if (window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        GTEST_SKIP() << "the scene is drawn without shaders here";
    // Both images are brought to the same format before pixels are compared. A grab is in device
    // pixels, so the sizes agree at a scale factor of 1.
    const QImage grabbed = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    QImage cpu(720, 460, QImage::Format_ARGB32_Premultiplied);
    cpu.fill(Qt::black);
    GenieRenderer::draw(cpu, 0.5, page, QRectF(160, 40, 400, 260), QPointF(360, 444), 108, QSizeF(720, 460), 1);
    const QImage expected = cpu.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(grabbed.size(), expected.size());
    int differing = 0, white = 0;
    for (int y = 0; y < 460; ++y)
        for (int x = 0; x < 720; ++x) {
            const QRgb a = grabbed.pixel(x, y), b = expected.pixel(x, y);
            // The page is white and the ground black, so red alone tells them apart. The count
            // comes from the CPU frame, while differences are counted over the whole image, stray
            // pixels outside the page included.
            white += qRed(b) > 245 ? 1 : 0;
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 || std::abs(qBlue(a) - qBlue(b)) > 24)
                ++differing;
        }
    // Without this, two black images would agree and the comparison would prove nothing.
    ASSERT_GT(white, 10'000);
    EXPECT_LT(differing, white / 50) << "fewer than 2 % of the page's pixels differ (edges and filtering)";
}
