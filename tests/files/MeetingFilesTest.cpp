/*
 * Runs the meeting files layer against a store in a temporary folder and checks rows, bytes on
 * disk and what the user is told. Most cases follow one path: a file is copied into media, a
 * removal sets it aside in held, and then either an undo puts it back or a commit sends it on to
 * the Trash. The helpers called here keep what the layer reported, such as offers, statuses,
 * opened addresses and forgotten keys, so that a case can compare them with the disk. Offers stay
 * open until a case calls undoLast() or commitAll(), so the state in between can be looked at. The
 * later cases cover copies made in the background, screenshots and showing a file on the desktop.
 */
#include "FilesFixture.h"
#include "files/NamedOpening.h"
#include "files/Screenshots.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <algorithm>

#include <sys/stat.h>

// Five addresses go in and three rows come out: the missing picture and the folder yield none and
// do not stop what follows them. Indices in the result therefore count rows made, not addresses
// given: photo.png is the fifth address but made[2].
TEST_F(FilesFixture, AddFilesKeepsTheOrderMakesLinksAndSkipsWhatCannotBeCopied)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/a folder"));
    const std::vector<QUrl> addresses = {chosen(QStringLiteral("deck.pdf")), QUrl(QStringLiteral("https://example.com/brief")),
                                         QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/missing.png")),
                                         QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/a folder")),
                                         chosen(QStringLiteral("photo.png"))};
    const std::vector<Resource*> made = files->addFiles(addresses, m);
    // An ASSERT, because the lines below index the vector and would read past its end if a row
    // were missing.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0]->name(), QStringLiteral("deck.pdf"));
    EXPECT_EQ(made[1]->kindRaw(), QStringLiteral("link"));
    // With no name given, a link is named after its host.
    EXPECT_EQ(made[1]->name(), QStringLiteral("example.com"));
    EXPECT_EQ(made[2]->kindRaw(), QStringLiteral("image"));
    // Strictly less, not equal: two rows with the same order would leave their places to chance
    // when a list is sorted by it.
    EXPECT_LT(made[0]->order(), made[1]->order());
    EXPECT_LT(made[1]->order(), made[2]->order());
    // The copies are the library's: the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(media(made[0]->location()).toLocal8Bit().constData(), &info), 0);
    // st_mode carries the file type as well, so the mask keeps the permission bits alone; 0600 is
    // read and write for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(files->addFiles({}, m).empty());
}

TEST_F(FilesFixture, TypedLinksAreTrimmedGivenASchemeAndNeedAHost)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    // Spaces and the line break around the address are dropped and the https scheme is put in
    // front, since none was typed. The name is trimmed in the same way, to "Plan".
    EXPECT_TRUE(files->addLink(QStringLiteral("  example.com/plan \n"), QStringLiteral("  Plan "), m));
    // The first of these has a scheme but nothing after it, the second an address with no host.
    // Both are refused without leaving a row, which the count of one below confirms.
    EXPECT_FALSE(files->addLink(QStringLiteral("https://"), std::nullopt, m));
    EXPECT_FALSE(files->addLink(QStringLiteral("mailto:someone"), std::nullopt, m));
    ASSERT_EQ(m->resources().size(), 1u);
    EXPECT_EQ(m->resources().front()->location(), QStringLiteral("https://example.com/plan"));
    EXPECT_EQ(m->resources().front()->name(), QStringLiteral("Plan"));

    // Capitals in the host and a slash at the end do not make a new link: this matches the row
    // made above, so the count stays at one. The other host further down has no match and adds a
    // second row.
    files->ensureLinkResource(QStringLiteral("https://EXAMPLE.com/plan/"), m);
    EXPECT_EQ(m->resources().size(), 1u);
    files->ensureLinkResource(QStringLiteral("https://example.org/other"), m);
    EXPECT_EQ(m->resources().size(), 2u);
}

