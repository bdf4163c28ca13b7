#pragma once
// The material of a meeting's preparation prompt: the meeting, who is met, the invite's text, the company
// websites read and not read, other links, and what is open from earlier meetings with the same people.
//
// Thread rule: a value; any thread.
#include "prep/WebsiteDigest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

struct PreparationInput {
    QString title;
    QString when;               // full date and short time in the user's locale; empty without a start
    QStringList attendees;      // "- " + name part + "<" + address + ">" + optional company-domain part
    QString notes;              // normalised, at most 1,800 characters plus "…"
    QStringList links;          // "- " + name + ": " + address
    std::vector<WebsiteDigest> websites;
    QList<QUrl> unreadSites;
    QString previous;           // one open item per line; empty when nothing is open

    // The compact context the summary engine reads.
    [[nodiscard]] QString modelContext() const;

    // Notes as the prompt carries them: line feeds only, at most one blank line in a row, trimmed, at most
    // 1,800 characters followed by "…".
    [[nodiscard]] static QString cleanedNotes(const QString& notes);
};
