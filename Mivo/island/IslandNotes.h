#pragma once
#include "library/TranscriptLine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "island/IslandFollower.h"
#include "island/IslandState.h"

// The island's notes pane model: what was said in the call, filtered by the search text with the matches
// marked, the button that starts or stops a notes-only take, and a line sent to the meeting's notes or script.
//
// The lines: while a capture runs, its live lines whatever the meeting; during the tour's pretend call, its
// transcript for the tour's meeting only; otherwise the meeting's stored transcript. A line with no letter or
// digit is never listed. The filter is a case-insensitive containment; the marks ignore case and accents.
//
// A row is a map: "id", "speaker", "mine", "text" (styled text with the marks), "plain" (the raw text), "final",
// "clock" and "scrollId" (its place among the shown rows, from 1).
//
// Thread rule: main thread only.
class IslandNotes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(IslandState* island READ island WRITE setIsland NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool hasMeeting READ hasMeeting NOTIFY changed)
    Q_PROPERTY(QString trimmedQuery READ trimmedQuery NOTIFY changed)
    // The listen button: "stop" (a notes-only take runs), "transcribe" (a call and no take), or "".
    Q_PROPERTY(QString listen READ listen NOTIFY changed)
    // What the pane says while it has no lines: its symbol, title and detail, and the one line of a low pane.
    // A take recording without a speech model says that its transcript comes later, not that it listens.
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyDetail READ emptyDetail NOTIFY changed)
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY changed)

public:
    explicit IslandNotes(QObject* parent = nullptr);

    // The query with spaces and tabs trimmed from both ends (line breaks stay).
    [[nodiscard]] static QString trimmed(const QString& query);
    // The text escaped for styled text, with every match of `query` (ignoring case and accents, never
    // overlapping) on the highlight's wash in its ink.
    [[nodiscard]] static QString marked(const QString& text, const QString& query, const QString& wash, const QString& ink);
    // The text as the pane shows it: commas collapsed and trimmed; none without a letter or digit.
    [[nodiscard]] static std::optional<QString> displayText(const QString& text);

    [[nodiscard]] IslandState* island() const { return m_follow.island(); }
    void setIsland(IslandState* island);
    [[nodiscard]] const QVariantList& rows() const { return m_rows; }
    [[nodiscard]] bool hasLines() const { return m_hasLines; }
    [[nodiscard]] bool live() const;
    [[nodiscard]] bool hasMeeting() const;
    [[nodiscard]] QString trimmedQuery() const;
    [[nodiscard]] QString listen() const;
    [[nodiscard]] QString emptySymbol() const;
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptyDetail() const;
    [[nodiscard]] QString emptyLine() const;
    [[nodiscard]] std::vector<TranscriptLine> lines() const;

    Q_INVOKABLE void listenPressed();
    Q_INVOKABLE void addToNotes(const QString& text);
    Q_INVOKABLE void addToTeleprompter(const QString& text);

signals:
    void changed();

private:
    void rebuild();
    IslandFollower m_follow;
    QVariantList m_rows;
    bool m_hasLines = false;
};
