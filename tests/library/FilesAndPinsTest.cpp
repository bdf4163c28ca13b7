// Files, links, screenshots, disposal to the Trash, and pins.
#include "LibraryFixture.h"

#include "base/DateFormat.h"
#include "base/TimeSource.h"
#include "platform/LibrarySystemLog.h"

#include <QDir>
#include <QRegularExpression>

using Files = LibraryFixture;

namespace {
// Sorted by name, so that the whole content of the folder can be compared with one list.
QStringList trashNames(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
} // namespace

TEST_F(Files, AddingAFileCopiesItUnderANewNameWithTheNextOrder)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    // The shown name stays as chosen, while the copy in the media folder gets a fresh name that
    // keeps just the last extension, in its own letter case.
    Resource* first = store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("Deck.Final.PDF"), "12345")), m);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->order(), 0);
    EXPECT_EQ(first->kindRaw(), QStringLiteral("document"));
    EXPECT_EQ(first->name(), QStringLiteral("Deck.Final.PDF"));
    EXPECT_EQ(first->byteCount(), 5);
    // The 36 characters are a UUID in capitals with its four hyphens. The pattern also rules out
    // the braces that QUuid::toString() puts round it by default.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.PDF$")).match(first->location()).hasMatch()) << qPrintable(first->location());
    EXPECT_TRUE(QFile::exists(store->mediaDirectory() + QLatin1Char('/') + first->location()));
    EXPECT_EQ(store->fileURL(first), QUrl::fromLocalFile(store->mediaDirectory() + QLatin1Char('/') + first->location()));

    // A file without an extension is stored with a bare dot at the end, so code that builds or
    // splits stored names has to allow for that.
    Resource* bare = store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("Makefile"))), m);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->location().endsWith(QLatin1Char('.')));
    EXPECT_EQ(bare->name(), QStringLiteral("Makefile"));
    EXPECT_EQ(bare->order(), 1);

    // The next order is the highest one plus one, not the number of resources: with orders 4 and 1
    // the link gets 5, where counting would give 2.
    first->setOrder(4);
    EXPECT_EQ(store->addLink(QUrl(QStringLiteral("https://a.com")), std::nullopt, m)->order(), 5);
    EXPECT_EQ(store->addLink(QUrl(QStringLiteral("https://b.com")), std::nullopt, m)->order(), 6);

    // A pinned copy does not push the meeting's own resources along: the first of them still gets
    // order 0.
    Meeting* pinnedOnly = meeting(QStringLiteral("event:2"));
    store->applyPins({PinnedResource{QStringLiteral("P"), QStringLiteral("link"), QStringLiteral("L"), QStringLiteral("https://p"), 0}}, pinnedOnly);
    EXPECT_EQ(store->addLink(QUrl(QStringLiteral("https://c.com")), std::nullopt, pinnedOnly)->order(), 0);

    // A failed copy returns null, writes a log line and leaves no row behind: the four resources
    // are the two files and two links added above.
    EXPECT_EQ(store->addFile(QUrl::fromLocalFile(scratch(QStringLiteral("missing.txt"))), m), nullptr);
    EXPECT_TRUE(LibrarySystemLog::lastWrittenForTesting().startsWith(QStringLiteral("Mivo: could not copy missing.txt — ")));
    EXPECT_EQ(m->resources().size(), 4u);
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(Files, LinkNames)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    // The given name is trimmed. If nothing is left the host stands in, and for an address without
    // a host, such as mailto:, the whole address does.
    EXPECT_EQ(store->addLink(QUrl(QStringLiteral("https://docs.example.com/x")), QStringLiteral(" \t Agenda \t"), m)->name(), QStringLiteral("Agenda"));
    EXPECT_EQ(store->addLink(QUrl(QStringLiteral("https://docs.example.com/x")), QStringLiteral("   "), m)->name(), QStringLiteral("docs.example.com"));
    Resource* hostless = store->addLink(QUrl(QStringLiteral("mailto:ann@x.com")), std::nullopt, m);
    EXPECT_EQ(hostless->name(), QStringLiteral("mailto:ann@x.com"));
    EXPECT_EQ(hostless->kindRaw(), QStringLiteral("link"));
    EXPECT_EQ(hostless->byteCount(), 0);
    EXPECT_EQ(store->fileURL(hostless), QUrl(QStringLiteral("mailto:ann@x.com")));
    // A space in the host and a broken percent code make this text no valid address. The caller
    // gets no value then, not an invalid QUrl.
    hostless->setLocation(QStringLiteral("http://exa mple.com/%zz"));
    EXPECT_FALSE(store->fileURL(hostless));
}

