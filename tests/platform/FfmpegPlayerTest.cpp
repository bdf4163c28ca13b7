// The real movie player on takes written by the capture's movie writer: opening, length, playing, seeking with
// its completion, speed, the end, damaged and missing files, and the sound of both played tracks reaching the
// sound server.
#include "platform/FfmpegPlayer.h"
#include "platform/FfmpegPlayerTracks.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/PlayedPictures.h"

#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"
#include "platform/PulseAudio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using moviefixtures::Tone;

// The take's tones: neither is the capture tests' (440 and 880 Hz), which may play into the session's sink.
constexpr double kCallHz = 523;
constexpr double kMicHz = 1319;

bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    return SoundFixture::waitUntil(done, ms);
}

struct Movies {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // A take of `seconds` at 160×90 with the call and microphone tones.
    QString take(const QString& name, double seconds, bool microphone = true)
    {
        moviefixtures::TakePlan plan;
        plan.seconds = seconds;
        plan.call = Tone{kCallHz, 0.4f, 2};
        plan.mic = Tone{kMicHz, 0.4f, 1};
        if (!microphone)
            plan.micFrom.reset();
        const QString file = path(name);
        const moviefixtures::TakeResult result = moviefixtures::writeTake(file, plan);
        EXPECT_TRUE(result.finished) << result.error.toStdString();
        return file;
    }

    // A take written by `plan`, with its picture track and every picture as playing from the start hands them out.
    struct Pictures {
        QString file;
        bool written = false;
        int stream = -1;
        std::vector<ffmpegplayer::VideoTrack::Frame> played;
    };
    Pictures pictures(const QString& name, const moviefixtures::TakePlan& plan)
    {
        Pictures take{path(name)};
        take.written = moviefixtures::writeTake(take.file, plan).finished;
        if (!take.written)
            return take;
        take.stream = ffmpegplayer::readLayout(take.file).videoStream;
        if (take.stream >= 0)
            take.played = playedPictures(take.file, take.stream);
        return take;
    }

    // A 4 s take of P frames with a key frame every 30 frames, as other recorders write.
    Pictures groupsOf30()
    {
        moviefixtures::TakePlan plan;
        plan.seconds = 4.0;
        plan.keyFrameInterval = 30;
        plan.bFrames = 0;
        return pictures(QStringLiteral("groups30.mov"), plan);
    }
};

std::unique_ptr<FfmpegPlayer> opened(const QString& path, const FfmpegPlayer::Options& options)
{
    auto player = FfmpegPlayer::open(path, options);
    EXPECT_TRUE(waitFor([&] { return player->status() != PlayerBackend::Status::loading; }));
    return player;
}

FfmpegPlayer::Options silent()
{
    FfmpegPlayer::Options options;
    options.sound = false;
    return options;
}

// A seek's answer, when it came.
struct Answer {
    std::optional<bool> finished;
    std::function<void(bool)> callback()
    {
        return [this](bool done) { finished = done; };
    }
};

// The power of `hz` in `samples` (Goertzel), per sample.
double power(const std::vector<float>& samples, double hz, int rate)
{
    const double w = 2 * M_PI * hz / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s = x + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double p = s1 * s1 + s2 * s2 - c * s1 * s2;
    return samples.empty() ? 0 : p / (double(samples.size()) * double(samples.size()));
}


} // namespace

TEST(FfmpegPlayer, OpensATakeWithItsLengthAndFirstPicture)
{
    Movies movies;
    auto player = opened(movies.take(QStringLiteral("take.mov"), 3.0), silent());
    ASSERT_EQ(player->status(), PlayerBackend::Status::ready) << player->error().toStdString();
    EXPECT_NEAR(player->duration(), 3.0, 0.1);
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_EQ(player->currentTime(), 0);
    ASSERT_TRUE(waitFor([&] { return !player->frame().isNull(); }));
    EXPECT_EQ(player->frame().size(), QSize(160, 90));
}

TEST(FfmpegPlayer, PlaysTheEnabledSoundTracksOnly)
{
    Movies movies;
    const QString file = movies.take(QStringLiteral("take.mov"), 1.0);
    const ffmpegplayer::MovieLayout layout = ffmpegplayer::readLayout(file);
    EXPECT_EQ(layout.videoStream, 0);
    EXPECT_EQ(layout.audioStreams, (std::vector<int>{1, 2})) << "the call and the cleaned microphone; the raw one is stored disabled";
}