// A removal has two stages. The row leaves the meeting and the file moves from media to held at
// once; the Trash gets the file when the offer to undo is committed.
TEST_F(FilesFixture, RemovalWaitsInHeldThenReachesTheTrashUnderItsName)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    addFile(m, QStringLiteral("first.txt"));
    Resource* deck = addFile(m, QStringLiteral("Q3 deck.final.pdf"), "pdf bytes");
    addFile(m, QStringLiteral("last.txt"));
    // Copied out before the removal, since the row should not be read once remove() has taken it
    // from the meeting.
    const QString location = deck->location();

    files->remove(deck);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers.back().text, QStringLiteral("Removed \u201CQ3 deck.final.pdf\u201D"));
    EXPECT_EQ(m->resources().size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(media(location)));
    EXPECT_TRUE(QFileInfo::exists(held(location)));
    EXPECT_TRUE(trashed().isEmpty());

    commitAll();
    EXPECT_FALSE(QFileInfo::exists(held(location)));
    // The Trash gets the name the user knows, not the name the library stored the file under. The
    // space and the inner dot come through unchanged.
    ASSERT_EQ(trashed(), QStringList{QStringLiteral("Q3 deck.final.pdf")});
    EXPECT_EQ(TestFiles::read(FreedesktopTrash::homeTrash() + QStringLiteral("/files/Q3 deck.final.pdf")), QByteArray("pdf bytes"));
    // The info record goes with the trashed file. Without it a desktop could not tell where the
    // file came from or when it was deleted.
    const QString info = trashInfo(QStringLiteral("Q3 deck.final.pdf"));
    EXPECT_TRUE(info.startsWith(QStringLiteral("[Trash Info]\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("DeletionDate="))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Path="))) << info.toStdString();
}

TEST_F(FilesFixture, UndoBringsTheSameRowBackInTheSameOrder)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    addFile(m, QStringLiteral("first.txt"));
    // The removed row is the middle one of three on purpose: an undo that put the row back at the
    // end would change the order and fail the comparison.
    Resource* middle = addFile(m, QStringLiteral("middle.txt"), "middle");
    addFile(m, QStringLiteral("last.txt"));
    const QStringList before = ordered(m);
    const QString location = middle->location();

    files->remove(middle);
    undoLast();
    EXPECT_EQ(ordered(m), before);
    EXPECT_EQ(TestFiles::read(media(location)), QByteArray("middle"));
    EXPECT_FALSE(QFileInfo::exists(held(location)));
    EXPECT_TRUE(trashed().isEmpty());
    // An undo that worked must not leave an error in the status line, even if the rows and the
    // bytes are right.
    for (const auto& [text, error] : statuses)
        EXPECT_FALSE(error) << text.toStdString();
}

TEST_F(FilesFixture, AFailedMoveLosesNothingAndUndoSaysWhatItCouldNotDo)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* deck = addFile(m, QStringLiteral("deck.pdf"), "keep me");
    const QString location = deck->location();
    // Nothing can be set aside, and the Trash takes nothing.
    block(store->heldDirectory());
    block(FreedesktopTrash::homeTrash() + QStringLiteral("/files"));

    // The row goes although the file could not be set aside; the bytes simply stay in media. The
    // undo then has a row to bring back and no file to move.
    files->remove(deck);
    EXPECT_EQ(TestFiles::read(media(location)), QByteArray("keep me"));
    EXPECT_TRUE(m->resources().empty());
    undoLast();
    ASSERT_EQ(m->resources().size(), 1u);
    EXPECT_EQ(TestFiles::read(media(location)), QByteArray("keep me"));

    // The row is taken from the meeting again instead of through `deck`, because that pointer
    // dates from before the removal and the undo.
    files->remove(m->resources().front());
    commitAll();
    // The Trash refused: the file stays where it was rather than being deleted in its place.
    EXPECT_EQ(TestFiles::read(media(location)), QByteArray("keep me"));
}

