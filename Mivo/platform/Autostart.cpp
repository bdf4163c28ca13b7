#include "platform/Autostart.h"

#include "base/LogCategories.h"
#include "base/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Autostart {

QString path(const QString& id)
{
    return QDir(XdgFolders::configHome()).filePath(QStringLiteral("autostart/") + id + QStringLiteral(".desktop"));
}

bool enabled(const QString& id)
{
    QFile file(path(id));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

bool setEnabled(const DesktopEntry::Entry& entry, bool on)
{
    const QString file = path(entry.id);
    if (!on) {
        if (!QFile::exists(file) || QFile::remove(file))
            return true;
        qCWarning(lcApp).noquote() << QStringLiteral("login item: could not remove %1").arg(file);
        return false;
    }
    QSaveFile out(file);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !out.open(QIODevice::WriteOnly) ||
        out.write(DesktopEntry::text(entry).toUtf8()) < 0 || !out.commit()) {
        qCWarning(lcApp).noquote() << QStringLiteral("login item: could not write %1").arg(file);
        return false;
    }
    return true;
}

} // namespace Autostart
