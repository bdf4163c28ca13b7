// The library's maintenance at launch over the store library: the repairs, then the tidying, in their order, and
// a notification when the library could not be opened.
#include "doubles/FakeNotifications.h"
#include "doubles/FakeTrash.h"
#include "library/MeetingStore.h"
#include "services/Notifier.h"
#include "services/StoreLibrary.h"

#include <QFile>
#include <QTemporaryDir>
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
