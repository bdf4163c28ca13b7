/*
 * Pins down how votes settle a transcript's language and what the language table holds. A
 * LanguageTally takes votes of code, confidence and seconds, weighs each by confidence times
 * seconds, and reports a decision once enough sound is heard and one language holds a large enough
 * share. Each tally test builds its own object, so no votes carry over. The remaining tests check
 * the table's size, order and display names.
 */
#include "speech/LanguageTally.h"
#include "speech/TranscriptLanguage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

TEST(LanguageTally, VoteFollowsTheTable)
{
    LanguageTally tally;
    EXPECT_FALSE(tally.leader());
    EXPECT_FALSE(tally.decided());
    // Three seconds is too little to decide, even with no rival language.
    tally.add("en", 0.9, 3);
    EXPECT_FALSE(tally.decided());
    tally.add("hi", 0.95, 4);
    // An ur vote is credited to hi: 0.95 * 4 + 0.9 * 5 = 8.3 against 2.7 for en, about 0.755 of
    // the total weight.
    tally.add("ur", 0.9, 5);
    EXPECT_EQ(tally.weights.count("ur"), 0u);
    EXPECT_DOUBLE_EQ(tally.seconds, 12);
    EXPECT_NEAR(tally.weights["hi"], 8.3, 1e-9);
    EXPECT_EQ(tally.decided(), QStringLiteral("hi"));
}

TEST(LanguageTally, EvenSplitWaitsForTwentySeconds)
{
    LanguageTally tally;
    tally.add("en", 0.9, 5);
    tally.add("hi", 0.9, 5);
    EXPECT_FALSE(tally.decided());
    // This brings en to 4.5 + 9 = 13.5 against 4.5 for hi, with 20 seconds heard.
    tally.add("en", 0.9, 10);
    EXPECT_EQ(tally.decided(), QStringLiteral("en"));
}

TEST(LanguageTally, IgnoresEmptyVotesAndClampsConfidence)
{
    LanguageTally tally;
    tally.add("en", 0.9, 0);
    tally.add("en", 0.9, -1);
    tally.add("en", 0.9, std::nan(""));
    EXPECT_EQ(tally, LanguageTally{});
    // Confidence is held between 0.05 and 1, and NaN lands on the lower bound.
    tally.add("en", 0.01, 1);
    EXPECT_DOUBLE_EQ(tally.weights["en"], 0.05);
    tally.add("fr", 3, 1);
    EXPECT_DOUBLE_EQ(tally.weights["fr"], 1);
    tally.add("de", std::nan(""), 1);
    EXPECT_DOUBLE_EQ(tally.weights["de"], 0.05);
}

TEST(LanguageTally, ExactlyThreeQuartersAtSixSecondsDecides)
{
    LanguageTally tally;
    tally.add("en", 1, 4.5);
    tally.add("fr", 1, 1.5);
    EXPECT_EQ(tally.decided(), QStringLiteral("en"));
}

TEST(TranscriptLanguage, ListHasOnePairPerCode)
{
    const auto& all = TranscriptLanguage::all();
    EXPECT_EQ(all.size(), 100u);
    std::set<QString> codes;
    for (const auto& l : all)
        codes.insert(l.code);
    EXPECT_EQ(codes.size(), 100u);
    // Names are compared by Unicode code point, not by locale rules; equal neighbours are allowed.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].name.toStdU32String(), all[i].name.toStdU32String());
    const auto others = TranscriptLanguage::others();
    EXPECT_EQ(others.size(), 98u);
    for (const auto& l : others)
        EXPECT_TRUE(l.code != "en" && l.code != "hi");
}

TEST(TranscriptLanguage, Names)
{
    EXPECT_EQ(TranscriptLanguage::name("hi"), QStringLiteral("Hindi"));
    EXPECT_EQ(TranscriptLanguage::name("en"), QStringLiteral("English"));
    EXPECT_EQ(TranscriptLanguage::name("auto"), QStringLiteral("Auto-detect"));
    EXPECT_EQ(TranscriptLanguage::name("qqq"), QStringLiteral("qqq"));
    // A code the locale data does not know keeps its table name, capitalised.
    EXPECT_EQ(TranscriptLanguage::name("jw"), QStringLiteral("Javanese"));
}
