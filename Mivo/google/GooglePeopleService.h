#pragma once
// The client of Google's People API: contact suggestions for what the user types, and the address of a
// person's own picture by e-mail. Reads the saved contacts, then the other contacts; never writes. When the
// API says it is switched off for the app's project, the client turns itself off for the rest of the run.
//
// Thread rule: main thread only; coroutines resume on the main thread.
#include "calendar/CalendarMeeting.h"
#include "google/GoogleHttp.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

class GoogleAuth;

class GooglePeopleService : public QObject {
    Q_OBJECT
public:
    explicit GooglePeopleService(GoogleAuth& auth, QObject* parent = nullptr);

    struct PhotoAnswer {
        std::optional<QUrl> url;
        bool succeeded = false; // at least one of the two searches replied
        bool operator==(const PhotoAnswer&) const = default;
    };

    // At most `limit` attendees for a query of two or more characters; never fails.
    QCoro::Task<std::vector<Attendee>> searchPeople(QString query, int limit);
    // The picture of the person with that e-mail; never fails.
    QCoro::Task<PhotoAnswer> photoURL(QString email);

    // Whether the user granted the contacts scope (read afresh at each call).
    [[nodiscard]] bool contactsGranted() const;
    [[nodiscard]] const std::optional<QString>& disabledReason() const { return m_disabledReason; }
    // The pause after the warm-up searches (1 s).
    void setWarmUpPauseMs(qint64 ms) { m_warmUpPauseMs = ms; }

    // The picture of the person with `email` among the results (a pure rule, exposed for its tests).
    static std::optional<QUrl> photo(const QString& email, const std::vector<QJsonObject>& results);

private:
    QCoro::Task<> warmed();
    QCoro::Task<bool> warmUp();
    QCoro::Task<std::vector<QJsonObject>> search(QUrl endpoint, QString query, QString readMask);

    GoogleAuth& m_auth;
    std::optional<SharedTask<bool>> m_warmUp;
    std::optional<QString> m_disabledReason;
    qint64 m_warmUpPauseMs = 1000;
};
