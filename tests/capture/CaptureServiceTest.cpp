// The capture service on fake devices and virtual time: the state machine, the take clock, restarts after the
// stream stops on its own, microphone changes, and the small rules (friendly messages, restartable errors, usable
// audio, piece names).
#include "capture/CaptureService.h"
#include "doubles/FakeWhisper.h"
#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"
#include "base/MivoError.h"
#include "base/MonotonicClock.h"
#include "doubles/FakeAudioServer.h"
#include "doubles/FakeScreenSource.h"

#include "capture/TaskWait.h"
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using Kind = CaptureState::Kind;

// Each test gets its own service on a fake sound server, a fake screen and virtual time. The
// service holds plain pointers to both fakes, so it is declared last and destroyed first. Sound
// that a test delivers passes through a queue on another thread, so its effects are visible only
// after settle(), advance() or a wait.
class CaptureServiceTest : public ::testing::Test {
protected:
    CaptureServiceTest()
    {
        CaptureService::Options options;
        options.audio = &audio;
        options.screen = &screen;
        // The fake server's blocks are constant values, not sound a canceller passes: these tests meter and
        // route the microphone as captured (a take whose canceller couldn't start).
        options.makeEcho = nullptr;
        // The runtime is a member with an initializer, so it exists before this constructor body
        // hands it to the pool.
        options.whisper = fakeWhisperPool(whisperRuntime);
        service = std::make_unique<CaptureService>(options);
    }

    // Starts a listening-only take (no movie file) and expects it to run.
    void startListening()
    {
        // A failed assertion in here leaves only this helper, not the test that called it; the
        // test then goes on without a running take.
        CaptureService::StartRequest request;
        request.notesOnly = true;
        const auto name = runTask(service->start(request));
        ASSERT_FALSE(name.has_value());
        ASSERT_EQ(service->state().kind(), Kind::recording);
    }
    // Runs the stop to its end, so the take is closed and the state is final when this returns.
    CaptureService::StopResult stop() { return runTask(service->stop()); }

    // Lets queued work run: the sample queue, then the main thread's queued calls.
    void settle()
    {
        // This waits in real time, about 20 ms in all, and leaves the virtual clock alone. Several
        // short rounds are needed because work on the sample queue can post calls to the main
        // thread, which only the next round runs.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(4);
        }
    }
    // Advances virtual time in small steps, letting queued work run between them.
    void advance(qint64 ms, qint64 step = 50)
    {
        // The last step is cut to what is left, so the total is exact: advance(450) makes nine
        // steps of 50 ms. One big jump would not do, since a timer that queued work sets after a
        // step could then no longer fire within the same call.
        for (qint64 done = 0; done < ms; done += step) {
            time.clock.advance(std::min(step, ms - done));
            settle();
        }
    }
    // The microphone is opened with one channel and the call with two, and that is how the two are
    // told apart. Look the record up again after a restart or a stop, since the old one is gone
    // then; null means that no microphone is being recorded.
    FakeAudioServer::FakeRecord* micRecord()
    {
        for (auto* r : audio.records())
            if (r->options.channels == 1)
                return r;
        return nullptr;
    }
    FakeAudioServer::FakeRecord* callRecord()
    {
        for (auto* r : audio.records())
            if (r->options.channels == 2)
                return r;
        return nullptr;
    }

    ScopedVirtualTime time;
    moviefixtures::LogLines log;
    std::shared_ptr<FakeWhisperRuntime> whisperRuntime = std::make_shared<FakeWhisperRuntime>();
    FakeAudioServer audio;
    FakeScreenSource screen;
    std::unique_ptr<CaptureService> service;
};

TEST_F(CaptureServiceTest, ANewServiceIsIdleAndEmpty)
{
    EXPECT_EQ(service->state(), CaptureState::idle());
    EXPECT_TRUE(service->transcript().empty());
    EXPECT_EQ(service->micLevel(), 0);
    EXPECT_EQ(service->systemLevel(), 0);
    EXPECT_EQ(service->elapsed(), 0);
    EXPECT_EQ(service->elapsedNow(), 0);
    EXPECT_FALSE(service->notesOnly());
}

TEST_F(CaptureServiceTest, StartWhileBusyIsRefusedAndChangesNothing)
{
    // These are the states in which a start must be refused. A failed service is not among them,
    // and the end of the test starts from that state.
    const CaptureState busy[] = {CaptureState::downloadingModel(0.3), CaptureState::preparing(), CaptureState::recording(),
                                 CaptureState::paused(), CaptureState::stopping(), CaptureState::processing()};
    for (const auto& state : busy) {
        // Puts the service straight into the state with 12 s on its clock and no real take behind
        // it, so any change that the refused start makes would show.
        service->seedForPreview(state, {}, 12);
        try {
            runTask(service->start({}));
            ADD_FAILURE() << "started in " << state.name();
        } catch (const MivoError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Already recording."));
        }
        EXPECT_EQ(service->state(), state);
        EXPECT_EQ(service->elapsed(), 12);
        EXPECT_EQ(audio.recordsOpened(), 0);
    }
    // A failure need not be acknowledged first: a new start goes ahead from the failed state.
    service->seedForPreview(CaptureState::failed(QStringLiteral("The stream ended.")), {}, 0);
    startListening();
}

