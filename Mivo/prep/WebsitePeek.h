#pragma once
// Company websites for a meeting's preparation: which addresses of the meeting's links, notes and attendees'
// e-mail domains are company sites worth reading, one guarded read of each (one page, short time-outs, a size
// cap, public addresses only), and the page reduced to a small digest for a prompt.
//
// Usage:
//     const QList<QUrl> sites = WebsitePeek::candidates(links, notes, emailDomains, ownDomains, 2);
//     const std::vector<WebsiteDigest> read = co_await WebsitePeek::digests(sites);   // main thread
//     QString block = read.front().promptBlock();
//
// Thread rule: the pure functions (candidates, parse, clean, isPublic, isMeetingPlatform) run on any thread.
// `digests` is awaited on the main thread and reads every site on a worker thread of its own; `digest` blocks
// its (worker) caller.
#include "prep/SafeFetch.h"
#include "prep/WebsiteDigest.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace WebsitePeek {

// The hosts never read as company websites (meeting, scheduling, office-suite, chat, mail, video and placeholder
// hosts), lower case.
[[nodiscard]] const QSet<QString>& ignoredHosts();
// File extensions that look like top-level domains in a file name.
[[nodiscard]] const QSet<QString>& notTLDs();

// The first `limit` distinct acceptable sites: links first, then addresses in the notes, then e-mail domains.
[[nodiscard]] QList<QUrl> candidates(const QStringList& links, const QString& notes, const QStringList& emailDomains,
                                     const QSet<QString>& ownDomains, int limit);
// The host-name rule: not a local name, not an IPv6 or dotted-decimal IPv4 literal. The address rule of the
// read itself is SafeFetch's.
[[nodiscard]] bool isPublic(const QString& host);
// Whether an address points at one of the ignored hosts (or a subdomain of one).
[[nodiscard]] bool isMeetingPlatform(const QString& address);

// The digests of the sites that could be read, in the order of `urls`; never fails.
QCoro::Task<std::vector<WebsiteDigest>> digests(QList<QUrl> urls, FetchPolicy policy = {});
// One read; none when the site gave no usable page. Blocks.
[[nodiscard]] std::optional<WebsiteDigest> digest(const QUrl& url, const FetchPolicy& policy = {});

// What one parse did: the code units its scans passed over, every pass together. Linear in the page's length
// whatever the page holds, which is what keeps a hostile page inside the time budget.
struct ParseWork {
    qint64 units = 0;
};

// The page reduced to a digest, in time linear in the page's length; stops adding once `budgetMs` ran out. The
// budget is checked inside every scan, also within one tag. `work`, when given, receives what the parse did.
[[nodiscard]] WebsiteDigest parse(const QString& html, const QUrl& url, int budgetMs = 2000, ParseWork* work = nullptr);
// The text without tags and entities, white space collapsed to single spaces.
[[nodiscard]] QString clean(const QString& text);

} // namespace WebsitePeek
