// A long mutation run of the report readers: damaged, truncated and foreign crash files and freeze reports,
// fed to the crash-file parser and the report decoder for a given time. Run by hand:
//   bin/bench_report_fuzz [seconds=600] [seed]
// It prints how many inputs it fed, how many parsed, and ends with status 0; a fault ends it with the signal.
#include "diagnostics/ReportMutator.h" // tests/diagnostics

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 20261215u;
    ReportMutator mutator(seed);
    QElapsedTimer timer;
    timer.start();
    unsigned long long fed = 0, parsed = 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    while (timer.elapsed() < qint64(seconds * 1000)) {
        const QByteArray text = mutator.next();
        ReportMutator::feed(text);
        if (CrashFiles::parse(QString::fromUtf8(text), QStringLiteral("example.mivo.mac"), now))
            ++parsed;
        ++fed;
        if (fed % 2000000 == 0)
            std::printf("%.0f s: %llu inputs, %llu parsed as crash files\n", timer.elapsed() / 1000.0, fed, parsed);
    }
    std::printf("done: %llu inputs in %.0f s (seed %u), %llu parsed as crash files, no fault\n", fed,
                timer.elapsed() / 1000.0, seed, parsed);
    return 0;
}
