#include "library/MeetingStore.h"

#include "base/OutsideText.h"

#include "base/AppVariant.h"
#include "base/DateFormat.h"
#include "base/LogCategories.h"
#include "base/PrivateFiles.h"
#include "base/TimeSource.h"
#include "library/SqlRow.h"
#include "platform/LibrarySystemLog.h"
#include "platform/Trash.h"
#include "base/XdgFolders.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <sqlite3.h>
#include <unordered_set>

using namespace SqlRow;

namespace {

// Schema 1.0.0. Times are whole milliseconds since the Unix epoch (UTC); optional fields are NULL when absent.
// `urlFolded` is the store's own: the link without case or diacritics, so a link search is one exact
// containment test in SQL.
const char* const schemaSQL = R"sql(
CREATE TABLE metadata(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE meeting(
  pk INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  url TEXT NOT NULL DEFAULT '',
  calendarEventID TEXT,
  title TEXT NOT NULL DEFAULT 'Meeting',
  titleLocked INTEGER NOT NULL DEFAULT 0,
  createdAt INTEGER NOT NULL,
  startDate INTEGER,
  endDate INTEGER,
  source TEXT NOT NULL DEFAULT 'panel',
  script TEXT NOT NULL DEFAULT '',
  highlightedPrompts TEXT NOT NULL DEFAULT '[]',
  spansJSON TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  notesSpansJSON TEXT NOT NULL DEFAULT '',
  preparationPrompt TEXT,
  durationSeconds REAL NOT NULL DEFAULT 0,
  videoFilename TEXT,
  audioFilename TEXT,
  transcriptFilename TEXT,
  transcriptLanguage TEXT,
  voicesJSON TEXT,
  speakingJSON TEXT,
  summaryJSON TEXT,
  videoDeletedAt INTEGER,
  resolvedTasksJSON TEXT NOT NULL DEFAULT '',
  urlFolded TEXT NOT NULL DEFAULT '');
CREATE INDEX meeting_created ON meeting(createdAt);
CREATE INDEX meeting_recorded ON meeting(createdAt) WHERE videoFilename IS NOT NULL OR audioFilename IS NOT NULL
  OR transcriptFilename IS NOT NULL OR videoDeletedAt IS NOT NULL;
CREATE TABLE person(
  pk INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT,
  voiceprint BLOB);
CREATE TABLE meeting_person(
  meeting INTEGER NOT NULL REFERENCES meeting(pk) ON DELETE CASCADE,
  person INTEGER NOT NULL REFERENCES person(pk) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  PRIMARY KEY(meeting, person)) WITHOUT ROWID;
CREATE INDEX meeting_person_person ON meeting_person(person);
CREATE TABLE resource(
  pk INTEGER PRIMARY KEY,
  id TEXT NOT NULL,
  kindRaw TEXT NOT NULL DEFAULT 'document',
  name TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  addedAt INTEGER NOT NULL,
  "order" INTEGER NOT NULL DEFAULT 0,
  byteCount INTEGER NOT NULL DEFAULT 0,
  pinID TEXT,
  capturedAt INTEGER,
  meeting INTEGER REFERENCES meeting(pk) ON DELETE CASCADE);
CREATE INDEX resource_meeting ON resource(meeting);
CREATE INDEX resource_pin ON resource(pinID) WHERE pinID IS NOT NULL;
CREATE INDEX resource_captured ON resource(addedAt) WHERE capturedAt IS NOT NULL;
)sql";

// The indexes of the launch's scans. Each repair's index holds only the rows its query picks (its condition is the
// query's, term for term, which is what lets SQLite use it), so a launch finds the few rows that need mending
// without reading every row: a row holds its long texts (script, notes) before the columns these look at, and a
// table scan reads them all. The media names are kept beside one another for the sweep's reading of every name.
// Added to files made before them by addLaunchIndexes; harmless to a build without them (SQLite keeps any index
// up to date, and the schema check reads only the version).
struct LaunchIndex {
    const char* name;
    const char* definition;
};
constexpr LaunchIndex launchIndexes[] = {
    {"meeting_media", "meeting(videoFilename, audioFilename, transcriptFilename)"},
    {"meeting_undurated",
     "meeting(createdAt) WHERE videoFilename IS NOT NULL AND videoFilename <> '' AND NOT (durationSeconds > 0)"},
    {"meeting_unlinked_take", "meeting(createdAt) WHERE calendarEventID IS NULL AND instr(key, '#take') > 0"},
    {"meeting_unnamed_quick", "meeting(createdAt) WHERE calendarEventID IS NULL AND titleLocked = 0 AND "
                              "title = 'Meeting' AND substr(key, 1, 5) IN ('link:', 'call:')"},
    {"meeting_twin", "meeting(startDate, key, url) WHERE instr(key, '#take') = 0 AND url <> '' AND startDate IS NOT NULL"},
    // The media sweep's look-ups of a listed file by name (the video's go through meeting_media).
    {"meeting_audio", "meeting(audioFilename) WHERE audioFilename IS NOT NULL"},
    {"meeting_transcript", "meeting(transcriptFilename) WHERE transcriptFilename IS NOT NULL"},
    {"resource_file", "resource(location) WHERE kindRaw IS NOT 'link'"},
};

QByteArray launchIndexSQL()
{
    QByteArray sql;
    for (const LaunchIndex& index : launchIndexes)
        sql += QByteArray("CREATE INDEX IF NOT EXISTS ") + index.name + " ON " + index.definition + ";\n";
    return sql;
}

// How many of the launch's indexes the file has.
QByteArray launchIndexCountSQL()
{
    QByteArray names;
    for (const LaunchIndex& index : launchIndexes)
        names += QByteArray(names.isEmpty() ? "'" : ", '") + index.name + '\'';
    return "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN (" + names + ")";
}

QString sqliteError(sqlite3* db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }

QString highlightsText(const std::vector<int64_t>& values)
{
    QJsonArray array;
    for (int64_t v : values)
        array.append(static_cast<qint64>(v));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::vector<int64_t> highlightsFrom(const QString& text)
{
    std::vector<int64_t> values;
    if (text.isEmpty() || text == QLatin1String("[]"))
        return values;
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array())
        values.push_back(v.toInteger());
    return values;
}

// Case- and diacritic-insensitive form of a text: canonical decomposition without combining marks, case-folded.
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

// The stored summary (written by the summary queue) decodes and says something: any of overview, key points,
// action items, decisions or next step not empty. A member of the wrong type fails the decoding.
bool summarySaysSomething(const QString& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject summary = document.object();
    for (const char* key : {"overview", "nextStep"}) {
        const QJsonValue v = summary.value(QLatin1String(key));
        if (!v.isString())
            return false;
    }
    for (const char* key : {"keyPoints", "asks", "actionItems", "decisions"}) {
        const QJsonValue v = summary.value(QLatin1String(key));
        if (!v.isArray())
            return false;
    }
    for (const QJsonValue& item : summary.value(QLatin1String("actionItems")).toArray()) {
        const QJsonObject o = item.toObject();
        if (!item.isObject() || !o.value(QLatin1String("task")).isString() || !o.value(QLatin1String("owner")).isString())
            return false;
    }
    return !summary.value(QLatin1String("overview")).toString().isEmpty() ||
           !summary.value(QLatin1String("keyPoints")).toArray().isEmpty() ||
           !summary.value(QLatin1String("actionItems")).toArray().isEmpty() ||
           !summary.value(QLatin1String("decisions")).toArray().isEmpty() ||
           !summary.value(QLatin1String("nextStep")).toString().isEmpty();
}

} // namespace

// --- Opening -------------------------------------------------------------------------------------------------

namespace {
// A media folder of a preview store's own, inside one folder of this process that is made on first use and
// removed when the process ends normally: two preview runs side by side never share (or delete) each other's
// fixture files, one store's sweep never sees another's files, and nothing piles up across runs. The fixed
// shared name only when no folder of the process's own can be made.
bool previewMediaMade = false;

QTemporaryDir& previewMediaRoot()
{
    static QTemporaryDir folder(XdgFolders::temporary() + QStringLiteral("/mivo-preview-media-XXXXXX"));
    previewMediaMade = true;
    return folder;
}

QString previewMediaFolder()
{
    static int stores = 0;
    QTemporaryDir& folder = previewMediaRoot();
    if (!folder.isValid())
        return XdgFolders::temporary() + QStringLiteral("/mivo-preview-media");
    return folder.path() + QStringLiteral("/store-") + QString::number(++stores);
}
} // namespace

void MeetingStore::removePreviewMedia()
{
    // Only a folder that was made: this also runs at the process's exit, where no new folder may be made.
    if (previewMediaMade && previewMediaRoot().isValid())
        previewMediaRoot().remove();
}

MeetingStore::MeetingStore() : MeetingStore(Options{}) {}

MeetingStore::MeetingStore(Options options)
    : m_autosave(options.autosave), m_trash(options.trash), m_busyTimeoutMs(options.busyTimeoutMs)
{
    open(options);
}

