// The rolling teleprompter's stage on virtual time: its speed, the roll and its end, steps forward and back, the
// wheel, the hand-back, the edge flags, a script shorter than the stage, and the stage following the island (its
// jumps, restarts, end and hold); the play button's looks and the pace bar.
#include "island/IslandState.h"
#include "island/PrompterStage.h"
#include "preferences/Settings.h"
#include "services/AppSettings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// A 200-point stage over 1000 points of content whose prompts start at 20, 254, 500 and 800: positions 0, 220,
// 466 and 766, the greatest offset 800.
void layOut(PrompterStage& stage, double height = 1000)
{
    // A prompt's position is its top less 34 points, not below zero: 254 gives 220, 500 gives 466,
    // 800 gives 766 and 20 gives 0. The greatest offset is the height less the stage, 1000 - 200 =
    // 800. The expected numbers in the tests below rest on these.
    stage.setStageHeight(200);
    stage.reportTops({{0, 20}, {1, 254}, {2, 500}, {3, 800}});
    stage.reportHeight(height);
}

std::unique_ptr<Meeting> scripted(const QString& script)
{
    // The caller keeps ownership. The island is armed with a raw pointer, so the test has to hold
    // the meeting for as long as it is used.
    auto m = std::make_unique<Meeting>(QStringLiteral("event:s"), QString(), QStringLiteral("S"), MeetingSource::panel);
    m->setScript(script);
    return m;
}

} // namespace

