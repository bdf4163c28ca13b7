// Speaking-span watcher bench: the cost of one tick on a meeting page of 12 tiles, as a share of one core at the
// watcher's 0.45 s period. The page is an in-memory tree shaped like a meeting page (about 2,000 elements, the
// tiles deep inside), the rules and the walks are the real ones; the clock is moved by hand, so the rescans every
// 4 s fall where they would.
//
//     build/bin/bench_speakers            # the fake page
//     build/bin/bench_speakers --live PID [SECONDS] # the real watcher on a running browser's page for 20 s (or SECONDS)
#include "speakers/ActiveSpeakerWatcher.h"
#include "doubles/FakeMeetPage.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <ctime>

namespace {

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Chrome of a page: nested panels with a few texts, `count` of them.
std::vector<std::shared_ptr<FakePageNode>> clutter(int count, int depth)
{
    std::vector<std::shared_ptr<FakePageNode>> out;
    for (int i = 0; i < count; ++i) {
        auto n = std::make_shared<FakePageNode>();
        n->role = QStringLiteral("panel");
        n->attributes[QStringLiteral("class")] = QStringLiteral("x%1 y%2").arg(i).arg(depth);
        if (depth > 0)
            n->children = clutter(count, depth - 1);
        else
            n->children.push_back(FakePageNode::text(QStringLiteral("Menu")));
        out.push_back(n);
    }
    return out;
}

int live(qint64 pid, int seconds)
{
    ActiveSpeakerWatcher::Platform p = ActiveSpeakerWatcher::standardPlatform();
    p.processOf = [pid](const QString&) { return std::optional<qint64>(pid); };
    p.labels = [] { return MeetLabels::Lists{}; };
    ActiveSpeakerWatcher watcher(std::move(p));
    watcher.start(QStringLiteral("org.chromium.Chromium"), QDateTime::currentDateTime(), {});
    QThread::sleep(seconds);
    for (const SpeakingSpan& s : watcher.stop())
        std::printf("%-20s %6.2f – %6.2f\n", qPrintable(s.name.isEmpty() ? QStringLiteral("(hidden)") : s.name), s.start, s.end);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--live")
        return live(QByteArray(argv[2]).toLongLong(), argc > 3 ? QByteArray(argv[3]).toInt() : 20);

    auto page = std::make_shared<FakeMeetPage>();
    auto windows = std::make_shared<FakeWindowList>();
    const QRect frame(0, 0, 1600, 1000);
    windows->windows = {FakeWindowList::window(1, {0, 0, 300, 300}), FakeWindowList::window(page->pid, frame),
                        FakeWindowList::window(2, {1200, 0, 300, 300})};
    std::vector<std::shared_ptr<FakePageNode>> tiles;
    auto grid = std::make_shared<FakePageNode>();
    for (int i = 0; i < 12; ++i) {
        auto tile = FakePageNode::tile(QStringLiteral("Person %1").arg(QChar(u'A' + i)));
        // Each tile also holds its controls (mute mark, menu), after the name text.
        const auto controls = clutter(3, 1);
        tile->children.insert(tile->children.end(), controls.begin(), controls.end());
        tiles.push_back(tile);
        grid->children.push_back(tile);
    }
    auto body = clutter(6, 3); // 6 + 36 + 216 + 1296 panels and their texts
    body.push_back(grid);
    page->addFrame(QStringLiteral("Meet - Weekly review"), frame, body);

    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000);
    ActiveSpeakerWatcher::Platform p;
    p.makeTree = [page] { return page; };
    p.makeWindows = [windows] { return windows; };
    p.processOf = [page](const QString&) { return std::optional<qint64>(page->pid); };
    p.enableAccessibility = [] { return true; };
    p.restoreAccessibility = [] {};
    p.now = [&now] { return now; };
    p.timer = false;
    ActiveSpeakerWatcher watcher(std::move(p));
    watcher.start(QStringLiteral("com.google.Chrome"), now, {});

    constexpr int kTicks = 4000; // 30 minutes of a call
    const double started = threadSeconds();
    double longest = 0;
    for (int i = 0; i < kTicks; ++i) {
        now = now.addMSecs(450);
        // Speakers change every few seconds; now and then two at once.
        for (int k = 0; k < 12; ++k)
            tiles[std::size_t(k)]->setSpeaking(k == (i / 9) % 12 || (i % 40 < 3 && k == (i / 9 + 5) % 12));
        const double before = threadSeconds();
        watcher.tickNow();
        longest = std::max(longest, threadSeconds() - before);
    }
    const double perTick = (threadSeconds() - started) / kTicks;
    const auto spans = watcher.stop();
    std::printf("ticks: %d · page reads: %d · spans: %zu\n", kTicks, page->reads, spans.size());
    std::printf("mean tick: %.3f ms · longest tick (a rescan): %.3f ms · share of one core at 0.45 s: %.3f %%\n",
                perTick * 1e3, longest * 1e3, perTick / 0.45 * 100);
    return 0;
}
