// The call detector on a fake desktop and virtual time: the tables and rules, finding a call in a meeting
// application, a browser tab or a Slack huddle, the grace before a call ends, following a new call, and the offer
// of an unknown application.
#include "capture/CallDetector.h"
#include "capture/CallIdentity.h"
#include "base/TimeSource.h"
#include "support/LogCapture.h"
#include "doubles/FakeCallDesktop.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

using Call = CallDetector::Call;

namespace {

// The last two fields tell the directions apart: true, false here and false, true in speaker(). A
// process that both listens and plays therefore needs one stream of each kind in setStreams.
AudioClientStream mic(qint64 pid, const QString& binary = {}) { return {pid, binary, {}, {}, true, false}; }
AudioClientStream speaker(qint64 pid, const QString& binary = {}) { return {pid, binary, {}, {}, false, true}; }

// The role matters as much as the name: browserPresence counts only elements with this role, so
// the same words on a label give no answer.
FakeNode button(const QString& name) { return FakeNode{QStringLiteral("push button"), name}; }
// The page's address sits on the document node, not on the window. With showing set to false the
// node stays in the tree without its state, as a tab in the background does.
FakeNode page(const QString& address, bool showing = true)
{
    FakeNode n{QStringLiteral("document web")};
    n.address = address;
    if (showing)
        n.states = {QStringLiteral("showing")};
    return n;
}
// The children are taken by value and moved in, so a call can build the whole subtree in place.
// The title is the same for all frames, so no test here can tell two windows apart by it.
FakeNode frame(std::vector<FakeNode> children, bool active = true)
{
    FakeNode n{QStringLiteral("frame"), QStringLiteral("Window")};
    if (active)
        n.states = {QStringLiteral("active")};
    n.children = std::move(children);
    return n;
}

// Member order matters. The virtual clock and the fake desktop are built before the detector that
// uses them, and they are destroyed after it. The callbacks capture this, so an instance must stay
// where it was built and must not be copied or moved.
struct Detector {
    ScopedVirtualTime time;
    FakeCallDesktop desk;
    CallDetector detector{desk.platform()};
    std::vector<std::optional<Call>> changes;
    std::vector<Call> offers;
    // The detector gets functions that read these two flags whenever it asks, so a test can flip
    // one between polls and the next poll sees it.
    bool recording = false;
    bool enabled = true;
    Detector()
    {
        detector.onChange = [this](const std::optional<Call>& c) { changes.push_back(c); };
        detector.onPossibleCall = [this](const Call& c) { offers.push_back(c); };
        detector.isRecording = [this] { return recording; };
        detector.isEnabled = [this] { return enabled; };
    }
    // Polls as the 2 s rhythm does: every `seconds`, one poll.
    void run(int seconds)
    {
        // Integer division drops an odd second: run(4) and run(5) both make two polls. Each step
        // is exactly one poll period, and the first poll has already been made by start(), so
        // run() adds to that one.
        for (int i = 0; i < seconds / 2; ++i)
            time.clock.advance(2000);
    }
};

} // namespace

TEST(CallDetectorRules, Ownership)
{
    // An id belongs when it equals the application's id or continues it after a dot, which is why
    // ChromiumX fails although it starts with the same letters. The CptHost, WebKit and
    // avconferenced rows do not continue the application's id, so they need rules of their own.
    // Case counts, as the last row shows.
    struct Case {
        const char* process;
        const char* app;
        bool belongs;
    } cases[] = {
        {"us.zoom.xos", "us.zoom.xos", true},
        {"us.zoom.CptHost", "us.zoom.xos", true},
        {"org.chromium.Chromium.helper", "org.chromium.Chromium", true},
        {"org.chromium.ChromiumX", "org.chromium.Chromium", false},
        {"com.apple.WebKit.GPU", "com.apple.Safari", true},
        {"com.apple.avconferenced", "com.apple.FaceTime", true},
        {"com.apple.avconferenced", "com.apple.Safari", false},
        {"US.zoom.xos", "us.zoom.xos", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallDetector::belongs(QString::fromLatin1(c.process), QString::fromLatin1(c.app)), c.belongs)
            << c.process << " / " << c.app;
    // The arguments are the inputs now, the inputs before, and the current application. Here "a"
    // was there before and "z.x.helper" belongs to "z.x", which leaves only "b" as fresh.
    const QSet<QString> fresh = CallDetector::freshInputs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("z.x.helper")},
                                                          {QStringLiteral("a")}, QStringLiteral("z.x"));
    EXPECT_EQ(fresh, QSet<QString>{QStringLiteral("b")});
    // This pins the length of the list, so adding or removing a prefix means changing the number
    // here too.
    EXPECT_EQ(CallDetector::ignoredAppPrefixes().size(), 18);
}

