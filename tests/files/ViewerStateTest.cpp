#include "files/ViewerState.h"
#include "library/MeetingStore.h"
#include "services/LinkOpening.h"
#include "services/Navigation.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class ViewerStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MeetingStore::Options options;
        options.inMemory = true;
        options.autosave = false;
        store = std::make_unique<MeetingStore>(options);
        // The store takes ownership and returns a plain pointer, valid while the store lives. The
        // link starts empty; tests that need one set it.
        meeting = store->insert(std::make_unique<Meeting>(QStringLiteral("event:m"), QString(), QStringLiteral("Review"), MeetingSource::panel));
        for (const char* name : {"a.png", "b.png", "c.mp4"}) {
            // The kind follows from the file name, so c.mp4 becomes the one video, at index 2. No
            // such files are created, which the missing-file test relies on.
            auto r = std::make_unique<Resource>(Resource::inferKind(QUrl::fromLocalFile(QLatin1String(name))), QLatin1String(name), QLatin1String(name), 1);
            Resource* stored = store->insert(std::move(r));
            stored->setMeeting(meeting);
            resources.push_back(stored);
        }
        ViewerState::Inputs in;
        in.store = store.get();
        in.windows = &desktop;
        in.links = &desktop;
        // The lambda reads `presenting` each time it is called, so a test can change the island's
        // meeting after the viewer has been built.
        in.shown = {&navigation, [this] { return presenting; }};
        viewer = std::make_unique<ViewerState>(std::move(in));
    }

    // The window and the browser: counts what the viewer asked of them.
    struct Desktop final : ViewerWindows, LinkOpening {
        void showViewer(ViewerState&) override { ++shown; }
        void hideViewer() override
        {
            // Hiding also drops full screen, so a hidden viewer never reports itself as full
            // screen.
            ++hidden;
            full = false;
        }
        [[nodiscard]] bool viewerFullScreen() const override { return full; }
        void setViewerFullScreen(bool on) override
        {
            full = on;
            // Counts requests, not differences: asking for the mode already in force is counted
            // too, so a needless call shows up.
            ++fullChanges;
        }
        void openJoinLink(const QUrl& link) override { joined << link; }
        bool openExternally(const QUrl&) override { return true; }
        int shown = 0, hidden = 0, fullChanges = 0;
        bool full = false;
        QList<QUrl> joined;
    };

    std::unique_ptr<MeetingStore> store;
    Meeting* meeting = nullptr;
    // The island's meeting; the open page's is the navigation's.
    Meeting* presenting = nullptr;
    Navigation navigation;
    std::vector<Resource*> resources;
    Desktop desktop;
    // Declared after the store, navigation and desktop it points to, so it is destroyed before
    // them.
    std::unique_ptr<ViewerState> viewer;
    // Short names for the desktop's counters. They have to follow `desktop`, because members are
    // initialised in the order of declaration.
    int& shown = desktop.shown;
    int& hidden = desktop.hidden;
    int& fullChanges = desktop.fullChanges;
    bool& full = desktop.full;
    QList<QUrl>& joined = desktop.joined;
};

} // namespace

