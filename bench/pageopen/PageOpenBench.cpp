// Page-open bench: Return on a search hit, to the first frame drawn with the meeting's page, as a user meets it.
// Mivo runs in a home written by `bench_window --keep DIR` (DIR/<meetings>: a returning launch's library, its index
// built), each build in its own copy of it made at the start, launches of the two builds alternated. In each launch,
// once the window has been up a few seconds (the panel made ahead is ready, as it is for a user who has been in the
// app a moment), the keys go in as real X key events through XTest: Ctrl+K, a word, a pause for the hits, Return
// on the first hit; --returns times, a different word each time (from Home the first time, from the page the
// Return before opened after that).
//
// The frames are the images the application puts on its window (MIT-SHM or core PutImage, and CopyArea onto it),
// watched through the X server's RECORD extension with the server's own clock, which also stamps the Return key.
// The puts of one frame come together; a frame is those puts less than 2 ms apart. The page's first frame is the
// first frame after the Return key that redraws at least three fifths of the window: the search panel's own frames
// as it begins to leave redraw its card (under half the window), a caret's blink a few hundred pixels, and once the
// page is made every frame of its arrival redraws the whole column it comes into. The longest frame
// is the longest time between two frames from that one to the end of the page's arrival (frames that follow each
// other at most 300 ms apart, within 1.5 s of the Return): a frame late during the motion.
//
//     bench_page_open --homes DIR [--mivo PATH] [--base PATH] [--meetings 1000,10000] [--launches 3] [--returns 5]
//                     [--words budget,roadmap,...] [--shots DIR] [--perf DIR]
//
// --base PATH is the build before a change (main's); its figures and the ratio ours / base are printed beside.
// --shots DIR keeps a picture of the window at each frame in the 0.6 s after each Return (DIR/ours/<word>/...), to
// see what the frames showed, and one of the page at rest 1.8 s after it (at-rest.png); the pictures slow the
// frames, so the figures of such a run are not the ones to keep.
// --perf DIR records a profile of the application (perf record, stacks from the DWARF unwind tables) from 0.3 s
// before each Return to 0.4 s after it, as DIR/ours/<word>.data, its times on the monotonic clock (the X server's
// clock, in seconds).
// Runs under an X server (scripts/test-session gives one), pinned with taskset: the children inherit the affinity.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "BareWindow.h"

// After every Qt header: Xlib defines names Qt uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace {
using benchlaunch::median;
using benchlaunch::option;
using benchlaunch::percentile;

constexpr int shmPutImageMinor = 3; // X_ShmPutImage of the MIT-SHM extension

// One image put on a drawable, or a key pressed, at the server's time (ms).
struct Put {
    unsigned long serverMs = 0;
    XID drawable = 0;
    int area = 0;
};

