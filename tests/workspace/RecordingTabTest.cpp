// The Recording tab's rules over the page's inputs: which parts show, the control card's states, the transcript
// rows (names, colours, search), the movie's model (loading, pending seek, the keys, a click on a line), naming
// speakers and the language menu.
#include "WorkspaceFixture.h"

#include "doubles/FakePlayerBackend.h"
#include "recordings/PlaybackModel.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "workspace/RecordingTab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds one transcript line from the values a test cares about. Left out, the name and the voice
// stay nullopt, which is different from an empty name or voice 0: the tab then has to find a label
// and a colour for the line by itself.
TranscriptLine line(TranscriptLine::Speaker side, double start, const QString& text,
                    std::optional<QString> who = std::nullopt, std::optional<int64_t> voice = std::nullopt)
{
    TranscriptLine l;
    l.speaker = side;
    l.start = start;
    l.text = text;
    l.who = std::move(who);
    l.voice = voice;
    return l;
}
constexpr auto me = TranscriptLine::Speaker::me;
constexpr auto them = TranscriptLine::Speaker::them;

// A workspace with one meeting, m1, and a tab over it whose movies run on a fake backend. The tab
// is a member here, so it is destroyed before the base fixture whose meeting, navigation and
// capture it reads.
struct RecordingTabFixture : WorkspaceFixture {
    Meeting* m = meeting(QStringLiteral("m1"));
    // Borrowed, and null until a movie is loaded. The PlaybackModel owns the backend through its
    // unique_ptr, so this pointer must not be used once that model is gone.
    FakePlayerBackend* player = nullptr;
    std::unique_ptr<RecordingTab> tab;

    RecordingTabFixture()
    {
        // Takes the place of the real player. The path is ignored, and each call points player at
        // the newest backend, so after a second movie is loaded the pointer no longer leads to the
        // first one.
        makePlayback = [this](const QString&, QObject* parent) {
            player = new FakePlayerBackend;
            return new PlaybackModel(std::unique_ptr<PlayerBackend>(player), parent);
        };
    }
    // Sets the current meeting first, then hands the tab its page, and the tab reads its inputs
    // there. A test therefore prepares the meeting, capture and permissions before this call; one
    // that edits the record or the transcript afterwards calls refreshNow() before it looks again.
    RecordingTab& show()
    {
        navigation.setCurrentMeeting(m);
        tab = std::make_unique<RecordingTab>();
        tab->setPage(open(m));
        return *tab;
    }
    // Flattens the rows to name/tone plus colour number, so one list comparison checks order,
    // naming and colouring together. A row named Dana with the tone "hue" and colour 0 reads
    // "Dana/hue0", and the user's own row reads "You/me0".
    QStringList names() const
    {
        QStringList out;
        for (const auto& row : tab->rows()->rows())
            out << row.name + QLatin1Char('/') + row.nameTone + QString::number(row.hue);
        return out;
    }
};

