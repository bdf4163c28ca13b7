#pragma once
// The library's one rule for a file name made from outside text (a meeting's title, a resource's name) before it
// is written anywhere: one path component with no "/", NUL or other control character, never "." or "..", and at
// most 255 bytes in UTF-8 (the longest name Linux file systems take), cut between characters.
//
// Thread rule: any thread (no state).
#include <QString>

namespace SafeFileName {

// `name` made safe: "/" and ":" become "-", control characters are dropped, white space is trimmed, and the
// result is cut so that it and `reserveBytes` more (an extension still to come) fit in 255 bytes. "Mivo" when
// nothing usable is left.
[[nodiscard]] QString make(const QString& name, int reserveBytes = 0);
// Whether `name` already keeps the rule (what a stored file name must be before it is joined to a folder).
[[nodiscard]] bool isSafe(const QString& name);

} // namespace SafeFileName
