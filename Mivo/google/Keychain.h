#pragma once
// The sign-in's secrets in the desktop's secret store, with a cache in front of it so that a secret is read
// from the store at most once per run. The one secret today is the refresh token ("refresh_token").
//
// When the store cannot keep a value (no Secret Service, a locked keyring), the value stays in memory for the
// rest of the run and `keptInMemoryOnly()` says so; it is never written to a file. A value the store refused to
// remove is not read back from it for the rest of the run. A store that does not answer within the answer
// limit (a locked keyring whose unlock prompt nobody answers) counts as one that refused; its late answer is
// dropped. A keychain destroyed while a call waits for the store ends that call with no value once the store
// answers (the caller's frame may outlive it: a fire-and-forget removal at start-up).
//
// Thread rule: main thread only.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>

class SecretStore;

class Keychain {
public:
    // `store` is not owned and outlives the keychain.
    Keychain(SecretStore& store, QString service, std::chrono::milliseconds answerLimit = std::chrono::seconds(90));

    // The cached value, else the stored one (cached from then on); a missing item is not cached, so the next
    // call asks the store again. None for a value whose removal the store refused in this run.
    QCoro::Task<std::optional<QString>> get(QString account);
    // Caches the value, then stores it in place (an earlier item stays when the store refuses the new one);
    // a refused write is tried once more.
    QCoro::Task<> set(QString value, QString account);
    // Forgets the value for this run, then removes it from the store; true when the store no longer holds it.
    QCoro::Task<bool> remove(QString account);

    // Whether the most recent write was refused twice.
    [[nodiscard]] bool lastWriteFailed() const { return m_lastWriteFailed; }
    // Whether some value is held only in this process's memory.
    [[nodiscard]] bool keptInMemoryOnly() const { return !m_memoryOnly.empty(); }

private:
    SecretStore& m_store;
    QString m_service;
    std::chrono::milliseconds m_answerLimit;
    std::map<QString, QString> m_cache;
    std::set<QString> m_memoryOnly;
    std::set<QString> m_removed;
    bool m_lastWriteFailed = false;
    // Expires with the keychain; each call checks it after every wait before it touches a member.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// That one store call has answered; what the keychain waits for, with its answer limit. Main thread only.
class KeychainAnswer : public QObject {
    Q_OBJECT
signals:
    void answered();
};
