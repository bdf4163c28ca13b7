#include "ui/AvatarRules.h"
#include "ui/ControlRules.h"
#include "ui/PageColumn.h"
#include "ui/RemotePicture.h"
#include "ui/SpringCurve.h"
#include "ui/Theme.h"

#include <QImageReader>
#include <QQuickImageResponse>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>
#include <numbers>

using ThemeTokens::Hue;

TEST(AvatarRules, SeedPicksOneOfEightHuesCaseBlind)
{
    EXPECT_EQ(AvatarRules::hashOf(QStringLiteral("abc")), 6597);
    EXPECT_EQ(AvatarRules::hueFor(QStringLiteral("abc")), Hue::Teal);
    EXPECT_EQ(AvatarRules::hueFor(QStringLiteral("ABC")), Hue::Teal);
    EXPECT_EQ(AvatarRules::hueFor(QString()), Hue::Blue);
    EXPECT_EQ(AvatarRules::hueFor(QStringLiteral("a")), Hue::Violet);
    EXPECT_EQ(AvatarRules::hueFor(QStringLiteral("b")), Hue::Pink);
    EXPECT_EQ(AvatarRules::paletteHue(7), Hue::Amber);
    EXPECT_EQ(AvatarRules::colorFor(QStringLiteral("Ana@Example.com")), AvatarRules::colorFor(QStringLiteral("ana@example.com")));
    // Code points, not UTF-16 units: a character outside the basic plane counts once.
    EXPECT_EQ(AvatarRules::hashOf(QString::fromUcs4(U"\U0001F600")), 0x1F600 % 9973);
    // Full lower-casing: the capital I with a dot lower-cases to two scalars.
    EXPECT_EQ(AvatarRules::hashOf(QString::fromUcs4(U"\u0130")), (0x69 * 31 + 0x307) % 9973);
}

TEST(AvatarRules, InitialsFromLabelOrSeed)
{
    struct Case {
        const char* seed;
        const char* label;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "?"},
        {"x@example.com", "north", "N"},
        {"x@example.com", "north-east wind", "NE"},
        {"x@example.com", "red green blue", "RG"},
        {"x@example.com", "team lead", "TL"},
        {"team.lead@example.com", "", "TL"},
        {"ops@example.com", "a@b.com", "O"},       // a label with "@" is ignored
        {"ops@example.com", "   ", "O"},           // a label of separators only is ignored
        {"ops+news@example.com", "", "ON"},
        {"plain name", "", "P"},                   // no "@": the whole seed; the space is no separator here
        {"@@ops@x", "", "O"},                      // the first non-empty piece
        {"x@y", "tab\tname", "T"},                 // a tab is not a word separator
        {"x@y", "\u00DFen bar", "SSB"},            // full upper-casing may give more characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvatarRules::initials(QString::fromUtf8(c.seed), QString::fromUtf8(c.label)),
                  QString::fromUtf8(c.expected))
            << c.seed << " / " << c.label;
    EXPECT_DOUBLE_EQ(AvatarRules::initialsPointSize(QStringLiteral("O"), 40), 40 * 0.44);
    EXPECT_DOUBLE_EQ(AvatarRules::initialsPointSize(QStringLiteral("ON"), 40), 40 * 0.34);
    EXPECT_DOUBLE_EQ(AvatarRules::initialsPointSize(QStringLiteral("?"), 30), 30 * 0.44);
}

TEST(PageColumn, WidthAndInsetInPane)
{
    struct Case {
        double pane, scroller, offered, x, width;
    };
    const Case cases[] = {
        {1200, 0, 1200, 150, 900},   // centred by an explicit inset
        {1200, 15, 1200, 142.5, 900}, // legacy scroll bar taken off the pane first
        {700, 0, 700, 0, 700},       // narrower than the column: no inset
        {0, 0, 1200, 150, 900},      // not measured yet: centred in the offered width
        {0, 0, 500, 0, 500},
    };
    for (const Case& c : cases) {
        const auto f = PageColumn::layout(c.pane, c.scroller, c.offered);
        EXPECT_DOUBLE_EQ(f.x, c.x) << c.pane << "/" << c.scroller;
        EXPECT_DOUBLE_EQ(f.width, c.width) << c.pane << "/" << c.scroller;
    }
}

TEST(ControlRules, PlatformGlyphMatchesExactNamesOnly)
{
    EXPECT_EQ(ControlRules::platformGlyph(QStringLiteral("Google Meet")).symbol, QStringLiteral("video.fill"));
    EXPECT_EQ(ControlRules::platformGlyph(QStringLiteral("Zoom")).color.light, 0x2D8CFFu);
    EXPECT_EQ(ControlRules::platformGlyph(QStringLiteral("Teams")).symbol, QStringLiteral("person.2.fill"));
    const auto inPerson = ControlRules::platformGlyph(QStringLiteral("In person"));
    EXPECT_EQ(inPerson.symbol, QStringLiteral("mappin"));
    EXPECT_EQ(inPerson.color.dark, 0xFB923Cu);
    EXPECT_FALSE(inPerson.color.isFixed());
    EXPECT_TRUE(ControlRules::platformGlyph(QStringLiteral("Zoom")).color.isFixed());
    for (const char* other : {"Microsoft Teams", "zoom", "google meet", ""}) {
        const auto g = ControlRules::platformGlyph(QString::fromUtf8(other));
        EXPECT_EQ(g.symbol, QStringLiteral("video")) << other;
        EXPECT_EQ(g.color.light, 0x64748Bu);
        EXPECT_EQ(g.color.dark, 0x94A3B8u);
    }
}

