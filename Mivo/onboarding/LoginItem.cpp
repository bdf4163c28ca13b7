/*
 * Reads and writes the autostart entry for this application, logging the outcome of each write and
 * answering whether it succeeded.
 */
#include "onboarding/LoginItem.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"
#include "platform/Autostart.h"

bool LoginItem::enabled() { return Autostart::enabled(AppVariant::bundleIdentifier()); }

bool LoginItem::set(bool on)
{
    if (!Autostart::setEnabled(DesktopEntry::application(), on)) {
        qCInfo(lcApp).noquote() << QStringLiteral("login item: the autostart entry could not be ") +
                                       (on ? QStringLiteral("written") : QStringLiteral("removed"));
        return false;
    }
    // The status is asked for again after the write, so the log shows what enabled() finds.
    qCInfo(lcApp).noquote() << QStringLiteral("login item: %1, status %2")
                                   .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                                   .arg(enabled() ? 1 : 0);
    return true;
}
