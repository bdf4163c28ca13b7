// Real takes under the test session's X server, each on a PulseAudio daemon of its own: the movie's four tracks
// with the call and the microphone in them, pause cutting the timeline, a killed record stream restarting into
// "-part2.mov" that stop joins, and a new default input followed during the take.
#include "capture/CaptureService.h"
#include "capture/ClickSync.h"
#include "capture/InStep.h"
#include "doubles/FakeWhisper.h"
#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"
#include "support/ScreenAndSound.h"
#include "support/SmallDisk.h"
#include "capture/TaskWait.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/X11Screen.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Kind = CaptureState::Kind;
enum class DuringRestart;

float trackPeak(const QString& path, int streamIndex)
{
    FfmpegAudioReader reader(path, streamIndex);
    float peak = 0;
    while (auto block = reader.next())
        for (float s : block->samples)
            peak = std::max(peak, std::fabs(s));
    return peak;
}

class CaptureTakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = startScreenAndSound(pulse, {"sox", "paplay"}); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        CaptureService::Options options;
        options.whisper = fakeWhisperPool(whisperRuntime);
        service = std::make_unique<CaptureService>(options);
    }
    void TearDown() override
    {
        service.reset();
        players.clear();
        mic.reset();
        pulse.reset();
    }

    // A service that grabs small frames: the tests of failures need no full-size picture, and the encoder's work
    // would only weigh on the tests running beside them.
    void useSmallFrames()
    {
        CaptureService::Options options;
        options.maxFrameWidth = 640;
        options.whisper = fakeWhisperPool(whisperRuntime);
        service = std::make_unique<CaptureService>(options);
    }

    QString start()
    {
        CaptureService::StartRequest request;
        request.folder = folder.path();
        const auto name = runTask(service->start(request));
        EXPECT_TRUE(name.has_value());
        return name ? QDir(folder.path()).filePath(*name) : QString();
    }
    void play(const QString& sink, double seconds, int hz)
    {
        const QString tone = SoundFixture::toneFile(folder.path(), seconds, hz);
        ASSERT_FALSE(tone.isEmpty());
        players.push_back(SoundFixture::play(sink, tone));
    }

    void restartAcrossADeadServer(DuringRestart during);

    QTemporaryDir folder;
    moviefixtures::LogLines log;
    std::unique_ptr<SoundFixture::PrivatePulse> pulse;
    std::unique_ptr<SoundFixture::LoopbackMic> mic;
    std::vector<std::unique_ptr<QProcess>> players;
    std::shared_ptr<FakeWhisperRuntime> whisperRuntime = std::make_shared<FakeWhisperRuntime>();
    std::unique_ptr<CaptureService> service;
};

TEST_F(CaptureTakeTest, ATakeRecordsTheScreenTheCallAndTheMicAndPauseCutsTheTimeline)
{
    mic = std::make_unique<SoundFixture::LoopbackMic>(QStringLiteral("mivo_take_mic"));
    ASSERT_TRUE(mic->ok());
    SoundFixture::setDefaultSource(mic->source());
    play(QStringLiteral("mivo_test_sink"), 9, 440); // the other side of the call
    play(mic->sink(), 9, 660);                      // the user speaking
    SoundFixture::wait(300);

    const QString file = start();
    ASSERT_EQ(service->state().kind(), Kind::recording);
    QElapsedTimer first;
    first.start();
    // Both sides reach the meters however long their monitors take to hand the new record streams anything.
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return service->systemLevel() > 0.05 && service->micLevel() > 0.05; }, 10000))
        << "system level " << service->systemLevel() << ", mic level " << service->micLevel();
    SoundFixture::wait(int(std::max<qint64>(0, 2500 - first.elapsed())));
    service->pause();
    const double atPause = service->elapsedNow();
    SoundFixture::wait(1500);
    EXPECT_NEAR(service->elapsedNow(), atPause, 0.01) << "the take clock ran during the pause";
    service->resume();
    QElapsedTimer second;
    second.start();
    SoundFixture::wait(2000);
    const double recorded = atPause + double(second.elapsed()) / 1000.0;
    const auto result = runTask(service->stop());
    EXPECT_EQ(service->state(), CaptureState::idle());
    EXPECT_NEAR(result.duration, recorded, 0.5);
    EXPECT_FALSE(service->lastFileFailed());
    EXPECT_LE(service->framesDropped(), 15u) << "the grab fell behind";

    ASSERT_TRUE(QFileInfo::exists(file));
    // The echo canceller's cleaned microphone, and the microphone as captured in a fourth track players leave off.
    const auto tracks = ffmpegMovieTracks(file, true);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0].kind, FfmpegTrackInfo::Kind::video);
    EXPECT_EQ(tracks[0].width, 1920);
    EXPECT_EQ(tracks[0].height, 1080);
    EXPECT_EQ(tracks[1].kind, FfmpegTrackInfo::Kind::audio);
    EXPECT_EQ(tracks[1].channels, 2);
    EXPECT_TRUE(tracks[1].enabled);
    EXPECT_EQ(tracks[2].channels, 1);
    EXPECT_TRUE(tracks[2].enabled);
    // Without the cut the video would run 1.5 s longer.
    EXPECT_NEAR(tracks[0].end - tracks[0].start, recorded, 0.6);
    EXPECT_GT(trackPeak(file, tracks[1].streamIndex), 0.1f) << "the call audio is silent";
    EXPECT_GT(trackPeak(file, tracks[2].streamIndex), 0.1f) << "the microphone is silent";
    EXPECT_EQ(tracks[3].channels, 1);
    EXPECT_FALSE(tracks[3].enabled);
    EXPECT_GT(trackPeak(file, tracks[3].streamIndex), 0.1f) << "the raw microphone is silent";
}

