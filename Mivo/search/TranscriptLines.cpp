/*
 * Turns the bytes of a transcript's JSON array into lines by two routes. `read` first tries
 * `quick`, one forward pass over the bytes that builds no document tree, and hands the same bytes
 * to `general`, built on QJsonDocument, when that gives nothing. The quick route may therefore
 * give up on good input at only the cost of time, but must not accept what the general one refuses
 * or reads differently. Its parsing methods share one cursor, and a failure in one of them
 * abandons the whole attempt, so none restores the position.
 */
#include "search/TranscriptLines.h"

#include "base/MivoError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cstdint>
#include <string>

namespace TranscriptLines {
namespace {

[[noreturn]] void unreadable() { throw MivoError(QStringLiteral("The transcript could not be read.")); }

// A strict reader of the usual shape. It accepts only what is valid JSON and reads it as the general reader does;
// whatever it does not know (a noncharacter, an escape of a surrogate or of U+0000, a nested
// value under another key, a repeated key, a number out of range, anything that is not JSON) makes it give up.
class Quick {
public:
    // The range is borrowed, not copied, so the bytes must outlive the reader; `end` is one past
    // the last byte.
    Quick(const char* at, const char* end) : m_at(at), m_end(end) {}

    std::optional<std::vector<Line>> lines()
    {
        std::vector<Line> lines;
        if (!take('['))
            return std::nullopt;
        // `[]` is a good transcript without lines: the result is an empty vector, not nothing, so
        // `read` does not go on to the general reader.
        if (!take(']')) {
            do {
                std::optional<Line> line = object();
                if (!line)
                    return std::nullopt;
                lines.push_back(std::move(*line));
            } while (take(','));
            // A comma before the bracket, as in `[{…},]`, has already failed above, because after
            // a comma `object` must find another `{`.
            if (!take(']'))
                return std::nullopt;
        }
        // Only white space may follow the array; `[] x` is given up.
        space();
        if (m_at != m_end)
            return std::nullopt;
        return lines;
    }

private:
    void space()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    // White space before the character is consumed even when the character does not match. That is
    // harmless, since it carries no meaning between tokens.
    bool take(char c)
    {
        space();
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word: in `nullx` the `x` is left for the caller's next
    // `take`, which finds neither a comma nor a brace and gives up.
    bool literal(std::string_view word)
    {
        if (size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }
    // Checks the end first, so after a true result `*m_at` may be read without another check.
    [[nodiscard]] bool digit() const { return m_at < m_end && *m_at >= '0' && *m_at <= '9'; }

    std::optional<Line> object()
    {
        if (!take('{'))
            return std::nullopt;
        Line line;
        // These mark keys already met. A second one gives up instead of choosing which value wins,
        // and `text` and `start` must both be set at the closing brace, while `who` may be
        // missing.
        bool text = false;
        bool start = false;
        bool who = false;
        do {
            space();
            QString key;
            if (!string(&key) || !take(':'))
                return std::nullopt;
            space();
            if (key == QLatin1String("text")) {
                if (text || !string(&line.text))
                    return std::nullopt;
                text = true;
            } else if (key == QLatin1String("start")) {
                if (start || !number(&line.start))
                    return std::nullopt;
                start = true;
            } else if (key == QLatin1String("who")) {
                if (who)
                    return std::nullopt;
                who = true;
                QString name;
                if (m_at < m_end && *m_at == '"') {
                    if (!string(&name))
                        return std::nullopt;
                    // An empty string gives a name that is present but empty, whereas `null` and a
                    // missing key both leave `who` without a value.
                    line.who = std::move(name);
                } else if (!literal("null")) {
                    return std::nullopt;
                }
            } else if (!scalar()) {
                return std::nullopt;
            }
        } while (take(','));
        if (!take('}') || !text || !start)
            return std::nullopt;
        return line;
    }

    // A string of UTF-8 characters and escapes, the stream on its opening quote.
    bool string(QString* out)
    {
        if (m_at == m_end || *m_at != '"')
            return false;
        ++m_at;
        // One buffer serves every string and keeps its capacity between them, so its content holds
        // only until the next call.
        m_units.clear();
        while (true) {
            // A run of plain characters at once (nearly all of a line's text).
            const char* run = m_at;
            while (m_at < m_end && static_cast<unsigned char>(*m_at) >= 0x20 && static_cast<unsigned char>(*m_at) < 0x80
                   && *m_at != '"' && *m_at != '\\')
                ++m_at;
            if (m_at > run) {
                const size_t at = m_units.size();
                m_units.resize(at + size_t(m_at - run));
                for (size_t k = 0; run + k < m_at; ++k)
                    m_units[at + k] = char16_t(static_cast<unsigned char>(run[k]));
            }
            if (m_at == m_end)
                return false;
            // The cursor is now past this byte, so `multibyte` starts at the second byte of the
            // sequence and the escape switch at the character after the backslash.
            const auto c = static_cast<unsigned char>(*m_at++);
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                if (!multibyte(c))
                    return false;
                continue;
            }
            if (c != '\\') {
                m_units.push_back(char16_t(c));
                continue;
            }
            if (m_at == m_end)
                return false;
            switch (*m_at++) {
            case '"': m_units.push_back(u'"'); break;
            case '\\': m_units.push_back(u'\\'); break;
            case '/': m_units.push_back(u'/'); break;
            case 'b': m_units.push_back(u'\b'); break;
            case 'f': m_units.push_back(u'\f'); break;
            case 'n': m_units.push_back(u'\n'); break;
            case 'r': m_units.push_back(u'\r'); break;
            case 't': m_units.push_back(u'\t'); break;
            case 'u': {
                if (m_end - m_at < 4)
                    return false;
                unsigned value = 0;
                const auto [end, error] = std::from_chars(m_at, m_at + 4, value, 16);
                if (error != std::errc() || end != m_at + 4 || value == 0 || (value >= 0xd800 && value <= 0xdfff))
                    return false;
                m_at += 4;
                m_units.push_back(char16_t(value));
                break;
            }
            default: return false;
            }
        }
        // The units are copied into the QString, which frees the buffer for the next string. A
        // null `out` means the string is checked and passed over.
        if (out)
            *out = QString(reinterpret_cast<const QChar*>(m_units.data()), qsizetype(m_units.size()));
        return true;
    }

    // The rest of a UTF-8 sequence whose first byte was `lead`, as UTF-16. Only well-formed sequences of a
    // character that is no noncharacter are taken (the general reader's rules for those are its own).
    bool multibyte(unsigned char lead)
    {
        // `low` and `high` bound the first continuation byte only; later ones may be anything from
        // 0x80 to 0xbf. The raised lower bounds refuse overlong forms, such as E0 80 80 for
        // U+0000.
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        char32_t code = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            more = 1;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            more = 2;
            code = lead & 0x0f;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            more = 3;
            code = lead & 0x07;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf; // nothing beyond U+10FFFF
        } else {
            return false;
        }
        for (int k = 0; k < more; ++k) {
            if (m_at == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_at);
            if (c < (k == 0 ? low : 0x80) || c > (k == 0 ? high : 0xbf))
                return false;
            // Each byte adds six bits: F0 9F 98 80 goes 0, 0x1f, 0x7d8, 0x1f600, which is then
            // stored as the pair D83D DE00.
            code = (code << 6) | (c & 0x3f);
            ++m_at;
        }
        // The mask finds the last two code points of every plane, such as U+FFFE and U+1FFFF.
        if ((code & 0xfffe) == 0xfffe || (code >= 0xfdd0 && code <= 0xfdef))
            return false;
        if (code > 0xffff) {
            m_units.push_back(QChar::highSurrogate(code));
            m_units.push_back(QChar::lowSurrogate(code));
        } else {
            m_units.push_back(char16_t(code));
        }
        return true;
    }

