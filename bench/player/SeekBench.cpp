// Seek bench: how long a seek in a long take takes to land in the movie player.
//
//   bench_seek [--minutes M] [--size WxH] [--seeks N] [--keep path]   (default 60 minutes, 160x90, 40 seeks)
//
// Writes a take of M minutes with the capture's own movie writer (HEVC picture with a key frame every second, the
// call audio and both microphone tracks), opens it in the player, then asks for N seeks to random places, each
// from a paused player, and reports the time from the request to the seek's completion (the picture at the target
// shown): median, 95th percentile and the longest, beside the target of 150 ms. Also the time to open the take.
// --keep writes the take to `path` (or reuses it when it exists) instead of a temporary folder.
//
// The take is fed a media second at a time (one hop to the writer's queue per second, not per 10 ms block), so
// writing an hour stays within minutes on a loaded machine; the samples and their stamps are the capture's.
#include "capture/MovieFixtures.h"
#include "platform/FfmpegPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

using moviefixtures::kMs;
using moviefixtures::kSecond;

// The fixtures' take of `seconds` (30 frames and 100 blocks of call, microphone and raw microphone a second),
// handed to the writer one second at a time; progress every ten minutes of media.
moviefixtures::TakeResult writeLongTake(const QString& path, int width, int height, int seconds)
{
    MovieWriterQueue queue(QStringLiteral("bench.samples"));
    MovieFileSettings settings = SampleWriter::takeSettings(width, height);
    settings.videoQueueLimit = 100000;
    settings.audioQueueLimit = 1000000;
    settings.rawMicrophone = true;
    auto writer = SampleWriter::create(path, settings, queue.hop());
    const moviefixtures::Tone call{440, 0.4f, 2}, mic{880, 0.3f, 1};
    const MediaTime start = 100 * kSecond;
    std::int64_t audioIndex = 0;
    int frameIndex = 0;
    for (int second = 0; second < seconds; ++second) {
        struct Frame {
            std::vector<std::uint8_t> pixels;
            MediaTime at;
        };
        struct Block {
            std::vector<float> call, mic;
            MediaTime at;
        };
        std::vector<Frame> frames;
        std::vector<Block> blocks;
        for (int i = 0; i < 30; ++i, ++frameIndex)
            frames.push_back({moviefixtures::frame(width, height, frameIndex), start + frameIndex * (kSecond / 30)});
        for (int i = 0; i < 100; ++i, ++audioIndex)
            blocks.push_back({moviefixtures::tone(call, audioIndex * 480, 480), moviefixtures::tone(mic, audioIndex * 480, 480),
                              start + audioIndex * 10 * kMs});
        queue.sync([&] {
            // In stamp order, a frame before the sound of its moment, as the fixtures feed it.
            std::size_t f = 0, b = 0;
            while (f < frames.size() || b < blocks.size()) {
                if (f < frames.size() && (b == blocks.size() || frames[f].at <= blocks[b].at)) {
                    MovieVideoFrame v{frames[f].pixels.data(), width, height, width * 4, frames[f].at};
                    writer->append(v);
                    ++f;
                } else {
                    MovieAudioSamples c{blocks[b].call.data(), 480, call.channels, 48000, blocks[b].at};
                    MovieAudioSamples m{blocks[b].mic.data(), 480, mic.channels, 48000, blocks[b].at};
                    writer->append(c, SampleWriter::Track::systemAudio);
                    writer->append(m, SampleWriter::Track::mic);
                    writer->append(m, SampleWriter::Track::micRaw);
                    ++b;
                }
            }
        });
        if ((second + 1) % 600 == 0) {
            std::printf("  %d of %d minutes written\n", (second + 1) / 60, seconds / 60);
            std::fflush(stdout);
        }
    }
    moviefixtures::TakeResult result;
    auto error = writer->finish();
    result.finished = !error;
    if (error)
        result.error = error->message();
    result.dropped = writer->dropped();
    return result;
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    const QStringList size = argument(arguments, "--size", QStringLiteral("160x90")).split(QLatin1Char('x'));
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
