/*
 * Opens addresses for the user and words the failures. A join link goes to the calendar model with
 * the signed-in email, or straight to the desktop when there is no model. Other addresses go
 * through DesktopOpener, whose later answer is turned into a status line message by
 * openFailedText.
 */
#include "services/DesktopLinks.h"

#include "calendarmodel/CalendarModel.h"
#include "services/CalendarServicing.h"
#include "services/GoogleAccountState.h"
#include "services/StatusLine.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

void DesktopLinks::openJoinLink(const QUrl& link)
{
    const std::optional<GoogleAccount> signedIn = m_account.account();
    if (CalendarModel* c = m_calendar.calendarModel())
        c->open(link.toString(QUrl::FullyEncoded), signedIn ? std::optional(signedIn->email) : std::nullopt, std::nullopt);
    else
        QDesktopServices::openUrl(link);
}

bool DesktopLinks::openExternally(const QUrl& address)
{
    if (address.isEmpty())
        return false;
    // The callback captures the guarded status pointer and the address rather than this object, so
    // it works even if the answer comes after either has gone.
    DesktopOpener::open(address, [status = m_status, address](DesktopOpener::Outcome outcome) {
        if (outcome != DesktopOpener::Outcome::opened && status)
            status->setStatus(StatusMessage::error(openFailedText(address, outcome)));
    }, m_opener);
    // Says that the address was handed over, not that it opened; a failure is told through the
    // callback.
    return true;
}

QString DesktopLinks::openFailedText(const QUrl& address, DesktopOpener::Outcome outcome)
{
    using O = DesktopOpener::Outcome;
    if (outcome == O::opened)
        return {};
    // Links have two wordings: any failure other than a missing application reads as the browser
    // not starting.
    if (!address.isLocalFile()) {
        return outcome == O::noApplication
                   ? QStringLiteral("Could not open the link: no web browser is set up on this computer. Install one, then try again.")
                   : QStringLiteral("Could not open the link: the browser did not start.");
    }
    const QString name = QFileInfo(address.toLocalFile()).fileName();
    switch (outcome) {
    case O::noApplication:
        return QStringLiteral("No application on this computer opens “%1”. Install one for this kind of file, then try again.").arg(name);
    case O::missing:
        return QStringLiteral("Could not open “%1”: the file is no longer there.").arg(name);
    default:
        return QStringLiteral("Could not open “%1”: the application for it did not start.").arg(name);
    }
}

// For /tmp/notes/a.txt the sentence names a.txt and gives /tmp/notes as the place to look.
QString DesktopLinks::showFailedText(const QString& path)
{
    const QFileInfo file(path);
    return QStringLiteral("Could not show “%1” in Files: no file manager answered. It is in %2.")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}
