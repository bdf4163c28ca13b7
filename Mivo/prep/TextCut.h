#pragma once
// Lengths of texts that bound prompts and digests, in user-perceived characters (extended grapheme clusters).
//
// Thread rule: any thread.
#include <QString>

namespace TextCut {
[[nodiscard]] int count(const QString& text);
// The first `n` characters (the whole text when it is shorter).
[[nodiscard]] QString prefix(const QString& text, int n);
} // namespace TextCut
