// What a detected call means, on fakes: every take start belongs to the call detected now; a call's start and
// end send captureChanged once the detected meeting, the recovery and the stopped take are set; the activity
// card names the take's meeting, else the detected one, else the call; the card's buttons record, ask for the
// screen, or open the meeting (dropping an interruption notice of that meeting).
#include "island/CallResponder.h"

#include "doubles/MemoryLibrary.h"
#include "doubles/ServiceFakes.h"
#include "island/IslandState.h"
#include "services/AppSettings.h"
#include "services/Navigation.h"

#include <gtest/gtest.h>

namespace {

// A responder over fakes, automatic takes off unless asked, with the stored meeting "event:r".
struct ResponderRig {
    // The body runs after all members are built, so the setting and the meeting arrive in an
    // already wired rig.
    explicit ResponderRig(bool autoRecord = false)
    {
        Settings s;
        s.autoRecordMeetings = autoRecord;
        settings.set(s);
        meeting = addMeeting(library, QStringLiteral("event:r"), QStringLiteral("Roadmap"));
    }

    // Declared first, so it is built before the fakes and destroyed after them. The order of all
    // these members matters: each one may refer only to those above it.
    ScopedVirtualTime time;
    FakeCallDetector calls;
    FakeCapture capture;
    // Has to stand before library, which dereferences it while the rig is being built.
    std::unique_ptr<StoreLibrary> owned = memoryLibrary();
    StoreLibrary& library = *owned;
    FakeCalendar calendar;
    FakeSummaries summaries;
    AppSettings settings{{}};
    FakePermissions permissions;
    Navigation navigation;
    IslandState island{IslandState::Inputs{.calls = &calls, .capture = &capture, .library = &library, .settings = &settings}};
    // Comes after everything it refers to and is therefore destroyed before any of it.
    CallResponder responder{{calls, capture, library, calendar, summaries, settings, permissions, navigation, island}};
    Meeting* meeting = nullptr;
};

// Carries no link, unlike the Google Meet calls below, so tests that need a meeting for it name
// one through setDetectedMeeting().
const DetectedCall kResponderCall{QStringLiteral("Zoom"), QString(), QStringLiteral("us.zoom.xos")};

} // namespace

TEST(CallResponderTest, EveryTakeStartBelongsToTheCallDetectedNowUnlessACaptureIsBusy)
{
    ResponderRig rig;
    // callChanged() is not called here, so the take can only get its call from what the detector
    // reports at the moment of the start.
    rig.calls.setCurrent(kResponderCall);
    rig.responder.startRecording(rig.meeting, false, false);
    EXPECT_EQ(rig.capture.starts, 1);
    EXPECT_EQ(rig.capture.session().call(), kResponderCall) << "the call's end stops this take";

    // The first start left its call on the session. Clearing it makes the next check meaningful:
    // if a busy start tied the call, it would show up here again.
    rig.capture.session().setCall(std::nullopt);
    rig.capture.setState(CaptureState::recording());
    rig.responder.startRecording(nullptr, false, false);
    EXPECT_EQ(rig.capture.starts, 2) << "the capture answers a second start itself";
    EXPECT_EQ(rig.capture.session().call(), std::nullopt) << "a running take keeps the call it had";

    // The island's live notes and its stop button reach the same entries.
    rig.capture.setState(CaptureState::idle());
    // Back in the idle state, so this start ties the call once more, which shows that the signal
    // goes through the same rule as startRecording().
    emit rig.island.liveNotesWanted();
    EXPECT_EQ(rig.capture.starts, 3);
    EXPECT_EQ(rig.capture.session().call(), kResponderCall);
    emit rig.island.stopRecordingWanted();
    EXPECT_EQ(rig.capture.stops, 1);
}