TEST_F(FilesFixture, PinsReachEveryMeetingAndAnUnpinComesBackWhereItWas)
{
    Meeting* a = meeting(QStringLiteral("event:a"));
    Meeting* b = meeting(QStringLiteral("event:b"));
    // pin() returns how many pins it made. The handbook and the logo give 1 each; the handbook's
    // address a second time gives 0 and an error, and the list stays at two.
    EXPECT_EQ(files->pin({QUrl(QStringLiteral("https://example.com/handbook"))}, QStringLiteral(" Handbook "), a), 1);
    EXPECT_EQ(files->pin({chosen(QStringLiteral("logo.png"), "logo")}, std::nullopt, a), 1);
    EXPECT_EQ(files->pin({QUrl(QStringLiteral("https://example.com/handbook"))}, std::nullopt, a), 0);
    EXPECT_EQ(statuses.back(), std::make_pair(QStringLiteral("Couldn't pin that — the file may have moved"), true));
    ASSERT_EQ(pins().size(), 2u);
    EXPECT_EQ(pins()[0].name, QStringLiteral("Handbook"));
    store->applyPins(pins(), b);
    EXPECT_EQ(a->resources().size(), 2u);

    // A pin's row in a meeting carries the pin's id, which is how the logo is found among b's
    // rows. It was pinned from a and is unpinned from b, to show that the change reaches both
    // meetings.
    Resource* logoInB = nullptr;
    for (Resource* r : b->resources())
        if (r->pinID() == pins()[1].id)
            logoInB = r;
    ASSERT_TRUE(logoInB);
    // A copy, because the entry leaves the list with the unpin. It is compared with pins()[1]
    // after the undo, so the entry has to return unchanged and to its old place.
    const PinnedResource logo = pins()[1];
    files->unpin(logoInB);
    EXPECT_EQ(pins().size(), 1u);
    EXPECT_EQ(a->resources().size(), 1u);
    EXPECT_EQ(b->resources().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(held(logo.location)));
    undoLast();
    ASSERT_EQ(pins().size(), 2u);
    EXPECT_EQ(pins()[1], logo);
    EXPECT_EQ(a->resources().size(), 2u);
    EXPECT_EQ(b->resources().size(), 2u);
    // The undo moves the file from held back to the folder for pinned files, not to the meeting's
    // media.
    EXPECT_EQ(TestFiles::read(store->pinnedDirectory() + QLatin1Char('/') + logo.location), QByteArray("logo"));

    // Unpinning a link and letting the window lapse sends nothing to the Trash.
    for (Resource* r : a->resources())
        if (r->pinID() == pins()[0].id) {
            files->unpin(r);
            // Stop at the first match: unpin() changes the meeting's rows, so the walk must not go
            // on over rows that may be gone.
            break;
        }
    commitAll();
    EXPECT_TRUE(trashed().isEmpty());
}

TEST_F(FilesFixture, APinnedFileThatCannotBeSetAsideStaysPinned)
{
    Meeting* a = meeting(QStringLiteral("event:a"));
    ASSERT_EQ(files->pin({chosen(QStringLiteral("logo.png"), "logo")}, std::nullopt, a), 1);
    const PinnedResource logo = pins().front();
    // With held blocked, unpin() gives up as a whole: no offer, an error, and the pin, its row and
    // its file stay. remove() differs here, as it drops the row even when the file cannot be
    // moved.
    block(store->heldDirectory());
    files->unpin(a->resources().front());
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(statuses.back().second);
    EXPECT_EQ(pins().size(), 1u);
    EXPECT_EQ(a->resources().size(), 1u);
    EXPECT_EQ(TestFiles::read(store->pinnedDirectory() + QLatin1Char('/') + logo.location), QByteArray("logo"));
}

TEST_F(FilesFixture, PinningAnAttachmentReplacesItsOwnRow)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* deck = addFile(m, QStringLiteral("deck.pdf"), "deck");
    const QString own = deck->location();
    // The attachment turns into a pin: its own row gives way to the pin's row, so the meeting
    // still has one, and the copy in media goes. That is why `own` is read before this call.
    files->pin(deck);
    ASSERT_EQ(pins().size(), 1u);
    EXPECT_EQ(pins()[0].name, QStringLiteral("deck.pdf"));
    ASSERT_EQ(m->resources().size(), 1u);
    EXPECT_EQ(m->resources().front()->pinID(), pins()[0].id);
    EXPECT_FALSE(QFileInfo::exists(media(own)));
}