TEST_F(CaptureTakeTest, AKilledRecordStreamRestartsIntoPartTwoWhichStopJoins)
{
    // Small frames: on a busy machine a full-size encoder drops the last second of frames, and the movie would
    // fall short of the take clock for that alone.
    useSmallFrames();
    // A monitor as the microphone: the null source hands over more frames than real time.
    mic = std::make_unique<SoundFixture::LoopbackMic>(QStringLiteral("mivo_take_mic"));
    ASSERT_TRUE(mic->ok());
    SoundFixture::setDefaultSource(mic->source());
    play(QStringLiteral("mivo_test_sink"), 9, 440);
    int restarted = 0;
    service->onRestarted = [&] { ++restarted; };
    bool heardCall = false;
    service->onAudio = [&](const CapturedAudio&, AudioFeed::Source type) { heardCall = heardCall || type == AudioFeed::Source::audio; };
    const QString file = start();
    QElapsedTimer first;
    first.start();
    // The first piece runs two seconds, and on until the call reached it: a sink's monitor hands a new record
    // stream nothing until what the sink had rendered ahead has played.
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return heardCall; }, 10000)) << "the take did not hear the call";
    SoundFixture::wait(int(std::max<qint64>(0, 2000 - first.elapsed())));
    ASSERT_NE(service->stream(), nullptr);
    ASSERT_TRUE(SoundFixture::killSourceOutput(service->stream()->microphoneStreamIndex()));
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return restarted > 0; }, 8000)) << "no restart";
    EXPECT_EQ(service->state().kind(), Kind::recording);
    ASSERT_EQ(service->segments().size(), 1);
    const QString piece = service->segments().front();
    EXPECT_EQ(piece, QFileInfo(file).dir().filePath(QFileInfo(file).completeBaseName() + QStringLiteral("-part2.mov")));
    SoundFixture::wait(2000);
    const auto result = runTask(service->stop());
    EXPECT_NEAR(result.duration, 4.0, 1.0);
    EXPECT_FALSE(QFileInfo::exists(piece)) << "the piece was not joined";
    EXPECT_TRUE(service->unjoinedSegments().isEmpty());
    EXPECT_TRUE(log.with(QStringLiteral("capture: joined")).contains(QStringLiteral("capture: joined 2 pieces into one video")));
    EXPECT_FALSE(log.with(QStringLiteral("capture: picked back up (restart 1, try 1)")).isEmpty());
    const auto tracks = ffmpegMovieTracks(file, true);
    ASSERT_GE(tracks.size(), 3u);
    EXPECT_NEAR(tracks[0].end - tracks[0].start, result.duration, 0.8) << "the pieces do not follow each other";
    EXPECT_GT(trackPeak(file, tracks[1].streamIndex), 0.1f);
    // Every track runs on through the seam with the picture, the microphone too (with nothing played into it, it
    // may first deliver in the second piece: silence stands in for it before).
    expectSoundSpansThePicture(file, tracks);
}

