// A take with a pause and two restart pieces is written, joined into the take's file and read back.
#include "capture/ClickSync.h"
#include "capture/MovieFixtures.h"
#include "capture/MovieJoiner.h"
#include "transcription/RecordingTracks.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace moviefixtures;

namespace {

// Loudness of the call side in quarter seconds: (window start, RMS).
std::vector<std::pair<double, double>> callLoudness(const QString& path, TranscriptRedo::Side side)
{
    std::vector<std::pair<double, double>> out;
    TranscriptRedo::readCallTrack(path, 0.25, side, [&](const std::vector<float>& samples, double start) {
        double sum = 0;
        for (float s : samples)
            sum += double(s) * s;
        out.emplace_back(start, std::sqrt(sum / double(samples.size())));
    });
    return out;
}

class MovieJoinerTest : public ::testing::Test {
protected:
    QString piece(int n) const { return dir.filePath(QStringLiteral("take-part%1.mov").arg(n)); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString take = dir.filePath("take.mov");
    LogLines log;
};

} // namespace

TEST_F(MovieJoinerTest, APausedTakeAndTwoRestartPiecesBecomeOneMovie)
{
    TakePlan first;
    first.seconds = 2.0;
    first.pauseAt = 1 * kSecond;
    first.pauseFor = 3 * kSecond;
    ASSERT_TRUE(writeTake(take, first).finished);
    TakePlan second; // the call is silent in the second piece
    second.seconds = 1.0;
    second.start = 200 * kSecond;
    second.call.amplitude = 0;
    ASSERT_TRUE(writeTake(piece(2), second).finished);
    TakePlan third;
    third.seconds = 1.0;
    third.start = 300 * kSecond;
    ASSERT_TRUE(writeTake(piece(3), third).finished);
    // A movie's duration is the end of its longest track.
    auto duration = [](const QString& path) {
        double end = 0;
        for (const auto& t : ffmpegMovieTracks(path, true))
            end = std::max(end, t.end);
        return end;
    };
    auto frames = [](const QString& path) { return ffmpegMovieTracks(path, true)[0].packets; };
    const double d1 = duration(take), d2 = duration(piece(2)), d3 = duration(piece(3));
    const auto framesBefore = frames(take) + frames(piece(2)) + frames(piece(3));

    QStringList segments{piece(2), piece(3)};
    const QStringList unjoined = MovieJoiner::joinSegments(take, segments);
    EXPECT_TRUE(unjoined.isEmpty());
    EXPECT_TRUE(segments.isEmpty());
    EXPECT_EQ(files(), QStringList{"take.mov"});
    EXPECT_EQ(log.with("capture: "), QStringList{"capture: joined 3 pieces into one video"});

    auto tracks = ffmpegMovieTracks(take, true);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0].packets, framesBefore);
    EXPECT_NEAR(duration(take), d1 + d2 + d3, 0.01);
    EXPECT_NEAR(d1 + d2 + d3, 4.0, 0.2); // the pause is not in the take
    EXPECT_EQ((std::vector<bool>{tracks[0].enabled, tracks[1].enabled, tracks[2].enabled, tracks[3].enabled}),
              (std::vector<bool>{true, true, true, false}));
    const int channels[] = {0, 2, 1, 1};
    const double bitRates[] = {0, 128'000, 96'000, 64'000};
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(tracks[std::size_t(i)].codec, "aac");
        EXPECT_EQ(tracks[std::size_t(i)].channels, channels[i]);
        // The call is silent for a third of the take, so only the microphone tracks keep their full rate.
        if (i > 1)
            EXPECT_NEAR(double(tracks[std::size_t(i)].bitRate), bitRates[i], 0.15 * bitRates[i]);
    }
    EXPECT_EQ(tracks[0].codec, "hevc");
    if (auto probed = ffprobeTracks(take))
        EXPECT_EQ(*probed, (QStringList{"0,video,1", "1,audio,2,1", "2,audio,1,1", "3,audio,1,0"}));

    // The second piece starts where the first ended: its silence sits between d1 and d1 + d2.
    for (const auto& [start, rms] : callLoudness(take, TranscriptRedo::Side::them)) {
        if (start + 0.25 < d1 - 0.05 && start > 0.1)
            EXPECT_GT(rms, 0.1) << start;
        else if (start > d1 + 0.05 && start + 0.25 < d1 + d2 - 0.05)
            EXPECT_LT(rms, 0.01) << start;
        else if (start > d1 + d2 + 0.05 && start + 0.25 < 3.9)
            EXPECT_GT(rms, 0.1) << start;
    }
    // The microphone runs through all three.
    auto mic = callLoudness(take, TranscriptRedo::Side::me);
    EXPECT_NEAR(mic.size(), 16u, 1);
    EXPECT_GT(mic[10].second, 0.1);
}

