// Seek bench: how long a seek in a long take takes to land in the movie player.
//
//   bench_seek [--minutes M] [--size WxH] [--seeks N] [--take path[:frames[:b]]]... [--ffmpeg] [--play S]
//              [--back S] [--each] [--drag] [--press] [--others DIR]
//
// Writes each take of M minutes with the capture's own movie writer (HEVC picture, the call audio and both
// microphone tracks; `:frames` writes it with a key frame every that many frames in place of the writer's own
// spacing, 0 keeping the writer's; `:b` with that many B frames after each referenced picture, 0 for P frames only
// as older versions wrote), opens them all in the player, then asks for N seeks to random places, each
// from a paused player, taking the takes in turn for every target (each target starting with the next take), and
// reports for each take the time from the request to the seek's completion (the picture at the target shown):
// median, 95th percentile and the longest, beside the target of 150 ms. Also the time to open each take and the resident memory before the players and
// after the seeks. A take whose file exists is reused; without --take, one take at the writer's own spacing is
// written to a temporary folder (--keep path is --take path). --ffmpeg times beside each seek the ffmpeg command
// line decoding the picture at the same target of the first take (an exact seek: -ss before -i decodes from the
// key frame before it), the whole process from its start, which includes opening the file. --play S then plays
// each take in turn for S seconds from its middle (the picture alone, kept to the clock) and reports the share of
// one core the process took meanwhile: the decoder's pace while playing, which its threading changes too.
// --back S follows each seek with one S seconds before its target (a user going back a little: a click on the
// line before, the scrubber drawn back), timed on its own.
// For the slowest five seeks of each take, and of its seeks back (every seek with --each), it prints where the time
// went: the target's distance past its key frame, the packets and pictures decoded, the time inside the decoder
// (sending, receiving: with frame threads, the wait for a picture), reading, the file's seek and the decoder's
// flush, the landing's conversion, and the waits from the order to the picture thread and from its landing back to
// the main thread.
// --drag makes each seek as a drag of the position bar: the pointer moves from the player's position to the target
// over 1 to 2 s (easing in and out, as a hand does), a place every 16 ms on a bar 800 points wide, then lets go;
// it reports the time from the release to the target's picture, with the player decoding toward the pointer on
// the way (as the application does) and, on a second player of the same take, without (a click at the release),
// the two taking turns to go first; and how many pictures the drag showed before its release.
// --press makes each seek a click of the position bar as the application takes one: the press hands its place
// to the player (as a drag's first place), the button is held for a hand's click (70 to 150 ms), and the release
// seeks there; it reports the time from the press to the first picture shown and from the release to the
// target's picture, beside a plain seek at the release on a second player of the same take, the two in turn.
// --others DIR adds the takes other recorders write, made with the ffmpeg program in DIR (kept there, and reused
// when they exist): a camera's picture (moving everywhere, with sensor noise, 12 Mbit/s as a phone or a webcam
// recorder writes) and a screen's (still but for a counter and a scrolling band), H.264 from x264 and HEVC from
// x265, a key frame every 30 frames or every 250 (x264's own spacing), with B frames (the encoders' own, in a
// pyramid: some are referred to by others, some by none) and without. Each encodes one minute at --size and
// repeats it for the take's M minutes (each minute closes its groups of pictures, so the copy decodes as one
// take), which keeps an hour within minutes to make.
// For each take it also fits a line to the seeks that decoded from a key frame: the time of the first picture
// (the key frame and the seek's own costs) and of each picture more, which is the decoder's floor.
//
// The take is the movie tests' fixture take, which reaches the writer a media second at a time, so writing an hour
// stays within minutes on a loaded machine; the samples and their stamps are the capture's. Its picture moves
// everywhere in every frame, the most a decoder meets between key frames.
#include "capture/MovieFixtures.h"
#include "platform/FfmpegPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// The fixtures' take of `seconds` (30 frames and 100 blocks of call, microphone and raw microphone a second);
// progress every ten minutes of media.
moviefixtures::TakeResult writeLongTake(const QString& path, int width, int height, int seconds, int keyEvery,
                                        std::optional<int> bFrames)
{
    moviefixtures::TakePlan plan;
    if (keyEvery > 0)
        plan.keyFrameInterval = keyEvery;
    plan.bFrames = bFrames;
    plan.width = width;
    plan.height = height;
    plan.seconds = seconds;
    plan.paced = true; // an hour at full size outruns the encoder: its backlog would fill the memory
    plan.eachSecond = [seconds](int written) {
        if (written % 600 == 0) {
            std::printf("  %d of %d minutes written\n", written / 60, seconds / 60);
            std::fflush(stdout);
        }
    };
    return moviefixtures::writeTake(path, plan);
}