TEST_F(CaptureServiceTest, AListeningOnlyTakeRecordsAudioWithoutAFileOrAPicture)
{
    startListening();
    EXPECT_FALSE(service->takeFile().has_value());
    EXPECT_TRUE(service->notesOnly());
    // A listening-only take never opens the screen, although a start without any display is
    // refused even for it.
    EXPECT_EQ(screen.grabsOpened(), 0);
    ASSERT_NE(micRecord(), nullptr);
    ASSERT_NE(callRecord(), nullptr);
    // The call is recorded from the monitor of the output, which carries what the computer plays.
    EXPECT_EQ(callRecord()->options.source, QStringLiteral("fake_sink.monitor"));
    EXPECT_EQ(callRecord()->options.rate, 48000);
    EXPECT_TRUE(log.with(QStringLiteral("capture: started")).contains(QStringLiteral("capture: started → listening only, no file")));
    advance(2000);
    const auto result = stop();
    EXPECT_EQ(service->state(), CaptureState::idle());
    // An exact comparison works because both ends of the take are read from the virtual clock;
    // real time spent in settle() does not count.
    EXPECT_DOUBLE_EQ(result.duration, 2.0);
    EXPECT_TRUE(audio.records().empty()) << "the stream was not stopped";
    EXPECT_TRUE(log.with(QStringLiteral("capture: stopped")).contains(QStringLiteral("capture: stopped after 2s, 0 lines")));
}

TEST_F(CaptureServiceTest, TheTakeClockLeavesPausesOut)
{
    startListening();
    advance(3000);
    EXPECT_DOUBLE_EQ(service->elapsedNow(), 3.0);
    service->pause();
    EXPECT_EQ(service->state(), CaptureState::paused());
    service->pause(); // a second pause changes nothing
    // These 2 s fall into the pause, so the clock stays at 3 s. The second after resume() brings
    // it to 4 s, and the half second of the last pause is left out as well.
    advance(2000);
    EXPECT_DOUBLE_EQ(service->elapsedNow(), 3.0);
    EXPECT_DOUBLE_EQ(service->elapsed(), 3.0);
    service->resume();
    service->resume(); // not paused any more: nothing
    advance(1000);
    EXPECT_DOUBLE_EQ(service->elapsedNow(), 4.0);
    EXPECT_DOUBLE_EQ(service->elapsed(), 4.0);
    service->pause();
    advance(500);
    const auto result = stop(); // resumes first
    EXPECT_DOUBLE_EQ(result.duration, 4.0);
    const auto lines = log.with(QStringLiteral("capture: "));
    // One line comes from the first resume() and one from stop(), which resumes a paused take. The
    // second resume() finds nothing to do and logs nothing.
    EXPECT_EQ(lines.filter(QStringLiteral("capture: resumed")).size(), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("capture: paused at 3s")));
    // The order counts: a paused take is resumed before it is stopped, so the last pause is
    // already taken off when the length is reported.
    EXPECT_LT(lines.lastIndexOf(QStringLiteral("capture: resumed")), lines.indexOf(QRegularExpression(QStringLiteral("capture: stopped after.*"))));
}

TEST_F(CaptureServiceTest, StopOutsideATakeReturnsAtOnceAndFailureIsAcknowledged)
{
    auto result = stop();
    EXPECT_EQ(result.duration, 0);
    EXPECT_EQ(service->state(), CaptureState::idle());
    service->seedForPreview(CaptureState::preparing(), {}, 0);
    result = stop();
    // A stop that finds no running take returns without touching the state, so it does not cancel
    // a start that is being prepared.
    EXPECT_EQ(service->state(), CaptureState::preparing());

    service->seedForPreview(CaptureState::recording(), {}, 0);
    // Acknowledging acts only on a failure. On a running take it must do nothing, or a late click
    // would drop the recording.
    service->acknowledgeFailure();
    EXPECT_EQ(service->state(), CaptureState::recording());
    service->seedForPreview(CaptureState::failed(QStringLiteral("The stream ended.")), {}, 0);
    service->acknowledgeFailure();
    EXPECT_EQ(service->state(), CaptureState::idle());
}

TEST_F(CaptureServiceTest, AFailedStartTearsDownAndSaysWhy)
{
    // Only the next record stream is refused. The error must reach the caller, the state and the
    // log with the same words, and nothing that was opened may stay behind.
    audio.failNextRecords(1, QStringLiteral("Couldn't record from the sound server: Connection refused."));
    CaptureService::StartRequest request;
    request.notesOnly = true;
    try {
        runTask(service->start(request));
        FAIL() << "started without a sound server";
    } catch (const MivoError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Couldn't record from the sound server: Connection refused."));
    }
    EXPECT_EQ(service->state(), CaptureState::failed(QStringLiteral("Couldn't record from the sound server: Connection refused.")));
    EXPECT_TRUE(audio.records().empty());
    EXPECT_EQ(service->stream(), nullptr);
    EXPECT_TRUE(log.with(QStringLiteral("capture: FAILED")).contains(
        QStringLiteral("capture: FAILED — Couldn't record from the sound server: Connection refused.")));

    // The service is still in its failed state here. With no monitor listed the start is refused
    // although the request wants only sound.
    screen.setMonitors({});
    try {
        runTask(service->start(request));
        FAIL() << "started without a display";
    } catch (const MivoError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No display available to record."));
    }
}

