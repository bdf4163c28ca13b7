// Movie writer bench.
//
//   bench_movie [--size WxH] [--seconds S] [--mode paced|max|ffmpeg] [--out FILE] [--key-every FRAMES]
//               [--b-frames N] [--in MOVIE] [--rate-ceiling X]
//
// paced:  the take's writer fed in real time (30 fps frames, 10 ms audio blocks on three tracks, host-clock
//         times), as capture feeds it: reports dropped samples.
// max:    the same input as fast as the writer's file takes it: reports frames per second sustained.
// ffmpeg: the ffmpeg command line encoding the same input (frames piped as raw BGRA, audio from raw files) with the
//         same codec settings, as fast as it can.
// --in MOVIE takes the frames from MOVIE (decoded by an ffmpeg of its own into BGRA of the bench's size, at most S
// seconds of them) in place of the synthetic screen; --rate-ceiling X sets the writer's bit-rate ceiling (a multiple
// of the bit rate, 0 for none), which the ffmpeg mode is given too.
// Each prints one line: mode, size, frames, wall seconds, fps, CPU seconds per second of movie, peak memory (MB),
// dropped. CPU of the frame generator is left out of the writer's figures (it runs on its own thread and is
// measured there); in ffmpeg mode only the ffmpeg process is counted.
#include "capture/MovieWriter.h"
#include "CpuPinning.h"
#include "base/MonotonicClock.h"
#include "capture/MovieWriterQueue.h"
#include "base/LogMessages.h"
#include "platform/FfmpegMovieFile.h"
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QString>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    int width = 1920;
    int height = 1080;
    double seconds = 30;
    std::string mode = "paced";
    std::string out;
    std::string x265 = "log-level=error";
    int queue = 0;
    int keyEvery = 0; // frames from one key frame to the next; 0: the take's own
    int bFrames = -1; // B frames after each referenced picture; -1: the take's own
    std::string in;   // frames from this movie in place of the synthetic screen
    double rateCeiling = -1; // the writer's bit-rate ceiling; below 0: the take's own
};

// The CPUs the bench was started on (taskset), which every thread of the measured process is kept on.
cpu_set_t g_cpus;

void pinThreads(pid_t pid) { benchcpus::pinThreads(pid, g_cpus); }

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuOf(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A desktop-like picture: flat panels with text-like rows, a window that moves, and a small area that changes
// every frame (a video tile in the call).
class Screen {
public:
    Screen(int width, int height) : m_width(width), m_height(height), m_base(std::size_t(width) * height * 4)
    {
        std::uint32_t seed = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &m_base[(std::size_t(y) * width + x) * 4];
                const bool panel = (x / 320 + y / 240) % 2 == 0;
                std::uint8_t v = panel ? 235 : 250;
                if (y % 24 < 14 && x % 400 > 40 && x % 400 < 360) {
                    seed = seed * 1664525u + 1013904223u;
                    if ((seed >> 28) < 5)
                        v = 40;
                }
                p[0] = v;
                p[1] = v;
                p[2] = std::uint8_t(panel ? v : v - 10);
                p[3] = 255;
            }
        m_frame = m_base;
    }
    const std::uint8_t* frame(int index)
    {
        restore(m_boxX, m_boxY, kBox, kBox);
        m_boxX = (index * 8) % (m_width - kBox);
        m_boxY = (m_height / 3 + int(80 * std::sin(index / 20.0)));
        fill(m_boxX, m_boxY, kBox, kBox, std::uint8_t(index * 3), 90, 200);
        // The changing tile: pseudo-random texture, new every frame.
        const int tx = m_width - kTile - 40, ty = 40;
        std::uint32_t seed = std::uint32_t(index) * 2654435761u;
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                seed = seed * 1664525u + 1013904223u;
                std::uint8_t* p = &m_frame[(std::size_t(ty + y) * m_width + tx + x) * 4];
                p[0] = std::uint8_t(seed >> 24);
                p[1] = std::uint8_t((x + index) * 2);
                p[2] = std::uint8_t((y + index) * 2);
            }
        return m_frame.data();
    }

