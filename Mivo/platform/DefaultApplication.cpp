#include "platform/DefaultApplication.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace DefaultApplication {

QString firstLineOf(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(3000)) {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(1000);
        }
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

std::optional<App> forFile(const QString& path)
{
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    const QString desktopFile = firstLineOf(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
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
