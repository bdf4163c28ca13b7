/*
 * Checks the logic behind a player's controls by calling it directly, with no window: clock and
 * speed texts, bar fractions, dragging, the fading of the controls, caption markup and the stored
 * captions switch. Helpers without state are static and get single values or tables of them. The
 * tests of dragging and fading build a PlayerChrome under a ScopedVirtualTime and move its clock
 * by hand, so a wait ends at an exact millisecond and takes no real time. The virtual time is
 * declared before the PlayerChrome, so it outlives it.
 */
#include "recordings/PlayerChrome.h"

#include "platform/UserDefaults.h"
#include "recordings/PlayerSettings.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(PlayerChrome, ClockTexts)
{
    struct Row {
        double seconds;
        const char* text;
    };
    // Seconds are cut, not rounded: 59.9 stays 0:59, and 3599.99 does not tip over into an hour.
    // From 3600 on the minutes take two digits: 3725 is 3600 + 2 * 60 + 5. Negative, NaN and
    // infinite input all give 0:00.
    const Row rows[] = {{0, "0:00"},           {59.9, "0:59"},   {75, "1:15"},
                        {3599.99, "59:59"},    {3600, "1:00:00"}, {3725, "1:02:05"},
                        {-5, "0:00"},          {std::numeric_limits<double>::quiet_NaN(), "0:00"},
                        {std::numeric_limits<double>::infinity(), "0:00"}, {36000, "10:00:00"}};
    for (const Row& row : rows)
        EXPECT_EQ(PlayerChrome::clock(row.seconds), QLatin1String(row.text)) << row.seconds;
}

