// The preview fixtures: what the renders and the self-checks count on finding in the sample library.
#include "base/TimeSource.h"
#include "services/ModelSetup.h"
#include "devtools/CheckRunner.h"
#include "devtools/IslandPreviews.h"
#include "devtools/PreviewFixtures.h"
#include "devtools/SampleContent.h"
#include "devtools/SchedulerPreviews.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "window/CalendarFeed.h"
#include "window/SchedulerView.h"
#include "window/WindowModel.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace PreviewRenderer;

namespace {
QStringList emailsOf(const Meeting* m)
{
    QStringList list;
    for (const Person* p : m->people())
        list << p->email();
    return list;
}
} // namespace

TEST(Fixtures, PopulatedFilesSevenResourcesInOrderAndThePeopleOfTwoRecordings)
{
    auto f = populated();
    MeetingStore* store = f->model->store().meetingStore();
    ASSERT_NE(store, nullptr);
    Meeting* ws = store->existingWorkspace(*f->feed->nextMeeting());
    ASSERT_NE(ws, nullptr);
    auto resources = ws->resources();
    std::sort(resources.begin(), resources.end(), [](Resource* a, Resource* b) { return a->order() < b->order(); });
    ASSERT_EQ(resources.size(), 7u);
    EXPECT_EQ(resources[0]->name(), QStringLiteral("onboarding-flow.png"));
    EXPECT_EQ(resources[4]->kind(), Resource::Kind::video);
    EXPECT_TRUE(resources[5]->isLink() && resources[6]->isLink());
    EXPECT_EQ(resources[6]->order(), 6);
    EXPECT_FALSE(ws->videoFilename().has_value());

    EXPECT_EQ(emailsOf(store->fetch(QStringLiteral("event:onboarding"))), QStringList{people()[1].email});
    EXPECT_EQ(emailsOf(store->fetch(QStringLiteral("event:kickoff"))), (QStringList{people()[2].email, people()[3].email}));
    EXPECT_TRUE(emailsOf(store->fetch(QStringLiteral("event:research"))).isEmpty());

    // Every read of the sample resources makes new objects.
    auto a = sampleResources();
    auto b = sampleResources();
    QSet<QUuid> ids;
    for (const auto* list : {&a, &b})
        for (const auto& r : *list)
            ids.insert(r->id());
    EXPECT_EQ(ids.size(), 14);
}

TEST(Fixtures, HistoryAddsTwoSummarisedMeetingsOfTheSeriesEachTime)
{
    auto f = populated();
    MeetingStore* store = f->model->store().meetingStore();
    withHistory(*f);
    Meeting* ws = store->existingWorkspace(*f->feed->nextMeeting());
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(emailsOf(ws), QStringList{people()[1].email});
    auto earlier = store->previousMeetings(emailsOf(ws), ws, 10);
    ASSERT_EQ(earlier.size(), 2u);
    EXPECT_EQ(earlier[0]->title(), QStringLiteral("Design Review"));
    EXPECT_EQ(earlier[0]->url(), ws->url());
    const auto newest = MeetingSummary::decode(earlier[0]->summaryJSON().value_or(QString()).toUtf8());
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(*newest, sampleSummary());
    const auto oldest = MeetingSummary::decode(earlier[1]->summaryJSON().value_or(QString()).toUtf8());
    ASSERT_TRUE(oldest.has_value());
    EXPECT_EQ(oldest->overview, QStringLiteral("First look at the onboarding redesign."));
    ASSERT_EQ(oldest->actionItems.size(), 2u);
    EXPECT_EQ(oldest->actionItems[1].owner, people()[1].name->section(QLatin1Char(' '), 0, 0));

    withHistory(*f);
    EXPECT_EQ(store->previousMeetings(emailsOf(ws), ws, 10).size(), 4u);
}

