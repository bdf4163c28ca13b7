/*
 * Checks how lit speaking marks become a floor of stretches with one holder each, and how that
 * floor then names transcript lines. Most tests build the floor from spans and optional speech
 * ranges, then ask it for the owner of a time window or hand it to the naming step along with a
 * rule for where lines may be cut. A few tests write the stretches by hand, so that scoring can be
 * checked without the span handling. The smaller helpers for merging ranges, spreading word times,
 * comparing words and finding voice changes are checked on their own. The tests share no state, so
 * their order doesn't matter.
 */
#include "speakers/SpeakerFloor.h"
#include "SpeakerLines.h"

#include <gtest/gtest.h>

using namespace SpeakerFloor;
using namespace SpeakerTest;

namespace {

// Compares names and times only; weights and anchors have their own test. Times are allowed 1e-9
// of slack because they come from sums such as 10.5 - 0.7.
void expectFloor(const std::vector<Stretch>& floor, const std::vector<std::tuple<const char*, double, double>>& want)
{
    // Guards the indexing below. A failed ASSERT returns from this helper only, so the caller's
    // loop still goes on to its next case.
    ASSERT_EQ(floor.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(floor[i].name, QString::fromUtf8(std::get<0>(want[i])));
        EXPECT_NEAR(floor[i].start, std::get<1>(want[i]), 1e-9);
        EXPECT_NEAR(floor[i].end, std::get<2>(want[i]), 1e-9);
    }
}

// Gives the floor of the first case in the table below: A from -0.2 to 9.5, B from 9.8 to 20.0, A
// from 20.0 to 30.0. The gap from 9.5 to 9.8 belongs to nobody.
std::vector<Stretch> threeTurnFloor()
{
    return holders({span("A", 0.5, 9.5), span("B", 10.4, 19.8), span("A", 20.2, 30.0)}, {});
}

} // namespace

