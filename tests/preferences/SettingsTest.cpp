/*
 * Checks how Settings reads, migrates, limits and writes its JSON record, and how the stores
 * behind it keep that record. `load` and `save` go through whichever store is installed with
 * UserDefaults::setStandard; the fixture installs one in memory, and the file tests put a
 * FileUserDefaults in its place. Those tests then open a second store on the same path, so that
 * what they read comes from the disk and not from the first store's memory. The installed store is
 * a plain pointer to a local object, so another must be installed before Settings is used again
 * once that object is gone.
 */
#include "preferences/Settings.h"
#include "platform/SystemAppearance.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

namespace {

// Gives each test an empty store in memory and a fixed light appearance, so neither the user's own
// settings nor the desktop's theme can change a result.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(&defaults);
        SystemAppearance::overrideForTesting(false);
    }
    void TearDown() override
    {
        // This runs after the test body, when a file store local to it is already destroyed, so
        // the pointer must not stay installed.
        UserDefaults::setStandard(nullptr);
        SystemAppearance::clearOverride();
    }
    // Writes raw bytes past Settings, so a test can plant old, partial or broken records.
    void store(const char* json) { defaults.setValue(Settings::defaultsKey, QByteArray(json)); }
    // Gives an empty object when the stored bytes are no JSON object.
    QJsonObject stored() { return QJsonDocument::fromJson(defaults.value(Settings::defaultsKey).toByteArray()).object(); }

    MemoryUserDefaults defaults;
};

} // namespace

TEST_F(SettingsTest, DefaultsMatchTheTable)
{
    const Settings s(false, true);
    // Modifiers are bits: 1 is Super, 2 Alt, 4 Ctrl and 8 Shift, as the stored shortcuts further
    // down show. So 10 is Alt+Shift and 6 is Ctrl+Alt.
    EXPECT_EQ(s.newMeetingShortcut, (KeyCombo{8, {2}}));
    EXPECT_EQ(s.screenshotShortcut, (KeyCombo{1, {10}}));
    EXPECT_EQ(s.nextPromptShortcut.display(), QStringLiteral("Ctrl+Alt+Down"));
    EXPECT_EQ(s.workdays, (std::set<int64_t>{2, 3, 4, 5, 6}));
    EXPECT_TRUE(s.use24HourTime);
    EXPECT_FALSE(s.darkMode);
    // A freshly built Settings has no version; it is `load` that fills it in.
    EXPECT_FALSE(s.version.has_value());
    EXPECT_EQ(s.shortcuts().size(), 11u);
    EXPECT_EQ(s.shortcuts()[10], (KeyCombo{35, {6}}));
}

TEST_F(SettingsTest, NoStoredRecordGivesDefaultsAtCurrentVersionWithoutSaving)
{
    // Has to come before `load`, which takes the initial dark mode from the system's appearance
    // when no record exists.
    SystemAppearance::overrideForTesting(true);
    const Settings s = Settings::load();
    EXPECT_EQ(s.version, 6);
    EXPECT_TRUE(s.darkMode);
    EXPECT_TRUE(s.followSystemAppearance);
    EXPECT_FALSE(defaults.contains(Settings::defaultsKey));
}

TEST_F(SettingsTest, GarbageIsNotAnObjectAndStaysStored)
{
    // Two of the three are valid JSON but not objects, and are treated like text that does not
    // parse. The stored bytes must survive the load.
    for (const char* bad : {"not json", "[1,2]", "42"}) {
        store(bad);
        const Settings s = Settings::load();
        EXPECT_EQ(s.version, 6) << bad;
        EXPECT_EQ(defaults.value(Settings::defaultsKey).toByteArray(), QByteArray(bad));
    }
}