TEST(Fixtures, WorkspaceSchedulingAndRecordingStates)
{
    auto f = populated();
    withWorkspace(*f, WorkspaceTab::Summary);
    ASSERT_NE(f->model->navigation().currentMeeting(), nullptr);
    EXPECT_EQ(f->model->navigation().currentMeeting()->key(), QStringLiteral("event:design-review"));
    EXPECT_EQ(f->model->navigation().tab(), WorkspaceTab::Summary);

    auto bare = base();
    withWorkspace(*bare, WorkspaceTab::Summary);
    EXPECT_EQ(bare->model->navigation().currentMeeting(), nullptr);
    EXPECT_EQ(bare->model->navigation().tab(), WorkspaceTab::Summary);

    auto free = scheduling(true);
    auto clash = scheduling(false);
    std::unique_ptr<SchedulerView> freeSheet(schedulingView(*free, false));
    std::unique_ptr<SchedulerView> clashSheet(schedulingView(*clash, true));
    EXPECT_TRUE(freeSheet->clashID().isEmpty()) << "11:30 tomorrow is free";
    EXPECT_FALSE(clashSheet->clashID().isEmpty()) << "14:30 tomorrow is over the design review";
    EXPECT_EQ(freeSheet->minute(), 690);
    EXPECT_EQ(clashSheet->minute(), 870);
    EXPECT_TRUE(free->model->settings().use24HourTime);
    EXPECT_FALSE(clash->model->settings().use24HourTime);
    EXPECT_EQ(clashSheet->duration(), 30);

    auto rec = recording();
    EXPECT_EQ(rec->model->captureSession()->recordingElapsed(), QStringLiteral("12:47"));
    EXPECT_DOUBLE_EQ(rec->model->capture().elapsed(), 767);
}

TEST(Fixtures, TheSampleTranscriptAlternatesFromTheOtherSide)
{
    const auto& lines = sampleTranscript();
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].speaker, i % 2 == 0 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me);
        EXPECT_TRUE(lines[i].isFinal);
    }
    EXPECT_EQ(lines.back().start, 26);
    EXPECT_EQ(sampleSummary().keyPoints.size(), 4);
    EXPECT_TRUE(sampleSummary().overview.startsWith(people()[1].name->section(QLatin1Char(' '), 0, 0)));
}

TEST(Fixtures, ModelStatesReachHomesCardsAndThePanel)
{
    MeetingStore::previewMode = true;
    // As the preview run leaves it: the speech assets not read, nothing installed.
    auto plain = populated();
    EXPECT_EQ(plain->windowModel->transcriptChoices()->count(), 0);
    EXPECT_EQ(plain->windowModel->gettingStarted()->count(), 3) << "Whisper, summaries and smart search are still to get";
    EXPECT_EQ(plain->windowModel->panelWarnings()->count(), 0);

    // Speech assets to download and neither speech model ready: Whisper is offered (this desktop has no speech
    // model of its own to offer beside it), and the panel warns.
    auto choice = populated();
    setModelState(*choice, SpeechAssets::downloadable, std::nullopt, {}, true);
    ASSERT_EQ(choice->windowModel->transcriptChoices()->count(), 1);
    EXPECT_EQ(choice->windowModel->transcriptChoices()->rows()[0].model, QStringLiteral("whisper"));
    ASSERT_EQ(choice->windowModel->panelWarnings()->count(), 1);
    EXPECT_EQ(choice->windowModel->panelWarnings()->rows()[0].title, QStringLiteral("No transcripts yet"));

    // Offline with the summary model asked for: its row waits for the network and offers Cancel.
    auto offline = populated();
    setModelState(*offline, SpeechAssets::installed, ModelWait::offline(), {OnDeviceModel::summaries});
    const auto& rows = offline->windowModel->gettingStarted()->rows();
    const auto summaries = std::find_if(rows.begin(), rows.end(), [](const ModelRow& r) { return r.model == QStringLiteral("summaries"); });
    ASSERT_NE(summaries, rows.end());
    EXPECT_EQ(summaries->state, QStringLiteral("waiting"));
    EXPECT_EQ(summaries->stateText, QStringLiteral("Waiting for internet"));
    EXPECT_TRUE(summaries->cancellable);
}

