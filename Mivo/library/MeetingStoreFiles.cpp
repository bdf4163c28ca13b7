// Files, links and screenshots of meetings: adding, measuring, removing, and disposing of files to the Trash.
#include "library/MeetingStore.h"

#include "base/PrivateFiles.h"
#include "library/CopyIn.h"
#include "library/SafeFileName.h"
#include "library/SqlRow.h"

#include "base/DateFormat.h"
#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/LibrarySystemLog.h"
#include "platform/Trash.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// A missing path or a folder counts as 0, so callers can add up sizes without checking first.
int64_t sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : 0;
}

} // namespace

// The result holds either an error text or the copied file. The error case must return before
// std::get, which throws when the other alternative is held.
std::optional<MeetingStore::CopiedFile> MeetingStore::copyIn(const QUrl& file, const QString& folder, const QString& failurePrefix)
{
    auto result = CopyIn::copy(file, folder);
    if (auto* error = std::get_if<QString>(&result)) {
        const QString source = file.isLocalFile() ? file.toLocalFile() : file.path();
        LibrarySystemLog::write(failurePrefix + QFileInfo(source).fileName() + QStringLiteral(" — ") + *error);
        return std::nullopt;
    }
    const auto& made = std::get<CopyIn::CopiedFile>(result);
    return CopiedFile{made.chosenName, made.storedName, made.byteCount};
}

// The search starts from the first resource's order and not from 0, so negative orders work too:
// -5 and -3 give -2. Gaps are not filled: 0 and 4 give 5.
int64_t MeetingStore::nextOrder(Meeting* meeting)
{
    const auto& resources = resourcesOf(meeting);
    if (resources.empty())
        return 0;
    int64_t highest = resources.front()->order();
    for (const Resource* r : resources)
        highest = std::max(highest, r->order());
    return highest + 1;
}

// The last step of addFile(), addLink() and addScreenshot(). The order is worked out before the
// insert, so the new resource is not counted among the existing ones, and the meeting is set on
// the stored object because the passed pointer has been moved away.
Resource* MeetingStore::attachNew(std::unique_ptr<Resource> resource, Meeting* meeting)
{
    resource->m_order = nextOrder(meeting);
    Resource* stored = insert(std::move(resource));
    if (!stored)
        return nullptr;
    stored->setMeeting(meeting);
    save();
    return stored;
}

// The copy is made before the row, so a failed copy leaves no resource naming a file that was
// never written. The row shows the chosen name and locates the file by the stored name, while the
// kind is inferred from the original address.
Resource* MeetingStore::addFile(const QUrl& file, Meeting* meeting)
{
    if (!meeting)
        return nullptr;
    const auto copy = copyIn(file, m_mediaDirectory, QStringLiteral("Mivo: could not copy "));
    if (!copy)
        return nullptr;
    return attachNew(std::make_unique<Resource>(Resource::inferKind(file), copy->chosenName, copy->storedName, copy->byteCount), meeting);
}

// The name falls back in steps: the title without spaces and tabs at its ends, then the host, then
// the whole address for links that have no host, such as mail addresses. The size is 0 because a
// link has no file.
Resource* MeetingStore::addLink(const QUrl& link, const std::optional<QString>& title, Meeting* meeting)
{
    if (!meeting)
        return nullptr;
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    QString name = title ? QString(*title).remove(edges) : QString();
    if (name.isEmpty())
        name = link.host();
    if (name.isEmpty())
        name = link.toString(QUrl::FullyEncoded);
    return attachNew(std::make_unique<Resource>(Resource::Kind::link, name, link.toString(QUrl::FullyEncoded), 0), meeting);
}

