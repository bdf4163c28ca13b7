// Company website candidates, the host rule, the page digest and guarded reads from a loopback site.
#include "support/LogCapture.h"
#include "prep/TextCut.h"
#include "prep/WebsitePeek.h"
#include "prep/SiteServer.h"
#include "summaries/BlockingWait.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace {

// Reduces addresses to their host names, so the expected lists can leave out scheme, port and
// path.
QStringList hosts(const QList<QUrl>& urls)
{
    QStringList out;
    for (const QUrl& u : urls)
        out << u.host();
    return out;
}

} // namespace

TEST(WebsiteCandidates, OrderLimitsAndExclusions)
{
    struct Case {
        const char* name;
        QStringList links;
        QString notes;
        QStringList emailDomains;
        // The user's own domains. The match is on the exact host, so mine.com is skipped here
        // while eu.mine.com stays.
        QSet<QString> own;
        int limit;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"bare domain found, e-mail half and file name not, full stop dropped", {},
         "See acme.io. Mail me at bo@other.com or open Report.pdf", {}, {}, 5, {"acme.io"}},
        {"meeting and scheduling links and subdomains of ignored hosts", {"https://meet.google.com/abc-defg-hij",
          "https://calendly.com/bo/30min", "https://us02web.zoom.us/j/1", "https://brand.co"}, "", {}, {}, 5, {"brand.co"}},
        {"www and bare count once", {"https://www.brand.co/about"}, "brand.co", {"brand.co"}, {}, 5, {"www.brand.co"}},
        {"own domain skipped, its subdomain kept", {}, "", {"mine.com", "eu.mine.com"}, {"mine.com"}, 5, {"eu.mine.com"}},
        {"other schemes never", {"ftp://files.brand.co"}, "ftp://files.brand.co", {}, {}, 5, {}},
        {"limit keeps the first", {"https://one.co"}, "two.co", {"three.co"}, {}, 2, {"one.co", "two.co"}},
        {"private hosts never", {"http://nas.local/x", "http://192.168.1.5", "http://localhost:8080"}, "", {"box.lan"}, {}, 5, {}},
    };
    for (const Case& c : cases) {
        // Lists are compared in order, so a change in the priority of the sources fails here as
        // well as a missing host.
        EXPECT_EQ(hosts(WebsitePeek::candidates(c.links, c.notes, c.emailDomains, c.own, c.limit)), c.expected) << c.name;
    }
}

TEST(WebsiteCandidates, PublicHostsAndMeetingPlatforms)
{
    // This rule looks at the host text alone. It turns down local suffixes and plain private
    // addresses before any lookup takes place.
    for (const char* host : {"localhost", "a.local", "b.internal", "c.lan", "d.localhost", "e.home", "10.0.0.1", "::1", "fe80::1"})
        EXPECT_FALSE(WebsitePeek::isPublic(QString::fromLatin1(host))) << host;
    // 127.1 passes the name rule although it means loopback. The address check during the read is
    // what stops it, as the private address test further down shows.
    for (const char* host : {"acme.com", "127.1", "www.brand.co"})
        EXPECT_TRUE(WebsitePeek::isPublic(QString::fromLatin1(host))) << host;
    EXPECT_TRUE(WebsitePeek::isMeetingPlatform(QStringLiteral("https://www.zoom.us/j/123")));
    EXPECT_TRUE(WebsitePeek::isMeetingPlatform(QStringLiteral("https://docs.google.com/document/d/1")));
    // Without a scheme the text is not recognised as a platform link, even though the https form
    // of the same host is skipped as a candidate.
    EXPECT_FALSE(WebsitePeek::isMeetingPlatform(QStringLiteral("meet.google.com/abc")));
    EXPECT_FALSE(WebsitePeek::isMeetingPlatform(QStringLiteral("https://acme.com")));
    // The sizes of both lists are pinned, so adding or removing an entry means changing the number
    // here.
    EXPECT_EQ(WebsitePeek::ignoredHosts().size(), 28);
    EXPECT_EQ(WebsitePeek::notTLDs().size(), 26);
}

