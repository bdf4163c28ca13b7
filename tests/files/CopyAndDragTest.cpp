/*
 * Checks how stored files, texts and links become something to drag or paste: files on disk under
 * a chosen name, the text form of a transcript, the mime data of a drag, and the clipboard's
 * contents. Tests that create drag files run in a fixture that first points XDG_RUNTIME_DIR at a
 * temporary folder, since the drag folder is found through that variable. Tests that write no drag
 * file do without the fixture. Most cases pair a good input with one that yields nothing, and the
 * failing clipboard cases also check that the earlier contents survive.
 */
#include "files/CopyAndDrag.h"
#include "library/SafeFileName.h"
#include "library/TranscriptLine.h"
#include "base/DateFormat.h"
#include "platform/Clipboard.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace CopyAndDrag;

namespace {
using TestFiles::write;

// Decodes the raw bytes as UTF-8, so comparing the result with "héllo" also checks the encoding
// that was written.
QString readText(const QString& path) { return QString::fromUtf8(TestFiles::read(path)); }

// Gives the permission bits without the file type, so a regular file's 0100600 reads as 0600. A
// path that cannot be examined gives 0, which fails the 0600 and 0700 comparisons instead of
// passing unnoticed.
mode_t modeOf(const QString& path)
{
    // The keyword struct is needed here, because the function stat hides the type of the same
    // name.
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Drags into a runtime folder of the test's own, so nothing lands in (or is left in) a shared folder.
class CopyAndDragFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        // qgetenv gives an empty array both for an unset variable and for one set to nothing. The
        // flag keeps the two apart, so TearDown can put back exactly what was there. Both reads
        // must come before the variable is replaced.
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    // Google Test builds a new fixture object for each test and destroys it after TearDown. Every
    // test therefore starts with an empty runtime folder, and the environment is restored before
    // the folder is deleted.
    QTemporaryDir runtime;

private:
    QByteArray m_saved;
    bool m_hadRuntime = false;
};
} // namespace

