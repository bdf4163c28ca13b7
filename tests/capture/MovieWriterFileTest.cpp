// Real movie files written through the FFmpeg layer: the take layout, pauses, interrupted files, cancelling.
#include "base/PrivateFiles.h"
#include "capture/ClickSync.h"
#include "capture/MovieFixtures.h"
#include "support/SmallDisk.h"
#include "platform/FfmpegFrames.h"
#include "platform/FfmpegMovieFile.h"
#include "platform/FfmpegMovieReader.h"
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace moviefixtures;
using TrackKind = FfmpegTrackInfo::Kind;

namespace {

// Samples the audio track decodes to (16 kHz mono).
std::size_t decodedSamples(const QString& path, int streamIndex)
{
    FfmpegAudioReader reader(path, streamIndex);
    std::size_t samples = 0;
    while (auto block = reader.next())
        samples += block->samples.size();
    return samples;
}

// The movie time of the track's first sample that is not silent; -1 when it is silent throughout.
double firstSound(const QString& path, int streamIndex)
{
    FfmpegAudioReader reader(path, streamIndex);
    double at = 0;
    while (auto block = reader.next()) {
        if (!std::isnan(block->start))
            at = block->start;
        for (std::size_t i = 0; i < block->samples.size(); ++i)
            if (std::fabs(block->samples[i]) > 0.05f)
                return at + double(i) / FfmpegAudioReader::kRate;
        at += double(block->samples.size()) / FfmpegAudioReader::kRate;
    }
    return -1;
}

// Where the track `index` ends when the file is cut at the start of each fragment after the first, and at its own
// end last: one figure per fragment, how far the file plays with that fragment and those before it.
std::vector<double> endsByFragment(const QString& path, std::size_t index)
{
    std::vector<qint64> fragments;
    for (const MovieBox& box : movieTopLevelBoxes(path))
        if (box.type == "moof")
            fragments.push_back(box.offset);
    std::vector<double> ends;
    const QString cut = path + QStringLiteral(".cut.mov");
    for (std::size_t i = 1; i < fragments.size(); ++i) {
        QFile::remove(cut);
        if (!QFile::copy(path, cut) || !QFile(cut).resize(fragments[i]))
            return {};
        ends.push_back(ffmpegMovieTracks(cut, true).at(index).end);
    }
    QFile::remove(cut);
    if (!fragments.empty())
        ends.push_back(ffmpegMovieTracks(path, true).at(index).end);
    return ends;
}

} // namespace

