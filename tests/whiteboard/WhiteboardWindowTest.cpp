// The whiteboard's window with its real view: pointer drags that draw, the keys, copying the board, pictures
// dropped, pasted and refused, the overlay with its notice and Escape, and drawing over a file with its release.
#include "island/IslandState.h"
#include "platform/Clipboard.h"
#include "services/StatusLine.h"
#include "support/SpinUntil.h"
#include "whiteboard/BoardCanvas.h"
#include "whiteboard/WhiteboardFiler.h"
#include "whiteboard/WhiteboardImages.h"
#include "whiteboard/WhiteboardWindow.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct Harness {
    MemoryClipboard clipboard;
    StatusLine statusLine;
    IslandState island{IslandState::Inputs{}};
    std::vector<std::pair<QString, bool>> statuses;
    WhiteboardFiler filer{{.island = &island, .status = &statusLine}};
    std::unique_ptr<WhiteboardWindow> window = std::make_unique<WhiteboardWindow>(WhiteboardWindow::Options{
        .commands = {.clipboard = &clipboard, .status = &statusLine, .filer = &filer},
        .island = &island,
        .status = &statusLine,
    });
    Harness()
    {
        QObject::connect(&statusLine, &StatusLine::statusPosted, &statusLine, [this] {
            statuses.emplace_back(statusLine.status().text, statusLine.status().kind == StatusMessage::Kind::error);
        });
    }
    // The island's notice text; empty when none shows.
    QString notice() const { return island.currentNotice() ? island.currentNotice()->text : QString(); }
    WhiteboardState& board() { return window->board(); }
    QQuickWindow* w() { return window->window(); }

    void shown()
    {
        window->show();
        ASSERT_TRUE(spinUntil([&] { return w() && w()->isExposed() && w()->isActive(); }));
        ASSERT_TRUE(spinUntil([&] { return board().canvasSize().width() > 0; }));
    }
    // A real press, moves and release on the window, in its points.
    void drag(const QList<QPoint>& points)
    {
        QTest::mousePress(w(), Qt::LeftButton, Qt::NoModifier, points.front());
        for (qsizetype i = 1; i < points.size(); ++i)
            QTest::mouseMove(w(), points[i]);
        QTest::mouseRelease(w(), Qt::LeftButton, Qt::NoModifier, points.back());
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w(), Qt::Key(k), m); }
};

QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

TEST(WhiteboardWindow, CompactFrameKeepsItsProportionWithinTheScreen)
{
    EXPECT_EQ(WhiteboardWindow::compactFrame(QRectF(0, 0, 1470, 923)), QRectF(355, 211.5, 760, 500));
    const QRectF small = WhiteboardWindow::compactFrame(QRectF(0, 0, 1000, 600));
    EXPECT_NEAR(small.width(), 601.92, 1e-9);
    EXPECT_NEAR(small.height(), 396, 1e-9);
    EXPECT_NEAR(small.x(), 199.04, 1e-9);
    EXPECT_EQ(WhiteboardWindow::compactFrame(QRectF(0, 0, 4000, 3000)).size(), QSizeF(760, 500));
}

