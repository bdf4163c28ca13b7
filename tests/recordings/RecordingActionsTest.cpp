/*
 * Tests what a user can do with a meeting's video: find it, name it, save a copy, show it in the
 * file manager and delete it. ActionsRig joins RecordingActions to real files in a temporary
 * folder, while doubles note the requests to show or delete. Status postings are gathered in order
 * as texts, and most results are read from there. Saving a copy posts one status at the start and
 * another at the end, so those tests spin until two are present. VideoCopy, which does the
 * copying, is also called directly.
 */
#include "recordings/RecordingActions.h"

#include "doubles/ServiceFakes.h"
#include "library/MeetingStore.h"
#include "platform/FileManager.h"
#include "recordings/RecordingEdits.h"
#include "recordings/VideoCopy.h"
#include "services/StatusLine.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class RecordingFileManager final : public FileManager {
public:
    void showItem(const QString& path, std::function<void(Shown)> done) override
    {
        // The path is noted first, then the answer is given before showItem returns, so a test can
        // check the outcome without spinning. The callback may be empty.
        shown << path;
        if (done)
            done(answer);
    }
    QStringList shown;
    Shown answer = Shown::selected; // what the desktop did
};

// Counts the video deletions it is asked for.
struct CountedEdits final : RecordingEdits {
    void openResource(Resource*) override {}
    void rename(Meeting*, const QString&) override {}
    void deleteMeeting(Meeting*) override {}
    // The meeting keeps its filename, so it still has a video after a counted deletion. A test
    // that needs it gone clears the name itself.
    void deleteVideo(Meeting*) override { ++deletions; }
    void deleteScreenshot(Resource*) override {}
    void deleteRecordings(const std::vector<Meeting*>&, const std::vector<Resource*>&, bool) override {}
    int deletions = 0;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // WriteOnly truncates what was there. The file closes when the function ends, so a following
    // read sees the new bytes.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so comparing with non-empty bytes also
    // proves that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The order of the members matters: media is built from dir, meeting from store, and deletions
// refers into edits. The actions come last and are destroyed first, while the objects their inputs
// point to still exist.
struct ActionsRig {
    QTemporaryDir dir;
    QString media = dir.filePath(QStringLiteral("Media"));
    MeetingStore store{MeetingStore::Options{.inMemory = true, .autosave = false}};
    // The colon and the slash are there for the tests of the proposed file name.
    Meeting* meeting = store.adHocMeeting(QStringLiteral("Design: review/2"));
    RecordingFileManager files;
    FakeCapture capture;
    StatusLine status;
    CountedEdits edits;
    // Each posting of the status line: its kind (0 neutral, 1 ok, 2 error) and text.
    QStringList reports;
    int& deletions = edits.deletions;
    std::unique_ptr<RecordingActions> actions;

    ActionsRig()
    {
        QDir().mkpath(media);
        meeting->setVideoFilename(QStringLiteral("take.mov"));
        writeFile(QDir(media).filePath(QStringLiteral("take.mov")), QByteArray("the movie's bytes"));
        RecordingActions::Inputs in;
        in.meeting = meeting;
        in.mediaDirectory = media;
        in.capture = &capture;
        in.status = &status;
        in.edits = &edits;
        // Connected before the actions exist, so no posting of theirs is missed. The lambda keeps
        // the rig's address, so a rig must stay where it was built.
        QObject::connect(&status, &StatusLine::statusPosted, [this] {
            reports << QStringLiteral("%1 %2").arg(int(status.status().kind)).arg(status.text());
        });
        in.files = &files;
        in.downloads = dir.filePath(QStringLiteral("Downloads"));
        actions = std::make_unique<RecordingActions>(std::move(in));
    }
};

} // namespace

TEST(RecordingActions, TheMovieIsABareNameInTheMediaFolder)
{
    struct Row {
        std::optional<QString> name;
        bool movie;
    };
    // Whatever could lead out of the media folder, or names no file, gives no path. The explicit
    // length 3 keeps the zero byte inside the last name; without it the text would end at "a", a
    // valid bare name.
    const Row rows[] = {{QStringLiteral("take.mov"), true},       {std::nullopt, false},
                        {QString(), false},                      {QStringLiteral("../outside.mov"), false},
                        {QStringLiteral("/etc/passwd"), false},  {QStringLiteral(".."), false},
                        {QStringLiteral("."), false},            {QString::fromUtf8("a\0b", 3), false}};
    for (const Row& row : rows) {
        const auto path = RecordingActions::moviePath(QStringLiteral("/library/Media"), row.name);
        EXPECT_EQ(path.has_value(), row.movie) << row.name.value_or(QStringLiteral("(none)")).toStdString();
        if (path)
            EXPECT_EQ(*path, QStringLiteral("/library/Media/take.mov"));
    }
}

