#include "platform/Processes.h"

#include <QFile>
#include <QFileInfo>

QString ProcProcessTable::executable(qint64 pid) const
{
    if (pid <= 0)
        return {};
    // The link names the real file even when the process renamed itself; "comm" is the fallback for processes
    // of other users, whose link cannot be read.
    const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target.endsWith(QLatin1String(" (deleted)")) ? target.chopped(10) : target).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

std::optional<qint64> ProcProcessTable::parent(qint64 pid) const
{
    if (pid <= 1)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 ppid = fields[1].toLongLong(&ok);
    if (!ok || ppid <= 0)
        return std::nullopt;
    return ppid;
}
