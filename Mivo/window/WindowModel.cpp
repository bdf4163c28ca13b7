/*
 * Gathers the app model and the calendar feed into the rows and cards that the window and the
 * quick panel draw, and carries clicks back to the services. Input signals lead to inputChanged,
 * which refreshes the next meeting's record and emits changed; that signal runs refreshLists,
 * which builds the lists and cards anew. Search hits take a path of their own through refreshHits.
 * The rows are worked out against m_now, which stands still between minute ticks, so they share
 * one time. Until setAppModel gives a model, the actions that need one do nothing.
 */
#include "window/WindowModel.h"
#include "base/LaunchBatch.h"

#include "calendarmodel/CalendarModel.h"
#include "core/AppModel.h"
#include "services/ModelSetup.h"
#include "services/SummaryQueue.h"
#include "google/GoogleConfig.h"
#include "base/AppVariant.h"
#include "base/DateFormat.h"
#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "preferences/DisplayLabels.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "search/MeetingSearch.h"
#include "ui/Theme.h"
#include "window/CalendarFeed.h"
#include "window/HomeStatus.h"
#include "window/SearchHits.h"
#include "window/PermissionWarnings.h"

#include <QDesktopServices>

namespace {

// There is no default case, so a compiler that warns about unhandled enum values points here when
// a section is added; the last return covers a value outside the enum.
QString sectionSymbol(AppSection s)
{
    switch (s) {
    case AppSection::Home: return QStringLiteral("house");
    case AppSection::Calendar: return QStringLiteral("calendar");
    case AppSection::Recordings: return QStringLiteral("waveform");
    case AppSection::Analytics: return QStringLiteral("chart.line.uptrend.xyaxis");
    case AppSection::Settings: return QStringLiteral("gearshape");
    }
    return {};
}

// The sidebar's and the plain page's title of a section: its raw name with a capital.
QString sectionTitleOf(AppSection s)
{
    const QString raw = AppSections::rawValue(s);
    return raw.left(1).toUpper() + raw.mid(1);
}

// The faces of a meeting's attendees (the first `limit`, all when 0). Only invitation cards fall back on the
// organizer when nobody is listed; rows and the up-next card then show no faces.
enum class Organizer { fallback, never };
// Attendees without an e-mail are skipped before the limit is tested, so they take up no place:
// with limit 2 and the e-mails "", a, b, c the list holds a and b. The fallback also applies when
// attendees are listed but none has an e-mail.
QVariantList faces(const CalendarMeeting& m, int limit, Organizer organizer = Organizer::never)
{
    QVariantList list;
    for (const Attendee& a : m.attendees) {
        if (a.email.isEmpty())
            continue;
        if (limit > 0 && list.size() >= limit)
            break;
        list.append(QVariantMap{{QStringLiteral("email"), a.email}, {QStringLiteral("name"), a.displayName()}});
    }
    if (list.isEmpty() && organizer == Organizer::fallback && m.organizer)
        list.append(QVariantMap{{QStringLiteral("email"), m.organizer->email},
                                {QStringLiteral("name"), m.organizer->displayName()}});
    return list;
}

// The comparison is exact, case included, and a name that is not in the table gives Slate instead
// of failing.
int hueOf(const char* name)
{
    static const std::pair<const char*, Theme::Hue> hues[] = {
        {"blue", Theme::Blue}, {"violet", Theme::Violet}, {"pink", Theme::Pink}, {"orange", Theme::Orange},
        {"amber", Theme::Amber}, {"green", Theme::Green}, {"teal", Theme::Teal}, {"red", Theme::Red}, {"slate", Theme::Slate}};
    for (const auto& [n, h] : hues)
        if (qstrcmp(n, name) == 0)
            return int(h);
    return int(Theme::Slate);
}

// A name made of spaces counts as none. The part of the e-mail before the @ then stands in, or the
// whole text when it has no @.
QString accountDisplayName(const GoogleAccount& account)
{
    if (account.name && !account.name->trimmed().isEmpty())
        return account.name->trimmed();
    return account.email.section(QLatin1Char('@'), 0, 0);
}
} // namespace

// The lists and cards are made once, as children of this object, and only their contents are
// replaced later, so a view can hold on to them for as long as the window model lives.
WindowModel::WindowModel(QObject* parent)
    : QObject(parent), m_now(TimeSource::shared().now()), m_invitations(new MeetingRows(this)),
      m_upcoming(new MeetingRows(this)), m_panelToday(new MeetingRows(this)), m_recent(new RecordingRows(this)),
      m_panelRecordings(new RecordingRows(this)), m_panelHits(new HitRows(this)), m_sections(new SectionRows(this)), m_account(new AccountCard(this)),
      m_activity(new ActivityCard(this)), m_headerActions(new ActionRows(this)), m_upNext(new NextMeetingCard(this)),
      m_panelWarnings(new ActionRows(this)), m_panelNext(new NextMeetingCard(this)), m_panelActions(new ActionRows(this)),
      m_transcriptChoices(new ModelRows(this)), m_gettingStarted(new ModelRows(this))
{
    // Connected first, because Qt runs direct connections in the order they were made: the lists
    // are then up to date when later listeners of changed read them.
    connect(this, &WindowModel::changed, this, &WindowModel::refreshLists);
}