MeetingStore::~MeetingStore()
{
    save();
    // The integrity check's own connection goes first: only the last connection to close folds the write-ahead log
    // into the file and removes it, and a log left beside the file would be read with whatever the file holds next.
    if (m_integrity.isValid())
        m_integrity.waitForFinished();
    closeDatabase();
    removePreviewHeld();
}

void MeetingStore::open(const Options& options)
{
    m_opened = true;
    static std::once_flag migrated;
    std::call_once(migrated, [] {
        if (beforeOpening)
            beforeOpening();
    });

    m_supportFolder = options.supportFolder.isEmpty() ? XdgFolders::dataHome() + QLatin1Char('/') + AppVariant::name()
                                                      : options.supportFolder;
    const bool inMemory = options.inMemory || previewMode;
    m_mediaDirectory = previewMode ? previewMediaFolder() : m_supportFolder + QStringLiteral("/Media");
    // The library is the user's alone; a failure shows later, in the operations that write there.
    if (previewMode) {
        XdgFolders::ensure(m_mediaDirectory);
    } else {
        makePrivate();
        // A Media folder that is a link is written into but never narrowed: where it points is not ours to tighten.
        if (!QFileInfo(m_mediaDirectory).isSymLink())
            PrivateFiles::makeFolder(m_mediaDirectory, PrivateFiles::Link::refuse);
    }
    m_preview = previewMode;
    // Made by the first pin (a preview store's beside its media, never in the user's folders).
    m_pinnedDirectory = (previewMode ? m_mediaDirectory : m_supportFolder) + QStringLiteral("/Pinned");

    QString error;
    if (!inMemory) {
        m_storePath = m_supportFolder + QStringLiteral("/Mivo-v2.store");
        PrivateFiles::makeFolder(m_supportFolder);
        // Made owner-only before SQLite opens it: its write-ahead log and shared memory take the file's mode.
        for (const char* suffix : {"", "-wal", "-shm"})
            PrivateFiles::narrow(m_storePath + QLatin1String(suffix));
        PrivateFiles::makeFile(m_storePath);
        if (openDatabase(m_storePath, &error)) {
            // Reading every page takes a quarter of a second in a large library: it runs beside the rest of the
            // launch, and the first statement waits for what it found.
            m_integrity = QtConcurrent::run([path = m_storePath, during = duringIntegrityCheck] { return checkIntegrity(path, during); });
            return;
        }
        fallBackToMemory(error);
        return;
    }
    if (!openDatabase(QStringLiteral(":memory:"), &error))
        qFatal("store: even an in-memory library cannot open (%s)", qPrintable(error));
}

void MeetingStore::makePrivate()
{
    // The folder first, at once: once it is the user's alone nothing below it can be read by others. What an
    // earlier version left readable below it is narrowed beside the launch.
    if (!QFileInfo(m_supportFolder).isDir())
        return;
    PrivateFiles::makeFolder(m_supportFolder);
    (void)QtConcurrent::run([folder = m_supportFolder] {
        if (const int left = PrivateFiles::narrowTree(folder))
            qCWarning(lcStore).noquote() << QStringLiteral("%1 entries of the library could not be made private").arg(left);
    });
}

void MeetingStore::fallBackToMemory(const QString& error)
{
    closeDatabase();
    LibrarySystemLog::write(QStringLiteral("Mivo: persistent store unavailable (") + error + QStringLiteral(") — using memory."));
    qCWarning(lcStore).noquote() << QStringLiteral("COULD NOT OPEN the library (") + error +
                                    QStringLiteral(") — running on an empty in-memory store; media will not be swept");
    m_opened = false;
    m_storePath.clear();
    QString memoryError;
    if (!openDatabase(QStringLiteral(":memory:"), &memoryError))
        qFatal("store: even an in-memory library cannot open (%s)", qPrintable(memoryError));
}

void MeetingStore::awaitIntegrity()
{
    if (!m_integrity.isValid())
        return;
    // Taken out first: the fall-back below runs statements of its own.
    const QFuture<QString> integrity = std::exchange(m_integrity, QFuture<QString>());
    const QString damage = integrity.result();
    if (damage.isEmpty())
        return;
    // Nothing was read from the file before the verdict: no record handed out comes from a damaged page.
    fallBackToMemory(damage);
}

bool MeetingStore::opened() const
{
    const_cast<MeetingStore*>(this)->awaitIntegrity();
    return m_opened;
}

bool MeetingStore::openDatabase(const QString& path, QString* error)
{
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        *error = sqliteError(m_db);
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    // WAL with normal syncing: a commit is atomic and survives a crash of the program; a power cut may lose the
    // last commits but never corrupts the file.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        if (sqlite3_exec(m_db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            *error = sqliteError(m_db);
            return false;
        }
    }
    return createSchema(error);
}

// A damaged page would read as the end of a table, and the launch passes would act on the rows before it. The
// check only reads, on a read-only connection, so a damaged file is left exactly as it was found.
QString MeetingStore::checkIntegrity(const QString& path, const std::function<void()>& during)
{
    sqlite3* db = nullptr;
    QString damage;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        damage = sqliteError(db);
        sqlite3_close(db);
        return damage.isEmpty() ? QStringLiteral("the library file cannot be read") : damage;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) != SQLITE_OK) {
        damage = sqliteError(db);
    } else {
        if (during)
            during();
        const int rc = sqlite3_step(st);
        const QString verdict = rc == SQLITE_ROW ? text(st, 0) : sqliteError(db);
        const int code = sqlite3_errcode(db) & 0xff;
        // The check reports a page the disk would not hand over ("unable to get the page. error code=266") as it
        // reports a damaged one; an I/O error is the disk's, and the file may be whole.
        static const QRegularExpression pageError(QStringLiteral("unable to get the page\\. error code=(\\d+)"));
        const QRegularExpressionMatch unread = pageError.match(verdict);
        const bool readFailed = unread.hasMatch() && (unread.captured(1).toInt() & 0xff) == SQLITE_IOERR;
        if (rc != SQLITE_ROW || verdict != QLatin1String("ok"))
            damage = readFailed ? QStringLiteral("the library file could not be read: ") + verdict
                     : rc == SQLITE_ROW || code == SQLITE_CORRUPT ? QStringLiteral("the library file is damaged: ") + verdict
                                                                  : verdict;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return damage;
}