TEST_F(Files, ScreenshotsAreNamedByTheirCaptureTime)
{
    ScopedVirtualTime time;
    DateFormat::setLocaleForTesting("en_GB");
    // The clock stands still, so both shots fall into the same second and would claim the same
    // file name.
    time.clock.setNow(QDateTime(QDate(2026, 3, 7), QTime(9, 4, 5)));
    Meeting* m = meeting(QStringLiteral("event:1"));
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    Resource* shot = store->addScreenshot(picture, m);
    Resource* again = store->addScreenshot(picture, m);
    ASSERT_TRUE(shot && again);
    // The file name has a fixed form with dots in the time, which keeps colons out of it; the
    // shown name below is written for the locale instead.
    EXPECT_EQ(shot->location(), QStringLiteral("Screenshot 2026-03-07 09.04.05.png"));
    EXPECT_EQ(again->location(), QStringLiteral("Screenshot 2026-03-07 09.04.05 2.png")); // same second, own file
    EXPECT_TRUE(shot->name().startsWith(QStringLiteral("Screenshot · 7 Mar, 9:04"))) << qPrintable(shot->name());
    EXPECT_TRUE(shot->name().endsWith(QStringLiteral(".png")));
    EXPECT_EQ(shot->kindRaw(), QStringLiteral("image"));
    EXPECT_EQ(shot->capturedAt(), time.clock.now());
    EXPECT_EQ(shot->byteCount(), QFileInfo(store->mediaDirectory() + QStringLiteral("/") + shot->location()).size());
    // A null picture gives no resource, and the count of three below confirms that no row was left
    // for it.
    EXPECT_EQ(store->addScreenshot(QImage(), m), nullptr);
    // Moving the clock gives the next shot a newer capture time, which puts it first in
    // screenshots(). The link added after it is not counted there.
    time.clock.advance(5000);
    Resource* later = store->addScreenshot(picture, m);
    store->addLink(QUrl(QStringLiteral("https://x.com")), std::nullopt, m);
    EXPECT_EQ(store->screenshots().front(), later);
    EXPECT_EQ(store->screenshots().size(), 3u);
    DateFormat::setLocaleForTesting(nullptr);
}

