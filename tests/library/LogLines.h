#pragma once
#include "base/Log.h"

#include <QFile>
#include <QStringList>

// The log lines written since it was made, without their time stamps.
class LogLines {
public:
    LogLines()
    {
        Log::flush();
        m_start = QFile(Log::filePath()).size();
    }

    [[nodiscard]] QStringList lines() const
    {
        Log::flush();
        QFile file(Log::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_start);
        QStringList out;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out.append(line.mid(14)); // "HH:mm:ss.SSS" and two spaces
        return out;
    }

    [[nodiscard]] bool contains(const QString& line) const { return lines().contains(line); }

    // The lines that begin with `prefix`.
    [[nodiscard]] QStringList starting(const QString& prefix) const
    {
        QStringList out;
        for (const QString& l : lines())
            if (l.startsWith(prefix))
                out.append(l);
        return out;
    }

private:
    qint64 m_start = 0;
};