TEST(FfmpegPlayer, PlaysToTheEndAndStopsThere)
{
    Movies movies;
    auto player = opened(movies.take(QStringLiteral("take.mov"), 2.0), silent());
    ASSERT_EQ(player->status(), PlayerBackend::Status::ready);
    std::vector<double> reports;
    const int token = player->addPeriodicTimeObserver(0.25, [&](double t) { reports.push_back(t); });
    int rateChanges = 0;
    QObject::connect(player.get(), &PlayerBackend::rateChanged, [&] { ++rateChanges; });
    int pictures = 0;
    QObject::connect(player.get(), &PlayerBackend::frameChanged, [&] { ++pictures; });

    player->play(1);
    EXPECT_EQ(player->rate(), 1.0f);
    ASSERT_TRUE(waitFor([&] { return player->rate() == 0; })) << "the end of the movie pauses it";
    EXPECT_NEAR(player->currentTime(), player->duration(), 1e-9);
    EXPECT_EQ(rateChanges, 2);
    EXPECT_GT(pictures, 20) << "about 60 pictures in 2 s at 30 a second";
    ASSERT_GE(reports.size(), 4u) << "a report every 0.25 s of playing";
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    player->removeTimeObserver(token);
}

TEST(FfmpegPlayer, SeeksLandAndOnlyTheLatestCompletesAsFinished)
{
    Movies movies;
    auto player = opened(movies.take(QStringLiteral("take.mov"), 4.0), silent());
    ASSERT_EQ(player->status(), PlayerBackend::Status::ready);
    ASSERT_TRUE(waitFor([&] { return !player->frame().isNull(); }));
    const QImage first = player->frame();

    Answer early, late;
    player->seek(1.0, 0.33, 0, early.callback());
    player->seek(2.5, 0.33, 0, late.callback());
    EXPECT_FALSE(early.finished) << "never inside the call";
    ASSERT_TRUE(waitFor([&] { return late.finished.has_value(); }));
    EXPECT_EQ(early.finished, false) << "replaced by the later seek";
    EXPECT_EQ(late.finished, true);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.5);
    EXPECT_NE(player->frame(), first) << "the picture at 2.5 s";

    Answer cancelled;
    player->seek(0.5, 0.33, 0, cancelled.callback());
    player->cancelPendingSeeks();
    ASSERT_TRUE(waitFor([&] { return cancelled.finished.has_value(); }));
    EXPECT_EQ(cancelled.finished, false);

    Answer beyond;
    player->seek(99, 0.33, 0, beyond.callback());
    ASSERT_TRUE(waitFor([&] { return beyond.finished.has_value(); }));
    EXPECT_EQ(beyond.finished, true);
    EXPECT_DOUBLE_EQ(player->currentTime(), player->duration()) << "a target past the end lands at the end";
}

// The picture a seek lands on is the one a viewer playing from the start would see at the target: the last one
// at or before it, on a grab whose frames come unevenly (the decoder stops at the picture whose successor is past
// the target, so a wrong frame length would land one picture early or late).
// On a take of P frames only and on one with B frames, which a seek passes by undecoded unless one of them is the
// picture shown at its target.
TEST(FfmpegPlayer, ASeekLandsOnThePictureShownAtItsTarget)
{
    for (const std::optional<int> bFrames : {std::optional<int>(), std::optional<int>(3)}) {
        SCOPED_TRACE(bFrames.value_or(0));
        Movies movies;
        moviefixtures::TakePlan plan;
        plan.seconds = 3.0;
        plan.bFrames = bFrames;
        plan.frameGaps = {moviefixtures::kSecond / 30, moviefixtures::kSecond / 12, moviefixtures::kSecond / 45,
                          moviefixtures::kSecond / 20};
        const Movies::Pictures take = movies.pictures(QStringLiteral("uneven.mov"), plan);
        ASSERT_TRUE(take.written);
        ASSERT_GE(take.stream, 0);
        const QString& file = take.file;
        const std::vector<ffmpegplayer::VideoTrack::Frame>& played = take.played;
        ASSERT_GT(played.size(), 40u);

        ffmpegplayer::VideoTrack seeking(file, take.stream, 1920);
        const auto landsOn = [&](double target, std::size_t expected) {
            const std::optional<ffmpegplayer::VideoTrack::Frame> landed = seeking.seek(target, 0, {});
            ASSERT_TRUE(landed.has_value());
            EXPECT_DOUBLE_EQ(landed->seconds, played[expected].seconds);
            EXPECT_EQ(landed->image, played[expected].image);
        };
        // Every gap of the grab's rhythm, across a key frame: at a picture's own time, just before the next one, and
        // half-way between.
        for (std::size_t i = 20; i < 45; ++i) {
            SCOPED_TRACE(i);
            landsOn(played[i].seconds, i);
            landsOn(played[i + 1].seconds - 0.002, i);
            landsOn((played[i].seconds + played[i + 1].seconds) / 2, i);
        }
        landsOn(0.0, 0);
        landsOn(played[5].seconds + 0.01, 5);
        landsOn(99.0, played.size() - 1);
    }
}