private:
    static constexpr int kBox = 300;
    static constexpr int kTile = 240;
    void restore(int x0, int y0, int w, int h)
    {
        for (int y = y0; y < y0 + h && y < m_height; ++y)
            std::memcpy(&m_frame[(std::size_t(y) * m_width + x0) * 4], &m_base[(std::size_t(y) * m_width + x0) * 4],
                        std::size_t(w) * 4);
    }
    void fill(int x0, int y0, int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        for (int y = y0; y < y0 + h && y < m_height; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                std::uint8_t* p = &m_frame[(std::size_t(y) * m_width + x) * 4];
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
    }
    int m_width, m_height;
    std::vector<std::uint8_t> m_base, m_frame;
    int m_boxX = 0, m_boxY = 0;
};

// Frames of a movie file, decoded by an ffmpeg process into BGRA of the bench's size and read in order. The
// decoder is a process of its own, so its CPU is not counted with the writer's (nor with the ffmpeg encoder's).
class MovieFrames {
public:
    MovieFrames(const std::string& path, int width, int height) : m_frame(std::size_t(width) * height * 4)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            dup2(fds[1], 1);
            // Only its output pipe: an encoder's input pipe left open here would never see its end.
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path.c_str(), "-an",
                   "-s", size.c_str(), "-pix_fmt", "bgra", "-f", "rawvideo", "pipe:1", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_fd = fds[0];
    }
    ~MovieFrames()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (m_child > 0) {
            kill(m_child, SIGTERM);
            waitpid(m_child, nullptr, 0);
        }
    }
    MovieFrames(const MovieFrames&) = delete;
    MovieFrames& operator=(const MovieFrames&) = delete;
    // The next frame, or null at the movie's end.
    const std::uint8_t* next()
    {
        std::size_t have = 0;
        while (m_fd >= 0 && have < m_frame.size()) {
            const ssize_t n = ::read(m_fd, m_frame.data() + have, m_frame.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return nullptr;
            have += std::size_t(n);
        }
        return m_fd >= 0 ? m_frame.data() : nullptr;
    }

private:
    std::vector<std::uint8_t> m_frame;
    pid_t m_child = -1;
    int m_fd = -1;
};

// The bench's pictures: the synthetic screen, or a movie's frames (--in).
class Pictures {
public:
    explicit Pictures(const Options& o)
    {
        if (o.in.empty())
            m_screen = std::make_unique<Screen>(o.width, o.height);
        else
            m_movie = std::make_unique<MovieFrames>(o.in, o.width, o.height);
    }
    // Frame `index` (asked for in order), or null when the movie has ended.
    const std::uint8_t* frame(int index) { return m_screen ? m_screen->frame(index) : m_movie->next(); }

private:
    std::unique_ptr<Screen> m_screen;
    std::unique_ptr<MovieFrames> m_movie;
};

// 10 ms blocks (480 frames at 48 kHz) of the call (stereo) and the microphone (mono).
std::vector<float> toneBlock(double hz, int channels, std::int64_t index)
{
    std::vector<float> out(std::size_t(480 * channels));
    for (int i = 0; i < 480; ++i) {
        const double v = 0.3 * std::sin(2 * M_PI * hz * double(index * 480 + i) / 48000.0);
        for (int c = 0; c < channels; ++c)
            out[std::size_t(i * channels + c)] = float(v);
    }
    return out;
}

struct Result {
    int frames = 0;
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
    int dropped = 0;
};

MovieFileSettings settings(const Options& o)
{
    MovieFileSettings s = SampleWriter::takeSettings(o.width, o.height);
    s.videoEncoderParams = QString::fromStdString(o.x265);
    if (o.queue > 0)
        s.videoQueueLimit = o.queue;
    if (o.keyEvery > 0) {
        s.keyFrameInterval = o.keyEvery;
        s.busyKeyFrameInterval = 0; // that spacing whatever the picture
    }
    if (o.bFrames >= 0)
        s.bFrames = o.bFrames;
    if (o.rateCeiling >= 0)
        s.videoRateCeiling = o.rateCeiling;
    return s;
}

