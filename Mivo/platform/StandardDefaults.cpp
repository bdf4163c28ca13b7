// The build's own user-defaults store, named by its application id.
#include "base/AppVariant.h"
#include "platform/UserDefaults.h"
#include "base/XdgFolders.h"

#include <QDir>

namespace {
UserDefaults* g_standardOverride = nullptr;
}

UserDefaults& UserDefaults::standard()
{
    if (g_standardOverride)
        return *g_standardOverride;
    static FileUserDefaults* file = [] {
        XdgFolders::ensure(XdgFolders::configHome());
        return new FileUserDefaults(QDir(XdgFolders::configHome()).filePath(AppVariant::bundleIdentifier() + QStringLiteral(".conf")));
    }();
    return *file;
}

void UserDefaults::setStandard(UserDefaults* defaults) { g_standardOverride = defaults; }
