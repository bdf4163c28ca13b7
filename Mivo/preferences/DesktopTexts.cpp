/*
 * Supplies the desktop-specific words and sentences shown to the user, each built when asked for
 * and with no stored state. Short word functions feed some of the longer sentences, so changing
 * one word changes the sentences composed from it. The permission guide picks its title and line
 * from the raw text of a kind, and both lookups end in a general switch text.
 */
#include "preferences/DesktopTexts.h"

namespace DesktopTexts {

QString computer() { return QStringLiteral("computer"); }
// Composed from computer(), and used in turn by recordingsStayHere() and otherCalendarsLine().
QString thisComputer() { return QStringLiteral("this ") + computer(); }
QString settingsApp() { return QStringLiteral("Settings"); }
QString filesApp() { return QStringLiteral("Files"); }
QString commandKey() { return QStringLiteral("Ctrl"); }
QString keyring() { return QStringLiteral("keyring"); }

QString recordingsStayHere() { return QStringLiteral("Recordings stay on ") + thisComputer() + QLatin1Char('.'); }
QString reopenOnce() { return QStringLiteral("Mivo needs to reopen once. You'll come back to this step."); }
QString otherCalendarsOffer() { return QStringLiteral("Also use your desktop calendars?"); }
QString otherCalendarsAdded() { return QStringLiteral("Desktop calendars added"); }
QString otherCalendarsLine()
{
    return QStringLiteral("The online accounts in ") + settingsApp() + QStringLiteral(" on ") + thisComputer() + QLatin1Char('.');
}
QString screenBlockedLine() { return QStringLiteral("The screen refused Mivo's grab. Show me what to allow."); }
QString screenAskedAtRecording() { return QStringLiteral("Asked by the desktop at the first recording."); }
QString screenNotOffered() { return QStringLiteral("This desktop doesn't let apps record its screen"); }
QString screenNotOfferedLine()
{
    return QStringLiteral("It captures the call and the other side's audio. This desktop offers apps no screen sharing, "
                          "so there is nothing to allow here.");
}
QString guideListLine() { return QStringLiteral("Turn on the switch here; Mivo sees it at once."); }
QString guideTitle(const QString& kind)
{
    // The comparison is exact and case-sensitive: "Microphone" would fall through to the general
    // title.
    if (kind == QLatin1String("microphone"))
        return QStringLiteral("Choose a microphone");
    // Both kinds come from an online account and share this title; guideLine() words them apart.
    if (kind == QLatin1String("calendar") || kind == QLatin1String("contacts"))
        return QStringLiteral("Add an online account");
    if (kind == QLatin1String("notifications"))
        return QStringLiteral("Allow notifications");
    return QStringLiteral("Switch Mivo on");
}

QString guideLine(const QString& kind)
{
    if (kind == QLatin1String("microphone"))
        return QStringLiteral("Pick an input under Input; Mivo records the default one.");
    if (kind == QLatin1String("calendar"))
        return QStringLiteral("Add the account whose calendar Mivo should read.");
    if (kind == QLatin1String("contacts"))
        return QStringLiteral("Add the account whose contacts Mivo should show.");
    if (kind == QLatin1String("notifications"))
        return QStringLiteral("Find Mivo under Applications and turn on its switch.");
    // Any other kind, the empty text included, lands here and pairs with the "Switch Mivo on"
    // title. A kind given a branch in guideTitle() needs one here too, or title and line would
    // disagree.
    return guideListLine();
}

QString readyLine(bool trayShown)
{
    return trayShown ? QStringLiteral("Mivo is in your tray, ready for your next call.")
                     : QStringLiteral("Mivo is ready for your next call.");
}
QString loginItemRefused()
{
    return QStringLiteral("Mivo couldn't be set to open at login. Check that ~/.config/autostart can be written.");
}

} // namespace DesktopTexts
