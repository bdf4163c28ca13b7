#pragma once
#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "preferences/Settings.h"
#include "library/Models.h"

struct sqlite3;
struct sqlite3_stmt;
class Trash;

// The one gateway to the meeting library: the store file "Mivo-v2.store" (SQLite, WAL journal) in the support
// folder, the Media and Pinned folders, and every lookup the rest of the program needs.
//
// Records are owned by the store: one object per stored row (an identity map), handed out as plain pointers
// that stay valid for the life of the store, also after their row is deleted (`isDeleted()` then reads true).
// Changes are gathered in one open write transaction and made durable by `save()`, which most operations call
// themselves; a change made through a record's setter is saved on the next turn of the event loop unless
// something saves sooner. Every lookup sees the changes not yet saved.
//
// Basic usage (the launch's library, services/StoreLibrary.cpp; tests pass Options{.inMemory = true}):
//
//     MeetingStore store;                          // opens "Mivo-v2.store"; opened() is false on a damaged or
//                                                  // locked file, and the records are then held in memory
//     Meeting* meeting = store.workspace(event);   // the record of a calendar meeting, made when missing
//     Meeting* call = store.record(url, title, MeetingSource::panel);   // or of a call link
//     meeting->setNotes(text);                     // a record's setter: saved on the next turn of the event loop
//     store.addFile(QUrl::fromLocalFile(path), meeting);               // most operations save themselves
//     Meeting* again = store.fetch(meeting->key());                    // the same object, by key
//     store.deleteMeeting(meeting, true);          // its files to the Trash; `meeting` stays valid, isDeleted()
//     store.save();                                // before quitting: false when changes are still pending
//
// Thread rule: main thread only, the store and every record it hands out. Nothing locks.
class MeetingStore : public QObject {
    Q_OBJECT
public:
    // Set by the preview renderer before the store is built: records in memory, media in a folder of the store's
    // own inside the process's "mivo-preview-media-<random>" of the temporary folder (which goes with the
    // process), held files in a private folder of this store's own (never a shared one: the launch sends
    // everything held to the Trash), made when it first holds a file and removed with it.
    static inline bool previewMode = false;
    // Removes the held folders and the media folder of every preview store of this process, and when the process
    // exits. A run that ends at once, without its stores' destructors, calls it first. Main thread only.
    static void removePreviewHeldFolders();

    struct Options {
        // The support folder; empty means "$XDG_DATA_HOME/<build name>".
        QString supportFolder;
        // Hold the records in memory only (preview mode sets this too).
        bool inMemory = false;
        // Save on the next turn of the event loop after a record changed (tests and benches may turn it off).
        bool autosave = true;
        // Where disposed files go; nullptr means Trash::shared().
        Trash* trash = nullptr;
        // How long a write waits for another process that holds the file's write lock. Writes run on the main
        // thread, so the wait stays short; a save that could not start is tried again after `saveRetryMs`.
        int busyTimeoutMs = 200;
    };

    MeetingStore();
    explicit MeetingStore(Options options);
    ~MeetingStore() override;
    MeetingStore(const MeetingStore&) = delete;
    MeetingStore& operator=(const MeetingStore&) = delete;

    // False on a damaged or locked file, whose records are then held in memory. The file's page check runs on a
    // worker while the launch goes on; this, and the store's first lookup or change, wait for its verdict.
    [[nodiscard]] bool opened() const;
    [[nodiscard]] const QString& mediaDirectory() const { return m_mediaDirectory; }
    [[nodiscard]] const QString& pinnedDirectory() const { return m_pinnedDirectory; }
    [[nodiscard]] const QString& supportFolder() const { return m_supportFolder; }
    // The store file ("" when the records are held in memory).
    [[nodiscard]] const QString& storePath() const { return m_storePath; }
    // "1.0.0".
    static inline const QString schemaVersion = QStringLiteral("1.0.0");

