/*
 * Pins down the stored forms of voices and speaking spans and the vector arithmetic used on
 * voiceprints. Each format is written and read back, then given damaged input, which must yield no
 * value at all rather than a partial list.
 */
#include "speakers/SpeakingSpan.h"
#include "speakers/VoiceRecords.h"
#include "SpeakerLines.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace SpeakerNames;

TEST(VoiceRecordsTest, VoiceprintBytes)
{
    EXPECT_FALSE(decode(std::nullopt));
    EXPECT_FALSE(decode(QByteArray()));
    // Six bytes are one float and a half, so the length is refused instead of the rest being
    // dropped.
    EXPECT_FALSE(decode(QByteArray(6, '\0')));
    const std::vector<float> v = {0.5f, -1.25f};
    const QByteArray bytes = encode(v);
    EXPECT_EQ(bytes.size(), 8);
    EXPECT_EQ(bytes.at(3), char(0x3f)); // 0.5f little-endian: 00 00 00 3f
    EXPECT_EQ(decode(bytes), v);
}

TEST(VoiceRecordsTest, EmbeddingArithmetic)
{
    // Vectors without a direction, empty or all zero, get distance 1, the same as unrelated ones,
    // so no division by zero reaches the caller.
    EXPECT_FLOAT_EQ(cosineDistance({}, {}), 1);
    EXPECT_FLOAT_EQ(cosineDistance({0, 0}, {1, 0}), 1);
    EXPECT_FLOAT_EQ(cosineDistance({1, 0}, {1, 0, 5}), 0); // over the shorter length
    EXPECT_NEAR(cosineDistance({1, 0}, {0, 1}), 1, 1e-6);
    // A zero vector has no length to divide by and comes back unchanged; {3, 4} has length 5 and
    // becomes {0.6, 0.8}.
    EXPECT_EQ(normalised({0, 0}), (std::vector<float>{0, 0}));
    const auto unit = normalised({3, 4});
    EXPECT_FLOAT_EQ(unit[0], 0.6f);
    EXPECT_FLOAT_EQ(unit[1], 0.8f);
}

TEST(VoiceRecordsTest, VoicesJSONRoundTripsAndRejectsDamage)
{
    Voice a;
    a.id = 3;
    a.number = 2;
    a.email = QStringLiteral("ana@example.com");
    a.how = QStringLiteral("voice");
    a.centroid = {0.25f, -1};
    Voice b;
    b.id = 5;
    b.number = 3;
    b.heardName = QStringLiteral("Dana");
    const auto json = VoicesJSON::encode({a, b});
    ASSERT_TRUE(json);
    // Voice b has no email, and the key must be left out rather than written as null.
    EXPECT_FALSE(json->contains("\"email\":null"));
    EXPECT_EQ(VoicesJSON::decode(*json), (std::vector<Voice>{a, b}));

    // Reading is more lenient than writing: a null email counts as absent and unknown keys are
    // ignored.
    EXPECT_EQ(VoicesJSON::decode(R"([{"id":1,"number":2,"centroid":[],"email":null,"extra":true}])")->at(0).email, std::nullopt);
    // In turn: no id, an id of the wrong type, no centroid, a centroid that holds text, an object
    // instead of a list, and text that is not JSON.
    for (const char* bad : {R"([{"number":2,"centroid":[]}])", R"([{"id":"1","number":2,"centroid":[]}])",
                            R"([{"id":1,"number":2}])", R"([{"id":1,"number":2,"centroid":["x"]}])", R"({"id":1})", "nonsense"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(VoicesJSON::decode(bad));
    }
    // JSON has no number for NaN, so encoding fails as a whole.
    a.centroid = {std::numeric_limits<float>::quiet_NaN()};
    EXPECT_FALSE(VoicesJSON::encode({a}));
}

TEST(VoiceRecordsTest, SpeakingJSONAndItsSeenAndBlindParts)
{
    using SpeakerTest::span;
    // A span with an empty name is a blind stretch, when nobody could be seen; here that is 5 to
    // 20 s, which gives the 15 s below.
    const std::vector<SpeakingSpan> spans = {span("A", 0, 5), span("", 5, 20), span("B", 20, 25)};
    EXPECT_EQ(SpeakingSpans::seen(spans), (std::vector<SpeakingSpan>{span("A", 0, 5), span("B", 20, 25)}));
    ASSERT_EQ(SpeakingSpans::blind(spans).size(), 1u);
    EXPECT_DOUBLE_EQ(SpeakingSpans::blind(spans)[0].end - SpeakingSpans::blind(spans)[0].start, 15);
    EXPECT_EQ(SpeakingSpans::decode(SpeakingSpans::encode(spans)), spans);
    EXPECT_EQ(SpeakingSpans::decode(R"([{"end":1.5,"start":0.5,"name":"X","more":1}])"),
              (std::vector<SpeakingSpan>{span("X", 0.5, 1.5)}));
    // A missing end, a name that is a number, an element that is no object, a top level that is no
    // list, and empty text each void the whole result.
    for (const char* bad : {R"([{"name":"X","start":0}])", R"([{"name":1,"start":0,"end":1}])", R"([3])", R"({})", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SpeakingSpans::decode(bad));
    }
}
