/*
 * Builds an application model around fakes, or around whatever a test's factories return, and
 * keeps plain pointers to the fakes it made. The constructor fills a set of services, gives it to
 * the model together with the options, and from then on the model owns them. The store, the trash
 * and the in-memory defaults are shared between these parts, so the order of construction and of
 * teardown matters.
 */
#include "doubles/FixtureAppModel.h"

#include "services/LibrarySearch.h"
#include "services/StoreLibrary.h"
#include "doubles/FakeTrash.h"
#include "library/MeetingStore.h"

FixtureAppModel::FixtureAppModel() : FixtureAppModel(Options{}) {}

FixtureAppModel::FixtureAppModel(Options options)
{
    // Comes before any service is made, so code that asks for the standard defaults while being
    // constructed already gets the in-memory ones.
    UserDefaults::setStandard(&defaults);
    m_trash = std::make_unique<FakeTrash>(m_folder.path() + QStringLiteral("/Trash"));

    AppModel::Services s;
    s.trace = trace;
    // Notes the address before ownership moves on. The pointer stays null when a factory supplies
    // the service instead, so a test must not use the fake it replaced.
    auto add = [](auto owned, auto*& raw) {
        raw = owned.get();
        return owned;
    };
    if (options.librarySearch) {
        MeetingSearch::Options searchOptions;
        searchOptions.cache = m_folder.path() + QStringLiteral("/Search/index-v1.plist");
        searchOptions.modelDirectory = m_folder.path() + QStringLiteral("/no-model");
        s.search = add(std::make_unique<LibrarySearch>(searchOptions), librarySearch);
    } else {
        s.search = add(std::make_unique<FakeSearch>(trace), search);
    }
    if (options.makeSummaries)
        s.summaries = options.makeSummaries();
    else
        s.summaries = add(std::make_unique<FakeSummaries>(trace), summaries);
    if (options.makePermissions)
        s.permissions = options.makePermissions();
    else
        s.permissions = add(std::make_unique<FakePermissions>(trace), permissions);
    if (options.makeCalls)
        s.calls = options.makeCalls();
    else
        s.calls = add(std::make_unique<FakeCallDetector>(trace), calls);
    s.windows = add(std::make_unique<FakeWindows>(trace), windows);
    if (options.makeGoogle)
        s.google = options.makeGoogle();
    else
        s.google = add(std::make_unique<FakeGoogle>(trace), google);
    s.hotKeys = add(std::make_unique<FakeHotKeys>(trace), hotKeys);
    if (options.makeCalendar)
        s.calendar = options.makeCalendar();
    else
        s.calendar = add(std::make_unique<FakeCalendar>(trace), calendar);
    MeetingStore::Options storeOptions;
    storeOptions.supportFolder =
        options.supportFolder.isEmpty() ? m_folder.path() + QStringLiteral("/Mivo") : options.supportFolder;
    storeOptions.inMemory = options.inMemory;
    storeOptions.autosave = false;
    // The store gets a plain pointer; the fixture keeps the trash and must outlive the store with
    // it.
    storeOptions.trash = m_trash.get();
    auto meetingStore = std::make_unique<MeetingStore>(storeOptions);
    // Taken before the store moves into the library, which owns it afterwards.
    store = meetingStore.get();
    auto library = std::make_unique<StoreLibrary>(std::move(meetingStore));
    library->trace = trace;
    s.store = std::move(library);
    // The search was made before the store existed, so it is connected only now. The pointer is
    // set only when the real search was chosen.
    if (librarySearch)
        librarySearch->setStore(store);
    if (options.makeCapture)
        s.capture = options.makeCapture();
    else
        s.capture = add(std::make_unique<FakeCapture>(trace), capture);
    s.media = add(std::make_unique<FakeMedia>(trace), media);
    s.diagnostics = add(std::make_unique<FakeDiagnostics>(trace), diagnostics);
    if (options.makeNotifications)
        s.notifications = options.makeNotifications();
    else
        s.notifications = add(std::make_unique<FakeNotifications>(), notifications);
    s.appearance = add(std::make_unique<FakeAppearanceWatch>(), appearance);
    s.publicApp = add(std::make_unique<FakeBusNameWatch>(), publicApp);

    AppModel::Options o;
    o.persistSettings = options.persistSettings;
    o.ownerBuild = options.ownerBuild;
    o.settings = options.settings ? *options.settings : Settings(false, false);
    o.defaults = &defaults;
    o.previewMode = true;
    o.systemIsDark = false;
    o.version = options.version;
    o.build = options.build;
    o.makeActiveSpeakers = std::move(options.makeActiveSpeakers);
    o.clipboard = &clipboard;
    m_model = std::make_unique<AppModel>(std::move(s), std::move(o));
}

FixtureAppModel::~FixtureAppModel()
{
    // The model goes first, while the defaults, clipboard and trash it was given still exist and
    // the standard defaults are still the in-memory ones. Members alone would be destroyed only
    // after this body, too late for the next line.
    m_model.reset();
    UserDefaults::setStandard(nullptr);
}

Meeting* FixtureAppModel::addMeeting(const QString& key, const QString& title, const QString& script)
{
    auto meeting = std::make_unique<Meeting>(key, QString(), title, MeetingSource::panel);
    // Ownership passes to the store, and the script is set on the meeting the store returns. An
    // empty script leaves the meeting untouched.
    Meeting* stored = store->insert(std::move(meeting));
    if (!script.isEmpty())
        stored->setScript(script);
    return stored;
}
