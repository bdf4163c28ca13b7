#include "platform/Trash.h"

#include "base/LogCategories.h"
#include "base/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

Trash* g_sharedTrash = nullptr;

QString infoPathFor(const QString& trashedPath, const QString& name)
{
    // Trash/files/<name>  <->  Trash/info/<name>.trashinfo
    const QDir files = QFileInfo(trashedPath).absoluteDir();
    return QDir(files.absoluteFilePath(QStringLiteral("../info"))).absoluteFilePath(name + QStringLiteral(".trashinfo"));
}

void removeRecord(const QString& infoPath)
{
    if (QFile record(infoPath); record.exists() && !record.remove())
        qCWarning(lcStore).noquote() << QStringLiteral("the Trash record %1 could not be removed (%2)").arg(infoPath, record.errorString());
}

} // namespace

Trash& Trash::shared()
{
    static FreedesktopTrash freedesktop;
    return g_sharedTrash ? *g_sharedTrash : freedesktop;
}

void Trash::setShared(Trash* trash) { g_sharedTrash = trash; }

QString FreedesktopTrash::homeTrash() { return XdgFolders::dataHome() + QStringLiteral("/Trash"); }

Trash::Result FreedesktopTrash::moveToTrash(const QString& path)
{
    // Qt writes the freedesktop layout itself: the file into Trash/files under a free name, its record into
    // Trash/info, on the home Trash or the volume's own.
    QFile file(path);
    Result result;
    if (!file.moveToTrash()) {
        // The caller logs the failure with its own prefix and decides what happens to the file.
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    result.path = file.fileName();
    return result;
}

bool FreedesktopTrash::isTaken(const QString& trashedPath, const QString& name) const
{
    const QString folder = QFileInfo(trashedPath).absolutePath();
    return QFileInfo::exists(folder + QLatin1Char('/') + name) || QFileInfo::exists(infoPathFor(trashedPath, name));
}

Trash::Result FreedesktopTrash::renameInTrash(const QString& trashedPath, const QString& newName)
{
    Result result;
    const QFileInfo old(trashedPath);
    const QString target = old.absolutePath() + QLatin1Char('/') + newName;
    const QString oldInfo = infoPathFor(trashedPath, old.fileName());
    const QString newInfo = infoPathFor(trashedPath, newName);
    if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || isTaken(trashedPath, newName)) {
        result.error = QStringLiteral("the name is taken in the Trash");
        return result;
    }
    // Claim the new record first (created exclusively), then move the file, then drop the old record, so the
    // Trash never holds a file without its record.
    QFile source(oldInfo);
    QByteArray record;
    if (source.open(QIODevice::ReadOnly))
        record = source.readAll();
    else
        qCWarning(lcStore).noquote() << QStringLiteral("the Trash record %1 could not be read (%2); the renamed file gets an empty one")
                                            .arg(oldInfo, source.errorString());
    source.close();
    QFile claim(newInfo);
    if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        result.error = claim.errorString();
        return result;
    }
    claim.write(record);
    claim.close();
    QFile moving(trashedPath);
    if (!moving.rename(target)) {
        result.error = moving.errorString();
        removeRecord(newInfo);
        return result;
    }
    removeRecord(oldInfo);
    result.ok = true;
    result.path = target;
    return result;
}
