#pragma once
// The owner statistics reply of the product web service ("/api/analytics"): one JSON object with a source per
// block (site, visitors, sales, search and an optional crashes block), each with its status, an optional message
// for the owner and optional numbers. Decoding is strict: a missing required key, a null where a value belongs or a
// value of the wrong JSON type anywhere rejects the whole reply, so nothing half-read is ever shown. Keys no record
// names are ignored. Numbers are doubles, counts included; day and moment texts are kept as sent.
//
// Basic usage (OwnerAnalytics.cpp):
//
//     const OwnerAnalyticsData reply = OwnerAnalyticsData::decode(body);   // throws OwnerAnalyticsData::Unreadable
//     if (reply.site.status == OwnerAnalyticsData::Status::ready && reply.site.data) ...
//
// Thread rule: plain values and pure functions; any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

struct OwnerAnalyticsData {
    // A reply this version cannot read; `what()` names the first rule broken (for tests; never shown).
    class Unreadable : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    enum class Status { ready, off, error };

    // Totals by time window; the service decides where each window begins.
    struct Period {
        double today = 0;
        double yesterday = 0;
        double week = 0;
        double lastWeek = 0;
        double month = 0;
        double lastMonth = 0;
        double all = 0;
        bool operator==(const Period&) const = default;
    };

    // One value per dashboard range; there are no previous windows.
    template <typename T>
    struct Ranged {
        T today{};
        T week{};
        T month{};
        T all{};
        bool operator==(const Ranged&) const = default;
    };

    // One ranked entry; lists keep the reply's order (largest first, as the service sends them).
    struct Top {
        QString name;
        double count = 0;
        bool operator==(const Top&) const = default;
    };
    using TopLists = Ranged<std::vector<Top>>;

    // One block's wrapper. `data` is read whenever it is present, whatever the status; the views show the numbers
    // only when the status is ready and the data is there.
    template <typename T>
    struct Source {
        Status status = Status::off;
        std::optional<QString> message;
        std::optional<T> data;
        bool operator==(const Source&) const = default;
    };

    struct Referrals {
        Period search;
        Period ai;
        TopLists engines;
        bool operator==(const Referrals&) const = default;
    };
    struct Origin {
        QString name;
        QString category;
        Period period;
        bool operator==(const Origin&) const = default;
    };
    struct OriginGroup {
        QString name;
        Period period;
        bool operator==(const OriginGroup&) const = default;
    };

    struct Site {
        struct Day {
            QString day; // "yyyy-MM-dd", a UTC day; not checked
            double count = 0;
            bool operator==(const Day&) const = default;
        };
        // On the wire one flat object: "subscribed" beside the seven window keys of `joined`.
        struct UpdateEmails {
            double subscribed = 0;
            Period joined;
            bool operator==(const UpdateEmails&) const = default;
        };
        Period downloads;
        std::vector<Day> days; // oldest first; the last is the latest day
        TopLists countries;    // two-letter region codes, "??", or names written out
        TopLists versions;
        Period accessRequests;
        UpdateEmails updateEmails;
        std::optional<Referrals> referrals;
        std::optional<std::vector<Origin>> origins;
        std::optional<std::vector<OriginGroup>> categories;
        bool operator==(const Site&) const = default;
    };

    struct Visitors {
        Period visits;
        Period pageviews;
        TopLists sources;
        TopLists pages;
        TopLists countries;
        std::optional<QString> since;
        bool operator==(const Visitors&) const = default;
    };

    struct Sales {
        // On the wire the seven window keys of `amount` stand beside "currency"; amounts in minor units.
        struct Revenue {
            QString currency;
            Period amount;
            bool operator==(const Revenue&) const = default;
        };
        Period orders;
        std::vector<Revenue> revenue;
        Period refunds;
        bool operator==(const Sales&) const = default;
    };

    struct Search {
        struct Query {
            QString name;
            double count = 0;
            double impressions = 0;
            double position = 0;
            bool operator==(const Query&) const = default;
        };
        QString through;
        Period clicks;
        Period impressions;
        Period position; // lower is better; 0 means no position
        Ranged<std::vector<Query>> queries;
        TopLists pages;
        bool operator==(const Search&) const = default;
    };

    struct Crashes {
        struct Group {
            QString signature;
            QString kind; // "freeze", else a crash
            QString title;
            double count = 0;
            double people = 0;
            QString first; // "yyyy-MM-dd HH:mm:ss" UTC
            QString last;
            QStringList versions; // newest first
            QStringList macs;     // the machines' models
            QStringList systems;
            QString example;
            bool operator==(const Group&) const = default;
        };
        Period crashes;
        Period freezes;
        std::vector<Group> groups;
        bool operator==(const Crashes&) const = default;
    };

    QString generatedAt;
    Source<Site> site;
    Source<Visitors> visitors;
    Source<Sales> sales;
    Source<Search> search;
    std::optional<Source<Crashes>> crashes;

    bool operator==(const OwnerAnalyticsData&) const = default;

    // The whole reply from a 2xx body, or Unreadable at the first rule it breaks.
    [[nodiscard]] static OwnerAnalyticsData decode(const QByteArray& json);
    // The status of a raw text: exactly "ready", "off" or "error".
    [[nodiscard]] static std::optional<Status> statusFromRaw(const QString& raw);
    [[nodiscard]] static QString rawValue(Status status);
};
