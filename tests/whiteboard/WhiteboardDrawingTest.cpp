// The whiteboard's drawing over an in-memory library: through the application model, saving the board into its
// meeting or the recording target, filing a drawing over a file (once, twice, or not at all) and the file in front;
// alone over windows that record what they were asked, a drawing over the file in front carried from the board
// to the capture, the filing and the flight into the notch; and the picture composed for a file's window.
#include "base/DateFormat.h"
#include "doubles/FakeCallDesktop.h"
#include "doubles/FixtureAppModel.h"
#include "doubles/ServiceFakes.h"
#include "library/MeetingStore.h"
#include "island/IslandState.h"
#include "platform/DesktopWindows.h"
#include "services/StatusLine.h"
#include "ui/Theme.h"
#include "whiteboard/DrawingFiling.h"
#include "whiteboard/WhiteboardDrawing.h"
#include "whiteboard/WhiteboardWindows.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspacePage.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A single red stroke, 4 points wide, with a fresh id on each call. It runs from (300, 400) to
// (500, 420) and so passes (400, 410) halfway, the spot where the composition test looks for red.
// Tests choose their crops against these coordinates.
QList<WhiteboardState::Stroke> ink()
{
    return {{QUuid::createUuid(), {{300, 400}, {500, 420}}, Qt::red, 4, false, false}};
}

// Keeps the order and the duplicates of the meeting's resources, so two files of the same name
// give two entries and comparing the list also checks how many were filed.
QStringList names(Meeting* m)
{
    QStringList out;
    for (const Resource* r : m->resources())
        out << r->name();
    return out;
}

// An opaque picture for the calls that only need one that is not null. At 40 by 30 it is much
// smaller than the crops used with it, so a result of the crop's size cannot have taken its size
// from here.
QImage picture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}
} // namespace

TEST(WhiteboardDrawing, SaveGoesToTheBoardsMeetingOrSaysWhyNot)
{
    ScopedVirtualTime time;
    // The file names checked below carry the time of day. The clock stands at 15:05 and the locale
    // is fixed, so the name comes out as "3.05 PM" on whatever machine runs the test.
    time.clock.setNow(QDateTime(QDate(2026, 12, 17), QTime(15, 5)));
    DateFormat::setLocaleForTesting("en_US");
    FixtureAppModel f;
    WhiteboardState board;
    board.begin({10, 10});
    board.extend({100, 100});
    board.end();
    // The board is exported once and the same bytes are saved each time. At 300 by 200 points it
    // becomes a PNG of 600 by 400 pixels, two to a point, which is read back from the stored file
    // further down.
    const QByteArray png = board.png({300, 200});

    WhiteboardFiler& filer = f->whiteboard().filer();
    // Without a meeting, saveBoard returns null and puts the reason in the status line, so a
    // caller can tell the refusal from the return value alone.
    EXPECT_EQ(filer.saveBoard(png), nullptr);
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::error(QStringLiteral("Open or join a meeting first")));

    Meeting* m = f.addMeeting(QStringLiteral("event:a"), QStringLiteral("Design sync"));
    f->whiteboard().open(m);
    EXPECT_EQ(f->island().whiteboardMeeting(), m);
    // The pulse is compared with its value before the saves, as earlier steps may have moved it.
    // It has to rise by one for each of the two saves.
    const int pulse = f->successPulse();
    EXPECT_EQ(filer.saveBoard(png), m);
    EXPECT_EQ(filer.saveBoard(png), m);
    EXPECT_EQ(names(m), (QStringList{QStringLiteral("Whiteboard 3.05 PM.png"), QStringLiteral("Whiteboard 3.05 PM.png")}))
        << "two saves in one minute are two files";
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::ok(QStringLiteral("Saved to Design sync")));
    EXPECT_EQ(f->island().noticeText(), QStringLiteral("Drawing saved to Design sync"));
    EXPECT_EQ(f->successPulse(), pulse + 2);
    const auto file = f.store->fileURL(m->resources().front());
    ASSERT_TRUE(file);
    EXPECT_EQ(QImage(file->toLocalFile()).size(), QSize(600, 400));

    // Drawing on the whole screen lets go of the meeting.
    f->whiteboard().drawOnScreen();
    EXPECT_EQ(f->island().whiteboardMeeting(), nullptr);
    // The locale is set through a static function and does not belong to the fixture, so it is put
    // back here for the tests that run after this one.
    DateFormat::setLocaleForTesting("");
}