TEST_F(FilesFixture, DeletedMeetingsHideThenGoUnlessTheyCameBack)
{
    Meeting* gone = meeting(QStringLiteral("event:gone"), QStringLiteral("Old sync"));
    addFile(gone, QStringLiteral("notes.txt"));
    Meeting* back = meeting(QStringLiteral("event:back"), QStringLiteral("Reopened"));
    Meeting* armed = meeting(QStringLiteral("event:armed"), QStringLiteral("On the island"));
    store->save();

    // Deletion hides the meeting by its key first. It leaves the store when the offer is
    // committed, and its files go to the Trash with it.
    files->deleteMeeting(gone);
    EXPECT_EQ(offers.back().text, QStringLiteral("\u201COld sync\u201D deleted"));
    EXPECT_TRUE(hidden().contains(QStringLiteral("event:gone")));
    EXPECT_EQ(forgotten, QStringList{QStringLiteral("event:gone")});
    EXPECT_EQ(listedChanges, 1) << "hidden: the island's brief is built again";
    files->deleteMeeting(back);
    files->deleteMeeting(armed);
    // Shown again during the window: on the page, and in the island.
    navigation.setCurrentMeeting(back);
    // Being on the page or in the island when the offer is committed counts as having come back.
    // One meeting is put in each place, so both checks are covered, and the third is in neither
    // and goes.
    islandMeeting = armed;
    commitAll();
    EXPECT_TRUE(hidden().isEmpty());
    EXPECT_EQ(store->fetch(QStringLiteral("event:gone")), nullptr);
    EXPECT_EQ(trashed(), QStringList{QStringLiteral("notes.txt")});
    // Opened again during the window: kept, and listed again.
    EXPECT_NE(store->fetch(QStringLiteral("event:back")), nullptr);
    EXPECT_NE(store->fetch(QStringLiteral("event:armed")), nullptr);
    // One change for each hide and one for each finish: 3 + 3 = 6. The two meetings that were kept
    // count as well, since they leave the hidden list too.
    EXPECT_EQ(listedChanges, 6) << "three hidden, three finished";
    navigation.setCurrentMeeting(nullptr);
    islandMeeting = nullptr;

    Meeting* sample = meeting(SampleMeeting::key, QStringLiteral("Sample"));
    files->deleteMeeting(sample);
    // The sample has its own wording: the usual form would have put its title in quotes.
    EXPECT_EQ(offers.back().text, QStringLiteral("Sample deleted"));
    undoLast();
    EXPECT_FALSE(hidden().contains(SampleMeeting::key));
    EXPECT_NE(store->fetch(SampleMeeting::key), nullptr);
}

// A meeting set to be deleted is let go of everywhere at once: the page closes it and the capture forgets it as
// the meeting just saved before the island is told; the last meeting opened forgets it after. Other meetings stay.
TEST_F(FilesFixture, AMeetingSetToBeDeletedIsLetGoOfBeforeItHides)
{
    Meeting* gone = meeting(QStringLiteral("event:gone"), QStringLiteral("Old sync"));
    Meeting* other = meeting(QStringLiteral("event:other"), QStringLiteral("Other"));
    navigation.openMeeting(gone, WorkspaceTab::Overview);
    capture.session().setJustSaved(gone);
    ASSERT_EQ(navigation.lastMeetingKey(), QStringLiteral("event:gone"));
    // What the rest of the program looks like at the moment the signal arrives. The order of the
    // steps inside deleteMeeting() can be seen from there, but not from its end state.
    struct Seen {
        Meeting* page;
        Meeting* justSaved;
        std::optional<QString> last;
        bool hidden;
    };
    std::vector<Seen> seen;
    // A lambda connected without a context object is called directly, so it runs inside
    // deleteMeeting() and reads the state between two of its steps. A queued call would see
    // everything already finished.
    QObject::connect(files.get(), &MeetingFiles::forgetWanted, [&](Meeting*) {
        seen.push_back({navigation.currentMeeting(), capture.session().justSaved(), navigation.lastMeetingKey(),
                        hidden().contains(QStringLiteral("event:gone"))});
    });
    files->deleteMeeting(gone);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].page, nullptr);
    EXPECT_EQ(seen[0].justSaved, nullptr);
    EXPECT_EQ(seen[0].last, QStringLiteral("event:gone")) << "the last meeting is forgotten after the signal";
    EXPECT_FALSE(seen[0].hidden) << "told before it hides";
    EXPECT_FALSE(navigation.lastMeetingKey());

    // A meeting that is neither open nor just saved leaves both alone.
    navigation.openMeeting(other, WorkspaceTab::Summary);
    capture.session().setJustSaved(other);
    Meeting* third = meeting(QStringLiteral("event:third"));
    files->deleteMeeting(third);
    EXPECT_EQ(navigation.currentMeeting(), other);
    EXPECT_EQ(capture.session().justSaved(), other);
    EXPECT_EQ(navigation.lastMeetingKey(), QStringLiteral("event:other"));
    // The signal went out for the third meeting too, though it was neither open nor just saved:
    // the page and the capture are left alone, but the island is told regardless.
    EXPECT_EQ(forgotten, (QStringList{QStringLiteral("event:gone"), QStringLiteral("event:third")}));
}

TEST_F(FilesFixture, TheTakeBeingRecordedIsNeverDeleted)
{
    Meeting* live = meeting(QStringLiteral("event:live"));
    live->setVideoFilename(QStringLiteral("live.mov"));
    TestFiles::write(media(QStringLiteral("live.mov")), "movie");
    record(live);
    files->deleteMeeting(live);
    files->deleteVideo(live);
    // The last argument picks what goes: false takes the meetings, true their videos. The meeting
    // being recorded is passed over in both, and with nothing left to delete no offer is made.
    files->deleteRecordings({live}, {}, false);
    files->deleteRecordings({live}, {}, true);
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(hidden().isEmpty());
    EXPECT_EQ(live->videoFilename(), QStringLiteral("live.mov"));
}

