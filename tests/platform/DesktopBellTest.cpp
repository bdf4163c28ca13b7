// The desktop's alert sound through libcanberra, against the session's sound server and without one.
#include "capture/SoundFixture.h"
#include "platform/DesktopBell.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

int unavailableLines(const LogCapture& log)
{
    int n = 0;
    for (const QString& line : log.messages())
        n += line.contains(QStringLiteral("the alert sound cannot be played")) ? 1 : 0;
    return n;
}

} // namespace

TEST(DesktopBellTest, RingsThroughTheSessionsSoundServer)
{
    if (const QString why = SoundFixture::pulseMissing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    LogCapture log;
    CanberraBell bell;
    EXPECT_EQ(bell.waitForOutcome(0), CanberraBell::Outcome::none);
    // Twice: the second ring reuses the connection the first one opened.
    for (int i = 0; i < 2; ++i) {
        bell.ring();
        EXPECT_EQ(bell.waitForOutcome(30000), CanberraBell::Outcome::played) << "ring " << i;
    }
    EXPECT_EQ(unavailableLines(log), 0);
}

TEST(DesktopBellTest, WithoutASoundServerItStaysSilentAndSaysSoOnce)
{
    // The sound-server backend only, pointed at a socket nobody listens on.
    ScopedEnv driver("CANBERRA_DRIVER", "pulse");
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/mivo-bell-test/native");
    LogCapture log;
    {
        CanberraBell bell;
        for (int i = 0; i < 3; ++i) {
            bell.ring();
            EXPECT_EQ(bell.waitForOutcome(30000), CanberraBell::Outcome::unavailable) << "ring " << i;
        }
    } // and it stops without waiting on anything
    EXPECT_EQ(unavailableLines(log), 1);
}

TEST(DesktopBellTest, StopsAtOnceWithRingsStillAsked)
{
    auto bell = std::make_unique<CanberraBell>();
    for (int i = 0; i < 5; ++i)
        bell->ring();
    bell.reset(); // joins its thread: never left behind, never a crash
    SUCCEED();
}