TEST(WhiteboardDrawing, TheMeetingPagesWhiteboardRowOpensTheBoardForItsMeeting)
{
    FixtureAppModel f;
    Meeting* first = f.addMeeting(QStringLiteral("event:a"), QStringLiteral("Design sync"));
    Meeting* second = f.addMeeting(QStringLiteral("event:b"), QStringLiteral("Roadmap"));
    // Goes to the meeting and refreshes the workspace before taking the page, so that the page
    // returned is the one for the meeting just opened and its whiteboard row acts on that meeting.
    auto pageOf = [&](Meeting* m) {
        f->navigation().openMeeting(m, WorkspaceTab::Overview);
        f->workspace()->refreshNow();
        return f->workspace()->page();
    };

    pageOf(first)->openWhiteboard();
    // The windows and the island each hold their own idea of whether the board is visible. Both
    // are checked, after the first press and after the second, because they have to agree.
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

TEST(WhiteboardDrawing, DrawingOverAFileIsFiledOnceOrGivenBack)
{
    ScopedVirtualTime time;
    time.clock.setNow(QDateTime(QDate(2026, 12, 17), QTime(15, 5)));
    DateFormat::setLocaleForTesting("en_US");
    FixtureAppModel f;
    Meeting* m = f.addMeeting(QStringLiteral("event:p"), QStringLiteral("Pitch"));
    // Screen and canvas have the same size and origin here, so canvas points and screen points
    // coincide and the crop rectangle can be read directly against the ink.
    const QRectF screen(0, 0, 1000, 800);
    std::vector<bool> releases;
    // The release callback tells the overlay how the drawing ended: true means it is finished
    // with, false means it stays with the user. Recording each call also shows that it comes
    // exactly once.
    const auto release = [&](bool finished) { releases.push_back(finished); };

    // The crop, 500 by 300 at (250, 300), holds the whole stroke. The returned picture has the
    // crop's size in points even though the capture handed in is just 40 by 30 pixels.
    const QImage shown = f->whiteboard().saveFileDrawing(ink(), QSizeF(1000, 800), screen, QRectF(250, 300, 500, 300), picture(),
                                            QStringLiteral("event:p"), QStringLiteral("Drawing on Proposal"), false, true, release);
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(500, 300));
    EXPECT_EQ(releases, std::vector<bool>{true});
    EXPECT_EQ(names(m), QStringList{QStringLiteral("Drawing on Proposal \u00B7 3.05 PM.png")});
    EXPECT_EQ(f->island().noticeText(), QStringLiteral("Drawing saved to Pitch"));

    // With `once` the sample is filed a single time.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(f->whiteboard().filer().file(picture(), QStringLiteral("event:p"), QStringLiteral("Sample sketch"), true), m);
    EXPECT_EQ(names(m).count(QStringLiteral("Sample sketch.png")), 1);

    // A meeting that is gone: nothing filed, said so, and the drawing goes back to the user.
    releases.clear();
    // No meeting has this id. The release gets false, which is what lets the overlay hand the
    // strokes back rather than lose them with the failed save.
    f->whiteboard().saveFileDrawing(ink(), QSizeF(1000, 800), screen, std::nullopt, QImage(), QStringLiteral("event:gone"),
                       QStringLiteral("Drawing on Proposal"), false, true, release);
    EXPECT_EQ(releases, std::vector<bool>{false});
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::error(QStringLiteral("Couldn't save the drawing")));

    // A crop off the canvas (the file on another screen): released, nothing saved.
    releases.clear();
    const auto before = names(m).size();
    // The crop begins at x 1200 while the canvas ends at 1000, so they share no area. The release
    // still gets true: there is nothing to file, but the drawing is over and is not handed back.
    f->whiteboard().saveFileDrawing(ink(), QSizeF(1000, 800), screen, QRectF(1200, 0, 300, 300), QImage(), QStringLiteral("event:p"),
                       QStringLiteral("Drawing on Proposal"), false, true, release);
    EXPECT_EQ(releases, std::vector<bool>{true});
    EXPECT_EQ(names(m).size(), before);
    DateFormat::setLocaleForTesting("");
}

