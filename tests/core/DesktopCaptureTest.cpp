// The application's recording on fake devices: who may start a take and into which meeting, what filing stores
// and how it words what was kept, and transcript redos of a stored take (blockers, progress, the old transcript
// in the Bin, stopping).
#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"
#include "services/DesktopCapture.h"
#include "doubles/EchoWhisper.h"
#include "doubles/FakeAudioServer.h"
#include "doubles/FakeMeetPage.h"
#include "doubles/FakeScreenSource.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <utility>
#include <gtest/gtest.h>

namespace {

using Kind = CaptureState::Kind;

TranscriptLine line(TranscriptLine::Speaker side, double start, const QString& text, bool final = true)
{
    TranscriptLine l;
    l.speaker = side;
    l.start = start;
    l.text = text;
    l.isFinal = final;
    return l;
}

// The keys every takeFiled carried, in order.
struct FiledKeys {
    explicit FiledKeys(CaptureServicing* capture)
        : connection(QObject::connect(capture, &CaptureServicing::takeFiled, [this](const QString& key) { keys << key; }))
    {
    }
    ~FiledKeys() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    [[nodiscard]] int count() const { return int(keys.size()); }
    QStringList keys;
};

// Every report of the capture, in the order it came: "status:<text>", "notice:<text up to its ' · '>",
// "started:<key>[ notes]", "recordings", "filed:<key>", "redone:<key>".
struct Reports {
    explicit Reports(CaptureServicing* capture)
    {
        const auto add = [this](const QString& line) { lines << line; };
        connections = {
            QObject::connect(capture, &CaptureServicing::statusReported,
                             [add](const StatusMessage& m) { add(QStringLiteral("status:") + m.text); }),
            QObject::connect(capture, &CaptureServicing::noticeReported,
                             [add](const QString&, const QString& text, double) {
                                 add(QStringLiteral("notice:") + text.section(QStringLiteral(" · "), 0, 0));
                             }),
            QObject::connect(capture, &CaptureServicing::takeStarted,
                             [add](Meeting* meeting, bool notesOnly) {
                                 add(QStringLiteral("started:") + (meeting ? meeting->key() : QStringLiteral("none")) +
                                     (notesOnly ? QStringLiteral(" notes") : QString()));
                             }),
            QObject::connect(capture, &CaptureServicing::recordingsChanged, [add] { add(QStringLiteral("recordings")); }),
            QObject::connect(capture, &CaptureServicing::takeFiled, [add](const QString& key) { add(QStringLiteral("filed:") + key); }),
            QObject::connect(capture, &CaptureServicing::transcriptRedone,
                             [add](const QString& key) { add(QStringLiteral("redone:") + key); }),
        };
    }
    ~Reports()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
    // The lines since the last call.
    QStringList take() { return std::exchange(lines, {}); }
    std::vector<QMetaObject::Connection> connections;
    QStringList lines;
};

const DetectedCall kCall{QStringLiteral("Zoom"), QString(), QStringLiteral("us.zoom.xos")};

class DesktopCaptureTest : public ::testing::Test {
protected:
    DesktopCaptureTest()
    {
        FixtureAppModel::Options options;
        Settings settings(false, false);
        settings.autoRecordMeetings = false; // the tests start their takes themselves
        options.settings = settings;
        options.makeCapture = [this] {
            DesktopCapture::Options o;
            o.service.audio = &audio;
            o.service.screen = &screen;
            o.whisper = std::shared_ptr<WhisperPool>(echoWhisperPool(runtime));
            o.whisperReady = [this] { return whisperReady; };
            auto made = std::make_unique<DesktopCapture>(o);
            capture = made.get();
            return made;
        };
        options.makeActiveSpeakers = [this](AppModel&) {
            ActiveSpeakerWatcher::Platform p;
            p.makeTree = [this] { return page; };
            p.makeWindows = [this] { return windows; };
            p.processOf = [this](const QString&) { return std::optional<qint64>(page->pid); };
            p.enableAccessibility = [] { return true; };
            p.restoreAccessibility = [] {};
            p.labels = [] { return MeetLabels::Lists{}; };
            p.now = [this] { return TimeSource::shared().now().addMSecs(pageClockMs); };
            p.timer = false;
            auto made = std::make_unique<ActiveSpeakerWatcher>(std::move(p));
            watcher = made.get();
            return made;
        };
        app = std::make_unique<FixtureAppModel>(options);
        app->model().start();
        // Start-up queues its later steps (model setup, calendar, summaries, search) on zero timers; they have all
        // run once the search is refreshed, the last of them. Waited for here, so none of them lands inside what a
        // test traces, however soon the test's first wait returns.
        EXPECT_TRUE(wait([this] { return app->trace->calls.contains(QStringLiteral("search.refresh")); }))
            << "start-up's queued steps did not run";
    }
    ~DesktopCaptureTest() override
    {
        if (capture->state().isBusy())
            wait([this] {
                capture->stopRecording();
                return !capture->state().isBusy();
            });
    }
    AppModel& model() { return app->model(); }
    MeetingStore& store() { return *app->store; }
    bool wait(const std::function<bool()>& done, int ms = 5000) { return SoundFixture::waitUntil(done, ms); }
    QString media(const QString& name) { return QDir(store().mediaDirectory()).filePath(name); }
    const DesktopNotifications::Request& lastNotification() { return app->notifications->posted.back(); }
    // Starts a take of `meeting` during the fake call; whether it records.
    bool startTakeDuringCall(Meeting* meeting)
    {
        app->calls->setCurrent(kCall);
        model().callResponder().startRecording(meeting, false, false);
        return wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); });
    }

    FakeAudioServer audio;
    FakeScreenSource screen;
    std::shared_ptr<EchoWhisperRuntime> runtime = std::make_shared<EchoWhisperRuntime>();
    bool whisperReady = true;
    std::shared_ptr<FakeMeetPage> page = std::make_shared<FakeMeetPage>();
    std::shared_ptr<FakeWindowList> windows = std::make_shared<FakeWindowList>();
    qint64 pageClockMs = 0; // how far the watcher's clock is ahead of the take's
    ActiveSpeakerWatcher* watcher = nullptr;
    DesktopCapture* capture = nullptr;
    moviefixtures::LogLines log;
    std::unique_ptr<FixtureAppModel> app;
};

} // namespace

