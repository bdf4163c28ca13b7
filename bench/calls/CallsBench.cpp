// The call detector's poll on a busy desktop: 50 sound-server clients (25 recording, 25 playing, each its own
// process) and 40 top-level windows with classes and owners. Prints the processor time of one poll (all threads of
// this process) and its share of one core at the 2 s rhythm. Run inside scripts/test-session.
#include "capture/CallDetector.h"
#include "platform/X11Session.h"
#include "platform/XcbReply.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Adds user and system time of the whole process, so work done on a worker thread counts as well.
// RUSAGE_SELF leaves out child processes, which keeps the sound clients started below out of the
// figures. Callers use differences between two readings.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void makeWindows(X11Session& x, int count)
{
    xcb_connection_t* c = x.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10 * i, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // WM_CLASS holds two strings, instance and class, each closed by a NUL. For i = 3 this is
        // "app3", NUL, "App3", NUL: 10 bytes, and cls.size() counts both NULs.
        const QByteArray cls = QByteArrayLiteral("app") + QByteArray::number(i) + '\0' + "App" + QByteArray::number(i) + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, cls.size(), cls.constData());
        // A property of format 32 is read as 32-bit items, hence uint32_t. All the windows name
        // this bench as their owner.
        const uint32_t pid = QCoreApplication::applicationPid();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, w);
    }
    // xcb only queues the requests above; the flush sends them to the server.
    xcb_flush(c);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    X11Session* x = X11Session::shared();
    if (!x) {
        std::fprintf(stderr, "bench_calls: no X server (run inside scripts/test-session)\n");
        return 1;
    }
    makeWindows(*x, 40);

    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < 50; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // libpulse takes client properties from PULSE_PROP, so each client reports a binary name
        // of its own, such as client7, although only two programs run.
        env.insert(QStringLiteral("PULSE_PROP"), QStringLiteral("application.process.binary=client%1").arg(i));
        p->setProcessEnvironment(env);
        if (i % 2 == 0) {
            // Without this the recorded sound would come through a pipe into this process and add
            // to the processor time being measured.
            p->setStandardOutputFile(QProcess::nullDevice());
            p->start(QStringLiteral("parec"), {});
        } else {
            // Endless silence: the player does not reach the end of its input and stays connected.
            p->setStandardInputFile(QStringLiteral("/dev/zero"));
            p->start(QStringLiteral("pacat"), {QStringLiteral("--playback")});
        }
        p->waitForStarted();
        clients.push_back(std::move(p));
    }

    CallDetector detector(CallDetector::standardPlatform());
    // Wait until the server lists every client.
    auto audio = std::make_shared<PulseAudioClientList>();
    QElapsedTimer wait;
    wait.start();
    // After 15 s the bench goes on with whatever is listed; the count printed below shows whether
    // the load was complete.
    while (wait.elapsed() < 15000) {
        const auto streams = audio->read();
        if (streams && streams->size() >= 50)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    const auto streams = audio->read();
    std::printf("clients listed: %zu, windows: %zu\n", streams ? streams->size() : 0, X11DesktopWindows(x).list().size());

    constexpr int polls = 100;
    // The loop sleeps while the worker reads, as the application's does between polls.
    auto pollOnce = [&] {
        QEventLoop loop;
        detector.pollNow([&] { loop.quit(); });
        loop.exec();
    };
    pollOnce(); // the first poll starts the worker thread and the sound-server connection
    // Read after the warm-up poll, so that starting up is not spread over the measured ones.
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < polls; ++i)
        pollOnce();
    // For example, 0.25 s over 100 polls is 0.0025 s each: printed as 2.5 ms, and 0.0025 / 2 * 100
    // = 0.125 % of one core.
    const double perPoll = (cpuSeconds() - cpu0) / polls;
    std::printf("one poll: %.3f ms processor time, %.3f ms wall; at one poll per 2 s: %.3f %% of one core\n",
                perPoll * 1000, wall.elapsed() / double(polls), perPoll / 2.0 * 100);
    // The parts alone, for the record.
    double c1 = cpuSeconds();
    for (int i = 0; i < polls; ++i)
        (void)audio->read();
    double c2 = cpuSeconds();
    X11DesktopWindows windows(x);
    for (int i = 0; i < polls; ++i)
        (void)windows.list();
    double c3 = cpuSeconds();
    ProcProcessTable procs;
    // Climbs from each stream's process through its parents until there is none. The stream list
    // read earlier is reused, so no sound-server time enters this part.
    for (int i = 0; i < polls; ++i)
        for (const auto& st : *streams)
            for (std::optional<qint64> at = st.pid; at; at = procs.parent(*at))
                (void)procs.executable(*at);
    double c4 = cpuSeconds();
    std::printf("parts per poll: sound clients %.3f ms, windows %.3f ms, process chains %.3f ms\n", (c2 - c1) * 1000 / polls,
                (c3 - c2) * 1000 / polls, (c4 - c3) * 1000 / polls);
    // The clients would run on by themselves. All are killed before the first wait, so their exits
    // overlap.
    for (auto& p : clients)
        p->kill();
    for (auto& p : clients)
        p->waitForFinished();
    return 0;
}
