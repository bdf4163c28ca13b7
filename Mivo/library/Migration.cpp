#include "library/Migration.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"
#include "base/PrivateFiles.h"
#include "preferences/Settings.h"
#include "library/FileMoves.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"
#include "base/XdgFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <mutex>

namespace {

const QString formerName = QStringLiteral("Tolvane");
const QString currentName = QStringLiteral("Mivo");
const QString formerStore = QStringLiteral("Tolvane-v2.store");
const QString currentStore = QStringLiteral("Mivo-v2.store");
const QString formerLog = QStringLiteral("Tolvane.log");
const QString currentLog = QStringLiteral("Mivo.log");
const QStringList storeEndings{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

std::optional<QString> g_notice;

bool exists(const QString& path) { return QFileInfo::exists(path); }

// Moved before anything else so the former lines come first and the new log continues them.
bool moveLog(const QString& logsParent)
{
    const QString former = QDir(QDir(logsParent).filePath(formerName)).filePath(formerLog);
    const QString currentFolder = QDir(logsParent).filePath(currentName);
    const QString current = QDir(currentFolder).filePath(currentLog);
    if (!exists(former) || exists(current))
        return false;
    PrivateFiles::makeFolder(currentFolder);
    return !FileMoves::rename(former, current); // a failure is ignored: the log is not the library
}

int carryPreferences(const QString& file, UserDefaults& defaults)
{
    if (!QFileInfo(file).isFile())
        return 0;
    QSettings former(file, QSettings::IniFormat);
    if (former.status() != QSettings::NoError)
        return 0;
    const QStringList keys = former.allKeys();
    if (keys.isEmpty())
        return 0;
    const QString formerPrefix = formerName.toLower() + QLatin1Char('.');
    const QString currentPrefix = currentName.toLower() + QLatin1Char('.');
    int carried = 0;
    for (const QString& key : keys) {
        const QVariant value = former.value(key);
        if (key.startsWith(formerPrefix)) {
            defaults.setValue(currentPrefix + key.mid(formerPrefix.size()), value);
            ++carried;
        } else if (!defaults.contains(key)) {
            defaults.setValue(key, value);
            ++carried;
        }
    }
    qCInfo(lcMigration).noquote() << QStringLiteral("carried %1 preference(s) over from %2").arg(carried).arg(formerName);
    return carried;
}

// Gives the store files in `folder` their current names; false when one that should move did not.
bool renameStoreFiles(const QString& folder)
{
    bool allMoved = true;
    for (const QString& ending : storeEndings) {
        const QString from = QDir(folder).filePath(formerStore + ending);
        const QString to = QDir(folder).filePath(currentStore + ending);
        if (exists(from) && !exists(to)) {
            if (auto reason = FileMoves::rename(from, to)) {
                qCWarning(lcMigration).noquote() << QStringLiteral("could not rename %1 — %2").arg(formerStore + ending, *reason);
                allMoved = false;
            }
        }
    }
    return allMoved;
}

bool hasFormerStoreFiles(const QString& folder)
{
    for (const QString& ending : storeEndings)
        if (exists(QDir(folder).filePath(formerStore + ending)) && !exists(QDir(folder).filePath(currentStore + ending)))
            return true;
    return false;
}

QString storeProblem(const QString& folder)
{
    return QStringLiteral("Mivo could not rename the store of your %1 library in “%2”; it will try again at the next "
                          "launch.")
        .arg(formerName, folder);
}

[[maybe_unused]] const bool migrationKeysDeclared = StoredKeys::declare({QLatin1String(Migration::doneKey), QLatin1String(Migration::preferencesDoneKey)});
} // namespace

namespace Migration {

Places Places::standard()
{
    Places p;
    p.formerPreferences = QDir(XdgFolders::configHome()).filePath(QStringLiteral("com.tolvane.mac.conf"));
    p.supportParent = XdgFolders::dataHome();
    p.logsParent = XdgFolders::stateHome();
    p.owner = AppVariant::isOwner();
    return p;
}

Outcome run(const Places& places)
{
    Outcome outcome;
    if (places.owner)
        return outcome;
    UserDefaults& defaults = places.defaults ? *places.defaults : UserDefaults::standard();
    if (defaults.value(QLatin1String(doneKey)).toBool())
        return outcome;
    outcome.ran = true;

    outcome.logMoved = moveLog(places.logsParent);

    if (!defaults.value(QLatin1String(preferencesDoneKey)).toBool()) {
        outcome.preferencesCarried = carryPreferences(places.formerPreferences, defaults);
        defaults.setValue(QLatin1String(preferencesDoneKey), true);
    }

    const QString former = QDir(places.supportParent).filePath(formerName);
    const QString current = QDir(places.supportParent).filePath(currentName);
    if (exists(former) && exists(current)) {
        qCInfo(lcMigration).noquote() << QStringLiteral("%1 folder already exists — leaving %2 untouched").arg(currentName, formerName);
        outcome.problem = QStringLiteral("Your %1 library was left in “%2” because a %3 library already exists there; "
                                         "move or merge it by hand to see those meetings in %3.")
                              .arg(formerName, former, currentName);
    } else if (exists(former)) {
        if (auto reason = FileMoves::rename(former, current)) {
            qCWarning(lcMigration).noquote() << QStringLiteral("could not move the data folder — ") + *reason;
            outcome.problem = QStringLiteral("Mivo could not move your %1 library to “%2” (%3); it will try again at "
                                             "the next launch.")
                                  .arg(formerName, current, *reason);
        } else {
            outcome.folderMoved = true;
            if (!renameStoreFiles(current))
                outcome.problem = storeProblem(current);
            qCInfo(lcMigration).noquote() << QStringLiteral("moved the data folder from %1 to %2").arg(formerName, currentName);
        }
    } else if (hasFormerStoreFiles(current) && !renameStoreFiles(current)) {
        // A folder moved at an earlier launch whose store files kept their former names.
        outcome.problem = storeProblem(current);
    }

    if (!outcome.problem) {
        defaults.setValue(QLatin1String(doneKey), true);
        outcome.done = true;
    }
    return outcome;
}

void runOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_notice = run(Places::standard()).problem; });
}

std::optional<QString> pendingNotice() { return g_notice; }

void install()
{
    Settings::setBeforeFirstLoad(&runOnce);
    MeetingStore::beforeOpening = &runOnce;
}

} // namespace Migration
