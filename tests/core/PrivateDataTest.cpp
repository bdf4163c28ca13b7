// Mivo's own data is the user's alone: every place it writes meetings, transcripts, names and recordings makes
// its folders 0700 and its files 0600, and a library an earlier version left readable by others is narrowed when
// it opens.
#include "base/PrivateFiles.h"
#include "files/CopyAndDrag.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "library/TranscriptLine.h"
#include "platform/UserDefaults.h"
#include "search/SearchModelStore.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// `lstat` reports on a link itself, not on what it points to. The mask keeps the set-id and sticky
// bits, so a stray one makes the comparison fail as well. A path that can't be read gives 0, which
// equals none of the modes expected here.
mode_t ownModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Makes the missing parent folders too. The mode is set with `chmod` after writing, because the
// mode a file is created with is cut down by the umask and this one has to be exact. A failed
// assertion ends only this function; the calling test goes on.
void writeFile(const QString& path, mode_t mode, const QByteArray& bytes = "bytes")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Autosave is off, so the tests call `save()` themselves where they need the store written.
MeetingStore::Options libraryIn(const QString& folder)
{
    MeetingStore::Options o;
    o.supportFolder = folder;
    o.autosave = false;
    return o;
}

// The process's umask as a user's session has it: others may read what is made without a rule.
struct UsualUmask {
    // With 022 a file created as 0666 comes out as 0644 and a folder created as 0777 as 0755, so a
    // place that sets no mode of its own fails the 0600 and 0700 checks. Under a stricter umask it
    // could pass by luck. The umask belongs to the whole process, so the destructor puts the old
    // one back for later tests.
    UsualUmask() : saved(::umask(022)) {}
    ~UsualUmask() { ::umask(saved); }
    mode_t saved;
};

} // namespace

