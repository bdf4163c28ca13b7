// What follows a filed take and a redone transcript: the model setup goes on, a take with a transcript is owed
// its summary, its speakers are found and then its summary starts, and the index is brought up to date; the
// Whisper model is suggested 3 s later while none is ready or coming and no capture runs; a wish for a speech
// model is passed on once, and its arrival writes the waiting takes; a redone transcript is indexed at once and
// summarised again, or queued while summaries are not ready.
#include "services/TakeFollowUp.h"

#include "doubles/MemoryLibrary.h"
#include "doubles/ServiceFakes.h"
#include "platform/PowerSource.h"
#include "platform/UserDefaults.h"
#include "services/ModelSetup.h"
#include "services/SearchUpkeep.h"
#include "speakers/SpeakerNaming.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// What the follow-up asked of the summaries, in order.
struct FollowUpSummaries final : SummaryServicing {
    // Runs the callback but writes nothing down, so a status refresh does not appear in the
    // expected lists.
    void refreshModelStatus(std::function<void()> done) override { done(); }
    void continueModelSetup() override { asked << QStringLiteral("continueModelSetup"); }
    // The call is noted before the callback runs, so whatever the follow-up asks from inside the
    // callback comes later in the list. The callback runs at once, which lets the tests read the
    // list without an event loop.
    void refreshAvailability(std::function<void()> done) override
    {
        asked << QStringLiteral("refreshAvailability");
        done();
    }
    void resumePendingSummaries() override {}
    void openMailComposer(const QString&, const QString&, const QString&) override {}
    void queueSummary(const QString& key) override { asked << QStringLiteral("queue ") + key; }
    void takeFiled(Meeting* meeting) override { asked << QStringLiteral("filed ") + (meeting ? meeting->key() : QStringLiteral("none")); }
    // Writes the flags out as words, so a wrong flag shows up in the comparison: "event:t" with
    // announce set and recap not set becomes "summarize event:t announced".
    void summarize(Meeting* meeting, bool announce, bool recap) override
    {
        asked << QStringLiteral("summarize %1%2%3").arg(meeting->key(), announce ? QStringLiteral(" announced") : QString(),
                                                      recap ? QStringLiteral(" recap") : QString());
    }
    [[nodiscard]] SummaryAvailability availability() const override { return available; }
    [[nodiscard]] ModelSetup* modelSetup() const override { return setup; }
    // Summaries start out not ready. The test of redone transcripts sets this for each case to
    // choose between summarising at once and queuing.
    SummaryAvailability available = SummaryAvailability::needsDownload();
    ModelSetup* setup = nullptr;
    QStringList asked;
};

// Gives no battery reading, so the tests do not depend on the power state of the machine they run
// on.
struct FollowUpNoPower final : PowerSource {
    [[nodiscard]] std::optional<BatteryReading> read() const override { return std::nullopt; }
};

// A follow-up over an in-memory library with "event:t" (a transcript, no movie: its speakers are not looked for)
// and "event:n" (no transcript), and a model setup that has no Whisper model unless `whisperReady`.
struct FollowUpRig {
    explicit FollowUpRig(bool whisperReady = false, bool withSetup = true)
    {
        addMeeting(*library, QStringLiteral("event:t"), QStringLiteral("Take"))->setTranscriptFilename(QStringLiteral("t.json"));
        addMeeting(*library, QStringLiteral("event:n"), QStringLiteral("Notes"));
        // Without a setup the summaries hand out a null pointer, and the follow-up has to cope
        // with that when it comes to suggest a model.
        if (withSetup) {
            ModelSetup::Hooks hooks{.previewMode = true, .defaults = &defaults, .power = &power};
            hooks.whisperInstalled = [whisperReady] { return whisperReady; };
            hooks.whisperPreparedKey = [] { return QStringLiteral("whisper.prepared"); };
            // The prepared mark is set in both variants and before the setup is made. Whether
            // Whisper counts as ready then depends on the installed hook alone, that is on
            // `whisperReady`.
            defaults.setValue(QStringLiteral("whisper.prepared"), true);
            setup = std::make_unique<ModelSetup>(std::move(hooks));
            summaries.setup = setup.get();
        }
        SpeakerNaming::Options naming;
        naming.store = library->meetingStore();
        naming.defaults = &defaults;
        speakers = std::make_unique<SpeakerNaming>(std::move(naming));
        upkeep = std::make_unique<SearchUpkeep>(SearchUpkeep::Services{search, capture, calls, *library});
        followUp = std::make_unique<TakeFollowUp>(TakeFollowUp::Services{*speakers, summaries, capture, *library, *upkeep});
        // The tests emit the capture's signals straight after making the rig, so the follow-up has
        // to be started here.
        followUp->start();
    }
    // Hands out the list and empties it in one step, so a second call in the same test would see
    // only what was asked since.
    QStringList asked() { return std::exchange(summaries.asked, {}); }

    // Members are destroyed from the bottom up. The follow-up goes first, while the services it
    // was given still exist, and the virtual time goes last, after the objects that use it.
    ScopedVirtualTime time;
    MemoryUserDefaults defaults;
    FollowUpNoPower power;
    FollowUpSummaries summaries;
    FakeSearch search;
    FakeCapture capture;
    FakeCallDetector calls;
    std::unique_ptr<StoreLibrary> library = memoryLibrary();
    std::unique_ptr<ModelSetup> setup;
    std::unique_ptr<SpeakerNaming> speakers;
    std::unique_ptr<SearchUpkeep> upkeep;
    std::unique_ptr<TakeFollowUp> followUp;
};

} // namespace

