#pragma once
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// A global shortcut: a key code and the modifier keys that must be held.
//
// Key codes are the original platform's virtual key codes (8 for C, 125 for the down arrow), so stored settings
// and their defaults stay the same everywhere; the window-system layer translates them to its own key symbols.
struct KeyCombo {
    // Modifier bits: 1 command, 2 option, 4 control, 8 shift.
    struct Modifiers {
        enum : uint32_t { command = 1, option = 2, control = 4, shift = 8 };
        uint32_t rawValue = 0;

        [[nodiscard]] bool contains(uint32_t bit) const { return (rawValue & bit) == bit; }
        // The Carbon modifier mask: command 256, option 2048, control 4096, shift 512.
        [[nodiscard]] uint32_t carbon() const;
        // The desktop's names in the fixed order control, option, shift, command: "Ctrl", "Alt", "Shift",
        // "Super" (the grab puts command on the Super key).
        [[nodiscard]] QStringList names() const;
        // names() joined by "+": "Ctrl+Alt".
        [[nodiscard]] QString display() const;
        bool operator==(const Modifiers&) const = default;
    };

    uint32_t keyCode = 0;
    Modifiers modifiers;

    // "Space", "A", "Down", "F5", ... or "Key<code>" for a code in neither table. Keys the original platform
    // drew as glyphs get the names this desktop writes ("Return", "Tab", "Esc", "Backspace", "Left", ...).
    static QString name(uint32_t keyCode);
    // The text shown everywhere (tips, settings rows, a refused registration, the log): the modifier names and
    // the key name joined by "+", for example "Ctrl+Alt+Down". The stored value is unchanged.
    [[nodiscard]] QString display() const;
    // A shortcut written in the original platform's glyphs ("⌘⇧R", "⌃⌥P") as this desktop writes it
    // ("Ctrl+Shift+R", "Ctrl+Alt+P"); in-window shortcuts use Ctrl for the command glyph. A text that does not
    // open with a modifier glyph is answered unchanged.
    static QString desktopText(const QString& shortcut);

    // Whether the shortcut may be grabbed for the whole desktop: it holds Alt or Ctrl (a bare key or one with Shift
    // or Super alone would take a key the user types), and it is none of the combinations the desktops keep for
    // themselves (`reservedByDesktop`). The recorder and the settings' loading both apply it.
    [[nodiscard]] bool usable() const;
    // Alt+Tab and Alt+`, Alt+Space, Alt+F1, F2, F4, F7, F8, F10, Alt+Esc, Ctrl+Alt+Delete, Backspace, Esc, L, T and
    // Ctrl+Alt+F1…F12, Super+Tab and Super+Space, with Shift or not (window switching, the window menu, closing,
    // moving and sizing, the run box, the session, the screen lock, the terminal and the consoles).
    [[nodiscard]] bool reservedByDesktop() const;

    // {"keyCode": n, "modifiers": n}; both keys are required.
    [[nodiscard]] QJsonObject toJson() const;
    static std::optional<KeyCombo> fromJson(const QJsonValue& value);

    bool operator==(const KeyCombo&) const = default;
};
