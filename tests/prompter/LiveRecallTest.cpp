// Live recall on the system's WordNet dictionary: the lemmas of a text, each prompt's keywords and rare words,
// the pricing probe with its shared word, and the two cool-downs.
#include "services/LiveRecall.h"
#include "services/WordNet.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The order matters, since the tests name prompts by index. Prompts 0 and 1 share the word
// "pricing", so it belongs to neither alone.
const QStringList pricing = {QStringLiteral("Pricing: the starter plan is 29 dollars, one time."),
                             QStringLiteral("Pricing objections: compare it with yearly subscriptions."),
                             QStringLiteral("Onboarding takes about a week.")};

QSet<QString> set(std::initializer_list<const char*> words)
{
    QSet<QString> out;
    for (const char* w : words)
        out.insert(QLatin1String(w));
    return out;
}

class LiveRecallTest : public ::testing::Test {
protected:
    // Skipping here also skips the test's body, so a machine without the dictionary reports these
    // tests as skipped, not failed.
    void SetUp() override
    {
        if (!WordNet::shared().loaded())
            GTEST_SKIP() << "the WordNet dictionary (wordnet-base) is not installed";
    }
};

} // namespace

TEST_F(LiveRecallTest, LemmasDropStopWordsShortWordsAndAdverbsAndReduceInflections)
{
    struct Case { const char* text; QSet<QString> lemmas; };
    // A number is kept or dropped like a word: 29 goes and 2027 stays. "quickly" is dropped as an
    // adverb while "yearly" stays, so the ending alone doesn't decide, and "Fernhill" is only
    // lowered.
    const Case cases[] = {
        {"Pricing: the starter plan is 29 dollars, one time.", set({"pricing", "starter", "plan", "dollar"})},
        {"The children ran quickly to the boxes", set({"child", "run", "box"})},
        {"Compare yearly subscriptions in 2027", set({"compare", "yearly", "subscription", "2027"})},
        {"Fernhill onboarding", set({"fernhill", "onboarding"})},
        {"It takes what you said, ok?", {}}, // "takes" becomes the stop word "take"
        {"an, is, of", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveRecall::lemmas(QLatin1String(c.text)), c.lemmas) << c.text;
}

TEST_F(LiveRecallTest, KeywordsAreEachPromptsLongestOwnLemmasAndRareOnesTheLongOwnOnes)
{
    LiveRecall recall(pricing);
    ASSERT_EQ(recall.points().size(), 3u);
    EXPECT_EQ(recall.frequency(QStringLiteral("pricing")), 2);
    // "pricing" is missing because prompt 1 has it too. "plan" is a keyword but too short to be
    // rare, while "dollar" with six letters is long enough.
    EXPECT_EQ(recall.points()[0].keywords, set({"starter", "dollar", "plan"}));
    EXPECT_EQ(recall.points()[0].rare, set({"starter", "dollar"}));
    // This prompt has four lemmas of its own. The three longest, with 12, 9 and 7 letters, become
    // keywords; "yearly" with 6 is left out here but still counts as rare.
    EXPECT_EQ(recall.points()[1].keywords, set({"subscription", "objection", "compare"}));
    EXPECT_EQ(recall.points()[1].rare, set({"subscription", "objection", "compare", "yearly"}));
    EXPECT_EQ(recall.points()[2].keywords, set({"onboarding"}));
    // The list is sorted and joins keywords with rare words: "yearly" is in it although it is no
    // prompt's keyword, and the shared "pricing" is not.
    EXPECT_EQ(recall.allKeywords(),
              (QStringList{"compare", "dollar", "objection", "onboarding", "plan", "starter", "subscription", "yearly"}));

    // A prompt whose words all occur elsewhere still gets its three longest; one with a single own lemma gets it
    // and its two longest others.
    LiveRecall shared({QStringLiteral("budget review schedule"), QStringLiteral("budget review schedule"),
                       QStringLiteral("budget review schedule deadline")});
    EXPECT_EQ(shared.points()[0].keywords, set({"schedule", "review", "budget"}));
    // "deadline" is the prompt's only own lemma. "schedule" follows by length, and of the equally
    // long "review" and "budget" the later in the alphabet wins, the same order that puts "yearly"
    // before "annual" below.
    EXPECT_EQ(shared.points()[2].keywords, set({"deadline", "schedule", "review"}));
    EXPECT_TRUE(LiveRecall::ranksBefore(QStringLiteral("yearly"), QStringLiteral("annual")));
    EXPECT_TRUE(LiveRecall({}).allKeywords().isEmpty());
}

TEST_F(LiveRecallTest, ThePricingProbeOffersBothPricingPromptsAndTheCoolDownsHold)
{
    LiveRecall recall(pricing);
    // Any fixed instant will do: match() is given the time, so the cool-downs are tested without
    // waiting.
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000);
    const auto first = recall.match(QStringLiteral("What about your pricing?"), t0);
    ASSERT_TRUE(first.has_value());
    // Both pricing prompts hold the one word heard, so they tie; the earlier becomes the best and
    // the other is offered beside it.
    EXPECT_EQ(first->best, 0);
    EXPECT_EQ(first->others, std::vector<int>{1});
    EXPECT_EQ(first->heard, set({"pricing"}));

    struct Step { const char* heard; qint64 afterMs; std::optional<int> best; const char* why; };
    // Times count from t0, not from the step before. The refused attempt at 10 s doesn't restart
    // prompt 0's cool-down: counted from there it would last until 30 s, yet the prompt matches
    // again at 21 s.
    const Step steps[] = {
        {"Tell me about onboarding and the onboarding week", 2'000, std::nullopt, "within 3 s of any match"},
        {"What about your pricing?", 10'000, std::nullopt, "prompt 0 cools down for 20 s: no other is tried"},
        {"Onboarding is my worry", 11'000, 2, "another prompt after 3 s"},
        {"yearly subscriptions compared", 15'000, 1, "a rare word chooses prompt 1"},
        {"the plan", 19'000, std::nullopt, "a single keyword is not enough"},
        {"What about your pricing?", 21'000, 0, "prompt 0 again after its 20 s"},
        {"just okay thanks", 40'000, std::nullopt, "only stop words"},
    };
    // The steps have to run in this order on the same object, because each match starts the
    // cool-downs that later steps meet.
    for (const Step& s : steps) {
        const auto m = recall.match(QLatin1String(s.heard), t0.addMSecs(s.afterMs));
        EXPECT_EQ(m ? std::optional<int>(m->best) : std::nullopt, s.best) << s.why;
    }
    EXPECT_FALSE(LiveRecall({}).match(QStringLiteral("pricing"), t0)) << "no prompts";
}

TEST(WordNet, AMissingDictionaryLeavesWordsAsTheyAre)
{
    QTemporaryDir empty;
    // Made directly on an empty folder instead of through shared(), so this test needs no
    // installed dictionary and can't be skipped like those above.
    const WordNet none(empty.path());
    EXPECT_FALSE(none.loaded());
    const WordNet::Lookup found = none.lookup(QStringLiteral("dollars"));
    // With the dictionary "dollars" becomes "dollar"; without it the word comes back unchanged and
    // has no class.
    EXPECT_EQ(found.lemma, QStringLiteral("dollars"));
    EXPECT_FALSE(found.wordClass.has_value());
}
