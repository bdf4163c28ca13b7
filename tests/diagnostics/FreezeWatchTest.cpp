#include "diagnostics/FreezeWatch.h"
#include "diagnostics/CrashSamples.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {
CrashReport freezeOf(qint32 pid, std::optional<bool> recovered)
{
    CrashReport r = CrashSamples::fixtures()[1];
    r.id = QStringLiteral("freeze-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    r.pid = pid;
    r.recovered = recovered;
    return r;
}
void store(const QString& folder, const CrashReport& r)
{
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(r.id + QStringLiteral(".json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(r.toJson(CrashReport::DateForm::referenceSeconds));
}
} // namespace

TEST(FreezeWatch, ABlockedMainThreadIsReportedOnceAndMarkedRecoveredWhenItAnswers)
{
    QTemporaryDir dir;
    FreezeWatch watch({dir.path()});
    int recovered = 0;
    QObject::connect(&watch, &FreezeWatch::recovered, [&] { ++recovered; });
    watch.start();
    watch.start(); // once only
    // Let the first probes run, then stop answering for 5 s.
    spinUntil([] { return false; }, 300);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // While this process's stall is still unanswered, nothing is listed.
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.json")});
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(FreezeWatch::isReportFileName(files.first()));
    ASSERT_TRUE(spinUntil([&] { return recovered == 1; }, 5000));
    const auto saved = watch.saved();
    ASSERT_EQ(saved.size(), 1u);
    const CrashReport& r = saved[0];
    EXPECT_EQ(r.kind, CrashReport::Kind::freeze);
    EXPECT_EQ(r.recovered, true);
    EXPECT_EQ(r.pid, qint32(getpid()));
    EXPECT_GE(*r.seconds, 4.5);
    EXPECT_LT(*r.seconds, 7.0);
    EXPECT_FALSE(r.exception);
    // The sample is the main thread's own stack: the sleep, under this test.
    EXPECT_TRUE(r.frames.join(QLatin1Char('\n')).contains(QStringLiteral("sleep")));
    EXPECT_TRUE(r.frames.join(QLatin1Char('\n')).contains(QStringLiteral("FreezeWatch_ABlockedMainThread")));
    EXPECT_EQ(r.signature, CrashReport::makeSignature(CrashReport::Kind::freeze, std::nullopt, r.frames));
    spinUntil([] { return false; }, 1200);
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.json")}).size(), 1);
}

// Keeps the main thread from answering (it sleeps in steps and never runs its events) until `done` holds or a
// minute has passed; true when `done` held.
static bool stallUntil(const std::function<bool()>& done)
{
    for (int step = 0; step < 600; ++step) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

TEST(FreezeWatch, ReportsAreOwnerOnlyAndOneThatCannotBeWrittenIsLogged)
{
    QTemporaryDir dir;
    LogCapture log;
    const auto unwritten = [&] {
        return !log.messages().filter(QStringLiteral("crash reports: couldn't write the freeze report freeze-")).isEmpty();
    };
    {
        // The folder is a file: nothing can be written there.
        const QString notAFolder = dir.filePath(QStringLiteral("taken"));
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        FreezeWatch watch({notAFolder});
        watch.start();
        spinUntil([] { return false; }, 300);
        EXPECT_TRUE(stallUntil(unwritten)) << log.messages().join(QLatin1Char('\n')).toStdString();
        spinUntil([] { return false; }, 300);
    }
    // A folder made for the first report is the owner's alone, and so is the report.
    const QString folder = dir.filePath(QStringLiteral("made/Crash reports"));
    FreezeWatch watch({folder});
    watch.start();
    spinUntil([] { return false; }, 300);
    const auto written = [&] { return !QDir(folder).entryList({QStringLiteral("*.json")}).isEmpty(); };
    ASSERT_TRUE(stallUntil(written));
    spinUntil([] { return false; }, 300);
    const auto ownerOnly = [](const QString& path) { return QFileInfo(path).permissions() & ~QFileDevice::Permissions(0x0700); };
    EXPECT_EQ(ownerOnly(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString report = QDir(folder).filePath(QDir(folder).entryList({QStringLiteral("*.json")}).value(0));
    EXPECT_EQ(ownerOnly(report), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(FreezeWatch, WhilePausedNothingIsProbedOrReported)
{
    QTemporaryDir dir;
    FreezeWatch::paused = true;
    {
        FreezeWatch watch({dir.path()});
        watch.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(3800));
        spinUntil([] { return false; }, 300);
    }
    FreezeWatch::paused = false;
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.json")}).isEmpty());
}

TEST(FreezeWatch, SavedListsAllButAStallOfThisProcessStillGoingOn)
{
    QTemporaryDir dir;
    const qint32 self = qint32(getpid());
    store(dir.path(), freezeOf(self, false));        // this process, still stuck: hidden
    store(dir.path(), freezeOf(self, true));         // this process, ended
    store(dir.path(), freezeOf(self + 1, false));    // an earlier process that never answered
    store(dir.path(), freezeOf(self, std::nullopt)); // no recovered key: not listed for this process
    CrashReport noPid = freezeOf(self, false);
    noPid.pid.reset();
    store(dir.path(), noPid);
    QFile junk(QDir(dir.path()).filePath(QStringLiteral("junk.json")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{\"id\":\"x\"}");
    junk.close();
    EXPECT_EQ(FreezeWatch({dir.path()}).saved().size(), 3u);
    EXPECT_TRUE(FreezeWatch({dir.filePath(QStringLiteral("none"))}).saved().empty());
}

TEST(FreezeWatch, IdleFramesAreTheEventLoopsWaitInTheFirstSix)
{
    const QStringList mac{QStringLiteral("libsystem_kernel.dylib  mach_msg2_trap + 8"), QStringLiteral("libsystem_kernel.dylib  mach_msg + 24"),
                          QStringLiteral("CoreFoundation  __CFRunLoopServiceMachPort + 160"), QStringLiteral("CoreFoundation  __CFRunLoopRun + 1188")};
    const QStringList linux_{QStringLiteral("libc.so.6  __poll + 73"), QStringLiteral("libglib-2.0.so.0 + 346648"),
                             QStringLiteral("libglib-2.0.so.0  g_main_context_iteration + 44"),
                             QStringLiteral("libQt6Core.so.6  QEventDispatcherGlib::processEvents(QFlags<QEventLoop::ProcessEventsFlag>) + 108")};
    const QStringList busy{QStringLiteral("libsystem_kernel.dylib  __semwait_signal + 8"), QStringLiteral("Mivo  SearchIndex.build() + 40")};
    QStringList late(6, QStringLiteral("Mivo  f() + 1"));
    late << mac;
    EXPECT_TRUE(FreezeWatch::isIdle(mac));
    EXPECT_TRUE(FreezeWatch::isIdle(linux_));
    EXPECT_FALSE(FreezeWatch::isIdle(busy));
    EXPECT_FALSE(FreezeWatch::isIdle(CrashSamples::fixtures()[1].frames)); // a wait under Mivo's own code
    EXPECT_FALSE(FreezeWatch::isIdle(late));
    EXPECT_FALSE(FreezeWatch::isIdle({}));
}

TEST(FreezeWatch, SymbolsAreTidiedAndAddressesListedOnce)
{
    EXPECT_EQ(FreezeWatch::tidy(QStringLiteral("Mivo.DevTools.(crashCheck in _1E18AB)(send: Foundation.URL)")),
              QStringLiteral("DevTools.crashCheck(send: URL)"));
    EXPECT_EQ(FreezeWatch::tidy(QStringLiteral("NotMivo.x(MyFoundation.y)")), QStringLiteral("NotMivo.x(MyFoundation.y)"));
    const quintptr here = quintptr(reinterpret_cast<void*>(&FreezeWatch::isIdle)) + 4;
    const QStringList lines = FreezeWatch::symbolicate({here, here, 16});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Mivo  FreezeWatch::isIdle(QList<QString> const&) + 4"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("? + 16"));
}

TEST(FreezeWatch, OnlyTheWatchsOwnFileNamesCount)
{
    EXPECT_TRUE(FreezeWatch::isReportFileName(QStringLiteral("freeze-6F1C3C0E-5A51-4D8E-9A57-2B0C8C1D4E21.json")));
    for (const char* name : {"freeze-6f1c3c0e-5a51-4d8e-9a57-2b0c8c1d4e21.json", "../freeze-6F1C3C0E-5A51-4D8E-9A57-2B0C8C1D4E21.json",
                             "ABC.json", "freeze-.json", "freeze-6F1C3C0E-5A51-4D8E-9A57-2B0C8C1D4E21.json/x"})
        EXPECT_FALSE(FreezeWatch::isReportFileName(QString::fromLatin1(name))) << name;
}
