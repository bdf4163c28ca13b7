#pragma once
// The crash ledger: which report ids are settled (sent, declined, idle freezes) and which the user agreed to
// send, kept in the user defaults, and from them the reports still pending. The sender uploads reports to the
// product's web service.
//
// Thread rule: main thread only; the sender's callback runs on the main thread.
#include "diagnostics/CrashReport.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class FreezeWatch;
class QNetworkAccessManager;
class UserDefaults;

class CrashLedger {
public:
    struct Options {
        UserDefaults* defaults = nullptr; // the standard defaults when none
        QString freezeFolder;             // FreezeWatch::standardFolder() when empty
        QString crashFolder;              // CrashFiles::folder() when empty
        QString bundle;                   // this build's identifier when empty
    };
    CrashLedger();
    explicit CrashLedger(Options options);

    static constexpr int seenLimit = 300;

    // Pending reports, newest first; settles idle freeze reports on the way.
    [[nodiscard]] std::vector<CrashReport> pending() const;
    // Settles ids: seen (the newest 300 kept), no longer approved, their freeze files deleted.
    void markSeen(const QStringList& ids) const;
    void approve(const QStringList& ids) const;
    [[nodiscard]] QStringList seen() const;
    [[nodiscard]] QStringList approved() const;
    [[nodiscard]] QString freezeFolder() const { return m_freezeFolder; }
    [[nodiscard]] QString crashFolder() const { return m_crashFolder; }

private:
    [[nodiscard]] UserDefaults& defaults() const;
    [[nodiscard]] std::vector<CrashReport> savedFreezes() const;

    Options m_options;
    QString m_freezeFolder;
    QString m_crashFolder;
};

namespace CrashSender {
// One upload carries at most this many reports, the newest first as given.
inline constexpr int batchLimit = 10;

// The service's crash address (its base with "/api/crash").
[[nodiscard]] QUrl endpoint(const UserDefaults& defaults);
// When set, uploads go here instead (the crash check sets it).
extern std::optional<QUrl> endpointOverride;

// The upload body: install id, build variant and the first `batchLimit` reports with ISO dates.
[[nodiscard]] QByteArray body(const std::vector<CrashReport>& reports, const QString& install, bool owner);

// Uploads the first `batchLimit` reports. `done` gets the ids the service accepted (status 200): those uploaded
// on success, none on any failure. No reports: `done({})` at once, nothing sent.
void send(const std::vector<CrashReport>& reports, std::function<void(const QStringList& uploaded)> done,
          QNetworkAccessManager* network = nullptr, UserDefaults* defaults = nullptr);
} // namespace CrashSender
