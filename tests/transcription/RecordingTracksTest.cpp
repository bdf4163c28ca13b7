// Reading a recording's tracks: roles by channels and order, the raw microphone, aligned call samples, windows
// with gap filling, and real movies read back.
#include "capture/MovieFixtures.h"
#include "base/MivoError.h"
#include "transcription/RecordingTracks.h"
#include "support/AudioBlocks.h"
#include "support/TranscriptLines.h"
#include "platform/FfmpegMovieFile.h"
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace TranscriptRedo;
using Kind = FfmpegTrackInfo::Kind;

namespace {

// Tests how a recording's tracks are given roles, cut into windows, sampled at a requested time
// and merged into one transcript. Most tests feed in-memory blocks or hand-made track lists to the
// readers; the others write a real movie into a temporary directory and read it back. The helpers
// boil results down to values that compare directly: a window becomes its size, start and count of
// zeros, and a role becomes its stream index and side. Blocks hold ones by default, so a zero in
// the output is one the reader filled in.
FfmpegTrackInfo track(int index, int channels, bool enabled = true)
{
    FfmpegTrackInfo t;
    t.streamIndex = index;
    t.kind = Kind::audio;
    t.channels = channels;
    t.enabled = enabled;
    return t;
}

// Blocks of `seconds` of samples (value = 1) at the given starts.
struct Blocks : AudioBlocks {
    Blocks& add(double start, double seconds, float value = 1.0f)
    {
        // Rounds to the nearest whole sample, so a product that lands just under an integer does
        // not lose one. The base must be named because this add hides it.
        AudioBlocks::add(start, std::vector<float>(std::size_t(std::lround(seconds * kRate)), value));
        return *this;
    }
};

// What one handler call received, without the samples themselves.
struct Window {
    std::size_t size;
    double start;
    std::size_t zeros;
    // Compares start exactly, which works because the expected starts (0, 3.5, 30, 60) have exact
    // double values.
    bool operator==(const Window&) const = default;
};

std::vector<Window> windows(Blocks& blocks, double seconds)
{
    std::vector<Window> out;
    readWindows(blocks.source(), seconds, [&](const std::vector<float>& samples, double start) {
        out.push_back({samples.size(), start, std::size_t(std::count(samples.begin(), samples.end(), 0.0f))});
    });
    return out;
}

// Keeps the order in which speakers() returns the roles, so comparing the result checks that order
// too.
std::vector<std::pair<int, Side>> roles(const std::vector<FfmpegTrackInfo>& tracks)
{
    std::vector<std::pair<int, Side>> out;
    for (const auto& role : speakers(tracks))
        out.emplace_back(role.track.streamIndex, role.speaker);
    return out;
}

} // namespace

