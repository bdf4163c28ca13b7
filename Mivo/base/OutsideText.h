#pragma once
#include <QString>

// Text that came from outside (a calendar's title, a file's name, a page's title, a person's name) is read with its
// direction kept to itself: its explicit direction controls (the embeddings and overrides U+202A…U+202E and the
// isolates U+2066…U+2069) are dropped, so "Invoice \u202Efdp.exe\u202C review" reads as written, "Invoice fdp.exe
// review", and never turns the text around it. Where it is shown inside a line of other words, text holding a
// right-to-left letter is wrapped in a first-strong isolate, so its direction cannot reorder what stands beside it.
//
// Thread rule: any thread (pure functions).
namespace OutsideText {

// `text` without direction controls: what is stored.
[[nodiscard]] QString withoutOverrides(const QString& text);
// `withoutOverrides(text)`, in a first-strong isolate (U+2068 … U+2069) when it holds a right-to-left letter: what
// is shown.
[[nodiscard]] QString isolated(const QString& text);

} // namespace OutsideText
