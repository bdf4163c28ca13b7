#pragma once
// The meeting page's class names that mark a participant tile and a speaking tile: the names built in, united
// with the lists last downloaded from the product's web service ("/meet-labels.json", at most once a day). The
// names are another party's data: they are only checked, stored and united, never derived.
//
// Usage (main thread, 20 s after launch and then every 3 hours while no take runs):
//
//     MeetLabels::refreshIfDue(UserDefaults::standard(), {.source = ProductService::endpoint(d, "/meet-labels.json")});
//     auto lists = MeetLabels::current(UserDefaults::standard());   // at each watch's start
//
// Thread rule: main thread only (the user defaults); the download's answer is handled on the main thread too.
#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class UserDefaults;

namespace MeetLabels {

struct Lists {
    QSet<QString> tiles;
    QSet<QString> speaking;
};

[[nodiscard]] const QSet<QString>& builtInTiles();    // {"dkjMxf"}
[[nodiscard]] const QSet<QString>& builtInSpeaking(); // {"kssMZb"}

// The built-in names united with the stored lists ("meetLabels.tiles", "meetLabels.speaking"); a stored value that
// is not a list of strings adds nothing.
[[nodiscard]] Lists current(const UserDefaults& defaults);

struct Parsed {
    QStringList tiles;
    QStringList speaking;
    bool operator==(const Parsed&) const = default;
};
// The checked lists of a label document in document order, or none: a JSON object whose "tiles" and "speaking"
// are arrays of at most 12 names of 2 to 40 ASCII letters, digits, "-" and "_".
[[nodiscard]] std::optional<Parsed> parse(const QByteArray& data);

struct Options {
    QUrl source;                              // the label document's address
    QNetworkAccessManager* network = nullptr; // nullptr: the process's own, made on first use
    std::function<QDateTime()> now;           // empty: the system clock
    std::function<void()> finished;           // told when an answer (or its failure) was handled; tests wait on it
};

// Returns at once. When "meetLabels.checked" is missing or 86,400 s or more in the past, stores now under it and
// sends one request (no cache, no cookies, 15 s); a valid answer with status 200 replaces the stored lists, any
// other outcome only logs. False when nothing was due.
bool refreshIfDue(UserDefaults& defaults, const Options& options);

} // namespace MeetLabels