TEST_F(SettingsTest, MigrationTable)
{
    // `step` is what the loaded settings report; `storedStep` is what the store holds afterwards.
    // `saved` tells whether `load` wrote a migrated record back.
    struct Case {
        const char* json;
        bool onboarded;
        bool openInBrowser;
        int64_t step;
        int64_t storedStep;
        bool saved;
    };
    // Records before version 5 come out as onboarded with openInBrowser on, even where false was
    // stored; version 5 keeps a stored false. Steps are renumbered on the way: 7 in version 3
    // becomes 2, and 10 in version 5 becomes 6. Version 6 and newer are not rewritten, so an
    // oversized step 9 is read as 6 while the store still says 9.
    const Case cases[] = {
        {R"({"prompterFontSize":22,"openInBrowser":false})", true, true, 0, 0, true},
        {R"({"version":1,"onboardingStep":1})", true, true, 1, 1, true},
        {R"({"version":3,"onboardingStep":7})", true, true, 2, 2, true},
        {R"({"version":5,"onboardingStep":10})", false, true, 6, 6, true},
        {R"({"version":5,"onboardingStep":10,"openInBrowser":false})", false, false, 6, 6, true},
        {R"({"version":6,"onboardingStep":9})", false, true, 6, 9, false},
        {R"({"version":7,"onboardingStep":4})", false, true, 4, 4, false},
    };
    for (const Case& c : cases) {
        store(c.json);
        const Settings s = Settings::load();
        EXPECT_EQ(s.hasCompletedOnboarding, c.onboarded) << c.json;
        EXPECT_EQ(s.openInBrowser, c.openInBrowser) << c.json;
        EXPECT_EQ(s.onboardingStep, c.step) << c.json;
        const QJsonObject o = stored();
        if (c.saved) {
            EXPECT_EQ(o.value(QStringLiteral("version")).toInt(), 6) << c.json;
            EXPECT_EQ(o.value(QStringLiteral("onboardingStep")).toInt(), c.storedStep) << c.json;
            // A migrated record is written out in full, with the defaults of keys the old one
            // lacked, and not patched in place. Adding or removing a stored key changes this
            // count.
            EXPECT_EQ(o.size(), 49) << c.json;
        } else {
            // Compared byte for byte, so even writing back an equal record in another layout would
            // fail.
            EXPECT_EQ(defaults.value(Settings::defaultsKey).toByteArray(), QByteArray(c.json)) << c.json;
        }
    }
}

TEST_F(SettingsTest, EachKeyFallsBackOnItsOwn)
{
    // `decode` is called directly, so no migration runs and a missing version stays empty. Good
    // and bad values are mixed to show that a bad one costs its own key and leaves its neighbours
    // alone.
    const auto s = Settings::decode(R"({
        "prompterPace":"fast","joinReminder":false,"crashReports":"sometimes","islandOpacity":"high",
        "recordShortcut":{"keyCode":15},"teleprompterShortcut":{"keyCode":3,"modifiers":8},
        "workdays":[1,"x"],"pinnedInvites":["kept",2],"defaultMeetingMinutes":12.5,"workdayEndHour":20,"transcriptLanguage":null,
        "unknownKey":true})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->prompterPace, PrompterPace::fast);
    EXPECT_FALSE(s->joinReminder);
    // An unknown word for a choice gives the default, as a value of the wrong type does.
    EXPECT_EQ(s->crashReports, CrashReportChoice::ask);
    EXPECT_EQ(s->islandOpacity, 1.0);
    EXPECT_EQ(s->recordShortcut, (KeyCombo{15, {2}})); // missing "modifiers": the default stays
    EXPECT_EQ(s->teleprompterShortcut, (KeyCombo{17, {2}})); // Shift+F holds neither Alt nor Ctrl: the default stays
    EXPECT_EQ(s->workdays, (std::set<int64_t>{2, 3, 4, 5, 6}));
    EXPECT_TRUE(s->pinnedInvites.isEmpty()); // one bad element fails the whole list
    // 12.5 is a number but not a whole one, so it is refused and not rounded.
    EXPECT_EQ(s->defaultMeetingMinutes, 30);
    EXPECT_EQ(s->workdayEndHour, 20);
    EXPECT_EQ(s->transcriptLanguage, QStringLiteral("auto"));
    EXPECT_FALSE(s->version);
}

