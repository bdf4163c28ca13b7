#pragma once
// The application's speaker naming object, made over the services it reads: the library's store, the capture (a
// take holds every write; its speech model is let go to make room), the signed-in account, the label lists from
// the product service and the speaking-span watcher over the detected call's browser.
//
//     auto naming = SpeakerNamingFactory::make({library, capture, calls, account, defaults, network});
//
// Thread rule: main thread only; what it makes reads its services on the main thread.
#include "speakers/ActiveSpeakerWatcher.h"
#include "speakers/SpeakerNaming.h"

#include <memory>

class CallDetecting;
class CaptureServicing;
class GoogleAccountState;
class LibraryServicing;
class QNetworkAccessManager;
class UserDefaults;

namespace SpeakerNamingFactory {

// Not owned; they outlive what is made over them.
struct Services {
    LibraryServicing& library;
    CaptureServicing& capture;
    CallDetecting& calls;
    GoogleAccountState& account;
    UserDefaults& defaults;
    QNetworkAccessManager* network = nullptr;
};

// The standard watcher's platform, which reads the page of the detected call's browser: the process of the
// call's application for the call's own bundle identifier, none for any other or without a call.
[[nodiscard]] ActiveSpeakerWatcher::Platform watcherPlatform(CallDetecting& calls);
// The naming object's options over the services; `watcher` is the speaking-span watcher, the standard one over
// `watcherPlatform` when none.
[[nodiscard]] SpeakerNaming::Options options(const Services& services, std::unique_ptr<ActiveSpeakerWatcher> watcher = nullptr);
[[nodiscard]] std::unique_ptr<SpeakerNaming> make(const Services& services, std::unique_ptr<ActiveSpeakerWatcher> watcher = nullptr);

} // namespace SpeakerNamingFactory
