#pragma once
// An application model made of traced fake services and an in-memory library in a temporary support folder,
// for tests. It never touches the user's files, bus or screen: its user defaults are in memory (installed as the
// standard store while it lives) and it is a developer model (`persistSettings` false) unless told otherwise.
//
// Thread rule: main thread only.
#include "core/AppModel.h"
#include "doubles/FakeAppearanceWatch.h"
#include "doubles/FakeBusNameWatch.h"
#include "doubles/FakeNotifications.h"
#include "doubles/ServiceFakes.h"
#include "platform/Clipboard.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <memory>

class FakeTrash;
class LibrarySearch;
class MeetingStore;

class FixtureAppModel {
public:
    struct Options {
        bool ownerBuild = false;
        bool persistSettings = false;
        // The settings to start with; the defaults without system look-ups when none.
        std::optional<Settings> settings;
        QString version = QStringLiteral("2.4");
        QString build = QStringLiteral("241");
        // The library's support folder; a fresh temporary one when empty. With `inMemory` false the library
        // opens a store file there.
        QString supportFolder;
        bool inMemory = true;
        // The call detection to use in place of the fake one (then `calls` stays null).
        std::function<std::unique_ptr<CallDetecting>()> makeCalls;
        // The summaries service instead of FakeSummaries (then `summaries` stays null).
        std::function<std::unique_ptr<SummaryServicing>()> makeSummaries;
        // The capture instead of FakeCapture (then `capture` stays null).
        std::function<std::unique_ptr<CaptureServicing>()> makeCapture;
        // The desktop notifications instead of FakeNotifications (then `notifications` stays null).
        std::function<std::unique_ptr<DesktopNotifications>()> makeNotifications;
        // The permissions service instead of FakePermissions (then `permissions` stays null).
        std::function<std::unique_ptr<PermissionsWatching>()> makePermissions;
        // The Google services and the calendars instead of the fakes (then `google` or `calendar` stays null).
        std::function<std::unique_ptr<GoogleServicing>()> makeGoogle;
        std::function<std::unique_ptr<CalendarServicing>()> makeCalendar;
        // The model's speaking-span watcher; the standard one when none.
        std::function<std::unique_ptr<ActiveSpeakerWatcher>(AppModel&)> makeActiveSpeakers;
        // The application's own search over the fixture's library (index and model folder in the temporary
        // folder, no model) instead of FakeSearch (then `search` stays null and `librarySearch` is set).
        bool librarySearch = false;
    };

    FixtureAppModel();
    explicit FixtureAppModel(Options options);
    ~FixtureAppModel();
    FixtureAppModel(const FixtureAppModel&) = delete;
    FixtureAppModel& operator=(const FixtureAppModel&) = delete;

    [[nodiscard]] AppModel& model() { return *m_model; }
    AppModel* operator->() { return m_model.get(); }

    // A stored meeting; with a script when `script` is not empty (one prompt per paragraph).
    Meeting* addMeeting(const QString& key, const QString& title, const QString& script = {});

    // The fakes, owned by the model.
    MemoryUserDefaults defaults;
    // The clipboard the model's copy commands write (declared before the model, which uses it to the end).
    MemoryClipboard clipboard;
    std::shared_ptr<ServiceTrace> trace = std::make_shared<ServiceTrace>();
    FakeSearch* search = nullptr;
    LibrarySearch* librarySearch = nullptr;
    FakeSummaries* summaries = nullptr;
    FakePermissions* permissions = nullptr;
    FakeCallDetector* calls = nullptr;
    FakeWindows* windows = nullptr;
    FakeGoogle* google = nullptr;
    FakeHotKeys* hotKeys = nullptr;
    FakeCalendar* calendar = nullptr;
    FakeCapture* capture = nullptr;
    FakeMedia* media = nullptr;
    FakeDiagnostics* diagnostics = nullptr;
    FakeNotifications* notifications = nullptr;
    FakeAppearanceWatch* appearance = nullptr;
    FakeBusNameWatch* publicApp = nullptr;
    MeetingStore* store = nullptr;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<FakeTrash> m_trash;
    UserDefaults* m_previousStandard = nullptr;
    std::unique_ptr<AppModel> m_model;
};