TEST_F(CaptureServiceTest, AWantedDisplayThatIsGoneFallsBackToTheMainOne)
{
    // The last field marks the main display. It is put second in the list, so falling back to the
    // first display would give 7 and fail.
    screen.setMonitors({{7, QStringLiteral("HDMI-1"), 0, 0, 1920, 1080, false}, {9, QStringLiteral("eDP-1"), 1920, 0, 1512, 982, true}});
    CaptureService::StartRequest request;
    request.notesOnly = true;
    request.display = 42;
    runTask(service->start(request));
    EXPECT_EQ(service->wantedDisplay(), 9u);
    EXPECT_TRUE(log.with(QStringLiteral("capture: recording display")).contains(QStringLiteral("capture: recording display 9 (main)")));
    stop();
}

TEST_F(CaptureServiceTest, LevelsFollowTheAudioAndPausedAudioIsNotMetered)
{
    startListening();
    // The meters show the root mean square × 6, at most 1.
    callRecord()->deliver(960, 0.1f, 1);
    // A constant block has its own value as its root mean square: 0.1 × 6 gives 0.6 for the call,
    // and 0.5 × 6 gives 3, which is cut to 1 for the microphone.
    micRecord()->deliver(480, 0.5f, 1);
    SoundFixture::waitUntil([&] { return service->systemLevel() > 0 && service->micLevel() > 0; }, 5000);
    EXPECT_FLOAT_EQ(float(service->systemLevel()), 0.6f);
    EXPECT_FLOAT_EQ(float(service->micLevel()), 1.0f);
    service->pause();
    advance(200);
    // Had this block been metered, the level would fall to 0.05 × 6 = 0.3. Keeping 0.6 shows that
    // sound arriving during a pause is passed over.
    callRecord()->deliver(960, 0.05f, 2);
    settle();
    EXPECT_FLOAT_EQ(float(service->systemLevel()), 0.6f);
    stop();
    // The levels go back to zero with the take, so a meter does not freeze at its last value.
    EXPECT_EQ(service->systemLevel(), 0);
    EXPECT_EQ(service->micLevel(), 0);
}

TEST_F(CaptureServiceTest, AStreamThatStopsOnItsOwnIsRestartedAndTheGapLeftOut)
{
    int restarted = 0;
    service->onRestarted = [&] { ++restarted; };
    startListening();
    advance(2000);
    // Only the microphone's stream fails, but the whole capture is replaced. Two records
    // afterwards are the new pair; a third would be the old call stream still running.
    micRecord()->fail(QStringLiteral("killed"));
    settle();
    EXPECT_EQ(restarted, 1);
    EXPECT_EQ(service->restarts(), 1);
    EXPECT_EQ(service->state(), CaptureState::recording());
    EXPECT_EQ(audio.records().size(), 2u) << "the old stream's other output was not stopped";
    EXPECT_TRUE(log.with(QStringLiteral("capture: picked back up")).contains(QStringLiteral("capture: picked back up (restart 1, try 1)")));
    EXPECT_TRUE(log.with(QStringLiteral("capture: stream stopped")).value(0).startsWith(QStringLiteral("capture: stream stopped on its own after 2s — ")));
    // No virtual time has passed since the failure, and the restart neither adds to the clock nor
    // sets it back to zero.
    EXPECT_DOUBLE_EQ(service->elapsedNow(), 2.0);
}

// The sound server is slow to open the record streams: the take clock counts from when the stream runs, at the
// start as after a restart, since the movie holds nothing of the time before.
TEST_F(CaptureServiceTest, TheTakeClockBeginsOnceTheStreamRuns)
{
    // The hook moves the virtual clock by 400 ms while the service opens its record streams, at
    // the start and again at the restart. A clock read before the opening would show that time in
    // elapsedNow().
    audio.onRecord = [this] { time.clock.advance(400); };
    startListening();
    EXPECT_DOUBLE_EQ(service->elapsedNow(), 0.0) << "the clock counted the stream's start";
    advance(1000);
    EXPECT_DOUBLE_EQ(service->elapsedNow(), 1.0);
    micRecord()->fail(QStringLiteral("killed"));
    settle();
    ASSERT_EQ(service->restarts(), 1);
    EXPECT_DOUBLE_EQ(service->elapsedNow(), 1.0) << "the clock counted the restart's start";
    stop();
}

