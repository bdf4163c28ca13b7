#pragma once
// The application's Google account: the one sign-in with its Meet, Calendar and People clients and the
// people-photo cache, behind the model's GoogleServicing interface.
//
// Thread rule: main thread only; every callback runs on the main thread.
#include "services/GoogleServicing.h"
#include "google/GoogleConfig.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <functional>
#include <memory>

class AddressBook;
class GooglePeopleService;
class SecretStore;
class UserDefaults;

class GoogleAccountServices final : public GoogleServicing {
public:
    struct Options {
        GoogleConfig config;
        UserDefaults* defaults = nullptr;  // not owned
        SecretStore* secrets = nullptr;    // not owned; the desktop's secret store when null
        AddressBook* addressBook = nullptr; // not owned; none: no address book is read
        std::function<bool(const QUrl&)> openBrowser; // the system browser when none
        bool allowLoopbackPictures = false;
        qint64 signInTimeLimitMs = 5 * 60 * 1000;
        std::chrono::milliseconds keyringAnswerLimit = std::chrono::seconds(90); // see GoogleAuth::Options
    };
    explicit GoogleAccountServices(Options options);
    ~GoogleAccountServices() override;

    // The standard services: Google's addresses (or "google.apiBase"), the build's variant.
    static std::unique_ptr<GoogleAccountServices> standard(UserDefaults& defaults, bool ownerBuild);

    [[nodiscard]] QString clientIdentifier() const override;
    void restore(std::function<void(const GoogleAuthResult&)> done) override;
    void signIn(std::function<void(const GoogleAuthResult&)> done) override;
    void signOut(std::function<void()> done) override;
    void createSpace(std::function<void(const std::optional<QString>&)> done) override;
    void retryPhotoMisses() override;
    [[nodiscard]] GoogleClients clients() override;
    [[nodiscard]] bool keptInMemoryOnly() const override;
    void cancelSignIn();

private:
    void finishSignIn(QCoro::Task<GoogleAccount> task, std::function<void(const GoogleAuthResult&)> done);

    Options m_options;
    QNetworkAccessManager m_network;
    std::unique_ptr<SecretStore> m_ownSecrets;
    std::unique_ptr<GoogleAuth> m_auth;
    std::unique_ptr<MeetService> m_meet;
    std::unique_ptr<GoogleCalendarService> m_calendar;
    std::unique_ptr<PeopleImages> m_people;
    std::unique_ptr<GooglePeopleService> m_peopleClient;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
