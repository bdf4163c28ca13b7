/*
 * Gives a stored file a second path that ends in a readable name, for another application to open.
 * `prepare` empties a subfolder named for the resource and links or copies the file into it, under
 * the name `fileName` builds from the user's text and the stored extension. `folder` only works
 * out a path; the folders themselves are made in `prepare`.
 */
#include "files/NamedOpening.h"

#include "base/AppVariant.h"
#include "base/PrivateFiles.h"
#include "base/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace NamedOpening {

namespace {
// Long names are cut well inside the usual 255-byte limit, leaving room for the extension in UTF-8.
constexpr int maxNameLength = 120;
} // namespace

QString fileName(const QString& name, const QString& storedPath)
{
    const QString stored = QFileInfo(storedPath).fileName();
    const QString suffix = QFileInfo(storedPath).suffix();
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            safe += QLatin1Char(' ');
        else
            safe += c;
    }
    // Collapses the spaces put in above and trims both ends; the loop then strips leading dots.
    // With a stored "x.pdf", the name "../a/b" becomes ".. a b", then "a b", and comes back as "a
    // b.pdf".
    safe = safe.simplified();
    while (safe.startsWith(QLatin1Char('.')) || safe.startsWith(QLatin1Char(' ')))
        safe.remove(0, 1);
    // The extension is matched without regard to case and kept as typed: for a stored "x.pdf",
    // "Plan.PDF" stays "Plan.PDF", while "Plan.txt" becomes "Plan.txt.pdf".
    const bool hasSuffix = !suffix.isEmpty() && safe.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive);
    QString base = hasSuffix ? safe.left(safe.size() - suffix.size() - 1) : safe;
    if (base.size() > maxNameLength)
        base = base.left(maxNameLength).trimmed();
    if (base.isEmpty())
        return stored;
    return suffix.isEmpty() ? base : base + QLatin1Char('.') + (hasSuffix ? safe.right(suffix.size()) : suffix);
}

std::optional<QString> prepare(const QString& storedPath, const QString& name, const QString& folder,
                               const QString& resourceId)
{
    // The id names a folder that is removed with its contents below, so an empty id or ".." would
    // aim that removal at `folder` itself or its parent.
    if (!QFileInfo(storedPath).isFile() || resourceId.isEmpty() || resourceId.contains(QLatin1Char('/'))
        || resourceId.startsWith(QLatin1Char('.')))
        return std::nullopt;
    if (!PrivateFiles::makeFolder(folder, PrivateFiles::Link::refuse))
        return std::nullopt;
    // A fresh folder each time: a renamed file leaves no older name behind. A link put in its place is removed
    // itself, never followed.
    const QString own = folder + QLatin1Char('/') + resourceId;
    if (QFileInfo(own).isSymLink() || QFileInfo(own).isFile())
        QFile::remove(own);
    else
        QDir(own).removeRecursively();
    if (!PrivateFiles::makeFolder(own, PrivateFiles::Link::refuse))
        return std::nullopt;
    const QString target = own + QLatin1Char('/') + fileName(name, storedPath);
    // A hard link shares its data with the stored file, so a change written in place shows in
    // both; a copy stands apart.
    if (::link(QFile::encodeName(storedPath).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    if (QFile::copy(storedPath, target))
        return target;
    return std::nullopt;
}

QString folder()
{
    return XdgFolders::cacheHome() + QLatin1Char('/')
           + QString::fromLatin1(AppVariant::isOwner() ? AppVariant::ownerIdentifier : AppVariant::publicIdentifier)
           + QStringLiteral("/Opened");
}

} // namespace NamedOpening
