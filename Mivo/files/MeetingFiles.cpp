/*
 * Carries out what happens to a meeting's files: adding, opening, pinning, removing and deleting
 * them, with undo. Background additions wait in a queue that copies one file at a time on a worker
 * thread, while the store is used only outside that thread. A removal first sets files aside or
 * hides the meeting, then hands the status line one action that finishes the work and one that
 * reverses it. Those actions run later, so they hold keys or records and a guarded pointer instead
 * of pointers to meetings or resources.
 */
#include "files/MeetingFiles.h"

#include "base/LogCategories.h"
#include "files/CopyAndDrag.h"
#include "files/FilesTabModel.h"
#include "files/NamedOpening.h"
#include "files/ViewerState.h"
#include "library/SafeFileName.h"
#include "platform/Clipboard.h"
#include "platform/FileManager.h"
#include "recordings/RecordingsList.h"
#include "services/AppSettings.h"
#include "services/CaptureServicing.h"
#include "services/DesktopLinks.h"
#include "services/LinkOpening.h"
#include "services/Navigation.h"
#include "services/StatusLine.h"
#include "services/SummaryServicing.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString pinFailed = QStringLiteral("Couldn't pin that — the file may have moved");

bool isWeb(const QUrl& address)
{
    const QString scheme = address.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

// An address compared the way links are: lower-cased, without a trailing "/".
QString linkIdentity(const QString& text)
{
    QString s = text.toLower();
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// An empty name would leave the folder's own path, which exists, and so pass for a file that is
// there.
bool exists(const QString& folder, const QString& name) { return !name.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + name); }

// Whether an undo put the resource back: its row in its meeting, and its file in Media when it was held.
bool restored(MeetingStore& store, const MeetingStore::RemovedResource& record)
{
    // The outcome is read from the library and the disk afterwards. A record without a meeting key
    // therefore counts as not restored, since there is no meeting in which to look for the row.
    store.restore(record);
    Meeting* meeting = record.meetingKey ? store.fetch(*record.meetingKey) : nullptr;
    if (!meeting || meeting->isDeleted())
        return false;
    const auto rs = meeting->resources();
    const bool row = std::any_of(rs.begin(), rs.end(), [&](const Resource* r) { return r->id() == record.id; });
    return row && (!record.held || exists(store.mediaDirectory(), record.location));
}

bool restored(MeetingStore& store, const MeetingStore::RemovedVideo& record)
{
    store.restore(record);
    const Meeting* meeting = store.fetch(record.meetingKey);
    if (!meeting || meeting->isDeleted())
        return false;
    // A part that was not held has nothing to bring back and counts as restored; a part that was
    // held must be in Media again under its recorded name.
    return (!record.videoHeld || exists(store.mediaDirectory(), record.video.value_or(QString()))) &&
           (!record.audioHeld || exists(store.mediaDirectory(), record.audio.value_or(QString())));
}

// Attaches a file copied into Media as the meeting's newest resource, as the store's own addFile does: the
// highest order among its resources + 1 (0 for the first), named after the chosen file; saved.
Resource* attachCopy(MeetingStore& store, const CopyIn::CopiedFile& copy, const QUrl& chosen, Meeting* meeting)
{
    const std::vector<Resource*> present = meeting->resources();
    int64_t order = 0;
    if (!present.empty()) {
        // Starts from a real order, not from 0, so the maximum is right for negative values too.
        // Orders 0, 4 and 2 give 5.
        order = present.front()->order();
        for (const Resource* r : present)
            order = std::max(order, r->order());
        ++order;
    }
    auto resource = std::make_unique<Resource>(Resource::inferKind(chosen), copy.chosenName, copy.storedName, copy.byteCount);
    resource->setOrder(order);
    Resource* stored = store.insert(std::move(resource));
    // The store has taken ownership by now, so only the pointer it answers may be used. On null
    // the caller still has the copied file and must delete it.
    if (!stored)
        return nullptr;
    stored->setMeeting(meeting);
    store.save();
    return stored;
}

} // namespace

MeetingFiles::MeetingFiles(Inputs inputs, QObject* parent) : QObject(parent), m_in(std::move(inputs))
{
    // One thread is enough, because copyNext starts a copy only when none is under way; files
    // therefore arrive in the order in which they were chosen.
    m_copyPool.setMaxThreadCount(1);
}

