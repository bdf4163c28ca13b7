// The link preview cache against a loopback HTTP server: one request for many waiters, the cache and its bound,
// a refetch after a failure, the time-out, and the limits on what a fetch follows and reads.
#include "prompter/LinkPreviewCache.h"
#include "support/LoopbackServer.h"
#include "support/SpinUntil.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <map>

namespace {

// Content-Length is computed from the body, so the two agree. The blank line that ends the head is
// added after `extra`, so each header passed there has to bring its own line ending, as the
// Location headers below do; with an empty `extra` the head is still complete.
QByteArray reply(const QByteArray& status, const QByteArray& type, const QByteArray& body, const QByteArray& extra = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// Encodes a plain blue picture in memory. The buffer writes into `bytes` and has to be open for
// writing before save() can use it.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The second word of the request line: "GET /plan HTTP/1.1" gives "/plan". For a head without a
// space, value(1) gives an empty array where an index would be out of range.
QByteArray pathOf(const QByteArray& head) { return head.split(' ').value(1); }

// A server whose pages are given by path; every request's head is kept.
struct Site {
    // A page is a function run anew for each request, so it can count its calls or put the
    // server's port, known only once the server exists, into its answer.
    std::map<QByteArray, std::function<QByteArray()>> pages;
    QList<QByteArray> heads;
    // The handler captures this, so a Site has to stay where it was made. The server is declared
    // after the two members its handler uses, so they exist before it and are destroyed after it.
    LoopbackServer server{[this](const QByteArray& head, const QByteArray&) {
        heads << head;
        const auto it = pages.find(pathOf(head));
        return it == pages.end() ? reply("404 Not Found", "text/plain", "no") : it->second();
    }};
    QUrl url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path))); }
    int count(const char* path) const
    {
        // The whole path is compared, so /plan and /plan/ are counted apart.
        return static_cast<int>(std::count_if(heads.begin(), heads.end(), [&](const QByteArray& h) { return pathOf(h) == path; }));
    }
};

// `called` tells a fetch that is still running from one answered without an entry; `entry` is
// empty in both cases.
struct Result {
    bool called = false;
    std::optional<LinkPreviewCache::Entry> entry;
};

// Starts a request and returns without waiting for it. The callback writes through the raw
// pointer, so the caller, who owns the Result, has to keep it for as long as an answer can still
// come.
Result* ask(LinkPreviewCache& cache, const QUrl& url, QObject* context)
{
    auto* r = new Result;
    cache.metadata(url, context, [r](const std::optional<LinkPreviewCache::Entry>& e) {
        r->called = true;
        r->entry = e;
    });
    return r;
}

// Asks and then waits for the answer. The check is an EXPECT because GoogleTest's ASSERT macros
// need a function that returns void; after 20 s without an answer the test is marked as failed and
// the entry returned is empty, just as for a failed fetch.
std::optional<LinkPreviewCache::Entry> fetch(LinkPreviewCache& cache, const QUrl& url)
{
    QObject context;
    std::unique_ptr<Result> r(ask(cache, url, &context));
    EXPECT_TRUE(spinUntil([&] { return r->called; }, 20000)) << url.toString().toStdString();
    return r->entry;
}

// The cache's options with a policy that lets the loopback server through (any address, any port).
LinkPreviewCache::Options local()
{
    // Only the two policy checks are replaced. The other options keep their defaults, and a test
    // changes the time-out or the capacity on the copy it gets.
    LinkPreviewCache::Options options;
    options.policy.allowAddress = [](const QHostAddress&) { return true; };
    options.policy.allowPort = [](int) { return true; };
    return options;
}

// The plain title differs from og:title, so a test can tell which one was taken. The picture's
// address is relative and has to be resolved against the page's own, which leads back to the same
// server.
const QByteArray page = "<html><head><meta charset=\"utf-8\"><title>Fallback</title>"
                        "<meta property=\"og:title\" content=\"Quarterly plan &amp; goals\">"
                        "<meta property=\"og:image\" content=\"/cover.png\"></head><body>x</body></html>";

} // namespace

