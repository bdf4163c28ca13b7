/*
 * Turns the presence of the public build's bus name into a flag, a signal and a status message.
 * start() splits the roles: the public build claims the name and is done, while the owner build
 * watches it and takes a first look. Later looks come from the bus's changed signal through
 * update().
 */
#include "services/PublicAppStandDown.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"
#include "platform/BusNameWatch.h"
#include "services/StatusLine.h"

PublicAppStandDown::PublicAppStandDown(BusNameWatch& bus, StatusLine& status, bool ownerBuild, QObject* parent)
    : QObject(parent), m_bus(bus), m_status(status), m_ownerBuild(ownerBuild)
{
    connect(&bus, &BusNameWatch::changed, this, &PublicAppStandDown::update);
}

void PublicAppStandDown::start()
{
    if (!m_ownerBuild) {
        // The public build owns its application id on the session bus: that is what the owner build watches.
        QString error;
        if (!m_bus.claim(QString::fromLatin1(AppVariant::publicIdentifier), &error))
            qCWarning(lcOwner).noquote() << QStringLiteral("could not claim the public build's bus name (") + error + QLatin1Char(')');
        return;
    }
    m_bus.watch(QString::fromLatin1(AppVariant::publicIdentifier));
    update();
}

void PublicAppStandDown::update()
{
    if (!m_ownerBuild)
        return;
    const bool standDown = m_bus.present();
    // The flag begins false, so a first look that finds the name absent stays silent, as does a
    // repeated signal without a flip.
    if (standDown == m_standingDown)
        return;
    // Set before the signal, so a directly connected receiver that calls standingDown() reads the
    // new value.
    m_standingDown = standDown;
    emit changed();
    qCInfo(lcOwner).noquote() << (standDown ? QStringLiteral("Mivo is open — shortcuts and call detection stand down")
                                            : QStringLiteral("Mivo is closed — shortcuts and call detection are back"));
    m_status.setStatus(standDown
                           ? StatusMessage::neutral(QStringLiteral("Paused while Mivo is open — it has the shortcuts and call detection"))
                           : StatusMessage::ok(QStringLiteral("Mivo closed — shortcuts and call detection are back")));
}
