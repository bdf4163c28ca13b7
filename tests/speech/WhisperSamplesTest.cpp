#include "speech/WhisperSamples.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(WhisperSamples, CapacityFollowsTheRateRatio)
{
    const auto conv = WhisperSamples::make(48000, 2);
    ASSERT_TRUE(conv);
    EXPECT_EQ(conv->capacity(480), 160 + 512);
    EXPECT_EQ(conv->capacity(0), 512);
    EXPECT_FALSE(WhisperSamples::make(0, 2));
    EXPECT_FALSE(WhisperSamples::make(48000, 0));
}

// One second of 48 kHz stereo in 10 ms buffers gives about a third as many mono samples, and consecutive buffers
// join without a seam: a steady tone stays steady across buffer boundaries.
TEST(WhisperSamples, ConsecutiveBuffersJoinWithoutASeam)
{
    const auto conv = WhisperSamples::make(48000, 2);
    ASSERT_TRUE(conv);
    std::vector<float> all;
    for (int b = 0; b < 100; ++b) {
        std::vector<float> buffer(480 * 2);
        for (int i = 0; i < 480; ++i) {
            const float v = 0.5f * std::sin(2.0f * float(M_PI) * 440.0f * float(b * 480 + i) / 48000.0f);
            buffer[size_t(2 * i)] = v;
            buffer[size_t(2 * i + 1)] = v;
        }
        const auto out = conv->convert(buffer.data(), 480);
        ASSERT_TRUE(out);
        EXPECT_LE(out->size(), size_t(conv->capacity(480)));
        all.insert(all.end(), out->begin(), out->end());
    }
    EXPECT_NEAR(double(all.size()), 16000.0, 64.0);
    // After the filter's start-up, no step between neighbours exceeds what a 440 Hz tone at 16 kHz can make.
    float peak = 0;
    for (size_t i = 200; i < all.size(); ++i)
        peak = std::max(peak, std::abs(all[i]));
    EXPECT_GT(peak, 0.3f);
    const float maxStep = peak * 2.0f * float(M_PI) * 440.0f / 16000.0f * 1.1f;
    for (size_t i = 200; i + 1 < all.size(); ++i)
        ASSERT_LE(std::abs(all[i + 1] - all[i]), maxStep) << i;
}
