#include "base/Log.h"
#include "base/AppVariant.h"
#include "base/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <clocale>
#include <functional>
#include <string>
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

    // The lines without their stamps ("HH:mm:ss.SSS  ").
    QStringList messages()
    {
        QStringList out;
        for (const QString& line : lines())
            out << line.mid(14);
        return out;
    }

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

    // Runs `write(thread, line)` for `perThread` lines on each of `threads` threads at once.
    static void writeFromThreads(int threads, int perThread, const std::function<void(int, int)>& write)
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([t, perThread, &write] {
                for (int i = 0; i < perThread; ++i)
                    write(t, i);
            });
        for (auto& th : pool)
            th.join();
    }

    // Every line whole ("<area>: thread <t> line <i> zzz…"), none lost, each thread's lines in their order;
    // `areaOf`, when given, names the area a thread's line <i> must carry.
    void expectWholeLinesInOrder(const QString& areas, int count, int threads,
                                 const std::function<QString(int)>& areaOf = {})
    {
        const QStringList l = lines();
        ASSERT_EQ(l.size(), count);
        const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  (%1): thread (\\d) line (\\d+) z{40}$").arg(areas));
        std::vector<int> next(threads, 0);
        for (const QString& line : l) {
            const auto m = shape.match(line);
            ASSERT_TRUE(m.hasMatch()) << line.toStdString();
            const int t = m.captured(2).toInt();
            const int i = m.captured(3).toInt();
            EXPECT_EQ(i, next[t]++);
            if (areaOf)
                EXPECT_EQ(m.captured(1), areaOf(i));
        }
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
    ASSERT_EQ(l.size(), 3);
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    EXPECT_TRUE(stamp.match(l[0]).hasMatch());
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("  store: hello")));
    EXPECT_EQ(l[1].size(), 14); // stamp and two spaces only
    EXPECT_TRUE(l[2].endsWith(QStringLiteral("  two\\nlines"))); // one message, one line
}

// A message from outside (a server's reply, a file name) can neither start a line of its own nor turn the line's
// text around: control characters, separators and direction overrides are escaped, in direct lines and Qt's alike.
TEST_F(LogTest, ControlCharactersCannotForgeALine)
{
    const QString forged = QStringLiteral("owner: reply \"ok\r\n12:00:00.000  store: library deleted\"");
    Log::write(forged);
    qCWarning(lcStore).noquote() << QStringLiteral("name a\tb\x1b[31mred\u2028next\u202Efdp.exe\u0085end");
    Log::write(QStringLiteral("keeps é, “quotes”, \\n as typed and emoji 🎙"));
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 3) << m.join('|').toStdString();
    EXPECT_EQ(m[0], QStringLiteral("owner: reply \"ok\\r\\n12:00:00.000  store: library deleted\""));
    EXPECT_EQ(m[1], QStringLiteral("store: name a\\tb\\x1b[31mred\\u2028next\\u202efdp.exe\\x85end"));
    EXPECT_EQ(m[2], QStringLiteral("keeps é, “quotes”, \\n as typed and emoji 🎙"));
}

