/*
 * Turns search sources and passages into CBOR records and back, and computes the fingerprint that
 * tells whether a source has changed. The write functions go straight to a stream; encode runs
 * them into a buffer and parses that into a value tree. Reading goes the other way through
 * RecordReader, whose source() and passage() walk a map key by key and refuse the whole record if
 * a value is malformed or a required key is absent. The decode functions turn a tree into bytes
 * first, so both routes obey the same rules. A RecordReader remembers recent values, which lets
 * records read with the same one share their texts.
 */
#include "search/SearchRecords.h"

#include "platform/DocumentReaders.h"

#include <QCborArray>
#include <QCborMap>
#include <QCryptographicHash>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace SearchKinds {

// These words are what write() stores under "kind" and what fromRawValue reads back, so changing
// one makes records already stored with it unreadable. A value outside the enumerators gives a
// null string.
QString rawValue(SearchKind kind)
{
    switch (kind) {
    case SearchKind::all: return QStringLiteral("all");
    case SearchKind::meeting: return QStringLiteral("meeting");
    case SearchKind::transcript: return QStringLiteral("transcript");
    case SearchKind::note: return QStringLiteral("note");
    case SearchKind::document: return QStringLiteral("document");
    case SearchKind::image: return QStringLiteral("image");
    case SearchKind::video: return QStringLiteral("video");
    }
    return {};
}

// Searches by comparing with rawValue, so the words stand in one place only. The match is exact
// and case-sensitive, and a kind must be in allCases to be read back.
std::optional<SearchKind> fromRawValue(const QString& text)
{
    for (SearchKind kind : allCases) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

} // namespace SearchKinds

SearchSource::SearchSource(QString id, QString meetingKey, QString meetingTitle, QDateTime date, QString people,
                           SearchKind kind, QString title, QString text, std::optional<QUrl> url,
                           std::optional<QUuid> resourceID, QString destination)
    : id(std::move(id)), meetingKey(std::move(meetingKey)), meetingTitle(std::move(meetingTitle)),
      date(std::move(date)), people(std::move(people)), kind(kind), title(std::move(title)), text(std::move(text)),
      url(std::move(url)), resourceID(std::move(resourceID)), destination(std::move(destination))
{
}