TEST(PrivateData, EveryPlaceMivoWritesItsOwnDataIsTheUsersAlone)
{
    // Declared first, so that it is in force before the store makes anything and is lifted only
    // after the store is gone.
    UsualUmask umask;
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("Mivo"));
    const QString chosen = dir.filePath(QStringLiteral("chosen/deck.pdf"));
    // Lies outside the library and is readable by others on purpose: the library's copies have to
    // be narrowed while this file keeps 0644, which is checked at the end.
    writeFile(chosen, 0644, "%PDF-1.4");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Moves the runtime directory into the temporary one for this test. The environment is shared
    // by the whole process, so the value read before is put back at the end.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    ASSERT_TRUE(PrivateFiles::makeFolder(dir.filePath(QStringLiteral("runtime"))));

    MeetingStore store(libraryIn(library));
    ASSERT_TRUE(store.opened());
    Meeting* meeting = store.adHocMeeting(QStringLiteral("Roadmap sync"));
    // Saved before the places are looked at, and the store stays open through the loop: SQLite
    // keeps the `-wal` and `-shm` files beside a database in use and normally removes them when
    // the last connection closes.
    ASSERT_TRUE(store.save());

    struct Place {
        const char* what;
        // Makes the place the way Mivo does and gives the paths to look at.
        std::function<QStringList()> make;
    };
    // The functions run one after another in the loop below, against the same store and meeting.
    // One that fails returns a text such as "(not added)" in place of a path; no such file exists,
    // so the existence check stops the test and prints that text.
    const std::vector<Place> places = {
        {"the library's folders, its store and the store's journal",
         [&] {
             return QStringList{library, store.mediaDirectory(), library + QStringLiteral("/Mivo-v2.store"), library + QStringLiteral("/Mivo-v2.store-wal"),
                                library + QStringLiteral("/Mivo-v2.store-shm")};
         }},
        {"a file added to a meeting (the chosen one is left as it was)",
         [&] {
             // `location()` is relative to the media folder, so the folder is put in front to get
             // a path that can be checked.
             Resource* r = store.addFile(QUrl::fromLocalFile(chosen), meeting);
             return r ? QStringList{store.mediaDirectory() + QLatin1Char('/') + r->location()} : QStringList{QStringLiteral("(not added)")};
         }},
        {"a file pinned to every meeting, in the folder the first pin makes",
         [&] {
             const auto pin = store.makePin(QUrl::fromLocalFile(chosen), std::nullopt);
             return pin ? QStringList{library + QStringLiteral("/Pinned"), library + QStringLiteral("/Pinned/") + pin->location}
                        : QStringList{QStringLiteral("(not pinned)")};
         }},
        {"a screenshot",
         [&] {
             QImage picture(8, 8, QImage::Format_ARGB32);
             picture.fill(Qt::red);
             Resource* r = store.addScreenshot(picture, meeting);
             return r ? QStringList{store.mediaDirectory() + QLatin1Char('/') + r->location()} : QStringList{QStringLiteral("(not saved)")};
         }},
        {"a file set aside while its removal can be undone",
         [&] {
             // A new resource is added just for this, because `hold` takes its file out of the
             // media folder; the file is then looked for under the same name in the held folder.
             Resource* r = store.addFile(QUrl::fromLocalFile(chosen), meeting);
             if (!r || !store.hold(r->location(), false))
                 return QStringList{QStringLiteral("(not held)")};
             return QStringList{store.heldDirectory(), store.heldDirectory() + QLatin1Char('/') + r->location()};
         }},
        {"a transcript",
         [&] {
             TranscriptLine line;
             line.text = QStringLiteral("We agreed on the roadmap.");
             const QString path = store.mediaDirectory() + QStringLiteral("/transcript.json");
             return TranscriptFile::write(path, {line}).written ? QStringList{path} : QStringList{QStringLiteral("(not written)")};
         }},
        {"the settings, new and left readable by an earlier version",
         [&] {
             // `fresh` doesn't exist before its value is set, while `old` is there with 0644. Both
             // have to end at 0600, so the mode must be set on an existing file as well as on a
             // new one.
             const QString fresh = dir.filePath(QStringLiteral("config/fresh.conf"));
             const QString old = dir.filePath(QStringLiteral("config/old.conf"));
             QDir().mkpath(dir.filePath(QStringLiteral("config")));
             writeFile(old, 0644, "[General]\nmivo.seen=true\n");
             FileUserDefaults(fresh).setValue(QStringLiteral("account"), QStringLiteral("ada@example.com"));
             FileUserDefaults(old).setValue(QStringLiteral("account"), QStringLiteral("ada@example.com"));
             return QStringList{fresh, old};
         }},
        {"the search folders",
         [&] {
             const QString search = dir.filePath(QStringLiteral("cache/app/Search"));
             // None of these folders exists beforehand. The two parents are checked too, so
             // narrowing only the last folder is not enough.
             SearchModelStore::makePrivate(search);
             return QStringList{dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("cache/app")), search,
                                search + QStringLiteral("/CACHEDIR.TAG")};
         }},
        {"a drag copy (of a library file: a link shares its mode) and its folders",
         [&] {
             // The source is a library file, already 0600. A hard link is the same file under
             // another name and has no mode of its own, so a link to the 0644 file could not be
             // private without changing the user's file.
             Resource* r = store.addFile(QUrl::fromLocalFile(chosen), meeting);
             if (!r)
                 return QStringList{QStringLiteral("(not added)")};
             const auto copy = CopyAndDrag::namedCopy(store.mediaDirectory() + QLatin1Char('/') + r->location(), QStringLiteral("Deck"));
             const auto text = CopyAndDrag::textFile(QStringLiteral("[0:01] You: hello"), QStringLiteral("Transcript"));
             if (!copy || !text)
                 return QStringList{QStringLiteral("(not copied)")};
             return QStringList{CopyAndDrag::dragRoot(), QFileInfo(*text).absolutePath(), *copy, *text};
         }},
    };
    for (const Place& place : places) {
        for (const QString& path : place.make()) {
            // `exists()` is asserted first, so a missing path is reported as missing and not as a
            // wrong mode. Folders need the execute bit to be entered, hence 0700 against 0600 for
            // files.
            const QFileInfo info(path);
            ASSERT_TRUE(info.exists()) << place.what << ": " << path.toStdString();
            EXPECT_EQ(ownModeOf(path), info.isDir() ? 0700u : 0600u) << place.what << ": " << path.toStdString();
        }
    }
    EXPECT_EQ(ownModeOf(chosen), 0644u) << "the chosen file is the user's own, not the library's";
    qputenv("XDG_RUNTIME_DIR", runtime);
}

