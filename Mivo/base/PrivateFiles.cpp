#include "base/PrivateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t folderBits = S_IRWXU;
constexpr mode_t fileBits = S_IRUSR | S_IWUSR;

// The entry's narrow mode, applied when its mode differs; a link, a missing entry and a socket or pipe are left.
bool narrowEntry(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISLNK(st.st_mode))
        return true;
    mode_t wanted = 0;
    if (S_ISDIR(st.st_mode))
        wanted = folderBits;
    else if (S_ISREG(st.st_mode))
        wanted = fileBits;
    else
        return true;
    if ((st.st_mode & 07777) == wanted)
        return true;
    if (st.st_uid != ::geteuid())
        return false;
    return ::chmod(path.constData(), wanted) == 0 || errno == ENOENT; // gone meanwhile: nothing left to narrow
}

} // namespace

namespace PrivateFiles {

bool makeFolder(const QString& path, Link link)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Each missing part is made 0700 by mkdir itself, so no moment exists at which it is readable by others.
    QString walked;
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        walked += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(walked);
        // A part that is there may still refuse a mkdir with another reason than EEXIST (a read-only mount, an
        // automounted or network folder): it is walked through when it is a folder.
        struct stat there {};
        if (::mkdir(native.constData(), folderBits) != 0 && errno != EEXIST
            && (::stat(native.constData(), &there) != 0 || !S_ISDIR(there.st_mode)))
            return false;
    }
    const QByteArray native = QFile::encodeName(clean);
    struct stat st {};
    const int found = link == Link::follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    if (found != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 07777) == folderBits || ::chmod(native.constData(), folderBits) == 0;
}

bool narrow(const QString& path) { return narrowEntry(QFile::encodeName(path)); }

bool makeFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, fileBits);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && narrowEntry(native);
}

bool open(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!file.setPermissions(fileMode)) {
        file.cancelWriting();
        return false;
    }
    return true;
}

int narrowTree(const QString& root)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    int failed = narrowEntry(QFile::encodeName(root)) ? 0 : 1;
    // Without FollowSymlinks the walk never enters a linked folder; NoSymLinks keeps links out of the list.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!narrowEntry(QFile::encodeName(it.next())))
            ++failed;
    }
    return failed;
}

} // namespace PrivateFiles
