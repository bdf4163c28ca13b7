// The movie player's seeks in movies other recorders write (H.264 and HEVC from x264 and x265, with and without B
// frames referred to by others, in MP4 and Matroska), made here by the ffmpeg program: each seek lands on exactly
// the picture playing from the start shows at its target, also when the run to it leaves pictures undecoded, when
// an earlier seek was given up half-way, and where a group of pictures is damaged.
#include "platform/FfmpegPlayerTracks.h"
#include "platform/PlayedPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Frame = ffmpegplayer::VideoTrack::Frame;

constexpr int kPictures = 120; // 4 s at 30 a second

// A camera's picture (moving everywhere, with the sensor's noise) and a screen's (still but for a counter and a
// band that scrolls).
const QString kCamera = QStringLiteral("testsrc2=s=320x180:r=30,noise=alls=8:allf=t");
const QString kScreen = QStringLiteral("testsrc=s=320x180:r=30");

struct Encoding {
    const char* what;
    QString source;
    QStringList codec;  // the ffmpeg program's picture encoding arguments
    const char* suffix; // the container
    bool leavesOut;     // has pictures nothing refers to, which a seek passes by undecoded
};

QStringList x264(const char* params)
{
    return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("superfast"),
            QStringLiteral("-x264-params"), QString::fromLatin1(params)};
}

QStringList x265(const char* params)
{
    return {QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("superfast"),
            QStringLiteral("-x265-params"), QStringLiteral("log-level=error:") + QString::fromLatin1(params)};
}

const std::vector<Encoding>& encodings()
{
    static const std::vector<Encoding> all = {
        {"H.264, P frames, a key frame every 30", kCamera, x264("keyint=30:min-keyint=30:scenecut=0:bframes=0"), "mp4", false},
        {"H.264, 3 B frames in a pyramid, a key frame every 30", kCamera,
         x264("keyint=30:min-keyint=30:scenecut=0:bframes=3:b-adapt=0:b-pyramid=normal"), "mp4", true},
        {"H.264, B frames, one key frame (x264's own spacing)", kCamera, x264("bframes=3:b-pyramid=normal"), "mp4", true},
        {"H.264 screen, B frames, a key frame every 30, Matroska", kScreen,
         x264("keyint=30:min-keyint=30:scenecut=0:bframes=2:b-adapt=0:b-pyramid=none"), "mkv", true},
        {"HEVC, 4 B frames in a pyramid, a key frame every 30", kCamera,
         x265("keyint=30:min-keyint=30:scenecut=0:bframes=4:b-adapt=0:b-pyramid=1"), "mp4", true},
        {"HEVC, P frames, a key frame every 30", kCamera, x265("keyint=30:min-keyint=30:scenecut=0:bframes=0"), "mp4",
         false},
    };
    return all;
}

bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// `encoding`'s movie of 4 s at `path`.
bool encode(const Encoding& encoding, const QString& path)
{
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          encoding.source, QStringLiteral("-frames:v"), QString::number(kPictures),
                          QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    arguments << encoding.codec << path;
    return run(QStringLiteral("ffmpeg"), arguments);
}

struct OtherTake {
    const Encoding* encoding = nullptr;
    QString file;
    int stream = -1;
    std::vector<Frame> played;
};

OtherTake make(const Encoding& encoding, const QString& file)
{
    OtherTake take{&encoding, file};
    if (!encode(encoding, take.file))
        return take;
    take.stream = ffmpegplayer::readLayout(take.file).videoStream;
    if (take.stream >= 0)
        take.played = playedPictures(take.file, take.stream);
    return take;
}

// Each encoding's take, written once for the suite.
class FfmpegPlayerOtherFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!haveFfmpeg())
            return;
        s_dir = new QTemporaryDir;
        s_takes = new std::vector<OtherTake>;
        for (std::size_t i = 0; i < encodings().size(); ++i) {
            const Encoding& encoding = encodings()[i];
            s_takes->push_back(make(encoding, s_dir->filePath(QStringLiteral("take%1.%2").arg(i).arg(QLatin1String(encoding.suffix)))));
        }
    }
    static void TearDownTestSuite()
    {
        delete s_takes;
        delete s_dir;
        s_takes = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_takes)
            GTEST_SKIP() << "no ffmpeg program";
    }
    // Each take, checked whole: its picture track holds every picture written.
    static std::vector<const OtherTake*> takes()
    {
        std::vector<const OtherTake*> all;
        for (const OtherTake& take : *s_takes) {
            EXPECT_GE(take.stream, 0) << take.encoding->what;
            EXPECT_EQ(take.played.size(), std::size_t(kPictures)) << take.encoding->what;
            if (take.stream >= 0 && take.played.size() == std::size_t(kPictures))
                all.push_back(&take);
        }
        return all;
    }
    static inline QTemporaryDir* s_dir = nullptr;
    static inline std::vector<OtherTake>* s_takes = nullptr;
};

