/*
 * Picks likely company websites out of a meeting's links, notes and mail domains, reads them on
 * worker threads and reduces each page to a short digest. `candidates` filters hosts by their text
 * alone; `digests` starts one `digest` per address, which fetches through SafeFetch and hands the
 * HTML to `parse`. The parser is a set of forward string scans, not a DOM, and its scans share one
 * `Budget`, so running out of time yields a thinner digest instead of an error. Offsets are found
 * in an ASCII-lowered copy and applied to the original, which requires both to have equal length.
 */
#include "prep/WebsitePeek.h"

#include "base/LogCategories.h"
#include "prep/TextCut.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>

namespace WebsitePeek {
namespace {

const QString kAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Mivo/1.0");

// The time a parse may take and the work it did. Every scan charges the code units it passed over, and the clock
// is read after every 4,096 units charged or every 64 checks, so a long scan inside one tag is checked as often
// as many short tags are.
class Budget {
public:
    explicit Budget(int ms) : m_ms(ms) { m_timer.start(); }
    // Records work and tells whether to stop. Called without units it still counts as a check,
    // which is how loops that do little scanning reach the clock. Once the limit is passed the
    // answer stays true.
    bool spent(qsizetype units = 0)
    {
        m_work += units;
        if (m_spent)
            return true;
        m_sinceCheck += units;
        if (++m_checks % 64 == 0 || m_sinceCheck >= 4096) {
            m_sinceCheck = 0;
            if (m_timer.elapsed() > m_ms)
                m_spent = true;
        }
        return m_spent;
    }
    // QString::indexOf, charged with the stretch it searched.
    template <typename Needle>
    qsizetype indexOf(const QString& text, const Needle& needle, qsizetype from)
    {
        const qsizetype at = text.indexOf(needle, from);
        // A hit is charged up to the needle's end: from 10, a 4-unit needle found at 30 costs 34 -
        // 10 = 24. A miss is charged the whole rest, and `min` keeps the charge from going
        // negative when `from` lies past the end.
        spent((at < 0 ? text.size() : at + needleLength(needle)) - std::min(from, text.size()));
        return at;
    }
    [[nodiscard]] qint64 work() const { return m_work; }

private:
    static qsizetype needleLength(QChar) { return 1; }
    static qsizetype needleLength(QLatin1Char) { return 1; }
    static qsizetype needleLength(QLatin1String s) { return s.size(); }
    static qsizetype needleLength(const QString& s) { return s.size(); }

