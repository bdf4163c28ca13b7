#include "tour/TourLayerHost.h"

#include "onboarding/FirstRun.h"
#include "services/AppSettings.h"
#include "tour/FirstRunLayerWindow.h"
#include "tour/TourCalendar.h"

#include <QQmlEngine>
#include <QQuickWindow>

TourLayerHost::TourLayerHost(Services services, QObject* parent) : QObject(parent), m_services(services)
{
    m_wasTouring = touring();
}

TourLayerHost::~TourLayerHost()
{
    // Here, while the host can still hand on the shortcuts' restoring.
    m_layer.reset();
    delete m_leaving.data();
}

bool TourLayerHost::touring() const
{
    const Settings& settings = m_services.settings.current();
    return TourCalendar::isTouring(settings.hasCompletedOnboarding, m_services.firstRun && m_services.firstRun->replaying(),
                                   int(settings.onboardingStep));
}

void TourLayerHost::settingsChanged()
{
    if (touring() != m_wasTouring) {
        m_wasTouring = touring();
        emit touringChanged();
    }
    // The layer follows the step: shown on the tour, dropped after it.
    setWindow(m_window);
}

void TourLayerHost::setWindow(QObject* over)
{
    auto* window = qobject_cast<QQuickWindow*>(over);
    m_window = window;
    const bool wanted = window && touring() && !m_services.previewMode;
    if (!wanted) {
        // The layer may be the one handling the key that ended the tour: dropped once that is done.
        if (m_layer) {
            m_layer->hide();
            delete m_leaving.data(); // an earlier one, long done with its key
            m_leaving = m_layer.release();
            m_leaving->deleteLater();
        }
        return;
    }
    if (m_layer && m_layer->shown())
        return;
    QQmlEngine* engine = qmlEngine(window);
    if (!engine)
        return;
    m_layer = std::make_unique<FirstRunLayerWindow>(engine, m_services.tour, m_services.driver);
    connect(m_layer.get(), &FirstRunLayerWindow::hotKeysReleased, this, &TourLayerHost::hotKeysReleased);
    connect(m_layer.get(), &FirstRunLayerWindow::hotKeysRestored, this, &TourLayerHost::hotKeysRestored);
    m_layer->show(window);
}