Result runWriter(const Options& o, bool paced)
{
    const QString path = QString::fromStdString(o.out);
    MovieWriterQueue queue;
    Pictures pictures(o);
    int frames = int(o.seconds * 30);
    int blocks = int(o.seconds * 100);
    double generatorCpu = 0;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto wallStart = std::chrono::steady_clock::now();
    Result result;

    if (paced) {
        auto writer = SampleWriter::create(path, settings(o), queue.hop());
        const MediaTime origin = MonotonicClock::nowNs();
        int f = 0, a = 0;
        while (f < frames || a < blocks) {
            const MediaTime frameAt = origin + MediaTime(f) * kNanosPerSecond / 30;
            const MediaTime audioAt = origin + MediaTime(a) * kNanosPerSecond / 100;
            const bool isFrame = f < frames && (a >= blocks || frameAt <= audioAt);
            const MediaTime due = isFrame ? frameAt : audioAt;
            while (MonotonicClock::nowNs() < due)
                std::this_thread::sleep_for(std::chrono::nanoseconds(due - MonotonicClock::nowNs()));
            const double g0 = threadCpu();
            if (isFrame) {
                const std::uint8_t* picture = pictures.frame(f);
                generatorCpu += threadCpu() - g0;
                if (!picture) { // the movie has ended: so does the take
                    frames = f;
                    blocks = std::min(blocks, a);
                    continue;
                }
                MovieVideoFrame frame{picture, o.width, o.height, o.width * 4, frameAt};
                queue.sync([&] { writer->append(frame); });
                if (f % 30 == 0)
                    pinThreads(getpid());
                ++f;
            } else {
                auto call = toneBlock(440, 2, a), mic = toneBlock(880, 1, a);
                generatorCpu += threadCpu() - g0;
                MovieAudioSamples c{call.data(), 480, 2, 48000, audioAt};
                MovieAudioSamples m{mic.data(), 480, 1, 48000, audioAt};
                queue.sync([&] {
                    writer->append(c, SampleWriter::Track::systemAudio);
                    writer->append(m, SampleWriter::Track::mic);
                    writer->append(m, SampleWriter::Track::micRaw);
                });
                ++a;
            }
        }
        if (auto error = writer->finish())
            std::fprintf(stderr, "finish failed: %s\n", error->what());
        result.dropped = writer->dropped();
        result.frames = frames;
    } else {
        auto file = FfmpegMovieFile::create(path, settings(o));
        file->startSession(0);
        int f = 0, a = 0;
        while (f < frames || a < blocks) {
            const MediaTime frameAt = MediaTime(f) * kNanosPerSecond / 30;
            const MediaTime audioAt = MediaTime(a) * kNanosPerSecond / 100;
            const bool isFrame = f < frames && (a >= blocks || frameAt <= audioAt);
            const double g0 = threadCpu();
            if (isFrame) {
                const std::uint8_t* picture = pictures.frame(f);
                generatorCpu += threadCpu() - g0;
                if (!picture) {
                    frames = f;
                    blocks = std::min(blocks, a);
                    continue;
                }
                MovieVideoFrame frame{picture, o.width, o.height, o.width * 4, frameAt};
                // As fast as the encoder takes frames: wait for the input instead of dropping.
                while (!file->isReadyForMoreMediaData(MovieTrack::video))
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                file->appendVideo(frame);
                if (f % 30 == 0)
                    pinThreads(getpid());
                ++f;
            } else {
                auto call = toneBlock(440, 2, a), mic = toneBlock(880, 1, a);
                generatorCpu += threadCpu() - g0;
                file->appendAudio(MovieTrack::systemAudio, {call.data(), 480, 2, 48000, audioAt});
                file->appendAudio(MovieTrack::mic, {mic.data(), 480, 1, 48000, audioAt});
                file->appendAudio(MovieTrack::micRaw, {mic.data(), 480, 1, 48000, audioAt});
                ++a;
            }
        }
        file->markInputsFinished();
        file->finishWriting();
        result.frames = frames;
    }
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    result.cpu = cpuOf(after) - cpuOf(before) - generatorCpu;
    result.peakMb = double(after.ru_maxrss) / 1024.0;
    return result;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

Result runFfmpeg(const Options& o)
{
    const std::string dir = QDir::tempPath().toStdString();
    const std::string callPath = dir + "/bench_movie_call.f32", micPath = dir + "/bench_movie_mic.f32";
    const int blocks = int(o.seconds * 100);
    {
        FILE* call = std::fopen(callPath.c_str(), "wb");
        FILE* mic = std::fopen(micPath.c_str(), "wb");
        for (int a = 0; a < blocks; ++a) {
            auto c = toneBlock(440, 2, a), m = toneBlock(880, 1, a);
            std::fwrite(c.data(), sizeof(float), c.size(), call);
            std::fwrite(m.data(), sizeof(float), m.size(), mic);
        }
        std::fclose(call);
        std::fclose(mic);
    }
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string bitRate = std::to_string(SampleWriter::videoBitRate(o.width, o.height));
    const MovieFileSettings take = settings(o);
    const std::string keyEvery = std::to_string(take.keyFrameInterval);
    const std::string bFrames = std::to_string(take.bFrames);
    const std::string x265 = FfmpegMovieFile::x265Params(take).toStdString(); // as the writer sets them
    const std::string shortestFragment = std::to_string(take.keyFrameSpacing * 9 / 10 / 1000);
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-sws_flags", "fast_bilinear",
        "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-r", "30", "-i", "pipe:0",
        "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", callPath,
        "-f", "f32le", "-ar", "48000", "-ac", "1", "-i", micPath,
        "-f", "f32le", "-ar", "48000", "-ac", "1", "-i", micPath,
        "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:a",
        "-c:v", "libx265", "-preset", "ultrafast", "-b:v", bitRate, "-g", keyEvery, "-bf", bFrames, "-pix_fmt", "yuv420p",
        "-tag:v", "hvc1", "-x265-params", x265,
        "-c:a", "aac", "-b:a:0", "128k", "-b:a:1", "96k", "-b:a:2", "64k", "-disposition:a:2", "0",
        "-movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", "-min_frag_duration", shortestFragment, o.out};
    std::string shown;
    for (const auto& a : args)
        shown += (a.find(' ') != std::string::npos ? "'" + a + "'" : a) + " ";
    std::fprintf(stderr, "ffmpeg command: %s\n", shown.c_str());

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto wallStart = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[0], 0);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    close(pipeFds[0]);
    signal(SIGPIPE, SIG_IGN);
    Pictures pictures(o);
    int frames = int(o.seconds * 30);
    for (int f = 0; f < frames; ++f) {
        const std::uint8_t* picture = pictures.frame(f);
        if (!picture) {
            frames = f;
            break;
        }
        if (!writeAll(pipeFds[1], picture, std::size_t(o.width) * o.height * 4))
            break;
        if (f % 30 == 0)
            pinThreads(child);
    }
    close(pipeFds[1]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Result result;
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result.frames = frames;
    result.cpu = cpuOf(usage);
    result.peakMb = double(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "ffmpeg failed (status %d)\n", status);
    std::remove(callPath.c_str());
    std::remove(micPath.c_str());
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    LogMessages::install(); // our category lines keep the log format, and Log::muted silences them
    QCoreApplication app(argc, argv);
    sched_getaffinity(0, sizeof g_cpus, &g_cpus);
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--size")
            std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height);
        else if (key == "--seconds")
            o.seconds = std::stod(value);
        else if (key == "--mode")
            o.mode = value;
        else if (key == "--out")
            o.out = value;
        else if (key == "--x265")
            o.x265 = value;
        else if (key == "--queue")
            o.queue = std::stoi(value);
        else if (key == "--key-every")
            o.keyEvery = std::stoi(value);
        else if (key == "--b-frames")
            o.bFrames = std::stoi(value);
        else if (key == "--in")
            o.in = value;
        else if (key == "--rate-ceiling")
            o.rateCeiling = std::stod(value);
    }
    // A movie named with --out is kept; otherwise it is written to the temporary folder and removed.
    const bool keep = !o.out.empty();
    if (!keep)
        o.out = (QDir::tempPath() + "/bench_movie_" + QString::fromStdString(o.mode) + ".mov").toStdString();
    Result r = o.mode == "ffmpeg" ? runFfmpeg(o) : runWriter(o, o.mode == "paced");
    std::printf("%-7s %dx%d frames=%d wall=%.1fs fps=%.1f cpu_per_movie_s=%.3f peak_mb=%.0f dropped=%d\n",
                o.mode.c_str(), o.width, o.height, r.frames, r.wall, r.frames / r.wall, r.cpu / o.seconds, r.peakMb,
                r.dropped);
    if (!keep)
        std::remove(o.out.c_str());
    return 0;
}
