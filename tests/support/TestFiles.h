#pragma once
// Small file helpers for tests: write a file (making its folders), read one back, and pack an update archive
// the way the release process does.
//
// Thread rule: any thread; each call works on the file system synchronously.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

namespace TestFiles {

// Writes `content` to `path`, making the folders above it. Answers `path`; empty when it cannot be written.
inline QString write(const QString& path, const QByteArray& content = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return {};
    return path;
}

// The bytes of `path`; empty when it cannot be read.
inline QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A .tar.gz at `archive` of an update: VERSION with `version`, the files of `extra` (relative path, content),
// and the list of Mivo's files "mivo-files.txt" naming them all (or `manifest` when given); its contents are
// staged in `staging`. Answers the archive's bytes; empty when tar failed.
inline QByteArray packUpdate(const QString& archive, const QString& staging, const QByteArray& version,
                             const QList<QPair<QString, QByteArray>>& extra = {}, const QByteArray& manifest = {})
{
    if (write(staging + QStringLiteral("/VERSION"), version).isEmpty())
        return {};
    QByteArray names = "VERSION\n";
    for (const auto& [name, content] : extra) {
        if (write(staging + QLatin1Char('/') + name, content).isEmpty())
            return {};
        names += name.toUtf8() + '\n';
    }
    if (write(staging + QStringLiteral("/mivo-files.txt"), manifest.isEmpty() ? names : manifest).isEmpty())
        return {};
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"), staging, QStringLiteral(".")});
    if (!tar.waitForFinished() || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return {};
    return read(archive);
}

} // namespace TestFiles