TEST(WhiteboardWindow, DragsDrawAndKeysChangeToolsSizesAndUndo)
{
    Harness h;
    h.shown();
    EXPECT_TRUE(h.island.whiteboardVisible());
    h.drag({{200, 200}, {230, 210}, {260, 230}, {300, 240}});
    ASSERT_EQ(h.board().strokes().size(), 1);
    EXPECT_EQ(h.board().strokes()[0].points.front(), QPointF(200, 200));

    struct Case {
        int key;
        WhiteboardState::Tool tool;
        double width;
    };
    const Case cases[] = {{Qt::Key_3, WhiteboardState::Tool::eraser, 4},
                          {Qt::Key_BracketRight, WhiteboardState::Tool::pen, 8},
                          {Qt::Key_BracketRight, WhiteboardState::Tool::pen, 8},
                          {Qt::Key_2, WhiteboardState::Tool::marker, 8},
                          {Qt::Key_BracketLeft, WhiteboardState::Tool::marker, 4},
                          {Qt::Key_BracketLeft, WhiteboardState::Tool::marker, 2.5},
                          {Qt::Key_BracketLeft, WhiteboardState::Tool::marker, 2.5},
                          {Qt::Key_5, WhiteboardState::Tool::select, 2.5},
                          {Qt::Key_4, WhiteboardState::Tool::laser, 2.5},
                          {Qt::Key_1, WhiteboardState::Tool::pen, 2.5}};
    for (const Case& c : cases) {
        h.key(c.key);
        EXPECT_EQ(h.board().tool(), c.tool) << c.key;
        EXPECT_EQ(h.board().width(), c.width) << c.key;
    }
    h.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(h.board().isEmpty());
    h.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.board().strokes().size(), 1);

    // Closing from the view's close button hides the board and keeps its drawing.
    h.window->hide();
    EXPECT_FALSE(h.island.whiteboardVisible());
    h.window->show();
    EXPECT_EQ(h.board().strokes().size(), 1);
}

TEST(WhiteboardWindow, CopyPutsThePictureOnTheClipboard)
{
    Harness h;
    h.shown();
    h.drag({{100, 100}, {300, 300}});
    h.window->commands().copy(&h.board(), h.board().canvasSize());
    ASSERT_EQ(h.clipboard.items().size(), 1u);
    EXPECT_EQ(h.clipboard.items()[0].first, QStringLiteral("image/png"));
    const QImage copied = QImage::fromData(h.clipboard.items()[0].second, "PNG");
    EXPECT_EQ(copied.size(), (h.board().canvasSize() * 2).toSize());
    ASSERT_FALSE(h.statuses.empty());
    EXPECT_EQ(h.statuses.back(), std::make_pair(QStringLiteral("Drawing copied"), false));

    h.clipboard.refuse = true;
    h.window->commands().copy(&h.board(), h.board().canvasSize());
    EXPECT_EQ(h.statuses.back(), std::make_pair(QStringLiteral("Couldn't copy the drawing"), true));
    const auto before = h.statuses.size();
    h.window->commands().copy(&h.board(), QSizeF(0, 0));
    EXPECT_EQ(h.statuses.size(), before) << "before the first layout nothing happens";
}

TEST(WhiteboardWindow, DroppedPastedAndRefusedPictures)
{
    Harness h;
    h.shown();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngOf(120, 80));
    }
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(png)});
    h.window->commands().dropped(&h.board(), &dropped, QPointF(300, 200));
    ASSERT_TRUE(spinUntil([&] { return h.board().images().size() == 1; }));
    EXPECT_EQ(h.board().images()[0].rect, QRectF(240, 160, 120, 80)) << "centred on the drop point";

    // A web address or text is no picture.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    EXPECT_FALSE(WhiteboardImages::offer(web));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(WhiteboardImages::offer(text));

    // A file that claims 50 megapixels is refused from its header, with a message.
    const QString bomb = dir.filePath(QStringLiteral("huge.pbm"));
    {
        QFile f(bomb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("P4\n10000 5000\n");
    }
    QMimeData huge;
    huge.setUrls({QUrl::fromLocalFile(bomb)});
    h.window->commands().dropped(&h.board(), &huge, QPointF(10, 10));
    ASSERT_TRUE(spinUntil([&] { return !h.statuses.empty(); }));
    EXPECT_EQ(h.statuses.back(), std::make_pair(WhiteboardImages::tooLargeText(), true));
    EXPECT_EQ(h.board().images().size(), 1);

    // Ctrl+V: a picture on the clipboard is placed; text is passed on.
    h.clipboard.setItems({{QStringLiteral("image/png"), pngOf(60, 60)}, {QStringLiteral("text/uri-list"), "file:///nothing.png\n"}});
    h.key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return h.board().images().size() == 2; })) << "decoded off the interface thread";
    h.clipboard.setText(QStringLiteral("words"));
    EXPECT_FALSE(h.window->keyPressed(Qt::Key_V, Qt::ControlModifier));
    // Backspace removes the selected picture; with none selected it is passed on.
    EXPECT_TRUE(h.window->keyPressed(Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_EQ(h.board().images().size(), 1);
    EXPECT_FALSE(h.window->keyPressed(Qt::Key_Backspace, Qt::NoModifier));

    // A damaged picture pasted or dropped, and one over the decode limit pasted, are each said, and nothing is placed.
    const auto said = [&](const QString& text) {
        return spinUntil([&] { return !h.statuses.empty() && h.statuses.back() == std::make_pair(text, true); });
    };
    h.statuses.clear();
    h.clipboard.setItems({{QStringLiteral("image/png"), pngOf(60, 60).left(80)}});
    EXPECT_TRUE(h.window->keyPressed(Qt::Key_V, Qt::ControlModifier));
    EXPECT_TRUE(said(WhiteboardImages::unreadableText()));
    h.statuses.clear();
    h.clipboard.setItems({{QStringLiteral("image/x-portable-bitmap"), QByteArray("P4\n10000 5000\n")}});
    EXPECT_TRUE(h.window->keyPressed(Qt::Key_V, Qt::ControlModifier));
    EXPECT_TRUE(said(WhiteboardImages::tooLargeText()));
    h.statuses.clear();
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngOf(60, 60).left(80));
    }
    QMimeData damaged;
    damaged.setUrls({QUrl::fromLocalFile(broken)});
    h.window->commands().dropped(&h.board(), &damaged, QPointF(10, 10));
    EXPECT_TRUE(said(WhiteboardImages::unreadableText()));
    EXPECT_EQ(h.board().images().size(), 1);
}

