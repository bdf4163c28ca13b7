/*
 * Drives the update service from reading the feed to replacing the installed files, with a fake
 * feed, idle time and clock, and at the end downloads over real loopback HTTP. Starting the
 * service runs a background check that only looks; a check the user asks for downloads and
 * verifies, and leaves a ready version. That version is installed by the next asked check, or by a
 * timer once the user is idle and no meeting is near. Answers for the feed must be set before the
 * service starts, because the background check reads them during the start.
 */
#include "services/Updates.h"
#include "doubles/FakeIdleTime.h"
#include "doubles/FakeUpdateSource.h"
#include "doubles/FixtureAppModel.h"
#include "core/LoopbackHttp.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestFiles.h"
#include "support/TestSigningKey.h"
#include <unistd.h>

namespace {
using SigningKey = TestSigningKey;

// The update service on a fixture model, with a fake feed, a fake idle clock and a temporary install folder.
struct UpdateRig {
    // An owner build has updates switched off. The installed version is fixed at 2.4, and the
    // tests choose offers around it and around build 241.
    explicit UpdateRig(bool owner = false, QString build = QStringLiteral("241"))
    {
        Updates::Options o;
        o.ownerBuild = owner;
        o.currentVersion = QStringLiteral("2.4");
        o.currentBuildText = build;
        o.defaults = &f.defaults;
        o.source = &source;
        o.idle = &idle;
        o.installFolder = root.filePath(QStringLiteral("mivo"));
        // An install folder of Mivo's own, next to a file of another program.
        TestFiles::write(o.installFolder + QStringLiteral("/mivo-files.txt"), "VERSION\n");
        // VERSION is on the list written above, so an update may replace it. The file below is not
        // on the list and has to survive an install.
        TestFiles::write(o.installFolder + QStringLiteral("/VERSION"), "2.4");
        TestFiles::write(o.installFolder + QStringLiteral("/other-tool"), "not ours");
        o.feed = QUrl(QStringLiteral("https://mivo.example/updates/feed.json"));
        o.publicKey = key.publicBase64();
        o.changelog = QUrl(QStringLiteral("https://mivo.example/changelog"));
        // Counts instead of restarting, so a count of 1 is the tests' sign that an install went
        // through to its end.
        o.relaunch = [this] { ++relaunches; };
        updates = std::make_unique<Updates>(o);
        f->setUpdates(updates.get());
        // A rig on which offer() is not called sees its checks fail, so a test that wants an
        // update must ask for one.
        source.feedAnswer.error = QStringLiteral("offline");
    }
    void start() { updates->start(f->updateInputs()); }
    // A signed archive of one file, offered as build 250.
    UpdateOffer offer(bool signedRight = true, const QString& version = QStringLiteral("2.5"), qint64 build = 250)
    {
        const QString archive = root.filePath(QStringLiteral("update.tar.gz"));
        const QByteArray bytes = TestFiles::packUpdate(archive, root.filePath(QStringLiteral("content")), version.toUtf8());
        UpdateOffer o{version, build, QUrl(QStringLiteral("https://mivo.example/Mivo-2.5.tar.gz")),
                      signedRight ? key.signUpdate(version, build, bytes) : SigningKey().signUpdate(version, build, bytes)};
        source.feedAnswer = UpdateSource::Feed{o, {}};
        source.downloadAnswer = UpdateSource::Download{archive, {}};
        return o;
    }
    // Reads the file on disk, so the tests see what was really installed and not what the service
    // reports.
    [[nodiscard]] QByteArray installedVersion() const
    {
        return TestFiles::read(root.filePath(QStringLiteral("mivo/VERSION")));
    }

    ScopedVirtualTime time;
    QTemporaryDir root;
    SigningKey key;
    FixtureAppModel f;
    FakeUpdateSource source;
    FakeIdleTime idle;
    std::unique_ptr<Updates> updates;
    int relaunches = 0;
};
} // namespace