TEST_F(DesktopCaptureTest, WithoutACallNothingStartsAndASecondRequestIsIgnored)
{
    model().callResponder().startRecording(nullptr, false, false);
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording starts when you join a call"));
    EXPECT_EQ(log.with("record: refused — no call detected").size(), 1);
    EXPECT_EQ(capture->state().kind(), Kind::idle);

    Meeting* meeting = app->addMeeting(QStringLiteral("event:1"), QStringLiteral("Roadmap review"));
    app->calls->setCurrent(kCall);
    model().callResponder().setDetectedMeeting(meeting);
    model().callResponder().startRecording(nullptr, true, false);
    ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
    EXPECT_EQ(model().captureSession()->recordingMeeting(), meeting) << "a meeting without a recording is recorded into";
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Listening"));
    model().callResponder().startRecording(nullptr, true, false);
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Already recording"));
    EXPECT_EQ(log.with("record: IGNORED — capture already active (recording)").size(), 1);
    EXPECT_EQ(model().island().notice(), QStringLiteral("Live notes on"));
    EXPECT_EQ(log.with("recording: started for Roadmap review (listening only)").size(), 1);
    EXPECT_TRUE(capture->isRecordingNow(meeting));
    EXPECT_EQ(capture->redoTranscriptBlocker(meeting), QStringLiteral("Needs the recording, and this one has no video file."));

    FiledKeys filed(capture);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filed.count() == 1; }));
    EXPECT_EQ(filed.keys.at(0), QStringLiteral("event:1"));
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Live notes saved"));
    EXPECT_EQ(lastNotification().title, QStringLiteral("Live notes saved · Roadmap review"));
    EXPECT_EQ(model().captureSession()->recordingMeeting(), nullptr);
    EXPECT_EQ(model().captureSession()->justSaved(), meeting);
    EXPECT_FALSE(capture->isRecordingNow(meeting));
}

TEST_F(DesktopCaptureTest, AMeetingThatHasARecordingGetsANewTakeAndAFailedStartRemovesIt)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:2"), QStringLiteral("Weekly"));
    meeting->setTranscriptFilename(QStringLiteral("OLD.json")); // its video deleted, the transcript kept
    app->calls->setCurrent(kCall);
    screen.setMonitors({}); // nothing to record: the start fails
    model().callResponder().startRecording(meeting, true, false);
    ASSERT_TRUE(wait([&] { return !model().captureSession()->isStarting(); }));
    EXPECT_EQ(model().statusLine()->status().kind, StatusMessage::Kind::error);
    ASSERT_TRUE(model().captureSession()->captureRecovery().has_value());
    EXPECT_TRUE(std::holds_alternative<CaptureRecovery::StartFailed>(model().captureSession()->captureRecovery()->value));
    for (Meeting* m : store().allMeetings())
        EXPECT_FALSE(m->key().contains(QStringLiteral("#take-"))) << "the take made for the failed start is still there";
    EXPECT_EQ(store().fetch(QStringLiteral("event:2")), meeting);

    screen.setMonitors({{1, QStringLiteral("FAKE-1"), 0, 0, 1920, 1080, true}});
    model().callResponder().startRecording(meeting, true, false);
    ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
    ASSERT_NE(model().captureSession()->recordingMeeting(), nullptr);
    EXPECT_TRUE(model().captureSession()->recordingMeeting()->key().startsWith(QStringLiteral("event:2#take-")));
    meeting->setVideoFilename(QStringLiteral("EARLIER.mov"));
    EXPECT_EQ(capture->redoTranscriptBlocker(meeting), QStringLiteral("Available after the call."));
}

