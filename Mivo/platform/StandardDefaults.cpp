// The build's own user-defaults store, named by its application id.
#include "base/AppVariant.h"
#include "platform/UserDefaults.h"
#include "base/XdgFolders.h"

#include <QDir>

#include <cstdlib>

namespace {
UserDefaults* g_standardOverride = nullptr;
}

UserDefaults& UserDefaults::standard()
{
    if (g_standardOverride)
        return *g_standardOverride;
    static FileUserDefaults* file = [] {
        XdgFolders::ensure(XdgFolders::configHome());
        // The keys the parts of the build declared; the rest of a file (a damaged or hand-made one) is dropped.
        FileUserDefaults::Options options;
        options.keeps = StoredKeys::declared;
        auto* made = new FileUserDefaults(QDir(XdgFolders::configHome()).filePath(AppVariant::bundleIdentifier() + QStringLiteral(".conf")),
                                          std::move(options));
        // The store lives to the end of the process; its writes off the main thread are on disk before the process
        // ends, however it ends well (the event loop's end or exit()).
        std::atexit([] { file->sync(); });
        return made;
    }();
    return *file;
}

void UserDefaults::setStandard(UserDefaults* defaults) { g_standardOverride = defaults; }
