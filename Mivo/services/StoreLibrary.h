#pragma once
#include "services/LibraryServicing.h"
#include "services/ServiceTrace.h"

#include <memory>

class MeetingStore;

// The library as the application model uses it: the one meeting store, owned here for the life of the model.
// Launch maintenance that the store does not offer yet (take repair, twin merging, quick-meeting repair,
// fixture purge, held files, media sweep) is logged as not built and changes nothing.
//
// Thread rule: main thread only.
class StoreLibrary final : public LibraryServicing {
public:
    explicit StoreLibrary(std::unique_ptr<MeetingStore> store);
    ~StoreLibrary() override;

    [[nodiscard]] bool opened() const override;
    [[nodiscard]] MeetingStore* meetingStore() override { return m_store.get(); }
    Meeting* fetch(const QString& key) override;
    Meeting* workspace(const CalendarMeeting& meeting) override;
    std::vector<Meeting*> recordedMeetings() override;
    std::vector<Meeting*> recordedMeetings(int newest) override;
    std::vector<Meeting*> recordedMeetings(int skipping, int count) override;
    std::vector<Resource*> screenshots() override;
    std::vector<Resource*> screenshots(const std::vector<Meeting*>& of) override;
    void applyPins(const std::vector<PinnedResource>& pins, Meeting* meeting) override;
    bool addLaunchIndexes() override;
    void repairTakes() override;
    void mergeTwins() override;
    void repairQuickMeets() override;
    int purgePreviewFixtures() override;
    void binAllHeld() override;
    std::pair<int, qint64> sweepOrphanedMedia() override;
    void sweepOrphanedMediaAside(QObject* context, std::function<void(std::pair<int, qint64>)> done) override;
    bool save() override;

    // Records every call (tests check the launch order).
    std::shared_ptr<ServiceTrace> trace;

private:
    void note(const QString& call) const;
    std::unique_ptr<MeetingStore> m_store;
};
