// Outside text keeps its direction to itself: direction controls are dropped, and right-to-left text shown inside
// other words is isolated.
#include "base/OutsideText.h"

#include <gtest/gtest.h>

TEST(OutsideText, DirectionControlsAreDroppedAndRightToLeftTextIsIsolated)
{
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    struct Case {
        QString in;
        QString stored;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Invoice \u202Efdp.exe\u202C review"), QStringLiteral("Invoice fdp.exe review"),
         QStringLiteral("Invoice fdp.exe review")},
        {QStringLiteral("Q3 \u202Aplan\u202C \u202B\u202D\u2066x\u2067\u2068\u2069"), QStringLiteral("Q3 plan x"),
         QStringLiteral("Q3 plan x")},
        {QStringLiteral("Weekly sync"), QStringLiteral("Weekly sync"), QStringLiteral("Weekly sync")},
        // A Hebrew title is kept, in an isolate when shown; an override inside it goes all the same.
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD 3"), QStringLiteral("\u05E9\u05DC\u05D5\u05DD 3"),
         fsi + QStringLiteral("\u05E9\u05DC\u05D5\u05DD 3") + pdi},
        {QStringLiteral("\u202E\u0645\u0631\u062D\u0628\u0627"), QStringLiteral("\u0645\u0631\u062D\u0628\u0627"),
         fsi + QStringLiteral("\u0645\u0631\u062D\u0628\u0627") + pdi},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutsideText::withoutOverrides(c.in), c.stored) << c.in.toStdString();
        EXPECT_EQ(OutsideText::isolated(c.in), c.shown) << c.in.toStdString();
    }
}
