#include "platform/DesktopEntry.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace DesktopEntry {
namespace {
// Exec= arguments: a path with reserved characters is double-quoted, with `"`, `` ` ``, `$` and `\` escaped.
QString quoted(const QString& path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needs = false;
    for (QChar c : path)
        needs = needs || reserved.contains(c);
    if (!needs)
        return path;
    QString out = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    // Inside a desktop file's string value a backslash is itself escaped once more.
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return out + QLatin1Char('"');
}

bool writeIfChanged(const QString& path, const QByteArray& data)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == data)
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qCWarning(lcLaunch).noquote() << QStringLiteral("desktop entry: could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    qCInfo(lcLaunch).noquote() << QStringLiteral("desktop entry: wrote %1").arg(path);
    return true;
}
} // namespace

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString text(const Entry& e)
{
    auto oneLine = [](QString s) { return s.replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nExec=%3\nIcon=%4\n"
                          "Terminal=false\nCategories=Office;AudioVideo;\nStartupWMClass=%5\n")
        .arg(oneLine(e.name), oneLine(e.comment), quoted(e.exec), oneLine(e.iconName), oneLine(e.name));
}

bool install(const Entry& entry)
{
    const QString home = dataHome();
    bool ok = writeIfChanged(home + QStringLiteral("/applications/") + entry.id + QStringLiteral(".desktop"), text(entry).toUtf8());
    if (!entry.iconSvg.isEmpty())
        ok = writeIfChanged(home + QStringLiteral("/icons/hicolor/scalable/apps/") + entry.iconName + QStringLiteral(".svg"),
                            entry.iconSvg) && ok;
    return ok;
}

Entry application()
{
    Entry entry;
    entry.id = AppVariant::bundleIdentifier();
    entry.name = AppVariant::name();
    entry.comment = QStringLiteral("Meeting notes, recordings and transcripts on your own computer");
    entry.exec = QCoreApplication::applicationFilePath();
    entry.iconName = QStringLiteral("mivo");
    return entry;
}

} // namespace DesktopEntry