    // --- Records -----------------------------------------------------------------------------------------
    // Stores a new record. A meeting whose key (or a person whose e-mail) is already stored does not become a
    // second record: the stored one takes the new record's field values and is returned. Nothing (logged) when
    // the row cannot be written (the file's write lock is held elsewhere, a read-only or full disk).
    Meeting* insert(std::unique_ptr<Meeting> meeting);
    Person* insert(std::unique_ptr<Person> person);
    Resource* insert(std::unique_ptr<Resource> resource);
    // Deletes a row: a meeting takes its resources with it and leaves its people; a person leaves its
    // meetings. Does not save.
    // False when the row could not be deleted (logged).
    bool erase(Meeting* meeting);
    bool erase(Person* person);
    bool erase(Resource* resource);
    // Adds `person` to the end of the meeting's people (nothing when already there); removes it again.
    void addPerson(Meeting* meeting, Person* person);
    void removePerson(Meeting* meeting, Person* person);

    // Makes pending changes durable. A failure is logged and the changes stay pending for the next save.
    // True when nothing is left pending.
    bool save();
    [[nodiscard]] bool hasChanges() const { return m_inTransaction || hasPendingRows(); }
    // How long after a save that could not start (the file's write lock is held elsewhere) it is tried again.
    static constexpr int saveRetryMs = 5000;
    // The number of lookups since opening that stopped on an error (a damaged page, an I/O error) before their
    // last row, or could not start at all (a query the file's schema cannot prepare). Their records are partial: a pass that removes or moves anything compares this number before
    // and after its fetches and stops when it grew.
    [[nodiscard]] int64_t failedFetches() const { return m_failedFetches; }
    // Whether the launch passes may change the library. The first call tries to start a change; when that fails
    // (another program holds the write lock, a read-only or full disk) every pass is skipped for the life of
    // this store, with one log line, so launch does not wait on the lock pass after pass.
    bool maintenanceMayRun();

    // --- Lookups -------------------------------------------------------------------------------------------
    [[nodiscard]] Meeting* fetch(const QString& key);
    // Every meeting, newest created first.
    [[nodiscard]] std::vector<Meeting*> allMeetings();
    // A meeting with the long texts a reader over the whole library needs once (notes, talking points, summary) (the search index's refresh).
    struct MeetingTexts {
        Meeting* meeting = nullptr;
        QString notes;
        QString script;
        std::optional<QString> summaryJSON;
    };
    // Every meeting, newest created first, with its notes and talking points. The records are read without their
    // long texts and stay so: a library of thousands keeps only the short fields in memory. A record whose texts
    // are already in memory gives those (they may hold changes not yet saved).
    [[nodiscard]] std::vector<MeetingTexts> allMeetingsWithNotes();
    // Where a read of the library in pieces stands: the stored creation time (ms) and pk of the last meeting read.
    struct LibraryPlace {
        int64_t createdAt = 0;
        int64_t pk = 0;
    };
    // The next `count` meetings after `after` (none: from the newest), in the order of allMeetingsWithNotes and as
    // it gives them, each with its people and resources read (as readRelationsOfHeldMeetings reads them); `after`
    // moves to the last one. Fewer than `count` once the library ends. Each piece is a short hold of the store's
    // thread, so a pass over thousands of meetings can let the event loop run between pieces: a meeting that
    // existed through the whole pass is read exactly once; one added, deleted or moved meanwhile may be missed.
    [[nodiscard]] std::vector<MeetingTexts> meetingsWithNotes(std::optional<LibraryPlace>& after, int count);
    // Reads the people and the resources of every meeting in memory that has not read them yet, as each meeting's
    // `people()` and `resources()` would (same records, same order), in two queries instead of two a meeting: a
    // pass over the whole library (the search index's sources) then asks for nothing more. A failed read keeps
    // nothing, so each meeting reads its own again.
    void readRelationsOfHeldMeetings();
    // How many meetings have been read into memory so far (each is read once, then handed out again).
    [[nodiscard]] std::size_t heldMeetingCount() const { return m_meetings.size(); }
    // How many records read without their long texts (the lists' lookups) have read them since, one by one.
    [[nodiscard]] int64_t textReads() const { return m_textReads; }
    [[nodiscard]] std::vector<Person*> allPeople();
    [[nodiscard]] std::vector<Resource*> allResources();

