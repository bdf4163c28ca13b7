// Real takes through the application model, under the test session's X server, each on a PulseAudio daemon of its
// own: a detected call starts a take by itself, both sides are written down live and the stop files them with its
// movie, a redo of the stored take writes both sides down again, a second take of the meeting becomes a new take;
// a chosen language is what a take is written down in and is stored; a record stream killed until the capture
// gives up is filed as interrupted with what was said; quitting during a take files it before quitting goes on.
#include "capture/InStep.h"
#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"
#include "support/ScreenAndSound.h"
#include "services/DesktopCapture.h"
#include "services/ModelSetup.h"
#include "services/SummaryQueue.h"
#include "doubles/EchoWhisper.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "platform/BusFixtures.h"
#include "platform/DesktopNotifications.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/UserDefaults.h"
#include "platform/X11Screen.h"
#include "speech/WhisperCppRunner.h"
#include "speech/WhisperModels.h"
#include "../speech/WhisperTestModel.h"
#include "../platform/LoopbackHub.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using Kind = CaptureState::Kind;

const DetectedCall kZoomCall{QStringLiteral("Zoom"), QString(), QStringLiteral("us.zoom.xos")};

// Whether the lines hold what the speech runner hears of each side's tone (the call low, the user high).
bool saysBothSides(const std::vector<TranscriptLine>& lines)
{
    bool them = false, me = false;
    for (const TranscriptLine& l : lines) {
        them = them || (l.speaker == TranscriptLine::Speaker::them && l.text == QStringLiteral("the other side talking"));
        me = me || (l.speaker == TranscriptLine::Speaker::me && l.text == QStringLiteral("my own voice here"));
    }
    return them && me;
}

// The speech engine of a computer without a model: the model file comes from the model hub like the product's,
// and the runner made from it is the echo runner, so that what it writes down can be checked.
class HubEchoRuntime : public WhisperRuntime {
public:
    explicit HubEchoRuntime(std::shared_ptr<EchoWhisperRuntime> echo) : m_echo(std::move(echo)) {}
    QString download(const QString& variant, const std::function<void(double)>& progress) override
    {
        return WhisperCppRuntime().download(variant, progress);
    }
    [[nodiscard]] bool downloadsOverNetwork() const override { return true; }
    std::shared_ptr<WhisperRunner> create(const QString& variant, const QString& file) override
    {
        return m_echo->create(variant, file);
    }

private:
    std::shared_ptr<EchoWhisperRuntime> m_echo;
};

class DesktopTakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = startScreenAndSound(pulse, {"sox", "paplay"}); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        mic = std::make_unique<SoundFixture::LoopbackMic>(QStringLiteral("mivo_desktop_mic"));
        ASSERT_TRUE(mic->ok());
        SoundFixture::setDefaultSource(mic->source());
        runtime->runner->byPitch = true;

        FixtureAppModel::Options options;
        // Notifications go over the session bus to a notification server of the test's own.
        if (hasSessionBus()) {
            notificationServer = std::make_unique<FakeNotificationServer>();
            notificationBus = std::make_unique<BusServer>(QStringLiteral("fake-notify-takes"), testService("Notifications"),
                                                          QStringLiteral("/org/freedesktop/Notifications"), notificationServer.get());
            if (notificationBus->ok)
                options.makeNotifications = [] { return std::make_unique<DBusNotifications>(nullptr, testService("Notifications")); };
        }
        options.makeCapture = [this] {
            DesktopCapture::Options o;
            o.service.maxFrameWidth = 640; // small frames: the encoder's work would weigh on the tests beside
            if (speechModelDownloads) {
                // Nothing on this computer: the speech model comes from the model hub, and is ready when it is.
                WhisperPool::Options engine;
                engine.runtime = std::make_shared<HubEchoRuntime>(runtime);
                engine.systemLog = [](const QString&) {};
                o.whisper = std::make_shared<WhisperPool>(engine);
            } else {
                o.whisper = std::shared_ptr<WhisperPool>(echoWhisperPool(runtime));
                o.whisperReady = [] { return true; };
            }
            auto made = std::make_unique<DesktopCapture>(o);
            capture = made.get();
            return made;
        };
        if (realSummaries) {
            options.makeSummaries = [this] {
                SummaryQueue::Options q;
                q.service.previewMode = true; // no summary model: summaries wait in the pending list
                auto made = std::make_unique<SummaryQueue>(q);
                summaries = made.get();
                return made;
            };
        }
        app = std::make_unique<FixtureAppModel>(options);
        app->model().start();
    }
    void TearDown() override
    {
        if (capture && capture->state().isBusy()) {
            capture->stopRecording();
            wait([this] { return !capture->state().isBusy(); }, 10000);
        }
        app.reset();
        notificationBus.reset();
        notificationServer.reset();
        players.clear();
        mic.reset();
        pulse.reset();
    }
    bool wait(const std::function<bool()>& done, int ms = 8000) { return SoundFixture::waitUntil(done, ms); }
    void pause(int ms) { SoundFixture::waitUntil([] { return false; }, ms); }
    void play(const QString& sink, double seconds, int hz)
    {
        const QString tone = SoundFixture::toneFile(folder.path(), seconds, hz);
        ASSERT_FALSE(tone.isEmpty());
        players.push_back(SoundFixture::play(sink, tone));
    }
    AppModel& model() { return app->model(); }
    QString media(const QString& name) { return QDir(app->store->mediaDirectory()).filePath(name); }
    // The call begins: with automatic recording on, the model starts a take for the call's meeting.
    Meeting* callBegins()
    {
        app->calls->setCurrent(kZoomCall);
        if (!wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }))
            return nullptr;
        return model().captureSession()->recordingMeeting();
    }
    int filedCount() const { return int(filed.size()); }
    // From now on `callHeard` adds up the seconds of call audio the running take hears.
    void countCallAudio()
    {
        capture->service().onAudio = [this](const CapturedAudio& buffer, AudioFeed::Source type) {
            if (type == AudioFeed::Source::audio && buffer.rate > 0)
                callHeard += double(buffer.frames()) / buffer.rate;
        };
    }

    QTemporaryDir folder;
    moviefixtures::LogLines log;
    std::unique_ptr<SoundFixture::PrivatePulse> pulse;
    std::unique_ptr<SoundFixture::LoopbackMic> mic;
    std::vector<std::unique_ptr<QProcess>> players;
    std::shared_ptr<EchoWhisperRuntime> runtime = std::make_shared<EchoWhisperRuntime>();
    // Set by a fixture before SetUp: no speech model on this computer (it downloads from the hub), and the
    // application's own summary queue with its model setup in place of the fake.
    bool speechModelDownloads = false;
    bool realSummaries = false;
    SummaryQueue* summaries = nullptr;
    DesktopCapture* capture = nullptr;
    std::unique_ptr<FakeNotificationServer> notificationServer;
    std::unique_ptr<BusServer> notificationBus;
    std::unique_ptr<FixtureAppModel> app;
    QStringList filed;
    double callHeard = 0;
    // The title of the last notification the model posted, through whichever notifications it has.
    QString lastNotificationTitle()
    {
        if (app->notifications)
            return app->notifications->posted.empty() ? QString() : app->notifications->posted.back().title;
        waitUntil([&] { return !notificationServer->received.isEmpty(); }, 3000);
        return notificationServer->received.isEmpty() ? QString() : notificationServer->received.back().summary;
    }
};

} // namespace

