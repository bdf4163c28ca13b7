#pragma once
// What the prompter's tests start from: an in-memory library over a temporary support folder (where added files
// are copied) holding one meeting of the panel, not yet saved.
#include "library/MeetingStore.h"

#include <QTemporaryDir>
#include <memory>

struct PrompterLibrary {
    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    Meeting* meeting = nullptr;

    // Makes the library and its meeting; false when the temporary folder could not be made.
    bool makeLibrary(const QString& key, const QString& title)
    {
        if (!dir.isValid())
            return false;
        MeetingStore::Options options;
        options.supportFolder = dir.path();
        options.inMemory = true;
        options.autosave = false;
        store = std::make_unique<MeetingStore>(options);
        meeting = store->insert(std::make_unique<Meeting>(key, QString(), title, MeetingSource::panel));
        return true;
    }
};