MeetingFiles::~MeetingFiles()
{
    // The destructor must wait for the pool before it reads the job's result, which the worker
    // writes. After the wait the result is complete, and `claimed` tells whether copied has
    // already dealt with the file.
    m_copies.clear();
    m_copyPool.waitForDone();
    // A finished copy whose report is still queued for this object dies with it: its file would be an orphan.
    if (m_copying && !m_copying->claimed)
        if (const auto* copy = std::get_if<CopyIn::CopiedFile>(&m_copying->result))
            QFile::remove(m_copying->folder + QLatin1Char('/') + copy->storedName);
}

void MeetingFiles::status(const QString& text, bool error) const
{
    if (m_in.status)
        m_in.status->setStatus(error ? StatusMessage::error(text) : StatusMessage::ok(text));
}

void MeetingFiles::reload() const
{
    if (m_in.recordings)
        m_in.recordings->reload();
}

std::vector<PinnedResource> MeetingFiles::pins() const
{
    // Without settings the list is empty; pin and unpin return before they would store such a
    // list.
    return m_in.settings ? m_in.settings->current().pinnedResources : std::vector<PinnedResource>();
}

void MeetingFiles::setPins(const std::vector<PinnedResource>& pins)
{
    if (m_in.settings)
        m_in.settings->edit([&pins](Settings& s) { s.pinnedResources = pins; });
}

void MeetingFiles::offerUndo(const QString& text, std::function<void()> commit, std::function<void()> undo)
{
    if (m_in.status)
        m_in.status->offerUndo(text, std::move(commit), std::move(undo));
}

QSet<QString> MeetingFiles::hiddenKeys() const { return m_in.status ? m_in.status->hiddenMeetingKeys() : QSet<QString>(); }

void MeetingFiles::setHiddenKeys(const QSet<QString>& keys)
{
    if (m_in.status)
        m_in.status->setHiddenMeetingKeys(keys);
}

bool MeetingFiles::isRecordingNow(const Meeting* meeting) const
{
    return m_in.capture && m_in.capture->isRecordingNow(const_cast<Meeting*>(meeting));
}

void MeetingFiles::forget(Meeting* meeting)
{
    // Meetings are compared by key, not by pointer, in all the places cleared here. The current
    // page must let go of the meeting before the undo window starts, as keepReason would otherwise
    // find it still shown and keep it.
    const QString key = meeting->key();
    Navigation* navigation = m_in.shown.navigation;
    if (navigation && navigation->currentMeeting() && navigation->currentMeeting()->key() == key)
        navigation->setCurrentMeeting(nullptr);
    if (m_in.capture)
        if (const Meeting* saved = m_in.capture->session().justSaved(); saved && saved->key() == key)
            m_in.capture->session().setJustSaved(nullptr);
    emit forgetWanted(meeting);
    if (navigation)
        navigation->forgetLastMeeting(key);
}

std::optional<QString> MeetingFiles::keepReason(const Meeting* meeting) const
{
    // The answer is the reason in words, ready for the log line in finishDelete; no value means
    // that the meeting may go.
    if (isRecordingNow(meeting))
        return QStringLiteral("it is being recorded");
    if (m_in.shown.shows(meeting->key()))
        return QStringLiteral("it was opened again");
    return std::nullopt;
}