TEST(WhiteboardDrawing, TheFileInFrontIsTheLastOneWhileItsApplicationIsActive)
{
    ScopedVirtualTime time;
    FakeDesktopWindows desktop;
    // Two windows of different applications. Changing activeWindow between 7 and 8 is enough to
    // change which application is in front, and the file's application is matched to the first
    // one.
    desktop.windows = {{.id = 7, .pid = 0, .instanceName = QStringLiteral("evince"), .className = QStringLiteral("Evince")},
                       {.id = 8, .pid = 0, .instanceName = QStringLiteral("gedit"), .className = QStringLiteral("Gedit")}};
    desktop.activeWindow = 7;
    FixtureAppModel f;
    WhiteboardDrawing& drawing = f->whiteboard();
    drawing.filer().setDesktop(&desktop);
    EXPECT_FALSE(drawing.fileInFront());
    WhiteboardDrawing::NotchFile file{QStringLiteral("Proposal"), QStringLiteral("event:p"), QStringLiteral("org.gnome.Evince"),
                                      {QStringLiteral("evince")}, time.clock.now()};
    drawing.setLastFile(file);
    // 4 × 3600 − 60 = 14340 seconds, one minute short of four hours, so the file still counts. The
    // 61 seconds added later make 14401, one second past the limit.
    time.clock.advance((4 * 3600 - 60) * 1000LL);
    ASSERT_TRUE(drawing.fileInFront());
    EXPECT_EQ(drawing.fileInFront()->name, QStringLiteral("Proposal"));
    desktop.activeWindow = 8;
    EXPECT_FALSE(drawing.fileInFront()) << "another application in front";
    desktop.activeWindow = 7;
    time.clock.advance(61 * 1000);
    EXPECT_FALSE(drawing.fileInFront()) << "four hours later";
    // The opening time is renewed and the viewer's window is in front again, so the missing
    // application id is the one thing left that can make the file not count.
    file.openedAt = time.clock.now();
    file.appID.reset();
    drawing.setLastFile(file);
    EXPECT_FALSE(drawing.fileInFront()) << "a file without a default application never counts";
}

namespace {
// The board's windows as the drawing asks for them, each request said in `asked`: a drawing over a file waits in
// `fileDone` until the test hands it back, a capture answers `still` at once, and a placed flight (when `flies`)
// or a started genie (when `pours`) waits in `arrival`; the board's window lies at `boardFrame`.
class RecordingBoardWindows final : public WhiteboardWindows {
public:
    // Flips the flag as a real toggle would, so a caller that toggles a board already open would
    // hide it and the tests would see that.
    void toggleWhiteboard() override
    {
        visible = !visible;
        asked << QStringLiteral("toggle");
    }
    [[nodiscard]] bool whiteboardVisible() const override { return visible; }
    void drawOnScreen() override
    {
        visible = true;
        asked << QStringLiteral("screen");
    }
    // Holds on to the callback instead of calling it: the drawing stays unfinished until the test
    // hands back strokes through `fileDone`. `near` keeps the point that says which screen to
    // cover.
    void drawOnFile(const QString& name, WhiteboardWindow::FileDone done, std::optional<QPointF> at) override
    {
        visible = true;
        asked << QStringLiteral("file ") + name;
        fileDone = std::move(done);
        near = at;
    }
    // A refusal leaves no entry in `asked` and no rectangle. On success the last line both marks
    // the flight as shown and returns true; nothing in this class clears that mark again.
    bool placeNotchFlight(const QImage& picture, const QRectF& rect) override
    {
        if (!flies || picture.isNull())
            return false;
        asked << QStringLiteral("flight");
        flightRect = rect;
        return flying = true;
    }
    // The callback is kept, not run, so a test can look at the island while the picture is still
    // on its way and then decide when it lands.
    void flyIntoNotch(std::function<void()> arrived) override { arrival = std::move(arrived); }
    [[nodiscard]] bool notchFlightShown() const override { return flying; }
    [[nodiscard]] std::optional<QRectF> whiteboardFrame() const override { return boardFrame; }
    // When it refuses, `arrival` is left untouched. The caller then has to announce the drawing
    // itself, and a test can recognise the refusal by the empty slot.
    bool genieIntoNotch(const QImage& picture, const QRectF& rect, std::function<void()> arrived) override
    {
        if (!pours || picture.isNull())
            return false;
        asked << QStringLiteral("genie");
        genieRect = rect;
        geniePicture = picture.size();
        arrival = std::move(arrived);
        return true;
    }
    // Answers before returning, so composing, filing and starting the flight all happen inside the
    // call that asked for the capture and need no event loop.
    void captureScreen(const QRectF& screen, std::function<void(const QImage&)> done) override
    {
        asked << QStringLiteral("capture");
        captured = screen;
        done(still);
    }