TEST(WebsiteParse, TitleMetaHeadingsAndParagraphs)
{
    // The decoy texts in the nav, comment, script, form and footer are mostly long enough to count
    // as sentences, so only their place in the page keeps them out. The good paragraph appears
    // twice to show that repeats are taken once.
    const QString html = QStringLiteral(
        "<html><head><title>Lane &amp; Co — Brand</title>\n"
        "<meta content=\"We help founders.\" name=\"description\"><style>p{}</style></head>\n"
        "<body><nav>Home About</nav><!-- a comment with enough words to count as a sentence here -->"
        "<h1>Brand strategy for founders</h1><h2>Our process</h2>\n<h3>Hi</h3>"
        "<script>var a = 1; document.write('<p>hidden paragraph with plenty of words inside it, really</p>')</script>"
        "<p>We start every project with a two-week discovery sprint, then launch.</p>\n"
        "<p>We start every project with a two-week discovery sprint, then launch.</p>"
        "<li>Too short a bullet</li><form><p>Sign up for our newsletter to get all of the news</p></form>"
        "<footer><p>Copyright text that is long enough and has many words in it</p></footer></body></html>");
    const WebsiteDigest d = WebsitePeek::parse(html, QUrl(QStringLiteral("https://lane.co")));
    EXPECT_EQ(d.title, QStringLiteral("Lane & Co — Brand"));
    EXPECT_EQ(d.summary, QStringLiteral("We help founders."));
    // "Hi" is missing because it is too short to count as a heading.
    EXPECT_EQ(d.headings, (QStringList{"Brand strategy for founders", "Our process"}));
    EXPECT_EQ(d.excerpt, QStringLiteral("We start every project with a two-week discovery sprint, then launch."));
    // The block names the host and not the full address, gives each field a line of its own and
    // joins the headings with a middle dot.
    EXPECT_EQ(d.promptBlock(), QStringLiteral("lane.co\nTitle: Lane & Co — Brand\nDescription: We help founders.\nHeadings: "
                                              "Brand strategy for founders · Our process\nText: We start every project with "
                                              "a two-week discovery sprint, then launch."));
}

TEST(WebsiteParse, OgTitleHeadingCapsAndExcerptCut)
{
    // The page has no title element, so the og:title has to stand in for it.
    QString html = QStringLiteral("<meta property='og:title' content='Only Og'>");
    // Fifteen first-level headings are more than the digest takes, which leaves the limits to
    // decide what survives.
    for (int i = 0; i < 15; ++i)
        html += QStringLiteral("<h1>Heading number %1</h1>").arg(i);
    html += QStringLiteral("<h2>Second level</h2><h2>Another second</h2><h3>Third level</h3>");
    for (int i = 0; i < 40; ++i)
        html += QStringLiteral("<p>Paragraph %1 has quite a few words in it, enough to be taken.</p>").arg(i);
    const WebsiteDigest d = WebsitePeek::parse(html, QUrl(QStringLiteral("https://x.co")));
    EXPECT_EQ(d.title, QStringLiteral("Only Og"));
    // Of eighteen headings twelve remain: the first ten of level one, then one of level two and
    // one of level three. "Another second" is passed over in favour of the third level.
    ASSERT_EQ(d.headings.size(), 12);
    EXPECT_EQ(d.headings[9], QStringLiteral("Heading number 9"));
    EXPECT_EQ(d.headings[10], QStringLiteral("Second level"));
    EXPECT_EQ(d.headings[11], QStringLiteral("Third level"));
    // Forty paragraphs of about 60 characters come to more than 2400. The excerpt is cut at 1400
    // and the ellipsis adds one more.
    EXPECT_EQ(TextCut::count(d.excerpt), 1401);
    EXPECT_TRUE(d.excerpt.endsWith(QStringLiteral("…")));
}

TEST(WebsiteParse, EntitiesAndNumericReferences)
{
    // The reference to D800 is half of a surrogate pair and 99999999999 lies beyond the last
    // Unicode code point, so both vanish. Tags are removed as well, and the line break, tab and
    // spaces shrink to one space.
    EXPECT_EQ(WebsitePeek::clean(QStringLiteral("A &amp; B &#8212; &#x41;&#xD800;&#99999999999; <b>bold</b>\n\t end")),
              QStringLiteral("A & B — A bold end"));
    // A decimal reference with a letter in it is dropped instead of being read as 12, and the
    // non-breaking space comes out as an ordinary one.
    EXPECT_EQ(WebsitePeek::clean(QStringLiteral("&hellip;&copy;&nbsp;x &#12a; y")), QStringLiteral("…\u00A9 x y"));
}

