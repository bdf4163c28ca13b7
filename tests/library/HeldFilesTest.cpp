/*
 * Checks what happens to a file between its removal from a meeting and the moment that removal is
 * undone or made final. Removing sets the file aside in the held folder and gives back a record;
 * `restore` uses that record to undo, `commit` to send the file to the Trash. The tests drive the
 * fixture's store, then look at its rows and at the Media, held and fake Trash folders on disk.
 * They also cover a held folder that cannot be made, a Trash that refuses and a meeting that is
 * gone.
 */
#include "MaintenanceFixture.h"

#include <QDir>

namespace {

class HeldFilesTest : public MaintenanceFixture {
protected:
    // A held file keeps the name it had in Media, so one location string finds it in either
    // folder.
    [[nodiscard]] QString heldPath(const QString& name) const { return store->heldDirectory() + QLatin1Char('/') + name; }
    [[nodiscard]] QStringList trashNames() const
    {
        // A Trash folder that was never made lists as empty, so tests can expect an empty list
        // where nothing was binned.
        QStringList names = QDir(scratch(QStringLiteral("FakeTrash"))).entryList(QDir::Files);
        names.sort();
        return names;
    }
};

} // namespace

TEST_F(HeldFilesTest, RemovedFileComesBackWhole)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    ownFile(m, QStringLiteral("first.txt"));
    Resource* shot = ownFile(m, QStringLiteral("Screenshot.png"), "png");
    const QDateTime captured = QDateTime::fromSecsSinceEpoch(1'790'000'000);
    shot->setCapturedAt(captured);
    markFiles(m, {shot});
    // These values are copied out before the removal: the checks afterwards find the row by id and
    // no longer go through `shot`.
    const QUuid id = shot->id();
    const QDateTime added = shot->addedAt();
    const int64_t order = shot->order();
    const QString location = shot->location();
    const std::vector<ScriptSpan> marks = m->spans();

    const MeetingStore::RemovedResource record = store->removeHolding(shot);
    EXPECT_TRUE(record.held);
    EXPECT_FALSE(record.keptInMedia);
    EXPECT_EQ(record.meetingKey, QStringLiteral("event:m"));
    EXPECT_FALSE(QFileInfo::exists(mediaPath(location)));
    EXPECT_TRUE(QFileInfo::exists(heldPath(location)));
    EXPECT_TRUE(fileTargets(m->spans()).isEmpty());
    EXPECT_TRUE(fileTargets(m->notesSpans()).isEmpty());
    EXPECT_EQ(m->resources().size(), 1u);

    // Marks edited during the window are replaced by those of the moment of removal.
    m->setSpans({ScriptSpan::make(0, 4)});
    // The record carries the script and notes marks as well as the row, so undoing discards the
    // span (0, 4) set just above.
    store->restore(record);
    ASSERT_EQ(m->resources().size(), 2u);
    const Resource* back = nullptr;
    for (const Resource* r : m->resources())
        if (r->id() == id)
            back = r;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->addedAt(), added);
    EXPECT_EQ(back->order(), order);
    EXPECT_EQ(back->capturedAt(), captured);
    EXPECT_EQ(back->location(), location);
    EXPECT_EQ(contentOf(mediaPath(location)), QByteArray("png"));
    EXPECT_EQ(m->spans(), marks);
    // A mark names its file by the row's id, in capitals and without braces. The mark leads to the
    // restored row only because that row comes back with its old id.
    EXPECT_EQ(fileTargets(m->notesSpans()), QStringList{id.toString(QUuid::WithoutBraces).toUpper()});
    EXPECT_TRUE(trashNames().isEmpty());
}

TEST_F(HeldFilesTest, CommitSendsTheHeldFileToTheTrash)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* deck = ownFile(m, QStringLiteral("Q3 deck.pdf"));
    const MeetingStore::RemovedResource record = store->removeHolding(deck);
    store->commit(record);
    // The Trash shows the name the file was added under, while the held folder is searched by
    // `record.location`.
    EXPECT_EQ(trashNames(), QStringList{QStringLiteral("Q3 deck.pdf")});
    EXPECT_FALSE(QFileInfo::exists(heldPath(record.location)));
}