TEST(CallDetectorRules, MeetingPages)
{
    // A host matches whole or after a dot, so acme.zoom.us is Zoom and notzoom.us is not. The path
    // must name a call as well: a Meet code has three, four and three letters, so abcd-efg-hij
    // fails, and Whereby needs a room after the slash.
    struct Case {
        const char* address;
        const char* platform; // "" = none
    } cases[] = {
        {"https://meet.google.com/abc-defg-hij", "Google Meet"},
        {"https://meet.google.com/meet/abc-defg-hij?authuser=1", "Google Meet"},
        {"https://MEET.google.com/ABC-DEFG-HIJ", "Google Meet"},
        {"https://meet.google.com/landing", ""},
        {"https://meet.google.com/abcd-efg-hij", ""},
        {"https://zoom.us/j/123456", "Zoom"},
        {"https://acme.zoom.us/wc/123/join", "Zoom"},
        {"https://zoom.com/s/99", "Zoom"},
        {"https://zoom.us/pricing", ""},
        {"https://notzoom.us/j/1", ""},
        {"https://teams.microsoft.com/l/meetup-join/x", "Teams"},
        {"https://teams.live.com/v2/", ""},
        {"https://whereby.com/", ""},
        {"https://whereby.com/room", "Whereby"},
        {"https://acme.webex.com/meet/pr123", "Webex"},
        {"https://acme.webex.com/wbxmjs/joinservice", ""},
        {"not an address", ""},
    };
    for (const Case& c : cases) {
        const auto got = CallDetector::platformFor(QString::fromLatin1(c.address));
        // No platform becomes an empty string here, so the "" rows of the table and a missing
        // answer compare equal.
        EXPECT_EQ(got.value_or(QString()), QString::fromLatin1(c.platform)) << c.address;
    }
    // The same address gives no platform in the table above. webCallHost looks at less than
    // platformFor does and already accepts it for its host.
    EXPECT_EQ(CallDetector::webCallHost(QStringLiteral("https://teams.live.com/v2/")), QStringLiteral("Teams"));
    EXPECT_FALSE(CallDetector::webCallHost(QStringLiteral("https://example.com/call")));
    // The two addresses differ in host case, code case, the "/meet" step, the trailing slash and
    // the query, and still name one page. The pair after it differs only in the number in the
    // path, and that makes two pages.
    EXPECT_TRUE(CallDetector::samePage(QStringLiteral("https://meet.google.com/abc-defg-hij/"),
                                       QStringLiteral("https://MEET.google.com/meet/ABC-defg-hij?x=1")));
    EXPECT_FALSE(CallDetector::samePage(QStringLiteral("https://zoom.us/j/1"), QStringLiteral("https://zoom.us/j/2")));
}

TEST(CallDetectorRules, IdentityTableMapsLinuxNamesOntoApplicationIds)
{
    EXPECT_EQ(CallIdentity::forExecutable(QStringLiteral("zoom")), QStringLiteral("us.zoom.xos"));
    EXPECT_EQ(CallIdentity::forExecutable(QStringLiteral("chromium")), QStringLiteral("org.chromium.Chromium"));
    EXPECT_EQ(CallIdentity::forWindowClass(QStringLiteral("google-chrome"), QStringLiteral("Google-chrome")),
              QStringLiteral("com.google.Chrome"));
    EXPECT_EQ(CallIdentity::forDesktopId(QStringLiteral("firefox-esr.desktop")), QStringLiteral("org.mozilla.firefox"));
    EXPECT_FALSE(CallIdentity::forExecutable(QStringLiteral("bash")));
    // The chain runs from 12 (audio) through 11 (chromium-sandbox) to 10 (chromium). Neither 12
    // nor 11 gives the answer, so the lookup climbs to 10, reports it as the owner and adds
    // ".helper" to its id. Asked about 10 directly, it returns the plain id.
    FakeProcesses procs;
    procs.exe = {{10, QStringLiteral("chromium")}, {11, QStringLiteral("chromium-sandbox")}, {12, QStringLiteral("audio")}};
    procs.parents = {{12, 11}, {11, 10}};
    qint64 owner = 0;
    EXPECT_EQ(CallIdentity::forProcess(procs, 12, &owner), QStringLiteral("org.chromium.Chromium.helper"));
    EXPECT_EQ(owner, 10);
    EXPECT_EQ(CallIdentity::forProcess(procs, 10), QStringLiteral("org.chromium.Chromium"));
}

