#include "base/TimeSource.h"
#include "ui/TipCenter.h"

#include <gtest/gtest.h>

namespace {

class FakePanel final : public TipPanel {
public:
    explicit FakePanel(int* presented, int* removed, QRectF* frame)
        : m_presented(presented)
        , m_removed(removed)
        , m_frame(frame)
    {
    }
    void present(const QRectF& frame, TipState*, QQuickItem*) override
    {
        ++*m_presented;
        *m_frame = frame;
    }
    void orderOut() override { ++*m_removed; }

private:
    int* m_presented;
    int* m_removed;
    QRectF* m_frame;
};

// An anchor on a 1440 × 900 screen with a 25-point menu bar, under the pointer.
class FakeAnchor final : public TipAnchor {
public:
    TipGeometry geometry() const override
    {
        TipGeometry g;
        g.reachable = reachable;
        g.anchor = rect;
        g.screen = QRectF(0, 0, 1440, 900);
        g.visible = QRectF(0, 25, 1440, 875);
        return g;
    }
    bool reachable = true;
    QRectF rect{400, 300, 28, 28};
};

class TipCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        center = TipCenter::shared();
        center->dismissAll();
        time.clock.advance(5000); // leave any warm period and finish fades of earlier tests
        center->setPanelForTesting(std::make_unique<FakePanel>(&presented, &removed, &frame));
        a.setText(QStringLiteral("Close"));
        b.setText(QStringLiteral("Settings"));
    }
    void TearDown() override
    {
        center->dismissAll();
        time.clock.advance(5000);
    }
    ScopedVirtualTime time;
    TipCenter* center = nullptr;
    int presented = 0;
    int removed = 0;
    QRectF frame;
    FakeAnchor a;
    FakeAnchor b;
};

} // namespace

TEST_F(TipCenterTest, ColdHoverShowsAfterHalfASecondOnly)
{
    center->entered(&a);
    time.clock.advance(400);
    center->exited(&a);
    time.clock.advance(1000);
    EXPECT_EQ(presented, 0);
    EXPECT_FALSE(center->state()->shown());

    time.clock.advance(5000);
    center->entered(&a);
    time.clock.advance(499);
    EXPECT_FALSE(center->state()->shown());
    time.clock.advance(1);
    EXPECT_TRUE(center->state()->shown());
    EXPECT_EQ(center->state()->text(), QStringLiteral("Close"));
    EXPECT_EQ(presented, 1);
}

TEST_F(TipCenterTest, WarmPeriodShortensTheDelayForSixHundredMilliseconds)
{
    center->entered(&a);
    time.clock.advance(500);
    center->exited(&a);
    time.clock.advance(100);
    center->entered(&b);
    time.clock.advance(60);
    EXPECT_TRUE(center->state()->shown());
    EXPECT_EQ(center->state()->text(), QStringLiteral("Settings"));

    center->exited(&b);
    time.clock.advance(700);
    EXPECT_EQ(removed, 2); // ordered out 0.12 s after each fade began
    center->entered(&a);
    time.clock.advance(60);
    EXPECT_FALSE(center->state()->shown());
    time.clock.advance(440);
    EXPECT_TRUE(center->state()->shown());
}

TEST_F(TipCenterTest, EnteringAnotherAnchorWhileShownSwitchesWithoutHiding)
{
    center->entered(&a);
    time.clock.advance(500);
    center->entered(&b); // the enter of the neighbour arrives before the exit of the first
    center->exited(&a);  // not current any more: ignored
    EXPECT_TRUE(center->state()->shown());
    time.clock.advance(60);
    EXPECT_EQ(center->state()->text(), QStringLiteral("Settings"));
    EXPECT_EQ(removed, 0);
}

TEST_F(TipCenterTest, ClickKeyEmptyTextAndRemovalEndTheTip)
{
    center->entered(&a);
    time.clock.advance(500);
    center->dismissAll();
    EXPECT_FALSE(center->state()->shown());
    time.clock.advance(120);
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(center->pending());

    // A pending tip is dropped by a click too, and does not come back by itself.
    center->entered(&a);
    center->dismissAll();
    time.clock.advance(2000);
    EXPECT_FALSE(center->state()->shown());

    center->entered(&a);
    time.clock.advance(500);
    a.setText(QStringLiteral("Close the window"));
    EXPECT_EQ(center->state()->text(), QStringLiteral("Close the window")); // measured and placed again at once
    a.setText(QString());
    EXPECT_FALSE(center->state()->shown());

    // An empty text never starts a tip; an unreachable anchor shows none.
    center->entered(&a);
    EXPECT_FALSE(center->pending());
    b.reachable = false;
    center->entered(&b);
    time.clock.advance(500);
    EXPECT_FALSE(center->state()->shown());

    // An anchor destroyed while its tip is pending ends it.
    {
        FakeAnchor gone;
        gone.setText(QStringLiteral("Gone"));
        center->entered(&gone);
    }
    EXPECT_EQ(center->current(), nullptr);
    time.clock.advance(500);
    EXPECT_FALSE(center->state()->shown());
}

TEST(TipPlacement, BelowAboveAndClampedToTheScreen)
{
    const QRectF screen(0, 0, 1440, 900);
    const QRectF visible(0, 25, 1440, 875);
    const QSizeF bubble(100, 26);
    // Room below: the bubble's top edge 4 under the anchor.
    auto p = TipCenter::place(QRectF(400, 300, 28, 28), bubble, screen, visible);
    EXPECT_TRUE(p.below);
    EXPECT_DOUBLE_EQ(p.panel.top() + 10, 328 + 4);
    EXPECT_DOUBLE_EQ(p.panel.width(), 120);
    EXPECT_DOUBLE_EQ(p.panel.center().x(), 414);
    // Within 10 of the bottom of the visible frame: above, bubble bottom 4 over the anchor.
    p = TipCenter::place(QRectF(400, 840, 28, 28), bubble, screen, visible);
    EXPECT_FALSE(p.below);
    EXPECT_DOUBLE_EQ(p.panel.bottom() - 10, 840 - 4);
    // Near the top of the screen: always below, even without room.
    p = TipCenter::place(QRectF(400, 30, 28, 880), bubble, screen, visible);
    EXPECT_TRUE(p.below);
    // At the edges the panel stays 4 inside the screen frame.
    EXPECT_DOUBLE_EQ(TipCenter::place(QRectF(0, 300, 10, 10), bubble, screen, visible).panel.left(), 4);
    EXPECT_DOUBLE_EQ(TipCenter::place(QRectF(1430, 300, 10, 10), bubble, screen, visible).panel.right(), 1436);
}

TEST(TipBubble, SizeFromFontMetrics)
{
    const QSizeF word = TipState::bubbleSizeFor(QStringLiteral("Undo"), QString());
    EXPECT_GE(word.height(), 26);
    const QSizeF withChip = TipState::bubbleSizeFor(QStringLiteral("Undo"), QStringLiteral("\u2318Z"));
    EXPECT_GT(withChip.width(), word.width() + 16);
    EXPECT_EQ(TipState::bubbleSizeFor(QStringLiteral("Undo"), QString()), word); // empty shortcut adds nothing
    const QString longText = QStringLiteral("Lay the board over the whole screen and draw on whatever is there");
    const QSizeF two = TipState::bubbleSizeFor(longText, QString());
    EXPECT_DOUBLE_EQ(two.width(), 256); // a box of 240 plus 16
    EXPECT_GT(two.height(), word.height());
    const QSizeF three = TipState::bubbleSizeFor(longText + longText + longText, QString());
    EXPECT_EQ(three, two); // never room for a third line
}
