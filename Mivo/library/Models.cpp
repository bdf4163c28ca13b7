#include "library/Models.h"

#include "base/LogCategories.h"
#include "base/OutsideText.h"

#include "preferences/DisplayLabels.h"
#include "base/TimeSource.h"
#include "library/MeetingStore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

qsizetype perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString rawText(MeetingSource source)
{
    switch (source) {
    case MeetingSource::hotkey: return QStringLiteral("hotkey");
    case MeetingSource::panel: return QStringLiteral("panel");
    case MeetingSource::invite: return QStringLiteral("invite");
    case MeetingSource::calendar: return QStringLiteral("calendar");
    }
    return QStringLiteral("panel");
}

std::optional<MeetingSource> parseMeetingSource(const QString& text)
{
    for (auto source : {MeetingSource::hotkey, MeetingSource::panel, MeetingSource::invite, MeetingSource::calendar})
        if (rawText(source) == text)
            return source;
    return std::nullopt;
}

// --- Meeting -------------------------------------------------------------------------------------------------

Meeting::Meeting(QString key, QString url, QString title, MeetingSource source)
    : m_key(std::move(key)), m_url(std::move(url)), m_title(OutsideText::withoutOverrides(title)), m_createdAt(TimeSource::shared().now()),
      m_source(rawText(source))
{
}

void Meeting::changed()
{
    if (m_store && !m_deleted)
        m_store->touched(this);
}

// Every setter stores and tells the store only when the value differs.
#define MIVO_SETTER(Class, name, member, Type)                                                                         \
    void Class::name(const Type& value)                                                                                \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        changed();                                                                                                     \
    }

// The setters of the long texts read them first (see Meeting::hasTexts).
#define MIVO_TEXT_SETTER(Class, name, member, Type)                                                                    \
    void Class::name(const Type& value)                                                                                \
    {                                                                                                                  \
        if (!textsReadForChange() || heldTexts().member == value)                                                      \
            return;                                                                                                    \
        ownTexts().member = value;                                                                                     \
        changed();                                                                                                     \
    }

bool Meeting::Texts::empty() const
{
    return script.isEmpty() && highlightedPrompts.empty() && spansJSON.isEmpty() && notes.isEmpty()
           && notesSpansJSON.isEmpty() && !preparationPrompt && !voicesJSON && !speakingJSON
           && resolvedTasksJSON.isEmpty() && !summaryJSON;
}

const Meeting::Texts& Meeting::heldTexts() const
{
    static const Texts none;
    return m_texts ? *m_texts : none;
}

Meeting::Texts& Meeting::ownTexts()
{
    if (!m_texts)
        m_texts = std::make_unique<Texts>();
    return *m_texts;
}

void Meeting::holdTexts(Texts texts)
{
    if (texts.empty())
        m_texts.reset();
    else
        m_texts = std::make_unique<Texts>(std::move(texts));
}

void Meeting::readStoredTexts() const
{
    // The record is the store's own, never a const object: reading its stored texts is not a change.
    if (m_store)
        m_store->readTexts(const_cast<Meeting*>(this));
}

bool Meeting::textsReadForChange()
{
    readTexts();
    if (m_whole)
        return true;
    qCWarning(lcStore).noquote() << QStringLiteral("a change to meeting ") + m_key + QStringLiteral(" was refused: its stored texts do not read");
    return false;
}

MIVO_SETTER(Meeting, setKey, m_key, QString)
MIVO_SETTER(Meeting, setUrl, m_url, QString)
MIVO_SETTER(Meeting, setCalendarEventID, m_calendarEventID, std::optional<QString>)
namespace {
// Stores `value` without direction controls (titles and names come from outside; see OutsideText); true when the
// field changed.
bool storeClean(QString& field, const QString& value)
{
    QString clean = OutsideText::withoutOverrides(value);
    if (field == clean)
        return false;
    field = std::move(clean);
    return true;
}
} // namespace

