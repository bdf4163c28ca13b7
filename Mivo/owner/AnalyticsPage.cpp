/*
 * Feeds the QML analytics page from an OwnerAnalytics client. Polling starts once the component is
 * complete and a client is set, in whichever order the two happen. New data, another range, the
 * minute tick and the origins toggle all lead to rebuild(), which works every section out anew and
 * signals only those whose values differ. State and time changes reach the subtitle and the card
 * through statusChanged. Delayed work is held by token for the destructor to cancel, and its
 * callbacks also check that the page still exists.
 */
#include "owner/AnalyticsPage.h"

#include "base/TimeSource.h"
#include "owner/DashboardSections.h"
#include "preferences/DesktopTexts.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QTimeZone>
#include <algorithm>

namespace {

constexpr qint64 copiedMs = 1500;

QDateTime minuteStart(const QDateTime& at)
{
    const qint64 ms = at.toMSecsSinceEpoch();
    // The second modulo makes the remainder positive for times before 1970 too: -1 ms has the
    // remainder 59999 and goes down to -60000; 125000 goes down to 120000.
    return QDateTime::fromMSecsSinceEpoch(ms - ((ms % 60'000) + 60'000) % 60'000, at.timeZone());
}

// Emits `changed` only when the value is another one.
template <typename Signal>
void assign(AnalyticsPage* page, QVariantMap& field, QVariantMap value, Signal changed)
{
    if (field == value)
        return;
    field = std::move(value);
    emit(page->*changed)();
}

} // namespace

AnalyticsPage::AnalyticsPage(QObject* parent) : QObject(parent)
{
    m_now = minuteStart(TimeSource::shared().now());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            activated();
    });
}

AnalyticsPage::~AnalyticsPage()
{
    // Leaving the page ends the poll; nothing it set off may reach this page any more.
    if (m_analytics)
        disconnect(m_analytics, nullptr, this, nullptr);
    m_poll.reset();
    if (m_tick)
        TimeSource::shared().cancel(m_tick);
    for (quint64 token : m_resets)
        TimeSource::shared().cancel(token);
}

// Until QML reports completion, start() holds the poll back; a page made in C++ starts polling
// only if this is called.
void AnalyticsPage::componentComplete()
{
    m_complete = true;
    start();
}

void AnalyticsPage::setAnalytics(OwnerAnalytics* analytics)
{
    if (analytics == m_analytics)
        return;
    if (m_analytics)
        disconnect(m_analytics, nullptr, this, nullptr);
    // The old poll has to go before start() below, which does nothing while m_poll is set.
    m_poll.reset();
    m_analytics = analytics;
    if (m_analytics) {
        connect(m_analytics, &OwnerAnalytics::stateChanged, this, &AnalyticsPage::statusChanged);
        connect(m_analytics, &OwnerAnalytics::updatedAtChanged, this, &AnalyticsPage::statusChanged);
        connect(m_analytics, &OwnerAnalytics::dataChanged, this, [this] {
            emit statusChanged();
            rebuild();
        });
        connect(m_analytics, &OwnerAnalytics::savedRangeChanged, this, [this] {
            emit rangeChanged();
            rebuild();
        });
    }
    emit analyticsChanged();
    emit rangeChanged();
    emit statusChanged();
    rebuild();
    start();
}

void AnalyticsPage::start()
{
    // componentComplete() and setAnalytics() both come here, in either order: the earlier call
    // returns, the later one starts the poll, and m_poll keeps it single.
    if (!m_complete || !m_analytics || m_poll)
        return;
    m_poll = m_analytics->pollWhileVisible();
    scheduleTick();
}

void AnalyticsPage::activated()
{
    if (m_analytics)
        m_analytics->refresh();
}

void AnalyticsPage::scheduleTick()
{
    if (m_tick)
        return;
    const QDateTime now = TimeSource::shared().now();
    // The time to the next minute boundary: at 12:34:56.789 it is 3211 ms.
    const qint64 wait = minuteStart(now).addSecs(60).toMSecsSinceEpoch() - now.toMSecsSinceEpoch();
    QPointer<AnalyticsPage> self(this);
    m_tick = TimeSource::shared().schedule(std::max<qint64>(wait, 1), [self] {
        if (!self)
            return;
        // The token is spent. Unless it is cleared first, scheduleTick() returns at its guard and
        // the ticks stop.
        self->m_tick = 0;
        self->tick();
        self->scheduleTick();
    });
}

void AnalyticsPage::tick()
{
    const QDateTime minute = minuteStart(TimeSource::shared().now());
    // A timer that fires before the boundary changes nothing here; the callback schedules the next
    // tick all the same.
    if (minute == m_now)
        return;
    m_now = minute;
    emit statusChanged();
    rebuild();
}

