#include "base/TimeSource.h"
#include "core/WindowCoordinator.h"
#include "capture/SoundFixture.h"
#include "doubles/FakeActiveWindows.h"
#include "doubles/FakeDesktopPortal.h"
#include "files/ViewerState.h"
#include "island/IslandState.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
struct FakeModelView : WindowCoordinator::ModelView {
    WindowGeometry::Notch notch() const override { return {{0, 0, 1512, 982}, 756, 200, 32, true}; }
    bool islandExpanded() const override { return expanded; }
    void clearViewer() override { ++viewerCleared; }
    IslandState* island() const override { return islandState.get(); }
    std::unique_ptr<IslandState> islandState = std::make_unique<IslandState>(IslandState::Inputs{});
    bool expanded = false;
    int viewerCleared = 0;
};

QImage picture()
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return image;
}

struct Coordinator : ::testing::Test {
    ScopedVirtualTime time;
    FakeModelView model;
    WindowCoordinator windows;
};
} // namespace

TEST_F(Coordinator, FlightWithNothingToFlyArrivesAtOnce)
{
    int arrived = 0;
    windows.flyIntoNotch(model, [&] { ++arrived; });
    EXPECT_EQ(arrived, 1);
    EXPECT_FALSE(windows.placeNotchFlight(picture(), {10, 10, 1, 200}, 8, model));
    EXPECT_EQ(windows.flightWindow(), nullptr) << "an unusable rectangle shows nothing";
    EXPECT_FALSE(windows.placeNotchFlight(QImage(), {10, 10, 100, 50}, 8, model));
}

TEST_F(Coordinator, PlacedPictureFliesIntoTheNotchOnce)
{
    ASSERT_TRUE(windows.placeNotchFlight(picture(), {100, 300, 200, 100}, 8, model));
    QQuickWindow* panel = windows.flightWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QRectF(panel->geometry()), QRectF(0, 0, 1512, 982));
    EXPECT_TRUE(panel->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(windows.flightPictureRect(), QRectF(100, 300, 200, 100));

    int arrived = 0;
    windows.flyIntoNotch(model, [&] { ++arrived; });
    EXPECT_EQ(arrived, 0);
    time.clock.advance(719);
    EXPECT_EQ(arrived, 0) << "the picture is still on its way";
    time.clock.advance(1);
    EXPECT_EQ(arrived, 1) << "it arrives 0.06 s before the 0.78 s flight ends";
    EXPECT_TRUE(panel->isVisible());
    time.clock.advance(60);
    EXPECT_EQ(arrived, 1);
    EXPECT_FALSE(panel->isVisible()) << "the panel goes when the flight ends";
    // The genie is not available, so the panel's own picture flew: aspect 2 into a 200 × 32 notch.
    EXPECT_NEAR(windows.flightPictureRect().width(), 46.08, 1e-9);
    EXPECT_NEAR(windows.flightPictureRect().height(), 23.04, 1e-9);
}

TEST_F(Coordinator, CancelledFlightNeverArrives)
{
    ASSERT_TRUE(windows.placeNotchFlight(picture(), {100, 300, 200, 100}, 8, model));
    const quint64 before = windows.flightCounter();
    int arrived = 0;
    windows.flyIntoNotch(model, [&] { ++arrived; });
    windows.cancelNotchFlight();
    time.clock.advance(1000);
    EXPECT_EQ(arrived, 0);
    // A new placement during a flight: the older flight neither arrives nor hides the new picture.
    ASSERT_TRUE(windows.placeNotchFlight(picture(), {100, 300, 200, 100}, 8, model));
    windows.flyIntoNotch(model, [&] { ++arrived; });
    time.clock.advance(400);
    ASSERT_TRUE(windows.placeNotchFlight(picture(), {120, 320, 200, 100}, 8, model));
    time.clock.advance(1000);
    EXPECT_EQ(arrived, 0);
    EXPECT_TRUE(windows.flightWindow()->isVisible()) << "the new picture stays until it flies";
    windows.cancelNotchFlight();
    EXPECT_GT(windows.flightCounter(), before);
    EXPECT_FALSE(windows.flightWindow()->isVisible());
    EXPECT_TRUE(windows.placedPictureRect()) << "cancelling leaves the placed picture";
}

