#include "core/base/Log.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("test.log"));
        Log::setFilePathForTesting(path);
        Log::muted = false;
    }
    void TearDown() override { Log::muted = false; }

    QStringList lines()
    {
        Log::flush();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(f.readAll());
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text.split(QLatin1Char('\n'));
    }

    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(LogTest, LineFormatAndFileCreation)
{
    EXPECT_FALSE(QFile::exists(path));
    Log::write(QStringLiteral("store: hello"));
    Log::write(QString());
    Log::write(QStringLiteral("two\nlines"));
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 4);
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    EXPECT_TRUE(stamp.match(l[0]).hasMatch());
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("  store: hello")));
    EXPECT_EQ(l[1].size(), 14); // stamp and two spaces only
    EXPECT_TRUE(l[2].endsWith(QStringLiteral("  two")));
    EXPECT_EQ(l[3], QStringLiteral("lines")); // one stamp, several physical lines
}

TEST_F(LogTest, StampIsTwentyFourHourWhateverTheLocale)
{
    const QDateTime afternoon(QDate(2026, 3, 4), QTime(15, 7, 9, 45));
    EXPECT_EQ(Log::stamp(afternoon.toMSecsSinceEpoch()), QStringLiteral("15:07:09.045"));
}

TEST_F(LogTest, DeletedFileIsRecreatedByTheNextLine)
{
    Log::write(QStringLiteral("a"));
    Log::flush();
    ASSERT_TRUE(QFile::remove(path));
    Log::write(QStringLiteral("b"));
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 1);
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("  b")));
}

TEST_F(LogTest, MutedWritesNothing)
{
    Log::muted = true;
    Log::write(QStringLiteral("hidden"));
    Log::flush();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LogTest, SessionDropsOnlyFilesOverTheLimit)
{
    for (qint64 size : {qint64(512001), qint64(512000)}) {
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(size, 'x'));
        }
        Log::startSession(QStringLiteral("launch — accessibility=false"));
        const QStringList l = lines();
        const QString heading = QStringLiteral("──── launch — accessibility=false ────");
        if (size > 512000) {
            ASSERT_EQ(l.size(), 1);
            EXPECT_TRUE(l[0].endsWith(QStringLiteral("  ") + heading));
        } else {
            EXPECT_TRUE(l.last().endsWith(heading));
            EXPECT_TRUE(l.first().startsWith(QStringLiteral("xxxx")));
        }
    }
}

TEST_F(LogTest, ManyThreadsLoseAndInterleaveNothing)
{
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                Log::write(QStringLiteral("test: thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, QLatin1Char('z'))));
        });
    for (auto& th : pool)
        th.join();
    const QStringList l = lines();
    ASSERT_EQ(l.size(), threads * perThread);
    const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  test: thread (\\d) line (\\d+) z{40}$"));
    std::vector<int> next(threads, 0);
    for (const QString& line : l) {
        const auto m = shape.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int t = m.captured(1).toInt();
        // Each thread's lines keep their order.
        EXPECT_EQ(m.captured(2).toInt(), next[t]++);
    }
}
