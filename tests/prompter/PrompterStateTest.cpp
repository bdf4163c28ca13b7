// The teleprompter's roll on the island's state: when the stage moves, the pointer's hold, wheel nudges, stopping
// onto a prompt, and the steps and play transitions that read them.
#include "island/IslandState.h"
#include "preferences/Settings.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Drives the island's state without any view, making the calls that buttons, wheel and pointer
// would make, and checks when the script rolls and where it lands. A helper builds the state on
// virtual time, arms it with a meeting and lets one turn pass so that it is open. Moving is worked
// out from several conditions together: a roll that is on and not paused, the open script panel,
// no pointer hold, an end not yet reached and a script that is not blank. Jumps, restarts and
// placements carry counters, so that a repeated request still shows as a new one.
struct Armed {
    // Comes first so that virtual time is in force before the state is built and until after it is
    // destroyed.
    ScopedVirtualTime time;
    std::unique_ptr<Meeting> meeting =
        std::make_unique<Meeting>(QStringLiteral("event:p"), QString(), QStringLiteral("Pitch"), MeetingSource::panel);
    // The pointer far from the island, unless a test says otherwise.
    std::optional<QPointF> pointer = QPointF(-10000, -10000);
    // The callback reads the `pointer` field at each call, so a test can move the pointer later by
    // assigning to it. It also holds `this`, so an Armed must stay where it was built.
    IslandState island{IslandState::Inputs{.pointer = [this] { return pointer; }}};

    // The default script has three prompts parted by blank lines, so its last line index is 2.
    explicit Armed(const QString& script = QStringLiteral("Hello\n\nAgenda\n\nClose"))
    {
        meeting->setScript(script);
        island.arm(meeting.get(), true);
        time.clock.advance(0); // opened on the next turn
    }
};

} // namespace

TEST(PrompterState, PlayRollsPausesAndResumesAndOnlyAnOpenScriptPanelMoves)
{
    Armed a;
    ASSERT_TRUE(a.island.expanded());
    ASSERT_EQ(a.island.panel(), IslandState::Panel::script);
    EXPECT_FALSE(a.island.prompterMoving()) << "off";
    int moving = 0;
    QObject::connect(&a.island, &IslandState::prompterMovingChanged, [&] { ++moving; });
    a.island.toggleRoll(PrompterPace::normal);
    EXPECT_TRUE(a.island.prompterMoving());
    EXPECT_GE(moving, 1);
    a.island.toggleRoll(PrompterPace::normal);
    EXPECT_TRUE(a.island.prompterPaused());
    EXPECT_FALSE(a.island.prompterMoving());
    a.island.toggleRoll(PrompterPace::normal);
    EXPECT_TRUE(a.island.prompterMoving());

    // Leaving the script panel halts the movement without ending the roll, so coming back goes on
    // with no further toggle.
    a.island.showPanel(IslandState::Panel::files);
    EXPECT_FALSE(a.island.prompterMoving()) << "another panel";
    a.island.showPanel(IslandState::Panel::script);
    EXPECT_TRUE(a.island.prompterMoving());

    a.island.setPrompterAtEnd(true);
    EXPECT_FALSE(a.island.prompterMoving()) << "at the end";
    const int restart = a.island.prompterRestartNonce();
    // A toggle at the end neither pauses nor resumes: it clears the end and raises the restart
    // counter by one, which tells the stage to begin again.
    a.island.toggleRoll(PrompterPace::fast);
    EXPECT_FALSE(a.island.prompterAtEnd());
    EXPECT_EQ(a.island.prompterRestartNonce(), restart + 1);
    EXPECT_TRUE(a.island.prompterMoving());

    // No call is made on the island here; its answer has to follow the meeting's own text.
    a.meeting->setScript(QStringLiteral("  \n"));
    EXPECT_FALSE(a.island.prompterMoving()) << "a blank script";
}

