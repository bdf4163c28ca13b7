#include "diagnostics/CrashReport.h"
#include "diagnostics/CrashSamples.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
const QString ellipsis = QStringLiteral("…");
}

TEST(CrashReport, OffsetsNeverSplitAGroupButTheKindDoes)
{
    const QStringList a{QStringLiteral("Mivo  a() + 1"), QStringLiteral("Mivo  b() + 2")};
    const QStringList b{QStringLiteral("Mivo  a() + 99"), QStringLiteral("Mivo  b() + 7")};
    const auto e = std::optional(QStringLiteral("E"));
    EXPECT_EQ(CrashReport::makeSignature(CrashReport::Kind::crash, e, a),
              CrashReport::makeSignature(CrashReport::Kind::crash, e, b));
    EXPECT_NE(CrashReport::makeSignature(CrashReport::Kind::crash, e, a),
              CrashReport::makeSignature(CrashReport::Kind::freeze, e, a));
    const QString s = CrashReport::makeSignature(CrashReport::Kind::crash, e, a);
    EXPECT_EQ(s.size(), 16);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(s).hasMatch());
    // Only own frames count when there are any: a system frame in between changes nothing.
    QStringList withSystem = a;
    withSystem.insert(1, QStringLiteral("libc.so.6  poll + 3"));
    EXPECT_EQ(CrashReport::makeSignature(CrashReport::Kind::crash, e, a),
              CrashReport::makeSignature(CrashReport::Kind::crash, e, withSystem));
}

TEST(CrashReport, TitlesFollowTheFirstOwnFrameThenTheExceptionThenTheFirstFrame)
{
    struct Case {
        std::optional<QString> exception;
        QStringList frames;
        QString title;
    } cases[] = {
        {QStringLiteral("EXC_BAD_ACCESS (SIGSEGV)"),
         {QStringLiteral("libc.so.6  poll + 3"), QStringLiteral("Mivo  AppModel::stop() + 8")},
         QStringLiteral("AppModel::stop()")},
        {std::nullopt, {QStringLiteral("Mivo + 4096")}, QStringLiteral("+ 4096")},
        {QStringLiteral("EXC_CRASH (SIGABRT)"), {QStringLiteral("libc.so.6  abort + 2")}, QStringLiteral("EXC_CRASH (SIGABRT)")},
        {std::nullopt, {QStringLiteral("libsystem_kernel.dylib  __semwait_signal + 8")},
         QStringLiteral("libsystem_kernel.dylib  __semwait_signal")},
        {std::nullopt, {}, QStringLiteral("Unknown")},
        // "Mivo Owner" is not the program's own name.
        {std::nullopt, {QStringLiteral("MivoX  f() + 1")}, QStringLiteral("MivoX  f()")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrashReport::makeTitle(c.exception, c.frames), c.title) << c.frames.join(QLatin1Char('|')).toStdString();
}

TEST(CrashReport, ScrubbingRemovesUserNamesOfBothSystemsAndKeepsTheLimit)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("open /Users/anyone/Documents/x"), QStringLiteral("open /Users/") + ellipsis + QStringLiteral("/Documents/x")},
        {QStringLiteral("at /Users/anyone"), QStringLiteral("at /Users/") + ellipsis},
        {QStringLiteral("open /home/ada/Music/a.wav failed"), QStringLiteral("open /home/") + ellipsis + QStringLiteral("/Music/a.wav failed")},
        {QStringLiteral("/root/.config/x"), QStringLiteral("/home/") + ellipsis + QStringLiteral("/.config/x")},
        {QStringLiteral("/rootless/x"), QStringLiteral("/rootless/x")},
        {QDir::homePath() + QStringLiteral("/notes.txt"), QStringLiteral("/home/") + ellipsis + QStringLiteral("/notes.txt")},
        // Account names with spaces go whole when a path goes on after them.
        {QStringLiteral("dlopen /home/Alice Smith/x.so failed"), QStringLiteral("dlopen /home/") + ellipsis + QStringLiteral("/x.so failed")},
        {QStringLiteral("/Users/Ann Lee Jr/Library/x"), QStringLiteral("/Users/") + ellipsis + QStringLiteral("/Library/x")},
        {QStringLiteral("open /home/ada and /tmp/x"), QStringLiteral("open /home/") + ellipsis + QStringLiteral(" and /tmp/x")},
        {QStringLiteral("at /home/ada  /x"), QStringLiteral("at /home/") + ellipsis + QStringLiteral("  /x")},
        // Two spaces, a tab, or a name that ends the text or its line: the whole name still goes.
        {QStringLiteral("dlopen /home/Alice  Smith/x.so"), QStringLiteral("dlopen /home/") + ellipsis + QStringLiteral("/x.so")},
        {QStringLiteral("dlopen /home/Alice\tSmith/x.so"), QStringLiteral("dlopen /home/") + ellipsis + QStringLiteral("/x.so")},
        {QStringLiteral("in /home/Alice Smith"), QStringLiteral("in /home/") + ellipsis},
        {QStringLiteral("in /Users/Ann  Lee\nnext"), QStringLiteral("in /Users/") + ellipsis + QStringLiteral("\nnext")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrashReport::scrub(c.in, 300), c.out) << c.in.toStdString();
    // The user's own home folder with a space in its name, also where nothing follows it.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/Alice Smith");
    EXPECT_EQ(CrashReport::scrub(QStringLiteral("in /home/Alice Smith"), 300), QStringLiteral("in /home/") + ellipsis);
    EXPECT_EQ(CrashReport::scrub(QStringLiteral("/home/Alice Smith/a /home/Alice Smith"), 300),
              QStringLiteral("/home/") + ellipsis + QStringLiteral("/a /home/") + ellipsis);
    qputenv("HOME", home);
    const QString long350(350, QLatin1Char('a'));
    EXPECT_EQ(CrashReport::scrub(long350, 300), QString(300, QLatin1Char('a')) + ellipsis);
    EXPECT_EQ(CrashReport::scrub(long350.left(300), 300), long350.left(300));
}