TEST_F(HeldFilesTest, LinksAndPinnedCopiesHoldNothing)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    m->setScript(QStringLiteral("Read the doc"));
    Resource* link = store->addLink(QUrl(QStringLiteral("https://example.com/Doc")), QStringLiteral("Doc"), m);
    // The mark covers "doc", characters 9 to 11 of the script. Its host is in capitals and the
    // link's is not, yet removing the link must take the mark with it, so the match cannot depend
    // on the host's case.
    m->setSpans({ScriptSpan::make(9, 3, {{ScriptSpan::Kind::link, QStringLiteral("https://EXAMPLE.com/Doc")}})});
    const MeetingStore::RemovedResource linkRecord = store->removeHolding(link);
    EXPECT_FALSE(linkRecord.held);
    EXPECT_TRUE(m->spans().empty());
    store->commit(linkRecord);
    EXPECT_TRUE(trashNames().isEmpty());
    // Committing a record that holds no file gives nothing away, so the same record can still
    // bring back the row and its mark.
    store->restore(linkRecord);
    EXPECT_EQ(m->resources().size(), 1u);
    EXPECT_EQ(m->spans().size(), 1u);

    PinnedResource pin;
    Resource* pinned = pinnedCopy(m, QStringLiteral("prices.xlsx"), &pin);
    const MeetingStore::RemovedResource pinRecord = store->removeHolding(pinned);
    EXPECT_FALSE(pinRecord.held);
    // Removing the meeting's copy must leave the pinned file itself where it is.
    EXPECT_TRUE(QFileInfo::exists(store->pinnedDirectory() + QLatin1Char('/') + pin.location));
}

TEST_F(HeldFilesTest, HoldingReplacesAnOlderHeldFile)
{
    writeMedia(QStringLiteral("A.bin"), "old");
    ASSERT_TRUE(store->hold(QStringLiteral("A.bin"), false));
    writeMedia(QStringLiteral("A.bin"), "new");
    ASSERT_TRUE(store->hold(QStringLiteral("A.bin"), false));
    EXPECT_EQ(contentOf(heldPath(QStringLiteral("A.bin"))), QByteArray("new"));
    // `hold` answers false when there is nothing it can set aside: no such file, no name at all,
    // or a path that climbs out of the folder.
    EXPECT_FALSE(store->hold(QStringLiteral("missing.bin"), false));
    EXPECT_FALSE(store->hold(std::nullopt, false));
    EXPECT_FALSE(store->hold(QStringLiteral("../escape"), false));

    // Putting back never overwrites a file of the same name.
    writeMedia(QStringLiteral("A.bin"), "newest");
    // Must exist before `unhold` runs, to catch the line it logs.
    LogLines log;
    store->unhold(QStringLiteral("A.bin"), false);
    EXPECT_EQ(contentOf(mediaPath(QStringLiteral("A.bin"))), QByteArray("newest"));
    EXPECT_TRUE(QFileInfo::exists(heldPath(QStringLiteral("A.bin"))));
    EXPECT_EQ(log.starting(QStringLiteral("store: couldn't put A.bin back — ")).size(), 1);
}

TEST_F(HeldFilesTest, DeletedVideoGoesToTheTrashOrComesBack)
{
    Meeting* m = meeting(QStringLiteral("event:m"), QStringLiteral("Weekly sync"));
    writeMedia(QStringLiteral("V.mov"), "movie");
    writeMedia(QStringLiteral("V.m4a"), "audio");
    m->setVideoFilename(QStringLiteral("V.mov"));
    m->setAudioFilename(QStringLiteral("V.m4a"));
    m->setTranscriptFilename(QStringLiteral("T.json"));

    const MeetingStore::RemovedVideo undo = store->deleteVideoHolding(m);
    // Both names must be gone: the sound file leaves together with the movie, while the
    // transcript's name stays.
    EXPECT_FALSE(m->videoFilename() || m->audioFilename());
    EXPECT_TRUE(m->videoDeletedAt());
    EXPECT_EQ(m->transcriptFilename(), QStringLiteral("T.json"));
    EXPECT_FALSE(QFileInfo::exists(mediaPath(QStringLiteral("V.mov"))));
    store->restore(undo);
    EXPECT_EQ(m->videoFilename(), QStringLiteral("V.mov"));
    EXPECT_EQ(m->audioFilename(), QStringLiteral("V.m4a"));
    EXPECT_FALSE(m->videoDeletedAt()); // as before: never deleted
    EXPECT_EQ(contentOf(mediaPath(QStringLiteral("V.mov"))), QByteArray("movie"));

    // A second removal needs its own record; the first was spent on the undo.
    const MeetingStore::RemovedVideo done = store->deleteVideoHolding(m);
    store->commit(done);
    // Trash names are built from the meeting's title and the file's role, keeping the extension:
    // V.mov of "Weekly sync" becomes "Weekly sync · video.mov".
    EXPECT_EQ(trashNames(), (QStringList{QStringLiteral("Weekly sync · audio.m4a"), QStringLiteral("Weekly sync · video.mov")}));
    EXPECT_TRUE(store->recordedMeetings().size() == 1u);
}