// A seek given a tolerance before its target lands on the first picture within it (the key frame when that is
// close enough), so it decodes no further than it must; the picture is the one playing shows at its own time.
// On a take of P frames, and on one with B frames, which the run to the target passes by.
TEST(FfmpegPlayer, ASeekWithAToleranceLandsOnTheFirstPictureWithinIt)
{
    for (const std::optional<int> bFrames : {std::optional<int>(), std::optional<int>(3)}) {
        SCOPED_TRACE(bFrames.value_or(0));
        Movies movies;
        moviefixtures::TakePlan plan;
        plan.seconds = 3.0;
        plan.bFrames = bFrames;
        plan.keyFrameInterval = 30;
        const Movies::Pictures take = movies.pictures(QStringLiteral("take.mov"), plan);
        ASSERT_TRUE(take.written);
        ASSERT_GE(take.stream, 0);
        const QString& file = take.file;
        const std::vector<ffmpegplayer::VideoTrack::Frame>& played = take.played;
        ASSERT_GT(played.size(), 60u);

        constexpr double tolerance = 0.33;
        for (const double target : {0.9, 1.2, 1.97, 2.5, 0.2}) {
            SCOPED_TRACE(target);
            ffmpegplayer::VideoTrack seeking(file, take.stream, 1920);
            const std::optional<ffmpegplayer::VideoTrack::Frame> landed = seeking.seek(target, tolerance, {});
            ASSERT_TRUE(landed.has_value());
            EXPECT_GE(landed->seconds, target - tolerance - 1e-9);
            EXPECT_LE(landed->seconds, target + 0.0005);
            const auto same = std::find_if(played.begin(), played.end(), [&](const auto& p) { return p.seconds == landed->seconds; });
            ASSERT_NE(same, played.end());
            EXPECT_EQ(landed->image, same->image) << "the picture playing shows at that time";
            if (!bFrames) {
                // The seek decodes from the key frame before its target (one every 30 pictures).
                const auto shown = std::find_if(played.begin(), played.end(), [&](const auto& p) { return p.seconds > target; }) - 1;
                const auto key = played.begin() + (shown - played.begin()) / 30 * 30;
                const auto first = std::find_if(key, played.end(),
                                                [&](const auto& p) { return p.seconds >= target - tolerance - 1e-9; });
                EXPECT_EQ(landed->seconds, first->seconds) << "the first picture within the tolerance";
                const ffmpegplayer::SeekAccount& account = seeking.lastSeek();
                EXPECT_EQ(account.pictures, int(first - key) + 1) << "decoded from the key frame to the landing only";
                EXPECT_NEAR(account.afterKeyFrame, target - key->seconds, 1e-3);
                EXPECT_FALSE(account.answeredFromKept || account.onward);
                EXPECT_LE(account.convertMs, account.totalMs);
            } else {
                EXPECT_LT(landed->seconds, target - 0.1) << "no nearer the target than it must";
            }
            // Playing on from the landing hands out the pictures after it, in order.
            const std::optional<ffmpegplayer::VideoTrack::Frame> after = seeking.next();
            ASSERT_TRUE(after.has_value());
            ASSERT_NE(same + 1, played.end());
            EXPECT_DOUBLE_EQ(after->seconds, (same + 1)->seconds);
            EXPECT_EQ(after->image, (same + 1)->image);
        }
    }
}