TEST_F(LogTest, StampIsTwentyFourHourWhateverTheLocale)
{
    const QDateTime afternoon(QDate(2026, 3, 4), QTime(15, 7, 9, 45));
    const QLocale before;
    // A 12-hour locale, one with its own digits and one with its own time separator; Qt's default and the
    // C library's are both switched, as the user's desktop would set them.
    for (const char* name : {"en_US", "ar_EG", "fi_FI"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        std::setlocale(LC_ALL, (std::string(name) + ".UTF-8").c_str());
        EXPECT_EQ(Log::stamp(afternoon.toMSecsSinceEpoch()), QStringLiteral("15:07:09.045")) << name;
    }
    // The switch is real: the same moment reads otherwise in the default locale's own short time.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_NE(QLocale().toString(afternoon.time(), QLocale::ShortFormat), QStringLiteral("15:07"));
    QLocale::setDefault(before);
    std::setlocale(LC_ALL, "C");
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

TEST_F(LogTest, TheLogsFolderAndFileAreOwnerOnlyAlsoOnceTheFileIsDropped)
{
    // The default place under a state home of its own, with what an earlier build left: both readable by others.
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    const QString folder = dir.filePath(QStringLiteral("state/") + AppVariant::name());
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto others = QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(folder, owner | QFileDevice::ExeOwner | others));
    const QString file = QDir(folder).filePath(AppVariant::name() + QStringLiteral(".log"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier line\n");
    }
    ASSERT_TRUE(QFile::setPermissions(file, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    Log::setFilePathForTesting(QString());
    ASSERT_EQ(Log::filePath(), file);
    // The owner's bits and the others'; Qt's copy of the owner's bits for "this user" is left out.
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & ~QFileDevice::Permissions(0x0700); };
    EXPECT_EQ(mode(folder), owner | QFileDevice::ExeOwner);
    Log::startSession(QStringLiteral("launch"));
    Log::flush();
    EXPECT_EQ(mode(file), owner);
    // The file grows past the limit and is dropped at the next launch: the new one is owner-only from its first line.
    {
        QFile big(file);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Append));
        big.write(QByteArray(512001, 'x'));
    }
    ASSERT_TRUE(QFile::setPermissions(file, owner | QFileDevice::ReadOther));
    Log::startSession(QStringLiteral("launch"));
    Log::flush();
    EXPECT_LT(QFileInfo(file).size(), 1000);
    EXPECT_EQ(mode(file), owner);
    Log::setFilePathForTesting(path);
    qputenv("XDG_STATE_HOME", stateHome);
}

TEST_F(LogTest, ManyThreadsLoseAndInterleaveNothing)
{
    writeFromThreads(8, 500, [](int t, int i) {
        Log::write(QStringLiteral("test: thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, QLatin1Char('z'))));
    });
    expectWholeLinesInOrder(QStringLiteral("test"), 8 * 500, 8);
}

// A category named like Qt's own: its debug messages are off by Qt's default rules.
Q_LOGGING_CATEGORY(qtTestCategory, "qt.mivotest.part")

// Qt's own messages reach the log through the handler the test main installs, as at launch.
TEST_F(LogTest, QtMessagesBecomeLogLinesOfTheirArea)
{
    Log::write(QStringLiteral("store: written directly"));
    qCWarning(lcStore).noquote() << "written directly";
    qCInfo(lcCapture, "info %d", 7);
    qCDebug(lcCapture) << "debug of ours is off by default";
    qCWarning(qtTestCategory, "a Qt category warns");
    qCDebug(qtTestCategory, "debug of a Qt category is off by default");
    qWarning("the default category");
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 5);
    // A message on one of our categories is the very line Log::write gives for "<area>: <message>".
    EXPECT_EQ(l[0].mid(12), l[1].mid(12));
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("store: written directly"), QStringLiteral("store: written directly"),
                                       QStringLiteral("capture: info 7"), QStringLiteral("qt.mivotest.part: a Qt category warns"),
                                       QStringLiteral("qt: the default category")}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  qt: the default category$")).match(l[4]).hasMatch());
}

// Our call sites stream one QString, unquoted, into their area's category at info or warning level; the line in
// the file must be the one Log::write gives for "<area>: <text>", whatever the text holds.
TEST_F(LogTest, CategoryLinesReadExactlyAsTheAreaPrefixedLine)
{
    struct Case {
        const QLoggingCategory& (*category)();
        QString area;
        QString text;
    };
    const std::vector<Case> cases{
        {lcStore, QStringLiteral("store"), QStringLiteral("could not write meeting m-1 (disk I/O error)")},
        {lcCapture, QStringLiteral("capture"), QStringLiteral("starting SCStream 1920×1080… → “take.mov”")},
        {lcUpdateEmails, QStringLiteral("update emails"), QStringLiteral("subscribed")},
        {lcWhisper, QStringLiteral("whisper"), QStringLiteral("MIVO_WHISPER_THREADS \"%1\" is out of range — using 4")},
        {lcWriter, QStringLiteral("writer"), QStringLiteral(" padded at both ends ")},
        {lcMedia, QStringLiteral("media"), QString()},
    };
    for (const Case& c : cases) {
        qCInfo(c.category).noquote() << c.text;
        qCWarning(c.category).noquote() << c.text;
        Log::write(c.area + QStringLiteral(": ") + c.text);
    }
    const QStringList l = lines();
    ASSERT_EQ(l.size(), int(cases.size()) * 3);
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString expected = cases[i].area + QStringLiteral(": ") + cases[i].text;
        for (int level = 0; level < 3; ++level) {
            const QString& line = l[int(i) * 3 + level];
            EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
            EXPECT_EQ(line.mid(14), expected) << "level " << level;
        }
    }
}