// Works everything out from the current state instead of tracking what changed. The cards compare
// old values with new ones, so a tick that alters none of a card's texts sends no signal from it.
void WindowModel::refreshLists()
{
    const bool use24 = Clock::use24Hour();
    std::vector<MeetingRow> invitations;
    // m_feed needs no test in the loop: homeInvitations is empty without a feed, so the body does
    // not run.
    for (const CalendarMeeting& m : homeInvitations()) {
        MeetingRow row = meetingRow(m);
        row.isNew = m_feed->newInvitationIDs().contains(m.id);
        row.needsReply = m.isInvitation() && m.myStatus == RSVPStatus::pending;
        row.attribution = m.incomingAttribution();
        row.when = m.dayLabel(m_now) + Labels::separator + HomeStatus::clockTime(m.start, use24);
        row.faces = faces(m, 2, Organizer::fallback);
        invitations.push_back(std::move(row));
    }
    m_invitations->setRows(std::move(invitations));

    std::vector<MeetingRow> upcoming;
    for (const CalendarDay& day : CalendarDay::group(homeUpcoming())) {
        bool first = true;
        for (const CalendarMeeting& m : day.meetings) {
            MeetingRow row = meetingRow(m);
            row.dayLabel = day.label(m_now);
            row.dayDate = DateFormat::format(day.date, QStringLiteral("d MMM"));
            // The exchange hands out true once and false from then on: three meetings on one day
            // get true, false, false. `first` starts again with each day.
            row.firstOfDay = std::exchange(first, false);
            upcoming.push_back(std::move(row));
        }
    }
    m_upcoming->setRows(std::move(upcoming));

    std::vector<MeetingRow> today;
    for (const CalendarMeeting& m : todayRest()) {
        // Only the rows are cut to three; panelTodayCount counts the whole rest of the day, so
        // five meetings give three rows and a count of 5.
        if (today.size() >= 3)
            break;
        today.push_back(meetingRow(m));
    }
    m_panelToday->setRows(std::move(today));
    m_recent->setRows(recordingRows(5));
    m_panelRecordings->setRows(recordingRows(3));
    m_sections->setRows(sectionRows());
    m_account->setValues(accountValues());
    m_activity->setValues(activityValues());
    m_headerActions->setRows(headerActionRows());
    m_upNext->setValues(upNextValues());
    m_panelNext->setValues(panelNextValues());
    m_panelActions->setRows(panelActionRows());
    const ModelSetup* setup = modelSetup();
    // The setup row comes first, then what the on-device models still need.
    std::vector<ActionRow> warnings = permissionWarningRows(m_model ? m_model->permissions().watcher() : nullptr);
    if (setup) {
        std::vector<ActionRow> models = ModelCards::panelWarnings(*setup);
        warnings.insert(warnings.end(), std::make_move_iterator(models.begin()), std::make_move_iterator(models.end()));
    }
    m_panelWarnings->setRows(std::move(warnings));
    // Without a setup object both lists are emptied, so rows from an earlier model do not stay on
    // show.
    m_transcriptChoices->setRows(setup ? ModelCards::transcriptChoices(*setup) : std::vector<ModelRow>{});
    m_gettingStarted->setRows(setup ? ModelCards::gettingStarted(*setup) : std::vector<ModelRow>{});
}

// Asked afresh on each call, as the services can be attached after the model is set. Callers have
// to expect null.
ModelSetup* WindowModel::modelSetup() const { return m_model ? m_model->summaries().modelSetup() : nullptr; }

// Runs from setAppModel and again when services are attached. The early return keeps a repeated
// call with the same setup from connecting twice, which would run inputChanged twice for each
// change.
void WindowModel::followModelSetup()
{
    ModelSetup* setup = modelSetup();
    if (setup == m_followedSetup)
        return;
    // This drops all connections from the old setup to this object, so it has to come before the
    // member is overwritten.
    if (m_followedSetup)
        disconnect(m_followedSetup, nullptr, this, nullptr);
    m_followedSetup = setup;
    if (setup)
        connect(setup, &ModelSetup::modelsChanged, this, &WindowModel::inputChanged);
}

// An unknown name or a missing setup makes this do nothing. No row is touched here; the lists
// follow when the setup emits modelsChanged.
void WindowModel::downloadModel(const QString& model)
{
    const auto m = OnDeviceModels::fromRawValue(model);
    if (ModelSetup* setup = modelSetup(); setup && m)
        setup->download(*m);
}

void WindowModel::cancelModelDownload(const QString& model)
{
    const auto m = OnDeviceModels::fromRawValue(model);
    if (ModelSetup* setup = modelSetup(); setup && m)
        setup->cancelDownload(*m);
}

void WindowModel::hideGettingStarted()
{
    if (ModelSetup* setup = modelSetup())
        setup->hideGettingStarted();
}

// Token 0 means that no tick is waiting. The callback also checks for a deleted window itself, but
// cancelling keeps it from staying in the shared clock until its minute comes.
WindowModel::~WindowModel()
{
    if (m_tickToken != 0)
        TimeSource::shared().cancel(m_tickToken);
}