// Reads from the X server, on a connection of its own, every image any client puts and every key press, with the
// server's time. The recording runs on its own thread until stop().
class Recorder {
public:
    bool start()
    {
        m_control = XOpenDisplay(nullptr);
        m_data = XOpenDisplay(nullptr);
        int major = 0, event = 0, error = 0;
        if (!m_control || !m_data || !XRecordQueryVersion(m_control, &major, &event)) {
            std::fprintf(stderr, "bench_page_open: the X server has no RECORD extension\n");
            return false;
        }
        if (XQueryExtension(m_control, "MIT-SHM", &major, &event, &error))
            m_shmMajor = major;
        XRecordRange* ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
        ranges[0]->core_requests.first = X_CopyArea;
        ranges[0]->core_requests.last = X_PutImage;
        ranges[0]->device_events.first = KeyPress;
        ranges[0]->device_events.last = KeyPress;
        int count = 1;
        if (m_shmMajor > 0) {
            ranges[1]->ext_requests.ext_major.first = ranges[1]->ext_requests.ext_major.last = static_cast<unsigned char>(m_shmMajor);
            ranges[1]->ext_requests.ext_minor.first = ranges[1]->ext_requests.ext_minor.last = shmPutImageMinor;
            count = 2;
        }
        XRecordClientSpec clients = XRecordAllClients;
        m_context = XRecordCreateContext(m_control, XRecordFromServerTime, &clients, 1, ranges, count);
        XFree(ranges[0]);
        XFree(ranges[1]);
        XSync(m_control, False);
        if (!m_context)
            return false;
        m_thread = std::thread([this] { XRecordEnableContext(m_data, m_context, &Recorder::intercepted, reinterpret_cast<XPointer>(this)); });
        return true;
    }
    void stop()
    {
        if (m_context) {
            XRecordDisableContext(m_control, m_context);
            XSync(m_control, False);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_context)
            XRecordFreeContext(m_control, m_context);
        m_context = 0;
    }
    ~Recorder()
    {
        stop();
        if (m_data)
            XCloseDisplay(m_data);
        if (m_control)
            XCloseDisplay(m_control);
    }
    // What was recorded since the last call.
    std::vector<Put> takePuts()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_puts, {});
    }
    std::vector<Put> peekPuts()
    {
        std::lock_guard lock(m_mutex);
        return m_puts;
    }
    std::vector<std::pair<unsigned long, unsigned>> takeKeys()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_keys, {});
    }

private:
    static unsigned word16(const unsigned char* at) { uint16_t v; std::memcpy(&v, at, 2); return v; }
    static XID word32(const unsigned char* at) { uint32_t v; std::memcpy(&v, at, 4); return v; }
    static void intercepted(XPointer closure, XRecordInterceptData* data)
    {
        auto* self = reinterpret_cast<Recorder*>(closure);
        const auto* bytes = data->data;
        const std::size_t size = std::size_t(data->data_len) * 4;
        if (data->category == XRecordFromClient && size >= 28) {
            const int op = bytes[0];
            Put put;
            put.serverMs = data->server_time;
            if (op == X_PutImage) {
                put.drawable = word32(bytes + 4);
                put.area = int(word16(bytes + 12) * word16(bytes + 14));
            } else if (op == X_CopyArea) {
                put.drawable = word32(bytes + 8);
                put.area = int(word16(bytes + 24) * word16(bytes + 26));
            } else if (op == self->m_shmMajor && bytes[1] == shmPutImageMinor) {
                put.drawable = word32(bytes + 4);
                put.area = int(word16(bytes + 20) * word16(bytes + 22));
            }
            if (put.drawable) {
                std::lock_guard lock(self->m_mutex);
                self->m_puts.push_back(put);
            }
        } else if (data->category == XRecordFromServer && size >= 8 && (bytes[0] & 0x7f) == KeyPress) {
            std::lock_guard lock(self->m_mutex);
            self->m_keys.emplace_back(data->server_time, bytes[1]);
        }
        XRecordFreeData(data);
    }

    Display* m_control = nullptr;
    Display* m_data = nullptr;
    XRecordContext m_context = 0;
    int m_shmMajor = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Put> m_puts;
    std::vector<std::pair<unsigned long, unsigned>> m_keys;
};

// The keyboard of the X server, through XTest.
class Keys {
public:
    explicit Keys(Display* display) : m_display(display) {}
    void tap(KeySym sym, bool control = false)
    {
        const KeyCode ctrl = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (control)
            XTestFakeKeyEvent(m_display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(m_display, ctrl, False, CurrentTime);
        XSync(m_display, False);
    }
    void type(const QString& word)
    {
        for (const QChar c : word) {
            tap(XStringToKeysym(QString(c).toLatin1().constData()));
            QThread::msleep(70);
        }
    }
    unsigned code(KeySym sym) const { return XKeysymToKeycode(m_display, sym); }

private:
    Display* m_display;
};

// The largest window on the screen that is shown: the main window (the only application under this X server).
Window mainWindow(Display* display, int* area)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window best = 0;
    *area = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width * attributes.height > *area) {
            *area = attributes.width * attributes.height;
            best = children[i];
        }
    }
    if (children)
        XFree(children);
    return best;
}