    // One list for all kinds of request, so a comparison checks their order and that nothing else
    // was asked in between.
    QStringList asked;
    bool visible = false;
    bool flies = true;
    bool flying = false;
    // Empty stands for a board whose window is hidden, in which case there is no place for a
    // picture to start from.
    std::optional<QRectF> boardFrame;
    bool pours = true;
    QRectF genieRect;
    QSize geniePicture;
    WhiteboardWindow::FileDone fileDone;
    std::optional<QPointF> near;
    std::optional<QRectF> captured;
    QRectF flightRect;
    std::function<void()> arrival;
    QImage still;
};

// The drawing alone over a library in a temporary folder, the island, a status line, the recording windows, a
// desktop whose front window belongs to the file's application, and the media service's file in front.
class DrawingOverFiles : public ::testing::Test {
protected:
    // Builds from the outside in: clock and locale first, then the store and its meeting, the
    // screen and the window on it, and last the drawing, which is handed all of these services.
    void SetUp() override
    {
        time.clock.setNow(QDateTime(QDate(2026, 12, 17), QTime(15, 5)));
        DateFormat::setLocaleForTesting("en_US");
        MeetingStore::Options options;
        options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
        // With autosave off, the store does not write on its own while a test moves the virtual
        // clock.
        options.autosave = false;
        store = std::make_unique<MeetingStore>(options);
        // The store takes ownership of the meeting; `pitch` is a plain pointer into it and is
        // valid as long as the store holds the meeting.
        pitch = store->insert(std::make_unique<Meeting>(QStringLiteral("event:p"), QString(), QStringLiteral("Pitch"), MeetingSource::panel));
        screen = island.notch().screenFrame;
        // The window is placed relative to the island's screen, 100 points in and 50 down, so the
        // tests hold for whatever screen frame the island starts with.
        window = QRect(int(screen.x()) + 100, int(screen.y()) + 50, 400, 300);
        desktop.windows = {{.id = 7, .pid = 4242, .instanceName = QStringLiteral("evince"), .className = QStringLiteral("Evince"),
                            .normal = true, .geometry = window}};
        desktop.activeWindow = 7;
        drawing = std::make_unique<WhiteboardDrawing>(WhiteboardDrawing::Services{
            .windows = windows, .island = island, .status = &status, .store = store.get(), .media = &media});
        drawing->filer().setDesktop(&desktop);
        // QImage leaves the pixels of a new image uninitialised, so the capture has to be filled.
        // Plain green sets it apart from the white that is used when there is no capture.
        windows.still = QImage(screen.size().toSize(), QImage::Format_RGB32);
        windows.still.fill(Qt::green);
    }
    // Done here and not at the end of each test because TearDown also runs after a failed ASSERT
    // has left the test body early.
    void TearDown() override { DateFormat::setLocaleForTesting(""); }
    // Makes the file opened just now, for the application that owns the active window 7, so that
    // it meets every condition for being in front.
    void fileInFront()
    {
        drawing->setLastFile(WhiteboardDrawing::NotchFile{QStringLiteral("Proposal"), QStringLiteral("event:p"),
                                                         QStringLiteral("org.gnome.Evince"), {QStringLiteral("evince")},
                                                         time.clock.now()});
    }

    ScopedVirtualTime time;
    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    Meeting* pitch = nullptr;
    IslandState island{IslandState::Inputs{}};
    StatusLine status;
    RecordingBoardWindows windows;
    FakeDesktopWindows desktop;
    FakeMedia media;
    // Declared after the services it works with, because members are destroyed in reverse order
    // and it has to go before them. For the same reason the folder stands before the store.
    std::unique_ptr<WhiteboardDrawing> drawing;
    QRectF screen;
    QRect window;
    std::vector<bool> releases;
    WhiteboardWindow::Release release = [this](bool finished) { releases.push_back(finished); };
};
} // namespace

