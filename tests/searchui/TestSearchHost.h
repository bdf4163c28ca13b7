/*
 * Joins a real store and a real search controller, both kept inside one temporary folder, to the
 * SearchHost interface. A test fills the library through meeting and person, sets the plain fields
 * that the const methods answer from, and then drives the search interface. What the interface
 * asks for lands in the lists and counters at the end of the class, which the test reads
 * afterwards. makeHit serves tests that need hits without indexing anything.
 */
#pragma once
// A search host over a real in-memory library and a real controller, for the search interface's tests: what the
// panel asked of the application is recorded.
#include "doubles/FakeTrash.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "search/MeetingSearch.h"
#include "searchui/SearchHost.h"

#include <QSet>
#include <QTemporaryDir>
#include <memory>

class TestSearchHost : public SearchHost {
public:
    TestSearchHost()
    {
        // Made before the store, which gets only a raw pointer to it and does not own it.
        trash = std::make_unique<FakeTrash>(dir.filePath(QStringLiteral("Trash")));
        MeetingStore::Options options;
        options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
        // Leaves saving to the test, so the store does not write by itself in the middle of one.
        options.autosave = false;
        options.trash = trash.get();
        library = std::make_unique<MeetingStore>(options);
        MeetingSearch::Options searchOptions;
        searchOptions.cache = dir.filePath(QStringLiteral("index-v1.plist"));
        // Nothing here creates this folder, so the controller finds no model in it.
        searchOptions.modelDirectory = dir.filePath(QStringLiteral("no-model"));
        controller = std::make_unique<MeetingSearch>(searchOptions);
    }

    // The store owns the meeting; the returned pointer is borrowed. Without a valid start the
    // meeting has no start date and counts as created on 1 December 2026 at 9:00; with one, both
    // dates are set to it.
    Meeting* meeting(const QString& key, const QString& title, QDateTime start = {})
    {
        Meeting* m = library->insert(std::make_unique<Meeting>(key, QString(), title, MeetingSource::calendar));
        m->setCreatedAt(start.isValid() ? start : QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
        if (start.isValid())
            m->setStartDate(start);
        return m;
    }
    // Looks the address up first, so one e-mail used in two meetings gives a single Person linked
    // to both. The name counts only when the person is first made; a different one passed later is
    // ignored.
    Person* person(Meeting* m, const QString& email, const QString& name)
    {
        Person* p = library->personWithEmail(email);
        if (!p)
            p = library->insert(std::make_unique<Person>(email, name));
        library->addPerson(m, p);
        return p;
    }

    MeetingSearch* search() const override { return controller.get(); }
    MeetingStore* store() const override { return library.get(); }
    std::vector<Meeting*> recordings() const override { return recent; }
    bool isHidden(const QString& key) const override { return hidden.contains(key); }
    QSet<QString> hiddenMeetingKeys() const override { return hidden; }
    std::optional<QString> accountEmail() const override { return account; }
    bool duringCall() const override { return call; }
    bool searchModelRequested() const override { return requested; }
    ModelState modelState() const override { return state; }
    QString modelSize() const override { return QStringLiteral("367 MB"); }
    bool use24Hour() const override { return false; }
    // The same lines are returned for whichever meeting is asked about.
    std::vector<TranscriptLine> transcript(Meeting*) const override { return lines; }
    void requestSearchModel() override { ++modelRequests; }
    std::optional<QString> hitProblem(const SearchHit&) override { return problem; }
    // Appends to both lists in step, so entry i of opened and entry i of openedAt describe the
    // same hit.
    void openHit(const SearchHit& hit, bool meetingOnly) override
    {
        opened.push_back({hit.id(), meetingOnly});
        openedAt.push_back(hit.passage().seconds);
    }
    void openMeeting(Meeting* m) override { openedMeetings.push_back(m->key()); }
    void closePanel() override { ++closes; }
    bool onHome() const override { return home; }
    void openSearchSettings() override { ++settingsOpened; }
    void refreshSearch(bool) override {}
    void openSearch(const QString& kind, bool people) override { searchesOpened.push_back({kind, people}); }

    // Members are destroyed in reverse order: the controller goes first, then the store, then the
    // trash it points to, and the folder holding their files last. Keep this order when adding
    // members.
    QTemporaryDir dir;
    std::unique_ptr<FakeTrash> trash;
    std::unique_ptr<MeetingStore> library;
    std::unique_ptr<MeetingSearch> controller;
    std::vector<Meeting*> recent;
    QSet<QString> hidden;
    std::optional<QString> account;
    bool call = false;
    bool requested = false;
    ModelState state;
    std::vector<TranscriptLine> lines;
    std::optional<QString> problem;
    bool home = true;
    std::vector<std::pair<QString, bool>> opened;
    std::vector<std::optional<double>> openedAt; // the moment of each opened hit
    std::vector<QString> openedMeetings;
    std::vector<std::pair<QString, bool>> searchesOpened;
    int closes = 0;
    int modelRequests = 0;
    int settingsOpened = 0;
};

// A hit of a kind, for lists built by hand.
inline SearchHit makeHit(const QString& id, SearchKind kind, double score, const QString& meetingKey = QStringLiteral("m1"),
                         bool visual = false, const QString& sourceId = {})
{
    SearchPassage p;
    p.id = id;
    // Without a source id each hit gets one made from its own id, "a" giving "a:src", so hits with
    // different ids count as different sources. Pass the same sourceId to put several hits in one
    // source. Any kind other than a note is titled "Transcript".
    p.source = SearchSource(sourceId.isEmpty() ? id + QStringLiteral(":src") : sourceId, meetingKey,
                            QStringLiteral("Budget review"), QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QString(),
                            kind, kind == SearchKind::note ? QStringLiteral("Notes") : QStringLiteral("Transcript"),
                            QString());
    p.text = QStringLiteral("the budget is fine");
    p.visual = visual;
    return SearchHit(std::make_shared<const SearchPassage>(std::move(p)), score);
}