// Gives the shortest digits that read back as the same double, with a point or an exponent in
// finite values: 2 becomes "2.0", 0.5 stays "0.5", 0.00001 becomes "1e-05". The text goes into
// fingerprints, so another format would change them.
QString SearchSource::doubleText(double value)
{
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is named separately because it lies below the 1e-4 limit and would otherwise be written
    // with an exponent. The upper limit also keeps fixed notation well within the 64-character
    // buffer.
    const bool fixed = value == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                fixed ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // Infinity and NaN come out as words without a point, so the finite test keeps ".0" from being
    // added to them.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// A local file gives its file system path, another URL only its path component, and no URL a null
// string.
QString SearchSource::pathOf(const std::optional<QUrl>& url)
{
    if (!url)
        return {};
    return url->isLocalFile() ? url->toLocalFile() : url->path();
}

// Describes the file as size:modified:inode, so an edit or a replacement under the same name shows
// up. No URL, an empty path or a failed stat leaves the starting values, which give "-1:-1.0:0"; a
// file that appears later therefore changes the text.
QString SearchSource::fileFacts(const std::optional<QUrl>& url)
{
    qint64 size = -1;
    double modified = -1.0;
    quint64 fileNumber = 0;
    if (url) {
        const QByteArray path = pathOf(url).toLocal8Bit();
        struct stat info {};
        if (!path.isEmpty() && ::stat(path.constData(), &info) == 0) {
            size = qint64(info.st_size);
            // Whole and fractional seconds share one double, which at present-day times resolves
            // roughly a quarter of a microsecond; smaller differences can vanish.
            modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
            fileNumber = quint64(info.st_ino);
        }
    }
    return QString::number(size) + QLatin1Char(':') + doubleText(modified) + QLatin1Char(':')
           + QString::number(fileNumber);
}

// Hashes the fields in a fixed order, one per line, so adding, dropping or moving a part changes
// the fingerprint of every source. The file is examined on each call, which means the result can
// change while the object does not. The date enters as seconds with millisecond precision, and the
// kind only through the markers added below.
QString SearchSource::fingerprint() const
{
    const QStringList parts{id,
                            meetingKey,
                            meetingTitle,
                            people,
                            title,
                            text,
                            pathOf(url),
                            fileFacts(url),
                            destination,
                            doubleText(double(date.toMSecsSinceEpoch()) / 1000.0)};
    QString joined = parts.join(QLatin1Char('\n'));
    // Ties stored transcript passages to the present windowing: another marker cuts every transcript again.
    if (kind == SearchKind::transcript)
        joined += QStringLiteral("\nutterance-windows-v3");
    // PDFs, pictures and movies are read through the document module. What was stored while it was missing (their
    // names only, with a warning) is kept under another fingerprint, so the first refresh with the module reads
    // them again; with the module the fingerprint is what it always was.
    const bool readThroughModule = kind == SearchKind::image || kind == SearchKind::video
                                   || pathOf(url).endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    // The module is asked only for sources that need it, so its absence leaves the fingerprints of
    // other sources alone.
    if (readThroughModule && !DocumentModule::available())
        joined += QStringLiteral("\nwithout-document-readers");
    // The result is 64 lower-case hex digits, the form that SourceFingerprint can pack into 32
    // bytes.
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Packs 64 lower-case hex digits into 32 bytes and keeps any other text as it is, so that text()
// gives back exactly what came in. The pair "0a" becomes 0 * 16 + 10 = 10.
SourceFingerprint::SourceFingerprint(const QString& text)
{
    const auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        return -1; // upper case too: it would not come back as it was
    };
    std::array<uint8_t, 32> bytes{};
    if (text.size() == qsizetype(2 * bytes.size())) {
        const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int high = digit(units[2 * i]);
            const int low = digit(units[2 * i + 1]);
            // One character that is not a lower-case hex digit is enough to keep the whole text;
            // the bytes filled so far are dropped.
            if (high < 0 || low < 0) {
                m_value = text;
                return;
            }
            bytes[i] = uint8_t(high * 16 + low);
        }
        m_value = bytes;
        return;
    }
    m_value = text;
}

// toHex writes lower case, which is why the constructor packs only lower-case digits. The raw view
// does not copy the bytes, but toHex makes its own array before the view goes away.
QString SourceFingerprint::text() const
{
    if (const QString* text = std::get_if<QString>(&m_value))
        return *text;
    const auto& bytes = std::get<std::array<uint8_t, 32>>(m_value);
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}