TEST_F(DrawingOverFiles, TheFileInFrontIsDrawnOverCapturedCroppedToItsWindowFiledAndFlownIntoTheNotch)
{
    fileInFront();
    // The same call as for drawing on the bare screen. With a file in front it turns into a
    // request to draw on that file, and the board is asked to open near the centre of its window.
    drawing->drawOnScreen();
    EXPECT_EQ(windows.asked, QStringList{QStringLiteral("file Proposal")});
    EXPECT_EQ(windows.near, QRectF(window).center()) << "the board covers the screen of the file's window";
    EXPECT_TRUE(island.whiteboardVisible());
    ASSERT_TRUE(windows.fileDone);

    // Plays the user finishing the drawing. The recorder answers the capture at once, so by the
    // time this returns the picture is cropped, filed and in the air.
    windows.fileDone(ink(), screen.size(), screen, release);
    EXPECT_EQ(windows.asked, (QStringList{QStringLiteral("file Proposal"), QStringLiteral("capture"), QStringLiteral("flight")}));
    EXPECT_EQ(windows.captured, screen);
    EXPECT_EQ(releases, std::vector<bool>{true}) << "the overlay goes as the picture takes off";
    EXPECT_EQ(windows.flightRect, QRectF(window)) << "the picture flies from the file's window";
    EXPECT_EQ(names(pitch), QStringList{QStringLiteral("Drawing on Proposal \u00B7 3.05 PM.png")});
    const auto file = store->fileURL(pitch->resources().front());
    ASSERT_TRUE(file);
    const QImage filed(file->toLocalFile());
    EXPECT_EQ(filed.size(), QSize(800, 600)) << "cropped to the window, at two pixels a point";
    // The window spans y 50 to 350 of the canvas and the stroke starts at y 400, so the crop holds
    // nothing but the captured green.
    EXPECT_EQ(filed.pixelColor(0, 0).rgb(), QColor(Qt::green).rgb()) << "over the captured screen";

    // The notch catches the picture 260 ms into its flight; the notice comes when it arrives.
    time.clock.advance(259);
    EXPECT_FALSE(island.catching());
    time.clock.advance(1);
    EXPECT_TRUE(island.catching());
    EXPECT_TRUE(island.noticeText().isEmpty());
    ASSERT_TRUE(windows.arrival);
    // std::exchange empties the slot before the callback runs, so it cannot be run a second time
    // and a new callback stored meanwhile would not be overwritten.
    std::exchange(windows.arrival, nullptr)();
    EXPECT_FALSE(island.catching());
    EXPECT_EQ(island.noticeText(), QStringLiteral("Drawing saved to Pitch"));
}

TEST_F(DrawingOverFiles, WithLessMotionOrOnAnotherScreenTheDrawingIsFiledWithoutAFlight)
{
    const struct {
        bool reduceMotion;
        QRectF screen;
        // The second case moves the screen by its own width, which puts it right beside the
        // island's screen with no overlap.
        const char* what;
    } cases[] = {{true, screen, "less motion"}, {false, screen.translated(screen.width(), 0), "another screen"}};
    for (const auto& c : cases) {
        Theme::shared()->setReduceMotion(c.reduceMotion);
        releases.clear();
        // Removes the notice of the case before; both cases expect the same text, so a leftover
        // would let the second one pass without a new notice.
        island.dismissNotice();
        drawing->saveFileDrawing(ink(), c.screen.size(), c.screen, std::nullopt, QImage(), QStringLiteral("event:p"),
                                 QStringLiteral("Drawing on Proposal"), false, true, release);
        Theme::shared()->setReduceMotion(false);
        // The recorder would accept a flight here, since `flies` is true and the picture is not
        // null. That `flying` is still false shows that none was asked for.
        EXPECT_FALSE(windows.flying) << c.what;
        EXPECT_EQ(releases, std::vector<bool>{true}) << c.what;
        EXPECT_EQ(island.noticeText(), QStringLiteral("Drawing saved to Pitch")) << c.what << ": said at once";
    }
    EXPECT_EQ(pitch->resources().size(), 2u);
}

TEST_F(DrawingOverFiles, AnEmptyDrawingIsReleasedWithoutACaptureAndNothingIsFiled)
{
    fileInFront();
    drawing->drawOnScreen();
    ASSERT_TRUE(windows.fileDone);
    // No strokes at all: the flow stops before the capture, yet the overlay must still be released
    // with true or it would stay on the screen.
    windows.fileDone({}, screen.size(), screen, release);
    EXPECT_EQ(windows.asked, QStringList{QStringLiteral("file Proposal")});
    EXPECT_EQ(releases, std::vector<bool>{true});
    EXPECT_TRUE(pitch->resources().empty());
}