TEST(MovieWriterFile, WritesTheTakeLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    TakePlan plan;
    plan.seconds = 3.0;
    plan.audioLead = 300 * kMs;
    auto result = writeTake(path, plan);
    ASSERT_TRUE(result.finished) << result.error.toStdString();
    EXPECT_EQ(result.dropped, 0);
    // A recording is the user's alone.
    EXPECT_EQ(QFileInfo(path).permissions() & ~QFileDevice::Permissions(0x0700), PrivateFiles::fileMode);

    auto tracks = ffmpegMovieTracks(path, true);
    ASSERT_EQ(tracks.size(), 4u);
    struct Expect {
        TrackKind kind;
        QString codec;
        int channels;
        std::int64_t bitRate;
        bool enabled;
    };
    const Expect expected[] = {{TrackKind::video, "hevc", 0, 0, true},
                               {TrackKind::audio, "aac", 2, 128'000, true},
                               {TrackKind::audio, "aac", 1, 96'000, true},
                               {TrackKind::audio, "aac", 1, 64'000, false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& t = tracks[std::size_t(i)];
        EXPECT_EQ(t.kind, expected[i].kind);
        EXPECT_EQ(t.codec, expected[i].codec);
        EXPECT_EQ(t.enabled, expected[i].enabled);
        if (t.kind == TrackKind::audio) {
            EXPECT_EQ(t.channels, expected[i].channels);
            EXPECT_EQ(t.sampleRate, 48000);
            EXPECT_NEAR(double(t.bitRate), double(expected[i].bitRate), 0.15 * double(expected[i].bitRate));
        }
        // The timeline starts at the first frame; audio from before it is gone.
        EXPECT_LT(t.start, 0.05);
        EXPECT_NEAR(t.end, 3.0, 0.1);
    }
    EXPECT_EQ(tracks[0].width, 160);
    EXPECT_EQ(tracks[0].height, 90);
    EXPECT_NEAR(double(tracks[0].packets), 90, 1);

    auto probed = ffprobeTracks(path);
    if (!probed)
        GTEST_SKIP() << "ffprobe is not installed";
    EXPECT_EQ(*probed, (QStringList{"0,video,1", "1,audio,2,1", "2,audio,1,1", "3,audio,1,0"}));
}

TEST(MovieWriterFile, APausedStretchIsNotInTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    TakePlan plan;
    plan.seconds = 2.0;
    plan.pauseAt = 1 * kSecond;
    plan.pauseFor = 5 * kSecond;
    auto result = writeTake(path, plan);
    ASSERT_TRUE(result.finished) << result.error.toStdString();
    EXPECT_EQ(result.dropped, 0);
    auto tracks = ffmpegMovieTracks(path, true);
    ASSERT_EQ(tracks.size(), 4u);
    for (const auto& t : tracks)
        EXPECT_NEAR(t.end, 2.0, 0.1) << t.streamIndex;
    EXPECT_NEAR(double(tracks[0].packets), 60, 1);
}

// A take without a raw microphone has no track for it (an empty track would also hold back every fragment: the
// muxer writes its first one only once every track has data), and a file cut part-way still plays.
TEST(MovieWriterFile, WithoutTheRawMicrophoneThereIsNoTrackForIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    TakePlan plan;
    plan.seconds = 3.0;
    plan.rawMic = false;
    ASSERT_TRUE(writeTake(path, plan).finished);
    auto tracks = ffmpegMovieTracks(path, true);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_GT(tracks[2].packets, 0);
    EXPECT_TRUE(tracks[1].enabled && tracks[2].enabled);
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() * 6 / 10));
    tracks = ffmpegMovieTracks(path, true);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_GE(tracks[0].end, 1.0);
}

// A take whose writing stops part-way (the process died, the disk filled) stays readable up to its last complete
// fragment: here the file is cut at 60 % of its length.
TEST(MovieWriterFile, AnInterruptedFileStillPlaysUpToTheInterruption)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    TakePlan plan;
    plan.seconds = 4.0;
    ASSERT_TRUE(writeTake(path, plan).finished);
    QFile file(path);
    const qint64 full = file.size();
    ASSERT_TRUE(file.resize(full * 6 / 10));

    auto tracks = ffmpegMovieTracks(path, true);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_GE(tracks[0].end, 1.0);
    EXPECT_GE(tracks[1].end, 1.0);
    EXPECT_EQ(tracks[3].enabled, false);
    // The call audio decodes.
    EXPECT_GE(decodedSamples(path, 1), std::size_t(16000));
}

// A file that ends inside a fragment header (written before such files were cut back, or damaged since) still
// opens, and gives every sample up to the damage.
TEST(MovieWriterFile, AFileThatEndsInsideAFragmentHeaderStillOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    TakePlan plan;
    plan.seconds = 4.0;
    ASSERT_TRUE(writeTake(path, plan).finished);
    std::vector<MovieBox> headers;
    for (const MovieBox& box : movieTopLevelBoxes(path))
        if (box.type == "moof")
            headers.push_back(box);
    ASSERT_GE(headers.size(), 3u);
    ASSERT_TRUE(QFile(path).resize(headers[2].offset + headers[2].size / 2));

    std::vector<FfmpegTrackInfo> tracks;
    ASSERT_NO_THROW(tracks = ffmpegMovieTracks(path, true));
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_GE(tracks[0].end, 1.9) << "the two whole fragments";
    EXPECT_GE(decodedSamples(path, tracks[1].streamIndex), std::size_t(FfmpegAudioReader::kRate * 19 / 10));
}