// Runs the tab over combinations of inputs and checks which parts appear. The combinations matter
// where parts compete: a take running for this meeting puts the card in front of an earlier movie,
// and a deleted video leaves its notice above a transcript that is still there.
TEST(RecordingTab, ShowsThePartsThatFitTheMeeting)
{
    // The first row of flags says what to set up, the second what the tab must then show, in the
    // order of the expectations below.
    struct Case {
        const char* what;
        bool video, deleted, lines, call, recordingThis;
        bool card, player, notice, empty;
    };
    const Case cases[] = {
        {"nothing at all", false, false, false, false, false, false, false, false, true},
        {"a call detected", false, false, false, true, false, true, false, false, false},
        {"a deleted video with its transcript", false, true, true, false, false, false, false, true, false},
        {"a movie", true, false, true, false, false, false, true, false, false},
        {"this meeting's take, with an earlier movie", true, false, false, false, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingTabFixture f;
        // 720 seconds is the "12 min" the deleted notice gives further down (720 / 60). The length
        // is kept with the meeting, so it can be told without the video.
        f.m->setDurationSeconds(720);
        if (c.video)
            f.m->setVideoFilename(QStringLiteral("take.mp4"));
        if (c.deleted)
            f.m->setVideoDeletedAt(f.now());
        if (c.lines)
            f.transcript(f.m, {line(me, 1, QStringLiteral("Hello"))});
        if (c.call)
            f.detectCall();
        // A take counts as this meeting's through two inputs together: the session names the
        // meeting and the capture is in the recording state. The rows then come from the live
        // lines, since this case stores no transcript.
        if (c.recordingThis) {
            f.capture.session().setRecordingMeeting(f.m);
            f.capture.setState(CaptureState::recording());
            f.capture.liveLines = {line(them, 2, QStringLiteral("Live words"))};
        }
        RecordingTab& tab = f.show();
        EXPECT_EQ(tab.showsCard(), c.card);
        EXPECT_EQ(tab.showsPlayer(), c.player);
        EXPECT_EQ(tab.showsDeletedNotice(), c.notice);
        EXPECT_EQ(tab.showsEmptyState(), c.empty);
        EXPECT_EQ(tab.playback() != nullptr, c.player) << "the movie is loaded only while the player shows";
        if (c.notice)
            EXPECT_EQ(tab.deletedNotice(), QStringLiteral("12 min · Video deleted"));
        // The shortcut's text is read from the settings, so the check holds whatever key is set
        // there.
        if (c.empty)
            EXPECT_TRUE(tab.emptyDetail().contains(QStringLiteral("or press ") + f.settings.current().recordShortcut.display() +
                                                   QStringLiteral(" during it.")));
        if (c.recordingThis) {
            ASSERT_EQ(tab.rows()->rowCount(), 1);
            EXPECT_EQ(tab.rows()->rows()[0].text, QStringLiteral("Live words"));
            EXPECT_FALSE(tab.rows()->rows()[0].renamable) << "live rows are never renamed";
        }
    }
}

TEST(RecordingTab, AVideoNameThatIsNoBareFileNameIsNeverOpened)
{
    // A path that climbs out of the folder, an absolute path, and a bare ".." that has no slash
    // but names a folder. A check for slashes alone would let the last one through.
    for (const QString name : {QStringLiteral("../elsewhere.mp4"), QStringLiteral("/tmp/x.mp4"), QStringLiteral("..")}) {
        RecordingTabFixture f;
        f.m->setVideoFilename(name);
        RecordingTab& tab = f.show();
        EXPECT_FALSE(tab.showsPlayer()) << name.toStdString();
        EXPECT_EQ(tab.playback(), nullptr);
        // The calls are joined into one string so that a "play:" entry is found whatever file name
        // follows it.
        EXPECT_FALSE(f.calls.join(QLatin1Char(' ')).contains(QStringLiteral("play:")));
        // No deletion date was set here. A video name the tab refuses still counts as a video that
        // cannot be shown, and the notice says "missing" instead of "deleted".
        EXPECT_TRUE(tab.showsDeletedNotice());
        EXPECT_EQ(tab.deletedNotice(), QStringLiteral("Video missing"));
    }
}

// Each case puts the capture, the session and the screen grant in one state and reads the whole
// card back: its state name, its texts and the set of buttons. An empty string for the buttons
// means the card offers none, as while downloading or saving.
TEST(RecordingTab, TheControlCardFollowsThisMeetingsTake)
{
    struct Case {
        const char* what;
        CaptureState state;
        bool thisMeeting;
        DesktopGrant screen;
        QString cardState, title, detail, controls;
    };
    constexpr DesktopGrant granted = DesktopGrant::granted;
    // The download percentage is cut, not rounded: 0.999 gives 99%, so the card does not claim
    // 100% while the model is still on its way.
    const Case cases[] = {
        {"half downloaded", CaptureState::downloadingModel(0.5), true, granted, "downloadingModel",
         "Preparing transcription", "One-time download · 50%", ""},
        {"nearly downloaded", CaptureState::downloadingModel(0.999), true, granted, "downloadingModel",
         "Preparing transcription", "One-time download · 99%", ""},
        {"recording", CaptureState::recording(), true, granted, "recording", "Recording",
         "Screen, call audio and your microphone", "pauseStop"},
        {"paused", CaptureState::paused(), true, granted, "paused", "Paused",
         "Screen, call audio and your microphone", "resumeStop"},
        {"saving", CaptureState::processing(), true, granted, "finishing", "Finishing up…",
         "Saving the file and the last of the transcript.", ""},
        {"another meeting records", CaptureState::recording(), false, granted, "idle", "Ready to record",
         "Captures the screen, the other side of the call, and your mic. Keeps going if you switch apps.", "record"},
        {"no screen permission", CaptureState::idle(), false, DesktopGrant::needed, "permission",
         "Screen Recording permission needed", "", "permission"},
        {"failed", CaptureState::failed(QStringLiteral("The screen went away.")), false, granted, "failed",
         "Couldn't record", "The screen went away.", "record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingTabFixture f;
        f.capture.setState(c.state);
        // With another meeting as the one being recorded, this meeting's card must read as idle
        // although the capture itself is busy.
        f.capture.session().setRecordingMeeting(c.thisMeeting ? f.m : f.meeting(QStringLiteral("other")));
        // The grant is changed on the desktop first and the watcher refreshed after it. The other
        // way round the watcher would still hold the old answer when the tab reads it.
        f.desktop->screenRecording = c.screen;
        f.permissions.watcher()->refresh();
        // A detected call gives the card a reason to show in the cases where this meeting has no
        // take of its own, such as idle or failed.
        f.detectCall();
        RecordingTab& tab = f.show();
        EXPECT_TRUE(tab.showsCard());
        EXPECT_EQ(tab.cardState(), c.cardState);
        EXPECT_EQ(tab.cardTitle(), c.title);
        // An empty detail in the table means "not checked", not "must be empty"; the permission
        // case uses it.
        if (!c.detail.isEmpty())
            EXPECT_EQ(tab.cardDetail(), c.detail);
        EXPECT_EQ(tab.cardControls(), c.controls);
        if (c.controls == QLatin1String("permission"))
            EXPECT_EQ(tab.permissionButton(), QStringLiteral("Allow"));
        // One side is a std::string so that the texts are compared; two char pointers would
        // compare addresses.
        if (c.what == std::string("another meeting records")) {
            // The button is disabled, and record() called directly must do nothing either, so a
            // call that does not come through the button cannot start a second take.
            EXPECT_FALSE(tab.recordEnabled());
            tab.record();
            EXPECT_FALSE(f.calls.contains(QStringLiteral("record:m1")));
        }
    }

    // A take that was just saved changes the card's texts but does not block it: record() goes
    // through for the same meeting straight away.
    RecordingTabFixture f;
    f.detectCall();
    f.capture.session().setJustSaved(f.m);
    RecordingTab& tab = f.show();
    EXPECT_EQ(tab.cardTitle(), QStringLiteral("Saved"));
    EXPECT_EQ(tab.cardDetail(), QStringLiteral("The recording is in your archive."));
    tab.record();
    EXPECT_TRUE(f.calls.contains(QStringLiteral("record:m1")));
}

// The permission button asks the watcher: for the screen while it is not granted (the desktop's settings page opens
// once the grab is refused), for a relaunch while a grant waits for one. The tab reads again when the watcher
// changes.
TEST(RecordingTab, ThePermissionButtonAsksTheWatcherAndTheTabFollowsIt)
{
    RecordingTabFixture f;
    f.detectCall();
    f.desktop->screenRecording = DesktopGrant::needed;
    f.permissions.watcher()->refresh();
    RecordingTab& tab = f.show();
    int told = 0;
    // Counts the tab's change signals, so the checks below can tell a tab that followed the
    // watcher from one that merely gives the right answer when asked.
    QObject::connect(&tab, &RecordingTab::changed, [&] { ++told; });
    ASSERT_EQ(tab.cardControls(), QStringLiteral("permission"));
    tab.askPermission();
    // The settings page opens only after the refused grab has come back, so the test has to run
    // the event loop until the call appears.
    EXPECT_TRUE(spinUntil([&] { return f.calls.contains(QStringLiteral("settings:screenRecording")); }));
    EXPECT_FALSE(f.calls.contains(QStringLiteral("relaunch")));

    f.desktop->screenRecording = DesktopGrant::granted;
    f.permissions.watcher()->refresh();
    EXPECT_GT(told, 0) << "the watcher's change alone makes the tab read again";
    EXPECT_EQ(tab.cardState(), QStringLiteral("idle"));
    EXPECT_EQ(tab.permissionButton(), QStringLiteral("Allow"));

    // A grant this process cannot use until it is opened again.
    told = 0;
    // The grant stands but this process cannot use it, so the same button changes its text, and
    // askPermission() leads to a relaunch instead of the settings page.
    f.permissions.watcher()->markScreenRecordingStale();
    EXPECT_GT(told, 0);
    EXPECT_EQ(tab.permissionButton(), QStringLiteral("Reopen Mivo"));
    // Emptied so that the comparison below proves the relaunch is the one call made, with no
    // second visit to the settings page.
    f.calls.clear();
    tab.askPermission();
    EXPECT_EQ(f.calls, QStringList{QStringLiteral("relaunch")});
}

TEST(RecordingTab, RowsNameAndColourTheirSpeakers)
{
    RecordingTabFixture f;
    // The one other participant's first name stands for "them".
    f.store.attach({{QStringLiteral("dana.reyes@example.org"), QStringLiteral("Dana Reyes")}}, f.m);
    f.transcript(f.m, {
        line(me, 0, QStringLiteral("Morning")),
        line(them, 1, QStringLiteral("…")),            // nothing to show
        line(them, 2, QStringLiteral("yes,, , no ,,")),
        line(them, 3, QStringLiteral("Hi")),
    });
    RecordingTab& tab = f.show();
    // Four lines give three rows: the lone ellipsis is dropped before rows are made. Row 1 is
    // therefore the third line, and its stray commas are tidied from "yes,, , no ,," to "yes, no".
    EXPECT_EQ(f.names(), (QStringList{"You/me0", "Dana/hue0", "Dana/hue0"}));
    EXPECT_EQ(tab.rows()->rows()[1].text, QStringLiteral("yes, no"));
    EXPECT_EQ(tab.labelWidth(), 56);

    // Once a line carries a name, the other unnamed lines read "Speaker" in a wide column; voices keep a colour.
    f.transcript(f.m, {
        line(them, 0, QStringLiteral("a"), QStringLiteral("Ana"), 7), line(them, 1, QStringLiteral("b")),
        line(them, 2, QStringLiteral("c"), QStringLiteral("Bo")),     line(them, 3, QStringLiteral("d"), QStringLiteral("Cy")),
        line(them, 4, QStringLiteral("e"), QStringLiteral("You")),    line(them, 5, QStringLiteral("f"), std::nullopt, -1),
    });
    // The transcript was replaced behind the tab's back, so it has to read again before the rows
    // are compared.
    tab.refreshNow();
    // Ana's colour comes from her voice: 7 % 6 = 1. Bo, Cy and You have a name but no voice and
    // take 0, 1 and 2 in turn. A line merely named "You" by the other side keeps the tone "me".
    // The two unnamed lines are muted.
    EXPECT_EQ(f.names(), (QStringList{"Ana/hue1", "Speaker/muted0", "Bo/hue0", "Cy/hue1", "You/me2", "Speaker/muted1"}));
    EXPECT_EQ(tab.labelWidth(), 72);
    // Row 1 has no voice that could tie it to other lines, so its rename form is limited to that
    // line.
    EXPECT_EQ(tab.renameForm(1).value(QStringLiteral("onlyThisLine")).toBool(), true);
    EXPECT_EQ(tab.renameForm(0).value(QStringLiteral("name")).toString(), QStringLiteral("Ana"));
    EXPECT_EQ(tab.renameForm(1).value(QStringLiteral("name")).toString(), QString()) << "placeholders are never offered";

    // Voice 6 wraps round to colour 0, as there are six colours.
    for (int v = 0; v <= 6; ++v)
        EXPECT_EQ(RecordingTab::hue(v), v % 6);
    // In C++ -1 % 6 is -1, which is no colour. A negative voice number has to land inside 0 to 5
    // as well.
    EXPECT_EQ(RecordingTab::hue(-1), 1);
    EXPECT_EQ(RecordingTab::hue(std::nullopt), 0);
    EXPECT_TRUE(RecordingTab::isPlaceholderName(QStringLiteral("Speaker 4")));
    EXPECT_FALSE(RecordingTab::isPlaceholderName(QStringLiteral("Speakers")));
}

TEST(RecordingTab, TheSearchShowsMatchingLinesButCopyTakesThemAll)
{
    RecordingTabFixture f;
    // The mixed case is deliberate: searching "BUDGET" must find both "Budget" and "budget", the
    // first and third lines.
    f.transcript(f.m, {line(me, 0, QStringLiteral("The Budget is fine")),
                                           line(them, 5, QStringLiteral("Dana talks")),
                                           line(them, 9, QStringLiteral("budget again"))});
    RecordingTab& tab = f.show();
    tab.setQuery(QStringLiteral("BUDGET"));
    EXPECT_EQ(tab.shownRows(), 2);
    tab.setQuery(QStringLiteral("Them")); // names are not searched
    EXPECT_EQ(tab.shownRows(), 0);
    EXPECT_EQ(tab.noMatchLine(), QStringLiteral("Nothing matches “Them”"));
    // The search matches nothing at this moment, yet the copy holds the three lines: the filter
    // acts on what is shown, not on what is copied.
    tab.copyTranscript();
    EXPECT_EQ(f.clipboard.text(), QStringLiteral("[0:00] You: The Budget is fine\n[0:05] Them: Dana talks\n"
                                                 "[0:09] Them: budget again"));
    EXPECT_EQ(f.statuses.back().first, QStringLiteral("Transcript copied"));
    tab.setQuery({});
    EXPECT_EQ(tab.shownRows(), 3);
    tab.copyLine(1);
    EXPECT_EQ(f.clipboard.text(), QStringLiteral("[0:05] Them: Dana talks"));
    EXPECT_EQ(f.statuses.back().first, QStringLiteral("Line copied"));
    EXPECT_EQ(tab.dragName(), QStringLiteral("Design review — Transcript"));
}

// A line of a megabyte (a stuck recogniser, a hand-edited transcript): its row lays out a bounded part, so the
// tab answers at once; a search still finds words past the cut, and copying takes the whole line.
TEST(RecordingTab, AHugeLineLaysOutABoundedRowAndCopiesWhole)
{
    RecordingTabFixture f;
    QString huge;
    // The numbered words make the line about a million characters with breaks to wrap at. The
    // needle is appended last, far beyond the part the row lays out.
    for (int i = 0; huge.size() < 1'000'000; ++i)
        huge += QStringLiteral("word%1 ").arg(i);
    huge += QStringLiteral("needle");
    f.transcript(f.m, {line(them, 0, huge), line(me, 4, QStringLiteral("Short one"))});
    RecordingTab& tab = f.show();
    ASSERT_EQ(tab.rows()->rows().size(), 2u);
    const QString shown = tab.rows()->rows()[0].text;
    // The extra character is the ellipsis that marks the cut, checked on the next line.
    EXPECT_EQ(shown.size(), TranscriptLine::rowLimit + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(tab.rows()->rows()[1].text, QStringLiteral("Short one"));
    tab.setQuery(QStringLiteral("needle"));
    // The row's own text does not reach the needle, so this passes only if the search looks at the
    // whole stored line.
    EXPECT_EQ(tab.shownRows(), 1);
    tab.setQuery({});
    tab.copyLine(0);
    EXPECT_TRUE(f.clipboard.text().endsWith(QStringLiteral(" needle"))) << "the whole line";
    // The copy is longer than the line itself because the time and the speaker's name are put in
    // front of it.
    EXPECT_GT(f.clipboard.text().size(), huge.size());

    // The row's text wrapped at a row's width lays out in a moment (the whole line took over a minute).
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nText { width: 600; wrapMode: Text.Wrap; textFormat: Text.PlainText }", QUrl());
    std::unique_ptr<QObject> text(component.create());
    ASSERT_TRUE(text) << component.errorString().toStdString();
    QElapsedTimer clock;
    clock.start();
    text->setProperty("text", shown);
    // Asking for the height makes the text lay itself out inside the timed stretch. A height over
    // 100 shows that it really wrapped over many lines and was not left empty.
    EXPECT_GT(text->property("implicitHeight").toDouble(), 100);
    // A loose limit, so that a slow machine passes while a layout that grows with the whole line
    // does not.
    EXPECT_LT(clock.elapsed(), 5000);
}

// Copying and the dragged file name the other side by the one other participant's first name, and a
// transcript with nothing to copy leaves the clipboard alone and says nothing.
TEST(RecordingTab, CopiesNameTheOtherSideAndEmptyLinesCopyNothing)
{
    // The dragged file lands in a runtime folder of the test's own.
    QTemporaryDir runtime;
    // Kept so the variable can be put back once the file is written; other tests in this process
    // read the same environment.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    RecordingTabFixture f;
    f.store.attach({{QStringLiteral("priya.n@example.org"), QStringLiteral("Priya Natarajan")}}, f.m);
    // 62 seconds becomes 1:02 in the copy, which checks the carry into minutes and the two-digit
    // seconds.
    f.transcript(f.m, {line(me, 0, QStringLiteral("Hi")), line(them, 62, QStringLiteral("Hello"))});
    RecordingTab& tab = f.show();
    tab.copyTranscript();
    EXPECT_EQ(f.clipboard.text(), QStringLiteral("[0:00] You: Hi\n[1:02] Priya: Hello"));

    const QUrl file = tab.transcriptFile();
    // Put back before the first ASSERT. A failing ASSERT leaves the test at once and would
    // otherwise leave the variable pointing at a folder that is about to be deleted.
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    ASSERT_TRUE(file.isLocalFile());
    EXPECT_TRUE(file.toLocalFile().endsWith(QStringLiteral("/Design review — Transcript.txt")));
    QFile written(file.toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("[0:00] You: Hi\n[1:02] Priya: Hello"));
    EXPECT_TRUE(file.toLocalFile().startsWith(runtime.path()));

    f.transcript(f.m, {line(me, 0, QStringLiteral(" , ")), line(them, 1, QStringLiteral("…"))});
    tab.refreshNow();
    // The earlier copy already wrote to the clipboard and set a status, so the check compares with
    // the counts at this point and not with zero.
    const int writes = f.clipboard.writes;
    const size_t said = f.statuses.size();
    tab.copyTranscript();
    tab.copyLine(0);
    EXPECT_EQ(f.clipboard.writes, writes);
    EXPECT_EQ(f.statuses.size(), said);
}

TEST(RecordingTab, TheMovieFollowsAndSeeksAndKeysDriveIt)
{
    RecordingTabFixture f;
    f.m->setVideoFilename(QStringLiteral("take.mp4"));
    f.transcript(f.m, {line(me, 0, QStringLiteral("one")), line(them, 10, QStringLiteral("two")),
                                           line(them, 20, QStringLiteral("three"))});
    f.navigation.setPendingSeek(12.0); // asked for by a search hit before the movie was loaded
    RecordingTab& tab = f.show();
    ASSERT_NE(tab.playback(), nullptr);
    EXPECT_TRUE(f.calls.contains(QStringLiteral("play:take.mp4")));
    EXPECT_FALSE(f.navigation.pendingSeek()) << "the pending position is taken once";
    // The movie's length is known from here on. The pending 12 seconds show up as the backend's
    // first seek once it is ready.
    f.player->becomeReady(3600);
    ASSERT_EQ(f.player->seeks.size(), 1u);
    EXPECT_EQ(f.player->seeks[0].seconds, 12.0);
    // Finishes the first seek by its index. At 12 seconds the current line is the one that began
    // at 10, since the next starts at 20.
    f.player->complete(0, true);
    EXPECT_EQ(tab.currentRow(), 1);

    // A click on a line seeks there and plays.
    tab.seekRow(2);
    ASSERT_EQ(f.player->seeks.size(), 2u);
    EXPECT_EQ(f.player->seeks[1].seconds, 20.0);
    f.player->complete(1, true);
    EXPECT_EQ(tab.currentRow(), 2);
    EXPECT_FALSE(tab.followsNow(false)) << "a click pauses the following";

    // The keys: Space toggles, the arrows skip 10 s; with a modifier, while searching or without a movie nothing.
    EXPECT_FALSE(tab.handleKey(Qt::Key_Space, Qt::ShiftModifier));
    EXPECT_FALSE(tab.handleKey(Qt::Key_Left, Qt::ControlModifier));
    EXPECT_FALSE(tab.handleKey(Qt::Key_A, Qt::NoModifier));
    // The log is emptied so that the "pause" below can come only from the Space key. The movie is
    // playing because the click on the line started it.
    f.player->calls.clear();
    // Keys on the number pad carry this modifier by themselves, so it must not count as one the
    // user held.
    EXPECT_TRUE(tab.handleKey(Qt::Key_Space, Qt::KeypadModifier));
    EXPECT_TRUE(f.player->calls.contains(QStringLiteral("pause"))) << f.player->calls.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(tab.handleKey(Qt::Key_Left, Qt::NoModifier));
    // The click left the player at 20, and 20 - 10 = 10.
    EXPECT_EQ(f.player->seeks.back().seconds, 10.0);
    f.navigation.setSearchOpen(true);
    EXPECT_FALSE(tab.handleKey(Qt::Key_Right, Qt::NoModifier));
    f.navigation.setSearchOpen(false);

    // Another take replaces the movie: the old model stops; leaving the tab stops the new one.
    FakePlayerBackend* first = f.player;
    first->calls.clear();
    f.m->setVideoFilename(QStringLiteral("take2.mp4"));
    // Reads the changed record at once, so the new movie can be checked without waiting.
    tab.refreshNow();
    EXPECT_TRUE(f.calls.contains(QStringLiteral("play:take2.mp4")));
    tab.release();
    EXPECT_EQ(tab.playback(), nullptr);
    EXPECT_FALSE(tab.handleKey(Qt::Key_Space, Qt::NoModifier));
}

// Naming goes through the naming object into the meeting's voices and transcript, and the tab shows the written
// names without being told; a save that fails keeps the old names and says so.
TEST(RecordingTab, NamingSpeakersKeepsOldNamesWhenTheSaveFails)
{
    RecordingTabFixture f;
    // The store takes the Person over through the unique_ptr and returns a plain pointer, which
    // stays the store's.
    Person* ana = f.store.insert(std::make_unique<Person>(QStringLiteral("ana@example.org"), QStringLiteral("Ana Lopez")));
    f.store.addPerson(f.m, ana); // the one candidate: the meeting's people but the user
    // A voice's id and its number differ on purpose. Transcript lines refer to the id, so both
    // lines below belong to the first voice and the second has said nothing.
    f.m->setVoicesJSON(QString::fromUtf8(*SpeakerNames::VoicesJSON::encode({{.id = 1, .number = 2}, {.id = 2, .number = 3}})));
    f.transcript(f.m, {line(them, 0, QStringLiteral("hello"), std::nullopt, 1),
                       line(them, 4, QStringLiteral("again"), std::nullopt, 1)});
    RecordingTab& tab = f.show();
    EXPECT_EQ(tab.candidateNames(), QStringList{QStringLiteral("Ana Lopez")});
    const QVariantList waiting = tab.waitingVoices();
    ASSERT_EQ(waiting.size(), 2);
    EXPECT_EQ(waiting[0].toMap()[QStringLiteral("tail")].toString(), QStringLiteral(" said 2 lines. Who is it?"));
    EXPECT_EQ(waiting[1].toMap()[QStringLiteral("tail")].toString(), QStringLiteral(" said 0 lines. Who is it?"));
    // Decodes the meeting's voices afresh on each call, so it sees what the naming has written. An
    // unknown id gives an empty Voice, which fails the comparison instead of crashing.
    const auto voice = [&](int id) {
        for (const SpeakerNames::Voice& v : SpeakerNaming::voices(*f.m).value_or(std::vector<SpeakerNames::Voice>{}))
            if (v.id == id)
                return v;
        return SpeakerNames::Voice{};
    };

    EXPECT_FALSE(tab.nameVoice(1, QStringLiteral("   "))) << "a blank name keeps the form open";
    EXPECT_TRUE(tab.nameVoice(1, QStringLiteral("  ana lopez ")));
    // The typed "  ana lopez " is trimmed and matched without regard to case, so the voice is tied
    // to the known person by address and not merely given a text. The rows then show her first
    // name.
    EXPECT_EQ(voice(1).email, QStringLiteral("ana@example.org"));
    EXPECT_EQ(f.names(), (QStringList{"Ana/hue1", "Ana/hue1"})) << "read again once the naming wrote";
    // A voice that said nothing still gets the typed name (as its heard name), never nothing.
    EXPECT_TRUE(tab.nameVoice(2, QStringLiteral("Bea")));
    EXPECT_EQ(voice(2).heardName, QStringLiteral("Bea"));
    EXPECT_EQ(voice(2).email, std::nullopt);
    // One line renamed by hand: that line alone.
    EXPECT_TRUE(tab.rename(1, QStringLiteral("Cara"), false));
    // Read back from the store, not from the tab, to show that the rename reached the file and
    // left the first line's name as it was.
    const std::vector<TranscriptLine> stored = f.storedTranscript(f.m);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].who, QStringLiteral("Ana"));
    EXPECT_EQ(stored[1].who, QStringLiteral("Cara"));
    EXPECT_EQ(f.names(), (QStringList{"Ana/hue1", "Cara/hue1"}));

    // The transcript file becomes a folder (the record unchanged, so the tab keeps its lines): the write cannot
    // replace it.
    const QString file = f.store.mediaDirectory() + QLatin1Char('/') + *f.m->transcriptFilename();
    // The file has to go first: a folder cannot be made where a file of the same name stands.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    const size_t said = f.statuses.size();
    EXPECT_FALSE(tab.rename(0, QStringLiteral("Dee"), false));
    // Exactly one message, so a failed save is neither silent nor reported twice.
    ASSERT_EQ(f.statuses.size(), said + 1);
    EXPECT_EQ(f.statuses.back().second, Workspace::StatusKind::error);
    EXPECT_EQ(f.names(), (QStringList{"Ana/hue1", "Cara/hue1"})) << "the old names stay";
}

TEST(RecordingTab, TheLanguageMenuOffersARedoWithItsEstimate)
{
    // The estimate is one minute for each 400 seconds begun, and at least one: 400 / 400 gives 1,
    // 401 is just over and gives 2, 1200 / 400 gives 3. Zero still reads "a minute".
    EXPECT_EQ(RecordingTab::minutesFor(0), QStringLiteral("a minute"));
    EXPECT_EQ(RecordingTab::minutesFor(400), QStringLiteral("a minute"));
    EXPECT_EQ(RecordingTab::minutesFor(401), QStringLiteral("2 minutes"));
    EXPECT_EQ(RecordingTab::minutesFor(1200), QStringLiteral("3 minutes"));

    RecordingTabFixture f;
    f.transcript(f.m, {line(me, 0, QStringLiteral("hola"))});
    RecordingTab& tab = f.show();
    // The mode depends on what the meeting has. A language without a video gives a plain label,
    // since there is no movie to redo the transcript from; both together give the menu; a running
    // redo shows its progress instead.
    EXPECT_EQ(tab.languageMode(), QString()) << "no video and no language: nothing";
    f.m->setTranscriptLanguage(QStringLiteral("auto"));
    tab.refreshNow();
    EXPECT_EQ(tab.languageMode(), QStringLiteral("label"));
    EXPECT_EQ(tab.languageLabel(), QStringLiteral("Auto-detect"));
    f.m->setVideoFilename(QStringLiteral("take.mp4"));
    f.m->setTranscriptLanguage(QStringLiteral("en"));
    f.m->setDurationSeconds(1200);
    tab.refreshNow();
    EXPECT_EQ(tab.languageMode(), QStringLiteral("menu"));
    EXPECT_TRUE(tab.pinnedLanguages()[0].toMap()[QStringLiteral("disabled")].toBool()) << "the current language";
    EXPECT_TRUE(tab.redoMessage().endsWith(QStringLiteral("About 3 minutes. The current transcript goes to the Bin.")));
    EXPECT_EQ(tab.redoTitle(QStringLiteral("hi")), QStringLiteral("Redo the transcript in Hindi?"));
    tab.redo(QStringLiteral("hi"));
    EXPECT_TRUE(f.calls.contains(QStringLiteral("redo:m1:hi")));
    // The redo is filed under the meeting's key, and 0.999 reads as 99%: cut and not rounded, like
    // the download on the control card.
    f.capture.redoing[QStringLiteral("m1")] = {QStringLiteral("hi"), 0.999};
    tab.refreshNow();
    EXPECT_EQ(tab.languageMode(), QStringLiteral("progress"));
    EXPECT_EQ(tab.redoLine(), QStringLiteral("Redoing in Hindi · 99%"));
    f.capture.redoing.clear();
    f.capture.redoBlocker = QStringLiteral("Available after the call.");
    tab.refreshNow();
    EXPECT_EQ(tab.redoBlocker(), QStringLiteral("Available after the call."));
}

} // namespace

