#pragma once
// The built application started by a test in a home of its own: the program next to the test programs in the
// build tree, an environment whose HOME and XDG folders are a fresh temporary folder (offscreen unless asked
// otherwise), and the log file the application writes there.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

struct MivoLaunch {
    static QString binary()
    {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/Mivo"));
    }
    static QString readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Polls a file written by another process (real time: the other process runs on its own clock).
    static bool waitForText(const QString& path, const QString& text, int ms = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!readAll(path).contains(text)) {
            if (clock.elapsed() > ms)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    MivoLaunch()
    {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    }
    [[nodiscard]] QString logText() const { return readAll(log); }

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString log = home.filePath(QStringLiteral("XDG_STATE_HOME/Mivo/Mivo.log"));
};