TEST_F(FilesFixture, BulkDeletionCountsScreenshotsOfDeletedMeetingsOnce)
{
    Meeting* a = meeting(QStringLiteral("event:a"));
    Meeting* b = meeting(QStringLiteral("event:b"));
    Meeting* c = meeting(QStringLiteral("event:c"));
    QImage still(8, 8, QImage::Format_RGB32);
    still.fill(Qt::red);
    Resource* ofA = store->addScreenshot(still, a);
    Resource* ofC1 = store->addScreenshot(still, c);
    Resource* ofC2 = store->addScreenshot(still, c);
    ASSERT_TRUE(ofA && ofC1 && ofC2);
    EXPECT_NE(ofC1->location(), ofC2->location()); // two in one second are two files

    // a's screenshot goes with its meeting and is not counted again: 2 meetings and c's 2
    // screenshots make 4, not 5. The batch is one offer, so one undo brings it all back.
    files->deleteRecordings({a, b}, {ofA, ofC1, ofC2}, false);
    EXPECT_EQ(offers.back().text, QStringLiteral("4 items deleted"));
    EXPECT_EQ(c->resources().size(), 0u);
    undoLast();
    EXPECT_EQ(c->resources().size(), 2u);
    EXPECT_TRUE(hidden().isEmpty());

    a->setVideoFilename(QStringLiteral("a.mov"));
    b->setVideoFilename(QStringLiteral("b.mov"));
    TestFiles::write(media(QStringLiteral("a.mov")), "a");
    TestFiles::write(media(QStringLiteral("b.mov")), "b");
    // c has no video, so three meetings give a count of 2. The filename is cleared while the offer
    // stands, and the undo restores it along with the file.
    files->deleteRecordings({a, b, c}, {}, true);
    EXPECT_EQ(offers.back().text, QStringLiteral("2 videos deleted"));
    EXPECT_FALSE(a->videoFilename());
    undoLast();
    EXPECT_EQ(a->videoFilename(), QStringLiteral("a.mov"));
    EXPECT_EQ(TestFiles::read(media(QStringLiteral("b.mov"))), QByteArray("b"));
    // Emptied so that the next check is about this call alone: c has no video to delete, which
    // must give no offer at all and not one that counts zero.
    offers.clear();
    files->deleteRecordings({c}, {}, true);
    EXPECT_TRUE(offers.empty());
}

TEST_F(FilesFixture, RenameTrimsAndIgnoresEmptyOrUnchangedTitles)
{
    Meeting* m = meeting(QStringLiteral("event:m"), QStringLiteral("Weekly"));
    // Trimmed, the first title is empty and the second equals the present one. Neither is a
    // change, so no status is shown.
    files->rename(m, QStringLiteral("   "));
    files->rename(m, QStringLiteral("Weekly  "));
    EXPECT_TRUE(statuses.empty());
    files->rename(m, QStringLiteral("  Weekly planning "));
    EXPECT_EQ(m->title(), QStringLiteral("Weekly planning"));
    EXPECT_TRUE(m->titleLocked());
    EXPECT_EQ(statuses.back(), std::make_pair(QStringLiteral("Renamed"), false));
}

TEST_F(FilesFixture, OpeningAPictureShowsTheMeetingsPicturesAndVideosPinnedFirst)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* first = addFile(m, QStringLiteral("one.png"));
    addFile(m, QStringLiteral("doc.pdf"));
    addFile(m, QStringLiteral("clip.mp4"));
    Resource* second = addFile(m, QStringLiteral("two.jpg"));
    // Pinned last, yet expected at the front of the viewer, so the order there cannot simply be
    // the order of adding.
    files->pin({chosen(QStringLiteral("logo.png"))}, std::nullopt, m);
    files->openResource(second);
    ASSERT_TRUE(viewer->isOpen());
    // The two pictures, the clip and the pinned logo make 4; the PDF is left out. The viewer still
    // starts at the picture that was opened, not at the front.
    ASSERT_EQ(viewer->count(), 4);
    EXPECT_TRUE(viewer->state()->resources.front()->pinID().has_value());
    EXPECT_EQ(viewer->currentId(), second->idText());
    // Removing something the viewer lists closes it.
    files->remove(first);
    EXPECT_FALSE(viewer->isOpen());

    // Links open in the browser only as web addresses.
    Resource* link = store->addLink(QUrl(QStringLiteral("https://example.com/x")), std::nullopt, m);
    Resource* other = store->addLink(QUrl(QStringLiteral("file:///etc/passwd")), std::nullopt, m);
    files->openResource(link);
    files->openResource(other);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/x"))});
}