// The picture is encoded in memory first, so one that cannot become a PNG returns null before any
// file is touched. The file name and the display name are built separately from the same moment:
// the first must be unique in the media folder, the second is only shown.
Resource* MeetingStore::addScreenshot(const QImage& picture, Meeting* meeting)
{
    if (!meeting || picture.isNull())
        return nullptr;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG") || png.isEmpty())
        return nullptr;
    const QDateTime now = TimeSource::shared().now();
    // Dots stand between hours, minutes and seconds because a colon is not allowed in file names
    // on every platform.
    const QString stamp = DateFormat::format(now, QStringLiteral("yyyy-MM-dd HH.mm.ss"), "en_US_POSIX");
    // Two screenshots within one second: the second gets " 2" (then " 3", …) before the extension.
    QString fileName = QStringLiteral("Screenshot ") + stamp + QStringLiteral(".png");
    for (int n = 2; QFileInfo::exists(m_mediaDirectory + QLatin1Char('/') + fileName); ++n)
        fileName = QStringLiteral("Screenshot ") + stamp + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".png");
    // QSaveFile writes to a temporary file and puts it under the final name only on commit, so a
    // short or failed write leaves no half picture there. The resource is created after this, and
    // so never for a failed write.
    QSaveFile out(m_mediaDirectory + QLatin1Char('/') + fileName);
    if (!PrivateFiles::open(out) || out.write(png) != png.size() || !out.commit()) {
        qCWarning(lcStore).noquote() << QStringLiteral("screenshot write failed — ") + out.errorString();
        return nullptr;
    }
    const QString display = QStringLiteral("Screenshot · ") + DateFormat::format(now, QStringLiteral("d MMM, h:mm a")) + QStringLiteral(".png");
    auto resource = std::make_unique<Resource>(Resource::Kind::image, display, fileName, png.size());
    // This time is what makes the resource a screenshot: both screenshots() queries select rows by
    // capturedAt, and an image added through addFile() does not get one here.
    resource->m_capturedAt = now;
    return attachNew(std::move(resource), meeting);
}

std::vector<Resource*> MeetingStore::screenshots()
{
    return resourcesOf("SELECT " RESOURCE_COLUMNS " FROM resource WHERE capturedAt IS NOT NULL ORDER BY addedAt DESC");
}

std::vector<Resource*> MeetingStore::screenshots(const std::vector<Meeting*>& of)
{
    // The meetings' row numbers as one JSON array: one statement of fixed text, whatever their number.
    QJsonArray keys;
    // Null entries and meetings without a positive row number are skipped; if nothing remains, the
    // result is empty and no query runs.
    for (const Meeting* m : of)
        if (m && m->m_pk > 0)
            keys.append(qint64(m->m_pk));
    if (keys.isEmpty())
        return {};
    return resourcesOf("SELECT " RESOURCE_COLUMNS " FROM resource WHERE capturedAt IS NOT NULL AND meeting IN "
                       "(SELECT value FROM json_each(?1)) ORDER BY addedAt DESC",
                       {QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact))});
}

// A link gives its own address, and other resources give a path in the pinned or the media folder,
// depending on whether they have a pin id. The file itself is not looked for, so a returned path
// may name one that is missing.
std::optional<QUrl> MeetingStore::fileURL(const Resource* resource) const
{
    if (!resource)
        return std::nullopt;
    if (resource->isLink()) {
        const QUrl url(resource->location(), QUrl::StrictMode);
        if (resource->location().isEmpty() || !url.isValid())
            return std::nullopt;
        return url;
    }
    // The stored location is joined straight onto a folder path below, so a name that fails the
    // check gives no address at all.
    if (!isSafeFileName(resource->location())) {
        qCInfo(lcStore).noquote() << QStringLiteral("refusing the file name ") + resource->location() + QStringLiteral(" of ") + resource->name();
        return std::nullopt;
    }
    const QString folder = resource->pinID() ? m_pinnedDirectory : m_mediaDirectory;
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + resource->location());
}

// Pinned files count as 0, since they lie in the other folder and are not part of what the meeting
// occupies in the media folder.
int64_t MeetingStore::bytes(const Resource* resource) const
{
    if (!resource || resource->isLink() || resource->pinID() || !isSafeFileName(resource->location()))
        return 0;
    return sizeOf(m_mediaDirectory + QLatin1Char('/') + resource->location());
}

// With videoOnly the sum still includes the audio file; it leaves out the transcript and the
// resources. With video 100, audio 10, transcript 1 and one file of 5 bytes, the results are 110
// and 116.
int64_t MeetingStore::bytes(const Meeting* meeting, bool videoOnly) const
{
    if (!meeting)
        return 0;
    auto file = [this](const std::optional<QString>& name) -> int64_t {
        if (!name || !isSafeFileName(*name))
            return 0;
        return sizeOf(m_mediaDirectory + QLatin1Char('/') + *name);
    };
    int64_t total = file(meeting->videoFilename()) + file(meeting->audioFilename());
    if (videoOnly)
        return total;
    total += file(meeting->transcriptFilename());
    for (const Resource* resource : meeting->resources())
        total += bytes(resource);
    return total;
}

// The lock is what keeps the new title: without it takeCalendarValues() would put the event's
// title back the next time the meeting is opened from the calendar.
void MeetingStore::rename(Meeting* meeting, const QString& title)
{
    if (!meeting)
        return;
    meeting->setTitle(title);
    meeting->setTitleLocked(true);
    save();
}

