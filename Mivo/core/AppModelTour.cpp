// The application model: the setup tour's state and driver, handed the services it changes, the window
// coordinator's tour windows, and the layer window over the main window while the first run stands on the tour.
#include "core/AppModel.h"

#include "base/TimeSource.h"
#include "tour/FirstRunLayerWindow.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace {

// The coordinator's windows as the tour's demonstrations use them.
class TourWindowsOver final : public TourWindows {
public:
    explicit TourWindowsOver(WindowCoordinating& windows) : m_windows(windows) {}
    void showIsland() override { m_windows.showIsland(); }
    std::optional<Document> prepareDocument(const QString& path, const QString& title) override
    {
        const auto doc = m_windows.prepareTourDocument(path, title);
        return doc ? std::optional(Document{doc->frame, doc->content, doc->picture}) : std::nullopt;
    }
    std::optional<QRectF> documentRect(const QRectF& pageRect) const override { return m_windows.tourDocumentRect(pageRect); }
    void showDocument() override { m_windows.showTourDocument(); }
    void hideDocument(bool animated, double duration) override { m_windows.hideTourDocument(animated, duration); }
    std::optional<QRectF> documentFrame() const override { return m_windows.tourDocumentFrame(); }
    bool documentShowing() const override { return m_windows.tourDocumentShowing(); }
    void prepareWhiteboardDemo() override { m_windows.prepareWhiteboardDemo(); }
    void showWhiteboardDemo() override { m_windows.showWhiteboardDemo(); }
    void endWhiteboardDemo(bool animated, double duration, double restoreAfter) override
    {
        m_windows.endWhiteboardDemo(animated, duration, restoreAfter);
    }
    bool whiteboardDemoRunning() const override { return m_windows.whiteboardDemoRunning(); }
    bool placeNotchFlight(const QImage& picture, const QRectF& rect) override { return m_windows.placeNotchFlight(picture, rect); }
    void flyIntoNotch(std::function<void()> arrived) override { m_windows.flyIntoNotch(std::move(arrived)); }
    void cancelNotchFlight() override { m_windows.cancelNotchFlight(); }

private:
    WindowCoordinating& m_windows;
};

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

void AppModel::makeTour()
{
    m_tour = new SetupTour(&defaults(), this);
    m_tourWindows = std::make_unique<TourWindowsOver>(windows());
    m_tourDriver = new TourDriver(*m_tour,
                                  {navigation(), appSettings(), island(), *searchHost(), *m_tourWindows,
                                   [this](const QImage& picture, const QString& key, const QString& name) {
                                       return fileDrawing(picture, key, name, true);
                                   }},
                                  this);
    // The meeting page reads the stop (its scroll to the follow-up card).
    connect(m_tour, &SetupTour::stopChanged, m_workspace, &Workspace::refresh);
    connect(m_tourDriver, &TourDriver::firstRunStepWanted, m_firstRun, &FirstRun::goFirstRun);
    connect(m_tourDriver, &TourDriver::replayStarted, m_firstRun, [this] { m_firstRun->setReplaying(true); });
    connect(m_tourDriver, &TourDriver::replayFinished, m_firstRun, [this] { m_firstRun->complete(false); });
    connect(m_tourDriver, &TourDriver::sampleMade, this, &AppModel::reloadRecordings);
    connect(m_tourDriver, &TourDriver::prompterRollWanted, this, [this] { commands().togglePrompterRoll(); });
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
    m_tourLayer = std::make_unique<FirstRunLayerWindow>(engine, *m_tour, *m_tourDriver);
    connect(m_tourLayer.get(), &FirstRunLayerWindow::hotKeysReleased, this, [this] { hotKeys().unregisterAll(); });
    connect(m_tourLayer.get(), &FirstRunLayerWindow::hotKeysRestored, this, [this] { commands().registerHotKeys(); });
    m_tourLayer->show(window);
}