TEST_F(DesktopTakeTest, ADetectedCallIsRecordedFiledAndWrittenDownFromBothSides)
{
    play(QStringLiteral("mivo_test_sink"), 12, 440); // the other side of the call
    play(mic->sink(), 12, 660);                      // the user
    QObject::connect(capture, &CaptureServicing::takeFiled, [this](const QString& key) { filed << key; });
    pause(300);
    Meeting* meeting = callBegins();
    ASSERT_NE(meeting, nullptr);
    EXPECT_TRUE(meeting->title().startsWith(QStringLiteral("Zoom call · "))) << meeting->title().toStdString();
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording"));
    EXPECT_EQ(log.with("notice: Recording started").size(), 1);
    ASSERT_TRUE(meeting->videoFilename());
    pause(3000);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filedCount() == 1; }));
    EXPECT_EQ(filed[0], meeting->key());
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording saved"));
    EXPECT_NEAR(meeting->durationSeconds(), 3.0, 1.0);
    EXPECT_EQ(lastNotificationTitle(), QStringLiteral("Recording saved · ") + meeting->title());
    const QString movie = media(*meeting->videoFilename());
    const auto tracks = ffmpegMovieTracks(movie, true);
    ASSERT_GE(tracks.size(), 3u);
    EXPECT_GT(tracks[0].packets, 0);

    // Both sides were written down while the take ran and filed with it, in the language the take detected
    // (the setting is "auto").
    ASSERT_TRUE(meeting->transcriptFilename()) << "no live lines were filed";
    EXPECT_EQ(meeting->transcriptLanguage(), QStringLiteral("de"));
    const QString liveFile = *meeting->transcriptFilename();
    const auto live = TranscriptFile::read(media(liveFile));
    EXPECT_TRUE(saysBothSides(live)) << "live lines: " << live.size();
    for (std::size_t i = 0; i < live.size(); ++i) {
        EXPECT_TRUE(live[i].isFinal);
        EXPECT_LE(live[i].start, meeting->durationSeconds());
        if (i > 0)
            EXPECT_LE(live[i - 1].start, live[i].start) << "live lines out of order";
    }

    // The stored take written down again: both sides, the language detected and stored.
    ASSERT_EQ(capture->redoTranscriptBlocker(meeting), std::nullopt);
    runtime->runner->detected = QStringLiteral("fr");
    capture->redoTranscript(meeting, QStringLiteral("auto"));
    ASSERT_TRUE(wait([&] { return capture->redoingTranscripts().empty(); }, 30000));
    EXPECT_EQ(meeting->transcriptLanguage(), QStringLiteral("fr"));
    ASSERT_TRUE(meeting->transcriptFilename());
    EXPECT_NE(*meeting->transcriptFilename(), liveFile);
    EXPECT_TRUE(meeting->transcriptFilename()->endsWith(QStringLiteral(".json")));
    const auto lines = TranscriptFile::read(media(*meeting->transcriptFilename()));
    EXPECT_TRUE(saysBothSides(lines)) << "lines: " << lines.size();

    // The call goes on: a second take of the meeting is a new take.
    model().callResponder().startRecording(nullptr, false, false);
    ASSERT_TRUE(wait([&] { return capture->state().kind() == Kind::recording && !model().captureSession()->isStarting(); }));
    Meeting* take = model().captureSession()->recordingMeeting();
    ASSERT_NE(take, nullptr);
    EXPECT_TRUE(take->key().startsWith(meeting->key() + QStringLiteral("#take-"))) << take->key().toStdString();
    EXPECT_TRUE(take->title().endsWith(QStringLiteral(" · take 2"))) << take->title().toStdString();
    pause(1500);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filedCount() == 2; }));
    EXPECT_EQ(filed[1], take->key());
    EXPECT_TRUE(take->videoFilename());
    EXPECT_NE(take->videoFilename(), meeting->videoFilename());
}

TEST_F(DesktopTakeTest, ATakeInAChosenLanguageIsWrittenDownInItAndFiledWithIt)
{
    Settings settings = model().settings();
    settings.transcriptLanguage = QStringLiteral("fr");
    model().setSettings(settings);
    play(QStringLiteral("mivo_test_sink"), 8, 440);
    play(mic->sink(), 8, 660);
    QObject::connect(capture, &CaptureServicing::takeFiled, [this](const QString& key) { filed << key; });
    pause(300);
    Meeting* meeting = callBegins();
    ASSERT_NE(meeting, nullptr);
    pause(3000);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filedCount() == 1; }));
    ASSERT_TRUE(meeting->transcriptFilename()) << "no live lines were filed";
    EXPECT_EQ(meeting->transcriptLanguage(), QStringLiteral("fr"));
    EXPECT_TRUE(saysBothSides(TranscriptFile::read(media(*meeting->transcriptFilename()))));
    EXPECT_EQ(runtime->runner->detections.load(), 0) << "a chosen language is not detected";
    const QStringList languages = runtime->runner->languages();
    ASSERT_FALSE(languages.isEmpty());
    EXPECT_EQ(languages.count(QStringLiteral("fr")), languages.size()) << languages.join(QLatin1Char(',')).toStdString();
}