TEST(Updates, BusyTest)
{
    // A fixed time keeps the cases independent of the day they run. The meetings are given as
    // seconds from it, and a negative start means the meeting has already begun.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    auto meeting = [&](qint64 startIn, qint64 endIn) {
        return CalendarMeeting{"m", "M", now.addSecs(startIn), now.addSecs(endIn)};
    };
    struct Case {
        UpdateBusyInputs in;
        double lookahead;
        bool busy;
    };
    // Idle and failed captures are not busy; a recording and a model download are. A meeting
    // counts when it is running or starts within the look-ahead: 540 s is inside 600 and 7200 s is
    // not. The meeting that began 600 s ago counts even with a look-ahead of 1 s, while the one
    // that ended 60 s ago does not count even with 1800.
    const Case cases[] = {
        {{CaptureState::idle(), false, std::nullopt}, 600, false},
        {{CaptureState::failed("x"), false, std::nullopt}, 600, false},
        {{CaptureState::recording(), false, std::nullopt}, 600, true},
        {{CaptureState::downloadingModel(0.1), false, std::nullopt}, 600, true},
        {{CaptureState::idle(), true, std::nullopt}, 600, true},
        {{CaptureState::idle(), false, meeting(540, 2340)}, 600, true},
        {{CaptureState::idle(), false, meeting(7200, 9000)}, 600, false},
        {{CaptureState::idle(), false, meeting(-600, 1200)}, 1, true},
        {{CaptureState::idle(), false, meeting(-3600, -60)}, 1800, false},
        {{CaptureState::idle(), false, meeting(1700, 3500)}, 1800, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Updates::isBusy(cases[i].in, now, cases[i].lookahead), cases[i].busy) << "case " << i;
    // A sign is accepted, but text that is not a whole number gives 0 and not its leading digits:
    // "24a" is 0, not 24.
    EXPECT_EQ(Updates::buildNumber(QStringLiteral("+241")), 241);
    EXPECT_EQ(Updates::buildNumber(QStringLiteral("-3")), -3);
    EXPECT_EQ(Updates::buildNumber(QStringLiteral("24a")), 0);
    EXPECT_EQ(Updates::buildNumber(QString()), 0);
}

TEST(Updates, OwnerBuildDoesNothing)
{
    UpdateRig rig(true);
    rig.start();
    // Even a check the user asks for is ignored in such a build: no feed request goes out, and no
    // build number is stored.
    rig.updates->checkNow();
    EXPECT_FALSE(rig.f.defaults.contains(QStringLiteral("updates.lastBuild")));
    EXPECT_EQ(rig.source.feedRequests, 0);
}

TEST(Updates, AnnouncesANewerBuildOnceWhenNotBusy)
{
    struct Case {
        std::optional<qint64> previous;
        qint64 meetingStartsIn;
        bool notice;
    };
    // The notice needs a stored build below 241 and no meeting near: 240 with a meeting in two
    // hours gives it, 240 with one in 9 minutes does not. Nothing stored means a first start, with
    // no update to tell of. An equal or higher stored build is no update either.
    const Case cases[] = {{240, 7200, true}, {240, 540, false}, {std::nullopt, 7200, false}, {241, 7200, false}, {300, 7200, false}};
    for (const Case& c : cases) {
        UpdateRig rig;
        if (c.previous)
            rig.f.defaults.setValue(QStringLiteral("updates.lastBuild"), *c.previous);
        const QDateTime now = rig.time.clock.now();
        rig.f.calendar->setNextMeeting(CalendarMeeting{"m", "M", now.addSecs(c.meetingStartsIn), now.addSecs(c.meetingStartsIn + 1800)});
        rig.start();
        // The build is stored in every case, also when a meeting holds the notice back. The next
        // start then compares 241 with 241 and stays silent, so a notice held back is not made up
        // for later.
        EXPECT_EQ(rig.f.defaults.value(QStringLiteral("updates.lastBuild")).toLongLong(), 241);
        // The notice comes 1500 ms after the start. One millisecond earlier the window must not
        // have been shown.
        rig.time.clock.advance(1499);
        EXPECT_EQ(rig.f.windows->mainShown, 0);
        rig.time.clock.advance(1);
        const QString text = QStringLiteral("Updated to Mivo 2.4 (build 241)");
        if (c.notice) {
            EXPECT_EQ(rig.f->statusLine()->status(), StatusMessage::ok(text));
            ASSERT_TRUE(rig.f->statusLine()->statusLink());
            // The link names the notice's own text, which is what keeps it on the status line as
            // long as that message shows.
            EXPECT_EQ(*rig.f->statusLine()->statusLink(),
                      (StatusLink{QStringLiteral("What's new"), QUrl(QStringLiteral("https://mivo.example/changelog")), text}));
            EXPECT_EQ(rig.f.windows->mainShown, 1);
        } else {
            EXPECT_NE(rig.f->statusLine()->status().text, text);
            EXPECT_EQ(rig.f.windows->mainShown, 0);
        }
    }
}