TEST_F(CaptureServiceTest, TheFourthInterruptionEndsTheTake)
{
    std::optional<double> lostAfter;
    bool fileGood = false;
    service->onUnexpectedStop = [&](double length, const std::vector<TranscriptLine>&, bool good) {
        lostAfter = length;
        fileGood = good;
    };
    startListening();
    // Three interruptions a second apart are each made good, and the fourth is not. The recorded
    // seconds add up to 1 + 1 + 1 + 1, which is the length handed to onUnexpectedStop.
    for (int i = 0; i < 3; ++i) {
        advance(1000);
        callRecord()->fail(QStringLiteral("server gone"));
        settle();
        ASSERT_EQ(service->state(), CaptureState::recording()) << "restart " << i + 1;
    }
    advance(1000);
    callRecord()->fail(QStringLiteral("server gone"));
    settle();
    EXPECT_TRUE(service->state().isFailed());
    // The state keeps the message of the stream that failed last, so the user sees the cause and
    // not a general text.
    EXPECT_EQ(service->state().message(), QStringLiteral("server gone"));
    ASSERT_TRUE(lostAfter.has_value());
    EXPECT_DOUBLE_EQ(*lostAfter, 4.0);
    // A take without a file has nothing that could be damaged, so it is reported as good.
    EXPECT_TRUE(fileGood);
    EXPECT_TRUE(audio.records().empty());
}

TEST_F(CaptureServiceTest, ARestartWhoseTriesAllFailWaitsBetweenThemAndEndsTheTake)
{
    bool lost = false;
    service->onUnexpectedStop = [&](double, const std::vector<TranscriptLine>&, bool) { lost = true; };
    startListening();
    // Each try fails at the first stream it opens, so three refusals use up three tries of one
    // restart. This is a different limit from the number of restarts in a take.
    audio.failNextRecords(3, QStringLiteral("Couldn't record from the sound server: No such entity."));
    micRecord()->fail(QStringLiteral("killed"));
    settle();
    EXPECT_EQ(log.with(QStringLiteral("capture: restart try")).size(), 1);
    // The first try came at once with the failure. Three steps of 333 ms stop 1 ms short of a
    // second, so the second try must not have run yet.
    advance(999, 333);
    EXPECT_EQ(log.with(QStringLiteral("capture: restart try")).size(), 1) << "tried again before a second";
    // By 3.1 s after the failure both remaining tries have been made, and with the third the take
    // ends.
    advance(2100);
    const auto tries = log.with(QStringLiteral("capture: restart try"));
    ASSERT_EQ(tries.size(), 3);
    EXPECT_EQ(tries[2], QStringLiteral("capture: restart try 3 failed — Couldn't record from the sound server: No such entity."));
    EXPECT_TRUE(lost);
    EXPECT_TRUE(service->state().isFailed());
}

TEST_F(CaptureServiceTest, AnInterruptionWhilePausedStaysPausedAndCountsThePauseOnce)
{
    startListening();
    advance(2000);
    service->pause();
    advance(1000);
    // The stream fails in the middle of a pause. The restart must keep both the paused state and
    // the moment the pause began.
    micRecord()->fail(QStringLiteral("killed"));
    settle();
    EXPECT_EQ(service->state(), CaptureState::paused());
    advance(1000);
    service->resume();
    advance(1000);
    // Two seconds before the pause and one after it make three. Leaving out only part of the 2 s
    // pause would give more, and taking it off twice would give less.
    EXPECT_DOUBLE_EQ(service->elapsedNow(), 3.0);
    stop();
}

TEST_F(CaptureServiceTest, AStopReportedAfterTheTakeStoppedIsIgnored)
{
    startListening();
    auto* mic = micRecord();
    // The copy is needed because stop() does away with the record, so the pointer must not be used
    // after it.
    auto callbacks = mic->callbacks; // the report arrives late, from a stream already gone
    stop();
    // The service must see that this report belongs to a take that has ended; otherwise it would
    // try to restart a recording nobody wants.
    callbacks.onFailure(QStringLiteral("late"));
    settle();
    EXPECT_EQ(service->state(), CaptureState::idle());
    EXPECT_TRUE(log.with(QStringLiteral("capture: stream stopped")).isEmpty());
}

TEST_F(CaptureServiceTest, ANewDefaultInputMovesTheTakeAfterItSettles)
{
    QStringList changed;
    service->onMicChanged = [&](const QString& name) { changed << name; };
    startListening();
    audio.setDefaultInput(AudioDevice{QStringLiteral("headset"), QStringLiteral("Headset")});
    // Each report starts the wait again. The default also changes after each report, from
    // headset-0 to headset-1 to headset, so the right source at the end shows that the service
    // asks for the input when it moves, not when it hears of the change.
    for (int i = 0; i < 3; ++i) { // three reports within 0.3 s make one move
        audio.announceChange();
        audio.setDefaultInput(AudioDevice{i == 2 ? QStringLiteral("headset") : QStringLiteral("headset-%1").arg(i), QStringLiteral("Headset")});
        advance(100);
    }
    advance(250); // 0.35 s after the last report
    EXPECT_TRUE(changed.isEmpty()) << "moved before the change settled";
    // Together with the 100 ms at the end of the loop this makes 450 ms since the last report, and
    // now the move must have happened.
    advance(100);
    EXPECT_EQ(changed, QStringList{QStringLiteral("Headset")});
    EXPECT_EQ(micRecord()->options.source, QStringLiteral("headset"));
    EXPECT_EQ(service->currentMicUID(), QStringLiteral("headset"));
    const auto moves = log.with(QStringLiteral("capture: the computer's input changed"));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0], QStringLiteral("capture: the computer's input changed — mic is Headset (new)"));
    stop();
    // The take's watch on the sound server ends with it, so later device changes do not reach an
    // idle service.
    EXPECT_EQ(audio.watchers(), 0);
}