// A document opens in its application under the name the user knows, not the library's generated one; the
// same bytes (a link where the disk allows), and a rename shows on the next opening with no older name left.
TEST_F(FilesFixture, ADocumentOpensUnderItsOwnName)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* deck = addFile(m, QStringLiteral("Q3 deck.pdf"), "%PDF-1.4 deck");
    ASSERT_NE(deck, nullptr);
    const QString stored = store->fileURL(deck)->toLocalFile();
    // Guards the checks below: if the stored name were the same as the row's, opening the stored
    // file directly would pass as well.
    ASSERT_NE(QFileInfo(stored).fileName(), QStringLiteral("Q3 deck.pdf")) << "the library keeps its own names";
    files->openResource(deck);
    ASSERT_EQ(opened.size(), 1);
    const QString shown = opened.back().toLocalFile();
    EXPECT_EQ(QFileInfo(shown).fileName(), QStringLiteral("Q3 deck.pdf"));
    QFile file(shown);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 deck"));
    // The folder is checked as well as the name, since the copy or link in it shows the user's
    // document to whoever can read the folder.
    EXPECT_EQ(QFileInfo(QFileInfo(shown).path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
        << "the folder is the user's alone";

    deck->setName(QStringLiteral("Q4 deck.pdf"));
    files->openResource(deck);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(QFileInfo(opened.back().toLocalFile()).fileName(), QStringLiteral("Q4 deck.pdf"));
    // Both openings belong to one resource, so the second clears what the first left behind.
    // Without that, old names would pile up beside the new one.
    EXPECT_FALSE(QFileInfo::exists(shown)) << "the older name is gone";
    EXPECT_TRUE(QFileInfo::exists(stored)) << "the stored file is untouched";

    // A link put where the resource's folder goes is removed, never followed.
    QDir().mkpath(m_dir.path() + QStringLiteral("/elsewhere"));
    QFile keep(m_dir.path() + QStringLiteral("/elsewhere/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The folder that holds the opened name. It is replaced by a link to a folder with a file in
    // it, so clearing it by following the link would delete keep.txt.
    const QString own = QFileInfo(opened.back().toLocalFile()).path();
    QDir(own).removeRecursively();
    ASSERT_TRUE(QFile::link(m_dir.path() + QStringLiteral("/elsewhere"), own));
    files->openResource(deck);
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));
    EXPECT_FALSE(QFileInfo(QFileInfo(opened.back().toLocalFile()).path()).isSymLink());
}

TEST(NamedOpening, NamesStayInTheirFolderAndKeepTheStoredExtension)
{
    struct Case {
        QString name, stored, expected;
    };
    // An extension is added when the name lacks the stored one, ignoring case: "Report" becomes
    // "Report.PDF", while "report.pdf" stays. Slashes, line breaks and tabs turn into spaces,
    // leading dots and marks that change the text's direction go, and a name with nothing left
    // falls back to the stored one. The long name is cut to 120 letters before ".pdf" is added,
    // giving 124.
    const Case cases[] = {
        {QStringLiteral("Q3 deck.pdf"), QStringLiteral("/m/1b2c.pdf"), QStringLiteral("Q3 deck.pdf")},
        {QStringLiteral("Report"), QStringLiteral("/m/1b2c.PDF"), QStringLiteral("Report.PDF")},
        {QStringLiteral("report.pdf"), QStringLiteral("/m/1b2c.PDF"), QStringLiteral("report.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("/m/1b2c.pdf"), QStringLiteral("etc passwd.pdf")},
        {QStringLiteral(".hidden.pdf"), QStringLiteral("/m/1b2c.pdf"), QStringLiteral("hidden.pdf")},
        {QStringLiteral("Invoice \u202Efdp.exe\u202C"), QStringLiteral("/m/1b2c.pdf"), QStringLiteral("Invoice fdp.exe.pdf")},
        {QStringLiteral("a\nb\tc.pdf"), QStringLiteral("/m/1b2c.pdf"), QStringLiteral("a b c.pdf")},
        {QStringLiteral(" / "), QStringLiteral("/m/1b2c.pdf"), QStringLiteral("1b2c.pdf")},
        {QStringLiteral("notes"), QStringLiteral("/m/1b2c"), QStringLiteral("notes")},
        {QString(200, QLatin1Char('x')) + QStringLiteral(".pdf"), QStringLiteral("/m/1b2c.pdf"), QString(120, QLatin1Char('x')) + QStringLiteral(".pdf")},
    };
    // EXPECT lets the remaining cases run after a failure, and the printed name tells which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(NamedOpening::fileName(c.name, c.stored), c.expected) << c.name.toStdString();
}

TEST_F(FilesFixture, BackgroundCopiesKeepTheOrderShowProgressAndReportWhatFailed)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    const QUrl deck = chosen(QStringLiteral("deck.pdf"), "pdf bytes");
    files->addFilesInBackground({deck, QUrl(QStringLiteral("https://example.com/brief")),
                                 QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/missing.png")), chosen(QStringLiteral("photo.png"))},
                                m);
    EXPECT_TRUE(m->resources().empty()); // nothing is copied on the caller's turn
    ASSERT_TRUE(spinUntil([&] { return files->pendingCopies() == 0; }));
    std::vector<Resource*> rs = m->resources();
    // Rows are compared by their order value, because the list itself is not relied on to come
    // sorted.
    std::stable_sort(rs.begin(), rs.end(), [](const Resource* a, const Resource* b) { return a->order() < b->order(); });
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[0]->name(), QStringLiteral("deck.pdf"));
    EXPECT_EQ(rs[1]->kindRaw(), QStringLiteral("link"));
    EXPECT_EQ(rs[2]->name(), QStringLiteral("photo.png"));
    EXPECT_EQ(TestFiles::read(media(rs[0]->location())), QByteArray("pdf bytes"));
    EXPECT_EQ(TestFiles::read(deck.toLocalFile()), QByteArray("pdf bytes")); // the chosen file is untouched

    QStringList progress;
    for (const auto& [text, error] : statuses)
        if (text.startsWith(QStringLiteral("Copying ")))
            progress << text;
    // The total is 3 for four addresses: the link has nothing to copy and is not counted, while
    // the missing picture still takes its turn as 2 of 3.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Copying 1 of 3 — deck.pdf…"), QStringLiteral("Copying 2 of 3 — missing.png…"),
                                     QStringLiteral("Copying 3 of 3 — photo.png…")}));
    ASSERT_FALSE(statuses.empty());
    // The failure was second of three but is reported last; a later "Copying" line would otherwise
    // have replaced it before the user could read it.
    EXPECT_EQ(statuses.back(), std::make_pair(QStringLiteral("Couldn't add \u201Cmissing.png\u201D — the file is no longer there"), true));
}

