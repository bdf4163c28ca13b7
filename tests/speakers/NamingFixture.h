#pragma once
// A speaker naming object over an in-memory library in a temporary folder, with the rest of the application
// reduced to what the object asks of it: a capture that is busy when the test says so, a speech model that counts
// how often it was let go, the signed-in account the test sets, and the keys each of the object's write signals
// carried. No application model is made.
//
// Thread rule: main thread only.
#include "doubles/FakeTrash.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"
#include "speakers/SpeakerNaming.h"

#include <QTemporaryDir>
#include <memory>

class NamingFixture {
public:
    NamingFixture()
    {
        MeetingStore::Options options;
        options.supportFolder = m_folder.path() + QStringLiteral("/Mivo");
        options.inMemory = true;
        options.autosave = false;
        options.trash = &m_trash;
        store = std::make_unique<MeetingStore>(options);

        SpeakerNaming::Options naming;
        naming.store = store.get();
        naming.captureBusy = [this] { return busy; };
        naming.dropSpeechModel = [this] {
            ++drops;
            return true;
        };
        naming.physicalMemory = [this] { return memory; };
        naming.account = [this] { return account; };
        naming.defaults = &defaults;
        naming.labelSource = [this] { return labelSource; };
        m_naming = std::make_unique<SpeakerNaming>(std::move(naming));
        QObject::connect(m_naming.get(), &SpeakerNaming::transcriptWritten, [this](const QString& key) { written << key; });
        QObject::connect(m_naming.get(), &SpeakerNaming::contentChanged, [this](const QString& key) { changed << key; });
    }
    NamingFixture(const NamingFixture&) = delete;
    NamingFixture& operator=(const NamingFixture&) = delete;

    [[nodiscard]] SpeakerNaming& naming() { return *m_naming; }
    SpeakerNaming* operator->() { return m_naming.get(); }

    Meeting* addMeeting(const QString& key, const QString& title)
    {
        return store->insert(std::make_unique<Meeting>(key, QString(), title, MeetingSource::panel));
    }

private:
    QTemporaryDir m_folder;
    FakeTrash m_trash{m_folder.path() + QStringLiteral("/Trash")};

public:
    std::unique_ptr<MeetingStore> store;
    MemoryUserDefaults defaults;
    bool busy = false;
    int drops = 0;
    qint64 memory = 32LL << 30; // a computer with room for both models
    std::optional<MailAccount> account;
    // A service address nothing answers on: a label refresh that is sent fails and only logs.
    QUrl labelSource = QUrl(QStringLiteral("http://127.0.0.1:9/meet-labels.json"));
    // The keys of transcriptWritten and of contentChanged, in the order they came.
    QStringList written;
    QStringList changed;

private:
    std::unique_ptr<SpeakerNaming> m_naming;
};