TEST_F(MovieJoinerTest, WithoutPiecesNothingHappens)
{
    TakePlan plan;
    plan.seconds = 0.5;
    ASSERT_TRUE(writeTake(take, plan).finished);
    QStringList none;
    EXPECT_TRUE(MovieJoiner::joinSegments(take, none).isEmpty());
    QStringList missing{piece(2), piece(3)};
    EXPECT_TRUE(MovieJoiner::joinSegments(take, missing).isEmpty());
    EXPECT_TRUE(missing.isEmpty());
    QStringList noTake{piece(2)};
    EXPECT_TRUE(MovieJoiner::joinSegments(QString(), noTake).isEmpty());
    EXPECT_TRUE(log.with("capture: ").isEmpty());
}

TEST_F(MovieJoinerTest, AMissingPieceIsLeftOutAndPiecesWithoutRawMicrophoneKeepTheirTracks)
{
    TakePlan plan;
    plan.seconds = 1.0;
    ASSERT_TRUE(writeTake(take, plan).finished);
    plan.start = 200 * kSecond;
    plan.rawMic = false;
    ASSERT_TRUE(writeTake(piece(3), plan).finished);
    QStringList segments{piece(2), piece(3)};
    EXPECT_TRUE(MovieJoiner::joinSegments(take, segments).isEmpty());
    EXPECT_EQ(log.with("capture: "), QStringList{"capture: joined 2 pieces into one video"});
    auto tracks = ffmpegMovieTracks(take, true);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_NEAR(tracks[1].end, 2.0, 0.1);
    EXPECT_NEAR(tracks[2].end, 2.0, 0.1);
    EXPECT_NEAR(tracks[3].end, 1.0, 0.1); // the raw microphone of the first piece only
    EXPECT_FALSE(tracks[3].enabled);
}

TEST_F(MovieJoinerTest, AFailedJoinKeepsThePiecesAndTheTake)
{
    TakePlan plan;
    plan.seconds = 1.0;
    ASSERT_TRUE(writeTake(take, plan).finished);
    plan.start = 200 * kSecond;
    ASSERT_TRUE(writeTake(piece(2), plan).finished);
    {
        QFile broken(piece(3));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("this is not a movie");
    }
    QFile before(take);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    before.close();

    QStringList segments{piece(2), piece(3)};
    const QStringList unjoined = MovieJoiner::joinSegments(take, segments);
    EXPECT_EQ(unjoined, (QStringList{piece(2), piece(3)}));
    const auto lines = log.with("capture: ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("capture: couldn't join the pieces — ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("; kept them as files"));
    EXPECT_EQ(files(), (QStringList{"take-part2.mov", "take-part3.mov", "take.mov"}));
    QFile after(take);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), original);
}

