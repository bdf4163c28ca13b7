#pragma once
// A meeting's files over a real library in a temporary support folder, with the desktop's Trash in the test's
// own XDG home (the freedesktop Trash: files/ and info/*.trashinfo), the application's settings record and status
// line (each posting and undo offer recorded; the test commits or undoes the offers by hand) and a traced capture.
#include "files/MeetingFiles.h"
#include "files/ViewerState.h"
#include "library/MeetingStore.h"
#include "doubles/ServiceFakes.h"
#include "platform/Trash.h"
#include "services/AppSettings.h"
#include "services/StatusLine.h"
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
        QUuid id;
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
        QObject::connect(&status, &StatusLine::statusPosted, [this] {
            statuses.push_back({status.status().text, status.status().kind == StatusMessage::Kind::error});
        });
        QObject::connect(&status, &StatusLine::statusUndoChanged, [this] {
            if (const auto& offer = status.statusUndo())
                offers.push_back({offer->text, offer->id});
        });
        MeetingFiles::Inputs in;
        in.store = store.get();
        in.settings = &settings;
        in.status = &status;
        in.capture = &capture;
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

    // The take of `m` is being recorded now.
    void record(Meeting* m)
    {
        capture.recordingNow = m;
        capture.setState(CaptureState::recording());
        capture.session().setRecordingMeeting(m);
    }
    [[nodiscard]] std::vector<PinnedResource> pins() const { return settings.current().pinnedResources; }
    [[nodiscard]] QSet<QString> hidden() const { return status.hiddenMeetingKeys(); }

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
        for (const Offer& o : pending)
            status.commitUndo(o.id);
    }
    void undoLast()
    {
        ASSERT_FALSE(offers.empty());
        const Offer o = offers.back();
        offers.pop_back();
        status.undo(o.id);
    }

    QTemporaryDir m_dir;
    FreedesktopTrash m_trash;
    std::unique_ptr<MeetingStore> store;
    AppSettings settings{AppSettings::Options{}};
    StatusLine status;
    FakeCapture capture;
    std::unique_ptr<ViewerState> viewer = std::make_unique<ViewerState>(ViewerState::Inputs{});
    std::unique_ptr<MeetingFiles> files;
    std::vector<std::pair<QString, bool>> statuses;
    std::vector<Offer> offers;
    std::optional<QString> reopenedKey;
    QStringList forgotten;
    QList<QUrl> opened;
};
