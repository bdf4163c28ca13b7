#pragma once
// The owner build's statistics client: fetches the dashboard's numbers from the product web service with the
// password the owner keeps in the desktop's keyring, and keeps the last reply that decoded, when it came and where
// the fetching stands. It also holds the dashboard's stored period ("analytics.range") and the clipboard the
// dashboard copies to, the two things the page needs beyond the numbers. One object for the application's life,
// made by the application model.
//
// The request: POST to `endpoint()` (the service over HTTPS, "/api/analytics") with {"password": "..."} as JSON,
// never cached, no redirects followed (a redirect would carry the password elsewhere), a 30 s time-out. A 2xx body
// is decoded strictly (OwnerAnalyticsData); any other status is a refusal, explained by the body's "message" when
// the body is a JSON object of texts. The password comes from the Secret Service item of service "Mivo stats" and
// account "<host>/stats" (read only, never written), is cached in memory until a 401 drops it, and never reaches
// the log. Every text of a refusal is the server's as it came.
//
// Basic usage (the dashboard page, owner/AnalyticsPage.cpp):
//
//     std::unique_ptr<OwnerAnalytics::Poll> poll = analytics.pollWhileVisible();  // refresh now, then every 60 s
//     analytics.refresh();                                                         // on each activation
//     poll.reset();                                        // leaving the page: its request is dropped, unnoticed
//
// Thread rule: main thread only; waiting for the network or the keyring suspends without blocking the thread.
#include "owner/OwnerAnalyticsData.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

class Clipboard;
class QNetworkAccessManager;
class QNetworkReply;
class SecretStore;
class UserDefaults;

class OwnerAnalytics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(Kind state READ kind NOTIFY stateChanged)
    Q_PROPERTY(QString host READ host CONSTANT)

public:
    // Where the fetching stands. `failed` carries its message.
    enum class Kind { idle, loading, ready, noPassword, failed };
    Q_ENUM(Kind)
    struct State {
        Kind kind = Kind::idle;
        QString message; // only for failed
        bool operator==(const State&) const = default;
        static State failed(QString message) { return {Kind::failed, std::move(message)}; }
    };

    // Why a fetch failed: a full sentence for the status text and the log.
    struct Failure {
        QString message;
        bool wrongPassword = false; // only for an HTTP 401
    };

    struct Options {
        // False outside the owner build: nothing is fetched and the keyring is never touched.
        bool enabled = false;
        // The statistics address. The application model gives the service's over HTTPS; tests give a loopback
        // server's.
        QUrl endpoint;
        SecretStore* secrets = nullptr;          // not owned; the desktop's Secret Service when null
        QNetworkAccessManager* network = nullptr; // not owned; one of the client's own when null
        UserDefaults* defaults = nullptr;         // not owned; the standard store when null
        // The clipboard the dashboard copies to; not owned. When null the process's own (Clipboard::system) is
        // made at the first copy.
        Clipboard* clipboard = nullptr;
        // The process draws previews (the developer modes; it does for the whole run): nothing is fetched either.
        bool previewMode = false;
        // How long a keyring read may go unanswered (an unlock prompt nobody answers) before it counts as none.
        std::chrono::milliseconds keyringAnswerLimit = std::chrono::seconds(90);
        std::chrono::milliseconds pollInterval = std::chrono::seconds(60);
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
    };

    // The keyring item of the statistics password.
    static constexpr const char* keyringService = "Mivo stats";

    explicit OwnerAnalytics(Options options, QObject* parent = nullptr);
    ~OwnerAnalytics() override;

    [[nodiscard]] bool isEnabled() const { return m_options.enabled; }
    [[nodiscard]] const QUrl& endpoint() const { return m_options.endpoint; }
    // The service's host name, which every status text and message names.
    [[nodiscard]] QString host() const { return m_options.endpoint.host(); }
    // "<host>/stats".
    [[nodiscard]] QString keyringAccount() const { return host() + QStringLiteral("/stats"); }

    [[nodiscard]] const State& state() const { return m_state; }
    [[nodiscard]] Kind kind() const { return m_state.kind; }
    [[nodiscard]] const std::optional<OwnerAnalyticsData>& data() const { return m_data; }
    [[nodiscard]] const std::optional<QDateTime>& updatedAt() const { return m_updatedAt; }

    // The stored period's raw text ("day", "week", "month", "all"; "day" when nothing or another text is stored),
    // and storing another.
    [[nodiscard]] QString savedRange() const;
    void setSavedRange(const QString& raw);
    // Puts text on the clipboard for the dashboard's copy buttons.
    bool copyText(const QString& text) const;

    // While a poll handle lives, the client refreshes at once and then 60 s after each refresh ends. Dropping the
    // handle ends the loop; a request the loop has out is dropped and changes nothing (no state, no log line).
    class Poll {
    public:
        ~Poll();
        Poll(const Poll&) = delete;
        Poll& operator=(const Poll&) = delete;

    private:
        friend class OwnerAnalytics;
        struct Shared;
        explicit Poll(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        std::shared_ptr<Shared> m_shared;
    };
    [[nodiscard]] std::unique_ptr<Poll> pollWhileVisible();
    // One fetch cycle: the cached password or the keyring's, then the request. Returns at once outside the owner
    // build, in preview mode, and while a request or a keyring read is under way.
    QCoro::Task<> refresh();

    // Preview fixtures set what the page shows, as a reply would.
    void setData(std::optional<OwnerAnalyticsData> data);
    void setUpdatedAt(std::optional<QDateTime> at);
    void setState(State state);

signals:
    void stateChanged();
    void dataChanged();
    void updatedAtChanged();
    void savedRangeChanged();

private:
    struct Cancel;
    QCoro::Task<> refreshFor(std::shared_ptr<Cancel> cancel);
    QCoro::Task<std::optional<QString>> readPassword();
    // The decoded reply, or a Failure; std::nullopt when the request was dropped by its poll's end.
    QCoro::Task<std::optional<OwnerAnalyticsData>> fetch(QString password, std::shared_ptr<Cancel> cancel);
    QCoro::Task<> pollLoop(std::shared_ptr<Poll::Shared> shared);
    [[nodiscard]] bool quiet() const;
    [[nodiscard]] QString unreachable() const;
    [[nodiscard]] UserDefaults& defaults() const;

    Options m_options;
    std::unique_ptr<SecretStore> m_ownSecrets;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    mutable std::unique_ptr<Clipboard> m_ownClipboard;
    State m_state;
    std::optional<OwnerAnalyticsData> m_data;
    std::optional<QDateTime> m_updatedAt;
    std::optional<QString> m_password;
    bool m_reading = false;
};