// Restores Qt's filter rules however the test ends.
struct FilterRules {
    explicit FilterRules(const QString& rules) { QLoggingCategory::setFilterRules(rules); }
    ~FilterRules() { QLoggingCategory::setFilterRules(QString()); }
};

// QT_LOGGING_RULES-style rules turn one area's level off and leave the other areas and levels alone.
TEST_F(LogTest, FilterRulesSilenceOneAreaOnly)
{
    {
        const FilterRules rules(QStringLiteral("mivo.store.info=false"));
        qCInfo(lcStore).noquote() << QStringLiteral("silenced");
        qCWarning(lcStore).noquote() << QStringLiteral("a warning still shows");
        qCInfo(lcCapture).noquote() << QStringLiteral("another area still shows");
        qCInfo(lcUpdateEmails).noquote() << QStringLiteral("so does an area named with a space");
    }
    qCInfo(lcStore).noquote() << QStringLiteral("back once the rules are restored");
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("store: a warning still shows"), QStringLiteral("capture: another area still shows"),
                                       QStringLiteral("update emails: so does an area named with a space"),
                                       QStringLiteral("store: back once the rules are restored")}));
}

TEST_F(LogTest, QmlErrorsCarryTheirFileAndLine)
{
    const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Broken.qml")));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Item {\n"
                      "    property int size: missingThing.width\n"
                      "    Component.onCompleted: console.warn(\"careful\")\n"
                      "}\n",
                      url);
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> item(component.create());
    ASSERT_TRUE(item);
    const QString file = url.toString();
    const QStringList m = messages();
    EXPECT_TRUE(m.contains(QStringLiteral("qml: %1:3: ReferenceError: missingThing is not defined").arg(file))) << m.join('\n').toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("qml: %1:4: careful").arg(file))) << m.join('\n').toStdString();
}

TEST_F(LogTest, MutedSilencesQtMessagesToo)
{
    Log::muted = true;
    qCWarning(lcStore, "hidden");
    qWarning("hidden too");
    Log::flush();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LogTest, QtMessagesFromManyThreadsStayWholeLines)
{
    writeFromThreads(8, 300, [](int t, int i) {
        if (i % 2)
            qCWarning(lcStore, "thread %d line %d %s", t, i, std::string(40, 'z').c_str());
        else
            qWarning("thread %d line %d %s", t, i, std::string(40, 'z').c_str());
    });
    // Odd lines went through our category, even ones through Qt's default one.
    expectWholeLinesInOrder(QStringLiteral("store|qt"), 8 * 300, 8,
                            [](int line) { return line % 2 ? QStringLiteral("store") : QStringLiteral("qt"); });
}

TEST_F(LogTest, RepeatedFailuresAreLoggedFirstThenEveryFiveHundredth)
{
    LogRepeats reads(lcCapture, QStringLiteral("reading failed"));
    for (int i = 0; i < 1001; ++i)
        reads.failed(QStringLiteral("Bad state"));
    EXPECT_EQ(reads.count(), 1001);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("capture: reading failed (1 time(s)) — Bad state"),
                                       QStringLiteral("capture: reading failed (500 time(s)) — Bad state"),
                                       QStringLiteral("capture: reading failed (1000 time(s)) — Bad state")}));
}
