#include "diagnostics/CrashFiles.h"
#include "diagnostics/CrashHandler.h"
#include "diagnostics/CrashSamples.h"
#include "diagnostics/ReportMutator.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString bundle = QStringLiteral("example.mivo.mac");

// The sample file with its body changed by `edit`.
QString withBody(const std::function<void(QJsonObject&)>& edit, const QString& header = {})
{
    const QString file = CrashSamples::crashFile();
    const qsizetype nl = file.indexOf(QLatin1Char('\n'));
    QJsonObject body = QJsonDocument::fromJson(file.mid(nl + 1).toUtf8()).object();
    edit(body);
    return (header.isEmpty() ? file.left(nl) : header) + QLatin1Char('\n') +
           QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void write(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

TEST(CrashFiles, TheSampleFileReadsAsItsCrashedThread)
{
    const QDateTime when = QDateTime::currentDateTimeUtc();
    const auto r = CrashFiles::parse(CrashSamples::crashFile(), bundle, when);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, QStringLiteral("ABC"));
    EXPECT_EQ(r->kind, CrashReport::Kind::crash);
    EXPECT_EQ(r->date, when);
    EXPECT_EQ(r->version, QStringLiteral("1.0"));
    EXPECT_EQ(r->build, QStringLiteral("17"));
    EXPECT_EQ(r->macOS, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(r->exception, QStringLiteral("EXC_BAD_ACCESS (SIGSEGV)"));
    // The handler's mangled name reads as C++; a frame without a symbol keeps its image and offset.
    EXPECT_EQ(r->frames, QStringList({QStringLiteral("Mivo  DesktopCapture::stopRecording() + 120"),
                                      QStringLiteral("libQt6Core.so.6 + 4096")}));
    EXPECT_EQ(r->title, QStringLiteral("DesktopCapture::stopRecording()"));
    EXPECT_FALSE(r->seconds || r->recovered || r->pid || r->message);
    EXPECT_FALSE(CrashFiles::parse(CrashSamples::crashFile(), QStringLiteral("example.mivo.mac.owner"), when));
}

TEST(CrashFiles, TheReportedThreadIsTheTriggeredOneElseTheFaultingIndex)
{
    const auto untriggered = [](int index) {
        return withBody([index](QJsonObject& b) {
            QJsonArray threads = b[QStringLiteral("threads")].toArray();
            QJsonObject second = threads[1].toObject();
            second.remove(QStringLiteral("triggered"));
            threads[1] = second;
            b[QStringLiteral("threads")] = threads;
            b[QStringLiteral("faultingThread")] = index;
        });
    };
    EXPECT_EQ(CrashFiles::parse(untriggered(1), bundle, {})->frames.size(), 2);
    const auto none = CrashFiles::parse(untriggered(5), bundle, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->frames.isEmpty());
    EXPECT_EQ(none->title, QStringLiteral("EXC_BAD_ACCESS (SIGSEGV)"));

    const auto many = CrashFiles::parse(withBody([](QJsonObject& b) {
        QJsonArray frames;
        for (int i = 0; i < 60; ++i)
            frames.append(QJsonObject{{QStringLiteral("imageIndex"), 9}, {QStringLiteral("imageOffset"), i}});
        b[QStringLiteral("threads")] = QJsonArray{QJsonObject{{QStringLiteral("triggered"), true}, {QStringLiteral("frames"), frames}}};
    }), bundle, {});
    ASSERT_EQ(many->frames.size(), 40);
    EXPECT_EQ(many->frames[3], QStringLiteral("? + 3"));
}

TEST(CrashFiles, OnlyListsOfTextsFormTheMessageAndHomesAreScrubbed)
{
    const auto r = CrashFiles::parse(withBody([](QJsonObject& b) {
        b[QStringLiteral("asi")] = QJsonObject{{QStringLiteral("a"), QJsonArray{QStringLiteral("open"), QStringLiteral("/home/ada/x failed")}},
                                               {QStringLiteral("b"), QStringLiteral("plain text is not read")}};
    }), bundle, {});
    EXPECT_EQ(r->message, QStringLiteral("open /home/…/x failed"));
}

TEST(CrashFiles, DamagedAndForeignFilesGiveNoReport)
{
    const QString header = CrashSamples::crashFile().section(QLatin1Char('\n'), 0, 0);
    const QString body = CrashSamples::crashFile().section(QLatin1Char('\n'), 1);
    const QString cases[] = {
        QString(),
        header,                                                // no line feed
        header + QStringLiteral("\n"),                         // no body
        header + QStringLiteral("\n[1,2]"),                    // body not an object
        QStringLiteral("[]\n") + body,                         // header not an object
        QStringLiteral("{\"bundleID\":\"example.mivo.mac\"}\n") + body, // no bug type
        QString(header).replace(QStringLiteral("\"309\""), QStringLiteral("\"288\"")) + QLatin1Char('\n') + body,
        QString(header).replace(QStringLiteral("\"309\""), QStringLiteral("309")) + QLatin1Char('\n') + body,
        header.left(header.size() / 2) + QLatin1Char('\n') + body,          // truncated header
        header + QLatin1Char('\n') + body.left(body.size() / 2),            // truncated body
    };
    for (const QString& c : cases)
        EXPECT_FALSE(CrashFiles::parse(c, bundle, {})) << c.left(80).toStdString();
}

TEST(CrashFiles, AFileWithoutIncidentIdGetsTheSameIdAtEveryReading)
{
    const QString header = QStringLiteral("{\"bug_type\":\"309\",\"bundleID\":\"example.mivo.mac\"}");
    const QString file = withBody([](QJsonObject&) {}, header);
    const auto a = CrashFiles::parse(file, bundle, {}, QStringLiteral("Mivo-1.ips"));
    const auto b = CrashFiles::parse(file, bundle, {}, QStringLiteral("Mivo-1.ips"));
    const auto other = CrashFiles::parse(file, bundle, {}, QStringLiteral("Mivo-2.ips"));
    ASSERT_TRUE(a && b && other);
    EXPECT_EQ(a->id, b->id);
    EXPECT_NE(a->id, other->id);
    EXPECT_EQ(a->version, QStringLiteral("?"));
    EXPECT_EQ(a->build, QStringLiteral("?"));
}

TEST(CrashFiles, RecentReadsThisWeeksFilesOfThisApplicationNewestFirst)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray sample = CrashSamples::crashFile().toUtf8();
    write(dir.filePath(QStringLiteral("Mivo-old.ips")), QByteArray(sample).replace("ABC", "OLD"), now.addDays(-8));
    write(dir.filePath(QStringLiteral("Mivo-a.ips")), QByteArray(sample).replace("ABC", "A"), now.addSecs(-3600));
    write(dir.filePath(QStringLiteral("Mivo-b.ips")), QByteArray(sample).replace("ABC", "B"), now.addSecs(-60));
    write(dir.filePath(QStringLiteral("Other-c.ips")), QByteArray(sample).replace("ABC", "C"), now);
    write(dir.filePath(QStringLiteral("Mivo-d.txt")), QByteArray(sample).replace("ABC", "D"), now);
    write(dir.filePath(QStringLiteral("Mivo-e.ips")), "\xff\xfe\n{}", now);
    const auto reports = CrashFiles::recent(now, dir.path(), bundle);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].id, QStringLiteral("B"));
    EXPECT_EQ(reports[1].id, QStringLiteral("A"));
    EXPECT_TRUE(CrashFiles::recent(now, dir.filePath(QStringLiteral("missing")), bundle).empty());
}

