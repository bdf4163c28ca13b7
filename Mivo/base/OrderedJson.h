#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <utility>
#include <vector>

// A JSON object whose keys are written in the order they were added (QJsonObject sorts them). Used where a
// stored form lists its keys in declaration order. Values nest as ordinary QJsonValues or further OrderedJson.
class OrderedJson {
public:
    OrderedJson& add(const QString& key, const QJsonValue& value);
    OrderedJson& add(const QString& key, const OrderedJson& nested);
    [[nodiscard]] QByteArray compact() const;
    [[nodiscard]] QJsonObject toObject() const;

    // Writes any JSON value compactly (no spaces), as the stored forms do.
    static QByteArray compact(const QJsonValue& value);

private:
    std::vector<std::pair<QString, QByteArray>> m_members;
    QJsonObject m_object;
};

// A JSON array of pre-ordered objects, compactly.
QByteArray compactArray(const std::vector<OrderedJson>& items);
