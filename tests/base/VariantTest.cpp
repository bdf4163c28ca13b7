#include "base/AppVariant.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#ifndef MIVO_TEST_EXPECT_OWNER
#define MIVO_TEST_EXPECT_OWNER 0
#endif

TEST(AppVariant, IdentifierRule)
{
    struct Case { const char* id; bool owner; const char* name; };
    for (const Case& c : {Case{"example.mivo.mac.owner", true, "Mivo Owner"}, Case{"example.mivo.mac", false, "Mivo"},
                          Case{"example.mivo.mac.owner2", false, "Mivo"}, Case{"", false, "Mivo"}}) {
        const bool owner = AppVariant::isOwnerIdentifier(QString::fromLatin1(c.id));
        EXPECT_EQ(owner, c.owner) << c.id;
        EXPECT_EQ(AppVariant::nameFor(owner), QString::fromLatin1(c.name)) << c.id;
    }
}

TEST(AppVariant, ThisBuildNamesItsLogAfterItself)
{
    EXPECT_EQ(AppVariant::isOwner(), bool(MIVO_TEST_EXPECT_OWNER));
    const QString expected = MIVO_TEST_EXPECT_OWNER ? QStringLiteral("Mivo Owner") : QStringLiteral("Mivo");
    EXPECT_EQ(AppVariant::name(), expected);
    EXPECT_TRUE(Log::filePath().endsWith(QLatin1Char('/') + expected + QLatin1Char('/') + expected + QStringLiteral(".log")))
        << Log::filePath().toStdString();
}
