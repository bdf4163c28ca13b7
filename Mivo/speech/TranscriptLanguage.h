#pragma once
#include <QString>
#include <utility>
#include <vector>

// The languages a transcript can be in, as (Whisper code, English display name) pairs ordered by name; "auto"
// stands for automatic detection in the settings.
//
// Thread rule: any thread; the list is built once on first use.
namespace TranscriptLanguage {

struct Language {
    QString code;
    QString name;
    bool operator==(const Language&) const = default;
};

[[nodiscard]] const std::vector<Language>& all();
// `all` without "en" and "hi".
[[nodiscard]] std::vector<Language> others();
// "Auto-detect" for "auto"; else the list's name; else the English name from the locale data; else the code.
[[nodiscard]] QString name(const QString& code);
// The runtime's language table: lower-case English names to Whisper codes, in the runtime's order.
[[nodiscard]] const std::vector<std::pair<QString, QString>>& table();

} // namespace TranscriptLanguage