TEST_F(DrawingOverFiles, WithoutAFileInFrontTheBoardCoversTheScreenOrTheMediasFileIsDrawnOver)
{
    // Sets a meeting first so that the check for null below proves that drawing on the screen
    // cleared it.
    island.setWhiteboardMeeting(pitch);
    drawing->drawOnScreen();
    EXPECT_EQ(windows.asked, QStringList{QStringLiteral("screen")});
    EXPECT_EQ(island.whiteboardMeeting(), nullptr) << "the screen's drawing belongs to no meeting";
    EXPECT_TRUE(island.whiteboardVisible());

    // The shortcut's way: the island's file in front, else the media service's, else nothing.
    EXPECT_FALSE(drawing->drawOverFileInFront());
    media.frontFile = QStringLiteral("Budget.xlsx");
    EXPECT_TRUE(drawing->drawOverFileInFront());
    EXPECT_EQ(media.drawnOn, QStringLiteral("Budget.xlsx"));
    fileInFront();
    EXPECT_TRUE(drawing->drawOverFileInFront());
    EXPECT_EQ(windows.asked.back(), QStringLiteral("file Proposal")) << "the island's file comes first";

    // Opening the board for a meeting shows it and never hides it.
    windows.asked.clear();
    // The drawings above left the board visible. Starting from hidden, the first open toggles it
    // on and the second finds it shown, hence a single toggle in the list.
    windows.visible = false;
    drawing->open(pitch);
    drawing->open(pitch);
    EXPECT_EQ(windows.asked, QStringList{QStringLiteral("toggle")});
    EXPECT_EQ(island.whiteboardMeeting(), pitch);
}

TEST(DrawingFiling, InkIsComposedOverTheScreenAndCroppedToTheWindow)
{
    QImage screen(1000, 800, QImage::Format_RGB32);
    screen.fill(Qt::green);
    const QImage cropped = DrawingFiling::inkedPicture(&screen, ink(), QSizeF(1000, 800), QRectF(250, 300, 500, 300));
    EXPECT_EQ(cropped.deviceIndependentSize(), QSizeF(500, 300));
    EXPECT_EQ(cropped.size(), QSize(1000, 600));
    // Pixels are twice the points, measured from the crop's corner. Pixel (10, 10) is canvas point
    // (255, 305), clear of the ink, while (400, 410) lands on pixel (300, 220), in the middle of
    // the stroke.
    EXPECT_EQ(cropped.pixelColor(10, 10).rgb(), QColor(Qt::green).rgb()) << "the screen under the ink";
    EXPECT_EQ(cropped.pixelColor(2 * (400 - 250), 2 * (410 - 300)).rgb(), QColor(Qt::red).rgb()) << "the ink over it";
    EXPECT_EQ(DrawingFiling::inkedPicture(nullptr, ink(), QSizeF(1000, 800), std::nullopt).deviceIndependentSize(),
              QSizeF(1000, 800));
    EXPECT_EQ(DrawingFiling::inkedPicture(nullptr, ink(), QSizeF(1000, 800), std::nullopt).pixelColor(0, 0).rgb(),
              qRgb(255, 255, 255)) << "white without a capture";
    // A canvas without width cannot hold a picture, so the result is a null image rather than an
    // empty white one.
    EXPECT_TRUE(DrawingFiling::inkedPicture(nullptr, ink(), QSizeF(0, 800), std::nullopt).isNull());

    // Window rectangles, front to back, on a second screen beside the first.
    const std::vector<DesktopWindow> windows{
        {.id = 1, .pid = 42, .normal = true, .geometry = QRect(1100, 500, 200, 100)},
        {.id = 2, .pid = 42, .normal = true, .geometry = QRect(1300, 300, 300, 200)},
        {.id = 3, .pid = 9, .normal = true, .geometry = QRect(0, 0, 50, 50)}};
    const QRectF second(1000, 400, 800, 600);
    // Process 42 owns two windows and id 2 is expected. Its place is given relative to the screen:
    // 1300 − 1000 = 300 and 300 − 400 = −100. The part above the screen is not cut off, so y may
    // be negative.
    EXPECT_EQ(DrawingFiling::frontWindowRect(42, windows, second), QRectF(300, -100, 300, 200)) << "the topmost of its windows";
    EXPECT_FALSE(DrawingFiling::frontWindowRect(77, windows, second));
    // The y axis keeps its direction: 600 stays 600, where measuring from the bottom would give
    // 800 − 600 − 100 = 100.
    EXPECT_EQ(DrawingFiling::globalRect(QRectF(100, 600, 50, 100), QRectF(0, 0, 1000, 800)), QRectF(100, 600, 50, 100));
}

