// The activity card's decision; and the model's reaction to calls: the meeting it finds
// or makes, the island, the automatic take or the notice, and the end of the call with the island's linger.
#include "services/RecordingActivity.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"

#include <gtest/gtest.h>

using RecordingActivity::Inputs;
using Phase = MeetingActivity::Phase;

namespace {
// A call without a link, so its meeting gets a key that begins with "call:". The browser call
// further down has one and gets a "link:" key.
DetectedCall zoom() { return DetectedCall{QStringLiteral("Zoom"), QString(), QStringLiteral("us.zoom.xos")}; }

// Started with automatic takes off: a call offers its Record notice.
void startOfferingTakes(FixtureAppModel& f)
{
    // The settings are read as a copy, changed and handed back, so only `autoRecordMeetings`
    // differs from what the start left.
    f->start();
    Settings s = f->settings();
    s.autoRecordMeetings = false;
    f->setSettings(s);
}
} // namespace

TEST(RecordingActivityTest, TheCardFollowsItsInputs)
{
    // An empty `card` means that no card is shown for these inputs.
    struct Case {
        const char* name;
        Inputs in;
        std::optional<MeetingActivity> card;
    };
    const QString title = QStringLiteral("Design review");
    // Each row starts from the same title and elapsed time, and its `change` sets only what the
    // row is about. The title and "2:14" in the expected texts come from here.
    auto with = [&](auto change) {
        Inputs in;
        in.meetingTitle = title;
        in.elapsed = QStringLiteral("2:14");
        change(in);
        return in;
    };
    // Rows that set two inputs fix which one wins: a start beats a detected call, and a recovery
    // beats the failed state. The percentage is cut off, not rounded: 0.426 is shown as 42%, where
    // rounding would give 43%. While starting, the download takes the title's place in the detail
    // line; without a start it stands in front of the title. The "nothing" row has a title and a
    // time but no card, so those two alone never bring one up.
    const std::vector<Case> cases = {
        {"starting", with([&](Inputs& i) { i.isStarting = true; i.call = zoom(); }),
         MeetingActivity{Phase::preparing, QStringLiteral("Preparing recording"), title, std::nullopt}},
        {"starting while downloading",
         with([](Inputs& i) { i.isStarting = true; i.captureState = CaptureState::downloadingModel(0.426); }),
         MeetingActivity{Phase::preparing, QStringLiteral("Preparing recording"), QStringLiteral("Preparing speech model · 42%"), std::nullopt}},
        {"downloading", with([](Inputs& i) { i.captureState = CaptureState::downloadingModel(0.426); }),
         MeetingActivity{Phase::preparing, QStringLiteral("Preparing speech model"), QStringLiteral("42% · Design review"), std::nullopt}},
        {"microphone limited", with([](Inputs& i) { i.captureState = CaptureState::recording(); i.microphoneLimited = true; }),
         MeetingActivity{Phase::recording, QStringLiteral("Recording"), QStringLiteral("2:14 · Your microphone is off"),
                         MeetingActivity::AllowMicrophone{}}},
        {"paused notes", with([](Inputs& i) { i.captureState = CaptureState::paused(); i.notesOnly = true; i.meetingKey = QStringLiteral("k"); }),
         MeetingActivity{Phase::paused, QStringLiteral("Paused"), QStringLiteral("2:14 · Design review"),
                         MeetingActivity::OpenMeeting{QStringLiteral("k"), WorkspaceTab::Recording}}},
        {"relaunch", with([](Inputs& i) { i.recovery = CaptureRecovery::screenRecording(); i.screenNeedsRelaunch = true; }),
         MeetingActivity{Phase::attention, QStringLiteral("Reopen Mivo to record"), QStringLiteral("The desktop has applied the permission."),
                         MeetingActivity::Reopen{}}},
        {"recovery beats failure", with([](Inputs& i) { i.captureState = CaptureState::failed(QStringLiteral("x")); i.recovery = CaptureRecovery::startFailed(QStringLiteral("No mic.")); }),
         MeetingActivity{Phase::attention, QStringLiteral("Recording didn't start"), QStringLiteral("No mic."), std::nullopt}},
        {"saved", with([](Inputs& i) { i.justSavedKey = QStringLiteral("s"); }),
         MeetingActivity{Phase::saved, QStringLiteral("Recording saved"), title,
                         MeetingActivity::OpenMeeting{QStringLiteral("s"), WorkspaceTab::Recording}}},
        {"detected", with([](Inputs& i) { i.call = zoom(); }),
         MeetingActivity{Phase::detected, QStringLiteral("Call detected"), QStringLiteral("Zoom"), MeetingActivity::Record{}}},
        {"stopping", with([](Inputs& i) { i.captureState = CaptureState::stopping(); }),
         MeetingActivity{Phase::saving, QStringLiteral("Saving recording"), title, std::nullopt}},
        {"nothing", with([](Inputs&) {}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingActivity::resolve(c.in), c.card) << c.name;
}

TEST(AppModelCallsTest, AStartedCallFindsItsMeetingAndRecordsOrOffersTheNotice)
{
    FixtureAppModel f;
    startOfferingTakes(f);
    // The fake passes the change on at once, so the meeting, the island and the notice can be
    // checked on the next lines without waiting.
    f.calls->setCurrent(zoom());
    ASSERT_TRUE(f->callResponder().detectedMeeting());
    EXPECT_TRUE(f->callResponder().detectedMeeting()->key().startsWith(QStringLiteral("call:")));
    EXPECT_EQ(f->island().meeting(), f->callResponder().detectedMeeting());
    EXPECT_EQ(f->island().notice(), QStringLiteral("In a Zoom call"));
    // With automatic takes off the call alone starts nothing. The count goes from 0 to 1 only when
    // the notice's action runs.
    EXPECT_EQ(f.capture->starts, 0);
    f->island().runNoticeAction(); // Record
    EXPECT_EQ(f.capture->starts, 1);

    // The end of the call stops the take started for it and hides the island showing its meeting.
    f.capture->setState(CaptureState::recording());
    f.calls->setCurrent(std::nullopt);
    EXPECT_EQ(f.capture->stops, 1);
    EXPECT_FALSE(f->callResponder().detectedMeeting());
    // The detected meeting is gone, but the island still remembers the key of the meeting whose
    // call ended.
    ASSERT_TRUE(f->island().endedCallMeetingKey());
}

TEST(AppModelCallsTest, ABrowserCallFindsTheSameLinkMeetingAgainAndABusyCaptureIsLeftAlone)
{
    FixtureAppModel f;
    f->start(); // automatic recording is on in a new record
    const DetectedCall meet{QStringLiteral("Google Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                            QStringLiteral("org.chromium.Chromium")};
    f.calls->setCurrent(meet);
    ASSERT_TRUE(f->callResponder().detectedMeeting());
    EXPECT_EQ(f->callResponder().detectedMeeting()->key(), QStringLiteral("link:abc-defg-hij"));
    EXPECT_EQ(f.capture->starts, 1);
    // Kept as a pointer, so the comparison after the second call shows that the same object was
    // found, not another meeting with an equal key.
    Meeting* first = f->callResponder().detectedMeeting();
    f.calls->setCurrent(std::nullopt);
    f.capture->setState(CaptureState::recording()); // a take the user started without a call
    // Leaves the session without a call. This sets the take apart from one started for a call,
    // like the Zoom take above, which is stopped when its call ends.
    f->captureSession()->setCall(std::nullopt);
    f.calls->setCurrent(meet);
    EXPECT_EQ(f->callResponder().detectedMeeting(), first);
    EXPECT_EQ(f.capture->starts, 1) << "no second take during a take";
    f.calls->setCurrent(std::nullopt);
    // The count runs over the whole test, so the end of the first call made no stop either.
    EXPECT_EQ(f.capture->stops, 0) << "a take started without a call keeps running";
}

TEST(AppModelCallsTest, APossibleCallAsksAndItsRecordButtonAdoptsTheCall)
{
    FixtureAppModel f;
    f->start();
    const DetectedCall jitsi{QStringLiteral("Jitsi"), QString(), QStringLiteral("jitsi")};
    // Calls the detector's callback while a capture is being prepared and again when it is idle.
    // The same call is offered only the second time.
    f.capture->setState(CaptureState::preparing());
    f.calls->onPossibleCall(jitsi);
    EXPECT_FALSE(f->island().notice()) << "no offer while a capture is busy";
    f.capture->setState(CaptureState::idle());
    f.calls->onPossibleCall(jitsi);
    EXPECT_EQ(f->island().notice(), QStringLiteral("In a call on Jitsi?"));
    f->island().runNoticeAction();
    // A possible call is only a question until the button is pressed; the button's action is what
    // makes it the detector's current call.
    EXPECT_EQ(f.calls->current(), jitsi);
    EXPECT_GE(f.capture->starts, 1);
}

TEST(AppModelCallsTest, ACallEndedDuringATakeLeavesTheIslandToTheLingerWhichAsksWhetherACallOrATakeIsOn)
{
    // What happens between the end of the call and the end of the linger. `armedAfter` is whether
    // the island is still armed once the linger is over.
    enum class Then { takeGoesOn, takeEnds, callReturns };
    struct Case {
        const char* name;
        Then then;
        bool armedAfter;
    };
    const Case cases[] = {
        {"the take still runs", Then::takeGoesOn, true},
        {"the take ended", Then::takeEnds, false},
        {"the call came back", Then::callReturns, true},
    };
    for (const Case& c : cases) {
        // Made anew for each case and before the model, so the linger's timer runs on this clock
        // and no time carries over from the case before.
        ScopedVirtualTime time;
        FixtureAppModel f;
        startOfferingTakes(f);
        f.calls->setCurrent(zoom());
        Meeting* meeting = f->island().meeting();
        ASSERT_TRUE(meeting) << c.name;
        EXPECT_TRUE(f->island().armedByCall()) << c.name;
        // The capture is busy when the call ends, so the island isn't hidden at once. It loses its
        // arming by the call but keeps its meeting while the linger runs.
        f.capture->setState(CaptureState::processing());
        f.calls->setCurrent(std::nullopt);
        EXPECT_EQ(f->island().meeting(), meeting) << c.name << ": a busy capture keeps the island for the linger";
        EXPECT_FALSE(f->island().armedByCall()) << c.name;
        EXPECT_TRUE(f->island().lingerPending()) << c.name;
        // With the call over and the capture idle nothing is left to hold the island, so the end
        // of the linger disarms it.
        if (c.then == Then::takeEnds)
            f.capture->setState(CaptureState::idle());
        if (c.then == Then::callReturns) {
            // The capture goes idle here too, so the returned call is the only thing that can keep
            // the island armed.
            f.capture->setState(CaptureState::idle());
            f.calls->setCurrent(zoom());
            EXPECT_FALSE(f->island().lingerPending()) << c.name << ": a new call cancels the linger";
        }
        // The clock hasn't moved since the call ended, so one `lingerMs` brings the timer exactly
        // to its end. If the take still runs, the island stays armed and no new linger is started;
        // if the call returned, the timer was already cancelled and the step changes nothing.
        time.clock.advance(IslandState::lingerMs);
        EXPECT_EQ(f->island().armed(), c.armedAfter) << c.name;
        EXPECT_FALSE(f->island().lingerPending()) << c.name;
    }
}