std::optional<QUrl> MeetingFiles::webAddress(const QString& trimmed)
{
    const QString text = trimmed.contains(QStringLiteral("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return std::nullopt;
    return address;
}

// --- Adding and opening ----------------------------------------------------------------------------------------

std::vector<Resource*> MeetingFiles::addFiles(const std::vector<QUrl>& addresses, Meeting* meeting)
{
    std::vector<Resource*> made;
    if (!ready() || !meeting || addresses.empty())
        return made;
    for (const QUrl& address : addresses) {
        // Runs to the end on the calling thread, file copies included. Addresses the store refuses
        // are left out, so the result can be shorter than the input and does not match it by
        // index.
        Resource* resource = isWeb(address) ? m_in.store->addLink(address, std::nullopt, meeting) : m_in.store->addFile(address, meeting);
        if (resource)
            made.push_back(resource);
    }
    if (!made.empty())
        reload();
    return made;
}

void MeetingFiles::addFilesInBackground(const std::vector<QUrl>& addresses, Meeting* meeting)
{
    if (!ready() || !meeting || meeting->isDeleted() || addresses.empty())
        return;
    for (const QUrl& address : addresses) {
        // The key is queued instead of the pointer, because the meeting may be deleted while its
        // files wait; it is fetched again when the turn comes.
        m_copies.push_back({address, meeting->key()});
        // Links need no copy and are not counted, so "1 of 3" speaks of files only. Files added
        // while a batch runs raise its total.
        if (!isWeb(address))
            ++m_batchSize;
    }
    // When a copy is under way, copied calls copyNext itself; starting here as well would put a
    // second job in the single m_copying slot.
    if (!m_copying)
        copyNext();
}

void MeetingFiles::copyNext()
{
    // Links ahead of the next file are added at once, in their turn.
    bool linked = false;
    while (!m_copies.empty() && isWeb(m_copies.front().address)) {
        // Copied out before pop_front, which destroys the element in the queue.
        const PendingCopy next = m_copies.front();
        m_copies.pop_front();
        Meeting* meeting = m_in.store->fetch(next.meetingKey);
        // A link whose meeting has gone is dropped without a message.
        if (meeting && !meeting->isDeleted() && m_in.store->addLink(next.address, std::nullopt, meeting))
            linked = true;
    }
    if (linked)
        reload();
    // copyNext is called only when no copy is running, so an empty queue means that the whole
    // batch has ended. Its counters return to zero here and the next addition starts a new batch.
    if (m_copies.empty()) {
        // The batch's outcome: what failed (it would be lost under the progress lines), else what was added.
        if (m_batchFailures.size() == 1)
            status(QStringLiteral("Couldn't add ") + m_batchFailures.front(), true);
        else if (!m_batchFailures.empty())
            status(QStringLiteral("Couldn't add %1 of %2 files, first ").arg(m_batchFailures.size()).arg(m_batchSize) + m_batchFailures.front(), true);
        else if (m_batchShown && m_batchAdded > 0)
            status(m_batchAdded == 1 ? QStringLiteral("Added 1 file") : QStringLiteral("Added %1 files").arg(m_batchAdded));
        m_batchDone = 0;
        m_batchAdded = 0;
        m_batchSize = 0;
        m_batchShown = false;
        m_batchFailures.clear();
        return;
    }
    const PendingCopy next = m_copies.front();
    m_copies.pop_front();
    // The job is shared by m_copying, the worker and the posted call. The worker fills in the
    // result, and the object's own thread reads it only after the posted call arrives or, in the
    // destructor, after the pool has finished.
    auto job = std::make_shared<CopyJob>();
    job->address = next.address;
    job->meetingKey = next.meetingKey;
    // Asked for here, so the worker needs only the job's address and folder and does not touch the
    // store.
    job->folder = m_in.store->mediaDirectory();
    m_copying = job;

    // Progress for a batch, or for one file large enough to take a while.
    const QString source = next.address.isLocalFile() ? next.address.toLocalFile() : next.address.path();
    const QFileInfo chosen(source);
    constexpr int64_t largeFile = 64ll * 1024 * 1024;
    // The limit is 67,108,864 bytes. One file below it is copied without a progress line, and
    // m_batchShown then stays false, so its success is not announced either.
    if (m_batchSize > 1 || chosen.size() >= largeFile) {
        m_batchShown = true;
        // The file name is filled in last, so a "%1" inside it is not taken for a place to fill.
        status(QStringLiteral("Copying %1 of %2 — %3…").arg(m_batchDone + 1).arg(m_batchSize).arg(chosen.fileName()));
    }
    QPointer<MeetingFiles> self(this);
    m_copyPool.start([self, job, raw = this] {
        job->result = CopyIn::copy(job->address, job->folder);
        // The object outlives this task (its destructor waits for the pool), so posting to it is safe.
        QMetaObject::invokeMethod(raw, [self, job] {
            // Set on the object's thread just before copied takes over the file. If the object
            // dies before this call is delivered, the mark stays false and the destructor deletes
            // the copy.
            job->claimed = true;
            if (self)
                self->copied(*job);
        }, Qt::QueuedConnection);
    });
}

void MeetingFiles::copied(const CopyJob& job)
{
    // Empties the slot so that copyNext below can fill it again. The job itself stays alive
    // through the posted call's own pointer, so the reference remains valid.
    m_copying.reset();
    // Counts failures as well, so the progress number moves on after a file that could not be
    // copied.
    ++m_batchDone;
    const QString source = job.address.isLocalFile() ? job.address.toLocalFile() : job.address.path();
    const QString name = QFileInfo(source).fileName();
    const auto failed = [&](const QString& why) {
        qCWarning(lcStore).noquote() << QStringLiteral("could not add ") + name + QStringLiteral(" to the library — ") + why;
        // Failures are collected and shown by copyNext at the end of the batch, because the next
        // progress line would replace them at once.
        m_batchFailures << quoted(name) + QStringLiteral(" — ") + why;
    };
    if (const auto* error = std::get_if<QString>(&job.result)) {
        failed(*error);
    } else {
        const auto& copy = std::get<CopyIn::CopiedFile>(job.result);
        // Fetched again by key: the copy may have taken long enough for the meeting to be deleted.
        Meeting* meeting = ready() ? m_in.store->fetch(job.meetingKey) : nullptr;
        const bool meetingThere = meeting && !meeting->isDeleted();
        if (meetingThere && attachCopy(*m_in.store, copy, job.address, meeting)) {
            ++m_batchAdded;
            reload();
        } else {
            // The meeting went while the file was copied, or its row could not be stored: no row names the copy.
            QFile::remove(job.folder + QLatin1Char('/') + copy.storedName);
            // A deleted meeting is no failure to report, so the file is dropped in silence; only a
            // row the store refused joins the list.
            if (meetingThere)
                failed(QStringLiteral("the library could not store it"));
        }
    }
    // Runs after success and failure alike; without it the queue would stop and the batch would
    // never be closed.
    copyNext();
}

bool MeetingFiles::addLink(const QString& text, const std::optional<QString>& title, Meeting* meeting)
{
    if (!ready() || !meeting)
        return false;
    // All white space is cut from the ends here, line breaks included, so a pasted line with its
    // line feed still parses.
    const std::optional<QUrl> address = webAddress(text.trimmed());
    if (!address)
        return false;
    return m_in.store->addLink(*address, title, meeting) != nullptr;
}

void MeetingFiles::ensureLinkResource(const QString& text, Meeting* meeting)
{
    if (!ready() || !meeting)
        return;
    // Here the text must bring its own scheme. A bare "example.org" parses as a path without a
    // host and is ignored, where webAddress would have completed it.
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return;
    // The encoded form is compared, so that a difference in escaping alone adds no second link;
    // linkIdentity then evens out case and trailing slashes.
    const QString identity = linkIdentity(address.toString(QUrl::FullyEncoded));
    for (const Resource* resource : meeting->resources())
        if (resource->isLink() && linkIdentity(resource->location()) == identity)
            return;
    m_in.store->addLink(address, std::nullopt, meeting);
}

void MeetingFiles::rename(Meeting* meeting, const QString& title)
{
    if (!ready() || !meeting)
        return;
    const QString trimmed = title.trimmed();
    // An empty title keeps the old one, and an unchanged one causes neither a save nor a "Renamed"
    // message.
    if (trimmed.isEmpty() || trimmed == meeting->title())
        return;
    m_in.store->rename(meeting, trimmed);
    reload();
    status(QStringLiteral("Renamed"));
    qCInfo(lcStore).noquote() << QStringLiteral("renamed a meeting");
}

std::vector<Resource*> MeetingFiles::viewerResources(const Meeting* meeting)
{
    std::vector<Resource*> shown;
    if (!meeting)
        return shown;
    for (Resource* resource : meeting->resources()) {
        // Pinned pictures and videos are included, since only the kind is tested. Sorting by
        // `order` gives the viewer one sequence for the whole meeting.
        const auto kind = resource->kind();
        if (kind == Resource::Kind::image || kind == Resource::Kind::video)
            shown.push_back(resource);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Resource* a, const Resource* b) { return a->order() < b->order(); });
    return shown;
}

void MeetingFiles::openResource(Resource* resource)
{
    if (!ready() || !resource || resource->isDeleted())
        return;
    const auto kind = resource->kind();
    if ((kind == Resource::Kind::image || kind == Resource::Kind::video) && m_in.viewer) {
        const Meeting* meeting = resource->meeting();
        if (!meeting)
            return;
        std::vector<Resource*> shown = viewerResources(meeting);
        // Found by id in the sorted list, because the position in meeting->resources() may differ.
        // It must be worked out before the list is moved into the viewer's state.
        int index = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i]->id() == resource->id())
                index = static_cast<int>(i);
        m_in.viewer->open(ViewerState::State{std::move(shown), index, false});
        return;
    }
    const std::optional<QUrl> address = m_in.store->fileURL(resource);
    if (!address || !m_in.links)
        return;
    // A stored link opens only as a web address: another scheme could start any program the desktop knows.
    if (resource->isLink() && !isWeb(*address)) {
        qCInfo(lcStore).noquote() << QStringLiteral("not opening a link that is no web address");
        return;
    }
    // A stored file opens under its own name, so the application that shows it titles it as the user knows it.
    if (!resource->isLink() && address->isLocalFile()) {
        const QString folder = m_in.openedFolder.isEmpty() ? NamedOpening::folder() : m_in.openedFolder;
        const QString id = resource->id().toString(QUuid::WithoutBraces);
        // The resource's id goes along with its name, as two resources may share a name. When
        // nothing is answered, the code falls through to the plain address.
        if (const auto named = NamedOpening::prepare(address->toLocalFile(), resource->name(), folder, id)) {
            m_in.links->openExternally(QUrl::fromLocalFile(*named));
            return;
        }
    }
    // Reached by web links and by stored files for which no named form could be prepared; those
    // open under their stored name.
    m_in.links->openExternally(*address);
}

