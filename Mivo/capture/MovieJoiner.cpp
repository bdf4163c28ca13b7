#include "capture/MovieJoiner.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/FfmpegMovieJoin.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace MovieJoiner {

void join(const QString& first, const QStringList& pieces)
{
    const QString folder = QFileInfo(first).absolutePath();
    const QString output = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".mov");
    QStringList movies{first};
    movies += pieces;
    ffmpegJoinMovies(movies, output);
    // One step: the take's file is either the old one or the joined one, never a part of either.
    if (std::rename(QFile::encodeName(output).constData(), QFile::encodeName(first).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(output);
        throw MivoError(QStringLiteral("Couldn't replace the take's file: ") + reason);
    }
}

QStringList joinSegments(const QString& takeFile, QStringList& segments)
{
    QStringList existing;
    for (const QString& piece : segments)
        if (QFileInfo::exists(piece))
            existing << piece;
    segments.clear();
    if (takeFile.isEmpty() || existing.isEmpty())
        return {};
    try {
        join(takeFile, existing);
    } catch (const std::exception& error) {
        qCWarning(lcCapture).noquote() << QStringLiteral("couldn't join the pieces — ") + friendly(error)
                                          + QStringLiteral("; kept them as files");
        return existing;
    }
    // The joined file is complete and in place: only now are the pieces removed.
    for (const QString& piece : existing)
        QFile::remove(piece);
    qCInfo(lcCapture).noquote() << QStringLiteral("joined %1 pieces into one video").arg(existing.size() + 1);
    return {};
}

} // namespace MovieJoiner