// Attachments for which drop returns true are taken out of both texts, the spans and the notes
// spans. If encoding gives nothing, the stored text stays as it was.
void MeetingStore::stripAttachments(Meeting* meeting, const std::function<bool(const ScriptSpan::Attachment&)>& drop)
{
    if (auto text = Meeting::encodeSpans(ScriptSpan::strip(meeting->spans(), drop)))
        meeting->setSpansJSON(*text);
    if (auto text = Meeting::encodeSpans(ScriptSpan::strip(meeting->notesSpans(), drop)))
        meeting->setNotesSpansJSON(*text);
}

void MeetingStore::remove(Resource* resource, bool toTrash)
{
    if (!resource || resource->isDeleted())
        return;
    // The row goes first and the file only once that is saved: a row whose delete fails (or is not yet
    // durable) must never be left naming a file that is gone. A file kept so is swept once nothing names it.
    const bool ownFile = !resource->isLink() && !resource->pinID();
    // Both names are copied now because they are needed after erase(), when the resource must no
    // longer be read.
    const QString fileName = resource->location();
    const QString displayName = SafeFileName::withoutExtension(resource->name());
    if (Meeting* meeting = resource->meeting()) {
        if (resource->isLink()) {
            // Link attachments are matched by address, ignoring case, and the others by the
            // resource's id. Removing a link therefore strips each link attachment to that
            // address, not just one.
            const QString location = resource->location().toLower();
            stripAttachments(meeting, [&](const ScriptSpan::Attachment& a) {
                return a.kind == ScriptSpan::Kind::link && a.target.toLower() == location;
            });
        } else {
            const QString id = resource->idText();
            stripAttachments(meeting, [&](const ScriptSpan::Attachment& a) { return a.target == id; });
        }
    }
    if (!erase(resource))
        return;
    if (!save()) {
        if (ownFile)
            qCWarning(lcStore).noquote() << QStringLiteral("keeping ") + fileName + QStringLiteral(" until its removal is saved");
        return;
    }
    if (ownFile)
        discard(fileName, toTrash, displayName);
}

// Returns the size of the file it handled, or 0 when there was nothing to dispose of or the name
// was refused. An empty display name keeps the name the Trash gave.
int64_t MeetingStore::discard(const std::optional<QString>& filename, bool toTrash, const QString& displayName)
{
    if (!filename || filename->isEmpty())
        return 0;
    if (!isSafeFileName(*filename)) {
        qCInfo(lcStore).noquote() << QStringLiteral("refusing to dispose of ") + *filename + QStringLiteral(" — not a file name of the media folder");
        return 0;
    }
    const QString path = m_mediaDirectory + QLatin1Char('/') + *filename;
    const QFileInfo info(path);
    // exists() follows symbolic links and is false for one whose target is gone; the second test
    // lets such a link be removed too.
    if (!info.exists() && !info.isSymLink())
        return 0;
    // Measured before the move, since afterwards nothing is left at this path to measure.
    const int64_t size = info.isFile() ? info.size() : 0;
    if (toTrash) {
        const Trash::Result moved = trash().moveToTrash(path);
        if (moved.ok) {
            if (!moved.path.isEmpty())
                renameInTrash(moved.path, displayName);
            return size;
        }
        // A refused move does not end here: control goes on to the permanent delete below, so the
        // file does not stay in the media folder just because the Trash would not take it.
        qCWarning(lcStore).noquote() << QStringLiteral("couldn't move ") + *filename + QStringLiteral(" to the Bin — ") + moved.error + QStringLiteral("; deleting it");
    }
    QFile file(path);
    if (!file.remove())
        qCWarning(lcStore).noquote() << QStringLiteral("couldn't delete ") + *filename + QStringLiteral(" — ") + file.errorString();
    return size;
}

