#include "platform/FreedMemory.h"

#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
// The walks a service ran, counted on its worker.
struct CountedWalks {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    std::function<void()> walk() const
    {
        return [count = count] { ++*count; };
    }
};

void pressKey()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(qApp, &press);
}

// Spins for `ms` and reports whether `walks` stayed at `expected` all along.
bool stays(const std::atomic<int>& walks, int expected, int ms)
{
    return !spinUntil([&] { return walks.load() != expected; }, ms);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}
} // namespace

// Requests close together, from this thread and from others, are served by one walk after the quiet time; a
// request once it is done gets a walk of its own.
TEST(FreedMemory, RequestsCloseTogetherShareOneWalk)
{
    CountedWalks walks;
    FreedMemoryGiveBack service({.quietMs = 150, .walk = walks.walk()});
    std::vector<qint64> walked;
    QObject::connect(&service, &FreedMemoryGiveBack::walked, [&walked](qint64 ms) { walked.push_back(ms); });
    service.ask();
    std::unique_ptr<QThread> other(QThread::create([&service] { service.ask(); }));
    other->start();
    other->wait();
    service.ask();
    ASSERT_TRUE(spinUntil([&] { return !walked.empty(); }));
    EXPECT_TRUE(stays(*walks.count, 1, 400)) << "three requests before the quiet time ended";
    EXPECT_EQ(walked.size(), 1u);
    EXPECT_EQ(service.walks(), 1);
    EXPECT_FALSE(service.pending());

    service.ask();
    EXPECT_TRUE(service.pending());
    ASSERT_TRUE(spinUntil([&] { return walks.count->load() == 2; }));
    EXPECT_TRUE(stays(*walks.count, 2, 300));
}

// Input keeps the walk waiting: it runs once the input has stopped for the quiet time.
TEST(FreedMemory, InputPostponesTheWalk)
{
    CountedWalks walks;
    FreedMemoryGiveBack service({.quietMs = 400, .walk = walks.walk()});
    service.ask();
    // A key every 50 ms for a second, far past the quiet time: each one starts the quiet again.
    QTimer typing;
    typing.setInterval(50);
    QObject::connect(&typing, &QTimer::timeout, &pressKey);
    typing.start();
    EXPECT_TRUE(stays(*walks.count, 0, 1000)) << "walked while keys were pressed";
    typing.stop();
    EXPECT_TRUE(service.pending());
    ASSERT_TRUE(spinUntil([&] { return walks.count->load() == 1 && !service.pending(); }));

    // Input with nothing asked for starts nothing.
    pressKey();
    EXPECT_FALSE(service.pending());
    EXPECT_TRUE(stays(*walks.count, 1, 600));
}

// A request while a walk runs gets one more walk after it (blocks freed meanwhile may be behind the walk), and
// the service's end waits for the walk under way.
TEST(FreedMemory, ARequestDuringAWalkGetsOneMoreAndTheEndWaitsForTheWalk)
{
    QSemaphore entered, release;
    std::atomic<int> done{0};
    auto service = std::make_unique<FreedMemoryGiveBack>(FreedMemoryGiveBack::Options{.quietMs = 50, .walk = [&] {
        entered.release();
        release.acquire();
        ++done;
    }});
    service->ask();
    ASSERT_TRUE(spinUntil([&] { return entered.tryAcquire(); }));
    service->ask();
    service->ask();
    release.release();
    ASSERT_TRUE(spinUntil([&] { return entered.tryAcquire(); })) << "no second walk";
    EXPECT_EQ(service->walks(), 2);
    // Destroyed while the second walk runs; it ends first and nothing reaches the service afterwards.
    std::unique_ptr<QThread> releaser(QThread::create([&release] {
        QThread::msleep(100);
        release.release();
    }));
    releaser->start();
    service.reset();
    EXPECT_EQ(done.load(), 2);
    releaser->wait();
    QCoreApplication::processEvents();
}

// The real walk gives back the pages of blocks freed in the middle of the heap, which the allocator keeps by
// itself: a burst of small blocks with one kept after them, so the heap's end cannot shrink.
TEST(FreedMemory, GivesBackTheMiddleOfTheHeap)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "glibc's allocator only";
#else
    constexpr std::size_t blocks = 64 * 1024, size = 1000; // 64 MB
    std::vector<char*> burst(blocks);
    for (char*& block : burst) {
        block = static_cast<char*>(std::malloc(size));
        std::fill(block, block + size, 'x');
    }
    char* kept = static_cast<char*>(std::malloc(size));
    *kept = 'k';
    for (char* block : burst)
        std::free(block);
    const qint64 before = residentBytes();
    FreedMemory::giveBack();
    const qint64 after = residentBytes();
    std::free(kept);
    ASSERT_GT(before, 0);
    EXPECT_GT(before - after, 32LL * 1024 * 1024) << "resident " << before / 1024 << " kB, then " << after / 1024 << " kB";
#endif
}

// What the library's callers use: a request from a worker, before the process's service exists, reaches the one
// service made on the application's thread, and a walk serves it.
TEST(FreedMemory, ARequestFromAWorkerReachesTheProcesssService)
{
    std::unique_ptr<QThread> worker(QThread::create([] { FreedMemory::ask(); }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(spinUntil([] {
        FreedMemoryGiveBack* service = FreedMemoryGiveBack::instance();
        return service && service->walks() == 1 && !service->pending();
    }, 5000));
    FreedMemoryGiveBack* service = FreedMemoryGiveBack::instance();
    EXPECT_EQ(service->thread(), qApp->thread());
    EXPECT_EQ(service, FreedMemoryGiveBack::instance()) << "one service for the process";
}
