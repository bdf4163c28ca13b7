/*
 * Both models answer a view straight from the tables in ThemeTokens: a row number is the position
 * in the table, and the models keep no copy of their own.
 */
#include "ui/TokenLists.h"

#include "ui/Theme.h"
#include "ui/ThemeTokens.h"

namespace {
// The hue role is a Theme.Hue; both enumerations list the hues in one order.
static_assert(int(Theme::Slate) == int(ThemeTokens::Hue::Slate) && ThemeTokens::hueCount == Theme::Slate + 1);

// Guards the lookups below, which use the row as a position unchecked; with 5 rows, rows 0 to 4
// pass and 5 fails.
bool valid(const QModelIndex& index, int rows) { return index.isValid() && index.row() >= 0 && index.row() < rows; }
} // namespace

ColorTokenList::ColorTokenList(QObject* parent) : QAbstractListModel(parent) {}

int ColorTokenList::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(ThemeTokens::colors().size());
}

QVariant ColorTokenList::data(const QModelIndex& index, int role) const
{
    if (!valid(index, rowCount()) || role != NameRole)
        return {};
    return QString::fromLatin1(ThemeTokens::colors().at(std::size_t(index.row())).name);
}

QHash<int, QByteArray> ColorTokenList::roleNames() const { return {{NameRole, "name"}}; }

HueList::HueList(QObject* parent) : QAbstractListModel(parent) {}

int HueList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ThemeTokens::hueCount; }

QVariant HueList::data(const QModelIndex& index, int role) const
{
    if (!valid(index, rowCount()))
        return {};
    switch (role) {
    case HueRole:
        // The row doubles as the hue's number: the last one, hueCount - 1, is Theme::Slate by the
        // assertion above.
        return index.row();
    case NameRole:
        return ThemeTokens::hueName(ThemeTokens::Hue(index.row()));
    default:
        return {};
    }
}

QHash<int, QByteArray> HueList::roleNames() const { return {{HueRole, "hue"}, {NameRole, "name"}}; }