TEST(WhiteboardWindow, OverlayKeepsItsOwnDrawingAndEndsWithEscapeOrDone)
{
    Harness h;
    h.shown();
    const QRect windowed = h.w()->geometry();
    h.drag({{100, 100}, {200, 120}});
    EXPECT_FALSE(h.window->keyPressed(Qt::Key_Escape, Qt::NoModifier)) << "Escape on the windowed board is passed on";

    QSignalSpy raised(h.window.get(), &WhiteboardWindow::overlayRaised);
    h.window->setOverlay(true);
    EXPECT_EQ(raised.count(), 1) << "the windows above the board are raised again once the overlay is up";
    ASSERT_TRUE(h.board().isOnScreen());
    EXPECT_TRUE(h.w()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(h.w()->geometry(), h.w()->screen()->geometry());
    ASSERT_EQ(h.notice(), QStringLiteral("Drawing on screen"));
    ASSERT_TRUE(h.island.currentNotice()->action);
    EXPECT_EQ(h.island.currentNotice()->action->label, QStringLiteral("Done"));
    EXPECT_TRUE(h.board().isEmpty()) << "the overlay is a surface of its own";
    ASSERT_TRUE(spinUntil([&] { return h.w()->isExposed() && h.w()->isActive(); }));
    ASSERT_TRUE(spinUntil([&] { return h.board().canvasSize() == QSizeF(h.w()->size()); }));
    h.drag({{400, 400}, {500, 420}});
    EXPECT_EQ(h.board().strokes().size(), 1);
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(h.board().isOnScreen());
    EXPECT_EQ(h.notice(), QStringLiteral("Drawing kept for next time"))
        << "the overlay's notice goes with it, and the screen's ink does not vanish without a word";
    EXPECT_TRUE(spinUntil([&] { return h.w()->isVisible() && h.w()->geometry() == windowed; }));
    ASSERT_EQ(h.board().strokes().size(), 1);
    EXPECT_EQ(h.board().strokes()[0].points.front(), QPointF(100, 100)) << "the board's own drawing is back";

    // Again: the screen's earlier strokes come back; the notice's Done ends it too.
    h.window->showOnScreen();
    ASSERT_EQ(h.board().strokes().size(), 1);
    EXPECT_EQ(h.board().strokes()[0].points.front(), QPointF(400, 400));
    h.island.runNoticeAction();
    EXPECT_FALSE(h.board().isOnScreen());

    // A screen left without ink has nothing to keep: Done says nothing.
    h.window->showOnScreen();
    h.board().clear();
    h.island.runNoticeAction();
    EXPECT_FALSE(h.board().isOnScreen());
    EXPECT_EQ(h.notice(), QString());
}

// The tour's demonstration draws on an empty surface of its own; the board comes back as it was once the
// demonstration ended: after its delay, or at once when the next operation comes first.
TEST(WhiteboardWindow, TheBoardComesBackAfterTheDemonstrationAfterItsDelayOrAtTheNextOperation)
{
    Harness h;
    h.shown();
    h.drag({{100, 100}, {200, 120}});
    ASSERT_EQ(h.board().strokes().size(), 1);
    const auto backAsItWas = [&] {
        return !h.board().isOnScreen() && h.board().strokes().size() == 1 && h.board().strokes()[0].points.front() == QPointF(100, 100);
    };

    h.window->prepareSheetDemo();
    EXPECT_TRUE(h.window->demoPrepared());
    EXPECT_TRUE(h.board().isEmpty());
    h.window->endDemo(false, 0, 0.2);
    EXPECT_FALSE(h.window->demoPrepared());
    EXPECT_FALSE(h.w()->isVisible());
    EXPECT_TRUE(h.board().isEmpty()) << "not before its delay";
    EXPECT_TRUE(spinUntil(backAsItWas));

    h.window->prepareSheetDemo();
    h.window->endDemo(false, 0, 600);
    EXPECT_TRUE(h.board().isEmpty());
    h.window->show();
    EXPECT_TRUE(backAsItWas()) << "the next operation puts the board back first";
    EXPECT_TRUE(h.w()->isVisible());
}

TEST(WhiteboardWindow, DrawingOverAFileHandsTheStrokesOverUntilReleased)
{
    ScopedVirtualTime time;
    Harness h;
    std::optional<WhiteboardWindow::Release> release;
    QList<WhiteboardState::Stroke> received;
    QSizeF canvas;
    int handed = 0;
    h.window->drawOnFile(QStringLiteral("Proposal"), [&](const QList<WhiteboardState::Stroke>& strokes, QSizeF size, QRectF,
                                                         WhiteboardWindow::Release r) {
        ++handed;
        received = strokes;
        canvas = size;
        release = std::move(r);
    });
    ASSERT_TRUE(spinUntil([&] { return h.w()->isExposed() && h.board().canvasSize().width() > 0; }));
    EXPECT_EQ(h.notice(), QStringLiteral("Drawing on Proposal"));
    h.board().begin({50, 50});
    h.board().extend({150, 60});
    h.board().end();
    h.window->done();
    ASSERT_TRUE(release);
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(canvas, h.board().canvasSize());
    EXPECT_TRUE(h.window->finishing());
    EXPECT_TRUE(h.w()->flags().testFlag(Qt::WindowTransparentForInput)) << "the ink stays, the pointer goes through";
    EXPECT_EQ(h.notice(), QString()) << "finishing takes the notice down";
    h.window->done();
    EXPECT_EQ(handed, 1) << "Done while finishing does nothing";
    EXPECT_TRUE(h.window->finishing());

    // The receiver could not file it: the drawing goes back to the user, as it was.
    (*release)(false);
    EXPECT_EQ(h.notice(), QStringLiteral("Drawing on Proposal")) << "the notice is back";
    EXPECT_FALSE(h.window->finishing());
    EXPECT_TRUE(h.window->drawingOnFile());
    EXPECT_EQ(h.board().strokes().size(), 1);
    EXPECT_TRUE(h.board().canUndo());
    time.clock.advance(5000);
    EXPECT_TRUE(h.w()->isVisible()) << "a given-back drawing is not released later";

    // Done again; a receiver that never releases: hidden 4 s later, the overlay's surface empty.
    release.reset();
    h.window->hide();
    ASSERT_TRUE(release);
    time.clock.advance(3999);
    EXPECT_TRUE(h.w()->isVisible());
    time.clock.advance(2);
    EXPECT_FALSE(h.w()->isVisible());
    EXPECT_FALSE(h.island.whiteboardVisible());
    EXPECT_FALSE(h.board().isOnScreen());
    h.window->showOnScreen();
    EXPECT_TRUE(h.board().isEmpty()) << "the released drawing left the screen's surface empty";
}

TEST(WhiteboardWindow, TheFrameClockRunsWhileTheLaserFadesThenStops)
{
    Harness h;
    h.shown();
    auto* canvas = h.w()->findChild<BoardCanvas*>(QStringLiteral("boardCanvas"));
    ASSERT_NE(canvas, nullptr);
    h.key(Qt::Key_4);
    h.drag({{300, 300}, {340, 310}, {380, 330}});
    EXPECT_TRUE(h.board().isAnimating());
    const quint64 before = canvas->framesPainted();
    // The trail goes 0.9 s after the last point, drawn on the way; then no more frames are asked for.
    ASSERT_TRUE(spinUntil([&] { return !h.board().isAnimating(); }, 15000));
    EXPECT_TRUE(h.board().laser().isEmpty());
    EXPECT_GT(canvas->framesPainted(), before + 3) << "the fade was drawn frame by frame";
    EXPECT_TRUE(h.board().isEmpty()) << "the laser leaves no marks";
}

TEST(WhiteboardWindow, TheKeptLayerShowsAddedStrokesAndForgetsUndoneOnes)
{
    Harness h;
    h.shown();
    const auto inked = [&](QPoint at) {
        const QImage frame = h.w()->grabWindow();
        const qreal scale = frame.devicePixelRatio();
        return qGray(frame.pixel(int(at.x() * scale), int(at.y() * scale))) < 100;
    };
    h.drag({{100, 150}, {300, 150}});
    h.drag({{100, 250}, {300, 250}}); // drawn onto the kept layer
    EXPECT_TRUE(spinUntil([&] { return inked({200, 150}) && inked({200, 250}); }));
    h.key(Qt::Key_Z, Qt::ControlModifier); // the layer drawn again without it
    EXPECT_TRUE(spinUntil([&] { return inked({200, 150}) && !inked({200, 250}); }));
}

TEST(WhiteboardWindow, AClickOnTheToolbarBetweenItsControlsDrawsNothing)
{
    Harness h;
    h.shown();
    // The strip's left end (its padding, before the tool segment) lies 16 points above the bottom edge + 6.
    const QPoint strip(h.w()->width() / 2, h.w()->height() - 16 - 3);
    h.drag({strip, strip});
    EXPECT_TRUE(h.board().isEmpty());
}

// The picture button opens a file dialog in the board's window (here Qt's own: the test session's desktop has no
// dialog of its own, as many desktops have none for Qt programs).
TEST(WhiteboardWindow, ThePictureButtonOpensAFileDialog)
{
    Harness h;
    h.shown();
    auto* button = h.w()->findChild<QQuickItem*>(QStringLiteral("addPicture"));
    auto* picker = h.w()->findChild<QObject*>(QStringLiteral("picturePicker"));
    ASSERT_TRUE(button && picker);
    QTest::mouseClick(h.w(), Qt::LeftButton, Qt::NoModifier, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    // Qt's dialog is a popup: it shows when it is open on an item of the board's window.
    const auto shownDialog = [&]() -> QObject* {
        for (QObject* impl : h.w()->findChildren<QObject*>())
            if (impl->inherits("QQuickFileDialogImpl") && impl->property("opened").toBool()) {
                const auto* on = impl->property("parent").value<QQuickItem*>();
                if (on && on->window() == h.w())
                    return impl;
            }
        return nullptr;
    };
    EXPECT_TRUE(spinUntil([&] { return shownDialog() != nullptr; })) << "no dialog shows in the board's window";
    EXPECT_TRUE(picker->property("visible").toBool());
    QMetaObject::invokeMethod(picker, "close");
}

TEST(WhiteboardWindow, ADraggedPictureStaysUnderTheInkBeforeAndAfterItsStrokesAreLaidAside)
{
    // The first steps of a drag are patched; the later ones compose the strokes the view's worker laid aside. Both
    // must show the picture where it went and the ink still over it.
    Harness h;
    h.shown();
    for (int y = 140; y <= 300; y += 40)
        h.drag({{80, y}, {480, y}});
    QImage picture(160, 120, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(230, 40, 40));
    h.board().addImage(picture, QPointF(200, 200)); // centred there, between two lines, selected
    ASSERT_TRUE(h.board().hasSelectedImage());
    h.board().select(WhiteboardState::Tool::select);
    const auto look = [&](QPoint at) {
        const QImage frame = h.w()->grabWindow();
        const qreal scale = frame.devicePixelRatio();
        return QColor(frame.pixel(int(at.x() * scale), int(at.y() * scale)));
    };
    const auto isRed = [](QColor c) { return c.red() > 180 && c.green() < 90; };
    const auto isInk = [](QColor c) { return qGray(c.rgb()) < 80; };
    QPoint centre(200, 200);
    for (int drag = 0; drag < 3; ++drag) {
        SCOPED_TRACE(drag);
        const QPoint to = centre + QPoint(50, 0);
        h.drag({centre, centre + QPoint(10, 0), centre + QPoint(25, 0), centre + QPoint(40, 0), to});
        centre = to;
        // Inside the picture between the lines it shows; on a line the ink is over it; where it left, nothing.
        EXPECT_TRUE(spinUntil([&] {
            return isRed(look(centre + QPoint(0, 0))) && isInk(look(QPoint(centre.x(), 180))) &&
                   !isRed(look(centre - QPoint(95, 0)));
        })) << "a picture's drag shows it under the ink";
        // Time for the worker to lay the strokes aside before the next drag.
        spinUntil([] { return false; }, 500);
    }
}

namespace {
// Where the picture dialog opens: the user's Pictures folder (their XDG folders), the home folder when they have
// none, and after a picture was chosen the folder it came from; never the process's working folder.
TEST(WhiteboardWindow, ThePictureDialogOpensInPicturesThenWhereTheLastPictureCameFrom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pictures = dir.filePath(QStringLiteral("Bilder"));
    const QString elsewhere = dir.filePath(QStringLiteral("scans"));
    ASSERT_TRUE(QDir().mkpath(pictures) && QDir().mkpath(elsewhere) && QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    QFile dirs(dir.filePath(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n");
    dirs.close();
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    struct Restore {
        QByteArray value;
        ~Restore() { value.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", value); }
    } restore{savedConfig};

    Harness h;
    h.shown();
    auto* button = h.w()->findChild<QQuickItem*>(QStringLiteral("addPicture"));
    auto* picker = h.w()->findChild<QObject*>(QStringLiteral("picturePicker"));
    ASSERT_TRUE(button && picker);
    const auto openedIn = [&] {
        QTest::mouseClick(h.w(), Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        EXPECT_TRUE(spinUntil([&] { return picker->property("visible").toBool(); }));
        const QUrl folder = picker->property("currentFolder").toUrl();
        QMetaObject::invokeMethod(picker, "close");
        EXPECT_TRUE(spinUntil([&] { return !picker->property("visible").toBool(); }));
        return folder.toLocalFile().toStdString();
    };

    EXPECT_EQ(openedIn(), pictures.toStdString());

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString picked = QDir(elsewhere).filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(image.save(picked));
    h.window->commands().addPictureFile(&h.board(), QUrl::fromLocalFile(picked));
    ASSERT_TRUE(spinUntil([&] { return h.window->commands().pending() == 0; }));
    EXPECT_EQ(openedIn(), elsewhere.toStdString());

    // The last folder gone and no Pictures folder either: the home folder.
    ASSERT_TRUE(QDir(elsewhere).removeRecursively() && QDir(pictures).removeRecursively());
    EXPECT_EQ(openedIn(), QDir::homePath().toStdString());
}
} // namespace
