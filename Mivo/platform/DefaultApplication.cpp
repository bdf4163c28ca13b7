#include "platform/DefaultApplication.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace DefaultApplication {

std::optional<App> forFile(const QString& path)
{
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return std::nullopt;
    const QString desktopFile = QString::fromUtf8(query.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!desktopFile.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    const QString entryPath = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFile);
    if (entryPath.isEmpty())
        return std::nullopt;
    QSettings entry(entryPath, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    App app;
    app.id = desktopFile.chopped(8);
    const QString wmClass = entry.value(QStringLiteral("StartupWMClass")).toString().trimmed();
    if (!wmClass.isEmpty())
        app.classes << wmClass.toLower();
    const QString program = QFileInfo(entry.value(QStringLiteral("Exec")).toString().section(QLatin1Char(' '), 0, 0)).fileName();
    if (!program.isEmpty())
        app.classes << program.toLower();
    return app;
}

} // namespace DefaultApplication