TEST_F(CaptureServiceTest, MicrophoneMovesThatCannotHappen)
{
    QStringList changed;
    service->onMicChanged = [&](const QString& name) { changed << name; };
    // Outside a take nothing is scheduled.
    service->inputChanged(QStringLiteral("the computer's input changed"));
    // Longer than a change needs to settle, so an empty log means that nothing was scheduled.
    advance(500);
    EXPECT_TRUE(log.with(QStringLiteral("capture: the computer's input")).isEmpty());

    startListening();
    // The device has no readable name, so the messages below fall back to "your computer's
    // microphone".
    audio.setDefaultInput(AudioDevice{QStringLiteral("usb"), QString()});
    audio.failNextMove(QStringLiteral("The sound server refused the move: No such entity."));
    service->inputChanged(QStringLiteral("the computer's input changed"));
    advance(450);
    EXPECT_TRUE(log.with(QStringLiteral("capture: couldn't move")).contains(
        QStringLiteral("capture: couldn't move the take to your computer's microphone — The sound server refused the move: No such entity.")));
    // A refused move leaves the take on the microphone it had, and the service must go on naming
    // that one.
    EXPECT_EQ(service->currentMicUID(), QStringLiteral("fake_source"));
    // The same input is reported again. Since the failed move was not kept as the current
    // microphone, this one still counts as a change and is announced.
    service->inputChanged(QStringLiteral("the computer's input changed"));
    advance(450);
    EXPECT_EQ(changed, QStringList{QStringLiteral("your computer's microphone")}) << "a failed move still counts the next as new";

    // When the default input goes away during a take, the service only logs it; there is nothing
    // to move to.
    audio.setDefaultInput(std::nullopt);
    service->inputChanged(QStringLiteral("the computer's input changed"));
    advance(450);
    EXPECT_TRUE(log.with(QStringLiteral("capture: the computer's input changed — and")).contains(
        QStringLiteral("capture: the computer's input changed — and this computer has no mic now")));
    stop();
}

TEST_F(CaptureServiceTest, ASilentMicIsReportedOnceAndRebound)
{
    int silent = 0;
    QStringList changed;
    service->onMicSilent = [&] { ++silent; };
    service->onMicChanged = [&](const QString& name) { changed << name; };
    startListening();
    for (int i = 0; i < 100; ++i) { // 10 s of call audio, no microphone at all
        // Each block is 4800 frames at 48000 a second, so it stands for the 100 ms that the next
        // line lets pass. The call's sound goes on while the microphone delivers nothing.
        callRecord()->deliver(4800, 0.2f, i + 1);
        advance(100, 100);
    }
    advance(500);
    // Silence that lasts is one event: the report does not come again with every later check.
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(log.with(QStringLiteral("capture: no sound at all")).size(), 1);
    EXPECT_TRUE(log.with(QStringLiteral("capture: the mic went silent")).contains(QStringLiteral("capture: the mic went silent — mic is Fake Microphone")));
    // The service looks at the input again after the silence and finds the same microphone, so no
    // change is announced.
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(log.with(QStringLiteral("audio: mic 0 buf peak 0.000 · system ")).isEmpty());
    stop();
}

// A dead or muted input goes on delivering buffers, all zeros: that is no sound either, and one buffer with sound
// re-arms the check.
TEST_F(CaptureServiceTest, AMicThatDeliversOnlyZerosCountsAsSilent)
{
    int silent = 0;
    service->onMicSilent = [&] { ++silent; };
    startListening();
    // Delivers 10 s of both streams. The start number goes on from call to call (1, 101, 201), so
    // the blocks of one take keep counting upwards.
    const auto tenSeconds = [&](float mic, int from) {
        for (int i = 0; i < 100; ++i) {
            callRecord()->deliver(4800, 0.2f, from + i);
            micRecord()->deliver(4800, mic, from + i);
            advance(100, 100);
        }
    };
    tenSeconds(0.0f, 1);
    EXPECT_EQ(silent, 1);
    tenSeconds(0.01f, 101); // level 0.06: a quiet room
    EXPECT_EQ(silent, 1);
    tenSeconds(0.0f, 201);
    // The quiet room in between did not count as silence but made the check ready again, so the
    // second dead stretch gives a second report.
    EXPECT_EQ(silent, 2);
    stop();
}

