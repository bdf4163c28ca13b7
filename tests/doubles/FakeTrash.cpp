/*
 * Files are really moved on disk, into a folder that stands in for the Trash. The resulting path
 * is what the caller passes back to check or change a name there. Failures come back as error text
 * with the file left in place.
 */
#include "doubles/FakeTrash.h"

#include "base/XdgFolders.h"

#include <QFile>
#include <QFileInfo>

Trash::Result FakeTrash::moveToTrash(const QString& path)
{
    Result result;
    if (refuse) {
        result.error = QStringLiteral("The Trash refused the file.");
        return result;
    }
    XdgFolders::ensure(m_folder);
    const QFileInfo info(path);
    QString target = m_folder + QLatin1Char('/') + info.fileName();
    // A second a.txt becomes a.txt.2, a third a.txt.3.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_folder + QLatin1Char('/') + info.fileName() + QLatin1Char('.') + QString::number(n);
    QFile file(path);
    if (!file.rename(target)) {
        result.error = file.errorString();
        return result;
    }
    // Holds the original path, and only after the move succeeded.
    moved.push_back(path);
    result.ok = true;
    result.path = target;
    return result;
}

bool FakeTrash::isTaken(const QString& trashedPath, const QString& name) const
{
    // Looks beside the trashed file itself, not in m_folder.
    return QFileInfo::exists(QFileInfo(trashedPath).absolutePath() + QLatin1Char('/') + name);
}

Trash::Result FakeTrash::renameInTrash(const QString& trashedPath, const QString& newName)
{
    Result result;
    const QString target = QFileInfo(trashedPath).absolutePath() + QLatin1Char('/') + newName;
    // Renaming to the current name also counts as taken, as the file itself is found.
    if (isTaken(trashedPath, newName)) {
        result.error = QStringLiteral("the name is taken in the Trash");
        return result;
    }
    QFile file(trashedPath);
    if (!file.rename(target)) {
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    result.path = target;
    return result;
}