TEST(CallResponderTest, ACallsStartAndEndAreSentAfterWhatTheySet)
{
    struct Case {
        const char* name;
        bool autoRecord;
        // atStart is the whole state at the moment of the signal, afterStart only the count once
        // callChanged() has returned. For the automatic take they differ, starts:0 and then
        // starts:1, so listeners hear of the call before its take begins.
        QString atStart, afterStart; // "<detected key> <take's call> <recovery> starts:<n> stops:<n>"
    };
    const Case cases[] = {
        {"a Record notice", false, "link:abc-defg-hij free none starts:0 stops:0", "starts:0"},
        {"an automatic take", true, "link:abc-defg-hij free none starts:0 stops:0", "starts:1"},
    };
    const DetectedCall meet{QStringLiteral("Google Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"), {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponderRig rig(c.autoRecord);
        QStringList seen;
        // Reads the rig each time it is called, so used inside the slot it records what held when
        // the signal was sent, not what came later.
        const auto state = [&] {
            return QStringLiteral("%1 %2 %3 starts:%4 stops:%5")
                .arg(rig.responder.detectedMeeting() ? rig.responder.detectedMeeting()->key() : QStringLiteral("none"),
                     rig.capture.session().call() ? QStringLiteral("tied") : QStringLiteral("free"),
                     rig.capture.session().captureRecovery() ? QStringLiteral("shown") : QStringLiteral("none"))
                .arg(rig.capture.starts)
                .arg(rig.capture.stops);
        };
        QObject::connect(&rig.responder, &CallResponder::captureChanged, [&] { seen << state(); });
        // An old notice is put up on purpose; "none" in atStart then proves that it was cleared
        // before the signal.
        rig.capture.session().setCaptureRecovery(CaptureRecovery::startFailed(QStringLiteral("No screen.")));
        // The detector is changed before the responder is told, since a start takes its call from
        // the detector and not from the argument of callChanged().
        rig.calls.setCurrent(meet);
        rig.responder.callChanged(meet);
        EXPECT_EQ(seen, QStringList{c.atStart}) << "the detected meeting is set and the old recovery gone first";
        EXPECT_TRUE(state().endsWith(QStringLiteral(" ") + c.afterStart + QStringLiteral(" stops:0")));
        EXPECT_EQ(rig.island.meeting(), rig.responder.detectedMeeting());
        EXPECT_TRUE(rig.island.armedByCall());

        // Emptied so that the count of one below covers the end of the call alone.
        seen.clear();
        // Ties a take to the call, which is what lets the call's end stop it. After an automatic
        // take this is the second start, so the checks below look at the front and the back of the
        // text and pass over the number of starts.
        rig.responder.startRecording(nullptr, false, false);
        // The state is moved by hand so that the call's end finds a take running.
        rig.capture.setState(CaptureState::recording());
        rig.calls.setCurrent(std::nullopt);
        rig.responder.callChanged(std::nullopt);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].startsWith(QStringLiteral("none free none "))) << seen[0].toStdString();
        EXPECT_TRUE(seen[0].endsWith(QStringLiteral(" stops:1"))) << "the take started for the call stopped first";
        // The key is kept although the detected meeting is already cleared, so the island can
        // still tell which meeting the ended call belonged to.
        EXPECT_EQ(rig.island.endedCallMeetingKey(), QStringLiteral("link:abc-defg-hij"));
        EXPECT_FALSE(rig.island.armedByCall());
    }
}

TEST(CallResponderTest, TheCardNamesTheTakesMeetingElseTheDetectedOneElseTheCall)
{
    struct Case {
        const char* name;
        // These say which names are known, not whether a take runs; the state is recording in each
        // row. Every row drops the strongest name of the row before, so the next one has to step
        // in.
        bool recording, detected, call;
        QString detail;
    };
    const Case cases[] = {
        {"the take's meeting", true, true, true, "0:07 · Roadmap"},
        {"the detected meeting", false, true, true, "0:07 · Standup"},
        {"the call alone", false, false, true, "0:07 · Zoom call"},
        {"nothing known", false, false, false, "0:07 · Meeting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponderRig rig;
        Meeting* standup = addMeeting(rig.library, QStringLiteral("event:s"), QStringLiteral("Standup"));
        if (c.call)
            rig.calls.setCurrent(kResponderCall);
        // Set directly, because this call has no link that could lead to the Standup meeting.
        if (c.detected)
            rig.responder.setDetectedMeeting(standup);
        if (c.recording)
            rig.capture.session().setRecordingMeeting(rig.meeting);
        rig.capture.session().setRecordingElapsed(QStringLiteral("0:07"));
        rig.capture.setState(CaptureState::recording());
        const auto card = rig.responder.meetingActivity();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->phase, MeetingActivity::Phase::recording);
        EXPECT_EQ(card->detail, c.detail);
    }
    // A new rig that is never set to recording, so the card comes from the saved meeting alone.
    // Its detail is the bare title, without the elapsed time in front.
    ResponderRig saved;
    saved.capture.session().setJustSaved(saved.meeting);
    const auto card = saved.responder.meetingActivity();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->phase, MeetingActivity::Phase::saved);
    EXPECT_EQ(card->detail, QStringLiteral("Roadmap"));
}