TEST_F(DesktopTakeTest, ARecordStreamKilledUntilTheCaptureGivesUpIsFiledAsInterrupted)
{
    play(QStringLiteral("mivo_test_sink"), 40, 440);
    QObject::connect(capture, &CaptureServicing::takeFiled, [this](const QString& key) { filed << key; });
    Meeting* meeting = callBegins();
    ASSERT_NE(meeting, nullptr);
    // Each piece records until it has heard a while of the call, however long that takes: a sink's monitor hands
    // a new record stream nothing until what the sink had rendered ahead has played (up to the player's two
    // seconds here), so a piece killed after a fixed time may hold none of the call.
    countCallAudio();
    ASSERT_TRUE(wait([&] { return callHeard >= 1.5; }, 10000)) << "the first piece did not hear the call";
    // Three restarts are allowed; the fourth loss ends the take. Kill on until it ends (at most three more).
    int kills = 0;
    while (filedCount() == 0 && kills < 7) {
        const int restartsBefore = capture->service().restarts();
        ASSERT_NE(capture->service().stream(), nullptr);
        ASSERT_TRUE(SoundFixture::killSourceOutput(capture->service().stream()->microphoneStreamIndex()));
        ++kills;
        // The restart is counted before its stream is built: the next piece runs once there is a stream again.
        ASSERT_TRUE(wait([&] { return filedCount() > 0 || (capture->service().restarts() > restartsBefore && capture->service().stream()); },
                         20000))
            << "neither filed nor restarted after kill " << kills;
        if (filedCount() > 0)
            break;
        callHeard = 0;
        ASSERT_TRUE(wait([&] { return callHeard >= 1.0; }, 10000)) << "piece " << kills + 1 << " did not hear the call";
    }
    ASSERT_EQ(filedCount(), 1) << "the take did not end after " << kills << " kills";
    EXPECT_EQ(kills, 4);
    EXPECT_EQ(capture->state().kind(), Kind::failed);
    EXPECT_EQ(log.with("notice: Recording picked back up").size(), 3);
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording stopped by the system — saved what there was"));
    ASSERT_TRUE(model().captureSession()->captureRecovery());
    const auto* interrupted = std::get_if<CaptureRecovery::Interrupted>(&model().captureSession()->captureRecovery()->value);
    ASSERT_NE(interrupted, nullptr);
    EXPECT_EQ(interrupted->meetingKey, meeting->key());
    EXPECT_EQ(log.with("notice: Recording stopped · ").size(), 1);
    // What was recorded is filed: one movie, the pieces joined into it, and it plays.
    ASSERT_TRUE(meeting->videoFilename());
    const QString movie = media(*meeting->videoFilename());
    const auto tracks = ffmpegMovieTracks(movie, true);
    ASSERT_GE(tracks.size(), 3u);
    EXPECT_GT(tracks[0].end - tracks[0].start, 3.0);
    // Every track runs on through every seam with the picture (the microphone, with nothing played into it here,
    // as silence).
    expectSoundSpansThePicture(movie, tracks);
    EXPECT_TRUE(capture->service().unjoinedSegments().isEmpty());
    for (int piece = 2; piece <= 4; ++piece)
        EXPECT_FALSE(QFileInfo::exists(CaptureService::pieceFile(movie, piece))) << piece;
    EXPECT_GT(meeting->durationSeconds(), 3.0);
    // What the call said before the end was written down and is filed with it.
    ASSERT_TRUE(meeting->transcriptFilename());
    const auto lines = TranscriptFile::read(media(*meeting->transcriptFilename()));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TranscriptLine& l) {
        return l.speaker == TranscriptLine::Speaker::them && l.text == QStringLiteral("the other side talking");
    })) << "lines: " << lines.size();
    // Nothing says more was saved than was.
    EXPECT_EQ(lastNotificationTitle(), QStringLiteral("Recording saved · ") + meeting->title());
}

TEST_F(DesktopTakeTest, QuittingDuringATakeFilesItBeforeQuittingGoesOn)
{
    play(QStringLiteral("mivo_test_sink"), 8, 440);
    Meeting* meeting = callBegins();
    ASSERT_NE(meeting, nullptr);
    pause(2000);
    bool done = false;
    bool filedWhenDone = false;
    model().flushRecordingForQuit([&] {
        done = true;
        filedWhenDone = model().captureSession()->justSaved() == meeting && meeting->durationSeconds() > 1.0 && !capture->state().isBusy();
    });
    ASSERT_TRUE(wait([&] { return done; }, 15000));
    EXPECT_TRUE(filedWhenDone);
    EXPECT_EQ(log.with("record: flushing before quit").size(), 1);
    ASSERT_TRUE(meeting->videoFilename());
    EXPECT_TRUE(QFileInfo::exists(media(*meeting->videoFilename())));
    // Nothing to flush afterwards: quitting goes on at once.
    bool again = false;
    model().flushRecordingForQuit([&] { again = true; });
    EXPECT_TRUE(again);
}