TEST(PrompterStage, SpeedFollowsTheTextSizeAndPace)
{
    struct Case { double size; PrompterPace pace; double speed; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The speed grows with the square of the size: 16.65 at 20 points gives 16.65 * (14 / 20)² =
    // 8.16 at 14 and 16.65 * (28 / 20)² = 32.63 at 28. Sizes outside 14 to 28 are held to that
    // range, so 10 counts as 14 and 40 as 28, and a size that is not a number also falls back to
    // 14.
    const Case cases[] = {
        {20, PrompterPace::slow, 8.76}, {20, PrompterPace::normal, 16.65}, {20, PrompterPace::fast, 24.53},
        {14, PrompterPace::slow, 4.29}, {14, PrompterPace::normal, 8.16}, {14, PrompterPace::fast, 12.02},
        {28, PrompterPace::slow, 17.17}, {28, PrompterPace::normal, 32.63}, {28, PrompterPace::fast, 48.09},
        {10, PrompterPace::normal, 8.16}, {40, PrompterPace::normal, 32.63}, {nan, PrompterPace::normal, 8.16},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PrompterStage::speedFor(c.size, c.pace), c.speed, 0.01) << c.size << " pt at " << rawValue(c.pace).toStdString();
    EXPECT_NEAR(PrompterStage::speedForPace(20, QStringLiteral("fast")), 24.53, 0.01);
}

TEST(PrompterStage, PlacesAtTheStartPromptRollsToTheEndOnTheClockAndReportsIt)
{
    ScopedVirtualTime time;
    PrompterStage stage;
    stage.setSpeed(20);
    stage.setStartPrompt(1);
    QSignalSpy shown(&stage, &PrompterStage::shown);
    QSignalSpy rolls(&stage, &PrompterStage::rollStarted);
    QSignalSpy ends(&stage, &PrompterStage::ended);
    // Asked to move before there is any layout, the stage has to remember the request and start by
    // itself once the tops and the height are in.
    stage.setMoving(true);
    EXPECT_TRUE(rolls.isEmpty()) << "nothing rolls before the content is measured";
    layOut(stage);
    ASSERT_TRUE(stage.placed());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0][0].toBool()) << "a roll starting further down fades in";
    ASSERT_EQ(rolls.size(), 1);
    // The signal carries the start, the goal and the seconds between them, so a view can run one
    // animation without further messages.
    EXPECT_DOUBLE_EQ(rolls[0][0].toDouble(), 220);
    EXPECT_DOUBLE_EQ(rolls[0][1].toDouble(), 800);
    EXPECT_DOUBLE_EQ(rolls[0][2].toDouble(), 580.0 / 20) << "one linear stretch to the end";
    EXPECT_TRUE(stage.edgeTop());
    EXPECT_TRUE(stage.edgeBottom());

    // At 20 points a second, 10 s add 200 to the start at 220. The whole 580 points take 29 s, so
    // the two advances that follow stop one millisecond short of the end and then reach it.
    time.clock.advance(10'000);
    EXPECT_NEAR(stage.liveOffset(), 420, 0.01) << "the place comes from the clock, not from frames";
    time.clock.advance(18'999);
    EXPECT_TRUE(ends.isEmpty());
    time.clock.advance(1);
    EXPECT_EQ(ends.size(), 1);
    EXPECT_FALSE(stage.rolling());
    EXPECT_DOUBLE_EQ(stage.offset(), 800);
    EXPECT_FALSE(stage.edgeBottom()) << "at the end nothing is cut below";
}

TEST(PrompterStage, TheTopFadeComesOnOnce14PointsHaveGonePast)
{
    ScopedVirtualTime time;
    PrompterStage stage;
    stage.setSpeed(10);
    layOut(stage);
    EXPECT_FALSE(stage.edgeTop());
    EXPECT_TRUE(stage.edgeBottom());
    stage.setMoving(true);
    EXPECT_FALSE(stage.edgeTop()) << "at the top nothing is cut yet";
    // At 10 points a second this is exactly 14 points, but the flag comes 0.05 s later, at 1450
    // ms. The next 60 ms pass that moment and bring the offset to 14.6.
    time.clock.advance(1'400);
    EXPECT_FALSE(stage.edgeTop());
    time.clock.advance(60);
    EXPECT_TRUE(stage.edgeTop()) << "reported 0.05 s after the content has moved 14 points";
    stage.setMoving(false);
    EXPECT_FALSE(stage.rolling());
    EXPECT_NEAR(stage.offset(), 14.6, 0.01) << "a freeze holds the content where it is";
}

TEST(PrompterStage, StepsForwardAndBackBetweenPrompts)
{
    struct Case { const char* name; double from; int step; double to; };
    // Going forward, a prompt up to 4 points ahead is taken as reached: from 217 the one at 220 is
    // 3 away, so the step goes on to 466. Going back, a prompt passed by 20 points is skipped and
    // one passed by 30 is returned to. Two back from 500 therefore lands on 466 first, 34 behind,
    // and then on 220.
    const Case cases[] = {
        {"forward from the top", 0, 1, 220},
        {"a prompt at most 4 points ahead counts as reached", 217, 1, 466},
        {"5 points ahead is not reached", 215, 1, 220},
        {"two forward", 0, 2, 466},
        {"past the last prompt: the end", 770, 1, 800},
        {"back from 20 points past a prompt: the one before", 240, -1, 0},
        {"back from 30 points past: that prompt's own start", 250, -1, 220},
        {"back before the first prompt: the top", 10, -1, 0},
        {"two back", 500, -2, 220},
        {"no step stays", 300, 0, 300},
    };
    for (const Case& c : cases) {
        // A new clock and stage for each row, so no glide or place carries over from the one
        // before.
        ScopedVirtualTime time;
        PrompterStage stage;
        layOut(stage);
        stage.move(c.from, false);
        stage.jumpPrompts(c.step);
        EXPECT_DOUBLE_EQ(stage.offset(), c.to) << c.name;
    }
}

TEST(PrompterStage, JumpsGlideUnlessMotionIsReducedAndResumeTheRollAfterTheGlide)
{
    for (const bool reduce : {false, true}) {
        ScopedVirtualTime time;
        PrompterStage stage;
        stage.setSpeed(20);
        stage.setReduceMotion(reduce);
        layOut(stage);
        stage.setMoving(true);
        // The spies are attached after the first roll has begun, so they count just what the jump
        // causes.
        QSignalSpy glides(&stage, &PrompterStage::glided);
        QSignalSpy rolls(&stage, &PrompterStage::rollStarted);
        stage.jumpPrompts(1);
        EXPECT_DOUBLE_EQ(stage.offset(), 220) << "the content stands at the target at once";
        EXPECT_FALSE(stage.rolling());
        EXPECT_EQ(glides.size(), reduce ? 0 : 1);
        // The glide takes 340 ms, so at 339 the roll has to be still waiting. With reduced motion
        // there is no glide, and a turn of the clock with no time passing is enough.
        time.clock.advance(reduce ? 0 : 339);
        EXPECT_EQ(rolls.size(), reduce ? 1 : 0) << "without the glide the roll resumes on the next turn";
        time.clock.advance(1);
        EXPECT_EQ(rolls.size(), 1);
        EXPECT_DOUBLE_EQ(rolls.last()[0].toDouble(), 220);
    }

    // A freeze during the glide keeps the content at the jump's target.
    ScopedVirtualTime time;
    PrompterStage stage;
    layOut(stage);
    stage.setMoving(true);
    stage.jumpPrompts(2);
    time.clock.advance(100);
    stage.setMoving(false);
    EXPECT_DOUBLE_EQ(stage.offset(), 466);
    // Well past the 340 ms at which the roll would have resumed, so a resume left pending by the
    // jump would show here.
    time.clock.advance(1000);
    EXPECT_FALSE(stage.rolling()) << "a frozen stage does not resume";
}

TEST(PrompterStage, TheWheelRestartAndMovesAwayFromTheEnd)
{
    ScopedVirtualTime time;
    PrompterStage stage;
    layOut(stage);
    stage.move(500, false);
    stage.wheel(1, false);
    EXPECT_DOUBLE_EQ(stage.offset(), 490) << "a notched wheel's step is 10 points back toward the top";
    stage.wheel(1, true);
    EXPECT_DOUBLE_EQ(stage.offset(), 489) << "a precise delta is a point";
    stage.wheel(0, false);
    EXPECT_DOUBLE_EQ(stage.offset(), 489);
    // Negative points lead towards the end, as positive ones lead to the top: 489 + 2000 is far
    // beyond the content and is held at 800.
    stage.jumpPoints(-2000);
    EXPECT_DOUBLE_EQ(stage.offset(), 800) << "kept within the content";

    QSignalSpy left(&stage, &PrompterStage::leftEnd);
    // The end has a tolerance of half a point: 800 - 799.6 = 0.4 still counts as the end, while
    // 799 is a full point away and is reported as leaving it.
    stage.move(799.6, false);
    EXPECT_TRUE(left.isEmpty()) << "within half a point of the end is still the end";
    stage.move(799, false);
    EXPECT_EQ(left.size(), 1);

    // Starts a roll before the spy is attached, so the one counted below is the roll that follows
    // the restart and its 340 ms glide.
    stage.setMoving(true);
    QSignalSpy rolls(&stage, &PrompterStage::rollStarted);
    stage.restart();
    EXPECT_DOUBLE_EQ(stage.offset(), 0);
    time.clock.advance(340);
    ASSERT_EQ(rolls.size(), 1) << "a moving stage rolls again from the top";
    EXPECT_DOUBLE_EQ(rolls[0][0].toDouble(), 0);
}

TEST(PrompterStage, HandsBackThePromptAtTheReadingLine)
{
    struct Case { const char* name; double at; int prompt; };
    // The prompt handed back is the last one whose position is at most the offset plus 8. From 458
    // that reaches 466 and gives prompt 2; from 457 it reaches 465 and stays at prompt 1.
    const Case cases[] = {
        {"at the top", 0, 0},
        {"just before a prompt's position", 215, 1},
        {"8 points before a prompt still counts as read", 458, 2},
        {"9 points before does not", 457, 1},
        {"at the end: the last prompt not past it", 800, 3},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        PrompterStage stage;
        layOut(stage);
        stage.move(c.at, false);
        EXPECT_EQ(stage.handBack(), c.prompt) << c.name;
    }
    ScopedVirtualTime time;
    PrompterStage stage;
    EXPECT_EQ(stage.handBack(), 0) << "nothing measured: the first prompt";
}

TEST(PrompterStage, AShortScriptIsAtItsEndAtOnceAndAResizeReaimsTheRoll)
{
    ScopedVirtualTime time;
    PrompterStage stage;
    QSignalSpy ends(&stage, &PrompterStage::ended);
    stage.setMoving(true);
    stage.setStageHeight(200);
    stage.reportTops({{0, 20}});
    // The content is lower than the 200-point stage, so the greatest offset is 0 and not negative.
    // The stage was already asked to move, so it reports the end as soon as this last measure
    // arrives.
    stage.reportHeight(150);
    EXPECT_EQ(ends.size(), 1) << "nothing to roll: the end at once";
    EXPECT_DOUBLE_EQ(stage.greatestOffset(), 0);
    EXPECT_FALSE(stage.edgeBottom());

    PrompterStage tall;
    tall.setSpeed(10);
    layOut(tall);
    tall.setMoving(true);
    QSignalSpy rolls(&tall, &PrompterStage::rollStarted);
    time.clock.advance(5'000);
    // After 5 s at 10 points a second the offset is 50. A taller stage leaves less to roll, 1000 -
    // 300 = 700, so the roll starts again from where it is. It does so on the next turn, hence the
    // advance by zero.
    tall.setStageHeight(300);
    time.clock.advance(0);
    ASSERT_EQ(rolls.size(), 1);
    EXPECT_NEAR(rolls[0][0].toDouble(), 50, 0.01);
    EXPECT_DOUBLE_EQ(rolls[0][1].toDouble(), 700) << "re-aimed at the new greatest offset";
    tall.reportHeight(1000.4);
    EXPECT_EQ(rolls.size(), 1) << "half a point of height is no change";
}

TEST(PrompterStage, FollowsTheIslandsRollJumpsRestartsAndHold)
{
    ScopedVirtualTime time;
    AppSettings settings({});
    IslandState island({.settings = &settings});
    // Blank lines part the prompts, so this gives four, matching the four tops that the layout
    // reports.
    auto m = scripted(QStringLiteral("One\n\nTwo\n\nThree\n\nFour"));
    island.arm(m.get(), true);
    time.clock.advance(0);
    island.toggleRoll(PrompterPace::normal);
    island.scroll(1); // a jump asked before the stage exists
    ASSERT_TRUE(island.prompterMoving());

    PrompterStage stage;
    stage.setIsland(&island);
    // Nothing sets the speed here: the stage works it out from what the island gives, and 16.65 is
    // the normal pace at 20 points.
    EXPECT_NEAR(stage.speed(), 16.65, 0.01);
    layOut(stage);
    EXPECT_TRUE(stage.rolling());
    EXPECT_DOUBLE_EQ(stage.offset(), 0) << "the earlier jump is not applied";

    island.scroll(1);
    EXPECT_DOUBLE_EQ(stage.offset(), 220);
    island.prompterHover(true, std::nullopt);
    EXPECT_FALSE(stage.rolling()) << "the pointer resting on the script holds the roll";
    island.prompterHover(false, std::nullopt);
    // No time has passed since the jump, so its whole 340 ms glide has to run out before the roll
    // is sure to be back.
    time.clock.advance(340);
    EXPECT_TRUE(stage.rolling());

    // The 580 points left at 16.65 a second take about 35 s, so a minute is ample.
    time.clock.advance(60'000);
    EXPECT_TRUE(island.prompterAtEnd()) << "the end reaches the island";
    EXPECT_FALSE(island.prompterMoving());
    EXPECT_EQ(island.playLook(), QStringLiteral("end"));
    // At the end a press on play does not pause. It sends the stage to the top, clears the end on
    // the island at once and lets the roll follow after the glide.
    island.toggleRoll(PrompterPace::normal);
    EXPECT_DOUBLE_EQ(stage.offset(), 0) << "play at the end restarts from the top";
    EXPECT_FALSE(island.prompterAtEnd());
    time.clock.advance(340);
    EXPECT_TRUE(stage.rolling());
}

TEST(PrompterStage, GoingAwayHandsTheReachedPromptBackToTheSameMeeting)
{
    ScopedVirtualTime time;
    IslandState island({});
    auto m = scripted(QStringLiteral("One\n\nTwo\n\nThree\n\nFour"));
    island.arm(m.get(), true);
    time.clock.advance(0);
    island.toggleRoll(PrompterPace::normal);
    {
        // The inner scope is what ends the stage: its destruction hands the place back, so it has
        // to go while the island still lives. From 470 the reading line is at 478, past 466, which
        // makes prompt 2.
        PrompterStage stage;
        stage.setIsland(&island);
        layOut(stage);
        stage.move(470, false);
    }
    EXPECT_EQ(island.scrollLine(), 2);

    auto other = scripted(QStringLiteral("A\n\nB"));
    {
        PrompterStage stage;
        stage.setIsland(&island);
        layOut(stage);
        stage.move(800, false);
        // Armed while the stage still stands on the first meeting's text. From 800 it would hand
        // back prompt 3, which belongs to that text and does not exist in the two prompts of the
        // new one.
        island.arm(other.get(), true);
    }
    EXPECT_EQ(island.scrollLine(), 0) << "another meeting armed meanwhile keeps its own place";
}

TEST(PrompterStage, PlayButtonLooksAndPaceBar)
{
    struct Case { const char* name; bool rolling, paused, atEnd, pointer; const char* look; const char* bar; };
    // Rolling and paused are reached by one and two presses on play. The pace bar needs the
    // pointer over a running roll to offer the switch; at the end it shows by itself, and the
    // pointer turns it from the end form into the switch.
    const Case cases[] = {
        {"off", false, false, false, false, "stopped", ""},
        {"off, pointer over", false, false, false, true, "stopped", ""},
        {"rolling", true, false, false, false, "running", ""},
        {"rolling, pointer over", true, false, false, true, "running", "switch"},
        {"paused", true, true, false, false, "stopped", ""},
        {"at the end", true, false, true, false, "end", "end"},
        {"at the end, pointer over", true, false, true, true, "end", "switch"},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        IslandState island({.previewMode = true});
        auto m = scripted(QStringLiteral("One\n\nTwo"));
        island.seedIslandForPreview(m.get(), true, IslandState::Panel::script, 260);
        island.seedPointerForPreview(c.pointer);
        if (c.rolling)
            island.toggleRoll(PrompterPace::normal);
        if (c.paused)
            island.toggleRoll(PrompterPace::normal);
        // Set directly, as no stage exists here to report it. It has to come after the presses,
        // because play at the end would restart the roll and clear it.
        if (c.atEnd)
            island.setPrompterAtEnd(true);
        EXPECT_EQ(island.playLook(), QLatin1String(c.look)) << c.name;
        EXPECT_EQ(island.paceBar(), QLatin1String(c.bar)) << c.name;
    }
}
