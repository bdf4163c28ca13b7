#include "search/SearchRecords.h"

#include <QCborArray>
#include <QCborMap>
#include <QCryptographicHash>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace SearchKinds {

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

QString SearchSource::doubleText(double value)
{
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool fixed = value == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                fixed ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString SearchSource::pathOf(const std::optional<QUrl>& url)
{
    if (!url)
        return {};
    return url->isLocalFile() ? url->toLocalFile() : url->path();
}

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
            modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
            fileNumber = quint64(info.st_ino);
        }
    }
    return QString::number(size) + QLatin1Char(':') + doubleText(modified) + QLatin1Char(':')
           + QString::number(fileNumber);
}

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
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace SearchCoding {
namespace {

// RFC 8746: a typed array of little-endian 32-bit floats.
constexpr QCborTag float32LittleEndianArray = QCborTag(85);

// The container's native date value (tag 0), kept to the millisecond.
QCborValue encodeDate(const QDateTime& date) { return QCborValue(date.toUTC()); }

std::optional<QDateTime> decodeDate(const QCborValue& value)
{
    if (!value.isDateTime())
        return std::nullopt;
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QString> text(const QCborMap& map, QLatin1StringView key)
{
    const QCborValue value = map.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<std::vector<float>> decodeFloats(const QCborValue& value)
{
    if (!value.isTag() || value.tag() != float32LittleEndianArray || !value.taggedValue().isByteArray())
        return std::nullopt;
    const QByteArray bytes = value.taggedValue().toByteArray();
    if (bytes.size() % qsizetype(sizeof(float)) != 0)
        return std::nullopt;
    std::vector<float> values(size_t(bytes.size()) / sizeof(float));
    qFromLittleEndian<float>(bytes.constData(), qsizetype(values.size()), values.data());
    return values;
}

void write(QCborStreamWriter& writer, const SearchSource& source)
{
    writer.startMap(quint64(9 + (source.url ? 1 : 0) + (source.resourceID ? 1 : 0)));
    writer.append(QLatin1StringView("id"));
    writer.append(source.id);
    writer.append(QLatin1StringView("meetingKey"));
    writer.append(source.meetingKey);
    writer.append(QLatin1StringView("meetingTitle"));
    writer.append(source.meetingTitle);
    writer.append(QLatin1StringView("date"));
    encodeDate(source.date).toCbor(writer);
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
    QByteArray bytes(qsizetype(values.size() * sizeof(float)), Qt::Uninitialized);
    qToLittleEndian<float>(values.data(), qsizetype(values.size()), bytes.data());
    writer.append(float32LittleEndianArray);
    writer.append(bytes);
}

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

std::optional<SearchSource> decodeSource(const QCborValue& value)
{
    if (!value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    SearchSource source;
    auto id = text(map, QLatin1StringView("id"));
    auto meetingKey = text(map, QLatin1StringView("meetingKey"));
    auto meetingTitle = text(map, QLatin1StringView("meetingTitle"));
    auto date = decodeDate(map.value(QLatin1StringView("date")));
    auto people = text(map, QLatin1StringView("people"));
    auto kindText = text(map, QLatin1StringView("kind"));
    auto title = text(map, QLatin1StringView("title"));
    auto body = text(map, QLatin1StringView("text"));
    auto destination = text(map, QLatin1StringView("destination"));
    if (!id || !meetingKey || !meetingTitle || !date || !people || !kindText || !title || !body || !destination)
        return std::nullopt;
    const auto kind = SearchKinds::fromRawValue(*kindText);
    if (!kind)
        return std::nullopt;
    source = SearchSource(*id, *meetingKey, *meetingTitle, *date, *people, *kind, *title, *body, std::nullopt,
                          std::nullopt, *destination);
    if (map.contains(QLatin1StringView("url"))) {
        const QCborValue url = map.value(QLatin1StringView("url"));
        if (!url.isUrl())
            return std::nullopt;
        source.url = url.toUrl();
    }
    if (map.contains(QLatin1StringView("resourceID"))) {
        const QCborValue idValue = map.value(QLatin1StringView("resourceID"));
        const QUuid uuid = idValue.isString() ? QUuid::fromString(idValue.toString()) : QUuid();
        if (uuid.isNull())
            return std::nullopt;
        source.resourceID = uuid;
    }
    return source;
}

void write(QCborStreamWriter& writer, const SearchPassage& passage)
{
    writer.startMap(quint64(6 + (passage.seconds ? 1 : 0) + (passage.page ? 1 : 0)));
    writer.append(QLatin1StringView("id"));
    writer.append(passage.id);
    writer.append(QLatin1StringView("source"));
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
    writeFloats(writer, passage.vector);
    writer.append(QLatin1StringView("imageVector"));
    writeFloats(writer, passage.imageVector);
    writer.endMap();
}

QCborValue encode(const SearchPassage& passage) { return asValue(passage); }

std::optional<SearchPassage> decodePassage(const QCborValue& value)
{
    if (!value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    SearchPassage passage;
    auto id = text(map, QLatin1StringView("id"));
    auto source = decodeSource(map.value(QLatin1StringView("source")));
    auto body = text(map, QLatin1StringView("text"));
    const QCborValue visual = map.value(QLatin1StringView("visual"));
    auto vector = decodeFloats(map.value(QLatin1StringView("vector")));
    auto imageVector = decodeFloats(map.value(QLatin1StringView("imageVector")));
    if (!id || !source || !body || !visual.isBool() || !vector || !imageVector)
        return std::nullopt;
    passage.id = *id;
    passage.source = std::move(*source);
    passage.text = *body;
    passage.visual = visual.toBool();
    passage.vector = std::move(*vector);
    passage.imageVector = std::move(*imageVector);
    if (map.contains(QLatin1StringView("seconds"))) {
        const QCborValue seconds = map.value(QLatin1StringView("seconds"));
        if (!seconds.isDouble() && !seconds.isInteger())
            return std::nullopt;
        passage.seconds = seconds.toDouble();
    }
    if (map.contains(QLatin1StringView("page"))) {
        const QCborValue page = map.value(QLatin1StringView("page"));
        if (!page.isInteger())
            return std::nullopt;
        passage.page = int(page.toInteger());
    }
    return passage;
}

} // namespace SearchCoding