TEST(RecordingTracks, RolesGoByChannelsOrByOrder)
{
    using R = std::vector<std::pair<int, Side>>;
    struct Case {
        const char* name;
        std::vector<FfmpegTrackInfo> tracks;
        R roles;
        bool rawMic;
    };
    // With two mono tracks, or two with a channel count of 0, the first is the call and the second
    // the microphone. Where the counts differ, stereo is the call even when it comes second, and
    // the roles still come out in track order. A disabled track gets no role; it only makes
    // hasRawMic true, even when it is the only track.
    const Case cases[] = {
        {"take layout", {track(1, 2), track(2, 1), track(3, 1, false)}, R{{1, Side::them}, {2, Side::me}}, true},
        {"one mono", {track(1, 1)}, R{{1, Side::me}}, false},
        {"one stereo", {track(1, 2)}, R{{1, Side::them}}, false},
        {"two mono", {track(1, 1), track(2, 1)}, R{{1, Side::them}, {2, Side::me}}, false},
        {"two without formats", {track(1, 0), track(2, 0)}, R{{1, Side::them}, {2, Side::me}}, false},
        {"mono first, stereo second", {track(1, 1), track(2, 2)}, R{{1, Side::me}, {2, Side::them}}, false},
        {"only the disabled one", {track(1, 1, false)}, R{}, true},
        {"none", {}, R{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roles(c.tracks), c.roles) << c.name;
        EXPECT_EQ(hasRawMic(c.tracks), c.rawMic) << c.name;
    }
}

TEST(RecordingTracks, WindowsHoldExactlyTheWindowAndStartAtTheirTime)
{
    Blocks continuous;
    for (int i = 0; i < 75; ++i)
        continuous.add(i, 1.0);
    // At 16000 samples a second, 30 s is 480000 samples. The 75 s give two full windows, and the
    // remaining 15 s (240000) are handed over as a short last one.
    EXPECT_EQ(windows(continuous, 30),
              (std::vector<Window>{{480000, 0, 0}, {480000, 30, 0}, {240000, 60, 0}}));

    Blocks late;
    late.add(3.5, 1.0);
    // The first window begins at the first block's own time; the 3.5 s before it are not padded.
    EXPECT_EQ(windows(late, 30), (std::vector<Window>{{16000, 3.5, 0}}));

    Blocks none;
    EXPECT_TRUE(windows(none, 30).empty());
}

TEST(RecordingTracks, GapsInTheTimestampsAreFilledWithZeros)
{
    struct Case {
        double jump; // seconds missing between the two blocks
        std::size_t zeros;
    };
    // A jump of 2 s becomes 2 × 16000 = 32000 zeros and one of 25 s becomes 400000. The 0.04 s
    // jump (640 samples) is too small to be filled, so the second block follows straight on.
    for (const Case& c : {Case{2.0, 32000}, Case{0.04, 0}, Case{25.0, 400000}}) {
        Blocks blocks;
        blocks.add(0, 1.0).add(1.0 + c.jump, 1.0);
        std::size_t total = 0, zeros = 0;
        std::vector<std::size_t> sizes;
        readWindows(blocks.source(), 7.0, [&](const std::vector<float>& s, double) {
            sizes.push_back(s.size());
            total += s.size();
            zeros += std::size_t(std::count(s.begin(), s.end(), 0.0f));
        });
        EXPECT_EQ(zeros, c.zeros) << c.jump;
        // The two blocks of 1 s make up the 32000; filling must neither drop nor repeat any of
        // them.
        EXPECT_EQ(total, 32000 + c.zeros) << c.jump;
        // Every window but the last must hold 7 × 16000 = 112000 samples, even when a gap spans
        // several. With the 25 s jump, 432000 samples make three full windows and a rest of 96000.
        // Writing i + 1 keeps the unsigned bound from wrapping when there are no windows.
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
            EXPECT_EQ(sizes[i], 112000u) << c.jump;
    }
}

TEST(RecordingTracks, ReadingStopsOnCancellationHandlerFailureAndSourceFailure)
{
    Blocks blocks;
    blocks.add(0, 1).add(1, 1);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(readWindows(blocks.source(), 1, [](auto&, double) {}, stop.get_token()), Cancelled);

    Blocks more;
    more.add(0, 1).add(1, 1);
    // An exception from the handler must reach the caller with its type unchanged.
    EXPECT_THROW(readWindows(more.source(), 1, [](auto&, double) { throw std::runtime_error("handler"); }),
                 std::runtime_error);

    Blocks broken;
    broken.add(0, 0.5);
    int calls = 0;
    try {
        // The last argument reports a source failure by returning an optional that holds a value.
        // The half second read before it is less than one window and must not be delivered as a
        // short last one, so calls stays 0.
        readWindows(broken.source(), 1, [&](auto&, double) { ++calls; }, {},
                    [] { return std::optional<QString>(QString()); });
        FAIL() << "no failure";
    } catch (const MivoError& error) {
        EXPECT_EQ(error.message(), "Couldn't read the recording's sound: unknown");
    }
    EXPECT_EQ(calls, 0);
}

TEST(RecordingTracks, CallSamplesAreAlignedToTheRequestedTime)
{
    Blocks late;
    late.add(1.0, 1.0).add(2.0, 1.0);
    CallSamples samples(late.source());
    EXPECT_EQ(samples.samples(0, 100), std::vector<float>(100, 0.0f));
    // One block is enough to learn that the track starts at 1.0 s; the second is not read ahead of
    // need.
    EXPECT_EQ(samples.blocksRead(), 1);
    // Straddling the first sample: leading zeros, then samples.
    auto straddle = samples.samples(0.99, 320);
    // From 0.99 s to the track's start at 1.0 s is 0.01 × 16000 = 160 samples.
    EXPECT_EQ(std::count(straddle.begin(), straddle.begin() + 160, 0.0f), 160);
    EXPECT_EQ(std::count(straddle.begin() + 160, straddle.end(), 1.0f), 160);
    // Past the end of the track: zeros.
    auto past = samples.samples(2.9, 3200);
    // The track ends at 3.0 s, so a request from 2.9 s finds 0.1 s of sound (1600 samples) and is
    // filled up to the full 3200.
    EXPECT_EQ(std::count(past.begin(), past.end(), 1.0f), 1600);
    EXPECT_EQ(past.size(), 3200u);

    Blocks gap;
    gap.add(0, 0.5).add(1.5, 0.5);
    CallSamples withGap(gap.source());
    auto across = withGap.samples(0.25, 32000);
    // The request covers 0.25 s to 2.25 s: the gap from 0.5 s to 1.5 s gives 16000 zeros, and the
    // 0.25 s after the end at 2.0 s gives 4000.
    EXPECT_EQ(std::count(across.begin(), across.end(), 0.0f), 16000 + 4000); // the gap, and past the end

    Blocks empty;
    CallSamples nothing(empty.source());
    // Even a track without blocks answers with the full count asked for.
    EXPECT_EQ(nothing.samples(5, 10), std::vector<float>(10, 0.0f));
    EXPECT_TRUE(nothing.samples(5, 0).empty());
}

TEST(RecordingTracks, AWrittenTakeReadsBackSideBySide)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    moviefixtures::TakePlan plan;
    plan.seconds = 2.0;
    ASSERT_TRUE(moviefixtures::writeTake(path, plan).finished);

    const auto tracks = audioTracks(path);
    EXPECT_EQ(roles(tracks), (std::vector<std::pair<int, Side>>{{1, Side::them}, {2, Side::me}}));
    EXPECT_TRUE(hasRawMic(tracks));

    for (Side side : {Side::them, Side::me}) {
        std::vector<Window> got;
        double energy = 0;
        readCallTrack(path, 0.5, side, [&](const std::vector<float>& s, double start) {
            // Zeros are not counted here; only size and start are checked below.
            got.push_back({s.size(), start, 0});
            for (float v : s)
                energy += double(v) * v;
        });
        ASSERT_GE(got.size(), 4u);
        // The first start comes from the written file and may be slightly off zero; later starts
        // must then advance by exactly one window.
        EXPECT_NEAR(got[0].start, 0.0, 0.03);
        for (std::size_t i = 0; i + 1 < got.size(); ++i) {
            EXPECT_EQ(got[i].size, 8000u);
            EXPECT_NEAR(got[i + 1].start - got[i].start, 0.5, 1e-9);
        }
        // Over about 32000 samples, 100 is a mean square of roughly 0.003, enough to tell sound
        // from silence.
        EXPECT_GT(energy, 100.0);
    }

    // The call side read in step with the microphone.
    CallSamples call(path, tracks[0]);
    auto block = call.samples(1.0, 1600);
    // Must stop the test on a wrong size, since max_element of an empty block could not be
    // dereferenced below.
    ASSERT_EQ(block.size(), 1600u);
    EXPECT_GT(*std::max_element(block.begin(), block.end()), 0.1f);
}

