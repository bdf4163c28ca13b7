#pragma once
// What the launch benches share: the bare Qt Quick window they time Mivo against (the floor any Qt Quick
// application pays on this machine: a window of the same size whose first frame says "main window drawn" on the
// standard error, as Mivo's log does), a process's resident memory, the environment of a home, a median and a percentile.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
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

// The environment of Mivo started in `home` as its user's home (HOME and the XDG folders in it), on the X server.
inline QProcessEnvironment homeEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), home + QLatin1Char('/') + QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// The nearest-rank `share` percentile of `values` (-1 when empty).
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

} // namespace benchlaunch
