#pragma once
// The structured summary of one recorded meeting, its stored JSON form, and who took part (for the prompts and
// the owner clean-up). Plain values; any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct MeetingSummary {
    struct ActionItem {
        QString task;
        QString owner; // "You", a participant's name, or empty
        bool operator==(const ActionItem&) const = default;
    };

    QString overview;
    QStringList keyPoints;
    QStringList asks;
    std::vector<ActionItem> actionItems;
    QStringList decisions; // only in summaries stored by earlier versions; new ones keep it empty
    QString nextStep;

    bool operator==(const MeetingSummary&) const = default;

    // Nothing to show: asks are not consulted, and the test is on length only.
    [[nodiscard]] bool isEmpty() const;

    // The stored form: compact, all six keys, each action item with "task" and "owner".
    [[nodiscard]] QByteArray encode() const;
    // Sorted keys, indented: the developer tool's print form.
    [[nodiscard]] QByteArray encodePretty() const;
    // Tolerant field by field (a wrong or missing field is empty; one bad element empties its whole list); none
    // only when the text is not a JSON object. This is a stored file format: older summaries must keep decoding.
    [[nodiscard]] static std::optional<MeetingSummary> decode(const QByteArray& json);
};

struct SummaryContext {
    QString userName;  // empty when not known
    QStringList others; // full names of the other participants, in order

    // The paragraph that tells the model who the transcript's labels are.
    [[nodiscard]] QString speakerNote() const;
    // The owner to store for what the model wrote.
    [[nodiscard]] QString normalisedOwner(const QString& owner) const;
    // The first space-separated word; a text without one is returned unchanged.
    [[nodiscard]] static QString first(const QString& name);
};
