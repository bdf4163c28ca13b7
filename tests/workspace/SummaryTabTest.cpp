// The Summary tab's six states, each reached the way the application reaches it: the summary queue (with a
// scripted engine) queues, fails and stores; the capture records the meeting; real transcript files are short or
// long enough. The tab only reads that state.
#include "QueueApp.h"
#include "WorkspaceFixture.h"

#include "library/MeetingStore.h"
#include "library/TranscriptLine.h"
#include "workspace/TranscriptWait.h"
#include "workspace/WorkspacePage.h"

#include <gtest/gtest.h>

namespace {

const QString kSummary = QStringLiteral(
    R"({"overview":"We planned the spring hiring.","keyPoints":["Two roles"],"actionItems":[{"task":"Send the plan","owner":"you"}],"nextStep":"Meet Friday"})");

struct TabFixture : QueueApp {
    Meeting* meeting = nullptr;

    TabFixture() : QueueApp(false)
    {
        meeting = app->addMeeting(QStringLiteral("event:sum"), QStringLiteral("Hiring plan"));
        model().navigation().openMeeting(meeting, WorkspaceTab::Summary);
    }
    void transcript(int words)
    {
        TranscriptLine line;
        line.speaker = TranscriptLine::Speaker::them;
        line.text = QStringLiteral("word ").repeated(words).trimmed();
        const QString name = TranscriptFile::newFileName();
        ASSERT_TRUE(TranscriptFile::write(app->store->mediaDirectory() + QLatin1Char('/') + name, {line}).written);
        meeting->setTranscriptFilename(name);
        app->store->save();
    }
    QString state() { return page()->summaryState(); }
};

} // namespace

TEST(SummaryTab, TheSixStatesInTheOrderAMeetingMeetsThem)
{
    TabFixture f;
    EXPECT_EQ(f.state(), QStringLiteral("none"));

    // During the recording of this meeting, whatever the transcript.
    f.app->capture->session().setRecordingMeeting(f.meeting);
    f.app->capture->setState(CaptureState::paused());
    EXPECT_EQ(f.state(), QStringLiteral("inCall"));
    f.app->capture->setState(CaptureState::failed(QStringLiteral("The screen stream ended.")));
    EXPECT_EQ(f.state(), QStringLiteral("none")) << "a failed capture is not a call";
    f.app->capture->setState(CaptureState::idle());
    f.app->capture->session().setRecordingMeeting(nullptr);

    // Exactly 40 words is too short (the queue skips it too); 41 waits for its summary.
    f.transcript(40);
    EXPECT_EQ(f.state(), QStringLiteral("tooShort"));
    EXPECT_EQ(f.page()->spokenText().split(QLatin1Char(' ')).size(), 40);
    f.page()->summarise();
    EXPECT_EQ(f.state(), QStringLiteral("tooShort")) << "the queue leaves a short transcript alone";
    f.transcript(41);
    EXPECT_EQ(f.state(), QStringLiteral("waiting"));
    EXPECT_EQ(f.page()->summaryAction(), QStringLiteral("ready"));
    EXPECT_EQ(f.page()->summariseTitle(), QStringLiteral("Summarise"));

    // Summarising at once; the engine fails: the error card and "Try again".
    f.page()->summarise();
    EXPECT_EQ(f.state(), QStringLiteral("summarising"));
    EXPECT_TRUE(f.page()->skeletonLabel().startsWith(QStringLiteral("Summarising on this computer")) ||
                f.page()->skeletonLabel().startsWith(QStringLiteral("Writing")))
        << f.page()->skeletonLabel().toStdString();
    ASSERT_TRUE(spinUntil([&] { return f.state() == QStringLiteral("waiting"); }, 30000));
    EXPECT_FALSE(f.page()->summaryError().isEmpty());
    EXPECT_EQ(f.page()->summariseTitle(), QStringLiteral("Try again"));

    // Again, and this time the summary is stored: the block, the follow-up card and "Summarise again".
    f.replies = {kSummary, QStringLiteral("hiring")};
    f.page()->summarise();
    EXPECT_EQ(f.state(), QStringLiteral("summarising"));
    ASSERT_TRUE(spinUntil([&] { return f.state() == QStringLiteral("summary"); }, 30000));
    WorkspacePage* page = f.page();
    EXPECT_EQ(page->summaryOverview(), QStringLiteral("We planned the spring hiring."));
    ASSERT_EQ(page->actionItems().size(), 1);
    EXPECT_EQ(page->actionItems().front().toMap().value(QStringLiteral("owner")).toString(), QStringLiteral("You"));
    EXPECT_TRUE(page->hasFollowUp());
    EXPECT_TRUE(page->canSummariseAgain());
    EXPECT_TRUE(page->summaryError().isEmpty()) << "a new run clears the old failure";
}