TEST_F(DrawingOverFiles, ASavedBoardIsPouredFromItsWindowIntoTheNotchAndAnnouncedAsItArrives)
{
    QByteArray png;
    {
        WhiteboardState board;
        board.begin({10, 10});
        board.extend({100, 100});
        board.end();
        png = board.png({300, 200});
    }
    island.setWhiteboardMeeting(pitch);
    windows.boardFrame = QRectF(screen.x() + 200, screen.y() + 100, 300, 200);
    // The whole path runs inside this call: the board is filed, the status line speaks at once,
    // and the genie is started from the board's frame. Only the notice is held back until the
    // picture arrives.
    ASSERT_EQ(drawing->filer().saveBoard(png), pitch);
    EXPECT_EQ(windows.asked, QStringList{QStringLiteral("genie")});
    EXPECT_EQ(windows.genieRect, *windows.boardFrame);
    EXPECT_EQ(windows.geniePicture, QSize(600, 400)) << "the saved picture itself is poured";
    EXPECT_EQ(status.status(), StatusMessage::ok(QStringLiteral("Saved to Pitch")));
    EXPECT_TRUE(island.noticeText().isEmpty()) << "the notice waits for the picture to arrive";
    time.clock.advance(259);
    EXPECT_FALSE(island.catching());
    time.clock.advance(1);
    EXPECT_TRUE(island.catching());
    ASSERT_TRUE(windows.arrival);
    std::exchange(windows.arrival, nullptr)();
    EXPECT_FALSE(island.catching());
    EXPECT_EQ(island.noticeText(), QStringLiteral("Drawing saved to Pitch"));

    // Partly on the island's screen counts as on it: the genie starts from the part that is.
    island.dismissNotice();
    windows.asked.clear();
    // The frame starts 100 points before the right edge and is 300 wide, so 100 by 200 of it lies
    // on the screen. QRectF's right() is x plus width, without the one-pixel offset of QRect.
    windows.boardFrame = QRectF(screen.right() - 100, screen.y() + 100, 300, 200);
    ASSERT_EQ(drawing->filer().saveBoard(png), pitch);
    EXPECT_EQ(windows.genieRect, QRectF(screen.right() - 100, screen.y() + 100, 100, 200));
    // The picture lands before the 260 ms are up. Its arrival has to call off the pending catch,
    // or the notch would open at 260 ms with nothing left to close it.
    std::exchange(windows.arrival, nullptr)();
    time.clock.advance(300);
    EXPECT_FALSE(island.catching()) << "arrived before the catch: the notch does not open after";

    // Where nothing pours, the notice comes at once and the notch never opens to catch.
    const struct {
        std::optional<QRectF> frame;
        bool pours;
        const char* what;
    } cases[] = {
        {QRectF(screen.right() + 50, screen.y(), 300, 200), true, "the board on another screen"},
        {std::nullopt, true, "the board's window hidden"},
        {QRectF(screen.x() + 200, screen.y() + 100, 300, 200), false, "the genie refuses (less motion)"},
    };
    for (const auto& c : cases) {
        island.dismissNotice();
        windows.asked.clear();
        windows.boardFrame = c.frame;
        windows.pours = c.pours;
        ASSERT_EQ(drawing->filer().saveBoard(png), pitch) << c.what;
        // In the first two cases the genie would have accepted, so an empty list shows it was not
        // asked. In the last one being asked is allowed, as the refusal is the point.
        EXPECT_TRUE(windows.asked.isEmpty() || !c.pours) << c.what;
        EXPECT_FALSE(windows.arrival) << c.what;
        EXPECT_EQ(island.noticeText(), QStringLiteral("Drawing saved to Pitch")) << c.what << ": said at once";
        // Well past the 260 ms, so a catch that had been scheduled by mistake would show by now.
        time.clock.advance(1000);
        EXPECT_FALSE(island.catching()) << c.what;
    }
    // One file from the first pour, one from the partly visible board and three from the cases:
    // each save is filed, with or without an animation.
    EXPECT_EQ(pitch->resources().size(), 5u);
}
