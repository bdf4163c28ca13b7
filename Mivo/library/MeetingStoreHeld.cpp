// Held files and undoable removal: a removed file waits in the Held folder beside Media while an undo is
// offered, then goes to the Trash (commit, or the next launch) or back where it was (undo).
#include "library/MeetingStore.h"

#include "base/LogCategories.h"
#include "base/PrivateFiles.h"
#include "base/TimeSource.h"
#include "base/XdgFolders.h"
#include "library/FileMoves.h"
#include "library/SafeFileName.h"
#include "library/SqlRow.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// A file that could not be set aside and still lies in Media goes to the Trash when its removal is final; when
// the Trash refuses it too it stays where it is (never deleted because a move failed; the orphan sweep finds it
// later). Gives the item's path in the Trash, or none when it stayed.
std::optional<QString> trashOrKeep(Trash& trash, const QString& path, const QString& name)
{
    if (!FileMoves::present(path))
        return std::nullopt;
    const Trash::Result moved = trash.moveToTrash(path);
    if (moved.ok)
        return moved.path;
    qCWarning(lcStore).noquote() << QStringLiteral("couldn't move ") + name + QStringLiteral(" to the Bin — ") + moved.error + QStringLiteral("; keeping it");
    return std::nullopt;
}

// The held folders of this process's preview stores, kept apart from the stores so that a run that ends without
// their destructors still finds them. Never destroyed: a store destroyed during the process's exit still reaches it.
std::vector<QString>& previewHeldFolders()
{
    static auto* folders = new std::vector<QString>;
    return *folders;
}

void removeFolder(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path.toStdString(), ignored);
}

} // namespace

void MeetingStore::removePreviewHeldFolders()
{
    for (const QString& folder : std::exchange(previewHeldFolders(), {}))
        removeFolder(folder);
    removePreviewMedia();
}

QString MeetingStore::makePreviewHeld()
{
    if (!m_previewHeld.isEmpty())
        return m_previewHeld;
    QTemporaryDir made(XdgFolders::temporary() + QStringLiteral("/mivo-preview-held-XXXXXX"));
    if (!made.isValid()) {
        qCWarning(lcStore).noquote() << QStringLiteral("couldn't make a held folder — ") + made.errorString();
        return QString();
    }
    made.setAutoRemove(false);
    static const bool removedAtExit = std::atexit([] { removePreviewHeldFolders(); }) == 0;
    Q_UNUSED(removedAtExit);
    m_previewHeld = made.path();
    previewHeldFolders().push_back(m_previewHeld);
    return m_previewHeld;
}

void MeetingStore::removePreviewHeld()
{
    if (m_previewHeld.isEmpty())
        return;
    std::vector<QString>& folders = previewHeldFolders();
    folders.erase(std::remove(folders.begin(), folders.end(), m_previewHeld), folders.end());
    removeFolder(std::exchange(m_previewHeld, QString()));
}

QString MeetingStore::heldDirectory() const
{
    if (m_preview)
        return m_previewHeld;
    return QFileInfo(m_mediaDirectory).dir().filePath(QStringLiteral("Held"));
}

std::optional<QString> MeetingStore::heldName(const std::optional<QString>& name) const
{
    if (!name || name->isEmpty())
        return std::nullopt;
    if (!isSafeFileName(*name)) {
        qCInfo(lcStore).noquote() << QStringLiteral("refusing the file name ") + *name + QStringLiteral(" — not a single name");
        return std::nullopt;
    }
    return name;
}

bool MeetingStore::hold(const std::optional<QString>& name, bool pinned)
{
    const std::optional<QString> file = heldName(name);
    if (!file)
        return false;
    const QString source = (pinned ? m_pinnedDirectory : m_mediaDirectory) + QLatin1Char('/') + *file;
    if (!FileMoves::present(source))
        return false;
    // A preview store's folder is made once, as a private temporary folder; it is not made again where it was.
    const QString folder = m_preview ? makePreviewHeld() : heldDirectory();
    if (folder.isEmpty())
        return false;
    if (!m_preview)
        PrivateFiles::makeFolder(folder);
    const QString destination = folder + QLatin1Char('/') + *file;
    QFile::remove(destination);
    if (auto error = FileMoves::rename(source, destination)) {
        qCWarning(lcStore).noquote() << QStringLiteral("couldn't set ") + *file + QStringLiteral(" aside — ") + *error;
        return false;
    }
    return true;
}