namespace {

// Takes on a computer without the speech model, whose model hub cannot be reached while the call runs.
class DesktopTakeWithoutModelTest : public DesktopTakeTest {
protected:
    DesktopTakeWithoutModelTest()
    {
        speechModelDownloads = true;
        realSummaries = true;
        WhisperModels::setRepositoryForTesting(&repo);
        qputenv("HF_ENDPOINT", "http://127.0.0.1:9"); // refuses every connection
    }
    ~DesktopTakeWithoutModelTest() override
    {
        qunsetenv("HF_ENDPOINT");
        WhisperModels::setRepositoryForTesting(nullptr);
        QDir(QDir::homePath() + QStringLiteral("/.cache/huggingface")).removeRecursively();
    }
    void SetUp() override
    {
        DesktopTakeTest::SetUp();
        if (IsSkipped())
            return;
        QObject::connect(capture, &CaptureServicing::takeFiled, [this](const QString& key) { filed << key; });
    }
    // A take of both sides of the call, stopped after a few seconds and filed.
    Meeting* recordATake()
    {
        play(QStringLiteral("mivo_test_sink"), 10, 440);
        play(mic->sink(), 10, 660);
        pause(300);
        Meeting* meeting = callBegins();
        if (!meeting)
            return nullptr;
        pause(3000);
        model().callResponder().stopRecording();
        return wait([&] { return filedCount() == 1; }, 15000) ? meeting : nullptr;
    }

    const WhisperModels::Repository repo{"test/speech", "main", {{WhisperPool::defaultVariant, "ggml-micro.bin", {}, {}, "f16"}}};
};

} // namespace

// The call is recorded at once and said to be, its movie is filed, and the take waits for its transcript in a
// list that outlives the run; nothing was downloaded during the call.
TEST_F(DesktopTakeWithoutModelTest, ACallIsRecordedAtOnceAndItsTranscriptWaitsForTheModel)
{
    play(QStringLiteral("mivo_test_sink"), 10, 440);
    pause(300);
    Meeting* meeting = callBegins();
    ASSERT_NE(meeting, nullptr) << "the take did not start: " << model().statusLine()->status().text.toStdString();
    EXPECT_FALSE(capture->service().transcribesLive());
    EXPECT_TRUE(model().captureSession()->transcriptWaitsForModel());
    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording"));
    EXPECT_EQ(log.with(QStringLiteral("notice: Recording — transcript comes later")).size(), 1);
    const auto card = model().callResponder().meetingActivity();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->detail.endsWith(QStringLiteral(" · The transcript is written when the speech model is ready"))) << card->detail.toStdString();
    ASSERT_TRUE(summaries && summaries->modelSetup());
    EXPECT_TRUE(summaries->modelSetup()->requestedModels().count(OnDeviceModel::whisper)) << "the model was not asked for";
    EXPECT_EQ(summaries->modelSetup()->modelWait(), ModelWait::call()) << "the model downloads during the call";
    pause(2500);
    model().callResponder().stopRecording();
    ASSERT_TRUE(wait([&] { return filedCount() == 1; }, 15000));

    EXPECT_EQ(model().statusLine()->status().text, QStringLiteral("Recording saved"));
    ASSERT_TRUE(meeting->videoFilename());
    const auto tracks = ffmpegMovieTracks(media(*meeting->videoFilename()), true);
    ASSERT_GE(tracks.size(), 2u);
    EXPECT_GT(tracks[0].packets, 0);
    EXPECT_FALSE(meeting->transcriptFilename());
    EXPECT_FALSE(model().captureSession()->transcriptWaitsForModel());
    EXPECT_EQ(capture->takesWaitingForTranscript(), QStringList{meeting->key()});
    EXPECT_EQ(app->defaults.value(DesktopCapture::waitingTakesKey).toStringList(), QStringList{meeting->key()});
    EXPECT_TRUE(log.with(QStringLiteral("capture: FAILED")).isEmpty());

    // With no Whisper model ready or downloading, the island offers it a moment after the filing.
    IslandState& island = model().island();
    ASSERT_TRUE(wait([&] { return island.noticeText() == QStringLiteral("Clearer transcripts with Whisper"); }, 10000))
        << island.noticeText().toStdString();
    EXPECT_EQ(island.noticeActionLabel(), QStringLiteral("Get Whisper"));
    EXPECT_EQ(island.noticeTint(), QColor(0xC4, 0xB5, 0xFD));
    const int asked = log.with(QStringLiteral("models: whisper requested")).size();
    island.runNoticeAction();
    EXPECT_EQ(log.with(QStringLiteral("models: whisper requested")).size(), asked + 1);
    EXPECT_TRUE(summaries->modelSetup()->requestedModels().count(OnDeviceModel::whisper));
}

