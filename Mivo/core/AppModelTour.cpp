// The application model: the whiteboard's drawing and the setup tour, which files its drawing through the
// whiteboard's filer: the tour's state and driver, handed the services it changes and the windows of its
// demonstrations, and the host of its layer over the main window.
#include "core/AppModel.h"

#include "base/TimeSource.h"

bool AppModel::isTouring() const
{
    return TourCalendar::isTouring(settings().hasCompletedOnboarding, isReplayingOnboarding(), int(settings().onboardingStep));
}

std::optional<CalendarMeeting> AppModel::tourEvent() const
{
    return TourCalendar::tourEvent(isTouring(), calls().current().has_value(), capture().state().isBusy(),
                                   TimeSource::shared().now());
}

void AppModel::makeTour()
{
    m_whiteboard = new WhiteboardDrawing({.windows = windows(), .island = island(), .status = m_statusLine,
                                          .store = store().meetingStore(), .capture = &capture(), .media = &media()},
                                         this);
    connect(&m_whiteboard->filer(), &WhiteboardFiler::succeeded, this, &AppModel::raiseSuccessPulse);
    connect(&m_whiteboard->filer(), &WhiteboardFiler::filed, m_searchUpkeep.get(), &SearchUpkeep::sourcesChanged);
    m_tour = new SetupTour(&defaults(), this);
    m_tourDriver = new TourDriver(*m_tour, {navigation(), appSettings(), island(), *searchHost(), windows(), &m_whiteboard->filer()}, this);
    // The meeting page reads the stop (its scroll to the follow-up card).
    connect(m_tour, &SetupTour::stopChanged, m_workspace, [this] { pushTourStop(); });
    pushTourStop();
    connect(m_tourDriver, &TourDriver::firstRunStepWanted, m_firstRun, &FirstRun::goFirstRun);
    connect(m_tourDriver, &TourDriver::replayStarted, m_firstRun, [this] { m_firstRun->setReplaying(true); });
    connect(m_tourDriver, &TourDriver::replayFinished, m_firstRun, [this] { m_firstRun->complete(false); });
    connect(m_tourDriver, &TourDriver::sampleMade, this, &AppModel::reloadRecordings);
    connect(m_tourDriver, &TourDriver::prompterRollWanted, this, [this] { commands().togglePrompterRoll(); });
    m_tourLayer = std::make_unique<TourLayerHost>(
        TourLayerHost::Services{*m_tour, *m_tourDriver, appSettings(), m_firstRun, m_options.previewMode});
    connect(m_tourLayer.get(), &TourLayerHost::touringChanged, this, &AppModel::tourChanged);
    connect(m_tourLayer.get(), &TourLayerHost::hotKeysReleased, this, [this] { hotKeys().unregisterAll(); });
    connect(m_tourLayer.get(), &TourLayerHost::hotKeysRestored, this, [this] { commands().registerHotKeys(); });
    // The replay sets its flag before it stores the step, so the step's change sees the whole of it.
    connect(this, &AppModel::settingsChanged, m_tourLayer.get(), &TourLayerHost::settingsChanged);
}
