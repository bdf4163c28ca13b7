#include "platform/UserDefaults.h"

#include "base/LogCategories.h"
#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

// QSettings writes through a save file that, on Qt 6.4, takes its place even when the disk took only part of it, or
// nothing: it says the write went well all the same. Every line of its file ends in a newline, and a whole file
// holds every key.
bool writtenWhole(const QString& file, QStringList keys)
{
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = written.readAll();
    if (keys.isEmpty())
        return true;
    if (!bytes.endsWith('\n'))
        return false;
    QStringList read = QSettings(file, QSettings::IniFormat).allKeys();
    keys.sort();
    read.sort();
    return read == keys;
}

// Where the file at `path` is written: a file linked from elsewhere (a folder of the user's own settings files,
// kept under version control) is written where the link points, so the link stays a link.
QString linkedFile(const QString& path)
{
    QString file = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(file);
        if (!info.isSymLink())
            return file;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        file = target;
    }
    return path;
}

// Writes `values` as the file at `path`: "" when done, else why not (the file is then as it was).
QString writeWhole(const QString& path, const std::map<QString, QVariant>& values)
{
    const QString file = linkedFile(path);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return QStringLiteral("access refused");
    // The lock QSettings takes for the file: another process writing it waits its turn.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(2000))
        return lock.error() == QLockFile::LockFailedError ? QStringLiteral("another program is writing it") : QStringLiteral("access refused");
    QTemporaryFile next(file + QStringLiteral(".XXXXXX"));
    if (!next.open())
        return QStringLiteral("access refused");
    next.close();
    QStringList keys;
    {
        QSettings writer(next.fileName(), QSettings::IniFormat);
        for (const auto& [key, value] : values)
            writer.setValue(key, value);
        keys = writer.allKeys();
        writer.sync();
        if (writer.status() != QSettings::NoError)
            return writer.status() == QSettings::AccessError ? QStringLiteral("access refused") : QStringLiteral("format error");
    }
    if (!writtenWhole(next.fileName(), keys))
        return QStringLiteral("the disk took only part of it");
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(next.fileName()).toStdString(), QFile::encodeName(file).toStdString(), error);
    if (error)
        return QString::fromStdString(error.message());
    next.setAutoRemove(false);
    return QString();
}

} // namespace

FileUserDefaults::FileUserDefaults(const QString& path) : m_path(path)
{
    // The values name the user's accounts and meetings: a file an earlier version left readable by others is
    // narrowed (a new one is written owner-only, as its temporary file was made).
    PrivateFiles::narrow(path);
    const QSettings file(path, QSettings::IniFormat);
    for (const QString& key : file.allKeys())
        m_values[key] = file.value(key);
}

FileUserDefaults::~FileUserDefaults() = default;

QVariant FileUserDefaults::value(const QString& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

bool FileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_values[key] = value;
    return sync();
}

void FileUserDefaults::remove(const QString& key)
{
    m_values.erase(key);
    sync();
}

bool FileUserDefaults::sync()
{
    const QString failure = writeWhole(m_path, m_values);
    if (failure.isEmpty())
        return true;
    qCWarning(lcSettings).noquote() << QStringLiteral("could not save %1 (%2) — it keeps what it held").arg(m_path, failure);
    return false;
}

QVariant MemoryUserDefaults::value(const QString& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

bool MemoryUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_values[key] = value;
    return true;
}

void MemoryUserDefaults::remove(const QString& key) { m_values.erase(key); }