TEST(LinkPreviewCache, TwoWaitersShareOneFetchAndALaterOneIsServedFromTheCache)
{
    Site site;
    site.pages["/plan"] = [] { return reply("200 OK", "text/html; charset=utf-8", page); };
    site.pages["/cover.png"] = [] { return reply("200 OK", "image/png", png(40, 20)); };
    LinkPreviewCache cache(local());
    QObject context;
    std::unique_ptr<Result> first(ask(cache, site.url("/plan"), &context));
    // Asked before the event loop has run again, so the first fetch can't have been answered yet
    // and this request has to join it.
    std::unique_ptr<Result> second(ask(cache, site.url("/plan"), &context));
    EXPECT_TRUE(cache.fetching(site.url("/plan")));
    ASSERT_TRUE(spinUntil([&] { return first->called && second->called; }, 20000));
    // The picture is checked as soon as both callbacks have run, so a waiter is answered only
    // after the picture has been read too, not once with the title and again later.
    for (Result* r : {first.get(), second.get()}) {
        ASSERT_TRUE(r->entry);
        EXPECT_EQ(r->entry->title, QStringLiteral("Quarterly plan & goals"));
        EXPECT_EQ(r->entry->image.size(), QSize(40, 20));
    }
    EXPECT_EQ(site.count("/plan"), 1);
    EXPECT_EQ(site.count("/cover.png"), 1);

    const auto third = fetch(cache, site.url("/plan"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->title, QStringLiteral("Quarterly plan & goals"));
    EXPECT_EQ(site.count("/plan"), 1) << "known: not fetched again";
    EXPECT_FALSE(fetch(cache, site.url("/plan/"))) << "another address text is another entry (and a 404 here)";
}

TEST(LinkPreviewCache, AFailedFetchIsForgottenAndTheNextRequestFetchesAgain)
{
    Site site;
    int calls = 0;
    // The 503 answer carries a title of its own, so the fetch has to fail by its status: reading
    // the body alone would give "Down".
    site.pages["/flaky"] = [&] {
        return ++calls == 1 ? reply("503 Service Unavailable", "text/html", "<title>Down</title>")
                            : reply("200 OK", "text/html", "<title>Back up</title>");
    };
    LinkPreviewCache cache(local());
    EXPECT_FALSE(fetch(cache, site.url("/flaky")));
    EXPECT_FALSE(cache.cached(site.url("/flaky")));
    const auto again = fetch(cache, site.url("/flaky"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title, QStringLiteral("Back up"));
    EXPECT_TRUE(again->image.isNull()) << "a page without a picture";
    // Two requests reached the server, so the second answer came from a new fetch and not from a
    // remembered failure.
    EXPECT_EQ(site.count("/flaky"), 2);
}

TEST(LinkPreviewCache, AServerThatHangsTimesOutForEveryWaiter)
{
    QTcpServer hanging;
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    // The accepted sockets stay open, so the client sees neither an answer nor a closed connection
    // and only the time-out can end the fetch. They are children of the server, which deletes them
    // with itself.
    QList<QTcpSocket*> held;
    QObject::connect(&hanging, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = hanging.nextPendingConnection())
            held << s; // read nothing, answer nothing
    });
    LinkPreviewCache::Options options = local();
    // Far below the 20 s the test waits, so it is the cache's own time-out that ends the wait.
    options.timeoutMs = 400;
    LinkPreviewCache cache(options);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/slow").arg(hanging.serverPort()));
    QObject context;
    std::unique_ptr<Result> a(ask(cache, url, &context));
    std::unique_ptr<Result> b(ask(cache, url, &context));
    ASSERT_TRUE(spinUntil([&] { return a->called && b->called; }, 20000));
    EXPECT_FALSE(a->entry);
    EXPECT_FALSE(b->entry);
    // After the time-out the address is neither in flight nor stored.
    EXPECT_FALSE(cache.fetching(url));
    EXPECT_FALSE(cache.cached(url));
}

