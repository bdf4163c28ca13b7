#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

// Join links of the known video-call services and the Google Meet code of a link. Stateless; any thread.
namespace MeetingLink {

// The nine join-link patterns, in the order that decides which service wins; matched case-insensitively,
// unanchored. Each names its service's host whole: the domain itself or a subdomain of it (whole labels before
// it), never a longer name that ends the same way ("evilzoom.us").
const QStringList& patterns();

// The join link in a text: the first match of the first pattern (in table order) that matches at all, or none
// when that matched text does not parse as an address.
std::optional<QUrl> firstMatch(const QString& text);

// The texts of a desktop calendar event that may carry its join link.
struct EventTexts {
    std::optional<QString> url;
    std::optional<QString> notes;
    std::optional<QString> location;
};

// The join link of a desktop calendar event: its own address when that is a join link (kept whole, query
// included), else the first join link in its notes, else in its location.
std::optional<QUrl> find(const EventTexts& event);

// The first run of three, four and three lower-case letters joined by hyphens ("abc-defg-hij"); case-sensitive.
std::optional<QString> meetCode(const QString& text);

} // namespace MeetingLink

// The booking service behind an event, recognised from fixed fragments of its texts. Stateless; any thread.
namespace BookingTool {

struct Signature {
    QString fragment; // lower case, matched as a plain substring
    QString name;     // what the user sees
};

// The eighteen signatures in the order that decides which one wins.
const std::vector<Signature>& signatures();

// The absent texts dropped, the rest joined with "\n" and lower-cased; the name of the first signature whose
// fragment it contains, or none (also for no text at all).
std::optional<QString> detect(const std::vector<std::optional<QString>>& texts);

} // namespace BookingTool