TEST(CrashReport, JsonKeepsEveryFieldAndLeavesOutAbsentOnes)
{
    for (const CrashReport& r : CrashSamples::fixtures()) {
        for (const auto form : {CrashReport::DateForm::referenceSeconds, CrashReport::DateForm::iso8601}) {
            auto back = CrashReport::fromJson(r.toJson(form), form);
            ASSERT_TRUE(back);
            // ISO text has whole seconds; the stored number keeps milliseconds.
            EXPECT_LE(std::abs(back->date.msecsTo(r.date)), 1000);
            back->date = r.date;
            EXPECT_EQ(*back, r);
        }
    }
    const QByteArray freeze = CrashSamples::fixtures()[1].toJson(CrashReport::DateForm::iso8601);
    EXPECT_FALSE(freeze.contains("null"));
    EXPECT_FALSE(freeze.contains("\"exception\""));
    EXPECT_TRUE(freeze.startsWith("{\"id\":\"f1\",\"kind\":\"freeze\",\"date\":\""));
}

TEST(CrashReport, DecodingNeedsTheRequiredKeysOnly)
{
    const QJsonObject full = CrashSamples::fixtures()[1].toJsonObject(CrashReport::DateForm::referenceSeconds);
    auto without = [&](std::initializer_list<const char*> keys) {
        QJsonObject o = full;
        for (const char* k : keys)
            o.remove(QLatin1String(k));
        return CrashReport::fromJsonObject(o, CrashReport::DateForm::referenceSeconds);
    };
    EXPECT_TRUE(without({"seconds", "recovered", "pid", "exception", "message"}));
    for (const char* key : {"id", "kind", "date", "version", "build", "macOS", "mac", "memoryGB", "frames", "signature", "title"})
        EXPECT_FALSE(without({key})) << key;
    QJsonObject nulls = full;
    nulls[QStringLiteral("seconds")] = QJsonValue::Null;
    nulls[QStringLiteral("pid")] = QJsonValue::Null;
    EXPECT_TRUE(CrashReport::fromJsonObject(nulls, CrashReport::DateForm::referenceSeconds));
    struct Wrong {
        const char* key;
        QJsonValue value;
    } wrongs[] = {{"kind", QStringLiteral("hang")}, {"frames", QJsonArray{1}}, {"memoryGB", 1.5},
                  {"pid", QStringLiteral("7")},   {"recovered", 1},          {"date", QStringLiteral("x")}};
    for (const Wrong& w : wrongs) {
        QJsonObject o = full;
        o[QLatin1String(w.key)] = w.value;
        EXPECT_FALSE(CrashReport::fromJsonObject(o, CrashReport::DateForm::referenceSeconds)) << w.key;
    }
}

TEST(CrashReport, ReadableTextSaysWhatHappened)
{
    CrashReport freeze = CrashSamples::fixtures()[1];
    freeze.seconds = 4.2;
    EXPECT_EQ(freeze.text(), QStringLiteral("Freeze\nMivo 1.0 (17) · Debian GNU/Linux 12 (bookworm) · ThinkPad X1 Carbon Gen 9, 8 GB\n"
                                            "Stuck for 4 s\n\nlibc.so.6  pthread_cond_wait + 539\n"
                                            "libstdc++.so.6  std::condition_variable::wait(std::unique_lock<std::mutex>&) + 16\n"
                                            "Mivo  SearchIndex::Writer::wait() + 40"));
    freeze.seconds = 12;
    freeze.recovered = false;
    EXPECT_TRUE(freeze.text().contains(QStringLiteral("Stuck for 12 s, then quit\n")));
    const CrashReport crash = CrashSamples::fixtures()[0];
    EXPECT_TRUE(crash.text().startsWith(QStringLiteral("Crash\nMivo 1.0 (17) · Debian GNU/Linux 12 (bookworm) · ThinkPad X1 Carbon Gen 9, 8 GB\n"
                                                       "EXC_BAD_ACCESS (SIGSEGV)\n\nMivo  DesktopCapture::stopRecording() + 120")));
}

TEST(CrashReport, SamplesAreStableApartFromTheirDate)
{
    const auto a = CrashSamples::fixtures();
    const auto b = CrashSamples::fixtures();
    ASSERT_EQ(a.size(), 2u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].signature, b[i].signature);
        EXPECT_EQ(a[i].title, b[i].title);
    }
    EXPECT_EQ(a[0].title, QStringLiteral("DesktopCapture::stopRecording()"));
    EXPECT_EQ(a[1].title, QStringLiteral("SearchIndex::Writer::wait()"));
}

TEST(CrashFacts, InstallIdIsMadeOnceAndTheMachineIsNamed)
{
    const QString first = CrashFacts::install();
    EXPECT_EQ(CrashFacts::install(), first);
    EXPECT_EQ(first.size(), 36);
    EXPECT_FALSE(CrashFacts::macOS().isEmpty());
    EXPECT_FALSE(CrashFacts::mac().isEmpty());
    EXPECT_GE(CrashFacts::memoryGB(), 0);
}