TEST(Updates, BackgroundCheckIsHeldDuringARecordingAndRunsAfterIt)
{
    UpdateRig rig;
    // Set before the start, because the first background check would otherwise go out during the
    // start.
    rig.f.capture->setState(CaptureState::recording());
    rig.start();
    EXPECT_EQ(rig.source.feedRequests, 0);
    EXPECT_TRUE(rig.updates->heldCheckRunning());
    // Five minutes pass with the recording still running. The held check looks again and has to
    // stay held.
    rig.time.clock.advance(300000);
    EXPECT_EQ(rig.source.feedRequests, 0);
    rig.f.capture->setState(CaptureState::idle());
    rig.time.clock.advance(300000);
    // One request and no more: the held check runs a single time and then its timer stops.
    EXPECT_EQ(rig.source.feedRequests, 1);
    EXPECT_FALSE(rig.updates->heldCheckRunning());

    // A check the user asks for goes ahead during a recording.
    rig.f.capture->setState(CaptureState::recording());
    rig.updates->checkNow();
    EXPECT_EQ(rig.source.feedRequests, 2);
}

TEST(Updates, BackgroundCheckFindsButDoesNotDownload)
{
    UpdateRig rig;
    rig.offer();
    rig.start();
    EXPECT_EQ(rig.source.feedRequests, 1);
    // The newer build is known by now, but fetching the archive is left to a check the user asks
    // for.
    EXPECT_EQ(rig.source.downloads, 0);
    EXPECT_FALSE(rig.updates->readyVersion());
}

TEST(Updates, VerifiedDownloadInstallsWhenIdleAwayFromMeetings)
{
    UpdateRig rig;
    rig.offer();
    rig.start();
    // The start has only found the update. This call downloads the archive, verifies it and starts
    // the timer that waits for a quiet moment.
    rig.updates->checkNow();
    ASSERT_EQ(rig.updates->readyVersion(), QStringLiteral("2.5 (250)"));
    EXPECT_TRUE(rig.updates->idleTimerRunning());

    // Two minutes without input is too short, so the timer's next look leaves the update waiting.
    rig.idle.seconds = 120; // typing
    rig.time.clock.advance(300000);
    EXPECT_EQ(rig.relaunches, 0);
    rig.idle.seconds = 1000;
    const QDateTime now = rig.time.clock.now();
    // The user is now idle long enough, so only the meeting stands in the way. It starts in 1500
    // s, and when the timer looks 300 s later it is 1200 s away, inside the 1800 s limit.
    rig.f.calendar->setNextMeeting(CalendarMeeting{"m", "M", now.addSecs(1500), now.addSecs(3300)});
    rig.time.clock.advance(300000);
    EXPECT_EQ(rig.relaunches, 0) << "a meeting within 30 minutes";
    rig.f.calendar->setNextMeeting(std::nullopt);
    rig.time.clock.advance(300000);
    EXPECT_EQ(rig.relaunches, 1);
    EXPECT_EQ(rig.installedVersion(), "2.5");
    // After the install nothing is waiting and the timer has stopped, so the same update cannot be
    // installed a second time.
    EXPECT_FALSE(rig.updates->readyVersion());
    EXPECT_FALSE(rig.updates->idleTimerRunning());
}