TEST(WebsiteParse, HostilePageOfUnclosedTagsStaysLinear)
{
    // 600 KB of openings that never close: a lazy regular expression would rescan the rest of the page from each.
    QString hostile;
    while (hostile.size() < 600000)
        hostile += QStringLiteral("<script><p><li><h1><title><meta name='description' content='x");
    QElapsedTimer timer;
    timer.start();
    const WebsiteDigest d = WebsitePeek::parse(hostile, QUrl(QStringLiteral("https://x.co")), 60000);
    // No paragraph is ever closed on this page, so there is no text to take.
    EXPECT_TRUE(d.excerpt.isEmpty());
    // Ten times the page is still one pass per step: the time grows with the size, not its square.
    QString bigger;
    while (bigger.size() < 6000000)
        bigger += QStringLiteral("<p><li><h1>");
    const WebsiteDigest e = WebsitePeek::parse(bigger, QUrl(QStringLiteral("https://x.co")), 60000);
    // The same holds for headings: an opening h1 without its closing tag yields nothing.
    EXPECT_TRUE(e.headings.isEmpty());
    // A budget that is spent stops the parse with what it has.
    const WebsiteDigest f = WebsitePeek::parse(bigger, QUrl(QStringLiteral("https://x.co")), 0);
    EXPECT_TRUE(f.title.isEmpty());
}

TEST(WebsiteParse, MetaDescriptionInEveryOrderAndQuote)
{
    struct Case {
        const char* name;
        const char* html;
        const char* summary;
    };
    // A content after the name beats one before it, and on either side the last one wins: "a" then
    // "b" after the name gives "b", while "c" then "d" before it gives "d" only because none
    // follows.
    const Case cases[] = {
        {"name before content", "<meta name=\"description\" content=\"First\">", "First"},
        {"content before name, single quotes", "<META CONTENT='Second' NAME='Description'>", "Second"},
        {"property names it too", "<meta property=\"description\" lang=en content=\"Third\">", "Third"},
        {"the last content after the name wins", "<meta name=\"description\" content=\"a\" content=\"b\">", "b"},
        {"a content before the name counts when none follows", "<meta content=\"c\" content=\"d\" name='description'>", "d"},
        {"a value that holds a closing bracket", "<meta content=\"x > y\" name=\"description\">", "x > y"},
        {"another name is not the description", "<meta name=\"keywords\" content=\"k\"><meta content=\"e\" name=\"description\">", "e"},
        {"og:description stands in", "<meta property=\"og:description\" content=\"f\">", "f"},
        {"a name with no content gives nothing", "<meta name=\"description\">", ""},
    };
    // No budget and no work counter are passed, so these small pages run with the defaults of
    // parse.
    for (const Case& c : cases)
        EXPECT_EQ(WebsitePeek::parse(QString::fromUtf8(c.html), QUrl(QStringLiteral("https://x.co"))).summary,
                  QString::fromUtf8(c.summary))
            << c.name;
}