TEST(LinkPreviewCache, AFetchFollowsOnlyAFewWebRedirectsReadsBoundedBodiesAndSendsNoCookies)
{
    Site site;
    // Two chains of redirects: /hop0 reaches a page after five, /six0 after six.
    for (const QByteArray chain : {QByteArray("/hop"), QByteArray("/six")})
        for (int i = 0; i < 6; ++i)
            site.pages[chain + QByteArray::number(i)] = [chain, i] {
                // Each step names the next one, so /six5 leads to /six6. The loop also makes a
                // redirect of /hop5, which the next assignment replaces with a page to end that
                // chain.
                return reply("302 Found", "text/html", "", "Location: " + chain + QByteArray::number(i + 1) + "\r\n");
            };
    site.pages["/hop5"] = [] { return reply("200 OK", "text/html", "<title>Five hops</title>"); };
    site.pages["/six6"] = [] { return reply("200 OK", "text/html", "<title>Six hops</title>"); };
    // Enters the first chain at /hop2, so /hop5 is reached after four redirects in all: this one
    // and three of the chain.
    site.pages["/far"] = [] { return reply("301 Moved", "text/html", "", "Location: /hop2\r\n"); };
    site.pages["/ftp"] = [] { return reply("302 Found", "text/html", "", "Location: ftp://127.0.0.1/file\r\n"); };
    site.pages["/huge"] = [] {
        // The title stands before 3,145,728 bytes of filler, so it is still found when only the
        // beginning of the body is read.
        return reply("200 OK", "text/html", "<head><title>Big page</title></head>" + QByteArray(3 << 20, 'x'));
    };
    site.pages["/big-picture"] = [] {
        return reply("200 OK", "text/html", "<title>Poster</title><meta property='og:image' content='/big.png'>");
    };
    // The picture is a valid 4 by 4 PNG; the 1,048,586 bytes added behind it are what makes the
    // body too large. The page that names it still keeps its title.
    site.pages["/big.png"] = [] { return reply("200 OK", "image/png", png(4, 4) + QByteArray((1 << 20) + 10, 'x')); };
    site.pages["/cookie"] = [] { return reply("200 OK", "text/html", "<title>Jar</title>", "Set-Cookie: session=secret\r\n"); };
    site.pages["/picture.png"] = [] { return reply("200 OK", "image/png", png(2000, 1000)); };

    LinkPreviewCache cache(local());
    struct Case {
        const char* path;
        std::optional<QString> title; // none: nothing fetched
        bool picture;
    };
    const Case cases[] = {
        {"/hop0", QStringLiteral("Five hops"), false},
        {"/far", QStringLiteral("Five hops"), false},      // three hops
        {"/six0", std::nullopt, false},                     // six hops: too many
        {"/six1", QStringLiteral("Six hops"), false},       // five
        {"/ftp", std::nullopt, false},                      // not a web address
        {"/huge", QStringLiteral("Big page"), false},       // the head of a capped page
        {"/big-picture", QStringLiteral("Poster"), false},  // the picture is over the cap
        {"/picture.png", std::nullopt, true},               // an address that is a picture
    };
    for (const Case& c : cases) {
        const auto entry = fetch(cache, site.url(c.path));
        // With neither a title nor a picture expected, the fetch as a whole has to fail.
        if (!c.title && !c.picture) {
            EXPECT_FALSE(entry) << c.path;
            continue;
        }
        ASSERT_TRUE(entry) << c.path;
        // Compared as optionals: an address that is itself a picture has to have no title, which
        // differs from an empty one.
        EXPECT_EQ(entry->title, c.title) << c.path;
        EXPECT_EQ(!entry->image.isNull(), c.picture) << c.path;
    }
    const auto poster = fetch(cache, site.url("/picture.png"));
    ASSERT_TRUE(poster);
    // 2000 by 1000 is scaled by 0.48 on both sides, so the proportions stay 2 to 1.
    EXPECT_EQ(poster->image.size(), QSize(960, 480)) << "scaled into the picture box";

    // Has to come before the requests inspected below, since only after this answer is there a
    // cookie that could be sent back.
    ASSERT_TRUE(fetch(cache, site.url("/cookie")));
    EXPECT_FALSE(fetch(cache, QUrl(QStringLiteral("file:///etc/hostname")))) << "never read";
    EXPECT_FALSE(fetch(cache, QUrl(QStringLiteral("javascript:alert(1)"))));
    // Drops the heads of the earlier requests, so the loop below looks only at those sent after
    // the cookie was set.
    site.heads.clear();
    cache.metadata(site.url("/hop5"), nullptr, [](auto) {});
    fetch(cache, site.url("/hop4"));
    // Header names are case-insensitive, so the head is lowered before the search.
    for (const QByteArray& head : site.heads)
        EXPECT_FALSE(head.toLower().contains("cookie:")) << head.toStdString();
}

