#pragma once
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The design tokens as lists a view can show, in declaration order (ThemeTokens.h): every colour token, and the
// hues. The preview gallery draws its swatches from them, so a new token shows there without copying its name.
// Neither loads anything: the rows are there from the start.
//
// Thread rule: main thread only.
class ColorTokenList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // "name": the token's name ("bg" ... "hairShadow"), as ThemePalette.token() takes it
    };
    explicit ColorTokenList(QObject* parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};

class HueList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role {
        HueRole = Qt::UserRole + 1, // "hue": the hue as Theme.Hue (Theme.Blue ... Theme.Slate)
        NameRole,                   // "name": its lower-case name ("blue" ... "slate")
    };
    explicit HueList(QObject* parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};
