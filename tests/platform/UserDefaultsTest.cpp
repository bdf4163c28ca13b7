#include "platform/UserDefaults.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

// A disk that takes its time and counts what it was asked to write; it writes through the store's own writer
// into a file of its own, so what reaches the disk can be read back.
struct SlowDisk {
    std::atomic<int> writes{0};
    std::atomic<bool> full{false};
    std::atomic<Qt::HANDLE> thread{nullptr};
    std::chrono::milliseconds delay{0};
    std::mutex lock;
    FileUserDefaults::Values last;

    FileUserDefaults::Options options(std::chrono::milliseconds gather = std::chrono::milliseconds(100))
    {
        FileUserDefaults::Options o;
        o.gather = gather;
        o.write = [this](const QString&, const FileUserDefaults::Values& values) {
            thread = QThread::currentThreadId();
            QThread::msleep(static_cast<unsigned long>(delay.count()));
            ++writes;
            if (full)
                return QStringLiteral("no space left on device");
            const std::lock_guard held(lock);
            last = values;
            return QString();
        };
        return o;
    }
    QVariant written(const QString& key)
    {
        const std::lock_guard held(lock);
        auto it = last.find(key);
        return it == last.end() ? QVariant() : it->second;
    }
};

} // namespace

// The freeze at relaunch: every change wrote and synced the whole file before it returned. On a slow disk a burst
// of changes now costs the caller nothing of the disk's time, goes into few writes, none on the caller's thread,
// and the last value of each key is what the file holds once the burst is written.
TEST(FileUserDefaults, ABurstOnASlowDiskIsWrittenTogetherOffTheCallersThread)
{
    QTemporaryDir dir;
    SlowDisk disk;
    disk.delay = std::chrono::milliseconds(200);
    FileUserDefaults store(dir.filePath(QStringLiteral("mivo.conf")), disk.options());
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 300; ++i)
        store.setValue(QStringLiteral("key%1").arg(i % 7), i);
    const qint64 spent = clock.elapsed();
    EXPECT_LT(spent, 200) << "the caller never waits for the disk";
    EXPECT_EQ(store.value(QStringLiteral("key6")), 293) << "a change reads back at once";
    EXPECT_TRUE(store.sync());
    EXPECT_LE(disk.writes.load(), 2) << "a burst is one write (or two, when the first began within it)";
    EXPECT_NE(disk.thread.load(), QThread::currentThreadId());
    EXPECT_EQ(disk.written(QStringLiteral("key6")), 293);
    EXPECT_EQ(disk.written(QStringLiteral("key0")), 294);
}

