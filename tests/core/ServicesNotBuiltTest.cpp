// The application's stand-ins for services not built yet: what each step writes to the log, and the answers the
// model gets back (nothing recorded, no call, no account, no screenshot).
#include "support/LogCapture.h"
#include "core/ServicesNotBuilt.h"
#include "base/MivoError.h"

#include <gtest/gtest.h>

TEST(ServicesNotBuilt, EachVisibleStepLogsThatItIsNotBuilt)
{
    // Each case gives the part before the colon and this tail completes it, so the whole message
    // is compared. "record: start" becomes "record: start: not built in this version — nothing
    // happens".
    const QString tail = QStringLiteral(": not built in this version — nothing happens");
    struct Case {
        const char* line;
        std::function<void()> step;
    };
    CaptureNotBuilt capture;
    CallDetectionNotBuilt calls;
    PermissionsNotBuilt permissions;
    SearchNotBuilt search;
    GoogleNotBuilt google;
    CalendarNotBuilt calendar;
    MediaNotBuilt media;
    DiagnosticsNotBuilt diagnostics;
    // The steps capture the objects above by reference and run in the loop below, so those objects
    // must be declared first and stay alive until the loop ends.
    const std::vector<Case> cases = {
        {"record: start", [&] { capture.startRecording(nullptr, false, false); }},
        {"record: stop", [&] { capture.stopRecording(); }},
        {"calls: detection", [&] { calls.start(); }},
        {"permissions: watch", [&] { permissions.start(); }},
        {"search: index", [&] { search.refresh(std::nullopt, false, true); }},
        {"google: sign-in", [&] { google.signIn([](const GoogleAuthResult&) {}); }},
        {"calendar: loops", [&] { calendar.startCalendar(); }},
        {"meet: new meeting", [&] { calendar.createMeeting(MeetingSource::panel); }},
        {"scheduler: find a time", [&] { calendar.openFindTime(); }},
        {"screenshot: capture", [&] { media.captureScreenshot(nullptr, [](const QString&) {}); }},
        {"crash reports: reporting", [&] { diagnostics.startCrashReports(); }},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps earlier messages out. Comparing with a list of one
        // entry fails on a missing line and also on a second one.
        LogCapture log;
        c.step();
        EXPECT_EQ(log.messages(), QStringList{QString::fromUtf8(c.line) + tail}) << c.line;
    }
    // The quiet steps say nothing.
    LogCapture log;
    calls.stop();
    permissions.stop();
    calendar.stopCalendar();
    google.retryPhotoMisses();
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST(ServicesNotBuilt, AnswersAreTheEmptyOnesTheModelExpects)
{
    LogCapture log;
    CaptureNotBuilt capture;
    bool flushed = false;
    capture.startRecording(nullptr, false, true);
    capture.flushRecordingForQuit([&] { flushed = true; });
    EXPECT_TRUE(flushed);
    // The earlier startRecording left no trace: the state is still idle and no file counts as
    // failed.
    EXPECT_EQ(capture.state(), CaptureState::idle());
    EXPECT_FALSE(capture.lastFileFailed());

    EXPECT_EQ(CallDetectionNotBuilt().current(), std::nullopt);
    EXPECT_TRUE(PermissionsNotBuilt().mayCaptureScreen());
    EXPECT_FALSE(SearchNotBuilt().ready());
    EXPECT_EQ(CalendarNotBuilt().nextMeeting(), std::nullopt);

    GoogleNotBuilt google;
    EXPECT_TRUE(google.clientIdentifier().startsWith("REPLACE_ME"));
    // Both answers go into one list, so the comparison below checks their texts, their order and
    // that each callback ran exactly once before its call returned.
    std::vector<QString> failures;
    google.restore([&](const GoogleAuthResult& r) {
        EXPECT_FALSE(r.account);
        failures.push_back(friendly(r.error));
    });
    google.signIn([&](const GoogleAuthResult& r) {
        EXPECT_FALSE(r.cancelled);
        failures.push_back(friendly(r.error));
    });
    EXPECT_EQ(failures, (std::vector<QString>{"Not signed in.", "Google sign-in is not available in this build."}));
    // The check inside the callback proves nothing if the callback is not run, so this flag shows
    // that an answer came at all.
    bool answered = false;
    google.createSpace([&](const std::optional<QString>& link) {
        answered = true;
        EXPECT_EQ(link, std::nullopt);
    });
    EXPECT_TRUE(answered);

    QString screenshotError;
    MediaNotBuilt().captureScreenshot(nullptr, [&](const QString& error) { screenshotError = error; });
    EXPECT_EQ(screenshotError, "Screenshots are not available in this build.");
}
