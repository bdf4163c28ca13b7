/*
 * Sends a call link to the calendar model when there is one and otherwise straight to the desktop,
 * where a link that cannot be opened ends as an error on the status line.
 */
#include "services/CallLinks.h"

#include "calendarmodel/CalendarModel.h"
#include "services/CalendarServicing.h"
#include "services/GoogleAccountState.h"
#include "services/StatusLine.h"

#include <QDesktopServices>
#include <QUrl>

namespace CallLinks {

void openToJoin(const QString& text, CalendarServicing& calendar, const GoogleAccountState& account, StatusLine& status)
{
    const QUrl link(text, QUrl::StrictMode);
    if (text.isEmpty() || !link.isValid())
        return;
    if (CalendarModel* c = calendar.calendarModel()) {
        c->backgroundTab().cancel();
        const std::optional<GoogleAccount>& signedIn = account.account();
        c->open(link.toString(QUrl::FullyEncoded), signedIn ? std::optional(signedIn->email) : std::nullopt, std::nullopt);
        return;
    }
    // A valid QUrl may carry another scheme, such as file or mailto; the short-circuit keeps those
    // from openUrl.
    const QString scheme = link.scheme().toLower();
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || !QDesktopServices::openUrl(link))
        status.setStatus(StatusMessage::error(QStringLiteral("Could not open the meeting link.")));
}

} // namespace CallLinks