void Meeting::setTitle(const QString& value)
{
    if (storeClean(m_title, value))
        changed();
}
MIVO_SETTER(Meeting, setCreatedAt, m_createdAt, QDateTime)
MIVO_SETTER(Meeting, setStartDate, m_startDate, std::optional<QDateTime>)
MIVO_SETTER(Meeting, setEndDate, m_endDate, std::optional<QDateTime>)
MIVO_SETTER(Meeting, setSource, m_source, QString)
MIVO_TEXT_SETTER(Meeting, setScript, script, QString)
MIVO_TEXT_SETTER(Meeting, setHighlightedPrompts, highlightedPrompts, std::vector<int64_t>)
MIVO_TEXT_SETTER(Meeting, setSpansJSON, spansJSON, QString)
MIVO_TEXT_SETTER(Meeting, setNotes, notes, QString)
MIVO_TEXT_SETTER(Meeting, setNotesSpansJSON, notesSpansJSON, QString)
MIVO_TEXT_SETTER(Meeting, setPreparationPrompt, preparationPrompt, std::optional<QString>)
MIVO_SETTER(Meeting, setVideoFilename, m_videoFilename, std::optional<QString>)
MIVO_SETTER(Meeting, setAudioFilename, m_audioFilename, std::optional<QString>)
MIVO_SETTER(Meeting, setTranscriptFilename, m_transcriptFilename, std::optional<QString>)
MIVO_SETTER(Meeting, setTranscriptLanguage, m_transcriptLanguage, std::optional<QString>)
MIVO_TEXT_SETTER(Meeting, setVoicesJSON, voicesJSON, std::optional<QString>)
MIVO_TEXT_SETTER(Meeting, setSpeakingJSON, speakingJSON, std::optional<QString>)
void Meeting::setSummaryJSON(const std::optional<QString>& value)
{
    if (!textsReadForChange() || heldTexts().summaryJSON == value)
        return;
    ownTexts().summaryJSON = value;
    ++m_summaryRevision;
    changed();
}
MIVO_SETTER(Meeting, setVideoDeletedAt, m_videoDeletedAt, std::optional<QDateTime>)
MIVO_TEXT_SETTER(Meeting, setResolvedTasksJSON, resolvedTasksJSON, QString)

void Meeting::setTitleLocked(bool value)
{
    if (m_titleLocked == value)
        return;
    m_titleLocked = value;
    changed();
}

void Meeting::setDurationSeconds(double value)
{
    // NaN never equals itself: compare bit patterns so a repeated NaN is no change.
    if (std::memcmp(&m_durationSeconds, &value, sizeof value) == 0)
        return;
    m_durationSeconds = value;
    changed();
}

std::vector<Person*> Meeting::people() const
{
    if (!m_store || m_pk == 0)
        return {};
    return m_store->peopleOf(this);
}

std::vector<Resource*> Meeting::resources() const
{
    if (!m_store || m_pk == 0)
        return {};
    return m_store->resourcesOf(this);
}

QStringList Meeting::prompts() const
{
    readTexts();
    QStringList result;
    QStringList paragraph;
    auto collect = [&] {
        if (paragraph.isEmpty())
            return;
        const QString text = paragraph.join(QLatin1Char('\n')).trimmed();
        if (!text.isEmpty())
            result.append(text);
        paragraph.clear();
    };
    for (const QString& line : heldTexts().script.split(QLatin1Char('\n'))) {
        // Blank: nothing left after removing spaces and tabs (line breaks other than "\n" stay in the line).
        bool blank = true;
        for (QChar c : line) {
            if (!(c.isSpace() && c != QLatin1Char('\r') && c != QChar(0x2028) && c != QChar(0x2029) &&
                  c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85))) {
                blank = false;
                break;
            }
        }
        if (blank)
            collect();
        else
            paragraph.append(line);
    }
    collect();
    return result;
}

bool Meeting::hasRecording() const { return m_videoFilename.has_value() || m_audioFilename.has_value(); }