// What the service reports of a take, by its signals alone: refusals say why on the status line; a take that
// starts reports the library changed, then its meeting (before the take's own status and notice), and its filing
// reports the library, the status, the notice and the filed key, in that order.
TEST_F(DesktopCaptureTest, ATakeIsReportedBySignalsInTheOrderTheUserSeesThem)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:r"), QStringLiteral("Reported"));
    struct Case {
        const char* name;
        bool call, screenAllowed, notesOnly, force;
        QStringList start; // reports up to the running take (or the refusal)
        QStringList stop;  // reports of its filing; none when it did not start
        bool wayland = false; // a Wayland desktop, whose screen is refused only where its portal shares none
    };
    const std::vector<Case> cases = {
        {"no call", false, true, false, false, {"status:Recording starts when you join a call"}, {}},
        {"no screen", true, false, false, false, {"status:Allow Screen Recording, then reopen Mivo"}, {}},
        {"no screen sharing on Wayland", true, false, false, false, {"status:This desktop doesn't let apps record its screen"}, {}, true},
        {"live notes", true, true, true, false,
         {"recordings", "started:event:r notes", "status:Listening", "notice:Live notes on"},
         {"recordings", "status:Live notes saved", "notice:Live notes saved", "filed:event:r"}},
        {"forced take without a call", false, true, false, true,
         {"recordings", "started:event:r#take", "status:Recording", "notice:Recording started"},
         {"recordings", "status:Recording saved", "notice:Recording saved", "filed:event:r#take"}},
    };
    // A take's key: the meeting's own for its first take, "#take-…" once it holds one.
    const auto shape = [](QStringList lines) {
        for (QString& line : lines)
            line.replace(QRegularExpression(QStringLiteral("#take-\\S*")), QStringLiteral("#take"));
        return lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->calls->setCurrent(c.call ? std::optional<DetectedCall>(kCall) : std::nullopt);
        app->permissions->screenAllowed = c.screenAllowed;
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        if (c.wayland)
            qputenv("WAYLAND_DISPLAY", "wayland-test");
        Reports reports(capture);
        capture->startRecording(meeting, c.notesOnly, c.force);
        if (c.stop.isEmpty()) {
            ASSERT_TRUE(wait([&] { return !model().captureSession()->isStarting(); }));
            qputenv("WAYLAND_DISPLAY", wayland);
            EXPECT_EQ(reports.take(), c.start);
            EXPECT_EQ(capture->state().kind(), Kind::idle);
            if (!c.screenAllowed) {
                ASSERT_FALSE(app->notifications->posted.empty());
                const QString line = lastNotification().body;
                EXPECT_EQ(line.contains(QStringLiteral("reopen Mivo")), !c.wayland) << line.toStdString();
            }
            continue;
        }
        ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
        EXPECT_EQ(shape(reports.take()), c.start);
        capture->startRecording(meeting, c.notesOnly, true);
        EXPECT_EQ(reports.take(), QStringList{"status:Already recording"}) << "a second request while one runs";
        capture->stopRecording();
        ASSERT_TRUE(wait([&] { return !reports.lines.isEmpty() && reports.lines.back().startsWith(QStringLiteral("filed:")); }));
        EXPECT_EQ(shape(reports.take()), c.stop);
        // The live notes' take holds a transcript or not; either way the next take is a new take of the meeting.
        meeting->setVideoFilename(QStringLiteral("EARLIER.mov"));
    }
    EXPECT_EQ(model().captureSession()->captureRecovery(), std::nullopt) << "the last take was filed as asked";
}

// Through the model: a take's meeting is on the island before its "Recording started" shows, and a filed take
// raises the success pulse.
TEST_F(DesktopCaptureTest, TheModelArmsTheIslandBeforeTheTakesNoticeAndPulsesWhenItIsFiled)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:a"), QStringLiteral("Armed"));
    app->calls->setCurrent(kCall);
    std::optional<bool> armedAtNotice;
    QObject::connect(&model().island(), &IslandState::islandChanged, &model(), [&] {
        if (!armedAtNotice && model().island().notice() == QStringLiteral("Recording started"))
            armedAtNotice = model().island().meeting() == meeting;
    });
    model().callResponder().startRecording(meeting, false, false);
    ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
    EXPECT_EQ(armedAtNotice, true);
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording"));
    const int pulse = model().successPulse();
    FiledKeys filed(capture);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filed.count() == 1; }));
    EXPECT_EQ(model().successPulse(), pulse + 1);
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording saved"));
}

// No microphone to record (none plugged in, or the desktop gives Mivo none): the screen and the call are recorded
// all the same, and the user is told the take goes without their voice; the take files as usual.
TEST_F(DesktopCaptureTest, ATakeWithoutAMicrophoneRecordsTheCallAndTheScreenAndSaysSo)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:m"), QStringLiteral("No mic"));
    audio.setDefaultInput(std::nullopt);
    ASSERT_TRUE(startTakeDuringCall(meeting)) << model().statusLine()->status().text.toStdString();
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording without your mic — allow Microphone in Settings"));
    EXPECT_EQ(model().statusLine()->status().kind, StatusMessage::Kind::error);
    EXPECT_TRUE(model().captureSession()->microphoneLimited());
    ASSERT_FALSE(app->notifications->posted.empty());
    EXPECT_EQ(lastNotification().title, QStringLiteral("Microphone not allowed"));
    EXPECT_EQ(lastNotification().body, QStringLiteral("Mivo will record the call and screen, but not your voice."));
    const auto card = model().callResponder().meetingActivity();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->detail.endsWith(QStringLiteral(" · Your microphone is off"))) << card->detail.toStdString();
    EXPECT_EQ(card->action, std::optional<MeetingActivity::Action>(MeetingActivity::AllowMicrophone{}));
    ASSERT_FALSE(audio.records().empty());
    for (const auto* record : audio.records())
        EXPECT_EQ(record->options.channels, 2) << "a record stream was opened for a microphone that is not there";
    FiledKeys filed(capture);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filed.count() == 1; }, 15000));
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording saved"));
    EXPECT_FALSE(model().captureSession()->microphoneLimited());
    ASSERT_TRUE(meeting->videoFilename());
    EXPECT_TRUE(QFileInfo(media(*meeting->videoFilename())).size() > 0);
}

