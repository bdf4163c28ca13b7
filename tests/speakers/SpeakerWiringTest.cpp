// The application model's speaker wiring: the label-list refresh 20 s after start and every three hours while no
// take runs, the naming object's writes followed by the model (the transcript revision, the recordings, the
// index) and its view of the signed-in user, and the speaker naming self-checks.
#include "core/AppModel.h"
#include "base/TimeSource.h"
#include "devtools/SpeakerChecks.h"
#include "library/MeetingStore.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "doubles/FixtureAppModel.h"
#include "SpeakerLines.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(SpeakerWiringTest, LabelListsAreCheckedAfterLaunchAndEveryThreeHoursUnlessCapturing)
{
    VirtualTimeSource clock;
    TimeSource::setShared(&clock);
    {
        FixtureAppModel fx;
        // A service address nothing answers on: the request fails and only logs.
        fx.defaults.setValue(QStringLiteral("mivo.serviceBase"), QStringLiteral("http://127.0.0.1:9"));
        fx->start();
        const QString checked = QStringLiteral("meetLabels.checked");
        clock.advance(19'000);
        EXPECT_FALSE(fx.defaults.value(checked).isValid());
        fx.capture->setState(CaptureState::recording());
        clock.advance(1'000);
        EXPECT_FALSE(fx.defaults.value(checked).isValid()); // a take runs: skipped
        fx.capture->setState(CaptureState::idle());
        clock.advance(10'800'000);
        EXPECT_TRUE(fx.defaults.value(checked).isValid());
        fx->stop();
    }
    TimeSource::setShared(nullptr);
}

TEST(SpeakerWiringTest, TheSpeakerNamingChecksHold)
{
    // A failing check ends the process with status 1, which fails this test.
    SpeakerChecks::run();
    SUCCEED();
}

TEST(SpeakerWiringTest, TheModelCanDiariseAndStartsWithNothingBeingFound)
{
    FixtureAppModel fx;
    EXPECT_TRUE(fx->speakers().modelsReady());
    EXPECT_TRUE(fx->speakers().finding().isEmpty());
    EXPECT_FALSE(fx->speakers().watcher().watching());
    EXPECT_EQ(fx->property("speakers").value<SpeakerNaming*>(), &fx->speakers()) << "views reach it as a property";
}

TEST(SpeakerWiringTest, TheModelFollowsWhatTheNamingWritesAndTellsItWhoTheUserIs)
{
    FixtureAppModel fx;
    Meeting* m = fx.addMeeting(QStringLiteral("call:W1"), QStringLiteral("Review"));
    m->setTranscriptFilename(QStringLiteral("take.json"));
    const QString path = fx.store->mediaDirectory() + QStringLiteral("/take.json");
    ASSERT_TRUE(TranscriptFile::write(path, {SpeakerTest::them(1, QStringLiteral("Hello")), SpeakerTest::them(4, QStringLiteral("Bye"))}).written);
    fx->googleAccount().setAccount(GoogleAccount{QStringLiteral("rebecca@example.com"), QStringLiteral("Rebecca Walsh"), std::nullopt});
    const int revision = fx->transcriptRevision();
    const int refreshes = fx.search->refreshes;
    fx.trace->calls.clear();

    const TranscriptLine first = fx->speakers().transcript(*m).at(0);
    fx->speakers().renameSpeaker(*m, first, QStringLiteral("Rebecca"), false);
    EXPECT_EQ(TranscriptFile::read(path).at(0).who, QStringLiteral("You")) << "the signed-in user's name is written as You";
    EXPECT_EQ(fx->transcriptRevision(), revision + 1);
    EXPECT_EQ(fx.search->refreshes, refreshes + 1);
    EXPECT_FALSE(fx.search->lastDownload);
    EXPECT_TRUE(fx.trace->calls.contains(QStringLiteral("model.reloadRecordings")));
}