// Clicks heard and seen (the corner of the screen flashes while a burst plays into the call's sink and into the
// microphone) before and after a record stream is killed: in the joined movie every track's bursts fall on the
// picture's flashes, in the first piece and across the seam.
TEST_F(CaptureTakeTest, EveryTrackStaysInStepWithThePictureInATakeAndAcrossASeam)
{
    useSmallFrames();
    mic = std::make_unique<SoundFixture::LoopbackMic>(QStringLiteral("mivo_take_mic"));
    ASSERT_TRUE(mic->ok());
    SoundFixture::setDefaultSource(mic->source());
    clicksync::FlashWindow flash;
    ASSERT_TRUE(flash.ok());
    clicksync::ClickTone call(QStringLiteral("mivo_test_sink"), 1000);
    clicksync::ClickTone voice(mic->sink(), 2500);
    ASSERT_TRUE(call.ok() && voice.ok());
    int restarted = 0;
    service->onRestarted = [&] { ++restarted; };
    bool heardCall = false;
    service->onAudio = [&](const CapturedAudio&, AudioFeed::Source type) { heardCall = heardCall || type == AudioFeed::Source::audio; };
    const QString file = start();
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return heardCall; }, 10000)) << "the take did not hear the call";
    std::vector<clicksync::Click> clicks;
    auto clickThrice = [&] {
        // Uneven spacing: no burst lines up with the wrong flash. Each flash lasts 400 ms: a grab that a loaded
        // machine holds to a few frames a second still shows it in a frame.
        for (int gap : {300, 900, 500}) {
            SoundFixture::wait(gap);
            std::string why;
            const auto done = clicksync::click(flash, {&call, &voice}, 400, 300, {}, 5000, &why);
            ASSERT_TRUE(done) << "the click could not be planned: " << why;
            clicks.push_back(*done);
        }
        SoundFixture::wait(400);
    };
    clickThrice();
    ASSERT_TRUE(SoundFixture::killSourceOutput(service->stream()->microphoneStreamIndex()));
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return restarted > 0 && service->stream(); }, 8000)) << "no restart";
    heardCall = false;
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return heardCall; }, 10000)) << "the second piece did not hear the call";
    clickThrice();
    runTask(service->stop());
    ASSERT_TRUE(service->unjoinedSegments().isEmpty());

    const auto flashes = clicksync::flashesIn(file);
    ASSERT_EQ(flashes.size(), clicks.size()) << "the picture does not show every flash: " << clicksync::describe(flashes, clicks);
    const auto tracks = ffmpegMovieTracks(file);
    ASSERT_EQ(tracks.size(), 4u);
    for (int track = 1; track <= 3; ++track) {
        const auto bursts = clicksync::burstsIn(file, tracks[std::size_t(track)].streamIndex);
        const auto offsets = clicksync::offsets(flashes, bursts, clicks);
        ASSERT_EQ(offsets.size(), clicks.size()) << "track " << track << " misses bursts";
        // Each piece by the middle one of its three clicks: on a loaded machine the X server and the sound server
        // themselves run late now and then, and one click can be seen or played off its moment. The moment of a
        // flash is known to half the time between the frames around it; beyond that 50 ms is the most the sound
        // may be off.
        for (std::size_t piece = 0; piece < 2; ++piece) {
            std::vector<std::pair<double, double>> beyond; // (offset beyond what is not known, offset)
            for (std::size_t k = piece * 3; k < piece * 3 + 3; ++k) {
                const double unknown = (flashes[k].seen - flashes[k].before) / 2;
                beyond.emplace_back(std::max(0.0, std::fabs(offsets[k]) - unknown), offsets[k]);
            }
            std::sort(beyond.begin(), beyond.end());
            EXPECT_LE(beyond[1].first, 0.05) << "track " << track << ", piece " << piece + 1 << ": the sound is "
                                             << beyond[1].second * 1000 << " ms from the picture";
        }
    }
}

