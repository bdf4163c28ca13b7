// The flight of a picture into the notch and out of it, on virtual time: the frames at their keys (the squeeze in
// place, the corners, the shadow, the fade), the end radius, the completions and what an older flight may not do.
#include "island/NotchFlight.h"

#include <gtest/gtest.h>

namespace {
// Checks the flight in two ways: static functions are asked for the frame at a given second, with
// no flight object or clock involved, and a live flight runs on virtual time to show when its
// callbacks and hide signals come. Both use these rectangles, a large one low on the screen and a
// small one above it to the right. A live flight gets its picture through place before it is sent
// off, and a later place takes over from the flight still under way.
const QRectF from(100, 500, 400, 300);      // centre (300, 650)
const QRectF target(736, 4, 40, 30);        // centre (756, 19)
}

TEST(NotchFlight, FlyingInKeepsItsPlaceThenTravelsShrinksAndFades)
{
    struct Case {
        const char* name;
        double t;
        QPointF centre;
        QSizeF size;
        double radius, opacity, shadow;
    };
    const double r1 = NotchFlight::endRadius(target.size());
    // An empty size skips the geometry and a negative radius or shadow skips that value. The
    // squeeze is to 0.95 (400 to 380, 300 to 285) in 0.2 s, and the travel takes the other 0.58 s.
    // At 0.5 s the radius is 0.3 / 0.58 = 0.517 of the way from 12 to 5.4, which is about 8.59.
    const Case cases[] = {
        {"the start", 0, {300, 650}, {400, 300}, 8, 1, 0},
        {"squeezed in place at 0.2 s", 0.2, {300, 650}, {380, 285}, 12, 1, 0.28},
        {"on the way, the shadow still up", 0.5, {}, {}, 12 + (r1 - 12) * (0.3 / 0.58), 1, 0.28},
        {"fading at 0.745 s", 0.745, {}, {}, -1, 0.5, -1},
        {"in the notch at 0.78 s", 0.78, {756, 19}, {40, 30}, r1, 0, 0},
        {"past the end stays at the end", 2, {756, 19}, {40, 30}, r1, 0, 0},
    };
    for (const Case& c : cases) {
        const FlightFrame f = NotchFlight::flyInAt(c.t, from, 8, target);
        if (!c.size.isEmpty()) {
            EXPECT_NEAR(f.rect.center().x(), c.centre.x(), 1e-6) << c.name;
            EXPECT_NEAR(f.rect.center().y(), c.centre.y(), 1e-6) << c.name;
            EXPECT_NEAR(f.rect.width(), c.size.width(), 1e-6) << c.name;
            EXPECT_NEAR(f.rect.height(), c.size.height(), 1e-6) << c.name;
        }
        if (c.radius >= 0)
            EXPECT_NEAR(f.radius, c.radius, 1e-6) << c.name;
        EXPECT_NEAR(f.opacity, c.opacity, 1e-6) << c.name;
        if (c.shadow >= 0)
            EXPECT_NEAR(f.shadowOpacity, c.shadow, 1e-6) << c.name;
    }
    // The way leans towards the notch and comes in from below it: above the start, right of it, under the notch.
    const FlightFrame mid = NotchFlight::flyInAt(0.49, from, 8, target);
    // 0.49 s is 0.2 + 0.58 / 2, the middle of the travel, so the centre's height and the width
    // must lie strictly between their values at the two ends.
    EXPECT_LT(mid.rect.center().y(), 650);
    EXPECT_GT(mid.rect.center().x(), 300);
    EXPECT_GT(mid.rect.center().y(), 19);
    EXPECT_LT(mid.rect.width(), 380);
    EXPECT_GT(mid.rect.width(), 40);
}

TEST(NotchFlight, EndRadiusAndFlyingOutAndFading)
{
    // 5.4 is 0.18 of the 30-point side. The same share of 10 would be 1.8, but 3 is expected, so
    // small targets keep some rounding.
    EXPECT_NEAR(NotchFlight::endRadius({40, 30}), 5.4, 1e-9);
    EXPECT_NEAR(NotchFlight::endRadius({10, 10}), 3, 1e-9);

    const FlightFrame start{target, 5.4, 1, 0};
    const FlightFrame landed = NotchFlight::flyOutAt(0.55, 0.55, start, from);
    EXPECT_EQ(landed.rect, from);
    EXPECT_EQ(landed.radius, 0) << "it lands with square corners";
    EXPECT_EQ(landed.shadowOpacity, 0);
    EXPECT_NEAR(NotchFlight::flyOutAt(0.3, 0.55, start, from).shadowOpacity, 0.22, 1e-9);
    EXPECT_EQ(NotchFlight::flyOutAt(0, 0.55, start, from).rect, target);

    EXPECT_EQ(NotchFlight::fadeAt(0, 0.16, 0.6), 0.6) << "a fade starts from what shows, not from 1";
    EXPECT_EQ(NotchFlight::fadeAt(0.16, 0.16, 0.6), 0);
    EXPECT_GT(NotchFlight::fadeAt(0.08, 0.16, 1), 0);
    EXPECT_LT(NotchFlight::fadeAt(0.08, 0.16, 1), 0.5) << "easing out: most of it goes early";
}

TEST(NotchFlight, CompletionsRunOnceAndNeverForAnOlderFlight)
{
    ScopedVirtualTime time;
    NotchFlight flight;
    int arrived = 0, hides = 0, landed = 0;
    QObject::connect(&flight, &NotchFlight::hideWanted, [&] { ++hides; });
    flight.place(QImage(4, 3, QImage::Format_ARGB32), from, 8);
    // The early arrival is due at 720 ms and the end of the flight at 780 ms, so the caller hears
    // of it 60 ms before the picture is to be hidden.
    flight.flyIn(target, NotchFlight::arriveEarly, [&] { ++arrived; });
    time.clock.advance(719);
    EXPECT_EQ(arrived, 0);
    time.clock.advance(1);
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(hides, 0);
    time.clock.advance(60);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(flight.rect(), target);
    EXPECT_EQ(flight.opacity(), 0);

    flight.place(QImage(4, 3, QImage::Format_ARGB32), from, 8);
    flight.flyIn(target, NotchFlight::arriveEarly, [&] { ++arrived; });
    time.clock.advance(300);
    // The old flight had 420 ms to its arrival and 480 ms to its end. The 1000 ms that follow
    // cover both, and neither may still be reported.
    flight.place(QImage(4, 3, QImage::Format_ARGB32), from, 8);
    time.clock.advance(1000);
    EXPECT_EQ(arrived, 1) << "a new placement mutes the older flight";
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(flight.rect(), from);

    // Flies from where the picture now stands, so the rectangle named target is simply the landing
    // place here.
    flight.flyOut(target, 0.55, [&] { ++landed; });
    time.clock.advance(550);
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(flight.rect(), target);
    EXPECT_EQ(flight.radius(), 0);
    EXPECT_EQ(hides, 1) << "flying out leaves the picture shown";
    // Unlike the flight out, a fade ends by asking for the picture to be hidden.
    flight.fadeAway(0.16);
    time.clock.advance(160);
    EXPECT_EQ(hides, 2);
    EXPECT_EQ(flight.opacity(), 0);
}
