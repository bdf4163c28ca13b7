#pragma once
// What was read from one company website, and its block in a prompt.
//
// Thread rule: a value; any thread.
#include <QString>
#include <QStringList>
#include <QUrl>

// What was read from one company website.
struct WebsiteDigest {
    QUrl url;            // the address asked for, not the one reached after redirects
    QString title;       // at most 160 characters
    QString summary;     // the meta description, at most 300 characters
    QStringList headings; // h1, h2, h3 texts of 3 to 120 characters, no repeats
    QString excerpt;     // paragraph and list-item texts, at most 1,400 characters plus "…"

    // The digest as labelled lines for a prompt.
    [[nodiscard]] QString promptBlock() const;
    bool operator==(const WebsiteDigest&) const = default;
};
