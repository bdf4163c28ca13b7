// The application model: the first run's model over the services it reads, the shared permission guide's
// sources, and the login item's writer.
#include "core/AppModel.h"

#include "onboarding/LoginItem.h"

void AppModel::makeFirstRun()
{
    m_firstRun = new FirstRun({.settings = appSettings(),
                               .status = *m_statusLine,
                               .account = googleAccount(),
                               .notifier = notifier(),
                               .summaries = summaries(),
                               .ownerBuild = m_options.ownerBuild,
                               .previewMode = m_options.previewMode,
                               .grant = [this](Permissions::Kind kind) { grant(kind); }},
                              this);
    // The shared guide reads this model's permission states and notification answer.
    if (!m_options.previewMode)
        PermissionGuide::shared().setSources(permissions().watcher(), &notifier());
    m_firstRun->setPermissions(permissions().watcher());
    connect(this, &AppModel::servicesAttached, m_firstRun, &FirstRun::followModelSetup);
}

bool AppModel::setOpensAtLogin(bool on) { return LoginItem::set(on); }