    // The meeting of a call link, made and saved when there is none.
    Meeting* record(const QString& url, const std::optional<QString>& title, MeetingSource source);
    // A new, saved quick meeting for an unscheduled call: "<platform> call · d MMM, h:mm a".
    Meeting* quickMeet(const QString& platform);
    // A new, saved ad-hoc call meeting with the given title.
    Meeting* adHocMeeting(const QString& title);
    // "Quick meet · d MMM, h:mm a" in the user's locale.
    [[nodiscard]] static QString quickMeetTitle(const QDateTime& at);
    // "call:" + the first 8 characters of a new upper-case UUID text.
    [[nodiscard]] static QString newCallKey();
    // The first run of [a-z]{3}-[a-z]{4}-[a-z]{3} in the text, or nothing.
    [[nodiscard]] static std::optional<QString> meetCode(const QString& text);
    // "link:" + the Meet code, or + the whole text when it has none.
    [[nodiscard]] static QString linkKey(const QString& url);
    // The meeting a call link belongs to (its link key, else a meeting whose url contains the code or text,
    // ignoring case and diacritics, preferring one that is not a take).
    // Every meeting (takes too) whose link contains the link's Meet code, or the whole link when it has none,
    // ignoring case and diacritics; in row order.
    [[nodiscard]] std::vector<Meeting*> meetingsLinkedTo(const QString& link);
    [[nodiscard]] Meeting* meetingWithURL(const QString& url);

    [[nodiscard]] Person* personWithEmail(const QString& email);
    struct Participant {
        QString email;
        std::optional<QString> name;
    };
    // Adds the participants in order, making missing people; saves.
    void attach(const std::vector<Participant>& participants, Meeting* meeting);
    // The earlier summarised meetings of the same series as `current`, newest first, at most `limit`.
    [[nodiscard]] std::vector<Meeting*> previousMeetings(const QStringList& emails, Meeting* current, int64_t limit);
    // Meetings that have or had a recording, newest created first. Takes included. The records not yet in memory
    // are read without their long texts (script, notes, span lists, voices, speaking, ...), which each reads on
    // first use: a list of thousands of recordings holds only what it shows. With `newest`, only that many of the
    // newest (through the recorded rows' index: the read does not grow with the library).
    [[nodiscard]] std::vector<Meeting*> recordedMeetings(std::optional<int> newest = std::nullopt);
    // The `count` of them that follow the `skipping` newest, in the same order: a long list's records made a piece
    // at a time (each piece a turn of the event loop of its own), so the whole read after them finds them made.
    [[nodiscard]] std::vector<Meeting*> recordedMeetings(int skipping, int count);
    // The key and movie file name of each meeting that names a movie but has no duration yet, newest created
    // first, read from the rows alone: no record is made, so the launch's look for them does not grow a record a
    // meeting. Changes not yet saved are written first, so the rows are the records' current values.
    struct MovieName {
        QString key;
        QString videoFilename;
    };
    [[nodiscard]] std::vector<MovieName> moviesWithoutDuration();
    // Up to 100 meetings without a calendar event that are not takes, newest created first.
    [[nodiscard]] std::vector<Meeting*> meetingsAwaitingEnrichment();
    struct PersonMeetings {
        Person* person = nullptr;
        std::vector<Meeting*> meetings; // latest first
    };
    // Every person with at least one meeting (except `excluding`, compared lower-cased), most recently met first.
    [[nodiscard]] std::vector<PersonMeetings> peopleDirectory(const std::optional<QString>& excluding = std::nullopt);