TEST(RecordingActions, TheProposedNameCarriesTheTitleAndTheDay)
{
    const QDateTime day(QDate(2026, 3, 12), QTime(14, 5));
    // Colon and slash each become a hyphen, then a dash and the day in the locale's form follow.
    // An empty extension leaves out the dot too, as the next case shows.
    EXPECT_EQ(RecordingActions::suggestedName(QStringLiteral("Design: review/2"), day, QStringLiteral("mov"), QLocale(QLocale::English, QLocale::UnitedKingdom)),
              QStringLiteral("Design- review-2 \u2014 12 Mar 2026.mov"));
    EXPECT_EQ(RecordingActions::suggestedName(QStringLiteral("Standup"), day, QString(), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Standup \u2014 Mar 12, 2026"));
    // Day first and year last are checked, while the spelling of the month between them is left
    // open.
    const QString german = RecordingActions::dateText(QDate(2026, 3, 2), QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(german.startsWith(QStringLiteral("2."))) << german.toStdString();
    EXPECT_TRUE(german.endsWith(QStringLiteral("2026"))) << german.toStdString();

    // This date depends on the day the test runs, so just the beginning and the ending are
    // compared.
    ActionsRig rig;
    EXPECT_TRUE(rig.actions->suggestedName().endsWith(QStringLiteral(".mov")));
    EXPECT_TRUE(rig.actions->suggestedName().startsWith(QStringLiteral("Design- review-2 \u2014 ")))
        << "a meeting without a start date uses its creation day";
}

TEST(RecordingActions, SavingACopyReplacesAnOldFileAndSaysWhere)
{
    ActionsRig rig;
    const QString folder = rig.dir.filePath(QStringLiteral("Movies"));
    QDir().mkpath(folder);
    const QString destination = QDir(folder).filePath(QStringLiteral("copy.mov"));
    // 43 bytes against the movie's 17: a copy that wrote over the old file without shortening it
    // would leave a tail, and the comparison of the bytes would fail.
    ASSERT_TRUE(writeFile(destination, QByteArray("an older file that is longer than the movie")));
    rig.actions->saveCopy(QUrl::fromLocalFile(destination));
    // Checked without spinning, because the first report is posted before saveCopy returns.
    // value(0) gives an empty text if there is none, where an index would be out of range.
    EXPECT_EQ(rig.reports.value(0), QStringLiteral("0 Saving the video\u2026"));
    ASSERT_TRUE(spinUntil([&] { return rig.reports.size() == 2; }));
    // The report names the destination's folder, not the whole path.
    EXPECT_EQ(rig.reports[1], QStringLiteral("1 Saved to Movies"));
    EXPECT_EQ(readFile(destination), QByteArray("the movie's bytes"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"copy.mov"}) << "no temporary file is left";
}

TEST(RecordingActions, ACopyReportsItsEndAfterTheViewWentAway)
{
    ActionsRig rig;
    const QString destination = rig.dir.filePath(QStringLiteral("copy.mov"));
    rig.actions->saveCopy(QUrl::fromLocalFile(destination));
    // Destroyed before the final report has been collected, so finishing the copy must not depend
    // on this object. The status line belongs to the rig and is still there to receive the result.
    rig.actions.reset();
    ASSERT_TRUE(spinUntil([&] { return rig.reports.size() == 2; }));
    EXPECT_TRUE(rig.reports[1].startsWith(QStringLiteral("1 Saved to "))) << rig.reports[1].toStdString();
    EXPECT_EQ(readFile(destination), QByteArray("the movie's bytes"));
}

TEST(RecordingActions, AFailedCopyKeepsTheDestinationAndSaysWhy)
{
    ActionsRig rig;
    // The source missing.
    QFile::remove(QDir(rig.media).filePath(QStringLiteral("take.mov")));
    // The destination already has content, so the failure must leave it untouched rather than
    // emptied or removed.
    const QString destination = rig.dir.filePath(QStringLiteral("kept.mov"));
    ASSERT_TRUE(writeFile(destination, QByteArray("keep me")));
    rig.actions->saveCopy(QUrl::fromLocalFile(destination));
    ASSERT_TRUE(spinUntil([&] { return rig.reports.size() == 2; }));
    // The reason after the dash is left open, since its wording is not fixed here.
    EXPECT_TRUE(rig.reports[1].startsWith(QStringLiteral("2 Could not save the video \u2014 "))) << rig.reports[1].toStdString();
    EXPECT_EQ(readFile(destination), QByteArray("keep me"));
}

TEST(RecordingActions, VideoCopyRefusesTheMovieItselfAndAFolderItCannotWrite)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("take.mov"));
    ASSERT_TRUE(writeFile(movie, QByteArray("bytes")));
    ASSERT_EQ(::symlink(QFile::encodeName(movie).constData(), QFile::encodeName(dir.filePath(QStringLiteral("link.mov"))).constData()), 0);
    // The result is empty on success and holds the reason otherwise. The three destinations are
    // one file, spelled the same, with a "./" step and through a link, so comparing the path texts
    // would catch just the first. Opening any of them for writing would empty the source before it
    // was read.
    EXPECT_EQ(VideoCopy::copy(movie, movie), QStringLiteral("the destination is the video itself"));
    EXPECT_EQ(VideoCopy::copy(movie, dir.filePath(QStringLiteral("./take.mov"))), QStringLiteral("the destination is the video itself"));
    EXPECT_EQ(VideoCopy::copy(movie, dir.filePath(QStringLiteral("link.mov"))), QStringLiteral("the destination is the video itself"))
        << "through a link too: the movie is never emptied";
    EXPECT_EQ(readFile(movie), QByteArray("bytes"));

    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // Creating a file needs write permission on its folder, which is taken away here.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root is not held back by permission bits, so the copy would succeed and the check is left
    // out.
    if (::geteuid() != 0) {
        const std::optional<QString> failure = VideoCopy::copy(movie, QDir(locked).filePath(QStringLiteral("copy.mov")));
        EXPECT_TRUE(failure.has_value());
    }
    // Given back for the copy below, and so that the temporary folder can be removed with its
    // contents at the end.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // No value means that the copy succeeded.
    EXPECT_FALSE(VideoCopy::copy(movie, QDir(locked).filePath(QStringLiteral("copy.mov"))));
    EXPECT_EQ(readFile(QDir(locked).filePath(QStringLiteral("copy.mov"))), QByteArray("bytes"));
}

TEST(RecordingActions, DeletingAndShowingFollowTheMeeting)
{
    ActionsRig rig;
    EXPECT_TRUE(rig.actions->hasVideo());
    EXPECT_TRUE(rig.actions->canDeleteVideo());
    rig.actions->showInFiles();
    EXPECT_EQ(rig.files.shown, QStringList{QDir(rig.media).filePath(QStringLiteral("take.mov"))});
    rig.actions->deleteVideo();
    EXPECT_EQ(rig.deletions, 1);

    rig.capture.recordingNow = rig.meeting;
    EXPECT_FALSE(rig.actions->canDeleteVideo()) << "not while its take is being recorded";
    // Called although canDeleteVideo is false: deleteVideo has to refuse by itself, and the count
    // stays at 1.
    rig.actions->deleteVideo();
    EXPECT_EQ(rig.deletions, 1);

    rig.meeting->setVideoFilename(std::nullopt);
    EXPECT_FALSE(rig.actions->hasVideo());
    rig.actions->showInFiles();
    rig.actions->saveCopy(QUrl::fromLocalFile(rig.dir.filePath(QStringLiteral("x.mov"))));
    // The one entry comes from the call at the top of the test. saveCopy has not posted its
    // opening status either.
    EXPECT_EQ(rig.files.shown.size(), 1) << "without a video the file actions do nothing";
    EXPECT_TRUE(rig.reports.isEmpty());
    // The proposed folder does not depend on there being a video.
    EXPECT_EQ(rig.actions->downloadsFolder(), QUrl::fromLocalFile(rig.dir.filePath(QStringLiteral("Downloads"))));
}

// "Show in Files" where no file manager answers and nothing opens the folder: the user reads where the movie is,
// instead of nothing happening.
TEST(RecordingActions, ShowInFilesThatTheDesktopCannotDoSaysWhereTheMovieIs)
{
    const struct {
        FileManager::Shown answer;
        // Whether the user has to be told. Selecting the file and opening its folder both count as
        // done, so failed is the one answer that leads to a message.
        bool told;
    } cases[] = {{FileManager::Shown::selected, false}, {FileManager::Shown::folderOpened, false}, {FileManager::Shown::failed, true}};
    for (const auto& c : cases) {
        // A new rig for each case, so the lists of paths and reports start empty.
        ActionsRig rig;
        rig.files.answer = c.answer;
        rig.actions->showInFiles();
        ASSERT_EQ(rig.files.shown.size(), 1);
        if (!c.told) {
            EXPECT_TRUE(rig.reports.isEmpty());
            continue;
        }
        ASSERT_EQ(rig.reports.size(), 1);
        // Compares the whole message, kind and text. It names the file and the folder, written
        // with the platform's own separators.
        EXPECT_EQ(rig.status.status(), StatusMessage::error(QStringLiteral("Could not show “take.mov” in Files: no file manager answered. It is in %1.")
                                                               .arg(QDir::toNativeSeparators(rig.media))));
    }
}
