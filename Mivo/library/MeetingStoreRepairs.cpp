// Start-up repairs: takes linked to their event, placeholder titles of quick meetings, rows left by preview
// fixtures, unreferenced media files; and the file attachments a take still borrows from its first recording.
#include "library/MeetingStore.h"
#include "platform/Trash.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "library/SqlRow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <filesystem>
#include <system_error>

const QStringList& MeetingStore::previewFixtureKeys()
{
    static const QStringList keys{QStringLiteral("event:mivo-preview-weekly"), QStringLiteral("event:mivo-preview-intro"),
                                  QStringLiteral("event:mivo-preview-review")};
    return keys;
}

const QStringList& MeetingStore::previewFixtureEmails()
{
    // Reserved domains only: the purge can never reach a real person.
    static const QStringList emails{QStringLiteral("ana.lima@preview.invalid"), QStringLiteral("ben.okafor@preview.invalid"),
                                    QStringLiteral("chloe.martin@preview.invalid"),
                                    QStringLiteral("dev.patel@preview.invalid")};
    return emails;
}

// The repairs below select in SQL only the rows that may need them, so a launch does not read every meeting of a
// large library for the few that need mending; each still checks its rows, which decides.
std::optional<std::vector<Meeting*>> MeetingStore::everyMeetingOf(const char* sql, const std::vector<QVariant>& binds)
{
    flush();
    const int64_t failures = m_failedFetches;
    std::vector<Meeting*> meetings = meetingsOf(sql, binds);
    if (m_failedFetches != failures)
        return std::nullopt;
    return meetings;
}

void MeetingStore::repairTakes()
{
    // A take's key holds "#take" (Meeting::isTake); instr is case-sensitive as that test is.
    const auto meetings = maintenanceMayRun()
                              ? everyMeetingOf("SELECT " MEETING_COLUMNS " FROM meeting "
                                               "WHERE calendarEventID IS NULL AND instr(key, '#take') > 0")
                              : std::nullopt;
    if (!meetings)
        return;
    int64_t linked = 0;
    for (Meeting* m : *meetings) {
        if (!m->isTake() || m->calendarEventID())
            continue;
        m->setCalendarEventID(baseKey(m->key()));
        ++linked;
    }
    if (linked > 0) {
        save();
        qCInfo(lcStore).noquote() << QStringLiteral("linked %1 take(s) to their event").arg(linked);
    }
}

void MeetingStore::repairQuickMeets()
{
    const auto meetings = maintenanceMayRun()
                              ? everyMeetingOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE calendarEventID IS NULL "
                                               "AND titleLocked = 0 AND title = 'Meeting' AND substr(key, 1, 5) IN ('link:', 'call:')")
                              : std::nullopt;
    if (!meetings)
        return;
    int64_t named = 0;
    for (Meeting* m : *meetings) {
        const bool quickKey = m->key().startsWith(QLatin1String("link:")) || m->key().startsWith(QLatin1String("call:"));
        if (!quickKey || m->calendarEventID() || m->title() != QLatin1String("Meeting") || m->titleLocked())
            continue;
        m->setTitle(quickMeetTitle(m->createdAt()));
        ++named;
    }
    if (named > 0) {
        save();
        qCInfo(lcStore).noquote() << QStringLiteral("named %1 quick meet(s)").arg(named);
    }
}

int64_t MeetingStore::purgePreviewFixtures()
{
    const QStringList& keys = previewFixtureKeys();
    const auto meetings = maintenanceMayRun()
                              ? everyMeetingOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE key IN (?, ?, ?)",
                                               {keys.at(0), keys.at(1), keys.at(2)})
                              : std::nullopt;
    if (!meetings)
        return 0;
    int64_t deleted = 0;
    for (Meeting* m : *meetings) {
        if (!previewFixtureKeys().contains(m->key()))
            continue;
        for (Resource* r : m->resources())
            erase(r);
        erase(m);
        ++deleted;
    }
    const QStringList& emails = previewFixtureEmails();
    for (Person* p : peopleOf("SELECT " PERSON_COLUMNS " FROM person WHERE email IN (?, ?, ?, ?)",
                              {emails.at(0), emails.at(1), emails.at(2), emails.at(3)})) {
        if (!previewFixtureEmails().contains(p->email()))
            continue;
        erase(p);
        ++deleted;
    }
    if (deleted > 0)
        save();
    return deleted;
}

