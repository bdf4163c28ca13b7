/*
 * Turns a fixed table of lower-case English names and codes into a sorted list of languages with
 * display names, and looks names up in it. `all` reduces the table to one entry per code, prefers
 * the locale data's name and falls back to the table's own. `others` and `name` read that list.
 * Table and list are function statics, built on first use and then left unchanged, so references
 * to them stay valid.
 */
#include "speech/TranscriptLanguage.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <optional>

namespace TranscriptLanguage {
namespace {

// Asks ICU for the English name of the code's language. ICU answers with the code itself when it
// has no name, so an echo in either letter case counts as no name and lets callers use their own
// fallback.
std::optional<QString> localeName(const QString& code)
{
    const icu::Locale locale(code.toLatin1().constData());
    icu::UnicodeString display;
    locale.getDisplayLanguage(icu::Locale::getEnglish(), display);
    // The ICU buffer need not end in a zero, so the length is passed along.
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(display.getBuffer()), display.length());
    if (name.isEmpty() || name.compare(code, Qt::CaseInsensitive) == 0)
        return std::nullopt; // the locale data has no name for it
    return name;
}

// Upper-cases a letter at the start of the text or straight after a space: "haitian creole"
// becomes "Haitian Creole". Other characters stay as they are.
QString capitalised(const QString& text)
{
    QString out = text;
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = c == QLatin1Char(' ');
    }
    return out;
}

} // namespace

const std::vector<std::pair<QString, QString>>& table()
{
    static const std::vector<std::pair<QString, QString>> entries = [] {
        const char* raw[][2] = {
            {"english", "en"}, {"chinese", "zh"}, {"mandarin", "zh"}, {"german", "de"}, {"spanish", "es"},
            {"castilian", "es"}, {"russian", "ru"}, {"korean", "ko"}, {"french", "fr"}, {"japanese", "ja"},
            {"portuguese", "pt"}, {"turkish", "tr"}, {"polish", "pl"}, {"catalan", "ca"}, {"valencian", "ca"},
            {"dutch", "nl"}, {"flemish", "nl"}, {"arabic", "ar"}, {"swedish", "sv"}, {"italian", "it"},
            {"indonesian", "id"}, {"hindi", "hi"}, {"finnish", "fi"}, {"vietnamese", "vi"}, {"hebrew", "he"},
            {"ukrainian", "uk"}, {"greek", "el"}, {"malay", "ms"}, {"czech", "cs"}, {"romanian", "ro"},
            {"moldavian", "ro"}, {"moldovan", "ro"}, {"danish", "da"}, {"hungarian", "hu"}, {"tamil", "ta"},
            {"norwegian", "no"}, {"thai", "th"}, {"urdu", "ur"}, {"croatian", "hr"}, {"bulgarian", "bg"},
            {"lithuanian", "lt"}, {"latin", "la"}, {"maori", "mi"}, {"malayalam", "ml"}, {"welsh", "cy"},
            {"slovak", "sk"}, {"telugu", "te"}, {"persian", "fa"}, {"latvian", "lv"}, {"bengali", "bn"},
            {"serbian", "sr"}, {"azerbaijani", "az"}, {"slovenian", "sl"}, {"kannada", "kn"}, {"estonian", "et"},
            {"macedonian", "mk"}, {"breton", "br"}, {"basque", "eu"}, {"icelandic", "is"}, {"armenian", "hy"},
            {"nepali", "ne"}, {"mongolian", "mn"}, {"bosnian", "bs"}, {"kazakh", "kk"}, {"albanian", "sq"},
            {"swahili", "sw"}, {"galician", "gl"}, {"marathi", "mr"}, {"punjabi", "pa"}, {"panjabi", "pa"},
            {"sinhala", "si"}, {"sinhalese", "si"}, {"khmer", "km"}, {"shona", "sn"}, {"yoruba", "yo"},
            {"somali", "so"}, {"afrikaans", "af"}, {"occitan", "oc"}, {"georgian", "ka"}, {"belarusian", "be"},
            {"tajik", "tg"}, {"sindhi", "sd"}, {"gujarati", "gu"}, {"amharic", "am"}, {"yiddish", "yi"},
            {"lao", "lo"}, {"uzbek", "uz"}, {"faroese", "fo"}, {"haitian creole", "ht"}, {"haitian", "ht"},
            {"pashto", "ps"}, {"pushto", "ps"}, {"turkmen", "tk"}, {"nynorsk", "nn"}, {"maltese", "mt"},
            {"sanskrit", "sa"}, {"luxembourgish", "lb"}, {"letzeburgesch", "lb"}, {"myanmar", "my"},
            {"burmese", "my"}, {"tibetan", "bo"}, {"tagalog", "tl"}, {"malagasy", "mg"}, {"assamese", "as"},
            {"tatar", "tt"}, {"hawaiian", "haw"}, {"lingala", "ln"}, {"hausa", "ha"}, {"bashkir", "ba"},
            {"javanese", "jw"}, {"sundanese", "su"}, {"cantonese", "yue"},
        };
        std::vector<std::pair<QString, QString>> out;
        for (const auto& row : raw)
            out.emplace_back(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
        return out;
    }();
    return entries;
}

const std::vector<Language>& all()
{
    static const std::vector<Language> languages = [] {
        std::vector<std::pair<QString, QString>> shortest; // code, kept name, in first-seen order
        for (const auto& [name, code] : table()) {
            // Keeps the shortest name per code. For "ht", "haitian" replaces "haitian creole"; for
            // "es", "castilian" doesn't replace "spanish". On equal length the earlier row stays,
            // so "my" keeps "myanmar" over "burmese".
            auto it = std::find_if(shortest.begin(), shortest.end(), [&](const auto& p) { return p.first == code; });
            if (it == shortest.end())
                shortest.emplace_back(code, name);
            else if (name.size() < it->second.size())
                it->second = name;
        }
        std::vector<Language> out;
        for (const auto& [code, name] : shortest)
            out.push_back({code, localeName(code).value_or(capitalised(name))});
        // Compares by code point, so the order doesn't depend on the user's locale. Equal names
        // keep their table order.
        std::stable_sort(out.begin(), out.end(), [](const Language& a, const Language& b) {
            return a.name.toStdU32String() < b.name.toStdU32String();
        });
        return out;
    }();
    return languages;
}

std::vector<Language> others()
{
    std::vector<Language> out;
    for (const Language& l : all()) {
        if (l.code != QLatin1String("en") && l.code != QLatin1String("hi"))
            out.push_back(l);
    }
    return out;
}

QString name(const QString& code)
{
    // Tested first because "auto" is a setting and not a language code to look up.
    if (code == QLatin1String("auto"))
        return QStringLiteral("Auto-detect");
    for (const Language& l : all()) {
        if (l.code == code)
            return l.name;
    }
    // Reached for codes outside the table. The code itself is the last resort, so an unknown code
    // still shows as something.
    return localeName(code).value_or(code);
}

} // namespace TranscriptLanguage
