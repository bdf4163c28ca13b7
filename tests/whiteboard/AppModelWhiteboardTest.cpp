// The application model's whiteboard commands over an in-memory library: saving the board into its meeting or
// the recording target, filing a drawing over a file (once, twice, or not at all), the file in front, and the
// picture composed for a file's window.
#include "base/DateFormat.h"
#include "doubles/FakeCallDesktop.h"
#include "doubles/FixtureAppModel.h"
#include "doubles/ServiceFakes.h"
#include "library/MeetingStore.h"
#include "platform/DesktopWindows.h"
#include "whiteboard/DrawingFiling.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspacePage.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {
// One red pen stroke, 4 wide and with both flags off, under a fresh id at each call. Its midpoint
// (400, 410) is the point the DrawingFiling test samples for ink, and it lies inside the crop
// (250, 300, 500, 300) used there and in the filing test.
QList<WhiteboardState::Stroke> ink()
{
    return {{QUuid::createUuid(), {{300, 400}, {500, 420}}, Qt::red, 4, false, false}};
}

// Keeps the order of the resources and repeats duplicates, so a comparison also catches a file
// filed twice or one too few.
QStringList names(Meeting* m)
{
    QStringList out;
    for (const Resource* r : m->resources())
        out << r->name();
    return out;
}

// At 40 × 30 it matches no size the tests expect, so a result of 500 × 300 cannot simply be this
// image handed back.
QImage picture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}
} // namespace

TEST(AppModelWhiteboard, SaveGoesToTheBoardsMeetingOrSaysWhyNot)
{
    ScopedVirtualTime time;
    // The file names carry the time of day, so clock and locale are both pinned: 15:05 in en_US
    // gives "3.05 PM". The locale is set by a static call and does not end with the fixture, which
    // is why the test sets it again at its end.
    time.clock.setNow(QDateTime(QDate(2026, 12, 17), QTime(15, 5)));
    DateFormat::setLocaleForTesting("en_US");
    FixtureAppModel f;
    WhiteboardState board;
    board.begin({10, 10});
    board.extend({100, 100});
    board.end();
    const QByteArray png = board.png({300, 200});

    // Has to run before any meeting is added or opened: with no target the save returns null and
    // reports through the status.
    EXPECT_EQ(f->saveWhiteboard(png), nullptr);
    EXPECT_EQ(f->status(), StatusMessage::error(QStringLiteral("Open or join a meeting first")));

    Meeting* m = f.addMeeting(QStringLiteral("event:a"), QStringLiteral("Design sync"));
    f->openWhiteboard(m);
    EXPECT_EQ(f->island().whiteboardMeeting(), m);
    // Read before the saves, so that the later check counts only their pulses, one for each.
    const int pulse = f->successPulse();
    EXPECT_EQ(f->saveWhiteboard(png), m);
    EXPECT_EQ(f->saveWhiteboard(png), m);
    EXPECT_EQ(names(m), (QStringList{QStringLiteral("Whiteboard 3.05 PM.png"), QStringLiteral("Whiteboard 3.05 PM.png")}))
        << "two saves in one minute are two files";
    EXPECT_EQ(f->status(), StatusMessage::ok(QStringLiteral("Saved to Design sync")));
    EXPECT_EQ(f->island().noticeText(), QStringLiteral("Drawing saved to Design sync"));
    EXPECT_EQ(f->successPulse(), pulse + 2);
    const auto file = f.store->fileURL(m->resources().front());
    ASSERT_TRUE(file);
    // The board was exported at 300 × 200 points and the file holds two pixels a point.
    EXPECT_EQ(QImage(file->toLocalFile()).size(), QSize(600, 400));

    // Drawing on the whole screen lets go of the meeting.
    f->drawOnScreen();
    EXPECT_EQ(f->island().whiteboardMeeting(), nullptr);
    DateFormat::setLocaleForTesting("");
}