TEST(PlayerChrome, SpeedLabelsAndTheMenusSpeeds)
{
    struct Row {
        double rate;
        QString text;
    };
    const Row rows[] = {{1, QStringLiteral("1\u00D7")}, {1.25, QStringLiteral("1.25\u00D7")},
                        {1.5, QStringLiteral("1.5\u00D7")}, {2, QStringLiteral("2\u00D7")}};
    for (const Row& row : rows)
        EXPECT_EQ(PlayerChrome::speedLabel(row.rate), row.text) << row.rate;
    EXPECT_EQ(PlayerChrome::speeds(), (QList<double>{1, 1.25, 1.5, 2}));
    const QVariantList menu = PlayerChrome::speedMenu(1.25);
    // An ASSERT, because the lines below index the list up to 3.
    ASSERT_EQ(menu.size(), 4);
    EXPECT_EQ(menu[1].toMap().value("text").toString(), QStringLiteral("1.25\u00D7"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(menu[i].toMap().value("checked").toBool(), i == 1) << "the checkmark beside the current speed";
    // 1.25 is exact in binary, so widening the float adds no stray digits to the label.
    EXPECT_EQ(PlayerChrome::speedLabel(double(1.25f)), QStringLiteral("1.25\u00D7")) << "the model keeps its speed as a float";
}

TEST(PlayerChrome, TheBarsFillAndItsPointer)
{
    // Position over duration, held within 0 to 1: 30 / 120 is 0.25, while 200 / 120 would be 1.67
    // and is cut to 1.
    EXPECT_DOUBLE_EQ(PlayerChrome::progress(30, 120), 0.25);
    EXPECT_DOUBLE_EQ(PlayerChrome::progress(0, 0), 0) << "a movie that is not ready: empty at 0";
    EXPECT_DOUBLE_EQ(PlayerChrome::progress(0.5, 0), 1) << "and full once the position is above 0";
    EXPECT_DOUBLE_EQ(PlayerChrome::progress(200, 120), 1);
    EXPECT_DOUBLE_EQ(PlayerChrome::progress(-3, 120), 0);
    EXPECT_DOUBLE_EQ(PlayerChrome::pointerFraction(50, 200), 0.25);
    EXPECT_DOUBLE_EQ(PlayerChrome::pointerFraction(-20, 200), 0);
    EXPECT_DOUBLE_EQ(PlayerChrome::pointerFraction(260, 200), 1);
    // Dividing by the real width would give 0.4 / 0.5 = 0.8.
    EXPECT_DOUBLE_EQ(PlayerChrome::pointerFraction(0.4, 0.5), 0.4) << "a bar of a point or less takes the position itself";
}

TEST(PlayerChrome, ADragShowsItsPositionAndSeeksOnRelease)
{
    ScopedVirtualTime time;
    PlayerChrome chrome;
    chrome.setDuration(200);
    chrome.setPlaying(true);
    // Attached after setPlaying, so it counts the drag's changes alone: shown at the first
    // scrubAt, hidden at the release. The second scrubAt adds none.
    QSignalSpy shown(&chrome, &PlayerChrome::showControlsChanged);
    // The arguments are the pointer's place and the bar's width: 100 / 400 of 200 s is 50 s.
    // Beyond the end, 500 / 400 stops at 200 s, and the release computes its result from its own
    // place, 300 / 400.
    chrome.scrubAt(100, 400);
    EXPECT_TRUE(chrome.scrubbing());
    EXPECT_DOUBLE_EQ(chrome.scrubSeconds(), 50);
    EXPECT_TRUE(chrome.showControls()) << "the controls stay while dragging";
    chrome.scrubAt(500, 400);
    EXPECT_DOUBLE_EQ(chrome.scrubSeconds(), 200);
    EXPECT_DOUBLE_EQ(chrome.release(300, 400), 150);
    EXPECT_FALSE(chrome.scrubbing());
    EXPECT_FALSE(chrome.showControls()) << "playing with the pointer outside";
    EXPECT_EQ(shown.count(), 2);

    PlayerChrome notReady;
    notReady.scrubAt(100, 400);
    EXPECT_DOUBLE_EQ(notReady.release(100, 400), 0) << "a movie that is not ready seeks to 0";
}

TEST(PlayerChrome, ControlsFadeAfterTheyShowedForTwoSecondsWhilePlaying)
{
    ScopedVirtualTime time;
    PlayerChrome chrome;
    EXPECT_TRUE(chrome.showControls()) << "paused: always";
    chrome.setPlaying(true);
    EXPECT_FALSE(chrome.showControls()) << "playing, the pointer outside";

    chrome.pointerMoved();
    EXPECT_TRUE(chrome.showControls());
    // 2000 + 199 is one short of 2200 ms. Had the movement at 2000 restarted the wait, the
    // controls would still show at 2200.
    time.clock.advance(2000);
    chrome.pointerMoved(); // a movement while they show does not restart the count
    time.clock.advance(199);
    EXPECT_TRUE(chrome.showControls());
    time.clock.advance(1);
    EXPECT_TRUE(chrome.idle());
    EXPECT_FALSE(chrome.showControls()) << "2.2 s after they appeared";

    chrome.pointerMoved();
    EXPECT_TRUE(chrome.showControls()) << "a movement brings them back";
    time.clock.advance(2199);
    EXPECT_TRUE(chrome.showControls());
    time.clock.advance(1);
    EXPECT_FALSE(chrome.showControls()) << "for another 2.2 s";

    chrome.pointerMoved();
    // Pausing has to end the wait that the movement started, or idle would be true after these 10
    // s.
    chrome.setPlaying(false);
    time.clock.advance(10000);
    EXPECT_TRUE(chrome.showControls()) << "paused they stay";
    EXPECT_FALSE(chrome.idle());
    chrome.pointerLeft();
    chrome.setPlaying(true);
    time.clock.advance(10000);
    EXPECT_FALSE(chrome.idle()) << "no wait runs with the pointer outside";
}

TEST(PlayerChrome, APointerThatStaysPutIsNoMovement)
{
    ScopedVirtualTime time;
    PlayerChrome chrome;
    chrome.setPlaying(true);
    chrome.pointerAt(10, 20);
    EXPECT_TRUE(chrome.showControls());
    // 30 steps of 100 ms reach 3000, past the fade at 2200. If a repeated place counted as a
    // movement, the report at 2200 would show the controls again until 4400.
    for (int i = 0; i < 30; ++i) { // the window repeats the place as the picture changes under the pointer
        time.clock.advance(100);
        chrome.pointerAt(10, 20);
    }
    EXPECT_FALSE(chrome.showControls()) << "the controls fade although the place is reported again";
    chrome.pointerAt(11, 20);
    EXPECT_TRUE(chrome.showControls()) << "a real movement brings them back";
    // Leaving must also forget the last place, or the same point would be taken for a repeat.
    chrome.pointerLeft();
    chrome.pointerAt(11, 20);
    EXPECT_TRUE(chrome.hovering()) << "coming back in at the same place is an entry";
}

TEST(PlayerChrome, TheVisibleShareOfACard)
{
    const QRectF viewport(0, 0, 800, 600);
    EXPECT_DOUBLE_EQ(PlayerChrome::visibleFraction(QRectF(0, 100, 800, 450), viewport), 1);
    // The card spans -360 to 90, so 90 of its 450 points are in view. An empty card, as in the
    // last row, gives 0 rather than a division by its zero size.
    EXPECT_DOUBLE_EQ(PlayerChrome::visibleFraction(QRectF(0, -360, 800, 450), viewport), 0.2);
    EXPECT_DOUBLE_EQ(PlayerChrome::visibleFraction(QRectF(0, -400, 800, 450), viewport), 50.0 / 450);
    EXPECT_DOUBLE_EQ(PlayerChrome::visibleFraction(QRectF(0, 700, 800, 450), viewport), 0);
    EXPECT_DOUBLE_EQ(PlayerChrome::visibleFraction(QRectF(0, 0, 0, 0), viewport), 0);
}

TEST(PlayerChrome, CaptionMarkupEscapesOutsideText)
{
    // The flag picks the colour of the name. Name and text are both escaped, so tags inside them
    // are shown as characters and the span stays the one piece of real markup.
    const QString mine = PlayerChrome::captionMarkup(QStringLiteral("You"), true, QStringLiteral("Hello"));
    EXPECT_EQ(mine, QStringLiteral("<span style=\"color:#9cc2ff; font-weight:600\">You</span>&nbsp;&nbsp;Hello"));
    const QString theirs = PlayerChrome::captionMarkup(QStringLiteral("<b>Dana</b>"), false, QStringLiteral("a < b & <img src=x>"));
    EXPECT_TRUE(theirs.startsWith(QStringLiteral("<span style=\"color:#ffb8da")));
    EXPECT_TRUE(theirs.contains(QStringLiteral("&lt;b&gt;Dana&lt;/b&gt;")));
    EXPECT_TRUE(theirs.endsWith(QStringLiteral("a &lt; b &amp; &lt;img src=x&gt;")));
}

TEST(PlayerSettings, CaptionsAreOnByDefaultSharedAndKept)
{
    MemoryUserDefaults defaults;
    PlayerSettings one(&defaults, nullptr);
    PlayerSettings other(&defaults, nullptr);
    EXPECT_TRUE(one.captions()) << "on by default";
    QSignalSpy changed(&one, &PlayerSettings::captionsChanged);
    one.toggleCaptions();
    EXPECT_FALSE(one.captions());
    EXPECT_EQ(defaults.value(QStringLiteral("player.captions")), QVariant(false)) << "kept in the user defaults";
    EXPECT_FALSE(other.captions()) << "a store read by every player";
    // Captions are already off, so setting the same value again emits nothing and the count stays
    // at the toggle's 1.
    one.setCaptions(false);
    EXPECT_EQ(changed.count(), 1);
}
