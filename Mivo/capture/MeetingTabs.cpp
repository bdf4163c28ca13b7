// The call detector's browser side: which addresses are meeting pages, and the searches of a browser's or
// Slack's accessibility tree for its pages, its call buttons and a huddle.
#include "capture/CallDetector.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kMeetHost = QStringLiteral("meet.google.com");

bool isOrUnder(const QString& host, const QString& domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

// Host and path, lower-cased; none without a host.
std::optional<std::pair<QString, QString>> hostAndPath(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return std::pair{url.host().toLower(), url.path().toLower()};
}

constexpr int kElementBudget = 900;
constexpr int kDeadlineMs = 250;

// Depth first from `roots` (the last pushed is taken first), at most 900 elements and 0.25 s; `visit` answers true
// to stop. Answers whether `visit` stopped it.
bool walk(std::vector<AccessibleRef> stack, const std::function<bool(AccessibleElement&)>& visit)
{
    QElapsedTimer clock;
    clock.start();
    int examined = 0;
    while (!stack.empty() && examined < kElementBudget && clock.elapsed() < kDeadlineMs) {
        AccessibleRef element = std::move(stack.back());
        stack.pop_back();
        ++examined;
        if (visit(*element))
            return true;
        if (auto children = element->children())
            for (AccessibleRef& child : *children)
                stack.push_back(std::move(child));
    }
    return false;
}

QString lowered(const std::optional<QString>& text) { return text ? text->toLower() : QString(); }

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* n : needles)
        if (text.contains(QLatin1String(n)))
            return true;
    return false;
}

// Every shown page's address under the windows, the front window's first. A page is a "document web" element.
QStringList pageAddresses(std::vector<AccessibleRef> windows, bool frontOnly)
{
    QStringList out;
    // The active window first (the window manager's front window is the one whose frame says "active").
    std::stable_partition(windows.begin(), windows.end(),
                          [](const AccessibleRef& w) { return w->states().contains(QStringLiteral("active")); });
    if (frontOnly && !windows.empty())
        windows.resize(1);
    for (const AccessibleRef& window : windows) {
        walk({window}, [&](AccessibleElement& e) {
            if (e.role() != QStringLiteral("document web"))
                return false;
            // A background tab's page is published but not showing; the front tab is the one that shows.
            if (frontOnly && !e.states().contains(QStringLiteral("showing")))
                return false;
            if (auto address = e.documentAddress(); address && !address->isEmpty())
                out.append(*address);
            return frontOnly && !out.isEmpty();
        });
    }
    return out;
}

} // namespace

const QStringList& CallDetector::teamsHosts()
{
    static const QStringList hosts{QStringLiteral("teams.microsoft.com"), QStringLiteral("teams.live.com"),
                                   QStringLiteral("teams.cloud.microsoft")};
    return hosts;
}

bool CallDetector::isTeamsHost(const QString& host)
{
    const QString h = host.toLower();
    for (const QString& t : teamsHosts())
        if (isOrUnder(h, t))
            return true;
    return false;
}

std::optional<QString> CallDetector::platformFor(const QString& address)
{
    const auto parts = hostAndPath(address);
    if (!parts)
        return std::nullopt;
    const auto& [host, path] = *parts;
    static const QRegularExpression meetCode(QStringLiteral("^/(meet/)?[a-z]{3}-[a-z]{4}-[a-z]{3}$"));
    if (host == kMeetHost)
        return meetCode.match(path).hasMatch() ? std::optional<QString>(QStringLiteral("Google Meet")) : std::nullopt;
    if (isOrUnder(host, QStringLiteral("zoom.us")) || isOrUnder(host, QStringLiteral("zoom.com"))) {
        const bool meeting = path.startsWith(QLatin1String("/j/")) || path.startsWith(QLatin1String("/wc/")) ||
                             path.startsWith(QLatin1String("/s/"));
        return meeting ? std::optional<QString>(QStringLiteral("Zoom")) : std::nullopt;
    }
    if (isTeamsHost(host))
        return path.contains(QLatin1String("meet")) || path.contains(QLatin1String("call"))
                   ? std::optional<QString>(QStringLiteral("Teams"))
                   : std::nullopt;
    if (isOrUnder(host, QStringLiteral("whereby.com")))
        return path.size() >= 2 ? std::optional<QString>(QStringLiteral("Whereby")) : std::nullopt;
    if (isOrUnder(host, QStringLiteral("webex.com")))
        return path.contains(QLatin1String("/meet")) || path.contains(QLatin1String("/j.php"))
                   ? std::optional<QString>(QStringLiteral("Webex"))
                   : std::nullopt;
    return std::nullopt;
}

