#pragma once
// The people-photo cache behind every avatar: asked for an e-mail it answers at once with the photo it has,
// or with none while it looks the photo up (the desktop's address books first, then Google contacts).
// `changed` tells views to ask again. Google picture addresses and Google's misses are remembered across runs
// ("mivo.people.photoURLs", "mivo.people.photoMissAt"); a remembered miss is forgotten after 30 minutes.
//
// Thread rule: main thread only; look-ups are coroutines that resume on the main thread.
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <map>
#include <optional>
#include <set>

class AddressBook;
class GooglePeopleService;
class QNetworkAccessManager;
class UserDefaults;

class PeopleImages : public QObject {
    Q_OBJECT
public:
    struct Options {
        UserDefaults* defaults = nullptr;         // not owned
        QNetworkAccessManager* network = nullptr; // not owned; picture downloads, without credentials
        AddressBook* addressBook = nullptr;       // not owned; none: no address book to read
        // Picture addresses must be https; tests serving pictures from 127.0.0.1 over http allow that host.
        bool allowLoopbackHttp = false;
        qint64 maxPictureBytes = 5 * 1024 * 1024;
        int maxPictureSide = 4096;
    };
    explicit PeopleImages(Options options, QObject* parent = nullptr);

    // The People client; none means no Google look-ups. Not owned.
    GooglePeopleService* google = nullptr;

    // Never waits: the photo, or none (and then at most one look-up starts for that e-mail).
    std::optional<QImage> image(const QString& email);
    QCoro::Task<bool> requestAccess();
    // Forgets every recorded miss, so those e-mails are looked up again.
    void retryMisses();
    [[nodiscard]] bool authorized() const { return m_authorized; }
    [[nodiscard]] bool isLookingUp(const QString& email) const { return m_inFlight.count(email.toLower()) > 0; }
    // Whether Google contacts can be asked: a People client and the contacts scope.
    [[nodiscard]] bool googleAllowed() const;

signals:
    void changed();
    void authorizationChanged();

private:
    QCoro::Task<std::optional<QImage>> resolve(QString key);
    QCoro::Task<std::optional<QImage>> download(QUrl url);
    [[nodiscard]] bool missIsFresh(const QString& key, double now) const;
    void save();

    Options m_options;
    std::map<QString, QString> m_remote;
    std::map<QString, double> m_missAt;
    std::map<QString, std::optional<QImage>> m_cache;
    std::set<QString> m_inFlight;
    bool m_authorized = false;
};

// The photo sentence of the settings page for the two sources.
QString contactPhotoSource(bool addressBookAuthorized, bool googleAllowed);
