/*
 * Splits a list of spans by whether the name is empty, and turns the list into JSON bytes and
 * back. Each span falls in exactly one of the two filtered lists, and decode reads the same three
 * keys that encode writes.
 */
#include "speakers/SpeakingSpan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace SpeakingSpans {

std::vector<SpeakingSpan> seen(const std::vector<SpeakingSpan>& spans)
{
    std::vector<SpeakingSpan> out;
    for (const SpeakingSpan& s : spans)
        if (!s.name.isEmpty())
            out.push_back(s);
    return out;
}

std::vector<SpeakingSpan> blind(const std::vector<SpeakingSpan>& spans)
{
    std::vector<SpeakingSpan> out;
    for (const SpeakingSpan& s : spans)
        if (s.name.isEmpty())
            out.push_back(s);
    return out;
}

QByteArray encode(const std::vector<SpeakingSpan>& spans)
{
    // A NaN or infinity would be written as null, which fails decode's isDouble test and would
    // lose the whole list.
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    QJsonArray array;
    for (const SpeakingSpan& s : spans)
        array.append(QJsonObject{{QStringLiteral("name"), s.name},
                                 {QStringLiteral("start"), finite(s.start)},
                                 {QStringLiteral("end"), finite(s.end)}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<SpeakingSpan>> decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Empty bytes fail to parse and give none, while "[]" passes and gives an empty list.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    std::vector<SpeakingSpan> out;
    for (const QJsonValue& element : doc.array()) {
        // A non-object element gives an empty object here, so the lookups are harmless before the
        // check below.
        const QJsonObject o = element.toObject();
        const QJsonValue name = o.value(QStringLiteral("name"));
        const QJsonValue start = o.value(QStringLiteral("start"));
        const QJsonValue end = o.value(QStringLiteral("end"));
        if (!element.isObject() || !name.isString() || !start.isDouble() || !end.isDouble())
            return std::nullopt;
        // Order and range of the times are not checked: an end before its start passes through.
        out.push_back({name.toString(), start.toDouble(), end.toDouble()});
    }
    return out;
}

} // namespace SpeakingSpans
