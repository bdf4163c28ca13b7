#pragma once
// A list model of rows given as maps with a fixed set of keys (the roles, named at construction). Replacing the
// rows with equal ones leaves the views alone; `count` follows the size.
//
// Thread rule: main thread only.
#include <QAbstractListModel>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class VariantRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit VariantRows(QStringList keys = {}, QObject* parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] const QList<QVariantMap>& rows() const { return m_rows; }
    // The value of `key` in row `row` (tests and views); invalid outside the list.
    Q_INVOKABLE QVariant at(int row, const QString& key) const;
    void replace(QList<QVariantMap> rows);

signals:
    void countChanged();

private:
    QStringList m_keys;
    QList<QVariantMap> m_rows;
};
