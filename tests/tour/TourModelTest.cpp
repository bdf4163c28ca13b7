// The tour over the application model: the practice search over the real search of a library holding the sample,
// and the drawing over the proposal filed into the sample at the end of the files stop.
#include "services/LibrarySearch.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "search/MeetingSearch.h"
#include "support/SpinUntil.h"
#include "tour/SampleMeeting.h"
#include "tour/TourDriver.h"
#include "ui/Theme.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspacePage.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

const QString kSampleFolder = TestPaths::sampleFolder();

FixtureAppModel::Options searching()
{
    FixtureAppModel::Options options;
    options.librarySearch = true;
    return options;
}

// The model with the sample maker the launch sets, its sample made.
struct TouringModel {
    explicit TouringModel(FixtureAppModel::Options options = {}) : f(std::move(options))
    {
        f.store->sampleMaker = [](MeetingStore& store) { return SampleMeeting::ensure(store, kSampleFolder); };
    }
    ScopedVirtualTime time;
    FixtureAppModel f;
};

QStringList foundKeys(const MeetingSearch& search)
{
    QStringList keys;
    for (const SearchHit& hit : search.hits())
        if (!keys.contains(hit.passage().source.meetingKey))
            keys << hit.passage().source.meetingKey;
    return keys;
}

} // namespace

// Ctrl+K at the search stop asks about the budget while the index is still being made: once the index is ready
// the open search holds the sample's hits, so "Found it in the sample call" is true when it shows.
TEST(TourModel, ThePracticeSearchFindsTheSampleOnceTheIndexIsReady)
{
    TouringModel t(searching());
    AppModel& m = t.f.model();
    ASSERT_TRUE(m.tourDriver()->ensureSample());
    MeetingSearch& search = t.f.librarySearch->controller();
    m.start();
    t.time.clock.advance(0);
    ASSERT_FALSE(search.ready()) << "the launch's indexing is still under way";

    m.tour()->setStop(TourStop::search);
    m.tourDriver()->tried(TourStop::search, TourKey::search);
    EXPECT_TRUE(m.navigation().searchOpen());
    EXPECT_EQ(search.query(), QStringLiteral("budget"));
    EXPECT_EQ(m.tour()->result(), QStringLiteral("Found it in the sample call"));

    EXPECT_TRUE(spinUntil([&] {
        return search.ready() && !search.searching() && foundKeys(search).contains(SampleMeeting::key);
    }, 15000)) << search.status().toStdString() << ": " << foundKeys(search).join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(search.query(), QStringLiteral("budget"));

    // Moving on closes the tour's search and empties its question.
    m.tourDriver()->go(TourStop::menuBar);
    t.time.clock.advance(200);
    EXPECT_FALSE(m.navigation().searchOpen());
    EXPECT_TRUE(search.query().isEmpty());
}

// The drawing is filed once into the sample, and the card says so only once it is among the sample's files: after
// the flight into the notch lands, at once when the desktop asks for less motion (no flight then), and again for a
// copy filed on an earlier run. Without a sample nothing is said.
TEST(TourModel, TheDrawingIsFiledOnceAndSaidOnlyWhenFiled)
{
    TouringModel t;
    AppModel& m = t.f.model();
    ASSERT_TRUE(m.tourDriver()->ensureSample());
    const QString drawing = SampleMeeting::drawingName() + QStringLiteral(".png");
    const auto drawings = [&] {
        Meeting* sample = m.store().fetch(SampleMeeting::key);
        int n = 0;
        for (const Resource* r : sample ? sample->resources() : std::vector<Resource*>{})
            n += r->name() == drawing;
        return n;
    };
    const auto scratch = [] {
        CallScratch s;
        s.opened = true;
        s.crop = QRectF(100, 100, 400, 500);
        s.content = QRectF(110, 130, 380, 460);
        s.page = QImage(380, 460, QImage::Format_RGB32);
        s.page.fill(Qt::white);
        return s;
    };
    // What the card says, each time it is said (the line is cleared before each save).
    std::vector<std::optional<QString>> said;
    QObject::connect(m.tour(), &SetupTour::stageChanged, [&] {
        if (m.tour()->beatLine())
            said.push_back(m.tour()->beatLine());
    });
    const auto save = [&](CallScratch& scratch) {
        m.tour()->setBeatLine(std::nullopt);
        m.tourDriver()->saveDrawing(scratch);
    };
    t.f.windows->takesFlights = true;

    CallScratch first = scratch();
    save(first);
    EXPECT_EQ(t.f.windows->flightsPlaced, 1);
    EXPECT_TRUE(said.empty()) << "nothing is said while the drawing flies";
    EXPECT_EQ(drawings(), 0);
    ASSERT_TRUE(t.f.windows->flightArrival);
    std::exchange(t.f.windows->flightArrival, nullptr)();
    EXPECT_EQ(drawings(), 1);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said.back(), QStringLiteral("Saved to the meeting."));

    Theme::shared()->setReduceMotion(true);
    CallScratch again = scratch();
    save(again);
    Theme::shared()->setReduceMotion(false);
    EXPECT_EQ(t.f.windows->flightsPlaced, 1) << "no flight with less motion";
    EXPECT_FALSE(t.f.windows->flightArrival);
    EXPECT_EQ(drawings(), 1) << "the copy filed before counts; nothing is added twice";
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said.back(), QStringLiteral("Saved to the meeting."));

    // The sample gone: the drawing has nowhere to go and nothing is said.
    m.store().meetingStore()->deleteMeeting(m.store().fetch(SampleMeeting::key), false);
    t.f.store->sampleMaker = nullptr;
    t.f.windows->takesFlights = false;
    CallScratch orphan = scratch();
    save(orphan);
    EXPECT_EQ(said.size(), 2u);
}

