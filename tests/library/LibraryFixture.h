#pragma once
#include "library/MeetingStore.h"
#include "doubles/FakeTrash.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A library in a fresh temporary support folder, with a fake Trash; autosave off so each test decides when it
// saves (the store's operations save themselves as in use).
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        trash = std::make_unique<FakeTrash>(m_dir.path() + QStringLiteral("/FakeTrash"));
        open();
    }

    void open()
    {
        store.reset();
        MeetingStore::Options options;
        options.supportFolder = support();
        options.autosave = false;
        options.trash = trash.get();
        store = std::make_unique<MeetingStore>(options);
    }

    [[nodiscard]] QString support() const { return m_dir.path() + QStringLiteral("/Mivo"); }
    [[nodiscard]] QString scratch(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Writes a small file outside the library (a file the user "chose").
    QString chosenFile(const QString& name, const QByteArray& content = "hello")
    {
        return TestFiles::write(m_dir.path() + QStringLiteral("/chosen/") + name, content);
    }

    void writeMedia(const QString& name, const QByteArray& content)
    {
        TestFiles::write(store->mediaDirectory() + QLatin1Char('/') + name, content);
    }

    Meeting* meeting(const QString& key, const QString& title = QStringLiteral("Standup"))
    {
        return store->insert(std::make_unique<Meeting>(key, QString(), title, MeetingSource::panel));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<FakeTrash> trash;
    std::unique_ptr<MeetingStore> store;
};
