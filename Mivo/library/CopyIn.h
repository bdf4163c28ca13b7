#pragma once
// Copying a chosen file into a library folder (Media or Pinned) under a new name: the one rule for the store's own
// copies and for those the files' operations make on a worker thread. It touches no record, so it may run on any
// thread.
//
//     const auto copy = CopyIn::copy(QUrl::fromLocalFile(path), store.mediaDirectory());
//     if (const auto* error = std::get_if<QString>(&copy)) ...
#include "base/PrivateFiles.h"
#include "library/Models.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <variant>

namespace CopyIn {

struct CopiedFile {
    QString chosenName; // the chosen file's last path component
    QString storedName; // new upper-case UUID text, ".", the chosen file's extension
    int64_t byteCount = 0;
};

// The chosen file copied into `folder` (regular files only, mode 0600), or the reason it could not be. QFile::copy
// writes into a temporary file beside the destination and renames it once complete, so a failed copy (a full
// disk, a file that went while it was read) leaves nothing behind; the chosen file is never changed.
inline std::variant<CopiedFile, QString> copy(const QUrl& file, const QString& folder)
{
    const QString source = file.isLocalFile() ? file.toLocalFile() : file.path();
    const QFileInfo chosen(source);
    CopiedFile made;
    made.chosenName = chosen.fileName();
    // The chosen file's extension as it was; a name without one ends in ".".
    made.storedName = uuidText(QUuid::createUuid()) + QLatin1Char('.') + chosen.suffix();
    const QString destination = folder + QLatin1Char('/') + made.storedName;
    // A folder, a device or a pipe is refused (a link is followed to what it names).
    if (!chosen.isFile())
        return chosen.exists() ? QStringLiteral("not a regular file") : QStringLiteral("the file is no longer there");
    QFile input(source);
    if (!input.copy(destination))
        return input.errorString();
    // The copy is the library's own, the user's alone (the user's other programs still open it).
    PrivateFiles::narrow(destination);
    const QFileInfo written(destination);
    made.byteCount = written.isFile() ? written.size() : 0;
    return made;
}

} // namespace CopyIn
