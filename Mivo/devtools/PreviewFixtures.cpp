/*
 * Builds complete app models for the preview pictures and checks, with services that answer from
 * memory and never touch the desktop. makeBase creates the services, hands them to an AppModel and
 * then attaches the calendar feed and the window model, and the public builders add meetings, a
 * recording or settings on top. The Fixture keeps pointers to the capture service and shared flags
 * for the grants and Whisper, and the small setters change what a running model sees through
 * these. Nothing polls or saves by itself, so a change has to be followed by the refresh, signal
 * or save that makes it visible. The check group for Home and the calendar is here too.
 */
#include "devtools/PreviewFixtures.h"

#include "services/ModelSetup.h"
#include "core/PermissionWatch.h"
#include "core/ServicesNotBuilt.h"
#include "services/StoreLibrary.h"
#include "services/LibrarySearch.h"
#include "base/TimeSource.h"
#include "preferences/DisplayLabels.h"
#include "devtools/CheckRunner.h"
#include "devtools/SampleContent.h"
#include "library/MeetingStore.h"
#include "tour/SampleMeeting.h"
#include "library/Models.h"
#include "platform/AppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "platform/Clipboard.h"
#include "platform/DesktopNotifications.h"
#include "platform/UserDefaults.h"
#include "summaries/SummaryService.h"
#include "window/CalendarFeed.h"
#include "window/HomeStatus.h"
#include "window/WindowModel.h"

#include <QDir>
#include <QTemporaryDir>
#include <QPointer>
#include <algorithm>

// A capture service whose state the fixture sets; it records nothing.
class PreviewCapture final : public CaptureServicing {
    Q_OBJECT
public:
    using CaptureServicing::CaptureServicing;
    [[nodiscard]] CaptureState state() const override { return m_state; }
    [[nodiscard]] double elapsed() const override { return m_elapsed; }
    void setElapsed(double seconds) { m_elapsed = seconds; }
    [[nodiscard]] bool lastFileFailed() const override { return false; }
    void startRecording(Meeting*, bool, bool) override {}
    void stopRecording() override {}
    // Calls back before returning, since there is no file to finish. A quit that waits for this
    // callback therefore goes on at once.
    void flushRecordingForQuit(std::function<void()> done) override { done(); }
    [[nodiscard]] CaptureSession& session() override { return m_session; }
    // As the desktop's capture answers: the session's meeting while a take is busy.
    [[nodiscard]] bool isRecordingNow(Meeting* meeting) const override
    {
        // Meetings are compared by key and not by pointer, so another object for the same meeting
        // also matches. A null meeting, an idle capture or a session without a meeting gives
        // false.
        return meeting && m_state.isBusy() && m_session.recordingMeeting() &&
               m_session.recordingMeeting()->key() == meeting->key();
    }
    // The one setter for the state of a take that signals. setElapsed and setLiveTranscript change
    // their values silently, so call them first and this last, as recording() does.
    void setState(const CaptureState& state)
    {
        m_state = state;
        emit stateChanged();
    }
    [[nodiscard]] std::vector<TranscriptLine> liveTranscript() const override { return m_live; }
    void setLiveTranscript(std::vector<TranscriptLine> lines) { m_live = std::move(lines); }
    [[nodiscard]] std::map<QString, RedoProgress> redoingTranscripts() const override { return m_redoing; }
    // A redo of the meeting's transcript shown as under way.
    void seedRedoForPreview(const QString& key, const QString& language, double done)
    {
        // A second seed for the same key replaces the first, and other meetings keep their
        // entries.
        m_redoing[key] = {language, done};
        emit redoingTranscriptsChanged();
    }

private:
    CaptureSession m_session;
    CaptureState m_state;
    double m_elapsed = 0;
    std::vector<TranscriptLine> m_live;
    std::map<QString, RedoProgress> m_redoing;
};