// Refreshes hand the store what it holds (the invitations' seen set on every calendar read): nothing is written.
// A value of another type is a change (a file's "true" is text until a change stores it as a flag).
TEST(FileUserDefaults, TheSameValueAgainWritesNothing)
{
    QTemporaryDir dir;
    SlowDisk disk;
    FileUserDefaults store(dir.filePath(QStringLiteral("mivo.conf")), disk.options(std::chrono::milliseconds(0)));
    const QStringList seen{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
    store.setValue(QStringLiteral("invitations.seen"), seen);
    ASSERT_TRUE(store.sync());
    ASSERT_EQ(disk.writes.load(), 1);
    for (int i = 0; i < 20; ++i)
        store.setValue(QStringLiteral("invitations.seen"), QStringList(seen));
    store.remove(QStringLiteral("never.there"));
    EXPECT_TRUE(store.sync());
    EXPECT_EQ(disk.writes.load(), 1);
    store.setValue(QStringLiteral("invitations.seen"), QStringLiteral("a@example.com"));
    EXPECT_TRUE(store.sync());
    EXPECT_EQ(disk.writes.load(), 2);
}

// A failed write is told to the callbacks waiting for it and to sync; the next sync after room was made writes
// the values again though nothing changed since; the callers waiting then hear it went through.
TEST(FileUserDefaults, AFailedWriteIsToldAndTheNextWriteGoesThrough)
{
    QTemporaryDir dir;
    SlowDisk disk;
    disk.full = true;
    FileUserDefaults store(dir.filePath(QStringLiteral("mivo.conf")), disk.options(std::chrono::milliseconds(10)));
    int told = 0;
    bool written = true;
    store.setValue(QStringLiteral("darkMode"), true);
    store.whenWritten([&](bool ok) {
        ++told;
        written = ok;
    });
    ASSERT_TRUE(spinUntil([&] { return told > 0; }));
    EXPECT_FALSE(written);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(store.sync()) << "still full";
    EXPECT_EQ(store.value(QStringLiteral("darkMode")), true) << "the value holds for this run";

    disk.full = false;
    EXPECT_TRUE(store.sync());
    EXPECT_EQ(disk.written(QStringLiteral("darkMode")), true);
    bool now = false;
    store.whenWritten([&](bool ok) { now = ok; });
    EXPECT_TRUE(now) << "nothing waits: told at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1) << "each callback is told once";
}

// The real file: the changes of a run reach it by the store's end with no sync asked for (the quit path), and the
// next store on the file reads them; the file is written whole, never in place.
TEST(FileUserDefaults, WhatARunChangedIsInTheFileWhenTheStoreEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mivo.conf"));
    {
        FileUserDefaults store(path, FileUserDefaults::Options{std::chrono::milliseconds(60000), {}});
        store.setValue(QStringLiteral("island.height"), 240);
        store.setValue(QStringLiteral("tour.stop"), QStringLiteral("done"));
        store.remove(QStringLiteral("tour.stop"));
        store.setValue(QStringLiteral("mivo.settings"), QByteArray("{\"darkMode\":true}"));
    }
    const QSettings read(path, QSettings::IniFormat);
    EXPECT_EQ(read.value(QStringLiteral("island.height")).toInt(), 240);
    EXPECT_FALSE(read.contains(QStringLiteral("tour.stop")));
    FileUserDefaults again(path);
    EXPECT_EQ(again.value(QStringLiteral("mivo.settings")).toByteArray(), QByteArray("{\"darkMode\":true}"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("mivo.conf")})
        << "nothing is left beside the file";
}

// The settings record is handed over as a copy and encoded by the writer: made once, never on the caller's thread
// unless the caller reads it before the writer took it (then there, once). A plain value set after it wins, and
// what made the replaced one never runs.
TEST(FileUserDefaults, AValueMadeLaterIsMadeOnceAndOffTheCallersThread)
{
    QTemporaryDir dir;
    SlowDisk disk;
    FileUserDefaults store(dir.filePath(QStringLiteral("mivo.conf")), disk.options(std::chrono::milliseconds(0)));
    std::atomic<int> made{0};
    std::atomic<Qt::HANDLE> madeOn{nullptr};
    const auto maker = [&](const QString& text) {
        return [&, text] {
            ++made;
            madeOn = QThread::currentThreadId();
            return QVariant(text.toUtf8());
        };
    };

    store.setValueMade(QStringLiteral("mivo.settings"), maker(QStringLiteral("{\"darkMode\":true}")));
    ASSERT_TRUE(store.sync());
    EXPECT_EQ(made.load(), 1);
    EXPECT_NE(madeOn.load(), QThread::currentThreadId()) << "the writer made it";
    EXPECT_EQ(disk.written(QStringLiteral("mivo.settings")).toByteArray(), QByteArray("{\"darkMode\":true}"));
    EXPECT_EQ(store.value(QStringLiteral("mivo.settings")).toByteArray(), QByteArray("{\"darkMode\":true}"));
    EXPECT_EQ(made.load(), 1) << "a read after the write makes nothing again";

    FileUserDefaults slow(dir.filePath(QStringLiteral("slow.conf")), disk.options(std::chrono::milliseconds(60000)));
    made = 0;
    slow.setValueMade(QStringLiteral("mivo.settings"), maker(QStringLiteral("{\"darkMode\":false}")));
    EXPECT_EQ(slow.value(QStringLiteral("mivo.settings")).toByteArray(), QByteArray("{\"darkMode\":false}")) << "reads back at once";
    EXPECT_EQ(madeOn.load(), QThread::currentThreadId());
    ASSERT_TRUE(slow.sync());
    EXPECT_EQ(made.load(), 1) << "the writer takes what the read made";
    EXPECT_EQ(disk.written(QStringLiteral("mivo.settings")).toByteArray(), QByteArray("{\"darkMode\":false}"));

    made = 0;
    slow.setValueMade(QStringLiteral("mivo.settings"), maker(QStringLiteral("replaced")));
    slow.setValue(QStringLiteral("mivo.settings"), QByteArray("{}"));
    slow.setValueMade(QStringLiteral("island.height"), maker(QStringLiteral("removed")));
    slow.remove(QStringLiteral("island.height"));
    ASSERT_TRUE(slow.sync());
    EXPECT_EQ(made.load(), 0);
    EXPECT_EQ(disk.written(QStringLiteral("mivo.settings")).toByteArray(), QByteArray("{}"));
    EXPECT_FALSE(disk.written(QStringLiteral("island.height")).isValid());
    EXPECT_FALSE(slow.value(QStringLiteral("island.height")).isValid());
}

namespace {
[[maybe_unused]] const bool testKeysDeclared = StoredKeys::declare({QStringLiteral("test.kept"), QStringLiteral("test.family.")});

// A hand-made settings file of `junkKeys` keys no part declared, each with a long value, beside two declared ones.
void writeFile(const QString& path, int junkKeys, int valueBytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\ntest.kept=kept\ntest.family.one=1\n");
    const QByteArray value(valueBytes, 'x');
    for (int i = 0; i < junkKeys; ++i)
        file.write("junk" + QByteArray::number(i) + "=" + value + "\n");
}

int keptCopies(const QString& folder)
{
    return int(QDir(folder).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).size());
}
} // namespace

