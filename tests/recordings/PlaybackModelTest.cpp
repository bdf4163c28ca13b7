/*
 * Drives a playback model by hand through a fake player and checks the position, the lit line, the
 * caption and the calls that reach the player. A test makes the movie ready, changes the player's
 * rate or ticks its time, then reads the model and the player's recorded `calls` and `seeks`. A
 * seek stays out until the test completes it by its index, so completions can arrive late, out of
 * order or failed. Seeks reach the player only once it is ready; until then the model keeps the
 * latest one. Each test builds its own model and player, so nothing carries over between them.
 */
#include "recordings/PlaybackModel.h"

#include "doubles/FakePlayerBackend.h"
#include "support/LogCapture.h"
#include "support/TranscriptLines.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Speaker = TranscriptLine::Speaker;

// A model over a fake player; `player` stays the test's to drive.
struct Rig {
    // The model owns the player and deletes it; this pointer only lets the test drive it and is
    // valid as long as the model lives. It must stay declared before `model`, whose initialiser
    // reads it.
    FakePlayerBackend* player = new FakePlayerBackend;
    PlaybackModel model{std::unique_ptr<PlayerBackend>(player)};

    // Drops what the model's construction recorded, so a test can compare the whole list with the
    // calls it caused itself.
    Rig() { player->calls.clear(); }
    // The movie became ready and the player plays: as after a landed seek with play.
    void playing() { player->setRate(model.rate()); }
};

std::vector<TranscriptLine> fourLines()
{
    return {said(Speaker::me, 0, QStringLiteral("a")), said(Speaker::them, 3, QStringLiteral("b")),
            said(Speaker::me, 3, QStringLiteral("c")), said(Speaker::them, 10, QStringLiteral("d"))};
}

} // namespace

TEST(PlaybackModel, StartsAtItsInitialValuesAndFollowsThePlayer)
{
    Rig rig;
    PlaybackModel& m = rig.model;
    EXPECT_EQ(m.currentTime(), 0);
    EXPECT_EQ(m.duration(), 0);
    EXPECT_FALSE(m.isPlaying());
    EXPECT_FALSE(m.activeLine());
    EXPECT_FALSE(m.themName());
    EXPECT_EQ(m.rate(), 1.0f);
    EXPECT_TRUE(m.playerOnScreen());
    EXPECT_FALSE(m.pendingSeek());
    EXPECT_FALSE(m.seeking());
    EXPECT_EQ(m.seekGeneration(), 0);
    EXPECT_TRUE(m.observing());
    EXPECT_EQ(rig.player->observerCount(), 1u) << "one 0.25 s time report";

    rig.player->becomeReady(125.5);
    EXPECT_EQ(m.duration(), 125.5);
    // The rate is set on the player and not through the model, as when playback starts by itself;
    // the model has to pick it up from the player's report.
    rig.player->setRate(1);
    EXPECT_TRUE(m.isPlaying());
    rig.player->tick(7.25);
    EXPECT_EQ(m.currentTime(), 7.25);
    rig.player->tick(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m.currentTime(), 0) << "a time that is not a number reads 0";
}

TEST(PlaybackModel, AReadyPlayerIsTakenUpAtOnce)
{
    auto* player = new FakePlayerBackend;
    // The player is ready and running before the model exists, so no change is left to report: the
    // constructor must read the present length and rate itself. Rig can't be used, since it builds
    // both together.
    player->becomeReady(60);
    player->setRate(2);
    PlaybackModel model{std::unique_ptr<PlayerBackend>(player)};
    EXPECT_EQ(model.duration(), 60);
    EXPECT_TRUE(model.isPlaying());
}