TEST_F(CaptureTakeTest, SwitchingTheDefaultSourceMovesTheTakeWhichGoesOn)
{
    SoundFixture::LoopbackMic builtIn(QStringLiteral("mivo_take_builtin"));
    ASSERT_TRUE(builtIn.ok());
    SoundFixture::setDefaultSource(builtIn.source());
    mic = std::make_unique<SoundFixture::LoopbackMic>(QStringLiteral("mivo_take_headset"));
    ASSERT_TRUE(mic->ok());
    QStringList changed;
    service->onMicChanged = [&](const QString& name) { changed << name; };
    const QString file = start();
    SoundFixture::wait(1000);
    SoundFixture::setDefaultSource(mic->source());
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return !changed.isEmpty(); }, 5000)) << "the new default input was not followed";
    EXPECT_EQ(service->currentMicUID(), mic->source());
    const auto moves = log.with(QStringLiteral("capture: the computer's input changed — mic is "));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_TRUE(moves[0].endsWith(QStringLiteral(" (new)")));
    double heard = 0;
    service->onAudio = [&](const CapturedAudio& buffer, AudioFeed::Source type) {
        if (type == AudioFeed::Source::microphone)
            for (float v : buffer.samples)
                heard = std::max(heard, double(std::fabs(v)));
    };
    play(mic->sink(), 3, 660);
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return heard > 0.1; }, 5000)) << "the take does not hear the new microphone";
    EXPECT_EQ(service->state().kind(), Kind::recording);
    runTask(service->stop());
    const auto tracks = ffmpegMovieTracks(file, true);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_GT(trackPeak(file, tracks[2].streamIndex), 0.1f);
}

// A take that began without a microphone (the server has no input, so its default is the loudspeakers' monitor,
// the call itself) picks one up when it appears: a source loaded during the take becomes the default input, and
// the take records it from then on, in the same movie, whose microphone track runs with the picture throughout.
TEST_F(CaptureTakeTest, AMicrophoneThatAppearsDuringATakeIsRecordedFromThen)
{
    useSmallFrames();
    bool ok = false;
    SoundFixture::pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-source")}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(PulseAudioServer().defaultInput()) << "the loudspeakers' monitor is taken for a microphone";
    QStringList changed;
    service->onMicChanged = [&](const QString& name) { changed << name; };
    int micBuffers = 0;
    service->onAudio = [&](const CapturedAudio&, AudioFeed::Source type) { micBuffers += type == AudioFeed::Source::microphone; };
    const QString file = start();
    EXPECT_TRUE(service->recordsWithoutMicrophone());
    SoundFixture::wait(1500);
    EXPECT_EQ(micBuffers, 0);
    SoundFixture::pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"), QStringLiteral("source_name=mivo_late_mic"),
                         QStringLiteral("description=LateMic")},
                        &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return !changed.isEmpty(); }, 8000)) << "the new microphone was not picked up";
    EXPECT_EQ(changed, QStringList{QStringLiteral("LateMic")});
    EXPECT_EQ(service->currentMicUID(), QStringLiteral("mivo_late_mic"));
    EXPECT_FALSE(service->recordsWithoutMicrophone());
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return micBuffers > 10; }, 8000)) << "the new microphone is not recorded";
    EXPECT_EQ(service->state().kind(), Kind::recording);
    SoundFixture::wait(1000);
    runTask(service->stop());
    EXPECT_EQ(service->restarts(), 0);
    const auto tracks = ffmpegMovieTracks(file, true);
    ASSERT_GE(tracks.size(), 3u);
    expectSoundSpansThePicture(file, tracks);
}