// A file of junk: one over the size cap is not read at all (the store starts from nothing, the file is kept aside
// once and replaced at the next write); one under it keeps only the declared keys, and the file is written again
// without the rest at once, so the next launch reads a small file and keeps no second copy. A store with no rule
// for keys (a test's, a tool's) keeps them all.
TEST(FileUserDefaults, AFileOfJunkKeysIsCappedAndTheUndeclaredKeysDropped)
{
    struct Case {
        const char* name;
        int junkKeys;
        int valueBytes;
        bool declaredOnly;
        QStringList kept;
        int copies;
    };
    const std::vector<Case> cases{
        {"ten megabytes of junk", 10'000, 1'000, true, {}, 1},
        {"junk under the cap", 200, 100, true, {QStringLiteral("test.family.one"), QStringLiteral("test.kept")}, 1},
        {"a clean file", 0, 0, true, {QStringLiteral("test.family.one"), QStringLiteral("test.kept")}, 0},
        {"no rule for keys", 3, 10, false,
         {QStringLiteral("junk0"), QStringLiteral("junk1"), QStringLiteral("junk2"), QStringLiteral("test.family.one"), QStringLiteral("test.kept")},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mivo.conf"));
        writeFile(path, c.junkKeys, c.valueBytes);
        FileUserDefaults::Options options;
        if (c.declaredOnly)
            options.keeps = StoredKeys::declared;
        {
            FileUserDefaults store(path, options);
            QStringList read;
            for (const QString& key : {QStringLiteral("test.kept"), QStringLiteral("test.family.one"), QStringLiteral("junk0"),
                                       QStringLiteral("junk1"), QStringLiteral("junk2")})
                if (store.contains(key))
                    read << key;
            read.sort();
            EXPECT_EQ(read, c.kept);
            EXPECT_TRUE(store.sync());
            EXPECT_EQ(keptCopies(dir.path()), c.copies);
        }
        if (c.declaredOnly) {
            QStringList left = QSettings(path, QSettings::IniFormat).allKeys();
            left.sort();
            EXPECT_EQ(left, c.kept) << "the file holds only what was kept";
            EXPECT_LT(QFileInfo(path).size(), 1024);
            FileUserDefaults again(path, options);
            EXPECT_EQ(keptCopies(dir.path()), c.copies) << "the next launch keeps no second copy";
        }
    }
}

TEST(StoredKeys, AKeyIsDeclaredWholeOrByItsFamily)
{
    EXPECT_TRUE(StoredKeys::declared(QStringLiteral("test.kept")));
    EXPECT_TRUE(StoredKeys::declared(QStringLiteral("test.family.any")));
    EXPECT_FALSE(StoredKeys::declared(QStringLiteral("test.kept.more")));
    EXPECT_FALSE(StoredKeys::declared(QStringLiteral("test.family")));
    EXPECT_FALSE(StoredKeys::declared(QStringLiteral("test")));
}
