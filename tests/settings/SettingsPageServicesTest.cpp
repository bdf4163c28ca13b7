// The settings page alone over its services: what it follows by itself, what it asks of the application layer and
// of the first run, the permissions it asks for, the update service it follows, and a page without services.
#include "settings/SettingsPage.h"

#include "base/TimeSource.h"
#include "doubles/FakeAppearanceWatch.h"
#include "doubles/FakeIdleTime.h"
#include "doubles/FakeNotifications.h"
#include "doubles/FakeUpdateSource.h"
#include "doubles/ServiceFakes.h"
#include "onboarding/FirstRun.h"
#include "onboarding/Permissions.h"
#include "platform/UserDefaults.h"
#include "recordings/RecordingsList.h"
#include "services/AppSettings.h"
#include "services/AppearanceState.h"
#include "services/GoogleAccountState.h"
#include "services/Notifier.h"
#include "services/StatusLine.h"
#include "services/Updates.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Answers set by the test; every call is recorded by name ("releaseShortcuts").
class TracedSettingsHost final : public SettingsHost {
public:
    std::set<uint32_t> failedShortcuts() const override { return failed; }
    ShortcutReach shortcutReach() const override { return reach; }
    // Checks before reading because at() throws for a missing key. An empty string means the
    // desktop assigned nothing to this command.
    QString desktopTrigger(uint32_t command) const override { return triggers.count(command) ? triggers.at(command) : QString(); }
    void releaseShortcuts() override { calls << QStringLiteral("releaseShortcuts"); }
    void registerShortcuts() override { calls << QStringLiteral("registerShortcuts"); }

    std::set<uint32_t> failed;
    std::map<uint32_t, QString> triggers;
    ShortcutReach reach = ShortcutReach::everywhere;
    // Holds the calls in the order they came, so a comparison with a list checks the order too.
    QStringList calls;
};

// Answers in place of the real desktop: a single screen, no known browser, and a notices folder
// that does not exist. Showing a file drops its callback without calling it.
SettingsPage::Desktop quietDesktop()
{
    SettingsPage::Desktop d;
    d.screenNames = [] { return QStringList{QStringLiteral("screen")}; };
    d.browserName = [] { return std::optional<QString>(); };
    d.showInFiles = [](const QString&, std::function<void(bool)>) {};
    d.noticesFolder = QStringLiteral("/nonexistent");
    return d;
}

// Real settings, status line, account state, recordings list, resolved appearance and first run, the fakes'
// calendar, Google, permissions, summaries and appearance watch.
struct PageServices {
    // The order of the members matters. Each is built from pointers or references to ones declared
    // above it, such as the account from the fake Google, the defaults and the settings. The page
    // comes last, so it is destroyed before the services it was attached to.
    MemoryUserDefaults defaults;
    StatusLine status;
    AppSettings settings{AppSettings::Options{Settings{}, false, &status, {}}};
    FakeGoogle google;
    FakeCalendar calendar;
    GoogleAccountState account{GoogleAccountState::Inputs{.google = &google, .defaults = &defaults, .settings = &settings}};
    FakePermissions permissions;
    RecordingsList recordings;
    FakeAppearanceWatch watch;
    AppearanceState appearance{watch, settings, false};
    FakeNotifications notifications;
    Notifier notifier{notifications};
    FakeSummaries summaries;
    FirstRun firstRun{{.settings = settings, .status = status, .account = account, .notifier = notifier, .summaries = summaries}};
    TracedSettingsHost host;
    SettingsPage page;

    PageServices()
    {
        page.setDesktop(quietDesktop());
        // The page gets addresses of the members and not copies, so a test can change a service or
        // a fake directly and see the page react.
        page.attach({.defaults = &defaults,
                     .settings = &settings,
                     .status = &status,
                     .account = &account,
                     .google = &google,
                     .calendar = &calendar,
                     .permissions = &permissions,
                     .recordings = &recordings,
                     .appearance = &appearance,
                     .firstRun = &firstRun,
                     .host = &host});
    }
};

} // namespace

