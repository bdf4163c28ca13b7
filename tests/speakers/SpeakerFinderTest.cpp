/*
 * Checks how speaker finding turns a recording into numbered voices and timed turns, and how the
 * clustering tells voices apart. Some tests feed hand-written window results into a Listening
 * state or through a scripted runner, so the expected numbers follow from the input alone. Others
 * write a real movie with ffmpeg or synthesise speech with espeak-ng, and skip themselves where
 * the tool is missing. Tests that set MIVO_SPEAKERS unset it again after the call, because the
 * environment is shared by the whole process.
 */
#include "speakers/SpeakerFinder.h"
#include "speakers/VoiceClusters.h"
#include "base/MivoError.h"
#include "TakeMovies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <limits>
#include <random>
#include <thread>

using SpeakerFinder::Diarisation;
using SpeakerFinder::Tuning;

namespace {

// A runner that hands out prepared windows in order and records what it was given.
struct ScriptedRunner final : SpeakerFinder::Runner {
    std::vector<Diarisation> windows;
    // These pointers lead to variables of the test, which have to outlive the runner. A null
    // pointer switches that record off.
    std::vector<size_t>* sizes = nullptr;
    std::vector<std::optional<int>>* asked = nullptr;
    // Atomic because the unload may happen on another thread than the one on which the test waits
    // for it.
    std::atomic<int>* unloaded = nullptr;
    bool failWhenOut = false; // else later windows find nobody
    size_t next = 0;
    Diarisation diarise(const std::vector<float>& samples, std::optional<int> speakers) override
    {
        // Recorded before the check for remaining windows, so a call beyond the script is counted
        // too.
        if (sizes)
            sizes->push_back(samples.size());
        if (asked)
            asked->push_back(speakers);
        if (next >= windows.size()) {
            // Failing here plays a diarisation error in a later window: with one prepared window,
            // the first call succeeds and the second throws.
            if (failWhenOut)
                throw MivoError(QStringLiteral("The runner ran out of windows."));
            return {};
        }
        return windows[next++];
    }
    void unload() override
    {
        if (unloaded)
            ++*unloaded;
    }
};

std::vector<float> unit(std::initializer_list<float> values) { return SpeakerNames::normalised(values); }

} // namespace

// A value is taken whole or not at all: one bad field gives back all defaults instead of mixing
// parsed and default fields. The exception is the last field, where "1" means true and another
// word such as "true" reads as false. Empty fields are dropped before counting, so "300,,1,1,1"
// still has four.
TEST(SpeakerFinderTest, TuningFromTheEnvironmentValue)
{
    const Tuning defaults;
    struct Case {
        std::optional<QString> value;
        Tuning expected;
    };
    const Case cases[] = {
        {std::nullopt, defaults},
        {QStringLiteral("300,1,1"), defaults},
        {QStringLiteral("a,1,1,1"), defaults},
        {QStringLiteral(" 300,1,1,1"), defaults},
        {QStringLiteral("300,1.5,1,1"), defaults},
        {QStringLiteral("300,1,1,true"), {300, 1, 1, false}},
        {QStringLiteral("300,,1,1,1"), {300, 1, 1, true}},
        {QStringLiteral("1e3,+2,3,1"), {1000, 2, 3, true}},
        {QStringLiteral("600,2,4,1"), {600, 2, 4, true}},
        // Windows the track reader could never finish.
        {QStringLiteral("0,1,1,1"), defaults},
        {QStringLiteral("0.5,1,1,1"), defaults},
        {QStringLiteral("-30,1,1,1"), defaults},
        {QStringLiteral("inf,1,1,1"), defaults},
        {QStringLiteral("nan,1,1,1"), defaults},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tuning::parse(c.value), c.expected) << c.value.value_or(QStringLiteral("(unset)")).toStdString();

    // The variable is set and then unset within one process, so the second check also proves that
    // current() doesn't hold on to the value it read first.
    qputenv("MIVO_SPEAKERS", "120,2,3,1");
    EXPECT_EQ(Tuning::current(), (Tuning{120, 2, 3, true}));
    qunsetenv("MIVO_SPEAKERS");
    EXPECT_EQ(Tuning::current(), defaults);
}