namespace SearchCoding {
namespace {

// RFC 8746: a typed array of little-endian 32-bit floats.
constexpr QCborTag float32LittleEndianArray = QCborTag(85);

// The container's native date value (tag 0), kept to the millisecond.
QCborValue encodeDate(const QDateTime& date) { return QCborValue(date.toUTC()); }

// The native date value as encodeDate gives it. Every passage of a source carries the source's date, so the
// text of the last date written is kept (per thread).
void writeDate(QCborStreamWriter& writer, const QDateTime& date)
{
    thread_local qint64 lastMsecs = 0;
    thread_local QByteArray lastText;
    // An invalid date has no usable millisecond key, so it bypasses the kept text and leaves it
    // untouched.
    if (!date.isValid()) {
        encodeDate(date).toCbor(writer);
        return;
    }
    const qint64 msecs = date.toMSecsSinceEpoch();
    // The empty test marks that nothing is kept yet. Comparing milliseconds alone would not do:
    // lastMsecs starts at 0, which is itself a valid moment, the start of 1970.
    if (lastText.isEmpty() || msecs != lastMsecs) {
        // Converting to UTC makes the text depend on the moment alone, so equal milliseconds from
        // different time zones may share it.
        lastText = date.toUTC().toString(Qt::ISODateWithMs).toLatin1();
        lastMsecs = msecs;
    }
    // A CBOR tag applies to the item that follows it, so it must come directly before the text.
    writer.append(QCborKnownTags::DateTimeString);
    writer.append(QLatin1StringView(lastText));
}

// Reads a value-tree record the way the index file is read: through the stream.
template <typename Read>
auto viaStream(const QCborValue& value, const Read& read)
{
    const QByteArray bytes = value.toCbor();
    QCborStreamReader reader(bytes);
    // A new RecordReader for each call means that nothing remembered from another value plays a
    // part here.
    RecordReader records;
    return read(records, reader);
}

// An integer of either CBOR integer type that fits 64 signed bits (a value tree holds a larger one as a real).
std::optional<qint64> integerOf(const QCborStreamReader& reader)
{
    // Looks at the number without moving the stream; the caller must call next() afterwards. The
    // same holds for numberOf.
    constexpr quint64 largest = quint64(std::numeric_limits<qint64>::max());
    if (reader.isUnsignedInteger()) {
        const quint64 value = quint64(reader.toUnsignedInteger());
        return value <= largest ? std::optional<qint64>(qint64(value)) : std::nullopt;
    }
    if (reader.isNegativeInteger()) {
        const quint64 magnitude = quint64(reader.toNegativeInteger()); // the value is -magnitude; 0 stands for -2^64
        if (magnitude == 0 || magnitude > largest + 1)
            return std::nullopt;
        // Subtracting 1 before the conversion lets the smallest value through: for magnitude 2^63,
        // 2^63 - 1 fits, is negated, and the last - 1 gives -2^63. Converting 2^63 itself would
        // not fit.
        return -qint64(magnitude - 1) - 1;
    }
    return std::nullopt;
}

// Any number: a real of any width or an integer.
std::optional<double> numberOf(const QCborStreamReader& reader)
{
    if (reader.isDouble())
        return reader.toDouble();
    if (reader.isFloat())
        return double(reader.toFloat());
    if (reader.isFloat16())
        return double(float(reader.toFloat16()));
    if (reader.isUnsignedInteger())
        return double(quint64(reader.toUnsignedInteger()));
    if (reader.isNegativeInteger()) {
        const quint64 magnitude = quint64(reader.toNegativeInteger());
        // The magnitude 2^64 does not fit 64 bits and arrives as 0, so it is given as a constant.
        // Integers beyond 2^53 may be rounded by the conversion to double.
        return magnitude == 0 ? -0x1p64 : -double(magnitude);
    }
    return std::nullopt;
}

// The order must match RecordReader::Field, because source() casts a position in this list to that
// type; the key "text" stands at the place of Field::body. The names must also agree with those
// write() uses.
constexpr std::array<std::string_view, 11> sourceKeys{"id",   "meetingKey", "meetingTitle", "people",      "kind", "title",
                                                      "text", "url",        "resourceID",   "destination", "date"};
// The order must match the Key enumeration inside passage().
constexpr std::array<std::string_view, 8> passageKeys{"id",   "source", "text",   "seconds",
                                                      "page", "visual", "vector", "imageVector"};

// Reads the chunks of the text or byte string the stream stands on into storage that `room(n)` makes n bytes
// large (keeping what it held) and answers where it starts; the string's size, or nothing when it does not read.
// A chunk is only given room once the stream holds that many bytes after the reader (`streamEnd` is the stream's
// length): a damaged length claims at most what the file has, never the gigabytes its bits say.
template <typename Room>
std::optional<size_t> readChunks(QCborStreamReader& reader, qint64 streamEnd, const Room& room)
{
    size_t size = 0;
    while (true) {
        const qsizetype chunk = reader.currentStringChunkSize();
        if (chunk < 0 || chunk > streamEnd - reader.currentOffset())
            return std::nullopt;
        // Storage is asked for again with each chunk because growing it may move it, so no pointer
        // is kept from one round to the next.
        char* data = room(size + size_t(chunk));
        const auto result = reader.readStringChunk(data + size, chunk);
        if (result.status == QCborStreamReader::Error)
            return std::nullopt;
        // Only this status ends the string. A chunk of size 0 does not, since a string sent in
        // pieces may contain an empty one. Having read to the end, the stream stands after the
        // string, and callers need no next().
        if (result.status == QCborStreamReader::EndOfString)
            return size;
        size += size_t(result.data);
    }
}

// Both marks are negative, so they cannot be taken for a position in a key list.
constexpr int noField = -1;     // the record's map has ended
constexpr int brokenField = -2; // the stream does not read

// The position among `keys` of the next key of a record's map, with the stream on its value; `noField` once
// the map ends (the stream is then left after it). Keys of other types, unknown keys and repeated keys (of
// which the first counts, as a value tree finds it) are passed over with their values.
template <size_t N>
int nextField(RecordReader& records, QCborStreamReader& reader, const std::array<std::string_view, N>& keys,
              unsigned& seen)
{
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        int field = -1;
        if (reader.isString()) {
            // Reading the key also moves the stream on to its value, while a key of another type
            // has to be stepped over with next() below.
            const std::string* key = records.utf8(reader);
            if (!key)
                return brokenField;
            for (size_t i = 0; i < N && field < 0; ++i)
                field = *key == keys[i] ? int(i) : -1;
        } else if (!reader.next()) {
            return brokenField;
        }
        // Each position owns one bit of `seen`, which the caller keeps between calls and tests at
        // the end for missing keys. A key list may therefore have no more entries than an unsigned
        // has bits.
        if (field >= 0 && (seen & (1u << field)) == 0) {
            seen |= 1u << field;
            return field;
        }
        // next() steps over a whole value, including a nested array or map, so unknown entries may
        // have any shape.
        if (!reader.next())
            return brokenField;
    }
    return reader.lastError() == QCborError::NoError && reader.leaveContainer() ? noField : brokenField;
}

} // namespace

