#include "services/DesktopLinks.h"

#include "calendarmodel/CalendarModel.h"
#include "services/CalendarServicing.h"
#include "services/GoogleAccountState.h"

#include <QDesktopServices>

void DesktopLinks::openJoinLink(const QUrl& link)
{
    const std::optional<GoogleAccount> signedIn = m_account.account();
    if (CalendarModel* c = m_calendar.calendarModel())
        c->open(link.toString(QUrl::FullyEncoded), signedIn ? std::optional(signedIn->email) : std::nullopt, std::nullopt);
    else
        QDesktopServices::openUrl(link);
}

bool DesktopLinks::openExternally(const QUrl& address) { return QDesktopServices::openUrl(address); }