TEST(HomeChecks, EveryRowHoldsAndTheGroupRunsAtItsStep)
{
    MeetingStore::previewMode = true;
    addHomeChecks();
    addHomeChecks(); // once only
    int found = 0;
    for (const CheckRunner::Group& group : CheckRunner::groups()) {
        if (group.name != QStringLiteral("home and calendar"))
            continue;
        ++found;
        EXPECT_EQ(group.step, 127);
        group.run(); // a row that does not hold ends the process
    }
    EXPECT_EQ(found, 1);
}

TEST(Fixtures, ColoursByTitleAreTheSameInEveryRunAndTheNextMeetingIsBlue)
{
    // Fixed values, so a hash that changes between runs (or machines) shows here as a different colour.
    auto fixture = populated();
    const CalendarFeed& feed = *fixture->feed;
    ASSERT_TRUE(feed.nextMeeting());
    EXPECT_EQ(feed.nextMeeting()->colorHex, 0x1BADF8u);
    const std::vector<std::pair<QString, uint32_t>> expected{
        {QStringLiteral("Standup"), 0xFF2968}, {QStringLiteral("Client call \u2014 Brightfold"), 0x63DA38},
        {QStringLiteral("1:1 with Theo"), 0xFF2968}, {QStringLiteral("Roadmap planning"), 0xFF9500}};
    ASSERT_EQ(feed.upcoming().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(feed.upcoming()[i].title, expected[i].first);
        EXPECT_EQ(feed.upcoming()[i].colorHex, expected[i].second) << expected[i].first.toStdString();
    }
    ASSERT_EQ(feed.invitations().size(), 1u);
    EXPECT_EQ(feed.invitations()[0].colorHex, 0x63DA38u);
}

TEST(Fixtures, TheBaseModelHasAWarmLinkAndWhisperIsTheFixturesToSay)
{
    auto fixture = base();
    EXPECT_TRUE(fixture->model->googleAccount().hasWarmLink());
    ModelSetup* setup = fixture->model->summaries().modelSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(setup->isReady(OnDeviceModel::whisper));
    *fixture->whisperReady = true;
    EXPECT_TRUE(setup->isReady(OnDeviceModel::whisper));
}

TEST(Fixtures, TheIslandReadsTheFeedsMeetingsSoItsJoinRuleSeesTheNextOne)
{
    // The base model's calendar holds nothing; the populated one's next meeting starts in 12 minutes.
    auto empty = base();
    EXPECT_TRUE(empty->model->calendar().upcomingMeetings().empty());
    auto fixture = populated();
    const std::vector<CalendarMeeting> ahead = fixture->model->calendar().upcomingMeetings();
    // The feed's next meeting once, with the day's other meetings, in order of their start.
    ASSERT_EQ(ahead.size(), fixture->feed->upcoming().size() + 1);
    EXPECT_EQ(std::count_if(ahead.begin(), ahead.end(), [](const CalendarMeeting& m) { return m.id == QStringLiteral("design-review"); }), 1);
    EXPECT_TRUE(std::is_sorted(ahead.begin(), ahead.end(), [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; }));
    expandedIsland(*fixture, false);
    const std::optional<CalendarMeeting> join = fixture->model->island().joinCall();
    ASSERT_TRUE(join.has_value());
    EXPECT_EQ(join->id, QStringLiteral("design-review"));
}

TEST(Fixtures, ASignInShowsAsUnderWayOnlyInAPreviewModel)
{
    auto fixture = populated();
    fixture->model->googleAccount().setAccount(std::nullopt);
    fixture->model->googleAccount().seedSigningInForPreview(true);
    EXPECT_TRUE(fixture->model->googleAccount().isSigningIn());
    EXPECT_FALSE(fixture->model->googleAccount().isSignedIn());
    fixture->model->googleAccount().seedSigningInForPreview(false);
    EXPECT_FALSE(fixture->model->googleAccount().isSigningIn());
}