void MeetingFiles::copyImage(const Resource* resource)
{
    // Only images pass; the "Image copied" message appears only once the clipboard has really
    // taken the picture.
    if (!ready() || !resource || resource->kind() != Resource::Kind::image || !m_in.clipboard)
        return;
    const std::optional<QUrl> file = m_in.store->fileURL(resource);
    if (!file || !file->isLocalFile())
        return;
    if (CopyAndDrag::copyImage(file->toLocalFile(), *m_in.clipboard))
        status(QStringLiteral("Image copied"));
}

void MeetingFiles::showInFiles(const Resource* resource)
{
    if (!ready() || !resource || resource->isLink() || !m_in.fileManager)
        return;
    const std::optional<QUrl> address = m_in.store->fileURL(resource);
    if (!address || !address->isLocalFile())
        return;
    const QString path = address->toLocalFile();
    // The answer comes through a callback, so the path is copied into it and this object is
    // guarded. Only a failure is reported; success shows itself in the file manager.
    m_in.fileManager->showItem(path, [self = QPointer<const MeetingFiles>(this), path](FileManager::Shown shown) {
        if (self && shown == FileManager::Shown::failed)
            self->status(DesktopLinks::showFailedText(path), true);
    });
}

// The model is made without a parent: when QML calls this, the engine owns the object and collects
// it with the page's last reference.
FilesTabModel* MeetingFiles::tab(const QString& meetingKey) { return new FilesTabModel(this, m_in.store, meetingKey); }