TEST(CallResponderTest, TheCardsButtonRecordsAsksForTheScreenOrOpensTheMeeting)
{
    using A = MeetingActivity;
    struct Case {
        const char* name;
        A::Action action;
        std::optional<CaptureRecovery> recovery;
        int starts, screenRequests;
        QString opened; // the meeting open afterwards, "" for none
        // A notice goes only when its own meeting really opens. With event:r opened, a notice of
        // event:r is dropped and one of event:other stays; with event:gone the keys match but
        // nothing opens, so the notice stays as well.
        bool recoveryKept;
    };
    // The key says which meeting the notice belongs to, and that is what opening a meeting is
    // matched against.
    const auto interrupted = [](const char* key) { return CaptureRecovery::interrupted(QString::fromUtf8(key), QStringLiteral("Saved.")); };
    const std::vector<Case> cases = {
        {"record", A::Record{}, std::nullopt, 1, 0, "", false},
        {"retry", A::Retry{}, std::nullopt, 1, 0, "", false},
        {"allow the screen", A::AllowScreenRecording{}, std::nullopt, 0, 1, "", false},
        {"open its meeting", A::OpenMeeting{QStringLiteral("event:r"), WorkspaceTab::Recording}, interrupted("event:r"), 0, 0,
         "event:r", false},
        {"another meeting's notice stays", A::OpenMeeting{QStringLiteral("event:r"), WorkspaceTab::Recording},
         interrupted("event:other"), 0, 0, "event:r", true},
        {"a meeting that is gone", A::OpenMeeting{QStringLiteral("event:gone"), WorkspaceTab::Recording}, interrupted("event:gone"),
         0, 0, "", true},
        {"the permission flow is not here", A::AllowMicrophone{}, std::nullopt, 0, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponderRig rig;
        rig.calls.setCurrent(kResponderCall);
        rig.capture.session().setCaptureRecovery(c.recovery);
        // One entry for all buttons. AllowMicrophone is passed in too, to show that it starts
        // nothing, asks for nothing and opens nothing here.
        rig.responder.perform(c.action);
        EXPECT_EQ(rig.capture.starts, c.starts);
        // Only Record and Retry start a take, and both must tie it to the current call just as
        // startRecording() does.
        if (c.starts)
            EXPECT_EQ(rig.capture.session().call(), kResponderCall);
        EXPECT_EQ(rig.permissions.screenRequests, c.screenRequests);
        Meeting* open = rig.navigation.currentMeeting();
        EXPECT_EQ(open ? open->key() : QString(), c.opened);
        if (open)
            EXPECT_EQ(rig.navigation.tab(), WorkspaceTab::Recording);
        EXPECT_EQ(rig.capture.session().captureRecovery().has_value(), c.recoveryKept);
    }
}

TEST(CallResponderTest, ACallsEndRetiresTheIslandAtOnceOnlyWhenNothingKeepsItUp)
{
    struct Case {
        const char* name;
        // One reason at a time for keeping the island up; the first row has none and is the only
        // one where it retires at once.
        bool busy, scriptOpen, otherMeeting;
        // The two agree in every row: an island that stays armed after the call does so with a
        // linger pending, not for good.
        bool armedAfter, lingers;
    };
    const Case cases[] = {
        {"nothing keeps it", false, false, false, false, false},
        {"a take not of the call goes on", true, false, false, true, true},
        {"the script is open", false, true, false, true, true},
        {"the island shows another meeting", false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponderRig rig;
        rig.meeting->setScript(QStringLiteral("Hello, and thanks for the time."));
        rig.calls.setCurrent(kResponderCall);
        // Named before the call is announced, so the start already finds the meeting the island is
        // to show.
        rig.responder.setDetectedMeeting(rig.meeting);
        rig.responder.callChanged(kResponderCall);
        EXPECT_EQ(rig.summaries.pauses, 1) << "a call pauses the model downloads";
        if (c.busy)
            rig.capture.setState(CaptureState::recording()); // its call is none: the call's end leaves it running
        // Panel and expansion are set together, so the script is both chosen and in view when the
        // call ends.
        if (c.scriptOpen) {
            rig.island.setPanel(IslandState::Panel::script);
            rig.island.setExpanded(true, false);
        }
        // The capture is not set to recording in this row, so the difference between event:o and
        // event:r is the only thing that keeps the island up.
        if (c.otherMeeting) {
            // A take of one meeting while the island shows another.
            rig.capture.session().setRecordingMeeting(addMeeting(rig.library, QStringLiteral("event:o"), QStringLiteral("Other")));
        }
        rig.calls.setCurrent(std::nullopt);
        rig.responder.callChanged(std::nullopt);
        EXPECT_EQ(rig.island.armed(), c.armedAfter);
        EXPECT_EQ(rig.island.lingerPending(), c.lingers);
        // No take here was started through the responder, so none is tied to the call and its end
        // must stop nothing, not even the running take of the busy row.
        EXPECT_EQ(rig.capture.stops, 0);
        EXPECT_EQ(rig.summaries.continues, 1) << "the model setup goes on either way";
    }
}

TEST(CallResponderTest, TheEndedCallIsTheTakesMeetingElseTheIslandsElseTheDetectedOne)
{
    struct Case {
        const char* name;
        // Three different meetings can be known at once: event:t from the take, event:r from the
        // island and event:d from detection. Each row removes the strongest one left, so the
        // expected key moves down the order.
        bool take, armed, detected;
        // With nothing known the island keeps no key at all, which is not the same as an empty
        // one.
        std::optional<QString> ended;
    };
    const Case cases[] = {
        {"the take's meeting", true, true, true, QStringLiteral("event:t")},
        {"the island's meeting", false, true, true, QStringLiteral("event:r")},
        {"the detected meeting", false, false, true, QStringLiteral("event:d")},
        {"none", false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponderRig rig;
        if (c.take)
            rig.capture.session().setRecordingMeeting(addMeeting(rig.library, QStringLiteral("event:t"), QStringLiteral("Take")));
        if (c.armed)
            rig.island.arm(rig.meeting, true);
        if (c.detected)
            rig.responder.setDetectedMeeting(addMeeting(rig.library, QStringLiteral("event:d"), QStringLiteral("Detected")));
        // No call was announced before, so the ended meeting has to be worked out from what the
        // session, the island and the responder hold at this moment.
        rig.responder.callChanged(std::nullopt);
        EXPECT_EQ(rig.island.endedCallMeetingKey(), c.ended);
        // Detection is cleared in every row, including those where another meeting was chosen as
        // the ended one.
        EXPECT_EQ(rig.responder.detectedMeeting(), nullptr);
    }
}

TEST(CallResponderTest, ACallOfAMeetingWithoutAScriptOpensTheNotes)
{
    const DetectedCall meet{QStringLiteral("Google Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"), {}};
    for (const bool withScript : {false, true}) {
        SCOPED_TRACE(withScript ? "with a script" : "without a script");
        ResponderRig rig;
        // Stored under the address the call carries, so the responder can find this meeting by the
        // link instead of making a new one.
        Meeting* linked = rig.library.meetingStore()->record(meet.meetingAddress, QStringLiteral("Design review"), MeetingSource::panel);
        // The script has to be there before the call is announced, because that is when the panel
        // is chosen.
        if (withScript)
            linked->setScript(QStringLiteral("Opening lines."));
        rig.calls.setCurrent(meet);
        rig.responder.callChanged(meet);
        // Stops here on a mismatch, since the panel says nothing about the script if the island
        // shows some other meeting.
        ASSERT_EQ(rig.island.meeting(), linked);
        EXPECT_EQ(rig.island.panel(), withScript ? IslandState::Panel::script : IslandState::Panel::notes);
    }
}
