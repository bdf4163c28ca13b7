/*
 * Works out folders from where the program lies: its shipped data, and the system places for
 * desktop entries. The functions without a folder argument pass the program's own folder to the
 * "For" versions, which hold the rules. Nothing is cached, so each call looks again.
 */
#include "base/AppFolders.h"

#include "base/XdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppFolders {
namespace {
QString programFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}
} // namespace

// From "/usr/bin" this tries "/usr/share/mivo"; if that is not a folder, the answer is "/usr/bin"
// itself.
QString dataFor(const QString& folder)
{
    const QString installed = QDir::cleanPath(QDir(folder).filePath(QLatin1String(installedDataFolder)));
    return QFileInfo(installed).isDir() ? installed : QDir::cleanPath(folder);
}

QString data() { return dataFor(programFolder()); }

QString dataPath(const QString& name) { return QDir(data()).filePath(name); }

QStringList systemApplicationFoldersFor(const QString& folder, const QString& dataDirs)
{
    QStringList out{QDir::cleanPath(QDir(folder).filePath(QStringLiteral("../share/applications")))};
    const QString userApplications = QDir::cleanPath(XdgFolders::dataHome() + QStringLiteral("/applications"));
    const QString dirs = dataDirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dataDirs;
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(dir))
            continue; // the specification ignores relative entries
        const QString applications = QDir::cleanPath(QDir(dir).filePath(QStringLiteral("applications")));
        // Compares cleaned paths as text: a program in "/usr/bin" already lists
        // "/usr/share/applications", so the default "/usr/share" adds no second copy.
        if (!out.contains(applications) && applications != userApplications)
            out << applications;
    }
    return out;
}

QStringList systemApplicationFolders()
{
    return systemApplicationFoldersFor(programFolder(), qEnvironmentVariable("XDG_DATA_DIRS"));
}

} // namespace AppFolders