// Seeks in the order a user makes them (back a little, on a little, across a key frame, far away and back), on a
// take at the writer's own key frames, on one with a key frame every 30 frames as older takes have, on one with
// the smaller blocks older takes have, and on one with B frames (which a seek leaves undecoded on its way, so the pictures it keeps have gaps): each lands
// on the picture playing from the start shows at its target, and playing on from there shows the pictures that
// follow it, none left out or shown twice (a seek may answer from pictures it already decoded, or decode on from
// them, rather than go back to a key frame).
TEST(FfmpegPlayer, SeeksInAnyOrderLandAndPlayOnAsFromTheStart)
{
    struct Layout {
        std::optional<int> keyEvery;
        std::optional<int> bFrames;
        std::optional<QString> encoderParams;
    };
    const std::vector<Layout> layouts = {Layout{}, Layout{30, {}, {}}, Layout{{}, {}, QStringLiteral("ctu=32")},
                                         Layout{{}, 3, {}}};
    for (const Layout& layoutOf : layouts) {
        SCOPED_TRACE(layoutOf.keyEvery.value_or(0) * 100 + layoutOf.bFrames.value_or(0));
        SCOPED_TRACE(layoutOf.encoderParams.value_or(QString()).toStdString());
        Movies movies;
        moviefixtures::TakePlan plan;
        plan.seconds = 4.0;
        plan.keyFrameInterval = layoutOf.keyEvery;
        plan.bFrames = layoutOf.bFrames;
        plan.encoderParams = layoutOf.encoderParams;
        const Movies::Pictures take = movies.pictures(QStringLiteral("take.mov"), plan);
        ASSERT_TRUE(take.written);
        const QString& file = take.file;
        const std::vector<ffmpegplayer::VideoTrack::Frame>& played = take.played;
        ASSERT_GT(played.size(), 110u);
        const std::size_t last = played.size() - 1;

        ffmpegplayer::VideoTrack seeking(file, take.stream, 1920);
        struct Step {
            double target;
            std::size_t lands; // index into `played`
            const char* what;
        };
        const auto at = [&](std::size_t i) { return played[i].seconds + 0.004; };
        const std::vector<Step> steps = {
            {at(40), 40, "from the start"},
            {at(37), 37, "back a little"},
            {at(37), 37, "the same place again"},
            {at(44), 44, "on a little"},
            {at(50), 50, "on past a key frame"},
            {at(49), 49, "back one picture"},
            {at(10), 10, "far back"},
            {at(100), 100, "far on"},
            {at(88), 88, "back across a key frame"},
            {at(last) + 9, last, "past the end"},
            {at(last - 2), last - 2, "back from the end"},
            {0.0, 0, "the start"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const std::optional<ffmpegplayer::VideoTrack::Frame> landed = seeking.seek(step.target, 0, {});
            ASSERT_TRUE(landed.has_value());
            EXPECT_DOUBLE_EQ(landed->seconds, played[step.lands].seconds);
            EXPECT_EQ(landed->image, played[step.lands].image);
            // Playing on: the two pictures after the landing, or the end.
            for (std::size_t i = step.lands + 1; i <= std::min(step.lands + 2, last); ++i) {
                const std::optional<ffmpegplayer::VideoTrack::Frame> following = seeking.next();
                ASSERT_TRUE(following.has_value()) << i;
                EXPECT_DOUBLE_EQ(following->seconds, played[i].seconds) << i;
                EXPECT_EQ(following->image, played[i].image) << i;
            }
            if (step.lands == last)
                EXPECT_FALSE(seeking.next().has_value());
        }
    }
}

TEST(FfmpegPlayer, PlayingGoesOnFromWhereASeekLanded)
{
    Movies movies;
    auto player = opened(movies.take(QStringLiteral("take.mov"), 4.0), silent());
    ASSERT_EQ(player->status(), PlayerBackend::Status::ready);
    player->play(1);
    Answer answer;
    player->seek(3.0, 0.33, 0, answer.callback());
    ASSERT_TRUE(waitFor([&] { return answer.finished.has_value(); }));
    EXPECT_EQ(player->rate(), 1.0f);
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > 3.2; }));
    EXPECT_LT(player->currentTime(), 4.01);
}

