#include "recordings/VideoCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace VideoCopy {

namespace {

// Whether the two paths name one file (the same device and inode), links and different spellings included.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first {}, second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

std::optional<QString> copy(const QString& source, const QString& destination)
{
    if (sameFile(source, destination))
        return QStringLiteral("the destination is the video itself");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // The temporary file lies beside the destination, so the final step is a rename on one file system.
    QSaveFile out(destination);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    QByteArray block;
    while (!in.atEnd()) {
        block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return in.errorString();
        }
        if (out.write(block) != block.size()) {
            const QString why = out.errorString();
            out.cancelWriting();
            return why;
        }
    }
    if (!out.commit())
        return out.errorString();
    return std::nullopt;
}

} // namespace VideoCopy