// What is written reaches the disk a fragment at a time while the take goes on, also when one input starts late
// (and then in its place): a crash or a full disk then keeps all but the last second or so.
TEST(MovieWriterFile, TheWrittenPartIsOnTheDiskWhileTheTakeGoesOn)
{
    struct Case {
        const char* name;
        std::optional<MediaTime> micFrom;
    };
    for (const Case& c : {Case{"every input delivers", 0}, Case{"the microphone wakes up after 4 s", 4 * kSecond}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("take.mov");
        TakePlan plan;
        plan.seconds = 6.0;
        plan.rawMic = false;
        plan.micFrom = c.micFrom;
        double onDisk = 0;
        plan.beforeFinish = [&] {
            // The file encodes on a thread of its own: give it time to take what it was handed.
            for (int i = 0; i < 200 && onDisk < 4.0; ++i) {
                QThread::msleep(50);
                try {
                    if (const auto tracks = ffmpegMovieTracks(path, true); !tracks.empty())
                        onDisk = tracks[0].end;
                } catch (const std::exception&) {
                }
            }
        };
        ASSERT_TRUE(writeTake(path, plan).finished);
        EXPECT_GE(onDisk, 4.0) << "the video on the disk before the file was finished";
        const auto tracks = ffmpegMovieTracks(path, true);
        ASSERT_EQ(tracks.size(), 3u);
        EXPECT_NEAR(tracks[0].end, 6.0, 0.1);
        EXPECT_LT(tracks[1].start, 0.05) << "the call audio moved off the video";
        EXPECT_NEAR(tracks[1].end, 6.0, 0.1);
        EXPECT_EQ(tracks[2].packets > 0, c.micFrom.has_value());
        if (c.micFrom) {
            // The microphone's track runs with the picture from its start, silent until the microphone woke up.
            EXPECT_LT(tracks[2].start, 0.05) << "the microphone's track moved off the video";
            EXPECT_NEAR(firstSound(path, tracks[2].streamIndex), double(*c.micFrom) / double(kSecond), 0.05)
                << "the microphone moved off the video";
        }
    }
}

// The muxer keeps in memory what it has not yet written out as a fragment. A picture that stops while the sound goes
// on (the grab stalls), or a track that gets no sound at all (a take without a microphone), must not let the take
// pile up there: what was handed over reaches the disk a few seconds behind at most, fragments come about once a
// second of movie time, and every track runs with the picture from its first frame to its last.
TEST(MovieWriterFile, AStoppedPictureOrASilentTrackDoesNotHoldTheTakeInMemory)
{
    struct Case {
        const char* name;
        MediaTime stopsFor;
        std::optional<MediaTime> micFrom;
    };
    const Case cases[] = {
        {"the picture stops for 16 s while the sound goes on", 16 * kSecond, 0},
        {"no microphone at all", 0, std::nullopt},
        {"no microphone, and the picture stops for 16 s", 16 * kSecond, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("take.mov");
        TakePlan plan;
        plan.seconds = 22.0;
        plan.micFrom = c.micFrom;
        plan.pictureStopsAt = 2 * kSecond;
        plan.pictureStopsFor = c.stopsFor;
        // How far behind the feed the disk is, at most, for each track (seconds): sound waits for silence to
        // follow a track that has none, and the picture for the frames the encoder holds back.
        std::vector<double> behind;
        for (MediaTime at : {8 * kSecond, 14 * kSecond, 20 * kSecond}) {
            plan.checkpoints.push_back({at, [&, at] {
                const double fed = double(at) / double(kSecond);
                double worst = fed;
                // The file encodes on a thread of its own, faster than real time: give it time to take what it has.
                for (int i = 0; i < 400; ++i) {
                    try {
                        const auto tracks = ffmpegMovieTracks(path, true);
                        if (tracks.size() == 4u) {
                            worst = 0;
                            for (const auto& track : tracks)
                                worst = std::max(worst, fed - track.end);
                        }
                    } catch (const std::exception&) {
                    }
                    if (worst <= 3.5)
                        break;
                    QThread::msleep(50);
                }
                behind.push_back(worst);
            }});
        }
        const auto result = writeTake(path, plan);
        ASSERT_TRUE(result.finished) << result.error.toStdString();
        EXPECT_EQ(result.dropped, 0);
        ASSERT_EQ(behind.size(), 3u);
        for (std::size_t i = 0; i < behind.size(); ++i)
            EXPECT_LE(behind[i], 3.5) << "at checkpoint " << i << " the disk held the movie only up to " << behind[i]
                                      << " s before what was handed over";

        const auto tracks = ffmpegMovieTracks(path, true);
        ASSERT_EQ(tracks.size(), 4u);
        for (const auto& track : tracks) {
            EXPECT_LT(track.start, 0.05) << "track " << track.streamIndex << " starts late";
            EXPECT_GT(track.end, 21.0) << "track " << track.streamIndex << " ends early";
        }
        EXPECT_LT(firstSound(path, tracks[2].streamIndex), c.micFrom ? 0.05 : -0.5) << "the microphone's sound";
        // Fragment by fragment: the file cut at each fragment plays up to a second or so further than at the one
        // before. The first waits for every track to have a sample; the one in which the picture stops holds the
        // sound up to where the picture is held from, a second and a half after its last frame, and a second more.
        const auto ends = endsByFragment(path, 1);
        ASSERT_GE(ends.size(), 15u);
        double before = 0;
        int longer = 0;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const double end = ends[i];
            if (i > 0 && end - before > 1.8)
                ++longer;
            EXPECT_LE(end - before, i == 0 || c.stopsFor > 0 ? 3.5 : 1.8) << "a fragment from " << before << " s to " << end << " s";
            before = end;
        }
        EXPECT_LE(longer, c.stopsFor > 0 ? 1 : 0) << "fragments of more than 1.8 s after the first";
    }
}

// A grab that is slow to deliver (a loaded machine: the X server answers late, the scaling waits for a core) hands
// each frame over well after the sound of its moment. Every frame is still written at its own moment: the picture
// is held only once the sound is further ahead than such a frame comes, so no frame finds its place taken by the
// held picture and is squeezed in after it.
TEST(MovieWriterFile, FramesThatComeLateAfterTheSoundKeepTheirMoments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    TakePlan plan;
    plan.seconds = 6.0;
    plan.framesLate = 1200 * kMs;
    ASSERT_TRUE(writeTake(path, plan).finished);
    FfmpegFrames frames(path);
    std::vector<double> moments;
    while (auto frame = frames.next(QSize(32, 18)))
        moments.push_back(frame->seconds);
    ASSERT_GE(moments.size(), 170u);
    EXPECT_LE(moments.size(), 181u) << "the picture was held";
    for (std::size_t i = 1; i < moments.size(); ++i)
        EXPECT_NEAR(moments[i] - moments[i - 1], 1.0 / 30, 0.005) << "frame " << i << " is not at its moment";
}

// The sound server's timing moves a track's stamps now and then. A move forward is a gap the writer fills with
// silence; a move back, sound heard twice, whose overlap it leaves out; a move within its small tolerance it lets
// pass. After each, the sound sits on its stamps against the picture.
TEST(MovieWriterFile, SoundWhoseStampsMoveIsPutBackOnThem)
{
    struct Case {
        const char* name;
        MediaTime jump;
        double offsetAfter; // seconds: where the sound sits against its stamps after the move
    };
    const Case cases[] = {
        {"a gap of 25 ms", 25 * kMs, 0.0},
        {"sound heard twice for 8 ms", -8 * kMs, 0.0},
        // The sound server's stamps move back by a block at most (they only grow).
        {"sound heard twice for nearly a block", -9900 * kMs / 1000, 0.0},
        {"a move of 3 ms, within the tolerance", -3 * kMs, 0.003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("take.mov");
        TakePlan plan;
        plan.seconds = 8.0;
        plan.rawMic = false;
        plan.callBurstsEvery = 700 * kMs;
        plan.audioJumpAt = 3 * kSecond;
        plan.audioJump = c.jump;
        ASSERT_TRUE(writeTake(path, plan).finished);
        const auto tracks = ffmpegMovieTracks(path, true);
        ASSERT_EQ(tracks.size(), 3u);
        const auto bursts = clicksync::burstsIn(path, tracks[1].streamIndex);
        for (double at = 0; at < 7.9; at += 0.7) {
            const double expected = tracks[0].start + at; // on the picture's time
            const auto nearest = std::min_element(bursts.begin(), bursts.end(), [&](double a, double b) {
                return std::fabs(a - expected) < std::fabs(b - expected);
            });
            ASSERT_NE(nearest, bursts.end());
            EXPECT_NEAR(*nearest - expected, at < 3.0 ? 0.0 : c.offsetAfter, 0.002) << "the burst stamped " << at << " s";
        }
    }
}

// Key frames, and with them fragments, come at least once a second of movie time whatever the rate the screen is
// grabbed at: a slow grab (a loaded machine) no longer lets one fragment span many seconds, which a crash or a full
// disk would lose. A file cut at any fragment plays up to there.
TEST(MovieWriterFile, KeyFramesAndFragmentsComeEverySecondWhateverTheFrameRate)
{
    struct Case {
        const char* name;
        std::vector<MediaTime> gaps;
    };
    const Case cases[] = {
        {"30 frames a second", {}},
        {"60 frames a second", {kSecond / 60}},
        {"about 3 frames a second, unevenly", {250 * kMs, 450 * kMs, 300 * kMs, 380 * kMs}},
        {"a frame a second and a half", {1500 * kMs}},
        {"a grab that stalls for 2.5 s now and then", {kSecond / 10, kSecond / 10, kSecond / 10, 2500 * kMs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("take.mov");
        TakePlan plan;
        plan.seconds = 6.0;
        plan.frameGaps = c.gaps;
        ASSERT_TRUE(writeTake(path, plan).finished);
        const MediaTime longestGap = c.gaps.empty() ? kSecond / 30 : *std::max_element(c.gaps.begin(), c.gaps.end());
        // A key frame is the first frame a second or more after the one before (30 frames at the most).
        const double within = 1.0 + double(longestGap) / double(kSecond) + 0.01;

        const auto tracks = ffmpegMovieTracks(path, true);
        ASSERT_EQ(tracks.size(), 4u);
        const auto& keys = tracks[0].keyFrames;
        ASSERT_FALSE(keys.empty());
        EXPECT_LT(keys.front(), 0.05);
        for (std::size_t i = 1; i < keys.size(); ++i)
            EXPECT_LE(keys[i] - keys[i - 1], within) << "no key frame from " << keys[i - 1] << " s to " << keys[i] << " s";
        EXPECT_LE(tracks[0].end - keys.back(), within);
        if (c.gaps.empty() || c.gaps.front() < kSecond / 10)
            EXPECT_LT(double(keys.size()), double(tracks[0].packets) / 10) << "key frames where none are due";
        if (!c.gaps.empty() && c.gaps.front() == kSecond / 60)
            EXPECT_GE(keys.size(), 11u) << "more than 30 frames between key frames";

        // Each fragment holds at most the stretch from one key frame to the next.
        const auto ends = endsByFragment(path, 0);
        ASSERT_GE(ends.size(), keys.size());
        double before = 0;
        for (double end : ends) {
            EXPECT_LE(end - before, within) << "a fragment from " << before << " s to " << end << " s";
            EXPECT_GE(end, before);
            before = end;
        }
    }
}

// A picture that changes everywhere at every frame (each one many bytes, and slow to decode) gets a key frame every
// 15 frames, so a seek decodes at most 15 pictures; a still screen keeps one every 30 (a key frame more would cost
// its whole size there), also when it changes now and then (slides); a picture that stops moving goes back to
// groups of 30. An older take's fixed spacing (the fixtures' explicit interval) stays as asked whatever the picture.
TEST(MovieWriterFile, APictureThatMovesGetsShorterGroupsAStillOneKeepsItsOwn)
{
    struct Case {
        const char* name;
        std::optional<int> stillFromFrame;
        int changesEvery;
        std::optional<int> keyEvery;
        int longestGroup;  // frames from one key frame to the next, at most
        int shortestGroup; // at least (the last group of the take left out)
    };
    const Case cases[] = {
        {"moving everywhere", {}, 1, {}, 15, 15},
        {"a still screen", 0, 1, {}, 30, 30},
        {"slides, a new one every 7 frames", {}, 7, {}, 30, 30},
        {"moving, then still from 2 s on", 60, 1, {}, 30, 15},
        {"moving, an older take's spacing", {}, 1, 30, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("take.mov");
        TakePlan plan;
        plan.width = 320;
        plan.height = 180;
        plan.seconds = 5.0;
        plan.stillFromFrame = c.stillFromFrame;
        plan.changesEvery = c.changesEvery;
        plan.keyFrameInterval = c.keyEvery;
        ASSERT_TRUE(writeTake(path, plan).finished);
        const auto tracks = ffmpegMovieTracks(path, true);
        ASSERT_FALSE(tracks.empty());
        const auto& keys = tracks[0].keyFrames;
        ASSERT_GE(keys.size(), 4u);
        std::vector<int> groups;
        for (std::size_t i = 1; i < keys.size(); ++i)
            groups.push_back(int(std::lround((keys[i] - keys[i - 1]) * 30)));
        EXPECT_LE(*std::max_element(groups.begin(), groups.end()), c.longestGroup);
        EXPECT_GE(*std::min_element(groups.begin(), groups.end()), c.shortestGroup);
        if (c.stillFromFrame > 0) {
            EXPECT_EQ(groups.front(), 15) << "while it moves";
            EXPECT_EQ(groups.back(), 30) << "once it is held still";
        }
    }
}

namespace {

// A grey field under noise that grows from none to strong over `frames` frames, new at every frame: a picture that
// grows busier as the take goes on, each picture costing more than the one before.
std::vector<std::uint8_t> growingNoise(int width, int height, int index, int frames)
{
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    const int amplitude = 1 + 120 * index / std::max(1, frames);
    std::uint32_t seed = std::uint32_t(index + 1) * 2654435761u;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        const int v = 128 + int(seed >> 24) % (2 * amplitude + 1) - amplitude;
        out[i] = out[i + 1] = out[i + 2] = std::uint8_t(std::clamp(v, 0, 255));
        out[i + 3] = 255;
    }
    return out;
}

// A shared document nobody scrolls: rows of dark marks like lines of text on white, with a clock in a corner that
// changes once a second.
std::vector<std::uint8_t> stillDocument(int width, int height, int index)
{
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4, 255);
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const bool clock = x >= width - 40 && y >= height - 12;
            const bool mark = clock ? ((x / 4 + index / 30) % 3 == 0) : (y % 10 < 6 && (seed >> 28) < 5);
            if (mark) {
                std::uint8_t* p = &out[(std::size_t(y) * width + x) * 4];
                p[0] = p[1] = p[2] = 30;
            }
        }
    return out;
}

// A take of 320 × 180 pictures lasting `seconds`.
TakePlan smallTake(double seconds)
{
    TakePlan plan;
    plan.width = 320;
    plan.height = 180;
    plan.seconds = seconds;
    return plan;
}

struct VideoSpend {
    double bits = 0;
    double seconds = 0;
};

VideoSpend videoSpend(const QString& path)
{
    const auto tracks = ffmpegMovieTracks(path, true);
    if (tracks.empty() || tracks[0].kind != TrackKind::video)
        return {};
    return {double(tracks[0].bytes) * 8, tracks[0].end - tracks[0].start};
}

} // namespace

// The encoder aims at the take's bit rate on average, but on a picture that grows busier it overspends ever more
// as the take goes on: the writer's ceiling keeps the take within the bit rate over its length plus one second of
// it (5 % over that allowed), whatever the picture does. Without it these takes come to 1.7 and 1.9 times the bit
// rate.
TEST(MovieWriterFile, APictureThatGrowsBusierKeepsTheTakesBitRate)
{
    struct Case {
        const char* name;
        double seconds;
        std::int64_t bitRate;
    };
    const Case cases[] = {
        {"20 s at 300 kbit/s", 20, 300'000},
        {"12 s at 600 kbit/s", 12, 600'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("take.mov");
        TakePlan plan = smallTake(c.seconds);
        plan.videoBitRate = c.bitRate;
        const int frames = int(c.seconds * 30);
        plan.picture = [&](int index) { return growingNoise(plan.width, plan.height, index, frames); };
        ASSERT_TRUE(writeTake(path, plan).finished);
        const VideoSpend spend = videoSpend(path);
        EXPECT_NEAR(spend.seconds, c.seconds, 0.1);
        const double allowed = (double(c.bitRate) * c.seconds + double(c.bitRate)) * 1.05;
        EXPECT_LE(spend.bits, allowed) << spend.bits / c.seconds / double(c.bitRate) << " x the bit rate";
        // It still spends the rate: the picture is not starved to stay under it.
        EXPECT_GE(spend.bits, 0.85 * double(c.bitRate) * c.seconds);
    }
}

// A still screen's take spends what the encoder spends on it without the ceiling, well under the bit rate: a
// ceiling that made the encoder a constant-rate one would fill the whole rate there for no better a picture.
TEST(MovieWriterFile, TheBitRateCeilingLeavesAStillScreensTakeAsItWas)
{
    const auto take = [](std::optional<double> ceiling, const QString& path) {
        TakePlan plan = smallTake(10);
        plan.videoBitRate = 300'000;
        plan.rateCeiling = ceiling;
        plan.picture = [&plan](int index) { return stillDocument(plan.width, plan.height, index); };
        EXPECT_TRUE(writeTake(path, plan).finished);
        return videoSpend(path);
    };
    QTemporaryDir dir;
    const VideoSpend without = take(0.0, dir.filePath("without.mov"));
    const VideoSpend with = take({}, dir.filePath("with.mov"));
    ASSERT_GT(without.bits, 0);
    ASSERT_GT(with.bits, 0);
    EXPECT_LE(with.bits, without.bits * 1.03);
    EXPECT_GE(with.bits, without.bits * 0.9) << "its key frames squeezed";
    EXPECT_LE(with.bits, 0.9 * 300'000 * 10) << "the whole rate spent on a still screen";
}

TEST(MovieWriterFile, CancellingRemovesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    MovieWriterQueue queue;
    auto writer = SampleWriter::create(path, 160, 90, queue.hop());
    auto pixels = frame(160, 90, 0);
    MovieVideoFrame f{pixels.data(), 160, 90, 640, 5 * kSecond};
    queue.sync([&] { writer->append(f); });
    EXPECT_TRUE(QFileInfo::exists(path));
    writer->cancel();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(MovieWriterFile, AFolderThatCannotBeWrittenFailsCreation)
{
    MovieWriterQueue queue;
    EXPECT_ANY_THROW(SampleWriter::create("/nonexistent-folder/take.mov", 160, 90, queue.hop()));
}

TEST(MovieWriterFile, FramesOfAnotherSizeAreScaledToTheMovie)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mov");
    MovieWriterQueue queue;
    auto settings = SampleWriter::takeSettings(160, 90);
    settings.videoQueueLimit = 1000; // faster than real time: never refuse for readiness
    auto writer = SampleWriter::create(path, settings, queue.hop());
    for (int i = 0; i < 10; ++i) {
        const int w = i % 2 ? 320 : 160, h = i % 2 ? 180 : 90;
        auto pixels = frame(w, h, i);
        MovieVideoFrame f{pixels.data(), w, h, w * 4, 5 * kSecond + i * kSecond / 30};
        queue.sync([&] { writer->append(f); });
    }
    ASSERT_EQ(writer->finish(), std::nullopt);
    EXPECT_EQ(writer->dropped(), 0);
    auto tracks = ffmpegMovieTracks(path, true);
    EXPECT_EQ(tracks[0].packets, 10);
    EXPECT_EQ(tracks[0].width, 160);
}

// A disk that fills up while the take is written: the failure reaches finish() as the platform's description.
TEST(MovieWriterFile, AWriteFailurePartWayIsReportedByFinish)
{
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    LogLines log;
    MovieWriterQueue queue;
    std::shared_ptr<SampleWriter> writer;
    try {
        auto settings = SampleWriter::takeSettings(160, 90);
        settings.videoQueueLimit = 1000;
        writer = SampleWriter::create("/dev/full", settings, queue.hop());
    } catch (const MivoError& error) {
        // Refused while starting: the start message.
        EXPECT_TRUE(error.message().startsWith("Couldn't start the recording file: "));
        return;
    }
    for (int i = 0; i < 90; ++i) {
        auto pixels = frame(160, 90, i);
        MovieVideoFrame f{pixels.data(), 160, 90, 640, 5 * kSecond + i * kSecond / 30};
        queue.sync([&] { writer->append(f); });
    }
    auto error = writer->finish();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "No space left on device");
    EXPECT_EQ(log.with("writer: FAILED"), QStringList{"writer: FAILED — No space left on device"});
}

// A disk that fills up part-way through a take: the writer says so while samples still come (not only at finish),
// counts what it refuses from then on, and what reached the disk before still plays.
TEST(MovieWriterFile, AFullDiskIsToldAtOnceAndTheWrittenPartPlays)
{
    SmallDisk disk(100);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    LogLines log;
    MovieWriterQueue queue;
    const QString path = QDir(disk.path()).filePath(QStringLiteral("take.mov"));
    auto settings = SampleWriter::takeSettings(160, 90);
    settings.rawMicrophone = false;
    auto writer = SampleWriter::create(path, settings, queue.hop());
    std::atomic<int> told{0};
    writer->setOnFailure([&](const QString&) { ++told; });
    // Seconds of noise (it does not compress) and tones on the call and microphone tracks: the file is written a
    // fragment a second once every track has data.
    std::vector<std::uint8_t> pixels(160 * 90 * 4);
    int second = 0;
    for (; second < 60 && told == 0; ++second) {
        for (int i = 0; i < 30; ++i) {
            for (auto& byte : pixels)
                byte = std::uint8_t(std::rand());
            MovieVideoFrame f{pixels.data(), 160, 90, 160 * 4, 5 * kSecond + second * kSecond + i * kSecond / 30};
            queue.sync([&] { writer->append(f); });
        }
        for (int block = 0; block < 100; ++block) {
            const std::int64_t first = std::int64_t(second) * 48000 + block * 480;
            const auto call = tone({440, 0.4f, 2}, first, 480);
            const auto mic = tone({660, 0.4f, 1}, first, 480);
            const MediaTime at = 5 * kSecond + first * kSecond / 48000;
            queue.sync([&] {
                writer->append(MovieAudioSamples{call.data(), 480, 2, 48000, at}, SampleWriter::Track::systemAudio);
                writer->append(MovieAudioSamples{mic.data(), 480, 1, 48000, at}, SampleWriter::Track::mic);
            });
        }
        QThread::msleep(150); // the encoder keeps up, as in real time
    }
    ASSERT_EQ(told.load(), 1) << "the full disk was not noticed while writing (" << second << " s sent)";
    for (int i = 0; i < 5; ++i) {
        MovieVideoFrame f{pixels.data(), 160, 90, 160 * 4, 5 * kSecond + second * kSecond + i * kSecond / 30};
        queue.sync([&] { writer->append(f); });
    }
    EXPECT_GE(writer->dropped(), 5);
    EXPECT_EQ(log.with("writer: the file can no longer be written").size(), 1);
    const auto error = writer->finish();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "No space left on device");
    ASSERT_TRUE(QFileInfo::exists(path)) << "the written part was removed";
    const auto tracks = ffmpegMovieTracks(path, true);
    ASSERT_EQ(tracks.size(), 3u) << "the layout without a raw microphone";
    EXPECT_GT(tracks[0].packets, 0) << "nothing of what was written plays";
}

// The disk fills up in the middle of a fragment's header (its "moof" box): readers look through every fragment
// header when they open a file, so one cut off would make the whole take unreadable. The writer cuts the file back to
// its last whole fragment, and what was written before plays. The same take is written once unhindered to learn where
// its fragment headers lie, then again with the process allowed to write files only up to the middle of one (the
// write that crosses the limit is cut short and the next fails, as on a disk that fills up).
TEST(MovieWriterFile, AWriteThatFailsInAFragmentHeaderKeepsTheWholeFragmentsBefore)
{
    TakePlan plan;
    plan.seconds = 5.0;
    plan.rawMic = false;
    QTemporaryDir dir;
    const QString unhindered = dir.filePath("take.mov");
    ASSERT_TRUE(writeTake(unhindered, plan).finished);
    std::vector<qint64> limits;
    for (const MovieBox& box : movieTopLevelBoxes(unhindered))
        if (box.type == "moof")
            limits.push_back(box.offset + box.size / 2);
    ASSERT_GE(limits.size(), 4u);
    for (std::size_t fragment : {1, 3}) {
        SCOPED_TRACE(fragment);
        LogLines log;
        const QString path = dir.filePath(QStringLiteral("limited-%1.mov").arg(fragment));
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        limited.rlim_cur = rlim_t(limits[fragment]);
        // The take goes on after the failure until the file is finished: the file is cut back at once, not only
        // when it is finished (a take that fails is finished without the file being asked to finish writing).
        bool cutAtOnce = false;
        plan.beforeFinish = [&] {
            for (int i = 0; i < 400 && !cutAtOnce; ++i) {
                QThread::msleep(25);
                cutAtOnce = !log.with("writer: movie file cut back to its last whole fragment").isEmpty();
            }
        };
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const auto result = writeTake(path, plan);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signal);

        EXPECT_FALSE(result.finished);
        EXPECT_TRUE(cutAtOnce);
        const auto boxes = movieTopLevelBoxes(path);
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes.back().whole);
        EXPECT_NE(boxes.back().type, "moof") << "a fragment header without its samples";
        EXPECT_EQ(log.with("writer: movie file cut back to its last whole fragment").size(), 1);
        std::vector<FfmpegTrackInfo> tracks;
        ASSERT_NO_THROW(tracks = ffmpegMovieTracks(path, true)) << "the written part does not open";
        ASSERT_EQ(tracks.size(), 3u);
        // Every fragment before the cut one plays.
        EXPECT_GE(tracks[0].end, double(fragment) - 0.1);
        EXPECT_GT(tracks[1].packets, 0);
    }
}
