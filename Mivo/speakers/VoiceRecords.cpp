/*
 * Turns voiceprints into bytes and meeting voices into JSON and back, and does the vector
 * arithmetic on voiceprints. Decoders return none for input they cannot read in full, never a
 * partial result. `learned` relies on `normalised` both before and after mixing, so that prints
 * stay at unit length.
 */
#include "speakers/VoiceRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace SpeakerNames {

std::optional<std::vector<float>> decode(const std::optional<QByteArray>& bytes)
{
    if (!bytes || bytes->isEmpty() || bytes->size() % 4 != 0)
        return std::nullopt;
    std::vector<float> out(std::size_t(bytes->size() / 4));
    // Byte order is fixed by the format, not the machine: the bytes 00 00 80 3F read as 1.0
    // everywhere.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<float>(bytes->constData() + i * 4);
    return out;
}

QByteArray encode(const std::vector<float>& vector)
{
    // The buffer may start uninitialised because the loop writes all 4 bytes of each value.
    QByteArray out(qsizetype(vector.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < vector.size(); ++i)
        qToLittleEndian<float>(vector[i], out.data() + i * 4);
    return out;
}

std::vector<float> normalised(std::vector<float> vector)
{
    float squares = 0;
    for (float v : vector)
        squares += v * v;
    // The negated test also catches a NaN sum, so such a vector comes back as it was.
    if (vector.empty() || !(squares > 0))
        return vector;
    const float length = std::sqrt(squares);
    for (float& v : vector)
        v /= length;
    return vector;
}

std::vector<float> learned(const std::optional<std::vector<float>>& old, const std::vector<float>& centroid)
{
    std::vector<float> n = normalised(centroid);
    if (!old || old->size() != n.size())
        return n;
    std::vector<float> mixed(n.size());
    // The stored print is mixed as it is, so the 0.7 weight holds only if it has unit length. A
    // print {1, 0} and a centroid {0, 2} mix to {0.7, 0.3}, which becomes about {0.92, 0.39}.
    for (size_t i = 0; i < n.size(); ++i)
        mixed[i] = 0.7f * (*old)[i] + 0.3f * n[i];
    return normalised(std::move(mixed));
}

// The result is 0 for the same direction, 1 for perpendicular vectors and 2 for opposite ones,
// whatever their lengths.
float cosineDistance(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0)
        return 1;
    float dot = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    // A zero vector would give 0/0 below. A NaN sum also ends here, as distance 1.
    if (!(aa > 0) || !(bb > 0))
        return 1;
    return 1 - dot / (std::sqrt(aa) * std::sqrt(bb));
}

namespace VoicesJSON {

std::optional<QByteArray> encode(const std::vector<Voice>& voices)
{
    QJsonArray array;
    for (const Voice& v : voices) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), v.id);
        o.insert(QStringLiteral("number"), v.number);
        // An absent value leaves its key out, which `decode` reads back as none.
        if (v.email)
            o.insert(QStringLiteral("email"), *v.email);
        if (v.how)
            o.insert(QStringLiteral("how"), *v.how);
        if (v.heardName)
            o.insert(QStringLiteral("heardName"), *v.heardName);
        QJsonArray centroid;
        for (float f : v.centroid) {
            // One bad value gives up the whole list, not just its voice, so a caller never stores
            // a list with a voice missing.
            if (!std::isfinite(f))
                return std::nullopt;
            centroid.append(double(f));
        }
        o.insert(QStringLiteral("centroid"), centroid);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

namespace {
// An integer JSON value: a number without fraction that fits an int.
std::optional<int> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined. 3.0 gives 3, while 2.5 gives none.
    if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        return std::nullopt;
    return int(d);
}

// A string, or none for missing and null; a value of another type makes the array unreadable (`bad`).
std::optional<QString> optionalText(const QJsonObject& o, const QString& key, bool& bad)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        bad = true;
        return std::nullopt;
    }
    return v.toString();
}
} // namespace

std::optional<std::vector<Voice>> decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    std::vector<Voice> out;
    for (const QJsonValue& element : doc.array()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject o = element.toObject();
        const auto id = integer(o.value(QStringLiteral("id")));
        const auto number = integer(o.value(QStringLiteral("number")));
        const QJsonValue centroid = o.value(QStringLiteral("centroid"));
        // A missing key yields an undefined value, which fails these type checks just as a wrong
        // type does.
        if (!id || !number || !centroid.isArray())
            return std::nullopt;
        Voice v;
        v.id = *id;
        v.number = *number;
        // One flag serves all three fields, since `optionalText` sets it but never clears it.
        bool bad = false;
        v.email = optionalText(o, QStringLiteral("email"), bad);
        v.how = optionalText(o, QStringLiteral("how"), bad);
        v.heardName = optionalText(o, QStringLiteral("heardName"), bad);
        if (bad)
            return std::nullopt;
        for (const QJsonValue& f : centroid.toArray()) {
            if (!f.isDouble())
                return std::nullopt;
            v.centroid.push_back(float(f.toDouble()));
        }
        out.push_back(std::move(v));
    }
    return out;
}

} // namespace VoicesJSON
} // namespace SpeakerNames