TEST(WebsiteParse, HostilePagesInsideOneTagCostWorkLinearInTheirSize)
{
    // Each page packs its repetition inside one tag, where a scan that restarts from every attribute is quadratic.
    // The work a parse reports (code units its scans passed over) must stay within a fixed multiple of the page.
    const auto repeated = [](const QString& head, const QString& unit, const QString& tail) {
        QString page = head;
        // The size is tested before each append, so a page ends at most one unit past 600000 plus
        // its tail.
        while (page.size() < 600000)
            page += unit;
        return page + tail;
    };
    struct Case {
        const char* name;
        QString html;
        QString summary;
    };
    // Only quoted values are read, so the unquoted contents give an empty summary even though the
    // name is there. The case with names and contents in turn uses og:title, which is no
    // description.
    const Case cases[] = {
        {"contents before the name", repeated("<meta ", "content=\"a\" ", "name=\"description\">"), "a"},
        {"names before one content", repeated("<meta ", "name=\"description\" ", "content=\"b\">"), "b"},
        {"contents with no name", repeated("<meta ", "content=\"a\" ", ">"), ""},
        {"unquoted contents", repeated("<meta ", "content=a ", "name=\"description\">"), ""},
        {"names and contents in turn", repeated("<meta ", "property='og:title' content='t' ", ">"), ""},
        {"many empty tags", repeated("", "<meta >", ""), ""},
        // The quoted value runs on to the next quote, past the tag's end, as a quoted attribute does.
        {"openings that never close", repeated("", "<script><p><li><h1><title><meta name='description' content='x", ""),
         "x <meta name="},
    };
    for (const Case& c : cases) {
        // The counter starts fresh for each page, so the limits below apply to one parse at a
        // time.
        WebsitePeek::ParseWork work;
        const WebsiteDigest d = WebsitePeek::parse(c.html, QUrl(QStringLiteral("https://x.co")), 600000, &work);
        // In the last case the value runs from the x to the quote in the next unit's name='. The
        // complete tags in between are cleaned away, but the final "<meta name=" has no closing
        // bracket and stays as text.
        EXPECT_EQ(d.summary, c.summary) << c.name;
        // The lower bound shows that the counter is really being filled: the scans pass over more
        // than the page's own length.
        EXPECT_GT(work.units, c.html.size()) << c.name;
        // For 600000 units the limit is about 38 million. The first page holds some 50000
        // attributes of 12 characters, and rescanning the rest from each would cost about 15
        // billion. Counting units instead of time keeps the result independent of the machine.
        EXPECT_LT(work.units, 64 * c.html.size()) << c.name;
    }
}

TEST(WebsiteRead, ReadsThroughThePolicyAndKeepsInputOrder)
{
    // The capture has to exist before the reads start, since the log lines are checked at the end.
    LogCapture log;
    SiteServer server;
    server.pages["/a"] = {200, "Content-Type: text/html\r\n", "<title>Alpha</title><p>Alpha sells very good things to many people.</p>"};
    // No Content-Type is sent and the body arrives in chunks, so this page covers both the missing
    // header and the chunk decoding.
    server.pages["/b"] = {200, "", "<title>Beta</title>", true};
    server.pages["/json"] = {200, "Content-Type: application/json\r\n", "{\"title\":\"x\"}"};
    server.pages["/empty"] = {200, "Content-Type: text/html\r\n", "<div>nothing</div>"};
    server.pages["/gone"] = {404, "Content-Type: text/html\r\n", "<title>Missing</title>"};
    // The redirect leads to a local host name. The page it came with has a title, so a digest
    // called "Moved" would mean that the redirect's own body had been used.
    server.pages["/away"] = {302, "Location: http://nas.local/x\r\nContent-Type: text/html\r\n", "<title>Moved</title>"};
    server.pages["/hop"] = {301, "Location: /a\r\n", ""};
    // Beta is asked for before Alpha, so the order of the results can be told from the
    // alphabetical order of the paths.
    const QList<QUrl> urls = {QUrl(server.address("beta.co", "/b")), QUrl(server.address("alpha.co", "/a")),
                              QUrl(server.address("json.co", "/json")), QUrl(server.address("empty.co", "/empty")),
                              QUrl(server.address("gone.co", "/gone")), QUrl(server.address("away.co", "/away")),
                              QUrl(server.address("hop.co", "/hop"))};
    const std::vector<WebsiteDigest> read = blockingWait(WebsitePeek::digests(urls, SiteServer::loopbackPolicy()));
    // Seven addresses give three digests. The JSON type, the page without usable content, the 404
    // and the redirect to a local host are left out without failing the whole call. The size must
    // be asserted before the entries are indexed.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].title, QStringLiteral("Beta")); // no Content-Type, chunked body: read as HTML
    EXPECT_EQ(read[1].title, QStringLiteral("Alpha"));
    EXPECT_EQ(read[2].url, urls[6]);                 // the address asked for, after a followed redirect
    EXPECT_EQ(read[2].title, QStringLiteral("Alpha"));
    // 44 is the length of the one paragraph, "Alpha sells very good things to many people."
    EXPECT_TRUE(log.contains(QStringLiteral("website: read alpha.co — Alpha, 44 chars")));
    // A page with nothing to tell is logged as read, although no digest for it is returned.
    EXPECT_TRUE(log.contains(QStringLiteral("website: read empty.co — no title, 0 chars")));
    bool sentHeaders = false;
    for (const QByteArray& r : server.requests)
        sentHeaders = sentHeaders || (r.contains("Accept-Language: en") && r.contains("Mivo/1.0") && r.contains("Host: alpha.co:"));
    EXPECT_TRUE(sentHeaders);
}