TEST(SettingsPageServices, ThePageReadsAgainWhenAServiceItFollowsChanges)
{
    struct Case {
        const char* name;
        std::function<void(PageServices&)> change;
    };
    const std::vector<Case> cases{
        {"a setting", [](PageServices& s) { s.settings.edit([](Settings& r) { r.callDetection = !r.callDetection; }); }},
        {"the account", [](PageServices& s) { s.account.setAccount(GoogleAccount{QStringLiteral("a@b.c"), {}, {}}); }},
        {"a sign-in starting", [](PageServices& s) { emit s.account.isSigningInChanged(); }},
        {"the update e-mails' request", [](PageServices& s) { emit s.account.updateEmailsChanged(); }},
        {"the calendar model", [](PageServices& s) { emit s.calendar.calendarModelChanged(); }},
        {"the recordings", [](PageServices& s) { emit s.recordings.changed(); }},
    };
    for (const Case& c : cases) {
        // New services for each case, so a signal caused by an earlier change cannot make a later
        // case pass.
        PageServices s;
        // Connected after the constructor has attached the page, so signals sent while attaching
        // are not counted.
        QSignalSpy changed(&s.page, &SettingsPage::changed);
        c.change(s);
        // At least one and not exactly one: a single change may reach the page by more than one
        // path.
        EXPECT_GE(changed.count(), 1) << c.name;
    }
}