namespace PreviewRenderer {
namespace {
// The pictures never open a window or register a shortcut.
class PreviewWindows final : public WindowCoordinating {
public:
    void showMain() override {}
    void showIsland() override {}
    void toggleWhiteboard() override {}
    [[nodiscard]] bool whiteboardVisible() const override { return false; }
    bool applyIslandCapturable(bool) override { return false; }
};
// The fixture's calendar: the meetings its feed holds, for the island's join rule and the meeting page; nothing
// is ever read from a calendar, and no loop or countdown runs.
class PreviewCalendar final : public CalendarNotBuilt {
public:
    // Joins the feed's next meeting and its upcoming list into one list ordered by start. The feed
    // may name the next meeting in both places, so the upcoming entry with the same id is left
    // out. With a next meeting at 11:00 and upcoming ones at 10:30 and 11:00, the result is 10:30,
    // then the next meeting, then the other one at 11:00, because the stable sort keeps equal
    // starts in the order they were added.
    [[nodiscard]] std::vector<CalendarMeeting> upcomingMeetings() override
    {
        std::vector<CalendarMeeting> all;
        if (!feed)
            return all;
        if (feed->nextMeeting())
            all.push_back(*feed->nextMeeting());
        for (const CalendarMeeting& m : feed->upcoming())
            if (!feed->nextMeeting() || m.id != feed->nextMeeting()->id)
                all.push_back(m);
        std::stable_sort(all.begin(), all.end(), [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; });
        return all;
    }
    // Set by makeBase after the model exists, because the feed is built on the model. Until then,
    // and again once the feed is deleted, the pointer is null and the list above is empty.
    QPointer<CalendarFeed> feed;
};
class PreviewHotKeys final : public HotKeyRegistering {
public:
    // Reports success, so no fixture shows a shortcut as taken, and drops the action, which
    // therefore never runs.
    bool registerHotKey(const KeyCombo&, HotKeyCenter::ID, std::function<void()>) override { return true; }
    void unregister(HotKeyCenter::ID) override {}
    void unregisterAll() override {}
};
// Previews summarise nothing: status refreshes finish at once and no model is looked for. The model rows read
// a model setup in preview mode over a summary service that never looks at the disk: nothing is installed,
// nothing downloads, and the fixture sets what the rows show.
class PreviewSummaries final : public SummaryServicing {
public:
    // Members are initialised in the order they are declared, and the hooks built here take the
    // addresses of m_defaults and m_service. Both must stay declared ahead of m_setup.
    explicit PreviewSummaries(std::shared_ptr<bool> whisperReady)
        : m_whisperReady(std::move(whisperReady)), m_service([] {
              SummaryService::Options o;
              o.previewMode = true;
              return o;
          }()),
          m_setup([this] {
              ModelSetup::Hooks h;
              h.previewMode = true;
              h.defaults = &m_defaults;
              h.summaries = &m_service;
              // Whisper's readiness is the fixture's to say (never this computer's own model): false unless a
              // check sets it.
              h.whisperInstalled = [ready = m_whisperReady] { return *ready; };
              h.whisperPreparedKey = [] { return QStringLiteral("whisper.prepared.preview"); };
              // A fixed amount, so how full the disk of this computer is can't change a picture.
              h.freeDiskBytes = [] { return qint64(100'000'000'000); };
              return h;
          }())
    {
        // Uses the same key that whisperPreparedKey returns, which marks Whisper as prepared.
        // Whether it counts as installed is then left to the flag alone.
        m_defaults.setValue(QStringLiteral("whisper.prepared.preview"), true);
    }
    [[nodiscard]] ModelSetup* modelSetup() const override { return &m_setup; }
    // Calls back before returning, so code after the call already sees the refresh as finished.
    void refreshModelStatus(std::function<void()> done) override { done(); }
    void continueModelSetup() override {}
    void refreshAvailability(std::function<void()> done) override { done(); }
    void resumePendingSummaries() override {}
    void openMailComposer(const QString&, const QString&, const QString&) override {}

private:
    // Shared with the Fixture and with the whisperInstalled hook. A check that changes the flag
    // after the model is built is therefore seen the next time the hook is asked.
    std::shared_ptr<bool> m_whisperReady;
    MemoryUserDefaults m_defaults;
    SummaryService m_service;
    // Mutable because modelSetup() is const in the interface yet hands out a pointer through which
    // callers change the setup.
    mutable ModelSetup m_setup;
};
class StillAppearance final : public AppearanceWatch {
public:
    using AppearanceWatch::AppearanceWatch;
    void start() override {}
};

const QString studio = QStringLiteral("fernhill.design");
const QString meetLink = QStringLiteral("https://meet.google.com/abc-defg-hij");
const uint32_t palette[] = {0x1BADF8, 0x63DA38, 0xFF9500, 0xCC73E1, 0xFF2968};

// A title's hash, the same in every run (FNV-1a over the UTF-16 text; qHash is seeded per process and would colour
// two runs differently). A colour "by title" is the palette entry it picks.
uint32_t titleHash(const QString& title)
{
    // Unsigned arithmetic wraps at 32 bits, which the hash relies on. An empty title skips the
    // loop and returns this starting value.
    uint32_t hash = 2166136261u;
    for (const QChar c : title) {
        hash = (hash ^ c.unicode()) * 16777619u;
    }
    return hash;
}
// The 5 is the length of the palette and has to change with it. An empty title hashes to
// 2166136261, which leaves 1, so it gets the second colour, 0x63DA38.
uint32_t paletteByTitle(const QString& title) { return palette[titleHash(title) % 5]; }

// The stored person of an attendee, made when missing.
Person* personFor(MeetingStore& store, const Attendee& attendee)
{
    // Looked up by address alone. A person already stored is returned as is, even if the
    // attendee's name differs, so an address never gets a second row here.
    if (Person* known = store.personWithEmail(attendee.email))
        return known;
    return store.insert(std::make_unique<Person>(attendee.email, attendee.name));
}

CalendarMeeting meeting(const QString& title, const QDateTime& start, qint64 seconds, bool link,
                        std::vector<Attendee> attendees)
{
    CalendarMeeting m;
    // The id follows from the title, so "Roadmap planning" becomes "roadmap-planning". Two
    // meetings of one title would share an id, and the calendar above treats equal ids as the same
    // meeting.
    m.id = title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    m.title = title;
    m.start = start;
    m.end = start.addSecs(seconds);
    // The meeting the previews open has the one link they show; every other meeting a link of its own, so the
    // island's join rule finds the meeting it is armed for whatever the time of day the previews run at.
    if (link)
        m.joinURL = title == QStringLiteral("Design Review")
                        ? QUrl(meetLink)
                        : QUrl(QStringLiteral("https://meet.google.com/") +
                               QString::number(titleHash(title) % 1000000).rightJustified(6, QLatin1Char('0')));
    // Moved in after the link is chosen. A meeting made without a link keeps its default, empty
    // join address.
    m.attendees = std::move(attendees);
    m.colorHex = paletteByTitle(title);
    return m;
}
} // namespace

// The desktop as the previews have it: fixed answers, no screen grab, no sound server, no bus.
struct PreviewGrants {
    // Held by both the Fixture and the probe, so a grant changed later is what the probe answers
    // at its next read.
    DesktopGrant screen = DesktopGrant::granted;
    DesktopGrant accessibility = DesktopGrant::granted;
};

namespace {
class PreviewPermissionProbe final : public PermissionProbe {
public:
    explicit PreviewPermissionProbe(std::shared_ptr<PreviewGrants> grants) : m_grants(std::move(grants)) {}
    DesktopGrant calendar() override { return DesktopGrant::granted; }
    DesktopGrant screenRecording() override { return m_grants->screen; }
    DesktopGrant microphone() override { return DesktopGrant::granted; }
    DesktopGrant accessibility() override { return m_grants->accessibility; }
    DesktopGrant contacts() override { return DesktopGrant::granted; }
    ScreenProbe probeScreen() override { return {0, 1, false, {}}; }
    // Turns nothing on. It reports success only when the fixture already counts the permission as
    // granted.
    bool turnOnAccessibility() override { return m_grants->accessibility == DesktopGrant::granted; }

private:
    std::shared_ptr<PreviewGrants> m_grants;
};

// One set of defaults for the whole process. Whatever one fixture's permission watch writes here
// is still there for the next fixture.
MemoryUserDefaults& previewDefaults()
{
    static MemoryUserDefaults defaults;
    return defaults;
}
} // namespace

// Changes the shared grants and then refreshes by hand. No fixture polls, so without the refresh
// the model would go on showing both permissions as granted.
void withoutScreenAndAccessibility(Fixture& fixture)
{
    fixture.grants->screen = DesktopGrant::needed;
    fixture.grants->accessibility = DesktopGrant::needed;
    if (Permissions* p = fixture.model->permissions().watcher())
        p->refresh();
}

// Defined here, where the types the Fixture owns are complete. A unique_ptr can't destroy a type
// that is only declared.
Fixture::~Fixture() = default;

// The order is part of the contract, because callers pick people by index: [0] organises the
// invitation, [1] is the contact in the notes and the history. The first two share the studio's
// domain and the other two come from outside. Names are optional in an Attendee, but callers read
// the name of [1] without a test, so it must have one.
const std::vector<Attendee>& people()
{
    static const std::vector<Attendee> list{
        {QStringLiteral("Nora Lindqvist"), QStringLiteral("nora@") + studio},
        {QStringLiteral("Theo Marsh"), QStringLiteral("t.marsh@") + studio},
        {QStringLiteral("Priya Raman"), QStringLiteral("priya@quillworks.com")},
        {QStringLiteral("Jonah Okafor"), QStringLiteral("j.okafor@brightfold.com")},
    };
    return list;
}

namespace {

// `search`: the fixture's search service; none: the one of a build without search.
std::shared_ptr<Fixture> makeBase(bool ownerBuild, std::shared_ptr<Fixture> fixture, std::unique_ptr<SearchServicing> search)
{
    // The services are gathered first, since the model takes them all at once. Where a service is
    // needed again later, a plain pointer to it is kept before its ownership moves.
    AppModel::Services s;
    s.search = search ? std::move(search) : std::make_unique<SearchNotBuilt>();
    // Made before the summaries service, which copies the shared pointer in its constructor. The
    // grants below come before their probe for the same reason.
    fixture->whisperReady = std::make_shared<bool>(false);
    s.summaries = std::make_unique<PreviewSummaries>(fixture->whisperReady);
    fixture->grants = std::make_shared<PreviewGrants>();
    {
        Permissions::Options o;
        // Together with startDetached, this keeps a permission button in a picture or check from
        // opening the desktop's settings or starting a program.
        o.openPane = [](SystemSettings::Pane) {};
        o.startDetached = [](const QString&, const QStringList&) { return false; };
        auto watch = std::make_unique<PermissionWatch>(std::make_unique<PreviewPermissionProbe>(fixture->grants), previewDefaults(), std::move(o));
        // Read once; the fixtures never start, so nothing polls.
        watch->watcher()->refresh();
        s.permissions = std::move(watch);
    }
    s.calls = std::make_unique<CallDetectionNotBuilt>();
    s.windows = std::make_unique<PreviewWindows>();
    s.google = std::make_unique<GoogleNotBuilt>();
    s.hotKeys = std::make_unique<PreviewHotKeys>();
    auto calendar = std::make_unique<PreviewCalendar>();
    // The service list takes ownership on the next line, and this pointer is how the feed reaches
    // the calendar once the model exists.
    PreviewCalendar* calendarService = calendar.get();
    s.calendar = std::move(calendar);
    MeetingStore::Options storeOptions;
    storeOptions.inMemory = true;
    // With autosave off, whoever adds rows has to call save(), as populated() and withHistory()
    // do.
    storeOptions.autosave = false;
    auto meetingStore = std::make_unique<MeetingStore>(storeOptions);
    // The tour's sample meeting, made from the Sample folder beside the program when a render or check asks.
    meetingStore->sampleMaker = [](MeetingStore& store) { return SampleMeeting::ensure(store, SampleMeeting::bundleFolder()); };
    s.store = std::make_unique<StoreLibrary>(std::move(meetingStore));
    // Only the search of searching() reads a library. For the service of a build without search
    // the cast gives null and nothing is attached.
    if (auto* library = dynamic_cast<LibrarySearch*>(s.search.get()))
        library->setStore(s.store->meetingStore());
    auto capture = std::make_unique<PreviewCapture>();
    fixture->capture = capture.get();
    s.capture = std::move(capture);
    s.media = std::make_unique<MediaNotBuilt>();
    s.notifications = std::make_unique<DBusNotifications>();
    s.appearance = std::make_unique<StillAppearance>();
    s.publicApp = std::make_unique<DBusNameWatch>();
    AppModel::Options o;
    o.persistSettings = false;
    o.previewMode = true;
    o.ownerBuild = ownerBuild;
    o.settings = Settings();
    o.systemIsDark = false;
    // The model gets only a bare pointer through its options, so the Fixture keeps the clipboard
    // itself.
    fixture->clipboard = Clipboard::system(nullptr);
    o.clipboard = fixture->clipboard.get();
    fixture->model = std::make_unique<AppModel>(std::move(s), o);
    AppModel& m = *fixture->model;
    // Following the desktop is switched off in a write of its own before the light look is set.
    // The second write then reaches a model that no longer takes its look from the system.
    Settings settings = m.settings();
    settings.followSystemAppearance = false;
    m.setSettings(settings);
    settings.darkMode = false;
    m.setSettings(settings);
    m.googleAccount().setAccount(GoogleAccount{QString::fromLatin1(sampleAccountAddress), std::nullopt, std::nullopt});
    m.statusLine()->setStatus(StatusMessage::neutral(QStringLiteral("Ready")));
    // A pre-made Meet link is ready.
    m.googleAccount().setHasWarmLink(true);
    // The feed needs the model, and the window model needs both, which fixes the order of these
    // lines. Giving the feed to the calendar service is what makes upcomingMeetings return
    // anything.
    fixture->feed = new CalendarFeed(&m);
    calendarService->feed = fixture->feed;
    fixture->windowModel = new WindowModel(&m);
    fixture->windowModel->setAppModel(&m, fixture->feed);
    return fixture;
}

} // namespace

std::shared_ptr<Fixture> base(bool ownerBuild) { return makeBase(ownerBuild, std::make_shared<Fixture>(), nullptr); }

std::shared_ptr<Fixture> searching()
{
    auto fixture = std::make_shared<Fixture>();
    // The folder is made before the options, which need its path, and belongs to the Fixture.
    // QTemporaryDir deletes it with its contents, so the search index lasts no longer than the
    // fixture.
    fixture->searchFolder = std::make_unique<QTemporaryDir>();
    MeetingSearch::Options o;
    o.cache = fixture->searchFolder->filePath(QStringLiteral("index-v1.plist"));
    // Nothing creates this subfolder here, so the search is pointed at a place that has no model.
    o.modelDirectory = fixture->searchFolder->filePath(QStringLiteral("no-model"));
    return makeBase(false, std::move(fixture), std::make_unique<LibrarySearch>(std::move(o)));
}

// Fills a base fixture with a next meeting, an agenda, an invitation, a prepared workspace and six
// past recordings. It saves the store before the model reloads its list.
std::shared_ptr<Fixture> populated(bool ownerBuild)
{
    auto fixture = base(ownerBuild);
    AppModel& m = *fixture->model;
    CalendarFeed& feed = *fixture->feed;
    const auto& p = people();
    feed.setCalendarAccessGranted(true);
    const QDateTime now = TimeSource::shared().now();
    // Two kinds of time are used. The next meeting and the recordings are relative to now, while
    // the agenda counts from 10:30 today: 3600 seconds later is 11:30, 14400 is 14:30, and 91800
    // is 12:00 the next day unless the clocks change in between. Late in the day some of the
    // agenda therefore already lies in the past.
    const QDateTime b(now.date(), QTime(10, 30));

    // Starts in 720 seconds, which is 12 minutes, and lasts half an hour. The colour set below
    // replaces the one picked by title.
    CalendarMeeting next = meeting(QStringLiteral("Design Review"), now.addSecs(720), 1800, true, p);
    next.id = QStringLiteral("design-review");
    next.colorHex = 0x1BADF8;
    feed.setNextMeeting(next);
    // The first word of the name. section returns the whole string when there is no space, so a
    // single name works as well.
    const QString contact = p[1].name->section(QLatin1Char(' '), 0, 0);
    feed.setUpcoming({meeting(QStringLiteral("Standup"), b.addSecs(3600), 900, true, {p[1], p[2]}),
                      meeting(QStringLiteral("Client call \u2014 Brightfold"), b.addSecs(14400), 2700, true, {p[3]}),
                      meeting(QStringLiteral("1:1 with ") + contact, b.addSecs(91800), 1800, false, {p[1]}),
                      meeting(QStringLiteral("Roadmap planning"), b.addSecs(172800), 3600, true, p)});
    CalendarMeeting invitation = meeting(QStringLiteral("Q3 kickoff"), b.addSecs(21600), 2700, true, {p[0], p[2]});
    invitation.organizer = p[0];
    invitation.myStatus = RSVPStatus::pending;
    feed.setInvitations({invitation});
    // Repeats the id of the invitation just set, which marks that one as new.
    feed.setNewInvitationIDs({invitation.id});

    if (Meeting* ws = m.store().workspace(next)) {
        ws->setScript(QStringLiteral("Tell me about your previous experience.\n\nWhat was the biggest challenge you faced on that project?\n\n"
                                     "Ask about their decision-making process.\n\nHow did you measure success?\n\nWhat would you do differently?"));
        ws->setHighlightedPrompts({2});
        ws->setNotes(contact + QStringLiteral(" wants to discuss the onboarding funnel before we go through the redesign. Have the Q2 numbers handy."));
        if (MeetingStore* store = m.store().meetingStore()) {
            int64_t order = 0;
            for (auto& made : sampleResources()) {
                // The store takes ownership first and returns the pointer, and only then is the
                // resource given its order and tied to the meeting. The order comes from this
                // counter, so the sample list keeps its sequence.
                Resource* resource = store->insert(std::move(made));
                resource->setOrder(order++);
                resource->setMeeting(ws);
            }
        }
    }

    // The offset is in seconds and negative for the past: -93600 is 26 hours ago and -604800 is
    // seven days. A null code makes a recording without a meeting link.
    struct Recorded { const char* key; const char* code; const char* title; qint64 offset; double duration; const char* video; };
    const Recorded recorded[] = {
        {"event:onboarding", "aaa-bbbb-ccc", "Onboarding review", -93600, 2460, "x.mov"},
        {"event:kickoff", "ddd-eeee-fff", "Project kickoff", -259200, 3480, "y.mov"},
        {"event:research", nullptr, "Customer research", -345600, 2160, "z.mov"},
        {"event:planning", nullptr, "Weekly planning", -432000, 1680, "w.mov"},
        {"event:retro", nullptr, "Product retro", -518400, 2940, "v.mov"},
        {"event:archive", nullptr, "Older recording", -604800, 1320, "u.mov"},
    };
    MeetingStore* store = m.store().meetingStore();
    for (const Recorded& r : recorded) {
        const QString link = r.code ? QStringLiteral("https://meet.google.com/") + QLatin1String(r.code) : QString();
        auto meetingRecord = std::make_unique<Meeting>(QLatin1String(r.key), link, QLatin1String(r.title), MeetingSource::calendar);
        meetingRecord->setCreatedAt(now.addSecs(r.offset));
        meetingRecord->setStartDate(now.addSecs(r.offset));
        meetingRecord->setDurationSeconds(r.duration);
        meetingRecord->setVideoFilename(QLatin1String(r.video));
        // Only this recording has a transcript and a summary, so the list shows both kinds of row.
        // qstrcmp compares the text, where == on two char pointers would compare addresses.
        if (qstrcmp(r.key, "event:onboarding") == 0) {
            meetingRecord->setTranscriptFilename(QStringLiteral("x.json"));
            meetingRecord->setSummaryJSON(QStringLiteral("{}"));
        }
        // Without a store the record is freed at the end of this pass and nothing is added.
        if (!store)
            continue;
        // Inserted before people are added, because addPerson links rows that the store already
        // holds. The remaining recordings get nobody.
        Meeting* stored = store->insert(std::move(meetingRecord));
        std::vector<Attendee> who;
        if (qstrcmp(r.key, "event:onboarding") == 0)
            who = {p[1]};
        else if (qstrcmp(r.key, "event:kickoff") == 0)
            who = {p[2], p[3]};
        for (const Attendee& a : who)
            store->addPerson(stored, personFor(*store, a));
    }
    // The store doesn't save on its own, so the rows are saved before the model builds its list of
    // recordings from them.
    m.store().save();
    m.reloadRecordings();
    return fixture;
}

std::shared_ptr<Fixture> recording()
{
    auto fixture = populated();
    AppModel& m = *fixture->model;
    // Everything the take shows is set first: its meeting, clock, levels and transcript. The state
    // comes last because only that setter signals.
    if (const auto next = fixture->feed->nextMeeting()) {
        CaptureSession& session = *m.captureSession();
        session.setRecordingMeeting(m.store().workspace(*next));
        session.setRecordingElapsed(QStringLiteral("12:47"));
        session.setCaptureLevels({0.2, 0.55, 0.85, 0.4, 0.7});
        // The same moment as the text above: 767 seconds are 12 minutes and 47 seconds. Change the
        // two together.
        fixture->capture->setElapsed(767);
        fixture->capture->setLiveTranscript(sampleTranscript());
        fixture->capture->setState(CaptureState::recording());
    }
    return fixture;
}

namespace {
// The next meeting's workspace (made when missing), or none without a next meeting.
Meeting* nextWorkspace(Fixture& fixture)
{
    const auto next = fixture.feed->nextMeeting();
    return next ? fixture.model->store().workspace(*next) : nullptr;
}

// An earlier, summarised meeting of the workspace's series: same title, link and people.
void addEarlier(MeetingStore& store, Meeting* ws, qint64 secondsAgo, const MeetingSummary& summary)
{
    // Takes the link and the people from the workspace as they are now, so those must be final
    // before this is called.
    Meeting* earlier = store.adHocMeeting(QStringLiteral("Design Review"));
    earlier->setUrl(ws->url());
    for (Person* person : ws->people())
        store.addPerson(earlier, person);
    earlier->setStartDate(TimeSource::shared().now().addSecs(-secondsAgo));
    earlier->setSummaryJSON(QString::fromUtf8(summary.encode()));
}
} // namespace

// Gives the next meeting two earlier, summarised ones, 777600 and 1987200 seconds back, which is 9
// and 23 days. Without a next meeting or a store the fixture comes back unchanged.
Fixture& withHistory(Fixture& fixture)
{
    MeetingStore* store = fixture.model->store().meetingStore();
    Meeting* ws = nextWorkspace(fixture);
    if (!ws || !store)
        return fixture;
    // The guests are swapped for the single contact before addEarlier copies them, so all three
    // meetings end up with the same one person.
    for (Person* person : ws->people())
        store->removePerson(ws, person);
    const Attendee& contact = people()[1];
    store->addPerson(ws, personFor(*store, contact));
    addEarlier(*store, ws, 777600, sampleSummary());
    MeetingSummary first;
    first.overview = QStringLiteral("First look at the onboarding redesign.");
    first.actionItems = {{QStringLiteral("Send the proposal"), QStringLiteral("You")},
                         {QStringLiteral("Book the user sessions"), contact.name->section(QLatin1Char(' '), 0, 0)}};
    addEarlier(*store, ws, 1987200, first);
    store->save();
    return fixture;
}

Fixture& withWorkspace(Fixture& fixture, WorkspaceTab tab)
{
    // Without a next meeting the tab is still switched, and whichever meeting was current stays
    // so.
    if (Meeting* ws = nextWorkspace(fixture))
        fixture.model->navigation().setCurrentMeeting(ws);
    fixture.model->navigation().setTab(tab);
    return fixture;
}

std::shared_ptr<Fixture> scheduling(bool clock24)
{
    auto fixture = populated();
    AppModel& m = *fixture->model;
    // The sheet's slot is the scheduler view's own fixture (SchedulerPreviews.cpp); the model gives the clock.
    Settings settings = m.settings();
    settings.use24HourTime = clock24;
    m.setSettings(settings);
    return fixture;
}

MeetingStore& memoryStore(Fixture& fixture)
{
    // Guards the checks that delete or merge rows. Both paths are made absolute through QDir
    // first, so a relative path or a trailing slash doesn't spoil the comparison of their
    // beginnings.
    MeetingStore* store = fixture.model->store().meetingStore();
    // Every store made in preview mode keeps its records in memory and its media in the temporary folder.
    MIVO_CHECK(store && MeetingStore::previewMode &&
                   QDir(store->mediaDirectory()).absolutePath().startsWith(QDir(QDir::tempPath()).absolutePath()),
               QStringLiteral("Checks that delete or merge rows work on a library in memory"));
    return *store;
}

// PreviewCapture is declared only in this source file, so others reach it through functions like
// this one. The elapsed time changes without a signal and shows at the next read.
void setCaptureElapsed(Fixture& fixture, double seconds) { fixture.capture->setElapsed(seconds); }

void seedRedoForPreview(Fixture& fixture, const QString& key, const QString& language, double done)
{
    fixture.capture->seedRedoForPreview(key, language, done);
}

void setCaptureState(Fixture& fixture, const CaptureState& state) { fixture.capture->setState(state); }

// Each call sets the whole preview state. An argument left out goes back to its default, so a wait
// or a requested model from an earlier call doesn't carry over. Without a model setup the call
// does nothing.
void setModelState(Fixture& fixture, SpeechAssets assets, const std::optional<ModelWait>& wait,
                   const std::set<OnDeviceModel>& requested, bool noSpeechModel)
{
    ModelSetup* setup = fixture.model->summaries().modelSetup();
    if (!setup)
        return;
    setup->previewNoSpeechModel = noSpeechModel;
    setup->setRequestedModels(requested);
    setup->setPreviewState(assets, wait);
}

// Made on the first call and shared for the rest of the process, so a change made for one picture
// is still there for the next.
HistoryModel& historyModel()
{
    static HistoryModel model;
    return model;
}

void addHomeChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({127, QStringLiteral("home and calendar"), [] {
        MIVO_CHECK(Labels::duration(3600) == QStringLiteral("1h") && Labels::duration(5400) == QStringLiteral("1h 30m") &&
                       Labels::duration(2700) == QStringLiteral("45 min"),
                   QStringLiteral("durations drop a zero remainder"));
        const QDateTime now = TimeSource::shared().now();
        // Most of the status lines are asked as of 14:00 today and not of the real time. The other
        // meetings of the day then count as "today" whenever the checks run.
        const QDateTime at14(now.date(), QTime(14, 0));
        auto event = [](const QString& title, const QDateTime& start, const QDateTime& end) {
            CalendarMeeting m;
            // The start is part of the id, so two events of one title at different times stay
            // distinct.
            m.id = title + QString::number(start.toSecsSinceEpoch());
            m.title = title;
            m.start = start;
            m.end = end;
            return m;
        };
        // The clock format is shared by the whole process. It is kept here and put back after the
        // 12-hour and 24-hour checks.
        const bool clock = Clock::use24Hour();
        // From 14:40 to 15:10, so it is 40 minutes away at 14:00. The two others start at 16:00
        // and 17:00 and make up the "2 more today".
        const CalendarMeeting a = event(QStringLiteral("Design sync"), at14.addSecs(2400), at14.addSecs(4200));
        const std::vector<CalendarMeeting> three{a, event(QStringLiteral("Review"), at14.addSecs(7200), at14.addSecs(9000)),
                                                 event(QStringLiteral("Sync"), at14.addSecs(10800), at14.addSecs(12600))};
        QString line = HomeStatus::line(a, three, true, at14, clock);
        MIVO_CHECK(line == QStringLiteral("Next: Design sync in 40 min \u00B7 2 more today"), line);
        // From 13:50 to 14:15, so it is under way at 14:00 and the line has to say "Now" and when
        // it ends.
        const CalendarMeeting standup = event(QStringLiteral("Standup"), at14.addSecs(-600), at14.addSecs(900));
        line = HomeStatus::line(standup, {standup}, true, at14, clock);
        MIVO_CHECK(line.startsWith(QStringLiteral("Now: Standup \u00B7 ends ")), line);
        // Exactly three days ahead. The line first says that the next 24 hours are free and still
        // names the meeting after that.
        const CalendarMeeting far = event(QStringLiteral("Design review"), at14.addSecs(259200), at14.addSecs(261000));
        line = HomeStatus::line(far, {far}, true, at14, clock);
        MIVO_CHECK(line.startsWith(QStringLiteral("Nothing in the next 24 hours \u00B7 Next: Design review, ")), line);
        MIVO_CHECK(HomeStatus::line(std::nullopt, {}, true, at14, clock) == QStringLiteral("Nothing in the next 24 hours"), QString());
        // An empty list means free time only when a calendar was read. The third argument says
        // whether one was.
        MIVO_CHECK(!HomeStatus::line(std::nullopt, {}, false, at14, clock).contains(QStringLiteral("Nothing")),
                   QStringLiteral("without a calendar, Home does not claim you are free"));
        // 630 seconds are ten and a half minutes, which must read as 11 and not 10.
        const CalendarMeeting soon = event(QStringLiteral("Soon"), now.addSecs(630), now.addSecs(2400));
        MIVO_CHECK(soon.relativeStart(now) == QStringLiteral("in 11m"),
                   QStringLiteral("countdown rounds up like the menu bar: ") + soon.relativeStart(now));
        const CalendarMeeting research = event(QStringLiteral("Research call"), now.addSecs(10800), now.addSecs(14400));
        MIVO_CHECK(research.preparationTiming(now) == QStringLiteral("in 3h"),
                   QStringLiteral("new-meeting notification uses useful same-day timing: ") + research.preparationTiming(now));
        const CalendarMeeting later = event(QStringLiteral("Research call"), now.addSecs(259200), now.addSecs(262800));
        MIVO_CHECK(later.preparationTiming(now).contains(QStringLiteral(" at ")),
                   QStringLiteral("farther meetings use a day and time: ") + later.preparationTiming(now));
        // Start and end are equal because only the notes matter here. The tags and the closing
        // paragraph about joining have to go, which leaves the one sentence a person wrote.
        CalendarMeeting client = event(QStringLiteral("Client call"), now, now);
        client.notes = QStringLiteral("<p>Review the onboarding website and agree next steps.</p><p>Join with Google Meet</p>");
        MIVO_CHECK(client.purposeSubtitle() == QStringLiteral("Review the onboarding website and agree next steps."),
                   QStringLiteral("Home uses the human-written calendar description: ") + client.purposeSubtitle());
        // No notes this time, so the subtitle has to come from the attendee's name.
        CalendarMeeting catchUp = event(QStringLiteral("Catch up"), now, now);
        catchUp.attendees = {Attendee{QStringLiteral("Theo"), people()[1].email}};
        MIVO_CHECK(catchUp.purposeSubtitle() == QStringLiteral("With Theo"), QStringLiteral("Home falls back to attendee context"));
        const QDateTime t(now.date(), QTime(14, 5));
        Clock::setUse24Hour(true);
        const QString h24 = HomeStatus::clockTime(t, Clock::use24Hour());
        Clock::setUse24Hour(false);
        const QString h12 = HomeStatus::clockTime(t, Clock::use24Hour());
        // Put back before the two results are checked, so the rest of the run has its own clock
        // format whatever they show.
        Clock::setUse24Hour(clock);
        MIVO_CHECK(h24 == QStringLiteral("14:05"), h24);
        // Only the beginning is compared, because the mark for the afternoon may be written in
        // different ways.
        MIVO_CHECK(h12.startsWith(QStringLiteral("2:05")), h12);
        auto fixture = base();
        if (MeetingStore* store = fixture->model->store().meetingStore()) {
            // Notes and a link are added first and must not count as the user's own preparation.
            // The script added afterwards is then the only thing that can turn the answer to true.
            Meeting* m = store->adHocMeeting(QStringLiteral("Prep fixture"));
            m->setNotes(QStringLiteral("Copied from the invite"));
            Resource* link = store->insert(std::make_unique<Resource>(Resource::Kind::link, QStringLiteral("Invite link"),
                                                                      QStringLiteral("https://example.com/invite"), 0));
            link->setMeeting(m);
            MIVO_CHECK(!m->hasOwnPrep(), QStringLiteral("the invite's own text and links are not your prep"));
            m->setScript(QStringLiteral("Talking point"));
            MIVO_CHECK(m->hasOwnPrep(), QString());
        }
    }});
}

} // namespace PreviewRenderer

#include "PreviewFixtures.moc"
