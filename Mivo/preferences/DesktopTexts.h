#pragma once
// The words every text uses where it names this machine and the desktop's own parts: the computer, its settings
// application, its file manager and its command key. Views read them through the `DesktopText` singleton of
// Mivo.Ui, the C++ sentences from here, so a new text says what is true on this desktop by using them.
// scripts/check-desktop-words (a test) refuses the other platform's words in any text of the sources.
//
// The on-device models' names and download sizes come from the pins of the engines that download them
// (`OnDeviceModels::modelName` and `OnDeviceModels::downloadBytes`), never from a written figure.
//
// Thread rule: any thread (constants).
#include <QString>

namespace DesktopTexts {

// "computer": "your computer's microphone".
[[nodiscard]] QString computer();
// "this computer": "They run on this computer".
[[nodiscard]] QString thisComputer();
// "Settings": the desktop's settings application ("allow Microphone in Settings").
[[nodiscard]] QString settingsApp();
// "Files": the desktop's file manager ("Show in Files").
[[nodiscard]] QString filesApp();
// "Ctrl": the key the shortcuts use ("Ctrl+Shift+R").
[[nodiscard]] QString commandKey();
// "keyring": where the desktop keeps passwords (the Secret Service: GNOME Keyring, KWallet, KeePassXC).
[[nodiscard]] QString keyring();

// The first run's and the permission guide's sentences that name the desktop's own parts, reworded for this
// desktop in this one place.
// "Recordings stay on this computer." (the welcome page's line)
[[nodiscard]] QString recordingsStayHere();
// The access step's row when a relaunch is due.
[[nodiscard]] QString reopenOnce();
// The account step's calendar row: its offer, its done title and its line.
[[nodiscard]] QString otherCalendarsOffer();
[[nodiscard]] QString otherCalendarsAdded();
[[nodiscard]] QString otherCalendarsLine();
// The blocked screen row's line and the guide's line where the other desktop has a list to drag the icon into.
[[nodiscard]] QString screenBlockedLine();
// The screen rows' line where the desktop asks at the first recording (a Wayland desktop's ScreenCast portal).
[[nodiscard]] QString screenAskedAtRecording();
[[nodiscard]] QString guideListLine();
// A record asked for on a Wayland desktop whose portal offers no screen sharing: nothing there can be allowed,
// so the status and the notice say that rather than asking for a permission (the status, then the notice's line).
[[nodiscard]] QString screenNotOffered();
[[nodiscard]] QString screenNotOfferedLine();
// The permission guide's title and line for a guided kind (its raw text, "microphone"), by the GNOME Settings
// panel it stands beside.
[[nodiscard]] QString guideTitle(const QString& kind);
[[nodiscard]] QString guideLine(const QString& kind);
// The all-set card's line: "Mivo is in your tray, ready for your next call." while the desktop shows the tray
// item, and without the tray where it does not (a desktop without a tray host).
[[nodiscard]] QString readyLine(bool trayShown);
// The status line when open-at-login could not be written.
[[nodiscard]] QString loginItemRefused();

} // namespace DesktopTexts
