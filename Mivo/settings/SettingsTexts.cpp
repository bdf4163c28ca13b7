/*
 * Turns plain facts and stored settings values into the sentences, titles, menu entries and
 * control choices that the settings rows show. Callers pass the facts in and get strings or small
 * structs back, and no state is kept between calls, so no order of calls is needed. The permission
 * functions share one facts struct: one picks the control, another titles it, and a third writes
 * the detail, building on the base sentence of the permission's look. Words for the computer and
 * its settings app come from DesktopTexts. Two functions read the system directly: folderBytes
 * lists a folder, and hourLabel uses the time zone and locale.
 */
#include "settings/SettingsTexts.h"

#include "base/ByteCount.h"
#include "preferences/DesktopTexts.h"
#include "speech/TranscriptLanguage.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace SettingsTexts {

// These strings are the stored form of a tab, and sectionFromRaw finds a tab by comparing against
// them. Changing one makes a previously stored value unreadable.
QString rawValue(Section section)
{
    switch (section) {
    case Section::general: return QStringLiteral("general");
    case Section::meetings: return QStringLiteral("meetings");
    case Section::shortcuts: return QStringLiteral("shortcuts");
    case Section::teleprompter: return QStringLiteral("teleprompter");
    case Section::privacy: return QStringLiteral("privacy");
    }
    // Reached only by a value outside the enumerators; it still yields a string that
    // sectionFromRaw accepts.
    return QStringLiteral("general");
}

QString title(Section section)
{
    switch (section) {
    case Section::general: return QStringLiteral("General");
    case Section::meetings: return QStringLiteral("Meetings");
    case Section::shortcuts: return QStringLiteral("Shortcuts");
    case Section::teleprompter: return QStringLiteral("Teleprompter & notch");
    case Section::privacy: return QStringLiteral("Privacy");
    }
    return {};
}

