// The recording's session on its own: its values at the start, notifications only on a change, and the ticker's
// elapsed text and level window on the virtual clock.
#include "capture/CaptureSession.h"
#include "library/Models.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

TEST(CaptureSession, StartsAtItsValuesAndNotifiesOnlyOnChange)
{
    CaptureSession session;
    EXPECT_EQ(session.recordingElapsed(), QStringLiteral("0:00"));
    EXPECT_EQ(session.captureLevels(), std::vector<double>(5, 0.0));
    EXPECT_EQ(session.recordingMeeting(), nullptr);
    EXPECT_EQ(session.justSaved(), nullptr);
    EXPECT_FALSE(session.isStarting());
    EXPECT_FALSE(session.microphoneLimited());
    EXPECT_FALSE(session.captureRecovery());
    EXPECT_FALSE(session.call());

    QSignalSpy meeting(&session, &CaptureSession::recordingMeetingChanged);
    QSignalSpy recovery(&session, &CaptureSession::captureRecoveryChanged);
    QSignalSpy elapsed(&session, &CaptureSession::recordingElapsedChanged);
    QSignalSpy levels(&session, &CaptureSession::captureLevelsChanged);
    QSignalSpy capture(&session, &CaptureSession::captureChanged);
    const auto counts = [&] {
        return std::vector<qsizetype>{meeting.count(), recovery.count(), elapsed.count(), levels.count(), capture.count()};
    };
    // The same values again: stored silently.
    session.setRecordingMeeting(nullptr);
    session.setCaptureRecovery(std::nullopt);
    session.setRecordingElapsed(QStringLiteral("0:00"));
    session.setCaptureLevels(std::vector<double>(5, 0.0));
    session.setStarting(false);
    session.setMicrophoneLimited(false);
    session.setJustSaved(nullptr);
    session.setCall(std::nullopt);
    EXPECT_EQ(counts(), (std::vector<qsizetype>{0, 0, 0, 0, 0}));

    // Each change once, then again with the same value.
    Meeting m(QStringLiteral("event:1"), QString(), QStringLiteral("One"), MeetingSource::panel);
    for (int twice = 0; twice < 2; ++twice) {
        session.setRecordingMeeting(&m);
        session.setCaptureRecovery(CaptureRecovery::startFailed(QStringLiteral("No mic.")));
        session.setRecordingElapsed(QStringLiteral("0:01"));
        session.setCaptureLevels({0, 0, 0, 0, 0.5}); // compared element by element
        session.setStarting(true);
        session.setMicrophoneLimited(true);
        session.setJustSaved(&m);
    }
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 1, 3})) << "starting, microphone and just saved share one signal";
    EXPECT_EQ(session.captureLevels().back(), 0.5);
    EXPECT_EQ(session.justSaved(), &m);

    // A recovery of another case or payload is a change.
    session.setCaptureRecovery(CaptureRecovery::startFailed(QStringLiteral("Other.")));
    session.setCaptureRecovery(CaptureRecovery::screenRecording());
    EXPECT_EQ(recovery.count(), 3);
    // The take's call is bookkeeping: kept, never notified.
    const DetectedCall zoom{QStringLiteral("Zoom"), QString(), QStringLiteral("us.zoom.xos")};
    session.setCall(zoom);
    EXPECT_EQ(session.call(), zoom);
    EXPECT_EQ(capture.count(), 3);
}

TEST(CaptureSession, TickerFormatsElapsedTimeAndLevels)
{
    EXPECT_EQ(CaptureSession::elapsedText(59), QStringLiteral("0:59"));
    EXPECT_EQ(CaptureSession::elapsedText(3599.9), QStringLiteral("59:59"));
    EXPECT_EQ(CaptureSession::elapsedText(3600), QStringLiteral("1:00:00"));
    EXPECT_EQ(CaptureSession::elapsedText(3725), QStringLiteral("1:02:05"));
    std::vector<double> levels(5, 0.0);
    for (int i = 1; i <= 6; ++i)
        levels = CaptureSession::pushLevel(levels, i);
    EXPECT_EQ(levels, (std::vector<double>{2, 3, 4, 5, 6}));
}

TEST(CaptureSession, TheTickerWritesElapsedTextAndLevelsEveryNinetyMillisecondsUntilStopped)
{
    ScopedVirtualTime time;
    double seconds = 0;
    double level = 0;
    auto session = std::make_unique<CaptureSession>();
    QSignalSpy elapsed(session.get(), &CaptureSession::recordingElapsedChanged);
    QSignalSpy levels(session.get(), &CaptureSession::captureLevelsChanged);
    session->startTicker([&] { return seconds; }, [&] { return level; });
    EXPECT_TRUE(session->tickerRunning());

    time.clock.advance(89);
    EXPECT_EQ(levels.count(), 0) << "nothing before the first tick";
    seconds = 61.5;
    level = 0.25;
    time.clock.advance(1);
    EXPECT_EQ(session->recordingElapsed(), QStringLiteral("1:01"));
    EXPECT_EQ(session->captureLevels(), (std::vector<double>{0, 0, 0, 0, 0.25}));

    // Each tick pushes one level, oldest out; an unchanged elapsed text does not notify.
    for (double l : {0.5, 0.75, 1.0}) {
        level = l;
        time.clock.advance(90);
    }
    EXPECT_EQ(session->captureLevels(), (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(elapsed.count(), 1);
    EXPECT_EQ(levels.count(), 4);

    // Starting again replaces the ticker: one tick per interval, not two.
    session->startTicker([&] { return seconds; }, [&] { return level; });
    time.clock.advance(90);
    EXPECT_EQ(levels.count(), 5);

    // Stopped: the text and the levels stay, nothing more is written.
    session->stopTicker();
    EXPECT_FALSE(session->tickerRunning());
    seconds = 3725;
    time.clock.advance(900);
    EXPECT_EQ(session->recordingElapsed(), QStringLiteral("1:01"));
    EXPECT_EQ(levels.count(), 5);

    // A running ticker ends with its session.
    session->startTicker([&] { return seconds; }, [&] { return level; });
    const std::size_t pending = time.clock.pending();
    session.reset();
    EXPECT_EQ(time.clock.pending(), pending - 1);
    time.clock.advance(900);
}