    // --- Files, links and screenshots ------------------------------------------------------------------------
    // Copies a chosen file into Media under a new UUID name and attaches it; nothing when the copy failed.
    Resource* addFile(const QUrl& file, Meeting* meeting);
    // Attaches a link named by the trimmed title, else the host, else the whole address.
    Resource* addLink(const QUrl& link, const std::optional<QString>& title, Meeting* meeting);
    // Stores the picture as PNG in Media and attaches it as a screenshot; nothing on failure.
    Resource* addScreenshot(const QImage& picture, Meeting* meeting);
    // Every resource with a capture time, most recently added first.
    [[nodiscard]] std::vector<Resource*> screenshots();
    // Only the screenshots of these meetings, most recent first, read through the rows' meeting index: the first
    // frame's short list reads no more than its own meetings' pictures.
    [[nodiscard]] std::vector<Resource*> screenshots(const std::vector<Meeting*>& of);
    // A link's address, or the file's place in Media (Pinned for a pinned copy), existing or not.
    [[nodiscard]] std::optional<QUrl> fileURL(const Resource* resource) const;
    // The size of the resource's file in Media; 0 for links, pinned copies and missing files.
    [[nodiscard]] int64_t bytes(const Resource* resource) const;
    // The meeting's movie and audio, and unless `videoOnly` its transcript and own files.
    [[nodiscard]] int64_t bytes(const Meeting* meeting, bool videoOnly) const;
    // Gives the meeting a title the calendar no longer overwrites; saves.
    void rename(Meeting* meeting, const QString& title);
    // Removes a resource with its file (pinned copies keep theirs) and the span attachments pointing at it. The
    // row goes first; the file only once that is saved, so no row is ever left naming a disposed file.
    void remove(Resource* resource, bool toTrash);
    // Disposes of one file of Media (to the Trash under `displayName`, else deleted); its size in bytes.
    int64_t discard(const std::optional<QString>& filename, bool toTrash, const QString& displayName);
    // Deletes a meeting with every file it owns; the bytes freed. Does not check whether it is recording.
    int64_t deleteMeeting(Meeting* meeting, bool toTrash);

    struct FoundLink {
        QUrl url;
        std::optional<QString> label;
        bool operator==(const FoundLink&) const = default;
    };
    // The web links written in a text (invitation descriptions), each with the text before it on its line as
    // a label when that reads like one.
    [[nodiscard]] static std::vector<FoundLink> links(const QString& text);
    // White space, line breaks and ":", "-", "–", "—", "•" trimmed from both ends.
    [[nodiscard]] static QString labelTrim(const QString& text);

    // --- Pins ----------------------------------------------------------------------------------------------
    // A new pin; a file is copied into Pinned first (nothing when that fails). Touches no meeting.
    [[nodiscard]] std::optional<PinnedResource> makePin(const QUrl& address, const std::optional<QString>& name);
    // Makes the meeting carry a pinned copy of exactly the given pins; saves only when something changed.
    void applyPins(const std::vector<PinnedResource>& pins, Meeting* meeting);
    // Deletes every pinned copy of the pin and, for a file pin, its file in Pinned.
    void removePin(const PinnedResource& pin);
    // The keys of the meetings holding a copy of the pin, one entry per copy.
    [[nodiscard]] QStringList meetingKeys(const QString& carryingPin);

    // --- Seams for neighbours --------------------------------------------------------------------------------
    // The setup tour's sample meeting, made or refreshed by the tour. The tour installs the maker; without one
    // there is no sample.
    std::function<Meeting*(MeetingStore&)> sampleMaker;
    Meeting* ensureSample() { return sampleMaker ? sampleMaker(*this) : nullptr; }
    // Runs once per process before the first store opens (the one-time move of the former product's files).
    static inline std::function<void()> beforeOpening;
    // Runs on the page check's worker once its read-only connection has read the file, before the check reads
    // the pages; taken when a store opens (tests hold the check there to close a store under it).
    static inline std::function<void()> duringIntegrityCheck;

    // True for a name that may be joined to a library folder: one non-empty path component (no "/" or NUL,
    // not "." or ".."). Names that fail are refused with a log line by the operations that touch files.
    [[nodiscard]] static bool isSafeFileName(const QString& name);

signals:
    // A stored record's field changed (or a relation of it).
    void meetingChanged(Meeting* meeting);
    void personChanged(Person* person);
    void resourceChanged(Resource* resource);
    // Rows were inserted or deleted.
    void meetingsChanged();
    void saved();

private:
    friend class Meeting;
    friend class Person;
    friend class Resource;

    struct Statement;
    class Query;

