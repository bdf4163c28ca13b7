/*
 * Hands the application model's library calls on to the MeetingStore it owns, adding little of its
 * own. Fetching hides deleted meetings, sweep and purge results are narrowed to the plain types of
 * the interface, and many calls first leave a name in the optional trace. That name is written
 * before the store is entered, so the trace shows the order in which calls began, whatever they
 * returned.
 */
#include "services/StoreLibrary.h"

#include "base/Log.h"
#include "calendar/CalendarMeeting.h"
#include "library/MeetingStore.h"


StoreLibrary::StoreLibrary(std::unique_ptr<MeetingStore> store) : m_store(std::move(store)) {}
StoreLibrary::~StoreLibrary() = default;

void StoreLibrary::note(const QString& call) const
{
    if (trace)
        trace->add(call);
}

bool StoreLibrary::opened() const { return m_store->opened(); }

Meeting* StoreLibrary::fetch(const QString& key)
{
    Meeting* meeting = m_store->fetch(key);
    // A meeting marked deleted counts as absent here, so null means either an unknown key or a
    // deleted meeting.
    return meeting && !meeting->isDeleted() ? meeting : nullptr;
}

Meeting* StoreLibrary::workspace(const CalendarMeeting& meeting) { return m_store->workspace(meeting); }

std::vector<Meeting*> StoreLibrary::recordedMeetings()
{
    note(QStringLiteral("store.recordedMeetings"));
    return m_store->recordedMeetings();
}

std::vector<Meeting*> StoreLibrary::recordedMeetings(int newest)
{
    // Same trace name as the unlimited read; only the skipping read below has a name of its own.
    note(QStringLiteral("store.recordedMeetings"));
    return m_store->recordedMeetings(newest);
}

std::vector<Meeting*> StoreLibrary::recordedMeetings(int skipping, int count)
{
    note(QStringLiteral("store.recordedMeetingsPiece"));
    return m_store->recordedMeetings(skipping, count);
}

std::vector<Resource*> StoreLibrary::screenshots() { return m_store->screenshots(); }
std::vector<Resource*> StoreLibrary::screenshots(const std::vector<Meeting*>& of) { return m_store->screenshots(of); }

void StoreLibrary::applyPins(const std::vector<PinnedResource>& pins, Meeting* meeting) { m_store->applyPins(pins, meeting); }

bool StoreLibrary::addLaunchIndexes() { return m_store->addLaunchIndexes(); }

void StoreLibrary::repairTakes()
{
    note(QStringLiteral("store.repairTakes"));
    m_store->repairTakes();
}
void StoreLibrary::mergeTwins()
{
    note(QStringLiteral("store.mergeTwins"));
    m_store->mergeTwins();
}
void StoreLibrary::repairQuickMeets()
{
    note(QStringLiteral("store.repairQuickMeets"));
    m_store->repairQuickMeets();
}
int StoreLibrary::purgePreviewFixtures()
{
    note(QStringLiteral("store.purgePreviewFixtures"));
    return static_cast<int>(m_store->purgePreviewFixtures());
}
void StoreLibrary::binAllHeld()
{
    note(QStringLiteral("store.binAllHeld"));
    m_store->binAllHeld();
}
std::pair<int, qint64> StoreLibrary::sweepOrphanedMedia()
{
    note(QStringLiteral("store.sweepOrphanedMedia"));
    const MeetingStore::SweepResult swept = m_store->sweepOrphanedMedia();
    // The file count is narrowed to int for the interface; the byte total keeps its 64 bits.
    return {static_cast<int>(swept.files), swept.bytes};
}
void StoreLibrary::sweepOrphanedMediaAside(QObject* context, std::function<void(std::pair<int, qint64>)> done)
{
    note(QStringLiteral("store.sweepOrphanedMedia"));
    // `done` is called without a test for an empty function, so the caller must pass a real one.
    m_store->sweepOrphanedMediaAside(context, [done = std::move(done)](MeetingStore::SweepResult swept) {
        done({static_cast<int>(swept.files), swept.bytes});
    });
}
bool StoreLibrary::save()
{
    note(QStringLiteral("store.save"));
    return m_store->save();
}
