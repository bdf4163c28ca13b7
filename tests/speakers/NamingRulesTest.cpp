/*
 * Runs the speaker-naming rules on small hand-built meetings and checks what each step hands to
 * the next. Diarized turns first give transcript lines a voice, and the voices heard long enough
 * are then collected with their centroids. Voiceprints, introductions and elimination put people
 * on those voices, and labelling writes the result back onto the lines. The order matters, since
 * naming finds a voice's introductions through the voice its lines carry. The last two tests cover
 * the meeting page's speaking spans, matched to voices by time.
 */
#include "speakers/SpeakerNames.h"
#include "SpeakerLines.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace SpeakerNames;
using namespace SpeakerTest;

namespace {

// The e-mail is the identity that naming hands back; first names are given separately through
// person().
const QString kA = QStringLiteral("ana@example.com");
const QString kB = QStringLiteral("bo@example.com");
const QString kC = QStringLiteral("cy@example.com");

// One user line at 0 s, other-side lines at 3, 8, 14 and 20 s.
std::vector<TranscriptLine> meetingLines(const QString& at3 = QStringLiteral("Morning."))
{
    // The line at 3 s falls in voice 7's turn, so an introduction passed as `at3` is evidence for
    // voice 7 and not for voice 9.
    return {me(0), them(3, at3), them(8), them(14), them(20)};
}
// The turns last 10.5 s and 12.5 s, long enough for both voices to be kept.
const std::vector<Turn> kTurns = {{7, 2.5, 13}, {9, 13.5, 26}};

// Without `print` the candidate can be found only by introduction or elimination.
Candidate person(const QString& email, const char* first, std::optional<std::vector<float>> print = std::nullopt)
{
    return {email, QString::fromUtf8(first), std::move(print)};
}

// A unit vector at `distance` (cosine) from (1, 0).
std::vector<float> at(double distance)
{
    // Cosine distance is 1 - cos(angle), so the angle is acos(1 - distance): a distance of 0.20
    // gives (0.8, 0.6).
    const double angle = std::acos(1 - distance);
    return {float(std::cos(angle)), float(std::sin(angle))};
}

std::vector<std::optional<int64_t>> voicesOf(const std::vector<TranscriptLine>& lines)
{
    std::vector<std::optional<int64_t>> out;
    for (const TranscriptLine& l : lines)
        out.push_back(l.voice);
    return out;
}

} // namespace

TEST(NamingRulesTest, LinesTakeTheVoiceThatSpeaksMostDuringThem)
{
    const auto lines = assign(meetingLines(), kTurns);
    // Between the lines at 8 s and 14 s voice 7 speaks for 5 s and voice 9 for half a second, so
    // the line at 8 takes 7. The user's line gets no voice.
    EXPECT_EQ(voicesOf(lines), (std::vector<std::optional<int64_t>>{std::nullopt, 7, 7, 9, 9}));
    // Only voice 7 is given a centroid; voice 9 must still be listed, with an empty one.
    const auto vs = voices(lines, kTurns, {{7, {1, 0}}});
    ASSERT_EQ(vs.size(), 2u);
    EXPECT_EQ(vs[0].id, 7);
    EXPECT_EQ(vs[0].number, 2);
    EXPECT_EQ(vs[0].centroid, (std::vector<float>{1, 0}));
    EXPECT_EQ(vs[1].id, 9);
    EXPECT_EQ(vs[1].number, 3);
    EXPECT_TRUE(vs[1].centroid.empty());

    // Near misses: a turn that ended 1.5 s before is close enough, 2.5 s is not; equally near, the first wins.
    TranscriptLine kept = them(10);
    // A voice set beforehand shows whether assign replaced it or left it: a turn too far away, or
    // no turns at all, must leave 1 in place.
    kept.voice = 1;
    EXPECT_EQ(assign({them(10)}, {{3, 5, 8.5}})[0].voice, 3);
    EXPECT_EQ(assign({kept}, {{3, 5, 7.5}})[0].voice, 1);
    EXPECT_EQ(assign({them(10)}, {{3, 5, 8.5}, {4, 6, 8.5}})[0].voice, 3);
    EXPECT_EQ(assign({kept}, {})[0].voice, 1);
    // An exact tie goes to the lower identifier.
    EXPECT_EQ(assign({them(0)}, {{8, 0, 1}, {2, 1, 2}})[0].voice, 2);

    // A voice heard 3.9 s is left out, and label then clears its lines' names.
    const auto quiet = assign({them(0)}, {{5, 0, 3.9}});
    EXPECT_TRUE(voices(quiet, {{5, 0, 3.9}}, {}).empty());
    auto named = quiet;
    named[0].who = QStringLiteral("Old");
    // The line still carries voice 5, but no named voice has that identifier, so the old name has
    // to go.
    EXPECT_FALSE(label(named, {}, {})[0].who);
}