// The desktop's chooser dismissed (the portal on Wayland): the take records the call and the voice and says so on
// the status line, the island, a notification and the card; the movie is filed all the same.
TEST_F(DesktopCaptureTest, ATakeWhoseScreenWasNotSharedRecordsTheCallAndSaysSo)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:s"), QStringLiteral("No screen"));
    screen.refuseNextGrabs(1);
    ASSERT_TRUE(startTakeDuringCall(meeting)) << model().statusLine()->status().text.toStdString();
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording without the screen — it wasn't shared"));
    EXPECT_EQ(model().statusLine()->status().kind, StatusMessage::Kind::error);
    EXPECT_TRUE(model().captureSession()->screenLimited());
    EXPECT_EQ(log.with(QStringLiteral("notice: Recording the call without the screen")).size(), 1);
    ASSERT_FALSE(app->notifications->posted.empty());
    EXPECT_EQ(lastNotification().title, QStringLiteral("Screen not shared"));
    const auto card = model().callResponder().meetingActivity();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->detail.endsWith(QStringLiteral(" · The screen isn't recorded"))) << card->detail.toStdString();
    EXPECT_FALSE(audio.records().empty()) << "the call is not recorded";
    FiledKeys filed(capture);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filed.count() == 1; }, 15000));
    EXPECT_FALSE(model().captureSession()->screenLimited());
    ASSERT_TRUE(meeting->videoFilename());
    EXPECT_TRUE(QFileInfo(media(*meeting->videoFilename())).size() > 0);
}

// The user stops while the desktop's chooser is still open, or quits: the start is given up, the meeting made
// for the take goes again, nothing is recorded and no failure is shown; the next take starts as before.
TEST_F(DesktopCaptureTest, AStopOrAQuitWhileTheDesktopAsksForTheScreenLeavesNoTake)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:w"), QStringLiteral("Withdrawn"));
    meeting->setTranscriptFilename(QStringLiteral("OLD.json")); // recorded before: a take of its own is made
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quit" : "stop");
        const StatusMessage status = model().statusLine()->status();
        screen.holdShares(true);
        app->calls->setCurrent(kCall);
        model().callResponder().startRecording(meeting, false, false);
        ASSERT_TRUE(wait([&] { return screen.shareWaiting(); }));
        EXPECT_TRUE(model().captureSession()->isStarting());
        bool flushed = false;
        if (quitting)
            capture->flushRecordingForQuit([&] { flushed = true; });
        else
            model().callResponder().stopRecording();
        ASSERT_TRUE(wait([&] { return !model().captureSession()->isStarting(); }));
        EXPECT_EQ(flushed, quitting);
        EXPECT_EQ(capture->state(), CaptureState::idle());
        EXPECT_EQ(screen.sharesWithdrawn(), quitting ? 2 : 1);
        EXPECT_TRUE(audio.records().empty()) << "the call is recorded after the stop";
        for (Meeting* m : store().allMeetings())
            EXPECT_FALSE(m->key().contains(QStringLiteral("#take-"))) << "the take made for the given-up start is still there";
        EXPECT_FALSE(model().captureSession()->captureRecovery().has_value()) << "a failure is shown for the user's own stop";
        EXPECT_EQ(model().statusLine()->status().text, status.text) << "a failure is shown for the user's own stop";
    }
    screen.holdShares(false);
    ASSERT_TRUE(startTakeDuringCall(meeting));
}

// The island's notices of a take in their colours: a recording red, live notes and a saved take green.
TEST_F(DesktopCaptureTest, TheTakesNoticesCarryTheirTints)
{
    const auto dark = [](const char* token) { return ThemeColor::resolve(*ThemeTokens::find(token), ThemeColor::Appearance::Dark); };
    Meeting* meeting = app->addMeeting(QStringLiteral("event:t"), QStringLiteral("Tinted"));
    app->calls->setCurrent(kCall);
    IslandState& island = model().island();
    struct Case {
        const char* name;
        bool notesOnly;
        QString started, saved;
    };
    for (const Case& c : {Case{"take", false, "Recording started", "Recording saved · "}, Case{"live notes", true, "Live notes on", "Live notes saved · "}}) {
        SCOPED_TRACE(c.name);
        model().callResponder().startRecording(meeting, c.notesOnly, false);
        ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
        EXPECT_EQ(island.notice(), c.started);
        EXPECT_EQ(island.noticeTint(), dark(c.notesOnly ? "green" : "red"));
        FiledKeys filed(capture);
        model().callResponder().stopRecording();
        ASSERT_TRUE(wait([&] { return filed.count() == 1; }));
        EXPECT_TRUE(island.noticeText().startsWith(c.saved)) << island.noticeText().toStdString();
        EXPECT_EQ(island.noticeTint(), dark("green"));
    }
}

