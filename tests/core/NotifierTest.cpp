/*
 * Runs a `Notifier` over a fake notification backend and checks what it logs, what reaches the
 * backend and what it answers about permission. The fixture sends the log to a file in a temporary
 * directory, the test drives the notifier, and `messages()` flushes and reads that file back, so
 * the checks see what was really written. The second test needs neither backend nor log: it checks
 * the mapping between a notification's stored values and a `Destination` in both directions.
 */
#include "base/Log.h"
#include "services/Notifier.h"
#include "doubles/FakeNotifications.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The log lines written since the fixture began, without their time stamps.
class NotifierLog : public ::testing::Test {
protected:
    // The path is kept because `messages()` reads back the same file the log writes to.
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("notify.log"));
        Log::setFilePathForTesting(path);
    }
    void TearDown() override { Log::setFilePathForTesting(dir.filePath(QStringLiteral("after.log"))); }
    // The flush comes first, since lines still waiting to be written would be missing from the
    // file. A file that can't be opened gives an empty list, so a `contains` check then fails
    // instead of passing unnoticed.
    QStringList messages()
    {
        Log::flush();
        QFile f(path);
        QStringList out;
        if (f.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                out << line.mid(14);
        return out;
    }
    QTemporaryDir dir;
    QString path;
};
} // namespace

TEST_F(NotifierLog, StatusPostsFailuresAndPermissionAreLogged)
{
    FakeNotifications backend;
    Notifier notifier(backend);
    notifier.start([](const QString&, Notifier::Destination) {});
    notifier.post(QStringLiteral("Recap ready"), QStringLiteral("Weekly"), std::nullopt, Notifier::Destination::summary, false);
    notifier.post(QStringLiteral("Recap ready"), QStringLiteral("Weekly"), std::nullopt, Notifier::Destination::summary, false);
    // From here the backend refuses posts. The refused one is still recorded in `backend.posted`,
    // which is why three are expected below while only two lines say "posted".
    backend.failPosts = true;
    notifier.post(QStringLiteral("Models ready"), QString(), std::nullopt, Notifier::Destination::summary, false);
    backend.available = false;
    notifier.requestPermission();
    const QStringList log = messages();
    EXPECT_TRUE(log.contains(QStringLiteral("notify: status 2")));
    EXPECT_EQ(log.count(QStringLiteral("notify: posted Recap ready")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("notify: failed — The notification service refused it.")));
    EXPECT_TRUE(log.contains(QStringLiteral("notify: status 0")));
    EXPECT_EQ(backend.posted.size(), 3u);

    // Starting empty makes the first check fail if the callback never ran. The second call has to
    // replace `needed` with `granted`, so a skipped callback shows there too. Both answers must
    // arrive before `authorization` returns.
    std::optional<Notifier::Permission> p;
    notifier.authorization([&](Notifier::Permission value) { p = value; });
    EXPECT_EQ(p, Notifier::Permission::needed);
    backend.available = true;
    notifier.authorization([&](Notifier::Permission value) { p = value; });
    EXPECT_EQ(p, Notifier::Permission::granted);
}

TEST(Notifier, DestinationsAndUserInformation)
{
    struct Case {
        QVariant raw;
        Notifier::Destination expected;
    };
    // The match is exact: "Recording" with a capital, a number and an empty variant all fall back
    // to `summary`.
    const Case cases[] = {{QStringLiteral("recording"), Notifier::Destination::recording},
                          {QStringLiteral("overview"), Notifier::Destination::overview},
                          {QStringLiteral("summary"), Notifier::Destination::summary},
                          {QStringLiteral("Recording"), Notifier::Destination::summary},
                          {QVariant(3), Notifier::Destination::summary},
                          {QVariant(), Notifier::Destination::summary}};
    for (const Case& c : cases)
        EXPECT_EQ(Notifier::destinationFrom(c.raw), c.expected) << c.raw.toString().toStdString();
    const QVariantMap info = Notifier::userInfo(QStringLiteral("link:abc-defg-hij"), Notifier::Destination::overview);
    // The count rules out further keys beside the two checked next.
    EXPECT_EQ(info.size(), 2);
    EXPECT_EQ(info.value(QStringLiteral("meetingKey")).toString(), QStringLiteral("link:abc-defg-hij"));
    EXPECT_EQ(info.value(QStringLiteral("destination")).toString(), QStringLiteral("overview"));
}