void MeetingStore::unhold(const std::optional<QString>& name, bool pinned)
{
    const std::optional<QString> file = heldName(name);
    if (!file || heldDirectory().isEmpty())
        return;
    const QString source = heldDirectory() + QLatin1Char('/') + *file;
    if (!FileMoves::present(source))
        return;
    const QString destination = (pinned ? m_pinnedDirectory : m_mediaDirectory) + QLatin1Char('/') + *file;
    // Never over a file of the same name: the held one stays held instead.
    std::optional<QString> error = FileMoves::present(destination) ? std::optional<QString>(QStringLiteral("a file of that name is already there"))
                                                        : FileMoves::rename(source, destination);
    if (error)
        qCWarning(lcStore).noquote() << QStringLiteral("couldn't put ") + *file + QStringLiteral(" back — ") + *error;
}

void MeetingStore::binHeld(const std::optional<QString>& name, const QString& displayName)
{
    const std::optional<QString> file = heldName(name);
    if (!file || heldDirectory().isEmpty())
        return;
    const QString path = heldDirectory() + QLatin1Char('/') + *file;
    if (!FileMoves::present(path))
        return;
    const Trash::Result moved = trash().moveToTrash(path);
    if (moved.ok) {
        if (!moved.path.isEmpty())
            renameInTrash(moved.path, displayName);
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path.toStdString(), ignored);
}