// A take that an earlier run left waiting for its transcript (the speech model was not there) is written down from
// its movie at the next launch once the model is ready; a waiting take that is gone leaves the list.
TEST(DesktopCaptureLaunch, ATakeLeftWaitingByAnEarlierRunIsWrittenDownAtLaunch)
{
    auto runtime = std::make_shared<EchoWhisperRuntime>();
    FakeAudioServer audio;
    FakeScreenSource screen;
    DesktopCapture* capture = nullptr;
    FixtureAppModel::Options options;
    options.makeCapture = [&] {
        DesktopCapture::Options o;
        o.service.audio = &audio;
        o.service.screen = &screen;
        o.whisper = std::shared_ptr<WhisperPool>(echoWhisperPool(runtime));
        o.whisperReady = [] { return true; };
        auto made = std::make_unique<DesktopCapture>(o);
        capture = made.get();
        return made;
    };
    FixtureAppModel app(options);
    Meeting* meeting = app.addMeeting(QStringLiteral("event:w"), QStringLiteral("Waited"));
    moviefixtures::TakePlan plan;
    plan.seconds = 3.0;
    ASSERT_TRUE(moviefixtures::writeTake(QDir(app.store->mediaDirectory()).filePath(QStringLiteral("WAITED.mov")), plan).finished);
    meeting->setVideoFilename(QStringLiteral("WAITED.mov"));
    app.defaults.setValue(DesktopCapture::waitingTakesKey, QStringList{QStringLiteral("event:gone"), QStringLiteral("event:w")});
    app->start();
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return meeting->transcriptFilename().has_value(); }, 30000));
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return capture->redoingTranscripts().empty(); }, 10000));
    const auto lines = TranscriptFile::read(QDir(app.store->mediaDirectory()).filePath(*meeting->transcriptFilename()));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TranscriptLine& l) { return l.speaker == TranscriptLine::Speaker::them; }))
        << "lines: " << lines.size();
    EXPECT_TRUE(capture->takesWaitingForTranscript().isEmpty());
    EXPECT_FALSE(app.defaults.value(DesktopCapture::waitingTakesKey).isValid());
}

TEST_F(DesktopCaptureTest, DurationLabels)
{
    const std::vector<std::pair<double, QString>> cases = {
        {0, "0s"}, {42.9, "42s"}, {60, "1 min"}, {720, "12 min"}, {3599, "59 min"}, {3600, "1h"}, {3900, "1h 5m"}, {7260, "2h 1m"}};
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(DesktopCapture::durationLabel(seconds), label) << seconds;
}