TEST(FfmpegPlayer, ASpeedOfTwoPlaysTwiceAsFast)
{
    Movies movies;
    auto player = opened(movies.take(QStringLiteral("take.mov"), 6.0), silent());
    ASSERT_EQ(player->status(), PlayerBackend::Status::ready);
    QElapsedTimer wall;
    wall.start();
    player->play(2);
    ASSERT_TRUE(waitFor([&] { return player->currentTime() >= 2.0; }));
    // Two seconds of movie in about one second; a loaded machine may take longer, never much shorter.
    EXPECT_LT(wall.elapsed(), 1800) << "at speed 1 this takes 2 s";
    EXPECT_GT(wall.elapsed(), 800);
    player->pause();
    const double held = player->currentTime();
    EXPECT_EQ(player->rate(), 0.0f);
    QElapsedTimer still;
    still.start();
    waitFor([&] { return still.elapsed() > 200; }, 1000);
    EXPECT_EQ(player->currentTime(), held) << "paused means still";
}

TEST(FfmpegPlayer, PlayAskedWhileOpeningStartsOnceOpen)
{
    Movies movies;
    const QString file = movies.take(QStringLiteral("take.mov"), 2.0);
    auto player = FfmpegPlayer::open(file, silent());
    player->play(1);
    EXPECT_EQ(player->rate(), 1.0f);
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > 0.3; }));
}