// Gives a trashed file the title the user knows in place of its stored name. A failure is only
// logged and leaves the file in the Trash under its present name.
void MeetingStore::renameInTrash(const QString& trashedPath, const QString& displayName)
{
    if (displayName.trimmed().isEmpty())
        return;
    const QFileInfo trashed(trashedPath);
    // Only the part after the last dot counts as the extension: "notes.tar.gz" gives ".gz".
    const QString extension = trashed.suffix().isEmpty() ? QString() : QLatin1Char('.') + trashed.suffix();
    // The extension is passed in so that make() can allow for it, then cut off again so that a
    // number can go before it: "Call", " 2" and ".mp4" make "Call 2.mp4". The cut relies on make()
    // ending its result with that extension.
    const QString clean = SafeFileName::make(displayName, extension).chopped(extension.size());
    // A file the Trash already holds under the wanted name keeps it; any other file of that name is taken.
    QString candidate = clean + extension;
    if (candidate == trashed.fileName())
        return;
    for (int n = 2; trash().isTaken(trashedPath, candidate); ++n)
        candidate = clean + QLatin1Char(' ') + QString::number(n) + extension;
    const Trash::Result renamed = trash().renameInTrash(trashedPath, candidate);
    if (renamed.ok)
        qCInfo(lcStore).noquote() << QStringLiteral("in the Bin as “") + candidate + QStringLiteral("”");
    else
        qCWarning(lcStore).noquote() << QStringLiteral("in the Bin as ") + trashed.fileName() + QStringLiteral(" (rename failed — ") + renamed.error + QLatin1Char(')');
}

int64_t MeetingStore::deleteMeeting(Meeting* meeting, bool toTrash)
{
    if (!meeting || meeting->isDeleted())
        return 0;
    const QString title = meeting->title();
    // The endings keep the files of one meeting apart in the Trash, for instance "Weekly · video"
    // and "Weekly · audio".
    int64_t freed = discard(meeting->videoFilename(), toTrash, title + QStringLiteral(" · video"));
    freed += discard(meeting->audioFilename(), toTrash, title + QStringLiteral(" · audio"));
    freed += discard(meeting->transcriptFilename(), toTrash, title + QStringLiteral(" · transcript"));
    // Runs before erase(), because the file names are read from the meeting's resources. Links
    // have no file, and pinned files are kept outside the media folder that discard() works in.
    for (const Resource* resource : meeting->resources()) {
        if (resource->isLink() || resource->pinID())
            continue;
        freed += discard(resource->location(), toTrash, SafeFileName::withoutExtension(resource->name()));
    }
    erase(meeting);
    save();
    return freed;
}

// Strips white space, colons, hyphens, en and em dashes and bullets from both ends and leaves them
// alone inside: "• Agenda - part 1:" becomes "Agenda - part 1". Text made only of such characters
// gives an empty string, as both loops stop where begin meets end.
QString MeetingStore::labelTrim(const QString& text)
{
    auto trimmed = [](QChar c) {
        return c.isSpace() || c == QLatin1Char(':') || c == QLatin1Char('-') || c == QChar(0x2013) || c == QChar(0x2014) ||
               c == QChar(0x2022);
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmed(text.at(begin)))
        ++begin;
    while (end > begin && trimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Each link is paired with the text before it on its line, when that is short enough to serve as a
// name: "Agenda:" before an address gives the label "Agenda". Repeated addresses are all returned;
// importDetails() is what drops them.
std::vector<MeetingStore::FoundLink> MeetingStore::links(const QString& text)
{
    // A link detector in the manner of a system data detector: addresses written with their scheme, ending
    // before white space or angle brackets and without trailing punctuation.
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<>\"]+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trailing(QStringLiteral("[.,;:!?'’)\\]}]+$"));
    std::vector<FoundLink> found;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        QString matched = match.captured(0);
        // Drops punctuation that belongs to the sentence, such as the ")." after an address in
        // brackets. A closing bracket that is really the address's last character goes as well.
        matched.remove(trailing);
        const QUrl url(matched, QUrl::TolerantMode);
        // A scheme followed by nothing but dots has lost them above and has no host left, so it is
        // passed over here.
        if (!url.isValid() || url.host().isEmpty())
            continue;
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            continue;
        if (!matched.toLower().startsWith(QLatin1String("http")))
            continue;
        // lastIndexOf with a negative start searches from the end, so a link at the very start has no line before it.
        const qsizetype at = match.capturedStart(0);
        // On the first line no newline is found, and -1 + 1 gives 0, the start of the text.
        const qsizetype lineStart = at == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), at - 1) + 1;
        const QString candidate = labelTrim(text.mid(lineStart, match.capturedStart(0) - lineStart));
        std::optional<QString> label;
        // Longer text, questions and phrases such as "Join us at" are sentences leading up to the
        // link and not names for it. Without a label, addLink() uses the host. For a second link
        // on a line the candidate still contains the first address, which usually makes it too
        // long.
        if (!candidate.isEmpty() && perceivedLength(candidate) <= 32 && !candidate.endsWith(QLatin1Char('?')) &&
            !candidate.toLower().endsWith(QLatin1String(" at")))
            label = candidate;
        found.push_back({url, label});
    }
    return found;
}