// The answer points into m_bytes, which the next string read overwrites; use or copy it before
// reading on. Takes text and byte strings alike.
const std::string* RecordReader::bytes(QCborStreamReader& reader)
{
    if (!reader.isString() && !reader.isByteArray())
        return nullptr;
    const auto size = readChunks(reader, m_streamEnd, [this](size_t size) {
        // Resizing keeps the chunks already read, as readChunks requires of its storage.
        m_bytes.resize(size);
        return m_bytes.data();
    });
    if (!size)
        return nullptr;
    m_bytes.resize(*size);
    return &m_bytes;
}

// Checks the bytes before anyone converts them, because QString::fromUtf8 would quietly put
// replacement characters in place of malformed ones. Byte strings are refused.
const std::string* RecordReader::utf8(QCborStreamReader& reader)
{
    if (!reader.isString())
        return nullptr;
    const std::string* text = bytes(reader);
    if (!text || !QByteArrayView(text->data(), qsizetype(text->size())).isValidUtf8())
        return nullptr;
    return text;
}

// Always makes a new QString, unlike shared(); passage() uses it for the passage's own id and
// text.
std::optional<QString> RecordReader::text(QCborStreamReader& reader)
{
    const std::string* text = utf8(reader);
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text->data(), qsizetype(text->size()));
}

// Avoids decoding a text again in two steps: first it compares with the last bytes of the same
// field, then, for short texts, it looks in m_texts. The QStrings returned share one buffer
// through Qt's implicit sharing.
std::optional<QString> RecordReader::shared(QCborStreamReader& reader, Field field)
{
    const std::string* text = utf8(reader);
    if (!text)
        return std::nullopt;
    Recent& recent = m_recent[field];
    if (recent.bytes == *text)
        return recent.text;
    recent.bytes = *text;
    // Short texts are kept by their bytes for the whole stream (the same people and tabs in every meeting); ids
    // and inline texts only repeat within one source.
    if (field != id && field != body && text->size() <= 256) {
        // Bounds the memory of a long stream by starting afresh at 65536 texts. Strings already
        // handed out stay valid, because each QString holds its own reference to the shared data.
        if (m_texts.size() >= 65536)
            m_texts.clear();
        // A single lookup either finds the text or adds an empty entry, which is then filled;
        // decoding happens only for a new one.
        auto [found, added] = m_texts.try_emplace(*text);
        if (added)
            found->second = QString::fromUtf8(text->data(), qsizetype(text->size()));
        recent.text = found->second;
    } else {
        recent.text = QString::fromUtf8(text->data(), qsizetype(text->size()));
    }
    return recent.text;
}