bool MeetingStore::createSchema(QString* error)
{
    // An existing file must be a library of this schema; anything else is left untouched.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr) != SQLITE_OK) {
        *error = sqliteError(m_db);
        return false;
    }
    if (sqlite3_step(st) != SQLITE_ROW) {
        *error = sqliteError(m_db);
        sqlite3_finalize(st);
        return false;
    }
    const int64_t objects = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (objects > 0) {
        if (sqlite3_prepare_v2(m_db, "SELECT value FROM metadata WHERE name='schemaVersion'", -1, &st, nullptr) != SQLITE_OK) {
            *error = QStringLiteral("the file is not a Mivo library");
            return false;
        }
        QString version;
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            version = text(st, 0);
        else if (rc != SQLITE_DONE)
            *error = sqliteError(m_db);
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return false;
        if (version != schemaVersion) {
            *error = QStringLiteral("the library's schema version %1 is not %2").arg(version.isEmpty() ? QStringLiteral("(none)") : version, schemaVersion);
            return false;
        }
        return true;
    }
    char* message = nullptr;
    const QByteArray script = QByteArray("BEGIN;") + schemaSQL + launchIndexSQL() +
                              "INSERT INTO metadata(name, value) VALUES('schemaVersion', '1.0.0');PRAGMA user_version=1;COMMIT;";
    if (sqlite3_exec(m_db, script.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        *error = QString::fromUtf8(message ? message : "schema failed");
        sqlite3_free(message);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

void MeetingStore::closeDatabase()
{
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_inTransaction = false;
}

sqlite3_stmt* MeetingStore::prepared(const char* sql)
{
    awaitIntegrity();
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) {
        sqlite3_reset(found->second);
        sqlite3_clear_bindings(found->second);
        return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        qCWarning(lcStore).noquote() << QStringLiteral("query failed (") + sqliteError(m_db) + QLatin1Char(')');
        return nullptr;
    }
    m_statements.emplace(sql, statement);
    return statement;
}

bool MeetingStore::exec(const char* sql)
{
    awaitIntegrity();
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool MeetingStore::beginWrite()
{
    if (m_inTransaction)
        return true;
    if (!exec("BEGIN IMMEDIATE")) {
        m_writeError = sqliteError(m_db);
        m_writeBlocked = true;
        qCWarning(lcStore).noquote() << QStringLiteral("could not start a change (") + m_writeError + QLatin1Char(')');
        return false;
    }
    m_writeBlocked = false;
    m_inTransaction = true;
    // After a rolled-back save the rows it took out of the file go back first: a change made now may name them
    // (a person added to a meeting made before), and a new row must not take one of their numbers.
    if (m_replayLinks)
        flush();
    return true;
}

bool MeetingStore::addLaunchIndexes()
{
    static const QByteArray countSQL = launchIndexCountSQL();
    sqlite3_stmt* st = prepared(countSQL.constData());
    if (!st)
        return false;
    const int present = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_reset(st);
    if (present == int(std::size(launchIndexes)))
        return true;
    // A file that cannot be written (locked, read-only) keeps answering by table scans.
    if (present < 0 || !maintenanceMayRun())
        return false;
    // The pending rows go first, in their own commit: an index that fails (a full disk) takes nothing with it.
    if (!save())
        return false;
    QElapsedTimer clock;
    clock.start();
    const QByteArray script = QByteArray("BEGIN IMMEDIATE;") + launchIndexSQL() + "COMMIT;";
    char* message = nullptr;
    if (sqlite3_exec(m_db, script.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        qCWarning(lcStore).noquote() << QStringLiteral("could not index the launch's scans (") +
                                            QString::fromUtf8(message ? message : "unknown error") + QLatin1Char(')');
        sqlite3_free(message);
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    qCInfo(lcStore).noquote() << QStringLiteral("indexed the launch's scans in %1 ms").arg(clock.elapsed());
    return true;
}

bool MeetingStore::maintenanceMayRun()
{
    if (m_maintenance == Maintenance::unknown) {
        const bool wasOpen = m_inTransaction;
        if (beginWrite()) {
            m_maintenance = Maintenance::allowed;
            // Nothing was pending: end the probe so the store does not look changed.
            if (!wasOpen && !hasPendingRows() && exec("COMMIT"))
                m_inTransaction = false;
        } else {
            m_maintenance = Maintenance::skipped;
            qCWarning(lcStore).noquote() << QStringLiteral("library maintenance skipped for this launch — the library cannot be written (") +
                                                m_writeError + QLatin1Char(')');
        }
    }
    return m_maintenance == Maintenance::allowed;
}

void MeetingStore::fetchFailed(sqlite3_stmt* statement)
{
    ++m_failedFetches;
    const char* sql = sqlite3_sql(statement);
    qCWarning(lcStore).noquote() << QStringLiteral("fetch failed (") + sqliteError(m_db) + QStringLiteral(") in ") +
                                        QString::fromUtf8(sql ? sql : "").left(60);
}

// --- Saving --------------------------------------------------------------------------------------------------

void MeetingStore::scheduleRetry()
{
    if (!m_autosave || m_retryQueued)
        return;
    m_retryQueued = true;
    QPointer<MeetingStore> self(this);
    TimeSource::shared().schedule(saveRetryMs, [self] {
        if (!self)
            return;
        self->m_retryQueued = false;
        if (self->hasChanges())
            self->save();
    });
}

void MeetingStore::scheduleAutosave()
{
    if (!m_autosave || m_autosaveQueued)
        return;
    m_autosaveQueued = true;
    QPointer<MeetingStore> self(this);
    TimeSource::shared().schedule(0, [self] {
        if (!self)
            return;
        self->m_autosaveQueued = false;
        self->save();
    });
}

void MeetingStore::flush()
{
    if (m_dirtyMeetings.empty() && m_dirtyPeople.empty() && m_dirtyResources.empty() && !m_replayLinks)
        return;
    // After a change could not start, only a save (or an explicit change) tries again: a lookup does not wait
    // out the busy timeout on the main thread once more, and reads what the file holds.
    if ((m_writeBlocked && !m_inTransaction) || !beginWrite())
        return;
    // Writing a row can fail (a key changed to one already stored); the row is then left dirty for the next
    // save, and the others are written all the same.
    auto writeAll = [this](auto& list) {
        auto pending = std::move(list);
        list.clear();
        for (auto* record : pending) {
            record->m_dirty = false;
            writeRow(record);
            if (record->m_dirty)
                list.push_back(record);
        }
    };
    writeAll(m_dirtyMeetings);
    writeAll(m_dirtyPeople);
    writeAll(m_dirtyResources);
    if (m_replayLinks) {
        m_replayLinks = false;
        replayAfterRollback();
    }
}

void MeetingStore::replayAfterRollback()
{
    // The rows are back (written above); make the links of every meeting whose people are in memory those people
    // (the file has the links of the last commit: one taken off since is there again, one added is missing), and
    // repeat the deletions not yet saved.
    sqlite3_stmt* unlink = prepared("DELETE FROM meeting_person WHERE meeting=?1 AND person NOT IN (SELECT value FROM json_each(?2))");
    sqlite3_stmt* link = prepared("INSERT OR IGNORE INTO meeting_person(meeting, person, position) VALUES(?1, ?2, ?3)");
    for (auto& [pk, meeting] : m_meetings) {
        if (!link || !unlink || !meeting->m_people) {
            m_replayLinks = m_replayLinks || !link || !unlink;
            continue;
        }
        QByteArray kept = "[";
        for (const Person* person : *meeting->m_people)
            kept += QByteArray::number(qlonglong(person->m_pk)) + ',';
        if (kept.size() > 1)
            kept.chop(1);
        kept += ']';
        sqlite3_reset(unlink);
        sqlite3_bind_int64(unlink, 1, pk);
        sqlite3_bind_text(unlink, 2, kept.constData(), int(kept.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(unlink) != SQLITE_DONE)
            m_replayLinks = true;
        int64_t position = 0;
        for (Person* person : *meeting->m_people) {
            sqlite3_reset(link);
            sqlite3_bind_int64(link, 1, pk);
            sqlite3_bind_int64(link, 2, person->m_pk);
            sqlite3_bind_int64(link, 3, position++);
            if (sqlite3_step(link) != SQLITE_DONE)
                m_replayLinks = true;
        }
    }
    auto repeat = [this](const char* sql, int64_t pk) {
        sqlite3_stmt* st = prepared(sql);
        if (!st) {
            m_replayLinks = true;
            return;
        }
        sqlite3_bind_int64(st, 1, pk);
        if (sqlite3_step(st) != SQLITE_DONE)
            m_replayLinks = true;
    };
    for (std::size_t i = m_savedDeletions.meetings; i < m_deletedMeetings.size(); ++i)
        repeat("DELETE FROM meeting WHERE pk=?", m_deletedMeetings[i]->m_pk);
    for (std::size_t i = m_savedDeletions.people; i < m_deletedPeople.size(); ++i)
        repeat("DELETE FROM person WHERE pk=?", m_deletedPeople[i]->m_pk);
    for (std::size_t i = m_savedDeletions.resources; i < m_deletedResources.size(); ++i)
        repeat("DELETE FROM resource WHERE pk=?", m_deletedResources[i]->m_pk);
    // Every statement above may be repeated: what failed is written again by the next save.
    if (m_replayLinks)
        qCWarning(lcStore).noquote() << QStringLiteral("could not write back every link and deletion (") + sqliteError(m_db) +
                                            QStringLiteral("); the next save tries again");
}

int64_t MeetingStore::clearOfHeld(const char* table, int64_t pk, int64_t floor)
{
    if (pk > floor)
        return pk;
    // A record in memory holds this number (its row went with a rolled-back save and is written again by the next
    // one): the new row moves above every number in memory and in the file. Nothing refers to it yet.
    const QByteArray highest = QByteArray("SELECT max(pk) FROM ") + table;
    const QByteArray move = QByteArray("UPDATE ") + table + " SET pk=?1 WHERE pk=?2";
    sqlite3_stmt* st = nullptr;
    int64_t to = floor;
    if (sqlite3_prepare_v2(m_db, highest.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        to = std::max<int64_t>(to, sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    ++to;
    st = nullptr;
    bool moved = sqlite3_prepare_v2(m_db, move.constData(), -1, &st, nullptr) == SQLITE_OK;
    if (moved) {
        sqlite3_bind_int64(st, 1, to);
        sqlite3_bind_int64(st, 2, pk);
        moved = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(m_db) == 1;
    }
    sqlite3_finalize(st);
    if (moved)
        return to;
    // The row stays where it is only if nothing else can have it: otherwise it is taken out again and the record
    // is not stored.
    qCWarning(lcStore).noquote() << QStringLiteral("could not number a new row of %1 (").arg(QLatin1String(table)) + sqliteError(m_db) + QLatin1Char(')');
    const QByteArray remove = QByteArray("DELETE FROM ") + table + " WHERE pk=?1";
    if (sqlite3_prepare_v2(m_db, remove.constData(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, pk);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return 0;
}

bool MeetingStore::save()
{
    m_writeBlocked = false; // a save always tries again
    flush();
    if (!m_inTransaction) {
        if (!hasPendingRows())
            return true;
        // The change could not even start (another process holds the file): everything stays pending and the
        // save is tried again a little later.
        LibrarySystemLog::write(QStringLiteral("Mivo: save failed — ") + m_writeError);
        scheduleRetry();
        return false;
    }
    if (!exec("COMMIT")) {
        LibrarySystemLog::write(QStringLiteral("Mivo: save failed — ") + sqliteError(m_db));
        if (sqlite3_get_autocommit(m_db)) {
            // The engine rolled the change back (disk full, I/O error): write every record again at the next
            // save, and the deletions too, so nothing that is in memory is lost.
            m_inTransaction = false;
            const auto highest = [](const auto& held, const auto& deleted, int64_t floor) {
                for (const auto& [pk, record] : held)
                    floor = std::max(floor, pk);
                for (const auto& record : deleted)
                    floor = std::max(floor, record->m_pk);
                return floor;
            };
            m_rowFloors = {highest(m_meetings, m_deletedMeetings, m_rowFloors.meetings),
                           highest(m_people, m_deletedPeople, m_rowFloors.people),
                           highest(m_resources, m_deletedResources, m_rowFloors.resources)};
            // No record changed: nothing is announced, and the save is tried again a little later, not on the
            // next turn (the disk that just filled is full still).
            const auto unsaved = [](auto& held, auto& dirty) {
                for (auto& [pk, record] : held)
                    if (!std::exchange(record->m_dirty, true))
                        dirty.push_back(record.get());
            };
            unsaved(m_meetings, m_dirtyMeetings);
            unsaved(m_people, m_dirtyPeople);
            unsaved(m_resources, m_dirtyResources);
            m_replayLinks = true;
        }
        scheduleRetry();
        return false;
    }
    m_inTransaction = false;
    if (!m_replayLinks)
        m_savedDeletions = {m_deletedMeetings.size(), m_deletedPeople.size(), m_deletedResources.size()};
    emit saved();
    // A row that could not be written (a key changed to one already stored) stays pending.
    return !hasChanges();
}

void MeetingStore::touched(Meeting* meeting)
{
    if (!meeting->m_dirty) {
        meeting->m_dirty = true;
        m_dirtyMeetings.push_back(meeting);
    }
    scheduleAutosave();
    emit meetingChanged(meeting);
}

void MeetingStore::touched(Person* person)
{
    if (!person->m_dirty) {
        person->m_dirty = true;
        m_dirtyPeople.push_back(person);
    }
    scheduleAutosave();
    emit personChanged(person);
}

void MeetingStore::touched(Resource* resource)
{
    if (!resource->m_dirty) {
        resource->m_dirty = true;
        m_dirtyResources.push_back(resource);
    }
    scheduleAutosave();
    emit resourceChanged(resource);
}

void MeetingStore::writeRow(Meeting* m)
{
    // A record read without its long texts never changed them (their setters read them first): only the short
    // fields are written, so the stored texts stay as they are. The numbered parameters are the same in both
    // statements; the light one leaves the texts' numbers unused.
    sqlite3_stmt* st = m->m_whole
                           ? prepared("INSERT INTO meeting(" MEETING_COLUMNS ",urlFolded) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,"
                                      "?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,?24,?25,?26,?27) ON CONFLICT(pk) DO UPDATE SET "
                                      "key=?2,url=?3,calendarEventID=?4,title=?5,titleLocked=?6,createdAt=?7,startDate=?8,"
                                      "endDate=?9,source=?10,script=?11,highlightedPrompts=?12,spansJSON=?13,notes=?14,"
                                      "notesSpansJSON=?15,preparationPrompt=?16,durationSeconds=?17,videoFilename=?18,"
                                      "audioFilename=?19,transcriptFilename=?20,transcriptLanguage=?21,voicesJSON=?22,"
                                      "speakingJSON=?23,summaryJSON=?24,videoDeletedAt=?25,resolvedTasksJSON=?26,urlFolded=?27")
                           : prepared("UPDATE meeting SET key=?2,url=?3,calendarEventID=?4,title=?5,titleLocked=?6,createdAt=?7,"
                                      "startDate=?8,endDate=?9,source=?10,durationSeconds=?17,videoFilename=?18,audioFilename=?19,"
                                      "transcriptFilename=?20,transcriptLanguage=?21,videoDeletedAt=?25,urlFolded=?27 "
                                      "WHERE pk=?1");
    if (!st) {
        m->m_dirty = true;
        return;
    }
    if (m->m_pk)
        sqlite3_bind_int64(st, 1, m->m_pk);
    bindValue(st, 2, m->m_key);
    bindValue(st, 3, m->m_url);
    bindValue(st, 4, m->m_calendarEventID);
    bindValue(st, 5, m->m_title);
    sqlite3_bind_int(st, 6, m->m_titleLocked ? 1 : 0);
    bindValue(st, 7, m->m_createdAt);
    bindValue(st, 8, m->m_startDate);
    bindValue(st, 9, m->m_endDate);
    bindValue(st, 10, m->m_source);
    bindValue(st, 11, m->heldTexts().script);
    bindValue(st, 12, highlightsText(m->heldTexts().highlightedPrompts));
    bindValue(st, 13, m->heldTexts().spansJSON);
    bindValue(st, 14, m->heldTexts().notes);
    bindValue(st, 15, m->heldTexts().notesSpansJSON);
    bindValue(st, 16, m->heldTexts().preparationPrompt);
    sqlite3_bind_double(st, 17, m->m_durationSeconds);
    bindValue(st, 18, m->m_videoFilename);
    bindValue(st, 19, m->m_audioFilename);
    bindValue(st, 20, m->m_transcriptFilename);
    bindValue(st, 21, m->m_transcriptLanguage);
    bindValue(st, 22, m->heldTexts().voicesJSON);
    bindValue(st, 23, m->heldTexts().speakingJSON);
    bindValue(st, 24, m->heldTexts().summaryJSON);
    bindValue(st, 25, m->m_videoDeletedAt);
    bindValue(st, 26, m->heldTexts().resolvedTasksJSON);
    bindValue(st, 27, folded(m->m_url));
    if (sqlite3_step(st) != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << QStringLiteral("could not write meeting ") + m->m_key + QStringLiteral(" (") + sqliteError(m_db) + QLatin1Char(')');
        m->m_dirty = true;
        return;
    }
    if (!m->m_pk)
        m->m_pk = clearOfHeld("meeting", sqlite3_last_insert_rowid(m_db), m_rowFloors.meetings);
}

void MeetingStore::writeRow(Person* p)
{
    sqlite3_stmt* st = prepared("INSERT INTO person(" PERSON_COLUMNS ") VALUES(?1,?2,?3,?4) ON CONFLICT(pk) DO UPDATE "
                                "SET email=?2,name=?3,voiceprint=?4");
    if (!st) {
        p->m_dirty = true;
        return;
    }
    if (p->m_pk)
        sqlite3_bind_int64(st, 1, p->m_pk);
    bindValue(st, 2, p->m_email);
    bindValue(st, 3, p->m_name);
    if (p->m_voiceprint)
        sqlite3_bind_blob64(st, 4, p->m_voiceprint->constData(), static_cast<sqlite3_uint64>(p->m_voiceprint->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << QStringLiteral("could not write a person (") + sqliteError(m_db) + QLatin1Char(')');
        p->m_dirty = true;
        return;
    }
    if (!p->m_pk)
        p->m_pk = clearOfHeld("person", sqlite3_last_insert_rowid(m_db), m_rowFloors.people);
}

void MeetingStore::writeRow(Resource* r)
{
    sqlite3_stmt* st = prepared("INSERT INTO resource(" RESOURCE_COLUMNS ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11) "
                                "ON CONFLICT(pk) DO UPDATE SET id=?2,kindRaw=?3,name=?4,location=?5,addedAt=?6,"
                                "\"order\"=?7,byteCount=?8,pinID=?9,capturedAt=?10,meeting=?11");
    if (!st) {
        r->m_dirty = true;
        return;
    }
    if (r->m_pk)
        sqlite3_bind_int64(st, 1, r->m_pk);
    bindValue(st, 2, uuidText(r->m_id));
    bindValue(st, 3, r->m_kindRaw);
    bindValue(st, 4, r->m_name);
    bindValue(st, 5, r->m_location);
    bindValue(st, 6, r->m_addedAt);
    sqlite3_bind_int64(st, 7, r->m_order);
    sqlite3_bind_int64(st, 8, r->m_byteCount);
    bindValue(st, 9, r->m_pinID);
    bindValue(st, 10, r->m_capturedAt);
    if (r->m_meetingPk)
        sqlite3_bind_int64(st, 11, r->m_meetingPk);
    if (sqlite3_step(st) != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << QStringLiteral("could not write a resource (") + sqliteError(m_db) + QLatin1Char(')');
        r->m_dirty = true;
        return;
    }
    if (!r->m_pk)
        r->m_pk = clearOfHeld("resource", sqlite3_last_insert_rowid(m_db), m_rowFloors.resources);
}

// --- Rows to records -----------------------------------------------------------------------------------------

Meeting* MeetingStore::meetingFromRow(sqlite3_stmt* st)
{
    const int64_t pk = sqlite3_column_int64(st, 0);
    auto found = m_meetings.find(pk);
    if (found != m_meetings.end()) {
        // A record read without its texts takes them from this row (they have no change of their own).
        if (!found->second->m_whole)
            textsFromRow(found->second.get(), st, {10, 11, 12, 13, 14, 15, 21, 22, 25, 23});
        return found->second.get();
    }
    Meeting* m = newMeetingFromRow(st, {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 24, 23});
    textsFromRow(m, st, {10, 11, 12, 13, 14, 15, 21, 22, 25, 23});
    return m;
}

Meeting* MeetingStore::lightMeetingFromRow(sqlite3_stmt* st)
{
    auto found = m_meetings.find(sqlite3_column_int64(st, 0));
    if (found != m_meetings.end())
        return found->second.get();
    return newMeetingFromRow(st, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
}

// A new record of the row's pk (column 0) with its short fields from the columns `at` names, in the order of
// MEETING_LIGHT_COLUMNS after pk; its texts are still to be read.
Meeting* MeetingStore::newMeetingFromRow(sqlite3_stmt* st, const std::array<int, 16>& at)
{
    const int64_t pk = sqlite3_column_int64(st, 0);
    std::unique_ptr<Meeting> m(new Meeting());
    m->m_store = this;
    m->m_pk = pk;
    m->m_whole = false;
    m->m_key = text(st, at[0]);
    m->m_url = text(st, at[1]);
    m->m_calendarEventID = optionalText(st, at[2]);
    m->m_title = OutsideText::withoutOverrides(text(st, at[3])); // a row written before titles were cleaned
    m->m_titleLocked = sqlite3_column_int(st, at[4]) != 0;
    m->m_createdAt = time(st, at[5]).value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    m->m_startDate = time(st, at[6]);
    m->m_endDate = time(st, at[7]);
    m->m_source = text(st, at[8]);
    m->m_durationSeconds = sqlite3_column_double(st, at[9]);
    m->m_videoFilename = optionalText(st, at[10]);
    m->m_audioFilename = optionalText(st, at[11]);
    m->m_transcriptFilename = optionalText(st, at[12]);
    m->m_transcriptLanguage = optionalText(st, at[13]);
    m->m_videoDeletedAt = time(st, at[14]);
    m->m_hasSummary = sqlite3_column_type(st, at[15]) != SQLITE_NULL;
    Meeting* raw = m.get();
    m_meetings.emplace(pk, std::move(m));
    return raw;
}

// The long texts from the columns `at` names, in MEETING_TEXT_COLUMNS order.
void MeetingStore::textsFromRow(Meeting* m, sqlite3_stmt* st, const std::array<int, 10>& at)
{
    Meeting::Texts texts;
    texts.script = text(st, at[0]);
    texts.highlightedPrompts = highlightsFrom(text(st, at[1]));
    texts.spansJSON = text(st, at[2]);
    texts.notes = text(st, at[3]);
    texts.notesSpansJSON = text(st, at[4]);
    texts.preparationPrompt = optionalText(st, at[5]);
    texts.voicesJSON = optionalText(st, at[6]);
    texts.speakingJSON = optionalText(st, at[7]);
    texts.resolvedTasksJSON = text(st, at[8]);
    texts.summaryJSON = optionalText(st, at[9]);
    m->holdTexts(std::move(texts));
    m->m_whole = true;
}

bool MeetingStore::readTexts(Meeting* m)
{
    if (m->m_whole)
        return true;
    // No flush first: the texts of a record read without them have no change to write.
    sqlite3_stmt* st = prepared("SELECT " MEETING_TEXT_COLUMNS " FROM meeting WHERE pk=?");
    if (!st)
        return false;
    sqlite3_bind_int64(st, 1, m->m_pk);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        textsFromRow(m, st, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        ++m_textReads;
    } else {
        ++m_failedFetches;
        qCWarning(lcStore).noquote() << QStringLiteral("could not read the texts of meeting ") + m->m_key + QStringLiteral(" (") +
                                            (rc == SQLITE_DONE ? QStringLiteral("its row is gone") : sqliteError(m_db)) + QLatin1Char(')');
    }
    sqlite3_reset(st);
    return m->m_whole;
}

Person* MeetingStore::personFromRow(sqlite3_stmt* st)
{
    const int64_t pk = sqlite3_column_int64(st, 0);
    auto found = m_people.find(pk);
    if (found != m_people.end())
        return found->second.get();
    std::unique_ptr<Person> p(new Person());
    p->m_store = this;
    p->m_pk = pk;
    p->m_email = text(st, 1);
    p->m_name = optionalText(st, 2);
    if (p->m_name)
        p->m_name = OutsideText::withoutOverrides(*p->m_name);
    if (sqlite3_column_type(st, 3) != SQLITE_NULL)
        p->m_voiceprint = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 3)), sqlite3_column_bytes(st, 3));
    Person* raw = p.get();
    m_people.emplace(pk, std::move(p));
    return raw;
}

Resource* MeetingStore::resourceFromRow(sqlite3_stmt* st)
{
    const int64_t pk = sqlite3_column_int64(st, 0);
    auto found = m_resources.find(pk);
    if (found != m_resources.end())
        return found->second.get();
    std::unique_ptr<Resource> r(new Resource());
    r->m_store = this;
    r->m_pk = pk;
    r->m_id = QUuid::fromString(text(st, 1));
    r->m_kindRaw = text(st, 2);
    r->m_name = OutsideText::withoutOverrides(text(st, 3));
    r->m_location = text(st, 4);
    r->m_addedAt = time(st, 5).value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    r->m_order = sqlite3_column_int64(st, 6);
    r->m_byteCount = sqlite3_column_int64(st, 7);
    r->m_pinID = optionalText(st, 8);
    r->m_capturedAt = time(st, 9);
    r->m_meetingPk = sqlite3_column_int64(st, 10);
    Resource* raw = r.get();
    m_resources.emplace(pk, std::move(r));
    return raw;
}

namespace {

void bindAll(sqlite3_stmt* st, const std::vector<QVariant>& binds)
{
    for (std::size_t i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds[i];
        const int index = static_cast<int>(i) + 1;
        if (v.typeId() == QMetaType::QString)
            bindValue(st, index, v.toString());
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            sqlite3_bind_int64(st, index, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(st, index, v.toDouble());
        else
            sqlite3_bind_null(st, index);
    }
}

} // namespace

template <typename Read>
auto MeetingStore::rowsOf(const char* sql, const std::vector<QVariant>& binds, Read read)
    -> std::vector<std::invoke_result_t<Read&, sqlite3_stmt*>>
{
    flush(); // lookups see the changes not yet saved
    std::vector<std::invoke_result_t<Read&, sqlite3_stmt*>> result;
    sqlite3_stmt* st = prepared(sql);
    if (!st) {
        ++m_failedFetches; // logged by prepared(); nothing was read, which is not the same as nothing there
        return result;
    }
    bindAll(st, binds);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        result.push_back(read(st));
    if (rc != SQLITE_DONE)
        fetchFailed(st);
    sqlite3_reset(st);
    return result;
}

std::vector<Meeting*> MeetingStore::meetingsOf(const char* sql, const std::vector<QVariant>& binds)
{
    return rowsOf(sql, binds, [this](sqlite3_stmt* st) { return meetingFromRow(st); });
}

std::vector<Person*> MeetingStore::peopleOf(const char* sql, const std::vector<QVariant>& binds)
{
    return rowsOf(sql, binds, [this](sqlite3_stmt* st) { return personFromRow(st); });
}

std::vector<Resource*> MeetingStore::resourcesOf(const char* sql, const std::vector<QVariant>& binds)
{
    return rowsOf(sql, binds, [this](sqlite3_stmt* st) { return resourceFromRow(st); });
}

Meeting* MeetingStore::meetingByPK(int64_t pk)
{
    auto found = m_meetings.find(pk);
    if (found != m_meetings.end())
        return found->second.get();
    const auto list = meetingsOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE pk=?", {QVariant::fromValue<qlonglong>(pk)});
    return list.empty() ? nullptr : list.front();
}

// --- Relations -----------------------------------------------------------------------------------------------

// A relation list is kept only when its fetch read to the end; a partial one is handed out once and read
// again next time.
template <typename Record>
std::vector<Record*> MeetingStore::related(std::optional<std::vector<Record*>>& cache, std::vector<Record*> list,
                                           int64_t failuresBefore)
{
    if (m_failedFetches == failuresBefore)
        cache = list;
    return list;
}

std::vector<Person*> MeetingStore::peopleOf(const Meeting* meeting)
{
    if (meeting->m_people)
        return *meeting->m_people;
    const int64_t failures = m_failedFetches;
    auto list = peopleOf("SELECT p.pk,p.email,p.name,p.voiceprint FROM meeting_person mp JOIN person p "
                         "ON p.pk=mp.person WHERE mp.meeting=? ORDER BY mp.position",
                         {QVariant::fromValue<qlonglong>(meeting->m_pk)});
    return related(meeting->m_people, std::move(list), failures);
}

std::vector<Resource*> MeetingStore::resourcesOf(const Meeting* meeting)
{
    if (meeting->m_resources)
        return *meeting->m_resources;
    const int64_t failures = m_failedFetches;
    auto list = resourcesOf("SELECT " RESOURCE_COLUMNS " FROM resource WHERE meeting=? ORDER BY pk",
                            {QVariant::fromValue<qlonglong>(meeting->m_pk)});
    for (Resource* r : list)
        r->m_meeting = const_cast<Meeting*>(meeting);
    return related(meeting->m_resources, std::move(list), failures);
}

std::vector<Meeting*> MeetingStore::meetingsOf(const Person* person)
{
    if (person->m_meetings)
        return *person->m_meetings;
    const int64_t failures = m_failedFetches;
    auto list = meetingsOf("SELECT m.pk,m.key,m.url,m.calendarEventID,m.title,m.titleLocked,m.createdAt,"
                           "m.startDate,m.endDate,m.source,m.script,m.highlightedPrompts,m.spansJSON,m.notes,"
                           "m.notesSpansJSON,m.preparationPrompt,m.durationSeconds,m.videoFilename,"
                           "m.audioFilename,m.transcriptFilename,m.transcriptLanguage,m.voicesJSON,"
                           "m.speakingJSON,m.summaryJSON,m.videoDeletedAt,m.resolvedTasksJSON "
                           "FROM meeting_person mp JOIN meeting m ON m.pk=mp.meeting WHERE mp.person=?",
                           {QVariant::fromValue<qlonglong>(person->m_pk)});
    return related(person->m_meetings, std::move(list), failures);
}

void MeetingStore::addPerson(Meeting* meeting, Person* person)
{
    if (!meeting || !person || !meeting->m_pk || !person->m_pk || meeting->m_deleted || person->m_deleted)
        return;
    const auto& people = peopleOf(meeting);
    if (std::find(people.begin(), people.end(), person) != people.end())
        return;
    if (!beginWrite())
        return;
    sqlite3_stmt* st = prepared("INSERT OR IGNORE INTO meeting_person(meeting, person, position) VALUES(?1, ?2, "
                                "(SELECT coalesce(max(position), -1) + 1 FROM meeting_person WHERE meeting=?1))");
    if (!st)
        return;
    sqlite3_bind_int64(st, 1, meeting->m_pk);
    sqlite3_bind_int64(st, 2, person->m_pk);
    if (sqlite3_step(st) != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << QStringLiteral("could not add a person to ") + meeting->m_key + QStringLiteral(" (") + sqliteError(m_db) + QLatin1Char(')');
        return;
    }
    if (meeting->m_people)
        meeting->m_people->push_back(person);
    if (person->m_meetings)
        person->m_meetings->push_back(meeting);
    scheduleAutosave();
    emit meetingChanged(meeting);
    emit personChanged(person);
}

void MeetingStore::removePerson(Meeting* meeting, Person* person)
{
    if (!meeting || !person || !meeting->m_pk || !person->m_pk)
        return;
    // The meeting's people in memory first: a save rolled back after this (a full disk) writes the meeting's
    // links again from them, and so does not bring the person back.
    (void)peopleOf(meeting);
    if (!beginWrite())
        return;
    sqlite3_stmt* st = prepared("DELETE FROM meeting_person WHERE meeting=?1 AND person=?2");
    if (!st)
        return;
    sqlite3_bind_int64(st, 1, meeting->m_pk);
    sqlite3_bind_int64(st, 2, person->m_pk);
    if (sqlite3_step(st) != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << QStringLiteral("could not remove a person from ") + meeting->m_key + QStringLiteral(" (") +
                                            sqliteError(m_db) + QLatin1Char(')');
        return;
    }
    if (meeting->m_people)
        std::erase(*meeting->m_people, person);
    if (person->m_meetings)
        std::erase(*person->m_meetings, meeting);
    scheduleAutosave();
    emit meetingChanged(meeting);
    emit personChanged(person);
}

void MeetingStore::moveResource(Resource* resource, Meeting* meeting)
{
    Meeting* old = resource->meeting();
    if (old == meeting)
        return;
    if (old && old->m_resources)
        std::erase(*old->m_resources, resource);
    resource->m_meeting = meeting;
    resource->m_meetingPk = meeting ? meeting->m_pk : 0;
    if (meeting && meeting->m_resources)
        meeting->m_resources->push_back(resource);
    touched(resource);
    if (old)
        emit meetingChanged(old);
    if (meeting)
        emit meetingChanged(meeting);
}

// --- Inserting and deleting ----------------------------------------------------------------------------------

Meeting* MeetingStore::insert(std::unique_ptr<Meeting> meeting)
{
    if (!meeting)
        return nullptr;
    if (Meeting* existing = fetch(meeting->m_key)) {
        // One record per key: the stored one takes the new values.
        existing->setUrl(meeting->m_url);
        existing->setCalendarEventID(meeting->m_calendarEventID);
        existing->setTitle(meeting->m_title);
        existing->setTitleLocked(meeting->m_titleLocked);
        existing->setCreatedAt(meeting->m_createdAt);
        existing->setStartDate(meeting->m_startDate);
        existing->setEndDate(meeting->m_endDate);
        existing->setSource(meeting->m_source);
        existing->setScript(meeting->heldTexts().script);
        existing->setHighlightedPrompts(meeting->heldTexts().highlightedPrompts);
        existing->setSpansJSON(meeting->heldTexts().spansJSON);
        existing->setNotes(meeting->heldTexts().notes);
        existing->setNotesSpansJSON(meeting->heldTexts().notesSpansJSON);
        existing->setPreparationPrompt(meeting->heldTexts().preparationPrompt);
        existing->setDurationSeconds(meeting->m_durationSeconds);
        existing->setVideoFilename(meeting->m_videoFilename);
        existing->setAudioFilename(meeting->m_audioFilename);
        existing->setTranscriptFilename(meeting->m_transcriptFilename);
        existing->setTranscriptLanguage(meeting->m_transcriptLanguage);
        existing->setVoicesJSON(meeting->heldTexts().voicesJSON);
        existing->setSpeakingJSON(meeting->heldTexts().speakingJSON);
        existing->setSummaryJSON(meeting->heldTexts().summaryJSON);
        existing->setVideoDeletedAt(meeting->m_videoDeletedAt);
        existing->setResolvedTasksJSON(meeting->heldTexts().resolvedTasksJSON);
        return existing;
    }
    if (!beginWrite() || (writeRow(meeting.get()), !meeting->m_pk)) {
        insertFailed(QStringLiteral("the meeting ") + meeting->m_key);
        return nullptr;
    }
    meeting->m_store = this;
    meeting->m_dirty = false;
    meeting->m_people.emplace();
    meeting->m_resources.emplace();
    Meeting* raw = meeting.get();
    m_meetings.emplace(raw->m_pk, std::move(meeting));
    scheduleAutosave();
    emit meetingsChanged();
    return raw;
}

Person* MeetingStore::insert(std::unique_ptr<Person> person)
{
    if (!person)
        return nullptr;
    if (Person* existing = personWithEmail(person->m_email)) {
        existing->setName(person->m_name);
        existing->setVoiceprint(person->m_voiceprint);
        return existing;
    }
    if (!beginWrite() || (writeRow(person.get()), !person->m_pk)) {
        insertFailed(QStringLiteral("a person"));
        return nullptr;
    }
    person->m_store = this;
    person->m_dirty = false;
    person->m_meetings.emplace();
    Person* raw = person.get();
    m_people.emplace(raw->m_pk, std::move(person));
    scheduleAutosave();
    return raw;
}

Resource* MeetingStore::insert(std::unique_ptr<Resource> resource)
{
    if (!resource)
        return nullptr;
    if (!beginWrite() || (writeRow(resource.get()), !resource->m_pk)) {
        insertFailed(QStringLiteral("the resource ") + resource->m_name);
        return nullptr;
    }
    resource->m_store = this;
    resource->m_dirty = false;
    Resource* raw = resource.get();
    m_resources.emplace(raw->m_pk, std::move(resource));
    scheduleAutosave();
    return raw;
}

void MeetingStore::insertFailed(const QString& what)
{
    qCWarning(lcStore).noquote() << QStringLiteral("could not store ") + what + QStringLiteral(" (") +
                                        (m_inTransaction ? sqliteError(m_db) : m_writeError) + QLatin1Char(')');
}

bool MeetingStore::deleteRow(const char* sql, int64_t pk, const QString& what)
{
    sqlite3_stmt* st = beginWrite() ? prepared(sql) : nullptr;
    if (st) {
        sqlite3_bind_int64(st, 1, pk);
        if (sqlite3_step(st) == SQLITE_DONE)
            return true;
    }
    qCWarning(lcStore).noquote() << QStringLiteral("could not delete ") + what + QStringLiteral(" (") +
                                        (m_inTransaction ? sqliteError(m_db) : m_writeError) + QLatin1Char(')');
    return false;
}

bool MeetingStore::erase(Meeting* meeting)
{
    if (!meeting || meeting->m_deleted || !meeting->m_pk)
        return false;
    flush();
    // A deleted record stays readable as it was: its texts are read while its row is still there.
    readTexts(meeting);
    if (!deleteRow("DELETE FROM meeting WHERE pk=?", meeting->m_pk, meeting->m_key))
        return false;
    // Mirror the delete rules in memory: resources go with the meeting, people only lose it.
    for (auto it = m_resources.begin(); it != m_resources.end();) {
        if (it->second->m_meetingPk == meeting->m_pk) {
            it->second->m_deleted = true;
            std::erase(m_dirtyResources, it->second.get());
            m_deletedResources.push_back(std::move(it->second));
            it = m_resources.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [pk, person] : m_people)
        if (person->m_meetings)
            std::erase(*person->m_meetings, meeting);
    meeting->m_deleted = true;
    std::erase(m_dirtyMeetings, meeting);
    auto node = m_meetings.extract(meeting->m_pk);
    m_deletedMeetings.push_back(std::move(node.mapped()));
    scheduleAutosave();
    emit meetingsChanged();
    return true;
}

bool MeetingStore::erase(Person* person)
{
    if (!person || person->m_deleted || !person->m_pk)
        return false;
    if (!deleteRow("DELETE FROM person WHERE pk=?", person->m_pk, QStringLiteral("a person")))
        return false;
    for (auto& [pk, meeting] : m_meetings)
        if (meeting->m_people && std::erase(*meeting->m_people, person) > 0)
            emit meetingChanged(meeting.get());
    person->m_deleted = true;
    std::erase(m_dirtyPeople, person);
    auto node = m_people.extract(person->m_pk);
    m_deletedPeople.push_back(std::move(node.mapped()));
    scheduleAutosave();
    return true;
}

bool MeetingStore::erase(Resource* resource)
{
    if (!resource || resource->m_deleted || !resource->m_pk)
        return false;
    if (!deleteRow("DELETE FROM resource WHERE pk=?", resource->m_pk, QStringLiteral("the resource ") + resource->m_name))
        return false;
    Meeting* owner = resource->meeting();
    if (owner && owner->m_resources)
        std::erase(*owner->m_resources, resource);
    resource->m_deleted = true;
    std::erase(m_dirtyResources, resource);
    auto node = m_resources.extract(resource->m_pk);
    m_deletedResources.push_back(std::move(node.mapped()));
    scheduleAutosave();
    if (owner)
        emit meetingChanged(owner);
    return true;
}

// --- Lookups -------------------------------------------------------------------------------------------------

Meeting* MeetingStore::fetch(const QString& key)
{
    const auto list = meetingsOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE key=? LIMIT 1", {key});
    return list.empty() ? nullptr : list.front();
}

std::vector<Meeting*> MeetingStore::allMeetings()
{
    return meetingsOf("SELECT " MEETING_COLUMNS " FROM meeting ORDER BY createdAt DESC");
}

std::vector<MeetingStore::MeetingTexts> MeetingStore::allMeetingsWithNotes()
{
    flush(); // the stored texts are the current ones of every record not yet read whole
    std::vector<MeetingTexts> result;
    textsOf(prepared("SELECT " MEETING_LIGHT_COLUMNS ",notes,script,summaryJSON FROM meeting ORDER BY createdAt DESC, pk DESC"),
            result);
    // The pass filled the connection's page cache with every meeting's long texts, which the next reads seldom
    // want again (a few megabytes at 10,000 meetings, held for the life of the process): the pages no statement
    // holds go back to the heap.
    sqlite3_db_release_memory(m_db);
    return result;
}

std::vector<MeetingStore::MeetingTexts> MeetingStore::meetingsWithNotes(std::optional<LibraryPlace>& after, int count)
{
    flush();
    std::vector<MeetingTexts> result;
    // The row value's range walks the creation index from where the last piece ended, in the whole read's order.
    sqlite3_stmt* st = prepared("SELECT " MEETING_LIGHT_COLUMNS ",notes,script,summaryJSON FROM meeting WHERE (createdAt, pk) < (?, ?) "
                                "ORDER BY createdAt DESC, pk DESC LIMIT ?");
    if (st) {
        sqlite3_bind_int64(st, 1, after ? after->createdAt : std::numeric_limits<int64_t>::max());
        sqlite3_bind_int64(st, 2, after ? after->pk : std::numeric_limits<int64_t>::max());
        sqlite3_bind_int64(st, 3, std::max(1, count));
    }
    const std::optional<LibraryPlace> last = textsOf(st, result);
    if (last)
        after = last;
    std::vector<Meeting*> piece;
    piece.reserve(result.size());
    for (const MeetingTexts& read : result)
        piece.push_back(read.meeting);
    readRelations(piece);
    if (int(result.size()) < count)
        sqlite3_db_release_memory(m_db); // the last piece: as after the whole read
    return result;
}

std::optional<MeetingStore::LibraryPlace> MeetingStore::textsOf(sqlite3_stmt* st, std::vector<MeetingTexts>& result)
{
    if (!st) {
        ++m_failedFetches;
        return std::nullopt;
    }
    constexpr int createdColumn = 6;
    constexpr int notesColumn = 17;
    std::optional<LibraryPlace> last;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Meeting* m = lightMeetingFromRow(st);
        last = LibraryPlace{sqlite3_column_int64(st, createdColumn), sqlite3_column_int64(st, 0)};
        if (m->m_whole)
            result.push_back({m, m->heldTexts().notes, m->heldTexts().script, m->heldTexts().summaryJSON});
        else
            result.push_back({m, text(st, notesColumn), text(st, notesColumn + 1), optionalText(st, notesColumn + 2)});
    }
    if (rc != SQLITE_DONE)
        fetchFailed(st);
    sqlite3_reset(st);
    return last;
}

void MeetingStore::readRelationsOfHeldMeetings()
{
    std::vector<Meeting*> held;
    held.reserve(m_meetings.size());
    for (const auto& [pk, meeting] : m_meetings)
        held.push_back(meeting.get());
    readRelations(held, /*every*/ true);
}

void MeetingStore::readRelations(const std::vector<Meeting*>& meetings, bool every)
{
    // Each meeting keeps the lists once read: a refresh after the first reads nothing unless meetings came since.
    std::vector<Meeting*> lacking;
    for (Meeting* meeting : meetings)
        if (!meeting->m_deleted && (!meeting->m_people || !meeting->m_resources))
            lacking.push_back(meeting);
    if (lacking.empty())
        return;
    flush(); // the stored relations are the current ones
    const int64_t failures = m_failedFetches;
    // A few meetings' rows through their pks (a JSON array bound as one value, so the statement stays one), or
    // every row in two scans when the whole library is asked for.
    QByteArray pks;
    if (!every) {
        pks = "[";
        for (const Meeting* meeting : lacking)
            pks += QByteArray::number(qlonglong(meeting->m_pk)) + ',';
        pks.back() = ']';
    }
    const auto run = [&](sqlite3_stmt* st, auto&& row) {
        if (!st) {
            ++m_failedFetches;
            return;
        }
        if (!every)
            sqlite3_bind_text(st, 1, pks.constData(), int(pks.size()), SQLITE_STATIC);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        if (rc != SQLITE_DONE)
            fetchFailed(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    };
    // The meeting's column after those the row readers read, so they read these rows as their own.
    std::unordered_map<int64_t, std::vector<Person*>> people;
    run(every ? prepared("SELECT p.pk,p.email,p.name,p.voiceprint,mp.meeting FROM meeting_person mp "
                         "JOIN person p ON p.pk=mp.person ORDER BY mp.meeting,mp.position")
              : prepared("SELECT p.pk,p.email,p.name,p.voiceprint,mp.meeting FROM meeting_person mp "
                         "JOIN person p ON p.pk=mp.person WHERE mp.meeting IN (SELECT value FROM json_each(?)) "
                         "ORDER BY mp.meeting,mp.position"),
        [&](sqlite3_stmt* st) { people[sqlite3_column_int64(st, 4)].push_back(personFromRow(st)); });
    std::unordered_map<int64_t, std::vector<Resource*>> resources;
    constexpr int meetingColumn = 10;
    run(every ? prepared("SELECT " RESOURCE_COLUMNS " FROM resource ORDER BY meeting,pk")
              : prepared("SELECT " RESOURCE_COLUMNS " FROM resource WHERE meeting IN (SELECT value FROM json_each(?)) "
                         "ORDER BY meeting,pk"),
        [&](sqlite3_stmt* st) { resources[sqlite3_column_int64(st, meetingColumn)].push_back(resourceFromRow(st)); });
    if (m_failedFetches != failures)
        return;
    for (Meeting* meeting : lacking) {
        if (!meeting->m_people) {
            auto found = people.find(meeting->m_pk);
            meeting->m_people = found == people.end() ? std::vector<Person*>() : std::move(found->second);
        }
        if (!meeting->m_resources) {
            auto found = resources.find(meeting->m_pk);
            meeting->m_resources = found == resources.end() ? std::vector<Resource*>() : std::move(found->second);
            for (Resource* r : *meeting->m_resources)
                r->m_meeting = meeting;
        }
    }
}

std::vector<Person*> MeetingStore::allPeople() { return peopleOf("SELECT " PERSON_COLUMNS " FROM person"); }

std::vector<Resource*> MeetingStore::allResources() { return resourcesOf("SELECT " RESOURCE_COLUMNS " FROM resource"); }

std::optional<QString> MeetingStore::meetCode(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("[a-z]{3}-[a-z]{4}-[a-z]{3}"));
    const auto match = code.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

QString MeetingStore::linkKey(const QString& url) { return QStringLiteral("link:") + meetCode(url).value_or(url); }

QString MeetingStore::newCallKey() { return QStringLiteral("call:") + uuidText(QUuid::createUuid()).left(8); }

QString MeetingStore::quickMeetTitle(const QDateTime& at)
{
    return QStringLiteral("Quick meet · ") + DateFormat::format(at, QStringLiteral("d MMM, h:mm a"));
}

Meeting* MeetingStore::record(const QString& url, const std::optional<QString>& title, MeetingSource source)
{
    const QString key = linkKey(url);
    if (Meeting* existing = fetch(key))
        return existing;
    Meeting* made = insert(std::make_unique<Meeting>(key, url, title.value_or(quickMeetTitle(TimeSource::shared().now())), source));
    save();
    return made;
}

Meeting* MeetingStore::quickMeet(const QString& platform)
{
    return adHocMeeting(platform + QStringLiteral(" call · ") +
                        DateFormat::format(TimeSource::shared().now(), QStringLiteral("d MMM, h:mm a")));
}

Meeting* MeetingStore::adHocMeeting(const QString& title)
{
    Meeting* made = insert(std::make_unique<Meeting>(newCallKey(), QString(), title, MeetingSource::panel));
    save();
    return made;
}

std::vector<Meeting*> MeetingStore::meetingsLinkedTo(const QString& link)
{
    const QString needle = folded(meetCode(link).value_or(link));
    if (needle.isEmpty())
        return {};
    flush();
    sqlite3_stmt* st = prepared("SELECT pk FROM meeting WHERE instr(urlFolded, ?1) > 0 ORDER BY pk");
    if (!st) {
        ++m_failedFetches; // logged by prepared()
        return {};
    }
    bindValue(st, 1, needle);
    std::vector<int64_t> keys;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(st, 0));
    if (rc != SQLITE_DONE)
        fetchFailed(st);
    sqlite3_reset(st);
    std::vector<Meeting*> found;
    for (int64_t pk : keys)
        if (Meeting* m = meetingByPK(pk))
            found.push_back(m);
    return found;
}

Meeting* MeetingStore::meetingWithURL(const QString& url)
{
    if (Meeting* keyed = fetch(linkKey(url)))
        return keyed;
    // A meeting of its own before any take.
    const std::vector<Meeting*> linked = meetingsLinkedTo(url);
    for (Meeting* m : linked)
        if (!m->isTake())
            return m;
    return linked.empty() ? nullptr : linked.front();
}

Person* MeetingStore::personWithEmail(const QString& email)
{
    const auto list = peopleOf("SELECT " PERSON_COLUMNS " FROM person WHERE email=? LIMIT 1", {email});
    return list.empty() ? nullptr : list.front();
}

void MeetingStore::attach(const std::vector<Participant>& participants, Meeting* meeting)
{
    if (!meeting)
        return;
    for (const Participant& participant : participants) {
        const QString email = participant.email.toLower();
        if (email.isEmpty())
            continue;
        Person* person = personWithEmail(email);
        if (!person)
            person = insert(std::make_unique<Person>(email, participant.name));
        if (!person)
            continue;
        if (!person->name() && participant.name && !participant.name->isEmpty() && !participant.name->contains(QLatin1Char('@')))
            person->setName(participant.name);
        const auto& people = peopleOf(meeting);
        const bool present = std::any_of(people.begin(), people.end(), [&](const Person* p) { return p->email() == email; });
        if (!present)
            addPerson(meeting, person);
    }
    save();
}

namespace {

bool laterFirst(const Meeting* a, const Meeting* b)
{
    if (a->date() != b->date())
        return a->date() > b->date();
    return a->createdAt() > b->createdAt();
}

} // namespace

std::vector<Meeting*> MeetingStore::previousMeetings(const QStringList& emails, Meeting* current, int64_t limit)
{
    std::vector<Meeting*> result;
    if (!current || limit <= 0)
        return result;
    std::set<QString> wanted;
    for (const QString& email : emails)
        wanted.insert(email.toLower());
    const QDateTime anchor = current->startDate().value_or(TimeSource::shared().now());
    const QUrl currentURL(current->url());
    const bool currentHasHost = currentURL.isValid() && !currentURL.host().isEmpty();
    // The summary filter runs in SQL first: it is the one that leaves out most meetings.
    for (Meeting* meeting : meetingsOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE summaryJSON IS NOT NULL AND key<>?",
                                       {current->key()})) {
        const QDateTime date = meeting->date();
        if (!(date < anchor || (date == anchor && meeting->createdAt() < current->createdAt())))
            continue;
        if (!summarySaysSomething(*meeting->summaryJSON()))
            continue;
        bool sameSeries = false;
        const QUrl url(meeting->url());
        if (currentHasHost && url.isValid() && !meeting->url().isEmpty() && url.host() == currentURL.host() &&
            url.path() == currentURL.path()) {
            sameSeries = true;
        } else if (!wanted.empty()) {
            std::set<QString> theirs;
            for (const Person* person : meeting->people())
                theirs.insert(person->email().toLower());
            sameSeries = theirs == wanted;
        }
        if (sameSeries)
            result.push_back(meeting);
    }
    std::sort(result.begin(), result.end(), laterFirst);
    if (static_cast<int64_t>(result.size()) > limit)
        result.resize(static_cast<std::size_t>(limit));
    return result;
}

std::vector<Meeting*> MeetingStore::recordedMeetings(std::optional<int> newest)
{
    // Read without the long texts: the lists show the short fields, and a meeting opened reads its texts then.
    // The condition is the one of the index meeting_recorded, which serves the order and the limit.
#define MIVO_RECORDED_WHERE                                                                                            \
    " FROM meeting WHERE videoFilename IS NOT NULL OR audioFilename IS NOT NULL OR transcriptFilename IS NOT NULL "    \
    "OR videoDeletedAt IS NOT NULL ORDER BY createdAt DESC, pk DESC"
#define MIVO_RECORDED_SQL "SELECT " MEETING_LIGHT_COLUMNS MIVO_RECORDED_WHERE
    if (newest)
        return rowsOf(MIVO_RECORDED_SQL " LIMIT ?", {QVariant::fromValue<qlonglong>(std::max(0, *newest))},
                      [this](sqlite3_stmt* st) { return lightMeetingFromRow(st); });
    // The whole list's records are mostly in memory already (the launch makes them a piece a turn, and every
    // later read finds them made): then the index alone gives the list, its pks in order, without reading a row,
    // whose columns after the long texts cost a walk through them (30 ms at 10,000 recordings against 4).
    const int64_t failures = m_failedFetches;
    const std::vector<int64_t> pks =
        rowsOf("SELECT pk" MIVO_RECORDED_WHERE, {}, [](sqlite3_stmt* st) { return int64_t(sqlite3_column_int64(st, 0)); });
    if (m_failedFetches == failures) {
        std::vector<Meeting*> held;
        held.reserve(pks.size());
        for (const int64_t pk : pks) {
            const auto found = m_meetings.find(pk);
            if (found == m_meetings.end())
                break;
            held.push_back(found->second.get());
        }
        if (held.size() == pks.size())
            return held;
    }
    return rowsOf(MIVO_RECORDED_SQL, {}, [this](sqlite3_stmt* st) { return lightMeetingFromRow(st); });
}

std::vector<Meeting*> MeetingStore::recordedMeetings(int skipping, int count)
{
    return rowsOf(MIVO_RECORDED_SQL " LIMIT ? OFFSET ?",
                  {QVariant::fromValue<qlonglong>(std::max(0, count)), QVariant::fromValue<qlonglong>(std::max(0, skipping))},
                  [this](sqlite3_stmt* st) { return lightMeetingFromRow(st); });
#undef MIVO_RECORDED_SQL
#undef MIVO_RECORDED_WHERE
}

std::vector<MeetingStore::MovieName> MeetingStore::moviesWithoutDuration()
{
    // "NOT (> 0)": a duration that is not a positive number (none, zero, a negative one) counts as missing.
    return rowsOf("SELECT key,videoFilename FROM meeting WHERE videoFilename IS NOT NULL AND "
                  "videoFilename <> '' AND NOT (durationSeconds > 0) ORDER BY createdAt DESC",
                  {}, [](sqlite3_stmt* st) { return MovieName{text(st, 0), text(st, 1)}; });
}

std::vector<Meeting*> MeetingStore::meetingsAwaitingEnrichment()
{
    return meetingsOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE calendarEventID IS NULL AND instr(key, '#take') = 0 "
                      "ORDER BY createdAt DESC LIMIT 100");
}

std::vector<MeetingStore::PersonMeetings> MeetingStore::peopleDirectory(const std::optional<QString>& excluding)
{
    const std::optional<QString> skip = excluding ? std::optional<QString>(excluding->toLower()) : std::nullopt;
    std::vector<PersonMeetings> result;
    for (Person* person : allPeople()) {
        if (skip && person->email() == *skip)
            continue;
        std::vector<Meeting*> meetings = meetingsOf(person);
        if (meetings.empty())
            continue;
        std::sort(meetings.begin(), meetings.end(), [](const Meeting* a, const Meeting* b) { return a->date() > b->date(); });
        result.push_back({person, std::move(meetings)});
    }
    std::sort(result.begin(), result.end(), [](const PersonMeetings& a, const PersonMeetings& b) {
        return a.meetings.front()->date() > b.meetings.front()->date();
    });
    return result;
}

bool MeetingStore::isSafeFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

Trash& MeetingStore::trash() const { return m_trash ? *m_trash : Trash::shared(); }