// One Return's figures; latency -1 when no frame came with the page.
struct Opening {
    double latencyMs = -1;
    double longestFrameMs = 0;
    int frames = 0;
    double share = 0;
};

// The frames on `window` (puts less than 2 ms apart are one) after the Return at `returnMs`.
Opening openingOf(const std::vector<Put>& puts, XID window, int windowArea, unsigned long returnMs)
{
    struct Frame {
        unsigned long at;
        long area;
    };
    std::vector<Frame> frames;
    unsigned long last = 0;
    for (const Put& put : puts) {
        if (put.drawable != window || put.serverMs < returnMs)
            continue;
        if (frames.empty() || put.serverMs > last + 1)
            frames.push_back({put.serverMs, 0});
        frames.back().area += put.area;
        last = put.serverMs;
    }
    if (qEnvironmentVariableIsSet("PAGE_OPEN_FRAMES")) {
        for (const Frame& f : frames)
            std::printf(" +%lu:%ld%%", f.at - returnMs, f.area * 100 / windowArea);
        std::printf(" (the Return at %lu ms of the server's clock)", returnMs);
        std::printf("\n");
    }
    Opening o;
    const auto first = std::find_if(frames.begin(), frames.end(), [&](const Frame& f) { return f.area * 5 >= windowArea * 3; });
    if (first == frames.end())
        return o;
    o.latencyMs = double(first->at - returnMs);
    o.share = double(first->area) / double(windowArea);
    o.frames = 1;
    for (auto f = first + 1; f != frames.end() && f->at <= returnMs + 1500 && f->at - (f - 1)->at <= 300; ++f) {
        o.longestFrameMs = std::max(o.longestFrameMs, double(f->at - (f - 1)->at));
        ++o.frames;
    }
    return o;
}

// A picture of what `window` shows now, as `path`.
void savePicture(Display* display, Window window, const QString& path)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return;
    QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
           QImage::Format_RGB32)
        .save(path);
    XDestroyImage(image);
}

// A picture of `window` each time a put on it is seen, for `forMs`: what the frames showed (roughly: a picture is
// taken a few milliseconds after its frame's first put). The puts are kept for the figures.
void takeShots(Display* display, Window window, Recorder& recorder, const QString& folder, int forMs)
{
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    std::size_t seen = 0;
    int shot = 0;
    while (clock.elapsed() < forMs) {
        const std::vector<Put> puts = recorder.peekPuts();
        if (puts.size() == seen) {
            QThread::usleep(500);
            continue;
        }
        const unsigned long at = puts.back().serverMs;
        seen = puts.size();
        savePicture(display, window, QStringLiteral("%1/%2-%3.png").arg(folder).arg(shot++, 3, 10, QLatin1Char('0')).arg(at));
    }
}

