// The Google account's state and flows: sign-in, the warm Meet link, the granted access and the update e-mails.
#include "services/GoogleAccountState.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/TimeSource.h"
#include "services/AppSettings.h"
#include "services/CalendarServicing.h"
#include "services/ProductService.h"
#include "services/StatusLine.h"
#include "services/UpdateEmails.h"
#include "google/GoogleAuth.h"
#include "google/GoogleConfig.h"
#include "google/MeetService.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <algorithm>

namespace {

// Pairs the last part of a Google scope with the words shown to the user when it was not granted.
struct CheckedScope {
    const char* name;
    const char* readable;
};
constexpr CheckedScope checkedScopes[] = {{"calendar.events", "calendar"},
                                          {"contacts.readonly", "contacts"},
                                          {"contacts.other.readonly", "other contacts"},
                                          {"userinfo.profile", "your profile photo"}};
// Completes the short names above, because the stored grants are compared as full scope strings.
const QString scopePrefix = QStringLiteral("https://www.googleapis.com/auth/");

} // namespace

GoogleAccountState::GoogleAccountState(Inputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs))
{
    // The status line is optional; without one the signals are still emitted for other listeners.
    if (StatusLine* status = m_inputs.status) {
        connect(this, &GoogleAccountState::statusReported, status, &StatusLine::setStatus);
        // A result the launch reported before (shortcuts another program holds) is seen first.
        connect(this, &GoogleAccountState::restoreReported, status, &StatusLine::setStatusAfterCurrent);
    }
    // Forgetting comes before the refresh, so the refreshed calendar no longer shows the old
    // account's meetings.
    if (CalendarServicing* calendar = m_inputs.calendar)
        connect(this, &GoogleAccountState::googleMeetingsForgotten, this, [calendar] {
            calendar->forgetGoogleMeetings();
            calendar->refreshCalendar();
        });
}

void GoogleAccountState::setSchedulerMessage(const StatusMessage& message)
{
    if (message == m_schedulerMessage)
        return;
    m_schedulerMessage = message;
    emit schedulerMessageChanged();
}

// Runs the step from the shared time source with a delay of 0 rather than inside the caller. The
// pointer test is what lets signIn, signOut and reconnectGoogle pass lambdas that capture this.
void GoogleAccountState::queue(std::function<void()> fn)
{
    QPointer<GoogleAccountState> self(this);
    TimeSource::shared().schedule(0, [self, fn = std::move(fn)] {
        if (self)
            fn();
    });
}

// Emits only on a change, so signing in again with an equal account is silent here.
void GoogleAccountState::setAccount(const std::optional<GoogleAccount>& account)
{
    if (account == m_account)
        return;
    m_account = account;
    emit accountChanged();
}

void GoogleAccountState::setIsSigningIn(bool value)
{
    if (value == m_isSigningIn)
        return;
    m_isSigningIn = value;
    emit isSigningInChanged();
}

void GoogleAccountState::seedSigningInForPreview(bool signingIn)
{
    if (m_inputs.previewMode)
        setIsSigningIn(signingIn);
}

void GoogleAccountState::setHasWarmLink(bool value)
{
    if (value == m_hasWarmLink)
        return;
    m_hasWarmLink = value;
    emit hasWarmLinkChanged();
}

// Shares accountChanged with setAccount, so whoever shows the account redraws for both.
void GoogleAccountState::setGoogleNeedsReconnect(bool value)
{
    if (value == m_googleNeedsReconnect)
        return;
    m_googleNeedsReconnect = value;
    emit accountChanged();
}

// Drops what was derived from the session but leaves m_account set, so the account can still be
// shown beside the offer to reconnect.
void GoogleAccountState::googleSessionExpired()
{
    // What came from the refused account goes; the account row offers to connect again.
    WarmLinkCache::clear(defaults());
    setHasWarmLink(false);
    m_lastMeetingURL.reset();
    emit googleMeetingsForgotten();
    setGoogleNeedsReconnect(true);
    emit statusReported(StatusMessage::error(QStringLiteral("Your Google session expired. Sign in again.")));
}

