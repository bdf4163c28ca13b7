// The system speech stream on a system without the analyzer: nothing is supported or resolved, every model is
// unsupported, installing says which locale is not covered, and preparing fails, so callers take Whisper.
#include "base/MivoError.h"
#include "speech/AppleSpeechStream.h"

#include <gtest/gtest.h>

TEST(AppleSpeechStream, ReportsItselfUnavailable)
{
    for (const QLocale& locale : {QLocale(QStringLiteral("en_GB")), QLocale(QStringLiteral("en")), QLocale(QStringLiteral("hi_IN"))}) {
        EXPECT_FALSE(AppleSpeechStream::isAvailable());
        EXPECT_FALSE(AppleSpeechStream::supports(locale));
        EXPECT_EQ(AppleSpeechStream::resolve(locale), std::nullopt);
        EXPECT_EQ(AppleSpeechStream::assetStatus(locale), SpeechAssets::unsupported);
        EXPECT_THROW(AppleSpeechStream::prepare(locale), MivoError);
    }
    bool progressed = false;
    try {
        AppleSpeechStream::install(QLocale(QStringLiteral("en_GB")), [&](double) { progressed = true; });
        FAIL() << "installed a model that does not exist";
    } catch (const MivoError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Apple's speech model doesn't cover en_GB."));
    }
    EXPECT_FALSE(progressed);
}
