// The application model's speaker wiring: the label-list refresh 20 s after start and every three hours while no
// take runs, and the speaker naming self-checks.
#include "core/AppModel.h"
#include "base/TimeSource.h"
#include "devtools/SpeakerChecks.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "doubles/FixtureAppModel.h"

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
    EXPECT_TRUE(fx->speakerModelsReady());
    EXPECT_TRUE(fx->findingSpeakers().isEmpty());
    EXPECT_FALSE(fx->activeSpeakers().watching());
}