TEST_F(CopyAndDragFiles, NamedCopyAddsTheSourceExtensionAndGetsItsOwnFolder)
{
    QTemporaryDir dir;
    const QString source = write(dir.filePath(QStringLiteral("5F1D.pdf")), "pdf bytes");

    // The same source and title twice: both copies keep the plain name "Budget.pdf" because each
    // lands in a folder of its own, so neither needs a number added nor overwrites the other.
    const auto first = namedCopy(source, QStringLiteral("Budget"));
    const auto second = namedCopy(source, QStringLiteral("Budget"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("Budget.pdf"));
    EXPECT_NE(QFileInfo(*first).absolutePath(), QFileInfo(*second).absolutePath());
    EXPECT_EQ(QDir(QFileInfo(*first).absolutePath()).entryList(QDir::Files).size(), 1);
    // The slash at the end of the prefix matters: it proves the copy lies inside the drag folder
    // and not in a sibling whose name merely begins the same way.
    EXPECT_TRUE(QFileInfo(*first).absolutePath().startsWith(runtime.filePath(QStringLiteral("mivo-drag/"))));
    EXPECT_EQ(readText(*first), QStringLiteral("pdf bytes"));

    // A title that already has an extension keeps it, even though the source is a .pdf.
    const auto ownExtension = namedCopy(source, QStringLiteral("Budget.xlsx"));
    ASSERT_TRUE(ownExtension);
    EXPECT_EQ(QFileInfo(*ownExtension).fileName(), QStringLiteral("Budget.xlsx"));
    // Each slash turns into a dash, so three slashes still make a usable name. The title of two
    // spaces below leaves nothing to use and gets the fallback name instead.
    const auto blank = namedCopy(source, QStringLiteral("///"));
    ASSERT_TRUE(blank);
    EXPECT_EQ(QFileInfo(*blank).fileName(), QStringLiteral("---.pdf"));
    const auto spaces = namedCopy(source, QStringLiteral("  "));
    ASSERT_TRUE(spaces);
    EXPECT_EQ(QFileInfo(*spaces).fileName(), QStringLiteral("Mivo.pdf"));

    EXPECT_FALSE(namedCopy(dir.filePath(QStringLiteral("missing.pdf")), QStringLiteral("x")));
}

TEST_F(CopyAndDragFiles, SameVolumeLinksOtherVolumeCopies)
{
    // This folder and the fixture's runtime folder are both made under QDir::tempPath(), which
    // puts the source and the drag folder on one volume, as a hard link requires.
    QTemporaryDir local(QDir::tempPath() + QStringLiteral("/mivo-src-XXXXXX"));
    const QString source = write(local.filePath(QStringLiteral("a.png")), "png");
    const auto linked = namedCopy(source, QStringLiteral("Shot"));
    ASSERT_TRUE(linked);
    struct stat s{}, t{};
    ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &s), 0);
    ASSERT_EQ(::stat(QFile::encodeName(*linked).constData(), &t), 0);
    EXPECT_EQ(s.st_ino, t.st_ino) << "a hard link within one volume";

    struct stat shm{}, tmp{};
    // The second half needs a source on another device than the temporary folder. Where /dev/shm
    // is absent or shares its device number, a link would succeed and the copying path would not
    // be reached.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(QDir::tempPath()).constData(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second volume next to the temporary folder";
    auto other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/mivo-src-XXXXXX"));
    if (!other->isValid())
        GTEST_SKIP() << "/dev/shm is not writable";
    const QString far = write(other->filePath(QStringLiteral("b.png")), "far");
    const auto copied = namedCopy(far, QStringLiteral("Shot"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(readText(*copied), QStringLiteral("far"));
    // The mode is checked on the copy alone: a hard link shares its source's inode and therefore
    // its mode, while a copy has a mode of its own.
    EXPECT_EQ(modeOf(*copied), 0600u) << "a copy is readable by the user alone";
}

TEST_F(CopyAndDragFiles, TextFileAlwaysEndsInTxt)
{
    const auto plain = textFile(QStringLiteral("héllo"), QStringLiteral("Notes"));
    // Unlike namedCopy, textFile adds its extension even when the title seems to have one, so
    // "notes.txt" becomes "notes.txt.txt".
    const auto doubled = textFile(QStringLiteral("x"), QStringLiteral("notes.txt"));
    const auto blank = textFile(QStringLiteral("x"), QStringLiteral(" "));
    ASSERT_TRUE(plain && doubled && blank);
    EXPECT_EQ(QFileInfo(*plain).fileName(), QStringLiteral("Notes.txt"));
    EXPECT_EQ(QFileInfo(*doubled).fileName(), QStringLiteral("notes.txt.txt"));
    EXPECT_EQ(QFileInfo(*blank).fileName(), QStringLiteral("Mivo.txt"));
    EXPECT_EQ(readText(*plain), QStringLiteral("héllo"));
}

TEST_F(CopyAndDragFiles, ALongTitleIsCutToAFileNameTheDiskTakes)
{
    // 200 two-byte letters and an emoji at the cut: the name stays whole characters and under 255 bytes with ".txt".
    const QString title = QString(200, QChar(0x00E9)) + QStringLiteral("😀 — Transcript");
    // The 200 letters alone take 400 bytes in UTF-8, so the title has to be cut. With 4 bytes for
    // ".txt", 251 remain, room for at most 125 whole letters: 250 + 4 = 254 bytes.
    const auto file = textFile(QStringLiteral("x"), title);
    ASSERT_TRUE(file);
    const QString name = QFileInfo(*file).fileName();
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".txt")));
    // U+FFFD is what a decoder puts in place of a broken sequence, so finding it would mean the
    // cut went through the middle of a character.
    EXPECT_FALSE(name.contains(QChar(0xFFFD)));
    EXPECT_EQ(readText(*file), QStringLiteral("x"));
    EXPECT_TRUE(SafeFileName::isSafe(name));
    // 256 one-byte letters are one over the 255-byte limit; the next name is short enough but
    // holds a control character.
    EXPECT_FALSE(SafeFileName::isSafe(QString(256, QLatin1Char('a'))));
    EXPECT_FALSE(SafeFileName::isSafe(QStringLiteral("a\x01b")));
}