TEST_F(Files, DeletingAMeetingSendsItsFilesToTheTrashUnderReadableNames)
{
    // The leading space is trimmed and the colon and the slash each become a hyphen, so the files
    // appear in the Trash under "Q3- plan-review".
    Meeting* m = meeting(QStringLiteral("event:1"), QStringLiteral(" Q3: plan/review"));
    writeMedia(QStringLiteral("MOVIE.mov"), QByteArray(100, 'v'));
    writeMedia(QStringLiteral("T.json"), QByteArray(10, 't'));
    m->setVideoFilename(QStringLiteral("MOVIE.mov"));
    m->setAudioFilename(QStringLiteral("gone.m4a")); // missing: counts 0, passed over
    m->setTranscriptFilename(QStringLiteral("T.json"));
    Resource* file = store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("notes.txt"), "abc")), m);
    store->addLink(QUrl(QStringLiteral("https://x.com")), std::nullopt, m);
    ASSERT_TRUE(QDir().mkpath(store->pinnedDirectory())); // as an earlier pin made it
    QFile pinned(store->pinnedDirectory() + QStringLiteral("/PIN.pdf"));
    ASSERT_TRUE(pinned.open(QIODevice::WriteOnly));
    pinned.write("pin");
    pinned.close();
    store->applyPins({PinnedResource{QStringLiteral("P"), QStringLiteral("document"), QStringLiteral("Deck.pdf"), QStringLiteral("PIN.pdf"), 3}}, m);
    // Kept now for the check at the end, because the deletion also takes the resource's row away.
    const QString fileLocation = file->location();

    // With true just the recording counts: 100 bytes of video and 0 for the missing audio. With
    // false the transcript's 10 and the 3 of notes.txt are added, which makes 113; the pinned
    // file's 3 would have made it 116.
    EXPECT_EQ(store->bytes(m, true), 100);
    EXPECT_EQ(store->bytes(m, false), 113); // never links or pinned copies

    // A file of the same readable name is already in the Trash.
    const QString trashFolder = scratch(QStringLiteral("FakeTrash"));
    QDir().mkpath(trashFolder);
    QFile taken(trashFolder + QStringLiteral("/Q3- plan-review · video.mov"));
    taken.open(QIODevice::WriteOnly);
    taken.close();

    // The result is the number of bytes let go, so it has to agree with what bytes(m, false) gave
    // before.
    EXPECT_EQ(store->deleteMeeting(m, true), 113);
    // The movie finds its name taken and gets " 2" before the extension, and the file already
    // there is left alone. Recordings are named by the meeting's title and their part, while an
    // added file goes under its own name.
    EXPECT_EQ(trashNames(trashFolder), (QStringList{QStringLiteral("Q3- plan-review · transcript.json"),
                                                    QStringLiteral("Q3- plan-review · video 2.mov"),
                                                    QStringLiteral("Q3- plan-review · video.mov"), QStringLiteral("notes.txt")}));
    EXPECT_FALSE(QFile::exists(store->mediaDirectory() + QLatin1Char('/') + fileLocation));
    EXPECT_TRUE(QFile::exists(pinned.fileName())); // the Pinned folder is never touched
    // The pointer can still be asked after the deletion, although fetch() no longer finds the row.
    EXPECT_TRUE(m->isDeleted());
    EXPECT_TRUE(store->allResources().empty());
    EXPECT_EQ(store->fetch(QStringLiteral("event:1")), nullptr);
}

TEST_F(Files, ATrashThatRefusesMeansTheFileIsDeleted)
{
    // A refusal must not leave the file behind: it is deleted outright, and its four bytes still
    // count as let go.
    trash->refuse = true;
    writeMedia(QStringLiteral("A.mov"), "1234");
    EXPECT_EQ(store->discard(QStringLiteral("A.mov"), true, QStringLiteral("x · video")), 4);
    EXPECT_FALSE(QFile::exists(store->mediaDirectory() + QStringLiteral("/A.mov")));
    // A missing file, no name and an empty name each give 0 and are not treated as failures.
    EXPECT_EQ(store->discard(QStringLiteral("missing"), true, QStringLiteral("x")), 0);
    EXPECT_EQ(store->discard(std::nullopt, true, QStringLiteral("x")), 0);
    EXPECT_EQ(store->discard(QString(), false, QStringLiteral("x")), 0);
}