// --- Pins --------------------------------------------------------------------------------------------------

int MeetingFiles::pin(const std::vector<QUrl>& addresses, const std::optional<QString>& title, Meeting* meeting)
{
    if (!ready() || !m_in.settings)
        return 0;
    // Works on a copy of the list and stores it once at the end, so a call that adds nothing
    // leaves the settings untouched.
    std::vector<PinnedResource> pins = this->pins();
    if (addresses.empty()) {
        status(pinFailed, true);
        return 0;
    }
    int added = 0;
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    for (const QUrl& address : addresses) {
        std::optional<PinnedResource> candidate;
        if (isWeb(address)) {
            // The name is the given title without outer spaces and tabs, else the host, else the
            // whole address, so a pinned link has a name to show.
            QString name = title ? QString(*title).remove(edges) : QString();
            if (name.isEmpty())
                name = address.host();
            if (name.isEmpty())
                name = address.toString(QUrl::FullyEncoded);
            candidate = PinnedResource{uuidText(QUuid::createUuid()), QStringLiteral("link"), name,
                                       address.toString(QUrl::FullyEncoded), 0};
        } else {
            candidate = m_in.store->makePin(address, title);
        }
        if (!candidate)
            continue;
        // `pins` already holds what this call has added, so the same web address given twice is
        // pinned once.
        const bool known = std::any_of(pins.begin(), pins.end(), [&](const PinnedResource& p) {
            return p.kind == candidate->kind && p.location == candidate->location;
        });
        if (known)
            continue;
        pins.push_back(*candidate);
        ++added;
    }
    if (added == 0) {
        status(pinFailed, true);
        return 0;
    }
    setPins(pins);
    // Only the given meeting receives the pins here; with null, just the settings change.
    if (meeting)
        m_in.store->applyPins(pins, meeting);
    status(QStringLiteral("In every meeting from now on"));
    return added;
}

void MeetingFiles::pin(Resource* resource)
{
    if (!ready() || !resource || resource->isDeleted() || resource->pinID() || !resource->meeting())
        return;
    const std::optional<QUrl> address =
        resource->isLink() ? std::optional(QUrl(resource->location(), QUrl::StrictMode)) : m_in.store->fileURL(resource);
    if (!address || !address->isValid())
        return;
    Meeting* meeting = resource->meeting();
    // Pinned first and removed second: when nothing new was pinned, the count is 0 and the meeting
    // keeps its own resource.
    if (pin({*address}, resource->name(), meeting) > 0) {
        m_in.store->remove(resource, false);
        reload();
    }
}