void AnalyticsPage::setPreviewRange(const QString& raw)
{
    const QString value = AnalyticsRanges::fromRaw(raw) ? raw : QString();
    if (value == m_previewRange)
        return;
    m_previewRange = value;
    emit rangeChanged();
    rebuild();
}

AnalyticsRange AnalyticsPage::rangeInForce() const
{
    // The preview wins over the saved range, and day stands in when fromRaw() does not know the
    // saved text either.
    if (const auto preview = AnalyticsRanges::fromRaw(m_previewRange))
        return *preview;
    const QString saved = m_analytics ? m_analytics->savedRange() : QString();
    return AnalyticsRanges::fromRaw(saved).value_or(AnalyticsRange::day);
}

QVariantList AnalyticsPage::rangeOptions() const
{
    QVariantList out;
    for (AnalyticsRange r : AnalyticsRanges::allCases())
        out << QVariantMap{{QStringLiteral("value"), AnalyticsRanges::rawValue(r)}, {QStringLiteral("title"), AnalyticsRanges::title(r)}};
    return out;
}

void AnalyticsPage::pickRange(const QString& raw)
{
    // Nothing is emitted here: savedRangeChanged from the client brings the new range back and
    // rebuilds the page.
    if (m_analytics)
        m_analytics->setSavedRange(raw);
}

QString AnalyticsPage::ago(const QDateTime& updatedAt, const QDateTime& now)
{
    // subtitle() passes the start of a minute as now, which can lie before updatedAt. Updated at
    // 12:34:50, the page shows "just now" at 12:34:00 (-50 s) and at 12:35:00 (10 s), then "1 min
    // ago" at 12:36:00 (70 s).
    const qint64 minutes = updatedAt.msecsTo(now) / 1000 / 60; // cut towards zero
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes == 1)
        return QStringLiteral("1 min ago");
    return QString::number(minutes) + QStringLiteral(" min ago");
}

QString AnalyticsPage::subtitle() const
{
    if (!m_analytics)
        return {};
    const QString host = m_analytics->host();
    const auto& updated = m_analytics->updatedAt();
    const OwnerAnalytics::Kind kind = m_analytics->kind();
    // The kind decides between live and offline, and a known update time decides between an age
    // and a first connection, so old numbers stay dated while the client is offline.
    const bool offline = kind == OwnerAnalytics::Kind::noPassword || kind == OwnerAnalytics::Kind::failed;
    if (!updated)
        return offline ? QStringLiteral("Not connected") : QStringLiteral("Connecting to ") + host + QStringLiteral("\u2026");
    return offline ? QStringLiteral("Offline \u00B7 last updated ") + ago(*updated, m_now)
                   : QStringLiteral("Live from ") + host + QStringLiteral(" \u00B7 updated ") + ago(*updated, m_now);
}

QString AnalyticsPage::cardText() const
{
    if (!m_analytics)
        return {};
    const OwnerAnalytics::State& state = m_analytics->state();
    if (state.kind == OwnerAnalytics::Kind::noPassword) {
        const QString service = QString::fromLatin1(OwnerAnalytics::keyringService);
        const QString account = m_analytics->keyringAccount();
        // %1 to %3 each occur more than once. arg() with three values fills them in one pass, so a
        // percent sign inside a value is not taken for a marker.
        return QStringLiteral("Mivo Owner couldn't read the stats password. It looks for the %1 item \u201C%2\u201D "
                              "(account \u201C%3\u201D) in the desktop's Secret Service. Add it with: secret-tool store "
                              "--label=\"%2\" server \"%2\" user \"%3\" type plaintext. If the %1 asked to be unlocked, "
                              "unlock it.")
            .arg(DesktopTexts::keyring(), service, account);
    }
    if (state.kind == OwnerAnalytics::Kind::failed)
        return state.message + QStringLiteral(" Trying again every minute.");
    return QStringLiteral("Getting the latest numbers\u2026");
}

