#include "tour/FirstRunLayerWindow.h"

#include "platform/UserDefaults.h"
#include "tour/TourLayerHost.h"
#include "tour/TourServices.h"
#include "ui/ViewEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include "support/ScopedEnv.h"
#include "support/SpinUntil.h"

namespace {

using TourCardSpot::cardOrigin;
using TourCardSpot::fitted;

TEST(TourCardSpot, TheCardStandsBesideItsHoleInsideTheMargins)
{
    const QSizeF layer(1060, 720);
    struct Case {
        std::optional<QRectF> hole;
        QSizeF card;
        CardPlacement placement;
        QPointF expected;
        const char* what;
    };
    const Case cases[] = {
        {QRectF(240, 110, 780, 64), {380, 360}, CardPlacement::automatic, {440, 190}, "below"},
        {QRectF(240, 520, 780, 150), {380, 360}, CardPlacement::automatic, {440, 144}, "above"},
        {QRectF(1000, 0, 40, 30), {380, 360}, CardPlacement::automatic, {664, 46}, "below, pushed left to the margin"},
        {QRectF(10, 40, 190, 640), {380, 360}, CardPlacement::automatic, {216, 180}, "right of it"},
        {std::nullopt, {380, 360}, CardPlacement::automatic, {340, 180}, "no hole: centred"},
        {QRectF(240, 243, 780, 480), {328, 150}, CardPlacement::aboveRight, {692, 77}, "above, right edges aligned"},
        {QRectF(380, 60, 300, 600), {328, 150}, CardPlacement::beside, {696, 285}, "beside, centred on its height"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cardOrigin(c.hole, c.card, layer, c.placement), c.expected) << c.what;

    EXPECT_EQ(fitted(QRectF(240, 300, 780, 600), {328, 150}, layer), QRectF(240, 300, 780, 238))
        << "a hole with no room under it is shortened";
    EXPECT_EQ(cardOrigin(QRectF(240, 300, 780, 238), {328, 150}, layer, CardPlacement::automatic), QPointF(466, 554));
    EXPECT_EQ(fitted(QRectF(240, 300, 780, 600), {328, 150}, QSizeF(1060, 600)), QRectF(240, 300, 780, 600))
        << "118 points left: under 120, the hole stays whole";
    EXPECT_EQ(TourCardSpot::placement(TourStop::files), CardPlacement::beside);
    EXPECT_EQ(TourCardSpot::placement(TourStop::summary), CardPlacement::aboveRight);
    EXPECT_EQ(TourCardSpot::placement(std::nullopt), CardPlacement::automatic);
}

TEST(TourCardSpot, TheRingStaysInsideTheLayer)
{
    const QSizeF layer(1060, 720);
    const struct {
        QRectF hole;
        QRectF shown;
        const char* what;
    } cases[] = {
        {QRectF(240, 110, 780, 64), QRectF(240, 110, 780, 64), "inside: left alone"},
        {QRectF(232, 212, 836, 520), QRectF(232, 212, 825, 505), "a page-wide target: cut back at the right and bottom"},
        {QRectF(-8, -8, 100, 40), QRectF(3, 3, 89, 29), "over the top-left corner"},
        {QRectF(1100, 10, 50, 50), QRectF(), "wholly outside: none"},
        {QRectF(), QRectF(), "no hole: none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TourCardSpot::withinLayer(c.hole, layer), c.shown) << c.what;
}

// The tour over real services with its driver, and the engine the layer's views load in.
class TourOverServices : public ::testing::Test {
protected:
    QQmlEngine engine;
    MemoryUserDefaults defaults;
    SetupTour tour{&defaults};
    TourServices s;
    std::unique_ptr<TourDriver> driver;
};

// The layer over a real window: a marked view, the keys as the window receives them, the shortcuts released
// while the tour runs.
class TourLayerTest : public TourOverServices {
protected:
    void SetUp() override
    {
        ViewEngine::prepare(engine);
        main.setGeometry(120, 90, 800, 600);
        target = new QQuickItem(main.contentItem());
        target->setObjectName(QStringLiteral("tour:upNext"));
        target->setPosition(QPointF(50, 60));
        target->setSize(QSizeF(200, 80));
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 10000));

        driver = std::make_unique<TourDriver>(tour, s.services());
        QObject::connect(driver.get(), &TourDriver::firstRunStepWanted, [this](int to) { steps.push_back(to); });
        layer = std::make_unique<FirstRunLayerWindow>(&engine, tour, *driver);
        QObject::connect(layer.get(), &FirstRunLayerWindow::hotKeysReleased, [this] { ++suspended; });
        QObject::connect(layer.get(), &FirstRunLayerWindow::hotKeysRestored, [this] { ++registered; });
    }
    void TearDown() override
    {
        layer.reset();
        // The layer's windows go at the next turn of the event loop, as in the app; here that turn comes now, while
        // the tour they draw is still alive (the app's tour outlives them).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QQuickWindow main;
    QQuickItem* target = nullptr;
    std::unique_ptr<FirstRunLayerWindow> layer;
    int suspended = 0;
    int registered = 0;
    std::vector<int> steps;
};

TEST_F(TourLayerTest, TheHoleFindsTheMarkedViewAndReturnMovesOn)
{
    layer->show(&main);
    EXPECT_EQ(suspended, 1) << "the shortcuts are released on the tour step";
    EXPECT_EQ(tour.stop(), std::nullopt) << "the start card";
    ASSERT_TRUE(spinUntil([&] { return !tour.cardWaiting(); }, 10000)) << "never held: !tour.cardWaiting()";

    QTest::keyClick(&main, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return tour.stopNumber() == int(TourStop::upNext); }, 10000)) << "tour.stopNumber() is " << testing::PrintToString(tour.stopNumber());
    // The view's frame in the layer's coordinates (the layer lies over the window), 8 points larger each side.
    ASSERT_TRUE(spinUntil([&] { return tour.hasHole(); }, 10000)) << "never held: tour.hasHole()";
    EXPECT_EQ(tour.holeRect(), QRectF(42, 52, 216, 96));
    EXPECT_EQ(tour.cardAnchor(), tour.hole());
    ASSERT_TRUE(spinUntil([&] { return !tour.cardWaiting(); }, 10000)) << "never held: !tour.cardWaiting()";

    // The view moves: the hole follows it.
    target->setPosition(QPointF(150, 60));
    ASSERT_TRUE(spinUntil([&] { return tour.holeRect() == QRectF(142, 52, 216, 96); }, 10000)) << "tour.holeRect() is " << testing::PrintToString(tour.holeRect());
    // The beats find the view on the layer, the stage: its screen rectangle from the notch screen's corner.
    ASSERT_EQ(tour.stage, layer.get());
    const TourTarget upNext{TourTarget::Kind::upNext};
    const auto onScreen = layer->screenRect(upNext);
    ASSERT_TRUE(onScreen);
    EXPECT_EQ(tour.stage->locate(upNext), onScreen->translated(-s.island.notch().screenFrame.topLeft()));

    // Ctrl+Return is not the tour's Return.
    const int visit = tour.visit();
    QTest::keyClick(&main, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(tour.visit(), visit);

    QTest::keyClick(&main, Qt::Key_Escape);
    EXPECT_EQ(steps, std::vector<int>{4}) << "Escape skips the tour: on to the next first-run step";
    EXPECT_EQ(suspended, 1);

    s.settings.edit([](Settings& settings) { settings.onboardingStep = 4; });
    layer->tick();
    EXPECT_EQ(registered, 1) << "off the tour step the shortcuts are registered again";
    layer->hide();
    EXPECT_EQ(registered, 1) << "once";
    EXPECT_EQ(tour.stage, nullptr) << "a layer put away is no stage";
}

// Ctrl+K is also the application's own shortcut for the search: at the search stop the tour claims it first, so
// it is the practice key (and the shortcut stays quiet); at a stop without it the shortcut gets it.
// A still picture of a page under the layer has no ticks: the layer places the hole once from the page's items.
TEST_F(TourLayerTest, APageLaidOutForAPictureGivesTheHoleOfItsStop)
{
    QQuickItem page;
    page.setSize(QSizeF(1060, 720));
    auto* column = new QQuickItem(&page);
    column->setPosition(QPointF(240, 100));
    auto* calendar = new QQuickItem(column);
    calendar->setObjectName(QStringLiteral("tour:calendar"));
    calendar->setPosition(QPointF(0, 300));
    calendar->setSize(QSizeF(780, 120));
    auto* search = new QQuickItem(column);
    search->setProperty("tourAnchor", QStringLiteral("search"));
    search->setSize(QSizeF(780, 60));

    layer->placeOn(&page);
    EXPECT_FALSE(tour.hasHole()) << "the start card has no stop to point at";

    tour.setStop(TourStop::upNext);
    layer->placeOn(&page);
    EXPECT_EQ(tour.holeRect(), QRectF(232, 392, 796, 136)) << "no up-next card: the calendar, in the page's coordinates";
    EXPECT_EQ(tour.cardAnchor(), tour.hole());

    tour.setStop(TourStop::search);
    layer->placeOn(&page);
    EXPECT_EQ(tour.holeRect(), QRectF(232, 92, 796, 76)) << "a view marked by its property";

    search->setVisible(false);
    layer->placeOn(&page);
    EXPECT_EQ(tour.holeRect(), QRectF(232, 92, 796, 76)) << "a hidden target is not found: the hole stays";
}

TEST_F(TourLayerTest, ThePracticeKeyComesBeforeTheApplicationsOwnShortcut)
{
    int searched = 0;
    QShortcut search(QKeySequence(Qt::ControlModifier | Qt::Key_K), &main);
    QObject::connect(&search, &QShortcut::activated, [&] { ++searched; });
    layer->show(&main);
    driver->go(TourStop::search);
    ASSERT_TRUE(spinUntil([&] { return tour.stopNumber() == int(TourStop::search); }, 10000)) << "tour.stopNumber() is " << testing::PrintToString(tour.stopNumber());
    main.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, 10000));
    QTest::keyClick(&main, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(tour.result(), QStringLiteral("Found it in the sample call"));
    EXPECT_EQ(searched, 0);

    driver->go(TourStop::upNext);
    ASSERT_TRUE(spinUntil([&] { return tour.stopNumber() == int(TourStop::upNext); }, 10000)) << "tour.stopNumber() is " << testing::PrintToString(tour.stopNumber());
    QTest::keyClick(&main, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(searched, 1) << "no practice key here: the shortcut's own";
    EXPECT_TRUE(tour.result().isEmpty());
}

// Without a compositing manager the layer is the card alone, and its window's corners are never see-through
// (they would show black): they carry the card's own surface, as its edges do.
TEST_F(TourLayerTest, TheCardAloneLeavesNoSeeThroughCorners)
{
    layer->show(&main);
    ASSERT_TRUE(spinUntil([&] { return !tour.cardWaiting() && layer->window() && layer->window()->isExposed(); }, 10000));
    if (!layer->cardOnly())
        GTEST_SKIP() << "a compositing manager runs: the layer dims the screen";
    QQuickWindow* window = layer->window();
    ASSERT_GT(window->width(), 100);
    QImage picture;
    // What the screen shows (the X server draws a window's transparent pixels black), taken once the card has
    // eased in fully (its picture no longer changes).
    ASSERT_TRUE(spinUntil([&] {
        const QRect frame = window->geometry();
        const QImage now = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        const bool drawn = !now.isNull() && now.pixelColor(now.width() / 2, now.height() / 2) != QColor(Qt::black);
        const bool still = drawn && now == picture;
        picture = now;
        return still;
    }, 10000));
    const qreal ratio = picture.devicePixelRatio();
    const auto at = [&](qreal x, qreal y) { return picture.pixelColor(QPoint(int(x * ratio), int(y * ratio))); };
    const QColor edge = at(3, window->height() / 2.0);
    ASSERT_EQ(edge.alpha(), 255) << "the card's own edge is see-through";
    for (const QPointF corner : {QPointF(3, 3), QPointF(window->width() - 4, 3), QPointF(3, window->height() - 4),
                                 QPointF(window->width() - 4, window->height() - 4)}) {
        const QColor c = at(corner.x(), corner.y());
        EXPECT_EQ(c.alpha(), 255) << "a see-through corner at " << corner.x() << "," << corner.y();
        EXPECT_LE(std::abs(c.red() - edge.red()) + std::abs(c.green() - edge.green()) + std::abs(c.blue() - edge.blue()), 24)
            << "the corner at " << corner.x() << "," << corner.y() << " is " << c.name().toStdString() << ", the edge "
            << edge.name().toStdString();
    }
}

// Under XWayland the compositor would place a managed layer wherever it likes (centred) and put a full-screen call
// window over it: on a Wayland desktop the layer over the main window is kept outside the window manager too. On
// X11 it stays a managed window of the application.
TEST_F(TourLayerTest, OnAWaylandDesktopTheLayerIsPlacedWhereItAsksAboveEveryWindow)
{
    struct Case {
        const char* display;
        const char* type;
        bool unmanaged;
    };
    for (const Case c : {Case{"wayland-mivo-test", "wayland", true}, Case{"", "x11", false}}) {
        SCOPED_TRACE(c.type);
        const ScopedEnv display("WAYLAND_DISPLAY", c.display);
        const ScopedEnv type("XDG_SESSION_TYPE", c.type);
        auto own = std::make_unique<FirstRunLayerWindow>(&engine, tour, *driver);
        own->show(&main);
        ASSERT_NE(own->window(), nullptr);
        EXPECT_EQ(own->window()->flags().testFlag(Qt::X11BypassWindowManagerHint), c.unmanaged);
        own.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TourLayerTest, AStopWithNothingToPointAtShowsNoHoleAfterAWhile)
{
    layer->show(&main);
    driver->go(TourStop::upNext);
    ASSERT_TRUE(spinUntil([&] { return tour.hasHole(); }, 10000)) << "never held: tour.hasHole()";
    driver->go(TourStop::calendar); // no view is marked for the calendar
    ASSERT_TRUE(spinUntil([&] { return tour.stopNumber() == int(TourStop::calendar); }, 10000)) << "tour.stopNumber() is " << testing::PrintToString(tour.stopNumber());
    EXPECT_TRUE(tour.hasHole()) << "the last hole stays while the new target may still come";
    ASSERT_TRUE(spinUntil([&] { return !tour.hasHole(); }, 10000)) << "never held: !tour.hasHole()";
    ASSERT_TRUE(spinUntil([&] { return !tour.cardWaiting(); }, 10000)) << "never held: !tour.cardWaiting()"; // the card shows without a hole

    // A target the desktop places is there at once or not at all: with no tray icon the tray's stop drops the
    // last hole at its first tick and shows its card, with nothing left to wait for.
    driver->go(TourStop::upNext);
    ASSERT_TRUE(spinUntil([&] { return tour.hasHole() && !tour.cardWaiting(); }, 10000)) << "never held: tour.hasHole() && !tour.cardWaiting()";
    ASSERT_TRUE(tour.hasHole());
    driver->go(TourStop::menuBar);
    ASSERT_TRUE(spinUntil([&] { return tour.stopNumber() == int(TourStop::menuBar); }, 10000)) << "tour.stopNumber() is " << testing::PrintToString(tour.stopNumber());
    ASSERT_EQ(tour.stopNumber(), int(TourStop::menuBar));
    // Under a compositing manager the layer first grows to the screen (a fifth of a second); alone it is the card.
    ASSERT_TRUE(spinUntil([&] { return layer->screenWide() || layer->cardOnly(); }, 10000)) << "never held: layer->screenWide() || layer->cardOnly()";
    ASSERT_TRUE(layer->screenWide() || layer->cardOnly());
    layer->tick();
    EXPECT_FALSE(tour.hasHole());
    EXPECT_FALSE(tour.cardWaiting());

    // The up-next stop without its view points at the calendar item instead.
    target->setObjectName(QStringLiteral("tour:calendar"));
    driver->go(TourStop::upNext);
    ASSERT_TRUE(spinUntil([&] { return tour.usesFallback() && tour.hasHole(); }, 10000)) << "never held: tour.usesFallback() && tour.hasHole()";
}

TEST_F(TourLayerTest, ABusyCaptureOrAHiddenWindowPutsTheLayerAside)
{
    layer->show(&main);
    ASSERT_NE(layer->window(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return layer->window()->isVisible(); }, 10000)) << "never held: layer->window()->isVisible()";
    s.search.call = true;
    layer->tick();
    EXPECT_FALSE(layer->window()->isVisible());
    s.search.call = false;
    layer->tick();
    EXPECT_TRUE(layer->window()->isVisible());
    main.hide();
    layer->tick();
    EXPECT_FALSE(layer->window()->isVisible());
}

// The main window's host of the layer over a window of the QML engine: the layer shows over it while the first run
// stands on the tour step, is dropped once the step moves on (deleted at the next turn, since it may be handling
// the key that ended the tour), never shows in the previews, and hands on the shortcuts' release and restoring.
class TourLayerHostTest : public TourOverServices {
protected:
    void SetUp() override
    {
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nWindow { width: 800; height: 600 }", QUrl::fromLocalFile(QStringLiteral("/nonexistent/Main.qml")));
        main.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(main) << component.errorString().toStdString();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
        driver = std::make_unique<TourDriver>(tour, s.services());
    }
    void TearDown() override
    {
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<TourLayerHost> makeHost(bool previewMode = false)
    {
        auto made = std::make_unique<TourLayerHost>(TourLayerHost::Services{tour, *driver, s.settings, nullptr, previewMode});
        QObject::connect(made.get(), &TourLayerHost::hotKeysReleased, [this] { ++released; });
        QObject::connect(made.get(), &TourLayerHost::hotKeysRestored, [this] { ++restored; });
        QObject::connect(made.get(), &TourLayerHost::touringChanged, [this] { ++touringChanges; });
        return made;
    }
    void setStep(int step)
    {
        s.settings.edit([step](Settings& settings) { settings.onboardingStep = step; });
        host->settingsChanged();
    }

    std::unique_ptr<QQuickWindow> main;
    std::unique_ptr<TourLayerHost> host;
    int released = 0;
    int restored = 0;
    int touringChanges = 0;
};

TEST_F(TourLayerHostTest, TheLayerShowsWhileTouringAndIsDroppedAtTheNextTurnOnceTheStepMovesOn)
{
    host = makeHost();
    ASSERT_TRUE(host->touring());
    host->setWindow(main.get());
    QPointer<FirstRunLayerWindow> first = host->layer();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->shown());
    EXPECT_EQ(released, 1) << "the tour's keys come before the shortcuts";
    host->setWindow(main.get());
    host->settingsChanged();
    EXPECT_EQ(host->layer(), first) << "a shown layer stays";
    EXPECT_EQ(touringChanges, 0);

    setStep(4);
    EXPECT_FALSE(host->touring());
    EXPECT_EQ(touringChanges, 1);
    EXPECT_EQ(host->layer(), nullptr);
    EXPECT_EQ(restored, 1);
    ASSERT_TRUE(first) << "not deleted while its key may still be handled";
    EXPECT_FALSE(first->shown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    setStep(4);
    EXPECT_EQ(touringChanges, 1) << "told only of a change";

    setStep(3);
    EXPECT_EQ(touringChanges, 2);
    ASSERT_TRUE(host->layer()) << "the step's change shows it over the window handed in before";
    EXPECT_TRUE(host->layer()->shown());
    host->setWindow(nullptr);
    EXPECT_EQ(host->layer(), nullptr);
    EXPECT_EQ(restored, 2);
    host->setWindow(&engine); // no window
    EXPECT_EQ(host->layer(), nullptr);
}

TEST_F(TourLayerHostTest, ThePreviewsNeverShowItAndAHostGoingRestoresTheShortcuts)
{
    host = makeHost(true);
    host->setWindow(main.get());
    EXPECT_EQ(host->layer(), nullptr);
    EXPECT_EQ(released, 0);

    host = makeHost();
    host->setWindow(main.get());
    ASSERT_TRUE(host->layer());
    EXPECT_EQ(released, 1);
    host.reset();
    EXPECT_EQ(restored, 1) << "the layer goes with its host, and hands on the restoring as it goes";
}

// Home's offer of the tour: its title in the callout's size (13) and semibold, over a caption line (12.5) in the
// regular weight; the two lines differ in weight, not the title shrinking below the line under it.
TEST(TourOfferRow, TheTitleIsTheCalloutSemiboldOverTheCaption)
{
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Mivo.Tour\nTourOfferRow { width: 800 }", QUrl::fromLocalFile(QStringLiteral("/nonexistent/Offer.qml")));
    std::unique_ptr<QObject> row(component.create());
    ASSERT_TRUE(row) << component.errorString().toStdString();
    std::map<QString, QFont> fonts;
    for (QObject* o : row->findChildren<QObject*>())
        if (o->metaObject()->indexOfProperty("text") >= 0 && o->metaObject()->indexOfProperty("font") >= 0)
            fonts[o->property("text").toString()] = o->property("font").value<QFont>();
    const QFont title = fonts[QStringLiteral("Take the 1-minute tour")];
    const QFont line = fonts[QStringLiteral("The notch, recaps and search, on a sample call.")];
    // Sizes are set as points at the screen's logical resolution; the ratio is the pixel sizes' ratio.
    EXPECT_NEAR(title.pointSizeF() / line.pointSizeF(), 13.0 / 12.5, 0.01);
    EXPECT_EQ(title.weight(), QFont::DemiBold);
    EXPECT_EQ(line.weight(), QFont::Normal);
}

} // namespace
