// Settings bench: a burst of 1,000 settings changes, as a settings page, a slider, the island's resize and the
// calendar's refreshes make them, on a slow disk; what the burst costs the interface thread in all, beside the
// same burst through the way the store used to write (each change written whole and synced before it returned).
// The changes are varied and every one changes something: the settings record (toggles, a slider's values, pinned
// invitations growing to 200), the island's height, the invitations' seen set. The record is saved as the settings
// page saves it (Settings::save, whose encoding the store's writer does): the figure holds the record's whole step
// on the interface thread. Beside it: the same burst with the record encoded on that thread before the store takes
// it, and what encoding the record costs a change.
//
//     bench_settings [--changes 1000] [--sync-ms 10] [--old-changes 1000]
//
// The slow disk: this program's fsync and fdatasync wait --sync-ms before the C library's own, for the store's
// writes and Qt's alike. Exits 1 when the burst costs the interface thread more than 16 ms, or when the file the
// store leaves does not hold the burst's last values.
#include "platform/UserDefaults.h"
#include "preferences/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <optional>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> g_syncMs{10};
std::atomic<int> g_syncs{0};

template <typename Call> int slowSync(const char* name, int fd)
{
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
    ++g_syncs;
    QThread::msleep(static_cast<unsigned long>(g_syncMs.load()));
    return real ? real(fd) : 0;
}

struct Burst {
    qint64 interfaceNs = 0; // the interface thread's time in the changes, in all
    qint64 slowestNs = 0;   // the slowest one change
    qint64 onDiskMs = 0;    // from the first change until the file holds the last
    int syncs = 0;
    bool whole = false;     // the file, read anew, holds the last values
};

// The burst's changes as they reach the store, made before it is timed: the settings record as each edit of the
// settings page leaves it (toggles, a slider's values, pinned invitations growing), the island's height, the
// settings page's section and the invitations' seen set of a calendar read.
struct Change {
    QString key;
    QVariant value;
    std::optional<Settings> record; // saved through Settings::save in place of key and value
};

std::vector<Change> burst(int changes)
{
    std::vector<Change> out;
    Settings settings(false, false);
    for (int i = 0; i < changes; ++i) {
        switch (i % 5) {
        case 0:
            settings.darkMode = !settings.darkMode;
            out.push_back({Settings::defaultsKey, settings.encode(), settings});
            break;
        case 1:
            settings.notchGlassAmount = 0.05 + (i % 96) / 100.0;
            out.push_back({Settings::defaultsKey, settings.encode(), settings});
            break;
        case 2:
            settings.pinnedInvites << QStringLiteral("invite-%1@example.com").arg(i);
            out.push_back({Settings::defaultsKey, settings.encode(), settings});
            break;
        case 3:
            out.push_back({QStringLiteral("island.height"), 120 + i});
            break;
        default: {
            QStringList seen;
            for (int k = 0; k < 40; ++k)
                seen << QStringLiteral("event-%1-%2@calendar.example.com").arg(k).arg(i);
            out.push_back({QStringLiteral("invitations.seen"), seen});
            break;
        }
        }
    }
    return out;
}

// How a burst reaches the store: the record handed over for the writer to encode (today's way), the record encoded
// on the interface thread before the store takes it, or that and each change written before it returns.
enum class Way { encodedByTheWriter, encodedHere, writtenEachChange };

Burst run(const std::vector<Change>& changes, Way way)
{
    const bool writeEachChange = way == Way::writtenEachChange;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.conf"));
    Burst b;
    std::map<QString, QVariant> last;
    {
        FileUserDefaults store(path);
        UserDefaults::setStandard(&store);
        store.setValue(QStringLiteral("first"), true);
        store.sync();
        const int syncsBefore = g_syncs.load();
        QElapsedTimer wall;
        wall.start();
        QElapsedTimer one;
        for (const Change& c : changes) {
            one.start();
            if (c.record && way == Way::encodedByTheWriter)
                c.record->save();
            else if (c.record)
                store.setValue(c.key, c.record->encode()); // encoded here, then handed over
            else
                store.setValue(c.key, c.value);
            if (writeEachChange)
                store.sync();
            const qint64 ns = one.nsecsElapsed();
            b.interfaceNs += ns;
            b.slowestNs = std::max(b.slowestNs, ns);
            last[c.key] = c.value;
        }
        store.sync();
        b.onDiskMs = wall.elapsed();
        b.syncs = g_syncs.load() - syncsBefore;
        UserDefaults::setStandard(nullptr);
    }
    const FileUserDefaults again(path);
    b.whole = true;
    for (const auto& [key, value] : last) {
        const bool same = value.typeId() == QMetaType::QStringList ? again.value(key).toStringList() == value.toStringList()
                                                                   : again.value(key).toString() == value.toString();
        if (!same)
            std::printf("the file's %s is not the burst's last\n", qPrintable(key));
        b.whole = b.whole && same;
    }
    return b;
}

void print(const char* name, int changes, const Burst& b)
{
    std::printf("%-34s %6d changes  interface thread %9.2f ms in all (slowest change %8.2f ms)  on disk after %7lld ms"
                "  %5d syncs  file %s\n",
                name, changes, b.interfaceNs / 1e6, b.slowestNs / 1e6, static_cast<long long>(b.onDiskMs), b.syncs,
                b.whole ? "whole" : "WRONG");
}

int option(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace

extern "C" int fsync(int fd) { return slowSync<int (*)(int)>("fsync", fd); }
extern "C" int fdatasync(int fd) { return slowSync<int (*)(int)>("fdatasync", fd); }

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int changes = option(argc, argv, "--changes", 1000);
    const int oldChanges = option(argc, argv, "--old-changes", changes);
    g_syncMs = option(argc, argv, "--sync-ms", 10);
    std::printf("bench_settings: each fsync/fdatasync waits %d ms\n", g_syncMs.load());
    {
        // Beside it, what encoding the record costs, which the store's writer now does.
        Settings settings(false, false);
        for (int i = 0; i < 200; ++i)
            settings.pinnedInvites << QStringLiteral("invite-%1@example.com").arg(i);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 100; ++i) {
            settings.darkMode = !settings.darkMode;
            (void)settings.encode();
        }
        std::printf("encoding the settings record (200 pinned invitations): %.1f us a change\n", clock.nsecsElapsed() / 1e5);
    }

    const std::vector<Change> all = burst(std::max(changes, oldChanges));
    const Burst now = run({all.begin(), all.begin() + changes}, Way::encodedByTheWriter);
    print("store (encoded and written off)", changes, now);
    const Burst here = run({all.begin(), all.begin() + changes}, Way::encodedHere);
    print("store (record encoded here)", changes, here);
    const Burst old = run({all.begin(), all.begin() + oldChanges}, Way::writtenEachChange);
    print("each change written before return", oldChanges, old);
    if (oldChanges != changes && oldChanges > 0)
        std::printf("%-34s %6d changes  interface thread %9.2f ms in all (scaled from %d)\n", "", changes,
                    old.interfaceNs / 1e6 * changes / oldChanges, oldChanges);

    bool ok = true;
    if (now.interfaceNs > 16'000'000LL) {
        std::printf("FAIL: the burst cost the interface thread %.2f ms (target 16 ms)\n", now.interfaceNs / 1e6);
        ok = false;
    }
    if (!now.whole || !here.whole || !old.whole) {
        std::printf("FAIL: the file does not hold the burst's last values\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
