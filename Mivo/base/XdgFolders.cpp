#include "base/XdgFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString fromEnv(const char* name, const QString& fallbackBelowHome)
{
    const QByteArray value = qgetenv(name);
    // The base directory specification ignores relative paths.
    if (!value.isEmpty() && value.startsWith('/'))
        return QString::fromLocal8Bit(value);
    return QDir(XdgFolders::home()).filePath(fallbackBelowHome);
}

} // namespace

namespace XdgFolders {

QString home() { return QDir::homePath(); }
QString dataHome() { return fromEnv("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString stateHome() { return fromEnv("XDG_STATE_HOME", QStringLiteral(".local/state")); }
QString configHome() { return fromEnv("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString cacheHome() { return fromEnv("XDG_CACHE_HOME", QStringLiteral(".cache")); }
QString temporary() { return QDir::tempPath(); }

bool ensure(const QString& path) { return QDir().mkpath(path); }

} // namespace XdgFolders
