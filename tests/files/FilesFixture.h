#pragma once
// A meeting's files over a real library in a temporary support folder, with the desktop's Trash in the test's
// own XDG home (the freedesktop Trash: files/ and info/*.trashinfo), a status line and an undo offer that the test
// commits or undoes by hand.
#include "files/MeetingFiles.h"
#include "files/ViewerState.h"
#include "library/MeetingStore.h"
#include "platform/Trash.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class FilesFixture : public ::testing::Test {
protected:
    struct Offer {
        QString text;
        std::function<void()> commit;
        std::function<void()> undo;
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(FreedesktopTrash::homeTrash()).removeRecursively();
        MeetingStore::Options options;
        options.supportFolder = m_dir.path() + QStringLiteral("/Mivo");
        options.autosave = false;
        options.trash = &m_trash;
        store = std::make_unique<MeetingStore>(options);
        makeFiles();
    }

    void TearDown() override { QFile::remove(FreedesktopTrash::homeTrash() + QStringLiteral("/files")); }

    void makeFiles()
    {
        MeetingFiles::Inputs in;
        in.store = store.get();
        in.pins = [this] { return pins; };
        in.setPins = [this](const std::vector<PinnedResource>& p) { pins = p; };
        in.status = [this](const QString& text, bool error) { statuses.push_back({text, error}); };
        in.offerUndo = [this](const QString& text, std::function<void()> commit, std::function<void()> undo) {
            offers.push_back({text, std::move(commit), std::move(undo)});
        };
        in.hiddenKeys = [this] { return hidden; };
        in.setHiddenKeys = [this](const QSet<QString>& keys) { hidden = keys; };
        in.reloadRecordings = [this] { ++reloads; };
        in.isRecordingNow = [this](const Meeting* m) { return recordingKey && m && m->key() == *recordingKey; };
        in.busyCaptureKey = [this] { return recordingKey; };
        in.forget = [this](Meeting* m) { forgotten << m->key(); };
        in.keepReason = [this](const Meeting* m) -> std::optional<QString> {
            if (reopenedKey && m->key() == *reopenedKey)
                return QStringLiteral("it was opened again");
            return std::nullopt;
        };
        in.openExternally = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        in.viewer = viewer.get();
        files = std::make_unique<MeetingFiles>(std::move(in));
    }

    Meeting* meeting(const QString& key, const QString& title = QStringLiteral("Design review"))
    {
        return store->insert(std::make_unique<Meeting>(key, QString(), title, MeetingSource::panel));
    }
    QUrl chosen(const QString& name, const QByteArray& content = "content")
    {
        return QUrl::fromLocalFile(TestFiles::write(m_dir.path() + QStringLiteral("/chosen/") + name, content));
    }
    Resource* addFile(Meeting* m, const QString& name, const QByteArray& content = "content")
    {
        const auto made = files->addFiles({chosen(name, content)}, m);
        EXPECT_EQ(made.size(), 1u) << name.toStdString();
        return made.empty() ? nullptr : made.front();
    }
    [[nodiscard]] QString media(const QString& name) const { return store->mediaDirectory() + QLatin1Char('/') + name; }
    [[nodiscard]] QString held(const QString& name) const { return store->heldDirectory() + QLatin1Char('/') + name; }
    // The names in the Trash's files folder, sorted.
    [[nodiscard]] static QStringList trashed()
    {
        QStringList names = QDir(FreedesktopTrash::homeTrash() + QStringLiteral("/files")).entryList(QDir::Files);
        names.sort();
        return names;
    }
    [[nodiscard]] static QString trashInfo(const QString& name)
    {
        return QString::fromUtf8(TestFiles::read(FreedesktopTrash::homeTrash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")));
    }
    // The meeting's resources by `order`, as id texts.
    [[nodiscard]] static QStringList ordered(const Meeting* m)
    {
        std::vector<Resource*> rs = m->resources();
        std::stable_sort(rs.begin(), rs.end(), [](const Resource* a, const Resource* b) { return a->order() < b->order(); });
        QStringList out;
        for (const Resource* r : rs)
            out << r->idText();
        return out;
    }
    // A plain file where a folder must go, so nothing can be moved into it (also for root, whom permissions do
    // not stop): the Held folder, or the Trash's files folder.
    void block(const QString& folder)
    {
        QDir(folder).removeRecursively();
        TestFiles::write(folder, "in the way");
    }
    void commitAll()
    {
        auto pending = std::move(offers);
        offers.clear();
        for (Offer& o : pending)
            o.commit();
    }
    void undoLast()
    {
        ASSERT_FALSE(offers.empty());
        Offer o = std::move(offers.back());
        offers.pop_back();
        o.undo();
    }

    QTemporaryDir m_dir;
    FreedesktopTrash m_trash;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<ViewerState> viewer = std::make_unique<ViewerState>(ViewerState::Inputs{});
    std::unique_ptr<MeetingFiles> files;
    std::vector<PinnedResource> pins;
    std::vector<std::pair<QString, bool>> statuses;
    std::vector<Offer> offers;
    QSet<QString> hidden;
    int reloads = 0;
    std::optional<QString> recordingKey;
    std::optional<QString> reopenedKey;
    QStringList forgotten;
    QList<QUrl> opened;
};
