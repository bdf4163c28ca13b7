#include "speech/ChunkAccumulator.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// 20 ms buffers (320 samples) of a constant level: the root mean square equals |level|.
std::vector<float> buffer(float level, int samples = 320) { return std::vector<float>(size_t(samples), level); }

struct Fed {
    std::vector<ChunkAccumulator::Chunk> chunks;
};

// Feeds `seconds` of buffers at `level`, collecting chunks.
void feed(ChunkAccumulator& acc, Fed& fed, float level, double seconds)
{
    const int count = int(seconds * 50 + 0.5);
    for (int i = 0; i < count; ++i) {
        if (auto chunk = acc.append(buffer(level)))
            fed.chunks.push_back(std::move(*chunk));
    }
}

} // namespace

TEST(ChunkAccumulator, EmptyBufferAndEmptyFlushChangeNothing)
{
    ChunkAccumulator acc;
    EXPECT_FALSE(acc.append(std::vector<float>{}));
    EXPECT_FALSE(acc.flush());
    EXPECT_EQ(acc.elapsed(), 0.0);
    EXPECT_FLOAT_EQ(acc.noiseFloor(), 0.004f);
}

TEST(ChunkAccumulator, SpeechThenQuietComesOutWithItsTail)
{
    ChunkAccumulator acc;
    Fed fed;
    feed(acc, fed, 0.0f, 1.0); // silence before: the chunk starts after it
    ASSERT_TRUE(fed.chunks.empty());
    acc.flush();               // drop the quiet collection so the speech opens a chunk at 1 s
    feed(acc, fed, 0.1f, 1.0);
    feed(acc, fed, 0.0f, 0.68);
    EXPECT_TRUE(fed.chunks.empty());
    feed(acc, fed, 0.0f, 0.02); // the buffer that brings the quiet to 0.7 s
    ASSERT_EQ(fed.chunks.size(), 1u);
    EXPECT_NEAR(fed.chunks[0].start, 1.0, 1e-9);
    EXPECT_EQ(fed.chunks[0].samples.size(), size_t(1.7 * 16000 + 0.5));
}

TEST(ChunkAccumulator, ShortSpeechNeverComesOutButTimeCounts)
{
    ChunkAccumulator acc;
    Fed fed;
    feed(acc, fed, 0.1f, 0.3);
    feed(acc, fed, 0.0f, 20.0);
    EXPECT_TRUE(fed.chunks.empty());
    EXPECT_NEAR(acc.elapsed(), 20.3, 1e-6);
}

TEST(ChunkAccumulator, ScatteredSpeechAddsUp)
{
    ChunkAccumulator acc;
    Fed fed;
    for (int i = 0; i < 5; ++i) { // 5 × 0.1 s speech with 0.3 s quiet between: 0.5 s of speech
        feed(acc, fed, 0.1f, 0.1);
        feed(acc, fed, 0.0f, 0.3);
    }
    EXPECT_TRUE(fed.chunks.empty());
    feed(acc, fed, 0.0f, 0.4); // quiet reaches 0.7 s
    ASSERT_EQ(fed.chunks.size(), 1u);
    EXPECT_EQ(fed.chunks[0].start, 0.0);
}

TEST(ChunkAccumulator, ContinuousSpeechIsCutAtFourteenSeconds)
{
    ChunkAccumulator acc;
    Fed fed;
    feed(acc, fed, 0.1f, 30.0);
    ASSERT_EQ(fed.chunks.size(), 2u);
    EXPECT_EQ(fed.chunks[0].samples.size(), 14u * 16000u);
    EXPECT_NEAR(fed.chunks[1].start, 14.0, 1e-9);
}

TEST(ChunkAccumulator, FaintSpeechInAQuietRoomCannotPass)
{
    ChunkAccumulator acc;
    Fed fed;
    feed(acc, fed, 0.006f, 2.0); // above the 0.004 gate, below the 0.008 peak test
    feed(acc, fed, 0.0f, 1.0);
    EXPECT_TRUE(fed.chunks.empty());
    feed(acc, fed, 0.009f, 2.0);
    feed(acc, fed, 0.0f, 1.0);
    EXPECT_EQ(fed.chunks.size(), 1u);
}

TEST(ChunkAccumulator, FloorFollowsQuietBuffersSlowly)
{
    ChunkAccumulator acc;
    (void)acc.append(buffer(0.005f)); // threshold max(0.0072, 0.004): quiet
    EXPECT_NEAR(acc.noiseFloor(), 0.95f * 0.004f + 0.05f * 0.005f, 1e-7);
    (void)acc.append(buffer(0.5f)); // speech: the floor stays
    EXPECT_NEAR(acc.noiseFloor(), 0.95f * 0.004f + 0.05f * 0.005f, 1e-7);
}

TEST(ChunkAccumulator, ResetStartsOver)
{
    ChunkAccumulator acc;
    Fed fed;
    feed(acc, fed, 0.0f, 3.0);
    feed(acc, fed, 0.1f, 1.0);
    acc.reset();
    EXPECT_EQ(acc.elapsed(), 0.0);
    EXPECT_FLOAT_EQ(acc.noiseFloor(), 0.004f);
    feed(acc, fed, 0.1f, 1.0);
    feed(acc, fed, 0.0f, 0.7);
    ASSERT_EQ(fed.chunks.size(), 1u);
    EXPECT_EQ(fed.chunks[0].start, 0.0);
}

// Parameters that would keep a chunk from ever ending are clamped: a stream always comes out in bounded chunks.
TEST(ChunkAccumulator, BadParametersAreClamped)
{
    for (double bad : {0.0, -5.0, std::nan(""), 1e12}) {
        ChunkAccumulator::Options o;
        o.maxSeconds = bad;
        o.silenceToFlush = bad;
        o.minSpeechSeconds = bad;
        ChunkAccumulator acc(o);
        EXPECT_GT(acc.options().maxSeconds, 0.0) << bad;
        EXPECT_LE(acc.options().maxSeconds, 600.0) << bad;
        EXPECT_LE(acc.options().silenceToFlush, acc.options().maxSeconds);
        Fed fed;
        feed(acc, fed, 0.1f, 1300.0);
        EXPECT_FALSE(fed.chunks.empty()) << bad;
    }
}