void GoogleAccountState::restoreSignIn()
{
    QPointer<GoogleAccountState> expiring(this);
    // Set before restore is called, so a stored sign-in refused during the restore itself is not
    // missed.
    google().onSessionExpired = [expiring] {
        if (expiring)
            expiring->googleSessionExpired();
    };
    // Without a usable client identifier no sign-in can work, so the flow ends before the keyring
    // or the network is asked.
    if (!GoogleConfig::isConfigured(google().clientIdentifier())) {
        emit restoreReported(StatusMessage::error(QStringLiteral("Setup needed")));
        return;
    }
    QPointer<GoogleAccountState> self(this);
    google().restore([self](const GoogleAuthResult& result) {
        if (!self)
            return;
        // A failed restore and the absence of a stored sign-in look alike here: the user is
        // invited to sign in and no error is shown.
        if (!result.account) {
            self->setAccount(std::nullopt);
            emit self->restoreReported(StatusMessage::neutral(QStringLiteral("Sign in to create meetings")));
            return;
        }
        self->setAccount(result.account);
        emit self->restoreReported(StatusMessage::ok(QStringLiteral("Ready")));
        self->prepareWarmLink();
    });
}

// Keeps one Meet link ready in the defaults. A cached link is reused, so repeated calls don't make
// a new space each time.
void GoogleAccountState::prepareWarmLink()
{
    if (WarmLinkCache::peek(defaults())) {
        setHasWarmLink(true);
        return;
    }
    QPointer<GoogleAccountState> self(this);
    google().createSpace([self](const std::optional<QString>& link) {
        if (!self)
            return;
        if (link)
            WarmLinkCache::store(self->defaults(), *link);
        // Read back from the cache rather than from the answer, so the flag states what is really
        // stored. It also holds when the request failed.
        self->setHasWarmLink(WarmLinkCache::peek(self->defaults()).has_value());
    });
}

// Starts a sign-in unless one is under way. The flag goes up before the work is queued, so a
// second click in between is already turned away, and it comes down after each of the three
// results.
void GoogleAccountState::signIn()
{
    if (m_isSigningIn)
        return;
    setIsSigningIn(true);
    queue([this] {
        emit statusReported(StatusMessage::neutral(QStringLiteral("Opening Google sign-in…")));
        QPointer<GoogleAccountState> self(this);
        google().signIn([self](const GoogleAuthResult& result) {
            if (!self)
                return;
            if (result.account) {
                self->setAccount(result.account);
                // A fresh sign-in ends the expired state that googleSessionExpired raised.
                self->setGoogleNeedsReconnect(false);
                // The row reads whether the sign-in only lives in memory.
                emit self->accountChanged();
                if (self->googleSignInInMemoryOnly())
                    emit self->statusReported(StatusMessage::neutral(
                        QStringLiteral("Signed in for this run only: the keyring did not keep the sign-in")));
                else
                    emit self->statusReported(StatusMessage::ok(QStringLiteral("Ready")));
                self->prepareWarmLink();
            } else if (result.cancelled) {
                emit self->statusReported(StatusMessage::neutral(QStringLiteral("Sign-in cancelled")));
            } else {
                emit self->statusReported(StatusMessage::error(friendly(result.error)));
            }
            self->setIsSigningIn(false);
        });
    });
}

// The local traces are cleared only once GoogleAuth reports that it has finished, so until then
// the account still shows as signed in.
void GoogleAccountState::signOut()
{
    queue([this] {
        QPointer<GoogleAccountState> self(this);
        google().signOut([self] {
            if (!self)
                return;
            WarmLinkCache::clear(self->defaults());
            self->setAccount(std::nullopt);
            self->setGoogleNeedsReconnect(false);
            self->m_lastMeetingURL.reset();
            self->setHasWarmLink(false);
            emit self->googleMeetingsForgotten();
            // Read after the sign-out has ended; a mark still set means the keyring entry remains,
            // and the user is told so.
            if (self->defaults().value(GoogleAuth::signOutPendingKey()).toBool())
                emit self->statusReported(StatusMessage::error(QStringLiteral(
                    "Signed out, but the keyring would not remove the sign-in. Mivo won't use it again.")));
            else
                emit self->statusReported(StatusMessage::neutral(QStringLiteral("Signed out")));
        });
    });
}

// A missing key gives an empty set, which missingScopeNames reports as everything missing.
QSet<QString> GoogleAccountState::grantedScopes() const
{
    const QVariant raw = defaults().value(QStringLiteral("mivo.grantedScopes"));
    const QStringList list = raw.isValid() ? raw.toStringList() : QStringList();
    return QSet<QString>(list.begin(), list.end());
}

// Compares full scope strings and returns readable names in alphabetical order. With only the
// calendar and contacts scopes granted, the result is "other contacts", "your profile photo".
QStringList GoogleAccountState::missingScopeNames(const QSet<QString>& granted)
{
    QStringList missing;
    for (const auto& scope : checkedScopes)
        if (!granted.contains(scopePrefix + QString::fromLatin1(scope.name)))
            missing.append(QString::fromLatin1(scope.readable));
    std::sort(missing.begin(), missing.end());
    return missing;
}

