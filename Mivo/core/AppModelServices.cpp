// The application model: the standard services and options of the application's own model.
#include "core/AppModel.h"

#include "services/DesktopMedia.h"
#include "services/DesktopCallDetection.h"
#include "services/DesktopCapture.h"
#include "services/GoogleAccountServices.h"
#include "services/LibrarySearch.h"
#include "core/PermissionWatch.h"
#include "core/ServicesNotBuilt.h"
#include "services/SummaryQueue.h"
#include "services/StoreLibrary.h"
#include "library/MeetingStore.h"
#include "platform/AppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "platform/DesktopNotifications.h"
#include "platform/UserDefaults.h"
#include "speech/WhisperPool.h"
#include "tour/SampleMeeting.h"
#include "capture/LiveEcho.h"
#include "base/AppVariant.h"
#include "base/BuildInfo.h"

AppModel::Services AppModel::standardServices()
{
    // In the order the model lists its services: search first, the library and the capture last. The windows, the
    // shortcuts and the calendars come from the caller (the lifecycle's window coordinator and desktop), which
    // owns what they drive.
    Services s;
    auto search = std::make_unique<LibrarySearch>();
    LibrarySearch* librarySearch = search.get();
    s.search = std::move(search);
    s.summaries = std::make_unique<SummaryQueue>();
    s.permissions = PermissionWatch::standard();
    s.calls = std::make_unique<DesktopCallDetection>(CallDetector::standardPlatform());
    s.google = GoogleAccountServices::standard(UserDefaults::standard(), AppVariant::isOwner());
    auto meetingStore = std::make_unique<MeetingStore>();
    // The tour's sample meeting, made from the Sample folder beside the program when the tour first needs it.
    meetingStore->sampleMaker = [](MeetingStore& store) { return SampleMeeting::ensure(store, SampleMeeting::bundleFolder()); };
    s.store = std::make_unique<StoreLibrary>(std::move(meetingStore));
    librarySearch->setStore(s.store->meetingStore());
    // One speech engine on whisper.cpp for the takes' live transcription of both sides and for the redos; the
    // loudspeaker's echo is taken out of each take's microphone live.
    DesktopCapture::Options capture;
    capture.whisper = std::make_shared<WhisperPool>();
    capture.service.makeEcho = [] { return LiveEcho::make(); };
    s.capture = std::make_unique<DesktopCapture>(std::move(capture));
    s.media = std::make_unique<DesktopMedia>();
    s.notifications = std::make_unique<DBusNotifications>();
    s.appearance = std::make_unique<PortalAppearanceWatch>();
    s.publicApp = std::make_unique<DBusNameWatch>();
    return s;
}

AppModel::Options AppModel::standardOptions()
{
    Options o;
    o.ownerBuild = AppVariant::isOwner();
    o.version = BuildInfo::version();
    o.build = BuildInfo::build();
    return o;
}
