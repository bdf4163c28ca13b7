#pragma once
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "island/IslandFollower.h"
#include "island/IslandState.h"
struct MeetingBrief;

// The brief card of the island's script pane: whom the user met last time and when, what happened, the tasks
// still open and what today is about. Shown while the island's brief is (see `IslandState::brief`); it goes by
// itself 120 s after the armed meeting's start. A click opens the earlier meeting's page on its Overview tab.
//
// A row is a map: "label" ("Last time", "Pending", "Today") and "text".
//
// Thread rule: main thread only; the time it goes is kept on the shared time source.
class IslandBrief : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(IslandState* island READ island WRITE setIsland NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString tip READ tip NOTIFY changed)

public:
    struct Row {
        QString label;
        QString text;
        bool operator==(const Row&) const = default;
    };
    // The card's rows: the headline, the first open task with "· +N more" for the others, the first two of
    // today's points; each only when it has text.
    [[nodiscard]] static std::vector<Row> rowsOf(const MeetingBrief& brief);
    // "who · when".
    [[nodiscard]] static QString headerOf(const MeetingBrief& brief);

    explicit IslandBrief(QObject* parent = nullptr);
    ~IslandBrief() override;
    [[nodiscard]] IslandState* island() const { return m_follow.island(); }
    void setIsland(IslandState* island);
    [[nodiscard]] bool shown() const { return m_shown; }
    [[nodiscard]] const QString& header() const { return m_header; }
    [[nodiscard]] const QVariantList& rows() const { return m_rows; }
    [[nodiscard]] const QString& tip() const { return m_tip; }
    Q_INVOKABLE void open();

signals:
    void changed();

private:
    void rebuild();
    IslandFollower m_follow;
    bool m_shown = false;
    QString m_header;
    QVariantList m_rows;
    QString m_tip;
    TimeSource::Token m_expiry = 0;
};
