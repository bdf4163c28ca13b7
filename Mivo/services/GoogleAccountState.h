#pragma once
// The Google account as the application shows it: who is signed in, whether a sign-in is under way, whether
// Google refused the stored sign-in, the warm Meet link and the last quick link, the granted access, and the
// update e-mails' request state, and the scheduler's message (the reconnect's outcome). It runs the sign-in,
// sign-out and reconnect flows over the Google service and reports by signals, which it follows itself on the
// services its Inputs hand it (its status lines on the status line, the Google meetings to forget on the
// calendars); it reads the rest of the application only through them.
//
// Basic usage (the application model):
//
//     auto account = std::make_unique<GoogleAccountState>(GoogleAccountState::Inputs{
//         .google = &google, .defaults = &defaults, .network = &network, .settings = &settings,
//         .calendar = &calendar, .status = &status});
//     account->restoreSignIn();
//
// Thread rule: main thread only. The Google service calls back on the main thread; every callback holds the
// object weakly and does nothing once it is gone.
#include "services/GoogleServicing.h"
#include "services/StatusMessage.h"
#include "google/GoogleAccount.h"
#include "preferences/Settings.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AppSettings;
class CalendarServicing;
class QNetworkAccessManager;
class StatusLine;
class UserDefaults;

class GoogleAccountState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY accountChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)
    Q_PROPERTY(bool hasWarmLink READ hasWarmLink NOTIFY hasWarmLinkChanged)
    Q_PROPERTY(bool googleNeedsReconnect READ googleNeedsReconnect NOTIFY accountChanged)
    Q_PROPERTY(bool googleSignInInMemoryOnly READ googleSignInInMemoryOnly NOTIFY accountChanged)
    Q_PROPERTY(bool updateEmailsBusy READ updateEmailsBusy NOTIFY updateEmailsChanged)
    Q_PROPERTY(QString updateEmailsError READ updateEmailsErrorText NOTIFY updateEmailsChanged)

public:
    // What the account reads of the rest of the application; none of it is owned, all of it outlives the object.
    struct Inputs {
        GoogleServicing* google = nullptr;
        UserDefaults* defaults = nullptr;
        QNetworkAccessManager* network = nullptr; // the update e-mails' requests
        bool previewMode = false;                 // developer models send no update e-mails
        // The settings record: the update e-mails' address and switch are read and changed there.
        AppSettings* settings = nullptr;
        // The Google calendar fetched again after a reconnect; the Google meetings forgotten and the calendars
        // refreshed when the account's are gone.
        CalendarServicing* calendar = nullptr;
        // Where its status lines go (none: its signals alone report them).
        StatusLine* status = nullptr;
    };

    explicit GoogleAccountState(Inputs inputs, QObject* parent = nullptr);

    [[nodiscard]] const std::optional<GoogleAccount>& account() const { return m_account; }
    void setAccount(const std::optional<GoogleAccount>& account);
    [[nodiscard]] bool isSignedIn() const { return m_account.has_value(); }
    [[nodiscard]] bool isSigningIn() const { return m_isSigningIn; }
    [[nodiscard]] bool hasWarmLink() const { return m_hasWarmLink; }
    // Whether a prepared Meet link waits for the next quick link (the calendars set it when they use one).
    void setHasWarmLink(bool value);
    // Google refused the stored sign-in: the account row offers to connect again.
    [[nodiscard]] bool googleNeedsReconnect() const { return m_googleNeedsReconnect; }
    // No secret store took the sign-in: it is gone after a restart (the account row says so).
    [[nodiscard]] bool googleSignInInMemoryOnly() const { return m_inputs.google->keptInMemoryOnly(); }
    [[nodiscard]] const std::optional<QString>& lastMeetingURL() const { return m_lastMeetingURL; }
    // The find-time sheet's message: the last reconnect's outcome; none before one.
    [[nodiscard]] const std::optional<StatusMessage>& schedulerMessage() const { return m_schedulerMessage; }
    void setLastMeetingURL(const std::optional<QString>& url) { m_lastMeetingURL = url; }

    // Preview models: a sign-in shown as under way, without asking Google (nothing outside preview mode).
    void seedSigningInForPreview(bool signingIn);
    // Installs the session-expiry handler, then restores the stored sign-in (the model's start queues it).
    void restoreSignIn();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void reconnectGoogle();
    [[nodiscard]] bool hasAllGoogleAccess() const;
    [[nodiscard]] QStringList missingGoogleAccess() const;
    // The readable names of the checked scopes not in `granted`, sorted.
    [[nodiscard]] static QStringList missingScopeNames(const QSet<QString>& granted);

    // Subscribes (`on`, with `email`) or unsubscribes the stored address; on success both settings change.
    Q_INVOKABLE void setUpdateEmails(bool on, const QString& email);
    [[nodiscard]] bool updateEmailsBusy() const { return m_updateEmailsBusy; }
    [[nodiscard]] QString updateEmailsErrorText() const { return m_updateEmailsError.value_or(QString()); }

signals:
    void accountChanged();
    void isSigningInChanged();
    void hasWarmLinkChanged();
    void updateEmailsChanged();
    // For the status line.
    void statusReported(const StatusMessage& message);
    // The sign-in restore's outcome at launch, for the status line after what the launch reported before it.
    void restoreReported(const StatusMessage& message);
    void schedulerMessageChanged();
    // The account's Google meetings are gone (signed out or refused): the calendars forget them and refresh.
    void googleMeetingsForgotten();

private:
    // Runs `fn` on a later turn of the event loop while the object exists.
    void queue(std::function<void()> fn);
    void prepareWarmLink();
    void googleSessionExpired();
    void setGoogleNeedsReconnect(bool value);
    void setIsSigningIn(bool value);
    void setUpdateEmailsState(bool busy, const std::optional<QString>& error);
    void setSchedulerMessage(const StatusMessage& message);
    [[nodiscard]] QSet<QString> grantedScopes() const;
    [[nodiscard]] GoogleServicing& google() const { return *m_inputs.google; }
    [[nodiscard]] UserDefaults& defaults() const { return *m_inputs.defaults; }

    Inputs m_inputs;
    std::optional<GoogleAccount> m_account;
    bool m_isSigningIn = false;
    bool m_hasWarmLink = false;
    bool m_googleNeedsReconnect = false;
    std::optional<QString> m_lastMeetingURL;
    bool m_updateEmailsBusy = false;
    std::optional<QString> m_updateEmailsError;
    std::optional<StatusMessage> m_schedulerMessage;
};
