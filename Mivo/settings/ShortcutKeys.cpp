/*
 * Translates a key press from Qt's and X11's terms into the app's stored key code and modifier
 * bits, and decides what a recording key cap does with it. `classify` weighs the bits that
 * `modifierBits` builds, and its outcome selects the text and duration of the warning. Nothing is
 * remembered between calls; `keyCode` alone reads shared data, the X session's key table.
 */
#include "settings/ShortcutKeys.h"

#include "platform/MacKeySyms.h"
#include "platform/X11Session.h"

#include <Qt>

namespace ShortcutKeys {

uint32_t modifierBits(int qtModifiers)
{
    uint32_t bits = 0;
    if (qtModifiers & Qt::MetaModifier)
        bits |= KeyCombo::Modifiers::command;
    if (qtModifiers & Qt::AltModifier)
        bits |= KeyCombo::Modifiers::option;
    if (qtModifiers & Qt::ControlModifier)
        bits |= KeyCombo::Modifiers::control;
    if (qtModifiers & Qt::ShiftModifier)
        bits |= KeyCombo::Modifiers::shift;
    return bits;
}

std::optional<uint32_t> keyCode(uint32_t nativeScanCode, uint32_t nativeVirtualKey)
{
    uint32_t sym = nativeVirtualKey;
    // X key codes are eight bits wide, so a larger scan code would wrap in the cast and name
    // another key. Such a press keeps the toolkit's symbol, as does one without an X session.
    if (X11Session* session = X11Session::shared(); session && nativeScanCode > 0 && nativeScanCode < 256) {
        const xcb_keysym_t base = xcb_key_symbols_get_keysym(session->keySymbols(), xcb_keycode_t(nativeScanCode), 0);
        if (base != XCB_NO_SYMBOL)
            sym = base;
    }
    // The toolkit's symbol can be a shifted letter: 'A' (65) becomes 'a' (97), so both forms look
    // up the same code.
    if (sym >= 'A' && sym <= 'Z')
        sym += 'a' - 'A';
    return MacKeySyms::macKeyCode(sym);
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

Outcome classify(bool escape, uint32_t bits, bool taken)
{
    if (escape)
        return Outcome::stop;
    constexpr uint32_t all = KeyCombo::Modifiers::command | KeyCombo::Modifiers::option | KeyCombo::Modifiers::control |
                             KeyCombo::Modifiers::shift;
    if ((bits & all) == 0)
        return Outcome::ignore;
    // Super+Shift passes the check above but stops here, before `taken` is considered.
    if ((bits & (KeyCombo::Modifiers::option | KeyCombo::Modifiers::control)) == 0)
        return Outcome::needsAltOrCtrl;
    return taken ? Outcome::taken : Outcome::store;
}

QString warningText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::needsAltOrCtrl: return QStringLiteral("Use Alt or Ctrl");
    case Outcome::taken: return QStringLiteral("Already used");
    default: return {};
    }
}

int warningMs(Outcome outcome)
{
    return outcome == Outcome::needsAltOrCtrl ? 1600 : outcome == Outcome::taken ? 1400 : 0;
}

} // namespace ShortcutKeys
