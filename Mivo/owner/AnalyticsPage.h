#pragma once
// What the analytics page of the owner build's main window shows, worked out from the statistics client: the
// period in force and its picker, the subtitle of how fresh the numbers are, the message card while there is no
// reply yet, and every section (DashboardSections.h) for the period. It also keeps the page's own view state (open
// and copied crash groups by signature, the whole origin list, the copied share link) and its lifetime's work:
// while the page exists the client polls, and each activation of the application refreshes once.
//
// The subtitle and the crash groups' relative times follow the start of the current minute, moved on at every
// minute boundary of the clock seam.
//
// Thread rule: main thread only.
#include "owner/AnalyticsRange.h"
#include "owner/OwnerAnalytics.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AnalyticsPage : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(OwnerAnalytics* analytics READ analytics WRITE setAnalytics NOTIFY analyticsChanged)
    // A range that replaces the stored one for display (the preview pictures); empty: none.
    Q_PROPERTY(QString previewRange READ previewRange WRITE setPreviewRange NOTIFY rangeChanged)
    // The raw text of the range in force.
    Q_PROPERTY(QString range READ range NOTIFY rangeChanged)
    // The picker's options, {value, title}, in picker order.
    Q_PROPERTY(QVariantList rangeOptions READ rangeOptions CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY statusChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY statusChanged)
    Q_PROPERTY(QString cardText READ cardText NOTIFY statusChanged)
    Q_PROPERTY(QVariantMap crashes READ crashes NOTIFY crashesChanged)
    Q_PROPERTY(QVariantMap downloads READ downloads NOTIFY downloadsChanged)
    Q_PROPERTY(QVariantMap origins READ origins NOTIFY originsChanged)
    Q_PROPERTY(QVariantMap visitors READ visitors NOTIFY visitorsChanged)
    Q_PROPERTY(QVariantMap search READ search NOTIFY searchChanged)
    Q_PROPERTY(QVariantMap sales READ sales NOTIFY salesChanged)
    Q_PROPERTY(QVariantMap signups READ signups NOTIFY signupsChanged)
    // The share channels: {platform, tag, shown, tooltip}.
    Q_PROPERTY(QVariantList shareLinks READ shareLinks NOTIFY analyticsChanged)
    Q_PROPERTY(QStringList openGroups READ openGroups NOTIFY openGroupsChanged)
    Q_PROPERTY(QStringList copiedGroups READ copiedGroups NOTIFY copiedGroupsChanged)
    Q_PROPERTY(QString copiedLink READ copiedLink NOTIFY copiedLinkChanged)

public:
    explicit AnalyticsPage(QObject* parent = nullptr);
    ~AnalyticsPage() override;

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] OwnerAnalytics* analytics() const { return m_analytics; }
    void setAnalytics(OwnerAnalytics* analytics);
    [[nodiscard]] QString previewRange() const { return m_previewRange; }
    void setPreviewRange(const QString& raw);
    [[nodiscard]] QString range() const { return AnalyticsRanges::rawValue(rangeInForce()); }
    [[nodiscard]] AnalyticsRange rangeInForce() const;
    [[nodiscard]] QVariantList rangeOptions() const;

    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool hasData() const { return m_analytics && m_analytics->data(); }
    [[nodiscard]] QString cardText() const;
    [[nodiscard]] QVariantMap crashes() const { return m_crashes; }
    [[nodiscard]] QVariantMap downloads() const { return m_downloads; }
    [[nodiscard]] QVariantMap origins() const { return m_origins; }
    [[nodiscard]] QVariantMap visitors() const { return m_visitors; }
    [[nodiscard]] QVariantMap search() const { return m_search; }
    [[nodiscard]] QVariantMap sales() const { return m_sales; }
    [[nodiscard]] QVariantMap signups() const { return m_signups; }
    [[nodiscard]] QVariantList shareLinks() const;
    [[nodiscard]] QStringList openGroups() const { return m_openGroups; }
    [[nodiscard]] QStringList copiedGroups() const { return m_copiedGroups; }
    [[nodiscard]] QString copiedLink() const { return m_copiedLink; }
    // The start of the minute the page shows.
    [[nodiscard]] QDateTime now() const { return m_now; }

    // "just now", "1 min ago", "125 min ago".
    [[nodiscard]] static QString ago(const QDateTime& updatedAt, const QDateTime& now);

    // Stores the picked range (the shown one stays the preview range while there is one).
    Q_INVOKABLE void pickRange(const QString& raw);
    Q_INVOKABLE void toggleGroup(const QString& signature);
    // Puts the group's summary and example report on the clipboard; its button reads "Copied" for 1.5 s.
    Q_INVOKABLE void copyReport(const QString& signature);
    Q_INVOKABLE void toggleAllOrigins();
    // Puts the channel's full link on the clipboard; its button reads "Copied" until 1.5 s later, unless another
    // link was copied meanwhile.
    Q_INVOKABLE void copyLink(const QString& tag);
    // The share bar's segment widths for a bar of `width` points.
    Q_INVOKABLE [[nodiscard]] QVariantList barWidths(const QVariantList& values, double total, double width) const;
    // What the application's activation does while the page is shown: one refresh.
    void activated();

signals:
    void analyticsChanged();
    void rangeChanged();
    void statusChanged();
    void crashesChanged();
    void downloadsChanged();
    void originsChanged();
    void visitorsChanged();
    void searchChanged();
    void salesChanged();
    void signupsChanged();
    void openGroupsChanged();
    void copiedGroupsChanged();
    void copiedLinkChanged();

private:
    void start();
    void rebuild();
    void tick();
    void scheduleTick();

    QPointer<OwnerAnalytics> m_analytics;
    QString m_previewRange;
    bool m_complete = false;
    std::unique_ptr<OwnerAnalytics::Poll> m_poll;
    QDateTime m_now;
    quint64 m_tick = 0;
    std::vector<quint64> m_resets;
    bool m_showAllOrigins = false;
    QStringList m_openGroups;
    QStringList m_copiedGroups;
    QString m_copiedLink;
    QVariantMap m_crashes, m_downloads, m_origins, m_visitors, m_search, m_sales, m_signups;
};