// Filing straight from what a stopped take produced: what is stored and what the user is told, by what was kept.
TEST_F(DesktopCaptureTest, FilingStoresWhatWasKeptAndSaysNoMore)
{
    struct Case {
        const char* name;
        bool movieWritten; // the movie file holds bytes
        bool fileIsGood;
        bool unexpected;
        bool transcriptWritable;
        std::vector<TranscriptLine> lines;
        QString status;
        QString notice;
        QString title;
        QString body;
        bool keepsVideo;
        bool hasTranscript;
    };
    const std::vector<TranscriptLine> two = {line(TranscriptLine::Speaker::them, 1.0, "Hello there"),
                                             line(TranscriptLine::Speaker::me, 2.5, "Hi, I was about to", false)};
    const std::vector<Case> cases = {
        {"whole", true, true, false, true, two, "Recording saved", "Recording saved · 42s", "Recording saved · T",
         "Your recording and transcript are ready to review.", true, true},
        {"empty transcript", true, true, false, true, {}, "Recording saved", "Recording saved · 42s", "Recording saved · T",
         "Your recording is ready to review.", true, false},
        {"movie unfinished", true, false, false, true, two,
         "The video couldn't be saved completely — it plays up to where it stopped", "Recording partly saved · 42s",
         "Recording partly saved · T",
         "The video couldn't be saved completely; it plays up to where it stopped. The transcript is ready to review.", true, true},
        {"movie never written", false, false, false, true, two,
         "The video couldn't be saved completely — it plays up to where it stopped", "Recording partly saved · 42s",
         "Recording partly saved · T", "The video couldn't be saved. The transcript is ready to review.", false, true},
        {"transcript unwritable", true, true, false, false, two, "Couldn't save the transcript: ", "Recording saved · 42s",
         "Recording partly saved · T", "Your recording is ready to review. The transcript couldn't be saved.", true, false},
        {"stopped by the system", true, true, true, true, two, "Recording stopped by the system — saved what there was",
         "Recording stopped · 42s saved", "Recording saved · T", "Your recording and transcript are ready to review.", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting* meeting = app->addMeeting(QStringLiteral("event:f%1").arg(++n), QStringLiteral("T"));
        const QString movie = QStringLiteral("M%1.mov").arg(n);
        meeting->setVideoFilename(movie);
        if (c.movieWritten) {
            QFile f(media(movie));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("fragments");
        }
        // A folder that cannot take the transcript (a file in its place; permissions would not stop root).
        const QString folder = store().mediaDirectory();
        if (!c.transcriptWritable) {
            ASSERT_TRUE(QDir().rename(folder, folder + ".away"));
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        model().captureSession()->setRecordingMeeting(meeting);
        FiledKeys filed(capture);
        capture->finishRecording(42.9, c.lines, c.fileIsGood, c.unexpected);
        if (!c.transcriptWritable) {
            ASSERT_TRUE(QFile::remove(folder));
            ASSERT_TRUE(QDir().rename(folder + ".away", folder));
        }

        EXPECT_TRUE(model().statusLine()->status().text.startsWith(c.status)) << model().statusLine()->status().text.toStdString();
        EXPECT_EQ(model().island().notice(), c.notice);
        EXPECT_EQ(lastNotification().title, c.title);
        EXPECT_EQ(lastNotification().body, c.body);
        EXPECT_EQ(meeting->durationSeconds(), 42.9);
        EXPECT_EQ(meeting->videoFilename().has_value(), c.keepsVideo);
        EXPECT_EQ(QFile::exists(media(movie)), c.movieWritten);
        ASSERT_EQ(meeting->transcriptFilename().has_value(), c.hasTranscript);
        if (c.hasTranscript) {
            const auto stored = TranscriptFile::read(media(*meeting->transcriptFilename()));
            ASSERT_EQ(stored.size(), 2u) << "the provisional line is filed as said";
            EXPECT_EQ(stored[1].text, QStringLiteral("Hi, I was about to"));
        }
        EXPECT_EQ(filed.count(), 1);
        if (c.unexpected) {
            ASSERT_TRUE(model().captureSession()->captureRecovery());
            const auto* interrupted = std::get_if<CaptureRecovery::Interrupted>(&model().captureSession()->captureRecovery()->value);
            ASSERT_NE(interrupted, nullptr);
            EXPECT_EQ(interrupted->detail, QStringLiteral("Saved 42s before the interruption."));
        }
    }

    // No meeting attached: a new one is made.
    model().captureSession()->setRecordingMeeting(nullptr);
    capture->finishRecording(5, {}, true, false);
    ASSERT_NE(model().captureSession()->justSaved(), nullptr);
    EXPECT_TRUE(model().captureSession()->justSaved()->key().startsWith(QStringLiteral("call:")));
    EXPECT_EQ(log.with("record: stopped with no meeting — filing under a new record").size(), 1);
}

// A redo of a stored take: progress while it runs, the new transcript in the chosen language, the old one in the
// Bin under the meeting's title, and the rules that keep a redo out.
TEST_F(DesktopCaptureTest, ARedoReplacesTheTranscriptAndBinsTheOldOne)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:r"), QStringLiteral("Planning"));
    EXPECT_EQ(capture->redoTranscriptBlocker(meeting), QStringLiteral("Needs the recording, and this one has no video file."));
    moviefixtures::TakePlan plan;
    plan.seconds = 3.0;
    plan.mic.hz = 300;
    ASSERT_TRUE(moviefixtures::writeTake(media("TAKE.mov"), plan).finished);
    meeting->setVideoFilename(QStringLiteral("TAKE.mov"));
    ASSERT_TRUE(TranscriptFile::write(media("OLD.json"), {line(TranscriptLine::Speaker::them, 0, "namaste")}).written);
    meeting->setTranscriptFilename(QStringLiteral("OLD.json"));
    meeting->setTranscriptLanguage(QStringLiteral("hi"));

    whisperReady = false;
    EXPECT_EQ(capture->redoTranscriptBlocker(meeting), QStringLiteral("Needs More accurate transcripts."));
    whisperReady = true;
    EXPECT_EQ(capture->redoTranscriptBlocker(meeting), std::nullopt);

    std::vector<double> seen;
    QObject::connect(capture, &CaptureServicing::redoingTranscriptsChanged, [&] {
        const auto now = capture->redoingTranscripts();
        if (auto it = now.find(QStringLiteral("event:r")); it != now.end())
            seen.push_back(it->second.done);
    });
    capture->redoTranscript(meeting, QStringLiteral("en"));
    capture->redoTranscript(meeting, QStringLiteral("en")); // one redo per meeting
    ASSERT_EQ(capture->redoingTranscripts().size(), 1u);
    ASSERT_TRUE(wait([&] { return capture->redoingTranscripts().empty(); }, 20000));
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Transcript redone in English"));
    EXPECT_EQ(meeting->transcriptLanguage(), QStringLiteral("en"));
    ASSERT_TRUE(meeting->transcriptFilename());
    EXPECT_NE(*meeting->transcriptFilename(), QStringLiteral("OLD.json"));
    EXPECT_FALSE(QFile::exists(media("OLD.json")));
    const auto lines = TranscriptFile::read(media(*meeting->transcriptFilename()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, QStringLiteral("spoken words in en"));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.back(), 0.9);
    EXPECT_EQ(runtime->runner->detections.load(), 0);
    bool binned = false;
    for (const QFileInfo& f : QDir(QFileInfo(store().supportFolder()).dir().filePath("Trash")).entryInfoList(QDir::Files))
        binned = binned || f.fileName().startsWith(QStringLiteral("Planning · transcript (Hindi)"));
    EXPECT_TRUE(binned) << "the old transcript is not in the Bin under its title";
    EXPECT_EQ(log.with("redo: saved ").size(), 1);

    // Auto-detect: the engine detects, and the detected language is stored.
    capture->redoTranscript(meeting, QStringLiteral("auto"));
    ASSERT_TRUE(wait([&] { return capture->redoingTranscripts().empty(); }, 20000));
    EXPECT_EQ(meeting->transcriptLanguage(), QStringLiteral("de"));
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Transcript redone in German"));

    // Nothing heard: the transcript stays as it was.
    const auto before = meeting->transcriptFilename();
    runtime->runner->quietBelow = 10;
    capture->redoTranscript(meeting, QStringLiteral("hi"));
    ASSERT_TRUE(wait([&] { return capture->redoingTranscripts().empty(); }, 20000));
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Nothing could be written down in Hindi. The transcript is unchanged."));
    EXPECT_EQ(meeting->transcriptFilename(), before);
    runtime->runner->quietBelow = 0;

    // Stopped: the entry goes, the log says so, the status says nothing.
    model().statusLine()->setStatus(StatusMessage::neutral(QStringLiteral("before")));
    capture->redoTranscript(meeting, QStringLiteral("fr"));
    capture->stopTranscriptRedo(meeting);
    ASSERT_TRUE(wait([&] { return capture->redoingTranscripts().empty(); }, 20000));
    EXPECT_EQ(log.with("redo: stopped").size(), 1);
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("before"));
    EXPECT_EQ(meeting->transcriptFilename(), before);
}