TEST(AppModelWhiteboard, TheMeetingPagesWhiteboardRowOpensTheBoardForItsMeeting)
{
    FixtureAppModel f;
    Meeting* first = f.addMeeting(QStringLiteral("event:a"), QStringLiteral("Design sync"));
    Meeting* second = f.addMeeting(QStringLiteral("event:b"), QStringLiteral("Roadmap"));
    // The refresh comes between the navigation and the read of the page, so the page handed back
    // belongs to the meeting just opened. Each press asks for its page anew and keeps no earlier
    // pointer.
    auto pageOf = [&](Meeting* m) {
        f->navigation().openMeeting(m, WorkspaceTab::Overview);
        f->workspace()->refreshNow();
        return f->workspace()->page();
    };

    pageOf(first)->openWhiteboard();
    EXPECT_TRUE(f.windows->whiteboardVisible());
    EXPECT_EQ(f->island().whiteboardMeeting(), first);
    EXPECT_TRUE(f->island().whiteboardVisible());

    // A second press, from another meeting's page, keeps the board open and points it at that meeting: it opens,
    // it never toggles the board away.
    pageOf(second)->openWhiteboard();
    EXPECT_TRUE(f.windows->whiteboardVisible());
    EXPECT_EQ(f->island().whiteboardMeeting(), second);
    EXPECT_TRUE(f->island().whiteboardVisible());
}

TEST(AppModelWhiteboard, DrawingOverAFileIsFiledOnceOrGivenBack)
{
    ScopedVirtualTime time;
    time.clock.setNow(QDateTime(QDate(2026, 12, 17), QTime(15, 5)));
    DateFormat::setLocaleForTesting("en_US");
    FixtureAppModel f;
    Meeting* m = f.addMeeting(QStringLiteral("event:p"), QStringLiteral("Pitch"));
    const QRectF screen(0, 0, 1000, 800);
    // Records each call of the callback, so comparing with a one-element list checks both that it
    // ran exactly once and what it was told.
    std::vector<bool> releases;
    const auto release = [&](bool finished) { releases.push_back(finished); };

    const QImage shown = f->saveFileDrawing(ink(), QSizeF(1000, 800), screen, QRectF(250, 300, 500, 300), picture(),
                                            QStringLiteral("event:p"), QStringLiteral("Drawing on Proposal"), false, true, release);
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(500, 300));
    EXPECT_EQ(releases, std::vector<bool>{true});
    EXPECT_EQ(names(m), QStringList{QStringLiteral("Drawing on Proposal \u00B7 3.05 PM.png")});
    EXPECT_EQ(f->island().noticeText(), QStringLiteral("Drawing saved to Pitch"));

    // With `once` the sample is filed a single time.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(f->fileDrawing(picture(), QStringLiteral("event:p"), QStringLiteral("Sample sketch"), true), m);
    // Both calls return the meeting, so the return value does not tell a new filing from a
    // repeated one; only the count does.
    EXPECT_EQ(names(m).count(QStringLiteral("Sample sketch.png")), 1);

    // A meeting that is gone: nothing filed, said so, and the drawing goes back to the user.
    releases.clear();
    f->saveFileDrawing(ink(), QSizeF(1000, 800), screen, std::nullopt, QImage(), QStringLiteral("event:gone"),
                       QStringLiteral("Drawing on Proposal"), false, true, release);
    EXPECT_EQ(releases, std::vector<bool>{false});
    EXPECT_EQ(f->status(), StatusMessage::error(QStringLiteral("Couldn't save the drawing")));

    // A crop off the canvas (the file on another screen): released, nothing saved.
    releases.clear();
    const auto before = names(m).size();
    // The crop starts at x = 1200 and the canvas ends at 1000, so they share nothing. The callback
    // still gets true: it means the drawing is done with, not that a file was written.
    f->saveFileDrawing(ink(), QSizeF(1000, 800), screen, QRectF(1200, 0, 300, 300), QImage(), QStringLiteral("event:p"),
                       QStringLiteral("Drawing on Proposal"), false, true, release);
    EXPECT_EQ(releases, std::vector<bool>{true});
    EXPECT_EQ(names(m).size(), before);
    DateFormat::setLocaleForTesting("");
}

