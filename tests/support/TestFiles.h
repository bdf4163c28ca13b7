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

// A one-page PDF at `path` whose page is `width` × `height` points, filled grey with the word "Top" in its top-left
// corner, written by hand in a few hundred bytes (so its page may be larger than PDF's own limit, as a hostile file's
// is). Answers `path`; empty when it cannot be written.
inline QString onePagePdf(const QString& path, int width, int height)
{
    const QByteArray stream = "0.5 g 0 0 " + QByteArray::number(width) + ' ' + QByteArray::number(height) +
                              " re f 0 g BT /F1 12 Tf 4 " + QByteArray::number(height - 16) + " Td (Top) Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + ' ' + QByteArray::number(height) +
            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return write(path, pdf);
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
