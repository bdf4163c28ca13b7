// The speaker naming object's making: it holds still while a take runs, sees the signed-in account as the user,
// uses the watcher it is given, and the standard watcher reads the page of the detected call's browser only.
#include "services/SpeakerNamingFactory.h"

#include "doubles/MemoryLibrary.h"
#include "doubles/ServiceFakes.h"
#include "platform/UserDefaults.h"
#include "services/GoogleAccountState.h"

#include <gtest/gtest.h>

namespace {

// Holds the fakes and the account state that the factory's services are built from. Tests change a
// fake after the naming options are made and expect the options to see the change.
struct NamingRig {
    NamingRig()
    {
        account = std::make_unique<GoogleAccountState>(GoogleAccountState::Inputs{.google = &google, .defaults = &defaults, .previewMode = true});
    }
    SpeakerNamingFactory::Services services() { return {*library, capture, calls, *account, defaults, nullptr}; }

    // The account state gets pointers to the defaults and the Google fake. Declared after them, it
    // is destroyed before them; keep that order when adding members.
    MemoryUserDefaults defaults;
    FakeGoogle google;
    FakeCapture capture;
    FakeCallDetector calls;
    std::unique_ptr<StoreLibrary> library = memoryLibrary();
    std::unique_ptr<GoogleAccountState> account;
};

} // namespace

TEST(SpeakerNamingFactoryTest, TheNamingReadsTheCaptureAndTheAccountAndTakesTheGivenWatcher)
{
    NamingRig rig;
    auto given = std::make_unique<ActiveSpeakerWatcher>(SpeakerNamingFactory::watcherPlatform(rig.calls));
    // The raw pointer is taken before the move, because `given` is empty afterwards. It lets the
    // test show that the options hold this very watcher and not a new one.
    ActiveSpeakerWatcher* watcher = given.get();
    SpeakerNaming::Options options = SpeakerNamingFactory::options(rig.services(), std::move(given));
    EXPECT_EQ(options.store, rig.library->meetingStore());
    EXPECT_EQ(options.watcher.get(), watcher);
    EXPECT_FALSE(options.captureBusy());
    // The same options object is asked again after the state changes: idle answered false,
    // processing answers true. The capture state is therefore read at each call and not stored
    // when the options are made.
    rig.capture.setState(CaptureState::processing());
    EXPECT_TRUE(options.captureBusy()) << "filing a take counts as busy";
    // With nobody signed in the answer is empty. The account set on the next line shows up in a
    // later call of the same function.
    EXPECT_FALSE(options.account());
    rig.account->setAccount(GoogleAccount{QStringLiteral("rebecca@example.com"), QStringLiteral("Rebecca Walsh"), std::nullopt});
    const auto user = options.account();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, QStringLiteral("rebecca@example.com"));
    EXPECT_EQ(user->name, QStringLiteral("Rebecca Walsh"));
    // No watcher is passed here, so the factory has to supply one, and making the naming object
    // must not start it.
    EXPECT_FALSE(SpeakerNamingFactory::make(rig.services())->watcher().watching()) << "a watcher of its own, idle";
}

TEST(SpeakerNamingFactoryTest, TheStandardWatcherFindsTheBrowserOfTheDetectedCallOnly)
{
    const QString chromium = QStringLiteral("org.chromium.Chromium");
    struct Case {
        const char* name;
        std::optional<DetectedCall> call;
        std::optional<qint64> process;
        QString asked;
        std::optional<qint64> found;
    };
    // An id comes back when three things hold: a call is detected, the application asked for is
    // that call's, and its process is known. The first row keeps process 4242 but has no call, so
    // a known process alone is not enough. The third asks for Firefox while the call is in
    // Chromium and gets nothing.
    const std::vector<Case> cases = {
        {"no call", std::nullopt, 4242, chromium, std::nullopt},
        {"the call's browser", DetectedCall{"Google Meet", "https://meet.google.com/abc-defg-hij", chromium}, 4242, chromium, 4242},
        {"another application", DetectedCall{"Google Meet", "https://meet.google.com/abc-defg-hij", chromium}, 4242,
         QStringLiteral("org.mozilla.firefox"), std::nullopt},
        {"a process nobody knows", DetectedCall{"Google Meet", "https://meet.google.com/abc-defg-hij", chromium}, std::nullopt,
         chromium, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeCallDetector calls;
        calls.process = c.process;
        calls.setCurrent(c.call);
        EXPECT_EQ(SpeakerNamingFactory::watcherPlatform(calls).processOf(c.asked), c.found) << c.name;
    }
}