// Searches through rawValue instead of keeping a second table, so the two directions cannot
// disagree. A new tab must also be added to allSections, or its raw value gives nullopt here.
std::optional<Section> sectionFromRaw(const QString& raw)
{
    for (Section s : allSections)
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

// Signed out means an absent display name, not an empty one: an empty name still returns the name
// and e-mail as given. The e-mail is ignored when there is no name.
Account accountRow(const std::optional<QString>& displayName, const QString& email)
{
    if (!displayName)
        return {QStringLiteral("Google"), QStringLiteral("Sign in to create Meet links and send invites.")};
    return {*displayName, email};
}

QString signInTitle(bool signingIn)
{
    return signingIn ? QStringLiteral("Opening Google...") : QStringLiteral("Sign in with Google");
}

QString googlePermissionsDetail(const QStringList& missing)
{
    if (missing.isEmpty())
        return QStringLiteral("Invitations, calendar and contact photos are allowed.");
    return QStringLiteral("Missing: ") + missing.join(QStringLiteral(", ")) + QStringLiteral(". Reconnect and tick every box.");
}

QString calendarsDetail(bool calendarAccess, bool signedIn)
{
    // Calendar access decides first; the sign-in state changes the wording only without that
    // access.
    if (calendarAccess)
        return QStringLiteral("Every calendar on ") + DesktopTexts::thisComputer() + QStringLiteral(", plus Google.");
    if (signedIn)
        return QStringLiteral("Google Calendar is connected. Allow access to add ") + DesktopTexts::thisComputer() +
               QStringLiteral("'s other calendars too.");
    return QStringLiteral("Allow access to show your meetings.");
}

QString versionTitle(const QString& name, const QString& version, const QString& build)
{
    return name + QLatin1Char(' ') + version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString versionDetail(bool owner, const std::optional<QString>& readyVersion)
{
    // The owner build is tested first, so a ready version does not change its text.
    if (owner)
        return QStringLiteral("Built from source. New versions arrive as new builds, not through updates.");
    // An empty version string counts as none, otherwise the sentence would have a gap where the
    // number belongs.
    if (readyVersion && !readyVersion->isEmpty())
        return QStringLiteral("Version ") + *readyVersion + QStringLiteral(" is downloaded. It goes in when Mivo quits or your ") +
               DesktopTexts::computer() + QStringLiteral(" sits idle, or restart now.");
    return QStringLiteral("Checks for a new version once a day, never during a call.");
}

// The title and the enabled flag are decided together. With a service that can check, the button
// reads as a check and is enabled; without a service it keeps that title but is disabled; with a
// service that cannot check now, it shows the disabled download title.
UpdateButton updateButton(bool hasService, bool canCheck, bool readyVersion)
{
    // A ready version wins over the other two flags, which are not looked at.
    if (readyVersion)
        return {QStringLiteral("Restart to Update"), true};
    if (canCheck || !hasService)
        return {QStringLiteral("Check for Updates\u2026"), hasService && canCheck};
    return {QStringLiteral("Downloading\u2026"), false};
}

// Each base detail is a full sentence ending in a full stop, because permissionDetail may append
// another sentence to it.
PermissionLook permissionLook(Permissions::Kind kind)
{
    switch (kind) {
    case Permissions::Kind::calendar:
        return {QStringLiteral("calendar"), QStringLiteral("Calendar"), Theme::Red,
                QStringLiteral("Shows your meetings and the people in them.")};
    case Permissions::Kind::screenRecording:
        return {QStringLiteral("rectangle.inset.filled.badge.record"), QStringLiteral("Screen Recording"), Theme::Violet,
                QStringLiteral("Records the call and the other side's voice.")};
    case Permissions::Kind::microphone:
        return {QStringLiteral("mic"), QStringLiteral("Microphone"), Theme::Orange, QStringLiteral("Records your own voice.")};
    case Permissions::Kind::accessibility:
        return {QStringLiteral("hand.tap"), QStringLiteral("Accessibility"), Theme::Blue,
                QStringLiteral("Pastes meeting links and tells a call from its lobby.")};
    case Permissions::Kind::contacts:
        return {QStringLiteral("person.crop.circle"), QStringLiteral("Contacts"), Theme::Green,
                QStringLiteral("Shows real faces for the people you meet, instead of initials.")};
    }
    return {};
}

// The tests run from the most specific state to the most general, and the first match wins, so
// reordering them changes which control a row offers.
PermissionControl permissionControl(const PermissionFacts& f)
{
    using K = Permissions::Kind;
    // Must come before the granted test: a screen recording permission that is already granted but
    // waits for a relaunch would otherwise show as finished.
    if (f.kind == K::screenRecording && f.needsRelaunch)
        return PermissionControl::reopen;
    // Also ahead of the plain granted test, which would match the same state and hide the
    // difference.
    if (f.kind == K::screenRecording && f.askedAtRecording && f.state == Permissions::State::granted)
        return PermissionControl::askedAtRecording;
    if (f.state == Permissions::State::granted)
        return PermissionControl::granted;
    // Comes before the denied test, so accessibility that is denied and needs repair offers the
    // repair, not the settings app.
    if ((f.kind == K::accessibility && f.needsRepair) || (f.kind == K::screenRecording && f.blocked))
        return PermissionControl::repair;
    if (f.state == Permissions::State::denied)
        return PermissionControl::openSettings;
    // What remains is a permission neither granted nor denied, with no special flag that applies
    // to its kind.
    return PermissionControl::grant;
}

QString permissionControlTitle(PermissionControl control)
{
    switch (control) {
    case PermissionControl::reopen: return QStringLiteral("Reopen Mivo");
    case PermissionControl::granted: return QStringLiteral("Granted");
    case PermissionControl::askedAtRecording: return QStringLiteral("Asked at recording");
    case PermissionControl::repair: return QStringLiteral("Repair");
    case PermissionControl::openSettings: return QStringLiteral("Open ") + DesktopTexts::settingsApp();
    case PermissionControl::grant: return QStringLiteral("Grant");
    }
    return {};
}

// Special situations replace the whole sentence; otherwise the permission's base detail is used. A
// flag counts only for the kind it belongs to, so needsRepair on a microphone row changes nothing.
QString permissionDetail(const PermissionFacts& f)
{
    using K = Permissions::Kind;
    if (f.kind == K::accessibility && f.needsRepair)
        return QStringLiteral("The desktop is not granting this copy of Mivo. Turn Mivo off and on. If that does not work, "
                              "remove the old Mivo row and add this app again.");
    if (f.kind == K::screenRecording && f.askedAtRecording)
        return DesktopTexts::screenAskedAtRecording();
    if (f.kind == K::screenRecording && f.needsRelaunch)
        return QStringLiteral("Allowed in ") + DesktopTexts::settingsApp() + QStringLiteral(". It applies when Mivo next opens.");
    if (f.kind == K::screenRecording && f.blocked)
        return QStringLiteral("The desktop is not granting this copy of Mivo. Turn Mivo on. If it already looks on, remove "
                              "the old Mivo row and add this app again.");
    const QString base = permissionLook(f.kind).baseDetail;
    // The appended text starts with a space because the base detail already ends its own sentence.
    if (f.state == Permissions::State::denied)
        return base + QStringLiteral(" Turn it back on in ") + DesktopTexts::settingsApp() + QLatin1Char('.');
    return base;
}

bool permissionWarning(const PermissionFacts& f)
{
    return f.kind == Permissions::Kind::screenRecording && f.needsRelaunch;
}

QString storageLine(qsizetype recordings, qint64 bytes, const QString& folder, const QString& home)
{
    // Both paths are cleaned first, so a trailing slash or a doubled separator does not stop the
    // home folder from matching.
    QString shown = QDir::cleanPath(folder);
    const QString h = QDir::cleanPath(home);
    // The added slash makes the match end at a folder boundary: with home /home/al, /home/al/x
    // becomes ~/x but /home/alice/x stays whole. The empty test matters because an empty home
    // would otherwise match every absolute path.
    if (!h.isEmpty() && (shown == h || shown.startsWith(h + QLatin1Char('/'))))
        shown = QLatin1Char('~') + shown.mid(h.size());
    return QString::number(recordings) + QStringLiteral(" recording") + (recordings == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" \u00B7 ") + ByteCount::text(bytes) + QStringLiteral(" in ") + shown;
}

qint64 folderBytes(const QString& folder)
{
    qint64 sum = 0;
    // Hidden and system entries are listed too, so their files count towards the total.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Subfolders add 0, and a negative size is raised to 0 so that it cannot lower the sum.
    for (const QFileInfo& e : entries)
        sum += e.isFile() ? std::max<qint64>(e.size(), 0) : 0;
    return sum;
}

// The tray matters only while call detection is off, since it is then the way to record that the
// text can suggest.
QString autoRecordDetail(bool callDetection, bool trayShown)
{
    if (callDetection)
        return QStringLiteral("Screen, call audio and your mic, from the first second.");
    return trayShown ? QStringLiteral("Needs call detection. Without it, record from the tray.")
                     : QStringLiteral("Needs call detection.");
}

QString recordingDotDetail(bool trayShown)
{
    return trayShown ? QStringLiteral("Shows on Mivo's icon while a recording runs.")
                     : QStringLiteral("Needs a tray. This desktop shows none.");
}

QString screenDetail(qsizetype connectedScreens)
{
    // Zero screens get the one-screen wording as well. The computer's name opens the sentence
    // here, so its first letter is raised and the rest is left as it is.
    if (connectedScreens < 2)
        return DesktopTexts::thisComputer().left(1).toUpper() + DesktopTexts::thisComputer().mid(1) +
               QStringLiteral(" has one screen, so that's the one.");
    return QStringLiteral("With more than one screen. The call's screen follows the window the call is in.");
}

std::vector<Choice> screenChoices(const QStringList& connected, const QString& stored)
{
    std::vector<Choice> choices{{QStringLiteral("call"), QStringLiteral("The screen with the call")}};
    for (const QString& name : connected)
        choices.push_back({name, name});
    // Keeps the stored choice in the menu while its screen is unplugged. With only A connected and
    // B stored, the entries are the call's screen, A, and B marked as not connected.
    if (stored != QLatin1String("call") && !connected.contains(stored))
        choices.push_back({stored, stored + QStringLiteral(" (not connected)")});
    return choices;
}

QString hourLabel(int hour, bool use24, const QDate& day)
{
    // The first moment of that hour that exists today (a clock change can skip or repeat it).
    QDateTime at(day, QTime(hour, 0), QTimeZone::systemTimeZone());
    // The range test is needed besides isValid: Qt replaces an invalid time on a valid date with
    // midnight, so hour 25 would pass as 0. The fallback is not padded, so hour 7 on an invalid
    // date gives 7:00.
    if (!at.isValid() || hour < 0 || hour > 23)
        return QString::number(hour) + QStringLiteral(":00");
    const QLocale locale;
    // The zeros in the 24-hour pattern are literal text, so minutes are never shown. Hour 0 gives
    // 00:00, or 12 AM in an English locale.
    return locale.toString(at.time(), use24 ? QStringLiteral("HH:00") : QStringLiteral("h AP"));
}

WorkingHours workingHours(qint64 startHour, qint64 endHour)
{
    // The comparison is strict, so equal hours such as 9 and 9 leave no time to suggest and raise
    // the warning.
    if (startHour < endHour)
        return {QStringLiteral("Only times inside these hours are suggested."), false};
    return {QStringLiteral("The day ends before it starts \u2014 nothing can be suggested."), true};
}

QString openInBrowserDetail(const QString& shortcut)
{
    return QStringLiteral("Controls ") + shortcut + QStringLiteral(". Buttons in Mivo always open the meeting.");
}

QString openQuietlyDetail(bool background, const std::optional<QString>& browser)
{
    if (background)
        return QStringLiteral("The tab waits in the background until you switch to the browser.");
    // An absent and an empty browser name both fall back to the general wording. The parentheses
    // keep the ending attached to either result, because + binds tighter than the conditional.
    return (browser && !browser->isEmpty() ? *browser : QStringLiteral("Your browser")) + QStringLiteral(" comes forward each time.");
}

QString confirmDetail(const QString& shortcut)
{
    return QStringLiteral("A one-line notice after ") + shortcut + QLatin1Char('.');
}

// Each case fills just one of the two fields: the note when shortcuts work everywhere, the warning
// otherwise. The empty field tells the page there is nothing to show in that place.
ShortcutsReach shortcutsReach(ShortcutReach reach)
{
    switch (reach) {
    case ShortcutReach::everywhere: return {QStringLiteral("They work in any app."), {}};
    case ShortcutReach::x11WindowsOnly:
        return {{}, QStringLiteral("This desktop offers apps no global shortcuts, so these work only while a Mivo window "
                                   "or another X11 app is in front \u2014 not while your call's window is.")};
    case ShortcutReach::waitingForDesktop: return {{}, QStringLiteral("Waiting for the desktop to allow these shortcuts.")};
    case ShortcutReach::refusedByDesktop:
        return {{}, QStringLiteral("The desktop did not allow these shortcuts, so they do not work. Change one to ask again.")};
    case ShortcutReach::nowhere:
        return {{}, QStringLiteral("This desktop offers apps no global shortcuts, so these do not work.")};
    }
    return {};
}

LanguageRow languageRow(const QString& stored, bool whisperReady)
{
    const QString summaries = QStringLiteral(" Summaries are in English.");
    // A missing Whisper outranks the language choice: nothing can be transcribed yet, so the row
    // says so and sets the offer flag.
    if (!whisperReady) {
        // The automatic setting is not a language, so the sentence speaks of calls instead of
        // using its menu name.
        const QString what = stored == QLatin1String("auto") ? QStringLiteral("your calls") : TranscriptLanguage::name(stored);
        return {QStringLiteral("Nothing on ") + DesktopTexts::thisComputer() + QStringLiteral(" writes ") + what +
                    QStringLiteral(" down yet. Needs More accurate transcripts, below."),
                true};
    }
    if (stored == QLatin1String("auto"))
        return {QStringLiteral("Every call is written in the language it is spoken in.") + summaries, false};
    return {QStringLiteral("Every call is written in ") + TranscriptLanguage::name(stored) + QLatin1Char('.') + summaries, false};
}

// Texts come from TranscriptLanguage, as in languageRow, so the menu and the row name a language
// alike. The entry with empty value and text is the separator, not a language to store.
std::vector<Choice> languageChoices()
{
    std::vector<Choice> list{{QStringLiteral("auto"), TranscriptLanguage::name(QStringLiteral("auto"))},
                             {QStringLiteral("en"), TranscriptLanguage::name(QStringLiteral("en"))},
                             {QStringLiteral("hi"), TranscriptLanguage::name(QStringLiteral("hi"))},
                             {QString(), QString()}};
    for (const TranscriptLanguage::Language& l : TranscriptLanguage::others())
        list.push_back({l.code, l.name});
    return list;
}

QString scrollingDetail(const QString& playShortcut)
{
    return QStringLiteral("Press play in the notch or ") + playShortcut + QStringLiteral(". Point at the script to hold it.");
}

QString openNotchDetail(bool onClick)
{
    return onClick ? QStringLiteral("With a click. Pointing at it only makes it swell a little.")
                   : QStringLiteral("When you point at it.");
}

QString captureVisibilityDetail()
{
    return QStringLiteral("Always on here: this desktop can't keep a window out of recordings and shares, so anyone you "
                          "share your screen with can see your script.");
}

// Shows 0 while the glass is off without touching the stored amount, which glassWrite also leaves
// alone on switching off.
double glassValue(bool glass, double amount) { return glass ? amount : 0.0; }

// An absent amount means the caller should leave the stored one as it is. With 0.6 stored, writing
// 0.02 returns off and no amount, so switching on again shows 0.6; writing 0.05 returns on with
// 0.05. Exactly 0.04 counts as off.
GlassWrite glassWrite(double value)
{
    const bool on = value > 0.04;
    return {on, on ? std::optional<double>(value) : std::nullopt};
}

} // namespace SettingsTexts
