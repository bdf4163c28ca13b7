/*
 * Builds the Google clients around one GoogleAuth and turns their coroutines into plain callbacks.
 * Each operation starts a small coroutine that awaits the client and then calls done, provided the
 * shared alive flag is still true. Sign-in and restore share finishSignIn, which sorts the end
 * into account, cancelled or error.
 */
#include "services/GoogleAccountServices.h"

#include "platform/EdsAddressBook.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "google/GoogleAuth.h"
#include "google/GoogleCalendarService.h"
#include "google/GooglePeopleService.h"
#include "google/LoopbackRedirect.h"
#include "google/MeetService.h"
#include "google/PeopleImages.h"
#include "platform/SecretStore.h"

#include <QDesktopServices>

GoogleAccountServices::GoogleAccountServices(Options options) : m_options(std::move(options))
{
    if (!m_options.secrets) {
        // Kept in a member because the options hold only a bare pointer, which GoogleAuth goes on
        // using.
        m_ownSecrets = std::make_unique<KeychainSecretStore>();
        m_options.secrets = m_ownSecrets.get();
    }
    GoogleAuth::Options a;
    a.config = m_options.config;
    a.network = &m_network;
    a.secrets = m_options.secrets;
    a.defaults = m_options.defaults;
    a.openBrowser = m_options.openBrowser ? m_options.openBrowser : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    a.signInTimeLimitMs = m_options.signInTimeLimitMs;
    a.keyringAnswerLimit = m_options.keyringAnswerLimit;
    // Created before the clients below, which are built on a reference to it.
    m_auth = std::make_unique<GoogleAuth>(std::move(a));
    // The hook is looked up when the signal comes, so it can be set or replaced long after
    // construction.
    QObject::connect(m_auth.get(), &GoogleAuth::sessionExpired, [this] {
        qCWarning(lcGoogle).noquote() << QStringLiteral("the stored sign-in was refused — sign in again");
        if (onSessionExpired)
            onSessionExpired();
    });
    m_meet = std::make_unique<MeetService>(*m_auth);
    m_calendar = std::make_unique<GoogleCalendarService>(*m_auth);
    PeopleImages::Options p;
    p.defaults = m_options.defaults;
    p.network = &m_network;
    p.addressBook = m_options.addressBook;
    p.allowLoopbackHttp = m_options.allowLoopbackPictures;
    m_people = std::make_unique<PeopleImages>(std::move(p));
    m_peopleClient = std::make_unique<GooglePeopleService>(*m_auth);
    // The photo cache gets a bare pointer; the People client itself stays owned by this object.
    m_people->google = m_peopleClient.get();
}

GoogleAccountServices::~GoogleAccountServices()
{
    *m_alive = false;
    // The flag is lowered first, so a sign-in that ends because of this cancel finds it false and
    // does not call back into an owner that is going away.
    m_auth->cancelSignIn();
}

std::unique_ptr<GoogleAccountServices> GoogleAccountServices::standard(UserDefaults& defaults, bool ownerBuild)
{
    Options o;
    o.config = GoogleConfig::standard(defaults, ownerBuild);
    o.defaults = &defaults;
    // Process-long: the people-photo cache reads the desktop's address books for the application's life.
    static EdsAddressBook* addressBook = new EdsAddressBook;
    o.addressBook = addressBook;
    return std::make_unique<GoogleAccountServices>(std::move(o));
}

QString GoogleAccountServices::clientIdentifier() const { return m_options.config.clientID; }

GoogleClients GoogleAccountServices::clients()
{
    return GoogleClients{m_auth.get(), m_meet.get(), m_calendar.get(), m_people.get()};
}

bool GoogleAccountServices::keptInMemoryOnly() const { return m_auth->keychain().keptInMemoryOnly(); }

void GoogleAccountServices::cancelSignIn() { m_auth->cancelSignIn(); }

// Awaits the task and reports exactly one of three ends: the account, a cancel, or the exception.
// Nothing is thrown to the caller.
void GoogleAccountServices::finishSignIn(QCoro::Task<GoogleAccount> task, std::function<void(const GoogleAuthResult&)> done)
{
    // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
    // coroutine's frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    [](QCoro::Task<GoogleAccount> task, std::function<void(const GoogleAuthResult&)> done,
       std::shared_ptr<bool> alive) -> QCoro::Task<> {
        GoogleAuthResult result;
        try {
            result.account = co_await std::move(task);
        } catch (const SignInCancelled&) {
            result.cancelled = true;
        } catch (...) {
            result.error = std::current_exception();
        }
        // The frame holds its own share of the flag, so it can be read after the services object
        // is gone.
        if (*alive)
            done(result);
    }(std::move(task), std::move(done), m_alive);
}

void GoogleAccountServices::restore(std::function<void(const GoogleAuthResult&)> done)
{
    finishSignIn(m_auth->restore(), std::move(done));
}

void GoogleAccountServices::signIn(std::function<void(const GoogleAuthResult&)> done)
{
    finishSignIn(m_auth->signIn(), std::move(done));
}

void GoogleAccountServices::signOut(std::function<void()> done)
{
    // Uses the same shape as finishSignIn: state goes in as parameters, and done is skipped once
    // the services are gone.
    [](GoogleAuth* auth, std::function<void()> done, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        co_await auth->signOut();
        if (*alive)
            done();
    }(m_auth.get(), std::move(done), m_alive);
}

// Passes on the link, or nothing when the request fails. The reason is only logged, because the
// link is made ahead of need and the user hasn't asked for it.
void GoogleAccountServices::createSpace(std::function<void(const std::optional<QString>&)> done)
{
    [](MeetService* meet, std::function<void(const std::optional<QString>&)> done,
       std::shared_ptr<bool> alive) -> QCoro::Task<> {
        std::optional<QString> link;
        try {
            link = co_await meet->createSpace();
        } catch (const std::exception& error) {
            qCInfo(lcGoogle).noquote() << QStringLiteral("no Meet link made in advance — ") + friendly(error);
        }
        if (*alive)
            done(link);
    }(m_meet.get(), std::move(done), m_alive);
}

void GoogleAccountServices::retryPhotoMisses() { m_people->retryMisses(); }
