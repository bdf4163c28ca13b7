#pragma once
// A meeting's files over a real library in a temporary support folder, with the desktop's Trash in the test's
// own XDG home (the freedesktop Trash: files/ and info/*.trashinfo), the application's settings record and status
// line (each posting and undo offer recorded; the test commits or undoes the offers by hand), a traced capture, the
// navigation of the open page, the island's meeting, the desktop's links (recorded) and a clipboard in memory.
#include "files/MeetingFiles.h"
#include "platform/FileManager.h"
#include "files/ViewerState.h"
#include "library/MeetingStore.h"
#include "doubles/ServiceFakes.h"
#include "platform/Clipboard.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "services/AppSettings.h"
#include "services/LinkOpening.h"
#include "services/Navigation.h"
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
        in.links = &links;
        in.fileManager = &fileManager;
        in.clipboard = &clipboard;
        in.openedFolder = m_dir.path() + QStringLiteral("/Opened");
        in.shown = {&navigation, [this] { return islandMeeting; }};
        in.viewer = viewer.get();
        navigation.attach({.defaults = &defaults});
        files = std::make_unique<MeetingFiles>(std::move(in));
        QObject::connect(files.get(), &MeetingFiles::forgetWanted, [this](Meeting* m) { forgotten << m->key(); });
        QObject::connect(files.get(), &MeetingFiles::listedMeetingsChanged, [this] { ++listedChanges; });
    }

    // Records the files shown in the file manager and answers as the desktop would.
    struct Files final : FileManager {
        void showItem(const QString& path, std::function<void(Shown)> done) override
        {
            shown << path;
            if (done)
                done(answer);
        }
        QStringList shown;
        Shown answer = Shown::selected;
    };
    Files fileManager;

    // Records what is opened outside the application.
    struct Links final : LinkOpening {
        void openJoinLink(const QUrl& link) override { joined << link; }
        bool openExternally(const QUrl& address) override
        {
            opened << address;
            return true;
        }
        QList<QUrl> joined;
        QList<QUrl> opened;
    };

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
    MemoryUserDefaults defaults;
    Navigation navigation;
    Meeting* islandMeeting = nullptr;
    Links links;
    MemoryClipboard clipboard;
    std::unique_ptr<ViewerState> viewer = std::make_unique<ViewerState>(ViewerState::Inputs{});
    std::unique_ptr<MeetingFiles> files;
    std::vector<std::pair<QString, bool>> statuses;
    std::vector<Offer> offers;
    // The meetings forgetWanted named, and how often the listed meetings changed.
    QStringList forgotten;
    int listedChanges = 0;
    QList<QUrl>& opened = links.opened;
};