// A model folder counts as present once it holds at least one entry, of whatever kind: the steps
// below use an empty file, a subfolder and a hidden file. All three folders must pass, so each
// step changes one of them and asks again.
TEST(SpeakerFinderTest, ModelFoldersNeedAnEntryEach)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_FALSE(SpeakerFinder::modelsPresent(root));
    for (const char* name : {"speaker_segmenter", "speaker_embedder", "speaker_clusterer"})
        QDir(root).mkpath(QString::fromLatin1(name));
    EXPECT_FALSE(SpeakerFinder::modelsPresent(root)); // all three empty
    // Opening for writing is enough to create the file; it stays empty, as only its existence
    // matters.
    QFile(root + "/speaker_segmenter/model.bin").open(QIODevice::WriteOnly);
    QDir(root).mkpath("speaker_embedder/weights");
    EXPECT_FALSE(SpeakerFinder::modelsPresent(root));
    // The last empty folder gets a hidden file, which must count as an entry, so the answer turns
    // to true here.
    QFile(root + "/speaker_clusterer/.hidden").open(QIODevice::WriteOnly);
    EXPECT_TRUE(SpeakerFinder::modelsPresent(root));
    QDir(root + "/speaker_embedder").removeRecursively();
    EXPECT_FALSE(SpeakerFinder::modelsPresent(root));
    // Our own runner needs none of them.
    EXPECT_TRUE(SpeakerFinder::isBundled());
}

// Speaker numbers are local to a window, while voices are numbered over the whole recording. A
// window's speaker takes over a stored voice when their centroids are less than 0.5 apart in
// cosine distance, and otherwise gets the next free number.
TEST(SpeakerFinderTest, WindowsJoinEarlierVoicesByCentroid)
{
    SpeakerFinder::Listening state;
    // First window: two speakers, one segment without a speaker.
    state.add({{{0, 1.0f, 2.0f}, {std::nullopt, 2.0f, 3.0f}, {1, 3.0f, 4.0f}},
               {{0, {1, 0, 0, 0, 0}}, {1, {0, 1, 0, 0, 0}}}},
              0);
    // Three segments went in and two turns came out: the one without a speaker is dropped.
    ASSERT_EQ(state.heard.turns.size(), 2u);
    EXPECT_EQ(state.heard.turns[1], (SpeakerNames::Turn{1, 3.0, 4.0}));

    // Second window at 300 s: a speaker at distance 0.49 from voice 0 joins it; one at exactly 0.5 is new; a
    // speaker without a centroid gets a new number and no centroid.
    const float c49 = 0.51f;
    // The third component brings the vector to length 1 (0.51² + 0.86² ≈ 1), so its cosine with
    // voice 0 is 0.51 and the distance 0.49.
    const std::vector<float> near0 = {c49, 0, std::sqrt(1 - c49 * c49), 0, 0};
    // The length is 2 and the dot product with voice 0 is 1, giving 1 / 2. These values are exact
    // in floating point, which lets the test sit right on the limit.
    const std::vector<float> at05 = {1, 0, 1, 1, 1}; // cosine exactly 0.5 with voice 0
    EXPECT_LT(SpeakerNames::cosineDistance(near0, {1, 0, 0, 0, 0}), 0.5f);
    EXPECT_EQ(SpeakerNames::cosineDistance(at05, {1, 0, 0, 0, 0}), 0.5f);
    state.add({{{7, 10.0f, 12.5f}, {8, 13.0f, 14.0f}, {9, 15.0f, 16.0f}}, {{7, near0}, {8, at05}}}, 300);
    ASSERT_EQ(state.heard.turns.size(), 5u);
    // Times in a window count from its own start, so the offset is added: 10.0 to 12.5 becomes
    // 310.0 to 312.5.
    EXPECT_EQ(state.heard.turns[2], (SpeakerNames::Turn{0, 310.0, 312.5}));
    EXPECT_EQ(state.heard.turns[3].voice, 2);
    EXPECT_EQ(state.heard.turns[4].voice, 3);
    EXPECT_EQ(state.heard.centroids.size(), 3u); // voice 3 has turns only
    EXPECT_EQ(state.heard.centroids.at(0), (std::vector<float>{1, 0, 0, 0, 0})); // never averaged
}