// A hand-edited shortcut goes through the recorder's rule: without Alt or Ctrl, or one the desktop keeps, it would
// grab a key for the whole desktop, so the default stays.
TEST_F(SettingsTest, StoredShortcutsTheRecorderWouldRefuseKeepTheirDefault)
{
    struct Case {
        const char* stored;
        KeyCombo record;
    };
    // The default of recordShortcut, which each refused combination must leave in place.
    const KeyCombo fallback{15, {2}};
    const Case cases[] = {
        {R"({"keyCode":15,"modifiers":0})", fallback},  // a bare "r"
        {R"({"keyCode":15,"modifiers":8})", fallback},  // Shift+R
        {R"({"keyCode":15,"modifiers":1})", fallback},  // Super+R
        {R"({"keyCode":48,"modifiers":2})", fallback},  // Alt+Tab
        {R"({"keyCode":48,"modifiers":10})", fallback}, // Alt+Shift+Tab
        {R"({"keyCode":118,"modifiers":2})", fallback}, // Alt+F4
        {R"({"keyCode":49,"modifiers":2})", fallback},  // Alt+Space
        {R"({"keyCode":96,"modifiers":6})", fallback},  // Ctrl+Alt+F5
        {R"({"keyCode":15,"modifiers":10})", KeyCombo{15, {10}}}, // Alt+Shift+R is the user's
        {R"({"keyCode":49,"modifiers":4})", KeyCombo{49, {4}}},   // Ctrl+Space too
    };
    for (const Case& c : cases) {
        // Wraps the case in a record with this one key, so the rest of the settings are defaults.
        const auto s = Settings::decode(QByteArray(R"({"recordShortcut":)") + c.stored + "}");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->recordShortcut, c.record) << c.stored;
    }
    // Every default is usable.
    for (const KeyCombo& combo : Settings().shortcuts())
        EXPECT_TRUE(combo.usable()) << combo.display().toStdString();
}

TEST_F(SettingsTest, Clamps)
{
    struct Case { const char* json; double font; double glass; int64_t step; };
    // The font size is held within 14 to 28, the glass amount within 0.05 to 1, and the step does
    // not go below 0. Each case sets one key, so the other two columns show defaults: 20, 0.5 and
    // 0.
    for (const Case& c : {Case{R"({"prompterFontSize":40})", 28, 0.5, 0}, Case{R"({"prompterFontSize":3})", 14, 0.5, 0},
                          Case{R"({"notchGlassAmount":0})", 20, 0.05, 0}, Case{R"({"notchGlassAmount":3})", 20, 1, 0},
                          Case{R"({"onboardingStep":-3})", 20, 0.5, 0}}) {
        const auto s = Settings::decode(c.json);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->prompterFontSize, c.font) << c.json;
        EXPECT_EQ(s->notchGlassAmount, c.glass) << c.json;
        EXPECT_EQ(s->onboardingStep, c.step) << c.json;
    }
}

TEST_F(SettingsTest, DamagedPinnedResourceIsSkippedNotTheWholeList)
{
    const auto s = Settings::decode(R"({"pinnedResources":[
        {"id":"a","kind":"link","name":"Site","location":"https://example.com","byteCount":0},
        {"id":"b","kind":"document","name":"No size","location":"x.pdf"},
        {"id":"c","kind":"image","name":"Pic","location":"c.png","byteCount":12}]})");
    ASSERT_TRUE(s);
    // The entry without a byteCount is dropped and the others close up, so "c" is now at index 1.
    // Pinned invites differ: there one bad element empties the list.
    ASSERT_EQ(s->pinnedResources.size(), 2u);
    EXPECT_EQ(s->pinnedResources[0].id, QStringLiteral("a"));
    EXPECT_EQ(s->pinnedResources[1].byteCount, 12);
}