bool Meeting::isQuickMeet() const
{
    return (m_key.startsWith(QLatin1String("link:")) || m_key.startsWith(QLatin1String("call:"))) &&
           !m_calendarEventID.has_value();
}

bool Meeting::hasOwnPrep() const
{
    readTexts();
    if (!prompts().isEmpty())
        return true;
    if (heldTexts().preparationPrompt && !heldTexts().preparationPrompt->isEmpty())
        return true;
    for (const Resource* resource : resources())
        if (!resource->pinID() && resource->kindRaw() != QLatin1String("link"))
            return true;
    return false;
}

bool Meeting::isSample() const { return m_key == SampleMeeting::key; }

bool Meeting::isTake() const { return m_key.contains(QLatin1String("#take")); }

std::set<QString> Meeting::resolvedTasks() const
{
    readTexts();
    std::set<QString> tasks;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(heldTexts().resolvedTasksJSON.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return {};
        tasks.insert(value.toString());
    }
    return tasks;
}

void Meeting::setResolvedTasks(const std::set<QString>& tasks)
{
    // std::set<QString> orders by UTF-16 code units; code points order differently only for characters
    // outside the Basic Multilingual Plane against U+E000..U+FFFF, so sort by code points explicitly.
    std::vector<QString> sorted(tasks.begin(), tasks.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const auto ua = a.toUcs4();
        const auto ub = b.toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });
    QJsonArray array;
    for (const QString& task : sorted)
        array.append(task);
    setResolvedTasksJSON(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

QDateTime Meeting::date() const { return m_startDate.value_or(m_createdAt); }

QString Meeting::platform() const
{
    if (isSample())
        return QStringLiteral("Google Meet");
    return Labels::platformOfLink(m_url);
}

QString Meeting::timeLabel() const { return Labels::meetingTime(m_startDate); }

QString Meeting::dayLabel() const { return Labels::meetingDay(m_startDate, m_createdAt, TimeSource::shared().now()); }

QString Meeting::relativeCreated() const { return Labels::relativeCreated(m_createdAt, TimeSource::shared().now()); }

QDateTime Meeting::recordedAt() const { return Labels::recordedAt(isTake(), m_startDate, m_createdAt); }

QString Meeting::recordedDayLabel() const { return Labels::recordedDay(recordedAt(), TimeSource::shared().now()); }

std::optional<QString> Meeting::durationLabel() const { return Labels::optionalDuration(m_durationSeconds); }

std::vector<ScriptSpan> Meeting::spans() const
{
    readTexts();
    return decodeSpans(heldTexts().spansJSON, heldTexts().script);
}

void Meeting::setSpans(const std::vector<ScriptSpan>& spans)
{
    if (auto text = encodeSpans(spans))
        setSpansJSON(*text);
}

std::vector<ScriptSpan> Meeting::notesSpans() const
{
    readTexts();
    return decodeSpans(heldTexts().notesSpansJSON, heldTexts().notes);
}

std::optional<QString> Meeting::encodeSpans(const std::vector<ScriptSpan>& spans) { return ScriptSpan::encode(spans); }

std::vector<ScriptSpan> Meeting::decodeSpans(const QString& stored, const QString& over)
{
    return ScriptSpan::decode(stored, over);
}

int64_t Meeting::highlightCount() const
{
    int64_t count = 0;
    for (const ScriptSpan& span : spans())
        count += span.kind == ScriptSpan::Kind::highlight ? 1 : 0;
    return count;
}

int64_t Meeting::attachmentCount() const
{
    int64_t count = 0;
    for (const ScriptSpan& span : spans())
        count += static_cast<int64_t>(span.attachments().size());
    return count;
}

bool Meeting::hasScript() const
{
    readTexts();
    for (QChar c : heldTexts().script)
        if (!c.isSpace())
            return true;
    return false;
}

void Meeting::migrateHighlightsIfNeeded()
{
    readTexts();
    if (!heldTexts().spansJSON.isEmpty() || heldTexts().highlightedPrompts.empty())
        return;
    const QStringList allPrompts = prompts();
    std::vector<ScriptSpan> made;
    for (int64_t index : heldTexts().highlightedPrompts) {
        if (index < 0 || index >= allPrompts.size())
            continue;
        const QString& prompt = allPrompts.at(static_cast<qsizetype>(index));
        const qsizetype at = heldTexts().script.indexOf(prompt, 0, Qt::CaseSensitive);
        if (at < 0)
            continue;
        made.push_back(ScriptSpan::make(at, prompt.size()));
    }
    if (auto text = encodeSpans(made))
        setSpansJSON(*text);
}

// --- Person --------------------------------------------------------------------------------------------------

Person::Person(const QString& email, std::optional<QString> name) : m_email(email.toLower())
{
    if (name)
        m_name = OutsideText::withoutOverrides(*name);
}

void Person::changed()
{
    if (m_store && !m_deleted)
        m_store->touched(this);
}

void Person::setName(const std::optional<QString>& value)
{
    const std::optional<QString> clean = value ? std::optional(OutsideText::withoutOverrides(*value)) : std::nullopt;
    if (m_name == clean)
        return;
    m_name = clean;
    changed();
}
MIVO_SETTER(Person, setVoiceprint, m_voiceprint, std::optional<QByteArray>)

std::vector<Meeting*> Person::meetings() const
{
    if (!m_store || m_pk == 0)
        return {};
    return m_store->meetingsOf(this);
}

QByteArray Person::encodeVoiceprint(const std::vector<float>& values)
{
    QByteArray bytes(static_cast<qsizetype>(values.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i)
        qToLittleEndian<float>(values[i], bytes.data() + i * 4);
    return bytes;
}

std::vector<float> Person::decodeVoiceprint(const QByteArray& bytes)
{
    std::vector<float> values(static_cast<std::size_t>(bytes.size() / 4));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = qFromLittleEndian<float>(bytes.constData() + i * 4);
    return values;
}

namespace {

// The first non-empty piece of the address split at "@".
std::optional<QString> localPart(const QString& email)
{
    const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.first();
}

QStringList namePieces(const QString& local)
{
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    return local.split(separators, Qt::SkipEmptyParts);
}

// First letter of each white-space-delimited word upper case, the other letters lower case.
QString capitalised(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result.at(i).isSpace()) {
            wordStart = true;
            continue;
        }
        if (wordStart) {
            if (result.at(i).isHighSurrogate() && i + 1 < result.size()) {
                const QString upper = result.mid(i, 2).toUpper();
                result.replace(i, 2, upper);
                i += upper.size() - 1;
            } else {
                result[i] = result.at(i).toUpper();
            }
        }
        wordStart = false;
    }
    return result;
}

const std::array<const char*, 25> roleWords = {
    "info", "hello", "hi", "contact", "support", "admin", "sales", "team", "office", "mail", "help", "billing", "hr",
    "jobs", "careers", "press", "marketing", "noreply", "booking", "bookings", "calendar", "meet", "accounts",
    "service", "enquiries"};

bool isRoleWord(const QString& word)
{
    for (const char* role : roleWords)
        if (word == QLatin1String(role))
            return true;
    return false;
}

} // namespace

