#pragma once
// The search panel's list worked out from the controller's ranked hits: the entries (a recent meeting, a hit, a
// person), which hits are strong and which are held back as weaker matches, repeats of one note or one screen
// dropped, the kind groups in order of their best hit, long groups folded to five, people merged by full name,
// and a person's meeting-count line. Pure functions; the panel's state lives in SearchPanelModel.
//
// Thread rule: main thread only (entries point at the store's records, which live there).
#include "search/SearchRecords.h"

#include <QSet>
#include <QString>
#include <vector>

class Meeting;

namespace SearchPanel {

// One person of people mode: the e-mail, the display name and their meetings, newest first.
struct PersonEntry {
    QString email;
    QString name;
    std::vector<Meeting*> meetings;
};

// One entry of the list.
struct Item {
    enum class Kind { recent, hit, person };
    Kind kind = Kind::hit;
    Meeting* meeting = nullptr; // recent
    SearchHit hit;              // hit
    PersonEntry person;         // person
    // "recent:" and the meeting's key, the hit's passage id, or "person:" and the e-mail.
    [[nodiscard]] QString id() const;
    static Item recent(Meeting* meeting);
    static Item ofHit(const SearchHit& hit);
    static Item ofPerson(PersonEntry person);
};

// One titled group; `more` counts the items that folding hid.
struct ResultGroup {
    QString id;
    QString title;
    std::vector<Item> items;
    int more = 0;
};

// The group id and title of a hit ("screen" / "On screen", "document" / "Files", ...).
struct GroupName {
    QString id;
    QString title;
};
[[nodiscard]] GroupName groupOf(const SearchPassage& passage);
// The same from a passage's source and whether it is visual (what a hit gives without reading its passage).
[[nodiscard]] GroupName groupOf(const SearchSource& source, bool visual);

// The hits above the strength line: the first three, and later ones within 0.15 of the first (never below 0.7).
[[nodiscard]] std::vector<SearchHit> strong(const std::vector<SearchHit>& hits);
// The hits without repeated note and on-screen hits of one source (the best ranked of each stays).
[[nodiscard]] std::vector<SearchHit> collapsed(const std::vector<SearchHit>& hits);
// One entry per person: equal full names (lower-cased, holding a space) or equal e-mails merge; a merged entry's
// meetings hold each meeting once, newest first.
[[nodiscard]] std::vector<PersonEntry> merged(const std::vector<PersonEntry>& entries);
// Groups of six or more items that are not open keep five, and count the rest in `more`.
[[nodiscard]] std::vector<ResultGroup> folded(const std::vector<ResultGroup>& groups, const QSet<QString>& open);
// The hits in groups by kind, in the order their ids first appear.
[[nodiscard]] std::vector<ResultGroup> grouped(const std::vector<SearchHit>& hits);
// "3 meetings · last 14 Dec".
[[nodiscard]] QString together(const PersonEntry& entry);
// The meeting's date for lists: its scheduled start, else its creation.
[[nodiscard]] QDateTime shownDate(const Meeting& meeting);
// "1 result", "2 results": the noun in the singular only for exactly one.
[[nodiscard]] QString counted(qsizetype count, const QString& one, const QString& many);

} // namespace SearchPanel