TEST(CallDetectorTest, ANativeClientOnTheMicrophoneStartsACallThatEndsAfterTheGrace)
{
    Detector d;
    d.desk.addProcess(100, QStringLiteral("zoom"), QStringLiteral("zoom"));
    d.desk.addProcess(101, QStringLiteral("ZoomHelper"), {}, 100);
    // The microphone is on process 101, whose parent is 100, yet the call below must carry the
    // application's own id and not one for the helper.
    d.desk.setStreams({mic(101), speaker(100)}); // the helper holds the microphone
    d.detector.start();
    // No time has passed yet: start() polls at once, and with the fake platform's inline reads the
    // change is already here when it returns.
    ASSERT_EQ(d.changes.size(), 1u);
    EXPECT_EQ(d.changes[0], (Call{QStringLiteral("Zoom"), std::nullopt, QStringLiteral("us.zoom.xos")}));

    d.run(10); // busy: kept
    EXPECT_EQ(d.changes.size(), 1u);
    // The last poll that heard the client was at 10 s. The polls at 12 s and 14 s still fall
    // within the grace, and the one at 16 s ends the call.
    d.desk.setStreams({});
    d.run(4); // 4 s of silence
    EXPECT_EQ(d.changes.size(), 1u);
    d.run(2); // 6 s
    ASSERT_EQ(d.changes.size(), 2u);
    // An empty optional is how onChange reports the end of a call.
    EXPECT_FALSE(d.changes[1]);
    EXPECT_FALSE(d.detector.current());
}

TEST(CallDetectorTest, AStreamClaimingACallClientIsThatClient)
{
    Detector d;
    d.desk.addProcess(300, QStringLiteral("parecord"));
    // The process table calls 300 "parecord", while the stream itself names "zoom". The stream's
    // claim decides, and the session tests rely on this to pass off a plain recorder as a call
    // client.
    d.desk.setStreams({mic(300, QStringLiteral("zoom"))});
    d.detector.start();
    ASSERT_EQ(d.changes.size(), 1u);
    EXPECT_EQ(d.changes[0]->bundleID, QStringLiteral("us.zoom.xos"));
}

TEST(CallDetectorTest, TurningDetectionOffEndsTheCallAtTheNextPollAndAnUnreadableServerChangesNothing)
{
    Detector d;
    d.desk.addProcess(100, QStringLiteral("zoom"), QStringLiteral("zoom"));
    d.desk.setStreams({mic(100)});
    d.detector.start();
    ASSERT_TRUE(d.detector.current());
    {
        // An empty optional means that the server could not be read, which is different from the
        // empty list that setStreams({}) gives. The block ends before run(), so the mutex is not
        // held while the polls read the fake.
        std::lock_guard lock(d.desk.audio->mutex);
        d.desk.audio->streams.reset();
    }
    // Ten polls in 20 s, far beyond the 6 s that end a call when the list can be read and is
    // empty.
    d.run(20);
    EXPECT_TRUE(d.detector.current()) << "an unreadable server is no evidence of silence";
    d.enabled = false;
    // A single poll is enough: switching detection off does not wait for the grace.
    d.run(2);
    EXPECT_FALSE(d.detector.current());
    ASSERT_EQ(d.changes.size(), 2u);
}