TEST_F(ViewerStateTest, EqualStatesTellNobodyAndSteppingStopsAtBothEnds)
{
    QSignalSpy changes(viewer.get(), &ViewerState::changed);
    viewer->open({resources, 0, false});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(changes.count(), 1);
    // Setting the state already held sends no signal, and neither does stepping back from index 0,
    // so the count stays at 1.
    viewer->set(ViewerState::State{resources, 0, false});
    viewer->back();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(viewer->counter(), QStringLiteral("1 of 3"));
    // From index 0 the three steps reach 1, then 2, then stop at the last file. Only two of them
    // signal, which takes the count from 1 to 3.
    viewer->forward();
    viewer->forward();
    viewer->forward();
    EXPECT_EQ(viewer->index(), 2);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(viewer->content(), QStringLiteral("video"));
    // The same resources in another order are another state.
    std::vector<Resource*> reversed(resources.rbegin(), resources.rend());
    // The index is 2 already, so the order of the list alone makes this a change.
    viewer->set(ViewerState::State{reversed, 2, false});
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(ViewerStateTest, PresentModeGoesFullScreenAndOpensOnlyWebJoinLinks)
{
    viewer->open({resources, 1, false});
    presenting = meeting;
    const struct {
        QString link;
        bool opens;
    } cases[] = {{QStringLiteral("https://meet.google.com/abc-defg-hij"), true},
                 {QStringLiteral("http://example.com/call"), true},
                 {QStringLiteral("file:///etc/passwd"), false},
                 {QStringLiteral("javascript:alert(1)"), false},
                 {QString(), false}};
    for (const auto& c : cases) {
        joined.clear();
        meeting->setUrl(c.link);
        viewer->togglePresenting();
        EXPECT_TRUE(viewer->presenting());
        EXPECT_TRUE(full);
        // A refused link does not hold up present mode: full screen is on in all five cases, but
        // only the http and https links reach the browser.
        EXPECT_EQ(joined.size(), c.opens ? 1 : 0) << c.link.toStdString();
        viewer->togglePresenting();
        EXPECT_FALSE(full);
        // Leaving present mode must not open the link a second time.
        EXPECT_EQ(joined.size(), c.opens ? 1 : 0);
    }
    // A window the user made full screen stays so when present mode turns on.
    full = true;
    // Clears what the loop above counted, so that the zero below speaks of this toggle alone.
    fullChanges = 0;
    viewer->togglePresenting();
    EXPECT_EQ(fullChanges, 0);
    // Opening another picture while presenting starts out of present mode.
    viewer->open({resources, 0, true});
    // Holds even though the state passed to `open` has true as its last value.
    EXPECT_FALSE(viewer->presenting());
}

// Present mode brings forward the call of the meeting the island shows, else of the meeting open on the page.
TEST_F(ViewerStateTest, PresentModeBringsTheIslandsCallForwardElseTheOpenPages)
{
    Meeting* open = store->insert(std::make_unique<Meeting>(QStringLiteral("event:open"), QStringLiteral("https://meet.example/open"),
                                                            QStringLiteral("Open page"), MeetingSource::panel));
    meeting->setUrl(QStringLiteral("https://meet.example/island"));
    const struct {
        Meeting* island;
        Meeting* page;
        QList<QUrl> joins;
    } cases[] = {{meeting, open, {QUrl(QStringLiteral("https://meet.example/island"))}},
                 {nullptr, open, {QUrl(QStringLiteral("https://meet.example/open"))}},
                 {nullptr, nullptr, {}}};
    viewer->open({resources, 0, false});
    for (const auto& c : cases) {
        joined.clear();
        presenting = c.island;
        navigation.setCurrentMeeting(c.page);
        viewer->togglePresenting();
        // Comparing the whole list also shows that the page's link is not opened in addition to
        // the island's.
        EXPECT_EQ(joined, c.joins);
        // Turns present mode off again, so that the next row's first toggle turns it on.
        viewer->togglePresenting();
    }
}

TEST_F(ViewerStateTest, ClosesWhenSomethingItListsGoes)
{
    viewer->open({{resources[0], resources[1]}, 0, false});
    viewer->closeShowingAnyOf({resources[2]->id()});
    EXPECT_TRUE(viewer->isOpen());
    // The viewer is showing index 0, and this is the file at index 1: losing any listed file
    // closes it, not just the one in view. The id tried before was not in the list and changed
    // nothing.
    viewer->closeShowingAnyOf({resources[1]->id()});
    EXPECT_FALSE(viewer->isOpen());
    EXPECT_EQ(hidden, 1);
    // Closing again and toggling present mode are both allowed on a closed viewer, and neither
    // opens it.
    viewer->close();
    viewer->togglePresenting();
    EXPECT_FALSE(viewer->isOpen());
}

TEST_F(ViewerStateTest, AMissingFileShowsItsNoticeInStillPictures)
{
    viewer->setCheckFiles(true);
    viewer->open({resources, 0, false});
    EXPECT_EQ(viewer->content(), QStringLiteral("missing"));
    EXPECT_EQ(viewer->notice(), QStringLiteral("The file for \u201Ca.png\u201D is missing from this computer."));
    resources[0]->setKindRaw(QStringLiteral("sheet"));
    // With the check off, the absent file no longer decides the content and the kind does. The raw
    // kind "sheet" has no view of its own, so the viewer names the file and points to its app.
    viewer->setCheckFiles(false);
    EXPECT_EQ(viewer->content(), QStringLiteral("other"));
    EXPECT_EQ(viewer->notice(), QStringLiteral("a.png opens in its own app."));
}
