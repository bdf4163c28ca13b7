#pragma once
// The library's interface as the application drives it: the store, its meetings and its repairs (StoreLibrary
// over the meeting store; a stand-in or a fake otherwise).
//
// Thread rule: main thread only.
#include "calendar/CalendarMeeting.h"
#include "library/Models.h"
#include "preferences/Settings.h"

#include <QString>
#include <functional>
#include <QtGlobal>
#include <utility>
#include <vector>

class MeetingStore;
class QObject;
class Notifier;

class LibraryServicing {
public:
    virtual ~LibraryServicing() = default;
    [[nodiscard]] virtual bool opened() const = 0;
    // The store itself, for the subsystems that reach the library through the model (none without a store).
    [[nodiscard]] virtual MeetingStore* meetingStore() = 0;
    virtual Meeting* fetch(const QString& key) = 0;
    // The library meeting of a calendar meeting, made when missing.
    virtual Meeting* workspace(const CalendarMeeting& meeting) = 0;
    // Meetings with recordings, newest first.
    virtual std::vector<Meeting*> recordedMeetings() = 0;
    // Only the `newest` of them, read without reading the others.
    virtual std::vector<Meeting*> recordedMeetings(int newest) = 0;
    // The `count` after the `skipping` newest.
    virtual std::vector<Meeting*> recordedMeetings(int skipping, int count) = 0;
    // The screenshots of the library, most recent first.
    virtual std::vector<Resource*> screenshots() = 0;
    // Only those of these meetings.
    virtual std::vector<Resource*> screenshots(const std::vector<Meeting*>& of) = 0;
    virtual void applyPins(const std::vector<PinnedResource>& pins, Meeting* meeting) = 0;
    // Indexes the launch's scans of a file made without them (once; see MeetingStore::addLaunchIndexes).
    virtual bool addLaunchIndexes() = 0;
    virtual void repairTakes() = 0;
    virtual void mergeTwins() = 0;
    virtual void repairQuickMeets() = 0;
    // Rows removed.
    virtual int purgePreviewFixtures() = 0;
    virtual void binAllHeld() = 0;
    // Files removed and their total bytes.
    virtual std::pair<int, qint64> sweepOrphanedMedia() = 0;
    // The same, the Media folder listed on a worker thread; `done` on this thread, not once `context` is gone.
    virtual void sweepOrphanedMediaAside(QObject* context, std::function<void(std::pair<int, qint64>)> done) = 0;
    // False when changes could not be made durable (they stay pending; the store logs why).
    virtual bool save() = 0;

    // The launch's maintenance, in two steps around the first reading of the recordings. First the repairs: the
    // takes, the twin meetings, the quick meetings.
    void repairAtLaunch();
    // Then the tidying, each step logged when it removed anything: the preview fixtures' rows purged, a
    // notification when the library could not be opened, the held files binned, the orphaned media swept. With a
    // `context` the sweep lists the Media folder on a worker thread and ends later (not once `context` is gone).
    void tidyAtLaunch(Notifier& notifier, QObject* context = nullptr);
    // Then the takes whose rows have no duration (a take killed while it recorded keeps 0 though its movie is whole):
    // their movies are read on a worker thread and the durations found are stored on the main thread, the library
    // saved once, and `done` told how many rows changed. Nothing runs once `context` is gone (the library must live
    // as long as `context`).
    void probeMissingDurations(QObject* context, std::function<void(int changed)> done);
    // The three in their order as steps, each marked on the launch clock, for a launch to run in turns of the event
    // loop of their own (at 10,000 meetings the repairs and the durations' look-up each hold the interface thread
    // tens of milliseconds). The repairs stay first, so what runs after them reads the library repaired; before
    // them, in a step of its own, a file made without the indexes of their scans gets them (once).
    std::vector<std::function<void()>> launchMaintenance(Notifier& notifier, QObject* context,
                                                         std::function<void(int changed)> durationsRead);
};