TEST(Updates, CheckNowInstallsAWaitingUpdateAtOnce)
{
    UpdateRig rig;
    rig.offer();
    rig.start();
    rig.updates->checkNow();
    ASSERT_TRUE(rig.updates->readyVersion());
    // The clock has not moved since the download, so this call does the install and not the idle
    // timer.
    rig.updates->checkNow();
    EXPECT_EQ(rig.relaunches, 1);
    EXPECT_EQ(rig.installedVersion(), "2.5");
    EXPECT_EQ(TestFiles::read(rig.root.filePath(QStringLiteral("mivo/other-tool"))), "not ours")
        << "only Mivo's own files are replaced";
}

TEST(Updates, AnArchiveSignedByAnotherKeyIsNeverInstalled)
{
    UpdateRig rig;
    // The offer itself is newer and looks valid, so the download goes ahead and only the signature
    // check can stop it.
    const UpdateOffer offer = rig.offer(false);
    rig.start();
    rig.updates->checkNow();
    EXPECT_FALSE(rig.updates->readyVersion());
    EXPECT_EQ(rig.f->statusLine()->status().kind, StatusMessage::Kind::error);
    EXPECT_FALSE(QFile::exists(rig.source.downloadAnswer.path)) << "the unverified file is removed";
    EXPECT_EQ(rig.installedVersion(), "2.4");
    Q_UNUSED(offer);
}

TEST(Updates, AnOlderSignedArchiveIsNotOfferedAsNew)
{
    struct Case {
        const char* version;
        qint64 build;
        bool offered;
    };
    // An offer needs a build above 241 and a version not below 2.4. 2.3 with build 250 fails on
    // the version, 2.5 with 240 on the build, and 2.4 with 242 passes. The refused ones are turned
    // down before anything is downloaded.
    for (const Case& c : {Case{"2.3", 250, false}, Case{"2.4", 241, false}, Case{"2.5", 240, false},
                          Case{"2.4", 242, true}, Case{"2.5", 250, true}}) {
        UpdateRig rig;
        rig.offer(true, QString::fromLatin1(c.version), c.build);
        rig.start();
        rig.updates->checkNow();
        EXPECT_EQ(rig.source.downloads, c.offered ? 1 : 0) << c.version << " (" << c.build << ")";
        EXPECT_EQ(rig.updates->readyVersion().has_value(), c.offered) << c.version << " (" << c.build << ")";
    }

    // The signature covers the version and build: an old archive relabelled as new does not verify.
    UpdateRig rig;
    // The archive is signed as 2.3 (230), then the offer is relabelled 2.6 (260), which passes the
    // test for newer. The feed answer already holds the unchanged offer, so the relabelled one has
    // to be assigned again below.
    UpdateOffer old = rig.offer(true, QStringLiteral("2.3"), 230);
    old.version = QStringLiteral("2.6");
    old.build = 260;
    rig.source.feedAnswer = UpdateSource::Feed{old, {}};
    rig.start();
    rig.updates->checkNow();
    EXPECT_FALSE(rig.updates->readyVersion());
    EXPECT_EQ(rig.f->statusLine()->status(), StatusMessage::error(QStringLiteral("The update could not be verified and was not installed.")));
}

TEST(Updates, AnInstallFolderWeCannotReplaceOffersTheDownload)
{
    UpdateRig rig;
    rig.offer();
    rig.start();
    // The folder is still in order here, so the update becomes ready. The list is removed
    // afterwards, which makes the install step fail and not the check or the download.
    rig.updates->checkNow();
    // A folder without the list of Mivo's files (~/.local/bin, a build folder) is not ours to write into.
    QFile::remove(rig.root.filePath(QStringLiteral("mivo/mivo-files.txt")));
    rig.updates->checkNow();
    EXPECT_EQ(rig.relaunches, 0);
    EXPECT_EQ(rig.installedVersion(), "2.4");
    EXPECT_EQ(TestFiles::read(rig.root.filePath(QStringLiteral("mivo/other-tool"))), "not ours");
    // With no install possible, the status line links to the archive from the offer, so the user
    // can fetch it by hand.
    ASSERT_TRUE(rig.f->statusLine()->statusLink());
    EXPECT_EQ(rig.f->statusLine()->statusLink()->url, QUrl(QStringLiteral("https://mivo.example/Mivo-2.5.tar.gz")));
}

