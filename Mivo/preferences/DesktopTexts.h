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

} // namespace DesktopTexts