TEST(AppModelWhiteboard, TheFileInFrontIsTheLastOneWhileItsApplicationIsActive)
{
    ScopedVirtualTime time;
    FakeDesktopWindows desktop;
    // Both windows have pid 0, so only their instance and class names can tell which application
    // is active.
    desktop.windows = {{.id = 7, .pid = 0, .instanceName = QStringLiteral("evince"), .className = QStringLiteral("Evince")},
                       {.id = 8, .pid = 0, .instanceName = QStringLiteral("gedit"), .className = QStringLiteral("Gedit")}};
    desktop.activeWindow = 7;
    FixtureAppModel f;
    // The filer is given a pointer to the local desktop, which is declared before the fixture and
    // so is destroyed after it.
    f->whiteboardFiler().setDesktop(&desktop);
    EXPECT_FALSE(f->notchFileInFront());
    f->lastNotchFile = AppModel::NotchFile{QStringLiteral("Proposal"), QStringLiteral("event:p"),
                                           QStringLiteral("org.gnome.Evince"), {QStringLiteral("evince")},
                                           time.clock.now()};
    // 14,340 seconds, a minute short of four hours. The 61 seconds added further down make 14,401,
    // just past the limit.
    time.clock.advance((4 * 3600 - 60) * 1000LL);
    ASSERT_TRUE(f->notchFileInFront());
    EXPECT_EQ(f->notchFileInFront()->name, QStringLiteral("Proposal"));
    desktop.activeWindow = 8;
    EXPECT_FALSE(f->notchFileInFront()) << "another application in front";
    // Evince is put back in front first, so that age alone can rule the file out.
    desktop.activeWindow = 7;
    time.clock.advance(61 * 1000);
    EXPECT_FALSE(f->notchFileInFront()) << "four hours later";
    // The age is renewed so that the missing appID is the only thing left to reject the file; its
    // window name still matches.
    f->lastNotchFile->openedAt = time.clock.now();
    f->lastNotchFile->appID.reset();
    EXPECT_FALSE(f->notchFileInFront()) << "a file without a default application never counts";
}

TEST(DrawingFiling, InkIsComposedOverTheScreenAndCroppedToTheWindow)
{
    QImage screen(1000, 800, QImage::Format_RGB32);
    screen.fill(Qt::green);
    const QImage cropped = DrawingFiling::inkedPicture(&screen, ink(), QSizeF(1000, 800), QRectF(250, 300, 500, 300));
    EXPECT_EQ(cropped.deviceIndependentSize(), QSizeF(500, 300));
    // Two pixels a point, although the screen image has only one.
    EXPECT_EQ(cropped.size(), QSize(1000, 600));
    EXPECT_EQ(cropped.pixelColor(10, 10).rgb(), QColor(Qt::green).rgb()) << "the screen under the ink";
    // Pixel (300, 220) is point (150, 110) of the crop, or (400, 410) on the canvas, the middle of
    // the stroke.
    EXPECT_EQ(cropped.pixelColor(2 * (400 - 250), 2 * (410 - 300)).rgb(), QColor(Qt::red).rgb()) << "the ink over it";
    EXPECT_EQ(DrawingFiling::inkedPicture(nullptr, ink(), QSizeF(1000, 800), std::nullopt).deviceIndependentSize(),
              QSizeF(1000, 800));
    EXPECT_EQ(DrawingFiling::inkedPicture(nullptr, ink(), QSizeF(1000, 800), std::nullopt).pixelColor(0, 0).rgb(),
              qRgb(255, 255, 255)) << "white without a capture";
    // A canvas without width gives a null image, not an empty white one.
    EXPECT_TRUE(DrawingFiling::inkedPicture(nullptr, ink(), QSizeF(0, 800), std::nullopt).isNull());

    // Window rectangles, front to back, on a second screen beside the first.
    const std::vector<DesktopWindow> windows{
        {.id = 1, .pid = 42, .normal = true, .geometry = QRect(1100, 500, 200, 100)},
        {.id = 2, .pid = 42, .normal = true, .geometry = QRect(1300, 300, 300, 200)},
        {.id = 3, .pid = 9, .normal = true, .geometry = QRect(0, 0, 50, 50)}};
    const QRectF second(1000, 400, 800, 600);
    // The rectangle is that of id 2, the later of the two entries with pid 42, relative to the
    // screen's origin: 1300 - 1000 = 300 and 300 - 400 = -100. The part above the screen is kept,
    // not clipped.
    EXPECT_EQ(DrawingFiling::frontWindowRect(42, windows, second), QRectF(300, -100, 300, 200)) << "the topmost of its windows";
    EXPECT_FALSE(DrawingFiling::frontWindowRect(77, windows, second));
    // With the screen at the origin nothing moves. Measuring y from the bottom would give 800 -
    // 600 - 100 = 100, so this also pins that y runs downwards on both sides.
    EXPECT_EQ(DrawingFiling::globalRect(QRectF(100, 600, 50, 100), QRectF(0, 0, 1000, 800)), QRectF(100, 600, 50, 100));
}