// The order matters: old connections go, the members change, new connections are made, and one
// inputChanged at the end draws the result. Null for both arguments leaves an empty window.
void WindowModel::setAppModel(AppModel* model, CalendarFeed* feed)
{
    // Every connection to the earlier model and its parts goes: a part it shares with none, left connected,
    // would keep redrawing this window for a model it no longer shows.
    for (const QMetaObject::Connection& c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    if (m_feed)
        disconnect(m_feed, nullptr, this, nullptr);
    m_model = model;
    // A model given without a feed gets one owned by this window. It is made once and kept, so a
    // later model only makes it follow another calendar.
    if (!feed && model) {
        if (!m_ownFeed)
            m_ownFeed = new CalendarFeed(this);
        m_ownFeed->follow(&model->calendar());
        feed = m_ownFeed;
    }
    m_feed = feed;
    // If the old key stayed, a new model with the same next meeting and the same number of
    // recordings would match it, and refreshUpNextWorkspace would leave m_workspace null.
    m_workspaceKey.clear();
    m_workspace = nullptr;
    if (model) {
        const auto changedSignal = &WindowModel::inputChanged;
        // Each handle is stored, so the next call can undo the connections without asking the old
        // model for its parts again.
        for (auto sig : {&Navigation::sectionChanged, &Navigation::currentMeetingChanged})
            m_modelConnections.push_back(connect(&model->navigation(), sig, this, changedSignal));
        for (auto sig : {&AppModel::accountChanged, &AppModel::isSigningInChanged, &AppModel::captureChanged,
                         &AppModel::settingsChanged, &AppModel::appearanceChanged, &AppModel::todayChanged,
                         &AppModel::tourChanged})
            m_modelConnections.push_back(connect(model, sig, this, changedSignal));
        m_modelConnections.push_back(connect(&model->callResponder(), &CallResponder::detectedMeetingChanged, this, changedSignal));
        // The session's starting, microphone and just-saved changes reach the model's captureChanged.
        for (auto sig : {&CaptureSession::recordingMeetingChanged, &CaptureSession::recordingElapsedChanged})
            m_modelConnections.push_back(connect(model->captureSession(), sig, this, changedSignal));
        m_modelConnections.push_back(connect(model->recordingsList(), &RecordingsList::changed, this, changedSignal));
        m_modelConnections.push_back(connect(&model->island(), &IslandState::whiteboardChanged, this, changedSignal));
        m_modelConnections.push_back(connect(&model->capture(), &CaptureServicing::stateChanged, this, changedSignal));
        m_modelConnections.push_back(connect(&model->calls(), &CallDetecting::currentChanged, this, changedSignal));
        if (Permissions* permissions = model->permissions().watcher())
            m_modelConnections.push_back(connect(permissions, &Permissions::changed, this, changedSignal));
        if (MeetingSearch* engine = model->search().engine()) {
            // Hits go to refreshHits alone, so a search typed in the panel does not rebuild the
            // other lists.
            m_modelConnections.push_back(connect(engine, &MeetingSearch::hitsChanged, this, &WindowModel::refreshHits));
            // The search model's download shows in the panel's warnings. Its fraction means the download's only
            // while one runs; otherwise it is the indexing's, which nothing on Home shows.
            for (auto sig : {&MeetingSearch::installedChanged, &MeetingSearch::downloadingModelChanged})
                m_modelConnections.push_back(connect(engine, sig, this, changedSignal));
            m_modelConnections.push_back(connect(engine, &MeetingSearch::fractionChanged, this, [this, engine] {
                if (engine->downloadingModel())
                    inputChanged();
            }));
        }
        // The setup is followed before the redraw, so a change it reports from then on is heard.
        m_modelConnections.push_back(connect(model, &AppModel::servicesAttached, this, [this] {
            followModelSetup();
            inputChanged();
        }));
    }
    followModelSetup();
    // inputChanged does not rebuild the hits, so they are read here; with no engine this empties
    // the list of the earlier model.
    refreshHits();
    if (feed)
        connect(feed, &CalendarFeed::changed, this, &WindowModel::inputChanged);
    scheduleTick();
    inputChanged();
}

// The record is refreshed before the signal goes out, because upNextValues reads m_workspace while
// changed is being handled.
void WindowModel::inputChanged()
{
    // While the launch's steps run, the inputs change many times before anything is drawn: the views read once,
    // when the steps end.
    if (LaunchBatch::held()) {
        // The exchange returns the old flag, so ten changes during the launch ask for one call at
        // release. The flag is cleared before inputChanged runs again, so that a later batch can
        // ask anew.
        if (!std::exchange(m_changeWaits, true))
            LaunchBatch::atRelease(this, [this] {
                m_changeWaits = false;
                inputChanged();
            });
        return;
    }
    refreshUpNextWorkspace();
    emit changed();
}

// Holds the time at `now`: while m_pinned is set scheduleTick returns at once, also when
// setAppModel calls it afterwards.
void WindowModel::pinNow(const QDateTime& now)
{
    m_pinned = true;
    // A tick still waiting would overwrite the pinned m_now with the clock's time.
    if (m_tickToken != 0)
        TimeSource::shared().cancel(m_tickToken);
    m_tickToken = 0;
    m_now = now;
    emit changed();
}

void WindowModel::scheduleTick()
{
    if (m_pinned)
        return;
    TimeSource& clock = TimeSource::shared();
    // One tick waits at a time. Without this, each setAppModel would start another chain of ticks.
    if (m_tickToken != 0)
        clock.cancel(m_tickToken);
    // The next minute boundary of the wall clock; every view of the window re-reads its texts then.
    const qint64 ms = clock.now().toMSecsSinceEpoch();
    // At 45.2 seconds past the minute the remainder is 45 200 ms and the delay 14 800 ms. Exactly
    // on the minute it is a full 60 000, not 0, so a tick cannot set off another one at once.
    const qint64 delay = 60'000 - ms % 60'000;
    QPointer<WindowModel> self(this);
    m_tickToken = clock.schedule(delay, [self] {
        if (!self)
            return;
        // The token is spent once the callback runs; zeroing it keeps scheduleTick from cancelling
        // a call that is already over. m_now is moved before changed goes out, since the rows are
        // built from it during that signal.
        self->m_tickToken = 0;
        self->m_now = TimeSource::shared().now();
        self->scheduleTick();
        emit self->changed();
    });
}

bool WindowModel::captureBusy() const { return m_model && m_model->capture().state().isBusy(); }

QString WindowModel::productName() const { return AppVariant::name(); }
AppSection WindowModel::section() const { return m_model ? m_model->navigation().section() : AppSection::Home; }
QString WindowModel::sectionTitle() const { return sectionTitleOf(section()); }
bool WindowModel::meetingOpen() const { return m_model && m_model->navigation().currentMeeting(); }
QString WindowModel::openMeetingTitle() const { return meetingOpen() ? m_model->navigation().currentMeeting()->title() : QString(); }
// Changes whenever another page is shown. A section's key also carries the day, so it changes with
// the date even if the section stays; without a model the day part is empty.
QString WindowModel::pageKey() const
{
    if (meetingOpen())
        return QStringLiteral("meeting:") + m_model->navigation().currentMeeting()->key();
    return QStringLiteral("section:") + AppSections::rawValue(section()) + QLatin1Char(':') +
           (m_model ? m_model->today().toString(Qt::ISODate) : QString());
}

bool WindowModel::dark() const { return m_model && m_model->usesDarkAppearance(); }

std::vector<SectionRow> WindowModel::sectionRows() const
{
    std::vector<SectionRow> list;
    if (!m_model)
        return list;
    for (AppSection s : m_model->visibleSections()) {
        // The dimmed flag is the same for all rows, as an open meeting covers the page whatever
        // its section is. The current section stays selected beneath it.
        list.push_back({AppSections::rawValue(s), sectionTitleOf(s), sectionSymbol(s), s == m_model->navigation().section(), meetingOpen()});
    }
    return list;
}

AccountCard::Values WindowModel::accountValues() const
{
    AccountCard::Values v;
    if (!m_model)
        return v;
    v.signedIn = m_model->googleAccount().isSignedIn();
    v.signingIn = m_model->googleAccount().isSigningIn();
    // Being signed in is tested first, so an account in use gets no setup help even if no client
    // is configured.
    v.tip = v.signedIn                                                       ? QStringLiteral("Account and settings")
            : GoogleConfig::isConfigured(m_model->google().clientIdentifier()) ? QStringLiteral("Sign in with Google")
                                                                               : GoogleConfig::setupHelp();
    if (const auto& a = m_model->googleAccount().account()) {
        v.name = accountDisplayName(*a);
        v.email = a->email;
        v.detail = a->email;
        v.picture = a->pictureAddress.value_or(QString());
        // These replace the detail and the tip set above, so they have to come after them. v.email
        // keeps the address.
        if (m_model->googleAccount().googleSignInInMemoryOnly()) {
            v.detail = QStringLiteral("Signed in for this run only");
            v.tip = QStringLiteral("No secret store keeps this sign-in: sign in again after Mivo restarts");
        }
    } else {
        v.name = v.signingIn ? QStringLiteral("Opening Google...") : QStringLiteral("Sign in with Google");
    }
    return v;
}

ActivityCard::Values WindowModel::activityValues() const
{
    return m_model ? ActivityCard::of(m_model->callResponder().meetingActivity()) : ActivityCard::Values();
}

std::optional<CalendarMeeting> WindowModel::upNextMeeting() const
{
    // While the setup tour runs, its pretend event is the next call.
    if (m_model)
        if (auto event = m_model->tourEvent())
            return event;
    if (!m_feed)
        return std::nullopt;
    return m_feed->nextMeeting();
}

QString WindowModel::greeting() const
{
    std::optional<QString> name;
    if (m_model && m_model->googleAccount().account())
        name = m_model->googleAccount().account()->name;
    return HomeStatus::greeting(m_now, name);
}

QString WindowModel::statusText() const
{
    if (!m_feed)
        return {};
    // While the desktop's calendars open, being free is not known yet: the line reads as without access.
    const bool known = m_feed->calendarAccessGranted() && !m_feed->calendarOpening();
    return HomeStatus::line(upNextMeeting(), m_feed->upcoming(), known, m_now, Clock::use24Hour());
}

// Read from the settings on each call, so a changed shortcut shows at the next rebuild, which
// settingsChanged sets off. An unlisted name or a missing model gives an empty text.
QString WindowModel::shortcutText(const char* which) const
{
    if (!m_model)
        return {};
    const Settings& s = m_model->settings();
    const QLatin1String w(which);
    if (w == QLatin1String("record"))
        return s.recordShortcut.display();
    if (w == QLatin1String("newMeeting"))
        return s.newMeetingShortcut.display();
    if (w == QLatin1String("findTime"))
        return s.findTimeShortcut.display();
    if (w == QLatin1String("whiteboard"))
        return s.whiteboardShortcut.display();
    return {};
}

std::vector<ActionRow> WindowModel::headerActionRows() const
{
    std::vector<ActionRow> list;
    if (!m_model)
        return list;
    auto add = [&](const char* symbol, const char* hue, const QString& title, const char* shortcut, const char* action) {
        list.push_back({QLatin1String(symbol), hueOf(hue), title, {}, shortcutText(shortcut), QLatin1String(action), false});
    };
    if (m_model->captureAvailable()) {
        // Stop and Record carry the same action, which run() hands to toggleRecording, so only the
        // symbol and the title differ.
        if (captureBusy())
            add("stop.fill", "red", QStringLiteral("Stop"), "record", "record");
        else
            add("record.circle", "red", QStringLiteral("Record"), "record", "record");
    }
    add("calendar.badge.clock", "blue", QStringLiteral("Find a time"), "findTime", "findTime");
    add("video.badge.plus", "green", QStringLiteral("New meeting link"), "newMeeting", "newMeeting");
    return list;
}

std::vector<CalendarMeeting> WindowModel::homeInvitations() const
{
    std::vector<CalendarMeeting> list;
    if (!m_feed)
        return list;
    const auto next = m_feed->nextMeeting();
    for (const CalendarMeeting& m : m_feed->invitations())
        if (!next || m.id != next->id)
            list.push_back(m);
    return list;
}

std::vector<CalendarMeeting> WindowModel::homeUpcoming() const
{
    std::vector<CalendarMeeting> list;
    if (!m_feed)
        return list;
    // The meeting that the card shows is left out by its id, so it does not appear a second time
    // in the list below.
    const auto next = upNextMeeting();
    for (const CalendarMeeting& m : m_feed->upcoming())
        if (!next || m.id != next->id)
            list.push_back(m);
    return list;
}

void WindowModel::refreshUpNextWorkspace()
{
    // Drawing the card must not create records on every redraw: the record of the next meeting is looked up
    // (and made when missing) once per meeting and change of the library.
    if (!m_model) {
        m_workspace = nullptr;
        return;
    }
    const auto next = upNextMeeting();
    // With id "abc" and 12 recordings the key is "abc|12"; a recording more makes it "abc|13" and
    // brings a new lookup. With no next meeting the key is empty and nothing is looked up.
    const QString key = next ? next->id + QLatin1Char('|') + QString::number(m_model->recordingsList()->meetings().size()) : QString();
    if (key == m_workspaceKey)
        return;
    // Stored before the lookup: if making the record leads back here with the count unchanged, the
    // nested call finds the same key and returns.
    m_workspaceKey = key;
    m_workspace = nullptr;
    if (next) {
        ++m_lookups;
        m_workspace = m_model->store().workspace(*next);
    }
}

// With no next meeting the default values go back, with `present` false. Times are measured
// against m_now, so the minute tick alone can turn the card from accent to amber to red.
NextMeetingCard::Values WindowModel::upNextValues() const
{
    NextMeetingCard::Values v;
    const auto next = upNextMeeting();
    if (!next)
        return v;
    const CalendarMeeting& m = *next;
    // The start counts and the end does not: a meeting from 10:00 to 10:30 is running at 10:00 and
    // no longer at 10:30.
    const bool running = m.start <= m_now && m_now < m.end;
    const qint64 ahead = m_now.secsTo(m.start);
    const bool use24 = Clock::use24Hour();
    QString withLine;
    // Three attendees give the first one's name and " + 2". With none, an invitation or a booking
    // shows where it came from, and a plain event says "Just you".
    if (m.attendees.empty())
        withLine = m.isInvitation() || m.bookingTool ? m.incomingAttribution() : QStringLiteral("Just you");
    else if (m.attendees.size() == 1)
        withLine = m.attendees.front().displayName();
    else
        withLine = m.attendees.front().displayName() + QStringLiteral(" + %1").arg(m.attendees.size() - 1);
    QString points = QStringLiteral("None yet");
    bool hasPoints = false;
    bool recordingNow = false;
    // The tick emits changed without refreshing m_workspace, so the next meeting may have moved on
    // since the lookup. The key starts with the id, which keeps one meeting's points off another's
    // card.
    if (m_workspace && m_workspaceKey.startsWith(m.id + QLatin1Char('|'))) {
        const int prompts = int(m_workspace->prompts().size());
        if (prompts > 0) {
            hasPoints = true;
            points = QStringLiteral("%1 ready").arg(prompts);
            if (!m_workspace->highlightedPrompts().empty())
                points += Labels::separator + QStringLiteral("%1 highlighted").arg(m_workspace->highlightedPrompts().size());
        }
        // m_workspace is not null in this branch, so a session with no recording meeting cannot
        // match a meeting with no record.
        recordingNow = m_model && m_model->captureSession()->recordingMeeting() == m_workspace && captureBusy();
    }
    v.present = true;
    v.id = m.id;
    v.sample = m.id == MeetingStore::sampleCalendarEventID;
    v.title = m.displayTitle();
    v.running = running;
    // `ahead` is in seconds: at 300, five minutes before the start, the card is amber, and at 301
    // still accent. Running is tested first, as `ahead` is zero or negative by then.
    v.urgency = running ? QStringLiteral("red") : ahead <= 300 ? QStringLiteral("amber") : QStringLiteral("accent");
    v.relative = m.relativeStart(m_now);
    v.times = HomeStatus::clockTime(m.start, use24) + QStringLiteral(" \u2013 ") + HomeStatus::clockTime(m.end, use24);
    v.timeLine = v.times + Labels::separator + Labels::duration(double(m.start.secsTo(m.end)));
    v.platform = m.platform();
    v.withLine = withLine;
    v.pointsLine = points;
    v.hasPoints = hasPoints;
    v.joinable = m.joinURL.has_value();
    v.isNew = m_feed && m_feed->newInvitationIDs().contains(m.id);
    v.recording = recordingNow;
    v.faces = faces(m, 0);
    v.purpose = m.purposeSubtitle();
    return v;
}

// Fills the fields that the invitations, the upcoming days and the panel have in common.
// refreshLists then adds the day labels or the reply state, and puts a shorter list of faces on
// invitations.
MeetingRow WindowModel::meetingRow(const CalendarMeeting& m) const
{
    const bool use24 = Clock::use24Hour();
    bool prepared = false;
    // existingWorkspace only looks, while workspace also makes a missing record. Using the latter
    // here would create a record for each meeting listed, just by drawing it.
    if (m_model)
        if (MeetingStore* store = m_model->store().meetingStore())
            if (Meeting* record = store->existingWorkspace(m))
                prepared = record->hasOwnPrep();
    MeetingRow row;
    row.id = m.id;
    row.title = m.displayTitle();
    row.time = m.isAllDay ? QStringLiteral("All day") : HomeStatus::clockTime(m.start, use24);
    row.times = HomeStatus::clockTime(m.start, use24) + QStringLiteral(" \u2013 ") + HomeStatus::clockTime(m.end, use24);
    row.running = m.start <= m_now && m_now < m.end;
    // Padding to six hex digits matters for dark colours: the number 255 gives "#0000ff", where
    // "#ff" would not be a colour.
    row.color = m.colorHex ? QStringLiteral("#%1").arg(*m.colorHex, 6, 16, QLatin1Char('0')) : QString();
    row.joinable = m.joinURL.has_value();
    row.prepared = prepared;
    row.platform = m.platform();
    row.detail = Labels::duration(double(m.start.secsTo(m.end))) + Labels::separator + m.platform();
    row.purpose = m.purposeSubtitle();
    row.faces = faces(m, 0);
    const RemovalWording removal = RemovalWording::of(m);
    row.removalTitle = removal.title;
    row.removalMessage = removal.message;
    return row;
}

// Days are compared in local time, so a take just after local midnight belongs to the new day even
// if UTC is still on the old one.
RecordingRow WindowModel::recordingRow(const Meeting* m) const
{
    const QDateTime at = m->recordedAt();
    const QDate day = at.toLocalTime().date();
    const QDate today = m_now.toLocalTime().date();
    // For a take of today this gives the clock time, while shortDay below says "Today"; for
    // yesterday and for older days the two agree.
    const QString when = day == today ? HomeStatus::clockTime(at, Clock::use24Hour())
                         : day == today.addDays(-1) ? QStringLiteral("Yesterday")
                                                    : DateFormat::format(at, QStringLiteral("d MMM"));
    // The values go by position and several are strings side by side, so swapping two of them here
    // or in the struct would still compile and show the wrong text.
    RecordingRow row{m->key(), m->title(), Labels::recordedDay(at, m_now), when, m->durationLabel().value_or(QString()),
                     m->videoFilename().has_value(), m->key() == SampleMeeting::key};
    row.shortDay = day == today ? QStringLiteral("Today")
                   : day == today.addDays(-1) ? QStringLiteral("Yesterday")
                                              : DateFormat::format(at, QStringLiteral("d MMM"));
    if (m_model) {
        row.recordingNow = m_model->capture().isRecordingNow(const_cast<Meeting*>(m));
        // Only a SummaryQueue can tell which meetings are being summarised. With another summary
        // service the cast gives null and the flag is false.
        const auto* queue = dynamic_cast<const SummaryQueue*>(&m_model->summaries());
        row.summarising = queue && queue->summarizingKeys().contains(m->key());
    }
    row.hasSummary = m->hasSummary();
    for (const Person* p : m->people())
        row.faces << QVariantMap{{QStringLiteral("email"), p->email()}, {QStringLiteral("name"), p->displayName()}};
    return row;
}

// Takes the first `limit` recordings in the order of the recordings list; nothing is sorted here.
std::vector<RecordingRow> WindowModel::recordingRows(size_t limit) const
{
    std::vector<RecordingRow> rows;
    if (!m_model)
        return rows;
    for (const Meeting* m : m_model->recordingsList()->meetings()) {
        if (rows.size() >= limit)
            break;
        rows.push_back(recordingRow(m));
    }
    return rows;
}

bool WindowModel::showGoogleCard() const { return m_model && !m_model->googleAccount().isSignedIn(); }

QString WindowModel::googleCardText() const
{
    // Both texts go in with one arg call, so a place marker inside the first would not be filled
    // with the second.
    return QStringLiteral("%1 makes a Meet link and %2 finds a free time, with your Google Calendar.")
        .arg(shortcutText("newMeeting"), shortcutText("findTime"));
}

// Starts from the Home card and changes two fields, so a field added to upNextValues reaches the
// panel by itself. Amber and red pass through as they are.
NextMeetingCard::Values WindowModel::panelNextValues() const
{
    NextMeetingCard::Values v = upNextValues();
    if (!v.present)
        return v;
    if (v.urgency == QStringLiteral("accent"))
        v.urgency = QStringLiteral("muted");
    if (v.running)
        v.relative = QStringLiteral("now");
    return v;
}

// Goes by the local date of the start, compared with that of m_now, so the first tick after
// midnight moves the list on to the new day.
std::vector<CalendarMeeting> WindowModel::todayRest() const
{
    std::vector<CalendarMeeting> list;
    if (!m_feed)
        return list;
    const auto next = m_feed->nextMeeting();
    const QDate today = m_now.toLocalTime().date();
    for (const CalendarMeeting& m : m_feed->upcoming())
        if (m.start.toLocalTime().date() == today && (!next || m.id != next->id))
            list.push_back(m);
    return list;
}

int WindowModel::panelTodayCount() const { return int(todayRest().size()); }

// The panel lists three recordings, so from the fourth on the full list has more to show.
bool WindowModel::panelAllRecordings() const { return m_model && m_model->recordingsList()->meetings().size() >= 4; }

std::vector<ActionRow> WindowModel::panelActionRows() const
{
    std::vector<ActionRow> list;
    if (!m_model)
        return list;
    auto add = [&](const char* symbol, const char* hue, const QString& title, const QString& detail,
                   const QString& shortcut, const char* action) {
        list.push_back({QLatin1String(symbol), hueOf(hue), title, detail, shortcut, QLatin1String(action), false});
    };
    // Being busy is tested before availability, so Stop stays on offer during a take whatever
    // captureAvailable says. Its action is "stop", which goes straight to stopRecording, where the
    // header's button toggles.
    if (captureBusy())
        add("stop.fill", "red", m_model->capture().notesOnly() ? QStringLiteral("Stop live notes") : QStringLiteral("Stop recording"),
            m_model->captureSession()->recordingElapsed(), shortcutText("record"), "stop");
    else if (m_model->captureAvailable())
        add("record.circle", "red", QStringLiteral("Record this call"), {}, shortcutText("record"), "record");
    const CalendarModel* calendar = m_model->calendar().calendarModel();
    // Without a calendar model, or with no tab waiting, the optional is empty and the row is left
    // out.
    if (const auto browser = calendar ? calendar->pendingTabBrowser() : std::nullopt)
        add("arrow.up.forward.app", "green", QStringLiteral("Open Meet tab in ") + *browser, {}, {}, "pendingTab");
    add("plus", "green", QStringLiteral("New meeting link"), {}, shortcutText("newMeeting"), "newMeeting");
    add("calendar.badge.clock", "blue", QStringLiteral("Find a time"), {}, shortcutText("findTime"), "findTime");
    add("scribble.variable", "pink", m_model->island().whiteboardVisible() ? QStringLiteral("Hide whiteboard") : QStringLiteral("Whiteboard"),
        {}, shortcutText("whiteboard"), "whiteboard");
    add("pencil.tip.crop.circle", "violet", QStringLiteral("Draw on screen"), {}, {}, "drawOnScreen");
    return list;
}

// A name that AppSections does not know leaves the page as it is.
void WindowModel::selectSection(const QString& name)
{
    if (!m_model)
        return;
    const auto s = AppSections::fromRaw(name);
    if (!s)
        return;
    // An open meeting covers the section, so it is closed even if the section asked for is already
    // the current one. Both setters are skipped when they would change nothing.
    if (m_model->navigation().currentMeeting())
        m_model->navigation().setCurrentMeeting(nullptr);
    if (m_model->navigation().section() != *s)
        m_model->navigation().setSection(*s);
}

// The main window comes up even if the name was unknown and the section stayed.
void WindowModel::showSection(const QString& name)
{
    selectSection(name);
    if (m_model)
        m_model->windows().showMain();
}

void WindowModel::panelOpened()
{
    // A refresh starts only if search is neither ready nor at work, so opening the panel
    // repeatedly does not ask for one run after another.
    if (m_model && !m_model->search().ready() && !m_model->search().busy())
        m_model->searchUpkeep().refresh(false);
}

// The state is written to the search service and, if there is one, to its engine. Scope and people
// mode are reset in both, so a narrower search made elsewhere does not limit the panel. The hits
// come back later through hitsChanged.
void WindowModel::panelSearch(const QString& text)
{
    if (!m_model)
        return;
    SearchServicing& search = m_model->search();
    if (search.kind != QStringLiteral("all"))
        search.kind = QStringLiteral("all");
    // The problems belong to hits of the earlier query; left in place, refreshHits would put them
    // back on a row with the same id.
    m_hitProblems.clear();
    search.peopleMode = false;
    search.scopeKey.reset();
    search.scopeTitle.reset();
    search.query = text;
    if (MeetingSearch* engine = search.engine()) {
        engine->setKind(SearchKind::all);
        engine->setPeopleMode(false);
        engine->setScopeKey(std::nullopt);
        engine->setScopeTitle(std::nullopt);
        engine->setQuery(text);
        // find comes last, so that it runs with the new text and without the old scope.
        engine->find();
    }
}

// Shows at most seven hits. The rows are built anew each time, so a problem found by
// panelHitOpenable is put back from m_hitProblems by the hit's id.
void WindowModel::refreshHits()
{
    MeetingSearch* engine = m_model ? m_model->search().engine() : nullptr;
    std::vector<HitRow> rows;
    if (engine) {
        for (const SearchHit& found : engine->hits()) {
            if (rows.size() == 7)
                break;
            const SearchHit hit = SearchHits::atMatchedWord(*m_model, found);
            const auto problem = m_hitProblems.find(hit.id());
            rows.push_back({hit.id(), SearchHits::title(hit.passage()), SearchHits::subtitle(hit.passage()),
                            SearchHits::badge(hit.passage()).value_or(QString()),
                            problem != m_hitProblems.end() ? problem->second : QString()});
        }
    }
    m_panelHits->setRows(std::move(rows));
}

// Looks among the engine's present hits, so the id of a row from an older result gives null. A
// result that is not null also means that m_model is set, which the callers rely on.
const SearchHit* WindowModel::panelHit(const QString& id) const
{
    MeetingSearch* engine = m_model ? m_model->search().engine() : nullptr;
    if (!engine)
        return nullptr;
    for (const SearchHit& hit : engine->hits())
        if (hit.id() == id)
            return &hit;
    return nullptr;
}

bool WindowModel::panelHitOpenable(const QString& id)
{
    const SearchHit* hit = panelHit(id);
    if (!hit)
        return false;
    if (const auto problem = SearchHits::problem(*m_model, *hit)) {
        // Kept in two places: the map carries the problem over to the next refreshHits, and
        // setProblem puts it on the row now on show.
        m_hitProblems[id] = *problem;
        m_panelHits->setProblem(id, *problem);
        return false;
    }
    return true;
}

void WindowModel::openSearchHit(const QString& id)
{
    if (const SearchHit* hit = panelHit(id))
        SearchHits::open(*m_model, SearchHits::atMatchedWord(*m_model, *hit), false);
}

void WindowModel::panelClosed()
{
    // While the window's own search is open the query is in use there, as after seeAllResults, so
    // closing the panel leaves it alone.
    if (m_model && !m_model->navigation().searchOpen())
        m_model->search().query.clear();
}

void WindowModel::seeAllResults(const QString& text)
{
    if (!m_model)
        return;
    // Search is opened first and the query set after it, so the panel's text is what remains even
    // if opening resets the query.
    m_model->searchHost()->openSearch(QStringLiteral("all"), false);
    m_model->search().query = text;
}

QString WindowModel::panelEmptyLine(const QString& text) const
{
    if (!m_model)
        return {};
    // Ready is tested before busy, so a search that is usable but still at work says that nothing
    // matches, not that it is getting ready.
    if (m_model->search().ready())
        return QStringLiteral("Nothing matches \u201C") + text + QStringLiteral("\u201D.");
    if (m_model->search().busy())
        return QStringLiteral("Getting search ready\u2026");
    return QStringLiteral("Search isn't ready yet.");
}

bool WindowModel::panelSearching(const QString& text)
{
    // Trims spaces and tabs from both ends and asks whether anything is left: " a " leaves one
    // character and gives true, a space and a tab leave none and give false. An empty text skips
    // both loops.
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == QLatin1Char(' ') || text[from] == QLatin1Char('\t')))
        ++from;
    while (to > from && (text[to - 1] == QLatin1Char(' ') || text[to - 1] == QLatin1Char('\t')))
        --to;
    return to > from;
}