void MeetingStore::binAllHeld()
{
    if (!maintenanceMayRun() || heldDirectory().isEmpty())
        return;
    const QDir held(heldDirectory());
    if (!held.exists())
        return;
    for (const QString& name : held.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        binHeld(name, SafeFileName::withoutExtension(name));
}

MeetingStore::RemovedResource MeetingStore::removeHolding(Resource* resource)
{
    RemovedResource record;
    if (!resource || resource->isDeleted())
        return record;
    const bool ownFile = !resource->isLink() && !resource->pinID();
    record.held = ownFile && hold(resource->location(), false);
    record.id = resource->id();
    record.kindRaw = resource->kindRaw();
    record.name = resource->name();
    record.location = resource->location();
    record.addedAt = resource->addedAt();
    record.order = resource->order();
    record.byteCount = resource->byteCount();
    record.pinID = resource->pinID();
    record.capturedAt = resource->capturedAt();
    Meeting* meeting = resource->meeting();
    if (meeting) {
        record.meetingKey = meeting->key();
        record.spans = meeting->spans();
        record.notesSpans = meeting->notesSpans();
    }

    const bool stillInMedia = ownFile && !record.held && isSafeFileName(resource->location()) &&
                              FileMoves::present(m_mediaDirectory + QLatin1Char('/') + resource->location());
    if (!stillInMedia) {
        remove(resource, false);
        return record;
    }
    // The file could not be set aside: it stays in Media while the undo is offered (deleting it would make
    // the undo a lie), and the commit sends it to the Trash.
    record.keptInMedia = true;
    qCInfo(lcStore).noquote() << QStringLiteral("keeping ") + resource->location() + QStringLiteral(" in Media until the removal is final");
    if (meeting) {
        const QString id = resource->idText();
        stripAttachments(meeting, [&](const ScriptSpan::Attachment& a) { return a.target == id; });
    }
    erase(resource);
    save();
    return record;
}

void MeetingStore::restore(const RemovedResource& record)
{
    Meeting* meeting = record.meetingKey ? fetch(*record.meetingKey) : nullptr;
    if (!meeting)
        return;
    auto resource = std::make_unique<Resource>(Resource::parseKind(record.kindRaw).value_or(Resource::Kind::document),
                                               record.name, record.location, record.byteCount);
    resource->m_id = record.id;
    resource->m_addedAt = record.addedAt;
    resource->m_order = record.order;
    resource->m_pinID = record.pinID;
    resource->m_capturedAt = record.capturedAt;
    Resource* stored = insert(std::move(resource));
    if (!stored) {
        // No row names the file: it stays held and goes to the Trash with the undo window, where the user
        // can still find it.
        qCWarning(lcStore).noquote() << QStringLiteral("could not bring back ") + record.name;
        return;
    }
    if (record.held)
        unhold(record.location, false);
    stored->setMeeting(meeting);
    if (record.spans)
        if (auto text = Meeting::encodeSpans(*record.spans))
            meeting->setSpansJSON(*text);
    if (record.notesSpans)
        if (auto text = Meeting::encodeSpans(*record.notesSpans))
            meeting->setNotesSpansJSON(*text);
    save();
}

void MeetingStore::commit(const RemovedResource& record)
{
    if (record.held) {
        binHeld(record.location, SafeFileName::withoutExtension(record.name));
        return;
    }
    if (!record.keptInMedia || !isSafeFileName(record.location) || isReferencedInMedia(record.location))
        return;
    const std::optional<QString> trashed = trashOrKeep(trash(), m_mediaDirectory + QLatin1Char('/') + record.location, record.location);
    if (trashed && !trashed->isEmpty())
        renameInTrash(*trashed, SafeFileName::withoutExtension(record.name));
}

MeetingStore::RemovedVideo MeetingStore::deleteVideoHolding(Meeting* meeting)
{
    RemovedVideo record;
    if (!meeting)
        return record;
    record.meetingKey = meeting->key();
    record.title = meeting->title();
    record.video = meeting->videoFilename();
    record.audio = meeting->audioFilename();
    record.deletedAt = meeting->videoDeletedAt();
    record.videoHeld = hold(record.video, false);
    record.audioHeld = hold(record.audio, false);
    meeting->setVideoFilename(std::nullopt);
    meeting->setAudioFilename(std::nullopt);
    meeting->setVideoDeletedAt(TimeSource::shared().now());
    save();
    return record;
}

void MeetingStore::restore(const RemovedVideo& record)
{
    Meeting* meeting = fetch(record.meetingKey);
    if (!meeting)
        return;
    unhold(record.video, false);
    unhold(record.audio, false);
    meeting->setVideoFilename(record.video);
    meeting->setAudioFilename(record.audio);
    meeting->setVideoDeletedAt(record.deletedAt);
    save();
}

void MeetingStore::commit(const RemovedVideo& record)
{
    const auto finish = [&](const std::optional<QString>& name, bool held, const QString& displayName) {
        if (held) {
            binHeld(name, displayName);
            return;
        }
        // It could not be set aside and still lies in Media (unless a row names it again).
        if (!name || !isSafeFileName(*name) || isReferencedInMedia(*name))
            return;
        const std::optional<QString> trashed = trashOrKeep(trash(), m_mediaDirectory + QLatin1Char('/') + *name, *name);
        if (trashed && !trashed->isEmpty())
            renameInTrash(*trashed, displayName);
    };
    finish(record.video, record.videoHeld, record.title + QStringLiteral(" · video"));
    finish(record.audio, record.audioHeld, record.title + QStringLiteral(" · audio"));
}

bool MeetingStore::isReferencedInMedia(const QString& name)
{
    // A lookup that failed counts as a reference: the file is then kept, never disposed of.
    const int64_t failures = m_failedFetches;
    const bool named =
        !meetingsOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE videoFilename=?1 OR audioFilename=?1 OR transcriptFilename=?1 LIMIT 1",
                    {name})
             .empty() ||
        !resourcesOf("SELECT " RESOURCE_COLUMNS " FROM resource WHERE location=?1 AND kindRaw<>'link' AND pinID IS NULL LIMIT 1",
                     {name})
             .empty();
    return named || m_failedFetches != failures;
}