TEST(PlaybackModel, ALengthThatIsNoPositiveNumberReadsZero)
{
    // A length of 0 stands for unknown, and skips then have no upper bound, so an endless or NaN
    // length must not get through as a number.
    for (double length : {0.0, -4.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        Rig rig;
        rig.player->becomeReady(length);
        EXPECT_EQ(rig.model.duration(), 0) << length;
    }
}

TEST(PlaybackModel, TheLitLineIsTheLastToHaveBegun)
{
    // The player's movie is never ready, so every seek moves only the shown position.
    struct Row {
        double seek;
        int line; // -1: none
        const char* why;
    };
    // A line counts as begun from 0.05 s before its start: 2.96 + 0.05 = 3.01 reaches the lines at
    // 3, 2.94 + 0.05 = 2.99 does not. The seeks jump back and forth on one model, so the lookup
    // can't rely on time moving forward.
    const Row rows[] = {
        {5, 2, "the later of the two lines that start at 3 s"},
        {2.9, 0, "before the second line"},
        {600, 3, "after the last line it stays lit"},
        {2.96, 2, "a line lights 0.05 s before its start"},
        {2.94, 0, "but not earlier"},
        {0.5, 0, "the first line"},
    };
    Rig rig;
    rig.model.setLines(fourLines());
    EXPECT_FALSE(rig.model.activeLine()) << "no line is lit before playback begins";
    for (const Row& row : rows) {
        rig.model.seek(row.seek, false);
        EXPECT_EQ(rig.model.activeLineIndex(), row.line) << row.why;
    }
    rig.model.stop();
}

TEST(PlaybackModel, NothingIsLitPausedAtTheStartUntilItPlays)
{
    Rig rig;
    rig.model.setLines(fourLines());
    rig.model.seek(0, false);
    EXPECT_FALSE(rig.model.activeLine()) << "paused at 0, although a line starts at 0";
    // The position is still 0 here; only the rate has changed, so the lit line must be worked out
    // again on a rate change and not just on a time report.
    rig.player->setRate(1);
    EXPECT_EQ(rig.model.activeLineIndex(), 0) << "playing lights it";
    rig.player->setRate(0);
    rig.player->tick(0.01);
    EXPECT_EQ(rig.model.activeLineIndex(), 0) << "a position above 0 lights it too";

    Rig early;
    early.model.setLines({said(Speaker::me, 1, QStringLiteral("late start"))});
    // The position is above 0, but the line lights only from 0.95.
    early.model.seek(0.5, false);
    EXPECT_FALSE(early.model.activeLine()) << "before the first line's start";
}

TEST(PlaybackModel, LinesAreSortedByStartThenByPlace)
{
    const std::vector<TranscriptLine> lines{said(Speaker::me, 9, QStringLiteral("x")), said(Speaker::them, 2, QStringLiteral("y")),
                                            said(Speaker::me, 9, QStringLiteral("z")), said(Speaker::them, 0, QStringLiteral("w"))};
    // Each entry is a start and the line's index in the list as given. The two lines at 9 keep
    // their order, 0 before 2, and that is what lets the later of equal starts be the lit one.
    const std::vector<PlaybackModel::LineStart> expected{{0, 3}, {2, 1}, {9, 0}, {9, 2}};
    EXPECT_EQ(PlaybackModel::startsOf(lines), expected);
}

TEST(PlaybackModel, SeeksWaitForTheMovieAndTheLatestOneIsCarriedOut)
{
    Rig rig;
    // Replaced by the next seek before the movie is ready, and never sent: the player ends up with
    // one seek, not two.
    rig.model.seek(30, false);
    rig.model.seek(42, true);
    EXPECT_EQ(rig.model.currentTime(), 42) << "the position moves at once";
    ASSERT_TRUE(rig.model.pendingSeek());
    EXPECT_EQ(rig.model.pendingSeek()->seconds, 42);
    EXPECT_TRUE(rig.model.pendingSeek()->play);
    EXPECT_TRUE(rig.player->seeks.empty()) << "nothing reaches a player that is not ready";

    rig.player->becomeReady(120);
    EXPECT_FALSE(rig.model.pendingSeek());
    ASSERT_EQ(rig.player->seeks.size(), 1u);
    // The order matters: the player is paused and older seeks are cancelled before the new one
    // goes out. The last two numbers are the tolerance, up to 0.33 s early and none late.
    EXPECT_EQ(rig.player->calls, (QStringList{"pause", "cancel", "seek 42.0 -0.33 +0.00"}));
    EXPECT_TRUE(rig.model.seeking());
    // Completes the seek at index 0 of `seeks`; true means it finished. Only now may the player
    // start, so it doesn't run on from the old position.
    rig.player->complete(0, true);
    EXPECT_FALSE(rig.model.seeking());
    EXPECT_EQ(rig.player->calls.last(), QStringLiteral("play 1")) << "the kept play flag";
}

TEST(PlaybackModel, ASeekTargetGoesToThePlayerOnItsTimeScaleAndNeverBelowZero)
{
    struct Row {
        double seek;
        const char* sent;
    };
    // A negative or NaN target becomes 0 and is still sent; it is not ignored.
    const Row rows[] = {{-3, "seek 0.0 -0.33 +0.00"},
                        {std::numeric_limits<double>::quiet_NaN(), "seek 0.0 -0.33 +0.00"},
                        {12.3456, "seek 12.3 -0.33 +0.00"}};
    for (const Row& row : rows) {
        Rig rig;
        rig.player->becomeReady(100);
        rig.model.seek(row.seek, false);
        EXPECT_EQ(rig.player->calls.last(), QLatin1String(row.sent)) << row.seek;
        ASSERT_EQ(rig.player->seeks.size(), 1u);
        // The recorded call shows one decimal, too coarse to tell, so the seconds are checked
        // themselves. They must be a whole number of 1/600 s: 12.3456 * 600 is 7407.36, which has
        // to move to a whole step such as 7407, or 12.345 s. The 1e-6 leaves room for
        // floating-point error.
        EXPECT_NEAR(rig.player->seeks[0].seconds * 600, std::round(rig.player->seeks[0].seconds * 600), 1e-6);
    }
}

// A drag of the position bar reaches the player as places to decode toward (on its time scale, with the seeks'
// tolerance), moves neither the shown position nor the playing, and nothing reaches a player that is not ready.
TEST(PlaybackModel, ADragOfTheBarAsksThePlayerToDecodeTowardThePointer)
{
    Rig rig;
    rig.model.scrub(20);
    EXPECT_TRUE(rig.player->calls.isEmpty()) << "not ready";
    rig.player->becomeReady(100);
    rig.player->calls.clear();
    rig.model.scrub(12.3456);
    rig.model.scrub(-4);
    rig.model.scrub(std::numeric_limits<double>::quiet_NaN());
    // Three scrubs, two calls: the one below zero is raised to 0, while NaN adds nothing, unlike a
    // seek to NaN, which goes to 0.
    EXPECT_EQ(rig.player->calls, (QStringList{"scrub 12.3 -0.33", "scrub 0.0 -0.33"}));
    EXPECT_EQ(rig.model.currentTime(), 0) << "the position moves with the release's seek";
    EXPECT_FALSE(rig.model.seeking());
    rig.model.seek(12.3456, false);
    EXPECT_EQ(rig.player->calls.last(), QStringLiteral("seek 12.3 -0.33 +0.00"));
}

TEST(PlaybackModel, SkipsAddUpFromTheLatestTargetAndStayInsideTheMovie)
{
    struct Row {
        double duration; // 0: not ready
        double at;
        double by;
        double target;
        const char* why;
    };
    // The target is held between 0 and the length less 0.1: 4 - 10 = -6 gives 0, and 95 + 10 = 105
    // gives 99.9. For a movie of 0.05 s that upper end is -0.05, so the lower bound has to win.
    const Row rows[] = {
        {100, 4, -10, 0, "back past the start stops at 0"},
        {100, 95, 10, 99.9, "forward past the end stops 0.1 s short of it"},
        {0, 1000, 10, 1010, "while the length is unknown nothing bounds it"},
        {0.05, 0, 10, 0, "a movie shorter than the gap stays at 0"},
    };
    for (const Row& row : rows) {
        Rig rig;
        if (row.duration > 0)
            rig.player->becomeReady(row.duration);
        rig.model.seek(row.at, false);
        // Only a ready player has been sent the seek, so only then is there one to complete.
        if (row.duration > 0)
            rig.player->complete(0, true);
        rig.model.skip(row.by);
        EXPECT_DOUBLE_EQ(rig.model.currentTime(), row.target) << row.why;
    }
}

TEST(PlaybackModel, TwoQuickSkipsResumeOnceAfterTheSecondLands)
{
    Rig rig;
    rig.player->becomeReady(300);
    rig.model.seek(20, true);
    rig.player->complete(0, true);
    ASSERT_TRUE(rig.model.isPlaying());
    rig.player->calls.clear();

    // The second skip starts from the first one's target, 30, although that seek hasn't landed.
    // The player is paused by then, so the wish to play has to come from the seek still out, not
    // from the player's rate.
    rig.model.skip(10); // pauses the player: playing is now the seek's intent
    rig.model.skip(10);
    EXPECT_EQ(rig.model.currentTime(), 40);
    ASSERT_EQ(rig.player->seeks.size(), 3u);
    EXPECT_EQ(rig.player->seeks[2].seconds, 40);

    // Index 0 was the seek to 20, so 1 is the skip to 30 and 2 the skip to 40. Starting at 1 would
    // play from a place the user has already left.
    rig.player->complete(1, true); // the first skip's seek, superseded
    EXPECT_TRUE(rig.model.seeking()) << "the newer seek is still out";
    EXPECT_FALSE(rig.player->calls.contains(QStringLiteral("play 1")));
    rig.player->complete(2, true);
    EXPECT_FALSE(rig.model.seeking());
    EXPECT_EQ(rig.player->calls.count(QStringLiteral("play 1")), 1);
    EXPECT_EQ(rig.model.currentTime(), 40);
}

TEST(PlaybackModel, ASkipWhileASeekWaitsAddsToItAndKeepsItsPlayFlag)
{
    Rig rig;
    rig.model.seek(50, true);
    // 50 - 15 = 35 replaces the waiting target. Nothing is playing yet, so the play flag can come
    // only from the seek that waits.
    rig.model.skip(-15);
    ASSERT_TRUE(rig.model.pendingSeek());
    EXPECT_EQ(rig.model.pendingSeek()->seconds, 35);
    EXPECT_TRUE(rig.model.pendingSeek()->play);
}

TEST(PlaybackModel, TogglePlayRestartsAFinishedMovie)
{
    struct Row {
        double at;
        QStringList calls;
    };
    // For a movie of 60 s the limit lies between the two rows: 0.2 s from the end counts as
    // finished, 0.3 s does not. The restart shows no play call because its seek is still out when
    // the calls are compared.
    const Row rows[] = {{59.8, {"pause", "cancel", "seek 0.0 -0.33 +0.00"}}, {59.7, {"play 1"}}};
    for (const Row& row : rows) {
        Rig rig;
        rig.player->becomeReady(60);
        rig.model.seek(row.at, false);
        rig.player->complete(0, true);
        rig.player->calls.clear();
        rig.model.togglePlay();
        EXPECT_EQ(rig.player->calls, row.calls) << row.at;
    }
    Rig playing;
    playing.player->becomeReady(60);
    playing.player->setRate(1);
    playing.player->calls.clear();
    playing.model.togglePlay();
    EXPECT_EQ(playing.player->calls, QStringList{"pause"});
    EXPECT_FALSE(playing.model.isPlaying());

    Rig notReady;
    notReady.model.togglePlay();
    EXPECT_EQ(notReady.player->calls, QStringList{"play 1"}) << "a movie that is not ready is still asked to play";
}

TEST(PlaybackModel, TheSpeedAppliesWhenPlayingStarts)
{
    Rig rig;
    rig.player->becomeReady(60);
    QSignalSpy rates(&rig.model, &PlaybackModel::rateChanged);
    // A rate other than 0 makes the player run, so the speed must be kept in the model while
    // paused and sent only with the next play.
    rig.model.setRate(1.5f);
    EXPECT_FALSE(rig.model.isPlaying());
    EXPECT_TRUE(rig.player->calls.isEmpty()) << "a paused player is not touched";
    rig.model.togglePlay();
    EXPECT_EQ(rig.player->calls, QStringList{"play 1.5"});

    rig.player->calls.clear();
    // The same speed goes to the player again, but the signal is tied to a change of value, so the
    // count stays at 1.
    rig.model.setRate(1.5f);
    EXPECT_EQ(rig.player->calls, QStringList{"play 1.5"}) << "while playing, also the same speed reaches the player";
    EXPECT_EQ(rates.count(), 1) << "but readers hear of the change once";
}

TEST(PlaybackModel, CaptionsLastAboutASecondPer14CharactersAndNotPastTheNextLine)
{
    struct Row {
        int characters;
        std::optional<double> next;
        double shownUntil;
    };
    // At 14 characters a second, 140 need 10 s, from 10 to 20, unless the line at 15 cuts them
    // short. 28 would need only 2 s but stay for 4, until 14: a short caption is held longer than
    // its length asks for.
    const Row rows[] = {{28, 20.0, 14}, {140, 15.0, 15}, {140, std::nullopt, 20}};
    for (const Row& row : rows) {
        Rig rig;
        std::vector<TranscriptLine> lines{said(Speaker::them, 10, QString(row.characters, QLatin1Char('x')))};
        if (row.next)
            lines.push_back(said(Speaker::me, *row.next, QStringLiteral("next")));
        rig.model.setLines(lines);
        // The player is never made ready, so each seek just moves the position. Looking 0.1 s
        // before the end and 0.01 s after it brackets the moment the caption goes.
        rig.model.seek(row.shownUntil - 0.1, false);
        ASSERT_TRUE(rig.model.caption()) << row.characters;
        EXPECT_EQ(rig.model.caption()->text, lines[0].text);
        rig.model.seek(row.shownUntil + 0.01, false);
        // The next line lights 0.05 s early. Of these rows only the one that ends at 15 has its
        // next line begun by 15.01; the one that ends at 14 has a pause until 19.95, with no
        // caption.
        if (row.next && row.shownUntil >= *row.next - 0.05)
            EXPECT_EQ(rig.model.caption()->start, *row.next) << "the next line takes over";
        else
            EXPECT_FALSE(rig.model.caption()) << row.characters;
    }
}

TEST(PlaybackModel, TheCaptionNamesItsSpeaker)
{
    Rig rig;
    TranscriptLine named = said(Speaker::them, 5, QStringLiteral("Named"));
    named.who = QStringLiteral("Priya");
    rig.model.setLines({said(Speaker::me, 0.5, QStringLiteral("Mine")), said(Speaker::them, 2, QStringLiteral("Theirs")), named});
    QSignalSpy captions(&rig.model, &PlaybackModel::captionChanged);
    rig.model.seek(1, false);
    EXPECT_EQ(rig.model.captionName(), QStringLiteral("You"));
    EXPECT_TRUE(rig.model.captionMine());
    rig.model.seek(2.5, false);
    EXPECT_EQ(rig.model.captionName(), QStringLiteral("Them"));
    // No seek follows: the name of the caption already on show has to change at once.
    rig.model.setThemName(QStringLiteral("Dana"));
    EXPECT_EQ(rig.model.captionName(), QStringLiteral("Dana"));
    EXPECT_FALSE(rig.model.captionMine());
    EXPECT_EQ(rig.model.captionText(), QStringLiteral("Theirs"));
    rig.model.seek(5, false);
    EXPECT_EQ(rig.model.captionName(), QStringLiteral("Priya")) << "a line's own name wins";
    // The count so far is kept because the earlier seeks and the new name have already been
    // announced; only what the last seek adds matters.
    const int seen = int(captions.count());
    rig.model.seek(5.1, false);
    EXPECT_EQ(captions.count(), seen) << "the same caption is not announced again";
}

TEST(PlaybackModel, ValuesThatDoNotChangeAreNotAnnounced)
{
    Rig rig;
    rig.player->becomeReady(60);
    // The spies are made after the movie became ready, so the first length isn't counted and the
    // repeated one at the end must add nothing.
    QSignalSpy times(&rig.model, &PlaybackModel::currentTimeChanged);
    QSignalSpy lines(&rig.model, &PlaybackModel::activeLineChanged);
    QSignalSpy playing(&rig.model, &PlaybackModel::isPlayingChanged);
    QSignalSpy names(&rig.model, &PlaybackModel::themNameChanged);
    QSignalSpy lengths(&rig.model, &PlaybackModel::durationChanged);
    rig.model.setLines(fourLines());
    rig.player->tick(4);
    rig.player->tick(4);
    rig.player->tick(4.1);
    rig.player->setRate(1);
    rig.player->setRate(1);
    rig.model.setThemName(QStringLiteral("Dana"));
    rig.model.setThemName(QStringLiteral("Dana"));
    rig.player->becomeReady(60);
    // Three ticks, two values: the second tick at 4 is a repeat.
    EXPECT_EQ(times.count(), 2);
    EXPECT_EQ(lines.count(), 1) << "line 2 lit at 4 s and still at 4.1 s";
    EXPECT_EQ(playing.count(), 1);
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(lengths.count(), 0);
}

TEST(PlaybackModel, TimeReportsWaitWhileASeekIsOut)
{
    Rig rig;
    rig.player->becomeReady(60);
    rig.model.seek(30, false);
    // The player still reports its old place while it seeks. Taking this over would make the bar
    // jump from 30 back to 12 and then forward again.
    rig.player->tick(12);
    EXPECT_EQ(rig.model.currentTime(), 30) << "the old position does not come back";
    rig.player->complete(0, true);
    rig.player->tick(30.25);
    EXPECT_EQ(rig.model.currentTime(), 30.25);
}

TEST(PlaybackModel, OnlyTheNewestSeekCompletionCountsAndEachIsLogged)
{
    // Made before the rig, so it catches every message of the model and is still there when the
    // rig is destroyed.
    LogCapture log;
    Rig rig;
    rig.player->becomeReady(60);
    rig.model.seek(10, false);
    rig.model.seek(20, true);
    // The first seek reports that it finished, yet a newer one is out. It must neither end the
    // seeking state nor move the position from 20 to 10.
    rig.player->complete(0, true);
    EXPECT_TRUE(rig.model.seeking());
    EXPECT_EQ(rig.model.currentTime(), 20);
    EXPECT_TRUE(log.contains(QStringLiteral("playback: seek to 10.0s superseded")));

    // This seek was asked to play, but it didn't finish, so its play flag is not acted on. The
    // seeking state still has to end, or time reports would be held back for good.
    rig.player->complete(1, false);
    EXPECT_FALSE(rig.model.seeking());
    EXPECT_FALSE(rig.model.isPlaying()) << "a seek that did not finish keeps the play state";
    EXPECT_TRUE(log.contains(QStringLiteral("playback: seek to 20.0s did not finish")));

    rig.model.seek(33.4, false);
    // The index runs on over all seeks of the rig, so the third one is 2.
    rig.player->complete(2, true);
    // The time taken differs from run to run, so only the text before and after the number is
    // compared.
    const QStringList landed = log.messages().filter(QStringLiteral("playback: seek to 33.4s landed in "));
    ASSERT_EQ(landed.size(), 1) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(landed[0].endsWith(QStringLiteral(" ms")));
}

TEST(PlaybackModel, StopPausesAndEndsTheFollowing)
{
    Rig rig;
    rig.player->becomeReady(60);
    rig.player->setRate(1);
    rig.player->calls.clear();
    rig.model.stop();
    EXPECT_EQ(rig.player->calls, (QStringList{"pause", "unobserve"}));
    EXPECT_FALSE(rig.model.observing());
    EXPECT_EQ(rig.player->observerCount(), 0u);
    // Kept and not tested for a fixed value: what counts is that the player's later changes no
    // longer alter it.
    const bool playingThen = rig.model.isPlaying();
    rig.player->setRate(2);
    rig.player->tick(40);
    EXPECT_EQ(rig.model.isPlaying(), playingThen) << "the model no longer follows the player";
    EXPECT_NE(rig.model.currentTime(), 40);
}

TEST(PlaybackModel, ACompletionAfterTheModelIsGoneDoesNothing)
{
    auto* player = new FakePlayerBackend;
    auto model = std::make_unique<PlaybackModel>(std::unique_ptr<PlayerBackend>(player));
    player->becomeReady(60);
    model->seek(10, true);
    // Moved out because the fake holds it in its own list, which is destroyed with the player when
    // the model goes. After the reset `player` points at nothing and must not be used.
    auto completion = std::move(player->seeks[0].completion);
    model.reset(); // the player goes with it
    completion(true); // held weakly: no crash, nothing happens
    SUCCEED();
}