TEST(CallDetectorTest, ANewCallIsFollowedOnlyWhileNotRecording)
{
    Detector d;
    d.desk.addProcess(100, QStringLiteral("zoom"), QStringLiteral("zoom"));
    d.desk.addProcess(200, QStringLiteral("Discord"), QStringLiteral("discord"));
    d.desk.setStreams({mic(100)});
    d.detector.start();
    d.recording = true;
    // Discord joins while the take is running, so the call must stay with Zoom; moving to it would
    // change the call under a recording.
    d.desk.setStreams({mic(100), mic(200)});
    d.run(2);
    EXPECT_EQ(d.detector.current()->platform, QStringLiteral("Zoom"));
    d.recording = false;
    // Discord has to leave for one poll and come back. An input that was already there at the poll
    // before is not a fresh one, so turning recording off alone would not make it a new call.
    d.desk.setStreams({mic(100)});
    d.run(2);
    d.desk.setStreams({mic(100), mic(200)});
    d.run(2);
    EXPECT_EQ(d.detector.current()->platform, QStringLiteral("Discord"));
    // Following a new call is reported in two steps, first the end of the old call as an empty
    // value and then the start of the new one, so a listener never sees one call turn straight
    // into another.
    ASSERT_EQ(d.changes.size(), 3u); // start, end, start
    EXPECT_FALSE(d.changes[1]);
}

TEST(CallDetectorTest, ABrowserCallNeedsAMeetingPageAndEndsWhenThePageCloses)
{
    Detector d;
    d.desk.addProcess(500, QStringLiteral("chromium"), QStringLiteral("Chromium"));
    d.desk.addProcess(501, QStringLiteral("chromium"), {}, 500);
    d.desk.setStreams({mic(501), speaker(501)});
    const QString meet = QStringLiteral("https://meet.google.com/abc-defg-hij");
    // The tree hangs on the browser's main process 500 while the sound belongs to its child 501,
    // so the detector must go from the child to its owner to find the page. The hidden tab comes
    // first to show that the search does not stop at the first page it meets.
    d.desk.accessibility->trees[500] = {frame({page(QStringLiteral("https://example.com/"), false), page(meet),
                                               button(QStringLiteral("Leave call"))})};
    d.detector.start();
    ASSERT_EQ(d.changes.size(), 1u);
    EXPECT_EQ(d.changes[0], (Call{QStringLiteral("Google Meet"), meet, QStringLiteral("org.chromium.Chromium")}));

    // The tab closes while the browser keeps playing: the call ends after the grace.
    d.desk.accessibility->trees[500] = {frame({page(QStringLiteral("https://example.com/"))})};
    // Both streams of 501 are still there, so only the missing meeting page can end the call. The
    // same grace applies: kept at 4 s, ended at 6 s.
    d.run(4);
    EXPECT_TRUE(d.detector.current());
    d.run(2);
    EXPECT_FALSE(d.detector.current());
}

TEST(CallDetectorTest, BrowserPresenceAndRefusal)
{
    FakeAccessibility tree;
    tree.trees[1] = {frame({button(QStringLiteral("Join now"))})};
    // Both kinds of button are present, and "Hang up" sits one level deeper inside a panel. Being
    // in the call wins over waiting, so the search must not settle for the first match.
    tree.trees[2] = {frame({button(QStringLiteral("Join now")), FakeNode{QStringLiteral("panel"), {}, {}, {}, {}, {},
                                                                     {button(QStringLiteral("Hang up"))}}})};
    tree.trees[3] = {frame({FakeNode{QStringLiteral("label"), QStringLiteral("Leave call")}})};
    // Process 4 has an entry without windows, and process 9, asked about below, has no entry at
    // all. Both give unknown.
    tree.trees[4] = {};
    EXPECT_EQ(CallDetector::browserPresence(tree, 1), CallDetector::BrowserPresence::waiting);
    EXPECT_EQ(CallDetector::browserPresence(tree, 2), CallDetector::BrowserPresence::inCall);
    EXPECT_EQ(CallDetector::browserPresence(tree, 3), CallDetector::BrowserPresence::unknown) << "only buttons count";
    EXPECT_EQ(CallDetector::browserPresence(tree, 4), CallDetector::BrowserPresence::unknown);
    EXPECT_EQ(CallDetector::browserPresence(tree, 9), CallDetector::BrowserPresence::unknown);

    // A browser that publishes no tree is refused for the run: asked once, never again.
    Detector d;
    // The browser has a window and both streams but no entry in the accessibility trees. It is
    // remembered by its application id rather than its process id.
    d.desk.addProcess(600, QStringLiteral("firefox-esr"), QStringLiteral("firefox-esr"));
    d.desk.setStreams({mic(600), speaker(600)});
    d.detector.start();
    d.run(4);
    EXPECT_FALSE(d.detector.current());
    EXPECT_TRUE(d.detector.refusedBrowsers().contains(QStringLiteral("org.mozilla.firefox")));
}