TEST_F(Coordinator, ViewerOpensOnceAndClosingClearsTheModel)
{
    ViewerState viewer{ViewerState::Inputs{}};
    windows.showViewer(model, viewer);
    QQuickWindow* first = windows.viewerWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(1100, 720));
    EXPECT_EQ(first->objectName(), QStringLiteral("Viewer"));
    EXPECT_NE(first->property("viewer").value<QObject*>(), nullptr) << "the viewer's own view, over its state";
    windows.showViewer(model, viewer);
    EXPECT_EQ(windows.viewerWindow(), first);
    first->close();
    EXPECT_EQ(windows.viewerWindow(), nullptr);
    EXPECT_EQ(model.viewerCleared, 1);

    windows.showViewer(model, viewer);
    windows.hideViewer();
    EXPECT_EQ(windows.viewerWindow(), nullptr);
    EXPECT_EQ(model.viewerCleared, 2);
    windows.hideViewer(); // nothing open: nothing happens
    EXPECT_EQ(model.viewerCleared, 2);
}

TEST_F(Coordinator, IslandAndWhiteboard)
{
    windows.showIsland(model);
    QQuickWindow* island = windows.islandWindow();
    ASSERT_NE(island, nullptr);
    // The island's own window: the 608 × 420 panel at the top centre of the primary screen.
    EXPECT_EQ(QRectF(island->geometry()), NotchGeometry::current().panelFrame());
    EXPECT_TRUE(island->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(island->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(windows.islandVisible());
    windows.hideIsland();
    EXPECT_FALSE(windows.islandVisible());
    windows.showIsland(model);
    EXPECT_EQ(windows.islandWindow(), island);

    // The board: made on the first toggle at its compact frame, hidden by the next, laid over the whole screen
    // by drawing on it; the tour's demonstration is an invisible overlay.
    EXPECT_FALSE(windows.whiteboardFrame());
    windows.toggleWhiteboard(model);
    ASSERT_TRUE(windows.whiteboardFrame());
    const QRectF free(QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(*windows.whiteboardFrame(), WhiteboardWindow::compactFrame(free).toAlignedRect());
    windows.toggleWhiteboard(model);
    EXPECT_FALSE(windows.whiteboardFrame());
    windows.drawOnScreen(model);
    if (windows.whiteboard()->canOverlay()) {
        EXPECT_EQ(*windows.whiteboardFrame(), QRectF(QGuiApplication::primaryScreen()->geometry()));
        EXPECT_TRUE(windows.whiteboard()->board().isOnScreen());
    } else {
        // An X server without a compositor: the board stays in its window rather than hide the screen.
        ASSERT_TRUE(windows.whiteboardFrame());
        EXPECT_FALSE(windows.whiteboard()->board().isOnScreen());
    }
    windows.toggleWhiteboard(model);
    EXPECT_FALSE(windows.whiteboardFrame());
    EXPECT_FALSE(windows.whiteboard()->board().isOnScreen());
    windows.prepareWhiteboardDemo(model);
    ASSERT_TRUE(windows.whiteboardFrame());
    EXPECT_EQ(windows.whiteboardWindow()->opacity(), 0);
    // The demonstration takes no keys from the tour; the board takes them again once it is over.
    EXPECT_TRUE(windows.whiteboardWindow()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    windows.whiteboard()->endDemo(false, 0, 0);
    EXPECT_FALSE(windows.whiteboardWindow()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST_F(Coordinator, MainWindowIsFoundRestoredOrOpened)
{
    int opened = 0;
    windows.openMainWindow = [&] { ++opened; };
    QWindow panel;
    panel.setFlags(Qt::Tool);
    panel.setTitle(QStringLiteral("Mivo"));
    EXPECT_EQ(windows.mainWindow(), nullptr);
    windows.showMain();
    EXPECT_EQ(opened, 1) << "no main window: the stored open action runs";

    QWindow main;
    main.setTitle(QStringLiteral("Mivo"));
    main.showMinimized();
    EXPECT_EQ(windows.mainWindow(), &main);
    windows.showMain();
    EXPECT_FALSE(main.windowStates().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(opened, 1);
}

// The main window asked forward is asked of the window manager too; one that keeps another window in front
// (sway behind a full-screen call) is said in the log, never taken for done. Where no window manager publishes
// its front window, the toolkit's own focus tells.
TEST_F(Coordinator, AMainWindowTheDesktopKeepsBehindIsSaidAndOnlyThen)
{
    const QString behind = QStringLiteral("windows: the desktop kept another window in front of the main window; it is marked as wanting attention");
    QWindow main;
    main.setTitle(QStringLiteral("Mivo"));
    main.show();
    FakeActiveWindows front;
    front.add({uint32_t(main.winId()), 0, QStringLiteral("Mivo")});
    front.add({7, 0, QStringLiteral("Call")});
    windows.setActiveWindows(&front);
    const struct {
        const char* what;
        bool refuses;
        bool said;
    } cases[] = {
        {"the window manager brings it forward", false, false},
        {"the window manager keeps the call in front", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        front.bringToFront(7);
        front.refuses = c.refuses;
        const int asked = front.activations;
        windows.showMain();
        EXPECT_EQ(front.activations, asked + 1);
        // The desktop answers in real time: the check comes after the grace, whatever the application's clock.
        if (c.said) {
            EXPECT_TRUE(spinUntil([&] { return log.contains(behind); }, 10'000));
        } else {
            QThread::msleep(WindowCoordinator::activationGraceMs + 500);
            QCoreApplication::processEvents();
            EXPECT_FALSE(log.contains(behind));
        }
    }
    // A second request before the first one's check: only the latest one is checked, and said once.
    LogCapture log;
    windows.showMain();
    windows.showMain();
    ASSERT_TRUE(spinUntil([&] { return log.contains(behind); }, 10'000));
    QThread::msleep(500);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.messages().count(behind), 1);
}

TEST_F(Coordinator, TourDocumentShowsThePdfsFirstPageAndMapsItsRegions)
{
    EXPECT_FALSE(windows.prepareTourDocument(QStringLiteral("/nonexistent.pdf"), QStringLiteral("Sample")));
    EXPECT_FALSE(windows.prepareTourDocument(QCoreApplication::applicationFilePath(), QStringLiteral("Sample")))
        << "a file that is no PDF shows nothing";
    const auto planned = windows.tourDocumentPlannedFrame();
    ASSERT_TRUE(planned);
    const QString pdf = TestPaths::sampleFolder() + QStringLiteral("/Clientco proposal.pdf");
    const auto prepared = windows.prepareTourDocument(pdf, QStringLiteral("Clientco proposal.pdf"));
    ASSERT_TRUE(prepared);
    ASSERT_NE(windows.tourDocumentWindow(), nullptr);
    EXPECT_EQ(windows.tourDocumentWindow()->opacity(), 0) << "placed invisibly";
    EXPECT_EQ(windows.tourDocumentWindow()->title(), QStringLiteral("Clientco proposal.pdf"));
    EXPECT_TRUE(windows.tourDocumentWindow()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "the tour keeps the keyboard";
    EXPECT_FALSE(prepared->picture.isNull());
    EXPECT_TRUE(prepared->frame.contains(prepared->content));
    EXPECT_NEAR(prepared->content.width() / prepared->content.height(), 612.0 / 792.0, 0.01) << "the page's shape";

    const auto whole = windows.tourDocumentRect({0, 0, 612, 792});
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->x(), prepared->content.x(), 0.5);
    EXPECT_NEAR(whole->bottom(), prepared->content.bottom(), 1);
    const auto corner = windows.tourDocumentRect({0, 0, 10, 10});
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->bottom(), prepared->content.bottom(), 1) << "page points count from the bottom-left corner";

    windows.showTourDocument();
    EXPECT_EQ(windows.tourDocumentWindow()->opacity(), 1);
    EXPECT_EQ(windows.tourDocumentFrame(), QRectF(windows.tourDocumentWindow()->geometry()));
    windows.hideTourDocument(false, 0);
    EXPECT_EQ(windows.tourDocumentWindow(), nullptr);
    EXPECT_EQ(windows.tourDocumentFrame(), planned) << "gone: where it will show";
}

// The tour's document flies out of the island over 0.55 s: the page is hidden while its picture flies, shows when
// it lands, and stays hidden when the document was hidden meanwhile; with reduced motion nothing flies.
TEST_F(Coordinator, TheTourDocumentFliesOutThenShowsWhereItLanded)
{
    const QString pdf = TestPaths::sampleFolder() + QStringLiteral("/Clientco proposal.pdf");
    const QRectF start(400, 8, 20, 26);
    EXPECT_FALSE(windows.flyTourDocumentOut(model, start, 0.55)) << "no document: nothing flies";
    for (const bool hiddenMeanwhile : {false, true}) {
        SCOPED_TRACE(hiddenMeanwhile ? "hidden meanwhile" : "left to land");
        const auto prepared = windows.prepareTourDocument(pdf, QStringLiteral("Clientco proposal.pdf"));
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(windows.flyTourDocumentOut(model, start, 0.55));
        ASSERT_NE(windows.flightWindow(), nullptr);
        EXPECT_TRUE(windows.flightWindow()->isVisible());
        EXPECT_EQ(windows.flightPictureRect(), prepared->content) << "it flies to the page";
        QPointer<QQuickWindow> document(windows.tourDocumentWindow());
        time.clock.advance(500);
        EXPECT_EQ(document->opacity(), 0) << "still flying";
        if (hiddenMeanwhile)
            windows.hideTourDocument(false, 0);
        time.clock.advance(60);
        if (hiddenMeanwhile) {
            EXPECT_EQ(windows.tourDocumentWindow(), nullptr) << "a hidden document is not shown again";
        } else {
            EXPECT_EQ(document->opacity(), 1) << "landed: the page shows";
            windows.hideTourDocument(false, 0);
        }
        time.clock.advance(400);
    }
    struct Reduced : FakeModelView {
        bool reduceMotion() const override { return true; }
    } reduced;
    ASSERT_TRUE(windows.prepareTourDocument(pdf, QStringLiteral("Clientco proposal.pdf")));
    EXPECT_FALSE(windows.flyTourDocumentOut(reduced, start, 0.55)) << "reduced motion: shown at once by the caller";
    windows.hideTourDocument(false, 0);
}

// The page regions are given in the page's own points: an A4 page (595 × 842) maps whole onto the shown page, not
// as if it were 612 points wide.
TEST_F(Coordinator, TourDocumentRegionsFollowThePdfsOwnPageSize)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("a4.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 100, 100), Qt::black);
    }
    const auto prepared = windows.prepareTourDocument(pdf, QStringLiteral("a4.pdf"));
    ASSERT_TRUE(prepared);
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    const auto whole = windows.tourDocumentRect(QRectF(QPointF(0, 0), a4));
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->x(), prepared->content.x(), 0.5);
    EXPECT_NEAR(whole->y(), prepared->content.y(), 1);
    EXPECT_NEAR(whole->width(), prepared->content.width(), 1) << "the whole page is the whole shown page";
    EXPECT_NEAR(whole->height(), prepared->content.height(), 1);
    windows.hideTourDocument(false, 0);
}

// Screenshots on a Wayland desktop: through its Screenshot portal where it offers one (asked without waiting at
// the first screenshot), the still cut to the asked screen and the portal's file removed; a cancelled portal gives
// no picture; a portal without Screenshot is not asked: the running take's picture is the still, and without a
// take the X server's grab answers.
TEST_F(Coordinator, AWaylandScreenshotGoesThroughTheDesktopsScreenshotPortal)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-mivo-test");
    QRect desktop;
    for (QScreen* s : QGuiApplication::screens())
        desktop |= s->geometry();
    ASSERT_FALSE(desktop.isEmpty());
    QTemporaryDir folder;
    struct Case {
        const char* name;
        FakeDesktopPortal::Screenshot offer;
        bool asked;
        bool picture;
        bool duringATake = false;
    } cases[] = {
        {"offered", FakeDesktopPortal::Screenshot::file, true, true},
        {"cancelled", FakeDesktopPortal::Screenshot::cancel, true, false},
        {"not offered", FakeDesktopPortal::Screenshot::absent, false, false},
        {"not offered, during a take", FakeDesktopPortal::Screenshot::absent, false, false, true},
    };
    QImage takePicture(64, 36, QImage::Format_ARGB32);
    takePicture.fill(Qt::green);
    int served = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktopPortal portal;
        portal.screenshot = c.offer;
        portal.screenshotFolder = folder.path();
        portal.screenshotImage = QImage(desktop.size() / 4, QImage::Format_RGB32);
        portal.screenshotImage.fill(Qt::red);
        const QString service = QStringLiteral("org.mivo.TestScreenshots.p%1.n%2").arg(QCoreApplication::applicationPid()).arg(++served);
        ASSERT_TRUE(portal.serve(QStringLiteral("fake-screenshot-portal"), service));
        windows.setScreenshotPortal(service);
        std::optional<QImage> still;
        windows.captureScreen(QRectF(desktop.x(), desktop.y(), desktop.width() / 2.0, desktop.height()),
                              [&](const QImage& image) { still = image; }, c.duringATake ? takePicture : QImage());
        EXPECT_TRUE(SoundFixture::waitUntil([&] {
            time.clock.advance(50);
            return still.has_value();
        }, 15'000));
        EXPECT_EQ(portal.screenshotOptions.size(), c.asked ? 1 : 0);
        if (c.picture && still) {
            // The left half of a still a quarter of the desktop's size.
            EXPECT_EQ(still->size(), QSize(desktop.width() / 8, desktop.height() / 4));
            EXPECT_EQ(still->pixelColor(2, 2), QColor(Qt::red));
            ASSERT_EQ(portal.files.size(), 1);
            EXPECT_FALSE(QFile::exists(portal.files.first())) << "the portal's file stays";
        } else if (still && c.duringATake) {
            EXPECT_EQ(*still, takePicture) << "the take's picture is not the still";
        } else if (still && c.asked) {
            EXPECT_TRUE(still->isNull()) << "a cancelled screenshot gave a picture";
        }
        portal.stop();
    }
    qputenv("WAYLAND_DISPLAY", wayland);
}