// A library folder made by an earlier version with the usual modes is the user's alone as soon as it opens; what
// is inside is narrowed beside the launch, links and what they point to left alone.
TEST(PrivateData, ALibraryAnEarlierVersionLeftReadableIsNarrowedWhenItOpens)
{
    UsualUmask umask;
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("Mivo"));
    {
        // The inner scope closes this first store before any mode is changed, so the store opened
        // later finds a finished library on disk.
        MeetingStore first(libraryIn(library));
        first.adHocMeeting(QStringLiteral("Pitch rehearsal"));
        ASSERT_TRUE(first.save());
    }
    const QStringList folders = {library, library + QStringLiteral("/Media"), library + QStringLiteral("/Pinned"),
                                 library + QStringLiteral("/Held"), library + QStringLiteral("/Media/Old pages")};
    const QString storeFile = library + QStringLiteral("/Mivo-v2.store");
    const QStringList written = {library + QStringLiteral("/Media/take.mov"), library + QStringLiteral("/Media/Old pages/page.png"),
                                 library + QStringLiteral("/Pinned/brief.pdf"), library + QStringLiteral("/Held/notes.txt"),
                                 library + QStringLiteral("/Models/summary-pins.json")};
    const QStringList files = written + QStringList{storeFile};
    for (const QString& f : written)
        writeFile(f, 0644);
    // The store as the earlier version left it: the same file, readable by others, as its folders.
    ASSERT_EQ(::chmod(QFile::encodeName(storeFile).constData(), 0644), 0);
    // The modes are set after the files are written. The first store has already made its folders
    // private, and `mkpath` leaves an existing folder's mode alone, so only `chmod` brings back
    // the 0755 of an earlier version.
    for (const QString& f : folders + QStringList{library + QStringLiteral("/Models")}) {
        QDir().mkpath(f);
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0755), 0);
    }
    const QString outside = dir.filePath(QStringLiteral("shared.pdf"));
    writeFile(outside, 0644);
    // `chmod` on a link changes the file it points to. Narrowing that treated `link.pdf` like its
    // neighbours would turn `shared.pdf` into 0600, which the last check would catch.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(library + QStringLiteral("/Media/link.pdf")).constData()), 0);

    // The library folder and the store file are checked right after the constructor, without
    // waiting: these two have to be narrowed by the time it returns. The rest may follow later and
    // is waited for below.
    MeetingStore store(libraryIn(library));
    EXPECT_EQ(ownModeOf(library), 0700u) << "the folder is narrowed before anything is read from it";
    EXPECT_EQ(ownModeOf(storeFile), 0600u) << "so is the store, before SQLite opens it";
    ASSERT_TRUE(store.opened()) << "the narrowed store still opens";
    const auto narrowed = [&] {
        for (const QString& f : folders + QStringList{library + QStringLiteral("/Models")})
            if (ownModeOf(f) != 0700u)
                return false;
        for (const QString& f : files)
            if (ownModeOf(f) != 0600u)
                return false;
        return true;
    };
    EXPECT_TRUE(spinUntil(narrowed, 10'000));
    // `narrowed` only says yes or no, so the modes are checked again one by one to name the path
    // that is still wrong if the wait ran out.
    for (const QString& f : folders)
        EXPECT_EQ(ownModeOf(f), 0700u) << f.toStdString();
    for (const QString& f : files)
        EXPECT_EQ(ownModeOf(f), 0600u) << f.toStdString();
    EXPECT_EQ(ownModeOf(outside), 0644u) << "a link's target is not the library's";
}