TEST(CrashFiles, AFileOverFourMebibytesIsSkippedWithALogLineAndOneOfFourIsRead)
{
    QTemporaryDir dir;
    LogCapture log;
    const QDateTime now = QDateTime::currentDateTime();
    // The sample with a padding member, grown to exactly `size` bytes.
    const auto padded = [](const QString& id, qint64 size) {
        const auto withPadding = [&](qsizetype n) {
            return withBody([&](QJsonObject& body) { body.insert(QStringLiteral("padding"), QString(n, QLatin1Char('x'))); })
                .replace(QStringLiteral("ABC"), id)
                .toUtf8();
        };
        return withPadding(qsizetype(size - withPadding(0).size()));
    };
    const qint64 limit = 4 << 20;
    write(dir.filePath(QStringLiteral("Mivo-limit.ips")), padded(QStringLiteral("LIMIT"), limit), now);
    write(dir.filePath(QStringLiteral("Mivo-over.ips")), padded(QStringLiteral("OVER"), limit + 1), now);
    ASSERT_EQ(QFileInfo(dir.filePath(QStringLiteral("Mivo-over.ips"))).size(), limit + 1);
    const auto reports = CrashFiles::recent(now, dir.path(), bundle);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, QStringLiteral("LIMIT"));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "crash reports: skipped the crash file Mivo-over.ips: 4194305 bytes, over the 4 MiB a report may have")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(CrashFiles, ShortMutationRunNeverCrashesTheReaders)
{
    // The long run is bench_report_fuzz; this keeps a few thousand inputs in every test run.
    ReportMutator mutator(7);
    for (int i = 0; i < 4000; ++i)
        ReportMutator::feed(mutator.next());
    SUCCEED();
}

// ---------------------------------------------------------------------------------------------------------------
// The fatal-signal handler, in a child process that really crashes.

extern "C" __attribute__((noinline, visibility("default"))) void mivoTestCrashesHere()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

