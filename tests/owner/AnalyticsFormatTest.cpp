// The dashboard's number and date texts, in American English and in German: the grouping and the month names follow
// the locale, money stays American English, the decimal mark of one-decimal numbers stays a full stop.
#include "owner/AnalyticsFormat.h"
#include "owner/AnalyticsRange.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace F = AnalyticsFormat;
namespace R = AnalyticsRanges;

namespace {

// The default locale belongs to the whole process. A QLocale built without arguments is the
// current default, so m_before captures it when gtest constructs the fixture, before a test body
// calls use(). TearDown also runs after a fatal assertion, so the next test starts from the old
// locale.
class InLocale : public ::testing::Test {
protected:
    void use(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    void TearDown() override { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

QString text(const std::optional<F::Change>& c) { return c ? c->text : QStringLiteral("(none)"); }
// The verdict has two optional layers: no change at all gives "-", while a change whose good flag
// is unset gives "neutral". Only a set flag is read as good or bad.
QString verdict(const std::optional<F::Change>& c)
{
    if (!c)
        return QStringLiteral("-");
    return !c->good ? QStringLiteral("neutral") : *c->good ? QStringLiteral("good") : QStringLiteral("bad");
}

} // namespace

TEST_F(InLocale, SharesAveragesAndChangesInEnglish)
{
    use("en_US");
    struct Share { double part, total; const char* text; };
    // 1 of 400 is 0.25%, which must not read as nothing, hence "<1%". 0.996 of 1 rounds up to
    // 100%, 3 of 2 is not capped, and a zero total or a negative part gives 0% instead of a
    // division by zero or a minus sign.
    for (const Share& s : {Share{42, 100, "42%"}, Share{1, 400, "<1%"}, Share{0, 10, "0%"}, Share{5, 0, "0%"},
                           Share{0.996, 1, "100%"}, Share{3, 2, "150%"}, Share{-1, 10, "0%"}})
        EXPECT_EQ(F::share(s.part, s.total), QString::fromUtf8(s.text)) << s.part << " of " << s.total;

    struct Average { double value; const char* text; };
    // Below ten one decimal is kept unless it is zero, so 1.43 gives 1.4 and 2 gives 2. From ten
    // on the number is whole and grouped. 9.96 would round to 10.0 and reads as 10.
    for (const Average& a : {Average{1.43, "1.4"}, Average{2, "2"}, Average{14.6, "15"}, Average{9.96, "10"},
                             Average{1234.4, "1,234"}, Average{0.05, "0.1"}, Average{2.5, "2.5"}})
        EXPECT_EQ(F::average(a.value), QString::fromUtf8(a.text)) << a.value;

    // before, now, lower is better, text, verdict
    struct Change { double before, now; bool lower; const char* text; const char* verdict; };
    // A small earlier value gives a difference, since a percentage of it would say little: 1 to 3
    // is 2, and 2 to 1236 is 1,234. From 10 on it is a percentage: 10 to 12 is 20%, and 1000 to 3
    // is 99.7%, shown as 100%. The lower flag turns only the verdict round, not the arrow.
    const Change changes[] = {
        {0, 0, false, "(none)", "-"},
        {1, 3, false, "\u25B2 2", "good"},
        {10, 12, false, "\u25B2 20%", "good"},
        {10, 5, false, "\u25BC 50%", "bad"},
        {10, 5, true, "\u25BC 50%", "good"},
        {4, 4, false, "Same", "neutral"},
        {0, 2.5, false, "\u25B2 2.5", "good"},
        {2, 1236, false, "\u25B2 1,234", "good"},
        {1000, 3, true, "\u25BC 100%", "good"},
    };
    for (const Change& c : changes) {
        // The function takes now first and before second, the reverse of the table's columns.
        const auto got = F::change(c.now, c.before, c.lower);
        EXPECT_EQ(text(got), QString::fromUtf8(c.text)) << c.before << " to " << c.now;
        EXPECT_EQ(verdict(got), QString::fromUtf8(c.verdict)) << c.before << " to " << c.now;
    }
}

TEST_F(InLocale, PositionsMoneyCountriesAndDaysInEnglish)
{
    use("en_US");
    struct Position { double before, now; const char* text; const char* verdict; };
    // A smaller position is better, so 10.1 to 8.3 points up by 1.8. Zero stands for no position,
    // so a zero on either side gives no change. 10 to 10.02 differs by less than the one decimal
    // shown and reads as Same.
    for (const Position& p : {Position{10.1, 8.3, "\u25B2 1.8 places", "good"}, Position{10, 12, "\u25BC 2.0 places", "bad"},
                              Position{10, 0, "(none)", "-"}, Position{0, 3, "(none)", "-"},
                              Position{10, 10.02, "Same", "neutral"}, Position{8.0, 6.5, "\u25B2 1.5 places", "good"}}) {
        const auto got = F::positionChange(p.now, p.before);
        EXPECT_EQ(text(got), QString::fromUtf8(p.text)) << p.before << " to " << p.now;
        EXPECT_EQ(verdict(got), QString::fromUtf8(p.verdict));
    }
    // Amounts are in cents. Whole dollars drop the decimals, and other amounts keep two.
    EXPECT_EQ(F::money(11700, QStringLiteral("USD")), QStringLiteral("$117"));
    EXPECT_EQ(F::money(2950, QStringLiteral("USD")), QStringLiteral("$29.50"));
    EXPECT_EQ(F::money(123456789, QStringLiteral("USD")), QStringLiteral("$1,234,567.89"));
    EXPECT_EQ(F::money(500, QStringLiteral("EUR")), QStringLiteral("\u20AC5"));
    EXPECT_EQ(text(F::moneyChange(89900, 0, QStringLiteral("USD"))), QStringLiteral("\u25B2 $899"));
    // 26100 to 11600 is a fall of 14500, or 55.6%, shown as 56%. The smaller 999 to 450 further
    // down gives the difference of 549 cents instead.
    const auto fell = F::moneyChange(11600, 26100, QStringLiteral("USD"));
    EXPECT_EQ(text(fell), QStringLiteral("\u25BC 56%"));
    EXPECT_EQ(verdict(fell), QStringLiteral("bad"));
    EXPECT_EQ(text(F::moneyChange(0, 0, QStringLiteral("USD"))), QStringLiteral("(none)"));
    EXPECT_EQ(text(F::moneyChange(500, 500, QStringLiteral("USD"))), QStringLiteral("Same"));
    EXPECT_EQ(text(F::moneyChange(450, 999, QStringLiteral("USD"))), QStringLiteral("\u25BC $5.49"));

    struct Country { const char* code; const char* name; };
    // Two letters in either case are looked up as a code, and a code without a country comes back
    // in capitals, which also holds for letters outside ASCII. A single letter, signs or an empty
    // text are Unknown, while a longer text is taken as a name and kept.
    for (const Country& c : {Country{"IN", "India"}, Country{"in", "India"}, Country{"??", "Unknown"}, Country{"", "Unknown"},
                             Country{"X", "Unknown"}, Country{"India", "India"}, Country{"QQ", "QQ"}, Country{"de", "Germany"},
                             Country{"\u00E9\u00E9", "\u00C9\u00C9"}})
        EXPECT_EQ(F::country(QString::fromUtf8(c.code)), QString::fromUtf8(c.name)) << c.code;

    EXPECT_EQ(F::shortDay(QStringLiteral("2026-10-12")), QStringLiteral("12 Oct"));
    EXPECT_EQ(F::shortDay(QStringLiteral("2026-01-01")), QStringLiteral("1 Jan"));
    // A text that isn't exactly a valid year-month-day date comes back unchanged, the empty one
    // included.
    for (const char* notADay : {"yesterday", "2026-13-01", "2026-10-12T00:00", ""})
        EXPECT_EQ(F::shortDay(QLatin1String(notADay)), QLatin1String(notADay));
    // Halves round away from zero on both sides; rounding to the even neighbour would give 2 and
    // -2.
    EXPECT_EQ(F::count(2.5), QStringLiteral("3"));
    EXPECT_EQ(F::count(-2.5), QStringLiteral("-3"));
    EXPECT_EQ(F::count(1234), QStringLiteral("1,234"));
}

TEST_F(InLocale, GermanGroupsAndNamesTheMonthsItsOwnWayButKeepsMoneyAndDecimalsAmerican)
{
    use("de_DE");
    EXPECT_EQ(F::count(1234), QStringLiteral("1.234"));
    // From ten on an average is grouped like a count, so this full stop separates thousands, while
    // the one in the next check is a decimal mark.
    EXPECT_EQ(F::average(1234.4), QStringLiteral("1.234"));
    EXPECT_EQ(F::average(1.43), QStringLiteral("1.4")) << "one decimal is printf's, with a full stop";
    EXPECT_EQ(text(F::change(1236, 2, false)), QStringLiteral("\u25B2 1.234"));
    EXPECT_EQ(text(F::positionChange(8.3, 10.1)), QStringLiteral("\u25B2 1.8 places"));
    EXPECT_EQ(F::money(123456789, QStringLiteral("USD")), QStringLiteral("$1,234,567.89"));
    EXPECT_EQ(F::country(QStringLiteral("DE")), QStringLiteral("Germany")) << "country names are English";
    // A shortened German month name carries its own full stop; März is written whole and has none.
    EXPECT_EQ(F::shortDay(QStringLiteral("2026-10-12")), QStringLiteral("12 Okt."));
    EXPECT_EQ(F::shortDay(QStringLiteral("2026-03-03")), QStringLiteral("3 M\u00E4rz"));
}

TEST_F(InLocale, RelativeTimesUseTheLargestWholeUnitInTheUsersLanguage)
{
    use("en_US");
    const QDateTime now(QDate(2026, 10, 15), QTime(18, 0), QTimeZone::utc());
    struct Case { qint64 secondsAgo; const char* english; };
    // Units are cut down, not rounded: 93600 seconds are 26 hours and read as 1 day, and 40 days
    // read as 1 month. A moment after now gives a negative age and the "in" form.
    for (const Case& c : {Case{30, "30 sec. ago"}, Case{7200, "2 hr. ago"}, Case{93600, "1 day ago"},
                          Case{8 * 86400, "1 wk. ago"}, Case{40 * 86400, "1 mo. ago"}, Case{400 * 86400, "1 yr. ago"},
                          Case{-180, "in 3 min."}})
        EXPECT_EQ(F::relative(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.english)) << c.secondsAgo;
    use("de_DE");
    EXPECT_EQ(F::relative(now.addSecs(-7200), now), QStringLiteral("vor 2 Std."));

    // The text has a space between date and time and is read as UTC. A T in between, a missing
    // time or a day such as 30 February gives no value.
    EXPECT_EQ(F::moment(QStringLiteral("2026-10-15 16:00:00")), QDateTime(QDate(2026, 10, 15), QTime(16, 0), QTimeZone::utc()));
    for (const char* bad : {"2026-10-15T16:00:00", "2026-10-15", "2026-02-30 10:00:00", "soon"})
        EXPECT_FALSE(F::moment(QLatin1String(bad))) << bad;
}

TEST(AnalyticsRange, PickCasesAndTitles)
{
    // The fields run in pairs of current and previous: today 5 after 3, this week 20 after 25,
    // this month 80 after 60, then 400 for all time, which has no previous value.
    const OwnerAnalyticsData::Period p{5, 3, 20, 25, 80, 60, 400};
    EXPECT_EQ(R::pick(AnalyticsRange::day, p), (R::Pair{5, 3}));
    EXPECT_EQ(R::pick(AnalyticsRange::week, p), (R::Pair{20, 25}));
    EXPECT_EQ(R::pick(AnalyticsRange::month, p), (R::Pair{80, 60}));
    EXPECT_EQ(R::pick(AnalyticsRange::all, p), (R::Pair{400, std::nullopt}));
    QStringList raws, titles;
    // The order of allCases() is part of the check, because the collected lists are compared
    // element by element.
    for (AnalyticsRange r : R::allCases()) {
        raws << R::rawValue(r);
        titles << R::title(r);
        EXPECT_EQ(R::fromRaw(R::rawValue(r)), r);
    }
    EXPECT_EQ(raws, (QStringList{"day", "week", "month", "all"}));
    EXPECT_EQ(titles, (QStringList{"Today", "This week", "This month", "All time"}));
    // Only the exact raw text is accepted: no other case, no title and no trailing space.
    for (const char* other : {"Day", "today", "", "all "})
        EXPECT_FALSE(R::fromRaw(QLatin1String(other))) << other;
}
