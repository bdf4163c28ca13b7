// The application model: the system appearance and the owner build's stand-down.
#include "core/AppModel.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"
#include "platform/AppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "ui/Theme.h"

void AppModel::watchSystemAppearance()
{
    // Every window that imposes no appearance of its own follows the resolved one, live: the desktop's
    // preference while the user follows the system, the user's choice otherwise.
    Theme::shared()->setApplicationDark(usesDarkAppearance());
    connect(this, &AppModel::appearanceChanged, this, [this] { Theme::shared()->setApplicationDark(usesDarkAppearance()); });
    m_services.appearance->start();
}

void AppModel::setSystemIsDark(bool dark)
{
    if (dark == m_systemIsDark)
        return;
    m_systemIsDark = dark;
    emit appearanceChanged();
}

void AppModel::watchPublicApp()
{
    if (!m_options.ownerBuild) {
        // The public build owns its application id on the session bus: that is what the owner build watches.
        QString error;
        if (!m_services.publicApp->claim(QString::fromLatin1(AppVariant::publicIdentifier), &error))
            qCWarning(lcOwner).noquote() << QStringLiteral("could not claim the public build's bus name (") + error + QLatin1Char(')');
        return;
    }
    m_services.publicApp->watch(QString::fromLatin1(AppVariant::publicIdentifier));
    updateStandDown();
}

void AppModel::updateStandDown()
{
    if (!m_options.ownerBuild)
        return;
    const bool standDown = m_services.publicApp->present();
    if (standDown == m_standingDown)
        return;
    m_standingDown = standDown;
    emit standingDownChanged();
    m_commands->registerHotKeys();
    qCInfo(lcOwner).noquote() << (standDown ? QStringLiteral("Mivo is open — shortcuts and call detection stand down")
                                            : QStringLiteral("Mivo is closed — shortcuts and call detection are back"));
    setStatus(standDown
                  ? StatusMessage::neutral(QStringLiteral("Paused while Mivo is open — it has the shortcuts and call detection"))
                  : StatusMessage::ok(QStringLiteral("Mivo closed — shortcuts and call detection are back")));
}