TEST(RecordingTracks, AMovieWithoutCallAudioSaysSo)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("mono.mov");
    QProcess make;
    // One second of a mono tone: a single mono track counts as the microphone, so asking for the
    // call side must fail while the other side reads normally.
    make.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "1", "-c:a",
                        "aac", path});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0);
    try {
        readCallTrack(path, 1, Side::them, [](auto&, double) {});
        FAIL() << "no failure";
    } catch (const MivoError& error) {
        EXPECT_EQ(error.message(), "This recording has no call audio.");
    }
    std::size_t samples = 0;
    readCallTrack(path, 1, Side::me, [&](const std::vector<float>& s, double) { samples += s.size(); });
    // The tolerance of 400 samples (25 ms) leaves room for the padding that AAC's fixed-size
    // frames can add.
    EXPECT_NEAR(double(samples), 16000, 400);
}

TEST(RecordingTracks, AFileThatIsNoMovieFailsPlainly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.mov");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no movie here");
    // Closing flushes the bytes to disk before the reader opens the path.
    f.close();
    EXPECT_THROW(readCallTrack(path, 1, Side::them, [](auto&, double) {}), FfmpegError);
}

// The merge of both sides: ordered by start (ties keep their order), a microphone line without words that repeats
// a call line dropped, one with words only trimmed of the repeated words, each change logged.
TEST(RecordingTracksMerge, SortsStablyAndTakesTheEchoOutOfTheMicrophone)
{
    using Speaker = TranscriptLine::Speaker;
    moviefixtures::LogLines log;
    const auto mine5 = said(Speaker::me, 5.0, QStringLiteral("see you friday"));
    const auto theirs = said(Speaker::them, 2.0, QStringLiteral("Can everyone hear me?"));
    const auto mine2 = said(Speaker::me, 2.0, QStringLiteral("hello there"));
    // The call line and "hello there" both start at 2.0 s, so they must keep their input order,
    // while the line at 5.0 s moves from first to last.
    auto out = merged({mine5, theirs, mine2});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], theirs);
    EXPECT_EQ(out[1], mine2);
    EXPECT_EQ(out[2], mine5);
    EXPECT_TRUE(log.with(QStringLiteral("redo: ")).isEmpty());

    const auto echo = said(Speaker::me, 2.5, QStringLiteral("can everyone hear me"));
    out = merged({theirs, echo});
    ASSERT_EQ(out.size(), 1u);
    // The match ignores case and the question mark, and holds although the microphone line starts
    // 0.5 s later.
    EXPECT_EQ(log.with(QStringLiteral("redo: ")), QStringList{QStringLiteral("redo: dropped mic echo — \"can everyone hear me\"")});

    // With a word list the line test does not apply, whatever the text: the call here has no words to match.
    auto worded = echo;
    worded.words = std::vector<TranscriptWord>{{"can", 2.5, 2.7}, {"everyone", 2.75, 3.1}, {"hear", 3.15, 3.3}, {"me", 3.35, 3.5}};
    EXPECT_EQ(merged({theirs, worded}).size(), 2u);

    auto callWords = theirs;
    // The same four words, each 0.5 s earlier than in the microphone's list and differing in case
    // and punctuation.
    callWords.words = std::vector<TranscriptWord>{{"Can", 2.0, 2.2}, {"everyone", 2.25, 2.6}, {"hear", 2.65, 2.8}, {"me?", 2.85, 3.0}};
    auto both = worded;
    both.words->push_back({"yes", 3.6, 3.8});
    both.words->push_back({"loud", 3.85, 4.0});
    out = merged({callWords, both});
    ASSERT_EQ(out.size(), 2u);
    // The text is rebuilt from the words that remain, so it stays in step with the word list.
    EXPECT_EQ(out[1].text, QStringLiteral("yes loud"));
    EXPECT_TRUE(log.with(QStringLiteral("redo: mic ")).contains(QStringLiteral("redo: mic \"can everyone hear me\" → \"yes loud\"")));
    // When trimming leaves no words, the whole line goes.
    EXPECT_EQ(merged({callWords, worded}).size(), 1u);
    EXPECT_TRUE(log.with(QStringLiteral("redo: mic ")).contains(QStringLiteral("redo: mic \"can everyone hear me\" → dropped")));
}

