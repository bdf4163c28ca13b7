// The application model: the setup tour's state and actions, what they change of the application (the places it
// shows, the first run's steps, the island's pretend call, the tour's search) and the layer window over the main
// window while the first run stands on the tour.
#include "core/IslandSharing.h"
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "island/NotchGeometry.h"
#include "library/MeetingStore.h"
#include "search/MeetingSearch.h"
#include "tour/FirstRunLayerWindow.h"
#include "tour/SampleMeeting.h"
#include "ui/Theme.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {
constexpr int tourStep = 3;

WorkspaceTab tabOf(TourPlace::Tab tab)
{
    switch (tab) {
    case TourPlace::Tab::overview: return WorkspaceTab::Overview;
    case TourPlace::Tab::teleprompter: return WorkspaceTab::Teleprompter;
    case TourPlace::Tab::summary: return WorkspaceTab::Summary;
    case TourPlace::Tab::recording: return WorkspaceTab::Recording;
    }
    return WorkspaceTab::Overview;
}

QColor noticeGreen() { return ThemeColor::fromHex(ThemeTokens::color("green").light); }
} // namespace

bool AppModel::isTouring() const
{
    return TourCalendar::isTouring(settings().hasCompletedOnboarding, isReplayingOnboarding(), int(settings().onboardingStep));
}

std::optional<CalendarMeeting> AppModel::tourEvent() const
{
    return TourCalendar::tourEvent(isTouring(), calls().current().has_value(), capture().state().isBusy(),
                                   TimeSource::shared().now());
}

void AppModel::dismissTourOffer()
{
    if (!settings().tourOffered)
        return;
    Settings s = settings();
    s.tourOffered = false;
    setSettings(s);
}

void AppModel::openTourSearch()
{
    MeetingSearch* search = this->search().engine();
    if (currentMeeting())
        setCurrentMeeting(nullptr);
    if (section() != AppSection::Home)
        setSection(AppSection::Home);
    if (search) {
        search->setKind(SearchKind::all);
        search->setPeopleMode(false);
        search->setScopeKey(std::nullopt);
        search->setScopeTitle(std::nullopt);
        search->setQuery(QStringLiteral("budget"));
    }
    setSearchOpen(true);
    m_tourSearchOpen = true;
    if (!search)
        return;
    if (!search->ready() && !search->busy())
        refreshSearch(false);
    search->find();
    // The index may come ready only now: the practice search runs again then, so its hits are the sample's.
    if (!search->ready()) {
        auto watch = std::make_shared<QMetaObject::Connection>();
        *watch = connect(search, &MeetingSearch::readyChanged, this, [this, search, watch] {
            if (!search->ready())
                return;
            disconnect(*watch);
            if (m_tourSearchOpen && searchOpen())
                search->find();
        });
    }
}

void AppModel::closeTourSearch()
{
    if (!searchOpen())
        return;
    setSearchOpen(false);
    m_tourSearchOpen = false;
    if (MeetingSearch* search = this->search().engine()) {
        search->setQuery(QString());
        search->setKind(SearchKind::all);
        search->setScopeKey(std::nullopt);
        search->setScopeTitle(std::nullopt);
        search->setPeopleMode(false);
    }
}

