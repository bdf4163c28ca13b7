/*
 * Serves rows of string-keyed maps to item views by turning a role into an index into m_keys, and
 * resets the whole model only when the new rows differ.
 */
#include "window/VariantRows.h"

VariantRows::VariantRows(QStringList keys, QObject* parent) : QAbstractListModel(parent), m_keys(std::move(keys)) {}

int VariantRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant VariantRows::data(const QModelIndex& index, int role) const
{
    const int key = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= count() || key < 0 || key >= m_keys.size())
        return {};
    return m_rows[index.row()].value(m_keys[key]);
}

QHash<int, QByteArray> VariantRows::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_keys.size(); ++i)
        names[Qt::UserRole + i] = m_keys[i].toUtf8();
    return names;
}

QVariant VariantRows::at(int row, const QString& key) const
{
    return row >= 0 && row < count() ? m_rows[row].value(key) : QVariant();
}

void VariantRows::replace(QList<QVariantMap> rows)
{
    if (rows == m_rows)
        return;
    // The sizes are compared before the move, since m_rows has the new size afterwards; three rows
    // swapped for three others reset the views without countChanged.
    const bool resized = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (resized)
        emit countChanged();
}
