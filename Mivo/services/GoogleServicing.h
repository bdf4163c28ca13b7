#pragma once
// The Google account's interface as the application drives it: sign-in, sign-out, Meet spaces and the clients
// behind them (GoogleAccountServices; a stand-in or a fake otherwise).
//
// Thread rule: main thread only; every callback runs on the main thread.
#include "google/GoogleAccount.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// A finished sign-in: the account, or the failure (`cancelled` when the user closed the sign-in).
struct GoogleAuthResult {
    std::optional<GoogleAccount> account;
    std::exception_ptr error;
    bool cancelled = false;
};

class GoogleAuth;
class GoogleCalendarService;
class MeetService;
class PeopleImages;

// The real Google objects behind the service, for the subsystems that talk to Google themselves (the
// calendars); all none in stand-ins and fakes.
struct GoogleClients {
    GoogleAuth* auth = nullptr;
    MeetService* meet = nullptr;
    GoogleCalendarService* calendar = nullptr;
    PeopleImages* people = nullptr;
};

class GoogleServicing {
public:
    virtual ~GoogleServicing() = default;
    // Called when Google refused the stored sign-in (the refresh token was deleted).
    std::function<void()> onSessionExpired;
    [[nodiscard]] virtual GoogleClients clients() { return {}; }
    // Whether the sign-in lives only in memory this run, because no secret store took it.
    [[nodiscard]] virtual bool keptInMemoryOnly() const { return false; }
    // The OAuth client identifier of the build ("REPLACE_ME…" when none was configured).
    [[nodiscard]] virtual QString clientIdentifier() const = 0;
    virtual void restore(std::function<void(const GoogleAuthResult&)> done) = 0;
    virtual void signIn(std::function<void(const GoogleAuthResult&)> done) = 0;
    virtual void signOut(std::function<void()> done) = 0;
    // A new Meet space's join link, or none on failure.
    virtual void createSpace(std::function<void(const std::optional<QString>&)> done) = 0;
    // Forgets people photos recorded as not found.
    virtual void retryPhotoMisses() = 0;
};