void MeetingFiles::unpin(Resource* resource)
{
    if (!ready() || !resource || !resource->pinID() || !m_in.settings)
        return;
    std::vector<PinnedResource> pins = this->pins();
    // A copy of the id, because removePin may take away the resource it belongs to, and the id is
    // still needed after that.
    const QString id = *resource->pinID();
    const auto found = std::find_if(pins.begin(), pins.end(), [&](const PinnedResource& p) { return p.id == id; });
    if (found == pins.end())
        return;
    const PinnedResource pinned = *found;
    const std::size_t index = static_cast<std::size_t>(found - pins.begin());
    const bool isFile = pinned.kind != QLatin1String("link");
    // A pinned file that cannot be set aside stays pinned: unpinning would delete it with nothing to undo.
    if (isFile && !m_in.store->hold(pinned.location, true) &&
        QFileInfo::exists(m_in.store->pinnedDirectory() + QLatin1Char('/') + pinned.location)) {
        status(QStringLiteral("Couldn't unpin ") + quoted(pinned.name) + QStringLiteral(" — its file could not be set aside"), true);
        return;
    }
    // Collected before removePin, since the meetings that carry the pin could not be found by its
    // id afterwards. Undo uses the keys to give those meetings their copies back.
    const QStringList keys = m_in.store->meetingKeys(id);
    closeViewer({resource->id()});
    m_in.store->removePin(pinned);
    pins.erase(std::remove_if(pins.begin(), pins.end(), [&](const PinnedResource& p) { return p.id == id; }), pins.end());
    setPins(pins);
    reload();
    QPointer<MeetingFiles> self(this);
    offerUndo(
        QStringLiteral("Removed from every meeting"),
        [self, pinned, isFile] {
            if (self && isFile)
                self->m_in.store->binHeld(pinned.location, SafeFileName::withoutExtension(pinned.name));
        },
        [self, pinned, isFile, index, keys] {
            if (!self)
                return;
            MeetingStore& store = *self->m_in.store;
            if (isFile)
                store.unhold(pinned.location, true);
            const bool back = !isFile || exists(store.pinnedDirectory(), pinned.location);
            // The list is read again, because other pins may have come or gone during the undo
            // window; writing back an old copy would lose those changes.
            std::vector<PinnedResource> now = self->pins();
            // The old place, or the end when the list has become shorter: index 3 with two pins
            // left inserts at 2.
            now.insert(now.begin() + static_cast<std::ptrdiff_t>(std::min(index, now.size())), pinned);
            self->setPins(now);
            for (const QString& key : keys)
                if (Meeting* meeting = store.fetch(key))
                    store.applyPins(now, meeting);
            self->reload();
            if (!back)
                self->status(QStringLiteral("Couldn't bring back ") + quoted(pinned.name) + QStringLiteral(" — its file stays in the Trash folder"), true);
        });
}

// --- Removal and deletion ------------------------------------------------------------------------------------

void MeetingFiles::closeViewer(const std::set<QUuid>& ids)
{
    if (m_in.viewer)
        m_in.viewer->closeShowingAnyOf(ids);
}

void MeetingFiles::removeUndoably(Resource* resource, const QString& text)
{
    // The viewer holds resource pointers, so it must close before the resource is removed.
    closeViewer({resource->id()});
    // The row goes now and the file is set aside. The record is what both later actions work from,
    // as the resource pointer may not be used after this line.
    const MeetingStore::RemovedResource record = m_in.store->removeHolding(resource);
    reload();
    QPointer<MeetingFiles> self(this);
    offerUndo(
        text,
        [self, record] {
            if (self)
                self->m_in.store->commit(record);
        },
        [self, record] {
            if (!self)
                return;
            const bool back = restored(*self->m_in.store, record);
            self->reload();
            if (!back)
                self->status(QStringLiteral("Couldn't bring back ") + quoted(record.name), true);
        });
}

void MeetingFiles::remove(Resource* resource)
{
    if (!ready() || !resource || resource->isDeleted())
        return;
    // The text is built first, while the resource can still be asked for its name.
    const QString text = resource->isLink() ? QStringLiteral("Removed link") : QStringLiteral("Removed ") + quoted(resource->name());
    removeUndoably(resource, text);
}

void MeetingFiles::deleteScreenshot(Resource* resource)
{
    if (!ready() || !resource || resource->isDeleted())
        return;
    removeUndoably(resource, QStringLiteral("Screenshot deleted"));
}