    QElapsedTimer m_timer;
    int m_ms;
    qint64 m_work = 0;
    qsizetype m_sinceCheck = 0;
    int m_checks = 0;
    bool m_spent = false;
};

// A copy with ASCII letters lowered and every other code unit kept, so indexes match the original.
QString asciiLower(const QString& text)
{
    // Full Unicode lowering can change a text's length, which would shift every later offset.
    QString lower = text;
    for (QChar& c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return lower;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c.category() == QChar::Mark_NonSpacing; }

// The next position of a needle at or after a cursor, remembered so that the scans only move forward.
class Finder {
public:
    // Keeps references to the text and the budget, so both must outlive the finder.
    Finder(const QString& text, QString needle, Budget& budget) : m_text(text), m_needle(std::move(needle)), m_budget(budget) {}
    // Expects `from` not to go backwards between calls. After a hit at 50, `next(40)` returns 50
    // again without searching or charging, and `next(51)` searches on from 51. Once nothing is
    // left, -1 is returned for good.
    qsizetype next(qsizetype from)
    {
        if (m_pos == -2 || (m_pos >= 0 && m_pos < from))
            m_pos = m_budget.indexOf(m_text, m_needle, from);
        return m_pos;
    }
    [[nodiscard]] qsizetype length() const { return m_needle.size(); }

private:
    const QString& m_text;
    QString m_needle;
    Budget& m_budget;
    qsizetype m_pos = -2; // -2: not searched yet; -1: none left
};

// Replaces every element "<tag…>…</tag>" (case-insensitive, the first closing tag ends it) by one space.
QString stripElement(const QString& html, const QString& tag, Budget& budget)
{
    // Tags are located in the lowered copy, but text is copied from `html`, so the page keeps its
    // letter case.
    const QString lower = asciiLower(html);
    budget.spent(html.size());
    const QString open = QLatin1Char('<') + tag;
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    QString out;
    out.reserve(html.size());
    qsizetype cursor = 0, from = 0;
    while (!budget.spent()) {
        const qsizetype start = budget.indexOf(lower, open, from);
        if (start < 0)
            break;
        const qsizetype after = start + open.size();
        // The name goes on, as "<navigation" does for "nav". Only `from` moves; `cursor` stays, so
        // the skipped text is still copied later.
        if (after < lower.size() && isWordChar(lower[after])) {
            from = after;
            continue;
        }
        const qsizetype gt = budget.indexOf(lower, QLatin1Char('>'), after);
        if (gt < 0)
            break;
        // An element that is never closed stops the loop and stays in the text.
        const qsizetype end = budget.indexOf(lower, close, gt + 1);
        if (end < 0)
            break;
        out += QStringView(html).mid(cursor, start - cursor);
        out += QLatin1Char(' ');
        // In "a<nav>x</nav>b" the element spans 1 to 12, so both positions become 13 and the
        // result is "a b".
        cursor = from = end + close.size();
    }
    // Also reached when the budget runs out: the unscanned rest is kept, so time pressure leaves
    // extra markup but loses no text.
    out += QStringView(html).mid(cursor);
    return out;
}

QString stripComments(const QString& html, Budget& budget)
{
    QString out;
    out.reserve(html.size());
    qsizetype cursor = 0;
    while (!budget.spent()) {
        const qsizetype start = budget.indexOf(html, QLatin1String("<!--"), cursor);
        if (start < 0)
            break;
        // Searching from start + 4 keeps the dashes of "<!--" from counting as part of the end
        // mark, as they would in "<!-->". A comment without an end is left in place.
        const qsizetype end = budget.indexOf(html, QLatin1String("-->"), start + 4);
        if (end < 0)
            break;
        out += QStringView(html).mid(cursor, start - cursor);
        out += QLatin1Char(' ');
        cursor = end + 3;
    }
    out += QStringView(html).mid(cursor);
    return out;
}

// The inner texts of "<open…>inner</close>" in document order (case-insensitive), where `opens` and `closes`
// are alternatives; `take` returns false to stop.
void elements(const QString& html, const QString& lower, const QStringList& opens, const QStringList& closes,
              Budget& budget, const std::function<bool(const QString&)>& take)
{
    // One finder per alternative, kept for the whole page. That keeps the scan linear, because a
    // needle that is rare or absent is not searched again for each element.
    std::vector<Finder> openers, closers;
    for (const QString& o : opens)
        openers.emplace_back(lower, QLatin1Char('<') + o, budget);
    for (const QString& c : closes)
        closers.emplace_back(lower, QStringLiteral("</") + c + QLatin1Char('>'), budget);
    Finder gtFinder(lower, QStringLiteral(">"), budget);
    qsizetype cursor = 0;
    while (!budget.spent()) {
        qsizetype start = -1, openLength = 0;
        // Takes whichever opening tag comes first after the cursor.
        for (Finder& f : openers) {
            const qsizetype at = f.next(cursor);
            if (at >= 0 && (start < 0 || at < start))
                start = at, openLength = f.length();
        }
        if (start < 0)
            return;
        const qsizetype gt = gtFinder.next(start + openLength);
        if (gt < 0)
            return;
        qsizetype end = -1, closeLength = 0;
        // The nearest closing tag of any alternative ends the element, whatever opened it. With p
        // and li together, "<li>a<p>b</p>" gives the inner text "a<p>b".
        for (Finder& f : closers) {
            const qsizetype at = f.next(gt + 1);
            if (at >= 0 && (end < 0 || at < end))
                end = at, closeLength = f.length();
        }
        if (end < 0)
            return;
        // The inner text is copied and cleaned once: elements never overlap, so this stays linear too.
        budget.spent(2 * (end - gt - 1));
        if (!take(html.mid(gt + 1, end - gt - 1)))
            return;
        // Continues behind the closing tag, so elements do not overlap and the finders are asked
        // in rising order.
        cursor = end + closeLength;
    }
}

// Stops after one element by returning false. An empty element gives an empty string, not none,
// and so counts as found: with "<title></title>" `parse` does not go on to og:title.
std::optional<QString> firstElement(const QString& html, const QString& lower, const QString& tag, Budget& budget)
{
    std::optional<QString> found;
    elements(html, lower, {tag}, {tag}, budget, [&](const QString& inner) {
        found = inner;
        return false;
    });
    return found;
}

bool isQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

// The meta tags of a page, scanned once per order for one meta name. Every search runs forward through the page
// (each needle's finder only moves on), and a tag's name and content attributes are collected in one pass over
// the tag, so a tag stuffed with thousands of attributes costs its length, not its length squared.
class MetaScan {
public:
    // `metaName` must already be lower case, since it is compared with the lowered page. The page,
    // name and budget are held by reference. The finders move forward only, so an object serves
    // one pass and `metaContent` builds a second one for the other order.
    MetaScan(const QString& lower, const QString& metaName, Budget& budget)
        : m_lower(lower), m_metaName(metaName), m_budget(budget), m_tags(lower, QStringLiteral("<meta"), budget),
          m_gt(lower, QStringLiteral(">"), budget), m_names(lower, QStringLiteral("name="), budget),
          m_properties(lower, QStringLiteral("property="), budget), m_contents(lower, QStringLiteral("content="), budget),
          m_quotes{Finder(lower, QStringLiteral("\""), budget), Finder(lower, QStringLiteral("'"), budget)}
    {
    }

    // The value of the first tag, in document order, that `decide` finds one in.
    template <typename Decide>
    std::optional<std::pair<qsizetype, qsizetype>> first(const Decide& decide)
    {
        for (qsizetype tag = m_tags.next(0); tag >= 0 && !m_budget.spent();) {
            // 5 is the length of "<meta".
            const qsizetype body = tag + 5;
            const qsizetype gt = m_gt.next(body);
            if (gt < 0)
                break;
            // Refills `names` and `contents` for this tag before `decide` looks at them; they hold
            // nothing of earlier tags.
            collect(body + 1, gt);
            if (auto value = decide(gt))
                return value;
            tag = m_tags.next(gt + 1);
        }
        return std::nullopt;
    }

    // Name attributes naming the meta name, whole inside the tag: start, and end just past the closing quote.
    std::vector<std::pair<qsizetype, qsizetype>> names;
    // Content attributes whose quoted value starts inside the tag: the value's start and end (its closing quote).
    std::vector<std::pair<qsizetype, qsizetype>> contents;

    // A name attribute starting inside [from, to) and whole before `to`, searched in that stretch alone; for the
    // one value per tag that runs past the tag's end.
    bool nameIn(qsizetype from, qsizetype to)
    {
        // Searches the range directly instead of through the finders. The stretch lies beyond the
        // current tag, and moving the finders there would make them miss attributes of the tags
        // that follow.
        if (to <= from)
            return false;
        const QStringView range = QStringView(m_lower).mid(from, to - from);
        m_budget.spent(2 * range.size());
        for (const QString& attribute : {QStringLiteral("name="), QStringLiteral("property=")})
            for (qsizetype at = range.indexOf(attribute); at >= 0 && !m_budget.spent(); at = range.indexOf(attribute, at + 1))
                if (namesMetaAt(from + at, attribute.size(), to))
                    return true;
        return false;
    }

private:
    bool namesMetaAt(qsizetype at, qsizetype attributeLength, qsizetype to) const
    {
        // Checks for quote, name, quote at fixed places. For name="description" at 6, the
        // attribute is 5 long, so q1 is 11 and q2 is 11 + 1 + 11 = 23. The test `q2 < to` comes
        // first and keeps the index reads inside the text.
        const qsizetype q1 = at + attributeLength;
        const qsizetype q2 = q1 + 1 + m_metaName.size();
        return q2 < to && isQuote(m_lower[q1]) && isQuote(m_lower[q2])
               && QStringView(m_lower).mid(q1 + 1, m_metaName.size()) == m_metaName;
    }

    // The next quote of either kind at or after `from`.
    qsizetype nextQuote(qsizetype from)
    {
        const qsizetype a = m_quotes[0].next(from), b = m_quotes[1].next(from);
        // -1 stands for no such quote left, so it must not win the `min`.
        return a < 0 ? b : b < 0 ? a : std::min(a, b);
    }

    void collect(qsizetype from, qsizetype to)
    {
        names.clear();
        contents.clear();
        // The lengths are those of "name=" and "property=". Each comparison is charged with the
        // name's size, so many near misses still use up the budget.
        for (auto [finder, length] : {std::pair{&m_names, qsizetype(5)}, std::pair{&m_properties, qsizetype(9)}}) {
            for (qsizetype at = finder->next(from); at >= 0 && at < to && !m_budget.spent(m_metaName.size()); at = finder->next(at + 1))
                if (namesMetaAt(at, length, to))
                    names.emplace_back(at, at + length + m_metaName.size() + 2);
        }
        // Two finders filled the list one after the other; `metaContent` relies on the front being
        // the first name in the tag and the back the last.
        std::sort(names.begin(), names.end());
        for (qsizetype at = m_contents.next(from); at >= 0 && at < to && !m_budget.spent(); at = m_contents.next(at + 1)) {
            // 8 is the length of "content="; an unquoted value is skipped.
            const qsizetype quote = at + 8;
            if (quote >= to || !isQuote(m_lower[quote]))
                continue;
            // Either kind of quote ends the value, and the closing one may lie behind the tag's
            // ">", because a value can contain that character. The content-first pass of
            // `metaContent` deals with that case.
            const qsizetype close = nextQuote(quote + 1);
            if (close >= 0)
                contents.emplace_back(quote + 1, close);
        }
    }

    const QString& m_lower;
    const QString& m_metaName;
    Budget& m_budget;
    Finder m_tags, m_gt, m_names, m_properties, m_contents;
    Finder m_quotes[2];
};

// The raw content of the first meta tag naming `metaName`, with name (or property) before or after content: the
// first tag with a name before a content, else the first with a content before a name; within a tag the last
// such content counts.
std::optional<QString> metaContent(const QString& html, const QString& lower, const QString& metaNameRaw, Budget& budget)
{
    const QString metaName = asciiLower(metaNameRaw);
    // The positions come from the lowered copy; cutting them out of `html` brings back the
    // original letter case.
    const auto text = [&](const std::optional<std::pair<qsizetype, qsizetype>>& v) -> std::optional<QString> {
        if (!v)
            return std::nullopt;
        return html.mid(v->first, v->second - v->first);
    };
    {
        // Name first: the last content whose attribute starts after the first name ends.
        MetaScan scan(lower, metaName, budget);
        const auto value = scan.first([&](qsizetype) -> std::optional<std::pair<qsizetype, qsizetype>> {
            if (scan.names.empty())
                return std::nullopt;
            const qsizetype firstEnd = scan.names.front().second;
            // Walks backwards, so the last fitting content wins. The value starts 9 units after
            // its attribute, 8 for "content=" and 1 for the quote: a name ending at 24 and a value
            // starting at 34 put the attribute at 25, which is behind the name.
            for (auto it = scan.contents.rbegin(); it != scan.contents.rend() && !budget.spent(); ++it)
                if (it->first - 9 >= firstEnd)
                    return *it;
            return std::nullopt;
        });
        if (value)
            return text(value);
    }
    // Content first: the last content followed, before the next ">", by a name.
    MetaScan scan(lower, metaName, budget);
    return text(scan.first([&](qsizetype gt) -> std::optional<std::pair<qsizetype, qsizetype>> {
        // Comparing with the last name is enough: if that one does not lie behind the content, no
        // other does. Without names, -1 is below every possible `after`.
        const qsizetype lastName = scan.names.empty() ? -1 : scan.names.back().first;
        for (auto it = scan.contents.rbegin(); it != scan.contents.rend() && !budget.spent(); ++it) {
            const qsizetype after = it->second + 1;
            if (it->second < gt) {
                if (lastName >= after)
                    return *it;
            } else {
                // The value holds the tag's ">": its name is looked for up to the next one.
                const qsizetype regionEnd = budget.indexOf(lower, QLatin1Char('>'), after);
                if (regionEnd >= 0 && scan.nameIn(after, regionEnd))
                    return *it;
            }
        }
        return std::nullopt;
    }));
}

// Replaces each tag by a space, so "one<br>two" does not run together. A "<" with no ">" after it
// stays as text, along with everything behind it.
QString removeTags(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype cursor = 0;
    for (qsizetype lt = text.indexOf(QLatin1Char('<')); lt >= 0; lt = text.indexOf(QLatin1Char('<'), cursor)) {
        // "<>" holds no tag name and is kept as written.
        if (lt + 1 < text.size() && text[lt + 1] == QLatin1Char('>')) {
            out += QStringView(text).mid(cursor, lt + 2 - cursor);
            cursor = lt + 2;
            continue;
        }
        const qsizetype gt = text.indexOf(QLatin1Char('>'), lt + 1);
        if (gt < 0)
            break;
        out += QStringView(text).mid(cursor, lt - cursor);
        out += QLatin1Char(' ');
        cursor = gt + 1;
    }
    out += QStringView(text).mid(cursor);
    return out;
}

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Decodes references such as "&#233;" and "&#xE9;". Text that does not have the full form up to
// the semicolon is copied as it stands, because `cursor` is left where it was.
QString numericReferences(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype cursor = 0;
    for (qsizetype at = text.indexOf(QLatin1String("&#")); at >= 0; at = text.indexOf(QLatin1String("&#"), at + 1)) {
        if (at < cursor)
            continue;
        qsizetype i = at + 2;
        bool hex = false;
        // The "x" counts as a hexadecimal mark only with a hex digit behind it.
        if (i < text.size() && text[i] == QLatin1Char('x') && i + 1 < text.size() && isHex(text[i + 1]))
            hex = true, ++i;
        const qsizetype digits = i;
        // Hex digits are accepted for decimal references too; "&#1f;" then fails the base 10
        // conversion below.
        while (i < text.size() && isHex(text[i]))
            ++i;
        if (i == digits || i >= text.size() || text[i] != QLatin1Char(';'))
            continue;
        bool ok = false;
        const uint value = text.mid(digits, i - digits).toUInt(&ok, hex ? 16 : 10);
        out += QStringView(text).mid(cursor, at - cursor);
        // Surrogates, values above 0x10FFFF and failed conversions add nothing, yet `cursor` still
        // moves on, so the whole reference disappears from the text.
        if (ok && value < 0x110000 && (value < 0xD800 || value > 0xDFFF)) {
            const char32_t scalar = value;
            out += QString::fromUcs4(&scalar, 1);
        }
        cursor = i + 1;
    }
    out += QStringView(text).mid(cursor);
    return out;
}

// Counts pieces between plain spaces, which fits text that `clean` has already simplified.
int wordCount(const QString& text) { return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()); }

QString stripped(QString text, const QString& chars)
{
    qsizetype start = 0, end = text.size();
    while (start < end && chars.contains(text[start]))
        ++start;
    while (end > start && chars.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString withoutWww(QString host)
{
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

// Matches a listed host or any subdomain of it. The added dot matters: "local.com" ends with
// "cal.com" but is not part of it. Expects a lower-case host.
bool isIgnored(const QString& host)
{
    if (ignoredHosts().contains(host))
        return true;
    for (const QString& ignored : ignoredHosts())
        if (host.endsWith(QLatin1Char('.') + ignored))
            return true;
    return false;
}

// A pool of its own, so blocking reads neither fill the global pool nor exceed four at a time. It
// is created on first use and not deleted; a QThreadPool's destructor would wait for reads still
// running.
QThreadPool& readers()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

} // namespace

const QSet<QString>& ignoredHosts()
{
    static const QSet<QString> hosts = {
        // video meetings
        QStringLiteral("zoom.us"), QStringLiteral("meet.google.com"), QStringLiteral("teams.microsoft.com"),
        QStringLiteral("teams.live.com"), QStringLiteral("webex.com"), QStringLiteral("whereby.com"),
        QStringLiteral("gotomeeting.com"),
        // scheduling
        QStringLiteral("calendly.com"), QStringLiteral("cal.com"),
        // office suites and their hosts
        QStringLiteral("google.com"), QStringLiteral("calendar.google.com"), QStringLiteral("docs.google.com"),
        QStringLiteral("drive.google.com"),
        // chat
        QStringLiteral("slack.com"), QStringLiteral("discord.com"), QStringLiteral("whatsapp.com"),
        QStringLiteral("apple.com"), QStringLiteral("icloud.com"),
        QStringLiteral("microsoft.com"), QStringLiteral("outlook.com"), QStringLiteral("outlook.office.com"),
        // video sharing
        QStringLiteral("youtube.com"), QStringLiteral("youtu.be"),
        // mail
        QStringLiteral("gmail.com"), QStringLiteral("mailchimp.com"),
        // placeholders and web standards
        QStringLiteral("example.com"), QStringLiteral("w3.org"), QStringLiteral("schema.org"),
    };
    return hosts;
}

// File endings that would pass for a top-level domain, so that "agenda.pdf" in the notes is not
// read as a host. Compared with the lower-case last label.
const QSet<QString>& notTLDs()
{
    static const QSet<QString> extensions = {
        QStringLiteral("pdf"), QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("txt"), QStringLiteral("md"),   QStringLiteral("html"), QStringLiteral("htm"),
        QStringLiteral("css"), QStringLiteral("js"),   QStringLiteral("json"), QStringLiteral("zip"),  QStringLiteral("mov"),
        QStringLiteral("mp4"), QStringLiteral("mp3"),  QStringLiteral("heic"), QStringLiteral("svg"),  QStringLiteral("csv"),
        QStringLiteral("ics"),
    };
    return extensions;
}

// Collects addresses in order of preference: links, then notes, then mail domains. Each host
// appears once, with the first address seen for it, so a link to a certain page beats the bare
// domain of an attendee's mail address.
QList<QUrl> candidates(const QStringList& links, const QString& notes, const QStringList& emailDomains,
                       const QSet<QString>& ownDomains, int limit)
{
    // Punctuation and brackets that cling to an address in running text, as in "(see acme.com)."
    static const QString edges = QStringLiteral(" \t\n\r.,;:)(<>[]\"'");
    QList<QUrl> result;
    QSet<QString> seen;
    const auto add = [&](const QString& raw) {
        QString text = stripped(raw, edges);
        if (text.isEmpty())
            return;
        // Bare hosts get a scheme first, because without one QUrl would read "acme.com/a" as a
        // path with no host.
        if (!text.toLower().startsWith(QLatin1String("http")))
            text.prepend(QStringLiteral("https://"));
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return;
        QString host = url.host().toLower();
        if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
            return;
        if (!isPublic(host) || !host.contains(QLatin1Char('.')))
            return;
        if (notTLDs().contains(host.mid(host.lastIndexOf(QLatin1Char('.')) + 1)))
            return;
        host = withoutWww(host);
        if (isIgnored(host) || ownDomains.contains(host) || seen.contains(host))
            return;
        seen.insert(host);
        result.append(url);
    };
    for (const QString& link : links)
        add(link);
    static const QRegularExpression address(
        QStringLiteral("(?:https?://[^\\s<>\"')\\]]+)|(?:(?<![@\\w./-])(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,12}(?:/[^\\s<>\"')\\]]*)?)"),
        QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = address.globalMatch(notes); it.hasNext();)
        add(it.next().captured(0));
    for (const QString& domain : emailDomains)
        add(domain);
    // Cut after all sources have been gathered; a negative limit gives an empty list.
    return result.mid(0, std::max(0, limit));
}

// Judges the host by its text without any look-up, for candidates and redirect targets. The
// resolved address is checked separately by `SafeFetch::get`.
bool isPublic(const QString& hostText)
{
    const QString host = hostText.toLower();
    if (host == QLatin1String("localhost"))
        return false;
    for (const char* suffix : {".local", ".internal", ".lan", ".localhost", ".home"})
        if (host.endsWith(QLatin1String(suffix)))
            return false;
    // A colon in a host means an IPv6 literal.
    if (host.contains(QLatin1Char(':')))
        return false;
    // Skipping empty parts keeps a trailing dot from hiding a numeric host: "1.2.3.4." still has
    // four pieces. Four numbers are refused whatever range they lie in.
    const QStringList pieces = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() == 4) {
        bool all = true;
        for (const QString& p : pieces) {
            bool ok = false;
            p.toLongLong(&ok);
            all = all && ok;
        }
        if (all)
            return false;
    }
    return true;
}

// True for any host on the ignored list, so mail, chat and office hosts count as well as video
// meetings. The address needs its scheme; without one QUrl finds no host and the answer is false.
bool isMeetingPlatform(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return isIgnored(withoutWww(url.host().toLower()));
}

QString clean(const QString& text)
{
    // Tags go before entities are decoded, so an escaped "&lt;b&gt;" survives as the visible text
    // "<b>" instead of being removed as a tag.
    QString out = removeTags(text);
    static const std::pair<const char*, const char*> named[] = {
        {"&amp;", "&"},       {"&quot;", "\""},     {"&#39;", "'"},       {"&apos;", "'"},      {"&nbsp;", " "},
        {"&lt;", "<"},        {"&gt;", ">"},        {"&ndash;", "–"},     {"&mdash;", "—"},     {"&rsquo;", "’"},
        {"&lsquo;", "‘"},     {"&ldquo;", "“"},     {"&rdquo;", "”"},     {"&hellip;", "…"},    {"&copy;", "\u00A9"},
    };
    for (const auto& [entity, character] : named)
        out.replace(QLatin1String(entity), QString::fromUtf8(character));
    // `simplified` comes last to collapse the spaces that removed tags and decoded entities leave
    // behind.
    return numericReferences(out).simplified();
}

// Strips the parts that hold no page text, then runs separate passes for title, description,
// headings and paragraphs. When the budget runs out, the remaining passes end early and the digest
// keeps what was found by then.
WebsiteDigest parse(const QString& page, const QUrl& url, int budgetMs, ParseWork* work)
{
    Budget budget(budgetMs);
    QString html = page;
    // Done first, so that menu entries, form labels and strings inside scripts cannot turn up as
    // headings or paragraphs.
    for (const char* tag : {"script", "style", "noscript", "svg", "template", "nav", "footer", "form", "iframe"})
        html = stripElement(html, QString::fromLatin1(tag), budget);
    html = stripComments(html, budget);
    // Must be made from the stripped text, since the passes below use its offsets on `html`.
    const QString lower = asciiLower(html);
    budget.spent(html.size());

    WebsiteDigest digest;
    digest.url = url;
    std::optional<QString> title = firstElement(html, lower, QStringLiteral("title"), budget);
    // The Open Graph value is a fallback for a missing title element, and likewise for a missing
    // description.
    if (!title)
        title = metaContent(html, lower, QStringLiteral("og:title"), budget);
    std::optional<QString> summary = metaContent(html, lower, QStringLiteral("description"), budget);
    if (!summary)
        summary = metaContent(html, lower, QStringLiteral("og:description"), budget);
    // Cut after cleaning, so the limit counts visible characters and no tag or entity is split.
    digest.title = TextCut::prefix(clean(title.value_or(QString())), 160);
    digest.summary = TextCut::prefix(clean(summary.value_or(QString())), 300);

    // One pass per level, so h1 texts precede h2 and h3 texts wherever they stand on the page.
    for (const char* level : {"h1", "h2", "h3"}) {
        elements(html, lower, {QString::fromLatin1(level)}, {QString::fromLatin1(level)}, budget, [&](const QString& inner) {
            const QString text = clean(inner);
            const int n = TextCut::count(text);
            if (n >= 3 && n <= 120 && !digest.headings.contains(text))
                digest.headings << text;
            return digest.headings.size() < 10;
        });
    }

    QStringList paragraphs;
    // The length the excerpt will have once joined, separators included. Texts of 900 and 600
    // characters give 900 + 1 + 600 = 1,501, which ends the collection; the excerpt is then cut to
    // 1,400 and gets its "…".
    int joined = 0;
    elements(html, lower, {QStringLiteral("p"), QStringLiteral("li")}, {QStringLiteral("p"), QStringLiteral("li")}, budget,
             [&](const QString& inner) {
                 const QString text = clean(inner);
                 const int n = TextCut::count(text);
                 // The lower bounds on characters and words leave out buttons, labels and short
                 // link lists.
                 if (n >= 40 && wordCount(text) >= 6 && !paragraphs.contains(text)) {
                     joined += (paragraphs.isEmpty() ? 0 : 1) + n;
                     paragraphs << text;
                 }
                 return joined <= 1400;
             });
    const QString excerpt = paragraphs.join(QLatin1Char(' '));
    digest.excerpt = TextCut::count(excerpt) > 1400 ? TextCut::prefix(excerpt, 1400) + QStringLiteral("…") : excerpt;
    if (work)
        work->units = budget.work();
    return digest;
}

// Reads and parses one site. None covers every way of having nothing to show: a failed read, a
// status outside 200 to 299, a type other than HTML, or a page without title, description and
// text.
std::optional<WebsiteDigest> digest(const QUrl& url, const FetchPolicy& policy)
{
    const QString host = url.host().isEmpty() ? QStringLiteral("?") : url.host();
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"User-Agent", kAgent.toUtf8()},
        {"Accept", "text/html,application/xhtml+xml"},
        {"Accept-Language", "en"},
    };
    // A missing content type is taken as HTML. Used twice: `get` asks it before reading the body,
    // and it is asked again below because `get` also returns responses it did not read.
    const auto isHtml = [](const SafeFetch::Response& r) {
        const QByteArray type = r.contentType.isEmpty() ? QByteArray("text/html") : r.contentType;
        return r.status >= 200 && r.status <= 299 && type.contains("html");
    };
    // Checks the next host by its text; `get` adds its own checks of port and address.
    const auto followRedirect = [](const QUrl& next) {
        return !next.host().isEmpty() && isPublic(next.host()) &&
               (next.scheme() == QLatin1String("https") || next.scheme() == QLatin1String("http"));
    };
    SafeFetch::Response response;
    try {
        response = SafeFetch::get(url, headers, policy, SafeFetch::Limits{}, followRedirect, isHtml);
    } catch (const FetchError& e) {
        qCInfo(lcWebsite).noquote() << QStringLiteral("couldn't read ") + host + QStringLiteral(" — ") + QString::number(e.code());
        return std::nullopt;
    } catch (const std::exception&) {
        // Never fails its caller: anything else ends the read as an unknown error.
        qCInfo(lcWebsite).noquote() << QStringLiteral("couldn't read ") + host + QStringLiteral(" — -1");
        return std::nullopt;
    }
    if (!isHtml(response))
        return std::nullopt;
    // Bytes are read as UTF-8 whatever the page declares, and the body may have been cut at the
    // size cap, so `parse` has to cope with a page that ends anywhere. The digest keeps the
    // address asked for.
    WebsiteDigest d = parse(QString::fromUtf8(response.body), url);
    const QString titleText = d.title.isEmpty() ? QStringLiteral("no title") : TextCut::prefix(d.title, 50);
    qCInfo(lcWebsite).noquote() << QStringLiteral("read ") + host + QStringLiteral(" — ") + titleText + QStringLiteral(", ") +
                                       QString::number(TextCut::count(d.excerpt)) + QStringLiteral(" chars");
    // Headings alone do not make a digest worth keeping.
    if (d.title.isEmpty() && d.summary.isEmpty() && d.excerpt.isEmpty())
        return std::nullopt;
    return d;
}

// Parameters are taken by value because the coroutine can outlive its caller's arguments once it
// suspends. Results follow the order of `urls`, with failed reads left out.
QCoro::Task<std::vector<WebsiteDigest>> digests(QList<QUrl> urls, FetchPolicy policy)
{
    std::vector<QFuture<std::optional<WebsiteDigest>>> reads;
    // All reads are queued before the first is awaited, so up to four run at once. The policy is
    // copied into each job, and its functions may therefore be called from several threads at the
    // same time.
    for (const QUrl& url : urls)
        reads.push_back(QtConcurrent::run(&readers(), [url, policy] { return digest(url, policy); }));
    std::vector<WebsiteDigest> result;
    for (auto& read : reads) {
        std::optional<WebsiteDigest> d = co_await read;
        if (d)
            result.push_back(std::move(*d));
    }
    co_return result;
}

} // namespace WebsitePeek

// Starts with the host, or the whole address if it has none, and adds a labelled line for each
// field that is not empty. The caller limits the length.
QString WebsiteDigest::promptBlock() const
{
    QStringList lines{url.host().isEmpty() ? url.toString() : url.host()};
    if (!title.isEmpty())
        lines << QStringLiteral("Title: ") + title;
    if (!summary.isEmpty())
        lines << QStringLiteral("Description: ") + summary;
    if (!headings.isEmpty())
        lines << QStringLiteral("Headings: ") + headings.join(QStringLiteral(" · "));
    if (!excerpt.isEmpty())
        lines << QStringLiteral("Text: ") + excerpt;
    return lines.join(QLatin1Char('\n'));
}
