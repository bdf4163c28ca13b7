#pragma once
// The shortcut recorder's rules: which key a press in the window names (as a stored key code, whatever the
// keyboard layout's shift level), which modifier bits it carries, and what the key cap does with it.
//
// Thread rule: main thread only (the key table is the X session's).
#include "base/KeyCombo.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ShortcutKeys {

// Qt's modifier flags (Qt::KeyboardModifiers) as stored bits: Super → command, Alt → option, Ctrl → control,
// Shift → shift. Keypad and the rest are dropped.
[[nodiscard]] uint32_t modifierBits(int qtModifiers);
// The stored key code of a press: its X key code's unshifted symbol (so Shift+1 is the 1 key), else the
// symbol the toolkit reported, in lower case; none for a symbol without a stored code.
[[nodiscard]] std::optional<uint32_t> keyCode(uint32_t nativeScanCode, uint32_t nativeVirtualKey);
// Whether the toolkit key is a modifier on its own (Shift, Ctrl, Alt, Super, Meta, AltGr, Caps Lock, NumLock).
[[nodiscard]] bool isModifierKey(int qtKey);

// What a key cap that records does with a press.
enum class Outcome { ignore, stop, needsAltOrCtrl, taken, store };
// Escape stops whatever is held; a press with no modifier is ignored; without Alt or Ctrl it asks for one; a
// combination another command has is refused; anything else is stored.
[[nodiscard]] Outcome classify(bool escape, uint32_t modifierBits, bool taken);
// The key cap's warnings and how long they show.
[[nodiscard]] QString warningText(Outcome outcome);
[[nodiscard]] int warningMs(Outcome outcome);

} // namespace ShortcutKeys