TEST_F(Files, NamesThatLeaveTheMediaFolderAreRefused)
{
    // A file beside the media folder that a crafted name would reach.
    QFile outside(support() + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("keep");
    outside.close();
    // The names climb out directly or by way of a subfolder, or mean a folder itself. The false
    // asks for deletion without the Trash, so a name that got through would destroy the file
    // checked below.
    for (const char* name : {"../precious.txt", "..", ".", "a/../../precious.txt"})
        EXPECT_EQ(store->discard(QString::fromUtf8(name), false, QStringLiteral("x")), 0) << name;
    EXPECT_TRUE(outside.exists());
    // The length of 3 keeps the zero byte in the text. Without it fromUtf8() would stop there and
    // the check would see a plain "a".
    EXPECT_FALSE(MeetingStore::isSafeFileName(QString::fromUtf8("a\0b", 3)));
    EXPECT_TRUE(MeetingStore::isSafeFileName(QStringLiteral("Screenshot 2026-03-07 09.04.05.png")));
    // Two dots lead upward just as a whole path part; inside a name they are ordinary characters.
    EXPECT_TRUE(MeetingStore::isSafeFileName(QStringLiteral("a..b")));

    Meeting* m = meeting(QStringLiteral("event:1"));
    // Here the bad name comes from stored fields and not from an argument, so bytes(), fileURL()
    // and deleteMeeting() each have to refuse it.
    m->setVideoFilename(QStringLiteral("../precious.txt"));
    Resource* crafted = store->addLink(QUrl(QStringLiteral("https://x.com")), std::nullopt, m);
    // A link's location is an address. Changing the kind to document makes the same field read as
    // a file name.
    crafted->setKindRaw(QStringLiteral("document"));
    crafted->setLocation(QStringLiteral("../precious.txt"));
    EXPECT_EQ(store->bytes(m, false), 0);
    EXPECT_FALSE(store->fileURL(crafted));
    store->deleteMeeting(m, false);
    EXPECT_TRUE(outside.exists());
}

TEST_F(Files, TrashNamesThatCleanToNothingKeepTheStoredName)
{
    writeMedia(QStringLiteral("B.mov"), "1");
    // A wanted name of spaces cleans to nothing. The stored name is used then, as the file would
    // otherwise arrive as a bare ".mov".
    EXPECT_EQ(store->discard(QStringLiteral("B.mov"), true, QStringLiteral("   ")), 1);
    EXPECT_EQ(trashNames(scratch(QStringLiteral("FakeTrash"))), QStringList{QStringLiteral("B.mov")});
}

TEST_F(Files, RemovingAResourceStripsTheSpansThatPointAtIt)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    // Forty characters leave room for the spans below, the last of which ends at 11.
    m->setScript(QString(40, QLatin1Char('s')));
    m->setNotes(QString(40, QLatin1Char('n')));
    Resource* file = store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("a.txt"))), m);
    Resource* link = store->addLink(QUrl(QStringLiteral("https://Example.com/Doc")), std::nullopt, m);
    using A = ScriptSpan::Attachment;
    // A span refers to a file by the resource's id and to a link by its address. The next one
    // carries the file's id under the link kind, to show that removal goes by the id alone.
    const A fileA{ScriptSpan::Kind::file, file->idText()};
    const A fileAsLink{ScriptSpan::Kind::link, file->idText()};
    const A linkA{ScriptSpan::Kind::link, QStringLiteral("https://example.com/doc")};
    const A other{ScriptSpan::Kind::link, QStringLiteral("https://other")};
    const ScriptSpan highlight = ScriptSpan::make(0, 2);
    // The four spans cover the outcomes: one without attachments, two that will lose their only
    // one, and one that keeps a part of its two.
    m->setSpans({highlight, ScriptSpan::make(3, 2, {fileA}), ScriptSpan::make(6, 2, {linkA, other}), ScriptSpan::make(9, 2, {fileAsLink})});
    m->setNotesSpansJSON(*Meeting::encodeSpans({ScriptSpan::make(1, 2, {fileA, other})}));

    store->remove(file, false);
    EXPECT_FALSE(QFile::exists(store->mediaDirectory() + QLatin1Char('/') + file->location()));
    auto spans = m->spans();
    // A span that loses its last attachment goes with it, so four become two. The highlight never
    // had any and stays, which means that having none is not by itself a reason to drop a span.
    ASSERT_EQ(spans.size(), 2u); // every attachment with the file's id went, whatever its kind
    EXPECT_EQ(spans[0], highlight);
    EXPECT_EQ(spans[1].attachments().size(), 2u);
    const auto notes = m->notesSpans();
    // The notes are stripped in the same call. Their span had a second attachment, so it stays
    // with that one.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].attachments(), std::vector<A>{other});

    // A link has no id in the spans, so its address is compared: Example.com/Doc in the resource
    // matches example.com/doc in the span.
    store->remove(link, false); // letter case of the address does not matter
    spans = m->spans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].attachments(), std::vector<A>{other});
    EXPECT_TRUE(m->resources().empty());
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(Files, LinksInAnInvitation)
{
    const QString text = QStringLiteral("Agenda: https://docs.example.com/agenda\n"
                                        "Join us at https://meet.example.com/room.\n"
                                        "Why not join? https://x.example.com/q\n"
                                        "%1 https://long.example.com\n"
                                        "• Slides — HTTPS://SLIDES.example.com/deck\n"
                                        "www.example.com and ftp://files.example.com\n"
                                        "https://bare.example.com")
                             .arg(QString(33, QLatin1Char('L')));
    const auto found = MeetingStore::links(text);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[0].url, QUrl(QStringLiteral("https://docs.example.com/agenda")));
    EXPECT_EQ(found[0].label, QStringLiteral("Agenda"));
    EXPECT_EQ(found[1].url, QUrl(QStringLiteral("https://meet.example.com/room"))); // trailing full stop left out
    EXPECT_FALSE(found[1].label);                                                      // "Join us at"
    EXPECT_FALSE(found[2].label);                                                      // ends with "?"
    EXPECT_FALSE(found[3].label);                                                      // 33 characters
    // The scheme is found in capitals too, and the bullet and the dash round the label are cut
    // off.
    EXPECT_EQ(found[4].label, QStringLiteral("Slides"));
    EXPECT_FALSE(found[5].label);
    // Dashes, colons, bullets and white space go from both ends in whatever mixture they come.
    EXPECT_EQ(MeetingStore::labelTrim(QStringLiteral(" –:• Notes —\n")), QStringLiteral("Notes"));
}