TEST(FfmpegPlayer, FilesThatCannotPlayFailWithAClearSentence)
{
    Movies movies;
    QFile junk(movies.path(QStringLiteral("junk.mov")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QFile empty(movies.path(QStringLiteral("empty.mov")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    struct Row {
        QString path;
        const char* error;
    };
    const Row rows[] = {{movies.path(QStringLiteral("no-such.mov")), "The recording's file is missing."},
                        {junk.fileName(), "The recording could not be opened: "},
                        {empty.fileName(), "The recording could not be opened: "}};
    for (const Row& row : rows) {
        auto player = opened(row.path, silent());
        EXPECT_EQ(player->status(), PlayerBackend::Status::failed) << row.path.toStdString();
        EXPECT_TRUE(player->error().startsWith(QLatin1String(row.error))) << player->error().toStdString();
        EXPECT_FALSE(player->error().contains(movies.dir.path())) << "the sentence names no folder";
        EXPECT_EQ(player->duration(), 0);
        player->play(1);
        EXPECT_EQ(player->rate(), 0.0f) << "nothing plays";
        Answer answer;
        player->seek(3, 0.33, 0, answer.callback());
        ASSERT_TRUE(waitFor([&] { return answer.finished.has_value(); }));
        EXPECT_EQ(answer.finished, false);
    }
}

TEST(FfmpegPlayer, ATruncatedTakePlaysWhatItHolds)
{
    Movies movies;
    const QString whole = movies.take(QStringLiteral("whole.mov"), 4.0);
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // Cut inside the movie's data: as when the machine went down while the take was written.
    QFile cut(movies.path(QStringLiteral("cut.mov")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 6 / 10));
    cut.close();

    auto player = opened(cut.fileName(), silent());
    ASSERT_EQ(player->status(), PlayerBackend::Status::ready) << player->error().toStdString();
    player->play(2);
    ASSERT_TRUE(waitFor([&] { return player->rate() == 0; })) << "it reaches an end";
    EXPECT_GT(player->currentTime(), 1.0) << "what lies before the cut plays";
    Answer answer;
    player->seek(1.0, 0.33, 0, answer.callback());
    ASSERT_TRUE(waitFor([&] { return answer.finished.has_value(); }));
    EXPECT_EQ(answer.finished, true);
}

// A take cut off while it was written (at a fragment's pictures, or inside a fragment's header, which the writer's
// reader cuts back to the last whole fragment) still seeks exactly: its last fragment's header may claim pictures
// whose bytes never reached the disk, so its index reaches past what the file holds. Every seek lands on the
// picture playing the cut file from its start shows at the target (the same one the whole take shows there), and
// playing on from a landing shows the pictures that follow it; a target past what the file holds shows its last
// picture, and a seek back from there lands as anywhere else.
TEST(FfmpegPlayer, SeeksInACutTakeLandOnWhatPlayingItShows)
{
    Movies movies;
    moviefixtures::TakePlan plan;
    plan.seconds = 4.0;
    plan.width = 320;
    plan.height = 180;
    const Movies::Pictures whole = movies.pictures(QStringLiteral("whole.mov"), plan);
    ASSERT_TRUE(whole.written);
    ASSERT_GT(whole.played.size(), 110u);
    QFile source(whole.file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    for (const int percent : {45, 62, 80, 97}) {
        SCOPED_TRACE(percent);
        const QString cut = movies.path(QStringLiteral("cut%1.mov").arg(percent));
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() * percent / 100));
        out.close();
        const std::vector<ffmpegplayer::VideoTrack::Frame> played = playedPictures(cut, whole.stream);
        ASSERT_GT(played.size(), 20u) << "what lies before the cut plays";
        ASSERT_LE(played.size(), whole.played.size());
        for (std::size_t i = 0; i < played.size(); i += 7) {
            EXPECT_DOUBLE_EQ(played[i].seconds, whole.played[i].seconds) << i;
            EXPECT_EQ(played[i].image, whole.played[i].image) << i;
        }
        const std::size_t last = played.size() - 1;

        ffmpegplayer::VideoTrack seeking(cut, whole.stream, 1920);
        const auto at = [&](std::size_t i) { return played[i].seconds + 0.004; };
        struct Step {
            double target;
            double tolerance;
            std::size_t lands; // into `played`; past it for a tolerance: the first picture within it
        };
        const std::vector<Step> steps = {
            {at(last / 2), 0, last / 2},
            {at(last - 1), 0, last - 1},
            {at(last), 0, last},
            {played[last].seconds + 5, 0, last},
            {at(last - 3), 0, last - 3},
            {at(3), 0, 3},
            {played[last].seconds + 5, 0.33, last},
            {at(last - 12), 0.33, last - 12},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.target);
            const std::optional<ffmpegplayer::VideoTrack::Frame> landed = seeking.seek(step.target, step.tolerance, {});
            ASSERT_TRUE(landed.has_value());
            std::size_t index = step.lands;
            if (step.tolerance > 0) {
                // Any picture from the tolerance's start to the one shown at the target may serve.
                const auto same = std::find_if(played.begin(), played.end(),
                                               [&](const auto& p) { return p.seconds == landed->seconds; });
                ASSERT_NE(same, played.end()) << "a picture playing shows";
                index = std::size_t(same - played.begin());
                EXPECT_LE(index, step.lands);
                EXPECT_GE(played[index].seconds, std::min(step.target, played[last].seconds) - step.tolerance - 1e-9);
            }
            EXPECT_DOUBLE_EQ(landed->seconds, played[index].seconds);
            EXPECT_EQ(landed->image, played[index].image);
            for (std::size_t i = index + 1; i <= std::min(index + 2, last); ++i) {
                const std::optional<ffmpegplayer::VideoTrack::Frame> following = seeking.next();
                ASSERT_TRUE(following.has_value()) << i;
                EXPECT_DOUBLE_EQ(following->seconds, played[i].seconds) << i;
                EXPECT_EQ(following->image, played[i].image) << i;
            }
            if (index == last)
                EXPECT_FALSE(seeking.next().has_value()) << "nothing after what the file holds";
        }
    }
}

namespace {

// Marks every picture of the `fragment`th fragment (from 0) of a fragmented take key in its picture track's
// header, as a damaged or careless writer's index may: the fragment's own key frame stays the only real one.
// False when the file has no such fragment.
bool markFragmentKey(const QString& file, int fragment)
{
    QFile movie(file);
    if (!movie.open(QIODevice::ReadWrite))
        return false;
    int seen = 0;
    for (const MovieBox& box : movieTopLevelBoxes(file)) {
        if (box.type != "moof" || seen++ != fragment)
            continue;
        movie.seek(box.offset);
        QByteArray moof = movie.read(box.size);
        const auto number = [&](qsizetype at) {
            return quint32(quint8(moof[at])) << 24 | quint32(quint8(moof[at + 1])) << 16 |
                   quint32(quint8(moof[at + 2])) << 8 | quint32(quint8(moof[at + 3]));
        };
        // Each track's run ("traf": "tfhd" with the default sample flags, "trun"); the picture track's run gives
        // its first sample flags of its own (the key frame), the sound's none.
        for (qsizetype tfhd = moof.indexOf("tfhd"); tfhd >= 0; tfhd = moof.indexOf("tfhd", tfhd + 4)) {
            const qsizetype trun = moof.indexOf("trun", tfhd);
            if (trun < 0 || !(number(trun + 4) & 0x4))
                continue;
            const quint32 flags = number(tfhd + 4) & 0xffffff;
            if (!(flags & 0x20))
                return false; // no default sample flags to change
            qsizetype at = tfhd + 12;
            at += (flags & 0x1) ? 8 : 0; // base data offset
            at += (flags & 0x2) ? 4 : 0; // sample description index
            at += (flags & 0x8) ? 4 : 0; // default duration
            at += (flags & 0x10) ? 4 : 0; // default size
            const QByteArray sync("\x02\x00\x00\x00", 4); // a sync sample that depends on none
            moof.replace(at, 4, sync);
            movie.seek(box.offset);
            return movie.write(moof) == moof.size();
        }
        return false;
    }
    return false;
}

} // namespace

// A take whose index marks pictures key that are not (every picture of its second group): a seek there decodes
// from the real key frame before, so it lands on the picture playing shows, not on one decoded against references
// the decoder never had; elsewhere the index is taken as it is.
TEST(FfmpegPlayer, SeeksInATakeWhoseIndexMarksPicturesKeyThatAreNotLandOnWhatPlayingShows)
{
    Movies movies;
    const Movies::Pictures take = movies.groupsOf30();
    ASSERT_TRUE(take.written);
    ASSERT_GT(take.played.size(), 110u);
    ASSERT_TRUE(markFragmentKey(take.file, 1));
    const std::vector<ffmpegplayer::VideoTrack::Frame> played = playedPictures(take.file, take.stream);
    ASSERT_EQ(played.size(), take.played.size());
    const auto keys = ffmpegMovieTracks(take.file, true).at(std::size_t(take.stream)).keyFrames;
    ASSERT_GT(keys.size(), 20u) << "the damage is in the index";

    const auto at = [&](std::size_t i) { return played[i].seconds + 0.004; };
    struct Step {
        double target;
        double tolerance;
        std::size_t lands; // into `played`; for a tolerance, the first picture within it from the key frame
        bool steps;        // the seek had to go back further than the index said
        const char* what;
    };
    const std::vector<Step> steps = {
        {at(45), 0, 45, true, "the middle of the damaged group"},
        {at(31), 0, 31, true, "just after its key frame"},
        {at(30), 0, 30, false, "its key frame"},
        {at(59), 0.33, 50, true, "its end, with a tolerance"},
        {at(75), 0, 75, false, "the group after"},
        {at(12), 0, 12, false, "the group before"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ffmpegplayer::VideoTrack seeking(take.file, take.stream, 1920);
        const std::optional<ffmpegplayer::VideoTrack::Frame> landed = seeking.seek(step.target, step.tolerance, {});
        ASSERT_TRUE(landed.has_value());
        EXPECT_DOUBLE_EQ(landed->seconds, played[step.lands].seconds);
        EXPECT_EQ(landed->image, played[step.lands].image) << "the picture playing shows";
        EXPECT_EQ(seeking.lastSeek().stepsBack > 0, step.steps);
        const std::optional<ffmpegplayer::VideoTrack::Frame> following = seeking.next();
        ASSERT_TRUE(following.has_value());
        EXPECT_EQ(following->image, played[step.lands + 1].image) << "and plays on from there";
    }
}

// A drag of the position bar decodes toward the pointer: the picture there shows before the release, and the
// release's seek lands on it with nothing left to decode. A seek asked for meanwhile wins over the drag's
// pictures, and playing asked for after a drag with no seek goes on from where the movie was.
TEST(FfmpegPlayer, ADragShowsThePictureUnderThePointerAndTheReleaseLandsOnIt)
{
    Movies movies;
    const Movies::Pictures take = movies.groupsOf30();
    ASSERT_TRUE(take.written);
    const auto pictureAt = [&](double target, double tolerance) {
        ffmpegplayer::VideoTrack seeking(take.file, take.stream, 1920);
        return seeking.seek(target, tolerance, {}).value().image;
    };
    auto player = opened(take.file, silent());
    ASSERT_EQ(player->status(), PlayerBackend::Status::ready);

    // Paused: the drag's places, the last one shown, then the release there.
    for (const double place : {0.6, 1.4, 2.1, 2.8})
        player->scrub(place, 0.33);
    const QImage under = pictureAt(2.8, 0.33);
    ASSERT_TRUE(waitFor([&] { return player->frame() == under; })) << "the picture under the pointer shows";
    EXPECT_EQ(player->currentTime(), 0) << "the position moves with the release";
    Answer released;
    player->seek(2.8, 0.33, 0, released.callback());
    ASSERT_TRUE(waitFor([&] { return released.finished.has_value(); }));
    EXPECT_TRUE(*released.finished);
    EXPECT_EQ(player->frame(), under);
    EXPECT_TRUE(player->lastSeekTimes().track.answeredFromKept) << "the drag did the work";
    EXPECT_EQ(player->lastSeekTimes().track.pictures, 0);

    // A seek right after a drag's place: the seek's picture shows and stays.
    player->scrub(0.9, 0.33);
    Answer clicked;
    player->seek(3.5, 0, 0, clicked.callback());
    ASSERT_TRUE(waitFor([&] { return clicked.finished.has_value(); }));
    const QImage atSeek = pictureAt(3.5, 0);
    EXPECT_EQ(player->frame(), atSeek);
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() > 400; }, 1000);
    EXPECT_EQ(player->frame(), atSeek) << "no picture of the drag after the seek";

    // Playing, then a drag that is given up with no seek: playing goes on from where the movie was.
    Answer back;
    player->seek(1.0, 0, 0, back.callback());
    ASSERT_TRUE(waitFor([&] { return back.finished.has_value(); }));
    player->play(1);
    player->scrub(3.6, 0.33);
    const QImage far = pictureAt(3.6, 0.33);
    ASSERT_TRUE(waitFor([&] { return player->frame() == far; }));
    EXPECT_EQ(player->rate(), 1.0f);
    const double held = player->currentTime();
    EXPECT_LT(held, 3.0) << "playing holds still while dragged";
    player->play(1);
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > held + 0.2; }));
    ASSERT_TRUE(waitFor([&] { return player->frame() != far; }));
    EXPECT_LT(player->currentTime(), 3.0) << "from the position, not the drag's";
}