std::optional<MeetingStore::RemovedVideo> MeetingFiles::holdVideo(Meeting* meeting)
{
    // A take with sound alone qualifies too; only a meeting with neither file has nothing to
    // delete.
    if (!meeting || (!meeting->videoFilename() && !meeting->audioFilename()))
        return std::nullopt;
    if (isRecordingNow(meeting)) {
        qCInfo(lcStore).noquote() << QStringLiteral("refused to delete the video being recorded");
        return std::nullopt;
    }
    // The files are set aside at once, but the caller must still offer the undo, whose commit or
    // restore decides what becomes of the record.
    MeetingStore::RemovedVideo record = m_in.store->deleteVideoHolding(meeting);
    qCInfo(lcStore).noquote() << QStringLiteral("a video set aside to delete");
    reload();
    return record;
}

void MeetingFiles::deleteVideo(Meeting* meeting)
{
    if (!ready())
        return;
    const std::optional<MeetingStore::RemovedVideo> record = holdVideo(meeting);
    if (!record)
        return;
    QPointer<MeetingFiles> self(this);
    offerUndo(
        QStringLiteral("Video deleted"),
        [self, record = *record] {
            if (self)
                self->m_in.store->commit(record);
        },
        [self, record = *record] {
            if (!self)
                return;
            // The list is reloaded whether or not everything came back, since part of the take may
            // have returned.
            const bool back = restored(*self->m_in.store, record);
            self->reload();
            if (!back)
                self->status(QStringLiteral("Couldn't bring back the video of ") + quoted(record.title), true);
        });
}

void MeetingFiles::deleteMeeting(Meeting* meeting)
{
    if (!ready() || !meeting || meeting->isDeleted())
        return;
    // Tested here and again by keepReason when the undo window ends, because a recording can start
    // in between.
    if (isRecordingNow(meeting)) {
        qCInfo(lcStore).noquote() << QStringLiteral("refused to delete the take being recorded");
        return;
    }
    // Nothing is deleted yet. The meeting is only hidden, so undo needs no restoring, just the
    // removal of its key from the hidden set.
    hideForDelete({meeting});
    const QString text = meeting->key() == SampleMeeting::key ? QStringLiteral("Sample deleted")
                                                              : QStringLiteral("\u201C") + meeting->title() + QStringLiteral("\u201D deleted");
    const QString key = meeting->key();
    QPointer<MeetingFiles> self(this);
    offerUndo(
        text,
        [self, key] {
            if (self)
                self->finishDelete({key});
        },
        [self, key] {
            if (self)
                self->unhide({key});
        });
}

void MeetingFiles::hideForDelete(const std::vector<Meeting*>& meetings)
{
    // Starts from the keys already hidden, so meetings whose own undo window is still open stay
    // hidden.
    QSet<QString> hidden = hiddenKeys();
    for (Meeting* meeting : meetings) {
        // Other views let go of the meeting and the viewer closes while the meeting can still list
        // its resources; only then is its key hidden.
        forget(meeting);
        std::set<QUuid> ids;
        for (const Resource* resource : meeting->resources())
            ids.insert(resource->id());
        closeViewer(ids);
        hidden.insert(meeting->key());
    }
    setHiddenKeys(hidden);
    reload();
    emit listedMeetingsChanged();
}

void MeetingFiles::finishDelete(const QStringList& keys)
{
    QSet<QString> hidden = hiddenKeys();
    int64_t bytes = 0;
    for (const QString& key : keys) {
        // The key leaves the hidden set whatever follows, so a meeting that is kept shows up in
        // the lists again.
        hidden.remove(key);
        Meeting* meeting = m_in.store->fetch(key);
        if (!meeting || meeting->isDeleted())
            continue;
        // Looked at again when the window closes: a meeting opened again or being recorded by now stays.
        const std::optional<QString> keep = keepReason(meeting);
        if (keep) {
            qCInfo(lcStore).noquote() << QStringLiteral("kept a meeting set to be deleted — ") + *keep;
            continue;
        }
        // Taken back before the deletion, so that no summary stays pending for a meeting that no
        // longer exists.
        if (m_in.summaries)
            m_in.summaries->removePendingSummary(key);
        bytes += m_in.store->deleteMeeting(meeting, true);
    }
    setHiddenKeys(hidden);
    qCInfo(lcStore).noquote() << QStringLiteral("deleted ") + QString::number(keys.size()) + QStringLiteral(" meeting(s) and their data (") +
                                     QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat) + QStringLiteral(" to the Bin)");
    reload();
    emit listedMeetingsChanged();
}