using Pins = LibraryFixture;

TEST_F(Pins, MakingPins)
{
    // makePin() hands back a value, or nothing on failure. It reaches a meeting when the caller
    // passes it to applyPins().
    const auto link = store->makePin(QUrl(QStringLiteral("https://book.example.com/me")), std::nullopt);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, QStringLiteral("link"));
    EXPECT_EQ(link->name, QStringLiteral("book.example.com"));
    EXPECT_EQ(link->location, QStringLiteral("https://book.example.com/me"));
    EXPECT_EQ(link->byteCount, 0);
    // An absent name is replaced by the host, but a given one is taken as it stands. This differs
    // from addLink(), which also falls back on the host when the name is blank.
    EXPECT_EQ(store->makePin(QUrl(QStringLiteral("https://book.example.com/me")), QString())->name, QString()); // untrimmed, even empty

    const QString chosen = chosenFile(QStringLiteral("Prices.png"), "0123456789");
    const auto a = store->makePin(QUrl::fromLocalFile(chosen), std::nullopt);
    // Pinning the same file again makes a second copy with its own id and location, so the two
    // pins do not share a file.
    const auto b = store->makePin(QUrl::fromLocalFile(chosen), QStringLiteral("Prices"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->kind, QStringLiteral("image"));
    EXPECT_EQ(a->name, QStringLiteral("Prices.png"));
    EXPECT_EQ(b->name, QStringLiteral("Prices"));
    EXPECT_EQ(a->byteCount, 10);
    EXPECT_NE(a->id, b->id);
    EXPECT_NE(a->location, b->location);
    EXPECT_FALSE(a->location.startsWith(a->id)); // the id is not the file's UUID
    EXPECT_TRUE(QFile::exists(store->pinnedDirectory() + QLatin1Char('/') + a->location));
    // A file that cannot be copied gives no pin, so callers have to test the result before using
    // it.
    EXPECT_FALSE(store->makePin(QUrl::fromLocalFile(scratch(QStringLiteral("nope.pdf"))), std::nullopt));
    EXPECT_TRUE(LibrarySystemLog::lastWrittenForTesting().startsWith(QStringLiteral("Mivo: could not pin nope.pdf — ")));
}

