// Launch bench: fills a library of 1,000 meetings (every one recorded) in a fresh data folder, starts the
// application on it, and reports the time from the start of the process to the first drawn frame of the main
// window ("main window drawn" in its log) and its resident memory after 10 s idle.
//
//     bench_window [path to Mivo]        (run inside scripts/test-session, with QT_QPA_PLATFORM=xcb)
#include "library/MeetingStore.h"
#include "library/Models.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                     : QCoreApplication::applicationDirPath() + QStringLiteral("/Mivo");
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    {
        MeetingStore::Options options;
        options.autosave = false;
        MeetingStore store(options);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 1000; ++i) {
            auto m = std::make_unique<Meeting>(QStringLiteral("bench:%1").arg(i), QString(),
                                               QStringLiteral("Meeting %1").arg(i), MeetingSource::calendar);
            m->setCreatedAt(now.addSecs(-3600LL * (i + 1)));
            m->setStartDate(now.addSecs(-3600LL * (i + 1)));
            m->setDurationSeconds(1800);
            m->setVideoFilename(QStringLiteral("bench-%1.mov").arg(i));
            store.insert(std::move(m));
        }
        if (!store.save()) {
            std::fprintf(stderr, "bench_window: could not save the library\n");
            return 1;
        }
    }

    QProcess mivo;
    mivo.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    mivo.start(program, {});
    if (!mivo.waitForStarted(5000)) {
        std::fprintf(stderr, "bench_window: %s did not start\n", qPrintable(program));
        return 1;
    }
    qint64 drawnMs = -1;
    QByteArray output;
    while (clock.elapsed() < 30'000 && drawnMs < 0) {
        mivo.waitForReadyRead(50);
        output += mivo.readAll();
        if (output.contains("main window drawn"))
            drawnMs = clock.elapsed();
        if (mivo.state() == QProcess::NotRunning)
            break;
    }
    if (drawnMs < 0) {
        std::fprintf(stderr, "bench_window: no drawn main window within 30 s\n%s\n", output.constData());
        mivo.kill();
        return 1;
    }
    QThread::sleep(10);
    const long rss = residentKiB(mivo.processId());
    mivo.terminate();
    mivo.waitForFinished(5000);
    std::printf("launch to drawn main window: %lld ms (goal 500 ms)\n", drawnMs);
    std::printf("resident after 10 s idle: %.1f MB (goal 150 MB)\n", rss / 1024.0);
    return 0;
}
