// The application model: Google sign-in, the warm Meet link and the granted access.
#include "core/AppModel.h"

#include "base/MivoError.h"
#include "google/GoogleConfig.h"
#include "google/MeetService.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <algorithm>

namespace {

// Pairs the last part of a Google scope with the words shown when that access is missing.
// missingScopeNames puts scopePrefix in front of the first and compares the whole string with what
// was granted, so an entry here has to be spelled exactly as Google spells the scope.
struct CheckedScope {
    const char* name;
    const char* readable;
};
constexpr CheckedScope checkedScopes[] = {{"calendar.events", "calendar"},
                                          {"contacts.readonly", "contacts"},
                                          {"contacts.other.readonly", "other contacts"},
                                          {"userinfo.profile", "your profile photo"}};
const QString scopePrefix = QStringLiteral("https://www.googleapis.com/auth/");

} // namespace

// Unchanged values return early, so accountChanged means a real change. The member is written
// before the signal, so a slot that reads the account back gets the new one. The setters below
// follow the same pattern.
void AppModel::setAccount(const std::optional<GoogleAccount>& account)
{
    if (account == m_account)
        return;
    m_account = account;
    emit accountChanged();
}

void AppModel::setIsSigningIn(bool value)
{
    if (value == m_isSigningIn)
        return;
    m_isSigningIn = value;
    emit isSigningInChanged();
}

void AppModel::setHasWarmLink(bool value)
{
    if (value == m_hasWarmLink)
        return;
    m_hasWarmLink = value;
    emit hasWarmLinkChanged();
}

// The flag has no signal of its own: it reports through accountChanged, so whoever shows the
// account reads both again. A sign-in that changes the account and the flag therefore emits the
// signal once for each.
void AppModel::setGoogleNeedsReconnect(bool value)
{
    if (value == m_googleNeedsReconnect)
        return;
    m_googleNeedsReconnect = value;
    emit accountChanged();
}

// The account itself stays set, unlike in signOut; only the reconnect flag marks it as refused. A
// successful signIn or reconnectGoogle clears that flag again.
void AppModel::googleSessionExpired()
{
    // What came from the refused account goes; the account row offers to connect again.
    WarmLinkCache::clear(defaults());
    setHasWarmLink(false);
    m_lastMeetingURL.reset();
    // Forgetting comes before refreshing, as in signOut, so the refresh runs once the refused
    // account's meetings have been dropped.
    calendar().forgetGoogleMeetings();
    calendar().refreshCalendar();
    setGoogleNeedsReconnect(true);
    setStatus(StatusMessage::error(QStringLiteral("Your Google session expired. Sign in again.")));
}

void AppModel::restoreSignIn()
{
    // The handler is installed before the configuration check and before restore, so an expiry
    // reported while the session is being restored is already handled. The QPointer turns null
    // when the model is destroyed, which makes a late report do nothing.
    QPointer<AppModel> expiring(this);
    google().onSessionExpired = [expiring] {
        if (expiring)
            expiring->googleSessionExpired();
    };
    if (!GoogleConfig::isConfigured(google().clientIdentifier())) {
        setStatus(StatusMessage::error(QStringLiteral("Setup needed")));
        return;
    }
    QPointer<AppModel> self(this);
    google().restore([self](const GoogleAuthResult& result) {
        if (!self)
            return;
        // Having no account at launch is treated as the ordinary signed-out state: the message is
        // neutral and result.error is not shown.
        if (!result.account) {
            self->setAccount(std::nullopt);
            self->setStatus(StatusMessage::neutral(QStringLiteral("Sign in to create meetings")));
            return;
        }
        self->setAccount(result.account);
        self->setStatus(StatusMessage::ok(QStringLiteral("Ready")));
        self->prepareWarmLink();
    });
}

// A link already in the cache is enough and no new space is requested. signIn and restoreSignIn
// both end here, so running it twice costs nothing while the cache is filled.
void AppModel::prepareWarmLink()
{
    if (WarmLinkCache::peek(defaults())) {
        setHasWarmLink(true);
        return;
    }
    QPointer<AppModel> self(this);
    google().createSpace([self](const std::optional<QString>& link) {
        if (!self)
            return;
        if (link)
            WarmLinkCache::store(self->defaults(), *link);
        // The flag is read back from the cache, not from the reply. A failed request thus gives
        // false, unless a link is in the cache by then for another reason.
        self->setHasWarmLink(WarmLinkCache::peek(self->defaults()).has_value());
    });
}