// A piece whose writing stopped inside a fragment header (the process was killed, the disk filled) does not open
// the ordinary way; the join opens it as the movie reader does and keeps its whole fragments.
TEST_F(MovieJoinerTest, APieceCutOffInsideAFragmentHeaderJoinsWithItsWholeFragments)
{
    TakePlan plan;
    plan.seconds = 1.0;
    ASSERT_TRUE(writeTake(take, plan).finished);
    plan.seconds = 4.0;
    plan.start = 200 * kSecond;
    ASSERT_TRUE(writeTake(piece(2), plan).finished);
    std::vector<MovieBox> headers;
    for (const MovieBox& box : movieTopLevelBoxes(piece(2)))
        if (box.type == "moof")
            headers.push_back(box);
    ASSERT_GE(headers.size(), 3u);
    ASSERT_TRUE(QFile(piece(2)).resize(headers[2].offset + headers[2].size / 2));
    const double whole = ffmpegMovieTracks(piece(2), true)[0].end;
    ASSERT_GE(whole, 1.9) << "the two whole fragments";

    QStringList segments{piece(2)};
    EXPECT_TRUE(MovieJoiner::joinSegments(take, segments).isEmpty());
    EXPECT_EQ(log.with("capture: "), QStringList{"capture: joined 2 pieces into one video"});
    EXPECT_EQ(files(), QStringList{"take.mov"});
    const auto tracks = ffmpegMovieTracks(take, true);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_NEAR(tracks[0].end, 1.0 + whole, 0.1) << "the piece's whole fragments follow the take";
}

// The sound card's clock runs a little fast or slow against the host clock the picture is stamped with. The writer
// keeps each track on its stamps (silence for a gap, an overlap left out, once the sound is off them by more than
// its tolerance), so the sound never drifts further than that from the picture however long a piece runs, and a
// seam adds nothing: every piece starts on its own stamps.
TEST_F(MovieJoinerTest, SoundOnADriftingClockStaysWithThePictureInEveryPiece)
{
    for (double drift : {0.002, -0.002}) {
        SCOPED_TRACE(drift);
        QTemporaryDir here;
        const QString first = here.filePath(QStringLiteral("take.mov"));
        const QString second = here.filePath(QStringLiteral("take-part2.mov"));
        TakePlan plan;
        plan.seconds = 29.5; // the last burst well before the seam
        plan.rawMic = false;
        plan.audioDrift = drift; // 60 ms over a piece
        plan.callBurstsEvery = 1300 * kMs;
        for (const QString& path : {first, second}) {
            const auto result = writeTake(path, plan);
            ASSERT_TRUE(result.finished) << result.error.toStdString();
            ASSERT_EQ(result.dropped, 0);
            plan.start += 100 * kSecond;
        }
        double firstLength = 0;
        for (const auto& track : ffmpegMovieTracks(first, true))
            firstLength = std::max(firstLength, track.end);
        QStringList segments{second};
        ASSERT_TRUE(MovieJoiner::joinSegments(first, segments).isEmpty());

        const auto tracks = ffmpegMovieTracks(first, true);
        ASSERT_EQ(tracks.size(), 3u);
        const auto bursts = clicksync::burstsIn(first, tracks[1].streamIndex);
        std::vector<double> offsets;
        for (double piece : {0.0, firstLength})
            for (double at = 0; at < 29.5; at += 1.3) {
                const double expected = tracks[0].start + piece + at; // on the picture's time
                const auto nearest = std::min_element(bursts.begin(), bursts.end(), [&](double a, double b) {
                    return std::fabs(a - expected) < std::fabs(b - expected);
                });
                ASSERT_NE(nearest, bursts.end());
                ASSERT_LT(std::fabs(*nearest - expected), 0.3) << "no burst near " << expected << " s";
                offsets.push_back(*nearest - expected);
            }
        const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
        EXPECT_LE(*high - *low, 0.007) << "the sound moves against the picture from " << *low * 1000 << " ms to " << *high * 1000 << " ms";
        EXPECT_LE(std::fabs(offsets.front()), 0.002) << "the first burst";
    }
}
