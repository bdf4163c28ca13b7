#include "base/MivoError.h"
#include "search/TranscriptLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <array>
#include <gtest/gtest.h>

namespace {

// What the general reader makes of the bytes, or nothing when it refuses them.
std::optional<std::vector<TranscriptLines::Line>> generalOf(const QByteArray& bytes)
{
    try {
        return TranscriptLines::general(bytes);
    } catch (const MivoError&) {
        return std::nullopt;
    }
}

} // namespace

// The quick reader takes the usual files and gives what the general reader gives; everything else it leaves to
// the general reader, so a file it cannot read the same way, or a damaged one, reads (or fails) as it always did.
TEST(TranscriptLines, TheQuickReaderGivesTheGeneralReadersLinesOrLeavesTheFileToIt)
{
    const struct {
        const char* name;
        QByteArray json;
        bool quick; // read by the quick reader
    } cases[] = {
        {"usual", R"([{"text":"Hello there","start":1.5,"who":"Ada","speaker":"them"},{"text":"b","start":2}])", true},
        {"white space", " [ { \"text\" : \"a\" ,\r\n\t\"start\" : 0 } ] \n", true},
        {"empty", "[]", true},
        {"empty with space", " [ ] ", true},
        {"escapes", R"([{"text":"a\"b\\c\/d\b\f\n\r\t\u00e9\u20AC","start":1}])", true},
        {"an escaped key", R"([{"te\u0078t":"a","start":1}])", true},
        {"numbers", R"([{"text":"a","start":-0},{"text":"b","start":1e3},{"text":"c","start":-1.25E-2},)"
                    R"({"text":"d","start":12345678901234567890},{"text":"e","start":9007199254740993},)"
                    R"({"text":"f","start":0.1},{"text":"g","start":1E+2}])", true},
        {"who null or absent", R"([{"text":"a","start":1,"who":null},{"start":2,"text":"b"}])", true},
        {"other plain values", R"([{"text":"a","start":1,"c":0.9,"f":true,"g":false,"h":null,"i":"x"}])", true},
        {"text beyond ASCII", "[{\"text\":\"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbd\",\"start\":1,"
                              "\"who\":\"\xc3\x85\"}]", true},
        {"a noncharacter", "[{\"text\":\"a\xef\xb7\x90\",\"start\":1}]", false},
        {"a noncharacter at a plane's end", "[{\"text\":\"a\xef\xbf\xbf\",\"start\":1}]", false},
        {"an overlong sequence", "[{\"text\":\"a\xc0\xaf\",\"start\":1}]", false},
        {"an overlong three bytes", "[{\"text\":\"a\xe0\x80\xaf\",\"start\":1}]", false},
        {"a surrogate in UTF-8", "[{\"text\":\"a\xed\xa0\x80\",\"start\":1}]", false},
        {"beyond U+10FFFF", "[{\"text\":\"a\xf4\x90\x80\x80\",\"start\":1}]", false},
        {"a sequence cut short", "[{\"text\":\"a\xe2\x82\",\"start\":1}]", false},
        {"a lone continuation byte", "[{\"text\":\"a\x80\",\"start\":1}]", false},
        {"an escaped surrogate pair", R"([{"text":"\ud83d\ude00","start":1}])", false},
        {"an escaped U+0000", R"([{"text":"a\u0000b","start":1}])", false},
        {"a nested value", R"([{"text":"a","start":1,"words":[1,{"x":2}]}])", false},
        {"a repeated key", R"([{"text":"a","text":"b","start":1}])", false},
        {"a trailing comma", R"([{"text":"a","start":1},])", false},
        {"a leading zero", R"([{"text":"a","start":01}])", false},
        {"a bare point", R"([{"text":"a","start":1.}])", false},
        {"out of range", R"([{"text":"a","start":1e400}])", false},
        {"an object", R"({"text":"a","start":1})", false},
        {"a number for a line", "[1]", false},
        {"no start", R"([{"text":"a"}])", false},
        {"a start as text", R"([{"text":"a","start":"1"}])", false},
        {"who a number", R"([{"text":"a","start":1,"who":5}])", false},
        {"garbage after", "[] x", false},
        {"a raw tab in a string", "[{\"text\":\"a\tb\",\"start\":1}]", false},
        {"cut short", R"([{"text":"a","start":1)", false},
        {"an unknown escape", R"([{"text":"a\qb","start":1}])", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        const auto quick = TranscriptLines::quick(c.json);
        const auto general = generalOf(c.json);
        EXPECT_EQ(quick.has_value(), c.quick) << c.name;
        if (quick) {
            ASSERT_TRUE(general) << c.name;
            EXPECT_EQ(*quick, *general) << c.name;
        }
        std::optional<std::vector<TranscriptLines::Line>> read;
        try {
            read = TranscriptLines::read(c.json);
        } catch (const MivoError&) {
        }
        EXPECT_EQ(read, general) << c.name;
    }
    // -0 is an integer to the general reader: a start of +0, as the quick reader gives it.
    EXPECT_FALSE(std::signbit(TranscriptLines::quick(R"([{"text":"a","start":-0}])")->front().start));
}

// Files as the app writes them (compact or indented, any text with quotes, controls, backslashes and characters
// of every width, any start) read the same both ways.
TEST(TranscriptLines, WrittenFilesReadTheSameBothWays)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 40; ++round) {
        QJsonArray talk;
        const int count = int(random.bounded(30));
        for (int i = 0; i < count; ++i) {
            QString text;
            const int length = int(random.bounded(80));
            // Every ASCII character but U+0000, letters with marks, other scripts and characters beyond 16 bits.
            for (int k = 0; k < length; ++k) {
                switch (random.bounded(4)) {
                case 0: text += QChar(char16_t(0x80 + random.bounded(0xd800 - 0x80))); break;
                case 1: text += QString::fromUcs4(std::array<char32_t, 1>{char32_t(0x10000 + random.bounded(0xfff0))}.data(), 1); break;
                default: text += QChar(char16_t(1 + random.bounded(127))); break;
                }
            }
            QJsonObject line{{QStringLiteral("text"), text}};
            line.insert(QStringLiteral("start"), random.bounded(3) == 0 ? QJsonValue(qint64(random.bounded(100000)))
                                                                       : QJsonValue(random.generateDouble() * 1e4));
            if (random.bounded(2))
                line.insert(QStringLiteral("who"), random.bounded(3) ? QJsonValue(QStringLiteral("Ada")) : QJsonValue());
            line.insert(QStringLiteral("speaker"), QStringLiteral("them"));
            talk.append(line);
        }
        for (const auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
            const QByteArray json = QJsonDocument(talk).toJson(format);
            const auto quick = TranscriptLines::quick(json);
            ASSERT_TRUE(quick) << json.constData();
            EXPECT_EQ(*quick, TranscriptLines::general(json)) << json.constData();
        }
    }
}
