#include "speakers/VoicePitch.h"
#include "SpeakerLines.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace SpeakerTest;

namespace {

constexpr int kRate = 16000;

std::vector<float> pitchTone(double hertz, int count, double level = 0.3)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[std::size_t(i)] = float(level * std::sin(2 * M_PI * hertz * i / kRate));
    return out;
}

// A voice-like sound: a fundamental with falling harmonics and a little noise.
std::vector<float> pitchVoice(double hertz, int count)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    uint32_t seed = 1;
    for (int i = 0; i < count; ++i) {
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(2 * M_PI * hertz * h * i / kRate) / h;
        seed = seed * 1664525u + 1013904223u;
        out[std::size_t(i)] = float(0.15 * v + 0.01 * (double(seed >> 8) / double(1 << 24) - 0.5));
    }
    return out;
}

// A line of the other side with words over [from, to].
TranscriptLine pitchLine(double from, double to)
{
    const auto ws = words(from, to, 3);
    return them(from, textOf(ws), ws);
}

} // namespace

TEST(PitchTest, MedianOfTonesVoicesAndSilence)
{
    EXPECT_FALSE(VoicePitch::median(pitchTone(200, 867), kRate)); // under 640 + 228 samples
    EXPECT_FALSE(VoicePitch::median(std::vector<float>(16000, 0.0f), kRate));
    EXPECT_FALSE(VoicePitch::median(pitchTone(200, 16000, 0.003), kRate)); // below the energy gate
    EXPECT_NEAR(*VoicePitch::median(pitchTone(200, 16000), kRate), 200, 1e-9); // lag 80
    EXPECT_NEAR(*VoicePitch::median(pitchVoice(120, 16000), kRate), 120, 120 * 0.02);
    // 5 voiced frames are too few; 6 are enough.
    EXPECT_FALSE(VoicePitch::median(pitchTone(200, 868 + 160 * 4), kRate));
    EXPECT_TRUE(VoicePitch::median(pitchTone(200, 868 + 160 * 5), kRate));
}

TEST(PitchTest, LinesTakeTheClearlyNearestReference)
{
    // A holds the floor 0–10 s at 110 Hz, B 10–20 s at 200 Hz; later lines at various pitches.
    const std::vector<SpeakerFloor::Stretch> floor = {{QStringLiteral("A"), 0, 10, 1, false},
                                                      {QStringLiteral("B"), 10, 20, 1, false}};
    const std::map<double, double> pitchAt = {{1, 110}, {11, 200}, {30, 120}, {40, 150}, {50, 120}, {60, 120}, {70, 205}};
    int reads = 0;
    const VoicePitch::Reader reader = [&](double from, double to) {
        ++reads;
        if (from >= 79)
            throw std::runtime_error("gone");
        const double hz = pitchAt.lower_bound(from - 0.01)->second;
        return pitchTone(hz, int((to - from) * kRate));
    };
    std::vector<TranscriptLine> lines = {pitchLine(1, 2), pitchLine(11, 12), pitchLine(30, 31), pitchLine(40, 41), pitchLine(50, 51),
                                         pitchLine(60, 61), pitchLine(70, 70.39), pitchLine(80, 81), me(90)};
    lines[4].byHand = true;
    const std::map<QUuid, QString> known = {
        {lines[0].id, QStringLiteral("A")}, {lines[1].id, QStringLiteral("B")}, {lines[5].id, QStringLiteral("B")}};
    const auto named = VoicePitch::names(lines, known, reader, floor);
    EXPECT_EQ(named, (std::map<QUuid, QString>{{lines[2].id, QStringLiteral("A")}}));

    // From known lines when there is no floor; a single reference names nothing.
    const std::map<QUuid, QString> fromLines = {{lines[0].id, QStringLiteral("A")}, {lines[1].id, QStringLiteral("B")}};
    EXPECT_EQ(VoicePitch::names(lines, fromLines, reader, {}).count(lines[2].id), 1u);
    EXPECT_TRUE(VoicePitch::names(lines, {{lines[0].id, QStringLiteral("A")}}, reader, {}).empty());
}

TEST(PitchTest, ShortPiecesAreNotMeasured)
{
    const std::vector<SpeakerFloor::Stretch> floor = {{QStringLiteral("A"), 0, 10, 1, false},
                                                      {QStringLiteral("B"), 10, 20, 1, false}};
    std::vector<std::pair<double, double>> asked;
    const VoicePitch::Reader reader = [&](double from, double to) {
        asked.emplace_back(from, to);
        return pitchTone(from < 10 ? 110 : 200, int((to - from) * kRate));
    };
    // A floor piece of 0.79 s is not read; words past the stretch's end are left out of the piece.
    auto crossing = words(8.5, 10.87, 3);
    (void)VoicePitch::names({them(8.5, textOf(crossing), crossing), pitchLine(11, 11.79)}, {}, reader, floor);
    EXPECT_TRUE(asked.empty());
    // Unnamed lines of 0.39 s are not read, of 0.5 s they are.
    asked.clear();
    const auto named = VoicePitch::names({pitchLine(1, 2), pitchLine(11, 12), pitchLine(30, 30.39), pitchLine(40, 40.5)}, {}, reader, floor);
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::pair{40.0, 40.5}), asked.end());
    EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const auto& p) { return p.first == 30; }));
    (void)named;
}

TEST(PitchTest, ARecordingWithoutCallAudioReadsNothing)
{
    EXPECT_ANY_THROW((void)VoicePitch::read(QStringLiteral("/nonexistent/take.mov"), 0, 1));
}