TEST_F(DesktopCaptureTest, StartingATakeStopsRunningRedos)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:s"), QStringLiteral("Sync"));
    moviefixtures::TakePlan plan;
    plan.seconds = 20.0;
    ASSERT_TRUE(moviefixtures::writeTake(media("LONG.mov"), plan).finished);
    meeting->setVideoFilename(QStringLiteral("LONG.mov"));
    capture->redoTranscript(meeting, QStringLiteral("en"));
    ASSERT_EQ(capture->redoingTranscripts().size(), 1u);
    app->calls->setCurrent(kCall);
    model().callResponder().startRecording(nullptr, true, false);
    EXPECT_EQ(log.with("redo: stopped for a call").size(), 1);
    ASSERT_TRUE(wait([&] { return capture->redoingTranscripts().empty(); }, 20000));
    EXPECT_EQ(log.with("redo: stopped").size(), 2); // "stopped for a call" and the task's own
    ASSERT_TRUE(wait([&] { return !model().captureSession()->isStarting(); }, 20000));
    EXPECT_EQ(capture->redoTranscriptBlocker(meeting), QStringLiteral("Available after the call."));
}

// A browser call's take watches the meeting page; filing stores who it showed speaking.
TEST_F(DesktopCaptureTest, ABrowserCallsSpeakingSpansAreFiledWithTheTake)
{
    const QRect frame(100, 100, 800, 600);
    windows->windows = {FakeWindowList::window(page->pid, frame)};
    auto ana = FakePageNode::tile(QStringLiteral("Ana Lima"));
    page->addFrame(QStringLiteral("Meet - Weekly"), frame, {ana});
    app->calls->setCurrent(DetectedCall{QStringLiteral("Google Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                        QStringLiteral("com.google.Chrome")});
    Meeting* meeting = model().callResponder().detectedMeeting();
    ASSERT_NE(meeting, nullptr);
    model().callResponder().startRecording(nullptr, false, false);
    ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
    ASSERT_TRUE(watcher->watching()) << "no watch for a browser call";
    EXPECT_EQ(model().captureSession()->recordingMeeting(), meeting);
    ana->setSpeaking(true);
    pageClockMs = 1000;
    watcher->tickNow();
    ana->setSpeaking(false);
    pageClockMs = 2500;
    watcher->tickNow();
    FiledKeys filed(capture);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filed.count() == 1; }));
    ASSERT_TRUE(meeting->speakingJSON());
    const auto spans = SpeakingSpans::decode(meeting->speakingJSON()->toUtf8());
    ASSERT_TRUE(spans);
    ASSERT_FALSE(spans->empty());
    EXPECT_EQ(spans->front().name, QStringLiteral("Ana Lima"));
    EXPECT_NEAR(spans->front().start, 1.0, 0.3);
    EXPECT_FALSE(watcher->watching()) << "the watch outlived its take";
}

// Pieces the joiner could not join become files of the meeting; a piece whose copy fails stays where it is.
TEST_F(DesktopCaptureTest, UnjoinedPiecesBecomeFilesOfTheMeetingAndOneThatCannotBeCopiedIsKept)
{
    Meeting* meeting = app->addMeeting(QStringLiteral("event:p"), QStringLiteral("Pieces"));
    app->calls->setCurrent(kCall);
    model().callResponder().startRecording(meeting, false, false);
    ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
    auto micRecord = [&]() -> FakeAudioServer::FakeRecord* {
        for (auto* r : audio.records())
            if (r->options.channels == 1)
                return r;
        return nullptr;
    };
    for (int loss = 1; loss <= 2; ++loss) {
        ASSERT_NE(micRecord(), nullptr);
        micRecord()->fail(QStringLiteral("killed"));
        ASSERT_TRUE(wait([&] { return log.with("capture: picked back up").size() == loss && micRecord(); }));
    }
    const QStringList pieces = capture->service().segments();
    ASSERT_EQ(pieces.size(), 2);
    // The first piece becomes something no joiner or copy can read: a folder in its place.
    ASSERT_TRUE(QFile::rename(pieces[0], pieces[0] + ".moved"));
    ASSERT_TRUE(QDir().mkpath(pieces[0]));
    const auto before = meeting->resources().size();
    FiledKeys filed(capture);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filed.count() == 1; }, 10000));
    EXPECT_TRUE(capture->service().unjoinedSegments().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(pieces[0])) << "a piece that could not be copied was removed";
    EXPECT_FALSE(QFileInfo::exists(pieces[1])) << "a copied piece was left behind";
    EXPECT_EQ(meeting->resources().size(), before + 1);
    EXPECT_EQ(log.with("record: kept piece " + QFileInfo(pieces[0]).fileName()).size(), 1);
}

// The end of the call stops the take and files it; the island of the ended call is left to retire.
TEST_F(DesktopCaptureTest, TheEndOfTheCallFilesTheTake)
{
    app->calls->setCurrent(kCall);
    Meeting* meeting = model().callResponder().detectedMeeting();
    ASSERT_NE(meeting, nullptr);
    model().callResponder().startRecording(nullptr, true, false);
    ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
    FiledKeys filed(capture);
    app->calls->setCurrent(std::nullopt);
    ASSERT_TRUE(wait([&] { return filed.count() == 1; }));
    EXPECT_EQ(filed.keys.at(0), meeting->key());
    EXPECT_EQ(model().captureSession()->call(), std::nullopt);
    EXPECT_EQ(capture->state().kind(), Kind::idle);
    EXPECT_EQ(model().island().endedCallMeetingKey(), meeting->key());
}

