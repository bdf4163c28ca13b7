#pragma once
// What Home's "Finish setting up" card shows: one row for each essential permission still missing (screen
// recording, microphone, accessibility) with the button that grants, reopens or repairs it, the progress over
// the three, and the optional extras (contact photos, the desktop's calendars, recap alerts) until they are
// granted or hidden for good. The card shows nothing when neither rows nor extras are left.
//
// The rows follow the permission watcher, the settings and the notification state as they change; the view
// keeps no rules of its own.
//
// Thread rule: main thread only.
#include "core/AppModel.h"
#include "onboarding/AccessState.h"
#include "window/HomeRows.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// One row of the card: its id (a permission kind's raw value, or "contacts", "calendar", "alerts" for the
// extras), texts, symbol and hue, the button's title and style, and the name of what the button does
// ("grant", "showMe", "reopen").
struct SetupRow {
    QString id, title, detail, symbol, button, action;
    int hue = 0;
    bool primary = false;
    bool operator==(const SetupRow&) const = default;
};

class SetupRows : public HomeRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the set-up card's model")
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, DetailRole, SymbolRole, ButtonRole, ActionRole, HueRole, PrimaryRole };
    using HomeRowsModel::HomeRowsModel;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] const std::vector<SetupRow>& rows() const { return m_rows; }
    void setRows(std::vector<SetupRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<SetupRow> m_rows;
};

class SetupCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* appModel READ appModel WRITE setAppModel NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString progress READ progress NOTIFY changed)
    // The share of the essential permissions granted, 0 to 1.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    // Essential rows are missing: the header carries the progress, and the extras their "Optional" line.
    Q_PROPERTY(bool hasOutstanding READ hasOutstanding NOTIFY changed)
    Q_PROPERTY(SetupRows* rows READ rows CONSTANT)
    Q_PROPERTY(SetupRows* extras READ extras CONSTANT)

public:
    enum class Extra { contacts, calendar, alerts };

    explicit SetupCardModel(QObject* parent = nullptr);
    void setAppModel(AppModel* model);
    [[nodiscard]] AppModel* appModel() const { return m_model; }
    [[nodiscard]] AccessState* access() const { return m_access; }

    [[nodiscard]] bool shown() const { return !m_rows->rows().empty() || !m_extras->rows().empty(); }
    [[nodiscard]] QString detail() const;
    [[nodiscard]] QString progress() const;
    [[nodiscard]] double fraction() const;
    [[nodiscard]] bool hasOutstanding() const { return !m_rows->rows().empty(); }
    [[nodiscard]] SetupRows* rows() const { return m_rows; }
    [[nodiscard]] SetupRows* extras() const { return m_extras; }

    // The essential kinds not granted, in kind order.
    [[nodiscard]] std::vector<Permissions::Kind> outstanding() const;
    [[nodiscard]] std::vector<Extra> extraList() const;

    // A row's button: `id` names the row, `action` what its button does.
    Q_INVOKABLE void act(const QString& id, const QString& action);
    Q_INVOKABLE void hideExtras();
    // The card came on screen: the notification permission is read (the alerts extra waits for it).
    Q_INVOKABLE void appeared();

signals:
    void changed();

private:
    [[nodiscard]] Permissions* permissions() const;
    [[nodiscard]] SetupRow row(Permissions::Kind kind) const;
    [[nodiscard]] SetupRow extraRow(Extra extra) const;
    void rebuild();

    QPointer<AppModel> m_model;
    AccessState* m_access = nullptr;
    SetupRows* m_rows;
    SetupRows* m_extras;
};
