#pragma once
#include <QString>

// The one rule for file names made from a title or a name (the Trash's display names, dragged and saved copies):
// "/", ":" , NUL and other control characters become "-", white space is trimmed from both ends, "." and ".." and
// an empty result give the fallback, and the whole name, extension included, is cut to at most 255 bytes of
// UTF-8 without splitting a character.
//
// Thread rule: any thread.
namespace SafeFileName {

inline constexpr int maxBytes = 255;

// `stem` made safe, then `extension` (with its dot, e.g. ".txt"; may be empty) appended; the stem is shortened so
// that the result fits in `maxBytes`.
[[nodiscard]] QString make(const QString& stem, const QString& extension = {}, const QString& fallback = QStringLiteral("Mivo"));

// True when `name` is already what `make` would give for it (no change needed).
[[nodiscard]] bool isSafe(const QString& name);

// `name` with its last extension removed ("deck.final.pdf" -> "deck.final"); a dot that starts the name, or the
// last part of a path, is no extension (".profile", "notes/.draft").
[[nodiscard]] QString withoutExtension(const QString& name);

} // namespace SafeFileName