// A take as another recorder writes it, for --others.
struct OtherKind {
    const char* name;
    const char* what;
    bool screen;
    QStringList codec; // the ffmpeg program's picture encoding arguments
};

std::vector<OtherKind> otherKinds()
{
    const auto x264 = [](const char* keyEvery, bool bFrames) {
        QStringList codec{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                          QStringLiteral("superfast"), QStringLiteral("-g"), QLatin1String(keyEvery)};
        if (!bFrames)
            codec << QStringLiteral("-bf") << QStringLiteral("0");
        return codec;
    };
    const auto x265 = [](bool bFrames) {
        QStringList codec{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                          QStringLiteral("superfast"), QStringLiteral("-g"), QStringLiteral("30"),
                          QStringLiteral("-x265-params"), QStringLiteral("log-level=error")};
        if (!bFrames)
            codec << QStringLiteral("-bf") << QStringLiteral("0");
        return codec;
    };
    const QStringList camera{QStringLiteral("-b:v"), QStringLiteral("12M"), QStringLiteral("-maxrate"),
                             QStringLiteral("16M"), QStringLiteral("-bufsize"), QStringLiteral("24M")};
    return {
        {"cam-k30-p", "camera, H.264, key every 30, P frames", false, x264("30", false) + camera},
        {"cam-k30-b", "camera, H.264, key every 30, B frames", false, x264("30", true) + camera},
        {"cam-k250-b", "camera, H.264, key every 250, B frames", false, x264("250", true) + camera},
        {"scr-k30-b", "screen, H.264, key every 30, B frames", true, x264("30", true)},
        {"scr-k250-b", "screen, H.264, key every 250, B frames", true, x264("250", true)},
        {"cam-hevc-k30-p", "camera, HEVC, key every 30, P frames", false, x265(false) + camera},
        {"cam-hevc-k30-b", "camera, HEVC, key every 30, B frames", false, x265(true) + camera},
    };
}

bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg: %s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

// `kind`'s take of `minutes` at `path`: one minute encoded, then repeated.
bool writeOtherTake(const OtherKind& kind, const QString& path, int width, int height, int minutes)
{
    const QString size = QStringLiteral("s=%1x%2:r=30").arg(width).arg(height);
    const QString source = kind.screen ? QStringLiteral("testsrc=") + size
                                       : QStringLiteral("testsrc2=") + size + QStringLiteral(",noise=alls=4:allf=t");
    const QString minute = path + QStringLiteral(".minute.mp4");
    const QString list = path + QStringLiteral(".list.txt");
    bool written = runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                         QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-pix_fmt"),
                                         QStringLiteral("yuv420p")} +
                             kind.codec + QStringList{minute});
    QFile listing(list);
    if (written && listing.open(QIODevice::WriteOnly)) {
        for (int i = 0; i < std::max(1, minutes); ++i)
            listing.write(QStringLiteral("file '%1'\n").arg(QFileInfo(minute).absoluteFilePath()).toUtf8());
        listing.close();
        written = runFfmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                             QStringLiteral("-i"), list, QStringLiteral("-c"), QStringLiteral("copy"), path});
    }
    QFile::remove(minute);
    QFile::remove(list);
    return written;
}