TEST_F(HeldFilesTest, LaunchBinsWhatAnEarlierRunLeftHeld)
{
    writeMedia(QStringLiteral("1B4E28BA.pdf"), "x");
    writeMedia(QStringLiteral("noext"), "y");
    store->hold(QStringLiteral("1B4E28BA.pdf"), false);
    store->hold(QStringLiteral("noext"), false);
    open(); // the next launch
    // No meeting or record refers to these files; they are binned for lying in the held folder.
    store->binAllHeld();
    EXPECT_TRUE(QDir(store->heldDirectory()).entryList(QDir::Files).isEmpty());
    // They keep their names: nothing of that name was in the Trash.
    QStringList names = trashNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("1B4E28BA.pdf"), QStringLiteral("noext")}));

    // When the Trash refuses, the held file is deleted.
    writeMedia(QStringLiteral("Z.bin"), "z");
    store->hold(QStringLiteral("Z.bin"), false);
    trash->refuse = true;
    store->binAllHeld();
    EXPECT_FALSE(QFileInfo::exists(heldPath(QStringLiteral("Z.bin"))));
}

TEST_F(HeldFilesTest, RestoreAfterTheMeetingWentAddsNothing)
{
    Meeting* m = meeting(QStringLiteral("event:gone"));
    Resource* file = ownFile(m, QStringLiteral("a.txt"));
    const MeetingStore::RemovedResource record = store->removeHolding(file);
    store->deleteMeeting(m, false);
    // Counted after the meeting is deleted, so a difference could come only from `restore`.
    const size_t before = store->allResources().size();
    store->restore(record);
    EXPECT_EQ(store->allResources().size(), before);
    EXPECT_TRUE(QFileInfo::exists(heldPath(record.location))); // held until the next launch
}

TEST_F(HeldFilesTest, FailedHoldKeepsTheFileWhileTheUndoIsOffered)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* file = ownFile(m, QStringLiteral("notes.txt"), "keep me");
    markFiles(m, {file});
    // Something that is not a folder stands where Held should be: setting aside fails, even for root.
    QFile blocker(store->heldDirectory());
    // Creates an empty file at the folder's path. Were the folder already there, opening would
    // fail and the test would stop here.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogLines log;

    const MeetingStore::RemovedResource record = store->removeHolding(file);
    EXPECT_FALSE(record.held);
    // `held` false with `keptInMedia` true says the removal went through but the file never moved;
    // a normal removal gives the opposite pair.
    EXPECT_TRUE(record.keptInMedia);
    EXPECT_EQ(contentOf(mediaPath(record.location)), QByteArray("keep me"));
    EXPECT_TRUE(m->resources().empty());
    EXPECT_TRUE(fileTargets(m->spans()).isEmpty());
    EXPECT_EQ(log.starting(QStringLiteral("store: couldn't set ")).size(), 1);

    store->restore(record); // undo: row, marks and file are all there
    ASSERT_EQ(m->resources().size(), 1u);
    EXPECT_EQ(fileTargets(m->spans()).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(mediaPath(record.location)));

    // The blocker still stands, so this removal leaves the file in Media too and `commit` has to
    // fetch it from there.
    const MeetingStore::RemovedResource again = store->removeHolding(m->resources().front());
    store->commit(again); // no undo: the file goes to the Trash, not away
    EXPECT_FALSE(QFileInfo::exists(mediaPath(again.location)));
    EXPECT_EQ(trashNames(), QStringList{QStringLiteral("notes.txt")});
}

TEST_F(HeldFilesTest, VideoThatCouldNotBeSetAsideIsNeverDeletedInPlaceOfTheTrash)
{
    // Something that is not a folder stands where Held should be: the video stays in Media during the window.
    QFile blocker(store->heldDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const bool trashRefuses : {false, true}) {
        SCOPED_TRACE(trashRefuses ? "the Trash refuses" : "the Trash takes it");
        // Each pass has its own meeting and movie name, so the second cannot meet what the first
        // left.
        const QString key = trashRefuses ? QStringLiteral("event:refused") : QStringLiteral("event:taken");
        const QString video = trashRefuses ? QStringLiteral("R.mov") : QStringLiteral("T.mov");
        Meeting* m = meeting(key, QStringLiteral("Board review"));
        writeMedia(video, "movie");
        m->setVideoFilename(video);
        trash->refuse = trashRefuses;
        LogLines log;

        const MeetingStore::RemovedVideo record = store->deleteVideoHolding(m);
        EXPECT_FALSE(record.videoHeld);
        EXPECT_EQ(contentOf(mediaPath(video)), QByteArray("movie"));
        store->commit(record);
        if (trashRefuses) {
            // A refused movie stays in Media, unlike a file left in the held folder, which
            // `binAllHeld` deletes when the Trash refuses.
            EXPECT_EQ(contentOf(mediaPath(video)), QByteArray("movie"));
            EXPECT_EQ(log.starting(QStringLiteral("store: couldn't move R.mov to the Bin")).size(), 1);
        } else {
            EXPECT_FALSE(QFileInfo::exists(mediaPath(video)));
            EXPECT_EQ(trashNames(), QStringList{QStringLiteral("Board review · video.mov")});
        }
    }
}