// Without a default input the take records the call and the screen alone: no microphone stream is opened, and
// a microphone that is not there is not reported as gone quiet.
TEST_F(CaptureServiceTest, WithoutADefaultInputTheTakeRecordsTheCallAlone)
{
    int silent = 0;
    service->onMicSilent = [&] { ++silent; };
    // This has to come before the start, which picks its microphone from the default input.
    audio.setDefaultInput(std::nullopt);
    startListening();
    EXPECT_TRUE(service->recordsWithoutMicrophone());
    EXPECT_EQ(micRecord(), nullptr);
    ASSERT_NE(callRecord(), nullptr);
    EXPECT_EQ(log.with(QStringLiteral("capture: no microphone — recording the screen and the call without it")).size(), 1);
    for (int i = 0; i < 100; ++i) { // 10 s of call audio
        callRecord()->deliver(4800, 0.2f, i + 1);
        advance(100, 100);
    }
    EXPECT_EQ(silent, 0);
    EXPECT_TRUE(log.with(QStringLiteral("capture: no sound at all")).isEmpty());
    // The call must still be metered, so the missing microphone costs only its own stream.
    EXPECT_GT(service->systemLevel(), 0);

    // A microphone plugged in during the take becomes the default input: the take records it from then on, says
    // so once, and from then on a silent microphone is reported.
    QStringList changed;
    service->onMicChanged = [&](const QString& name) { changed << name; };
    audio.setDefaultInput(AudioDevice{QStringLiteral("headset"), QStringLiteral("Headset")});
    audio.announceChange();
    // Long enough for the change to settle, after which the service opens the microphone's stream
    // in the running take.
    advance(450);
    EXPECT_EQ(changed, QStringList{QStringLiteral("Headset")});
    ASSERT_NE(micRecord(), nullptr) << "the new microphone is not recorded";
    EXPECT_EQ(micRecord()->options.source, QStringLiteral("headset"));
    EXPECT_FALSE(service->recordsWithoutMicrophone());
    EXPECT_EQ(service->currentMicUID(), QStringLiteral("headset"));
    EXPECT_EQ(log.with(QStringLiteral("capture: the computer's input changed — mic is Headset (new)")).size(), 1);
    // Three seconds with sound from both. The silence check must count from when the microphone
    // joined and not from the start of the take, or the 10 s without one would be held against it.
    for (int i = 0; i < 30; ++i) {
        callRecord()->deliver(4800, 0.2f, 101 + i);
        micRecord()->deliver(4800, 0.1f, 101 + i);
        advance(100, 100);
    }
    EXPECT_GT(service->micLevel(), 0) << "the new microphone's sound is not metered";
    EXPECT_EQ(silent, 0) << "a microphone just plugged in was judged silent at once";
    // Ten seconds of zeros on the new microphone bring the first and only report of this take.
    for (int i = 0; i < 100; ++i) {
        callRecord()->deliver(4800, 0.2f, 131 + i);
        micRecord()->deliver(4800, 0.0f, 131 + i);
        advance(100, 100);
    }
    EXPECT_EQ(silent, 1) << "the new microphone going quiet is not reported";
    stop();

    // Running without a microphone belongs to one take and must not carry over into the next.
    audio.setDefaultInput(AudioDevice{QStringLiteral("fake_source"), QStringLiteral("Fake Microphone")});
    startListening();
    EXPECT_FALSE(service->recordsWithoutMicrophone()) << "the next take has its microphone again";
    EXPECT_NE(micRecord(), nullptr);
    stop();
}

