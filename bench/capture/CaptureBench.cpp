// CPU share, memory and dropped frames of a take (grab + convert + encode + audio) of the 1920×1080 screen and the
// sound server's sources, beside ffmpeg recording the same with the same codec settings, both held to 2 cores.
//
// Run under the test session (Xvfb on DISPLAY, PulseAudio on PULSE_SERVER):
//   scripts/test-session build/bench/capture/bench_capture [seconds=60] [cores=2]
#include "capture/CaptureService.h"
#include "base/Log.h"
#include "base/LogMessages.h"
#include "platform/FfmpegMovieReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
}

template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>& r, bool& d) -> QCoro::Task<> {
        r.emplace(co_await std::move(t));
        d = true;
    }(std::move(task), result, done);
    while (!done)
        spin(10);
    return std::move(*result);
}

std::int64_t videoFrames(const QString& path)
{
    try {
        for (const auto& track : ffmpegMovieTracks(path, true))
            if (track.kind == FfmpegTrackInfo::Kind::video)
                return track.packets;
    } catch (...) {
    }
    return -1;
}

struct Figures {
    double cpu = 0;  // seconds
    double wall = 0; // seconds
    long maxRssKb = 0;
    std::int64_t frames = -1;
};

void print(const char* who, const Figures& f, int seconds, int cores)
{
    const double share = f.cpu / f.wall;
    const std::int64_t expected = std::int64_t(seconds) * 30;
    std::printf("%-8s cpu %.1f s over %.1f s = %.0f%% of one core, %.0f%% of %d cores; max RSS %ld MiB; frames %lld of %lld (%lld dropped)\n",
                who, f.cpu, f.wall, share * 100, share * 100 / cores, cores, f.maxRssKb / 1024, (long long)f.frames, (long long)expected,
                (long long)(f.frames >= 0 ? expected - f.frames : -1));
}

} // namespace

int main(int argc, char** argv)
{
    LogMessages::install(); // our category lines keep the log format, and Log::muted silences them
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int cores = argc > 2 ? std::atoi(argv[2]) : 2;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "bench_capture: needs DISPLAY and PULSE_SERVER (run it under scripts/test-session)\n");
        return 1;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < cores; ++c)
        CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
    Log::muted = true;

    QTemporaryDir dir;
    QProcess::execute(QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "2", dir.filePath("tone.wav"), "synth", QString::number(seconds * 2 + 10),
                                              "sine", "440", "vol", "0.4"});
    QProcess call;
    call.start(QStringLiteral("paplay"), {"--device=mivo_test_sink", dir.filePath("tone.wav")});
    call.waitForStarted();

    // Mivo's take.
    Figures mivo;
    {
        CaptureService service;
        CaptureService::StartRequest request;
        request.folder = dir.path();
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer wall;
        wall.start();
        const auto name = run(service.start(request));
        spin(seconds * 1000);
        run(service.stop());
        mivo.wall = double(wall.elapsed()) / 1000.0;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        mivo.cpu = cpuSeconds(after) - cpuSeconds(before);
        mivo.maxRssKb = after.ru_maxrss;
        mivo.frames = name ? videoFrames(QDir(dir.path()).filePath(*name)) : -1;
        std::printf("mivo: grab/queue drops %llu\n", (unsigned long long)service.framesDropped());
    }

    // ffmpeg recording the same screen and sources with the same codec settings.
    Figures ffmpeg;
    {
        const QString out = dir.filePath("ffmpeg.mov");
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray duration = QByteArray::number(seconds);
        const QByteArray path = out.toLocal8Bit();
        std::vector<const char*> args = {"ffmpeg", "-y", "-loglevel", "error", "-thread_queue_size", "64", "-f", "x11grab", "-framerate", "30",
                                         "-video_size", "1920x1080", "-draw_mouse", "1", "-i", display.constData(), "-thread_queue_size", "64",
                                         "-f", "pulse", "-i", "mivo_test_sink.monitor", "-thread_queue_size", "64", "-f", "pulse", "-i", "default",
                                         "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx265", "-preset", "ultrafast", "-b:v", "4000k",
                                         "-x265-params", "keyint=30:log-level=error", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000",
                                         "-b:a:0", "128k", "-b:a:1", "96k", "-ac:a:1", "1", "-t", duration.constData(), path.constData(), nullptr};
        QElapsedTimer wall;
        wall.start();
        const pid_t pid = fork();
        if (pid == 0) {
            execvp("ffmpeg", const_cast<char* const*>(args.data()));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        ffmpeg.wall = double(wall.elapsed()) / 1000.0;
        ffmpeg.cpu = cpuSeconds(usage);
        ffmpeg.maxRssKb = usage.ru_maxrss;
        ffmpeg.frames = videoFrames(out);
    }
    call.kill();
    call.waitForFinished();

    print("mivo", mivo, seconds, cores);
    print("ffmpeg", ffmpeg, seconds, cores);
    std::printf("ratio (mivo / ffmpeg cpu share): %.2f\n", (mivo.cpu / mivo.wall) / (ffmpeg.cpu / ffmpeg.wall));
    return 0;
}