// The pretend call's clock holds while a call is detected or the capture is anything but idle or failed: on the
// model's own hooks, the transcript stop shows no line while held and goes on where it stood once free.
TEST(TourModel, ADetectedCallOrABusyCaptureHoldsThePretendCall)
{
    TouringModel t;
    AppModel& m = t.f.model();
    const TourDriver& driver = *m.tourDriver();
    const struct {
        CaptureState state;
        bool held;
    } states[] = {{CaptureState::idle(), false},           {CaptureState::failed(QStringLiteral("x")), false},
                  {CaptureState::downloadingModel(0.5), true}, {CaptureState::preparing(), true},
                  {CaptureState::recording(), true},      {CaptureState::paused(), true},
                  {CaptureState::stopping(), true},       {CaptureState::processing(), true}};
    for (const auto& s : states) {
        t.f.capture->setState(s.state);
        EXPECT_EQ(driver.held(), s.held) << int(s.state.kind());
    }
    t.f.capture->setState(CaptureState::idle());
    t.f.calls->setCurrent(DetectedCall{QStringLiteral("Meet"), QStringLiteral("https://meet.example/abc"), {}});
    EXPECT_TRUE(driver.held());
    t.f.calls->setCurrent(std::nullopt);

    m.tourDriver()->go(TourStop::transcript);
    t.time.clock.advance(130);
    ASSERT_EQ(m.tour()->stop(), TourStop::transcript);
    for (int i = 0; i < 60; ++i) // 1.8 s: the pointer's press and the panel's switch
        t.time.clock.advance(30);
    ASSERT_TRUE(m.island().tourTranscript());
    EXPECT_TRUE(m.island().tourTranscript()->empty());
    t.f.capture->setState(CaptureState::recording());
    for (int i = 0; i < 200; ++i) // 6 s held
        t.time.clock.advance(30);
    EXPECT_TRUE(m.island().tourTranscript()->empty()) << "no line while the capture records";
    EXPECT_EQ(m.tour()->stop(), TourStop::transcript);
    t.f.capture->setState(CaptureState::idle());
    for (int i = 0; i < 10; ++i) // 0.3 s: past 1.9 s of call clock, short of 2.95 s
        t.time.clock.advance(30);
    EXPECT_EQ(m.island().tourTranscript()->size(), 1u) << "the first line once the clock runs again";
}

// The meeting page reads the tour: touring from the replay's first stop, the Summary tab brought to its follow-up
// card at the recap stop only (moving there from the summary stop, on the same tab, reads the page again), and
// neither once the tour is over.
TEST(TourModel, TheMeetingPageReadsTheStopAndScrollsToTheFollowUpAtTheRecap)
{
    TouringModel t;
    AppModel& m = t.f.model();
    ASSERT_TRUE(m.tourDriver()->ensureSample());
    const auto settle = [&] {
        t.time.clock.advance(200);
        QCoreApplication::sendPostedEvents();
    };
    m.replayTour();
    m.tourDriver()->go(TourStop::summary);
    settle();
    WorkspacePage* page = m.workspace()->page();
    ASSERT_TRUE(page);
    ASSERT_EQ(m.navigation().tab(), WorkspaceTab::Summary);
    EXPECT_TRUE(page->touring());
    EXPECT_EQ(page->summaryScrollTarget(), QString());

    int reads = 0;
    QObject::connect(page, &WorkspacePage::changed, [&] { ++reads; });
    m.tourDriver()->go(TourStop::recap);
    settle();
    ASSERT_EQ(m.workspace()->page(), page);
    EXPECT_EQ(m.navigation().tab(), WorkspaceTab::Summary);
    EXPECT_TRUE(page->touring());
    EXPECT_EQ(page->summaryScrollTarget(), QStringLiteral("follow-up"));
    EXPECT_GE(reads, 1) << "the stop's change alone reads the page again";

    m.tourDriver()->go(TourStop::recording);
    settle();
    EXPECT_EQ(m.workspace()->page()->summaryScrollTarget(), QString());

    m.tourDriver()->finish(false);
    settle();
    ASSERT_FALSE(m.isTouring());
    if (WorkspacePage* after = m.workspace()->page()) {
        EXPECT_FALSE(after->touring());
        EXPECT_EQ(after->summaryScrollTarget(), QString());
    }
}