bool GoogleAccountState::hasAllGoogleAccess() const
{
    return isSignedIn() && missingScopeNames(grantedScopes()).isEmpty();
}

// The list is also empty when nobody is signed in, so emptiness alone doesn't mean full access;
// hasAllGoogleAccess tells the two apart.
QStringList GoogleAccountState::missingGoogleAccess() const
{
    return isSignedIn() ? missingScopeNames(grantedScopes()) : QStringList();
}

// Runs the sign-in again to renew or widen access. Unlike signIn it leaves isSigningIn alone and
// reports through the scheduler message instead of the status line.
void GoogleAccountState::reconnectGoogle()
{
    queue([this] {
        QPointer<GoogleAccountState> self(this);
        google().signIn([self](const GoogleAuthResult& result) {
            if (!self)
                return;
            if (!result.account) {
                // A cancel is the user's own choice, so the earlier message stays as it was.
                if (!result.cancelled)
                    self->setSchedulerMessage(StatusMessage::error(friendly(result.error)));
                return;
            }
            self->setAccount(result.account);
            self->setGoogleNeedsReconnect(false);
            // Pictures that could not be fetched before may be within reach under the new grant.
            self->google().retryPhotoMisses();
            // The grants are judged in the callback, after the calendar has been refreshed. If
            // contacts was left unticked, the message reads "Not allowed: contacts — reconnect and
            // tick every box".
            self->m_inputs.calendar->refreshGoogleCalendar([self] {
                if (!self)
                    return;
                const QStringList missing = missingScopeNames(self->grantedScopes());
                if (!missing.isEmpty())
                    self->setSchedulerMessage(StatusMessage::error(
                        QStringLiteral("Not allowed: ") + missing.join(QStringLiteral(", ")) +
                        QStringLiteral(" — reconnect and tick every box")));
                else
                    self->setSchedulerMessage(
                        StatusMessage::ok(QStringLiteral("Connected — everything is allowed")));
            });
        });
    });
}

// Sets both values together, so one signal covers a change of either and listeners don't see a
// half-updated pair.
void GoogleAccountState::setUpdateEmailsState(bool busy, const std::optional<QString>& error)
{
    if (busy == m_updateEmailsBusy && error == m_updateEmailsError)
        return;
    m_updateEmailsBusy = busy;
    m_updateEmailsError = error;
    emit updateEmailsChanged();
}

// Subscribes the given address, or unsubscribes the one kept in the settings; email is ignored
// when on is false. The settings change only after the server has accepted.
void GoogleAccountState::setUpdateEmails(bool on, const QString& email)
{
    const QString address = UpdateEmails::normalized(on ? email : m_inputs.settings->current().updateEmailAddress);
    // One request at a time: a call made while another runs is dropped without a message.
    if (m_updateEmailsBusy)
        return;
    if (!UpdateEmails::isValid(address)) {
        setUpdateEmailsState(false, QStringLiteral("Enter a valid email address."));
        return;
    }
    // Also wipes the error of an earlier attempt, so it isn't shown beside the new request.
    setUpdateEmailsState(true, std::nullopt);
    UpdateEmails::Options options;
    options.endpoint = ProductService::endpoint(defaults(), QStringLiteral("/api/updates"));
    options.previewMode = m_inputs.previewMode;
    QPointer<GoogleAccountState> self(this);
    UpdateEmails::send(*m_inputs.network, options,
                       on ? UpdateEmails::Action::subscribe : UpdateEmails::Action::unsubscribe, address,
                       [self, on, address](const QString& failure) {
                           if (!self)
                               return;
                           // An empty string means success; any other text is shown as the error,
                           // and the settings keep their old values.
                           if (!failure.isEmpty()) {
                               qCWarning(lcUpdateEmails).noquote() << QStringLiteral("request failed");
                               self->setUpdateEmailsState(false, failure);
                               return;
                           }
                           // Read now rather than when the request began, so settings changed
                           // while waiting are not overwritten.
                           Settings first = self->m_inputs.settings->current();
                           first.updateEmails = on;
                           self->m_inputs.settings->set(first);
                           // Read again after the first write, so the second builds on what was
                           // actually kept. After unsubscribing, the address is blanked.
                           Settings second = self->m_inputs.settings->current();
                           second.updateEmailAddress = on ? address : QString();
                           self->m_inputs.settings->set(second);
                           qCInfo(lcUpdateEmails).noquote()
                               << (on ? QStringLiteral("subscribed") : QStringLiteral("unsubscribed"));
                           self->setUpdateEmailsState(false, self->m_updateEmailsError);
                       });
}