void WindowModel::accountClicked()
{
    // A click during a sign-in is ignored, so it does not start a second one.
    if (!m_model || m_model->googleAccount().isSigningIn())
        return;
    if (!m_model->googleAccount().isSignedIn()) {
        m_model->googleAccount().signIn();
        return;
    }
    selectSection(QStringLiteral("settings"));
}

void WindowModel::openFeedback()
{
    if (m_model)
        m_model->feedback().open();
}

void WindowModel::activityClicked()
{
    // Only a card that opens its meeting answers a click beside its button.
    if (!m_model)
        return;
    const auto card = m_model->callResponder().meetingActivity();
    if (card && card->action && std::holds_alternative<MeetingActivity::OpenMeeting>(*card->action))
        m_model->callResponder().perform(*card->action);
}

void WindowModel::activityAction()
{
    if (!m_model)
        return;
    // The action is taken from the card as it is at the click, which may be newer than the one
    // last drawn.
    if (const auto card = m_model->callResponder().meetingActivity(); card && card->action)
        m_model->callResponder().perform(*card->action);
}

void WindowModel::navigateBack()
{
    if (m_model && m_model->navigation().canGoBack())
        m_model->navigation().back();
}

// Takes the action names that the header and panel rows carry, along with some from elsewhere. A
// new row action needs a branch here, or its click only writes a line to the log.
void WindowModel::run(const QString& action)
{
    if (!m_model)
        return;
    if (action == QStringLiteral("record")) {
        m_model->commands().toggleRecording();
    } else if (action == QStringLiteral("stop")) {
        m_model->capture().stopRecording();
    } else if (action == QStringLiteral("newMeeting")) {
        m_model->calendar().createMeeting(MeetingSource::panel);
    } else if (action == QStringLiteral("findTime")) {
        m_model->calendar().openFindTime();
    } else if (action == QStringLiteral("whiteboard")) {
        m_model->commands().toggleWhiteboard();
    } else if (action == QStringLiteral("drawOnScreen")) {
        m_model->whiteboard().drawOnScreen();
    } else if (action == QStringLiteral("pendingTab")) {
        if (CalendarModel* calendar = m_model->calendar().calendarModel())
            calendar->openPendingTab();
    } else if (action == QStringLiteral("finishSetup")) {
        finishSetup(*m_model);
    } else if (action == QStringLiteral("openMain")) {
        m_model->windows().showMain();
    } else if (action == QStringLiteral("allToday")) {
        showSection(QStringLiteral("calendar"));
    } else if (action == QStringLiteral("transcriptChoice")) {
        // Home offers the choice of speech model.
        showSection(QStringLiteral("home"));
    } else if (action == QStringLiteral("allRecordings")) {
        showSection(QStringLiteral("recordings"));
    } else if (action == QStringLiteral("upNext")) {
        if (const auto next = upNextMeeting()) {
            // Opening the next meeting from Home marks its invitation as handled.
            m_feed->acknowledge(next->id);
            openCalendarMeeting(next->id);
        }
    } else {
        qCInfo(lcWindows).noquote() << QStringLiteral("window action %1 is not known").arg(action);
    }
}