TEST_F(SettingsTest, RoundTripAndOrder)
{
    Settings s(true, false);
    s.workdays = {7, 1, 4};
    s.pinnedInvites = {QStringLiteral("x")};
    s.pinnedResources.push_back({QStringLiteral("id"), QStringLiteral("link"), QStringLiteral("n"), QStringLiteral("https://a"), 5});
    s.prompterPace = PrompterPace::slow;
    s.crashReports = CrashReportChoice::never;
    s.version = 6;
    s.islandOpacity = 0.75;
    const QByteArray data = s.encode();
    // The keys are written in a fixed order of their own, from newMeetingShortcut to version. A
    // QJsonObject would have sorted them by name, so the text cannot come straight from one.
    EXPECT_TRUE(data.startsWith(R"({"newMeetingShortcut":{"keyCode":8,"modifiers":2},"findTimeShortcut":)"));
    EXPECT_TRUE(data.endsWith(R"("crashReports":"never","version":6})"));
    const auto back = Settings::decode(data);
    ASSERT_TRUE(back);
    // Compares whole settings, so a changed field that was lost on either way shows up here.
    EXPECT_EQ(*back, s);

    // The order of workdays in the JSON does not matter.
    const auto a = Settings::decode(R"({"workdays":[2,3]})");
    const auto b = Settings::decode(R"({"workdays":[3,2]})");
    EXPECT_EQ(*a, *b);

    // Version absent: the key is left out.
    Settings noVersion(false, false);
    // A written null or 0 would not do: the key itself has to be missing.
    EXPECT_FALSE(noVersion.encode().contains("\"version\""));
}

TEST_F(SettingsTest, SpeechLocaleAndWhisperLanguage)
{
    Settings s(false, false);
    // transcriptLanguage is still "auto" here, so the locale decides, and Whisper gets just its
    // language part. A language chosen explicitly, as below, wins over the locale in both calls.
    s.transcriptionLocale = QStringLiteral("en-GB");
    EXPECT_EQ(s.speechLocale().name(), QStringLiteral("en_GB"));
    EXPECT_EQ(s.whisperLanguage(), QStringLiteral("en"));
    s.transcriptLanguage = QStringLiteral("de");
    EXPECT_EQ(s.speechLocale().language(), QLocale::German);
    EXPECT_EQ(s.whisperLanguage(), QStringLiteral("de"));
}

TEST_F(SettingsTest, TheFileStoreKeepsTheRecordAcrossProcessesAndLeavesNumbersJSONCannotCarryOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mivo.conf"));
    {
        // The block ends this store's life before the next one opens the file, as the end of a
        // process would.
        FileUserDefaults file(path);
        UserDefaults::setStandard(&file);
        Settings s(false, false);
        s.version = 6;
        // JSON has no way to write NaN or infinity. The keys are left out, which makes the next
        // load use their defaults.
        s.islandOpacity = std::numeric_limits<double>::quiet_NaN();
        s.prompterFontSize = std::numeric_limits<double>::infinity();
        s.notchGlassAmount = 0.25;
        s.darkMode = true;
        s.save();
        const QJsonObject stored = QJsonDocument::fromJson(file.value(Settings::defaultsKey).toByteArray()).object();
        EXPECT_FALSE(stored.contains(QStringLiteral("islandOpacity")));
        EXPECT_FALSE(stored.contains(QStringLiteral("prompterFontSize")));
        EXPECT_EQ(stored.value(QStringLiteral("notchGlassAmount")).toDouble(), 0.25);
    }
    // A new store on the same file, as the next launch makes: the left-out keys take their defaults, the rest
    // reads back; a damaged value of one key falls back alone.
    FileUserDefaults again(path);
    // Must come before the load: the store installed until now was destroyed with the block above.
    UserDefaults::setStandard(&again);
    Settings loaded = Settings::load();
    const Settings defaults(false, false);
    EXPECT_EQ(loaded.islandOpacity, defaults.islandOpacity);
    EXPECT_EQ(loaded.prompterFontSize, defaults.prompterFontSize);
    EXPECT_EQ(loaded.notchGlassAmount, 0.25);
    EXPECT_TRUE(loaded.darkMode);

    QByteArray data = again.value(Settings::defaultsKey).toByteArray();
    // Turns the number into text in the stored bytes. If the pattern did not match, 0.25 would be
    // read again and the check below would fail, as the default is 0.5.
    data.replace("\"notchGlassAmount\":0.25", "\"notchGlassAmount\":\"lots\"");
    again.setValue(Settings::defaultsKey, data);
    loaded = Settings::load();
    EXPECT_EQ(loaded.notchGlassAmount, defaults.notchGlassAmount);
    EXPECT_TRUE(loaded.darkMode);
}