// Whether `landed` is the picture `expected` of `played`.
::testing::AssertionResult isPicture(const std::optional<Frame>& landed, const std::vector<Frame>& played,
                                     std::size_t expected)
{
    if (!landed)
        return ::testing::AssertionFailure() << "no picture, picture " << expected << " expected";
    if (landed->seconds != played[expected].seconds)
        return ::testing::AssertionFailure() << "the picture at " << landed->seconds << " s, picture " << expected
                                             << " at " << played[expected].seconds << " s expected";
    if (landed->image != played[expected].image)
        return ::testing::AssertionFailure() << "the picture at the right time, but not the one playing shows";
    return ::testing::AssertionSuccess();
}

} // namespace

// Seeks in the order a user makes them, each on the track playing on from the last, and each again on a track
// that seeks for the first time: the first and the last pictures, every picture across a key frame (among them B
// pictures nothing refers to, which may be the one shown at the target), half-way between two, past the end,
// back and on a little; and playing on from each landing shows the pictures that follow it.
TEST_F(FfmpegPlayerOtherFiles, ASeekLandsOnExactlyThePicturePlayingShows)
{
    for (const OtherTake* taken : takes()) {
        const OtherTake& take = *taken;
        const Encoding& encoding = *take.encoding;
        SCOPED_TRACE(encoding.what);
        const std::vector<Frame>& played = take.played;
        const std::size_t last = played.size() - 1;
        const auto at = [&](std::size_t i) { return played[i].seconds + 0.004; };

        struct Step {
            double target;
            std::size_t lands;
        };
        std::vector<Step> steps = {{0.0, 0}, {at(last), last}, {played[last].seconds + 7, last}, {at(1), 1}};
        for (std::size_t i = 22; i <= 41; ++i)
            steps.push_back({at(i), i});
        for (std::size_t i = 58; i <= 62; ++i)
            steps.push_back({(played[i].seconds + played[i + 1].seconds) / 2, i});
        for (const std::size_t i : {std::size_t(57), std::size_t(90), std::size_t(88), last - 1, std::size_t(0)})
            steps.push_back({at(i), i});

        ffmpegplayer::VideoTrack going(take.file, take.stream, 1920);
        bool leftOut = false;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.lands);
            EXPECT_TRUE(isPicture(going.seek(step.target, 0, {}), played, step.lands)) << "one track, seek after seek";
            for (std::size_t i = step.lands + 1; i <= std::min(step.lands + 2, last); ++i)
                EXPECT_TRUE(isPicture(going.next(), played, i)) << "playing on";
            if (step.lands == last)
                EXPECT_FALSE(going.next().has_value());

            ffmpegplayer::VideoTrack fresh(take.file, take.stream, 1920);
            EXPECT_TRUE(isPicture(fresh.seek(step.target, 0, {}), played, step.lands)) << "a first seek";
            // From the key frame before (one every 30 pictures, or the first) to the target every picture is needed
            // unless some are referred to by none.
            const std::size_t key = encoding.codec.join(' ').contains(QLatin1String("keyint=30")) ? step.lands / 30 * 30 : 0;
            leftOut = leftOut || std::size_t(fresh.lastSeek().pictures) < step.lands - key + 1;
        }
        EXPECT_EQ(leftOut, encoding.leavesOut) << "pictures nothing refers to are passed by on the way";
    }
}

// A seek given up half-way (the user moved on: another seek was asked for) leaves the track able to land anywhere:
// back among what it decoded, on from it, and far away, each on the picture playing shows.
TEST_F(FfmpegPlayerOtherFiles, ASeekAfterOneGivenUpHalfWayLandsExactly)
{
    for (const OtherTake* taken : takes()) {
        const OtherTake& take = *taken;
        SCOPED_TRACE(take.encoding->what);
        const std::vector<Frame>& played = take.played;
        const auto at = [&](std::size_t i) { return played[i].seconds + 0.004; };
        for (const int givenUpAfter : {1, 3, 5}) {
            SCOPED_TRACE(givenUpAfter);
            for (const std::size_t then : {std::size_t(50), std::size_t(56), std::size_t(59), std::size_t(44), std::size_t(100)}) {
                SCOPED_TRACE(then);
                ffmpegplayer::VideoTrack track(take.file, take.stream, 1920);
                int asked = 0;
                EXPECT_FALSE(track.seek(at(58), 0, [&] { return ++asked > givenUpAfter; }).has_value());
                EXPECT_TRUE(isPicture(track.seek(at(then), 0, {}), played, then));
                EXPECT_TRUE(isPicture(track.next(), played, then + 1));
                EXPECT_TRUE(isPicture(track.seek(at(then - 3), 0, {}), played, then - 3)) << "and back a little";
            }
        }
    }
}