TEST(TakeFollowUpTest, AFiledTakeGoesOnWithTheModelSetupItsSpeakersThenItsSummaryAndTheIndex)
{
    struct Case {
        const char* name;
        QString key;
        QStringList asked;
    };
    // The order within a list matters. "queue" before "filed" means the summary is already noted
    // as owed while the speakers are looked for, so it is not lost if that step does not finish. A
    // take without a transcript and a key with no meeting still move the model setup on, but ask
    // for no summary.
    const std::vector<Case> cases = {
        {"a take with a transcript", "event:t",
         {"continueModelSetup", "queue event:t", "refreshAvailability", "filed event:t"}},
        {"a take without one", "event:n", {"continueModelSetup"}},
        {"a meeting that is gone", "event:gone", {"continueModelSetup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowUpRig rig;
        emit rig.capture.takeFiled(c.key);
        EXPECT_EQ(rig.asked(), c.asked) << "owed before its speakers are looked for, summarised after";
        EXPECT_EQ(rig.search.refreshes, 0);
        // Before this step the count is 0, so the index is not touched at once. After the full
        // pause it is refreshed once in all three cases, even for the meeting that is gone.
        rig.time.clock.advance(SearchUpkeep::changePauseMs);
        EXPECT_EQ(rig.search.refreshes, 1) << "the index follows after the pause that gathers edits";
    }
}

TEST(TakeFollowUpTest, WhisperIsSuggestedThreeSecondsAfterAFiledTakeWhileNoneIsReadyAndNoCaptureRuns)
{
    struct Case {
        const char* name;
        bool whisperReady, withSetup, captureBusyLater;
        int suggestions;
    };
    // The rows change one condition at a time from the first, which is the one that leads to a
    // suggestion.
    const Case cases[] = {
        {"no Whisper model", false, true, false, 1},
        {"a Whisper model is ready", true, true, false, 0},
        {"a take runs by then", false, true, true, 0},
        {"no model setup", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowUpRig rig(c.whisperReady, c.withSetup);
        // The spy must exist before the signal is sent, or an early suggestion would be missed and
        // the check for 0 would mean nothing.
        QSignalSpy suggested(rig.followUp.get(), &TakeFollowUp::speechModelSuggested);
        emit rig.capture.takeFiled(QStringLiteral("event:n"));
        rig.time.clock.advance(TakeFollowUp::speechModelSuggestionMs - 1);
        EXPECT_EQ(suggested.count(), 0);
        // The capture turns busy in the last millisecond, after the take was filed while idle.
        // With no suggestion then, the condition is shown to be tested when the time is up and not
        // when the wait begins.
        if (c.captureBusyLater)
            rig.capture.setState(CaptureState::recording());
        rig.time.clock.advance(1);
        EXPECT_EQ(suggested.count(), c.suggestions);
    }
}

TEST(TakeFollowUpTest, ASpeechModelIsAskedForOnceAndItsArrivalWritesTheWaitingTakes)
{
    FollowUpRig rig;
    LogCapture log;
    // Counts log lines, since the set of requested models looks the same after one request and
    // after two.
    const auto requests = [&] { return int(log.messages().filter(QStringLiteral("whisper requested")).size()); };
    emit rig.capture.speechModelWanted();
    EXPECT_TRUE(rig.setup->requestedModels().count(OnDeviceModel::whisper));
    emit rig.capture.speechModelWanted();
    EXPECT_EQ(requests(), 1) << "a model already asked for is not asked for again";

    // The signal only says that something about the models changed. The follow-up must look
    // whether Whisper is really ready before it has the waiting takes written.
    emit rig.setup->modelsChanged();
    EXPECT_EQ(rig.capture.waitingTranscriptions, 0) << "no model yet";
    // A second rig is needed because readiness is fixed when a rig is made. Here the same signal
    // leads to one round of waiting transcriptions.
    FollowUpRig ready(true);
    emit ready.setup->modelsChanged();
    EXPECT_EQ(ready.capture.waitingTranscriptions, 1);
    emit ready.capture.speechModelWanted();
    EXPECT_FALSE(ready.setup->requestedModels().count(OnDeviceModel::whisper)) << "a ready model is not downloaded";
}

TEST(TakeFollowUpTest, ARedoneTranscriptIsIndexedAtOnceAndSummarisedAgainOrQueued)
{
    struct Case {
        const char* name;
        SummaryAvailability available;
        QString key;
        QStringList asked;
    };
    // In each row the availability is refreshed first, and the choice is made on the answer. With
    // a meeting that is gone, neither a summary nor a queue entry follows, though summaries are
    // ready.
    const std::vector<Case> cases = {
        {"summaries ready", SummaryAvailability::ready(), "event:t", {"refreshAvailability", "summarize event:t announced"}},
        {"summaries not ready", SummaryAvailability::needsDownload(), "event:t", {"refreshAvailability", "queue event:t"}},
        {"a meeting that is gone", SummaryAvailability::ready(), "event:gone", {"refreshAvailability"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowUpRig rig;
        rig.summaries.available = c.available;
        // The clock is not moved after this, so the one refresh expected below cannot come from
        // the pause that a newly filed take waits for.
        emit rig.capture.transcriptRedone(c.key);
        EXPECT_EQ(rig.search.refreshes, 1) << "indexed at once";
        EXPECT_EQ(rig.asked(), c.asked);
    }
}