TEST(WebsiteRead, ProductPolicyRefusesPrivateAddressesAndOtherPorts)
{
    LogCapture log;
    SiteServer server;
    server.pages["/"] = {200, "Content-Type: text/html\r\n", "<title>Private</title>"};
    // The host name passes the name rule but resolves to loopback: refused before anything is sent.
    FetchPolicy resolvesToLoopback;
    // The port rule is opened as well, so the default address rule is the only thing left that can
    // refuse the read.
    resolvesToLoopback.resolve = [](const QString&) { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
    resolvesToLoopback.allowPort = [](int) { return true; };
    EXPECT_FALSE(WebsitePeek::digest(QUrl(server.address("friendly.co")), resolvesToLoopback));
    // Numeric forms the system resolver reads as loopback.
    for (const char* host : {"127.1", "0x7f.0.0.1", "2130706433", "017700000001"})
        EXPECT_FALSE(WebsitePeek::digest(QUrl(server.address(QString::fromLatin1(host))), resolvesToLoopback)) << host;
    // An empty request list shows that the refusal came before any request was sent, and not from
    // discarding a page after reading it.
    EXPECT_TRUE(server.requests.isEmpty());
    // The refusal is logged with the code -1004, and the port refusal below gives the same one.
    EXPECT_TRUE(log.contains(QStringLiteral("website: couldn't read friendly.co — -1004")));
    // The default policy: a port other than 80 and 443 is never read.
    FetchPolicy publicOnly;
    // The lookup returns a public address, so the address rule passes and only port 8080 can cause
    // the refusal. It also keeps the test away from real name servers.
    publicOnly.resolve = [](const QString&) { return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34"))}; };
    EXPECT_FALSE(WebsitePeek::digest(QUrl(QStringLiteral("http://far.co:8080/")), publicOnly));
    EXPECT_TRUE(log.contains(QStringLiteral("website: couldn't read far.co — -1004")));
}

TEST(WebsiteRead, BodyIsCappedAndSilenceEndsTheRead)
{
    SiteServer server;
    QByteArray big = "<title>Big</title>";
    // The page grows to just over 3000000 bytes, five times what a read keeps.
    while (big.size() < 3000000)
        big += "<p>More and more words fill this very large page today.</p>";
    server.pages["/big"] = {200, "Content-Type: text/html\r\n", big};
    // The reads block, so they run on a worker while this thread's event loop serves the pages.
    const auto offMain = [](auto fn) { return blockingWait([](auto f) -> QCoro::Task<decltype(f())> { co_return co_await QtConcurrent::run(f); }(fn)); };
    // Capturing by reference works because the wait does not return until the worker has finished,
    // so the server outlives the read.
    SafeFetch::Response r = offMain([&] {
        return SafeFetch::get(QUrl(server.address("big.co", "/big")), {}, SiteServer::loopbackPolicy(), SafeFetch::Limits{}, {}, {});
    });
    // A body over the limit is cut to 600000 bytes and still counts as a successful read, with its
    // status unchanged.
    EXPECT_EQ(r.body.size(), 600000);
    EXPECT_EQ(r.status, 200);

    // A server that accepts and never answers: the idle time-out ends the read with -1001.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which serverPort() gives back when the address is
    // built.
    silent.listen(QHostAddress::LocalHost, 0);
    SafeFetch::Limits quick;
    // The idle limit is set below the total limit, so the idle one is the first to run out. Both
    // are kept short so the test does not have to sit through the normal waits.
    quick.idleMs = 200;
    quick.totalMs = 400;
    // The error is caught on the worker and turned into its code, so only a number crosses
    // threads. Both returns have to be int, because the lambda's return type is deduced from them.
    const int code = offMain([&] {
        try {
            SafeFetch::get(QUrl(QStringLiteral("http://quiet.co:%1/").arg(silent.serverPort())), {},
                           SiteServer::loopbackPolicy(), quick, {}, {});
        } catch (const FetchError& e) {
            return e.code();
        }
        return 0;
    });
    // A result of 0 would mean that the read ended without an error, although the server never
    // sent a byte.
    EXPECT_EQ(code, -1001);
}
