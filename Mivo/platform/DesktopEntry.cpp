#include "platform/DesktopEntry.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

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
// Every line but Exec's as `text` writes them for `entry`: an entry this writer made, for whichever program.
QStringList withoutExec(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QLatin1String("Exec=")); }),
                lines.end());
    return lines;
}

bool writtenHere(const QString& path, const Entry& entry)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return withoutExec(QString::fromUtf8(file.readAll())) == withoutExec(text(entry));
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

QString installedEntry(const QString& id, const QStringList& systemFolders)
{
    for (const QString& folder : systemFolders) {
        const QString path = QDir(folder).filePath(id + QStringLiteral(".desktop"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool install(const Entry& entry, const QStringList& systemFolders)
{
    const QString home = dataHome();
    const QString userEntry = home + QStringLiteral("/applications/") + entry.id + QStringLiteral(".desktop");
    if (const QString installed = installedEntry(entry.id, systemFolders); !installed.isEmpty()) {
        if (writtenHere(userEntry, entry)) {
            if (QFile::remove(userEntry))
                qCInfo(lcLaunch).noquote() << QStringLiteral("desktop entry: %1 is installed; removed the earlier %2")
                                                  .arg(installed, userEntry);
            else
                qCWarning(lcLaunch).noquote() << QStringLiteral("desktop entry: could not remove %1").arg(userEntry);
        }
        return true;
    }
    bool ok = writeIfChanged(userEntry, text(entry).toUtf8());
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
