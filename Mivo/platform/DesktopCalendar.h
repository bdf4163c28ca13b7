#pragma once
// The desktop's calendars (Evolution Data Server on Linux): which calendars may be read, the event occurrences of
// a time range over every enabled calendar (repeating events expanded into occurrences), one event by its
// identifier, removing one occurrence, saving a new event into the default calendar, and a signal when any
// calendar changed. `EdsCalendar` is the real store; tests use a fake (tests/doubles/FakeDesktopCalendar.h).
//
// Basic usage (the calendar service):
//
//     EdsCalendar store;                               // connects to the source registry
//     if (store.access() == DesktopCalendar::Access::fullAccess)
//         store.readEvents(from, to, [](std::vector<DesktopEvent> events) { ... });   // answered later
//     store.removeOccurrence(event, [](std::optional<QString> error) { ... });        // none: removed
//     QObject::connect(&store, &DesktopCalendar::changed, ...);
//
// Thread rule: main thread only. Reads ask the calendar services on a worker, so a service that hangs holds up
// only its answer; answers and `changed` arrive on the main thread (the GLib main context that Qt's event loop
// runs), never once the store is gone. The removal is asked for the same way; saving a new event is a
// synchronous call to the calendar services.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One participant of an event as the calendar stores it.
struct DesktopParticipant {
    enum class Status { unknown, pending, accepted, declined, tentative, delegated, completed, inProcess };
    std::optional<QString> name;
    QString address; // the calendar address as stored, for example "mailto:ana@example.com"
    Status status = Status::unknown;
    bool isCurrentUser = false;
    bool operator==(const DesktopParticipant&) const = default;
};

// One occurrence of an event.
struct DesktopEvent {
    QString identifier;     // the event's UID, shared by every occurrence of a repeating event
    QString calendarId;     // the calendar (source) that holds it
    bool recurring = false; // the event repeats, or this occurrence was detached from a series
    // The original start of a repeating or detached occurrence (unchanged when the occurrence was moved).
    std::optional<QDateTime> occurrenceDate;
    std::optional<QString> title;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    bool cancelled = false;
    std::optional<QString> url;
    std::optional<QString> notes;
    std::optional<QString> location;
    std::vector<DesktopParticipant> participants;
    std::optional<DesktopParticipant> organizer;
    std::optional<QString> color; // the calendar's colour as the desktop stores it ("#rrggbb" or a colour name)
    // What the store needs to remove this occurrence alone (its recurrence id); empty for a single event.
    QString recurrenceKey;
    bool operator==(const DesktopEvent&) const = default;
};

// A new event for the default calendar: no attendees, no recurrence.
struct NewDesktopEvent {
    QString title;
    QDateTime start;
    QDateTime end;
    std::optional<QString> notes;
    std::optional<QString> url;
};

class DesktopCalendar : public QObject {
    Q_OBJECT
public:
    // The numbers of the reading permission; 3 is full access (the source registry answers).
    enum class Access { notDetermined = 0, restricted = 1, denied = 2, fullAccess = 3, writeOnly = 4 };

    using QObject::QObject;
    ~DesktopCalendar() override = default;

    [[nodiscard]] virtual Access access() const = 0;
    // Looks for the calendar services again; true when they answer now.
    virtual bool requestAccess() = 0;
    // The occurrences overlapping [from, to) of every enabled calendar, in no particular order, handed to `done`
    // on this thread (empty without access): a store that asks its services reads them on a worker and answers
    // later (never once it is gone); one that holds them in memory may answer at once.
    virtual void readEvents(const QDateTime& from, const QDateTime& to,
                            std::function<void(std::vector<DesktopEvent>)> done) = 0;
    // The event with that identifier as stored (a repeating event as its first occurrence), none when unknown,
    // handed to `done` as `readEvents` hands its answer.
    virtual void readEvent(const QString& identifier, std::function<void(std::optional<DesktopEvent>)> done) = 0;
    // Removes this occurrence only (a single event entirely); `done` comes as a read's answer comes, with none
    // or the store's error.
    virtual void removeOccurrence(const DesktopEvent& event, std::function<void(std::optional<QString>)> done) = 0;
    // Saves the event into the default calendar for new events and returns its identifier; throws a MivoError
    // "No writable calendar. …" when there is none, else the store's error.
    virtual QString save(const NewDesktopEvent& event) = 0;
    // Forgets what was read, so the next read sees current data (new calendars included).
    virtual void reset() = 0;
    // Whether a calendar is still being opened: a read now misses its events, which come with a `changed` once
    // it is open. A store that reads everything at once is never opening.
    [[nodiscard]] virtual bool opening() const { return false; }

signals:
    // Some calendar's events or the list of calendars changed.
    void changed();
};

// Evolution Data Server: the source registry and one calendar client per enabled calendar, each with a view that
// reports changes.
class EdsCalendar final : public DesktopCalendar {
    Q_OBJECT
public:
    struct Options {
        // How long opening a calendar waits for its backend to go online, in seconds; a calendar that is not
        // online by then answers from what it holds, and its view reports what arrives later.
        unsigned connectTimeoutSeconds = 1;
    };
    EdsCalendar();
    explicit EdsCalendar(Options options, QObject* parent = nullptr);
    ~EdsCalendar() override;

    [[nodiscard]] Access access() const override { return m_access; }
    bool requestAccess() override;
    void readEvents(const QDateTime& from, const QDateTime& to,
                    std::function<void(std::vector<DesktopEvent>)> done) override;
    void readEvent(const QString& identifier, std::function<void(std::optional<DesktopEvent>)> done) override;
    void removeOccurrence(const DesktopEvent& event, std::function<void(std::optional<QString>)> done) override;
    QString save(const NewDesktopEvent& event) override;
    void reset() override;

    // Called by the GLib signal handlers.
    void noteChange();
    void clientDied(void* client);
    // A calendar's view was made (`view` an ECalClientView, taken; none when it failed) for its `client`.
    void viewOpened(const QString& uid, void* client, void* view);
    // A calendar's view reported its first complete set of events (`view` an ECalClientView).
    void viewCompleted(void* view);
    // A calendar's background opening ended (`client` an EClient, or none with `error` a GError).
    void calendarOpened(const QString& uid, const QString& color, const QString& name, void* client, void* error);
    [[nodiscard]] bool opening() const override;
    // A background read of occurrences ended.
    void instancesRead(std::vector<DesktopEvent> events, std::function<void(std::vector<DesktopEvent>)> done);
    struct Private;

private:
    void connectRegistry();
    void connectClients();

    Options m_options;
    Access m_access = Access::notDetermined;
    std::unique_ptr<Private> d;
    bool m_changePending = false;
};
