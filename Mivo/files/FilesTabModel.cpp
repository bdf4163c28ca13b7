/*
 * Builds the lists of cards a view shows for one meeting and passes the view's actions on to
 * MeetingFiles. The store's signals queue a refresh, which reads the meeting's resources again and
 * sorts them into pinned cards and one section for each kind in use. Actions name a resource by
 * its id text, which is looked up anew in the meeting on each call. No meeting or resource pointer
 * is kept between calls, so a deletion elsewhere leaves nothing dangling here.
 */
#include "files/FilesTabModel.h"

#include "files/MeetingFiles.h"
#include "library/MeetingStore.h"
#include "platform/FileChooser.h"

#include <QLocale>
#include <QMetaObject>
#include <QStandardPaths>
#include <algorithm>
#include <array>

FilesTabModel::FilesTabModel(MeetingFiles* files, MeetingStore* store, QString meetingKey, QObject* parent)
    : QObject(parent), m_files(files), m_store(store), m_key(std::move(meetingKey))
{
    if (store) {
        // These two signals are not narrowed to this meeting, so changes elsewhere in the library
        // also lead to a refresh; the third is narrowed by key.
        connect(store, &MeetingStore::resourceChanged, this, &FilesTabModel::queueRefresh);
        connect(store, &MeetingStore::meetingsChanged, this, &FilesTabModel::queueRefresh);
        connect(store, &MeetingStore::meetingChanged, this, [this](Meeting* m) {
            if (m && m->key() == m_key)
                queueRefresh();
        });
    }
    // Filled directly, not through the queue, so the lists are complete as soon as the object
    // exists.
    refresh();
}

Meeting* FilesTabModel::meeting() const
{
    Meeting* m = m_store ? m_store->fetch(m_key) : nullptr;
    // A deleted meeting counts as no meeting: the title is then empty, the lists are empty and no
    // id is found.
    return m && !m->isDeleted() ? m : nullptr;
}

QString FilesTabModel::title() const
{
    const Meeting* m = meeting();
    return m ? m->title() : QString();
}

Resource* FilesTabModel::find(const QString& id) const
{
    const Meeting* m = meeting();
    if (!m)
        return nullptr;
    const QUuid uuid = QUuid::fromString(id);
    for (Resource* r : m->resources())
        if (r->id() == uuid)
            return r;
    return nullptr;
}

QString FilesTabModel::glyph(const QString& kindRaw, const QString& extension)
{
    // The kind decides first and the extension only for what is left. Extensions are compared in
    // upper case, so "pdf" would get the plain document glyph where "PDF" gets its own.
    if (kindRaw == QLatin1String("image"))
        return QStringLiteral("photo");
    if (kindRaw == QLatin1String("video"))
        return QStringLiteral("film");
    if (kindRaw == QLatin1String("link"))
        return QStringLiteral("link");
    if (extension == QLatin1String("PDF"))
        return QStringLiteral("doc.richtext");
    if (extension == QLatin1String("PPT") || extension == QLatin1String("PPTX") || extension == QLatin1String("KEY"))
        return QStringLiteral("rectangle.on.rectangle");
    return QStringLiteral("doc.text");
}

QString FilesTabModel::meta(const Resource& resource)
{
    if (resource.isLink()) {
        const QUrl address(resource.location(), QUrl::StrictMode);
        return address.isValid() && !address.host().isEmpty() ? address.host() : QStringLiteral("Link");
    }
    QStringList parts;
    if (!resource.fileExtension().isEmpty())
        parts << resource.fileExtension();
    // A size of zero is left out, as is an empty extension, so the separator appears only between
    // two parts that are both there, as in "PDF · 1.2 MB".
    if (resource.byteCount() > 0)
        parts << QLocale::system().formattedDataSize(resource.byteCount(), 1, QLocale::DataSizeSIFormat);
    return parts.join(QStringLiteral(" \u00B7 "));
}

QVariantMap FilesTabModel::card(const Resource& resource, MeetingStore* store)
{
    const std::optional<QUrl> address = store ? store->fileURL(&resource) : std::nullopt;
    // A kind text that does not parse is shown as a document, which agrees with refresh, where
    // such a resource lands among the documents.
    const QString kind = Resource::parseKind(resource.kindRaw()) ? resource.kindRaw() : QStringLiteral("document");
    return {
        {QStringLiteral("id"), resource.idText()},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("name"), resource.name()},
        {QStringLiteral("meta"), meta(resource)},
        {QStringLiteral("glyph"), glyph(kind, resource.fileExtension())},
        {QStringLiteral("pinned"), resource.pinID().has_value()},
        {QStringLiteral("source"), address && !resource.isLink() ? *address : QUrl()},
        {QStringLiteral("address"), address ? *address : QUrl()},
        {QStringLiteral("canShow"), !resource.isLink() && address.has_value()},
    };
}

void FilesTabModel::queueRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the refresh runs, so a change signalled during it can queue another one.
        m_refreshQueued = false;
        refresh();
    }, Qt::QueuedConnection);
}