TEST(SpeakerFloorTest, MarksBecomeOneHolderAtATimeMovedToTheirOnsets)
{
    struct Case {
        const char* what;
        std::vector<SpeakingSpan> spans;
        std::vector<Range> speech;
        std::vector<std::tuple<const char*, double, double>> floor;
    };
    // The expected times fit a 0.25 s grid counted from the first span's start. In the first case
    // B, lit at 10.4, is seen at 10.5 and moved back 0.7 s to 9.8. A, lit at 20.2, is seen at
    // 20.25 and would move to 19.55, but B's stretch ends at 20.0, so A starts there.
    const std::vector<Case> cases = {
        {"three turns without speech: changes move back 0.7 s, never before the previous end",
         {span("A", 0.5, 9.5), span("B", 10.4, 19.8), span("A", 20.2, 30.0)},
         {},
         {{"A", -0.2, 9.5}, {"B", 9.8, 20.0}, {"A", 20.0, 30.0}}},
        {"a short interruption hands the floor back at once",
         {span("A", 0, 3.0), span("B", 3.0, 3.3), span("A", 3.3, 8.0)},
         {},
         {{"A", -0.7, 2.3}, {"B", 2.3, 2.8}, {"A", 2.8, 8.0}}},
        {"a newcomer waits for the holder's mark to go; the holder returns within 2.5 s",
         {span("A", 0, 5), span("B", 4, 10), span("A", 6, 12)},
         {},
         {{"A", -0.7, 4.3}, {"B", 4.3, 5.3}, {"A", 5.3, 12.0}}},
        {"a return after 3 s is too late: the interrupter keeps the floor",
         {span("A", 0, 5), span("B", 4, 10), span("A", 8, 12)},
         {},
         {{"A", -0.7, 4.3}, {"B", 4.3, 9.3}, {"A", 9.3, 12.0}}},
        {"changes move to the speech onsets",
         {span("B", 0.6, 3.1), span("A", 3.1, 4.0)},
         {{0.4, 1.3}, {2.6, 3.0}},
         {{"B", 0.4, 2.6}, {"A", 2.6, 4.1}}},
        {"no spans", {}, {}, {}},
        {"spans without length", {span("A", 2, 2)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectFloor(holders(c.spans, c.speech), c.floor);
    }
}

TEST(SpeakerFloorTest, WeightsAndAnchorsComeFromHeardSpeech)
{
    // Onsets: B's stretch is anchored (alone and heard 0.6–1.3).
    const auto floor = holders({span("B", 0.6, 3.1), span("A", 3.1, 4.0)}, {{0.4, 1.3}, {2.6, 3.0}});
    ASSERT_EQ(floor.size(), 2u);
    EXPECT_TRUE(floor[0].anchored);
    // With this little speech the weight stays at the neutral 1, so it favours nobody.
    EXPECT_DOUBLE_EQ(floor[0].weight, 1); // too little observed to measure

    // Over 60 s: speech in the first half of every 10 s; A lit exactly while heard, B only in the silences.
    std::vector<Range> speech;
    std::vector<SpeakingSpan> spans;
    for (int k = 0; k < 6; ++k) {
        speech.push_back({k * 10.0, k * 10.0 + 5});
        spans.push_back({QStringLiteral("A"), k * 10.0, k * 10.0 + 5});
        spans.push_back({QStringLiteral("B"), k * 10.0 + 5, k * 10.0 + 10});
    }
    // Speech fills half of the minute. A is heard for its whole lit time, twice that share, which
    // agrees with 2.0. B is lit only in silence and still keeps 0.25 rather than zero.
    for (const Stretch& s : holders(spans, speech)) {
        SCOPED_TRACE(s.name.toStdString());
        EXPECT_DOUBLE_EQ(s.weight, s.name == QLatin1String("A") ? 2.0 : 0.25);
    }
}

TEST(SpeakerFloorTest, AStuckMarkTurnsSuspectAfter46SecondsAndYields)
{
    // Lit from 0 to 90; A from 60 to 70.
    const auto floor = holders({span("Stuck", 0, 90), span("A", 60, 70)}, {});
    const auto o = owner(62, 68, floor);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->name, QStringLiteral("A"));
    // A's mark went out at 70 while the stuck one stayed lit, so the suspect name gets the floor
    // back when nobody else claims it.
    EXPECT_EQ(owner(80, 85, floor)->name, QStringLiteral("Stuck"));

    // Before its 184th tick (46 s in) a lit name holds the floor like any other: A lit at 40 waits.
    const auto early = holders({span("Stuck", 0, 90), span("A", 40, 45)}, {});
    EXPECT_EQ(owner(41, 44, early)->name, QStringLiteral("Stuck"));
    // The same stuck mark with A arriving at 46.5, just past the limit: now A takes the floor
    // without waiting.
    const auto late = holders({span("Stuck", 0, 90), span("A", 46.5, 50)}, {});
    EXPECT_EQ(owner(47, 49, late)->name, QStringLiteral("A"));
}

TEST(SpeakerFloorTest, OwnersNeedAClearLead)
{
    // Written by hand, with equal weights, so that only the overlap in seconds decides. The last
    // field is the anchored flag, which the owner found below carries along.
    const std::vector<Stretch> floor = {{QStringLiteral("A"), 0, 2, 1, false}, {QStringLiteral("B"), 2, 4, 1, true}};
    // Each name covers 2 s of the window, so there is no lead and no owner. Ending the window at 3
    // leaves A 2 s against B's 1 s, which is enough.
    EXPECT_FALSE(owner(0, 4, floor));
    EXPECT_EQ(owner(0, 3, floor), (Owner{QStringLiteral("A"), false}));
    EXPECT_EQ(owner(2.5, 3, floor), (Owner{QStringLiteral("B"), true}));
    // A window of no length is scored over 0.05 s.
    EXPECT_EQ(owner(1, 1, floor)->name, QStringLiteral("A"));
    EXPECT_FALSE(owner(0, 1, {}));
}

TEST(SpeakerFloorTest, MergingSpreadingAndSpelling)
{
    // The ranges arrive out of order, touching ranges join even with a gap of 0, and the range
    // without length disappears.
    EXPECT_EQ(merged({{2, 3}, {1, 2}, {5, 5}}, 0), (std::vector<Range>{{1, 3}}));
    // The gap of 0.2 s is within the allowed 0.3 s; the 0.4 s gap in the next check is not.
    EXPECT_EQ(merged({{1, 2}, {2.2, 3}}, 0.3), (std::vector<Range>{{1, 3}}));
    EXPECT_EQ(merged({{1, 2}, {2.4, 3}}, 0.3), (std::vector<Range>{{1, 2}, {2.4, 3}}));

    // Three words on one stamp are spread up to the next word; two are left alone.
    const auto three = spread({{"a", 1, 1.1}, {"b", 1.01, 1.1}, {"c", 1.0, 1.1}, {"d", 1.6, 1.8}});
    EXPECT_NEAR(three[1].s, 1.2, 1e-9);
    EXPECT_NEAR(three[2].s, 1.4, 1e-9);
    EXPECT_NEAR(three[2].e, 1.4 + 0.18, 1e-9);
    EXPECT_DOUBLE_EQ(three[3].s, 1.6);
    const std::vector<TranscriptWord> two = {{"a", 1, 1.1}, {"b", 1.0, 1.1}, {"c", 2, 2.1}};
    EXPECT_EQ(spread(two), two);
    // At the end of the list the run takes 0.25 s a word.
    const auto last = spread({{"a", 5, 5.1}, {"b", 5, 5.1}, {"c", 5, 5.1}});
    EXPECT_NEAR(last[2].s, 5.5, 1e-9);

    // Letter case and punctuation are ignored, but a missing word makes the comparison fail.
    EXPECT_TRUE(sameWords({{"Hello,", 0, 1}, {"WORLD", 1, 2}}, QStringLiteral("hello world!")));
    EXPECT_FALSE(sameWords({{"Hello", 0, 1}}, QStringLiteral("hello world")));
}

TEST(SpeakerFloorTest, LinesAreNamedByTheirWordsAndCutOnlyWhereAllowed)
{
    const auto floor = threeTurnFloor();

    // Word-less lines are named by their time windows.
    const auto plain = attribute({them(1.0), them(11.0), them(21.0), me(5.0)}, floor, Splitting::always());
    // The user's own line is neither named nor counted, so four lines give a total of three.
    EXPECT_EQ(plain.named, 3);
    EXPECT_EQ(plain.total, 3);
    EXPECT_EQ(plain.lines[0].who, QStringLiteral("A"));
    EXPECT_EQ(plain.lines[1].who, QStringLiteral("B"));
    EXPECT_EQ(plain.lines[2].who, QStringLiteral("A"));
    EXPECT_FALSE(plain.lines[3].who);

    // One line whose first sentence is A's and second B's.
    auto ws = words(6.2, 9.0, 5);
    const auto second = words(10.4, 13.0, 5, 5);
    ws.insert(ws.end(), second.begin(), second.end());
    // The line starts at 6.0 but its first word at 6.2. That tells the outcomes apart: an uncut
    // line keeps 6.0, while a cut piece starts at its own first word.
    TranscriptLine across = them(6.0, textOf(ws), ws);
    across.voice = 4;
    struct Case {
        const char* what;
        Splitting splitting;
        std::vector<std::pair<const char*, double>> pieces;
    };
    // The cut falls in the pause between 9.0 and 10.4. A change at 10.2 lies inside it and allows
    // the cut; 3.0 and 30.0 are too far off. Uncut, the line has 2.8 s of words on A's side and
    // 2.6 s on B's, too close for a name.
    const std::vector<Case> cases = {
        {"always", Splitting::always(), {{"A", 6.2}, {"B", 10.4}}},
        {"voice changes far away", Splitting::atVoiceChanges({3.0, 30.0}), {{"", 6.0}}},
        {"a voice change near the cut", Splitting::atVoiceChanges({10.2}), {{"A", 6.2}, {"B", 10.4}}},
        {"never", Splitting::never(), {{"", 6.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = attribute({across}, floor, c.splitting);
        ASSERT_EQ(out.lines.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(out.lines[i].who.value_or(QString()), QString::fromUtf8(c.pieces[i].first));
            EXPECT_DOUBLE_EQ(out.lines[i].start, c.pieces[i].second);
            // The voice 4 set above is dropped whether or not the line was cut or named.
            EXPECT_FALSE(out.lines[i].voice);
        }
        if (c.pieces.size() == 2) {
            EXPECT_EQ(out.lines[0].text, QStringLiteral("w0 w1 w2 w3 w4"));
            EXPECT_EQ(out.lines[1].words->size(), 5u);
            EXPECT_NE(out.lines[0].id, across.id);
        } else {
            EXPECT_EQ(out.lines[0].text, across.text);
        }
    }

    // Word times decide, not the line's start.
    const auto late = words(10.6, 12.4, 4);
    EXPECT_EQ(attribute({them(8.6, textOf(late), late)}, floor, Splitting::always()).lines[0].who, QStringLiteral("B"));

    // Words that do not spell the text: never cut.
    EXPECT_EQ(attribute({them(6.0, QStringLiteral("edited text"), ws)}, floor, Splitting::always()).lines.size(), 1u);

    // By-hand and user lines pass through uncounted.
    TranscriptLine hand = them(1.0);
    // At 1.0 the floor belongs to A, so an unprotected line would lose the name set here.
    hand.byHand = true;
    hand.who = QStringLiteral("Kept");
    const auto kept = attribute({hand, me(2.0)}, floor, Splitting::always());
    EXPECT_EQ(kept.total, 0);
    EXPECT_EQ(kept.lines[0].who, QStringLiteral("Kept"));

    // An empty floor changes nothing.
    const auto none = attribute({across}, {}, Splitting::always());
    EXPECT_EQ(none.total, 0);
    // Without a floor the line even keeps its voice number, unlike in the cases above.
    EXPECT_EQ(none.lines[0].voice, 4);
}

TEST(SpeakerFloorTest, ShortPiecesJoinTheirNeighbours)
{
    // A 0–3, B 3–3.3, A 3.3–8: B's half second never becomes a line of its own.
    const auto floor = holders({span("A", 0, 3.0), span("B", 3.0, 3.3), span("A", 3.3, 8.0)}, {});
    const auto ws = words(0.4, 7.6, 8);
    const auto out = attribute({them(0.4, textOf(ws), ws)}, floor, Splitting::atVoiceChanges({}));
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].who, QStringLiteral("A"));

    // B 0.6–3.1 and A 3.1–4.0 with speech onsets: the last word is A's, cut at the voice change 2.6.
    const auto onsets = holders({span("B", 0.6, 3.1), span("A", 3.1, 4.0)}, {{0.4, 1.3}, {2.6, 3.0}});
    // The third word ends before A's mark lights at 3.1. It is A's only because the change of
    // holder moved to the speech onset at 2.6.
    const std::vector<TranscriptWord> three = {{"one", 0.4, 0.8}, {"two", 0.85, 1.3}, {"three", 2.6, 3.0}};
    const auto cut = attribute({them(0.4, QStringLiteral("one two three"), three)}, onsets, Splitting::atVoiceChanges({2.6}));
    ASSERT_EQ(cut.lines.size(), 2u);
    EXPECT_EQ(cut.lines[0].text, QStringLiteral("one two"));
    EXPECT_EQ(cut.lines[0].who, QStringLiteral("B"));
    EXPECT_EQ(cut.lines[1].who, QStringLiteral("A"));

    const auto where = cuts({them(0.4, QStringLiteral("one two three"), three)}, onsets);
    ASSERT_EQ(where.size(), 1u);
    // A cut is placed at the start of the first word after it. The two ranges run from the first
    // word's start to the last word's end on either side.
    EXPECT_DOUBLE_EQ(where[0].at, 2.6);
    EXPECT_EQ(where[0].before, (Range{0.4, 1.3}));
    EXPECT_EQ(where[0].after, (Range{2.6, 3.0}));
}

TEST(SpeakerFloorTest, WordlessLinesLookAheadToTheNextOtherSideLine)
{
    const std::vector<Stretch> floor = {{QStringLiteral("A"), 0, 5, 1, false}, {QStringLiteral("B"), 5, 40, 1, false}};
    // The last other-side line looks 8 s ahead: 4–12 is B's.
    EXPECT_EQ(attribute({them(4)}, floor, Splitting::always()).lines[0].who, QStringLiteral("B"));
    // A next line 0.2 s later still leaves a window of 1 s: 4–5 is A's.
    EXPECT_EQ(attribute({them(4), them(4.2)}, floor, Splitting::always()).lines[0].who, QStringLiteral("A"));
}

TEST(SpeakerFloorTest, VoiceChangesAndSpeech)
{
    using SpeakerNames::Turn;
    // The turns are out of order. Sorted by start, speaker 0 gives way to 1 at 5 and 1 to 0 at 9;
    // at 8 the same speaker goes on, so nothing is reported.
    EXPECT_EQ(voiceChanges({{1, 5, 8}, {0, 0, 5}, {1, 8, 9}, {0, 9, 12}}), (std::vector<double>{5, 9}));
    EXPECT_TRUE(voiceChanges({{0, 0, 5}, {0, 6, 8}}).empty());
    EXPECT_TRUE(voiceChanges({{0, 0, 5}}).empty());

    // Only the other side's words count as heard, so the user's 5 to 6 is absent, and the two
    // touching words become one range.
    const auto heard = speech({them(0, QStringLiteral("a b"), std::vector<TranscriptWord>{{"a", 1, 2}, {"b", 2, 3}}),
                               me(0, QStringLiteral("c"), std::vector<TranscriptWord>{{"c", 5, 6}})});
    EXPECT_EQ(heard, (std::vector<Range>{{1, 3}}));
}