TEST(SettingsPageServices, TheApplicationLayersPartIsAskedAndItsAnswersShow)
{
    PageServices s;
    // The appearance strip shows the resolved look: the desktop's while the settings follow the system.
    EXPECT_FALSE(s.page.dark());
    s.watch.set(true);
    EXPECT_TRUE(s.page.dark());
    // Both fields go in one edit. The desktop still reports dark here, so a light page can only
    // come from the stored choice.
    s.settings.edit([](Settings& r) {
        r.followSystemAppearance = false;
        r.darkMode = false;
    });
    EXPECT_FALSE(s.page.dark()) << "a fixed choice stands over the desktop's";

    // Commands are numbered from 1 and rows from 0, so failing command 2 marks the second row and
    // leaves the first alone.
    s.host.failed = {2};
    EXPECT_FALSE(s.page.shortcutRows().at(0).toMap().value(QStringLiteral("failed")).toBool());
    EXPECT_TRUE(s.page.shortcutRows().at(1).toMap().value(QStringLiteral("failed")).toBool());
    // A row shows the keys the desktop assigned where they are not the ones set here.
    const QString ours = s.page.shortcutRows().at(0).toMap().value(QStringLiteral("text")).toString();
    // The fake host sends no signal. The new text shows because the page asks the host each time
    // its rows are read.
    s.host.triggers = {{1, QStringLiteral("Super+N")}};
    EXPECT_EQ(s.page.shortcutRows().at(0).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Super+N"));
    s.host.triggers.clear();
    EXPECT_EQ(s.page.shortcutRows().at(0).toMap().value(QStringLiteral("text")).toString(), ours);
    // The shortcuts' note follows where the host says they fire.
    EXPECT_EQ(s.page.shortcutsNote(), QStringLiteral("They work in any app."));
    EXPECT_TRUE(s.page.shortcutsWarning().isEmpty());
    // The note and the warning take turns: where shortcuts work everywhere there is only the note,
    // and with this reach only the warning.
    s.host.reach = ShortcutReach::x11WindowsOnly;
    EXPECT_TRUE(s.page.shortcutsNote().isEmpty());
    EXPECT_TRUE(s.page.shortcutsWarning().contains(QStringLiteral("only while a Mivo window"))) << s.page.shortcutsWarning().toStdString();

    Settings r = s.settings.current();
    // Starts from a finished setup at step 6, so the later check for step 0 can only pass if
    // replaySetup stored it.
    r.onboardingStep = 6;
    r.hasCompletedOnboarding = true;
    s.settings.set(r);
    QList<Permissions::Kind> grants;
    QObject::connect(&s.page, &SettingsPage::grantWanted, [&](Permissions::Kind k) { grants << k; });
    QSignalSpy tourReplays(&s.page, &SettingsPage::tourReplayWanted);
    s.page.startRecording();
    s.page.stopRecording();
    s.page.replaySetup();
    s.page.replayTour();
    s.page.grant(QStringLiteral("screenRecording"));
    s.page.grant(QStringLiteral("nonsense"));
    // Without a calendar model the calendar is asked for as its permission row asks.
    s.page.requestCalendarAccess();
    // The whole list is compared, which also shows that the replays, the grants and the calendar
    // request did not touch the shortcuts.
    EXPECT_EQ(s.host.calls, (QStringList{QStringLiteral("releaseShortcuts"), QStringLiteral("registerShortcuts")}));
    EXPECT_EQ(tourReplays.count(), 1) << "the tour, above the page, is asked for by its signal";
    EXPECT_EQ(s.settings.current().onboardingStep, 0) << "the replay stores the first step";
    EXPECT_TRUE(s.firstRun.replaying()) << "and the first run shows again";
    EXPECT_TRUE(s.firstRun.showsPages());
    EXPECT_EQ(grants, (QList<Permissions::Kind>{Permissions::Kind::screenRecording, Permissions::Kind::calendar}))
        << "a name of no permission asks for nothing";
}

TEST(SettingsPageServices, TheUpdateServiceShowsOnceFollowedAndIsAskedToCheck)
{
    // Declared first, so it is already in force when the services are built and ends only after
    // they are gone.
    ScopedVirtualTime time;
    PageServices s;
    EXPECT_FALSE(s.page.updateButtonEnabled()) << "no update service yet";
    FakeUpdateSource source;
    // The check ends in an error, so it runs from start to end without offering a new version. The
    // ready signal further down is sent by hand.
    source.feedAnswer.error = QStringLiteral("offline");
    FakeIdleTime idle;
    Updates updates({.currentVersion = QStringLiteral("2.4"),
                     .currentBuildText = QStringLiteral("241"),
                     .defaults = &s.defaults,
                     .source = &source,
                     .idle = &idle,
                     .feed = QUrl(QStringLiteral("https://mivo.example/updates/feed.json"))});
    QObject owner;
    updates.start({&owner, [] { return UpdateBusyInputs{CaptureState::idle(), false, std::nullopt}; }});

    // Set up before the page follows the service, because the counts below add up from here: 1 for
    // following, 2 more for the start and end of the check, and 1 for the ready version, 4 in all.
    QSignalSpy changed(&s.page, &SettingsPage::changed);
    s.page.followUpdates(&updates);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(s.page.updateButtonEnabled());
    // Starting the service may already have asked for the feed, so the check is measured against
    // this number and not against zero.
    const int asked = source.feedRequests;
    s.page.checkForUpdates();
    EXPECT_EQ(source.feedRequests, asked + 1) << "the button's check is the service's";
    // Read straight after the call with no event loop in between: with the fake source the check
    // starts and ends inside checkForUpdates.
    EXPECT_EQ(changed.count(), 3) << "the page reads again as the check starts and ends (no check meanwhile)";
    emit updates.readyVersionChanged();
    EXPECT_EQ(changed.count(), 4) << "and when an update is ready";

    // The update service is declared after the page's services and is destroyed before them, so
    // the page lets go of it while it still exists.
    s.page.detach();
    EXPECT_FALSE(s.page.updateButtonEnabled()) << "a detached page shows no update service";
}

TEST(SettingsPageServices, APageWithoutServicesOrDetachedReadsAsEmptyAndDoesNothing)
{
    // Never attached, while the page in s is attached and then detached. Both have to give the
    // same answers below, so detaching must leave nothing of the services behind.
    SettingsPage alone;
    alone.setDesktop(quietDesktop());
    PageServices s;
    s.page.detach();
    for (SettingsPage* page : {&alone, &s.page}) {
        EXPECT_TRUE(page->values().isEmpty());
        EXPECT_FALSE(page->signedIn());
        EXPECT_FALSE(page->dark());
        EXPECT_TRUE(page->modelRows().isEmpty());
        EXPECT_TRUE(page->shortcutRows().isEmpty());
        EXPECT_EQ(page->language(), QStringLiteral("auto"));
        EXPECT_EQ(page->whisperOfferTitle(), QStringLiteral("Get it"));
        // The gaps before the commas and the full stop are where the names would stand; without
        // services the sentence is built with empty ones.
        EXPECT_EQ(page->modelsCredit(), QStringLiteral("Voices are told apart by Mivo's own clustering, with no model. "
                                                       "Summaries by , transcripts by , search by ."));
        // Call detection is on by default, so a write that got through would show in the check
        // after the loop.
        page->set(QStringLiteral("callDetection"), false);
        page->startRecording();
        page->replaySetup();
        page->getWhisper();
        page->requestCalendarAccess();
        // Both spies are made anew for each page and count only the grant and the tour replay that
        // follow.
        QSignalSpy grants(page, &SettingsPage::grantWanted);
        QSignalSpy tourReplays(page, &SettingsPage::tourReplayWanted);
        page->grant(QStringLiteral("calendar"));
        page->replayTour();
        // Counts cannot be negative, so a sum of zero means neither signal was sent.
        EXPECT_EQ(grants.count() + tourReplays.count(), 0) << "it asks for nothing";
    }
    // These last checks concern the detached page: its settings, host and first run still exist,
    // and any call that slipped through would have left a trace in them.
    EXPECT_TRUE(s.settings.current().callDetection) << "a detached page writes nothing";
    EXPECT_TRUE(s.host.calls.isEmpty());
    EXPECT_FALSE(s.firstRun.replaying());
}