namespace {
// Forks a child that runs `setUp`, installs the handler with `o` and dies of a segmentation fault; returns the
// signal that ended it (0 when it did not end by a signal).
int crashInChild(const CrashHandler::Options& o, const std::function<void()>& setUp = {})
{
    const pid_t child = fork();
    if (child == 0) {
        if (setUp)
            setUp();
        CrashHandler::install(o);
        mivoTestCrashesHere();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSIGNALED(status))
        return 0;
    return WTERMSIG(status);
}
} // namespace

TEST(CrashHandler, ASegmentationFaultLeavesAReportThatReadsBack)
{
    QTemporaryDir dir;
    CrashHandler::Options o;
    o.folder = dir.filePath(QStringLiteral("reports"));
    o.bundle = bundle;
    o.version = QStringLiteral("2.0 \"beta\"");
    o.build = QStringLiteral("42");
    o.system = QStringLiteral("Test Linux 1");
    EXPECT_EQ(crashInChild(o), SIGSEGV); // the default action still ran
    const auto reports = CrashFiles::recent(QDateTime::currentDateTime(), o.folder, bundle);
    ASSERT_EQ(reports.size(), 1u);
    const CrashReport& r = reports[0];
    EXPECT_EQ(r.exception, QStringLiteral("EXC_BAD_ACCESS (SIGSEGV)"));
    EXPECT_EQ(r.version, o.version);
    EXPECT_EQ(r.build, QStringLiteral("42"));
    EXPECT_EQ(r.macOS, QStringLiteral("Test Linux 1"));
    EXPECT_EQ(r.id.size(), 36);
    ASSERT_FALSE(r.frames.isEmpty());
    EXPECT_TRUE(r.frames.first().startsWith(QStringLiteral("Mivo  mivoTestCrashesHere + "))) << r.frames.first().toStdString();
    EXPECT_EQ(r.title, QStringLiteral("mivoTestCrashesHere"));
    EXPECT_FALSE(QDir(o.folder).entryList({QStringLiteral("*.part")}).size());
}

TEST(CrashHandler, TheNextStartMakesTheFolderOwnerOnlyAndRemovesTheDeadProcessesParts)
{
    QTemporaryDir dir;
    CrashHandler::Options o;
    o.folder = dir.filePath(QStringLiteral("reports"));
    o.bundle = bundle;
    ASSERT_TRUE(QDir().mkpath(o.folder));
    ASSERT_TRUE(QFile::setPermissions(o.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // A process that was killed while it wrote its report, one that still runs (this one), a complete report of
    // the dead one and a file that is not the handler's.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const QString deadPart = QStringLiteral("Mivo-1765000000-%1.ips.part").arg(dead);
    const QString livePart = QStringLiteral("Mivo-1765000001-%1.ips.part").arg(getpid());
    const QString complete = QStringLiteral("Mivo-1765000000-%1.ips").arg(dead);
    const QString other = QStringLiteral("notes.part");
    for (const QString& name : {deadPart, livePart, complete, other})
        write(QDir(o.folder).filePath(name), "{", QDateTime::currentDateTime());
    // The next start: a process that installs the handler and ends.
    const pid_t next = fork();
    if (next == 0) {
        CrashHandler::install(o);
        _exit(0);
    }
    ASSERT_GT(next, 0);
    ASSERT_EQ(waitpid(next, nullptr, 0), next);
    QStringList left = QDir(o.folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{complete, livePart, other}));
    EXPECT_EQ(QFileInfo(o.folder).permissions() & ~QFileDevice::Permissions(0x0700),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(CrashHandler, AFullDiskOrADamagedFolderLeavesNoReportAndTheProcessStillDiesOfItsSignal)
{
    QTemporaryDir dir;
    CrashHandler::Options o;
    o.bundle = bundle;
    o.version = QStringLiteral("2.0");
    o.build = QStringLiteral("42");
    o.system = QStringLiteral("Test Linux 1");

    // The disk fills while the report is written: the first few hundred bytes go, the rest fails. Half a report
    // must not take the report's name, and no ".part" is left behind.
    o.folder = dir.filePath(QStringLiteral("full"));
    EXPECT_EQ(crashInChild(o, [] {
                  std::signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{300, 300};
                  setrlimit(RLIMIT_FSIZE, &limit);
              }),
              SIGSEGV);
    const QStringList left = QDir(o.folder).entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();

    // The reports folder is a file: nothing can be written, nothing is harmed.
    o.folder = dir.filePath(QStringLiteral("damaged"));
    write(o.folder, "not a folder", QDateTime::currentDateTime());
    EXPECT_EQ(crashInChild(o), SIGSEGV);
    QFile damaged(o.folder);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("not a folder"));
    EXPECT_TRUE(CrashFiles::recent(QDateTime::currentDateTime(), o.folder, bundle).empty());
}