std::optional<QDateTime> RecordReader::dateValue(QCborStreamReader& reader)
{
    // Tag 0 (a date text) as written, or tag 1 (seconds since 1970), as a value tree reads them.
    if (!reader.isTag())
        return std::nullopt;
    const QCborTag tag = reader.toTag();
    if (!reader.next())
        return std::nullopt;
    QDateTime date;
    if (tag == QCborTag(QCborKnownTags::DateTimeString)) {
        const std::string* text = utf8(reader);
        if (!text)
            return std::nullopt;
        Recent& recent = m_recent[Field::date];
        // The validity test keeps a text that failed to parse from being answered out of memory
        // when it comes again.
        if (recent.bytes == *text && m_recentDate.isValid())
            return m_recentDate;
        date = QDateTime::fromString(QString::fromLatin1(text->data(), qsizetype(text->size())), Qt::ISODateWithMs);
        recent.bytes = *text;
        m_recentDate = date;
    } else if (tag == QCborTag(QCborKnownTags::UnixTime_t)) {
        qint64 msecs = 0;
        bool ok = false;
        // Milliseconds come from seconds times 1000: the integer 2 gives 2000, the real 2.5 gives
        // 2500. An overflowing product leaves `ok` false, the date stays invalid and is refused at
        // the end.
        if (const auto seconds = integerOf(reader))
            ok = !qMulOverflow(*seconds, qint64(1000), &msecs);
        else if (reader.isDouble() || reader.isFloat() || reader.isFloat16()) {
            const double value = std::round(*numberOf(reader) * 1000);
            // Converting a double outside the 64-bit range to an integer is undefined behaviour,
            // so the range is tested before the conversion.
            ok = std::isfinite(value) && std::fabs(value) < 0x1p63;
            msecs = ok ? qint64(value) : 0;
        } else
            return std::nullopt;
        // A number has to be stepped over explicitly, whereas the text branch has already read
        // past its string.
        if (!reader.next())
            return std::nullopt;
        if (ok)
            date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    } else {
        return std::nullopt;
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<std::vector<float>> RecordReader::floats(QCborStreamReader& reader)
{
    if (!reader.isTag() || reader.toTag() != float32LittleEndianArray || !reader.next() || !reader.isByteArray())
        return std::nullopt;
    // The bytes go straight into the values.
    std::vector<float> values;
    const auto size = readChunks(reader, m_streamEnd, [&values](size_t size) {
        // Rounds up to whole floats, since a chunk may end in the middle of one: 6 bytes need (6 +
        // 3) / 4 = 2 floats. If the next chunk brings 2 more bytes, the second float is complete.
        values.resize((size + sizeof(float) - 1) / sizeof(float));
        return reinterpret_cast<char*>(values.data());
    });
    // A total that is not a multiple of four leaves a partial float, so the value is refused.
    if (!size || *size % sizeof(float) != 0)
        return std::nullopt;
    values.resize(*size / sizeof(float));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    for (float& value : values)
        value = qFromLittleEndian(value);
#endif
    return values;
}

// Takes the entries in whatever order the map has them. Success leaves the stream after the map; a
// failure may leave it in the middle of the record, so reading cannot simply go on from there.
std::optional<SearchSource> RecordReader::source(QCborStreamReader& reader)
{
    if (!reader.isMap() || !reader.enterContainer())
        return std::nullopt;
    SearchSource source;
    unsigned seen = 0;
    while (true) {
        const int field = nextField(*this, reader, sourceKeys, seen);
        if (field == noField)
            break;
        if (field == brokenField)
            return std::nullopt;
        std::optional<QString> text;
        switch (Field(field)) {
        case Field::date: {
            auto date = dateValue(reader);
            if (!date)
                return std::nullopt;
            source.date = std::move(*date);
            continue;
        }
        case Field::url: {
            if (!reader.isTag() || reader.toTag() != QCborTag(QCborKnownTags::Url) || !reader.next())
                return std::nullopt;
            const std::string* encoded = utf8(reader);
            if (!encoded)
                return std::nullopt;
            Recent& recent = m_recent[Field::url];
            // The URL is parsed only when its encoded text differs from the last one; later
            // passages of the same source reuse the parsed value.
            if (recent.bytes != *encoded || !m_recentUrl) {
                recent.bytes = *encoded;
                m_recentUrl = QUrl::fromEncoded(QByteArray(encoded->data(), qsizetype(encoded->size())));
            }
            source.url = m_recentUrl;
            continue;
        }
        case Field::resourceID: {
            const std::string* text = utf8(reader);
            const QUuid uuid = text ? QUuid::fromString(QLatin1StringView(text->data(), qsizetype(text->size()))) : QUuid();
            if (uuid.isNull())
                return std::nullopt;
            source.resourceID = uuid;
            continue;
        }
        // The remaining fields are all stored as text, the kind included, and are read in one
        // place before being assigned below.
        default:
            text = shared(reader, Field(field));
            if (!text)
                return std::nullopt;
            break;
        }
        switch (Field(field)) {
        case Field::id: source.id = std::move(*text); break;
        case Field::meetingKey: source.meetingKey = std::move(*text); break;
        case Field::meetingTitle: source.meetingTitle = std::move(*text); break;
        case Field::people: source.people = std::move(*text); break;
        case Field::title: source.title = std::move(*text); break;
        case Field::body: source.text = std::move(*text); break;
        case Field::destination: source.destination = std::move(*text); break;
        case Field::kind: {
            const auto kind = SearchKinds::fromRawValue(*text);
            // An unknown word refuses the whole record instead of leaving a default kind in place.
            if (!kind)
                return std::nullopt;
            source.kind = *kind;
            break;
        }
        default: break;
        }
    }
    // The optional bits are set before comparing, so only a missing required key makes a
    // difference. By the positions in sourceKeys, url and resourceID are 128 + 256 = 384 and all
    // eleven keys are 2047; a record with neither has 1663, and 1663 | 384 = 2047 passes.
    const unsigned optional = (1u << Field::url) | (1u << Field::resourceID);
    if ((seen | optional) != (1u << Field::fields) - 1)
        return std::nullopt;
    return source;
}

std::optional<SearchPassage> RecordReader::passage(QCborStreamReader& reader)
{
    // The order follows passageKeys, and the last name, `keys`, is their number. These local names
    // hide the member functions text() and source(), hence the explicit `this->` below.
    enum Key { id, source, text, seconds, page, visual, vector, imageVector, keys };
    if (!reader.isMap() || !reader.enterContainer())
        return std::nullopt;
    SearchPassage passage;
    unsigned seen = 0;
    while (true) {
        const int key = nextField(*this, reader, passageKeys, seen);
        if (key == noField)
            break;
        if (key == brokenField)
            return std::nullopt;
        switch (Key(key)) {
        case id:
        case text: {
            auto value = this->text(reader);
            if (!value)
                return std::nullopt;
            (key == id ? passage.id : passage.text) = std::move(*value);
            break;
        }
        case source: {
            // The nested source is read by the same RecordReader, so passages that follow one
            // another with the same source share its texts, date and URL.
            auto value = this->source(reader);
            if (!value)
                return std::nullopt;
            passage.source = std::move(*value);
            break;
        }
        case seconds: {
            passage.seconds = numberOf(reader);
            if (!passage.seconds || !reader.next())
                return std::nullopt;
            break;
        }
        case page: {
            const auto value = integerOf(reader);
            if (!value || !reader.next())
                return std::nullopt;
            passage.page = int(*value);
            break;
        }
        case visual:
            if (!reader.isBool())
                return std::nullopt;
            passage.visual = reader.toBool();
            if (!reader.next())
                return std::nullopt;
            break;
        case vector:
        case imageVector: {
            auto values = floats(reader);
            if (!values)
                return std::nullopt;
            (key == vector ? passage.vector : passage.imageVector) = SearchVector(std::move(*values));
            break;
        }
        case keys: break;
        }
    }
    // Only seconds and page may be absent. Both vectors are required even when they hold nothing,
    // and write() accordingly puts them in every record.
    const unsigned optional = (1u << seconds) | (1u << page);
    if ((seen | optional) != (1u << keys) - 1)
        return std::nullopt;
    return passage;
}

// Like the two functions below, this serializes the tree and reads it with RecordReader, so a
// change to the reading rules applies to trees and streams together.
std::optional<std::vector<float>> decodeFloats(const QCborValue& value)
{
    return viaStream(value, [](RecordReader& records, QCborStreamReader& reader) { return records.floats(reader); });
}

std::optional<SearchSource> decodeSource(const QCborValue& value)
{
    return viaStream(value, [](RecordReader& records, QCborStreamReader& reader) { return records.source(reader); });
}

std::optional<SearchPassage> decodePassage(const QCborValue& value)
{
    return viaStream(value, [](RecordReader& records, QCborStreamReader& reader) { return records.passage(reader); });
}

void write(QCborStreamWriter& writer, const SearchSource& source)

{
    // The map's length is announced before its entries, so it must equal the number written: 9
    // fixed ones plus one for each optional value present, at most 11. A new entry needs a change
    // here and in sourceKeys.
    writer.startMap(quint64(9 + (source.url ? 1 : 0) + (source.resourceID ? 1 : 0)));
    writer.append(QLatin1StringView("id"));
    writer.append(source.id);
    writer.append(QLatin1StringView("meetingKey"));
    writer.append(source.meetingKey);
    writer.append(QLatin1StringView("meetingTitle"));
    writer.append(source.meetingTitle);
    writer.append(QLatin1StringView("date"));
    writeDate(writer, source.date);
    writer.append(QLatin1StringView("people"));
    writer.append(source.people);
    writer.append(QLatin1StringView("kind"));
    writer.append(SearchKinds::rawValue(source.kind));
    writer.append(QLatin1StringView("title"));
    writer.append(source.title);
    writer.append(QLatin1StringView("text"));
    writer.append(source.text);
    if (source.url) {
        writer.append(QLatin1StringView("url"));
        writer.append(QCborKnownTags::Url);
        // The fully encoded form is what source() hands to QUrl::fromEncoded, so characters such
        // as spaces survive the round trip.
        writer.append(source.url->toString(QUrl::FullyEncoded));
    }
    if (source.resourceID) {
        writer.append(QLatin1StringView("resourceID"));
        writer.append(source.resourceID->toString(QUuid::WithoutBraces).toUpper());
    }
    writer.append(QLatin1StringView("destination"));
    writer.append(source.destination);
    writer.endMap();
}

namespace {

void writeFloats(QCborStreamWriter& writer, const SearchVector& values)
{
    // The buffer can stay uninitialized because the conversion on the next line fills all of it,
    // four bytes per float.
    QByteArray bytes(qsizetype(values.size() * sizeof(float)), Qt::Uninitialized);
    qToLittleEndian<float>(values.data(), qsizetype(values.size()), bytes.data());
    writer.append(float32LittleEndianArray);
    writer.append(bytes);
}

// Writes the record and parses the bytes back, which leaves write() as the only place that knows
// the layout. This costs an extra pass compared with writing to the stream directly.
template <typename Record>
QCborValue asValue(const Record& record)
{
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    write(writer, record);
    return QCborValue::fromCbor(bytes);
}

} // namespace

QCborValue encode(const SearchSource& source) { return asValue(source); }


void write(QCborStreamWriter& writer, const SearchPassage& passage)
{
    // Six fixed entries plus seconds and page when present; the count must stay in step with the
    // entries below and their names with passageKeys.
    writer.startMap(quint64(6 + (passage.seconds ? 1 : 0) + (passage.page ? 1 : 0)));
    writer.append(QLatin1StringView("id"));
    writer.append(passage.id);
    writer.append(QLatin1StringView("source"));
    // The source is repeated in full inside each passage, so a passage can be read without any
    // other record.
    write(writer, passage.source);
    writer.append(QLatin1StringView("text"));
    writer.append(passage.text);
    if (passage.seconds) {
        writer.append(QLatin1StringView("seconds"));
        writer.append(*passage.seconds);
    }
    if (passage.page) {
        writer.append(QLatin1StringView("page"));
        writer.append(qint64(*passage.page));
    }
    writer.append(QLatin1StringView("visual"));
    writer.append(passage.visual);
    writer.append(QLatin1StringView("vector"));
    // An empty vector is still written, as a tag with an empty byte string, because passage()
    // refuses a record without the key.
    writeFloats(writer, passage.vector);
    writer.append(QLatin1StringView("imageVector"));
    writeFloats(writer, passage.imageVector);
    writer.endMap();
}

QCborValue encode(const SearchPassage& passage) { return asValue(passage); }


} // namespace SearchCoding