TEST_F(FilesFixture, BackgroundCopyThatCannotBeWrittenOrWhoseMeetingWentLeavesNothingBehind)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    // The meeting is deleted while its file is being copied: the copy goes too.
    files->addFilesInBackground({chosen(QStringLiteral("late.txt"))}, m);
    // Copying has only been queued or started here, so the report arrives for a meeting that is
    // gone. The pending count must still fall to zero, and `m` must not be used from here on.
    store->deleteMeeting(m, false);
    ASSERT_TRUE(spinUntil([&] { return files->pendingCopies() == 0; }));
    EXPECT_TRUE(QDir(store->mediaDirectory()).entryList(QDir::Files).isEmpty());

    // Media cannot take the copy: one error naming the file, no row, the chosen file as it was.
    Meeting* other = meeting(QStringLiteral("event:other"));
    block(store->mediaDirectory());
    const QUrl notes = chosen(QStringLiteral("notes.txt"), "my notes");
    files->addFilesInBackground({notes}, other);
    ASSERT_TRUE(spinUntil([&] { return files->pendingCopies() == 0; }));
    EXPECT_TRUE(other->resources().empty());
    ASSERT_FALSE(statuses.empty());
    EXPECT_TRUE(statuses.back().second);
    // Only the start is compared, as the rest gives the cause of the failed write.
    EXPECT_TRUE(statuses.back().first.startsWith(QStringLiteral("Couldn't add \u201Cnotes.txt\u201D — "))) << statuses.back().first.toStdString();
    EXPECT_EQ(TestFiles::read(notes.toLocalFile()), QByteArray("my notes"));
}