// The desktop's screen sharing (the portal on Wayland): a chooser the user dismissed gives a take of the call and
// the microphone over a blank picture, kept through a restart without asking again; a share the user ended on the
// desktop ends the take with what was written, never started again behind their back.
TEST_F(CaptureServiceTest, ARefusedScreenRecordsTheSoundAndAStoppedSharingEndsTheTake)
{
    QTemporaryDir folder;
    CaptureService::StartRequest request;
    request.folder = folder.path();
    // Only the next request for the screen is refused, so the second take in this test gets its
    // picture.
    screen.refuseNextGrabs(1);
    const auto refusedTake = runTask(service->start(request));
    ASSERT_TRUE(refusedTake.has_value()) << "a refused screen gave no take";
    EXPECT_EQ(service->state(), CaptureState::recording());
    EXPECT_TRUE(service->screenRefused());
    // A refusal is no failure: the take runs and has a file, but no grab was ever opened for it.
    EXPECT_EQ(screen.grabsOpened(), 0);
    ASSERT_NE(callRecord(), nullptr) << "the call is not recorded";
    EXPECT_NE(micRecord(), nullptr) << "the microphone is not recorded";
    EXPECT_EQ(log.with(QStringLiteral("capture: the screen was not shared")).size(), 1);
    // One second of sound gives the movie something to hold before the stream is interrupted.
    for (int i = 0; i < 10; ++i) {
        callRecord()->deliver(4800, 0.2f, 1 + i);
        micRecord()->deliver(4800, 0.1f, 1 + i);
        advance(100, 100);
    }
    callRecord()->fail(QStringLiteral("killed"));
    settle();
    ASSERT_EQ(service->restarts(), 1);
    EXPECT_TRUE(service->screenRefused());
    EXPECT_EQ(screen.grabsOpened(), 0) << "the restart asked for the refused screen again";
    stop();
    // The start returns only the file's name, so it has to be joined with the folder of the
    // request.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath(*refusedTake)));

    std::optional<bool> lostFileGood;
    int restarted = 0;
    service->onUnexpectedStop = [&](double, const std::vector<TranscriptLine>&, bool good) { lostFileGood = good; };
    service->onRestarted = [&] { ++restarted; };
    ASSERT_TRUE(runTask(service->start(request)).has_value());
    EXPECT_FALSE(service->screenRefused()) << "the last take's refusal carried over";
    ASSERT_EQ(screen.grabs().size(), 1u);
    for (int i = 0; i < 10; ++i) {
        // The picture carries the time of the same monotonic clock that the test moves by hand, so
        // picture and sound stay on one time line.
        screen.grabs().front()->deliver(MonotonicClock::nowNs());
        callRecord()->deliver(4800, 0.2f, 1 + i);
        advance(100, 100);
    }
    // This ends the stream as other failures do, but it stands for a decision of the user, so the
    // restart that would follow a fault must not happen.
    screen.grabs().front()->stopByUser(QStringLiteral("The desktop stopped sharing the screen."));
    SoundFixture::waitUntil([&] { return lostFileGood.has_value(); }, 10000);
    ASSERT_TRUE(lostFileGood.has_value()) << "the take did not end when the user stopped sharing";
    EXPECT_TRUE(*lostFileGood) << "what was written before the stop was lost";
    EXPECT_EQ(restarted, 0);
    // The refused take opened no grab, so one in all means that the second take asked for the
    // screen once and not again.
    EXPECT_EQ(screen.grabsOpened(), 1) << "the screen was shared again after the user stopped it";
    EXPECT_EQ(service->state().message(), QStringLiteral("The desktop stopped sharing the screen."));
}

// The desktop may keep its chooser open for minutes: the start waits for its answer with the event loop serving,
// takes what it answered (shared, refused, failed), and a stop while it is open gives the take up with nothing left.
TEST_F(CaptureServiceTest, AStartWaitsForTheDesktopsAnswerAndAStopMeanwhileLeavesNoTake)
{
    QTemporaryDir folder;
    CaptureService::StartRequest request;
    request.folder = folder.path();
    // From here a request for the screen stays open until answerShare() is called, as a chooser on
    // the desktop would.
    screen.holdShares(true);

    struct Case {
        const char* what;
        ScreenShare answer;
        bool screenRefused;
        const char* failure; // empty: the take runs
    } cases[] = {
        {"shared", {}, false, ""},
        {"refused", {ScreenShare::Outcome::refused, QStringLiteral("Screen sharing was cancelled on the desktop.")}, true, ""},
        {"failed", {ScreenShare::Outcome::failed, QStringLiteral("The desktop could not share the screen (it answered 2).")}, false,
         "The desktop could not share the screen (it answered 2)."},
    };
    for (const Case& c : cases) {
        // The task begins at the call and stops where it waits for the desktop. It is kept in a
        // variable so that the test can act meanwhile, and runTask below then brings it to its
        // end.
        QCoro::Task<std::optional<QString>> starting = service->start(request);
        advance(2000, 100); // the user reads the chooser; timers and queued work go on meanwhile
        ASSERT_TRUE(screen.shareWaiting()) << c.what;
        EXPECT_EQ(service->state().kind(), Kind::preparing) << c.what;
        // Nothing of the call may be recorded before the user has agreed, so the sound streams
        // wait for the answer as well.
        EXPECT_EQ(callRecord(), nullptr) << c.what << ": the call is recorded before the desktop answered";
        screen.answerShare(c.answer);
        // An empty failure text marks a case that must give a running take; otherwise the text is
        // the expected message.
        if (*c.failure) {
            EXPECT_THROW(runTask(std::move(starting)), MivoError) << c.what;
            EXPECT_EQ(service->state(), CaptureState::failed(QString::fromLatin1(c.failure))) << c.what;
            // Brings the service back to idle, so that each case starts from the same state.
            service->acknowledgeFailure();
            continue;
        }
        const auto take = runTask(std::move(starting));
        ASSERT_TRUE(take.has_value()) << c.what;
        EXPECT_EQ(service->state(), CaptureState::recording()) << c.what;
        EXPECT_EQ(service->screenRefused(), c.screenRefused) << c.what;
        EXPECT_NE(callRecord(), nullptr) << c.what;
        stop();
    }

    // The take keeps its newest picture for a screenshot, until it stops.
    screen.holdShares(false);
    ASSERT_TRUE(runTask(service->start(request)).has_value());
    // There is no picture to give until the first frame has come, so a caller has to expect a null
    // image.
    EXPECT_TRUE(service->lastPicture().isNull()) << "a picture before the first frame";
    ASSERT_FALSE(screen.grabs().empty());
    screen.grabs().back()->deliver(MonotonicClock::nowNs());
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return !service->lastPicture().isNull(); }, 5000));
    // The picture has the size that was asked of the grab, not a reduced one.
    EXPECT_EQ(service->lastPicture().size(), QSize(screen.grabs().back()->options.width, screen.grabs().back()->options.height));
    stop();
    EXPECT_TRUE(service->lastPicture().isNull()) << "the picture outlives the take";
    screen.holdShares(true);

    // The grabs and the files are noted before the start, because the takes above have left some
    // of each and only a difference counts.
    const int grabs = screen.grabsOpened();
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    QCoro::Task<std::optional<QString>> given = service->start(request);
    advance(500, 100);
    ASSERT_TRUE(screen.shareWaiting());
    // The start is given up while the chooser is open. The waiting task ends with an exception of
    // its own type, so a caller can tell this from a failure, and the state goes back to idle
    // rather than to failed.
    service->withdrawStart();
    EXPECT_THROW(runTask(std::move(given)), CaptureStartWithdrawn);
    EXPECT_EQ(screen.sharesWithdrawn(), 1) << "the desktop's chooser stays open after the stop";
    EXPECT_EQ(service->state(), CaptureState::idle());
    EXPECT_EQ(screen.grabsOpened(), grabs);
    EXPECT_EQ(callRecord(), nullptr) << "the call is recorded after the stop";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before) << "a half-made take was left";

    // Given up, the service starts the next take as before.
    screen.holdShares(false);
    // A start given up must leave no trace in the service, such as a request still marked as
    // waiting, that would hold up the next one.
    EXPECT_TRUE(runTask(service->start(request)).has_value());
    stop();
}

