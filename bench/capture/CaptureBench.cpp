// A take of the 1920×1080 screen and the sound server's sources beside ffmpeg recording the same devices with the
// same codec settings, one after the other in the same run and held to the same cores. During each recording the
// corner of the screen flashes while a tone burst plays into the call's sink and into the microphone; the movies
// are read back for the offset of every audio track against the picture (the goal: within 50 ms), with the CPU
// share, memory and frames of each.
//
// Run under the test session (Xvfb on DISPLAY, PulseAudio on PULSE_SERVER):
//   scripts/test-session build/bench/capture/bench_capture [seconds=60] [cores=2]
// On the Wayland desktop (scripts/test-session --wayland ...) the take through the desktop's screen-cast portal
// is measured beside a take through the X11 grab on the same machine, in place of ffmpeg. XWayland refuses grabs
// of its root window, so the X11 take records an X server the bench starts of the same size. A Wayland window over
// the whole screen keeps changing, as a call's would, so the portal has frames to hand on; the X11 screen shows
// only its flash (the grab takes every frame whether or not it changed).
// Each take's peak resident memory is sampled while it runs (the process's own high-water mark would carry the
// first take's into the second), and the writer's "dropped sample(s)" count is printed for each.
// Both recordings keep to the first `cores` of the CPUs the bench was given (taskset -c 4,5 ... holds them there).
// Exits 1 when a track of Mivo's take misses a click or is off the picture by more than the goal.
#include "CpuPinning.h"
#include "base/Log.h"
#include "base/LogMessages.h"
#include "capture/CaptureService.h"
#include "capture/ClickSync.h"
#include "capture/SoundFixture.h"
#include "platform/DesktopSession.h"
#include "platform/PortalScreen.h"
#include "platform/X11Screen.h"
#include "support/LogCapture.h"
#include "platform/FfmpegMovieReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kGoal = 0.050;