TEST(FfmpegPlayer, TheSoundServerHearsTheCallAndTheCleanedMicrophone)
{
    if (const QString why = SoundFixture::pulseMissing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // A server of this test alone: on the session's, a test beside it that changes the default sink or unloads
    // one can route its own sound into this sink (the server moves streams to a sink of its choice).
    SoundFixture::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.why().toStdString();
    SoundFixture::LoopbackMic sink(QStringLiteral("mivo_player_sink"));
    ASSERT_TRUE(sink.ok());

    struct Row {
        bool microphone;
        const char* why;
    };
    for (const Row& row : {Row{true, "both sides"}, Row{false, "a take without microphone sound plays the call alone"}}) {
        Movies movies;
        moviefixtures::TakePlan plan;
        plan.seconds = 3.0;
        plan.call = Tone{kCallHz, 0.4f, 2};
        plan.mic = Tone{kMicHz, 0.4f, 1};
        if (!row.microphone)
            plan.micFrom.reset();
        const QString file = movies.path(QStringLiteral("take.mov"));
        ASSERT_TRUE(moviefixtures::writeTake(file, plan).finished);

        std::mutex mutex;
        std::vector<float> heard; // left channel
        PulseAudioServer server;
        AudioRecordOptions record;
        record.source = sink.source();
        record.channels = 2;
        auto stream = server.record(record, {[&](AudioBlock&& block) {
                                                 std::lock_guard lock(mutex);
                                                 for (std::size_t i = 0; i < block.frames(); ++i)
                                                     heard.push_back(block.samples[i * 2]);
                                             },
                                             {}});
        FfmpegPlayer::Options options;
        options.sink = sink.sink();
        auto player = opened(file, options);
        ASSERT_EQ(player->status(), PlayerBackend::Status::ready);
        player->play(1);
        ASSERT_TRUE(waitFor([&] { return player->rate() == 0; }));
        EXPECT_TRUE(player->playsSound()) << row.why;
        stream.reset();

        std::lock_guard lock(mutex);
        ASSERT_GT(heard.size(), 48000u) << "over a second of sound reached the sink";
        const double call = power(heard, kCallHz, 48000);
        const double mic = power(heard, kMicHz, 48000);
        const double floor = power(heard, 3000, 48000) + 1e-9;
        const std::string heardSay = std::string(row.why) + ": call " + std::to_string(call) + ", microphone " +
                                     std::to_string(mic) + ", floor " + std::to_string(floor) + " over " +
                                     std::to_string(heard.size()) + " samples";
        EXPECT_GT(call, floor * 1000) << heardSay;
        if (row.microphone)
            EXPECT_GT(mic, floor * 1000) << heardSay;
        else
            EXPECT_LT(mic, call / 1000) << heardSay;
    }
}
