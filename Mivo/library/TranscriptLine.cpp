#include "library/TranscriptLine.h"

#include "base/OrderedJson.h"
#include "base/PrivateFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>

QString TranscriptLine::rawText(Speaker speaker)
{
    return speaker == Speaker::me ? QStringLiteral("me") : QStringLiteral("them");
}

std::optional<TranscriptLine::Speaker> TranscriptLine::parseSpeaker(const QString& text)
{
    if (text == QLatin1String("me"))
        return Speaker::me;
    if (text == QLatin1String("them"))
        return Speaker::them;
    return std::nullopt;
}

QString TranscriptLine::label(Speaker speaker, const std::optional<QString>& them)
{
    if (speaker == Speaker::me)
        return QStringLiteral("You");
    return them.value_or(QStringLiteral("Them"));
}

QString TranscriptLine::clock() const
{
    const auto seconds = static_cast<int64_t>(std::trunc(start));
    return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

namespace TranscriptFile {

namespace {

double sane(double value, double fallback, int& replaced)
{
    if (std::isfinite(value))
        return value;
    ++replaced;
    return fallback;
}

std::optional<TranscriptWord> wordFrom(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue w = object.value(QLatin1String("w"));
    const QJsonValue s = object.value(QLatin1String("s"));
    const QJsonValue e = object.value(QLatin1String("e"));
    if (!w.isString() || !s.isDouble() || !e.isDouble())
        return std::nullopt;
    return TranscriptWord{w.toString(), s.toDouble(), e.toDouble()};
}

std::optional<TranscriptLine> lineFrom(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue speaker = object.value(QLatin1String("speaker"));
    const QJsonValue start = object.value(QLatin1String("start"));
    const QJsonValue text = object.value(QLatin1String("text"));
    if (!speaker.isString() || !start.isDouble() || !text.isString())
        return std::nullopt;
    TranscriptLine line;
    const auto side = TranscriptLine::parseSpeaker(speaker.toString());
    if (!side)
        return std::nullopt;
    line.speaker = *side;
    line.start = start.toDouble();
    line.text = text.toString();
    line.isFinal = true;
    const auto absent = [](const QJsonValue& v) { return v.isUndefined() || v.isNull(); };

    const QJsonValue voice = object.value(QLatin1String("voice"));
    if (!absent(voice)) {
        const double d = voice.toDouble(std::nan(""));
        if (!voice.isDouble() || std::floor(d) != d || std::fabs(d) > 9.0e15)
            return std::nullopt;
        line.voice = static_cast<int64_t>(d);
    }
    const QJsonValue who = object.value(QLatin1String("who"));
    if (!absent(who)) {
        if (!who.isString())
            return std::nullopt;
        line.who = who.toString();
    }
    const QJsonValue byHand = object.value(QLatin1String("byHand"));
    if (!absent(byHand)) {
        if (!byHand.isBool())
            return std::nullopt;
        line.byHand = byHand.toBool();
    }
    const QJsonValue words = object.value(QLatin1String("words"));
    if (!absent(words)) {
        if (!words.isArray())
            return std::nullopt;
        std::vector<TranscriptWord> list;
        for (const QJsonValue& entry : words.toArray()) {
            auto word = wordFrom(entry);
            if (!word)
                return std::nullopt;
            list.push_back(std::move(*word));
        }
        line.words = std::move(list);
    }
    return line;
}

} // namespace

QString newFileName() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"); }

Encoded encode(const std::vector<TranscriptLine>& lines)
{
    Encoded result;
    std::vector<OrderedJson> items;
    items.reserve(lines.size());
    double previousStart = 0.0;
    for (const TranscriptLine& line : lines) {
        // A time that is not finite has no JSON form; it takes the previous line's start (a word time takes
        // its line's start), so one bad value neither loses the transcript nor moves other lines.
        const double start = sane(line.start, previousStart, result.replacedTimes);
        previousStart = start;
        OrderedJson item;
        item.add(QStringLiteral("speaker"), TranscriptLine::rawText(line.speaker))
            .add(QStringLiteral("start"), start)
            .add(QStringLiteral("text"), line.text);
        if (line.voice)
            item.add(QStringLiteral("voice"), static_cast<qint64>(*line.voice));
        if (line.who)
            item.add(QStringLiteral("who"), *line.who);
        if (line.byHand)
            item.add(QStringLiteral("byHand"), *line.byHand);
        if (line.words) {
            QJsonArray words;
            for (const TranscriptWord& word : *line.words) {
                const double s = sane(word.s, start, result.replacedTimes);
                const double e = sane(word.e, s, result.replacedTimes);
                words.append(QJsonObject{{QStringLiteral("w"), word.w}, {QStringLiteral("s"), s}, {QStringLiteral("e"), e}});
            }
            item.add(QStringLiteral("words"), words);
        }
        items.push_back(std::move(item));
    }
    result.json = compactArray(items);
    return result;
}

std::optional<std::vector<TranscriptLine>> decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<TranscriptLine> lines;
    for (const QJsonValue& element : document.array()) {
        auto line = lineFrom(element);
        if (!line)
            return std::nullopt;
        lines.push_back(std::move(*line));
    }
    return lines;
}

WriteResult write(const QString& path, const std::vector<TranscriptLine>& lines)
{
    WriteResult result;
    const Encoded encoded = encode(lines);
    result.replacedTimes = encoded.replacedTimes;
    QSaveFile file(path);
    if (!PrivateFiles::open(file)) {
        result.error = file.errorString();
        return result;
    }
    file.write(encoded.json);
    if (!file.commit()) {
        result.error = file.errorString();
        return result;
    }
    result.written = true;
    return result;
}

std::vector<TranscriptLine> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll()).value_or(std::vector<TranscriptLine>{});
}

} // namespace TranscriptFile

QString TranscriptLine::rowText(const QString& shown)
{
    if (shown.size() <= rowLimit)
        return shown;
    qsizetype cut = rowLimit;
    // Never between the two halves of a character outside the basic plane.
    if (shown.at(cut - 1).isHighSurrogate())
        --cut;
    return shown.left(cut) + QChar(0x2026);
}

std::optional<QString> TranscriptLine::displayText(const QString& text)
{
    static const QRegularExpression letterOrDigit(QStringLiteral("[\\p{L}\\p{N}]"));
    if (!text.contains(letterOrDigit))
        return std::nullopt;
    QString s = text;
    if (s.count(QLatin1Char(',')) > 1) {
        static const QRegularExpression commaRuns(QStringLiteral("(?:\\s*,){2,}"));
        s.replace(commaRuns, QStringLiteral(","));
    }
    qsizetype from = 0, to = s.size();
    auto trimmable = [](QChar c) { return c == QLatin1Char(',') || c.isSpace(); };
    while (from < to && trimmable(s[from]))
        ++from;
    while (to > from && trimmable(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}