cpu_set_t g_cpus;
// The highest resident size seen while the running take was sampled, in KiB.
long g_peakRssKb = 0;

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms`, keeping this process's threads on the bench's cores.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    qint64 pinned = -1000;
    while (t.elapsed() < ms) {
        if (t.elapsed() - pinned >= 500) {
            benchcpus::pinThreads(getpid(), g_cpus);
            g_peakRssKb = std::max(g_peakRssKb, residentKb());
            pinned = t.elapsed();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

// Clicks (a flash and a burst in each tone together) on a thread of their own, at uneven gaps, until stopped.
class Clicker {
public:
    Clicker(clicksync::FlashWindow& flash, std::vector<clicksync::ClickTone*> tones) : m_flash(flash), m_tones(std::move(tones)) {}
    ~Clicker() { stop(); }
    void start()
    {
        m_stop = false;
        m_thread = std::thread([this] {
            const int gaps[] = {1300, 1900, 1600, 2200};
            for (int i = 0; !m_stop; ++i) {
                for (int waited = 0; waited < gaps[i % 4] && !m_stop; waited += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (m_stop)
                    break;
                if (auto done = clicksync::click(m_flash, m_tones))
                    m_clicks.push_back(*done);
                else
                    ++m_unplanned;
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    [[nodiscard]] const std::vector<clicksync::Click>& clicks() const { return m_clicks; }
    [[nodiscard]] int unplanned() const { return m_unplanned; }

private:
    clicksync::FlashWindow& m_flash;
    std::vector<clicksync::ClickTone*> m_tones;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<clicksync::Click> m_clicks;
    int m_unplanned = 0;
};

struct Figures {
    double cpu = 0;  // seconds
    double wall = 0; // seconds
    long maxRssKb = 0;
    std::int64_t frames = -1;
};

struct TrackSync {
    QString name;
    std::size_t found = 0;
    std::size_t clicks = 0;
    double median = 0;
    // The largest offset beyond what the frames around each flash leave unknown (half their distance).
    double worstBeyond = 0;
    double worst = 0;
    [[nodiscard]] bool meetsGoal() const { return clicks > 0 && found == clicks && worstBeyond <= kGoal; }
};

// Which flash of the picture shows which click: the clicks' moments (host clock) and the flashes' (movie time) differ
// by one constant, the host time of the movie's start, found as the one that pairs the most of them. A click whose
// flash the picture does not show (its frames lost) gets none.
std::vector<std::optional<clicksync::SeenFlash>> pairFlashes(const std::vector<clicksync::SeenFlash>& flashes,
                                                             const std::vector<clicksync::Click>& clicks)
{
    constexpr double kWindow = 0.3; // clicks are 1.3 s apart at the least
    const auto shown = [](const clicksync::SeenFlash& f) { return (f.before + f.seen) / 2; };
    const auto moment = [](const clicksync::Click& c) { return double(c.plannedNs + c.flashLateNs) / 1e9; };
    std::vector<std::optional<clicksync::SeenFlash>> best(clicks.size());
    std::size_t bestCount = 0;
    for (const auto& flash : flashes)
        for (const auto& click : clicks) {
            const double start = moment(click) - shown(flash);
            std::vector<std::optional<clicksync::SeenFlash>> paired(clicks.size());
            std::size_t count = 0;
            for (std::size_t k = 0; k < clicks.size(); ++k)
                for (const auto& f : flashes)
                    if (std::fabs(moment(clicks[k]) - start - shown(f)) < kWindow) {
                        paired[k] = f;
                        ++count;
                        break;
                    }
            if (count > bestCount) {
                bestCount = count;
                best = paired;
            }
        }
    return best;
}

// The offset of each audio track (stream index, name) of `movie` against its picture's flashes.
std::vector<TrackSync> syncOf(const QString& movie, const std::vector<std::pair<int, QString>>& tracks,
                              const std::vector<clicksync::Click>& clicks)
{
    std::vector<TrackSync> out;
    std::vector<clicksync::SeenFlash> flashes;
    try {
        flashes = clicksync::flashesIn(movie);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_capture: cannot read the picture of %s — %s\n", qPrintable(movie), e.what());
    }
    const auto paired = pairFlashes(flashes, clicks);
    const auto seen = std::size_t(std::count_if(paired.begin(), paired.end(), [](const auto& f) { return f.has_value(); }));
    if (seen != clicks.size() || flashes.size() != clicks.size())
        std::printf("%s: the picture shows %zu flashes, %zu of the %zu clicks\n", qPrintable(QFileInfo(movie).fileName()), flashes.size(),
                    seen, clicks.size());
    for (const auto& [index, name] : tracks) {
        TrackSync sync;
        sync.name = name;
        sync.clicks = clicks.size();
        std::vector<double> bursts;
        try {
            bursts = clicksync::burstsIn(movie, index);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_capture: cannot read track %d of %s — %s\n", index, qPrintable(movie), e.what());
        }
        std::vector<double> offsets;
        for (std::size_t k = 0; k < clicks.size(); ++k) {
            if (!paired[k])
                continue;
            const auto one = clicksync::offsets({*paired[k]}, bursts, {clicks[k]});
            if (one.empty())
                continue;
            offsets.push_back(one.front());
            const double unknown = (paired[k]->seen - paired[k]->before) / 2;
            sync.worstBeyond = std::max(sync.worstBeyond, std::fabs(one.front()) - unknown);
        }
        sync.found = offsets.size();
        if (!offsets.empty()) {
            std::vector<double> sorted = offsets;
            std::sort(sorted.begin(), sorted.end());
            sync.median = sorted[sorted.size() / 2];
            sync.worst = clicksync::worst(offsets);
        }
        out.push_back(sync);
    }
    return out;
}

void printSync(const char* who, const std::vector<TrackSync>& tracks)
{
    for (const auto& t : tracks)
        std::printf("%-7s %-15s clicks %zu of %zu   offset median %+5.0f ms, worst %+5.0f ms, worst beyond the frame's own "
                    "uncertainty %4.0f ms   %s\n",
                    who, qPrintable(t.name), t.found, t.clicks, t.median * 1000, t.worst * 1000, t.worstBeyond * 1000,
                    t.meetsGoal() ? "within 50 ms" : "OUTSIDE 50 ms");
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

void print(const char* who, const Figures& f, int seconds, int cores)
{
    const double share = f.cpu / f.wall;
    const std::int64_t expected = std::int64_t(seconds) * 30;
    std::printf("%-7s cpu %.1f s over %.1f s = %.0f%% of one core, %.0f%% of %d cores; max RSS %ld MiB; frames %lld of %lld\n", who,
                f.cpu, f.wall, share * 100, share * 100 / cores, cores, f.maxRssKb / 1024, (long long)f.frames, (long long)expected);
}

struct Take {
    const char* who = "";
    Figures figures;
    QString movie;
    std::vector<std::pair<int, QString>> tracks;
    std::vector<clicksync::Click> clicks;
    int unplanned = 0;
    QString writerDrops; // the writer's closing count, or empty when it dropped none
    std::vector<TrackSync> sync;
};

// One take of Mivo's through `screen` (nullptr: the desktop's own), clicked at throughout.
Take takeWith(const char* who, ScreenSource* screen, int seconds, const QString& folder, clicksync::FlashWindow& flash,
              clicksync::ClickTone& call, clicksync::ClickTone& voice)
{
    Take take;
    take.who = who;
    LogCapture log; // the writer's lines of this take (this unmutes the log for it)
    CaptureService::Options options;
    options.screen = screen;
    CaptureService service(options);
    CaptureService::StartRequest request;
    request.folder = folder;
    bool heardCall = false;
    service.onAudio = [&](const CapturedAudio&, AudioFeed::Source type) { heardCall = heardCall || type == AudioFeed::Source::audio; };
    g_peakRssKb = residentKb();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    const auto name = run(service.start(request));
    Clicker clicker(flash, {&call, &voice});
    // A sink's monitor hands a new record stream nothing until what the sink rendered ahead has played.
    for (int i = 0; i < 500 && !heardCall; ++i)
        spin(20);
    clicker.start();
    spin(std::max(0, seconds * 1000 - int(wall.elapsed()) - 1500));
    clicker.stop();
    spin(1500);
    run(service.stop());
    take.figures.wall = double(wall.elapsed()) / 1000.0;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    take.figures.cpu = cpuSeconds(after) - cpuSeconds(before);
    take.figures.maxRssKb = std::max(g_peakRssKb, residentKb());
    const QString movie = name ? QDir(folder).filePath(*name) : QString();
    take.figures.frames = name ? videoFrames(movie) : -1;
    take.unplanned = clicker.unplanned();
    const QStringList drops = log.messages().filter(QStringLiteral("dropped"));
    take.writerDrops = drops.isEmpty() ? QString() : drops.last();
    Log::muted = true;
    std::printf("%s: take of %.1f s, %zu clicks, grab/queue drops %llu, %s\n", who, take.figures.wall, clicker.clicks().size(),
                (unsigned long long)service.framesDropped(), heardCall ? "the call was heard" : "THE CALL WAS NEVER HEARD");
    if (name) {
        take.movie = movie;
        const auto info = ffmpegMovieTracks(movie);
        const char* names[] = {"call audio", "microphone", "raw microphone"};
        for (std::size_t i = 1; i < info.size() && i <= 3; ++i)
            take.tracks.emplace_back(info[i].streamIndex, QString::fromLatin1(names[i - 1]));
    }
    take.clicks = clicker.clicks();
    return take;
}

} // namespace

int main(int argc, char** argv)
{
    LogMessages::install(); // our category lines keep the log format, and Log::muted silences them
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    const int cores = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    if (!SoundFixture::displayMissing().isEmpty() || !SoundFixture::pulseMissing().isEmpty()) {
        std::fprintf(stderr, "bench_capture: needs DISPLAY and PULSE_SERVER (run it under scripts/test-session)\n");
        return 1;
    }
    const bool wayland = DesktopSession::isWayland();
    const cpu_set_t given = benchcpus::givenCpus();
    g_cpus = benchcpus::givenCpus(cores);
    sched_setaffinity(0, sizeof g_cpus, &g_cpus);
    Log::muted = true;

    QTemporaryDir dir;
    // The microphone: a sink of its own whose monitor is the default input, so the clicks can be played into it.
    SoundFixture::LoopbackMic mic(QStringLiteral("mivo_bench_mic"));
    if (!mic.ok()) {
        std::fprintf(stderr, "bench_capture: cannot make the bench's microphone (pactl load-module failed)\n");
        return 1;
    }
    const QString previousSource = SoundFixture::pactl({QStringLiteral("get-default-source")}).trimmed();
    SoundFixture::setDefaultSource(mic.source());
    // On Wayland: a Wayland window over the whole screen, writing a dot about 30 times a second (wlroots casts only
    // changes, and a call's picture changes all the time),
    // put up before the flash so that the flash stays above it.
    QProcess window;
    int width = 1920, height = 1080;
    if (wayland) {
        if (const auto monitors = PortalScreenSource().monitors(); !monitors.empty()) {
            width = monitors.front().width;
            height = monitors.front().height;
        }
        window.start(QStringLiteral("foot"), {QStringLiteral("--fullscreen"), QStringLiteral("--app-id=mivo-bench-window"), QStringLiteral("sh"),
                                              QStringLiteral("-c"), QStringLiteral("while :; do printf .; sleep 0.03; done")});
        if (!window.waitForStarted(10'000)) {
            std::fprintf(stderr, "bench_capture: cannot start the Wayland window (foot)\n");
            return 1;
        }
        QThread::msleep(1500); // mapped and drawn
    }
    clicksync::FlashWindow flash;
    clicksync::ClickTone call(QStringLiteral("mivo_test_sink"), 1000);
    clicksync::ClickTone voice(mic.sink(), 2500);
    if (!flash.ok() || !call.ok() || !voice.ok()) {
        std::fprintf(stderr, "bench_capture: cannot show the flash or play the clicks\n");
        return 1;
    }

    std::vector<Take> takes;
    if (wayland) {
        PortalScreenSource portal;
        takes.push_back(takeWith("portal", &portal, seconds, dir.path(), flash, call, voice));
        // XWayland refuses grabs of its root window, so the X11 path records an X server of its own of the same
        // size, with its own flash clicked the same way.
        const QString display = QStringLiteral(":%1").arg(150 + getpid() % 100);
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QByteArray wayDisplay = qgetenv("DISPLAY");
        bool up = xvfb.waitForStarted(10'000);
        for (int i = 0; up && i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display.mid(1))); ++i)
            QThread::msleep(100);
        qputenv("DISPLAY", display.toLocal8Bit());
        {
            clicksync::FlashWindow x11Flash;
            if (up && x11Flash.ok()) {
                X11ScreenSource x11(display);
                takes.push_back(takeWith("x11", &x11, seconds, dir.path(), x11Flash, call, voice));
            } else {
                std::fprintf(stderr, "bench_capture: cannot start an X server of the bench's own (Xvfb %s)\n", qPrintable(display));
            }
        }
        qputenv("DISPLAY", wayDisplay);
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    } else {
        takes.push_back(takeWith("mivo", nullptr, seconds, dir.path(), flash, call, voice));
    }

    // ffmpeg recording the same screen and sources with the same codec settings.
    Figures ffmpeg;
    const QString ffmpegMovie = dir.filePath("ffmpeg.mov");
    std::vector<clicksync::Click> ffmpegClicks;
    bool ffmpegRecorded = false;
    if (!wayland) {
        const QString& out = ffmpegMovie;
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray duration = QByteArray::number(seconds);
        const QByteArray path = out.toLocal8Bit();
        const QByteArray micSource = mic.source().toLocal8Bit();
        std::vector<const char*> args = {"ffmpeg", "-y", "-loglevel", "error", "-thread_queue_size", "64", "-f", "x11grab", "-framerate", "30",
                                         "-video_size", "1920x1080", "-draw_mouse", "1", "-i", display.constData(), "-thread_queue_size", "64",
                                         "-f", "pulse", "-i", "mivo_test_sink.monitor", "-thread_queue_size", "64", "-f", "pulse", "-i",
                                         micSource.constData(), "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx265", "-preset", "ultrafast",
                                         "-b:v", "4000k", "-x265-params", "keyint=30:log-level=error", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                         "-ar", "48000", "-b:a:0", "128k", "-b:a:1", "96k", "-ac:a:1", "1", "-t", duration.constData(),
                                         path.constData(), nullptr};
        QElapsedTimer wall;
        wall.start();
        const pid_t pid = fork();
        if (pid == 0) {
            execvp("ffmpeg", const_cast<char* const*>(args.data()));
            _exit(127);
        }
        Clicker clicker(flash, {&call, &voice});
        int status = 0;
        rusage usage{};
        bool clicking = false;
        for (;;) {
            const pid_t done = wait4(pid, &status, WNOHANG, &usage);
            if (done == pid || done < 0)
                break;
            benchcpus::pinThreads(pid, g_cpus);
            // ffmpeg's inputs run after a second or so; the clicks stop before its end.
            if (!clicking && wall.elapsed() > 2000) {
                clicker.start();
                clicking = true;
            }
            if (clicking && wall.elapsed() > seconds * 1000 - 1000)
                clicker.stop();
            QThread::msleep(100);
        }
        clicker.stop();
        ffmpeg.wall = double(wall.elapsed()) / 1000.0;
        std::printf("ffmpeg: recording of %d s took %.1f s, %zu clicks\n", seconds, ffmpeg.wall, clicker.clicks().size());
        ffmpeg.cpu = cpuSeconds(usage);
        ffmpeg.maxRssKb = usage.ru_maxrss;
        ffmpeg.frames = videoFrames(out);
        ffmpegRecorded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ffmpegRecorded)
            std::fprintf(stderr, "bench_capture: ffmpeg did not record (status %d)\n", status);
        ffmpegClicks = clicker.clicks();
    }
    if (!previousSource.isEmpty())
        SoundFixture::setDefaultSource(previousSource);
    if (window.state() != QProcess::NotRunning) {
        window.kill();
        window.waitForFinished(5000);
    }

    // Both movies read back for their clicks, side by side on every core given (this is not measured).
    sched_setaffinity(0, sizeof given, &given);
    QElapsedTimer reading;
    reading.start();
    std::vector<TrackSync> ffmpegSync;
    std::vector<std::thread> readers;
    for (Take& take : takes)
        readers.emplace_back([&take] {
            if (!take.movie.isEmpty())
                take.sync = syncOf(take.movie, take.tracks, take.clicks);
        });
    if (ffmpegRecorded)
        ffmpegSync = syncOf(ffmpegMovie, {{1, QStringLiteral("call audio")}, {2, QStringLiteral("microphone")}}, ffmpegClicks);
    for (auto& reader : readers)
        reader.join();
    std::printf("the movies read back for the clicks in %.1f s\n", double(reading.elapsed()) / 1000.0);

    std::printf("\nOffset of each track against the picture (positive: the sound comes after the picture)\n");
    for (const Take& take : takes)
        printSync(take.who, take.sync);
    if (!wayland)
        printSync("ffmpeg", ffmpegSync);
    std::printf("\n");
    for (const Take& take : takes) {
        print(take.who, take.figures, seconds, CPU_COUNT(&g_cpus));
        std::printf("%-7s writer: %s\n", take.who, take.writerDrops.isEmpty() ? "no dropped samples" : qPrintable(take.writerDrops));
    }
    const Figures& mivo = takes.front().figures;
    if (wayland && takes.size() > 1) {
        const Figures& x11 = takes.back().figures;
        if (x11.wall > 0 && x11.cpu > 0)
            std::printf("ratio (portal / x11 cpu share): %.2f; (portal / x11 peak resident memory): %.2f\n",
                        (mivo.cpu / mivo.wall) / (x11.cpu / x11.wall), double(mivo.maxRssKb) / double(std::max(1L, x11.maxRssKb)));
    } else {
        print("ffmpeg", ffmpeg, seconds, CPU_COUNT(&g_cpus));
        if (ffmpeg.wall > 0 && ffmpeg.cpu > 0)
            std::printf("ratio (mivo / ffmpeg cpu share): %.2f\n", (mivo.cpu / mivo.wall) / (ffmpeg.cpu / ffmpeg.wall));
    }

    // The goal holds for the desktop's own path: on Wayland the X11 grab is only the figure beside it (its picture
    // shows XWayland's windows alone).
    const Take& own = takes.front();
    const bool met = !own.sync.empty() && own.unplanned == 0
                     && std::all_of(own.sync.begin(), own.sync.end(), [](const TrackSync& t) { return t.meetsGoal(); });
    std::printf("\ngoal: every track of Mivo's %s take hears every click within 50 ms of the picture — %s\n", own.who, met ? "met" : "OUTSIDE the goal");
    return met ? 0 : 1;
}