// The disk fills up during a take: the take ends at once, as a lost stream ends it (no restart into a new piece on
// the same disk), with a log line, and what was written is kept as a good file.
TEST_F(CaptureTakeTest, AFullDiskEndsTheTakeAtOnceAndKeepsWhatWasWritten)
{
    // Room for a few seconds of a take: the first fragment (closed at the second key frame) must reach the disk
    // before it fills, even on a loaded machine that grabs few frames a second.
    SmallDisk disk(300);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    useSmallFrames();
    std::optional<bool> fileGood;
    double length = 0;
    service->onUnexpectedStop = [&](double seconds, const std::vector<TranscriptLine>&, bool good) {
        length = seconds;
        fileGood = good;
    };
    play(QStringLiteral("mivo_test_sink"), 30, 440);
    CaptureService::StartRequest request;
    request.folder = disk.path();
    const auto name = runTask(service->start(request));
    ASSERT_TRUE(name.has_value());
    const QString file = QDir(disk.path()).filePath(*name);
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return fileGood.has_value(); }, 40000)) << "the take went on writing to a full disk";
    EXPECT_EQ(service->state().kind(), Kind::failed);
    EXPECT_TRUE(service->state().message().startsWith(QStringLiteral("Couldn't write the recording file: ")))
        << service->state().message().toStdString();
    EXPECT_EQ(service->restarts(), 0);
    EXPECT_FALSE(log.with(QStringLiteral("capture: the recording file can no longer be written — ")).isEmpty());
    EXPECT_TRUE(*fileGood) << "the part written before the disk filled up is thrown away";
    ASSERT_TRUE(QFileInfo::exists(file));
    const auto tracks = ffmpegMovieTracks(file, true);
    ASSERT_FALSE(tracks.empty());
    EXPECT_GT(tracks[0].packets, 0);
    EXPECT_GT(length, 0.5);
}

// The sound server dies and comes back: the first restart try meets no server, the second picks the take back up.
// Meanwhile the user may pause or resume. The piece the second try records must survive, and the joined movie must
// hold what the take clock counted.
enum class DuringRestart { nothing, pause, resume };

void CaptureTakeTest::restartAcrossADeadServer(DuringRestart during)
{
    useSmallFrames();
    int restarted = 0;
    QElapsedTimer sinceRecording;
    service->onRestarted = [&] {
        ++restarted;
        sinceRecording.start();
    };
    const QString file = start();
    SoundFixture::wait(2000);
    if (during == DuringRestart::resume)
        service->pause(); // the pause runs into the restart
    const double before = service->elapsedNow();
    pulse->kill();
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return !log.with(QStringLiteral("capture: restart try 1 failed")).isEmpty(); }, 8000))
        << "the first try did not fail";
    if (during == DuringRestart::pause)
        service->pause();
    if (during == DuringRestart::resume)
        service->resume();
    ASSERT_TRUE(pulse->launch());
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return restarted > 0; }, 8000)) << "no restart";
    EXPECT_FALSE(log.with(QStringLiteral("capture: picked back up (restart 1, try 2)")).isEmpty());
    ASSERT_EQ(service->segments().size(), 1);
    const QString piece = service->segments().front();
    EXPECT_TRUE(QFileInfo::exists(piece)) << "the piece the take goes on in was removed";
    if (during == DuringRestart::pause) {
        EXPECT_EQ(service->state().kind(), Kind::paused);
        SoundFixture::wait(1500);
        EXPECT_FALSE(service->pieceStarted()) << "the new piece records through the pause";
        service->resume();
        sinceRecording.start();
    } else {
        EXPECT_EQ(service->state().kind(), Kind::recording);
    }
    SoundFixture::wait(2500);
    EXPECT_TRUE(service->pieceStarted()) << "the new piece records nothing while the take reads recording";
    const double recorded = before + double(sinceRecording.elapsed()) / 1000.0;
    const auto result = runTask(service->stop());
    EXPECT_NEAR(result.duration, recorded, 0.8);
    EXPECT_FALSE(service->lastFileFailed());
    EXPECT_TRUE(service->unjoinedSegments().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(piece)) << "the piece was not joined";
    // The movie holds at least what the take counted. (It can hold more: the seam is placed after the longest track
    // of the first piece, and the test server's null-source microphone is stamped up to a second or two late.)
    const auto tracks = ffmpegMovieTracks(file, true);
    ASSERT_FALSE(tracks.empty());
    EXPECT_GE(tracks[0].end - tracks[0].start, result.duration - 0.8) << "the movie does not hold what the take counted";
}

TEST_F(CaptureTakeTest, ASoundServerThatDiesAndComesBackIsPickedUpOnTheSecondTry)
{
    restartAcrossADeadServer(DuringRestart::nothing);
}

TEST_F(CaptureTakeTest, APauseAskedForDuringARestartHoldsInTheNewPiece)
{
    restartAcrossADeadServer(DuringRestart::pause);
}

TEST_F(CaptureTakeTest, AResumeAskedForDuringARestartRecordsTheNewPiece)
{
    restartAcrossADeadServer(DuringRestart::resume);
}

} // namespace