    void open(const Options& options);
    // Makes an existing library folder the user's alone, and everything in it (that part beside the launch).
    void makePrivate();
    bool openDatabase(const QString& path, QString* error);
    // The page check of the file at `path` on a connection of its own: "" when every page reads, else why not.
    // Any thread.
    static QString checkIntegrity(const QString& path, const std::function<void()>& during);
    // Applies the page check's verdict once it is in (waiting for it when it is still running): a damaged file
    // is closed and the records are held in memory from then on. Called before every statement.
    void awaitIntegrity();
    // Closes the file and holds the records in memory from now on, with the log lines that say why.
    void fallBackToMemory(const QString& error);
    bool createSchema(QString* error);
    void closeDatabase();
    // A preview store's Held folder, made when missing (empty when it cannot be made); removing it.
    QString makePreviewHeld();
    void removePreviewHeld();
    // The process's folder of preview media (see previewMediaFolder), removed with everything in it.
    static void removePreviewMedia();
    bool exec(const char* sql);
    sqlite3_stmt* prepared(const char* sql);
    bool beginWrite();
    [[nodiscard]] bool hasPendingRows() const { return !m_dirtyMeetings.empty() || !m_dirtyPeople.empty() || !m_dirtyResources.empty(); }
    void scheduleRetry();
    void fetchFailed(sqlite3_stmt* statement);
    // Deletes the row `pk` with `sql` in the open change; a failure is logged naming `what`.
    bool deleteRow(const char* sql, int64_t pk, const QString& what);
    void insertFailed(const QString& what);
    // Writes the fields of every changed record into the open transaction, so lookups see them.
    void flush();
    void replayAfterRollback();
    // The row number of a row just inserted into `table` with none given, moved above `floor` when it is not.
    int64_t clearOfHeld(const char* table, int64_t pk, int64_t floor);
    void scheduleAutosave();

    void touched(Meeting* meeting);
    void touched(Person* person);
    void touched(Resource* resource);
    void writeRow(Meeting* meeting);
    void writeRow(Person* person);
    void writeRow(Resource* resource);

    Meeting* meetingFromRow(sqlite3_stmt* statement);
    // A row of MEETING_LIGHT_COLUMNS: a record not yet in memory is made without its long texts.
    Meeting* lightMeetingFromRow(sqlite3_stmt* statement);
    Meeting* newMeetingFromRow(sqlite3_stmt* statement, const std::array<int, 16>& columns);
    static void textsFromRow(Meeting* meeting, sqlite3_stmt* statement, const std::array<int, 10>& columns);
    // Reads the long texts of a record read without them; false (logged, counted as a failed fetch) when its
    // row cannot be read, and the record then stays without them.
    bool readTexts(Meeting* meeting);
    Person* personFromRow(sqlite3_stmt* statement);
    Resource* resourceFromRow(sqlite3_stmt* statement);
    // Runs a query with its binds and hands back what `read` makes of each row (changes not yet saved are written
    // first); a query that cannot be prepared or fails midway counts as a failed fetch and gives the rows read.
    template <typename Read>
    auto rowsOf(const char* sql, const std::vector<QVariant>& binds, Read read)
        -> std::vector<std::invoke_result_t<Read&, sqlite3_stmt*>>;
    // Runs a query of the store (columns from library/SqlRow.h) and hands back the records of its rows; a failed
    // query gives none. Changes not yet saved are written first, so the query sees them.
    std::vector<Meeting*> meetingsOf(const char* sql, const std::vector<QVariant>& binds = {});
    std::vector<Person*> peopleOf(const char* sql, const std::vector<QVariant>& binds = {});
    std::vector<Resource*> resourcesOf(const char* sql, const std::vector<QVariant>& binds = {});
    Meeting* meetingByPK(int64_t pk);
    // Steps a query of MEETING_LIGHT_COLUMNS, notes, script into `result`; the place of its last row.
    std::optional<LibraryPlace> textsOf(sqlite3_stmt* statement, std::vector<MeetingTexts>& result);
    // The people and resources of those of `meetings` that lack them, in two queries (`every`: the meetings are
    // all those held, read by scanning the two tables).
    void readRelations(const std::vector<Meeting*>& meetings, bool every = false);
    template <typename Record>
    std::vector<Record*> related(std::optional<std::vector<Record*>>& cache, std::vector<Record*> list, int64_t failuresBefore);

    // Relation readers behind the records' accessors.
    std::vector<Person*> peopleOf(const Meeting* meeting);
    std::vector<Resource*> resourcesOf(const Meeting* meeting);
    std::vector<Meeting*> meetingsOf(const Person* person);
    void moveResource(Resource* resource, Meeting* meeting);

