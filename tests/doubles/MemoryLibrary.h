#pragma once
// The library as the application drives it, over an in-memory meeting store that saves only when told: for the
// tests of what finds, makes and follows meetings without an application model.
//
// Thread rule: main thread only.
#include "library/MeetingStore.h"
#include "services/StoreLibrary.h"

#include <memory>

inline std::unique_ptr<StoreLibrary> memoryLibrary()
{
    MeetingStore::Options options;
    options.inMemory = true;
    options.autosave = false;
    return std::make_unique<StoreLibrary>(std::make_unique<MeetingStore>(options));
}

// A stored calendar meeting titled `title`, without a link.
inline Meeting* addMeeting(StoreLibrary& library, const QString& key, const QString& title)
{
    return library.meetingStore()->insert(std::make_unique<Meeting>(key, QString(), title, MeetingSource::calendar));
}