// A settings file kept with the user's other settings files and linked into place: a save writes where the link
// points, owner-only, and the link stays a link (also through a second link).
TEST_F(SettingsTest, ALinkedFileIsWrittenWhereItPointsAndStaysLinked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("dotfiles"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    const QString kept = dir.filePath(QStringLiteral("dotfiles/mivo.conf"));
    const QString middle = dir.filePath(QStringLiteral("dotfiles/current.conf"));
    const QString path = dir.filePath(QStringLiteral("config/mivo.conf"));
    // A relative target is resolved from the link's own folder, so this points to `kept`. That
    // file does not exist yet; the save has to create it through both links.
    ASSERT_TRUE(QFile::link(QStringLiteral("mivo.conf"), middle)); // relative, as a link tool makes them
    ASSERT_TRUE(QFile::link(middle, path));
    {
        FileUserDefaults file(path);
        UserDefaults::setStandard(&file);
        Settings s(false, false);
        s.darkMode = true;
        EXPECT_TRUE(s.save());
    }
    // Saving by renaming a new file onto `path` would replace the link with a plain file, and the
    // linked copy would no longer be updated.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFileInfo(middle).isSymLink());
    ASSERT_TRUE(QFileInfo(kept).isFile());
    EXPECT_FALSE(QFileInfo(kept).isSymLink());
    EXPECT_FALSE(QFile::permissions(kept) &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    // Hidden files are listed too, so a leftover temporary or lock file would show up.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("config"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("mivo.conf")})
        << "nothing is left beside the link";
    FileUserDefaults again(path);
    UserDefaults::setStandard(&again);
    EXPECT_TRUE(Settings::load().darkMode);
}

TEST_F(SettingsTest, ASaveTheFileCannotTakeSaysSoTheRecordHoldsForTheRunAndALaterSaveGoesThrough)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file stands where the store's folder should be: nothing can be written there, not even by root.
    const QString folder = dir.filePath(QStringLiteral("config"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = folder + QStringLiteral("/mivo.conf");
    {
        FileUserDefaults file(path);
        UserDefaults::setStandard(&file);
        Settings s(false, false);
        s.darkMode = true;
        s.save();
        // The store reports the failure through `sync`, while the value stays in its memory for
        // the load that follows.
        EXPECT_FALSE(file.sync());
        EXPECT_TRUE(Settings::load().darkMode) << "the record reads back for this run";

        // The blocking file has to go first, since a folder of the same name cannot be made beside
        // it.
        ASSERT_TRUE(QFile::remove(folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        s.use24HourTime = true;
        // Writes the whole record, so the dark mode from the failed save reaches the disk along
        // with the new change.
        s.save();
        EXPECT_TRUE(file.sync()) << "the store does not stay failed once its folder can be written";
    }
    FileUserDefaults again(path);
    UserDefaults::setStandard(&again);
    const Settings loaded = Settings::load();
    EXPECT_TRUE(loaded.darkMode);
    EXPECT_TRUE(loaded.use24HourTime);
}

// A full disk, two ways: one that takes the first block of the new file only (a file-size limit, which binds root
// as well), and a small disk with no block left for it (root only), which takes nothing of it. Either way the save
// says it failed, the file keeps the record it held, nothing half-written is left beside it, the record reads back
// for the run, and a save once there is room writes every change.
TEST_F(SettingsTest, OnAFullDiskTheFileKeepsWhatItHeldTheRecordHoldsForTheRunAndALaterSaveGoesThrough)
{
    // Kept so that the first case can put the old limit back when it makes room.
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    // Writing past the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it leaves the write to fail with an error that the store can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both folders are owned out here because the lambdas that create them return just a path; a
    // local object would delete its folder on return.
    std::unique_ptr<QTemporaryDir> plain;
    std::unique_ptr<SmallDisk> small;
    // One way of running out of space. The loop calls `folder` first, `fill` once a good record is
    // on disk, and `room` after the failed saves.
    struct Disk {
        const char* name;
        // The folder the store's file goes in; empty when this case cannot run here (`why` says why).
        std::function<QString(QString& why)> folder;
        std::function<bool(const QString& folder)> fill;
        std::function<void(const QString& folder)> room;
    };
    const Disk disks[] = {
        {"the disk takes the first block of the new file only",
         [&](QString&) {
             plain = std::make_unique<QTemporaryDir>();
             return plain->path();
         },
         [&](const QString&) {
             rlimit full = unlimited;
             // Lowers the soft limit alone. The hard limit stays, so the process may raise the
             // soft one again without special rights.
             full.rlim_cur = 4096;
             return setrlimit(RLIMIT_FSIZE, &full) == 0;
         },
         [&](const QString&) { setrlimit(RLIMIT_FSIZE, &unlimited); }},
        {"the disk has no block left for the new file",
         [&](QString& why) {
             small = std::make_unique<SmallDisk>(64);
             why = small->why();
             return small->ok() ? small->path() : QString();
         },
         [](const QString& folder) {
             // Full, then two blocks given back: room for the lock files, none for the new file.
             QFile filler(folder + QStringLiteral("/filler"));
             if (!filler.open(QIODevice::WriteOnly))
                 return false;
             // Writes block by block, flushing each time, so that a full disk is noticed here and
             // not left in QFile's buffer.
             const QByteArray block(4096, 'f');
             while (filler.write(block) == block.size() && filler.flush()) {
             }
             filler.close();
             // Whole blocks are counted, less two: a filler of 40960 bytes is 10 blocks and is cut
             // to 8, or 32768 bytes.
             return QFile::resize(filler.fileName(), (QFileInfo(filler).size() / 4096 - 2) * 4096);
         },
         [](const QString& folder) { QFile::remove(folder + QStringLiteral("/filler")); }},
    };
    for (const Disk& disk : disks) {
        SCOPED_TRACE(disk.name);
        QString why;
        const QString folder = disk.folder(why);
        // Moves on to the next disk; GTEST_SKIP would leave the whole test and lose the remaining
        // cases.
        if (folder.isEmpty()) {
            std::printf("skipped \"%s\": %s\n", disk.name, qPrintable(why));
            continue;
        }
        const QString path = folder + QStringLiteral("/mivo.conf");
        // Opens the file anew at each call, so it sees what is on disk and not what the store
        // remembers. A file that cannot be opened reads as empty.
        const auto contents = [&path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        {
            // Writes the good record while there is still room; the failed saves must leave
            // exactly this one behind.
            FileUserDefaults file(path);
            UserDefaults::setStandard(&file);
            Settings s(false, false);
            s.darkMode = true;
            // A record of more than one block: pinned invitations.
            for (int i = 0; i < 200; ++i)
                s.pinnedInvites << QStringLiteral("invite-%1@example.com").arg(i);
            ASSERT_TRUE(s.save());
        }
        {
            FileUserDefaults file(path);
            UserDefaults::setStandard(&file);
            Settings s = Settings::load();
            ASSERT_TRUE(s.darkMode);
            const QByteArray before = contents();
            // The first case works only if the file is larger than its 4096-byte limit. The 200
            // invites see to that: quoted and with commas they take about 4890 bytes.
            ASSERT_GT(before.size(), 4096);
            ASSERT_TRUE(disk.fill(folder));
            s.use24HourTime = true;
            s.save();
            // Results are collected in variables and checked after `room` has run. The file-size
            // limit binds the whole process, so it should not be in force while the test reports,
            // and an early return would leave it set.
            const bool saved = file.sync();
            s.notchGlassAmount = 0.25;
            s.save();
            // A second change and save while still full: the store must fail again and yet
            // remember both changes.
            const bool savedAgain = file.sync();
            const QByteArray whileFull = contents();
            const QStringList beside = QDir(folder).entryList({QStringLiteral("mivo.conf*")}, QDir::Files | QDir::Hidden);
            disk.room(folder);

            EXPECT_FALSE(saved);
            EXPECT_FALSE(savedAgain);
            EXPECT_EQ(whileFull, before) << "the file keeps the record it held, whole";
            EXPECT_EQ(beside, QStringList{QStringLiteral("mivo.conf")}) << "nothing half-written is left beside it";
            // Still the same store object, so this reads its memory; the disk holds the older
            // record at this point.
            const Settings now = Settings::load();
            EXPECT_TRUE(now.use24HourTime) << "the record reads back for this run";
            EXPECT_EQ(now.notchGlassAmount, 0.25);

            s.notchOpensOnClick = true;
            // One save after room is made must also carry the two changes that failed before,
            // which the fresh store below confirms.
            s.save();
            EXPECT_TRUE(file.sync()) << "the store does not stay failed once the disk has room";
        }
        FileUserDefaults again(path);
        UserDefaults::setStandard(&again);
        const Settings loaded = Settings::load();
        EXPECT_TRUE(loaded.darkMode);
        EXPECT_TRUE(loaded.use24HourTime);
        EXPECT_EQ(loaded.notchGlassAmount, 0.25);
        EXPECT_TRUE(loaded.notchOpensOnClick);
        EXPECT_EQ(loaded.pinnedInvites.size(), 200);
        // `again` ends with this turn of the loop, so the fixture's store is installed before the
        // pointer goes stale.
        UserDefaults::setStandard(&defaults);
    }
}

// A damaged settings file, two ways: a record that is no JSON object, and a file whose INI does not read. Either
// way the settings start from what still reads (the defaults for the record), the log says so, and the file as it
// was is kept beside it before the next save replaces it; the next save goes through.
TEST_F(SettingsTest, ADamagedFileIsLoggedAndKeptBesideTheDefaults)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* logged; // the start of the line the log holds
    };
    // In the first case the INI is sound but the JSON inside it is cut off. In the second the
    // record is fine but follows a section header without its closing bracket.
    const Case cases[] = {
        {"the record is no JSON object", "[General]\nmivo.settings=@ByteArray({\\\"darkMode\\\":tru)\nisland.height=240\n",
         "the settings record does not read — the settings start from their defaults; the damaged file is kept as "},
        {"the file's INI does not read", "[General]\nisland.height=240\n[broken\nmivo.settings=@ByteArray({\\\"darkMode\\\":true})\n",
         "is damaged — "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mivo.conf"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        // Starts before the store is opened, so it catches the message whether opening or loading
        // writes it.
        LogCapture log;
        {
            FileUserDefaults file(path);
            UserDefaults::setStandard(&file);
            Settings s = Settings::load();
            // Holds for the second case too, although its record says true: it stands behind the
            // broken header and is not read.
            EXPECT_FALSE(s.darkMode);
            // The height stands after the bad record in the first file and before the broken
            // header in the second; both must come through.
            EXPECT_EQ(file.value(QStringLiteral("island.height")).toInt(), 240) << "what reads is kept";
            s.use24HourTime = true;
            s.save();
            EXPECT_TRUE(file.sync());
            // Done inside the block, before `file` is destroyed.
            UserDefaults::setStandard(&defaults);
        }
        // The end of the copy's name is not fixed, so it is found by pattern. Exactly one copy may
        // exist: opening, loading and saving must not each make their own.
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("mivo.conf.damaged-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.file) << "the file as it was";
        // The copy holds the same settings as the original, so others must not be able to read it
        // either.
        EXPECT_FALSE(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QStringList lines = log.messages();
        // One line must hold both the message and the copy's name, so that the log tells the user
        // where the old file went.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(QString::fromUtf8(c.logged)) && line.contains(copies.first());
        })) << lines.join(QLatin1Char('\n')).toStdString();
        FileUserDefaults again(path);
        UserDefaults::setStandard(&again);
        // Read by a fresh store, this shows that the save replaced the damaged file with one that
        // loads.
        EXPECT_TRUE(Settings::load().use24HourTime);
        UserDefaults::setStandard(&defaults);
    }
}
