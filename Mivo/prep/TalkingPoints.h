#pragma once
// An outside assistant's Markdown answer turned into plain paragraphs of at least three words, ready for the
// teleprompter: headings and code fences dropped, list markers, emphasis and link targets removed, each list
// item a paragraph of its own.
//
// Thread rule: pure; any thread.
#include <QString>

namespace TalkingPoints {
[[nodiscard]] QString cleaned(const QString& answer);
} // namespace TalkingPoints