QString Person::displayName() const
{
    if (m_name && !m_name->isEmpty() && !m_name->contains(QLatin1Char('@')))
        return *m_name;
    const QString local = localPart(m_email).value_or(m_email);
    QStringList words;
    for (const QString& piece : namePieces(local))
        words.append(capitalised(piece));
    return words.join(QLatin1Char(' '));
}

std::optional<QString> Person::guessedName() const { return guessName(m_email); }

std::optional<QString> Person::guessName(const QString& email)
{
    const auto local = localPart(email);
    if (!local)
        return std::nullopt;
    const QStringList pieces = namePieces(*local);
    if (pieces.isEmpty() || pieces.size() > 3)
        return std::nullopt;
    for (const QString& piece : pieces) {
        const qsizetype length = perceivedLength(piece);
        if (length < 2 || length > 14)
            return std::nullopt;
        for (char32_t c : piece.toUcs4())
            if (!QChar::isLetter(c))
                return std::nullopt;
    }
    if (isRoleWord(pieces.join(QString()).toLower()))
        return std::nullopt;
    static const QString vowels = QStringLiteral("aeiouy");
    QStringList words;
    for (const QString& piece : pieces) {
        const QString lower = piece.toLower();
        if (isRoleWord(lower))
            return std::nullopt;
        bool vowel = false;
        for (QChar c : lower)
            vowel = vowel || vowels.contains(c);
        if (!vowel)
            return std::nullopt;
        words.append(capitalised(piece));
    }
    return words.join(QLatin1Char(' '));
}

