/*
 * Checks that DateFormat::format gives the right text when patterns and locales alternate, first
 * on the test's own thread, then on pool threads running the same loop at once. The loop gathers
 * mismatches as strings, and the test compares each list with an empty one.
 */
#include "base/DateFormat.h"

#include <QtConcurrent>
#include <gtest/gtest.h>

// Each thread keeps its formatters: patterns, locales and threads interleaved still format each moment as its own
// pattern and locale say.
TEST(DateFormat, KeptFormattersKeepEachPatternAndLocaleApart)
{
    // Local time, so 14:05 is expected whatever zone the machine is in.
    const QDateTime moment(QDate(2026, 12, 21), QTime(14, 5), Qt::LocalTime);
    struct Case {
        const char* pattern;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"d MMM", "en_GB", "21 Dec"},
        {"h:mm a", "en_US", "2:05 PM"},
        {"HH:mm", "en_GB", "14:05"},
        {"EEE d MMM", "de_DE", "Mo. 21 Dez."},
        {"d MMM", "fr_FR", "21 déc."},
    };
    const auto all = [&] {
        QStringList wrong;
        // From the second round on, each pattern and locale comes back after the four others have
        // been used.
        for (int round = 0; round < 50; ++round)
            for (const Case& c : cases) {
                const QString got = DateFormat::format(moment, QString::fromLatin1(c.pattern), c.locale);
                if (got != QString::fromUtf8(c.expected))
                    wrong << QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(c.pattern), QString::fromLatin1(c.locale), got);
            }
        return wrong;
    };
    EXPECT_EQ(all(), QStringList());
    QList<QFuture<QStringList>> others;
    for (int i = 0; i < 4; ++i)
        others << QtConcurrent::run(all);
    // result() waits for its run, so the locals captured by reference outlive the work.
    for (QFuture<QStringList>& f : others)
        EXPECT_EQ(f.result(), QStringList());
    // Another moment through a kept formatter.
    EXPECT_EQ(DateFormat::format(moment.addDays(1), QStringLiteral("d MMM"), "en_GB"), QStringLiteral("22 Dec"));
}
