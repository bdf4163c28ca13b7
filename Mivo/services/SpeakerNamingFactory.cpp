/*
 * Wires SpeakerNaming to the application's services. make() passes the services through options(),
 * which fills in callbacks that query them when called instead of copying their state now. Those
 * callbacks hold references, so the capture, calls, account and defaults objects must outlive
 * whatever keeps them.
 */
#include "services/SpeakerNamingFactory.h"

#include "services/CallDetecting.h"
#include "services/CaptureServicing.h"
#include "services/GoogleAccountState.h"
#include "services/LibraryServicing.h"
#include "services/ProductService.h"

ActiveSpeakerWatcher::Platform SpeakerNamingFactory::watcherPlatform(CallDetecting& calls)
{
    ActiveSpeakerWatcher::Platform platform = ActiveSpeakerWatcher::standardPlatform();
    // A process is given only when the detected call belongs to the bundle asked for; with no
    // call, or another application's, the answer is empty.
    platform.processOf = [&calls](const QString& bundleID) -> std::optional<qint64> {
        if (!calls.current() || calls.current()->bundleIdentifier != bundleID)
            return std::nullopt;
        return calls.currentProcess();
    };
    return platform;
}

SpeakerNaming::Options SpeakerNamingFactory::options(const Services& services, std::unique_ptr<ActiveSpeakerWatcher> watcher)
{
    SpeakerNaming::Options options;
    options.store = services.library.meetingStore();
    CaptureServicing& capture = services.capture;
    options.captureBusy = [&capture] { return capture.state().isBusy(); };
    options.dropSpeechModel = [&capture] { return capture.dropSpeechModel(); };
    GoogleAccountState& account = services.account;
    options.account = [&account]() -> std::optional<MailAccount> {
        if (!account.account())
            return std::nullopt;
        return MailAccount{account.account()->email, account.account()->name};
    };
    UserDefaults& defaults = services.defaults;
    options.defaults = &defaults;
    // Built at each call, so a service base changed in the defaults is picked up without making
    // the naming again.
    options.labelSource = [&defaults] { return ProductService::endpoint(defaults, QStringLiteral("/meet-labels.json")); };
    options.network = services.network;
    // A watcher passed in is used as it is; only a null one is replaced, and only then is
    // watcherPlatform() needed.
    options.watcher = watcher ? std::move(watcher) : std::make_unique<ActiveSpeakerWatcher>(watcherPlatform(services.calls));
    return options;
}

std::unique_ptr<SpeakerNaming> SpeakerNamingFactory::make(const Services& services, std::unique_ptr<ActiveSpeakerWatcher> watcher)
{
    return std::make_unique<SpeakerNaming>(options(services, std::move(watcher)));
}