// A take made without a working canceller stores no raw microphone: such a movie says so, and a redo runs echo
// removal itself rather than trust a raw track that is the microphone over again.
TEST(RecordingTracksMerge, AMovieWithoutARawMicrophoneSaysSo)
{
    QTemporaryDir dir;
    const QString with = dir.filePath(QStringLiteral("with.mov"));
    const QString without = dir.filePath(QStringLiteral("without.mov"));
    moviefixtures::TakePlan plan;
    plan.seconds = 1.0;
    ASSERT_TRUE(moviefixtures::writeTake(with, plan).finished);
    // Only this flag changes between the two movies, so the differing answers below come from it
    // alone.
    plan.rawMic = false;
    ASSERT_TRUE(moviefixtures::writeTake(without, plan).finished);
    EXPECT_TRUE(hasRawMic(audioTracks(with)));
    EXPECT_FALSE(hasRawMic(audioTracks(without)));
    const auto roles = speakers(audioTracks(without));
    // Both speaking sides keep their roles without the raw track; the size check also guards the
    // indexing below.
    ASSERT_EQ(roles.size(), 2u);
    EXPECT_EQ(roles[0].speaker, TranscriptLine::Speaker::them);
    EXPECT_EQ(roles[1].speaker, TranscriptLine::Speaker::me);
}