// Sleeps in the event loop as the application's main thread does: a loop that polls would take a core from the
// decoder on a 2-core machine. The player's completion is an event, which wakes the wait; the tick only bounds it.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QString argument(const QStringList& arguments, const char* name, const QString& fallback)
{
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

// The resident size of this process, in MiB (`field`: VmRSS now, VmHWM the highest).
double residentMib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The ffmpeg command line's exact seek to `seconds` in `path`, decoding that one picture; its wall time in ms, or
// a negative figure when it failed.
double ffmpegSeek(const QString& path, double seconds)
{
    QProcess ffmpeg;
    QElapsedTimer timer;
    timer.start();
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                            QStringLiteral("-threads"), QStringLiteral("2"), QStringLiteral("-ss"),
                                            QString::number(seconds, 'f', 3), QStringLiteral("-i"), path,
                                            QStringLiteral("-an"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// One seek as timed here, with the player's account of it.
struct Landing {
    int order = 0; // which seek of the run
    double target = 0;
    double ms = 0;
    FfmpegPlayer::SeekTimes times;
};

void printLanding(const Landing& landing)
{
    const ffmpegplayer::SeekAccount& a = landing.times.track;
    std::printf("  #%-3d %7.1f s %6.1f ms: %s%.2f s past its key frame, %d packets, %d pictures%s; receive %.1f, send "
                "%.1f, read %.1f (%d), reposition %.1f (flush %.1f), convert %.1f, track %.1f; to the thread %.1f, "
                "back %.1f ms\n",
                landing.order, landing.target, landing.ms,
                a.answeredFromKept ? "kept, " : a.onward ? "onward, " : "", a.afterKeyFrame, a.packets, a.pictures,
                a.stepsBack > 0 ? qPrintable(QStringLiteral(", %1 steps back").arg(a.stepsBack)) : "",
                a.receiveMs, a.sendMs, a.readMs, a.reads, a.repositionMs, a.flushMs, a.convertMs, a.totalMs,
                landing.times.wakeMs, landing.times.handBackMs);
}

// How a take's seeks that decoded from a key frame grow with the pictures they decoded: a straight line fitted
// to their times (least squares), so the floor the decoder sets is read apart from the seek's own costs. The
// first picture is the key frame with the file's seek, the conversion and the waits; each further one, what a
// picture more between the key frame and the target costs.
struct PictureCost {
    int seeks = 0;
    double firstMs = 0;
    double eachMs = 0;
    int most = 0; // the most pictures one of them decoded
};

PictureCost pictureCost(const std::vector<Landing>& landings)
{
    PictureCost cost;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Landing& landing : landings) {
        const ffmpegplayer::SeekAccount& a = landing.times.track;
        if (a.answeredFromKept || a.onward || a.pictures <= 0)
            continue;
        const double x = a.pictures, y = landing.ms;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        cost.most = std::max(cost.most, a.pictures);
    }
    cost.seeks = int(n);
    const double spread = n * sxx - sx * sx;
    if (n < 2 || spread <= 0)
        return cost;
    cost.eachMs = (n * sxy - sx * sy) / spread;
    cost.firstMs = (sy - cost.eachMs * sx) / n + cost.eachMs; // the line at one picture
    return cost;
}

// Sleeps `ms` in the event loop (the player's landings arrive meanwhile).
void sleepInLoop(double ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::max(1, int(std::lround(ms))), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// One drag of the position bar of `player` from its position to `target` over `dragMs`, then the release; the
// time from the release to the landing (negative when it did not land), and the pictures shown before it.
struct Gesture {
    double releaseMs = -1;
    int shown = 0;
    double firstPictureMs = -1; // a click's, from the press
};

Gesture drag(FfmpegPlayer& player, double duration, double target, double dragMs, bool ahead)
{
    constexpr double kWidth = 800, kEveryMs = 16;
    const double from = player.currentTime();
    const auto place = [&](double share) {
        const double eased = share * share * (3 - 2 * share);
        const double x = std::round((from + (target - from) * eased) / duration * kWidth);
        return std::clamp(x, 0.0, kWidth) / kWidth * duration;
    };
    Gesture result;
    const QMetaObject::Connection counting =
        QObject::connect(&player, &PlayerBackend::frameChanged, [&] { ++result.shown; });
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; step * kEveryMs < dragMs; ++step) {
        sleepInLoop(step * kEveryMs - double(clock.nsecsElapsed()) / 1e6);
        if (ahead)
            player.scrub(std::round(place(std::min(1.0, step * kEveryMs / dragMs)) * 600) / 600, 0.33);
    }
    sleepInLoop(dragMs - double(clock.nsecsElapsed()) / 1e6);
    QObject::disconnect(counting);
    const double released = std::round(place(1.0) * 600) / 600;
    std::optional<bool> finished;
    QElapsedTimer timer;
    timer.start();
    player.seek(released, 0.33, 0, [&](bool done) { finished = done; });
    if (waitFor([&] { return finished.has_value(); }, 30000) && *finished)
        result.releaseMs = double(timer.nsecsElapsed()) / 1e6;
    return result;
}

// One click of the position bar of `player` at `target`: pressed (handing the place to the player when `press`,
// as the bar does), held `holdMs`, released. The times from the press to the first picture shown and from the
// release to the landing (negative when none came).
Gesture click(FfmpegPlayer& player, double target, double holdMs, bool press)
{
    Gesture result;
    QElapsedTimer pressed;
    pressed.start();
    const QMetaObject::Connection first = QObject::connect(&player, &PlayerBackend::frameChanged, [&] {
        if (result.firstPictureMs < 0)
            result.firstPictureMs = double(pressed.nsecsElapsed()) / 1e6;
    });
    if (press)
        player.scrub(target, 0.33);
    sleepInLoop(holdMs - double(pressed.nsecsElapsed()) / 1e6);
    std::optional<bool> finished;
    QElapsedTimer released;
    released.start();
    player.seek(target, 0.33, 0, [&](bool done) { finished = done; });
    if (waitFor([&] { return finished.has_value(); }, 30000) && *finished)
        result.releaseMs = double(released.nsecsElapsed()) / 1e6;
    QObject::disconnect(first);
    return result;
}

struct Take {
    QString path;
    int keyEvery = 0; // 0: the writer's own spacing
    std::optional<int> bFrames; // none: the writer's own
    QString label;              // another recorder's take: what it is
    std::unique_ptr<FfmpegPlayer> player;
    std::vector<double> landed;
    std::vector<double> landedBack;
    std::vector<Landing> landings;
    std::vector<Landing> landingsBack;
    // --drag: the player of the same take that does not decode ahead, and the times from the release.
    std::unique_ptr<FfmpegPlayer> clicking;
    std::vector<double> released;
    std::vector<double> releasedClicking;
    std::vector<double> shownOnTheWay;
    // --press: the times from the press to the first picture.
    std::vector<double> firstPictures;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int minutes = argument(arguments, "--minutes", QStringLiteral("60")).toInt();
    const QStringList size = argument(arguments, "--size", QStringLiteral("1920x1080")).split(QLatin1Char('x'));
    const int seeks = argument(arguments, "--seeks", QStringLiteral("40")).toInt();
    const bool besideFfmpeg = arguments.contains(QLatin1String("--ffmpeg"));
    const int playSeconds = argument(arguments, "--play", QStringLiteral("0")).toInt();
    const double back = argument(arguments, "--back", QStringLiteral("0")).toDouble();
    const bool each = arguments.contains(QLatin1String("--each"));
    const bool dragging = arguments.contains(QLatin1String("--drag"));
    const bool pressing = arguments.contains(QLatin1String("--press"));
    QTemporaryDir dir;
    std::vector<Take> takes;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) != QLatin1String("--take") && arguments.at(i) != QLatin1String("--keep"))
            continue;
        const QStringList given = arguments.at(i + 1).split(QLatin1Char(':'));
        Take take;
        take.path = given.front();
        take.keyEvery = given.value(1).toInt();
        if (given.size() > 2)
            take.bFrames = given.at(2).toInt();
        takes.push_back(std::move(take));
    }
    const QString others = argument(arguments, "--others", QString());
    if (!others.isEmpty()) {
        QDir().mkpath(others);
        for (const OtherKind& kind : otherKinds()) {
            Take take{QDir(others).filePath(QLatin1String(kind.name) + QStringLiteral(".mp4"))};
            take.label = QLatin1String(kind.what);
            if (!QFileInfo::exists(take.path)) {
                QElapsedTimer writing;
                writing.start();
                if (!writeOtherTake(kind, take.path, size.value(0).toInt(), size.value(1).toInt(), minutes)) {
                    std::fprintf(stderr, "%s could not be written\n", qPrintable(take.path));
                    return 1;
                }
                std::printf("wrote %s (%s) in %.1f s\n", kind.name, kind.what, writing.elapsed() / 1000.0);
            }
            takes.push_back(std::move(take));
        }
    }
    if (takes.empty())
        takes.push_back(Take{dir.filePath(QStringLiteral("take.mov"))});

    for (const Take& take : takes) {
        if (QFileInfo::exists(take.path))
            continue;
        const int width = size.value(0).toInt(), height = size.value(1).toInt();
        QElapsedTimer writing;
        writing.start();
        const moviefixtures::TakeResult written = writeLongTake(take.path, width, height, minutes * 60, take.keyEvery,
                                                                   take.bFrames);
        if (!written.finished) {
            std::fprintf(stderr, "the take could not be written: %s\n", qPrintable(written.error));
            return 1;
        }
        std::printf("wrote a %d-minute take at %dx%d in %.1f s (%.0f MB)\n", minutes, width, height,
                    writing.elapsed() / 1000.0, QFileInfo(take.path).size() / 1e6);
    }

    const double residentBefore = residentMib("VmRSS:");
    FfmpegPlayer::Options options;
    options.sound = false; // the landing is the picture's; the sound follows from there
    double duration = 0;
    for (Take& take : takes) {
        QElapsedTimer opening;
        opening.start();
        take.player = FfmpegPlayer::open(take.path, options);
        FfmpegPlayer& player = *take.player;
        if (!waitFor([&] { return player.status() != PlayerBackend::Status::loading; }, 120000) ||
            player.status() != PlayerBackend::Status::ready) {
            std::fprintf(stderr, "%s did not open: %s\n", qPrintable(take.path), qPrintable(player.error()));
            return 1;
        }
        std::printf("%s: opened in %lld ms, %.1f s long\n", qPrintable(QFileInfo(take.path).fileName()),
                    opening.elapsed(), player.duration());
        duration = duration > 0 ? std::min(duration, player.duration()) : player.duration();
        if (dragging || pressing) {
            take.clicking = FfmpegPlayer::open(take.path, options);
            if (!waitFor([&] { return take.clicking->status() != PlayerBackend::Status::loading; }, 120000) ||
                take.clicking->status() != PlayerBackend::Status::ready)
                return 1;
        }
    }

    // A drag or a click, by turns on the player that decodes ahead of the release and on the one that does not.
    if (dragging || pressing) {
        QRandomGenerator random(47);
        for (int i = 0; i < seeks; ++i) {
            const double target = random.bounded(duration);
            const double spanMs = dragging ? 1000 + random.bounded(1000.0) : 70 + random.bounded(80.0);
            for (std::size_t turn = 0; turn < takes.size(); ++turn) {
                Take& take = takes[(std::size_t(i) + turn) % takes.size()];
                for (int side = 0; side < 2; ++side) {
                    const bool ahead = (side + i) % 2 == 0;
                    FfmpegPlayer& player = ahead ? *take.player : *take.clicking;
                    const Gesture made = dragging ? drag(player, duration, target, spanMs, ahead)
                                                  : click(player, target, spanMs, ahead);
                    if (made.releaseMs < 0) {
                        std::fprintf(stderr, "the release at %.1f s did not land\n", target);
                        return 1;
                    }
                    (ahead ? take.released : take.releasedClicking).push_back(made.releaseMs);
                    if (ahead) {
                        take.shownOnTheWay.push_back(made.shown);
                        take.firstPictures.push_back(made.firstPictureMs < 0 ? spanMs + made.releaseMs
                                                                             : made.firstPictureMs);
                        take.landings.push_back({i, target, made.releaseMs, take.player->lastSeekTimes()});
                    }
                }
            }
        }
    }

    QRandomGenerator random(43);
    std::vector<double> ffmpegLanded;
    for (int i = 0; i < (dragging || pressing ? 0 : seeks); ++i) {
        const double target = random.bounded(duration);
        if (besideFfmpeg) {
            const double ms = ffmpegSeek(takes.front().path, target);
            if (ms < 0) {
                std::fprintf(stderr, "ffmpeg could not decode the picture at %.1f s\n", target);
                return 1;
            }
            ffmpegLanded.push_back(ms);
        }
        // The time a seek of `player` to `at` takes to land; negative when it did not.
        const auto timedSeek = [](FfmpegPlayer& player, double at) {
            std::optional<bool> finished;
            QElapsedTimer timer;
            timer.start();
            player.seek(at, 0.33, 0, [&](bool done) { finished = done; });
            if (!waitFor([&] { return finished.has_value(); }, 30000) || !*finished) {
                std::fprintf(stderr, "the seek to %.1f s did not land\n", at);
                return -1.0;
            }
            return double(timer.nsecsElapsed()) / 1e6;
        };
        // Each target's first seek pays for what the machine was doing before the bench asked, so the take that
        // goes first changes from one target to the next.
        for (std::size_t turn = 0; turn < takes.size(); ++turn) {
            Take& take = takes[(std::size_t(i) + turn) % takes.size()];
            const double ms = timedSeek(*take.player, target);
            if (ms < 0)
                return 1;
            take.landed.push_back(ms);
            take.landings.push_back({i, target, ms, take.player->lastSeekTimes()});
            if (back > 0 && target >= back) {
                const double backMs = timedSeek(*take.player, target - back);
                if (backMs < 0)
                    return 1;
                take.landedBack.push_back(backMs);
                take.landingsBack.push_back({i, target - back, backMs, take.player->lastSeekTimes()});
            }
        }
    }
    const auto summary = [](std::vector<double>& landed) {
        std::sort(landed.begin(), landed.end());
        const auto at = [&](double share) {
            return landed[std::min(landed.size() - 1, std::size_t(share * double(landed.size())))];
        };
        return QStringLiteral("median %1 ms, 95th percentile %2 ms, longest %3 ms")
            .arg(at(0.5), 0, 'f', 1)
            .arg(at(0.95), 0, 'f', 1)
            .arg(landed.back(), 0, 'f', 1);
    };
    bool met = true;
    for (Take& take : takes) {
        std::vector<double>& landed = take.landed;
        QString spacing = !take.label.isEmpty() ? take.label
                          : take.keyEvery > 0   ? QStringLiteral("a key frame every %1 frames").arg(take.keyEvery)
                                                : QStringLiteral("the writer's key frames");
        if (take.bFrames)
            spacing += *take.bFrames > 0 ? QStringLiteral(", %1 B frames").arg(*take.bFrames)
                                         : QStringLiteral(", P frames only");
        if (dragging || pressing) {
            const QString name = QFileInfo(take.path).fileName();
            if (dragging) {
                const double pictures = std::accumulate(take.shownOnTheWay.begin(), take.shownOnTheWay.end(), 0.0);
                std::printf("%s (%s), %d drags, from the release to the picture: decoding toward the pointer %s; "
                            "without %s; %.1f pictures shown on the way of a drag\n",
                            qPrintable(name), qPrintable(spacing), seeks, qPrintable(summary(take.released)),
                            qPrintable(summary(take.releasedClicking)),
                            pictures / double(std::max<std::size_t>(1, take.shownOnTheWay.size())));
            } else {
                std::printf("%s (%s), %d clicks: from the release to the picture %s (target: at most 150 ms); a plain "
                            "seek at the release %s; from the press to the first picture %s\n",
                            qPrintable(name), qPrintable(spacing), seeks, qPrintable(summary(take.released)),
                            qPrintable(summary(take.releasedClicking)), qPrintable(summary(take.firstPictures)));
            }
            std::sort(take.landings.begin(), take.landings.end(),
                      [](const Landing& a, const Landing& b) { return a.ms > b.ms; });
            std::printf("the slowest releases:\n");
            for (std::size_t k = 0; k < std::min<std::size_t>(each ? take.landings.size() : 5, take.landings.size()); ++k)
                printLanding(take.landings[k]);
            continue;
        }
        std::printf("%s (%s), %d seeks: %s (target: at most 150 ms)\n", qPrintable(QFileInfo(take.path).fileName()),
                    qPrintable(spacing), seeks, qPrintable(summary(landed)));
        if (!take.landedBack.empty())
            std::printf("%s, %zu seeks back %.1f s after those: %s; %lld within 20 ms\n",
                        qPrintable(QFileInfo(take.path).fileName()), take.landedBack.size(), back,
                        qPrintable(summary(take.landedBack)),
                        (long long)std::count_if(take.landedBack.begin(), take.landedBack.end(),
                                                 [](double ms) { return ms <= 20; }));
        if (const PictureCost cost = pictureCost(take.landings); cost.seeks >= 2)
            std::printf("%s, %d seeks from a key frame: %.1f ms for the first picture, %.1f ms for each further one; "
                        "up to %d pictures decoded\n",
                        qPrintable(QFileInfo(take.path).fileName()), cost.seeks, cost.firstMs, cost.eachMs, cost.most);
        if (take.keyEvery == 0 && !take.bFrames && take.label.isEmpty() && landed.back() > 150)
            met = false;
        const auto printSlowest = [each](std::vector<Landing> shown, const char* what) {
            if (shown.empty())
                return;
            std::sort(shown.begin(), shown.end(), [](const Landing& a, const Landing& b) { return a.ms > b.ms; });
            if (!each)
                shown.resize(std::min<std::size_t>(shown.size(), 5));
            std::printf("%s%s:\n", each ? "every seek, slowest first" : "the slowest seeks", what);
            for (const Landing& landing : shown)
                printLanding(landing);
        };
        printSlowest(take.landings, "");
        printSlowest(take.landingsBack, " back");
    }
    if (besideFfmpeg)
        std::printf("ffmpeg's exact seek in %s, the whole command: %s\n",
                    qPrintable(QFileInfo(takes.front().path).fileName()), qPrintable(summary(ffmpegLanded)));
    for (Take& take : takes) {
        if (playSeconds <= 0)
            break;
        FfmpegPlayer& player = *take.player;
        std::optional<bool> finished;
        player.seek(duration / 2, 0, 0, [&](bool done) { finished = done; });
        if (!waitFor([&] { return finished.has_value(); }, 30000) || !*finished) {
            std::fprintf(stderr, "the seek to %.1f s before playing did not land\n", duration / 2);
            return 1;
        }
        const double cpuBefore = cpuSeconds();
        QElapsedTimer playing;
        playing.start();
        player.play(1);
        waitFor([&] { return playing.elapsed() >= playSeconds * 1000; }, playSeconds * 1000 + 1000);
        const double shown = player.currentTime() - duration / 2;
        player.pause();
        const double share = (cpuSeconds() - cpuBefore) / (double(playing.nsecsElapsed()) / 1e9);
        std::printf("%s: playing %.1f s of the take took %.0f%% of one core\n",
                    qPrintable(QFileInfo(take.path).fileName()), shown, share * 100);
    }
    std::printf("resident memory: %.0f MiB before the players, %.0f MiB with %zu open after the seeks (highest %.0f "
                "MiB)\n",
                residentBefore, residentMib("VmRSS:"), takes.size(), residentMib("VmHWM:"));
    return met ? 0 : 3;
}