std::optional<QString> CallDetector::webCallHost(const QString& address)
{
    const auto parts = hostAndPath(address);
    if (parts && isTeamsHost(parts->first))
        return QStringLiteral("Teams");
    return std::nullopt;
}

bool CallDetector::samePage(const QString& a, const QString& b)
{
    const auto pa = hostAndPath(a);
    const auto pb = hostAndPath(b);
    if (!pa || !pb || pa->first != pb->first)
        return false;
    auto norm = [](const QString& host, QString path) {
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (host == kMeetHost && path.startsWith(QLatin1String("meet/")))
            path.remove(0, 5);
        return path;
    };
    return norm(pa->first, pa->second) == norm(pb->first, pb->second);
}

bool CallDetector::slackHuddle(Accessibility& tree, qint64 pid)
{
    const auto windows = tree.windows(pid);
    if (!windows)
        return false;
    for (const AccessibleRef& w : *windows)
        if (lowered(w->name()).contains(QLatin1String("huddle")))
            return true;
    return walk(*windows, [](AccessibleElement& e) {
        return containsAny(lowered(e.name()), {"leave huddle", "huddle with"}) ||
               containsAny(lowered(e.description()), {"leave huddle", "huddle with"});
    });
}

CallDetector::BrowserPresence CallDetector::browserPresence(Accessibility& tree, qint64 pid)
{
    auto windows = tree.windows(pid);
    if (!windows || windows->empty())
        return BrowserPresence::unknown;
    if (windows->size() > 4)
        windows->resize(4);
    bool joinSeen = false;
    const bool inCall = walk(*windows, [&](AccessibleElement& e) {
        if (e.role() != QStringLiteral("push button"))
            return false;
        QString text;
        for (const auto& part : {e.name(), e.description()})
            if (part)
                text += QLatin1Char(' ') + part->toLower();
        if (containsAny(text, {"leave call", "leave meeting", "end call", "hang up"}))
            return true;
        if (containsAny(text, {"join now", "ask to join", "ready to join"}))
            joinSeen = true;
        return false;
    });
    return inCall ? BrowserPresence::inCall : joinSeen ? BrowserPresence::waiting : BrowserPresence::unknown;
}

std::optional<QString> CallDetector::frontTabURL(Accessibility& tree, qint64 pid, bool* refused)
{
    const auto windows = tree.windows(pid);
    if (refused)
        *refused = !windows.has_value();
    if (!windows)
        return std::nullopt;
    const QStringList pages = pageAddresses(*windows, true);
    return pages.isEmpty() ? std::nullopt : std::optional<QString>(pages.first());
}

std::optional<QStringList> CallDetector::meetingTabURLs(Accessibility& tree, qint64 pid, bool* refused)
{
    const auto windows = tree.windows(pid);
    if (refused)
        *refused = !windows.has_value();
    if (!windows)
        return std::nullopt;
    QStringList kept;
    for (const QString& address : pageAddresses(*windows, false)) {
        const auto parts = hostAndPath(address);
        if ((platformFor(address) || (parts && isTeamsHost(parts->first))) && !kept.contains(address))
            kept.append(address);
    }
    return kept;
}