void WindowModel::openInvitation(const QString& id)
{
    if (!m_feed)
        return;
    if (CalendarModel* calendar = m_feed->model()) {
        // The calendar model acknowledges it, takes it off the list and opens its page.
        if (const auto m = m_feed->find(id))
            calendar->openInvitation(*m);
        return;
    }
    // Without a calendar model behind the feed, the two steps are taken here.
    m_feed->acknowledge(id);
    openCalendarMeeting(id);
}

void WindowModel::hideInvitation(const QString& id)
{
    if (!m_feed)
        return;
    m_feed->acknowledge(id);
    m_feed->dismissInvitation(id);
}

void WindowModel::openCalendarMeeting(const QString& id)
{
    if (!m_model || !m_feed)
        return;
    const auto m = m_feed->find(id);
    if (!m)
        return;
    // workspace makes the record when it is missing, so opening a calendar meeting for the first
    // time creates it. A null result opens nothing.
    if (Meeting* record = m_model->store().workspace(*m))
        m_model->navigation().openMeeting(record, WorkspaceTab::Overview);
}

void WindowModel::joinNext(const QString& id)
{
    if (!m_feed)
        return;
    // This is what sets it apart from join: the invitation is marked as handled before the link
    // opens.
    m_feed->acknowledge(id);
    join(id);
}