// A filed take with a transcript is owed its summary at once; its speakers are found next, and only then is the
// summary started. A diarisation that fails still leads to the summary; a take without a transcript gets neither.
TEST_F(DesktopCaptureTest, AFiledTakesSpeakersAreFoundBeforeItsSummary)
{
    std::atomic<bool> release{false};
    std::atomic<bool> fail{false};
    std::atomic<int> listened{0};
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseAtEnd{release};
    model().speakers().setTools({.listen = [&](const QString&, std::optional<int>) -> SpeakerFinder::Heard {
                                 ++listened;
                                 while (!release)
                                     QThread::msleep(5);
                                 if (fail)
                                     throw std::runtime_error("the call track could not be read");
                                 return {};
                             },
                             .read = {}});
    std::vector<TranscriptLine> lines;
    for (int i = 0; i < 5; ++i)
        lines.push_back(line(TranscriptLine::Speaker::them, 2.0 * i, QStringLiteral("Line %1 of the other side").arg(i)));

    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "diarisation fails" : "diarisation works");
        fail = failing;
        release = false;
        const int before = listened;
        const QString key = QStringLiteral("event:sp%1").arg(int(failing));
        Meeting* meeting = app->addMeeting(key, QStringLiteral("Speakers"));
        const QString movie = key.mid(6) + QStringLiteral(".mov");
        {
            QFile f(media(movie));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("fragments");
        }
        meeting->setVideoFilename(movie);
        model().captureSession()->setRecordingMeeting(meeting);
        app->summaries->queued.clear();
        app->summaries->filed.clear();
        capture->finishRecording(30, lines, true, false);

        EXPECT_EQ(app->summaries->queued, QStringList{key}) << "the summary is not owed while the speakers are found";
        ASSERT_TRUE(wait([&] { return listened == before + 1; }));
        EXPECT_TRUE(model().speakers().isFinding(key));
        EXPECT_TRUE(app->summaries->filed.isEmpty()) << "the summary started before the speakers were found";
        const qsizetype traced = app->trace->calls.size();
        release = true;
        ASSERT_TRUE(wait([&] { return !app->summaries->filed.isEmpty(); }));
        EXPECT_EQ(app->summaries->filed, QStringList{key});
        EXPECT_FALSE(model().speakers().isFinding(key));
        const QStringList after = app->trace->calls.mid(traced).filter(QStringLiteral("summaries."));
        EXPECT_EQ(after.join(' ').toStdString(), "summaries.refreshAvailability summaries.takeFiled");
        if (failing)
            EXPECT_EQ(log.with("speakers: the call track could not be read").size(), 1);
        else
            EXPECT_EQ(log.with("speakers: 0 voice(s) on the call's track").size(), 1);
    }

    // Nothing written down: no summary is owed and no speakers are looked for.
    app->summaries->queued.clear();
    app->summaries->filed.clear();
    const int before = listened;
    Meeting* silent = app->addMeeting(QStringLiteral("event:sp-silent"), QStringLiteral("Quiet"));
    model().captureSession()->setRecordingMeeting(silent);
    capture->finishRecording(30, {}, true, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->summaries->queued.isEmpty());
    EXPECT_TRUE(app->summaries->filed.isEmpty());
    EXPECT_EQ(listened, before);
}

// The speech model goes when speaker finding asks, unless a take or a redo is using it.
TEST_F(DesktopCaptureTest, TheSpeechModelIsLetGoOnlyWhenNothingUsesIt)
{
    WhisperPool& pool = *capture->whisper();
    pool.unload();
    EXPECT_FALSE(capture->dropSpeechModel()) << "nothing was loaded";

    pool.load(WhisperPool::defaultVariant, {});
    ASSERT_TRUE(pool.isLoaded());
    app->calls->setCurrent(kCall);
    model().callResponder().startRecording(nullptr, true, false);
    ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
    EXPECT_FALSE(capture->dropSpeechModel()) << "a take is running";
    EXPECT_TRUE(pool.isLoaded());
    FiledKeys filed(capture);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filed.count() == 1; }));
    ASSERT_TRUE(wait([&] { return !capture->state().isBusy(); }));
    if (!pool.isLoaded())
        pool.load(WhisperPool::defaultVariant, {});

    Meeting* meeting = app->addMeeting(QStringLiteral("event:drop"), QStringLiteral("Drop"));
    moviefixtures::TakePlan plan;
    plan.seconds = 20.0;
    ASSERT_TRUE(moviefixtures::writeTake(media("DROP.mov"), plan).finished);
    meeting->setVideoFilename(QStringLiteral("DROP.mov"));
    app->calls->setCurrent(std::nullopt);
    capture->redoTranscript(meeting, QStringLiteral("en"));
    ASSERT_EQ(capture->redoingTranscripts().size(), 1u);
    EXPECT_FALSE(capture->dropSpeechModel()) << "a redo is running";
    capture->stopTranscriptRedo(meeting);
    ASSERT_TRUE(wait([&] { return capture->redoingTranscripts().empty(); }, 20000));

    if (!pool.isLoaded())
        pool.load(WhisperPool::defaultVariant, {});
    EXPECT_TRUE(capture->dropSpeechModel());
    EXPECT_FALSE(pool.isLoaded());
    EXPECT_FALSE(capture->dropSpeechModel());
}