TEST(CallDetectorTest, SlackCountsOnlyInAHuddleAndAFailingElementIsSkipped)
{
    Detector d;
    d.desk.addProcess(700, QStringLiteral("slack"), QStringLiteral("Slack"));
    d.desk.setStreams({mic(700)});
    FakeNode broken{QStringLiteral("panel")};
    // The failing element comes before the button in both trees, so an error there must cost only
    // that element and not the rest of the search.
    broken.fails = true;
    d.desk.accessibility->trees[700] = {frame({broken, button(QStringLiteral("Send"))})};
    // Slack holds the microphone here and still makes no call: unlike Zoom, it needs a button that
    // belongs to a huddle.
    d.detector.start();
    EXPECT_FALSE(d.detector.current());
    d.desk.accessibility->trees[700] = {frame({broken, button(QStringLiteral("Leave huddle"))})};
    d.run(2);
    ASSERT_TRUE(d.detector.current());
    EXPECT_EQ(d.detector.current()->platform, QStringLiteral("Slack"));
}

TEST(CallDetectorTest, AnUnknownWindowedApplicationIsOfferedOnceAfterTwentySeconds)
{
    Detector d;
    d.desk.addProcess(800, QStringLiteral("jitsi"), QStringLiteral("Jitsi"));
    d.desk.addProcess(801, QStringLiteral("spotify"), QStringLiteral("Spotify"));
    d.desk.addProcess(802, QStringLiteral("recorder")); // no window: never offered
    // All three use the microphone and the speaker alike, so the sound alone does not decide.
    // Spotify even has a window as Jitsi does, and must still be left out.
    d.desk.setStreams({mic(800), speaker(800), mic(801), speaker(801), mic(802), speaker(802)});
    d.detector.start();
    // Nine polls reach 18 s, and the tenth, at 20 s, makes the offer.
    d.run(18);
    EXPECT_TRUE(d.offers.empty());
    d.run(2);
    ASSERT_EQ(d.offers.size(), 1u);
    EXPECT_EQ(d.offers[0], (Call{QStringLiteral("Jitsi"), std::nullopt, QStringLiteral("jitsi")}));
    // Thirty more polls with the same streams must not bring the offer back.
    d.run(60);
    EXPECT_EQ(d.offers.size(), 1u);

    // Adopting makes it the call; adopting again while it is current changes nothing.
    d.detector.adopt(d.offers[0]);
    // The second adoption finds a call in place and is dropped. The count of one also shows that
    // the offer alone never went through onChange.
    d.detector.adopt(Call{QStringLiteral("Other"), std::nullopt, QStringLiteral("other")});
    ASSERT_EQ(d.changes.size(), 1u);
    EXPECT_EQ(d.detector.current()->platform, QStringLiteral("Jitsi"));
}

TEST(CallDetectorTest, OnAWaylandDesktopNativeWindowsComeFromTheAccessibilityTrees)
{
    // A native Wayland call client: no X11 window, sound clients, a frame in its accessibility tree.
    for (const bool wayland : {false, true}) {
        // The clock, the desktop and the detector are made anew in each round, so the 20 s before
        // an offer start from zero both times.
        ScopedVirtualTime time;
        FakeCallDesktop desk;
        CallDetector::Platform platform = desk.platform();
        platform.wayland = wayland;
        CallDetector detector(platform);
        std::vector<Call> offers;
        detector.onPossibleCall = [&](const Call& c) { offers.push_back(c); };
        // Without a window class the process has no X11 window; the frame in its accessibility
        // tree is the only sign of one.
        desk.addProcess(800, QStringLiteral("jitsi"));
        desk.addProcess(801, QStringLiteral("recorder")); // no window anywhere: never offered
        desk.accessibility->trees[800] = {frame({}, true)};
        desk.setStreams({mic(800), speaker(800), mic(801), speaker(801)});
        detector.start();
        // Eleven polls make 22 s, one more than the offer needs, so an empty list on X11 is a
        // refusal and not a matter of time.
        for (int i = 0; i < 11; ++i)
            time.clock.advance(2000);
        if (!wayland) {
            EXPECT_TRUE(offers.empty()) << "on X11 a window outside the X11 list is no window";
            continue;
        }
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].bundleID, QStringLiteral("jitsi"));
    }
}