std::optional<MeetingStore::ListedReferences> MeetingStore::referencedAmong(const MediaListing& listing)
{
    if (!maintenanceMayRun())
        return std::nullopt;
    // Every listed name must be known to be referenced or not before anything is removed: a look-up that fails
    // (a damaged page, an I/O error) stops the sweep.
    const int64_t failures = m_failedFetches;
    ListedReferences found;
    // Each listed name is looked up in the rows (pending changes written first), by the indexes of the names: a
    // large library's launch does not read every row's names for a folder that holds a few files.
    flush();
    const auto ask = [this](sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        const bool yes = rc == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
        if (rc != SQLITE_ROW)
            fetchFailed(st);
        sqlite3_reset(st);
        return yes;
    };
    sqlite3_stmt* named = prepared("SELECT EXISTS (SELECT 1 FROM meeting WHERE videoFilename = ?1) "
                                   "OR EXISTS (SELECT 1 FROM meeting WHERE audioFilename = ?1) "
                                   "OR EXISTS (SELECT 1 FROM meeting WHERE transcriptFilename = ?1) "
                                   "OR EXISTS (SELECT 1 FROM resource WHERE location = ?1 AND kindRaw IS NOT 'link')");
    if (!named)
        ++m_failedFetches;
    for (const MediaListing::Entry& entry : listing.entries) {
        if (!named || m_failedFetches != failures)
            break;
        const QByteArray name = entry.name.toUtf8();
        sqlite3_bind_text(named, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (ask(named))
            found.names.insert(entry.name);
    }
    if (named)
        sqlite3_clear_bindings(named);
    // Whether any row names a file at all matters only when none of the listed ones is.
    found.any = !found.names.isEmpty();
    if (!found.any && m_failedFetches == failures) {
        if (sqlite3_stmt* st = prepared("SELECT EXISTS (SELECT 1 FROM meeting WHERE videoFilename IS NOT NULL) "
                                        "OR EXISTS (SELECT 1 FROM meeting WHERE audioFilename IS NOT NULL) "
                                        "OR EXISTS (SELECT 1 FROM meeting WHERE transcriptFilename IS NOT NULL) "
                                        "OR EXISTS (SELECT 1 FROM resource WHERE kindRaw IS NOT 'link')"))
            found.any = ask(st);
        else
            ++m_failedFetches;
    }
    if (m_failedFetches != failures) {
        qCWarning(lcMedia).noquote() << QStringLiteral("sweep skipped — the library could not be read whole");
        return std::nullopt;
    }
    // A Media folder that is a symbolic link points somewhere else (another disk, or a folder of the user's own):
    // nothing is swept through it, for what lies there may be anyone's.
    if (QFileInfo(m_mediaDirectory).isSymLink()) {
        qCWarning(lcMedia).noquote() << QStringLiteral("sweep skipped — the Media folder is a link");
        return std::nullopt;
    }
    return found;
}

MeetingStore::MediaListing MeetingStore::listMedia(const QString& media)
{
    MediaListing listing;
    std::error_code error;
    for (std::filesystem::directory_iterator it(media.toStdString(), error), end; !error && it != end;
         it.increment(error)) {
        const QString name = QString::fromStdString(it->path().filename().string());
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QFileInfo entry(QString::fromStdString(it->path().string()));
        listing.entries.push_back({entry.filePath(), name, entry.lastModified(),
                                   entry.isFile() && !entry.isSymLink() ? entry.size() : 0});
    }
    if (error) {
        qCWarning(lcMedia).noquote() << QStringLiteral("could not list ") + media + QStringLiteral(" — ") +
                                        QString::fromStdString(error.message());
        listing.entries.clear();
        return listing;
    }
    listing.listed = true;
    return listing;
}

MeetingStore::SweepPlan MeetingStore::planSweep(const MediaListing& listing, const ListedReferences& referenced, bool opened,
                                                const QDateTime& cutOff)
{
    SweepPlan plan;
    if (!listing.listed)
        return plan;
    std::vector<const MediaListing::Entry*> unreferenced;
    for (const MediaListing::Entry& entry : listing.entries)
        if (!referenced.names.contains(entry.name))
            unreferenced.push_back(&entry);
    plan.entries = qsizetype(listing.entries.size());
    plan.referenced = referenced.names.size();

    if (!opened || (!listing.entries.empty() && !referenced.any) || unreferenced.size() > 10) {
        qCInfo(lcMedia).noquote() << QStringLiteral("sweep skipped — %1 file(s), %2 referenced, %3 unreferenced, library opened=%4")
                                         .arg(plan.entries)
                                         .arg(plan.referenced)
                                         .arg(unreferenced.size())
                                         .arg(opened ? QStringLiteral("true") : QStringLiteral("false"));
        return plan;
    }
    plan.skipped = false;
    for (const MediaListing::Entry* entry : unreferenced) {
        if (!entry->modified.isValid() || !(entry->modified < cutOff)) {
            ++plan.tooNew;
            continue;
        }
        plan.orphans.push_back({entry->path, entry->name, entry->bytes});
    }
    return plan;
}

MeetingStore::SweepResult MeetingStore::moveOrphans(const SweepPlan& plan)
{
    SweepResult result;
    if (plan.skipped)
        return result;
    for (const SweepPlan::Orphan& orphan : plan.orphans) {
        // To the Trash, never deleted for good: an orphan may still be the only copy of something the user wants.
        const Trash::Result moved = trash().moveToTrash(orphan.path);
        if (!moved.ok) {
            qCWarning(lcMedia).noquote() << QStringLiteral("could not move ") + orphan.name +
                                                QStringLiteral(" to the Trash — ") + moved.error + QStringLiteral("; keeping it");
            continue;
        }
        ++result.files;
        result.bytes += orphan.bytes;
    }
    qCInfo(lcMedia).noquote() << QStringLiteral("%1 file(s), %2 referenced, %3 removed, %4 too new to touch")
                                     .arg(plan.entries)
                                     .arg(plan.referenced)
                                     .arg(result.files)
                                     .arg(plan.tooNew);
    return result;
}

namespace {
// True, and logged, when no listed entry is old enough to be moved (an empty folder, as in a library whose movies
// were cleaned away, or only new files): no name needs looking up then.
template <class Listing>
bool nothingToSweep(const Listing& listing, const QDateTime& cutOff)
{
    if (!listing.listed)
        return false;
    for (const auto& entry : listing.entries)
        if (entry.modified.isValid() && entry.modified < cutOff)
            return false;
    qCInfo(lcMedia).noquote() << QStringLiteral("%1 file(s), none older than an hour: nothing to sweep").arg(listing.entries.size());
    return true;
}
} // namespace

MeetingStore::SweepResult MeetingStore::sweepOrphanedMedia()
{
    const QDateTime cutOff = TimeSource::shared().now().addSecs(-3600);
    MediaListing listing = listMedia(m_mediaDirectory);
    if (nothingToSweep(listing, cutOff))
        return {};
    const std::optional<ListedReferences> referenced = referencedAmong(listing);
    if (!referenced)
        return {};
    return moveOrphans(planSweep(listing, *referenced, m_opened, cutOff));
}

void MeetingStore::sweepOrphanedMediaAside(QObject* context, std::function<void(SweepResult)> done)
{
    // Only the listing goes aside. The rows' names are read once it is back, right before the choice and the
    // moves in the same turn: a name read before the listing would protect nothing a row takes meanwhile.
    if (!maintenanceMayRun()) {
        done({});
        return;
    }
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([this, guard, media = m_mediaDirectory, opened = m_opened,
                                          cutOff = TimeSource::shared().now().addSecs(-3600),
                                          done = std::move(done)]() mutable {
        MediaListing listing = listMedia(media);
        // Back on the store's thread; the store lives as long as the context, so a live guard keeps `this` alive.
        QMetaObject::invokeMethod(qApp, [this, guard, opened, cutOff, listing = std::move(listing),
                                         done = std::move(done)] {
            if (!guard)
                return;
            if (nothingToSweep(listing, cutOff)) {
                done({});
                return;
            }
            const std::optional<ListedReferences> referenced = referencedAmong(listing);
            done(referenced ? moveOrphans(planSweep(listing, *referenced, opened, cutOff)) : SweepResult{});
        });
    });
}

void MeetingStore::repairResourceAttachments(Meeting* meeting)
{
    if (!meeting)
        return;
    Meeting* first = fetch(baseKey(meeting->key()));
    if (!first || first == meeting)
        return;

    QSet<QString> owned;
    for (const Resource* r : meeting->resources())
        owned.insert(r->idText());
    QSet<QString> missing;
    for (const std::vector<ScriptSpan>& list : {meeting->spans(), meeting->notesSpans()})
        for (const ScriptSpan& span : list)
            for (const ScriptSpan::Attachment& a : span.attachments())
                if (a.kind == ScriptSpan::Kind::file && !owned.contains(a.target))
                    missing.insert(a.target);
    if (missing.isEmpty())
        return;

    std::vector<Resource*> copyList;
    for (Resource* r : sortedByOrder(first->resources()))
        if (missing.contains(r->idText()))
            copyList.push_back(r);
    if (copyList.empty())
        return;

    const ResourceIDMap map = copyResources(copyList, meeting);
    writeRemappedSpans(meeting, meeting->spans(), meeting->notesSpans(), map);
    save();
    qCInfo(lcStore).noquote() << QStringLiteral("repaired %1 file attachment(s) for ").arg(copyList.size()) + meeting->title();
}