// One launch of `program` in `home`: waits for its window, lets it settle, then opens a page from the search
// panel once per word. Returns the openings (empty when the window never came).
std::vector<Opening> launch(const QString& program, const QString& home, const QStringList& words, Display* display,
                            Recorder& recorder, const QString& shots, const QString& profiles)
{
    QProcess process;
    process.setProcessEnvironment(benchlaunch::homeEnvironment(home));
    process.setStandardOutputFile(QProcess::nullDevice());
    // Into a file, never a pipe left unread: a full pipe would hold up the application's log.
    const QString log = home + QStringLiteral("/bench-stderr.log");
    process.setStandardErrorFile(log);
    process.start(program, {});
    std::vector<Opening> openings;
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("main window drawn") && process.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        process.waitForFinished(20);
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            err = file.readAll();
    }
    int area = 0;
    const Window window = err.contains("main window drawn") ? mainWindow(display, &area) : 0;
    if (!window) {
        std::fprintf(stderr, "%s never drew its window:\n%s\n", qPrintable(program), err.right(4000).constData());
    } else {
        // The work after the first frame and the panel made ahead (4 s after the window) are done by then.
        process.waitForFinished(7000);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        Keys keys(display);
        const unsigned returnCode = keys.code(XK_Return);
        for (const QString& word : words) {
            keys.tap(XK_k, true);
            QThread::msleep(700);
            keys.type(word);
            QThread::msleep(1300);
            recorder.takePuts();
            recorder.takeKeys();
            // A profile of the application from just before the Return to 0.4 s after it.
            QProcess perf;
            if (!profiles.isEmpty()) {
                QDir().mkpath(profiles);
                perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-q"), QStringLiteral("--call-graph"), QStringLiteral("dwarf,32768"),
                                                    QStringLiteral("-k"), QStringLiteral("monotonic"),
                                                    QStringLiteral("-p"), QString::number(process.processId()), QStringLiteral("-o"),
                                                    QStringLiteral("%1/%2.data").arg(profiles, word)});
                perf.waitForStarted();
                QThread::msleep(300);
            }
            keys.tap(XK_Return);
            if (!profiles.isEmpty()) {
                QThread::msleep(400);
                perf.terminate();
                perf.waitForFinished();
            }
            if (!shots.isEmpty())
                takeShots(display, window, recorder, shots + QStringLiteral("/%1").arg(word), 600);
            QThread::msleep(1800);
            if (!shots.isEmpty())
                savePicture(display, window, QStringLiteral("%1/%2/at-rest.png").arg(shots, word));
            unsigned long returnMs = 0;
            for (const auto& [at, code] : recorder.takeKeys())
                if (code == returnCode)
                    returnMs = at;
            Opening o = returnMs ? openingOf(recorder.takePuts(), window, area, returnMs) : Opening{};
            openings.push_back(o);
        }
    }
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
    return openings;
}

struct Tally {
    std::vector<double> latency, longest;
    // The first Return of each launch (the first meeting page the process makes) and the others.
    std::vector<double> first, later;
    int missed = 0;
    void add(const std::vector<Opening>& openings)
    {
        for (std::size_t i = 0; i < openings.size(); ++i) {
            const Opening& o = openings[i];
            if (o.latencyMs < 0) {
                ++missed;
                continue;
            }
            latency.push_back(o.latencyMs);
            longest.push_back(o.longestFrameMs);
            (i == 0 ? first : later).push_back(o.latencyMs);
        }
    }
};

void printLaunch(int meetings, int run, const char* who, const std::vector<Opening>& openings)
{
    std::printf("%d meetings launch %d %-4s:", meetings, run + 1, who);
    for (const Opening& o : openings) {
        if (o.latencyMs < 0)
            std::printf("  (no page frame)");
        else
            std::printf("  %.0f ms (%.0f%% of the window, longest frame %.0f of %d)", o.latencyMs, 100 * o.share,
                        o.longestFrameMs, o.frames);
    }
    std::printf("\n");
    std::fflush(stdout);
}