TEST_F(CopyAndDragFiles, OnlyTheUserReadsWhatADragWrites)
{
    QTemporaryDir library;
    const QString stored = write(library.filePath(QStringLiteral("5F1D.txt")), "transcript");
    const auto text = textFile(QStringLiteral("secret words"), QStringLiteral("Transcript"));
    const auto linked = namedCopy(stored, QStringLiteral("Call"));
    ASSERT_TRUE(text && linked);
    const QString root = runtime.filePath(QStringLiteral("mivo-drag"));
    EXPECT_EQ(dragRoot(), root);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(QFileInfo(*text).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(QFileInfo(*linked).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(*text), 0600u);

    // A root left open by an older version is closed again.
    ::chmod(QFile::encodeName(root).constData(), 0755);
    // Any later write goes through the root again and resets its mode, here from 0755 to 0700.
    ASSERT_TRUE(textFile(QStringLiteral("x"), QStringLiteral("Again")));
    EXPECT_EQ(modeOf(root), 0700u);

    // Without a runtime folder: a folder of this user's own in the temporary folder, never a shared one.
    qunsetenv("XDG_RUNTIME_DIR");
    // dragRoot() follows the environment at the time of the call, so unsetting the variable in
    // mid-test is enough. The effective user id in the name keeps users of one temporary folder
    // apart. TearDown restores the variable.
    EXPECT_EQ(dragRoot(), QDir(QDir::tempPath()).filePath(QStringLiteral("mivo-drag-%1").arg(::geteuid())));
}

TEST(CopyAndDrag, TranscriptText)
{
    // Each line is its time in seconds, whether it is the user's side, the words, and a speaker's
    // name that may be empty. Fractions of a second are dropped (0.9 is 0:00) and minutes do not
    // roll over into hours: 3725 = 62 × 60 + 5 gives 62:05. Lines keep the order given, so 1:15
    // follows 62:05.
    const std::vector<Line> lines{
        {0.9, true, QStringLiteral("Hello there"), {}},
        {3725.4, false, QStringLiteral("Hi,, , all,"), {}},
        {70, false, QStringLiteral(" ... "), {}}, // no letter or digit: left out
        {75, true, QStringLiteral("Named"), QStringLiteral("Ada")},
    };
    EXPECT_EQ(text(lines, std::nullopt),
              QStringLiteral("[0:00] You: Hello there\n[62:05] Them: Hi, all\n[1:15] Ada: Named"));
    // The caller's name replaces "Them" and nothing else: "You" stays, and Ada's own name wins
    // even though her line is on the user's side.
    EXPECT_EQ(text(lines, QStringLiteral("Grace")),
              QStringLiteral("[0:00] You: Hello there\n[62:05] Grace: Hi, all\n[1:15] Ada: Named"));
    EXPECT_EQ(text(std::vector<Line>{}, std::nullopt), QString());
    EXPECT_EQ(text(std::vector<Line>{{1, true, QStringLiteral(",,"), {}}}, std::nullopt), QString());
    // The overload for one line answers nullopt when there is nothing to say, where the overload
    // for a list answers an empty string.
    EXPECT_EQ(text(lines[2], std::nullopt), std::nullopt);
    EXPECT_EQ(text(lines[1], std::nullopt), QStringLiteral("[62:05] Them: Hi, all"));
}

// The library's lines as copying reads them: the user's side, the other side named by the caller, a line's own
// speaker first; a line with nothing to say is left out, and lines with nothing at all leave the clipboard alone.
TEST(CopyAndDrag, TheLibrarysTranscriptLinesAreCopiedAsText)
{
    MemoryClipboard clipboard;
    clipboard.setText(QStringLiteral("before"));
    EXPECT_FALSE(copyTranscript(CopyAndDrag::lines({TranscriptLine{{}, TranscriptLine::Speaker::me, 0.9, QStringLiteral(" , ")}}),
                                QStringLiteral("Priya"), clipboard));
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));

    TranscriptLine named{{}, TranscriptLine::Speaker::them, 3725.4, QStringLiteral("Let's ship it")};
    named.who = QStringLiteral("Maren");
    // The line at 12 seconds has no letter or digit and drops out. The one at 65.2 becomes 1:05
    // under the caller's name, while the last keeps the name set in its who field.
    const std::vector<TranscriptLine> transcript{TranscriptLine{{}, TranscriptLine::Speaker::me, 0.9, QStringLiteral("Hello")},
                                                 TranscriptLine{{}, TranscriptLine::Speaker::them, 12.0, QStringLiteral("...")},
                                                 TranscriptLine{{}, TranscriptLine::Speaker::them, 65.2, QStringLiteral("Hi there")},
                                                 named};
    EXPECT_TRUE(copyTranscript(CopyAndDrag::lines(transcript), QStringLiteral("Priya"), clipboard));
    EXPECT_EQ(clipboard.text(), QStringLiteral("[0:00] You: Hello\n[1:05] Priya: Hi there\n[62:05] Maren: Let's ship it"));
}