TEST(ControlRules, IconButtonIsAnnouncedUpToTheFirstMiddleDot)
{
    EXPECT_EQ(ControlRules::iconButtonAccessibilityLabel(
                  QStringLiteral("Add a picture \u00B7 or drop one on the board, or paste (\u2318V)")),
              QStringLiteral("Add a picture"));
    EXPECT_EQ(ControlRules::iconButtonAccessibilityLabel(QStringLiteral("Close")), QStringLiteral("Close"));
    EXPECT_EQ(ControlRules::iconButtonAccessibilityLabel(QStringLiteral("a\u00B7b")), QStringLiteral("a\u00B7b"));
}

TEST(SpringCurve, ResponseIsTheUndampedPeriodAndDampingTheFraction)
{
    const ThemeTokens::Spring quick = ThemeTokens::springQuick;
    EXPECT_DOUBLE_EQ(SpringCurve::value(quick, 0), 0.0);
    // Underdamped: it overshoots, and successive crossings of the target are half a damped period apart.
    const double omega = 2 * std::numbers::pi / quick.response;
    const double damped = omega * std::sqrt(1 - quick.dampingFraction * quick.dampingFraction);
    std::vector<double> crossings;
    double previous = SpringCurve::value(quick, 0) - 1;
    double peak = 0;
    for (double t = 0.0001; t < 1.0; t += 0.0001) {
        const double v = SpringCurve::value(quick, t) - 1;
        peak = std::max(peak, v);
        if ((previous < 0) != (v < 0))
            crossings.push_back(t);
        previous = v;
    }
    ASSERT_GE(crossings.size(), 2u);
    EXPECT_NEAR(crossings[1] - crossings[0], std::numbers::pi / damped, 0.001);
    // Overshoot of a damped oscillator: exp(-ζπ/√(1-ζ²)).
    const double zeta = quick.dampingFraction;
    EXPECT_NEAR(peak, std::exp(-zeta * std::numbers::pi / std::sqrt(1 - zeta * zeta)), 0.002);

    // Critically damped never overshoots.
    const ThemeTokens::Spring critical{0.3, 1.0};
    for (double t = 0; t < 2; t += 0.01)
        EXPECT_LE(SpringCurve::value(critical, t), 1.0 + 1e-12);

    // The curve spans the settle time and ends exactly on the target.
    const QEasingCurve curve = SpringCurve::easing(quick);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1.0), 1.0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0.0), 0.0);
    const double settle = SpringCurve::settleSeconds(quick);
    EXPECT_NEAR(curve.valueForProgress(0.5), SpringCurve::value(quick, settle * 0.5), 1e-9);
    EXPECT_LT(std::abs(1 - SpringCurve::value(quick, settle)), 0.001);
    EXPECT_GT(SpringCurve::durationMs(ThemeTokens::springLayout), SpringCurve::durationMs(quick));
}

TEST(RemotePicture, AskingForAPictureLeavesTheProcesssDecodeLimitAlone)
{
    // The reader's allocation limit is process-wide and set once at start-up; a loader that set its own would
    // change every other decode in the process.
    const int before = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(37);
    RemotePicture provider;
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(QStringLiteral("http%3A%2F%2Fexample.com%2Fa.png"), QSize(16, 16)));
    EXPECT_EQ(QImageReader::allocationLimit(), 37);
    QImageReader::setAllocationLimit(before);
}

TEST(RemotePicture, OnlyHttpsAddressesWithAHostAndNothingInPreviewMode)
{
    Theme::shared()->setPreviewMode(false);
    EXPECT_TRUE(RemotePicture::allowed(QUrl(QStringLiteral("https://example.com/a.png"))));
    for (const char* refused : {"http://example.com/a.png", "file:///etc/passwd", "https:///a.png", "javascript:x",
                                "ftp://example.com/a.png", ""})
        EXPECT_TRUE(RemotePicture::address(QString::fromUtf8(refused)).isEmpty()) << refused;
    const QString address = RemotePicture::address(QStringLiteral("https://example.com/p/a b.png?s=64"));
    EXPECT_TRUE(address.startsWith(QStringLiteral("image://mivoremote/https%3A%2F%2Fexample.com")));
    EXPECT_FALSE(address.mid(19).contains(QLatin1Char('/'))); // one path component for the provider
    Theme::shared()->setPreviewMode(true);
    EXPECT_TRUE(RemotePicture::address(QStringLiteral("https://example.com/a.png")).isEmpty());
    Theme::shared()->setPreviewMode(false);
}
