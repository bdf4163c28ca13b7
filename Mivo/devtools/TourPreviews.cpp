#include "devtools/TourPreviews.h"

#include "core/AppModel.h"
#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "devtools/StandardHandles.h"
#include "island/IslandState.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"
#include "search/MeetingSearch.h"
#include "summaries/MeetingSummary.h"
#include "tour/FirstRunLayerWindow.h"
#include "tour/SampleMeeting.h"
#include "tour/TourCalendar.h"
#include "window/CalendarFeed.h"
#include "window/ToastState.h"
#include "window/WindowModel.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace PreviewRenderer {

namespace {

const char* stopName(TourStop stop)
{
    static const char* const names[] = {"upNext", "calendar", "teleprompter", "shortcuts", "script", "transcript",
                                        "files", "summary", "recap", "recording", "search", "menuBar"};
    return names[int(stop)];
}

// A first run standing on the tour step: two saved changes, as the first run makes them.
void onTourStep(AppModel& m)
{
    Settings first = m.settings();
    first.hasCompletedOnboarding = false;
    m.setSettings(first);
    Settings step = m.settings();
    step.onboardingStep = 3;
    m.setSettings(step);
}

// A model on the tour step, its layer (never shown) and its toast, kept alive until the picture is drawn.
struct TourFixture {
    std::shared_ptr<Fixture> fixture;
    std::unique_ptr<FirstRunLayerWindow> layer;
};

std::shared_ptr<TourFixture> touring()
{
    auto t = std::make_shared<TourFixture>();
    t->fixture = populated();
    AppModel& m = *t->fixture->model;
    onTourStep(m);
    t->layer = std::make_unique<FirstRunLayerWindow>(nullptr, *m.tour(), *m.tourDriver());
    return t;
}

Render layerRender(const QString& name, const std::shared_ptr<TourFixture>& t)
{
    AppModel& m = *t->fixture->model;
    auto* toast = new ToastState(&m);
    toast->setStatusLine(m.statusLine());
    return {name, view("PreviewTour"),
            {{QStringLiteral("model"), QVariant::fromValue<QObject*>(t->fixture->windowModel)},
             {QStringLiteral("tourLayer"), QVariant::fromValue<QObject*>(t->layer.get())},
             {QStringLiteral("toast"), QVariant::fromValue<QObject*>(toast)},
             {QStringLiteral("section"), AppSections::rawValue(m.navigation().section())}},
            QSizeF(1060, 720), ColorScheme::Light, t};
}

// A card alone needs only the tour's state; its buttons reach the driver of a model's tour, which no picture
// presses.
struct CardFixture {
    std::shared_ptr<Fixture> buttons;
    MemoryUserDefaults defaults;
    SetupTour tour{&defaults};
};

Render cardRender(const QString& name, TourStop stop, const std::optional<QString>& result,
                  const std::shared_ptr<Fixture>& buttons)
{
    auto c = std::make_shared<CardFixture>();
    c->buttons = buttons;
    c->tour.setStop(stop);
    if (result)
        c->tour.markPracticed(stop, *result);
    return {name, view("PreviewTourCard"),
            {{QStringLiteral("tour"), QVariant::fromValue<QObject*>(&c->tour)},
             {QStringLiteral("driver"), QVariant::fromValue<QObject*>(buttons->model->tourDriver())}},
            std::nullopt, ColorScheme::Light, c};
}

} // namespace

std::vector<Render> tourLayerRenders()
{
    std::vector<Render> list;
    const auto start = touring();
    list.push_back(layerRender(QStringLiteral("tour-start"), start));
    int i = 1;
    for (TourStop stop : Tour::allStops())
        list.push_back(cardRender(QStringLiteral("tour-card-%1-%2").arg(i++).arg(QLatin1String(stopName(stop))), stop,
                                  std::nullopt, start->fixture));
    list.push_back(cardRender(QStringLiteral("tour-card-4-tried"), TourStop::shortcuts, Tour::result(TourKey::newLink),
                              start->fixture));
    // The hole and the card's anchor of each stop come from the stop's target on the drawn page, found once it is
    // laid out (PreviewTour), so they follow the page as the running tour does.
    for (TourStop stop : {TourStop::upNext, TourStop::calendar, TourStop::teleprompter, TourStop::shortcuts,
                          TourStop::summary, TourStop::recording, TourStop::search}) {
        auto t = touring();
        t->fixture->model->tourDriver()->go(stop);
        list.push_back(layerRender(QStringLiteral("tour-") + QLatin1String(stopName(stop)), t));
    }
    return list;
}