TEST(CallDetectorTest, StopEndsTheCurrentCallAndPollsNoMore)
{
    Detector d;
    d.desk.addProcess(100, QStringLiteral("zoom"), QStringLiteral("zoom"));
    d.desk.setStreams({mic(100)});
    d.detector.start();
    // The end is reported from inside stop(), without a grace and without another poll.
    d.detector.stop();
    ASSERT_EQ(d.changes.size(), 2u);
    // The count is taken after stop(), so any read in the next 10 s, enough for five polls, would
    // show.
    const int reads = d.desk.audio->reads;
    d.run(10);
    EXPECT_EQ(d.desk.audio->reads, reads);
}

TEST(CallDetectorTest, TheSearchStopsAtItsElementBudget)
{
    FakeAccessibility tree;
    FakeNode crowd{QStringLiteral("panel")};
    // The search takes the last child first. In the first tree it meets "Ask to join", then spends
    // its budget on the 950 labels and never reaches "Leave meeting", so the answer is waiting;
    // without a limit it would be inCall. In the second tree the button comes after the crowd, so
    // it is found at once.
    for (int i = 0; i < 950; ++i)
        crowd.children.push_back(FakeNode{QStringLiteral("label")});
    tree.trees[1] = {frame({button(QStringLiteral("Leave meeting")), crowd, button(QStringLiteral("Ask to join"))})};
    EXPECT_EQ(CallDetector::browserPresence(tree, 1), CallDetector::BrowserPresence::waiting);
    tree.trees[2] = {frame({crowd, button(QStringLiteral("Leave meeting"))})};
    EXPECT_EQ(CallDetector::browserPresence(tree, 2), CallDetector::BrowserPresence::inCall);
}

// An application whose accessibility read never comes back, on the real worker thread: the main thread goes on,
// a poll asked for meanwhile answers at once without a second read, the log tells of the halt after 30 s, and
// quitting leaves the read behind.
TEST(CallDetectorTest, AStuckAccessibilityReadHoldsOnlyTheWorker)
{
    ScopedVirtualTime time;
    FakeCallDesktop desk;
    desk.addProcess(40, QStringLiteral("chromium"), QStringLiteral("chromium"));
    desk.setStreams({mic(40), speaker(40)});
    desk.accessibility->hold = true;
    CallDetector::Platform platform = desk.platform();
    // The other tests here poll inline on the calling thread, where a read that never returns
    // would hang the test itself.
    platform.inline_ = false;
    LogCapture log;
    auto detector = std::make_unique<CallDetector>(platform);
    detector->start();
    ASSERT_TRUE(spinUntil([&] { return desk.accessibility->waiting > 0; }, 10000)) << "the browser was never asked";

    bool answered = false;
    // The flag is checked without serving any events in between, so the callback must have run
    // inside pollNow.
    detector->pollNow([&] { answered = true; });
    EXPECT_TRUE(answered);
    {
        // The worker thread writes this count, so it is read under the lock. One read means that
        // the second poll was answered without touching the desktop.
        std::lock_guard lock(desk.audio->mutex);
        EXPECT_EQ(desk.audio->reads, 1);
    }
    EXPECT_FALSE(detector->current());
    // Only virtual time moves here, so 30 s pass at once while the worker really stays blocked in
    // its read.
    time.clock.advance(29'000);
    EXPECT_FALSE(log.contains(QStringLiteral("call: a desktop read has not come back for 30s — calls are not followed until it does")));
    time.clock.advance(1000);
    EXPECT_TRUE(log.contains(QStringLiteral("call: a desktop read has not come back for 30s — calls are not followed until it does")));

    // The detector goes while the read is still held. Releasing the read first would let the
    // worker finish in the ordinary way, and the path that leaves it behind would not be tested.
    detector.reset();
    EXPECT_TRUE(log.contains(QStringLiteral("call: a desktop read did not finish — leaving it behind")))
        << log.messages().join('\n').toStdString();
    desk.accessibility->hold = false; // the read left behind ends and tells no one
    // The test waits for the leftover read to end before its own locals go away, so the thread
    // does not run on into the next test.
    EXPECT_TRUE(spinUntil([&] { return desk.accessibility->waiting == 0; }, 5000));
}