void AnalyticsPage::rebuild()
{
    // Without a reply the sections are built from one whose every block is off: the views always find their
    // fields, and show nothing of it (the message card stands in their place).
    const OwnerAnalyticsData d = m_analytics && m_analytics->data() ? *m_analytics->data() : OwnerAnalyticsData{};
    const AnalyticsRange range = rangeInForce();
    const Dashboard::Data::Source<Dashboard::Data::Crashes> crashSource = d.crashes.value_or(Dashboard::missingCrashes());
    // Of the sections only the crashes take m_now, so with the same data and range a tick leaves
    // the others equal and assign() silent for them.
    assign(this, m_crashes, Dashboard::toVariant(Dashboard::crashes(crashSource, range, m_now)), &AnalyticsPage::crashesChanged);
    assign(this, m_downloads, Dashboard::toVariant(Dashboard::downloads(d.site, range)), &AnalyticsPage::downloadsChanged);
    assign(this, m_origins, Dashboard::toVariant(Dashboard::origins(d.site, range, m_showAllOrigins)), &AnalyticsPage::originsChanged);
    assign(this, m_visitors, Dashboard::toVariant(Dashboard::visitors(d.visitors, range)), &AnalyticsPage::visitorsChanged);
    assign(this, m_search, Dashboard::toVariant(Dashboard::search(d.site, d.search, range)), &AnalyticsPage::searchChanged);
    assign(this, m_sales, Dashboard::toVariant(Dashboard::sales(d.sales, range)), &AnalyticsPage::salesChanged);
    assign(this, m_signups, Dashboard::toVariant(Dashboard::signups(d.site, range)), &AnalyticsPage::signupsChanged);

    // Rows are known by their signature: a group that left the list takes its view state with it.
    QStringList listed;
    // Without crash data the list stays empty, and the calls below then clear all open and copied
    // rows.
    if (crashSource.data)
        for (const auto& g : crashSource.data->groups)
            listed << g.signature;
    auto keepListed = [&listed](QStringList& states) {
        const qsizetype before = states.size();
        states.erase(std::remove_if(states.begin(), states.end(), [&](const QString& s) { return !listed.contains(s); }),
                     states.end());
        return states.size() != before;
    };
    if (keepListed(m_openGroups))
        emit openGroupsChanged();
    if (keepListed(m_copiedGroups))
        emit copiedGroupsChanged();
}

QVariantList AnalyticsPage::shareLinks() const
{
    QVariantList out;
    const QString host = m_analytics ? m_analytics->host() : QString();
    for (const Dashboard::ShareLink& link : Dashboard::shareLinks())
        out << QVariantMap{{QStringLiteral("platform"), link.platform},
                           {QStringLiteral("tag"), link.tag},
                           {QStringLiteral("shown"), Dashboard::shownLink(host, link.tag)},
                           {QStringLiteral("tooltip"), QStringLiteral("Copy ") + Dashboard::fullLink(host, link.tag)}};
    return out;
}

void AnalyticsPage::toggleGroup(const QString& signature)
{
    // removeOne() tells whether the row was open; since a signature is added only when it was not
    // found, it is in the list at most once.
    if (!m_openGroups.removeOne(signature))
        m_openGroups << signature;
    emit openGroupsChanged();
}

void AnalyticsPage::copyReport(const QString& signature)
{
    if (!m_analytics || !m_analytics->data())
        return;
    const auto& crashes = m_analytics->data()->crashes;
    if (!crashes || !crashes->data)
        return;
    for (const auto& g : crashes->data->groups) {
        if (g.signature != signature)
            continue;
        if (!m_analytics->copyText(Dashboard::crashReport(g, TimeSource::shared().now())))
            return;
        // A second copy adds no second entry, so one removeOne() clears the row. With copies at 0
        // s and 1 s the timer at 1.5 s clears it, and the one at 2.5 s finds nothing and emits
        // nothing.
        if (!m_copiedGroups.contains(signature)) {
            m_copiedGroups << signature;
            emit copiedGroupsChanged();
        }
        // Each copy's own timer clears the row, also when a later copy set it again meanwhile.
        QPointer<AnalyticsPage> self(this);
        m_resets.push_back(TimeSource::shared().schedule(copiedMs, [self, signature] {
            if (self && self->m_copiedGroups.removeOne(signature))
                emit self->copiedGroupsChanged();
        }));
        return;
    }
}

void AnalyticsPage::toggleAllOrigins()
{
    m_showAllOrigins = !m_showAllOrigins;
    rebuild();
}

void AnalyticsPage::copyLink(const QString& tag)
{
    if (!m_analytics || !m_analytics->copyText(Dashboard::fullLink(m_analytics->host(), tag)))
        return;
    if (m_copiedLink != tag) {
        m_copiedLink = tag;
        emit copiedLinkChanged();
    }
    QPointer<AnalyticsPage> self(this);
    m_resets.push_back(TimeSource::shared().schedule(copiedMs, [self, tag] {
        // Only one link is marked at a time. Copy A at 0 s and B at 1 s: A's timer finds B at 1.5
        // s and leaves it, and B's own clears it at 2.5 s.
        if (self && self->m_copiedLink == tag) {
            self->m_copiedLink.clear();
            emit self->copiedLinkChanged();
        }
    }));
}

QVariantList AnalyticsPage::barWidths(const QVariantList& values, double total, double width) const
{
    std::vector<double> v;
    // An entry that is no number counts as 0 and keeps its place, so the list handed on matches
    // values position by position.
    for (const QVariant& value : values)
        v.push_back(value.toDouble());
    QVariantList out;
    for (double w : Dashboard::shareBarWidths(v, total, width))
        out << w;
    return out;
}