TEST(CaptureRules, FriendlyMessagesAndRestartableErrors)
{
    using Code = CaptureStreamError::Code;
    // friendlyMessage and canRestart take exception pointers, so this wraps a plain error object
    // the way a catch block would hand it over.
    const auto ptr = [](auto e) { return std::make_exception_ptr(e); };
    EXPECT_EQ(CaptureService::friendlyMessage(ptr(MivoError(QStringLiteral("No display available to record.")))),
              QStringLiteral("No display available to record."));
    // A declined screen gets a fixed text instead of its own, since "declined" would not tell the
    // user what to do. The other two errors keep their own message.
    EXPECT_EQ(CaptureService::friendlyMessage(ptr(CaptureStreamError(Code::userDeclined, QStringLiteral("declined")))),
              QStringLiteral("Screen Recording permission is needed to record the call."));
    EXPECT_EQ(CaptureService::friendlyMessage(ptr(CaptureStreamError(Code::connectionInterrupted, QStringLiteral("The sound server ended the recording (Entity killed).")))),
              QStringLiteral("The sound server ended the recording (Entity killed)."));
    // Errors that come from a decision of the user are not restarted, whereas a stream that failed
    // to start, or an error of an unknown kind, is worth another try.
    EXPECT_FALSE(CaptureService::canRestart(ptr(CaptureStreamError(Code::userDeclined, {}))));
    EXPECT_FALSE(CaptureService::canRestart(ptr(CaptureStreamError(Code::userStopped, {}))));
    EXPECT_TRUE(CaptureService::canRestart(ptr(CaptureStreamError(Code::failedToStart, {}))));
    EXPECT_TRUE(CaptureService::canRestart(ptr(MivoError(QStringLiteral("x")))));
    EXPECT_FALSE(CaptureService::canRestart(ptr(MovieFileFailure(QStringLiteral("Couldn't write the recording file: No space left on device")))))
        << "a new piece would meet the same full disk";
    // The part number goes before the extension, so the piece keeps its file type and stands next
    // to the first file.
    EXPECT_EQ(CaptureService::pieceFile(QStringLiteral("/m/ABC.mov"), 2), QStringLiteral("/m/ABC-part2.mov"));
}

TEST(CaptureRules, UsableAudio)
{
    // Each bad row breaks one rule: no frames, one frame above the limit, 17 channels, a rate of
    // 7999, the first flag off, or a third field of zero. At 48000 a second the limit of 480000
    // frames is 10 s and is itself still accepted.
    struct Case {
        CaptureAudioFormat format;
        std::int64_t frames;
        bool usable;
    } cases[] = {
        {{true, 2, 8, 32, 48000}, 1024, true},
        {{true, 2, 8, 32, 48000}, 0, false},
        {{true, 2, 8, 32, 48000}, 480001, false},
        {{true, 2, 8, 32, 48000}, 480000, true},
        {{true, 17, 68, 32, 48000}, 1024, false},
        {{true, 1, 4, 32, 7999}, 1024, false},
        {{false, 2, 8, 32, 48000}, 1024, false},
        {{true, 2, 0, 32, 48000}, 1024, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureStream::isUsablePCM(c.format, c.frames), c.usable) << c.format.channels << "ch " << c.format.sampleRate << " Hz " << c.frames;
}

} // namespace
