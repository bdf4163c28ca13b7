#pragma once
// Google Meet links: creates a meeting space and returns its join address, and keeps one link made in advance
// (the warm link, `WarmLinkCache`) so that asking for a link returns at once when one is stored.
//
// Thread rule: main thread only; coroutines resume on the main thread.
#include "google/GoogleHttp.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class GoogleAuth;
class UserDefaults;

// The one pre-made link under "mivo.warmLink": {"url": text, "createdAt": seconds since 2001-01-01 UTC}. A link
// is valid for 7 days and handed out once.
namespace WarmLinkCache {
// The valid warm link; an expired one is removed, undecodable data is left as it is.
std::optional<QString> peek(UserDefaults& defaults);
void store(UserDefaults& defaults, const QString& link);
void clear(UserDefaults& defaults);
} // namespace WarmLinkCache

class MeetService : public QObject {
    Q_OBJECT
public:
    explicit MeetService(GoogleAuth& auth, QObject* parent = nullptr);

    // A join address: the warm link when there is one (then the next one is made in the background), else a
    // new space. Callers that arrive while a request runs share its link or its error.
    QCoro::Task<QString> createMeeting();
    // Makes a warm link when none is stored; failures are dropped.
    QCoro::Task<> prewarm();
    // One new space (one retry after a 401 or 403, with a fresh token).
    QCoro::Task<QString> createSpace();

    static QString readableError(const QByteArray& body, int status);

private:
    QCoro::Task<QString> run();
    void prewarmInBackground();

    GoogleAuth& m_auth;
    std::optional<SharedTask<QString>> m_inFlight;
};
