// Seek bench: how long a seek in a long take takes to land in the movie player.
//
//   bench_seek [--minutes M] [--size WxH] [--seeks N] [--keep path]   (default 60 minutes, 1920x1080, 40 seeks)
//
// Writes a take of M minutes with the capture's own movie writer (HEVC picture with a key frame every second, the
// call audio and both microphone tracks), opens it in the player, then asks for N seeks to random places, each
// from a paused player, and reports the time from the request to the seek's completion (the picture at the target
// shown): median, 95th percentile and the longest, beside the target of 150 ms. Also the time to open the take.
// --keep writes the take to `path` (or reuses it when it exists) instead of a temporary folder.
//
// The take is the movie tests' fixture take, which reaches the writer a media second at a time, so writing an hour
// stays within minutes on a loaded machine; the samples and their stamps are the capture's.
#include "capture/MovieFixtures.h"
#include "platform/FfmpegPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// The fixtures' take of `seconds` (30 frames and 100 blocks of call, microphone and raw microphone a second);
// progress every ten minutes of media.
moviefixtures::TakeResult writeLongTake(const QString& path, int width, int height, int seconds)
{
    moviefixtures::TakePlan plan;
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int minutes = argument(arguments, "--minutes", QStringLiteral("60")).toInt();
    const QStringList size = argument(arguments, "--size", QStringLiteral("1920x1080")).split(QLatin1Char('x'));
    const int seeks = argument(arguments, "--seeks", QStringLiteral("40")).toInt();
    QTemporaryDir dir;
    const QString path = argument(arguments, "--keep", dir.filePath(QStringLiteral("take.mov")));

    if (!QFileInfo::exists(path)) {
        const int width = size.value(0).toInt(), height = size.value(1).toInt();
        QElapsedTimer writing;
        writing.start();
        const moviefixtures::TakeResult written = writeLongTake(path, width, height, minutes * 60);
        if (!written.finished) {
            std::fprintf(stderr, "the take could not be written: %s\n", qPrintable(written.error));
            return 1;
        }
        std::printf("wrote a %d-minute take at %dx%d in %.1f s (%.0f MB)\n", minutes, width, height,
                    writing.elapsed() / 1000.0, QFileInfo(path).size() / 1e6);
    }

    FfmpegPlayer::Options options;
    options.sound = false; // the landing is the picture's; the sound follows from there
    QElapsedTimer opening;
    opening.start();
    auto player = FfmpegPlayer::open(path, options);
    if (!waitFor([&] { return player->status() != PlayerBackend::Status::loading; }, 120000) ||
        player->status() != PlayerBackend::Status::ready) {
        std::fprintf(stderr, "the take did not open: %s\n", qPrintable(player->error()));
        return 1;
    }
    std::printf("opened in %lld ms, %.1f s long\n", opening.elapsed(), player->duration());

    std::vector<double> landed;
    QRandomGenerator random(43);
    for (int i = 0; i < seeks; ++i) {
        const double target = random.bounded(player->duration());
        std::optional<bool> finished;
        QElapsedTimer timer;
        timer.start();
        player->seek(target, 0.33, 0, [&](bool done) { finished = done; });
        if (!waitFor([&] { return finished.has_value(); }, 30000) || !*finished) {
            std::fprintf(stderr, "the seek to %.1f s did not land\n", target);
            return 1;
        }
        landed.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(landed.begin(), landed.end());
    const auto at = [&](double share) { return landed[std::min(landed.size() - 1, std::size_t(share * double(landed.size())))]; };
    std::printf("%d seeks: median %.1f ms, 95th percentile %.1f ms, longest %.1f ms (target: at most 150 ms)\n", seeks,
                at(0.5), at(0.95), landed.back());
    return landed.back() <= 150 ? 0 : 3;
}