void WindowModel::join(const QString& id)
{
    if (!m_feed)
        return;
    const auto m = m_feed->find(id);
    if (!m || !m->joinURL)
        return;
    // The calendar model takes over the whole joining; without the return the link would be opened
    // a second time below.
    if (CalendarModel* calendar = m_feed->model()) {
        // Opens the link for the signed-in account and arms the island for the meeting's record.
        calendar->join(*m);
        return;
    }
    // openUrl stands first in the test, because it has to run with or without a model; the model
    // is only needed to show the error.
    if (!QDesktopServices::openUrl(*m->joinURL) && m_model)
        m_model->statusLine()->setStatus(StatusMessage::error(QStringLiteral("Could not open the meeting link.")));
}

void WindowModel::removeMeeting(const QString& id)
{
    if (!m_model || !m_feed)
        return;
    const auto m = m_feed->find(id);
    if (!m)
        return;
    // A false result is reported as a service that cannot delete. No row is taken out here; the
    // lists change once the feed reports it.
    if (!m_model->calendar().deleteScheduledMeeting(*m)) {
        qCInfo(lcWindows).noquote() << QStringLiteral("calendar: remove failed — this build's calendar service cannot remove events");
        m_model->statusLine()->setStatus(StatusMessage::error(QStringLiteral("Removing calendar events is not available in this build.")));
    }
}

void WindowModel::armIsland(const QString& id)
{
    if (!m_model || !m_feed)
        return;
    // As when a meeting is opened, a missing record is made here, since the island is armed for a
    // record and not for a calendar event.
    if (const auto m = m_feed->find(id))
        if (Meeting* record = m_model->store().workspace(*m))
            m_model->island().arm(record, true);
}

// A key that the store does not find does nothing. Recordings open on their Recording tab, where
// calendar meetings open on Overview.
void WindowModel::openRecording(const QString& key)
{
    if (!m_model)
        return;
    if (Meeting* meeting = m_model->store().fetch(key))
        m_model->navigation().openMeeting(meeting, WorkspaceTab::Recording);
}