TEST_F(FilesFixture, ClosingWhileACopyRunsLeavesNoOrphanInMedia)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    files->addFilesInBackground({chosen(QStringLiteral("a.txt")), chosen(QStringLiteral("b.txt"))}, m);
    // Destroys the object while its copies may still be running; the events handled next must cope
    // with a receiver that is gone.
    files.reset(); // quit before the reports arrive
    QCoreApplication::processEvents();
    // How far the copies got depends on timing, so the number of rows is not checked. The rule is
    // one way: a file found in media must be named by a row.
    const std::vector<Resource*> rows = m->resources();
    for (const QString& name : QDir(store->mediaDirectory()).entryList(QDir::Files))
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Resource* r) { return r->location() == name; }))
            << name.toStdString() << " is named by no row";
}

// A still of the island's screen is filed with its meeting and announced before `done` runs; a grab that gave
// nothing, a meeting gone meanwhile, or no grab at all file nothing and say why.
TEST_F(FilesFixture, AScreenshotIsFiledWithItsMeetingAndAnnouncedFirst)
{
    Meeting* m = meeting(QStringLiteral("event:m"), QStringLiteral("Design review"));
    QImage still(40, 30, QImage::Format_RGB32);
    still.fill(Qt::red);
    // Holds the grab's callback so that the test decides when the grab ends, and can change things
    // in between, such as deleting the meeting.
    std::function<void(const QImage&)> grabbed;
    Screenshots shots({.store = store.get(), .grab = [&](std::function<void(const QImage&)> done) { grabbed = std::move(done); }});
    QStringList events;
    QUrl announced;
    QObject::connect(&shots, &Screenshots::saved, [&](const QString& text, const QUrl& file) {
        events << QStringLiteral("saved: ") + text;
        announced = file;
    });
    const auto done = [&](const QString& error) { events << QStringLiteral("done: ") + error; };

    shots.capture(m, done);
    ASSERT_TRUE(grabbed);
    // std::exchange empties `grabbed` before the call. If a later capture asked for no grab, the
    // test would then throw on an empty function and not quietly replay the old callback.
    std::exchange(grabbed, nullptr)(still);
    // An empty error text means success, and the order of the two entries shows that the saved
    // signal came before `done`.
    EXPECT_EQ(events, (QStringList{QStringLiteral("saved: Screenshot saved to Design review"), QStringLiteral("done: ")}));
    ASSERT_EQ(m->resources().size(), 1u);
    EXPECT_EQ(announced, store->fileURL(m->resources().front()));
    EXPECT_EQ(QImage(announced.toLocalFile()).size(), QSize(40, 30));

    events.clear();
    shots.capture(m, done);
    std::exchange(grabbed, nullptr)(QImage());
    EXPECT_EQ(events, QStringList{QStringLiteral("done: No display to capture.")});

    events.clear();
    shots.capture(m, done);
    // Deleted between the request and the picture: the still is good, but there is no meeting to
    // file it with, so `done` gets an error and no saved signal is sent.
    store->deleteMeeting(m, false);
    std::exchange(grabbed, nullptr)(still);
    EXPECT_EQ(events, QStringList{QStringLiteral("done: Could not save the screenshot.")});

    events.clear();
    // Without a grab function the answer comes during the call itself, with the same text as for
    // an empty picture.
    Screenshots blind({.store = store.get()});
    blind.capture(meeting(QStringLiteral("event:n")), done);
    EXPECT_EQ(events, QStringList{QStringLiteral("done: No display to capture.")});
}

// "Show in Files" on a file of the tab where no file manager answers and nothing opens its folder: the user reads
// where the file is, instead of nothing happening; shown, the status line is left alone.
TEST_F(FilesFixture, ShowInFilesThatTheDesktopCannotDoSaysWhereTheFileIs)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* deck = addFile(m, QStringLiteral("Q3 deck.pdf"), "%PDF-1.4 deck");
    ASSERT_NE(deck, nullptr);
    const QString stored = store->fileURL(deck)->toLocalFile();
    files->showInFiles(deck);
    // The file manager gets the path of the stored file, not the name shown in the meeting.
    EXPECT_EQ(fileManager.shown, QStringList{stored});
    EXPECT_TRUE(statuses.empty());

    fileManager.answer = FileManager::Shown::failed;
    files->showInFiles(deck);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(statuses.back().second);
    // The message gives the stored file name and its folder, since that is what the user will find
    // when looking there by hand.
    EXPECT_EQ(statuses.back().first, QStringLiteral("Could not show “%1” in Files: no file manager answered. It is in %2.")
                                        .arg(QFileInfo(stored).fileName(), QDir::toNativeSeparators(QFileInfo(stored).absolutePath())));
}