TourDriver::Host AppModel::tourHost()
{
    QPointer<AppModel> self(this);
    TourDriver::Host h;
    auto sample = [self]() -> Meeting* {
        if (!self)
            return nullptr;
        if (Meeting* m = self->store().fetch(SampleMeeting::key))
            return m;
        MeetingStore* store = self->store().meetingStore();
        Meeting* made = store ? store->ensureSample() : nullptr;
        if (made)
            self->reloadRecordings();
        return made;
    };
    h.ensureSample = [sample] { return sample() != nullptr; };
    h.showPlace = [self, sample](TourPlace place) {
        if (!self)
            return;
        self->closeTourSearch();
        switch (place.kind) {
        case TourPlace::Kind::calendar:
        case TourPlace::Kind::home: {
            if (self->currentMeeting())
                self->setCurrentMeeting(nullptr);
            const AppSection section = place.kind == TourPlace::Kind::home ? AppSection::Home : AppSection::Calendar;
            if (self->section() != section)
                self->setSection(section);
            return;
        }
        case TourPlace::Kind::workspace: {
            Meeting* m = sample();
            if (!m) {
                if (self->currentMeeting())
                    self->setCurrentMeeting(nullptr);
                if (self->section() != AppSection::Home)
                    self->setSection(AppSection::Home);
                return;
            }
            if (self->section() != AppSection::Recordings)
                self->setSection(AppSection::Recordings);
            if (self->workspaceTab() != tabOf(place.tab))
                self->setWorkspaceTab(tabOf(place.tab));
            if (self->currentMeeting() != m)
                self->setCurrentMeeting(m);
            return;
        }
        }
    };
    h.firstRunStep = [self] { return self ? int(self->settings().onboardingStep) : 0; };
    h.goFirstRun = [self](int step) {
        if (self)
            self->goFirstRun(step);
    };
    h.completeOnboarding = [self] {
        if (self)
            self->completeOnboarding(false);
    };
    h.startReplay = [self] {
        if (!self)
            return;
        self->setReplayingOnboarding(true);
        Settings s = self->settings();
        s.onboardingStep = tourStep;
        self->setSettings(s);
    };
    h.setTourOffered = [self](bool offered) {
        if (!self || self->settings().tourOffered == offered)
            return;
        Settings s = self->settings();
        s.tourOffered = offered;
        self->setSettings(s);
    };
    h.openTourSearch = [self] {
        if (self)
            self->openTourSearch();
    };
    h.callOn = [self] { return self && self->island().tourCallOn(); };
    h.callShow = [self, sample](IslandState::Panel panel, bool expanded) {
        if (!self)
            return;
        if (Meeting* m = sample()) {
            self->island().tourCallShow(m, panel, expanded);
            self->windows().showIsland();
        }
    };
    h.callEnd = [self] {
        if (!self)
            return;
        self->m_tourTranscript.reset();
        if (self->island().tourCallOn())
            self->island().tourCallEnd();
    };
    h.held = [self] { return self && self->captureAvailable(); };
    h.prompterRolling = [self] { return self && self->island().prompterRolling(); };
    h.prompterPaused = [self] { return self && self->island().prompterPaused(); };
    h.islandExpanded = [self] { return self && self->island().expanded(); };
    h.togglePrompterRoll = [self] {
        if (self)
            self->commands().togglePrompterRoll();
    };
    h.setTourTranscript = [self](const std::optional<std::vector<TranscriptLine>>& lines) {
        if (!self)
            return;
        self->m_tourTranscript = lines;
        self->island().refreshTranscript();
    };
    h.sampleTranscript = [self, sample] {
        Meeting* m = sample();
        return self && m ? self->searchHost()->transcript(m) : std::vector<TranscriptLine>{};
    };
    h.showJoinNotice = [self]() -> QUuid {
        if (!self)
            return {};
        return self->island().showNotice(QStringLiteral("video.fill"), SampleMeeting::title(), noticeGreen(),
                                         IslandNotice::Action{QStringLiteral("Join"), [] {}}, std::nullopt, QUrl(),
                                         TimeSource::shared().now().addSecs(120));
    };
    h.dismissNotice = [self](const QUuid& id) {
        if (self)
            self->island().dismissNotice(id);
    };
    h.haptic = [] {};

    // The files stop's demonstrations. Rectangles go to the stage in the notch screen's own coordinates.
    auto toStage = [self](const QRectF& r) {
        return self ? r.translated(-self->island().notch().screenFrame.topLeft()) : r;
    };
    h.demosShowing = [self] { return self && (self->windows().whiteboardDemoRunning() || self->windows().tourDocumentShowing()); };
    h.endDemos = [self] {
        if (!self)
            return;
        self->windows().endWhiteboardDemo(true, 0.25, 0);
        self->windows().hideTourDocument(true, 0.25);
        self->windows().cancelNotchFlight();
    };
    h.openProposal = [self, sample, toStage](CallScratch& scratch) {
        const auto folder = SampleMeeting::bundleFolder();
        if (!self || !folder)
            return;
        const QString name = SampleMeeting::proposalFileName();
        const auto doc = self->windows().prepareTourDocument(*folder + QLatin1Char('/') + name, name);
        if (!doc)
            return;
        scratch.opened = true;
        scratch.crop = toStage(doc->frame);
        scratch.content = toStage(doc->content);
        scratch.page = doc->picture;
        const auto circle = self->windows().tourDocumentRect(SampleMeeting::circleRegion);
        const auto underline = self->windows().tourDocumentRect(SampleMeeting::underlineRegion);
        if (circle && underline) {
            const auto sketch = SampleMeeting::fileSketch(toStage(*circle), toStage(*underline));
            scratch.ink = QList<WhiteboardState::Stroke>(sketch.begin(), sketch.end());
        }
        if (Meeting* m = sample())
            self->island().tourCallShow(m, IslandState::Panel::files, false);
        self->windows().showTourDocument();
    };
    auto prepareFlight = [](CallScratch& scratch) {
        if (scratch.page.isNull() || !scratch.content || scratch.content->width() <= 1)
            return;
        const QRectF content = *scratch.content;
        QImage picture((content.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QRectF(QPointF(0, 0), content.size()), scratch.page);
        for (const WhiteboardState::Stroke& stroke : scratch.ink) {
            QPainterPath path;
            for (int i = 0; i < stroke.points.size(); ++i) {
                const QPointF at = stroke.points[i] - content.topLeft();
                i == 0 ? path.moveTo(at) : path.lineTo(at);
            }
            QColor color = stroke.color;
            if (stroke.marker)
                color.setAlphaF(0.32);
            p.setPen(QPen(color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
        }
        p.end();
        scratch.flight = picture;
    };
    h.prepareFlight = prepareFlight;
    h.prepareWhiteboardDemo = [self] {
        if (self)
            self->windows().prepareWhiteboardDemo();
    };
    h.showWhiteboardDemo = [self] {
        if (self)
            self->windows().showWhiteboardDemo();
    };
    h.saveDrawing = [self, prepareFlight](CallScratch& scratch, std::function<void(const std::optional<QString>&)> line) {
        if (!self || !scratch.opened || !scratch.crop)
            return;
        if (scratch.flight.isNull())
            prepareFlight(scratch);
        const int visit = self->m_tour->visit();
        const QImage flight = scratch.flight;
        // Said only once the drawing is among the sample's files (a copy filed on an earlier run counts).
        auto file = [self, flight, line, visit] {
            if (!self || self->m_tour->visit() != visit || flight.isNull())
                return;
            Meeting* m = self->fileDrawing(flight, SampleMeeting::key, SampleMeeting::drawingName(), true);
            if (!m)
                return;
            line(QStringLiteral("Saved to the meeting."));
            self->island().showNotice(QStringLiteral("scribble.variable"), QStringLiteral("Saved to ") + m->title(), noticeGreen(),
                                      std::nullopt, 3.0);
        };
        const QRectF screen = self->island().notch().screenFrame;
        // With less motion asked for, the drawing is put away and filed without flying into the notch.
        if (!Theme::shared()->reduceMotion() && !flight.isNull() && scratch.content &&
            self->windows().placeNotchFlight(flight, scratch.content->translated(screen.topLeft()))) {
            self->windows().hideTourDocument(true, 0.18);
            self->windows().endWhiteboardDemo(true, 0.2, 2.4);
            self->m_tour->setInk({});
            self->windows().flyIntoNotch(file);
            return;
        }
        self->windows().endWhiteboardDemo(true, 0.25, 0);
        self->windows().hideTourDocument(true, 0.25);
        file();
    };
    return h;
}

void AppModel::makeTour()
{
    m_tour = new SetupTour(&defaults(), this);
    m_tourDriver = new TourDriver(*m_tour, tourHost(), this);
    m_wasTouring = isTouring();
    // The replay sets its flag before it stores the step, so the step's change sees the whole of it.
    connect(this, &AppModel::settingsChanged, this, [this] {
        if (isTouring() != m_wasTouring) {
            m_wasTouring = isTouring();
            emit tourChanged();
        }
        // The layer follows the step: shown on the tour, dropped after it.
        setTourLayerWindow(m_tourLayerOver);
    });
}

void AppModel::setTourLayerWindow(QObject* over)
{
    auto* window = qobject_cast<QQuickWindow*>(over);
    m_tourLayerOver = window;
    const bool wanted = window && isTouring() && !m_options.previewMode;
    if (!wanted) {
        // The layer may be the one handling the key that ended the tour: dropped once that is done.
        if (m_tourLayer) {
            m_tourLayer->hide();
            m_tourLayer.release()->deleteLater();
        }
        return;
    }
    if (m_tourLayer && m_tourLayer->shown())
        return;
    QQmlEngine* engine = qmlEngine(window);
    if (!engine)
        return;
    QPointer<AppModel> self(this);
    FirstRunLayerWindow::Hooks h;
    h.firstRunStep = [self] { return self ? int(self->settings().onboardingStep) : 0; };
    h.mustStepAside = [self] { return self && self->captureAvailable(); };
    h.notch = [self] { return self ? self->island().notch() : NotchGeometry::current(); };
    h.islandHeight = [self] { return self ? self->island().height() : 28.0; };
    h.suspendHotKeys = [self] {
        if (self)
            self->hotKeys().unregisterAll();
    };
    h.registerHotKeys = [self] {
        if (self)
            self->commands().registerHotKeys();
    };
    h.ensureSample = [self] { return self && self->m_tourDriver->host().ensureSample && self->m_tourDriver->host().ensureSample(); };
    h.shareable = [self] { return self && IslandSharing::capturable(self->settings()); };
    h.documentFrame = [self] { return self ? self->windows().tourDocumentFrame() : std::nullopt; };
    m_tourLayer = std::make_unique<FirstRunLayerWindow>(engine, *m_tour, *m_tourDriver, std::move(h));
    m_tourLayer->show(window);
}