void FilesTabModel::refresh()
{
    QVariantList sections;
    QVariantList pinned;
    int count = 0;
    if (const Meeting* m = meeting()) {
        std::vector<Resource*> resources = m->resources();
        std::vector<Resource*> pins;
        std::array<std::vector<Resource*>, 4> own;
        for (Resource* r : resources) {
            // A pinned copy is listed among the pins whatever its kind and does not appear a
            // second time in a section.
            if (r->pinID()) {
                pins.push_back(r);
                continue;
            }
            const Resource::Kind kind = r->kind().value_or(Resource::Kind::document);
            // The enum's numeric value is the index, so the titles below must stand in the enum's
            // order, and both arrays must grow when a kind is added.
            own[static_cast<std::size_t>(kind)].push_back(r);
        }
        // The sort is stable: pins added at the same moment keep the order in which the meeting
        // lists them.
        std::stable_sort(pins.begin(), pins.end(), [](const Resource* a, const Resource* b) { return a->addedAt() < b->addedAt(); });
        for (const Resource* r : pins)
            pinned << card(*r, m_store);
        static const std::array<QString, 4> titles = {QStringLiteral("Images"), QStringLiteral("Documents"),
                                                      QStringLiteral("Videos"), QStringLiteral("Links")};
        for (std::size_t k = 0; k < own.size(); ++k) {
            // A kind without files makes no section, and hasOwn relies on this when it takes an
            // empty list to mean that the meeting has no files of its own.
            if (own[k].empty())
                continue;
            std::stable_sort(own[k].begin(), own[k].end(), [](const Resource* a, const Resource* b) { return a->order() < b->order(); });
            QVariantList cards;
            for (const Resource* r : own[k])
                cards << card(*r, m_store);
            count += static_cast<int>(cards.size());
            sections << QVariantMap{{QStringLiteral("title"), titles[k]}, {QStringLiteral("cards"), cards}};
        }
        count += static_cast<int>(pinned.size());
    }
    if (sections == m_sections && pinned == m_pinned && count == m_count)
        return;
    m_sections = sections;
    m_pinned = pinned;
    m_count = count;
    emit changed();
}

QUrl FilesTabModel::pickFolder() { return FileChooser::startFolder(QStandardPaths::DocumentsLocation); }

void FilesTabModel::choose(bool pin)
{
    FileChooser* chooser = m_files ? m_files->chooser() : nullptr;
    // Without a chooser the view is asked at once; with one, the same request can still come
    // later, when the answer says that the chooser is unavailable.
    if (!chooser) {
        emit ownDialogWanted(pin);
        return;
    }
    FileChooser::Request request;
    request.title = pin ? QStringLiteral("These will be in every meeting's Files.") : QString();
    request.acceptLabel = pin ? QStringLiteral("Pin") : QString();
    request.folder = pickFolder();
    // The answer can arrive after the page has closed, so the callback goes through a guarded
    // pointer.
    QPointer<FilesTabModel> self(this);
    chooser->open(request, this, [self, pin](const FileChooser::Answer& answer) {
        if (!self)
            return;
        if (answer.unavailable)
            emit self->ownDialogWanted(pin);
        else if (!answer.files.isEmpty())
            pin ? self->pinFiles(answer.files) : self->addFiles(answer.files);
    });
}

void FilesTabModel::addFiles(const QList<QUrl>& addresses)
{
    // Files are copied later on a worker thread, so the refresh below can pick up only links,
    // which are added before this call returns when no file is ahead of them in the queue.
    if (m_files)
        m_files->addFilesInBackground(std::vector<QUrl>(addresses.begin(), addresses.end()), meeting());
    refresh();
}

void FilesTabModel::drop(const QList<QUrl>& addresses) { addFiles(addresses); }

void FilesTabModel::pinFiles(const QList<QUrl>& addresses)
{
    if (m_files)
        m_files->pin(std::vector<QUrl>(addresses.begin(), addresses.end()), std::nullopt, meeting());
    refresh();
}

bool FilesTabModel::addLink(const QString& text, const QString& title)
{
    const bool added = m_files && m_files->addLink(text, title, meeting());
    refresh();
    return added;
}

int FilesTabModel::pinLink(const QString& text, const QString& title)
{
    // Only spaces and tabs are cut from the ends, as MeetingFiles::pin does for a link's title.
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    const std::optional<QUrl> address = MeetingFiles::webAddress(QString(text).remove(edges));
    // Tested before anything is pinned, so -1 means that nothing was changed and no status was
    // set.
    if (!address)
        return -1;
    const int added = m_files ? m_files->pin({*address}, title, meeting()) : 0;
    refresh();
    return added > 0 ? 1 : 0;
}

void FilesTabModel::open(const QString& id)
{
    if (Resource* r = find(id); r && m_files)
        m_files->openResource(r);
}

void FilesTabModel::copyImage(const QString& id)
{
    if (Resource* r = find(id); r && m_files)
        m_files->copyImage(r);
}

void FilesTabModel::showInFiles(const QString& id)
{
    if (Resource* r = find(id); r && m_files)
        m_files->showInFiles(r);
}

void FilesTabModel::pin(const QString& id)
{
    // On success the meeting's own resource is replaced by a pinned copy with another id, so the
    // id given here finds nothing afterwards.
    if (Resource* r = find(id); r && m_files)
        m_files->pin(r);
    refresh();
}

void FilesTabModel::unpin(const QString& id)
{
    if (Resource* r = find(id); r && m_files)
        m_files->unpin(r);
    refresh();
}

void FilesTabModel::remove(const QString& id)
{
    if (Resource* r = find(id); r && m_files)
        m_files->remove(r);
    refresh();
}