// Once the hub answers after the call, the model setup downloads the model, and the waiting take is written down
// from its movie (both sides), leaves the waiting list, and its summary is queued.
TEST_F(DesktopTakeWithoutModelTest, TheTranscriptIsWrittenAfterTheCallOnceTheModelIsReady)
{
    QTemporaryDir models;
    const QString file = models.filePath(QStringLiteral("ggml-micro.bin"));
    if (!WhisperTestModel::write(file, WhisperTestModel::micro()))
        GTEST_SKIP() << "the runtime sources (GPT-2 vocabulary) are not unpacked";
    LoopbackHub hub;
    hub.repo = "test/speech";
    hub.modelName = QStringLiteral("ggml-micro.bin");
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    hub.model = bytes.readAll();
    const quint16 port = hub.start();

    Meeting* meeting = recordATake();
    ASSERT_NE(meeting, nullptr) << "no take was filed: " << model().statusLine()->status().text.toStdString();
    ASSERT_FALSE(meeting->transcriptFilename());
    ASSERT_EQ(capture->takesWaitingForTranscript(), QStringList{meeting->key()});

    // The hub can be reached from now on; the call's end lets the model setup go on.
    qputenv("HF_ENDPOINT", QStringLiteral("http://127.0.0.1:%1").arg(port).toLatin1());
    app->calls->setCurrent(std::nullopt);
    ASSERT_TRUE(wait([&] { return meeting->transcriptFilename().has_value(); }, 90000))
        << "no transcript was written; status: " << model().statusLine()->status().text.toStdString();
    ASSERT_TRUE(wait([&] { return capture->redoingTranscripts().empty(); }, 10000));
    EXPECT_TRUE(saysBothSides(TranscriptFile::read(media(*meeting->transcriptFilename()))));
    EXPECT_TRUE(capture->takesWaitingForTranscript().isEmpty());
    EXPECT_TRUE(model().statusLine()->status().text.startsWith(QStringLiteral("Transcript written in "))) << model().statusLine()->status().text.toStdString();
    ASSERT_TRUE(wait([&] { return summaries->pendingSummaries().contains(meeting->key()); }, 10000)) << "the summary does not follow";
}

// Live notes keep no movie, only what the speech model writes down. Asked for during the call on a computer
// without the model (the user stopped the recording and pressed "Transcribe"), they start no take that would
// keep nothing while the island says it listens: the user is told what is missing, and the model is asked for.
TEST_F(DesktopTakeWithoutModelTest, LiveNotesWithoutASpeechModelStartNoTakeAndSayWhatTheyNeed)
{
    Meeting* meeting = recordATake();
    ASSERT_NE(meeting, nullptr) << "no take was filed: " << model().statusLine()->status().text.toStdString();
    ASSERT_TRUE(app->calls->current()) << "the call goes on after the recording stopped";
    const size_t meetings = app->store->allMeetings().size();

    model().island().startLiveNotes();
    pause(1500);
    EXPECT_FALSE(capture->state().isBusy()) << capture->state().description().toStdString();
    EXPECT_FALSE(model().captureSession()->isStarting());
    const QString said = QStringLiteral("Live notes need the speech model; it downloads after the call");
    EXPECT_EQ(model().statusLine()->status().text, said);
    EXPECT_EQ(model().island().noticeText(), said);
    EXPECT_TRUE(log.with(QStringLiteral("notice: Live notes on")).isEmpty());
    EXPECT_EQ(app->store->allMeetings().size(), meetings) << "a meeting was made for a take that never ran";
    EXPECT_TRUE(summaries->modelSetup()->requestedModels().count(OnDeviceModel::whisper)) << "the model was not asked for";
}
