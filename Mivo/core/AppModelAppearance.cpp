// The application model: the resolved appearance, the owner build's stand-down and the feedback draft.
#include "core/AppModel.h"

void AppModel::makeAppearance()
{
    m_appearance = new AppearanceState(*m_services.appearance, *m_appSettings,
                                       m_options.systemIsDark ? *m_options.systemIsDark : Settings::systemPrefersDark(), this);
    connect(m_appearance, &AppearanceState::systemChanged, this, &AppModel::appearanceChanged);
    // Standing down gives the shortcuts up (and back): they are registered again as it allows.
    m_standDown = new PublicAppStandDown(*m_services.publicApp, *m_statusLine, m_options.ownerBuild, this);
    connect(m_standDown, &PublicAppStandDown::changed, this, [this] {
        emit standingDownChanged();
        m_commands->registerHotKeys();
    });
}

void AppModel::watchSystemAppearance()
{
    // Every window that imposes no appearance of its own follows the resolved one, live.
    connect(this, &AppModel::appearanceChanged, m_appearance, &AppearanceState::apply);
    m_appearance->start();
}

void AppModel::watchPublicApp() { m_standDown->start(); }

FeedbackDraft AppModel::feedback() const
{
    return FeedbackDraft({defaults(), summaries(), *m_statusLine, *m_googleAccount, m_options.version, m_options.build,
                          m_options.whisperPrepared});
}
