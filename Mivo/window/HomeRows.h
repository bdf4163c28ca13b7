#pragma once
#include <QAbstractListModel>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The list models Home and the quick panel show: calendar meeting rows (invitations, upcoming, today's rest) and
// recording rows. The window model fills them; a refill with equal rows leaves the views alone.
//
// Thread rule: main thread only.

// What the row models share: the `count` QML reads, and the replacing of all rows at once or the keeping of the
// rows of the same items.
class HomeRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    [[nodiscard]] virtual int count() const = 0;

signals:
    void countChanged();

protected:
    // Replaces `shown` by `rows` (a reset) unless they are equal: equal rows leave the views (and their hover and
    // scroll state) alone. The count follows a changed size.
    template <class Row> void replaceRows(std::vector<Row>& shown, std::vector<Row> rows)
    {
        if (shown == rows)
            return;
        const bool resized = shown.size() != rows.size();
        beginResetModel();
        shown = std::move(rows);
        endResetModel();
        if (resized)
            emit countChanged();
    }

    // Brings `shown` to `rows` keeping the rows of the items (by `idOf`) both hold: the others go and come, kept
    // rows whose contents changed are reported changed, so the views of the rest stay as they are (a change in one
    // meeting does not make the whole list again). When the kept items change order, or an id is not unique, all
    // rows are replaced. Equal rows leave the views alone.
    template <class Row, class IdOf> void updateRows(std::vector<Row>& shown, std::vector<Row> rows, IdOf idOf)
    {
        if (shown == rows)
            return;
        QSet<QString> before, after;
        for (const Row& row : shown)
            before.insert(idOf(row));
        for (const Row& row : rows)
            after.insert(idOf(row));
        QStringList keptBefore, keptAfter;
        for (const Row& row : shown)
            if (after.contains(idOf(row)))
                keptBefore << idOf(row);
        for (const Row& row : rows)
            if (before.contains(idOf(row)))
                keptAfter << idOf(row);
        if (size_t(before.size()) != shown.size() || size_t(after.size()) != rows.size() || keptBefore != keptAfter) {
            replaceRows(shown, std::move(rows));
            return;
        }
        const size_t was = shown.size();
        // The gone rows, a run at a time from the end.
        for (size_t end = shown.size(); end > 0;) {
            if (after.contains(idOf(shown[end - 1]))) {
                --end;
                continue;
            }
            size_t start = end - 1;
            while (start > 0 && !after.contains(idOf(shown[start - 1])))
                --start;
            beginRemoveRows({}, int(start), int(end - 1));
            shown.erase(shown.begin() + qsizetype(start), shown.begin() + qsizetype(end));
            endRemoveRows();
            end = start;
        }
        // The new rows, a run at a time from the start: `shown` now holds the kept rows in the new order.
        for (size_t at = 0; at < rows.size();) {
            if (before.contains(idOf(rows[at]))) {
                ++at;
                continue;
            }
            size_t end = at + 1;
            while (end < rows.size() && !before.contains(idOf(rows[end])))
                ++end;
            beginInsertRows({}, int(at), int(end - 1));
            shown.insert(shown.begin() + qsizetype(at), rows.begin() + qsizetype(at), rows.begin() + qsizetype(end));
            endInsertRows();
            at = end;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (shown[i] == rows[i])
                continue;
            shown[i] = std::move(rows[i]);
            emit dataChanged(index(int(i)), index(int(i)));
        }
        if (was != shown.size())
            emit countChanged();
    }
};

class CalendarMeeting;

// One calendar meeting as a row. `dayLabel`/`dayDate` name its day, `firstOfDay` marks where a day's heading goes.
struct MeetingRow {
    QString id, title, attribution, when, detail, purpose, time, times, color, platform, dayLabel, dayDate;
    QString removalTitle, removalMessage;
    bool isNew = false, needsReply = false, running = false, joinable = false, prepared = false, firstOfDay = false;
    QVariantList faces; // [{email, name}]
    bool operator==(const MeetingRow&) const = default;
};

class MeetingRows : public HomeRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1, TitleRole, AttributionRole, WhenRole, DetailRole, TimeRole, TimesRole, ColorRole,
        PlatformRole, DayLabelRole, DayDateRole, IsNewRole, NeedsReplyRole, RunningRole, JoinableRole, PreparedRole,
        FirstOfDayRole, FacesRole, PurposeRole, RemovalTitleRole, RemovalMessageRole
    };
    Q_ENUM(Role)
    using HomeRowsModel::HomeRowsModel;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] const std::vector<MeetingRow>& rows() const { return m_rows; }
    // Brings the rows to `rows`, keeping those of the meetings both hold.
    void setRows(std::vector<MeetingRow> rows)
    {
        updateRows(m_rows, std::move(rows), [](const MeetingRow& row) -> const QString& { return row.id; });
    }

private:
    std::vector<MeetingRow> m_rows;
};

// One recording of the library as a row.
struct RecordingRow {
    QString key, title, day, when, duration;
    bool hasVideo = false, sample = false;
    // Home's compact row: "Today", "Yesterday" or "d MMM"; the live take; the summary's state; the people's faces
    // ([{email, name}]).
    QString shortDay;
    bool recordingNow = false, summarising = false, hasSummary = false;
    QVariantList faces;
    bool operator==(const RecordingRow&) const = default;
};

class RecordingRows : public HomeRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")

public:
    enum Role {
        KeyRole = Qt::UserRole + 1, TitleRole, DayRole, WhenRole, DurationRole, HasVideoRole, SampleRole, ShortDayRole,
        RecordingNowRole, SummarisingRole, HasSummaryRole, FacesRole
    };
    Q_ENUM(Role)
    using HomeRowsModel::HomeRowsModel;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] const std::vector<RecordingRow>& rows() const { return m_rows; }
    void setRows(std::vector<RecordingRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<RecordingRow> m_rows;
};

// One search hit as the quick panel lists it: the hit's id, a symbol for its kind, the passage's title and the
// meeting's title with its day.
// One search hit as the quick panel lists it: its two lines, the moment or page badge (empty when none) and,
// once opening it failed, why it cannot be opened.
struct HitRow {
    QString id, title, subtitle, badge, problem;
    bool operator==(const HitRow&) const = default;
};

class HitRows : public HomeRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, BadgeRole, ProblemRole };
    Q_ENUM(Role)
    using HomeRowsModel::HomeRowsModel;
    // The id of the row at `index`; empty outside the list.
    Q_INVOKABLE QString idAt(int index) const;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] const std::vector<HitRow>& rows() const { return m_rows; }
    void setRows(std::vector<HitRow> rows) { replaceRows(m_rows, std::move(rows)); }
    // Changes one row's problem in place (its view, and the pointer over it, stay).
    void setProblem(const QString& id, const QString& problem);

private:
    std::vector<HitRow> m_rows;
};
