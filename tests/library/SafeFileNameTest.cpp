#include "library/SafeFileName.h"

#include <gtest/gtest.h>

TEST(SafeFileName, MakesOneSafeComponentOfAnyTitle)
{
    const struct {
        QString title;
        QString extension;
        QString expected;
    } cases[] = {
        {QStringLiteral("Q3 / plan: v2"), {}, QStringLiteral("Q3 - plan- v2")},
        {QStringLiteral("  \n "), {}, QStringLiteral("Mivo")},
        {QStringLiteral(" / "), {}, QStringLiteral("-")},
        {QStringLiteral(".."), QStringLiteral(".txt"), QStringLiteral("Mivo.txt")},
        {QStringLiteral("."), {}, QStringLiteral("Mivo")},
        {QStringLiteral("a\tb\nc"), {}, QStringLiteral("a-b-c")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("here"), {}, QStringLiteral("nul-here")},
        {QStringLiteral("Weekly sync"), QStringLiteral(".txt"), QStringLiteral("Weekly sync.txt")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName::make(c.title, c.extension), c.expected) << c.title.toStdString();
}

TEST(SafeFileName, KeepsInnerDotsAndTurnsEveryControlCharacterIntoADash)
{
    struct Case { const char* in; const char* out; };
    for (const Case& c : {Case{"Q3: plan/notes", "Q3- plan-notes"}, Case{"   ", "Mivo"}, Case{"", "Mivo"},
                          Case{" Budget.xlsx \n", "Budget.xlsx"}, Case{".", "Mivo"}, Case{"..", "Mivo"},
                          Case{"a..b", "a..b"}, Case{"/", "-"}, Case{"Plan\x01\x1f\x7f\tA", "Plan----A"},
                          Case{"\n\r", "Mivo"}}) {
        EXPECT_EQ(SafeFileName::make(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(SafeFileName, LongNamesFitIn255BytesWithoutSplittingACharacter)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, a surrogate pair
    QString title;
    for (int i = 0; i < 100; ++i)
        title += emoji;
    const QString name = SafeFileName::make(title, QStringLiteral(".txt"));
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".txt")));
    EXPECT_EQ((name.toUtf8().size() - 4) % 4, 0);
    EXPECT_FALSE(name.at(name.size() - 5).isHighSurrogate());
    EXPECT_EQ(SafeFileName::make(QString(300, QLatin1Char('a'))).toUtf8().size(), 255);
}

TEST(SafeFileName, WithoutExtensionDropsOnlyTheLastExtensionOfTheLastPart)
{
    struct Case { const char* in; const char* out; };
    for (const Case& c : {Case{"deck.final.pdf", "deck.final"}, Case{"notes", "notes"}, Case{".profile", ".profile"},
                          Case{"notes/.draft", "notes/.draft"}, Case{"v1.2/plan", "v1.2/plan"},
                          Case{"Media/clip.mov", "Media/clip"}, Case{"trailing.", "trailing"}, Case{"", ""}}) {
        EXPECT_EQ(SafeFileName::withoutExtension(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}