TEST(NamingRulesTest, VoicesAreNamedFromVoiceprintsIntroductionsAndElimination)
{
    struct Case {
        const char* what;
        QString at3;
        std::vector<Candidate> invitees;
        std::map<int, std::vector<float>> centroids;
        std::vector<std::pair<std::optional<QString>, std::optional<QString>>> want; // (email, how) per voice
    };
    // Wanted results follow voice order, 7 then 9. In the last case Bo's print is almost parallel
    // to voice 9's centroid and almost at right angles to voice 7's, so Bo goes to 9 and the one
    // invitee left goes to 7.
    const std::vector<Case> cases = {
        {"an introduction, then elimination",
         QStringLiteral("Hi, I'm Ana from the studio."),
         {person(kA, "Ana"), person(kB, "Bo")},
         {},
         {{kA, QStringLiteral("introduction")}, {kB, QStringLiteral("invite")}}},
        {"no evidence, three invitees",
         QStringLiteral("Morning."),
         {person(kA, "Ana"), person(kB, "Bo"), person(kC, "Cy")},
         {},
         {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}}},
        {"a voiceprint, then elimination",
         QStringLiteral("Morning."),
         {person(kA, "Ana"), person(kB, "Bo", std::vector<float>{0.05f, 1.0f})},
         {{7, {1, 0}}, {9, {0, 1}}},
         {{kA, QStringLiteral("invite")}, {kB, QStringLiteral("voice")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = assign(meetingLines(c.at3), kTurns);
        const auto named = name(voices(lines, kTurns, c.centroids), lines, c.invitees, {});
        // Stops the test on a size mismatch, before the loop indexes `want` past its end.
        ASSERT_EQ(named.size(), c.want.size());
        for (std::size_t i = 0; i < named.size(); ++i) {
            EXPECT_EQ(named[i].email, c.want[i].first);
            EXPECT_EQ(named[i].how, c.want[i].second);
        }
    }

    // label: the user's line stays unnamed, the other side reads A, A, B, B; an unnamed voice reads its number.
    const auto lines = assign(meetingLines(QStringLiteral("Hi, I'm Ana from the studio.")), kTurns);
    const auto named = name(voices(lines, kTurns, {}), lines, {person(kA, "Ana"), person(kB, "Bo")}, {});
    const auto labelled = label(lines, named, {{kA, QStringLiteral("Ana")}, {kB, QStringLiteral("Bo")}});
    EXPECT_FALSE(labelled[0].who);
    EXPECT_EQ(labelled[1].who, QStringLiteral("Ana"));
    EXPECT_EQ(labelled[2].who, QStringLiteral("Ana"));
    EXPECT_EQ(labelled[3].who, QStringLiteral("Bo"));
    EXPECT_EQ(labelled[4].who, QStringLiteral("Bo"));
    // These voices never went through name, so voice 7 reads by its number, 2.
    EXPECT_EQ(label(lines, voices(lines, kTurns, {}), {})[1].who, QStringLiteral("Speaker 2"));
    TranscriptLine hand = lines[1];
    // This line carries voice 7, which is named Ana; the mark for a hand-made name must win over
    // that.
    hand.byHand = true;
    hand.who = QStringLiteral("Mine");
    EXPECT_EQ(label({hand}, named, {})[0].who, QStringLiteral("Mine"));
}

TEST(NamingRulesTest, VoiceprintThresholds)
{
    struct Case {
        double nearest;
        std::optional<double> runnerUp;
        bool named;
    };
    // The limit lies between 0.29 and 0.31. With a runner-up the nearest must also lead clearly:
    // 0.09 ahead is enough, 0.05 is not, although 0.25 alone would be within the limit.
    const std::vector<Case> cases = {{0.20, 0.29, true}, {0.25, 0.30, false}, {0.29, std::nullopt, true},
                                     {0.31, std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nearest);
        Voice v;
        v.id = 1;
        v.centroid = {1, 0};
        std::vector<Candidate> known = {person(kA, "Ana", at(c.nearest))};
        if (c.runnerUp)
            known.push_back(person(kB, "Bo", at(*c.runnerUp)));
        // With no lines and no invitees, voiceprints are the only evidence. The lone person at
        // 0.31 stays unmatched, so people in this last list are not given out by elimination.
        const auto named = name({v}, {}, {}, known);
        EXPECT_EQ(named[0].email.has_value(), c.named);
    }
    // A voiceprint of another length is no candidate; an e-mail a voice already carries is never given again.
    Voice v;
    v.id = 1;
    v.centroid = {1, 0};
    EXPECT_FALSE(name({v}, {}, {}, {person(kA, "Ana", std::vector<float>{1, 0, 0})})[0].email);
    Voice holder;
    holder.id = 2;
    holder.email = kA;
    // The print matches `v` exactly, at distance 0, so only the e-mail already on `holder` can be
    // what prevents the match.
    EXPECT_FALSE(name({v, holder}, {}, {}, {person(kA, "Ana", std::vector<float>{1, 0})})[0].email);
}

TEST(NamingRulesTest, HeardNamesAndSharedEvidenceNameNobody)
{
    const auto voice = [](int id) {
        Voice v;
        v.id = id;
        return v;
    };
    // Every line starts at 0 s, because here the voice identifier alone ties a sentence to its
    // speaker.
    const auto said = [](int voiceId, const char* text) {
        TranscriptLine l = them(0, QString::fromUtf8(text));
        l.voice = voiceId;
        return l;
    };
    // Two invitees introduced equally often on one voice: nobody (and elimination has two voices left).
    auto tied = name({voice(1), voice(2)}, {said(1, "I'm Ana. This is Bo.")},
                     {person(kA, "Ana"), person(kB, "Bo"), person(kC, "Cy")}, {});
    EXPECT_FALSE(tied[0].email);

    // A heard name on one voice is kept; on two voices it is dropped for both; an invitee's first name is dropped.
    auto heard = name({voice(1), voice(2), voice(3)},
                      {said(1, "Hi everyone, I'm Dana from the studio."), said(2, "I'm Lin."), said(3, "I'm Lin.")},
                      {person(kC, "Cy"), person(kA, "Ana")}, {});
    EXPECT_EQ(heard[0].heardName, QStringLiteral("Dana"));
    EXPECT_EQ(heard[0].how, QStringLiteral("introduction"));
    EXPECT_FALSE(heard[0].email);
    EXPECT_FALSE(heard[1].heardName);
    EXPECT_FALSE(heard[2].heardName);
    Voice carrier = voice(2);
    carrier.email = kC;
    // The invitee's address is already on the other voice, so voice 1 can't take it. "Zed" is not
    // kept as a heard name either, since it equals the invitee's "zed" in another letter case.
    auto invitee = name({voice(1), carrier}, {said(1, "Zed here")}, {person(kC, "zed")}, {});
    EXPECT_FALSE(invitee[0].email);
    EXPECT_FALSE(invitee[0].heardName);
    // The same sentence without invitees does give the name, which shows that the invitee list
    // suppressed it above.
    EXPECT_EQ(name({voice(1)}, {said(1, "Zed here")}, {}, {})[0].heardName, QStringLiteral("Zed"));
}

TEST(NamingRulesTest, IntroductionsAndSelfIntroductions)
{
    const std::vector<Candidate> theo = {person(kA, "Theo")};
    // A first name must match as a whole word: "Theo" inside "Theodora" doesn't count.
    EXPECT_TRUE(introduced(QStringLiteral("Hi, this is Theodora"), theo).isEmpty());
    EXPECT_EQ(introduced(QStringLiteral("Theo here, sorry I'm late"), theo), QStringList{kA});
    EXPECT_EQ(introduced(QStringLiteral("hello, I am theo."), theo), QStringList{kA});
    EXPECT_TRUE(introduced(QStringLiteral("I'm T"), {person(kA, "T")}).isEmpty());

    struct Case {
        const char* text;
        QStringList names;
    };
    const std::vector<Case> cases = {
        {"Hi everyone, I'm Dana from the studio.", {QStringLiteral("Dana")}},
        {"And this is Marek, I look after pricing.", {QStringLiteral("Marek")}},
        {"My name is Lin.", {QStringLiteral("Lin")}},
        {"I'm sure that works. This is great. I'm Good with Friday.", {}},
        {"Dana here", {QStringLiteral("Dana")}},
        {"Dana here, sorry I'm late", {}},
        {"I’m Mary-Jane", {QStringLiteral("Mary-Jane")}},
        {"I am O'Neil", {}},
        {"I'm A", {}},
        {"I'm Friday", {}},
        {"I'm Ann and\nI'm Ann", {QStringLiteral("Ann"), QStringLiteral("Ann")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(selfIntroductions(QString::fromUtf8(c.text)), c.names);
    }
    // Pins the size of the word list; adding or removing a word means changing this number too.
    EXPECT_EQ(notNames().size(), 51u);
}

TEST(NamingRulesTest, MeetingPageNamesNeedAClearShare)
{
    const auto voice = [](int id) {
        Voice v;
        v.id = id;
        return v;
    };
    // Voice 0 speaks 14 s, 13 of them under P's spans; voice 1 has 9.4 of 10 s under M and voice 2
    // has 5.8 of 6 s under P. Two voices may therefore share one page name, and voice 3, without a
    // turn, gets no entry.
    const std::vector<Turn> turns = {{0, 0, 10}, {1, 10, 20}, {2, 20, 26}, {0, 26, 30}};
    const std::vector<SpeakingSpan> spans = {span("P", 0.5, 9.5), span("M", 10.4, 19.8), span("P", 20.2, 30)};
    const auto names = fromMeetingApp({voice(0), voice(1), voice(2), voice(3)}, turns, spans);
    EXPECT_EQ(names, (std::map<int, QString>{{0, QStringLiteral("P")}, {1, QStringLiteral("M")}, {2, QStringLiteral("P")}}));
    // P covers 4 s of the 10 s turn and M covers 3 s: the larger share alone isn't enough to name
    // the voice.
    EXPECT_TRUE(fromMeetingApp({voice(0)}, {{0, 0, 10}}, {span("P", 0, 4), span("M", 4, 7)}).empty());
}

TEST(NamingRulesTest, TheUsersOwnTileIsTakenOutOfTheSpans)
{
    // X lies wholly inside the user's line windows and is removed. Y shares only 12–14 s with them
    // but all of its 6 s with the other side's window, so it stays.
    const std::vector<SpeakingSpan> spans = {span("X", 0, 11), span("Y", 12, 18)};
    // Line windows: user 0–6 and 6–14, other side 12–20.
    EXPECT_EQ(withoutYou(spans, {me(0), me(6), them(12)}), (std::vector<SpeakingSpan>{span("Y", 12, 18)}));

    // Word windows only when both sides have words (then 2 s and 1.5): X lies 1.5 s in the user's words and stays.
    const std::vector<TranscriptWord> mine = {{"a", 0, 1.5}};
    const std::vector<TranscriptWord> theirs = {{"b", 12, 13}};
    EXPECT_EQ(withoutYou(spans, {me(0, QStringLiteral("a"), mine), them(12, QStringLiteral("b"), theirs)}), spans);
    // Only one side with words: line windows for both (the user's 0–8 s), and X goes.
    EXPECT_EQ(withoutYou(spans, {me(0, QStringLiteral("a"), mine), them(12)}), (std::vector<SpeakingSpan>{span("Y", 12, 18)}));
}
