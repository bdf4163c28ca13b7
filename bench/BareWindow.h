#pragma once
// What the launch benches share: the bare Qt Quick window they time Mivo against (the floor any Qt Quick
// application pays on this machine: a window of the same size whose first frame says "main window drawn" on the
// standard error, as Mivo's log does), a process's resident memory and a median.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchlaunch {

inline constexpr int width = 1060;
inline constexpr int height = 720;

// The bench program's own "--bare" mode: shows the bare window and runs until it is terminated.
inline int runBare(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.setTitle(QStringLiteral("bare"));
    window.setColor(Qt::white);
    window.resize(width, height);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [] {
        static bool once = false;
        if (!once) {
            once = true;
            std::fprintf(stderr, "main window drawn\n");
            std::fflush(stderr);
        }
    });
    window.show();
    return app.exec();
}

// VmRSS of a process in KiB, or -1.
inline qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Whether the command line asks for the bare window ("--bare").
inline bool asksForBare(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--bare") == 0)
            return true;
    }
    return false;
}

// The value after `name` on the command line, else `fallback`.
inline QString option(const QStringList& args, const char* name, const QString& fallback)
{
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// The middle value (the upper one of an even count); -1 for none.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace benchlaunch