// Both stored voices lie within the limit here, so taking the first match would give voice 0. The
// cosine with voice 0 is about 0.71 (distance 0.29) and with voice 1 about 0.99 (distance 0.01),
// so voice 1 must win.
TEST(SpeakerFinderTest, NearerOfTwoStoredVoicesWins)
{
    SpeakerFinder::Listening state;
    state.heard.centroids = {{0, unit({1, 0, 0})}, {1, unit({0.8f, 0.6f, 0})}};
    // The centroids were put in by hand, so the counter has to be moved past them, or a new voice
    // would reuse number 0.
    state.nextVoice = 2;
    state.add({{{4, 0.0f, 1.0f}}, {{4, unit({0.7f, 0.7f, 0})}}}, 0);
    ASSERT_EQ(state.heard.turns.size(), 1u);
    EXPECT_EQ(state.heard.turns[0].voice, 1);
}

// Runs the whole path from movie to turns with a scripted runner: the track is cut into windows of
// one second, each is diarised, and the results are joined by centroid. The first two windows
// describe the same voice and the third another one, so the turns must read 0, 0, 1.
TEST(SpeakerFinderTest, ListensToTheCallTrackWindowByWindow)
{
    if (!TakeMovies::haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString movie = dir.filePath("take.mov");
    std::vector<float> call = TakeMovies::voice(120, 700, 1200, 3.0);
    ASSERT_TRUE(TakeMovies::write(movie, call));

    std::vector<size_t> sizes;
    std::vector<std::optional<int>> asked;
    std::atomic<int> unloaded{0};
    auto runner = [&](const Tuning& tuning) -> std::unique_ptr<SpeakerFinder::Runner> {
        EXPECT_EQ(tuning.windowSeconds, 1.0);
        auto r = std::make_unique<ScriptedRunner>();
        // The third window calls its speaker 3, yet the voice must come out as 1, the next free
        // number.
        r->windows = {{{{0, 0.5f, 0.9f}}, {{0, unit({1, 0})}}}, {{{0, 0.1f, 0.4f}}, {{0, unit({1, 0})}}},
                      {{{3, 0.2f, 0.3f}}, {{3, unit({0, 1})}}}};
        r->sizes = &sizes;
        r->asked = &asked;
        r->unloaded = &unloaded;
        return r;
    };
    qputenv("MIVO_SPEAKERS", "1,1,1,0");
    const SpeakerFinder::Heard heard = SpeakerFinder::listen(movie, 2, runner);
    qunsetenv("MIVO_SPEAKERS");
    // At least three, not exactly three, since encoding may lengthen the track a little. A further
    // window finds nobody and adds no turn.
    ASSERT_GE(sizes.size(), 3u);
    // One second at 16 kHz.
    EXPECT_EQ(sizes[0], 16000u);
    EXPECT_EQ(asked[0], 2);
    ASSERT_EQ(heard.turns.size(), 3u);
    // Window two starts at 1 s and its segment at 0.1 s. The tolerance leaves room for a small
    // shift in time.
    EXPECT_NEAR(heard.turns[1].start, 1.1, 0.03);
    EXPECT_EQ(heard.turns[1].voice, 0);
    EXPECT_EQ(heard.turns[2].voice, 1);
    // The unload may come after listen() has returned, so wait for it, but no longer than 200 × 10
    // ms = 2 s.
    for (int i = 0; i < 200 && unloaded == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(unloaded, 1);
}

// Errors must reach the caller as MivoError, whether they come from the recording, from making the
// runner or from a later window.
TEST(SpeakerFinderTest, FailuresEndTheListening)
{
    if (!TakeMovies::haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString micOnly = dir.filePath("mic.mov");
    // The last argument leaves the call track out of the movie, which is what the first check
    // needs.
    ASSERT_TRUE(TakeMovies::write(micOnly, std::vector<float>(16000, 0.0f), false));
    // Caught by hand instead of with EXPECT_THROW, because the message is compared as well.
    try {
        (void)SpeakerFinder::listen(micOnly, std::nullopt);
        FAIL() << "no error";
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("This recording has no call audio."));
    }
    // A runner that cannot be made: its error, unchanged.
    auto broken = [](const Tuning&) -> std::unique_ptr<SpeakerFinder::Runner> { throw MivoError(QStringLiteral("No runner.")); };
    EXPECT_THROW((void)SpeakerFinder::listen(micOnly, std::nullopt, broken), MivoError);
    // A diarisation error in a later window: nothing of the earlier windows comes back.
    const QString movie = dir.filePath("take.mov");
    // With windows of one second, 2.5 s of sound needs more than one, so the runner is asked again
    // after its single prepared answer and throws.
    ASSERT_TRUE(TakeMovies::write(movie, TakeMovies::voice(120, 700, 1200, 2.5)));
    auto once = [](const Tuning&) -> std::unique_ptr<SpeakerFinder::Runner> {
        auto r = std::make_unique<ScriptedRunner>();
        r->windows = {{{{0, 0.5f, 0.9f}}, {{0, {1.0f}}}}};
        r->failWhenOut = true;
        return r;
    };
    qputenv("MIVO_SPEAKERS", "1,1,1,0");
    EXPECT_THROW((void)SpeakerFinder::listen(movie, std::nullopt, once), MivoError);
    qunsetenv("MIVO_SPEAKERS");
}

// Builds a call from synthetic speech so that the true seconds of each turn are known, then
// compares them with what the clustering finds, clean and noisy, with and without being told the
// number of speakers.
TEST(VoiceClustersTest, TellsTwoVoicesApartAndFindsTheirTurns)
{
    if (!TakeMovies::haveEspeak())
        GTEST_SKIP() << "espeak-ng is not installed";
    // Five turns of two clearly different voices with pauses: A, B, A, B, A.
    const QString said[] = {
        QStringLiteral("Thanks for joining, I wanted to go through the launch plan before Friday."),
        QStringLiteral("The budget for next quarter is mostly settled, but the travel line is still open."),
        QStringLiteral("I spoke with the design team yesterday and they need two more weeks."),
        QStringLiteral("Can we move the customer interviews to the second half of the month?"),
        QStringLiteral("Let us keep the scope small and ship the first version to ten customers."),
    };
    std::vector<float> track;
    std::vector<std::pair<double, double>> truth;
    for (int i = 0; i < 5; ++i) {
        TakeMovies::pause(track, 0.7);
        // Taken after the pause was added, so the true turn starts with the speech and not with
        // the silence before it.
        const double start = double(track.size()) / 16000;
        const auto spoken = i % 2 == 0 ? TakeMovies::speak(QStringLiteral("en-us+m3"), 30, said[i])
                                       : TakeMovies::speak(QStringLiteral("en-gb+f3"), 75, said[i]);
        ASSERT_FALSE(spoken.empty());
        TakeMovies::append(track, spoken);
        truth.emplace_back(start, double(track.size()) / 16000);
    }
    TakeMovies::pause(track, 0.7);
    // The same call clean and under steady noise 10 dB below the speech (a fan, a busy room's hum).
    std::vector<float> noisy = track;
    {
        double speech = 0;
        size_t voiced = 0;
        // Only samples within the turns count towards the level. The pauses would pull the average
        // down and make the noise weaker than the stated 10 dB.
        for (const auto& [from, to] : truth)
            for (size_t i = size_t(from * 16000); i < size_t(to * 16000) && i < track.size(); ++i) {
                speech += double(track[i]) * track[i];
                ++voiced;
            }
        // 10 dB is a factor of 10 in power, so the mean square is divided by 10 before the root
        // gives the noise's RMS.
        const double level = std::sqrt(speech / double(voiced) / 10.0);
        // A fixed seed gives the same noise at each run, so a failure can be repeated.
        std::mt19937 random(7);
        std::normal_distribution<float> white(0.0f, 1.0f);
        float low = 0; // a first-order low pass: more hum than hiss, as room noise is
        for (float& v : noisy) {
            low = 0.7f * low + 0.3f * white(random);
            // The low pass leaves white noise of deviation 1 with 0.3 / √(1 − 0.7²) ≈ 0.42.
            // Dividing by that brings the hum to exactly the level wanted.
            v += float(level / 0.42) * low;
        }
    }
    for (const auto& [call, asked] : std::vector<std::pair<const std::vector<float>*, std::optional<int>>>{
             {&track, std::nullopt}, {&track, 2}, {&noisy, std::nullopt}, {&noisy, 2}}) {
        SCOPED_TRACE(call == &noisy ? "under noise" : "clean");
        VoiceClusters runner;
        const Diarisation found = runner.diarise(*call, asked);
        ASSERT_EQ(found.centroids.size(), 2u) << (asked ? "asked for 2" : "estimated");
        // Each true turn is covered mostly by one speaker, alternating.
        std::vector<int> owner;
        for (const auto& [from, to] : truth) {
            std::map<int, double> share;
            // Adds up the overlap of each segment with the true turn. Where they don't meet, the
            // difference is negative and is cut to 0, so distant segments take nothing away.
            for (const auto& s : found.segments)
                share[*s.speaker] += std::max(0.0, std::min<double>(to, s.end) - std::max<double>(from, s.start));
            const auto best = std::max_element(share.begin(), share.end(), [](auto& x, auto& y) { return x.second < y.second; });
            EXPECT_GT(best->second, 0.8 * (to - from));
            owner.push_back(best->first);
        }
        // Speaker numbers may come in either order, so the pattern is built from the first owner.
        // The 1 − x relies on the two being numbered 0 and 1: an owner of 1 gives 1, 0, 1, 0, 1.
        EXPECT_EQ(owner, (std::vector<int>{owner[0], 1 - owner[0], owner[0], 1 - owner[0], owner[0]}));
        // Different speakers' centroids are far apart, so later windows keep them apart.
        EXPECT_GE(SpeakerNames::cosineDistance(found.centroids[0].second, found.centroids[1].second), 0.5f);
    }
    // Broken samples in the middle of a turn do not spoil the features.
    std::vector<float> broken = track;
    // 400 samples from 2.5 s on, which is 25 ms, alternating between infinity and NaN. One such
    // value carried into a sum would make the whole centroid unusable.
    for (size_t i = 40000; i < 40400; ++i)
        broken[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    {
        VoiceClusters runner;
        const Diarisation found = runner.diarise(broken, 2);
        ASSERT_EQ(found.centroids.size(), 2u);
        for (const auto& [id, c] : found.centroids)
            for (float v : c)
                ASSERT_TRUE(std::isfinite(v));
    }
    // Silence alone: nothing.
    VoiceClusters runner;
    EXPECT_TRUE(runner.diarise(std::vector<float>(16000 * 5, 0.0f), std::nullopt).segments.empty());
    EXPECT_TRUE(runner.diarise({}, std::nullopt).segments.empty());
}

// Checks the noise estimate on band energies whose averages can be worked out by hand. Every
// fourth frame is quiet, so 10 of the 40 are 1 and the others lie above 100.
TEST(VoiceClustersTest, NoiseIsReadFromTheQuietFramesOrTheQuietestTenth)
{
    // Band energies of 40 frames: the quiet ones 1 in every band, the loud ones 100 + the frame's number.
    std::vector<std::vector<float>> energies;
    for (int f = 0; f < 40; ++f)
        energies.emplace_back(VoiceClusters::kBands, f % 4 == 0 ? 1.0f : 100.0f + float(f));
    struct Case {
        const char* what;
        std::vector<bool> speech;
        float noise;
    };
    std::vector<bool> marked(40), everything(40, true);
    // Marks exactly the loud frames as speech, leaving the ten quiet ones to be read as noise.
    for (int f = 0; f < 40; ++f)
        marked[size_t(f)] = f % 4 != 0;
    const Case cases[] = {
        {"the frames that are not speech", marked, 1.0f},
        // All speech: the quietest tenth (four frames) are the quiet ones.
        {"the quietest tenth", everything, 1.0f},
        // Nothing marked as speech: every frame is noise, (10 · 1 + 30 · 100 + 600) / 40.
        {"every frame", std::vector<bool>(40, false), 90.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> noise = VoiceClusters::noiseOf(energies, c.speech);
        ASSERT_EQ(noise.size(), size_t(VoiceClusters::kBands));
        // The first and the last band are both checked, as the energies are the same in all bands
        // and the estimate must be too.
        EXPECT_NEAR(noise[0], c.noise, 1e-3f);
        EXPECT_NEAR(noise[VoiceClusters::kBands - 1], c.noise, 1e-3f);
    }
    // Taking the noise off never leaves a band at zero: a drowned band reads as a small steady value.
    const auto cepstra = VoiceClusters::cepstraOf({std::vector<float>(VoiceClusters::kBands, 1.0f)},
                                                  std::vector<float>(VoiceClusters::kBands, 2.0f));
    ASSERT_EQ(cepstra.size(), 1u);
    for (float v : cepstra[0])
        EXPECT_TRUE(std::isfinite(v));
}