// Addresses come from other people's notes: a page, its picture and every redirect are read only from addresses the
// policy allows (public ones in the product), checked when connecting, so a link can never reach this computer or
// its network. Here only 127.0.0.1 counts as public.
TEST(LinkPreviewCache, PrivateAddressesAreNeverReadForThePageItsRedirectsOrItsPicture)
{
    Site site;
    // The page itself is on the allowed address and only its picture is elsewhere, so the title
    // has to survive a refused picture.
    site.pages["/page"] = [&site] {
        return reply("200 OK", "text/html",
                     "<title>Shown</title><meta property='og:image' content='http://127.0.0.2:" +
                         QByteArray::number(site.server.port()) + "/card.png'>");
    };
    site.pages["/hop"] = [&site] {
        return reply("302 Found", "text/html", "", "Location: http://127.0.0.3:" + QByteArray::number(site.server.port()) + "/page\r\n");
    };
    site.pages["/named"] = [&site] {
        return reply("302 Found", "text/html", "", "Location: http://intranet.example:" + QByteArray::number(site.server.port()) + "/page\r\n");
    };
    // Records each address put to the policy, which shows that the check was made and that a
    // missing picture or entry isn't merely a failed connection.
    QList<QHostAddress> asked;
    LinkPreviewCache::Options options;
    options.policy.allowPort = [](int) { return true; };
    options.policy.allowAddress = [&asked](const QHostAddress& a) {
        asked << a;
        return a == QHostAddress(QStringLiteral("127.0.0.1"));
    };
    options.policy.resolve = [](const QString& host) {
        return host == QLatin1String("intranet.example") ? QList<QHostAddress>{QHostAddress(QStringLiteral("10.0.0.7"))}
                                                         : QList<QHostAddress>{QHostAddress(host)};
    };
    {
        LinkPreviewCache cache(options);
        const auto shown = fetch(cache, site.url("/page"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, QStringLiteral("Shown"));
        EXPECT_TRUE(shown->image.isNull()) << "the picture on 127.0.0.2 is not read";
        EXPECT_FALSE(fetch(cache, site.url("/hop"))) << "the redirect to 127.0.0.3 is not followed";
        EXPECT_FALSE(fetch(cache, site.url("/named"))) << "nor one to a name of a private address";
    }
    EXPECT_TRUE(asked.contains(QHostAddress(QStringLiteral("127.0.0.2"))));
    EXPECT_TRUE(asked.contains(QHostAddress(QStringLiteral("127.0.0.3"))));
    EXPECT_TRUE(asked.contains(QHostAddress(QStringLiteral("10.0.0.7"))));
    EXPECT_EQ(site.count("/card.png"), 0);
    // Only the first fetch asked for /page. Both redirects point to that path as well, so
    // following either would raise the count.
    EXPECT_EQ(site.count("/page"), 1);

    // The product's rule: loopback is never public, so nothing reaches the server at all.
    site.heads.clear();
    // Default options, unlike local(): the same /page that was read above now gives no entry, and
    // no request for it is sent.
    LinkPreviewCache product(LinkPreviewCache::Options{});
    EXPECT_FALSE(fetch(product, site.url("/page")));
    EXPECT_TRUE(site.heads.isEmpty());
}

TEST(LinkPreviewCache, TheLeastRecentlyUsedAddressGoesFirstWhenTheCacheIsFull)
{
    Site site;
    for (const char* p : {"/a", "/b", "/c"}) {
        // p + 1 skips the slash, so /a gets the title "a". The page below captures the title by
        // value because this variable ends with each pass.
        const QByteArray title = QByteArray("<title>") + (p + 1) + "</title>";
        site.pages[p] = [title] { return reply("200 OK", "text/html", title); };
    }
    LinkPreviewCache::Options options = local();
    // With room for two, /a and /b fill the cache. The second fetch of /a makes /b the older one,
    // so storing /c drops /b; by order of arrival /a would have gone.
    options.capacity = 2;
    LinkPreviewCache cache(options);
    fetch(cache, site.url("/a"));
    fetch(cache, site.url("/b"));
    fetch(cache, site.url("/a")); // used again: /b is now the oldest
    fetch(cache, site.url("/c"));
    EXPECT_TRUE(cache.cached(site.url("/a")));
    EXPECT_FALSE(cache.cached(site.url("/b")));
    EXPECT_TRUE(cache.cached(site.url("/c")));
    EXPECT_EQ(cache.knownCount(), 2);
    // The second fetch of /a was a hit, so being served from the cache counts as a use and renews
    // an entry's place.
    EXPECT_EQ(site.count("/a"), 1);
}

TEST(LinkPreviewCache, APagesTitleAndPictureAreReadFromItsHead)
{
    // The last part of the path is replaced when a relative address is resolved: pic.jpg becomes
    // /docs/pic.jpg, not /docs/page/pic.jpg.
    const QUrl base(QStringLiteral("https://example.com/docs/page"));
    struct Case {
        const char* name;
        QByteArray html, type;
        // None means that the page has no title at all; an empty string means that it has an empty
        // one. The cases below keep the two apart.
        std::optional<QString> title;
        QString picture;
    };
    // In the first case og:title wins although it comes after the title element. The tidied case
    // trims the outer white space and decodes named, decimal and hexadecimal entities, and in the
    // Latin-1 case the byte E9 becomes é by the charset in the type.
    const Case cases[] = {
        {"og first", "<title>T</title><meta content='OG' property='og:title'>", "text/html", QStringLiteral("OG"), {}},
        {"twitter next", "<meta name=\"twitter:title\" content=\"Tw\"><meta name=twitter:image content=pic.jpg>", "text/html",
         QStringLiteral("Tw"), QStringLiteral("https://example.com/docs/pic.jpg")},
        {"title, tidied", "<TITLE>\n  A &lt;b&gt; &#8212; &#x41;  </TITLE>", "text/html", QStringLiteral("A <b> \u2014 A"), {}},
        {"an empty title is a title", "<title></title>", "text/html", QString(), {}},
        {"no title", "<p>hi</p>", "text/html", std::nullopt, {}},
        {"latin-1 by header", "<title>Caf\xe9</title>", "text/html; charset=ISO-8859-1", QStringLiteral("Caf\u00e9"), {}},
        {"absolute picture", "<meta property='og:image' content='https://cdn.example.org/x.png?a=1&amp;b=2'>", "text/html",
         std::nullopt, QStringLiteral("https://cdn.example.org/x.png?a=1&b=2")},
    };
    for (const Case& c : cases) {
        const auto facts = LinkPreviewCache::readPage(c.html, c.type, base);
        EXPECT_EQ(facts.title, c.title) << c.name;
        // A page without a picture gives an empty address, whose text equals the empty string of
        // such a case.
        EXPECT_EQ(facts.picture.toString(), c.picture) << c.name;
    }
}