TEST(Updates, ReportsByItsSignalsWhileItsOwnerLives)
{
    struct Case {
        const char* name;
        bool newer; // the feed offers 2.5 (250); otherwise it fails
        bool ownerGone; // before the asked check
        std::vector<StatusMessage> reported;
    };
    const StatusMessage failed = StatusMessage::error(QStringLiteral("Couldn't check for updates."));
    const StatusMessage available =
        StatusMessage::neutral(QStringLiteral("Mivo 2.5 is available — use Check for Updates to install it"));
    // In each case the background check runs during the start and the asked check follows. With
    // the feed down there is one message and not two, because the background check fails silently.
    // With a newer build the message comes from the background check, and the asked one adds none
    // but leaves a ready version.
    const Case cases[] = {
        {"feed down: only the asked check reports", false, false, {failed}},
        {"newer: the background check tells, the asked one downloads", true, false, {available}},
        {"owner gone: nothing more", false, true, {}},
    };
    for (const Case& c : cases) {
        UpdateRig rig;
        if (c.newer)
            rig.offer();
        auto owner = std::make_unique<QObject>();
        std::vector<StatusMessage> reported;
        // Connected before the start, because the background check reports while start() is still
        // running.
        QObject::connect(rig.updates.get(), &Updates::statusReported,
                         [&](const StatusMessage& message, const std::optional<StatusLink>& link) {
                             reported.push_back(message);
                             EXPECT_FALSE(link) << c.name;
                         });
        int busyReads = 0;
        // The first input is the object whose life limits the reports. Once it is destroyed, a
        // check reports nothing.
        rig.updates->start(Updates::Inputs{owner.get(), [&] {
                                               ++busyReads;
                                               return UpdateBusyInputs{CaptureState::idle(), false, std::nullopt};
                                           }});
        EXPECT_EQ(busyReads, 1) << c.name << ": the background check reads the busy inputs";
        if (c.ownerGone)
            owner.reset();
        rig.updates->checkNow();
        EXPECT_EQ(reported, c.reported) << c.name;
        EXPECT_EQ(rig.updates->readyVersion().has_value(), c.newer) << c.name;
    }
}

TEST(UpdateDownload, StreamsToAFileAndRefusesAnArchiveOverTheCap)
{
    LoopbackHttp server;
    // Exactly as many bytes as the cap of 4096, which is still accepted. The second download has
    // one byte more and is refused.
    server.body = QByteArray(4096, 'u');
    HttpUpdateSource source(nullptr, 4096);
    std::optional<UpdateSource::Download> got;
    source.download(server.url(QStringLiteral("/u.tar.gz")), [&](const UpdateSource::Download& d) { got = d; });
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }));
    ASSERT_FALSE(got->path.isEmpty()) << got->error.toStdString();
    EXPECT_EQ(TestFiles::read(got->path), server.body);
    // The finished file belongs to the caller, who has to remove it. Left here, it could turn up
    // in the search for leftovers at the end.
    QFile::remove(got->path);

    server.body = QByteArray(4097, 'u');
    // Without this the wait below would end at once on the first download's answer.
    got.reset();
    source.download(server.url(QStringLiteral("/u.tar.gz")), [&](const UpdateSource::Download& d) { got = d; });
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->path.isEmpty());
    EXPECT_EQ(got->error, QStringLiteral("the update is larger than 4096 bytes"));
    // A refused download must also clear away the part it had already written. The search goes by
    // name pattern in the cache folder, so it covers that partial file.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    EXPECT_TRUE(QDir(cache).entryList({QStringLiteral("mivo-update-*")}, QDir::Files).isEmpty()) << "nothing left behind";
}