    struct CopiedFile {
        QString chosenName; // the chosen file's last path component
        QString storedName; // new upper-case UUID text, ".", the chosen file's extension
        int64_t byteCount = 0;
    };
    // Copies a chosen file into a library folder under a new name; a failure goes to the system log.
    std::optional<CopiedFile> copyIn(const QUrl& file, const QString& folder, const QString& failurePrefix);
    int64_t nextOrder(Meeting* meeting);
    Resource* attachNew(std::unique_ptr<Resource> resource, Meeting* meeting);
    void renameInTrash(const QString& trashedPath, const QString& displayName);
    void stripAttachments(Meeting* meeting, const std::function<bool(const ScriptSpan::Attachment&)>& drop);
    Trash& trash() const;

    bool m_opened = true;
    // The verdict of the page check that runs on a worker after the file opened; invalid once it was applied.
    QFuture<QString> m_integrity;
    QString m_supportFolder;
    QString m_mediaDirectory;
    QString m_pinnedDirectory;
    QString m_storePath;
    bool m_autosave = true;
    bool m_autosaveQueued = false;
    Trash* m_trash = nullptr;
    bool m_preview = false;
    // A preview store's own Held folder; empty until it first holds a file.
    QString m_previewHeld;

    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
    QString m_writeError; // why the last change could not start
    bool m_writeBlocked = false; // the last change could not start; lookups do not try again until a save
    bool m_retryQueued = false;
    int m_busyTimeoutMs = 200;
    int64_t m_failedFetches = 0;
    int64_t m_textReads = 0;
    enum class Maintenance { unknown, allowed, skipped } m_maintenance = Maintenance::unknown;
    bool m_replayLinks = false; // after a rolled-back save: write the loaded relations again
    // The rows of each table a rolled-back save left in memory alone: the highest row number a record held or
    // deleted has (the file may have forgotten it, and SQLite numbers a new row after the file's highest).
    struct RowFloors {
        int64_t meetings = 0;
        int64_t people = 0;
        int64_t resources = 0;
    } m_rowFloors;
    // How many of the deleted records a commit made durable; only those after them are deleted again after a
    // rolled-back save (a number once deleted and saved may belong to a new row since).
    struct SavedDeletions {
        std::size_t meetings = 0;
        std::size_t people = 0;
        std::size_t resources = 0;
    } m_savedDeletions;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;

    std::unordered_map<int64_t, std::unique_ptr<Meeting>> m_meetings;
    std::unordered_map<int64_t, std::unique_ptr<Person>> m_people;
    std::unordered_map<int64_t, std::unique_ptr<Resource>> m_resources;
    std::vector<std::unique_ptr<Meeting>> m_deletedMeetings;
    std::vector<std::unique_ptr<Person>> m_deletedPeople;
    std::vector<std::unique_ptr<Resource>> m_deletedResources;
    std::vector<Meeting*> m_dirtyMeetings;
    std::vector<Person*> m_dirtyPeople;
    std::vector<Resource*> m_dirtyResources;

    // Library maintenance (takes, merging, repairs, cloning, held files) is declared below.
public:
    // --- Calendar meetings -----------------------------------------------------------------------------------
    // The id of the setup tour's pretend calendar meeting; its workspace is the tour's sample meeting.
    static inline const QString sampleCalendarEventID = QStringLiteral("sample-event:mivo-tour");
    // The record of a calendar meeting: the sample, the event's own row, a twin made for the same call, a row
    // of its call link (re-keyed to the event, takes included), or a new one. Refreshes the title (unless
    // locked), the dates, the link when none is stored, the people and the imported description.
    Meeting* workspace(const struct CalendarMeeting& event);
    // The record of a calendar meeting when one is stored (sample, event key or twin); makes nothing.
    [[nodiscard]] Meeting* existingWorkspace(const struct CalendarMeeting& event);
    // The oldest stored row, not a take, whose link holds the event's Meet code (or link) and whose start lies
    // less than 60 s from the event's.
    [[nodiscard]] Meeting* twin(const struct CalendarMeeting& event);
    // The cleaned description as notes (only over empty notes or the uncleaned text) and its links as link
    // resources; clears boilerplate links of earlier imports; saves when the event has a description.
    void importDetails(const struct CalendarMeeting& event, Meeting* meeting);
    [[nodiscard]] static QString plainText(const QString& description);
    [[nodiscard]] static QString withoutBookingBoilerplate(const QString& plain, const QString& title);
    [[nodiscard]] static bool isBoilerplateLink(const QUrl& address);