TEST(PrompterState, ThePointerOnTheScriptOrThePaceBarHoldsTheRoll)
{
    Armed a;
    a.island.toggleRoll(PrompterPace::normal);
    struct Step {
        // A value left out means no news about that place, so the state remembers each one
        // separately, and the roll is held while either is true. In the second step both change in
        // one call, which keeps the hold unbroken between script and bar.
        std::optional<bool> script, bar;
        bool held;
    };
    const Step steps[] = {
        {true, std::nullopt, true},  // on the script
        {false, true, true},         // moved onto the pace bar
        {std::nullopt, false, false}, // left the bar
        {std::nullopt, true, true},
        {std::nullopt, std::nullopt, true}, // nothing said: as it was
    };
    for (const Step& s : steps) {
        a.island.prompterHover(s.script, s.bar);
        EXPECT_EQ(a.island.prompterHeldByPointer(), s.held);
        EXPECT_EQ(a.island.prompterMoving(), !s.held);
    }
    int changes = 0;
    QObject::connect(&a.island, &IslandState::prompterChanged, [&] { ++changes; });
    a.island.prompterHover(true, true);
    EXPECT_EQ(changes, 0) << "still held: nobody told";
    // The poll finds the pointer gone from the island: the hold ends even though no view reported the exit.
    a.island.checkPointer();
    // The helper's pointer is at (-10000, -10000), so both flags, set just above, have to be
    // cleared; one left over would keep the roll held.
    EXPECT_FALSE(a.island.prompterHeldByPointer());
}

TEST(PrompterState, JumpsCarryANewNonceAndSteppedLinesStayInTheScript)
{
    Armed a;
    // Not rolling: the line moves within 0 ... prompts - 1, and wheel nudges do nothing.
    a.island.scroll(-1);
    EXPECT_EQ(a.island.scrollLine(), 0);
    for (int i = 0; i < 5; ++i)
        a.island.scroll(1);
    EXPECT_EQ(a.island.scrollLine(), 2) << "stops at the last prompt";
    a.island.scrollPrompter(12);
    EXPECT_EQ(a.island.prompterJump().kind(), IslandState::PrompterJump::Kind::none);

    a.island.toggleRoll(PrompterPace::normal);
    // Read once the roll is on, so that the counts below come from the scrolls alone.
    const int nonce = a.island.prompterJump().nonce();
    a.island.scroll(1);
    EXPECT_EQ(a.island.prompterJump(), IslandState::PrompterJump(IslandState::PrompterJump::Kind::prompts, 1, nonce + 1));
    EXPECT_EQ(a.island.scrollLine(), 2) << "the stage moves, not the stepped line";
    a.island.scrollPrompter(12);
    EXPECT_EQ(a.island.prompterJump(), IslandState::PrompterJump(IslandState::PrompterJump::Kind::points, 12, nonce + 2));
    a.island.scrollPrompter(0);
    EXPECT_EQ(a.island.prompterJump().nonce(), nonce + 2) << "no jump of 0 points";
    a.island.setExpanded(false, false);
    a.island.scrollPrompter(-4);
    EXPECT_EQ(a.island.prompterJump().nonce(), nonce + 2) << "folded: nothing";

    // With a single prompt the range is 0 to 0, so a step either way stays put.
    Armed one(QStringLiteral("Only one"));
    one.island.scroll(1);
    one.island.scroll(-1);
    EXPECT_EQ(one.island.scrollLine(), 0);
}

TEST(PrompterState, StoppingPlacesTheSteppedScriptOnlyWhileRolling)
{
    Armed a;
    const int nonce = a.island.scrollNonce();
    a.island.stopPrompterRoll(2);
    EXPECT_EQ(a.island.scrollLine(), 0) << "not rolling: nothing";
    EXPECT_EQ(a.island.scrollNonce(), nonce);

    a.island.toggleRoll(PrompterPace::normal);
    a.island.stopPrompterRoll(2);
    EXPECT_FALSE(a.island.prompterRolling());
    EXPECT_FALSE(a.island.prompterPaused());
    EXPECT_EQ(a.island.scrollLine(), 2);
    EXPECT_EQ(a.island.scrollNonce(), nonce + 1);

    a.island.toggleRoll(PrompterPace::normal);
    a.island.stopPrompterRoll(2);
    // The line was 2 already, so its value alone would show no change; the raised counter is what
    // makes the request visible.
    EXPECT_EQ(a.island.scrollNonce(), nonce + 2) << "the same line scrolls there again";
    a.island.toggleRoll(PrompterPace::normal);
    // Without a prompt the roll ends but nothing is placed, so the counter stays.
    a.island.stopPrompterRoll(std::nullopt);
    EXPECT_FALSE(a.island.prompterRolling());
    EXPECT_EQ(a.island.scrollNonce(), nonce + 2);
}