TEST_F(CopyAndDragFiles, DragNamesOfCapturedFiles)
{
    // Dates are written by locale; fixing it makes "14 Mar" come out the same on any machine.
    DateFormat::setLocaleForTesting("en_GB");
    const QDateTime march14(QDate(2026, 3, 14), QTime(15, 0));
    EXPECT_EQ(titled(QStringLiteral("Design review"), march14), QStringLiteral("Design review — 14 Mar"));
    EXPECT_EQ(titled(QStringLiteral("Q3: plan"), march14), QStringLiteral("Q3- plan — 14 Mar"));
    EXPECT_EQ(dragName({QStringLiteral("Screenshot.png"), march14, QStringLiteral("Design review")}),
              QStringLiteral("Design review — 14 Mar"));
    // Both a date and a meeting title are needed for the longer name. This file lacks the date and
    // the next lacks the title, so each keeps its own name.
    EXPECT_EQ(dragName({QStringLiteral("Budget.pdf"), std::nullopt, QStringLiteral("Design review")}),
              QStringLiteral("Budget.pdf"));
    EXPECT_EQ(dragName({QStringLiteral("Loose.png"), march14, std::nullopt}), QStringLiteral("Loose.png"));

    QTemporaryDir dir;
    const QString stored = write(dir.filePath(QStringLiteral("0A1B.png")), "png");
    // The whole path at once: the drag name is built from the title and date, then the stored
    // file's .png is added to it. The test takes ownership of the returned data.
    std::unique_ptr<QMimeData> data(dragFile(stored, {QStringLiteral("Screenshot"), march14, QStringLiteral("Design review")}));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(QFileInfo(data->urls().first().toLocalFile()).fileName(), QStringLiteral("Design review — 14 Mar.png"));
    DateFormat::setLocaleForTesting("");
}

TEST(CopyAndDrag, DragItemsForLinksAndMissingFiles)
{
    std::unique_ptr<QMimeData> link(dragLink(QStringLiteral("https://example.com/doc")));
    ASSERT_EQ(link->urls().size(), 1);
    EXPECT_EQ(link->urls().first(), QUrl(QStringLiteral("https://example.com/doc")));
    // Bad input still yields a mime data object, just one without addresses, so a caller can look
    // at urls() without a null check. The same holds for a missing path and a path to no file.
    std::unique_ptr<QMimeData> bad(dragLink(QStringLiteral("not a link")));
    EXPECT_TRUE(bad->urls().isEmpty());
    std::unique_ptr<QMimeData> none(dragFile(std::nullopt, {QStringLiteral("x"), {}, {}}));
    EXPECT_TRUE(none->urls().isEmpty());
    std::unique_ptr<QMimeData> gone(dragFile(QStringLiteral("/nonexistent/file.png"), {QStringLiteral("x"), {}, {}}));
    EXPECT_TRUE(gone->urls().isEmpty());
}

TEST(CopyAndDrag, PicturesAndTranscriptsOnTheClipboard)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));

    MemoryClipboard clipboard;
    clipboard.setText(QStringLiteral("before"));
    EXPECT_FALSE(copyImage(dir.filePath(QStringLiteral("missing.png")), clipboard));
    // This file exists but does not decode as a picture, a different failure from the missing file
    // above. Neither may touch the text already on the clipboard.
    EXPECT_FALSE(copyImage(write(dir.filePath(QStringLiteral("junk.png")), "not a picture"), clipboard));
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));

    ASSERT_TRUE(copyImage(picture, clipboard));
    const auto items = clipboard.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, QStringLiteral("image/png"));
    // The PNG bytes are decoded again and compared by size, so the test does not depend on how the
    // encoder packs them.
    EXPECT_EQ(QImage::fromData(items[0].second).size(), QSize(4, 3));
    EXPECT_EQ(items[1].first, QStringLiteral("text/uri-list"));
    // A prefix is compared because the text/uri-list format ends each address with a line break.
    EXPECT_TRUE(items[1].second.startsWith(QUrl::fromLocalFile(picture).toEncoded()));

    EXPECT_FALSE(copyTranscript({{1, true, QStringLiteral(" , "), {}}}, std::nullopt, clipboard));
    EXPECT_EQ(clipboard.items().size(), 2u) << "nothing to copy leaves the clipboard alone";
    EXPECT_TRUE(copyTranscript({{1, true, QStringLiteral("Hi"), {}}}, std::nullopt, clipboard));
    EXPECT_EQ(clipboard.text(), QStringLiteral("[0:01] You: Hi"));
}