TEST_F(Pins, ApplyingBringsAMeetingInLineWithTheList)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    // The meeting's own file is there as the control: no change of the pin list may touch it, not
    // even the empty list at the end.
    Resource* own = store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("own.txt"))), m);
    const PinnedResource p1{QStringLiteral("P1"), QStringLiteral("link"), QStringLiteral("Booking"), QStringLiteral("https://b"), 0};
    const PinnedResource p2{QStringLiteral("P2"), QStringLiteral("spreadsheet"), QStringLiteral("Prices"), QStringLiteral("X.xls"), 7};
    const PinnedResource p3{QStringLiteral("P3"), QStringLiteral("image"), QStringLiteral("Logo"), QStringLiteral("L.png"), 9};
    store->applyPins({p1, p2}, m);
    auto resources = m->resources();
    ASSERT_EQ(resources.size(), 3u);
    const Resource* copy2 = nullptr;
    for (const Resource* r : resources)
        if (r->pinID() == QStringLiteral("P2"))
            copy2 = r;
    ASSERT_NE(copy2, nullptr);
    EXPECT_EQ(copy2->kindRaw(), QStringLiteral("document")); // an unknown kind text shows as a document
    // The order is below zero, which places the copy ahead of the meeting's own resources, whose
    // orders start at 0.
    EXPECT_EQ(copy2->order(), -1);
    EXPECT_EQ(copy2->byteCount(), 7);
    // A pinned copy points into the pinned folder, although its row looks like any other
    // document's.
    EXPECT_EQ(store->fileURL(copy2), QUrl::fromLocalFile(store->pinnedDirectory() + QStringLiteral("/X.xls")));
    // The row records 7 bytes, but none are charged to the meeting, as deleting the meeting would
    // not free the pinned file.
    EXPECT_EQ(store->bytes(copy2), 0);

    int saves = 0;
    // Counting the signal shows whether a call saved, which the resources alone could not tell.
    QObject::connect(store.get(), &MeetingStore::saved, [&] { ++saves; });
    store->applyPins({p1, p2}, m);
    EXPECT_EQ(saves, 0); // nothing changed, nothing saved
    EXPECT_EQ(m->resources().size(), 3u);

    // P2 goes, P3 comes and P1 stays, all within a single save. Three resources remain: the own
    // file and two pins.
    store->applyPins({p3, p1}, m); // P2 left the list
    resources = m->resources();
    EXPECT_EQ(resources.size(), 3u);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(store->meetingKeys(QStringLiteral("P2")), QStringList());
    EXPECT_EQ(store->meetingKeys(QStringLiteral("P3")), QStringList{QStringLiteral("event:1")});

    // An empty list takes the last copies away and leaves what the meeting itself had.
    store->applyPins({}, m);
    EXPECT_EQ(m->resources(), std::vector<Resource*>{own});
}

TEST_F(Pins, RemovingAPinDeletesItsCopiesAndItsFile)
{
    const auto filePin = store->makePin(QUrl::fromLocalFile(chosenFile(QStringLiteral("Deck.pdf"))), std::nullopt);
    const auto linkPin = store->makePin(QUrl(QStringLiteral("https://b.example.com")), std::nullopt);
    ASSERT_TRUE(filePin && linkPin);
    Meeting* a = meeting(QStringLiteral("event:a"));
    Meeting* b = meeting(QStringLiteral("event:b"));
    store->applyPins({*filePin, *linkPin}, a);
    store->applyPins({*filePin, *linkPin}, b);
    // Sorted before comparing, so that the test does not rest on the order in which meetingKeys()
    // lists the meetings.
    QStringList keys = store->meetingKeys(filePin->id);
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("event:a"), QStringLiteral("event:b")}));

    // The link pin goes first, to show that removing one pin leaves the other's file alone.
    store->removePin(*linkPin);
    EXPECT_TRUE(store->meetingKeys(linkPin->id).isEmpty());
    EXPECT_TRUE(QFile::exists(store->pinnedDirectory() + QLatin1Char('/') + filePin->location));
    // Both meetings use this one file, so it goes in the same call that takes the copies out of
    // both.
    store->removePin(*filePin);
    EXPECT_TRUE(a->resources().empty() && b->resources().empty());
    EXPECT_FALSE(QFile::exists(store->pinnedDirectory() + QLatin1Char('/') + filePin->location));
    store->removePin(*filePin); // the file already gone: nothing to report
    EXPECT_FALSE(store->hasChanges());
}
