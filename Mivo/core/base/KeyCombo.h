#pragma once
#include <QJsonObject>
#include <QString>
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
        // Symbols in the fixed order control, option, shift, command (⌃⌥⇧⌘), no separators.
        [[nodiscard]] QString display() const;
        bool operator==(const Modifiers&) const = default;
    };

    uint32_t keyCode = 0;
    Modifiers modifiers;

    // "Space", "A", "↓", "F5", ... or "Key<code>" for a code in neither table.
    static QString name(uint32_t keyCode);
    // modifiers.display() followed by name(keyCode), for example "⌃⌥↓".
    [[nodiscard]] QString display() const;

    // {"keyCode": n, "modifiers": n}; both keys are required.
    [[nodiscard]] QJsonObject toJson() const;
    static std::optional<KeyCombo> fromJson(const QJsonValue& value);

    bool operator==(const KeyCombo&) const = default;
};
