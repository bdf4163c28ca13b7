/*
 * Serves reads from `stored` and applies removals and saves to it, so later reads see them. Reads
 * find nothing without full access. With `holdReads` set, a result is worked out at once but
 * parked in `heldReads` until `answer` delivers it, which lets a test finish reads in another
 * order than they were asked. Edits do not emit `changed`; a test calls `emitChanged` for that.
 */
#pragma once
// The desktop's calendars held in memory: occurrences the test lists, an access state, removals and saves
// recorded, a store error on demand, and `changed` emitted by the test.
#include "base/MivoError.h"
#include "platform/DesktopCalendar.h"

#include <QUuid>
#include <algorithm>
#include <functional>

class FakeDesktopCalendar final : public DesktopCalendar {
    Q_OBJECT
public:
    using DesktopCalendar::DesktopCalendar;
    [[nodiscard]] Access access() const override { return accessState; }
    bool requestAccess() override
    {
        ++accessRequests;
        // The state becomes `grantOnRequest` whatever it was before, so a request can also take
        // access away.
        accessState = grantOnRequest;
        return accessState == Access::fullAccess;
    }
    // What a read of [from, to) finds now.
    std::vector<DesktopEvent> events(const QDateTime& from, const QDateTime& to)
    {
        ++reads;
        std::vector<DesktopEvent> out;
        if (accessState != Access::fullAccess)
            return out;
        // For a range from 10:00 to 11:00, an event from 9:00 to 10:00 is left out, as is one
        // starting at 11:00. A zero-length event at 10:00 does not end after `from`, and is kept
        // by the test on its start.
        for (const DesktopEvent& e : stored)
            if (e.start < to && (e.end > from || e.start >= from))
                out.push_back(e);
        return out;
    }
    // With `holdReads`, a background read answers only when the test releases it (`answer`), with what the
    // store held when it was asked; else at once.
    void readEvents(const QDateTime& from, const QDateTime& to,
                    std::function<void(std::vector<DesktopEvent>)> done) override
    {
        if (!holdReads) {
            done(events(from, to));
            return;
        }
        // The capture calls `events` now, so the read is counted and its result fixed before
        // `stored` changes again.
        heldReads.push_back([events = events(from, to), done = std::move(done)] { done(events); });
    }
    // The entry stays in the list, so the indexes of other held reads do not shift; an index past
    // the end throws std::out_of_range.
    void answer(std::size_t index) { heldReads.at(index)(); }
    void readEvent(const QString& identifier, std::function<void(std::optional<DesktopEvent>)> done) override
    {
        ++reads;
        std::optional<DesktopEvent> found;
        // Where occurrences share an identifier, the first one stored is the answer.
        for (const DesktopEvent& e : stored)
            if (accessState == Access::fullAccess && e.identifier == identifier) {
                found = e;
                break;
            }
        if (!holdReads) {
            done(found);
            return;
        }
        heldReads.push_back([found, done = std::move(done)] { done(found); });
    }
    void removeOccurrence(const DesktopEvent& event, std::function<void(std::optional<QString>)> done) override
    {
        if (refuseRemoval) {
            done(QStringLiteral("The calendar is read-only."));
            return;
        }
        removed.push_back(event);
        // Both fields must match, so other occurrences of a repeating event stay.
        std::erase_if(stored, [&](const DesktopEvent& e) {
            return e.identifier == event.identifier && e.occurrenceDate == event.occurrenceDate;
        });
        done(std::nullopt);
    }
    QString save(const NewDesktopEvent& event) override
    {
        if (!writable)
            throw MivoError(QStringLiteral("No writable calendar. Add an account in Settings → Online Accounts."));
        saved.push_back(event);
        DesktopEvent e;
        // The size is taken after the push, so the first save is named saved-1.
        e.identifier = QStringLiteral("saved-%1").arg(saved.size());
        e.title = event.title;
        e.start = event.start;
        e.end = event.end;
        e.notes = event.notes;
        e.url = event.url;
        stored.push_back(e);
        return e.identifier;
    }
    void reset() override { ++resets; }
    [[nodiscard]] bool opening() const override { return openingState; }
    void emitChanged() { emit changed(); }

    Access accessState = Access::fullAccess;
    Access grantOnRequest = Access::fullAccess;
    std::vector<DesktopEvent> stored;
    std::vector<DesktopEvent> removed;
    std::vector<NewDesktopEvent> saved;
    bool refuseRemoval = false;
    bool openingState = false; // a calendar is still opening
    bool holdReads = false;
    std::vector<std::function<void()>> heldReads;
    bool writable = true;
    int reads = 0;
    int resets = 0;
    int accessRequests = 0;
};