void printTally(int meetings, const char* who, const Tally& t)
{
    if (t.latency.empty()) {
        std::printf("%d meetings %-4s: no page frame in %d Returns\n", meetings, who, t.missed);
        return;
    }
    std::printf("%d meetings %-4s: Return to the page's first frame p50 %.0f (min %.0f, max %.0f) p95 %.0f ms over %zu; "
                "longest frame in the arrival median %.0f max %.0f ms%s\n",
                meetings, who, median(t.latency), *std::min_element(t.latency.begin(), t.latency.end()),
                *std::max_element(t.latency.begin(), t.latency.end()), percentile(t.latency, 0.95), t.latency.size(),
                median(t.longest), *std::max_element(t.longest.begin(), t.longest.end()),
                t.missed ? qPrintable(QStringLiteral(" (%1 Returns drew no page frame)").arg(t.missed)) : "");
    std::printf("%d meetings %-4s: the first Return of a launch p50 %.0f ms, the later ones p50 %.0f ms\n", meetings, who,
                median(t.first), median(t.later));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString homes = option(args, "--homes", QString());
    const QString mivo = option(args, "--mivo", QCoreApplication::applicationDirPath() + QStringLiteral("/Mivo"));
    const QString base = option(args, "--base", QString());
    const QString shots = option(args, "--shots", QString());
    const QString profiles = option(args, "--perf", QString());
    const int launches = std::max(1, option(args, "--launches", QStringLiteral("3")).toInt());
    const int returns = std::max(1, option(args, "--returns", QStringLiteral("5")).toInt());
    const QStringList allWords = option(args, "--words", QStringLiteral("budget,roadmap,incident,forecast,renewal,survey,invoice"))
                                     .split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList words = allWords.mid(0, returns);
    if (homes.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "usage: bench_page_open --homes DIR [--base PATH] ... under scripts/test-session "
                             "(DIR/<meetings> written by bench_window --keep DIR)\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "bench_page_open: no X server with XTEST\n");
        return 1;
    }
    Recorder recorder;
    if (!recorder.start())
        return 1;
    for (const QString& size : option(args, "--meetings", QStringLiteral("1000,10000")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int meetings = size.toInt();
        const QString kept = homes + QLatin1Char('/') + size;
        if (!QFileInfo::exists(kept + QStringLiteral("/XDG_CONFIG_HOME"))) {
            std::fprintf(stderr, "bench_page_open: no home in %s (bench_window --keep %s --meetings %d writes one)\n",
                         qPrintable(kept), qPrintable(homes), meetings);
            return 1;
        }
        // Each build in its own copy of the same home, so neither finds what the other's launches wrote.
        QTemporaryDir copies(homes + QStringLiteral("/copies-XXXXXX"));
        const QString ours = copies.path() + QStringLiteral("/ours"), theirs = copies.path() + QStringLiteral("/base");
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), kept, ours}) != 0 ||
            (!base.isEmpty() && QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), kept, theirs}) != 0)) {
            std::fprintf(stderr, "bench_page_open: could not copy %s\n", qPrintable(kept));
            return 1;
        }
        Tally mine, before;
        for (int run = 0; run < launches; ++run) {
            // The two builds take turns at going first.
            if (!base.isEmpty() && run % 2 == 1) {
                const auto o = launch(base, theirs, words, display, recorder, shots.isEmpty() ? shots : shots + QStringLiteral("/base"), profiles.isEmpty() ? profiles : profiles + QStringLiteral("/base"));
                printLaunch(meetings, run, "base", o);
                before.add(o);
            }
            const auto o = launch(mivo, ours, words, display, recorder, shots.isEmpty() ? shots : shots + QStringLiteral("/ours"), profiles.isEmpty() ? profiles : profiles + QStringLiteral("/ours"));
            printLaunch(meetings, run, "ours", o);
            mine.add(o);
            if (!base.isEmpty() && run % 2 == 0) {
                const auto b = launch(base, theirs, words, display, recorder, shots.isEmpty() ? shots : shots + QStringLiteral("/base"), profiles.isEmpty() ? profiles : profiles + QStringLiteral("/base"));
                printLaunch(meetings, run, "base", b);
                before.add(b);
            }
        }
        printTally(meetings, "ours", mine);
        if (!base.isEmpty()) {
            printTally(meetings, "base", before);
            if (!mine.latency.empty() && !before.latency.empty())
                std::printf("%d meetings ours / base: p50 %.2f, p95 %.2f\n", meetings,
                            median(mine.latency) / median(before.latency),
                            percentile(mine.latency, 0.95) / percentile(before.latency, 0.95));
        }
        std::fflush(stdout);
    }
    recorder.stop();
    XCloseDisplay(display);
    return 0;
}