void AppModel::signIn()
{
    // The flag goes up before the work is queued, so a second click is turned away even while the
    // first is still waiting in the queue.
    if (m_isSigningIn)
        return;
    setIsSigningIn(true);
    queue([](AppModel& m) {
        m.setStatus(StatusMessage::neutral(QStringLiteral("Opening Google sign-in…")));
        QPointer<AppModel> self(&m);
        m.google().signIn([self](const GoogleAuthResult& result) {
            if (!self)
                return;
            if (result.account) {
                // This stays silent when the same account signs in again, and the flag's setter
                // does so when no reconnect was pending, which is why accountChanged is also
                // emitted outright below.
                self->setAccount(result.account);
                self->setGoogleNeedsReconnect(false);
                // The row reads whether the sign-in only lives in memory.
                emit self->accountChanged();
                self->setStatus(StatusMessage::ok(QStringLiteral("Ready")));
                self->prepareWarmLink();
            } else if (result.cancelled) {
                self->setStatus(StatusMessage::neutral(QStringLiteral("Sign-in cancelled")));
            } else {
                self->setStatus(StatusMessage::error(friendly(result.error)));
            }
            // Reached on success, cancellation and error alike; a path that skipped it would leave
            // every later signIn blocked by the guard at the top.
            self->setIsSigningIn(false);
        });
    });
}

void AppModel::signOut()
{
    queue([](AppModel& m) {
        QPointer<AppModel> self(&m);
        // The local traces are cleared in the callback, so the account stays visible until the
        // service has finished signing out.
        m.google().signOut([self] {
            if (!self)
                return;
            WarmLinkCache::clear(self->defaults());
            self->setAccount(std::nullopt);
            self->setGoogleNeedsReconnect(false);
            self->m_lastMeetingURL.reset();
            self->setHasWarmLink(false);
            self->calendar().forgetGoogleMeetings();
            self->calendar().refreshCalendar();
            self->setStatus(StatusMessage::neutral(QStringLiteral("Signed out")));
        });
    });
}

// A setting that was never written gives an empty set, which missingScopeNames reads as nothing
// granted.
QSet<QString> AppModel::grantedScopes() const
{
    const QVariant raw = defaults().value(QStringLiteral("mivo.grantedScopes"));
    const QStringList list = raw.isValid() ? raw.toStringList() : QStringList();
    return QSet<QString>(list.begin(), list.end());
}

// Returns display names, not scopes. With only calendar.events and userinfo.profile granted, the
// result is "contacts" and "other contacts". The sort keeps the wording steady whatever order the
// table has.
QStringList AppModel::missingScopeNames(const QSet<QString>& granted)
{
    QStringList missing;
    for (const auto& scope : checkedScopes)
        if (!granted.contains(scopePrefix + QString::fromLatin1(scope.name)))
            missing.append(QString::fromLatin1(scope.readable));
    std::sort(missing.begin(), missing.end());
    return missing;
}

// Signed out gives false here but an empty list from missingGoogleAccess, so an empty list alone
// doesn't prove that access is complete.
bool AppModel::hasAllGoogleAccess() const { return isSignedIn() && missingScopeNames(grantedScopes()).isEmpty(); }

QStringList AppModel::missingGoogleAccess() const
{
    return isSignedIn() ? missingScopeNames(grantedScopes()) : QStringList();
}

// Runs the same Google sign-in as signIn, but reports through the scheduler's message, says
// nothing when the user cancels, and neither checks nor sets m_isSigningIn.
void AppModel::reconnectGoogle()
{
    queue([](AppModel& m) {
        QPointer<AppModel> self(&m);
        m.google().signIn([self](const GoogleAuthResult& result) {
            if (!self)
                return;
            if (!result.account) {
                if (!result.cancelled)
                    self->setSchedulerMessage(StatusMessage::error(friendly(result.error)));
                return;
            }
            self->setAccount(result.account);
            self->setGoogleNeedsReconnect(false);
            self->google().retryPhotoMisses();
            // The granted scopes are compared only after the calendar refresh has reported back.
            // The model may be gone by then, so self is tested a second time.
            self->calendar().refreshGoogleCalendar([self] {
                if (!self)
                    return;
                const QStringList missing = missingScopeNames(self->grantedScopes());
                if (!missing.isEmpty())
                    self->setSchedulerMessage(StatusMessage::error(QStringLiteral("Not allowed: ") +
                                                                   missing.join(QStringLiteral(", ")) +
                                                                   QStringLiteral(" — reconnect and tick every box")));
                else
                    self->setSchedulerMessage(StatusMessage::ok(QStringLiteral("Connected — everything is allowed")));
            });
        });
    });
}