std::vector<Render> tourCallRenders()
{
    // One tour model stepped through the three call stops, each step taken right before its picture.
    auto t = touring();
    std::vector<Render> list;
    for (TourStop stop : {TourStop::transcript, TourStop::files, TourStop::script}) {
        AppModel* m = t->fixture->model.get();
        auto step = [m, stop] {
            m->tourDriver()->go(stop);
            if (stop == TourStop::transcript)
                if (Meeting* sample = m->store().fetch(SampleMeeting::key)) {
                    auto lines = m->searchHost()->transcript(sample);
                    if (lines.size() > 4)
                        lines.resize(4);
                    m->tourDriver()->setTranscript(lines);
                }
            IslandState& island = m->island();
            island.seedIslandForPreview(island.meeting(), true, island.panel(), island.height());
        };
        std::function<void()> after;
        if (stop == TourStop::script)
            after = [m] { m->tourDriver()->finish(false); };
        list.push_back({QStringLiteral("tour-call-") + QLatin1String(stopName(stop)),
                        QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/PreviewIsland.qml")),
                        {{QStringLiteral("island"), QVariant::fromValue<QObject*>(&m->island())}}, std::nullopt,
                        ColorScheme::Light, t, step, after});
    }
    return list;
}

std::vector<Render> tourOfferRenders()
{
    auto fixture = populated();
    Settings s = fixture->model->settings();
    s.tourOffered = true;
    fixture->model->setSettings(s);
    return {{QStringLiteral("home-tour-offer"), view("PreviewTourOffer"), {}, std::nullopt, ColorScheme::Light, fixture},
            {QStringLiteral("home-tour-offer-dark"), view("PreviewTourOffer"), {}, std::nullopt, ColorScheme::Dark, fixture}};
}

// --- Checks -------------------------------------------------------------------------------------------------