void MeetingFiles::unhide(const QStringList& keys)
{
    // Only the given keys are taken out; meetings hidden by another deletion stay hidden.
    QSet<QString> hidden = hiddenKeys();
    for (const QString& key : keys)
        hidden.remove(key);
    setHiddenKeys(hidden);
    reload();
    emit listedMeetingsChanged();
}

void MeetingFiles::deleteRecordings(const std::vector<Meeting*>& meetings, const std::vector<Resource*>& screenshots, bool videosOnly)
{
    if (!ready())
        return;
    // The meeting a busy capture records (preparing, recording, paused, stopping, processing) keeps its take.
    std::optional<QString> busy;
    // A busy capture covers more than recording proper, so a take still being processed is left
    // alone too.
    if (m_in.capture && m_in.capture->state().isBusy())
        if (const Meeting* recording = m_in.capture->session().recordingMeeting())
            busy = recording->key();
    std::vector<Meeting*> remaining;
    // Null and deleted entries are passed over, so the counts in the messages below cover only
    // what is really removed.
    for (Meeting* meeting : meetings)
        if (meeting && !meeting->isDeleted() && !(busy && meeting->key() == *busy))
            remaining.push_back(meeting);

    QPointer<MeetingFiles> self(this);
    if (videosOnly) {
        std::vector<MeetingStore::RemovedVideo> records;
        for (Meeting* meeting : remaining)
            if (auto record = holdVideo(meeting))
                records.push_back(*record);
        // With no video set aside there is nothing to undo, and no message is shown.
        if (records.empty())
            return;
        const QString text = records.size() == 1 ? QStringLiteral("Video deleted") : QString::number(records.size()) + QStringLiteral(" videos deleted");
        offerUndo(
            text,
            [self, records] {
                if (self)
                    for (const auto& record : records)
                        self->m_in.store->commit(record);
            },
            [self, records] {
                if (!self)
                    return;
                int missed = 0;
                // Every record is tried even after one has failed, and the failures are reported
                // as one number.
                for (const auto& record : records)
                    if (!restored(*self->m_in.store, record))
                        ++missed;
                self->reload();
                if (missed > 0)
                    self->status(QStringLiteral("Couldn't bring back ") + QString::number(missed) + QStringLiteral(" of the videos"), true);
            });
        return;
    }

    QSet<QString> keys;
    QStringList keyList;
    for (const Meeting* meeting : remaining) {
        // The set answers the ownership test below quickly; the list with the same keys is what
        // the later actions pass on.
        keys.insert(meeting->key());
        keyList << meeting->key();
    }
    std::vector<MeetingStore::RemovedResource> shots;
    for (Resource* shot : screenshots) {
        if (!shot || shot->isDeleted())
            continue;
        const Meeting* owner = shot->meeting();
        // `keys` names only meetings that will go, so a chosen screenshot whose meeting stays is
        // removed on its own.
        if (owner && keys.contains(owner->key()))
            continue; // it goes with its meeting
        closeViewer({shot->id()});
        shots.push_back(m_in.store->removeHolding(shot));
    }
    // hideForDelete reloads the list itself, so a separate reload is needed only when screenshots
    // alone were removed.
    if (!remaining.empty())
        hideForDelete(remaining);
    else if (!shots.empty())
        reload();
    // Two meetings and three separate screenshots give "5 items deleted"; screenshots that go with
    // their meeting are not counted.
    const std::size_t count = remaining.size() + shots.size();
    if (count == 0)
        return;
    const QString text = count == 1 ? QStringLiteral("1 item deleted") : QString::number(count) + QStringLiteral(" items deleted");
    offerUndo(
        text,
        [self, shots, keyList] {
            if (!self)
                return;
            // The two kinds end differently: screenshots have already left their meetings and are
            // committed from their records, while the meetings were only hidden and are deleted
            // now.
            for (const auto& record : shots)
                self->m_in.store->commit(record);
            self->finishDelete(keyList);
        },
        [self, shots, keyList] {
            if (!self)
                return;
            int missed = 0;
            for (const auto& record : shots)
                if (!restored(*self->m_in.store, record))
                    ++missed;
            // Called even with an empty list, as it also reloads the view after screenshots have
            // come back.
            self->unhide(keyList);
            if (missed > 0)
                self->status(QStringLiteral("Couldn't bring back ") + QString::number(missed) + QStringLiteral(" screenshot(s)"), true);
        });
}