// While the model downloads the error card stays above the progress; a requested model that waits says why.
TEST(SummaryTab, WhatCanBeDoneNowFollowsTheModel)
{
    TabFixture f;
    f.transcript(60);
    ModelSetup* setup = f.queue->modelSetup();
    ASSERT_NE(setup, nullptr);
    setup->setRequestedModels({OnDeviceModel::summaries});
    Workspace& workspace = *(*f.app)->workspace();
    Workspace::Inputs in = workspace.inputs();
    // The application's own model setup, with the availability the summary service reports while it downloads or
    // cannot run (its own states).
    QStringList calls;
    PageQueue queue(calls);
    queue.setup = setup;
    queue.ready = SummaryAvailability::downloading(0.427);
    in.summaries = &queue;
    workspace.attach(in);
    EXPECT_EQ(f.page()->summaryAction(), QStringLiteral("downloading"));
    EXPECT_EQ(f.page()->summaryDownloadLine(), QStringLiteral("Getting summaries ready \u00B7 42%"));
    queue.ready = SummaryAvailability::needsDownload();
    EXPECT_EQ(f.page()->summaryAction(), QStringLiteral("modelRow")) << "no wait: the model row offers the download";
    f.app->calls->setCurrent(DetectedCall{QStringLiteral("Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"), {}});
    ASSERT_TRUE(setup->modelWait().has_value());
    EXPECT_EQ(f.page()->summaryAction(), QStringLiteral("waiting"));
    EXPECT_EQ(f.page()->summaryWaitLine(), QStringLiteral("Getting summaries ready \u00B7 waiting until your call ends"));
}

// A take recorded before a speech model was on this computer: both tabs say its transcript is written once
// Whisper is here, and how far Whisper is; the download is the action while there is one to press. A written
// transcript ends it.
TEST(SummaryTab, ATakeWaitingForTheSpeechModelSaysWhyAndHowToGetIt)
{
    TabFixture f;
    f.meeting->setVideoFilename(QStringLiteral("take.mov"));
    f.app->store->save();
    EXPECT_EQ(f.page()->summaryNoneDetail(), QStringLiteral("A saved transcript is needed to summarise this meeting."));
    EXPECT_TRUE(f.page()->transcriptWaitTitle().isEmpty());

    f.app->capture->setWaiting({f.meeting->key()});
    EXPECT_EQ(f.state(), QStringLiteral("none"));
    ASSERT_FALSE(f.page()->transcriptWaitTitle().isEmpty());
    EXPECT_TRUE(f.page()->summaryNoneDetail().startsWith(f.page()->transcriptWaitDetail()));
    EXPECT_TRUE(f.page()->summaryNoneDetail().endsWith(QStringLiteral("The summary follows the transcript.")));

    f.transcript(60);
    EXPECT_TRUE(f.page()->transcriptWaitTitle().isEmpty()) << "a written transcript waits no more";
    EXPECT_EQ(f.state(), QStringLiteral("waiting"));
}

TEST(TranscriptWait, SaysHowFarWhisperIs)
{
    struct Case {
        const char* name;
        ModelRowState whisper;
        const char* detailHas;
        QString action;
    };
    const Case cases[] = {
        {"not downloaded", ModelRowState::download(), "Download Whisper", QStringLiteral("Download Whisper")},
        {"downloading", ModelRowState::downloading(0.42), "Whisper is downloading (42 %).", QString()},
        {"held back", ModelRowState::waiting(QStringLiteral("Waiting for internet")), "Waiting for internet", QString()},
        {"failed", ModelRowState::unavailable(QStringLiteral("The download stopped")), "The download stopped",
         QStringLiteral("Try again")},
        {"ready", ModelRowState::ready(QStringLiteral("Ready")), "Whisper is ready", QString()},
    };
    EXPECT_FALSE(transcriptWait(false, ModelRowState::download()).has_value()) << "a take that does not wait";
    for (const Case& c : cases) {
        const std::optional<TranscriptWait> w = transcriptWait(true, c.whisper);
        ASSERT_TRUE(w.has_value()) << c.name;
        EXPECT_TRUE(w->detail.contains(QString::fromUtf8(c.detailHas))) << c.name << ": " << w->detail.toStdString();
        EXPECT_EQ(w->action, c.action) << c.name;
        EXPECT_FALSE(w->title.isEmpty()) << c.name;
    }
}
