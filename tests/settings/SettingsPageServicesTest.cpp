// The settings page alone over its services: what it follows by itself, what it asks of the application layer,
// and a page without services.
#include "settings/SettingsPage.h"

#include "doubles/ServiceFakes.h"
#include "onboarding/Permissions.h"
#include "platform/UserDefaults.h"
#include "preferences/DesktopTexts.h"
#include "recordings/RecordingsList.h"
#include "services/AppSettings.h"
#include "services/GoogleAccountState.h"
#include "services/StatusLine.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Answers set by the test; every call is recorded by name ("grant:calendar").
class TracedSettingsHost final : public SettingsHost {
public:
    bool dark() const override { return isDark; }
    std::optional<UpdateFacts> updates() const override { return updateFacts; }
    void checkForUpdates() override { calls << QStringLiteral("checkForUpdates"); }
    std::set<uint32_t> failedShortcuts() const override { return failed; }
    void releaseShortcuts() override { calls << QStringLiteral("releaseShortcuts"); }
    void registerShortcuts() override { calls << QStringLiteral("registerShortcuts"); }
    bool setOpensAtLogin(bool on) override
    {
        calls << QStringLiteral("setOpensAtLogin:%1").arg(on);
        return loginWrites;
    }
    void grant(const QString& kind) override { calls << QStringLiteral("grant:") + kind; }
    void replayOnboarding() override { calls << QStringLiteral("replayOnboarding"); }
    void replayTour() override { calls << QStringLiteral("replayTour"); }

    bool isDark = false;
    std::optional<UpdateFacts> updateFacts;
    std::set<uint32_t> failed;
    bool loginWrites = true;
    QStringList calls;
};

SettingsPage::Desktop quietDesktop()
{
    SettingsPage::Desktop d;
    d.screenNames = [] { return QStringList{QStringLiteral("screen")}; };
    d.browserName = [] { return std::optional<QString>(); };
    d.opensAtLogin = [] { return false; };
    d.showInFiles = [](const QString&) {};
    d.noticesFolder = QStringLiteral("/nonexistent");
    return d;
}

// Real settings, status line, account state and recordings list, the fakes' calendar, Google and permissions.
struct PageServices {
    MemoryUserDefaults defaults;
    StatusLine status;
    AppSettings settings{AppSettings::Options{Settings{}, false, &status, {}}};
    FakeGoogle google;
    GoogleAccountState account{GoogleAccountState::Inputs{.google = &google, .defaults = &defaults}};
    FakeCalendar calendar;
    FakePermissions permissions;
    RecordingsList recordings;
    TracedSettingsHost host;
    SettingsPage page;

    PageServices()
    {
        page.setDesktop(quietDesktop());
        page.attach({.defaults = &defaults,
                     .settings = &settings,
                     .status = &status,
                     .account = &account,
                     .google = &google,
                     .calendar = &calendar,
                     .permissions = &permissions,
                     .recordings = &recordings,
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
        PageServices s;
        QSignalSpy changed(&s.page, &SettingsPage::changed);
        c.change(s);
        EXPECT_GE(changed.count(), 1) << c.name;
    }
}

TEST(SettingsPageServices, TheApplicationLayersPartIsAskedAndItsAnswersShow)
{
    PageServices s;
    EXPECT_FALSE(s.page.dark());
    s.host.isDark = true;
    EXPECT_TRUE(s.page.dark());

    // No update service: the button says so; one with an update waiting names it.
    const QString none = s.page.updateButtonTitle();
    s.host.updateFacts = SettingsHost::UpdateFacts{true, QStringLiteral("2.0")};
    EXPECT_NE(s.page.updateButtonTitle(), none);
    EXPECT_TRUE(s.page.updateButtonEnabled());

    s.host.failed = {2};
    EXPECT_FALSE(s.page.shortcutRows().at(0).toMap().value(QStringLiteral("failed")).toBool());
    EXPECT_TRUE(s.page.shortcutRows().at(1).toMap().value(QStringLiteral("failed")).toBool());

    Settings r = s.settings.current();
    r.onboardingStep = 6;
    s.settings.set(r);
    s.page.startRecording();
    s.page.stopRecording();
    s.page.checkForUpdates();
    s.page.replaySetup();
    s.page.replayTour();
    s.page.grant(QStringLiteral("screenRecording"));
    // Without a calendar model the calendar is asked for as its permission row asks.
    s.page.requestCalendarAccess();
    EXPECT_EQ(s.host.calls, (QStringList{QStringLiteral("releaseShortcuts"), QStringLiteral("registerShortcuts"),
                                         QStringLiteral("checkForUpdates"), QStringLiteral("replayOnboarding"),
                                         QStringLiteral("replayTour"), QStringLiteral("grant:screenRecording"),
                                         QStringLiteral("grant:calendar")}));
    EXPECT_EQ(s.settings.current().onboardingStep, 0) << "the replay stores the first step";

    // The login item goes through the host's writer; a refusal is said on the status line.
    s.host.calls.clear();
    s.host.loginWrites = false;
    s.page.setOpensAtLogin(true);
    EXPECT_EQ(s.host.calls, QStringList{QStringLiteral("setOpensAtLogin:1")});
    EXPECT_EQ(s.status.status(), StatusMessage::error(DesktopTexts::loginItemRefused()));
}

TEST(SettingsPageServices, APageWithoutServicesOrDetachedReadsAsEmptyAndDoesNothing)
{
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
        EXPECT_EQ(page->modelsCredit(), QStringLiteral("Voices are told apart by Mivo's own clustering, with no model. "
                                                       "Summaries by , transcripts by , search by ."));
        page->set(QStringLiteral("callDetection"), false);
        page->startRecording();
        page->replaySetup();
        page->getWhisper();
        page->requestCalendarAccess();
    }
    EXPECT_TRUE(s.settings.current().callDetection) << "a detached page writes nothing";
    EXPECT_TRUE(s.host.calls.isEmpty());
}