namespace {

// The picture track's packets in file order: where each lies in the file, its size, and whether it is a key frame.
struct Packet {
    qint64 pos = 0;
    qint64 size = 0;
    bool key = false;
};

std::vector<Packet> packets(const QString& file)
{
    QByteArray out;
    if (!run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                         QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                         QStringLiteral("packet=pos,size,flags"), QStringLiteral("-of"),
                                         QStringLiteral("json"), file},
             &out))
        return {};
    std::vector<Packet> found;
    for (const QJsonValue& value : QJsonDocument::fromJson(out).object().value(QStringLiteral("packets")).toArray()) {
        const QJsonObject packet = value.toObject();
        found.push_back({packet.value(QStringLiteral("pos")).toString().toLongLong(),
                         packet.value(QStringLiteral("size")).toString().toLongLong(),
                         packet.value(QStringLiteral("flags")).toString().startsWith(QLatin1Char('K'))});
    }
    return found;
}

// Overwrites the middle third of `packet`'s bytes with noise, as a bad sector or a broken copy does.
bool damage(const QString& file, const Packet& packet, quint32 seed)
{
    QFile movie(file);
    if (!movie.open(QIODevice::ReadWrite) || !movie.seek(packet.pos + packet.size / 3))
        return false;
    QByteArray noise(int(std::max<qint64>(1, packet.size / 3)), '\0');
    for (char& byte : noise) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return movie.write(noise) == noise.size();
}

} // namespace

// A take with damaged groups of pictures (a picture inside one, the key frame of another): a seek into them comes
// back with a picture of that group, and a seek elsewhere, before them or after, still lands on exactly the
// picture playing the undamaged take shows.
TEST_F(FfmpegPlayerOtherFiles, SeeksAroundDamagedGroupsOfPicturesLand)
{
    for (const OtherTake* taken : takes()) {
        if (!taken->encoding->codec.join(' ').contains(QLatin1String("keyint=30")))
            continue;
        SCOPED_TRACE(taken->encoding->what);
        QTemporaryDir dir;
        OtherTake take = *taken;
        take.file = dir.filePath(QFileInfo(taken->file).fileName());
        ASSERT_TRUE(QFile::copy(taken->file, take.file));
        const std::vector<Packet> found = packets(take.file);
        ASSERT_EQ(found.size(), std::size_t(kPictures));
        std::vector<std::size_t> keys;
        for (std::size_t i = 0; i < found.size(); ++i)
            if (found[i].key)
                keys.push_back(i);
        ASSERT_EQ(keys.size(), 4u);
        ASSERT_TRUE(damage(take.file, found[keys[1] + 6], 7)) << "inside the second group";
        ASSERT_TRUE(damage(take.file, found[keys[2]], 11)) << "the third group's key frame";

        const std::vector<Frame>& whole = take.played;
        const auto at = [&](std::size_t i) { return whole[i].seconds + 0.004; };
        struct Step {
            std::size_t target;
            bool damaged; // in a damaged group: any of its pictures at or before the target
        };
        const std::vector<Step> steps = {{95, false}, {45, true}, {12, false}, {70, true}, {100, false},
                                         {29, false}, {65, true}, {91, false}, {38, true}};
        ffmpegplayer::VideoTrack going(take.file, take.stream, 1920);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.target);
            for (const bool first : {false, true}) {
                ffmpegplayer::VideoTrack fresh(take.file, take.stream, 1920);
                ffmpegplayer::VideoTrack& track = first ? fresh : going;
                const std::optional<Frame> landed = track.seek(at(step.target), 0, {});
                if (!step.damaged) {
                    EXPECT_TRUE(isPicture(landed, whole, step.target)) << first;
                    continue;
                }
                ASSERT_TRUE(landed.has_value()) << first;
                const double groupStart = whole[step.target / 30 * 30].seconds;
                EXPECT_GE(landed->seconds, groupStart - 1e-9) << first;
                EXPECT_LE(landed->seconds, at(step.target)) << first;
            }
        }
    }
}