    // --- Takes -------------------------------------------------------------------------------------------------
    // " · take " (with U+00B7): the mark between a base title and a take number.
    static inline const QString takeTitleMark = QStringLiteral(" \u00B7 take ");
    // The part of a key before its first "#take" (the whole key without one).
    [[nodiscard]] static QString baseKey(const QString& key);
    // The part of a title before its first " · take " (the whole title without one).
    [[nodiscard]] static QString baseTitle(const QString& title);
    // A new take of the meeting's family with copies of its preparation and files; saved. Nothing (logged)
    // only when the store cannot be written, so no take row can exist.
    Meeting* newTake(Meeting* meeting);

    // --- Resource cloning ----------------------------------------------------------------------------------
    // From the `idText` of a giving meeting's resource to that of the receiving meeting's resource standing for it.
    using ResourceIDMap = std::unordered_map<QString, QString>;
    // Gives `to` copies of `from`'s resources (reusing pinned copies it already has) and `from`'s span lists
    // with their file marks pointed at the copies. Does not save.
    void cloneResources(Meeting* from, Meeting* to);
    // Copies the resources onto `to`: own files get a copy of their own in Media; links and pinned copies are
    // copied as rows. The map covers what was copied. Does not save.
    ResourceIDMap copyResources(const std::vector<Resource*>& resources, Meeting* to);
    // The spans with their file attachments pointed through the map (changed spans get a new id).
    [[nodiscard]] static std::vector<ScriptSpan> remapAttachments(const std::vector<ScriptSpan>& spans, const ResourceIDMap& map);

    // --- Twin merging and start-up repairs -----------------------------------------------------------------
    // Folds every set of twins (not takes, same call code, same start minute) into its heaviest row; saves and
    // logs once when it merged anything.
    void mergeTwins();
    // "<call code>@<start minute>" of a merge candidate.
    [[nodiscard]] static QString twinGroupKey(const Meeting* meeting);
    // Adds the indexes of the launch's scans to a file made without them (once; a file that cannot be written is
    // left as it is, and its queries still answer). Pending changes are saved first. False when they are not there.
    bool addLaunchIndexes();
    // Gives every take without a calendar event id its base key as one.
    void repairTakes();
    // Names quick meetings still titled "Meeting" after their creation time.
    void repairQuickMeets();
    // Deletes the rows of preview fixtures (the keys and addresses below); the number of meetings and people.
    int64_t purgePreviewFixtures();
    // The preview renderer's sample rows; the addresses use a reserved domain, so no real person matches.
    [[nodiscard]] static const QStringList& previewFixtureKeys();
    [[nodiscard]] static const QStringList& previewFixtureEmails();
    struct SweepResult {
        int64_t files = 0;
        int64_t bytes = 0;
    };
    // Deletes Media entries no row names that are older than an hour; nothing when the library did not open,
    // when nothing is referenced at all, or when more than 10 entries are unreferenced.
    SweepResult sweepOrphanedMedia();
    // The same sweep with the Media folder listed and its entries looked at on a worker thread. The names the rows
    // hold are read once, here, after the listing and right before anything moves: an entry a row took meanwhile
    // stays. `done` runs on this thread with what was moved; nothing runs once `context` is gone (the store must
    // live as long).
    void sweepOrphanedMediaAside(QObject* context, std::function<void(SweepResult)> done);
    // Gives a take copies of the first recording's files that its script and notes point at but it lacks.
    void repairResourceAttachments(Meeting* meeting);