    // A number by the JSON grammar. One without a fraction or an exponent that fits 64 bits is an integer to the
    // general reader, made a double when asked: -0 is then 0.
    bool number(double* out)
    {
        const char* first = m_at;
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        if (!digit())
            return false;
        // Nothing may follow a leading zero as a further digit: `012` stops after the 0, and the
        // caller then fails on the 1.
        if (*m_at == '0')
            ++m_at;
        else
            while (digit())
                ++m_at;
        bool integer = true;
        if (m_at < m_end && *m_at == '.') {
            integer = false;
            ++m_at;
            if (!digit())
                return false;
            while (digit())
                ++m_at;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            integer = false;
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digit())
                return false;
            while (digit())
                ++m_at;
        }
        double value = 0;
        if (integer) {
            int64_t whole = 0;
            // `12` becomes 12.0 here. 9223372036854775808 is one too large for the type, so it
            // falls through and is read as a double below.
            const auto [end, error] = std::from_chars(first, m_at, whole);
            if (error == std::errc() && end == m_at) {
                if (out)
                    *out = double(whole);
                return true;
            }
        }
        // The scan above has fixed where the number ends, so forms such as `inf` never get here. A
        // value outside a double's range, such as 1e999, gives up.
        const auto [end, error] = std::from_chars(first, m_at, value);
        if (error != std::errc() || end != m_at)
            return false;
        if (out)
            *out = value;
        return true;
    }

    // Any value but an array or an object.
    bool scalar()
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '"': return string(nullptr);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        // An array or object also lands here and fails for want of a digit, which leaves nested
        // values to the general reader.
        default: return number(nullptr);
        }
    }

    const char* m_at;
    const char* m_end;
    std::u16string m_units;
};

} // namespace

// Nothing means undecided, not invalid: the bytes may still be a good transcript, so a caller
// needs `general` for the verdict.
std::optional<std::vector<Line>> quick(const QByteArray& bytes)
{
    return Quick(bytes.constData(), bytes.constData() + bytes.size()).lines();
}

// Gives the final verdict: one bad element throws for the whole transcript, and no partial list is
// returned.
std::vector<Line> general(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        unreadable();
    std::vector<Line> lines;
    for (const QJsonValue& value : document.array()) {
        // A value that is no object gives an empty one here, so the lookups are harmless and the
        // `isObject` check below refuses it.
        const QJsonObject object = value.toObject();
        const QJsonValue text = object.value(QLatin1String("text"));
        const QJsonValue start = object.value(QLatin1String("start"));
        if (!value.isObject() || !text.isString() || !start.isDouble())
            unreadable();
        Line line{text.toString(), start.toDouble(), std::nullopt};
        // Missing and null both mean no name; any other type, such as a number, makes the
        // transcript unreadable.
        const QJsonValue who = object.value(QLatin1String("who"));
        if (who.isString())
            line.who = who.toString();
        else if (!who.isUndefined() && !who.isNull())
            unreadable();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<Line> read(const QByteArray& bytes)
{
    if (auto lines = quick(bytes))
        return std::move(*lines);
    return general(bytes);
}

} // namespace TranscriptLines
