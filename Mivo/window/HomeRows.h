#pragma once
#include <QAbstractListModel>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The list models Home and the quick panel show: calendar meeting rows (invitations, upcoming, today's rest) and
// recording rows. The window model fills them; a refill with equal rows leaves the views alone.
//
// Thread rule: main thread only.

// What both row models share: the `count` QML reads and the replacing of all rows at once.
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
    // Replaces the rows (a reset) unless they are equal to the shown ones.
    void setRows(std::vector<MeetingRow> rows) { replaceRows(m_rows, std::move(rows)); }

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
