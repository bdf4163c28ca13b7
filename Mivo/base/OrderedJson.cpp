#include "base/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray OrderedJson::compact(const QJsonValue& value)
{
    // QJsonDocument writes only arrays and objects; wrap a scalar in an array and peel it off again.
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

OrderedJson& OrderedJson::add(const QString& key, const QJsonValue& value)
{
    m_members.emplace_back(key, compact(value));
    m_object.insert(key, value);
    return *this;
}

OrderedJson& OrderedJson::add(const QString& key, const OrderedJson& nested)
{
    m_members.emplace_back(key, nested.compact());
    m_object.insert(key, nested.toObject());
    return *this;
}

QByteArray OrderedJson::compact() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto& [key, value] : m_members) {
        if (!first)
            out += ',';
        first = false;
        out += compact(QJsonValue(key));
        out += ':';
        out += value;
    }
    out += '}';
    return out;
}

QJsonObject OrderedJson::toObject() const { return m_object; }

QByteArray compactArray(const std::vector<OrderedJson>& items)
{
    QByteArray out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += items[i].compact();
    }
    out += ']';
    return out;
}
