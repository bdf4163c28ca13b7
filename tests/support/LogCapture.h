#pragma once
#include "base/Log.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Points the log at a file of its own for one test and reads the lines back (stamps removed).
class LogCapture {
public:
    LogCapture()
    {
        Log::setFilePathForTesting(m_dir.filePath(QStringLiteral("test.log")));
        Log::muted = false;
    }
    QStringList messages() const
    {
        Log::flush();
        QFile f(m_dir.filePath(QStringLiteral("test.log")));
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << line.mid(14); // "HH:mm:ss.SSS  "
        return out;
    }
    bool contains(const QString& message) const { return messages().contains(message); }

private:
    QTemporaryDir m_dir;
};