// A line's menu offers "Who is this?" only for a line whose voice is stored; for any other line it is left out,
// not shown disabled.
TEST(RecordingTab, TheLineMenuLeavesOutWhoIsThisWithoutAStoredVoice)
{
    // A tab with no page is enough here, because the menu is told its row and whether a voice is
    // stored through its own properties.
    RecordingTab tab;
    for (const bool voiced : {false, true}) {
        SCOPED_TRACE(voiced ? "a stored voice" : "no stored voice");
        QuickView quick;
        // The menu is made from a Component once the root is complete, with its tab, row and voice
        // flag given at creation. The root keeps it in a property so that the test can reach it.
        ASSERT_TRUE(quick.show("import QtQuick\nimport Mivo.Workspace\n"
                               "Item { required property RecordingTab tab; required property bool voiced; width: 400; height: 300\n"
                               "    property QtObject menu: null\n"
                               "    Component { id: maker; TranscriptLineMenu {} }\n"
                               "    Component.onCompleted: menu = maker.createObject(this, {tab: tab, row: 0, hasVoice: voiced}) }",
                               {{QStringLiteral("tab"), QVariant::fromValue<QObject*>(&tab)}, {QStringLiteral("voiced"), voiced}},
                               QSize(400, 300)))
            << quick.error.toStdString();
        auto* menu = quick.root->property("menu").value<QObject*>();
        ASSERT_NE(menu, nullptr);
        QStringList titles;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            // The menu is known here only as a QObject, so its items are fetched by name through
            // the meta-object. The item stays null if the call fails, and then adds no title.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item)
                titles << item->property("text").toString();
        }
        const QStringList expected = voiced ? QStringList{QStringLiteral("Copy line"), QStringLiteral("Who is this?")}
                                            : QStringList{QStringLiteral("Copy line")};
        // Joined into one string, the titles are compared in number and order, and a failure
        // prints both menus in readable form.
        EXPECT_EQ(titles.join(QStringLiteral(" | ")).toStdString(), expected.join(QStringLiteral(" | ")).toStdString());
    }
}
