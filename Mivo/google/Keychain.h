#pragma once
// The sign-in's secrets in the desktop's secret store, with a cache in front of it so that a secret is read
// from the store at most once per run. The one secret today is the refresh token ("refresh_token").
//
// When the store cannot keep a value (no Secret Service, a locked keyring), the value stays in memory for the
// rest of the run and `keptInMemoryOnly()` says so; it is never written to a file.
//
// Thread rule: main thread only.
#include <QCoroTask>
#include <QString>
#include <map>
#include <optional>
#include <set>

class SecretStore;

class Keychain {
public:
    // `store` is not owned and outlives the keychain.
    Keychain(SecretStore& store, QString service);

    // The cached value, else the stored one (cached from then on); a missing item is not cached, so the next
    // call asks the store again.
    QCoro::Task<std::optional<QString>> get(QString account);
    // Caches the value, then stores it in place (an earlier item stays when the store refuses the new one);
    // a refused write is tried once more.
    QCoro::Task<> set(QString value, QString account);
    QCoro::Task<> remove(QString account);

    // Whether the most recent write was refused twice.
    [[nodiscard]] bool lastWriteFailed() const { return m_lastWriteFailed; }
    // Whether some value is held only in this process's memory.
    [[nodiscard]] bool keptInMemoryOnly() const { return !m_memoryOnly.empty(); }

private:
    SecretStore& m_store;
    QString m_service;
    std::map<QString, QString> m_cache;
    std::set<QString> m_memoryOnly;
    bool m_lastWriteFailed = false;
};
