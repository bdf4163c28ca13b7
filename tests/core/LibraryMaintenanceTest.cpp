// The library's maintenance at launch over the store library: the repairs, then the tidying, in their order, and
// a notification when the library could not be opened.
#include "capture/MovieFixtures.h"
#include "doubles/FakeNotifications.h"
#include "doubles/FakeTrash.h"
#include "library/MeetingStore.h"
#include "services/Notifier.h"
#include "services/StoreLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

TEST(LibraryMaintenance, RepairsThenTidiesAndSaysSoWhenTheLibraryCouldNotOpen)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a damaged library file" : "a library that opens");
        QTemporaryDir support;
        if (damaged) {
            QFile broken(support.filePath(QStringLiteral("Mivo-v2.store")));
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray(4096, 'x'));
        }
        FakeTrash trash(support.filePath(QStringLiteral("Trash")));
        StoreLibrary library(std::make_unique<MeetingStore>(
            MeetingStore::Options{.supportFolder = support.path(), .autosave = false, .trash = &trash}));
        library.trace = std::make_shared<ServiceTrace>();
        FakeNotifications notifications;
        Notifier notifier(notifications);

        library.repairAtLaunch();
        EXPECT_EQ(library.trace->calls, (QStringList{"store.repairTakes", "store.mergeTwins", "store.repairQuickMeets"}));
        library.trace->calls.clear();
        library.tidyAtLaunch(notifier);
        EXPECT_EQ(library.trace->calls, (QStringList{"store.purgePreviewFixtures", "store.binAllHeld", "store.sweepOrphanedMedia"}));
        ASSERT_EQ(notifications.posted.size(), damaged ? 1u : 0u);
        if (damaged) {
            EXPECT_EQ(notifications.posted[0].title, QStringLiteral("Mivo couldn't open its library"));
            EXPECT_TRUE(notifications.posted[0].body.startsWith(QStringLiteral("Nothing was changed or deleted.")));
            EXPECT_TRUE(notifications.posted[0].sound);
        }
    }
}

// A take killed while it recorded keeps duration 0 though its movie holds seconds of it: at launch the movies of
// such rows are read off the interface thread and their durations stored; a row whose movie is gone, or that has
// its duration, is left alone.
TEST(LibraryMaintenance, TakesWithoutADurationGetTheirMoviesDurationAtLaunch)
{
    QTemporaryDir support;
    FakeTrash trash(support.filePath(QStringLiteral("Trash")));
    StoreLibrary library(std::make_unique<MeetingStore>(
        MeetingStore::Options{.supportFolder = support.path(), .autosave = false, .trash = &trash}));
    MeetingStore& store = *library.meetingStore();
    const QString media = store.mediaDirectory();
    moviefixtures::TakePlan plan;
    plan.seconds = 3.0;
    ASSERT_TRUE(moviefixtures::writeTake(QDir(media).filePath(QStringLiteral("killed.mov")), plan).finished);
    // What a kill leaves: the fragments written so far, the last one cut short.
    QFile movie(QDir(media).filePath(QStringLiteral("killed.mov")));
    ASSERT_TRUE(movie.resize(movie.size() * 9 / 10));
    Meeting* killed = store.adHocMeeting(QStringLiteral("Killed take"));
    killed->setVideoFilename(QStringLiteral("killed.mov"));
    Meeting* gone = store.adHocMeeting(QStringLiteral("Movie gone"));
    gone->setVideoFilename(QStringLiteral("missing.mov"));
    Meeting* known = store.adHocMeeting(QStringLiteral("Known"));
    known->setVideoFilename(QStringLiteral("killed.mov"));
    known->setDurationSeconds(42);
    ASSERT_TRUE(store.save());

    QObject context;
    int changed = -1;
    library.probeMissingDurations(&context, [&](int n) { changed = n; });
    ASSERT_TRUE(spinUntil([&] { return changed >= 0; }, 20000));
    EXPECT_EQ(changed, 1);
    EXPECT_GT(killed->durationSeconds(), 1.5);
    EXPECT_LE(killed->durationSeconds(), 3.1);
    EXPECT_EQ(gone->durationSeconds(), 0);
    EXPECT_EQ(known->durationSeconds(), 42);

    // Once its context is gone, a probe stores nothing.
    killed->setDurationSeconds(0);
    {
        QObject shortLived;
        changed = -1;
        library.probeMissingDurations(&shortLived, [&](int n) { changed = n; });
    }
    spinUntil([] { return false; }, 1500);
    EXPECT_EQ(changed, -1);
    EXPECT_EQ(killed->durationSeconds(), 0);
}
