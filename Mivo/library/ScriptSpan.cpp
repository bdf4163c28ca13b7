#include "library/ScriptSpan.h"

#include "base/OrderedJson.h"
#include "library/Models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

QString ScriptSpan::rawText(Kind kind)
{
    switch (kind) {
    case Kind::highlight: return QStringLiteral("highlight");
    case Kind::link: return QStringLiteral("link");
    case Kind::file: return QStringLiteral("file");
    }
    return QStringLiteral("highlight");
}

std::optional<ScriptSpan::Kind> ScriptSpan::parseKind(const QString& text)
{
    for (auto kind : {Kind::highlight, Kind::link, Kind::file})
        if (rawText(kind) == text)
            return kind;
    return std::nullopt;
}

QString ScriptSpan::Attachment::encoded() const { return rawText(kind) + QLatin1Char(':') + target; }

std::optional<ScriptSpan::Attachment> ScriptSpan::Attachment::parse(const QString& encoded)
{
    // Colons at the very start are passed over: the split point is the first colon after a non-colon.
    qsizetype first = 0;
    while (first < encoded.size() && encoded.at(first) == QLatin1Char(':'))
        ++first;
    const qsizetype colon = encoded.indexOf(QLatin1Char(':'), first);
    if (first == encoded.size() || colon < 0)
        return std::nullopt;
    const QString word = encoded.mid(first, colon - first);
    const QString target = encoded.mid(colon + 1);
    if (word.isEmpty() || target.isEmpty())
        return std::nullopt;
    if (word == QLatin1String("link"))
        return Attachment{Kind::link, target};
    if (word == QLatin1String("file"))
        return Attachment{Kind::file, target};
    return std::nullopt;
}

ScriptSpan ScriptSpan::make(int64_t start, int64_t length, const std::vector<Attachment>& attachments)
{
    ScriptSpan span;
    span.id = QUuid::createUuid();
    span.start = start;
    span.length = length;
    if (attachments.empty())
        return span;
    span.kind = attachments.front().kind;
    span.target = attachments.front().target;
    if (attachments.size() > 1) {
        QStringList extra;
        for (std::size_t i = 1; i < attachments.size(); ++i)
            extra.append(attachments[i].encoded());
        span.extra = extra;
    }
    return span;
}

std::vector<ScriptSpan::Attachment> ScriptSpan::attachments() const
{
    if (kind == Kind::highlight || !target)
        return {};
    std::vector<Attachment> result{{kind, *target}};
    if (extra)
        for (const QString& text : *extra)
            if (auto attachment = Attachment::parse(text))
                result.push_back(*attachment);
    return result;
}

namespace {

void sortByStart(std::vector<ScriptSpan>& spans)
{
    std::stable_sort(spans.begin(), spans.end(), [](const ScriptSpan& a, const ScriptSpan& b) { return a.start < b.start; });
}

// A JSON number that holds a whole 64-bit value.
std::optional<int64_t> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

std::optional<ScriptSpan> spanFrom(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    ScriptSpan span;
    const QJsonValue id = object.value(QLatin1String("id"));
    if (!id.isString())
        return std::nullopt;
    span.id = QUuid::fromString(id.toString());
    if (span.id.isNull())
        return std::nullopt;
    const auto start = wholeNumber(object.value(QLatin1String("start")));
    const auto length = wholeNumber(object.value(QLatin1String("length")));
    if (!start || !length)
        return std::nullopt;
    span.start = *start;
    span.length = *length;
    const QJsonValue kindValue = object.value(QLatin1String("kind"));
    if (!kindValue.isString())
        return std::nullopt;
    const auto kind = ScriptSpan::parseKind(kindValue.toString());
    if (!kind)
        return std::nullopt;
    span.kind = *kind;
    const QJsonValue target = object.value(QLatin1String("target"));
    if (target.isString())
        span.target = target.toString();
    else if (!target.isUndefined() && !target.isNull())
        return std::nullopt;
    const QJsonValue extra = object.value(QLatin1String("extra"));
    if (extra.isArray()) {
        QStringList texts;
        for (const QJsonValue& entry : extra.toArray()) {
            if (!entry.isString())
                return std::nullopt;
            texts.append(entry.toString());
        }
        span.extra = texts;
    } else if (!extra.isUndefined() && !extra.isNull()) {
        return std::nullopt;
    }
    return span;
}

} // namespace

std::optional<QString> ScriptSpan::encode(const std::vector<ScriptSpan>& spans)
{
    std::vector<ScriptSpan> sorted = spans;
    sortByStart(sorted);
    std::vector<OrderedJson> items;
    items.reserve(sorted.size());
    for (const ScriptSpan& span : sorted) {
        OrderedJson item;
        item.add(QStringLiteral("id"), uuidText(span.id))
            .add(QStringLiteral("start"), static_cast<qint64>(span.start))
            .add(QStringLiteral("length"), static_cast<qint64>(span.length))
            .add(QStringLiteral("kind"), rawText(span.kind));
        if (span.target)
            item.add(QStringLiteral("target"), *span.target);
        if (span.extra)
            item.add(QStringLiteral("extra"), QJsonArray::fromStringList(*span.extra));
        items.push_back(std::move(item));
    }
    return QString::fromUtf8(compactArray(items));
}

std::vector<ScriptSpan> ScriptSpan::decode(const QString& stored, const QString& over)
{
    if (stored.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    std::vector<ScriptSpan> decoded;
    for (const QJsonValue& element : document.array()) {
        auto span = spanFrom(element);
        if (!span)
            return {}; // one bad element discards the list
        decoded.push_back(std::move(*span));
    }
    const int64_t n = over.size(); // UTF-16 code units
    std::vector<ScriptSpan> kept;
    for (ScriptSpan& span : decoded) {
        if (span.start < 0 || span.length <= 0 || span.start >= n)
            continue;
        span.length = std::min(span.length, n - span.start);
        kept.push_back(std::move(span));
    }
    sortByStart(kept);
    return kept;
}

std::vector<ScriptSpan> ScriptSpan::strip(const std::vector<ScriptSpan>& spans,
                                          const std::function<bool(const Attachment&)>& drop)
{
    std::vector<ScriptSpan> result;
    for (const ScriptSpan& span : spans) {
        if (span.kind == Kind::highlight) {
            result.push_back(span);
            continue;
        }
        const std::vector<Attachment> all = span.attachments();
        std::vector<Attachment> remaining;
        for (const Attachment& attachment : all)
            if (!drop(attachment))
                remaining.push_back(attachment);
        if (remaining.empty())
            continue;
        if (remaining.size() == all.size())
            result.push_back(span);
        else
            result.push_back(make(span.start, span.length, remaining));
    }
    return result;
}