namespace {

std::shared_ptr<Fixture> g_tourModel; // rows 5 to 18 of the tour checks, finished by the replay checks

void runTourChecks()
{
    using K = TourTarget::Kind;
    MIVO_CHECK(Tour::practiceKey(Qt::Key_C, Qt::AltModifier) == TourKey::newLink &&
                   Tour::practiceKey(Qt::Key_S, Qt::AltModifier) == TourKey::findTime &&
                   Tour::practiceKey(Qt::Key_K, Qt::ControlModifier) == TourKey::search &&
                   !Tour::practiceKey(Qt::Key_C, Qt::ControlModifier) &&
                   !Tour::practiceKey(Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier),
               QStringLiteral("The tour catches exactly Alt+C, Alt+S and Ctrl+K"));
    std::vector<TourStop> wide;
    for (TourStop stop : Tour::allStops())
        if (Tour::isCallStop(stop) || stop == TourStop::menuBar)
            wide.push_back(stop);
    MIVO_CHECK((wide == std::vector<TourStop>{TourStop::script, TourStop::transcript, TourStop::files, TourStop::menuBar}) &&
                   Tour::target(TourStop::search, false).kind == K::search &&
                   Tour::target(TourStop::search, true).kind == K::searchPanel,
               QStringLiteral("The call and the menu bar cover the screen; search's hole moves to the panel once Ctrl+K is tried"));
    double total = 0;
    bool onlyCall = true;
    for (TourStop stop : Tour::allStops()) {
        const double length = TourDriver::callLength(stop);
        total += length;
        onlyCall = onlyCall && (length > 0) == Tour::isCallStop(stop);
    }
    MIVO_CHECK(onlyCall && total >= 33 && total <= 38,
               QStringLiteral("Only the pretend call plays by itself, about 35 seconds in all"));
    MIVO_CHECK((Tour::place(TourStop::recap) == TourPlace{TourPlace::Kind::workspace, TourPlace::Tab::summary}) &&
                   Tour::target(TourStop::recap, false).kind == K::recap,
               QStringLiteral("The recap stop lights the follow-up email on the summary page"));

    // Over a real search controller, so the search rows read the query the tour hands it.
    g_tourModel = searching();
    AppModel& m = *g_tourModel->model;
    onTourStep(m);
    const auto event = m.tourEvent();
    MIVO_CHECK(event.has_value(), QStringLiteral("The tour shows the sample as a call"));
    const auto shownNext = event ? event : g_tourModel->feed->nextMeeting();
    const auto days = TourCalendar::shownDays(event, CalendarDay::group(g_tourModel->feed->upcoming()));
    bool inDays = false;
    for (const CalendarDay& d : days)
        for (const CalendarMeeting& meeting : d.meetings)
            inDays = inDays || meeting.id == MeetingStore::sampleCalendarEventID;
    bool inUpcoming = false;
    for (const CalendarMeeting& meeting : g_tourModel->feed->upcoming())
        inUpcoming = inUpcoming || meeting.id == MeetingStore::sampleCalendarEventID;
    const auto next = g_tourModel->feed->nextMeeting();
    MIVO_CHECK(m.isTouring() && shownNext && shownNext->id == MeetingStore::sampleCalendarEventID && inDays && !inUpcoming &&
                   !(next && next->id == MeetingStore::sampleCalendarEventID),
               QStringLiteral("Only the pages show the tour's call; the notch, countdown and recorder read the real calendar"));
    MeetingStore* store = m.store().meetingStore();
    Meeting* workspace = event ? m.store().workspace(*event) : nullptr;
    Meeting* existing = event && store ? store->existingWorkspace(*event) : nullptr;
    MIVO_CHECK(workspace && workspace->isSample() && existing == workspace &&
                   !m.store().fetch(QStringLiteral("event:") + MeetingStore::sampleCalendarEventID),
               QStringLiteral("The tour's call opens the sample meeting, never a new row"));

    TourDriver& driver = *m.tourDriver();
    SetupTour& tour = *m.tour();
    driver.go(TourStop::teleprompter);
    MIVO_CHECK(m.navigation().currentMeeting() && m.navigation().currentMeeting()->isSample() && m.navigation().tab() == WorkspaceTab::Teleprompter,
               QStringLiteral("The teleprompter stop opens the sample's Teleprompter tab"));
    driver.go(TourStop::shortcuts);
    MIVO_CHECK(!m.navigation().currentMeeting() && m.navigation().section() == AppSection::Home, QStringLiteral("The shortcuts stop is on Home"));
    const auto count = [store]() -> qint64 { return store ? qint64(store->allMeetings().size()) : -1; };
    const qint64 before = count();
    driver.tried(TourStop::shortcuts, TourKey::newLink);
    driver.tried(TourStop::shortcuts, TourKey::findTime);
    MIVO_CHECK(tour.result() == Tour::result(TourKey::newLink) && tour.practiced() == QSet<int>{int(TourStop::shortcuts)} &&
                   count() == before,
               QStringLiteral("Alt+C at its stop answers with a pretend result, and makes nothing"));
    driver.go(TourStop::search);
    MIVO_CHECK(!tour.resultLine() && tour.practiced().isEmpty(), QStringLiteral("Each stop starts untried"));
    driver.tried(TourStop::search, TourKey::search);
    MeetingSearch* search = m.search().engine();
    MIVO_CHECK(m.navigation().searchOpen() && search && search->query() == QStringLiteral("budget"),
               QStringLiteral("Ctrl+K at its stop asks about the budget"));
    driver.go(TourStop::menuBar);
    MIVO_CHECK(!m.navigation().searchOpen() && search && search->query().isEmpty(), QStringLiteral("Moving on closes the tour's search"));
    driver.go(TourStop::script);
    Meeting* target = m.capture().recordingTarget(nullptr);
    MIVO_CHECK(m.island().tourCallOn() && m.island().meeting() && m.island().meeting()->isSample() &&
                   m.island().panel() == IslandState::Panel::script && !m.capture().state().isBusy() &&
                   !(target && target->isSample()),
               QStringLiteral("The pretend call puts the sample on the notch, and a real recording is never filed under it"));
    driver.go(TourStop::transcript);
    MIVO_CHECK(m.island().panel() == IslandState::Panel::notes && m.island().tourTranscript() && m.island().tourTranscript()->empty(),
               QStringLiteral("The pretend call's transcript starts empty and fills as it plays"));
    driver.pauseToggle();
    MIVO_CHECK(tour.callPaused(), QStringLiteral("Pause holds the pretend call"));
    driver.skipCall();
    MIVO_CHECK(tour.stop() == TourStop::summary && !m.island().tourCallOn() && !m.island().meeting() && !m.island().tourTranscript(),
               QStringLiteral("Skip call goes to After the call; the notch and its lines are gone"));
    driver.go(TourStop::files);
    driver.stepAside();
    MIVO_CHECK(tour.callPaused() && !m.island().tourCallOn() && !m.island().meeting(),
               QStringLiteral("A real call stops the pretend one at once and leaves it paused"));
}

bool inside(const QRectF& card) { return card.left() >= 16 && card.top() >= 16 && card.right() <= 1044 && card.bottom() <= 704; }

void runReplayChecks()
{
    if (g_tourModel) {
        AppModel& m = *g_tourModel->model;
        m.tourDriver()->finish(false);
        MIVO_CHECK(!m.tourEvent() && !m.navigation().currentMeeting() && m.settings().onboardingStep != 3,
                   QStringLiteral("After the tour the pretend call is gone and Mivo is back on Home"));
        g_tourModel.reset();
    }
    auto fresh = base();
    AppModel& m = *fresh->model;
    m.replayTour();
    MIVO_CHECK(m.settings().onboardingStep == 3 && m.isReplayingOnboarding() && m.tour()->replayOnly(),
               QStringLiteral("Replay tour opens the tour"));
    m.tourDriver()->finish(false);
    MIVO_CHECK(!m.isReplayingOnboarding() && m.settings().hasCompletedOnboarding && !m.tour()->replayOnly(),
               QStringLiteral("A replayed tour ends back in the app, not at Choose your look"));

    using namespace TourCardSpot;
    const QSizeF layer(1060, 720);
    for (const QRectF& hole : {QRectF(240, 110, 780, 64), QRectF(240, 520, 780, 150), QRectF(1000, 0, 40, 30), QRectF(10, 40, 190, 640)}) {
        const QRectF card(cardOrigin(hole, {380, 360}, layer, CardPlacement::automatic), QSizeF(380, 360));
        MIVO_CHECK(inside(card) && !card.intersects(hole),
                   QStringLiteral("The tour card stays inside the window and off its hole (%1, %2, %3, %4)")
                       .arg(hole.x()).arg(hole.y()).arg(hole.width()).arg(hole.height()));
    }
    const auto cut = fitted(QRectF(240, 300, 780, 600), {328, 150}, layer);
    if (cut) {
        const QPointF at = cardOrigin(cut, {328, 150}, layer, CardPlacement::automatic);
        MIVO_CHECK(*cut == QRectF(240, 300, 780, 238) && at.y() >= cut->bottom() + 15.5 && at.y() + 150 <= 720 - 15.5,
                   QStringLiteral("A hole too tall for the card is cut short so the card fits under it"));
    }
    const QRectF besideHole(380, 60, 300, 600);
    const QRectF beside(cardOrigin(besideHole, {328, 150}, layer, CardPlacement::beside), QSizeF(328, 150));
    MIVO_CHECK(beside.left() >= 680 + 15.5 && !beside.intersects(besideHole),
               QStringLiteral("The drawing stop's card sits beside the file, clear of the sheet's toolbar"));
    std::vector<TourStop> above;
    for (TourStop stop : Tour::allStops())
        if (placement(stop) == CardPlacement::aboveRight)
            above.push_back(stop);
    const QRectF aboveCard(cardOrigin(QRectF(240, 243, 780, 480), {328, 150}, layer, CardPlacement::aboveRight), QSizeF(328, 150));
    MIVO_CHECK((above == std::vector<TourStop>{TourStop::summary, TourStop::recording}) && aboveCard.bottom() <= 243 - 15.5 &&
                   std::abs(aboveCard.right() - 1020) <= 0.5 && aboveCard.top() >= 15.5,
               QStringLiteral("The player stays whole: its card sits above it, at its right"));
    MIVO_CHECK(fitted(QRectF(240, 110, 780, 64), {328, 150}, layer) == QRectF(240, 110, 780, 64),
               QStringLiteral("A hole with room under it is left alone"));
    MIVO_CHECK(std::abs(cardOrigin(std::nullopt, {380, 360}, layer, CardPlacement::automatic).x() - 340) <= 0.5,
               QStringLiteral("With no hole the card is centred"));

    auto look = base();
    look->model->firstRun()->setAppearanceChoice(FirstRun::Appearance::dark);
    MIVO_CHECK(!look->model->settings().followSystemAppearance && look->model->settings().darkMode,
               QStringLiteral("Dark pins the look"));
    look->model->firstRun()->setAppearanceChoice(FirstRun::Appearance::system);
    MIVO_CHECK(look->model->settings().followSystemAppearance, QStringLiteral("System follows the desktop's look"));
}

bool hasSampleKey(const std::vector<Meeting*>& meetings)
{
    return std::any_of(meetings.begin(), meetings.end(), [](const Meeting* r) { return r->key() == SampleMeeting::key; });
}

// The text of `script` a span covers (offsets in UTF-16 units, as QString counts).
QString covered(const QString& script, const ScriptSpan& span)
{
    if (span.start < 0 || span.length < 0 || span.start + span.length > script.size())
        return {};
    return script.mid(qsizetype(span.start), qsizetype(span.length));
}

void runSampleChecks()
{
    auto fixture = base();
    AppModel& m = *fixture->model;
    MeetingStore* store = m.store().meetingStore();
    MIVO_CHECK(store && store->mediaDirectory().startsWith(QDir::tempPath()),
               QStringLiteral("Preview checks must never point at the real Media folder"));
    MIVO_CHECK(SampleMeeting::bundleFolder().has_value(), QStringLiteral("The app carries its Sample folder"));
    const QDir media(store->mediaDirectory());
    const auto mediaFiles = [&media] {
        const QStringList names = media.entryList(QDir::Files);
        return QSet<QString>(names.begin(), names.end());
    };
    const auto removeAdded = [&](const QSet<QString>& names) {
        for (const QString& name : names)
            QFile::remove(media.filePath(name)); // failures ignored
    };
    const QSet<QString> before = mediaFiles();
    const auto ensureSampleMeeting = [&m]() -> Meeting* {
        return m.tourDriver()->ensureSample() ? m.store().fetch(SampleMeeting::key) : nullptr;
    };
    Meeting* s = ensureSampleMeeting();
    MIVO_CHECK(s != nullptr, QStringLiteral("The sample meeting could not be made"));
    MIVO_CHECK(s->key() == SampleMeeting::key && s->title() == SampleMeeting::title() && s->titleLocked() && s->url().isEmpty() &&
                   !s->calendarEventID(),
               QStringLiteral("The sample: its own key, its name kept, no link a calendar could claim"));
    const QSet<QString> added = mediaFiles() - before;
    QSet<QString> referenced;
    if (s->videoFilename())
        referenced << *s->videoFilename();
    if (s->transcriptFilename())
        referenced << *s->transcriptFilename();
    for (const Resource* r : s->resources())
        if (!r->isLink())
            referenced << r->location();
    MIVO_CHECK(added.size() == 3 && added == referenced,
               QStringLiteral("Every sample file in Media is referenced by its row: %1 vs %2")
                   .arg(QStringList(added.values()).join(QStringLiteral(", ")), QStringList(referenced.values()).join(QStringLiteral(", "))));

    QFile transcript(media.filePath(s->transcriptFilename().value_or(QString())));
    const auto lines = transcript.open(QIODevice::ReadOnly) ? TranscriptFile::decode(transcript.readAll()) : std::nullopt;
    bool budget = false;
    QSet<int> sides;
    for (const TranscriptLine& line : lines.value_or(std::vector<TranscriptLine>{})) {
        budget = budget || line.text.toLower().contains(QStringLiteral("budget"));
        sides << int(line.speaker);
    }
    const QSet<int> bothSides{int(TranscriptLine::Speaker::me), int(TranscriptLine::Speaker::them)};
    MIVO_CHECK(lines && lines->size() == 8 && sides == bothSides && budget,
               QStringLiteral("The sample transcript: both sides, in Mivo's format, and Ctrl+K finds 'budget' in it"));

    const auto summary = MeetingSummary::decode(s->summaryJSON().value_or(QString()).toUtf8());
    QStringList owners;
    if (summary)
        for (const auto& item : summary->actionItems)
            owners << item.owner;
    const QStringList expectedOwners{QStringLiteral("You"), SampleMeeting::contactFirstName()};
    MIVO_CHECK(summary && owners == expectedOwners && summary->keyPoints.size() == 3,
               QStringLiteral("The sample summary: three key points, two action items"));

    QStringList kinds, names, addresses;
    for (const Resource* r : s->resources()) {
        if (const auto kind = r->kind())
            kinds << Resource::rawText(*kind);
        names << r->name();
    }
    kinds.sort();
    for (const Person* p : s->people())
        addresses << p->email();
    const QStringList expectedKinds{QStringLiteral("document"), QStringLiteral("link")};
    MIVO_CHECK(kinds == expectedKinds && names.count(SampleMeeting::proposalFileName()) == 1 &&
                   addresses == QStringList(SampleMeeting::contactEmail()),
               QStringLiteral("The sample: the proposal PDF, one link, and ") + SampleMeeting::contactFirstName());

    const auto spansCover = [s](ScriptSpan::Kind kind, const QString& text) {
        const auto spans = s->spans();
        return std::any_of(spans.begin(), spans.end(), [&](const ScriptSpan& span) {
            return span.kind == kind && covered(s->script(), span) == text;
        });
    };
    MIVO_CHECK(spansCover(ScriptSpan::Kind::file, QStringLiteral("The proposal")) && spansCover(ScriptSpan::Kind::highlight, QStringLiteral("$12k")),
               QStringLiteral("The sample script: the PDF on 'The proposal', '$12k' marked"));
    const QStringList prompts = s->prompts();
    MIVO_CHECK(prompts.size() == 4 && std::all_of(prompts.begin(), prompts.end(), [](const QString& p) {
                   return p.endsWith(QLatin1Char('.')) || p.endsWith(QLatin1Char('?'));
               }),
               QStringLiteral("The sample script reads as notes you'd say: four prompts, whole sentences"));
    MIVO_CHECK(hasSampleKey(store->recordedMeetings()) && hasSampleKey(m.recordingsList()->meetings()), QStringLiteral("The sample is listed in Recordings"));

    const QStringList earlier = SampleMeeting::earlierScripts();
    s->setScript(earlier.value(0));
    s->setSpansJSON(QStringLiteral("[]")); // the upgrade must bring the marks back too
    const bool upgraded = store->ensureSample() == s && s->script() == SampleMeeting::script();
    const auto upgradedSpans = s->spans();
    MIVO_CHECK(upgraded && std::any_of(upgradedSpans.begin(), upgradedSpans.end(),
                                       [](const ScriptSpan& span) { return span.kind == ScriptSpan::Kind::file; }),
               QStringLiteral("A sample still on an earlier script is brought up to date"));
    s->setScript(s->script() + QStringLiteral("\n\nMy own line."));
    MIVO_CHECK(store->ensureSample() == s && s->script().endsWith(QStringLiteral("My own line.")),
               QStringLiteral("A sample script you edited is left alone"));
    s->setScript(SampleMeeting::script());

    const Resource* proposal = nullptr;
    for (const Resource* r : s->resources())
        if (!proposal && r->name() == SampleMeeting::proposalFileName())
            proposal = r;
    if (auto text = Meeting::encodeSpans(SampleMeeting::spans(proposal)))
        s->setSpansJSON(*text);
    const auto meetings = store->allMeetings().size();
    MIVO_CHECK(ensureSampleMeeting() == s && store->allMeetings().size() == meetings && mediaFiles() - before == added,
               QStringLiteral("Asking again never makes a second sample or copies its files twice"));

    removeAdded(referenced);
    m.files()->deleteMeeting(s);
    MIVO_CHECK(!hasSampleKey(m.recordingsList()->meetings()), QStringLiteral("A deleted sample leaves the list at once"));
    s = nullptr;
    m.statusLine()->commitAllPending();
    MIVO_CHECK(!m.store().fetch(SampleMeeting::key) && !hasSampleKey(m.recordingsList()->meetings()), QStringLiteral("Delete sample removes it"));
    m.replayTour();
    const bool back = m.store().fetch(SampleMeeting::key) != nullptr;
    m.tourDriver()->finish(false);
    removeAdded(mediaFiles() - before);
    MIVO_CHECK(back, QStringLiteral("Replay tour brings the sample back"));

    const auto stored = Settings::decode(QByteArrayLiteral("{\"hasCompletedOnboarding\":true}"));
    MIVO_CHECK(stored && !stored->setupExtrasHidden, QStringLiteral("Home's optional extras show until their × hides them"));
    StandardHandles::writeOut(QStringLiteral("Sample meeting checks passed.\n"));
}

} // namespace

void registerTourChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({107, QStringLiteral("the setup tour"), &runTourChecks});
    CheckRunner::addGroup({114, QStringLiteral("tour replay and card placement"), &runReplayChecks});
    CheckRunner::addGroup({126, QStringLiteral("the sample meeting"), &runSampleChecks});
}

} // namespace PreviewRenderer