    // --- Held files and undoable removal ----------------------------------------------------------------------
    // What puts a removed resource back. Lives only in the caller's memory for the undo window.
    struct RemovedResource {
        std::optional<QString> meetingKey;
        QUuid id;
        QString kindRaw;
        QString name;
        QString location;
        QDateTime addedAt;
        int64_t order = 0;
        int64_t byteCount = 0;
        std::optional<QString> pinID;
        std::optional<QDateTime> capturedAt;
        std::optional<std::vector<ScriptSpan>> spans;
        std::optional<std::vector<ScriptSpan>> notesSpans;
        bool held = false;        // the file waits in Held
        bool keptInMedia = false; // it could not be set aside and waits in Media instead
    };
    // What puts a deleted recording back.
    struct RemovedVideo {
        QString meetingKey;
        QString title;
        std::optional<QString> video;
        std::optional<QString> audio;
        std::optional<QDateTime> deletedAt;
        bool videoHeld = false;
        bool audioHeld = false;
    };
    // "Held", beside Media. In preview mode a private temporary folder, made at the store's first hold: empty
    // until then.
    [[nodiscard]] QString heldDirectory() const;
    // Moves a file of Media (Pinned with `pinned`) into Held, replacing a held file of that name.
    bool hold(const std::optional<QString>& name, bool pinned);
    // Moves a held file back; never over a file of the same name.
    void unhold(const std::optional<QString>& name, bool pinned);
    // Sends a held file to the Trash under `displayName`; deletes it when the Trash refuses it.
    void binHeld(const std::optional<QString>& name, const QString& displayName);
    // Sends everything held to the Trash (at launch).
    void binAllHeld();
    // Removes a resource so that `restore` can bring it back: its file is held, its row and marks go.
    RemovedResource removeHolding(Resource* resource);
    // Brings the resource back with its id, order, times and the span lists of the moment of removal.
    void restore(const RemovedResource& record);
    // The undo window closed: the held (or kept) file goes to the Trash under the resource's name.
    void commit(const RemovedResource& record);
    // Deletes the meeting's movie and audio file so that `restore` can bring them back; the rest stays.
    RemovedVideo deleteVideoHolding(Meeting* meeting);
    void restore(const RemovedVideo& record);
    // The undo window closed: movie and audio go to the Trash as "<title> · video" and "<title> · audio".
    void commit(const RemovedVideo& record);

private:
    // The sweep's steps: the listing, which touches no row and runs on any thread; which listed names the rows
    // hold, looked up after it (none when a look-up failed, or the maintenance may not run); the choice; the
    // moves to the Trash.
    struct MediaListing {
        bool listed = false; // false: the folder could not be listed (and nothing is swept)
        struct Entry {
            QString path, name;
            QDateTime modified; // invalid when unknown
            int64_t bytes = 0;  // 0 for folders and links
        };
        std::vector<Entry> entries;
    };
    struct SweepPlan {
        bool skipped = true;
        qsizetype entries = 0, referenced = 0;
        int64_t tooNew = 0;
        struct Orphan {
            QString path, name;
            int64_t bytes = 0;
        };
        std::vector<Orphan> orphans;
    };
    // Of the listed entries, the names a row holds; and whether any row holds a file's name at all.
    struct ListedReferences {
        QSet<QString> names;
        bool any = false;
    };
    std::optional<ListedReferences> referencedAmong(const MediaListing& listing);
    // Direct entries only; hidden ones are never listed, so never removed.
    [[nodiscard]] static MediaListing listMedia(const QString& media);
    [[nodiscard]] static SweepPlan planSweep(const MediaListing& listing, const ListedReferences& referenced, bool opened,
                                             const QDateTime& cutOff);
    SweepResult moveOrphans(const SweepPlan& plan);

    // The meetings whose key begins with `key` + "#take".
    std::vector<Meeting*> takesOf(const QString& key);
    [[nodiscard]] static QString newTakeKey(const QString& base);
    [[nodiscard]] static std::vector<Resource*> sortedByOrder(std::vector<Resource*> resources);
    ResourceIDMap cloneResourceRows(Meeting* from, Meeting* to);
    void writeRemappedSpans(Meeting* meeting, const std::vector<ScriptSpan>& spans, const std::vector<ScriptSpan>& notesSpans,
                            const ResourceIDMap& map);
    void merge(Meeting* source, Meeting* target);
    void keepAsTake(Meeting* source, Meeting* target);
    [[nodiscard]] std::optional<QString> heldName(const std::optional<QString>& name) const;
    [[nodiscard]] bool isReferencedInMedia(const QString& name);
    // The meetings `sql` selects (MEETING_COLUMNS) with pending changes written first, so the stored rows it
    // filters on are the ones in memory; nothing when the fetch stopped early.
    std::optional<std::vector<Meeting*>> everyMeetingOf(const char* sql, const std::vector<QVariant>& binds = {});
};