// --- Resource ------------------------------------------------------------------------------------------------

QString Resource::rawText(Kind kind)
{
    switch (kind) {
    case Kind::image: return QStringLiteral("image");
    case Kind::document: return QStringLiteral("document");
    case Kind::video: return QStringLiteral("video");
    case Kind::link: return QStringLiteral("link");
    }
    return QStringLiteral("document");
}

std::optional<Resource::Kind> Resource::parseKind(const QString& text)
{
    for (auto kind : {Kind::image, Kind::document, Kind::video, Kind::link})
        if (rawText(kind) == text)
            return kind;
    return std::nullopt;
}

Resource::Kind Resource::inferKind(const QUrl& address)
{
    const QString scheme = address.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return Kind::link;
    const QString extension = QFileInfo(address.path()).suffix().toLower();
    static const QStringList images = {"png", "jpg", "jpeg", "gif", "heic", "webp", "tiff", "bmp"};
    static const QStringList videos = {"mp4", "mov", "m4v", "webm", "avi", "mkv"};
    if (images.contains(extension))
        return Kind::image;
    if (videos.contains(extension))
        return Kind::video;
    return Kind::document;
}

Resource::Resource(Kind kind, QString name, QString location, int64_t byteCount)
    : m_id(QUuid::createUuid()), m_kindRaw(rawText(kind)), m_name(OutsideText::withoutOverrides(name)), m_location(std::move(location)),
      m_addedAt(TimeSource::shared().now()), m_byteCount(byteCount)
{
}

void Resource::changed()
{
    if (m_store && !m_deleted)
        m_store->touched(this);
}

MIVO_SETTER(Resource, setId, m_id, QUuid)
MIVO_SETTER(Resource, setKindRaw, m_kindRaw, QString)
void Resource::setName(const QString& value)
{
    if (storeClean(m_name, value))
        changed();
}
MIVO_SETTER(Resource, setLocation, m_location, QString)
MIVO_SETTER(Resource, setAddedAt, m_addedAt, QDateTime)
MIVO_SETTER(Resource, setPinID, m_pinID, std::optional<QString>)
MIVO_SETTER(Resource, setCapturedAt, m_capturedAt, std::optional<QDateTime>)

void Resource::setOrder(int64_t value)
{
    if (m_order == value)
        return;
    m_order = value;
    changed();
}

void Resource::setByteCount(int64_t value)
{
    if (m_byteCount == value)
        return;
    m_byteCount = value;
    changed();
}

Meeting* Resource::meeting() const
{
    if (!m_meeting && m_meetingPk != 0 && m_store)
        m_meeting = m_store->meetingByPK(m_meetingPk);
    return m_meeting;
}

void Resource::setMeeting(Meeting* meeting)
{
    if (!m_store) {
        qWarning("Resource::setMeeting on a resource that is not stored");
        return;
    }
    m_store->moveResource(this, meeting);
}

QString Resource::idText() const { return uuidText(m_id); }

QString Resource::fileExtension() const
{
    const QString last = m_name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return last.mid(dot + 1).toUpper();
}
